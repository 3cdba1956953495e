#pragma once

// Three per-device switches kept in the local store as the text "true" or
// "false". On the desktop only the download switch is read, and it has no
// effect there (downloads never wait for Wi-Fi).

#include <QString>

#include <QCoroTask>

namespace quorvel {

class LocalStore;

class DevicePreferences {
 public:
  static constexpr const char* biometricLockKey = "device_biometric_lock";
  static constexpr const char* keepOpenedPapersKey = "device_keep_opened_papers";
  static constexpr const char* wifiOnlyKey = "device_download_wifi_only";

  explicit DevicePreferences(LocalStore& store) : _store(store) {}

  QCoro::Task<bool> biometricLock();  // off when never set
  QCoro::Task<> setBiometricLock(bool on);
  QCoro::Task<bool> keepOpenedPapers();  // off when never set
  QCoro::Task<> setKeepOpenedPapers(bool on);
  QCoro::Task<bool> wifiOnly();  // on when never set
  QCoro::Task<> setWifiOnly(bool on);

 private:
  QCoro::Task<bool> read(QString key, bool fallback);
  QCoro::Task<> write(QString key, bool on);

  LocalStore& _store;
};

// Biometric unlock is a phone and tablet facility; the desktop offers none.
class LocalAuthBiometricAuthenticator {
 public:
  QCoro::Task<bool> isSupported() const;
};

}  // namespace quorvel
