#include "data/store/local_store_rows.h"

#include <QRegularExpression>

#include <atomic>
#include <stdexcept>

#include "data/store/local_store.h"
#include "data/store/store_json.h"
#include "models/json_helpers.h"
#include "models/json_reading.h"

namespace quorvel::store {

namespace {

const QString kOutboxColumns =
    QStringLiteral("id, kind, project_id, paper_id, payload, attempts, last_error, created_at");
// Queue order is the order of insertion: the rowid only grows (a row placed
// before another makes room by moving the later ones), while created_at is
// wall-clock text that a clock set back or a finer time would reorder.
const QString kOutboxOrder = QStringLiteral(" ORDER BY rowid");

SqlValue optionalText(const std::optional<QString>& text) {
  return text ? SqlValue(*text) : SqlValue(nullptr);
}

SqlValue optionalInteger(const std::optional<qint64>& integer) {
  return integer ? SqlValue(*integer) : SqlValue(nullptr);
}

std::optional<qint64> decimal(const std::optional<QString>& text) {
  static const QRegularExpression pattern(QStringLiteral("^-?[0-9]{1,18}$"));
  if (!text || text->size() > 19 || !pattern.match(*text).hasMatch()) return std::nullopt;
  return text->toLongLong();
}

StoredWrite storedWriteFromRow(const SqlRow& row) {
  return {LocalStore::queuedWriteFromRow(row), row.text(7).value_or(QString())};
}

}  // namespace

namespace {
std::atomic<qint64> recordsRevisionCounter{0};
}  // namespace

void recordsChanged() { recordsRevisionCounter.fetch_add(1, std::memory_order_acq_rel); }

// ---- Records

std::optional<Json> readRecord(SqlConnection& connection, const QString& kind, const QString& id) {
  const auto row =
      connection.queryOne(QStringLiteral("SELECT json FROM records WHERE kind = ? AND id = ?"), {kind, id});
  if (!row) return std::nullopt;
  return parseObject(row->text(0).value_or(QString()));
}

QList<Json> readRecords(SqlConnection& connection, const QString& kind,
                        const std::optional<QString>& projectId, const std::optional<qint64>& paperId) {
  QString sql = QStringLiteral("SELECT json FROM records WHERE kind = ?");
  SqlValues args{kind};
  if (projectId) {
    sql += QStringLiteral(" AND project_id = ?");
    args.append(*projectId);
  }
  if (paperId) {
    sql += QStringLiteral(" AND paper_id = ?");
    args.append(*paperId);
  }
  // Rows written in the same millisecond keep the order they were written in.
  sql += QStringLiteral(" ORDER BY updated_at DESC, rowid DESC");
  QList<Json> records;
  for (const auto& row : connection.query(sql, args))
    records.append(parseObject(row.text(0).value_or(QString())));
  return records;
}

QStringList recordIds(SqlConnection& connection, const QString& kind, const QString& projectId) {
  QStringList ids;
  const auto rows = connection.query(
      QStringLiteral("SELECT id FROM records WHERE kind = ? AND project_id = ?"), {kind, projectId});
  for (const auto& row : rows) ids.append(row.text(0).value_or(QString()));
  return ids;
}

void putRecord(SqlConnection& connection, const QString& kind, const QString& id,
               const std::optional<QString>& projectId, const std::optional<qint64>& paperId,
               const QString& json, const QString& updatedAt) {
  recordsChanged();
  connection.execute(QStringLiteral("INSERT OR REPLACE INTO records (kind, id, project_id, paper_id, json, "
                                    "updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                     {kind, id, optionalText(projectId), optionalInteger(paperId), json, updatedAt});
}

void writeRecord(SqlConnection& connection, const QString& kind, const QString& id,
                 const std::optional<QString>& projectId, const Json& record, const QString& updatedAt) {
  const std::optional<QString> project = projectId ? projectId : jsonString(member(record, "project_id"));
  // A record with an odd "paper_id" is still stored, under no paper.
  putRecord(connection, kind, id, project, jsonNumber(member(record, "paper_id")), dumpJson(record),
            updatedAt);
}

void putRecordWrite(SqlConnection& connection, const RecordWrite& write, const QString& updatedAt) {
  // A number truncated toward zero; anything else counts as absent, so a
  // record with an odd "paper_id" is still stored.
  const Json& paper = member(write.json, "paper_id");
  const std::optional<QString> projectId =
      write.projectId ? write.projectId : jsonString(member(write.json, "project_id"));
  const std::optional<qint64> paperId =
      write.paperId ? write.paperId : (paper.is_number() ? jsonInt(paper) : std::nullopt);
  putRecord(connection, write.kind, write.id, projectId, paperId, dumpJson(write.json), updatedAt);
}

void deleteRecord(SqlConnection& connection, const QString& kind, const QString& id) {
  recordsChanged();
  connection.execute(QStringLiteral("DELETE FROM records WHERE kind = ? AND id = ?"), {kind, id});
}

// ---- Stored values

std::optional<QString> readValue(SqlConnection& connection, const QString& key) {
  const auto row = connection.queryOne(QStringLiteral("SELECT value FROM kv WHERE key = ?"), {key});
  return row ? row->text(0) : std::nullopt;
}

void writeValue(SqlConnection& connection, const QString& key, const QString& value) {
  connection.execute(QStringLiteral("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)"), {key, value});
}

void deleteValue(SqlConnection& connection, const QString& key) {
  connection.execute(QStringLiteral("DELETE FROM kv WHERE key = ?"), {key});
}

std::optional<qint64> savedNoteVersion(SqlConnection& connection, const QString& noteId) {
  return decimal(readValue(connection, LocalStore::noteSaveVersionKey(noteId)));
}

// ---- Queued writes

QList<StoredWrite> storedWrites(SqlConnection& connection) {
  QList<StoredWrite> writes;
  const auto rows = connection.query(QStringLiteral("SELECT ") + kOutboxColumns +
                                     QStringLiteral(" FROM outbox") + kOutboxOrder);
  for (const auto& row : rows) writes.append(storedWriteFromRow(row));
  return writes;
}

std::optional<StoredWrite> storedWrite(SqlConnection& connection, const QString& id) {
  const auto row = connection.queryOne(
      QStringLiteral("SELECT ") + kOutboxColumns + QStringLiteral(" FROM outbox WHERE id = ?"), {id});
  if (!row) return std::nullopt;
  return storedWriteFromRow(*row);
}

QHash<QString, QString> writeTimes(SqlConnection& connection) {
  QHash<QString, QString> times;
  for (const auto& row : connection.query(QStringLiteral("SELECT id, created_at FROM outbox"))) {
    const auto id = row.text(0);
    const auto created = row.text(1);
    if (id && created) times.insert(*id, *created);
  }
  return times;
}

void insertWrite(SqlConnection& connection, const QueuedWrite& write, const QString& createdAt) {
  if (!write.payload.is_object())
    throw std::invalid_argument("A queued write's payload must be a JSON object.");
  connection.execute(
      QStringLiteral(
          "INSERT OR IGNORE INTO outbox (id, kind, project_id, paper_id, payload, created_at, attempts, "
          "last_error) VALUES (?, ?, ?, ?, ?, ?, ?, NULL)"),
      {write.id, write.kind, optionalText(write.projectId), optionalInteger(write.paperId),
       dumpJson(write.payload), createdAt, write.attempts});
}

void insertWriteBefore(SqlConnection& connection, const QueuedWrite& write, const QString& createdAt,
                       const QString& beforeId) {
  if (!write.payload.is_object())
    throw std::invalid_argument("A queued write's payload must be a JSON object.");
  const auto place = connection.queryOne(QStringLiteral("SELECT rowid FROM outbox WHERE id = ?"), {beforeId});
  if (!place || !place->integer(0)) throw std::invalid_argument("The queued write to go before is missing.");
  if (storedWrite(connection, write.id)) return;
  const qint64 position = *place->integer(0);
  // Every row from that place on moves one later. They pass through negative
  // numbers, so no two rows share a rowid on the way whatever order the
  // update visits them in.
  connection.execute(QStringLiteral("UPDATE outbox SET rowid = -(rowid + 1) WHERE rowid >= ?"), {position});
  connection.execute(QStringLiteral("UPDATE outbox SET rowid = -rowid WHERE rowid < 0"));
  connection.execute(
      QStringLiteral("INSERT INTO outbox (rowid, id, kind, project_id, paper_id, payload, created_at, "
                     "attempts, last_error) VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL)"),
      {position, write.id, write.kind, optionalText(write.projectId), optionalInteger(write.paperId),
       dumpJson(write.payload), createdAt, write.attempts});
}

void updateWritePayload(SqlConnection& connection, const QString& id, const Json& payload) {
  connection.execute(QStringLiteral("UPDATE outbox SET payload = ? WHERE id = ?"), {dumpJson(payload), id});
}

// The outbox has no column for the kind of failure, and a new column would
// make every existing cache file unreadable; it is kept in the stored payload
// under a key that reading takes out again.
const char* const kFailureKey = "last_failure";

void setWriteError(SqlConnection& connection, const QString& id, const QString& error,
                   QueuedWrite::Failure failure) {
  const auto row = connection.queryOne(QStringLiteral("SELECT payload FROM outbox WHERE id = ?"), {id});
  if (!row) return;
  Json payload = parseObject(row->text(0).value_or(QString()));
  payload[kFailureKey] = failure == QueuedWrite::Failure::refused ? "refused" : "unsent";
  connection.execute(QStringLiteral("UPDATE outbox SET last_error = ?, payload = ? WHERE id = ?"),
                     {error, dumpJson(payload), id});
}

QueuedWrite::Failure takeWriteFailure(Json& payload) {
  if (!payload.is_object()) return QueuedWrite::Failure::none;
  const auto found = payload.find(kFailureKey);
  if (found == payload.end()) return QueuedWrite::Failure::none;
  const QueuedWrite::Failure failure =
      *found == "refused" ? QueuedWrite::Failure::refused : QueuedWrite::Failure::unsent;
  payload.erase(found);
  return failure;
}

void deleteWrite(SqlConnection& connection, const QString& id) {
  connection.execute(QStringLiteral("DELETE FROM outbox WHERE id = ?"), {id});
}

// ---- Conflicts

QList<StoredConflict> conflictsOfKind(SqlConnection& connection, const QString& kind) {
  QList<StoredConflict> conflicts;
  const auto rows = connection.query(
      QStringLiteral("SELECT id, payload FROM conflicts WHERE kind = ? ORDER BY created_at, rowid"), {kind});
  for (const auto& row : rows)
    conflicts.append({row.text(0).value_or(QString()), parseObject(row.text(1).value_or(QString()))});
  return conflicts;
}

std::optional<Json> conflictPayload(SqlConnection& connection, const QString& id, const QString& kind) {
  const auto row = connection.queryOne(
      QStringLiteral("SELECT payload FROM conflicts WHERE id = ? AND kind = ?"), {id, kind});
  if (!row) return std::nullopt;
  return parseObject(row->text(0).value_or(QString()));
}

void addConflict(SqlConnection& connection, const QString& id, const QString& kind, const Json& payload,
                 const QString& createdAt) {
  connection.execute(
      QStringLiteral("INSERT OR IGNORE INTO conflicts (id, kind, payload, created_at) VALUES (?, ?, ?, ?)"),
      {id, kind, dumpJson(payload), createdAt});
}

void replaceConflict(SqlConnection& connection, const QString& id, const QString& kind,
                     const QString& payload, const QString& createdAt) {
  connection.execute(
      QStringLiteral("INSERT OR REPLACE INTO conflicts (id, kind, payload, created_at) VALUES (?, ?, ?, ?)"),
      {id, kind, payload, createdAt});
}

void updateConflictPayload(SqlConnection& connection, const QString& id, const Json& payload) {
  connection.execute(QStringLiteral("UPDATE conflicts SET payload = ? WHERE id = ?"),
                     {dumpJson(payload), id});
}

void deleteConflict(SqlConnection& connection, const QString& id) {
  connection.execute(QStringLiteral("DELETE FROM conflicts WHERE id = ?"), {id});
}

// ---- Offline documents

qint64 documentCount(SqlConnection& connection) {
  const auto row = connection.queryOne(QStringLiteral("SELECT COUNT(*) AS total FROM documents"));
  return row ? row->integer(0).value_or(0) : 0;
}

qint64 documentBytes(SqlConnection& connection, const QList<qint64>& paperIds) {
  qint64 total = 0;
  for (const auto& run : sqlChunks(paperIds, kSqlMaxBoundValues)) {
    const auto row = connection.queryOne(
        QStringLiteral("SELECT COALESCE(SUM(bytes), 0) AS total FROM documents WHERE paper_id IN (%1)")
            .arg(sqlPlaceholders(run.size())),
        SqlValues(run.cbegin(), run.cend()));
    total += row ? row->integer(0).value_or(0) : 0;
  }
  return total;
}

}  // namespace quorvel::store

namespace quorvel {

qint64 LocalStore::recordsRevision() { return store::recordsRevisionCounter.load(std::memory_order_acquire); }

}  // namespace quorvel
