#include "desktop/native/notification_taps.h"

#include "data/async/owner_guard.h"

namespace quorvel {

QCoro::Task<> NotificationTaps::init(QObject* context, Tap onTap, CanOpen canOpen, SetUp setUp) {
  _context = context;
  _onTap = std::move(onTap);
  _canOpen = std::move(canOpen);
  if (_initialised) co_return;

  const OwnerGuard guard(this);
  if (_initialising) {
    const SharedRun<> running = *_initialising;
    const auto joined = co_await awaitFor(guard, running.result());
    if (joined) joined->rethrowIfFailed();
    co_return;
  }

  SharedRun<> run;
  _initialising = run;
  const auto outcome = co_await awaitFor(guard, setUp());
  if (!outcome) {
    // The owner is gone; those who joined still resume (and see it gone).
    run.fail(std::make_exception_ptr(std::logic_error("The notifications were released.")));
    co_return;
  }
  _initialising.reset();
  if (!outcome->ok()) {
    run.fail(outcome->error());
    outcome->rethrowIfFailed();
  }
  if (const auto& launch = outcome->value()) _pending.prepend(*launch);
  _initialised = true;

  const QList<NotificationResponse> pending = std::exchange(_pending, {});
  QList<NotificationResponse> opened;
  for (const NotificationResponse& response : pending) {
    if (opened.contains(response)) continue;
    opened.append(response);
    open(response);
  }
  run.finish();
}

void NotificationTaps::clear(const QObject* context) {
  if (context == nullptr || _context != context) return;
  _context = nullptr;
  _onTap = nullptr;
  _canOpen = nullptr;
}

void NotificationTaps::receive(const NotificationResponse& response) {
  if (!_initialised) {
    _pending.append(response);
    return;
  }
  open(response);
}

void NotificationTaps::open(const NotificationResponse& response) {
  if (response.payload.isEmpty()) return;
  // The callbacks end with the object that registered them.
  if (!_context || !_onTap) return;
  if (_canOpen && !_canOpen()) return;
  _onTap(response.payload);
}

}  // namespace quorvel

#include "moc_notification_taps.cpp"
