/*
 * Runs timers on simulated time through a queue ordered by due time and, within that, by order of
 * scheduling. Starting a timer queues it; advancing takes due entries off the front, moves the
 * time to each and fires it, and a repeating timer queues itself again. The queue holds bare
 * pointers, so a timer leaves it when stopped or destroyed.
 */
#include "fake_clock.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

namespace quorvel::test {

class FakeClock::Timer final : public TimerHandle {
 public:
  Timer(FakeClock* clock, Duration delay, bool repeating, Callback callback)
      : _clock(clock), _delay(delay), _repeating(repeating), _callback(std::move(callback)) {}
  ~Timer() override { stop(); }

  void stop() override {
    if (_active) _clock->unschedule(this);
    _active = false;
  }
  [[nodiscard]] bool isActive() const override { return _active; }

  void fire() {
    // Requeued before the callback runs, so a stop() inside it finds the entry to remove. A repeat
    // of zero delay moves on 1 ms, or advance() would never get past it.
    if (_repeating) {
      _due += _delay.count() > 0 ? _delay : Duration(1);
      _clock->schedule(this);
    } else {
      _active = false;
    }
    // As with the system clock, the callback may end this timer.
    const QPointer<TimerHandle> self(this);
    // Runs a copy, since the callback may destroy this timer and `_callback` with it.
    if (const Callback run = _callback) run();
    if (self) emit fired();
  }

  FakeClock* _clock;
  Duration _delay;
  bool _repeating;
  Callback _callback;
  bool _active = true;
  Duration _due{0};
  quint64 _sequence = 0;
};

FakeClock::FakeClock(QDateTime start) : _start(std::move(start)) {}
FakeClock::~FakeClock() {
  // Timers may outlive the clock: once inactive, their stop() no longer reaches for it.
  for (auto& [key, timer] : _queue) timer->_active = false;
}

QDateTime FakeClock::now() const { return _start.addMSecs(_elapsed.count()); }

std::unique_ptr<TimerHandle> FakeClock::startTimer(Duration delay, bool repeating, Callback callback) {
  auto timer = std::make_unique<Timer>(this, delay, repeating, std::move(callback));
  timer->_due = _elapsed + delay;
  schedule(timer.get());
  return timer;
}

void FakeClock::schedule(Timer* timer) {
  // Two timers due at 100 ms fire in the order they were scheduled.
  timer->_sequence = ++_sequence;
  _queue.emplace(std::make_pair(timer->_due, timer->_sequence), timer);
}

void FakeClock::unschedule(Timer* timer) {
  for (auto it = _queue.begin(); it != _queue.end(); ++it) {
    if (it->second == timer) {
      _queue.erase(it);
      return;
    }
  }
}

void FakeClock::advance(Duration by) {
  const auto target = _elapsed + by;
  // Coroutines resumed by a timer may post work; let it run between firings.
  QCoreApplication::processEvents();
  while (!_queue.empty() && _queue.begin()->first.first <= target) {
    auto it = _queue.begin();
    Timer* timer = it->second;
    _queue.erase(it);
    // A timer already overdue must not turn time back.
    _elapsed = std::max(_elapsed, timer->_due);
    timer->fire();
    QCoreApplication::processEvents();
  }
  _elapsed = target;
}

int FakeClock::activeTimers() const { return static_cast<int>(_queue.size()); }

bool advanceUntil(FakeClock& clock, const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer real;
  real.start();
  return waitUntil(
      [&] {
        if (condition()) return true;
        if (real.elapsed() >= 10) {
          clock.advance(std::chrono::milliseconds(100));
          real.restart();
        }
        return condition();
      },
      timeoutMs);
}

}  // namespace quorvel::test
