// A floor of the cold-start figure beside bare_window's: the same labelled
// window, which also does what the program's first page needs before it sits
// idle, with nothing of the program's own: a key written to the key ring, an
// encrypted SQLite database opened with it, the platform's network monitor
// asked whether there is a connection, and one HTTPS request to the address
// given (the service's; the first page asks it for its notices and gates).
// What that holds in memory is the key-ring, TLS, SQLCipher and
// network-monitor code any such page maps. A program of its own, so that the
// bare and labelled windows map none of it.
//
//   reaching_window URL

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <openssl/rand.h>
#include <qt6keychain/keychain.h>
#include <sqlcipher/sqlite3.h>

namespace {

void openEncryptedStore(const QByteArray& hexKey) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QDir(folder).filePath(QStringLiteral("floor.db")).toUtf8().constData(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  const QByteArray statements =
      "PRAGMA key = \"x'" + hexKey +
      "'\"; PRAGMA journal_mode = WAL; CREATE TABLE IF NOT EXISTS kept(k TEXT PRIMARY "
      "KEY, v BLOB); INSERT OR REPLACE INTO kept VALUES('opened', x'01');";
  sqlite3_exec(db, statements.constData(), nullptr, nullptr, nullptr);
  // Held open, as the program holds its store.
}

void reachTheService(QApplication& application, const QUrl& service) {
  unsigned char raw[32];
  RAND_bytes(raw, sizeof raw);
  const QByteArray hexKey = QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex();
  auto* write = new QKeychain::WritePasswordJob(QStringLiteral("quorvel-cold-start-floor"), &application);
  write->setInsecureFallback(false);
  write->setKey(QStringLiteral("store"));
  write->setBinaryData(hexKey);
  QObject::connect(write, &QKeychain::Job::finished, &application, [hexKey] { openEncryptedStore(hexKey); });
  write->start();

  if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    (void)QNetworkInformation::instance()->reachability();
  }
  auto* network = new QNetworkAccessManager(&application);
  QNetworkReply* reply = network->get(QNetworkRequest(service));
  QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.resize(1280, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Your library, offline and shared")));
  window.show();
  if (argc > 1) reachTheService(application, QUrl(QString::fromUtf8(argv[1])));
  return QApplication::exec();
}
