/*
 * Real time for the process, built on Qt: each timer wraps a QTimer, so it fires only while its
 * thread runs an event loop. Sleeping goes through the virtual timer factory, so it follows
 * whichever clock it is called on. Wall time and the monotonic reading come from separate sources,
 * so changing the system time leaves measured intervals intact.
 */
#include "data/clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <QCoroSignal>

namespace quorvel {

TimerHandle::~TimerHandle() = default;
Clock::~Clock() = default;

QCoro::Task<> Clock::sleep(Duration delay) {
  // The coroutine frame owns the handle, keeping the timer alive across the await.
  auto timer = singleShot(delay, {});
  co_await qCoro(timer.get(), &TimerHandle::fired);
}

namespace {

class SystemTimer final : public TimerHandle {
 public:
  SystemTimer(Clock::Duration delay, bool repeating, Clock::Callback callback)
      : _callback(std::move(callback)) {
    _timer.setSingleShot(!repeating);
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] {
      // The callback may end this timer (an owner resetting its handle), so
      // it runs from a copy and nothing here touches the timer after it.
      const QPointer<TimerHandle> self(this);
      if (const Clock::Callback run = _callback) run();
      if (self) emit fired();
    });
    // Even a zero delay fires from the event loop, never inside this constructor.
    _timer.start(delay);
  }
  void stop() override { _timer.stop(); }
  [[nodiscard]] bool isActive() const override { return _timer.isActive(); }

 private:
  QTimer _timer;
  Clock::Callback _callback;
};

class SystemClock final : public Clock {
 public:
  SystemClock() { _monotonic.start(); }
  [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
  [[nodiscard]] std::chrono::milliseconds elapsed() const override {
    return std::chrono::milliseconds(_monotonic.elapsed());
  }
  [[nodiscard]] std::unique_ptr<TimerHandle> startTimer(Duration delay, bool repeating,
                                                        Callback callback) override {
    return std::make_unique<SystemTimer>(delay, repeating, std::move(callback));
  }

 private:
  QElapsedTimer _monotonic;
};

}  // namespace

Clock& Clock::system() {
  // Built on the first call, which is therefore where elapsed() starts counting from.
  static SystemClock clock;
  return clock;
}

}  // namespace quorvel

#include "moc_clock.cpp"
