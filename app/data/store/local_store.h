#pragma once

// The one encrypted store of the application: a SQLCipher database and a folder
// of individually encrypted files, both in "protected-cache" under the
// application-support folder. Opened once at start-up and shared by every
// service that keeps data on this computer.
//
// The operations are implemented by area: opening and the account generation
// (local_store.cpp), protected files (local_store_files.cpp), offline documents
// and scopes (local_store_documents.cpp), records, stored values and writing
// drafts (local_store_records.cpp), annotations (local_store_annotations.cpp),
// the outbox, conflicts and watched files (local_store_outbox.cpp), and account
// data with key rotation (local_store_account.cpp).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "data/store/sql_database.h"
#include "models/json.h"
#include "models/queued_write.h"

class QIODevice;

namespace quorvel {

class CacheKeyStore;
class Clock;
struct KeptWrites;
struct OfflineScope;
struct QueuedWrite;

struct LocalStoreOptions {
  // The access layer's factory; protectedDatabaseFactory() when null.
  DatabaseFactory* factory = nullptr;
  // Where the database key lives; a PlatformCacheKeyStore when null.
  std::shared_ptr<CacheKeyStore> keyStore;
  // Used in place of the application-support folder.
  std::optional<QString> supportDirectory;
  // The time written into the rows; the system clock when null.
  Clock* clock = nullptr;
};

// The text of one page of a paper kept offline.
struct PageText {
  qint64 page = 0;
  QString text;
  bool operator==(const PageText&) const = default;
};

struct RecordFilter {
  std::optional<QString> projectId;
  std::optional<qint64> paperId;
};

struct RecordOptions {
  std::optional<qint64> paperId;
  std::optional<QString> projectId;
  Transaction* transaction = nullptr;
};

// One record of a batch given to LocalStore::upsertRecords.
struct RecordWrite {
  QString kind;
  QString id;
  Json json;
  // As in RecordOptions: taken from the record's own members when absent.
  std::optional<QString> projectId;
  std::optional<qint64> paperId;
};

// What the outbox flush learned about rows it has finished with, for the store
// to write in the same commit as the next row's attempt (beginWriteAttempt),
// or on its own (settleWrites): a row then costs one synced commit instead of
// one for its attempt and more for its end. The steps run in the order they
// were added, on copies of the values given; they are stored only while the
// account generation they were made for is current.
class WriteSettlement {
 public:
  explicit WriteSettlement(qint64 accountGeneration) : _generation(accountGeneration) {}

  // The service took the row: it leaves the outbox.
  void complete(const QString& id);
  // Sending the row failed: it stays, with this error and how it failed.
  void fail(const QString& id, const QString& error,
            QueuedWrite::Failure failure = QueuedWrite::Failure::unsent);
  void setValue(const QString& key, const QString& value);
  // Throws std::invalid_argument when the record is no JSON object.
  void putRecord(RecordWrite record);
  void removeRecord(const QString& kind, const QString& id);
  // Inserts or replaces the conflict. Throws std::invalid_argument when the
  // payload is no JSON object.
  void saveConflict(const QString& id, const QString& kind, const Json& payload);
  // Gives every write still queued to `rebase`, on the store's thread, and
  // stores the payload it answers in place of the write's (none keeps it).
  // `rebase` reads only what it was given.
  void rebaseWrites(std::function<std::optional<Json>(const QueuedWrite&)> rebase);

  [[nodiscard]] bool empty() const { return _steps.isEmpty(); }
  [[nodiscard]] qint64 accountGeneration() const { return _generation; }
  // Hands the steps over, leaving this one empty for the same generation.
  WriteSettlement take() { return std::exchange(*this, WriteSettlement(_generation)); }

 private:
  friend class LocalStore;
  // A step gets the connection and the time the store writes.
  using Step = std::function<void(SqlConnection&, const QString& now)>;
  qint64 _generation;
  QList<Step> _steps;
};

struct ReconcileOptions {
  // True when the response holds only changes since a stored cursor.
  bool incremental = false;
  std::optional<QString> paperMarker;
};

// A plain file was larger than its protected copy may be.
class ProtectedCopyTooLarge : public std::runtime_error {
 public:
  ProtectedCopyTooLarge() : std::runtime_error("The file is larger than its copy may be.") {}
};

class LocalStore {
 public:
  ~LocalStore();
  LocalStore(const LocalStore&) = delete;
  LocalStore& operator=(const LocalStore&) = delete;

  // Opens or creates the store. Fails only with CacheProtectionException (an
  // UnsupportedCacheSchemaException for a file of another schema version).
  static QCoro::Task<std::unique_ptr<LocalStore>> open(LocalStoreOptions options = {});

