#include "services/math_typesetter.h"

#include <QDebug>

#include "data/async/owner_guard.h"
#include "data/async/thread_home.h"
#include "data/store/background_task.h"
#include "services/script_engines.h"

namespace quorvel {

struct MathTypesetter::Shared {
  explicit Shared(QString path) : bundlePath(std::move(path)) {}
  const QString bundlePath;
  std::atomic<bool> closing = false;
  // Made, used and ended on the typesetter's thread only; none when the
  // script engines could not be loaded.
  std::unique_ptr<TypesetEngine> engine;
  bool made = false;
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
    if (!shared->made) {
      shared->made = true;
      try {
        shared->engine.reset(scriptEngines().loadTypesetter(shared->bundlePath));
      } catch (const std::runtime_error& error) {
        // Every formula is then shown as its source.
        qWarning("The typesetter could not start: %s", error.what());
      }
    }
    if (!shared->engine) return std::nullopt;
    return shared->engine->typeset(tex, display);
  };
  std::optional<QString> svg = co_await runInPool(_thread, std::move(work));
  if (!guard) co_return std::nullopt;
  _cache.insert(key, new std::optional<QString>(svg));
  co_return svg;
}

}  // namespace quorvel

#include "moc_math_typesetter.cpp"
