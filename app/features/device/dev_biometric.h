#pragma once

// A fingerprint for trying the lock on a computer: a development build that
// talks to a service on this computer takes QUORVEL_DEV_BIOMETRIC from the
// environment, "yes" for a check that always passes and "no" for one that
// always refuses. Any other value, and every build that talks to a remote
// service (a release accepts no other), keeps the device without biometrics.

#include <QProcessEnvironment>
#include <QString>

#include <memory>

#include "features/device/device_preferences.h"

namespace quorvel {

class SimulatedBiometricAuthenticator final : public BiometricAuthenticator {
 public:
  explicit SimulatedBiometricAuthenticator(bool passes) : _passes(passes) {}
  [[nodiscard]] QCoro::Task<bool> isSupported() const override;
  [[nodiscard]] QCoro::Task<bool> authenticate(QString reason) override;

 private:
  bool _passes;
};

// The simulated check the environment asks for, or none.
std::unique_ptr<BiometricAuthenticator> devBiometricAuthenticator(const QProcessEnvironment& environment,
                                                                  const QString& apiBaseUrl);

}  // namespace quorvel