  // ---- State and the account generation

  [[nodiscard]] qint64 accountGeneration() const { return _accountGeneration.load(); }
  // Throws CacheProtectionException "The account changed during this
  // operation." unless the generation still is `expected`.
  void requireAccountGeneration(qint64 expected) const;
  // True when this start replaced a database whose key was lost.
  [[nodiscard]] bool cacheKeyRecovered() const { return _cacheKeyRecovered; }
  // The application controller clears it once the user was told.
  void setCacheKeyRecovered(bool recovered) { _cacheKeyRecovered = recovered; }
  // The key the database is encrypted with now.
  [[nodiscard]] const QString& cacheKey() const { return _cacheKey; }
  [[nodiscard]] Database& database() const { return *_database; }
  [[nodiscard]] const QString& rootFolder() const { return _root; }
  [[nodiscard]] const QString& offlineFolder() const { return _offlineFolder; }
  [[nodiscard]] QString databasePath() const;

  // Moves on with every write that may change a record, in any store of the
  // process: what was read from the records while it stayed the same is
  // still what they hold.
  [[nodiscard]] static qint64 recordsRevision();

  // Runs `body` in one transaction of the store's database.
  template <class Body>
  auto transaction(Body body) {
    return _database->transaction(std::move(body));
  }

  // The form of every time the store writes: ISO-8601 in UTC with milliseconds
  // and "Z". One fixed width, so that times compare as text in time order.
  static QString storedTime(const QDateTime& time);

  // ---- Protected files

  // Encrypts the bytes into a new file "<prefix>-<64 hex digits>.enc" in the
  // offline folder under a new key kept in the database; gives its full path.
  QCoro::Task<QString> writeProtectedFile(QString prefix, QByteArray plaintext);
  // The same for the bytes of the plain file at `plainPath` (left where it
  // is), read a chunk at a time.
  QCoro::Task<QString> writeProtectedFileFrom(QString prefix, QString plainPath);
  // What protectFileCopy read of the plain file while it sealed it.
  struct ProtectedCopy {
    QString path;
    qint64 size = 0;
    QByteArray start;  // its first five bytes
    QString sha256;    // lower-case hexadecimal
  };
  // The same, keeping at most `maximumBytes`: a larger file (one that grew
  // meanwhile included) throws ProtectedCopyTooLarge and leaves nothing
  // behind. Gives what was sealed, so a caller checks the bytes it queued,
  // not an earlier look at the file.
  QCoro::Task<ProtectedCopy> protectFileCopy(QString prefix, QString plainPath, qint64 maximumBytes);
  QCoro::Task<QByteArray> readProtectedFile(QString path);
  // The plaintext of a protected file to send without reading it whole: the
  // file is proved whole on a worker first (throwing as readProtectedFile
  // does), then each call of `open` gives a fresh reader that decrypts as it
  // is read and fails, keeping back its last chunk, should the file have
  // changed since. `open` gives none when the file cannot be opened.
  // Shared and immutable: GCC 12 at -O3 reports false uninitialised reads
  // of the function held in an optional of this struct across an await.
  struct ProtectedSource {
    qint64 size = 0;
    std::function<std::unique_ptr<QIODevice>()> open;
  };
  QCoro::Task<std::shared_ptr<const ProtectedSource>> protectedFileSource(QString path);
  // Deletes the key row and the file; a path outside the offline folder is left alone.
  QCoro::Task<> deleteProtectedFile(QString path);
  // Finds a stored path again after the application-support folder moved.
  [[nodiscard]] QString resolveStoredPath(const QString& path) const;

  // ---- Offline documents and scopes

  QCoro::Task<> saveDocument(qint64 paperId, QByteArray pdf, std::optional<QString> etag,
                             std::optional<qint64> paperVersion);
  // saveDocument for a PDF that lies in the plain file at `pdfPath` (left
  // where it is): encrypted into the offline folder a chunk at a time.
  QCoro::Task<> saveDocumentFile(qint64 paperId, QString pdfPath, std::optional<QString> etag,
                                 std::optional<qint64> paperVersion);
  QCoro::Task<std::optional<QString>> documentPath(qint64 paperId);
  QCoro::Task<std::optional<QString>> documentETag(qint64 paperId);
  QCoro::Task<std::optional<qint64>> documentVersion(qint64 paperId);
  QCoro::Task<> markDocumentCurrent(qint64 paperId, qint64 paperVersion);
  QCoro::Task<> removeDocument(qint64 paperId);
  QCoro::Task<> removePaperText(qint64 paperId);
  // The stored text of each page of the paper, by page ascending.
  QCoro::Task<QList<PageText>> paperTexts(qint64 paperId);
  // Ascending by the time each was (last) added.
  QCoro::Task<QList<OfflineScope>> scopes();
  QCoro::Task<> addScope(OfflineScope scope);
  QCoro::Task<> removeScope(QString kind, QString scopeId);
  // The PDF bytes of all offline documents.
  QCoro::Task<qint64> storageBytes();

