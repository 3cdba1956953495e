#include "data/windows_trust.h"

#include <QDebug>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <stdexcept>

namespace quorvel {

int addTrustedRoots(const QByteArray& pem) {
  if (!QSslSocket::supportsSsl()) throw std::runtime_error("TLS is not available");
  const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
  const qsizetype blocks = pem.count("-----BEGIN CERTIFICATE-----");
  if (certificates.isEmpty()) throw std::runtime_error("the text holds no certificate");
  for (const QSslCertificate& certificate : certificates) {
    if (certificate.isNull()) throw std::runtime_error("a certificate could not be read");
  }
  if (certificates.size() != blocks) throw std::runtime_error("a certificate could not be read");

  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  // Setting certificates stops the system's roots from being loaded on demand,
  // so they are carried over explicitly when none are loaded yet.
  if (configuration.caCertificates().isEmpty()) {
    configuration.addCaCertificates(QSslConfiguration::systemCaCertificates());
  }
  configuration.addCaCertificates(certificates);
  QSslConfiguration::setDefaultConfiguration(configuration);
  return static_cast<int>(certificates.size());
}

void trustBundledRootsOnWindows() {
  try {
    (void)addTrustedRoots(bundledRootsPem());
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("Bundled TLS roots were not added: ") +
                              QString::fromUtf8(error.what());
  }
}

}  // namespace quorvel
