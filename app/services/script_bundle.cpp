#include "services/script_bundle.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QStringDecoder>

#include <openssl/rand.h>

#include "models/outside_json.h"

namespace quorvel {
namespace {

// Web Crypto's limit for one getRandomValues request.
constexpr int kMaxRandomBytes = 65536;

// What the bundle needs from the host: secure random bytes, and base64 and
// UTF-8, which script loops in Qt's engine do some forty times slower.
class NativeFunctions : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  Q_INVOKABLE QByteArray randomBytes(int count) {
    if (count < 0 || count > kMaxRandomBytes) {
      fail(QJSValue::RangeError,
           QStringLiteral("Random byte count must lie between 0 and %1").arg(kMaxRandomBytes));
      return {};
    }
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1) {
      fail(QJSValue::GenericError, QStringLiteral("The secure random source failed"));
      return {};
    }
    return out;
  }

  Q_INVOKABLE QString base64Encode(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

  // Standard alphabet, padding optional. Qt alone would decode a dangling
  // sixth bit group ("AAAAA") into silently truncated data.
  Q_INVOKABLE QByteArray base64Decode(const QString& text) {
    const QByteArray ascii = text.toLatin1();  // anything beyond Latin-1 becomes '?', rejected below
    qsizetype end = ascii.size();
    if (end % 4 == 0 && ascii.endsWith('=')) end -= ascii.endsWith("==") ? 2 : 1;
    auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (end % 4 == 1 || result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
      fail(QJSValue::SyntaxError, QStringLiteral("invalid base64 payload"));
      return {};
    }
    return std::move(result.decoded);
  }

  // UTF-8 for TextEncoder: an unpaired surrogate becomes U+FFFD, as there
  // (QString::toUtf8 would write '?').
  Q_INVOKABLE QByteArray utf8Encode(const QString& text) {
    QString copy;
    const QString* source = &text;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text.at(i);
      if (!c.isSurrogate()) continue;
      if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        ++i;
        continue;
      }
      if (source == &text) {
        copy = text;
        source = &copy;
      }
      copy[i] = QChar::ReplacementCharacter;
    }
    return source->toUtf8();
  }

  // UTF-8 for TextDecoder. `fatal` throws on malformed input instead of
  // writing U+FFFD; `keepBom` keeps a leading byte order mark as U+FEFF
  // (QString::fromUtf8 would drop it, silently changing the text).
  Q_INVOKABLE QString utf8Decode(const QByteArray& bytes, bool fatal, bool keepBom) {
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (keepBom) flags |= QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    QString text = decoder(bytes);
    if (fatal && decoder.hasError()) {
      fail(QJSValue::TypeError, QStringLiteral("The encoded data was not valid UTF-8"));
      return {};
    }
    return text;
  }

 private:
  void fail(QJSValue::ErrorType type, const QString& message) {
    if (QJSEngine* engine = qjsEngine(this)) engine->throwError(type, message);
  }
};

// Fixed script texts; the data they handle arrives only as call arguments.
// The call goes through the global on every use and its outcome is reported
// as a value, because QJSValue::call cannot tell a thrown text from an answer.
const auto kInvokeScript = QStringLiteral(R"((function (name, args) {
  var answer;
  try {
    answer = QuorvelYjs.call(name, args);
  } catch (error) {
    return { failed: true, text: String(error) };
  }
  return { failed: false, text: answer === null || answer === undefined ? 'null' : String(answer) };
}))");

// Only these functions become globals: the QObject itself (with its
// deleteLater and signals) stays out of the bundle's reach.
const auto kNativesScript = QStringLiteral(R"((function (natives) {
  return {
    __quorvelRandomBytes: function (count) { return natives.randomBytes(count); },
    __quorvelBase64Encode: function (buffer) { return natives.base64Encode(buffer); },
    __quorvelBase64Decode: function (text) { return natives.base64Decode(text); },
    __quorvelUtf8Encode: function (text) { return natives.utf8Encode(text); },
    __quorvelUtf8Decode: function (buffer, fatal, keepBom) {
      return natives.utf8Decode(buffer, fatal, keepBom);
    }
  };
}))");

void installNatives(QJSEngine& engine) {
  // Owned by the engine (its parent), so it lives exactly as long as the wrappers.
  auto* natives = new NativeFunctions(&engine);
  const QJSValue functions = engine.evaluate(kNativesScript).call({engine.newQObject(natives)});
  QJSValue global = engine.globalObject();
  for (const auto* name : {"__quorvelRandomBytes", "__quorvelBase64Encode", "__quorvelBase64Decode",
                           "__quorvelUtf8Encode", "__quorvelUtf8Decode"}) {
    global.setProperty(QLatin1String(name), functions.property(QLatin1String(name)));
  }
}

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
  // Declared first so that the values below are released before it.
  QJSEngine engine;
  QJSValue invoke;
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
  auto runtime = std::make_unique<Runtime>();
  QJSEngine& engine = runtime->engine;

  installNatives(engine);

  QStringList stack;
  const QJSValue loaded = engine.evaluate(source, fileName, 1, &stack);
  if (loaded.isError() || !stack.isEmpty()) {
    throw ScriptBundleException(QStringLiteral("The Yjs bridge did not load: ") + loaded.toString());
  }
  runtime->invoke = engine.evaluate(kInvokeScript);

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

  const QJSValue outcome =
      _runtime->invoke.call({QJSValue(name), QJSValue(QString::fromStdString(argsText))});
  if (outcome.isError() || !outcome.isObject())
    throw ScriptBundleException(callFailed(name, outcome.toString()));
  const QString text = outcome.property(QStringLiteral("text")).toString();
  if (outcome.property(QStringLiteral("failed")).toBool())
    throw ScriptBundleException(callFailed(name, text));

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

#include "script_bundle.moc"