  // ---- Records and stored values

  // The records of a kind, newest first.
  QCoro::Task<QList<JsonPtr>> records(QString kind, RecordFilter filter = {});
  // Null when there is no such record.
  QCoro::Task<JsonPtr> record(QString kind, QString id);
  QCoro::Task<> upsertRecord(QString kind, QString id, Json json, RecordOptions options = {});
  // Writes many records as one job of the database thread (a round trip per
  // record costs more than the write itself): inside `transaction` when one is
  // given, else in a transaction of their own, so they land all or none.
  // Throws std::invalid_argument, before anything is written, when one is no
  // JSON object.
  QCoro::Task<> upsertRecords(QList<RecordWrite> records, Transaction* transaction = nullptr);
  QCoro::Task<> removeRecord(QString kind, QString id, Transaction* transaction = nullptr);
  // Everything kept for one project: its records, documents, scopes, queued
  // writes with their captured files, its conflicts and per-paper values.
  // With QueuedWrites::Keep the user's unsent work (queued writes, their
  // captured files and conflicts) stays, for a project that can still come
  // back (moved to the deleted tab, not deleted for good).
  enum class QueuedWrites { Remove, Keep };
  QCoro::Task<> removeProjectData(QString projectId, QueuedWrites queued = QueuedWrites::Remove);

  QCoro::Task<std::optional<QString>> value(QString key);
  QCoro::Task<> setValue(QString key, QString value);
  QCoro::Task<> setValueIn(Transaction& transaction, QString key, QString value);
  QCoro::Task<> deleteValue(QString key);

  static QString noteSaveVersionKey(const QString& noteId);
  static QString textIndexVersionKey(qint64 paperId);
  static QString documentETagKey(qint64 paperId);

  // ---- Annotations

  // Takes in the service's annotation list of one paper; annotations edited
  // here and not yet confirmed ("queued") survive it.
  QCoro::Task<> reconcileAnnotations(qint64 paperId, QString projectId, Json response,
                                     ReconcileOptions options = {});
  // True when the edit was folded into a queued annotation write.
  QCoro::Task<bool> patchPendingAnnotation(QString clientId, Json changes, QString editedAt,
                                           QString annotationId);

  // ---- Writing drafts

  QCoro::Task<> putWritingDraft(Json draft, qint64 generation);
  // Newest "updated_at" first.
  QCoro::Task<QList<Json>> writingDrafts(QString accountId, QString writingId, QString fileId);
  // Deletes the drafts that are still stored exactly as given.
  QCoro::Task<> removeWritingDrafts(QList<Json> drafts);
  QCoro::Task<qint64> writingDraftCount();
  // The (writing id, file id) pairs that hold drafts of the account, each
  // once, in the order they were first stored.
  QCoro::Task<QList<std::pair<QString, QString>>> writingDraftFiles(QString accountId);

  // ---- Outbox, conflicts and watched files

  // Inserts the write (created now); an id already queued is left as it is.
  QCoro::Task<> enqueue(QueuedWrite write, Transaction* transaction = nullptr);
  // All writes in queue order.
  QCoro::Task<QList<QueuedWrite>> outbox();
  QCoro::Task<std::optional<QueuedWrite>> queuedWrite(QString id);
  // Counts an attempt and gives the row as it is now; absent when it is gone.
  QCoro::Task<std::optional<QueuedWrite>> beginWriteAttempt(QString id);
  // Stores `settled`, then counts an attempt, in one commit. When the row
  // cannot be counted or read, the settlement is committed without the
  // attempt and the row's failure is thrown. When the settlement's account
  // generation is no longer current as the job is handed to the database,
  // nothing is stored and the account-changed failure is thrown: a clearing
  // of the account's data moves the generation before it hands over its own
  // job, so a settlement goes in before the clearing or not at all.
  QCoro::Task<std::optional<QueuedWrite>> beginWriteAttempt(QString id, WriteSettlement settled);
  // Stores a settlement on its own, in one transaction, on the same terms.
  QCoro::Task<> settleWrites(WriteSettlement settled);
  QCoro::Task<> completeWrite(QString id);
  QCoro::Task<> failWrite(QString id, QString error);
  // Gives a watched-folder capture its Inbox folder, once.
  QCoro::Task<std::optional<QueuedWrite>> bindCaptureInbox(QString id, qint64 folderId,
                                                           qint64 expectedGeneration);
  // Merges a plain note save into the unsent save of the same note; gives the
  // id of the row that carries it, or absent when it cannot be queued now.
  QCoro::Task<std::optional<QString>> enqueueNoteSave(QueuedWrite write);
  QCoro::Task<std::optional<qint64>> savedNoteVersion(QString noteId);
  // Each conflict as one object: "id", "kind", then the payload's keys.
  QCoro::Task<QList<Json>> conflicts();
  QCoro::Task<> saveConflict(QString id, QString kind, Json payload);
  QCoro::Task<> removeConflict(QString id);
  QCoro::Task<qint64> conflictCount();
  // {"path", "size", "modified", "sha256", "queued_at"}, or absent.
  QCoro::Task<std::optional<Json>> watchedFile(QString path);
  QCoro::Task<> upsertWatchedFile(Transaction& transaction, QString path, qint64 size, QDateTime modified,
                                  QString sha256);

