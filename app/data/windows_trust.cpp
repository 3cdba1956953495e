#include "data/windows_trust.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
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

#ifndef Q_OS_WIN
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// The next certificate of a PEM text; null at its end or at one unreadable.
Certificate nextCertificate(BIO* source) {
  return Certificate(PEM_read_bio_X509(source, nullptr, nullptr, nullptr), &X509_free);
}

// Whether `root` is among the system's roots that the TLS library looks up on
// demand, by subject hash, in the hashed folders ("<hash>.<n>" files, as
// Debian's ca-certificates writes them).
bool systemLooksUp(X509* root) {
  // The folders Qt hands the TLS library for the lookup on this system.
  const QStringList folders = {QStringLiteral("/etc/ssl/certs"), QStringLiteral("/usr/lib/ssl/certs")};
  const QString hash = QStringLiteral("%1").arg(X509_subject_name_hash(root), 8, 16, QLatin1Char('0'));
  for (const QString& folder : folders) {
    for (int n = 0; n < 10; ++n) {
      QFile file(QDir(folder).filePath(hash + QLatin1Char('.') + QString::number(n)));
      if (!file.open(QIODevice::ReadOnly)) break;
      const QByteArray text = file.read(64 * 1024);
      const Bio held(BIO_new_mem_buf(text.constData(), int(text.size())), &BIO_free);
      if (!held) continue;
      const Certificate candidate = nextCertificate(held.get());
      if (candidate && X509_cmp(candidate.get(), root) == 0) return true;
    }
  }
  return false;
}

// Whether every certificate of `pem` is one the system looks up already. Then
// adding them changes nothing, and the default trust keeps its on-demand
// lookup, which never reads the whole store; an unreadable text answers
// false, and readRoots reports it. Reads a few small files.
bool systemLooksUpAll(const QByteArray& pem) {
  const Bio source(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
  bool all = source != nullptr;
  int count = 0;
  while (all) {
    const Certificate root = nextCertificate(source.get());
    if (!root) break;
    ++count;
    all = systemLooksUp(root.get());
  }
  // Reading to the end of a text leaves an error on this thread's queue.
  ERR_clear_error();
  return all && count > 0 && count == pem.count("-----BEGIN CERTIFICATE-----");
}
#endif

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
    (void)addTrustedRoots(bundledRootsPem());  // not a task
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
    bool held = false;
    try {
#ifndef Q_OS_WIN
      held = systemLooksUpAll(pem);
#endif
      if (!held) {
        roots = readRoots(pem);
        system = QSslConfiguration::systemCaCertificates();
      }
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    }
    home->post([home, roots, system, failure, held, run]() mutable {
      home->deleteLater();
      // Roots the system already looks up need nothing added.
      if (!held && failure.isEmpty()) {
        installRoots(roots, system);
      } else if (!held) {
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
