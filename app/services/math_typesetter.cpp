#include "services/math_typesetter.h"

#include <QFile>
#include <QJSEngine>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace quorvel {

// The engine and the bundle's entry point; made, used and deleted on the
// typesetter's own thread only.
struct MathTypesetter::Engine {
  QJSEngine engine;
  QJSValue typeset;
  bool loaded = false;

  // Loads the bundle once; a bundle that can't load leaves every formula
  // shown as its source.
  bool load(const QString& path) {
    if (loaded) return typeset.isCallable();
    loaded = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      qWarning("The typesetting bundle could not be read.");
      return false;
    }
    const QJSValue result = engine.evaluate(QString::fromUtf8(file.readAll()), path);
    if (result.isError()) {
      qWarning("The typesetting bundle did not load: %s", qPrintable(result.toString()));
      return false;
    }
    typeset =
        engine.globalObject().property(QStringLiteral("QuorvelMath")).property(QStringLiteral("typeset"));
    return typeset.isCallable();
  }

  std::optional<QString> run(const QString& tex, bool display) {
    const QJSValue answer = typeset.call({QJSValue(tex), QJSValue(display)});
    if (answer.isError() || !answer.property(QStringLiteral("ok")).toBool()) return std::nullopt;
    const QJSValue svg = answer.property(QStringLiteral("svg"));
    if (!svg.isString()) return std::nullopt;
    return svg.toString();
  }
};

MathTypesetter::MathTypesetter(QString bundlePath, int cachedFormulas, QObject* parent)
    : QObject(parent), _bundlePath(std::move(bundlePath)), _cache(cachedFormulas) {
  _thread.setMaxThreadCount(1);
  _thread.setExpiryTimeout(-1);
}

MathTypesetter::~MathTypesetter() {
  _closing = true;
  _thread.waitForDone();
  if (_engine) {
    // The engine is a QObject of the typesetter's thread: it ends there.
    auto end = QtConcurrent::run(&_thread, [engine = std::move(_engine)]() mutable { engine.reset(); });
    end.waitForFinished();
  }
}

QCoro::Task<std::optional<QString>> MathTypesetter::typeset(QString tex, bool display) {
  const QString key = (display ? QStringLiteral("display:") : QStringLiteral("inline:")) + tex;
  if (const auto* cached = _cache.object(key)) co_return *cached;

  auto work = [this, tex, display]() -> std::optional<QString> {
    if (_closing) return std::nullopt;
    if (!_engine) _engine = std::make_unique<Engine>();
    if (!_engine->load(_bundlePath)) return std::nullopt;
    return _engine->run(tex, display);
  };
  QFuture<std::optional<QString>> future = QtConcurrent::run(&_thread, std::move(work));
  const QPointer<MathTypesetter> self(this);
  std::optional<QString> svg = co_await future;
  if (!self || _closing) co_return std::nullopt;
  _cache.insert(key, new std::optional<QString>(svg));
  co_return svg;
}

}  // namespace quorvel