  // Maps one outbox row (id, kind, project_id, paper_id, payload, attempts,
  // last_error) to its write.
  static QueuedWrite queuedWriteFromRow(const SqlRow& row);

  // ---- Account data, kept writes and key rotation

  // Deletes everything of the account but the device values, then re-keys.
  QCoro::Task<> clearAccountData();
  // Keeps the unsent writes, conflicts, drafts and captured files for the
  // user (named by `userLabel` to the user), or, without a user id, for an
  // owner not known: unsent work is never deleted here, whoever made it.
  QCoro::Task<KeptWrites> clearAccountDataKeepingUnsent(std::optional<QString> userId,
                                                        std::optional<QString> userLabel = std::nullopt);
  QCoro::Task<std::optional<KeptWrites>> keptWrites();
  QCoro::Task<> releaseKeptWrites();
  // Deletes the kept items still present, re-keys, and gives how many went.
  QCoro::Task<qint64> discardKeptWrites();

 private:
  LocalStore(std::unique_ptr<Database> database, QString root, QString offlineFolder,
             std::shared_ptr<CacheKeyStore> keyStore, QString cacheKey, Clock& clock);

  static QCoro::Task<std::unique_ptr<LocalStore>> openStore(LocalStoreOptions options);

  [[nodiscard]] QString now() const;
  // Whether the path, made canonical, lies inside the offline folder (the
  // folder itself excluded).
  [[nodiscard]] bool insideOfflineFolder(const QString& path) const;
  QCoro::Task<> execute(Transaction* transaction, std::function<void(SqlConnection&)> job);
  // Runs the settlement's steps on the database thread.
  static void applySettlement(SqlConnection& connection, const WriteSettlement& settled, const QString& at);

  // With `recordKept` the unsent items are kept and named in kv "kept_writes"
  // for the user given (or none); without it everything of the account goes.
  QCoro::Task<KeptWrites> clearAccount(bool recordKept, std::optional<QString> userId,
                                       std::optional<QString> userLabel);
  QCoro::Task<> deleteQueuedCapture(Json payload);
  [[nodiscard]] bool isQueuedCapture(const QString& path) const;
  QCoro::Task<> rotateCacheKey();

  // The key of the protected file at `resolved` (inside the offline folder).
  QCoro::Task<QByteArray> protectedFileKey(QString resolved);
  // Writes a protected file's sealed bytes into the device, under its key and name.
  using SealInto = std::function<void(QIODevice& file, const QByteArray& key, const QString& name)>;
  // A new protected file filled by `seal` on a background thread, its key recorded.
  QCoro::Task<QString> writeSealedFile(QString prefix, SealInto seal);
  // Records the protected file at `path` as the paper's document, replacing
  // (and deleting) the previous one; the new file goes when that fails.
  QCoro::Task<> recordDocument(qint64 paperId, QString path, qint64 bytes, std::optional<QString> etag,
                               std::optional<qint64> paperVersion, qint64 generation,
                               std::optional<QString> previous);

  std::unique_ptr<Database> _database;
  QString _root;
  QString _offlineFolder;
  QString _canonicalOfflineFolder;
  std::shared_ptr<CacheKeyStore> _keyStore;
  QString _cacheKey;
  // Read by jobs on the database thread, raised on the event loop.
  std::atomic<qint64> _accountGeneration{0};
  bool _cacheKeyRecovered = false;
  Clock* _clock;
};

}  // namespace quorvel
