/*
 * Builds a biometric check with a fixed answer, but only when the service address is local and the
 * environment names an answer; otherwise the caller gets a null pointer.
 */
#include "features/device/dev_biometric.h"

#include <QHostAddress>
#include <QUrl>

namespace quorvel {

namespace {

bool devBiometricServiceIsLocal(const QString& apiBaseUrl) {
  const QUrl address(apiBaseUrl);
  const QString host = address.host();
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress ip(host);
  return !ip.isNull() && ip.isLoopback();
}

}  // namespace

QCoro::Task<bool> SimulatedBiometricAuthenticator::isSupported() const { co_return true; }

QCoro::Task<bool> SimulatedBiometricAuthenticator::authenticate(QString) { co_return _passes; }

std::unique_ptr<BiometricAuthenticator> devBiometricAuthenticator(const QProcessEnvironment& environment,
                                                                  const QString& apiBaseUrl) {
  // Blanks and case are ignored, so " YES " works too.
  const QString asked = environment.value(QStringLiteral("QUORVEL_DEV_BIOMETRIC")).trimmed().toLower();
  if (!devBiometricServiceIsLocal(apiBaseUrl)) return nullptr;
  if (asked == QStringLiteral("yes")) return std::make_unique<SimulatedBiometricAuthenticator>(true);
  if (asked == QStringLiteral("no")) return std::make_unique<SimulatedBiometricAuthenticator>(false);
  return nullptr;
}

}  // namespace quorvel
