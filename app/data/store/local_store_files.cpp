// Protected files: each PDF kept on this computer is encrypted under its own
// random key, which lives only in the encrypted database.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <functional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

#include "data/store/background_task.h"
#include "data/store/cache_protection.h"
#include "data/store/local_store.h"
#include "data/store/protected_file_cipher.h"
#include "data/store/protected_file_ledger.h"
#include "data/store/protected_file_reader.h"

namespace quorvel {

namespace {

// Writes the whole file under a temporary name and renames it into place once
// it is on the disk, so no reader ever meets half a file. `fill` writes the
// bytes and throws when it cannot.
void writeDurably(const QString& path, const std::function<void(QIODevice&)>& fill) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw std::runtime_error("The protected file could not be written: " + file.errorString().toStdString());
  }
  fill(file);
  if (!file.flush()) {
    throw std::runtime_error("The protected file could not be written: " + file.errorString().toStdString());
  }
#ifdef Q_OS_UNIX
  if (::fsync(file.handle()) != 0)
    throw std::runtime_error("The protected file could not be flushed to disk.");
#endif
  if (!file.commit()) {
    throw std::runtime_error("The protected file could not be written: " + file.errorString().toStdString());
  }
#ifdef Q_OS_UNIX
  // The rename lives in the folder: until the folder is on the disk too, a
  // power cut can leave the old name (or none) while the database already
  // holds the file's key.
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int handle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) throw std::runtime_error("The protected file's folder could not be opened.");
  const int synced = ::fsync(handle);
  ::close(handle);
  if (synced != 0) throw std::runtime_error("The protected file's folder could not be flushed to disk.");
#endif
}

// A plain file read for sealing: each piece read goes into the digest, the
// first five bytes are kept, and reading fails past the limit.
class DigestingReader final : public QIODevice {
 public:
  DigestingReader(QFile& source, qint64 limit) : _source(source), _limit(limit) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  [[nodiscard]] bool tooLarge() const { return _tooLarge; }
  [[nodiscard]] LocalStore::ProtectedCopy read() const {
    LocalStore::ProtectedCopy copy;
    copy.size = _total;
    copy.start = _start;
    copy.sha256 = QString::fromLatin1(_hash.result().toHex());
    return copy;
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 got = _source.read(data, maxSize);
    if (got <= 0) return got;
    _total += got;
    if (_total > _limit) {
      _tooLarge = true;
      return -1;
    }
    if (_start.size() < 5) _start.append(data, std::min<qint64>(got, 5 - _start.size()));
    _hash.addData(QByteArrayView(data, got));
    return got;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QFile& _source;
  qint64 _limit;
  qint64 _total = 0;
  bool _tooLarge = false;
  QByteArray _start;
  QCryptographicHash _hash{QCryptographicHash::Sha256};
};

void removeFile(const QString& path) {
  if (QFileInfo::exists(path)) QFile::remove(path);
}

}  // namespace

bool LocalStore::insideOfflineFolder(const QString& path) const {
  if (path.isEmpty() || _canonicalOfflineFolder.isEmpty()) return false;
  const QFileInfo info(path);
  // A path that exists is resolved with its links; one that does not is its
  // canonical folder plus its name.
  QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty()) {
    const QString folder = info.absoluteDir().canonicalPath();
    const QString name = info.fileName();
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
      return false;
    }
    canonical = folder + QLatin1Char('/') + name;
  }
#ifdef Q_OS_WIN
  constexpr auto sensitivity = Qt::CaseInsensitive;
#else
  constexpr auto sensitivity = Qt::CaseSensitive;
#endif
  return canonical.startsWith(_canonicalOfflineFolder + QLatin1Char('/'), sensitivity);
}

QString LocalStore::resolveStoredPath(const QString& path) const {
  const QFileInfo info(path);
  if (info.exists()) return path;
  if (info.dir().dirName() == QFileInfo(_offlineFolder).fileName()) {
    const QString moved = QDir(_offlineFolder).filePath(info.fileName());
    if (!info.fileName().isEmpty() && QFileInfo::exists(moved)) return moved;
  }
  return path;
}

QCoro::Task<QString> LocalStore::writeProtectedFile(QString prefix, QByteArray plaintext) {
  auto seal = [plaintext = std::move(plaintext)](QIODevice& file, const QByteArray& key,
                                                 const QString& name) {
    const QByteArray sealed = ProtectedFileCipher::seal(plaintext, key, name.toUtf8());
    if (file.write(sealed) != sealed.size())
      throw std::runtime_error("The protected file could not be written.");
  };
  return writeSealedFile(std::move(prefix), std::move(seal));
}

QCoro::Task<QString> LocalStore::writeProtectedFileFrom(QString prefix, QString plainPath) {
  auto seal = [plainPath = std::move(plainPath)](QIODevice& file, const QByteArray& key,
                                                 const QString& name) {
    QFile plaintext(plainPath);
    if (!plaintext.open(QIODevice::ReadOnly))
      throw std::runtime_error("The file to protect could not be read: " +
                               plaintext.errorString().toStdString());
    ProtectedFileCipher::sealStream(plaintext, file, key, name.toUtf8());
  };
  return writeSealedFile(std::move(prefix), std::move(seal));
}

