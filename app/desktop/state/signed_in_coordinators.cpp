#include "desktop/state/signed_in_coordinators.h"

#include "data/async/owner_guard.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/state/desktop_services.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"

namespace quorvel {

namespace {

// A start nobody waits for: its failure is recorded.
QCoro::Task<> startUnwaited(std::shared_ptr<SignedInCoordinator> coordinator) {
  try {
    co_await coordinator->start();
  } catch (...) {
    logControllerError(std::current_exception());
  }
}

}  // namespace

SignedInCoordinators::SignedInCoordinators(DesktopServices& services, QList<CoordinatorSlot> coordinatorSlots,
                                           QObject* parent)
    : QObject(parent), _services(services), _slots(std::move(coordinatorSlots)) {}

SignedInCoordinators::~SignedInCoordinators() { stop(); }

QCoro::Task<> SignedInCoordinators::handOver() {
  _current.clear();
  _running = false;
  connect(&_services.app(), &ChangeNotifier::changed, this, &SignedInCoordinators::onCore);
  if (_services.app().signedIn()) co_await start();
}

void SignedInCoordinators::onCore() {
  if (_services.app().signedIn()) {
    startDetached(start());
  } else {
    stop();
  }
}

QCoro::Task<> SignedInCoordinators::start() {
  // Set before anything is waited for, so any number of notifications while
  // signed in start one set.
  if (_running) co_return;
  _running = true;
  const qint64 generation = ++_generation;
  const OwnerGuard guard(this, _generation);
  // The sign-in's account controller exists before anything that reads it.
  _services.startAccount();

  // Refreshed in the background; the sign-in's views follow the controller.
  startDetached([](QPointer<AppController> app) -> QCoro::Task<> {
    if (!app) co_return;
    try {
      co_await app->refreshUser();
    } catch (...) {
      logControllerError(std::current_exception());
    }
  }(&_services.app()));

  QList<std::shared_ptr<SignedInCoordinator>> made;
  for (const CoordinatorSlot& slot : _slots) made << slot.make(_services);
  _current = made;
  for (qsizetype i = 0; i < _slots.size(); ++i) {
    if (_slots[i].registerIn) _slots[i].registerIn(_services, made[i]);
  }

  for (qsizetype i = 0; i < made.size(); ++i) {
    // A stop (or a stop and a newer start) since this sequence began: the
    // coordinators it made are stopped already and the newer ones are not
    // this sequence's to start.
    if (!guard || generation != _generation) co_return;
    // Held here, so a stop while this start waits cannot free it under us.
    const std::shared_ptr<SignedInCoordinator> coordinator = made[i];
    if (!_slots[i].awaited) {
      startDetached(startUnwaited(coordinator));
      continue;
    }
    const auto outcome = co_await awaitFor(guard, coordinator->start());
    if (!outcome) co_return;
    if (!outcome->ok()) logControllerError(outcome->error());
  }
}

void SignedInCoordinators::stop() {
  if (!_running) return;
  _running = false;
  ++_generation;
  _services.stopAccount();
  const auto stopping = std::exchange(_current, {});
  for (const auto& coordinator : stopping) {
    if (coordinator) coordinator->stop();
  }
}

}  // namespace quorvel

#include "moc_signed_in_coordinators.cpp"
