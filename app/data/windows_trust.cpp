#include "data/windows_trust.h"

#include <QDebug>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>

#include <optional>
#include <stdexcept>
#include <utility>

#include "data/async/shared_run.h"
#include "data/async/thread_home.h"

namespace quorvel {

namespace {

// The certificates of a PEM text, every one readable.
QList<QSslCertificate> readRoots(const QByteArray& pem) {
  if (!QSslSocket::supportsSsl()) throw std::runtime_error("TLS is not available");
  QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
  const qsizetype blocks = pem.count("-----BEGIN CERTIFICATE-----");
  if (certificates.isEmpty()) throw std::runtime_error("the text holds no certificate");
  for (const QSslCertificate& certificate : certificates) {
    if (certificate.isNull()) throw std::runtime_error("a certificate could not be read");
  }
  if (certificates.size() != blocks) throw std::runtime_error("a certificate could not be read");
  return certificates;
}

// Puts `roots` into the default trust. Setting certificates stops the
// system's roots from being loaded on demand, so they are carried over
// explicitly (`system`, read beforehand) when none are loaded yet.
void installRoots(const QList<QSslCertificate>& roots, const QList<QSslCertificate>& system) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  if (configuration.caCertificates().isEmpty()) configuration.addCaCertificates(system);
  configuration.addCaCertificates(roots);
  QSslConfiguration::setDefaultConfiguration(configuration);
}

void reportNotAdded(const QString& reason) {
  qDebug().noquote() << QStringLiteral("Bundled TLS roots were not added: ") + reason;
}

// The roots being read in the background; set only on the event loop.
std::optional<SharedRun<>>& rootsInFlight() {
  static std::optional<SharedRun<>> run;
  return run;
}

// The roots kept for the first TLS connection; set and taken on the event loop.
std::optional<QByteArray>& rootsBeforeFirstTls() {
  static std::optional<QByteArray> pem;
  return pem;
}

}  // namespace

int addTrustedRoots(const QByteArray& pem) {
  const QList<QSslCertificate> certificates = readRoots(pem);
  const QSslConfiguration current = QSslConfiguration::defaultConfiguration();
  installRoots(certificates, current.caCertificates().isEmpty() ? QSslConfiguration::systemCaCertificates()
                                                                : QList<QSslCertificate>());
  return static_cast<int>(certificates.size());
}

void trustBundledRootsOnWindows() {
  try {
    (void)addTrustedRoots(bundledRootsPem());
  } catch (const std::exception& error) {
    reportNotAdded(QString::fromUtf8(error.what()));
  }
}

void trustRootsInBackground(const QByteArray& pem) {
  if (rootsInFlight()) return;
  SharedRun<> run;
  rootsInFlight() = run;
  // The worker reads copies only; the result is handed to the event loop,
  // which alone changes the default trust.
  auto* home = new ThreadHome;
  startInPool(*QThreadPool::globalInstance(), [home, pem, run]() mutable {
    QList<QSslCertificate> roots;
    QList<QSslCertificate> system;
    QString failure;
    try {
      roots = readRoots(pem);
      system = QSslConfiguration::systemCaCertificates();
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    }
    home->post([home, roots, system, failure, run]() mutable {
      home->deleteLater();
      if (failure.isEmpty()) {
        installRoots(roots, system);
      } else {
        reportNotAdded(failure);
      }
      rootsInFlight().reset();
      run.finish();
    });
  });
}

QCoro::Task<> trustedRootsReady() {
  const std::optional<SharedRun<>> run = rootsInFlight();
  if (!run) co_return;
  co_await run->result();
}

void trustRootsBeforeFirstTls(const QByteArray& pem) { rootsBeforeFirstTls() = pem; }

QCoro::Task<> trustedRootsReadyFor(QUrl address) {
  if (address.scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
    // A read already under way ends first: a second one would not start.
    co_await trustedRootsReady();
    if (auto pem = std::exchange(rootsBeforeFirstTls(), std::nullopt)) trustRootsInBackground(*pem);
  }
  co_await trustedRootsReady();
}

}  // namespace quorvel
