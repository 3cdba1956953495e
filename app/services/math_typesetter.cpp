#include "services/math_typesetter.h"

#include <QFile>
#include <QJSEngine>

#include "data/async/owner_guard.h"
#include "data/async/thread_home.h"
#include "data/store/background_task.h"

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

struct MathTypesetter::Shared {
  explicit Shared(QString path) : bundlePath(std::move(path)) {}
  const QString bundlePath;
  std::atomic<bool> closing = false;
  std::unique_ptr<Engine> engine;  // made, used and ended on the typesetter's thread only
};

MathTypesetter::MathTypesetter(QString bundlePath, int cachedFormulas, QObject* parent)
    : QObject(parent), _shared(std::make_shared<Shared>(std::move(bundlePath))), _cache(cachedFormulas) {
  _thread.setMaxThreadCount(1);
  _thread.setExpiryTimeout(-1);
}

MathTypesetter::~MathTypesetter() {
  _shared->closing = true;
  // The engine is a QObject of the typesetter's thread: it ends there, after
  // the formula being typeset.
  startInPool(_thread, [shared = _shared] { shared->engine.reset(); });
  _thread.waitForDone();
}

QCoro::Task<std::optional<QString>> MathTypesetter::typeset(QString tex, bool display) {
  const QString key = (display ? QStringLiteral("display:") : QStringLiteral("inline:")) + tex;
  if (const auto* cached = _cache.object(key)) co_return *cached;

  const OwnerGuard guard(this);
  auto work = [shared = _shared, tex, display]() -> std::optional<QString> {
    if (shared->closing) return std::nullopt;
    if (!shared->engine) shared->engine = std::make_unique<Engine>();
    if (!shared->engine->load(shared->bundlePath)) return std::nullopt;
    return shared->engine->run(tex, display);
  };
  std::optional<QString> svg = co_await runInPool(_thread, std::move(work));
  if (!guard) co_return std::nullopt;
  _cache.insert(key, new std::optional<QString>(svg));
  co_return svg;
}

}  // namespace quorvel
