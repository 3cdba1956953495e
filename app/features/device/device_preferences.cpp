/*
 * Stores each device switch as text under its own key and supplies the default when nothing is
 * stored. The public getters and setters choose key and default, and pass them to one shared read
 * and write. The authenticator at the end answers no to both questions without waiting.
 */
#include "features/device/device_preferences.h"

#include "data/store/local_store.h"

namespace quorvel {

// The fallback covers a missing value only: stored text such as "TRUE" reads as off, even for
// wifiOnly, whose fallback is on. The key is taken by value so that it lives in the coroutine
// while the store is awaited.
QCoro::Task<bool> DevicePreferences::read(QString key, bool fallback) {
  const std::optional<QString> stored = co_await _store.value(std::move(key));
  // Only the exact text "true" is on.
  co_return stored ? *stored == QStringLiteral("true") : fallback;
}

// Off is written as text rather than by removing the key, because a missing wifiOnly reads as on.
QCoro::Task<> DevicePreferences::write(QString key, bool on) {
  co_await _store.setValue(std::move(key), on ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<bool> DevicePreferences::biometricLock() {
  return read(QString::fromLatin1(biometricLockKey), false);
}
QCoro::Task<> DevicePreferences::setBiometricLock(bool on) {
  return write(QString::fromLatin1(biometricLockKey), on);
}
QCoro::Task<bool> DevicePreferences::keepOpenedPapers() {
  return read(QString::fromLatin1(keepOpenedPapersKey), false);
}
QCoro::Task<> DevicePreferences::setKeepOpenedPapers(bool on) {
  return write(QString::fromLatin1(keepOpenedPapersKey), on);
}
QCoro::Task<bool> DevicePreferences::wifiOnly() { return read(QString::fromLatin1(wifiOnlyKey), true); }
QCoro::Task<> DevicePreferences::setWifiOnly(bool on) { return write(QString::fromLatin1(wifiOnlyKey), on); }

QCoro::Task<bool> LocalAuthBiometricAuthenticator::isSupported() const { co_return false; }
QCoro::Task<bool> LocalAuthBiometricAuthenticator::authenticate(QString) { co_return false; }

}  // namespace quorvel
