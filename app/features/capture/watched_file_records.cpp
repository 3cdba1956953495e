/*
 * Reads and writes the remembered state of watched files through the local store. A lookup turns a
 * stored row into a record of optional fields, and a write runs as one transaction bound to the
 * caller's account generation.
 */
#include "features/capture/watched_file_records.h"

#include "data/store/local_store.h"
#include "models/json_helpers.h"

namespace quorvel {

QString WatchedFileRecords::storedTime(const QDateTime& time) { return LocalStore::storedTime(time); }

qint64 WatchedFileRecords::accountGeneration() const { return _store.accountGeneration(); }

QCoro::Task<std::optional<WatchedFileRecord>> WatchedFileRecords::find(QString path) {
  const std::optional<Json> row = co_await _store.watchedFile(std::move(path));
  if (!row) co_return std::nullopt;
  co_return WatchedFileRecord{jsonInt(row->value("size", Json())), jsonString(row->value("modified", Json())),
                              jsonString(row->value("sha256", Json()))};
}

QCoro::Task<> WatchedFileRecords::remember(QString path, qint64 size, QDateTime modified, QString sha256,
                                           qint64 accountGeneration) {
  LocalStore* store = &_store;
  auto body = [store, path, size, modified, sha256,
               accountGeneration](Transaction& transaction) -> QCoro::Task<> {
    // Checked inside the transaction and before the upsert, so the generation the caller took
    // earlier is compared at the time of the write, not when the work began.
    store->requireAccountGeneration(accountGeneration);
    co_await store->upsertWatchedFile(transaction, path, size, modified, sha256);
  };
  co_await store->transaction(std::move(body));
}

}  // namespace quorvel
