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

// The device's biometric check. `authenticate` answers true only when the
// user passed it; a refusal answers false and a failure may throw.
class BiometricAuthenticator {
 public:
  virtual ~BiometricAuthenticator() = default;
  [[nodiscard]] virtual QCoro::Task<bool> isSupported() const = 0;
  [[nodiscard]] virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

// The device without a biometric facility: the desktop, and a phone or tablet
// form on a system that offers none. Both answers are no, at once.
class LocalAuthBiometricAuthenticator final : public BiometricAuthenticator {
 public:
  [[nodiscard]] QCoro::Task<bool> isSupported() const override;
  [[nodiscard]] QCoro::Task<bool> authenticate(QString reason) override;
};

}  // namespace quorvel
