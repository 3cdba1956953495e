// Bringing the service's annotations and the ones edited on this computer
// together: a mark edited here ("queued") is never overwritten or deleted by
// the service's copy until the service has confirmed it.

#include <QHash>
#include <QSet>

#include "data/store/local_store.h"
#include "data/store/local_store_rows.h"
#include "data/store/store_json.h"
#include "models/json_helpers.h"

namespace quorvel {

using store::dumpJson;
using store::member;
using store::parseObject;
using store::utf8;

namespace {

const QString kAnnotationKind = QStringLiteral("annotation");

bool isQueued(const Json& record) { return member(record, "queued") == Json(true); }

// Copies every key of `changes` over `target`.
void overlay(Json& target, const Json& changes) {
  if (!changes.is_object()) return;
  for (const auto& [key, value] : changes.items()) target[key] = value;
}

std::optional<Json> readAnnotation(SqlConnection& connection, const QString& id) {
  const auto row = connection.queryOne(QStringLiteral("SELECT json FROM records WHERE kind = ? AND id = ?"),
                                       {kAnnotationKind, id});
  if (!row) return std::nullopt;
  return parseObject(*row->text(0));
}

}  // namespace

QCoro::Task<> LocalStore::reconcileAnnotations(qint64 paperId, QString projectId, Json response,
                                               ReconcileOptions options) {
  // 1. What the service lists and what it says was removed.
  QList<std::pair<QString, Json>> incoming;
  QSet<QString> incomingIds;
  for (const Json& annotation : jsonList(member(response, "annotations"))) {
    if (member(annotation, "deleted") == Json(true)) continue;
    const auto id = jsonString(member(annotation, "id"));
    if (!id) continue;
    incoming.append({*id, annotation});
    incomingIds.insert(*id);
  }
  QSet<QString> removedIds;
  const Json& removed = member(response, "removed");
  if (removed.is_array()) {
    for (const Json& id : removed) {
      if (const auto text = jsonString(id)) removedIds.insert(*text);
    }
  }
  const Json& cursor = member(response, "cursor");
  const std::optional<QString> cursorText =
      cursor.is_string() ? std::optional<QString>(QString::fromStdString(cursor.get<std::string>()))
                         : std::nullopt;

  return _database->runInTransaction([=, incremental = options.incremental, marker = options.paperMarker,
                                      updatedAt = now()](SqlConnection& connection) {
    // 2. What this computer holds now, read inside the transaction so that no
    // edit queued meanwhile can slip between the read and the writes.
    QHash<QString, Json> existing;
    const auto rows =
        connection.query(QStringLiteral("SELECT id, json FROM records WHERE kind = ? AND paper_id = ?"),
                         {kAnnotationKind, paperId});
    for (const auto& row : rows) existing.insert(*row.text(0), parseObject(*row.text(1)));

    // 3. The service's copies, except over local edits.
    for (const auto& [id, annotation] : incoming) {
      const auto found = existing.constFind(id);
      if (found != existing.cend() && isQueued(*found)) continue;
      store::recordsChanged();
      connection.execute(
          QStringLiteral("INSERT OR REPLACE INTO records (kind, id, project_id, paper_id, json, "
                         "updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
          {kAnnotationKind, id, projectId, paperId, dumpJson(annotation), updatedAt});
    }

    // 4. A full list drops what it no longer names; any list drops what it
    // names as removed; a local edit stays either way.
    for (auto it = existing.cbegin(); it != existing.cend(); ++it) {
      const bool listed = incremental || incomingIds.contains(it.key());
      if (!removedIds.contains(it.key()) && listed) continue;
      if (isQueued(it.value())) continue;
      store::recordsChanged();
      connection.execute(QStringLiteral("DELETE FROM records WHERE kind = ? AND id = ?"),
                         {kAnnotationKind, it.key()});
    }

    // 5. Where the next incremental request starts.
    const QString paper = QString::number(paperId);
    if (cursorText) {
      connection.execute(QStringLiteral("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)"),
                         {QStringLiteral("annotation_cursor:") + paper, *cursorText});
    }
    if (marker) {
      connection.execute(QStringLiteral("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)"),
                         {QStringLiteral("annotation_paper_marker:") + paper, *marker});
    }
  });
}

QCoro::Task<bool> LocalStore::patchPendingAnnotation(QString clientId, Json changes, QString editedAt,
                                                     QString annotationId) {
  return _database->runInTransaction([=, updatedAt = now()](SqlConnection& connection) {
    // 1. The unsent creation of the mark, else 2. its newest update when that
    // is unsent. A write already attempted may have reached the service,
    // which answers a retry under the same key from what it got first: an
    // edit folded into it would be lost, so it gets a write of its own.
    std::optional<std::pair<QString, Json>> target;
    const QString createId = QStringLiteral("annotation-") + clientId;
    if (const auto row = connection.queryOne(
            QStringLiteral("SELECT payload, attempts FROM outbox WHERE id = ?"), {createId})) {
      Json payload = parseObject(*row->text(0));
      if (member(payload, "op") == Json("create") && row->integer(1).value_or(0) == 0)
        target.emplace(createId, std::move(payload));
    }
    if (!target) {
      const auto rows = connection.query(
          QStringLiteral("SELECT id, payload, attempts FROM outbox WHERE kind = ? ORDER BY rowid DESC"),
          {kAnnotationKind});
      for (const auto& row : rows) {
        Json payload = parseObject(*row.text(1));
        if (member(payload, "op") == Json("update") &&
            jsonString(member(payload, "annotation_id")) == std::optional<QString>(annotationId)) {
          if (row.integer(2).value_or(0) == 0) target.emplace(*row.text(0), std::move(payload));
          break;
        }
      }
    }
    // 3.
    if (!target) return false;

    // 4. The edit joins the queued write.
    Json& payload = target->second;
    Json data = member(payload, "data").is_object() ? payload["data"] : Json::object();
    overlay(data, changes);
    payload["data"] = std::move(data);
    payload["edited_at"] = utf8(editedAt);
    connection.execute(QStringLiteral("UPDATE outbox SET payload = ? WHERE id = ?"),
                       {dumpJson(payload), target->first});

    // 5. And the cached marks show it, held as local edits.
    QStringList ids{annotationId};
    if (clientId != annotationId) ids.append(clientId);
    for (const QString& id : ids) {
      auto record = readAnnotation(connection, id);
      if (!record) continue;
      overlay(*record, changes);
      (*record)["updated_at"] = utf8(editedAt);
      (*record)["edited_at"] = utf8(editedAt);
      (*record)["queued"] = true;
      store::recordsChanged();
      connection.execute(
          QStringLiteral("UPDATE records SET json = ?, updated_at = ? WHERE kind = ? AND id = ?"),
          {dumpJson(*record), updatedAt, kAnnotationKind, id});
    }
    return true;
  });
}

}  // namespace quorvel
