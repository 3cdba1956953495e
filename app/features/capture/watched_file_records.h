#pragma once

// What this computer remembers of a watched folder's files, so a file that
// was imported is not imported again while its size, time and SHA-256 stay
// the same; and the store's account generation, which the folder watch ties
// its work to (a sign-out or an account switch drops what was under way).

#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class LocalStore;

// A field the stored row lacks is none, and so never matches a file.
struct WatchedFileRecord {
  std::optional<qint64> size;
  // In the stored form of `WatchedFileRecords::storedTime`.
  std::optional<QString> modified;
  std::optional<QString> sha256;
};

class WatchedFileRecords {
 public:
  explicit WatchedFileRecords(LocalStore& store) : _store(store) {}

  // The form the store keeps times in, so a remembered time compares as text.
  static QString storedTime(const QDateTime& time);
  [[nodiscard]] qint64 accountGeneration() const;

  // None when the file was never imported from the watched folder.
  QCoro::Task<std::optional<WatchedFileRecord>> find(QString path);
  // Kept only while the account is still the one of `accountGeneration`.
  QCoro::Task<> remember(QString path, qint64 size, QDateTime modified, QString sha256,
                         qint64 accountGeneration);

 private:
  LocalStore& _store;
};

}  // namespace quorvel
