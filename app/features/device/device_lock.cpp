/*
 * Keeps the locked and busy flags and the time of the last pause, and tells listeners when a flag
 * changes. lockIfRestored and resumed both ask lockWanted before they call lock, and unlock alone
 * clears the flag. The checks are coroutines, so other calls can come in while one waits.
 */
#include "features/device/device_lock.h"

#include "data/async/owner_guard.h"
#include "data/clock.h"
#include "services/local_error_log.h"

namespace quorvel {

DeviceLock::DeviceLock(DevicePreferences preferences, BiometricAuthenticator& authenticator, Clock& clock,
                       std::function<bool()> signedIn, QObject* parent)
    : ChangeNotifier(parent),
      _preferences(preferences),
      _authenticator(authenticator),
      _clock(clock),
      _signedIn(std::move(signedIn)) {}

QCoro::Task<bool> DeviceLock::lockWanted() {
  const OwnerGuard guard(this);
  // The switch is read first, so the device is not asked when it is off.
  const auto flag = co_await awaitFor(guard, _preferences.biometricLock());
  if (!flag) co_return false;
  if (!flag->ok()) {
    logControllerError(flag->error());
    co_return false;
  }
  if (!flag->value()) co_return false;
  const auto supported = co_await awaitFor(guard, _authenticator.isSupported());
  if (!supported) co_return false;
  if (!supported->ok()) {
    logControllerError(supported->error());
    co_return false;
  }
  co_return supported->value();
}

void DeviceLock::lock() {
  // Locking twice notifies once.
  if (_locked) return;
  _locked = true;
  notifyListeners();
}

QCoro::Task<> DeviceLock::lockIfRestored() {
  if (!_signedIn()) co_return;
  const OwnerGuard guard(this);
  const auto wanted = co_await awaitFor(guard, lockWanted());
  if (!wanted || !wanted->ok() || !wanted->value()) co_return;
  lock();
}

void DeviceLock::paused() {
  if (!_pausedAt) _pausedAt = _clock.now();
}

QCoro::Task<> DeviceLock::resumed() {
  // The time is taken out before any check, so even a short absence clears it and the next pause
  // starts afresh.
  const std::optional<QDateTime> since = std::exchange(_pausedAt, std::nullopt);
  if (!since || !_signedIn()) co_return;
  const qint64 awayMs = since->msecsTo(_clock.now());
  // An absence of 299,999 ms returns here; 300,000 ms goes on.
  if (awayMs < std::chrono::duration_cast<std::chrono::milliseconds>(awayLimit).count()) co_return;
  const OwnerGuard guard(this);
  const auto wanted = co_await awaitFor(guard, lockWanted());
  if (!wanted || !wanted->ok() || !wanted->value()) co_return;
  lock();
}

QCoro::Task<> DeviceLock::unlock() {
  if (_busy || !_locked) co_return;
  // Set before the wait, so a second call returns at once instead of starting another check.
  _busy = true;
  notifyListeners();
  const OwnerGuard guard(this);
  const auto answer = co_await awaitFor(guard, _authenticator.authenticate(unlockReason));
  if (!answer) co_return;
  const bool passed = answer->ok() && answer->value();
  if (!answer->ok()) logControllerError(answer->error());
  _busy = false;
  // Both flags change before the one notification, so listeners never see a finished check with an
  // outdated lock.
  if (passed) _locked = false;
  notifyListeners();
}

}  // namespace quorvel

#include "moc_device_lock.cpp"
