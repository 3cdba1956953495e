#pragma once

// Row-level access to the store over its connection: records, stored values,
// queued writes, conflicts and document sizes. For jobs that read and write
// several of them inside one transaction on the database thread, so nothing
// can come between their reads and their writes; LocalStore's own operations
// use the same functions. They touch only the connection and the values they
// are given.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "data/store/sql_connection.h"
#include "models/json.h"
#include "models/queued_write.h"

namespace quorvel {
struct RecordWrite;
}

namespace quorvel::store {

// ---- Records

// The record of a kind and id; absent when there is none.
std::optional<Json> readRecord(SqlConnection& connection, const QString& kind, const QString& id);
// The records of a kind, optionally of one project and one paper, newest
// first; rows written in the same millisecond in the reverse of their writing
// order.
QList<Json> readRecords(SqlConnection& connection, const QString& kind,
                        const std::optional<QString>& projectId = std::nullopt,
                        const std::optional<qint64>& paperId = std::nullopt);
// The ids of the project's records of a kind.
QStringList recordIds(SqlConnection& connection, const QString& kind, const QString& projectId);
// Stores the record's JSON text under its kind and id, replacing what was there.
void putRecord(SqlConnection& connection, const QString& kind, const QString& id,
               const std::optional<QString>& projectId, const std::optional<qint64>& paperId,
               const QString& json, const QString& updatedAt);
// The same for a record value: its project is `projectId`, else its
// "project_id"; its paper is its "paper_id" when that is a number.
void writeRecord(SqlConnection& connection, const QString& kind, const QString& id,
                 const std::optional<QString>& projectId, const Json& record, const QString& updatedAt);
// The same for one record of a batch: its place from the write, else from
// the record's own members.
void putRecordWrite(SqlConnection& connection, const RecordWrite& write, const QString& updatedAt);
void deleteRecord(SqlConnection& connection, const QString& kind, const QString& id);
// Every statement that may change the records table, in any store of the
// process, moves the records' revision on (LocalStore::recordsRevision).
void recordsChanged();

// ---- Stored values

std::optional<QString> readValue(SqlConnection& connection, const QString& key);
void writeValue(SqlConnection& connection, const QString& key, const QString& value);
void deleteValue(SqlConnection& connection, const QString& key);
// The version the service acknowledged for the note's last save, when one is
// stored as a decimal integer.
std::optional<qint64> savedNoteVersion(SqlConnection& connection, const QString& noteId);

// ---- Queued writes

// A queued write with the time it was queued (the stored form).
struct StoredWrite {
  QueuedWrite write;
  QString createdAt;
};

// All queued writes in queue order: the order they were queued in (not their
// queueing time, which only shows when).
QList<StoredWrite> storedWrites(SqlConnection& connection);
std::optional<StoredWrite> storedWrite(SqlConnection& connection, const QString& id);
// When each queued write was queued, by id (the stored form).
QHash<QString, QString> writeTimes(SqlConnection& connection);
// Inserts the write; an id already queued is left as it is. Throws
// std::invalid_argument when its payload is no JSON object.
void insertWrite(SqlConnection& connection, const QueuedWrite& write, const QString& createdAt);
// Inserts the write into the queue right before the write `beforeId`, which
// must be queued; an id already queued is left as it is.
void insertWriteBefore(SqlConnection& connection, const QueuedWrite& write, const QString& createdAt,
                       const QString& beforeId);
void updateWritePayload(SqlConnection& connection, const QString& id, const Json& payload);
// Stores the error of the row's last attempt and how it failed.
void setWriteError(SqlConnection& connection, const QString& id, const QString& error,
                   QueuedWrite::Failure failure = QueuedWrite::Failure::unsent);
// The kind of failure kept in a stored payload, taken out of it, so what is
// sent is only what was queued.
QueuedWrite::Failure takeWriteFailure(Json& payload);
void deleteWrite(SqlConnection& connection, const QString& id);

// ---- Conflicts

struct StoredConflict {
  QString id;
  Json payload;
};

// The conflicts of a kind, oldest first.
QList<StoredConflict> conflictsOfKind(SqlConnection& connection, const QString& kind);
// The payload of the conflict of that id and kind; absent when there is none.
std::optional<Json> conflictPayload(SqlConnection& connection, const QString& id, const QString& kind);
// Records a conflict; a conflict already recorded under the id is left as it is.
void addConflict(SqlConnection& connection, const QString& id, const QString& kind, const Json& payload,
                 const QString& createdAt);
// Records a conflict, replacing one recorded under the id.
void replaceConflict(SqlConnection& connection, const QString& id, const QString& kind,
                     const QString& payload, const QString& createdAt);
void updateConflictPayload(SqlConnection& connection, const QString& id, const Json& payload);
void deleteConflict(SqlConnection& connection, const QString& id);

// ---- Offline documents

// The number of PDFs stored on this computer.
qint64 documentCount(SqlConnection& connection);
// The stored PDF bytes of the papers; long lists are summed in runs the
// database accepts.
qint64 documentBytes(SqlConnection& connection, const QList<qint64>& paperIds);

}  // namespace quorvel::store
