// The script engines over Qt's JavaScript engine (QJSEngine).

#include <QFile>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QStringDecoder>

#include <openssl/rand.h>

#include <array>
#include <memory>

#include "services/qjs_engines.h"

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

  // Straight between the engine's texts (UTF-16) and bytes: Qt's own codec
  // takes some 40 ms for the two ways of an 8 MiB state and needs a Latin-1
  // copy of the text on each side.
  Q_INVOKABLE QString base64Encode(const QByteArray& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    QString text((size + 2) / 3 * 4, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
      const quint32 group = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
      *out++ = kAlphabet[group >> 18];
      *out++ = kAlphabet[(group >> 12) & 63];
      *out++ = kAlphabet[(group >> 6) & 63];
      *out++ = kAlphabet[group & 63];
    }
    if (i < size) {
      const quint32 group = (quint32(in[i]) << 16) | (i + 1 < size ? quint32(in[i + 1]) << 8 : 0);
      *out++ = kAlphabet[group >> 18];
      *out++ = kAlphabet[(group >> 12) & 63];
      *out++ = i + 1 < size ? kAlphabet[(group >> 6) & 63] : u'=';
      *out++ = u'=';
    }
    return text;
  }

  // Standard alphabet, padding optional but whole when present ("QQ==" or
  // "QQ", not "QQ="). A dangling sixth bit group ("AAAAA") is refused, not
  // silently truncated.
  Q_INVOKABLE QByteArray base64Decode(const QString& text) {
    static const auto kValues = [] {
      std::array<qint8, 256> values{};
      values.fill(-1);
      const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      for (qint8 v = 0; v < 64; ++v) values[static_cast<unsigned char>(alphabet[v])] = v;
      return values;
    }();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype end = text.size();
    if (end % 4 == 0 && end > 0 && in[end - 1] == u'=') end -= (in[end - 2] == u'=') ? 2 : 1;
    if (end % 4 == 1) return invalidBase64();
    const auto value = [&](qsizetype at) -> int { return in[at] < 256 ? kValues[in[at]] : -1; };
    QByteArray bytes(end / 4 * 3 + (end % 4 == 0 ? 0 : end % 4 - 1), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    qsizetype i = 0;
    for (; i + 4 <= end; i += 4) {
      const int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
      if ((a | b | c | d) < 0) return invalidBase64();
      const quint32 group = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
      *out++ = static_cast<unsigned char>(group >> 16);
      *out++ = static_cast<unsigned char>(group >> 8);
      *out++ = static_cast<unsigned char>(group);
    }
    if (i < end) {
      const int a = value(i), b = value(i + 1), c = end - i == 3 ? value(i + 2) : 0;
      if ((a | b | c) < 0) return invalidBase64();
      const quint32 group = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6);
      *out++ = static_cast<unsigned char>(group >> 16);
      if (end - i == 3) *out++ = static_cast<unsigned char>(group >> 8);
    }
    return bytes;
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
  QByteArray invalidBase64() {
    fail(QJSValue::SyntaxError, QStringLiteral("invalid base64 payload"));
    return {};
  }

  void fail(QJSValue::ErrorType type, const QString& message) {
    if (QJSEngine* engine = qjsEngine(this)) engine->throwError(type, message);
  }
};

