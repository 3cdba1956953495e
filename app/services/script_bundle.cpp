#include "services/script_bundle.h"

#include <QFile>

#include "models/outside_json.h"
#include "services/script_engines.h"

namespace quorvel {
namespace {

QString callFailed(const QString& name, const QString& text) {
  return QStringLiteral("Live editing failed (%1): %2").arg(name, text);
}

// The text form of the bundle's "error" member; none when it is missing or null.
std::optional<QString> errorText(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find("error");
  if (it == answer.end() || it->is_null()) return std::nullopt;
  return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
}

}  // namespace

ScriptBundleException::ScriptBundleException(const QString& message, std::optional<QString> error)
    : std::runtime_error(message.toStdString()), _error(std::move(error)) {}

struct ScriptBundle::Runtime {
  std::unique_ptr<BundleEngine> engine;
};

ScriptBundle::ScriptBundle(std::unique_ptr<Runtime> runtime) : _runtime(std::move(runtime)) {}

ScriptBundle::~ScriptBundle() = default;

std::unique_ptr<ScriptBundle> ScriptBundle::fromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw ScriptBundleException(QStringLiteral("Live editing could not load: ") + file.errorString());
  }
  const QByteArray source = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw ScriptBundleException(QStringLiteral("Live editing could not load: ") + file.errorString());
  }
  return fromSource(QString::fromUtf8(source), path);
}

std::unique_ptr<ScriptBundle> ScriptBundle::fromSource(const QString& source, const QString& fileName) {
  const ScriptEngines* engines = nullptr;
  try {
    engines = &scriptEngines();
  } catch (const std::runtime_error& error) {
    // The engine lives in a module loaded on first use: not loading it is the
    // engine not starting.
    throw ScriptBundleException(QStringLiteral("The JavaScript engine for live editing could not start: ") +
                                QString::fromUtf8(error.what()));
  }
  auto runtime = std::make_unique<Runtime>();
  QString error;
  runtime->engine.reset(engines->loadBundle(source, fileName, error));
  if (!runtime->engine) throw ScriptBundleException(QStringLiteral("The Yjs bridge did not load: ") + error);

  std::unique_ptr<ScriptBundle> bundle(new ScriptBundle(std::move(runtime)));
  // Proves the entry point answers; what it answers is not checked.
  bundle->call(QStringLiteral("version"));
  return bundle;
}

Json ScriptBundle::call(const QString& name, const Json& args) {
  if (!args.is_array()) throw std::invalid_argument("Script bundle arguments must be a JSON array");
  std::string argsText;
  try {
    argsText = args.dump();
  } catch (const Json::exception& e) {
    throw ScriptBundleException(callFailed(name, QString::fromUtf8(e.what())));
  }

  const BundleEngine::Outcome outcome = _runtime->engine->invoke(name, QString::fromStdString(argsText));
  const QString& text = outcome.text;
  if (outcome.failed) throw ScriptBundleException(callFailed(name, text));

  Json answer;
  try {
    // The script's answer carries what other members wrote: outside JSON.
    answer = parseOutsideJson(text.toUtf8());
  } catch (const Json::exception&) {
    throw ScriptBundleException(
        QStringLiteral("Live editing answered %1 with something unreadable").arg(name));
  }
  if (answer.is_object()) {
    const auto ok = answer.find("ok");
    if (ok != answer.end() && ok->is_boolean() && ok->get<bool>()) {
      const auto value = answer.find("value");
      return value == answer.end() ? Json() : *value;
    }
  }
  auto error = errorText(answer);
  const QString message = callFailed(name, error.value_or(QStringLiteral("null")));
  throw ScriptBundleException(message, std::move(error));
}

}  // namespace quorvel
