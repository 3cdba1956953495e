#pragma once

// Follows one run on the service for its owner: fetches its state at once,
// hands every answer to the owner and fetches again one interval after each
// answer, until the run is done, the service says it cannot be followed (401,
// 403 or 404) or the owner stops it. Every failure goes to the owner's error
// callback, and an empty report after each success clears an earlier one.
// A generation counter drops the answers of fetches that a start or stop has
// overtaken, so at most one timer is ever pending.

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/clock.h"
#include "data/request_failure.h"

namespace quorvel {

// The statuses after which asking again cannot help: the access is gone or
// the run no longer exists.
inline bool runFollowStops(const std::exception_ptr& error) {
  const std::optional<int> status = failureStatus(error);
  return status && (*status == 401 || *status == 403 || *status == 404);
}

template <class T>
class RunFollower : public QObject {
 public:
  static constexpr Clock::Duration defaultInterval{1500};

  struct Options {
    std::function<QCoro::Task<T>()> fetch;
    std::function<bool(const T&)> isDone;
    std::function<void(const T&)> onRun;
    // Null after a successful fetch.
    std::function<void(const std::exception_ptr&)> onError;
    Clock::Duration interval = defaultInterval;
  };

  RunFollower(Clock& clock, Options options, QObject* parent = nullptr)
      : QObject(parent), _clock(clock), _options(std::move(options)) {}

  // Forgets what the follower was doing and fetches at once; returns before
  // the fetch completes.
  void start() {
    stop();
    startDetached(tick(_generation));
  }

  // Cancels the pending fetch; a fetch under way is left to finish unheard.
  void stop() {
    ++_generation;
    _timer.reset();
  }

  // A next fetch is scheduled.
  [[nodiscard]] bool waiting() const { return _timer != nullptr; }

 private:
  QCoro::Task<> tick(qint64 generation) {
    _timer.reset();
    const OwnerGuard guard(this, _generation);
    if (!guard) co_return;
    auto outcome = co_await capture(_options.fetch());
    if (!guard) co_return;
    if (outcome.ok()) {
      if (_options.onError) _options.onError(nullptr);
      if (!guard) co_return;
      if (_options.onRun) _options.onRun(outcome.value());
      if (!guard) co_return;
      if (_options.isDone && _options.isDone(outcome.value())) co_return;
    } else {
      if (_options.onError) _options.onError(outcome.error());
      if (!guard) co_return;
      if (runFollowStops(outcome.error())) co_return;
    }
    const QPointer<RunFollower> self(this);
    _timer = _clock.singleShot(_options.interval, [self, generation] {
      if (self && self->_generation == generation) startDetached(self->tick(generation));
    });
  }

  Clock& _clock;
  Options _options;
  qint64 _generation = 0;
  std::unique_ptr<TimerHandle> _timer;
};

}  // namespace quorvel
