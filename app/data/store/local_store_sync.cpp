#include "data/store/local_store_sync.h"

#include "data/store/store_json.h"

namespace quorvel::store {

std::optional<Json> recordJson(SqlConnection& connection, const QString& kind, const QString& id) {
  const auto row =
      connection.queryOne(QStringLiteral("SELECT json FROM records WHERE kind = ? AND id = ?"), {kind, id});
  if (!row) return std::nullopt;
  return parseObject(row->text(0).value_or(QString()));
}

QList<RecordPlace> recordPlaces(SqlConnection& connection, const QString& kind) {
  QList<RecordPlace> places;
  const auto rows = connection.query(
      QStringLiteral("SELECT id, project_id, paper_id FROM records WHERE kind = ? ORDER BY id"), {kind});
  for (const auto& row : rows) places.append({row.text(0).value_or(QString()), row.text(1), row.integer(2)});
  return places;
}

QList<OutboxPayload> outboxPayloads(SqlConnection& connection) {
  QList<OutboxPayload> payloads;
  for (const auto& row : connection.query(QStringLiteral("SELECT kind, payload FROM outbox"))) {
    payloads.append({row.text(0).value_or(QString()), parseObject(row.text(1).value_or(QString()))});
  }
  return payloads;
}

bool deleteUnattemptedWrite(SqlConnection& connection, const QString& id) {
  const auto row = connection.queryOne(QStringLiteral("SELECT attempts FROM outbox WHERE id = ?"), {id});
  if (!row || row->integer(0).value_or(0) != 0) return false;
  connection.execute(QStringLiteral("DELETE FROM outbox WHERE id = ?"), {id});
  return true;
}

bool projectHasUnsentWork(SqlConnection& connection, const QString& projectId) {
  if (connection.queryOne(QStringLiteral("SELECT 1 FROM outbox WHERE project_id = ? LIMIT 1"), {projectId}))
    return true;
  const std::optional<QString> project(projectId);
  for (const auto& row : connection.query(QStringLiteral("SELECT payload FROM conflicts"))) {
    const Json payload = parseObject(row.text(0).value_or(QString()));
    if (jsonString(member(payload, "project_id")) == project ||
        jsonString(member(member(payload, "server"), "project_id")) == project)
      return true;
  }
  return false;
}

QList<qint64> documentPaperIds(SqlConnection& connection) {
  QList<qint64> ids;
  for (const auto& row : connection.query(QStringLiteral("SELECT paper_id FROM documents"))) {
    if (const auto id = row.integer(0)) ids.append(*id);
  }
  return ids;
}

}  // namespace quorvel::store
