#pragma once

// The phone and tablet lock: with the fingerprint lock switched on, a
// restored sign-in starts locked, and so does a return after five minutes or
// more in the background; only the device's biometric check opens it again.
// The lock engages only where that check exists: a switch stored on a device
// that cannot check would otherwise lock the application for good.

#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

#include "features/device/device_preferences.h"
#include "models/change_notifier.h"

namespace quorvel {

class Clock;

class DeviceLock : public ChangeNotifier {
  Q_OBJECT

 public:
  // The shortest absence that locks.
  static constexpr std::chrono::seconds awayLimit{300};
  static inline const QString unlockReason = QStringLiteral("Unlock Quorvel");

  // `signedIn` answers whether a user is signed in now. Every object given
  // outlives the lock.
  DeviceLock(DevicePreferences preferences, BiometricAuthenticator& authenticator, Clock& clock,
             std::function<bool()> signedIn, QObject* parent = nullptr);

  [[nodiscard]] bool locked() const { return _locked; }
  // An unlock runs.
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<QDateTime>& pausedAt() const { return _pausedAt; }

  // Once the boot has finished: locks a restored sign-in when the switch is on.
  QCoro::Task<> lockIfRestored();
  // The application went to the background (paused or hidden); a second
  // report keeps the time of the first.
  void paused();
  // Back in the foreground: locks after an absence of at least awayLimit.
  QCoro::Task<> resumed();
  // Runs the biometric check, one at a time; a failure counts as a refusal,
  // which leaves the lock in place for another try.
  QCoro::Task<> unlock();

 private:
  // The switch is on and the device can check; a failure of either read
  // counts as no.
  QCoro::Task<bool> lockWanted();
  void lock();

  DevicePreferences _preferences;
  BiometricAuthenticator& _authenticator;
  Clock& _clock;
  std::function<bool()> _signedIn;
  std::optional<QDateTime> _pausedAt;
  bool _locked = false;
  bool _busy = false;
};

}  // namespace quorvel
