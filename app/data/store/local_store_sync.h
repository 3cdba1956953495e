#pragma once

// The statements the sync engine runs on the store's connection, each meant to
// be called from a job of one transaction (Database::runInTransaction), so
// that what the engine decides and what it writes see the same rows.

#include <QList>
#include <QString>

#include <optional>

#include "data/store/local_store_rows.h"
#include "data/store/sql_connection.h"
#include "models/json.h"

namespace quorvel::store {

// (putRecord, deleteRecord and writeValue are the shared row helpers of
// local_store_rows.h.)
// The stored JSON object of one record; absent when there is none.
std::optional<Json> recordJson(SqlConnection& connection, const QString& kind, const QString& id);

// Where a cached record belongs, as its columns say.
struct RecordPlace {
  QString id;
  std::optional<QString> projectId;
  std::optional<qint64> paperId;
};
// Every record of a kind, in id order.
QList<RecordPlace> recordPlaces(SqlConnection& connection, const QString& kind);

// The kind and payload of one outbox row.
struct OutboxPayload {
  QString kind;
  Json payload;
};
// Every outbox row's kind and payload, in no particular order.
QList<OutboxPayload> outboxPayloads(SqlConnection& connection);
// Deletes the outbox row when it was never handed to sending (no attempt
// counted); true when it was deleted.
bool deleteUnattemptedWrite(SqlConnection& connection, const QString& id);

// Whether writes queued here or conflicts waiting for the user belong to the
// project (by the write's project, or a conflict's own or its service copy's
// "project_id"): such work must not go without a word with the project's data.
bool projectHasUnsentWork(SqlConnection& connection, const QString& projectId);

// The papers that have an offline document.
QList<qint64> documentPaperIds(SqlConnection& connection);

}  // namespace quorvel::store