QCoro::Task<LocalStore::ProtectedCopy> LocalStore::protectFileCopy(QString prefix, QString plainPath,
                                                                   qint64 maximumBytes) {
  // Filled on the worker that seals, read here once the write is over.
  auto read = std::make_shared<ProtectedCopy>();
  auto seal = [plainPath = std::move(plainPath), maximumBytes, read](QIODevice& file, const QByteArray& key,
                                                                     const QString& name) {
    QFile plaintext(plainPath);
    if (!plaintext.open(QIODevice::ReadOnly))
      throw std::runtime_error("The file to protect could not be read: " +
                               plaintext.errorString().toStdString());
    DigestingReader reader(plaintext, maximumBytes);
    try {
      ProtectedFileCipher::sealStream(reader, file, key, name.toUtf8());
    } catch (const std::runtime_error&) {
      if (reader.tooLarge()) throw ProtectedCopyTooLarge();
      throw;
    }
    *read = reader.read();
  };
  QString path = co_await writeSealedFile(std::move(prefix), std::move(seal));
  ProtectedCopy copy = *read;
  copy.path = std::move(path);
  co_return copy;
}

QCoro::Task<QString> LocalStore::writeSealedFile(QString prefix, SealInto seal) {
  const qint64 generation = accountGeneration();
  const QByteArray key = secureRandomBytes(ProtectedFileCipher::kKeyBytes);
  const QString name = prefix + QLatin1Char('-') + newCacheKey() + QStringLiteral(".enc");
  const QString path = QDir(_offlineFolder).filePath(name);
  ProtectedFileLedger::of(this)->note(name, generation);

  auto write = [path, name, key, seal = std::move(seal)] {
    writeDurably(path, [&](QIODevice& file) { seal(file, key, name); });
  };
  std::exception_ptr failure;
  try {
    co_await runInBackground(std::move(write));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A clearing that began meanwhile may have removed the half-written file:
    // the change of account is then the reason to report.
    if (accountGeneration() != generation) failure = nullptr;
    auto remove = [path] { removeFile(path); };
    co_await runInBackground(std::move(remove));
    if (failure) std::rethrow_exception(failure);
    throw CacheProtectionException(CacheMessages::accountChangedWhileSaving());
  }

  auto insertKey = [this, generation, name,
                    encodedKey = QString::fromLatin1(key.toBase64())](SqlConnection& connection) {
    // Checked again where the row is written: a clearing that began after the
    // check below is ordered before this insert or after it, never between.
    if (accountGeneration() != generation) {
      throw CacheProtectionException(CacheMessages::accountChangedWhileSaving());
    }
    connection.execute(QStringLiteral("INSERT INTO file_keys (name, key) VALUES (?, ?)"), {name, encodedKey});
  };
  try {
    if (accountGeneration() != generation) {
      throw CacheProtectionException(CacheMessages::accountChangedWhileSaving());
    }
    co_await _database->run(std::move(insertKey));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    auto remove = [path] { removeFile(path); };
    co_await runInBackground(std::move(remove));
    std::rethrow_exception(failure);
  }
  co_return path;
}

QCoro::Task<QByteArray> LocalStore::protectedFileKey(QString resolved) {
  if (!insideOfflineFolder(resolved)) throw CacheProtectionException(CacheMessages::outsideCache());
  auto findKey = [name = QFileInfo(resolved).fileName()](SqlConnection& connection) {
    const auto row = connection.queryOne(QStringLiteral("SELECT key FROM file_keys WHERE name = ?"), {name});
    return row ? row->text(0) : std::nullopt;
  };
  const auto encodedKey = co_await _database->run(std::move(findKey));
  if (!encodedKey) throw CacheProtectionException(CacheMessages::noDeviceKey());
  auto key = QByteArray::fromBase64Encoding(encodedKey->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!key) throw std::invalid_argument("The key of a protected file is not base64.");
  co_return *key;
}

QCoro::Task<QByteArray> LocalStore::readProtectedFile(QString path) {
  const QString resolved = resolveStoredPath(path);
  const QByteArray key = co_await protectedFileKey(resolved);
  auto decrypt = [resolved, key] {
    QFile file(resolved);
    // A file that cannot be read is as good as a damaged one to the reader.
    if (!file.open(QIODevice::ReadOnly)) throw CacheProtectionException(CacheMessages::damaged());
    return ProtectedFileCipher::open(file.readAll(), key, QFileInfo(resolved).fileName().toUtf8());
  };
  co_return co_await runInBackground(std::move(decrypt));
}

QCoro::Task<std::shared_ptr<const LocalStore::ProtectedSource>> LocalStore::protectedFileSource(
    QString path) {
  const QString resolved = resolveStoredPath(path);
  const QByteArray key = co_await protectedFileKey(resolved);
  const QByteArray name = QFileInfo(resolved).fileName().toUtf8();
  auto prove = [resolved, key, name] {
    ProtectedFileReader::verify(resolved, key, name);
    return QFileInfo(resolved).size() - ProtectedFileCipher::kMinimumFileBytes;
  };
  auto source = std::make_shared<ProtectedSource>();
  source->size = co_await runInBackground(std::move(prove));
  source->open = [resolved, key, name]() -> std::unique_ptr<QIODevice> {
    auto reader = std::make_unique<ProtectedFileReader>(resolved, key, name);
    if (!reader->open(QIODevice::ReadOnly)) return nullptr;
    return reader;
  };
  co_return std::shared_ptr<const ProtectedSource>(std::move(source));
}

QCoro::Task<> LocalStore::deleteProtectedFile(QString path) {
  const QString resolved = resolveStoredPath(path);
  if (!insideOfflineFolder(resolved)) co_return;
  const QString name = QFileInfo(resolved).fileName();
  // The key goes first: a file without its key can never be read again.
  auto deleteKey = [name](SqlConnection& connection) {
    connection.execute(QStringLiteral("DELETE FROM file_keys WHERE name = ?"), {name});
  };
  co_await _database->run(std::move(deleteKey));
  auto remove = [resolved] { removeFile(resolved); };
  co_await runInBackground(std::move(remove));
}

}  // namespace quorvel