// Fixed script texts; the data they handle arrives only as call arguments.
// The call goes through the global on every use and its outcome is reported
// as a value, because QJSValue::call cannot tell a thrown text from an answer.
// The payload texts are put back at their places in the parsed arguments;
// a bundle with callValue answers an object, whose text value is handed over
// as it is, the rest as JSON.
const auto kInvokeScript = QStringLiteral(R"((function (name, argsJson, pathsJson, payloads) {
  var answer;
  try {
    var args = JSON.parse(argsJson);
    var paths = JSON.parse(pathsJson);
    for (var i = 0; i < paths.length; i++) {
      var path = paths[i];
      var target = args;
      for (var k = 0; k < path.length - 1; k++) target = target[path[k]];
      target[path[path.length - 1]] = payloads[i];
    }
    if (typeof QuorvelYjs.callValue === 'function') {
      answer = QuorvelYjs.callValue(name, args);
      if (answer !== null && typeof answer === 'object' && answer.ok === true &&
          typeof answer.value === 'string') {
        return { failed: false, value: true, text: answer.value };
      }
      return { failed: false, value: false, text: JSON.stringify(answer) };
    }
    answer = QuorvelYjs.call(name, JSON.stringify(args));
  } catch (error) {
    return { failed: true, value: false, text: String(error) };
  }
  return { failed: false, value: false,
           text: answer === null || answer === undefined ? 'null' : String(answer) };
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

class QjsBundleEngine final : public BundleEngine {
 public:
  // Loads the bundle; false with `error` set when it does not load.
  bool load(const QString& source, const QString& fileName, QString& error) {
    installNatives(_engine);
    QStringList stack;
    const QJSValue loaded = _engine.evaluate(source, fileName, 1, &stack);
    if (loaded.isError() || !stack.isEmpty()) {
      error = loaded.toString();
      return false;
    }
    _invoke = _engine.evaluate(kInvokeScript);
    return true;
  }

  Outcome invoke(const QString& name, const QString& argsJson, const QString& payloadPathsJson,
                 const QStringList& payloads) override {
    QJSValue texts = _engine.newArray(static_cast<uint>(payloads.size()));
    for (qsizetype i = 0; i < payloads.size(); ++i) texts.setProperty(static_cast<quint32>(i), payloads[i]);
    const QJSValue outcome =
        _invoke.call({QJSValue(name), QJSValue(argsJson), QJSValue(payloadPathsJson), texts});
    if (outcome.isError() || !outcome.isObject()) return Outcome{true, outcome.toString(), false};
    return Outcome{outcome.property(QStringLiteral("failed")).toBool(),
                   outcome.property(QStringLiteral("text")).toString(),
                   outcome.property(QStringLiteral("value")).toBool()};
  }

  void collectGarbage() override { _engine.collectGarbage(); }

 private:
  // Declared first so that the values below are released before it.
  QJSEngine _engine;
  QJSValue _invoke;
};

// Made, used and deleted on the typesetter's own thread only.
class QjsTypesetEngine final : public TypesetEngine {
 public:
  // A bundle that can't load leaves every formula shown as its source.
  void load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      qWarning("The typesetting bundle could not be read.");
      return;
    }
    const QJSValue result = _engine.evaluate(QString::fromUtf8(file.readAll()), path);
    if (result.isError()) {
      qWarning("The typesetting bundle did not load: %s", qPrintable(result.toString()));
      return;
    }
    _typeset =
        _engine.globalObject().property(QStringLiteral("QuorvelMath")).property(QStringLiteral("typeset"));
  }

  std::optional<QString> typeset(const QString& tex, bool display) override {
    if (!_typeset.isCallable()) return std::nullopt;
    const QJSValue answer = _typeset.call({QJSValue(tex), QJSValue(display)});
    if (answer.isError() || !answer.property(QStringLiteral("ok")).toBool()) return std::nullopt;
    const QJSValue svg = answer.property(QStringLiteral("svg"));
    if (!svg.isString()) return std::nullopt;
    return svg.toString();
  }

 private:
  QJSEngine _engine;
  QJSValue _typeset;
};

BundleEngine* loadBundle(const QString& source, const QString& fileName, QString& error) {
  auto engine = std::make_unique<QjsBundleEngine>();
  if (!engine->load(source, fileName, error)) return nullptr;
  return engine.release();
}

TypesetEngine* loadTypesetter(const QString& path) {
  auto engine = std::make_unique<QjsTypesetEngine>();
  engine->load(path);
  return engine.release();
}

}  // namespace

const ScriptEngines& qjsEngines() {
  static const ScriptEngines engines{&loadBundle, &loadTypesetter};
  return engines;
}

}  // namespace quorvel

#include "qjs_engines.moc"
