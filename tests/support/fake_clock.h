#pragma once

// A clock for tests: time moves only when the test advances it, and due timers
// fire in order of their due time while it does.

#include <functional>
#include <map>

#include "data/clock.h"

namespace quorvel::test {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
  ~FakeClock() override;

  [[nodiscard]] QDateTime now() const override;
  [[nodiscard]] std::chrono::milliseconds elapsed() const override { return _elapsed; }
  [[nodiscard]] std::unique_ptr<TimerHandle> startTimer(Duration delay, bool repeating,
                                                        Callback callback) override;

  // Moves time forward, firing every timer that falls due on the way (each at
  // its own due time, so a callback reading now() sees that time).
  void advance(Duration by);
  // Fires timers due now without moving time.
  void flush() { advance(Duration(0)); }
  [[nodiscard]] int activeTimers() const;

 private:
  class Timer;
  friend class Timer;
  void schedule(Timer* timer);
  void unschedule(Timer* timer);

  QDateTime _start;
  std::chrono::milliseconds _elapsed{0};
  quint64 _sequence = 0;
  std::multimap<std::pair<std::chrono::milliseconds, quint64>, Timer*> _queue;
};

// Processes events until `condition` holds, moving `clock` on meanwhile but
// never faster than 100 ms of it per 10 ms of real time: a request in flight
// keeps its time-out on the same clock, and on a loaded machine a loopback
// answer may need a moment. False once `timeoutMs` of real time passed.
bool advanceUntil(FakeClock& clock, const std::function<bool()>& condition, int timeoutMs = 30000);

}  // namespace quorvel::test
