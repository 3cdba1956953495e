#pragma once

// TeX typesetting with the bundled MathJax, in its own script engine on its
// own thread: loading takes a few hundred milliseconds and a formula tens of
// milliseconds, which must never hold up the event loop. The bundle is loaded
// on the first request. Results are SVG documents drawn in "currentColor",
// kept in a bounded cache by source and mode.

#include <QCache>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

namespace quorvel {

class MathTypesetter : public QObject {
  Q_OBJECT
 public:
  // `bundlePath`: the typesetting bundle (assets/js/mathjax_bridge.js).
  explicit MathTypesetter(QString bundlePath, int cachedFormulas = 500, QObject* parent = nullptr);
  // Waits for the formula being typeset (formulas still queued are dropped
  // unseen), then ends the engine on its thread.
  ~MathTypesetter() override;
  MathTypesetter(const MathTypesetter&) = delete;
  MathTypesetter& operator=(const MathTypesetter&) = delete;

  // The SVG document of the formula; absent when it is not TeX the
  // typesetter can parse, or when the bundle cannot be loaded. A call whose
  // typesetter is destroyed meanwhile answers absent.
  QCoro::Task<std::optional<QString>> typeset(QString tex, bool display);

 private:
  // What the jobs on the typesetter's thread hold, by value: they never read
  // the typesetter itself.
  struct Shared;

  // One thread that never expires: the script engine belongs to it.
  QThreadPool _thread;
  std::shared_ptr<Shared> _shared;
  // Touched only on the thread that calls typeset().
  QCache<QString, std::optional<QString>> _cache;
};

}  // namespace quorvel
