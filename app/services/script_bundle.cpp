#include "services/script_bundle.h"

#include <QFile>
#include <QStringDecoder>

#include "data/clock.h"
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

// A text as it is, a leading U+FEFF included (QString::fromStdString drops it).
QString utf8Text(const std::string& text) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

// Texts from this many bytes up cross beside the JSON of the arguments.
constexpr size_t kPayloadBytes = 1024;

bool holdsPayload(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().size() >= kPayloadBytes;
  if (value.is_structured()) {
    for (const Json& element : value) {
      if (holdsPayload(element)) return true;
    }
  }
  return false;
}

// `value` with every long text replaced by null; the texts are added to
// `payloads` and their key paths to `paths`.
Json withoutPayloads(const Json& value, Json& path, Json& paths, QStringList& payloads) {
  if (value.is_string() && value.get_ref<const std::string&>().size() >= kPayloadBytes) {
    paths.push_back(path);
    payloads.append(utf8Text(value.get_ref<const std::string&>()));
    return nullptr;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (size_t i = 0; i < value.size(); ++i) {
      path.push_back(i);
      out.push_back(withoutPayloads(value[i], path, paths, payloads));
      path.erase(path.size() - 1);
    }
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      path.push_back(it.key());
      out[it.key()] = withoutPayloads(*it, path, paths, payloads);
      path.erase(path.size() - 1);
    }
    return out;
  }
  return value;
}

}  // namespace

ScriptBundleException::ScriptBundleException(const QString& message, std::optional<QString> error)
    : std::runtime_error(message.toStdString()), _error(std::move(error)) {}

namespace {

// Watches the calls' times and collects once they paused. The timer is armed
// by the first call after a collection and, when it fires before the calls
// paused long enough, again for what is left of the pause: a call itself only
// notes its time.
class IdleCollector {
 public:
  IdleCollector(BundleEngine& engine, Clock& clock, std::chrono::milliseconds after)
      : _engine(engine), _clock(clock), _after(after) {}

  void called() {
    _lastCall = _clock.elapsed();
    if (!_timer) arm(_after);
  }
  [[nodiscard]] int collections() const { return _collections; }

 private:
  void arm(std::chrono::milliseconds delay) {
    _timer = _clock.singleShot(delay, [this] { due(); });
  }
  void due() {
    const auto quiet = _clock.elapsed() - _lastCall;
    if (quiet < _after) {
      arm(_after - quiet);
      return;
    }
    _timer.reset();
    _engine.collectGarbage();
    _collections += 1;
  }

  BundleEngine& _engine;
  Clock& _clock;
  const std::chrono::milliseconds _after;
  std::chrono::milliseconds _lastCall{0};
  std::unique_ptr<TimerHandle> _timer;
  int _collections = 0;
};

}  // namespace

struct ScriptBundle::Runtime {
  std::unique_ptr<BundleEngine> engine;
  // Declared after the engine, so that its timer ends before the engine does.
  std::unique_ptr<IdleCollector> idle;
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
  Answer answered = answer(name, args);
  if (answered.text) return Json(answered.text->toStdString());
  return std::move(answered.value);
}

ScriptBundle::Answer ScriptBundle::answer(const QString& name, const Json& args,
                                          const QStringList& trailing) {
  if (!args.is_array()) throw std::invalid_argument("Script bundle arguments must be a JSON array");
  std::string argsText;
  std::string pathsText = "[]";
  QStringList payloads;
  try {
    if (holdsPayload(args) || !trailing.isEmpty()) {
      Json path = Json::array();
      Json paths = Json::array();
      argsText = withoutPayloads(args, path, paths, payloads).dump();
      for (qsizetype i = 0; i < trailing.size(); ++i) {
        paths.push_back(Json::array({args.size() + static_cast<size_t>(i)}));
        payloads.append(trailing[i]);
      }
      pathsText = paths.dump();
    } else {
      argsText = args.dump();
    }
  } catch (const Json::exception& e) {
    throw ScriptBundleException(callFailed(name, QString::fromUtf8(e.what())));
  }

  BundleEngine::Outcome outcome = _runtime->engine->invoke(name, QString::fromStdString(argsText),
                                                           QString::fromStdString(pathsText), payloads);
  if (_runtime->idle) _runtime->idle->called();
  const QString& text = outcome.text;
  if (outcome.failed) throw ScriptBundleException(callFailed(name, text));
  if (outcome.isValue) return Answer{std::move(outcome.text), Json()};
  return readAnswer(name, text);
}

void ScriptBundle::collectWhenIdle(Clock& clock, std::chrono::milliseconds after) {
  _runtime->idle = std::make_unique<IdleCollector>(*_runtime->engine, clock, after);
}

int ScriptBundle::idleCollections() const { return _runtime->idle ? _runtime->idle->collections() : 0; }

ScriptBundle::Answer ScriptBundle::readAnswer(const QString& name, const QString& text) {
  Json parsed;
  try {
    // The script's answer carries what other members wrote: outside JSON.
    parsed = parseOutsideJson(text.toUtf8());
  } catch (const Json::exception&) {
    throw ScriptBundleException(
        QStringLiteral("Live editing answered %1 with something unreadable").arg(name));
  }
  if (parsed.is_object()) {
    const auto ok = parsed.find("ok");
    if (ok != parsed.end() && ok->is_boolean() && ok->get<bool>()) {
      const auto value = parsed.find("value");
      return Answer{std::nullopt, value == parsed.end() ? Json() : std::move(*value)};
    }
  }
  auto error = errorText(parsed);
  const QString message = callFailed(name, error.value_or(QStringLiteral("null")));
  throw ScriptBundleException(message, std::move(error));
}

}  // namespace quorvel
