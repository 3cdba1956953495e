#pragma once

// The one seam for time: controllers read the time and start their timers
// through a Clock, so tests drive them with a FakeClock instead of sleeping.

#include <QDateTime>
#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

// A running timer. Destroying the handle (or calling stop) cancels it; the
// callback never runs after that.
class TimerHandle : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~TimerHandle() override;
  virtual void stop() = 0;
  [[nodiscard]] virtual bool isActive() const = 0;

 signals:
  // Emitted on the event loop each time the timer fires (after the callback).
  void fired();
};

class Clock {
 public:
  using Duration = std::chrono::milliseconds;
  using Callback = std::function<void()>;

  virtual ~Clock();

  // The current wall-clock time, in UTC.
  [[nodiscard]] virtual QDateTime now() const = 0;
  // A monotonic reading for measuring intervals.
  [[nodiscard]] virtual std::chrono::milliseconds elapsed() const = 0;

  // Starts a timer that calls `callback` once after `delay` (or every `delay`
  // when repeating). The callback may be empty: await `fired` instead.
  [[nodiscard]] virtual std::unique_ptr<TimerHandle> startTimer(Duration delay, bool repeating,
                                                                Callback callback) = 0;

  std::unique_ptr<TimerHandle> singleShot(Duration delay, Callback callback) {
    return startTimer(delay, false, std::move(callback));
  }
  std::unique_ptr<TimerHandle> periodic(Duration interval, Callback callback) {
    return startTimer(interval, true, std::move(callback));
  }

  // Resumes after `delay`. The caller checks its owner guard after the await.
  QCoro::Task<> sleep(Duration delay);

  // The real clock of the process.
  static Clock& system();
};

}  // namespace quorvel
