// The note outbox: local records of notes and templates, their queued
// requests, acknowledgements, note conflicts and keeping both versions.
//
// Each operation that decides a change reads and writes the records, the
// outbox and the conflicts inside one transaction on the store's connection
// (one synchronous job), so nothing can come between the reads and the writes.

#include "services/note_outbox.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>

#include "data/api_exception.h"
#include "data/api_paths.h"
#include "data/clock.h"
#include "data/store/local_store.h"
#include "data/store/store_json.h"
#include "models/json_helpers.h"
#include "models/queued_write.h"

namespace quorvel {

using store::dumpJson;
using store::member;
using store::parseObject;
using store::utf8;

namespace {

const QString kLocalPrefix = QStringLiteral("local-");
const QString kNoteKind = QStringLiteral("note");
const QString kTemplatePrefix = QStringLiteral("note_template:");

QString textOf(const Json& value) { return jsonString(value).value_or(QString()); }

std::optional<qint64> numberOf(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return jsonInt(value);
}

bool isTemplateKind(const QString& kind) { return kind.startsWith(kTemplatePrefix); }

// The version a stored kv value holds, when it is a decimal integer.
std::optional<qint64> decimalValue(const std::optional<QString>& text) {
  static const QRegularExpression pattern(QStringLiteral("^-?[0-9]{1,18}$"));
  if (!text || !pattern.match(*text).hasMatch()) return std::nullopt;
  return text->toLongLong();
}

// ---- records

std::optional<Json> readRecord(SqlConnection& connection, const QString& kind, const QString& id) {
  const auto row =
      connection.queryOne(QStringLiteral("SELECT json FROM records WHERE kind = ? AND id = ?"), {kind, id});
  if (!row) return std::nullopt;
  return parseObject(row->text(0).value_or(QString()));
}

QList<Json> readRecords(SqlConnection& connection, const QString& kind,
                        const std::optional<QString>& projectId) {
  QString sql = QStringLiteral("SELECT json FROM records WHERE kind = ?");
  SqlValues args{kind};
  if (projectId) {
    sql += QStringLiteral(" AND project_id = ?");
    args.append(*projectId);
  }
  sql += QStringLiteral(" ORDER BY updated_at DESC, rowid DESC");
  QList<Json> records;
  for (const auto& row : connection.query(sql, args))
    records.append(parseObject(row.text(0).value_or(QString())));
  return records;
}

void writeRecord(SqlConnection& connection, const QString& kind, const QString& id,
                 const std::optional<QString>& projectId, const Json& json, const QString& at) {
  const std::optional<QString> project = projectId ? projectId : jsonString(member(json, "project_id"));
  const std::optional<qint64> paper = numberOf(member(json, "paper_id"));
  connection.execute(QStringLiteral("INSERT OR REPLACE INTO records (kind, id, project_id, paper_id, json, "
                                    "updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                     {kind, id, project ? SqlValue(*project) : SqlValue(nullptr),
                      paper ? SqlValue(*paper) : SqlValue(nullptr), dumpJson(json), at});
}

void deleteRecord(SqlConnection& connection, const QString& kind, const QString& id) {
  connection.execute(QStringLiteral("DELETE FROM records WHERE kind = ? AND id = ?"), {kind, id});
}

// The server id of a local id, through its alias record.
std::optional<QString> aliasOf(SqlConnection& connection, const QString& kind, const QString& id) {
  const auto alias = readRecord(connection, kind + QStringLiteral("_alias"), id);
  if (!alias) return std::nullopt;
  return jsonString(member(*alias, "server_id"));
}

QString resolveIn(SqlConnection& connection, const QString& kind, const QString& id) {
  if (!id.startsWith(kLocalPrefix)) return id;
  return aliasOf(connection, kind, id).value_or(id);
}

// ---- outbox rows

struct OutboxRow {
  QueuedWrite write;
  QString createdAt;
};

QList<OutboxRow> outboxRows(SqlConnection& connection) {
  QList<OutboxRow> rows;
  const auto result = connection.query(QStringLiteral(
      "SELECT id, kind, project_id, paper_id, payload, attempts, last_error, created_at FROM outbox "
      "ORDER BY created_at, rowid"));
  for (const auto& row : result)
    rows.append({LocalStore::queuedWriteFromRow(row), row.text(7).value_or(QString())});
  return rows;
}

std::optional<OutboxRow> outboxRow(SqlConnection& connection, const QString& id) {
  const auto row = connection.queryOne(
      QStringLiteral("SELECT id, kind, project_id, paper_id, payload, attempts, last_error, created_at FROM "
                     "outbox WHERE id = ?"),
      {id});
  if (!row) return std::nullopt;
  return OutboxRow{LocalStore::queuedWriteFromRow(*row), row->text(7).value_or(QString())};
}

bool matches(const Json& payload, const QString& kind, const QString& id) {
  return textOf(member(payload, "record_kind")) == kind && textOf(member(payload, "record_id")) == id;
}

// The payloads of the record's writes in outbox order, each with the row id
// as "_write_id" and its attempts as "_attempts" (never stored).
QList<Json> writesIn(SqlConnection& connection, const QString& kind, const QString& id) {
  QList<Json> writes;
  for (const auto& row : outboxRows(connection)) {
    if (!matches(row.write.payload, kind, id)) continue;
    Json payload = row.write.payload;
    payload["_write_id"] = utf8(row.write.id);
    payload["_attempts"] = row.write.attempts;
    writes.append(std::move(payload));
  }
  return writes;
}

QString writeIdOf(const Json& pending) { return textOf(member(pending, "_write_id")); }
qint64 attemptsOf(const Json& pending) { return numberOf(member(pending, "_attempts")).value_or(0); }
QString methodOf(const Json& payload) { return textOf(member(payload, "method")); }

Json storedPayload(Json payload) {
  payload.erase("_write_id");
  payload.erase("_attempts");
  return payload;
}

void updatePayload(SqlConnection& connection, const QString& id, const Json& payload) {
  connection.execute(QStringLiteral("UPDATE outbox SET payload = ? WHERE id = ?"),
                     {dumpJson(storedPayload(payload)), id});
}

void insertWrite(SqlConnection& connection, const QueuedWrite& write, const QString& createdAt) {
  connection.execute(
      QStringLiteral("INSERT OR IGNORE INTO outbox (id, kind, project_id, paper_id, payload, created_at, "
                     "attempts, last_error) VALUES (?, ?, ?, ?, ?, ?, ?, NULL)"),
      {write.id, write.kind, write.projectId ? SqlValue(*write.projectId) : SqlValue(nullptr),
       write.paperId ? SqlValue(*write.paperId) : SqlValue(nullptr), dumpJson(write.payload), createdAt,
       write.attempts});
}

void deleteWrite(SqlConnection& connection, const QString& id) {
  connection.execute(QStringLiteral("DELETE FROM outbox WHERE id = ?"), {id});
}

// Stores records from the service, except those with pending writes; a
// listing numbers templates by position and a complete one drops the stored
// records it lacks.
void cacheRecords(SqlConnection& connection, const QString& kind, const QString& projectId,
                  const QList<Json>& records, bool numbered, bool complete, const QString& at) {
  QSet<QString> listed;
  qint64 position = 0;
  for (const auto& record : records) {
    Json copy = record;
    if (numbered) copy["_order"] = position;
    ++position;
    const QString id = textOf(member(copy, "id"));
    if (id.isEmpty()) continue;
    listed.insert(id);
    if (!writesIn(connection, kind, id).isEmpty()) continue;
    writeRecord(connection, kind, id, projectId, copy, at);
  }
  if (!complete) return;
  const auto stored = connection.query(
      QStringLiteral("SELECT id FROM records WHERE kind = ? AND project_id = ?"), {kind, projectId});
  for (const auto& row : stored) {
    const QString id = row.text(0).value_or(QString());
    if (listed.contains(id) || !writesIn(connection, kind, id).isEmpty()) continue;
    deleteRecord(connection, kind, id);
  }
}

// ---- values and conflicts

std::optional<qint64> savedVersion(SqlConnection& connection, const QString& noteId) {
  const auto row = connection.queryOne(QStringLiteral("SELECT value FROM kv WHERE key = ?"),
                                       {LocalStore::noteSaveVersionKey(noteId)});
  return decimalValue(row ? row->text(0) : std::nullopt);
}

void setValue(SqlConnection& connection, const QString& key, const QString& value) {
  connection.execute(QStringLiteral("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)"), {key, value});
}

struct StoredConflict {
  QString id;
  Json payload;
};

QList<StoredConflict> noteConflicts(SqlConnection& connection) {
  QList<StoredConflict> conflicts;
  const auto rows = connection.query(
      QStringLiteral("SELECT id, payload FROM conflicts WHERE kind = ? ORDER BY created_at, rowid"),
      {kNoteKind});
  for (const auto& row : rows)
    conflicts.append({row.text(0).value_or(QString()), parseObject(row.text(1).value_or(QString()))});
  return conflicts;
}

std::optional<Json> noteConflict(SqlConnection& connection, const QString& id) {
  const auto row = connection.queryOne(
      QStringLiteral("SELECT payload FROM conflicts WHERE id = ? AND kind = ?"), {id, kNoteKind});
  if (!row) return std::nullopt;
  return parseObject(row->text(0).value_or(QString()));
}

void deleteConflict(SqlConnection& connection, const QString& id) {
  connection.execute(QStringLiteral("DELETE FROM conflicts WHERE id = ?"), {id});
}

// ---- times

// The stored form with microseconds: milliseconds always, three more digits
// only when they are not zero.
QString storedTimeUsecs(qint64 usecs) {
  const qint64 msecs = usecs >= 0 ? usecs / 1000 : -((-usecs + 999) / 1000);
  const qint64 rest = usecs - msecs * 1000;
  QString text =
      QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  if (rest != 0) text += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
  return text + QLatin1Char('Z');
}

// The created_at that sorts right before `createdAt`.
QString justBefore(const QString& createdAt) {
  const auto usecs = parseTimeUsecs(Json(utf8(createdAt)));
  if (!usecs) throw std::runtime_error("A queued write has no readable queueing time.");
  return storedTimeUsecs(*usecs - 1);
}

ApiException failure(const char* message) { return ApiException(QString::fromUtf8(message)); }

}  // namespace

NoteOutbox::NoteOutbox(LocalStore& store) : NoteOutbox(store, Clock::system()) {}

NoteOutbox::NoteOutbox(LocalStore& store, Clock& clock)
    : _store(store),
      _clock(clock),
      _uuidSource([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }) {}

QString NoteOutbox::now() const { return LocalStore::storedTime(_clock.now()); }

QString NoteOutbox::newUuid() const { return _uuidSource(); }

QString NoteOutbox::templateKind(const QString& projectId) { return kTemplatePrefix + projectId; }

QCoro::Task<QString> NoteOutbox::resolveId(QString kind, QString id) {
  auto job = [kind, id](SqlConnection& connection) { return resolveIn(connection, kind, id); };
  co_return co_await _store.database().run(std::move(job));
}

QCoro::Task<std::optional<Json>> NoteOutbox::read(QString kind, QString id) {
  auto job = [kind, id](SqlConnection& connection) -> std::optional<Json> {
    auto record = readRecord(connection, kind, resolveIn(connection, kind, id));
    if (!record || member(*record, "deleted") == Json(true)) return std::nullopt;
    return record;
  };
  co_return co_await _store.database().run(std::move(job));
}

QCoro::Task<QList<Json>> NoteOutbox::list(QString kind, QString projectId) {
  auto job = [kind, projectId](SqlConnection& connection) {
    QList<Json> records;
    for (auto& record : readRecords(connection, kind, projectId)) {
      if (member(record, "deleted") != Json(true)) records.append(std::move(record));
    }
    if (isTemplateKind(kind)) {
      std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
        return numberOf(member(a, "_order")).value_or(0) < numberOf(member(b, "_order")).value_or(0);
      });
    } else if (kind == kNoteKind) {
      std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
        const bool pinnedA = member(a, "is_pinned") == Json(true);
        const bool pinnedB = member(b, "is_pinned") == Json(true);
        if (pinnedA != pinnedB) return pinnedA;
        const QString updatedA = textOf(member(a, "updated_at"));
        const QString updatedB = textOf(member(b, "updated_at"));
        if (updatedA != updatedB) return updatedA > updatedB;
        return textOf(member(a, "id")) < textOf(member(b, "id"));
      });
    }
    return records;
  };
  co_return co_await _store.database().run(std::move(job));
}

QCoro::Task<bool> NoteOutbox::pending(QString kind, QString id) {
  auto job = [kind, id](SqlConnection& connection) {
    return !writesIn(connection, kind, resolveIn(connection, kind, id)).isEmpty();
  };
  co_return co_await _store.database().run(std::move(job));
}

QCoro::Task<> NoteOutbox::cache(QString kind, QString projectId, Json record) {
  auto job = [kind, projectId, record = std::move(record), at = now()](SqlConnection& connection) {
    cacheRecords(connection, kind, projectId, {record}, false, false, at);
  };
  co_await _store.database().runInTransaction(std::move(job));
}

QCoro::Task<> NoteOutbox::cacheList(QString kind, QString projectId, QList<Json> records, bool complete) {
  auto job = [kind, projectId, records = std::move(records), complete,
              at = now()](SqlConnection& connection) {
    cacheRecords(connection, kind, projectId, records, isTemplateKind(kind), complete, at);
  };
  co_await _store.database().runInTransaction(std::move(job));
}

Json NoteOutbox::applyPatch(const QString& kind, const Json& record, const Json& patch) const {
  Json result = record.is_object() ? record : Json::object();
  if (patch.is_object()) {
    for (const auto& [key, value] : patch.items()) result[key] = value;
  }
  result.erase("base_version");
  result.erase("paper_links");
  result["updated_at"] = utf8(now());
  if (kind != kNoteKind) return result;

  Json links = Json::array();
  const Json& original = member(record, "links");
  if (original.is_array()) {
    for (const auto& link : original)
      if (link.is_object()) links.push_back(link);
  }
  const bool rebuild = patch.is_object() && (patch.contains("body_md") || patch.contains("paper_links"));
  if (rebuild) {
    QStringList paperIds;
    const Json& given = member(patch, "paper_links");
    if (given.is_array()) {
      for (const auto& id : given)
        if (auto text = jsonString(id)) paperIds.append(*text);
    } else {
      for (const auto& link : links)
        if (textOf(member(link, "origin")) == QLatin1String("manual"))
          paperIds.append(textOf(member(link, "id")));
    }
    Json rebuilt = Json::array();
    QSet<QString> seen;
    for (const auto& id : paperIds) {
      if (seen.contains(id)) continue;
      seen.insert(id);
      QString title;
      for (const auto& link : links) {
        if (textOf(member(link, "id")) == id) {
          title = textOf(member(link, "title"));
          break;
        }
      }
      if (title.isEmpty()) title = QStringLiteral("Paper #") + id;
      rebuilt.push_back(
          Json{{"kind", "paper"}, {"id", utf8(id)}, {"title", utf8(title)}, {"origin", "manual"}});
    }
    static const QRegularExpression wikiLink(
        QStringLiteral(R"(\[\[(paper|note):([^|\]]+)(?:\|([^\]]+))?\]\])"));
    const QString body = textOf(member(result, "body_md"));
    auto found = wikiLink.globalMatch(body);
    while (found.hasNext()) {
      const auto match = found.next();
      const QString linkKind = match.captured(1);
      const QString linkId = match.captured(2);
      const bool present = std::any_of(rebuilt.begin(), rebuilt.end(), [&](const Json& link) {
        return textOf(member(link, "kind")) == linkKind && textOf(member(link, "id")) == linkId;
      });
      if (present) continue;
      rebuilt.push_back(Json{{"kind", utf8(linkKind)},
                             {"id", utf8(linkId)},
                             {"title", utf8(match.captured(3))},
                             {"origin", "body"}});
    }
    links = std::move(rebuilt);
  }
  result["links"] = std::move(links);
  return result;
}

QCoro::Task<Json> NoteOutbox::queue(bool autosave, Json body, QString kind, QString label, QString method,
                                    QString path, QString projectId, std::optional<Json> fallback,
                                    std::optional<QString> id) {
  const qint64 generation = _store.accountGeneration();
  const QString writeId = QStringLiteral("desktop-write-") + newUuid();
  QString recordId = kLocalPrefix + newUuid();
  if (id) recordId = co_await resolveId(kind, *id);
  _store.requireAccountGeneration(generation);

  LocalStore* store = &_store;
  const NoteOutbox* self = this;
  auto job = [=](SqlConnection& connection) mutable -> Json {
    store->requireAccountGeneration(generation);
    // The creation may have been acknowledged since the id was resolved.
    if (id && recordId.startsWith(kLocalPrefix)) {
      if (auto serverId = aliasOf(connection, kind, recordId)) recordId = *serverId;
    }
    const QList<Json> pendingWrites = writesIn(connection, kind, recordId);
    if (kind == kNoteKind) {
      for (const auto& conflict : noteConflicts(connection)) {
        if (textOf(member(conflict.payload, "note_id")) == recordId)
          throw failure(
              "This note has a conflict. Choose Keep both in Offline and sync before saving it again.");
      }
    }
    if (autosave) {
      for (const auto& pendingWrite : pendingWrites) {
        if (member(pendingWrite, "note_save") == Json(true) && attemptsOf(pendingWrite) != 0)
          throw failure(
              "This note has a save waiting for acknowledgement. Reconnect and sync before saving it again.");
      }
    }
    const Json* mergeInto = nullptr;
    if (autosave && !pendingWrites.isEmpty()) {
      const Json& last = pendingWrites.last();
      if (member(last, "note_save") == Json(true) && attemptsOf(last) == 0 &&
          methodOf(last) == QLatin1String("PATCH"))
        mergeInto = &last;
    }

    Json base = readRecord(connection, kind, recordId).value_or(fallback.value_or(Json::object()));
    if (!base.is_object()) base = Json::object();
    if (!id && isTemplateKind(kind)) {
      qint64 order = -1;
      for (const auto& stored : readRecords(connection, kind, std::nullopt))
        order = std::max(order, numberOf(member(stored, "_order")).value_or(0));
      base["_order"] = order + 1;
    }
    for (const auto& pendingWrite : pendingWrites) {
      const Json& pendingBody = member(pendingWrite, "body");
      if (pendingBody.is_object()) base = self->applyPatch(kind, base, pendingBody);
    }

    const bool isDelete = method == QLatin1String("DELETE");
    Json local = base;
    local["id"] = utf8(recordId);
    if (isDelete) {
      local["deleted"] = true;
    } else {
      local = self->applyPatch(kind, local, body);
    }

    Json outgoing = body.is_object() ? body : Json::object();
    std::optional<Json> baseVersion;
    if (body.is_object() && body.contains("base_version")) {
      const Json& given = body["base_version"];
      const Json& merged = mergeInto ? member(member(*mergeInto, "body"), "base_version") : Json();
      if (mergeInto && !merged.is_null()) {
        baseVersion = merged;
      } else if (const auto stored = savedVersion(connection, recordId); !stored) {
        baseVersion = given;
      } else if (numberOf(given).value_or(0) >= *stored) {
        baseVersion = given;
      } else {
        baseVersion = Json(*stored);
      }
      outgoing["base_version"] = *baseVersion;
      if (kind == kNoteKind) local["version"] = *baseVersion;
    }

    writeRecord(connection, kind, recordId, projectId, local, self->now());

    if (mergeInto) {
      Json payload = storedPayload(*mergeInto);
      Json mergedBody = member(payload, "body").is_object() ? payload["body"] : Json::object();
      for (const auto& [key, value] : outgoing.items()) mergedBody[key] = value;
      payload["body"] = std::move(mergedBody);
      payload["label"] = utf8(label);
      updatePayload(connection, writeIdOf(*mergeInto), payload);
      return local;
    }

    Json payload = Json::object();
    payload["method"] = utf8(method);
    payload["path"] = utf8(id ? QString(path).replace(*id, recordId) : path);
    if (!isDelete) payload["body"] = outgoing;
    if (isDelete && baseVersion) payload["query"] = Json{{"base_version", *baseVersion}};
    payload["label"] = utf8(label);
    payload["record_kind"] = utf8(kind);
    payload["record_id"] = utf8(recordId);
    if (!pendingWrites.isEmpty()) payload["after_write"] = utf8(writeIdOf(pendingWrites.last()));
    if (autosave) payload["note_save"] = true;
    QueuedWrite write;
    write.id = writeId;
    write.kind = QueuedWrite::kApi;
    write.projectId = projectId;
    write.payload = std::move(payload);
    insertWrite(connection, write, self->now());
    return local;
  };
  co_return co_await _store.database().runInTransaction(std::move(job));
}

QCoro::Task<> NoteOutbox::acknowledge(QueuedWrite write, Json response) {
  const qint64 generation = _store.accountGeneration();
  const QString kind = textOf(member(write.payload, "record_kind"));
  const QString recordId = textOf(member(write.payload, "record_id"));
  const bool isDelete = methodOf(write.payload) == QLatin1String("DELETE");
  if (!isDelete) {
    const bool complete = response.is_object() && !member(response, "id").is_null() &&
                          (kind != kNoteKind || member(response, "version").is_number());
    if (!complete) throw failure("The note change returned an incomplete response.");
  }
  const Json server = isDelete || !response.is_object() ? Json::object() : response;
  const QString serverId = jsonString(member(server, "id")).value_or(recordId);

  LocalStore* store = &_store;
  const NoteOutbox* self = this;
  auto job = [=](SqlConnection& connection) {
    store->requireAccountGeneration(generation);
    const QString at = self->now();
    Json merged = server;
    if (isTemplateKind(kind)) {
      if (auto local = readRecord(connection, kind, recordId); local && local->contains("_order"))
        merged["_order"] = (*local)["_order"];
    }
    for (auto pendingWrite : writesIn(connection, kind, recordId)) {
      const QString pendingId = writeIdOf(pendingWrite);
      if (pendingId == write.id) continue;
      if (attemptsOf(pendingWrite) != 0) throw failure("A dependent note change is already syncing.");
      pendingWrite["record_id"] = utf8(serverId);
      pendingWrite["path"] = utf8(textOf(member(pendingWrite, "path")).replace(recordId, serverId));
      const bool pendingDelete = methodOf(pendingWrite) == QLatin1String("DELETE");
      if (textOf(member(pendingWrite, "after_write")) == write.id) {
        pendingWrite.erase("after_write");
        Json& versioned = pendingWrite[pendingDelete ? "query" : "body"];
        if (versioned.is_object() && versioned.contains("base_version") &&
            !member(server, "version").is_null())
          versioned["base_version"] = server["version"];
        if (versioned.is_null()) pendingWrite.erase(pendingDelete ? "query" : "body");
      }
      updatePayload(connection, pendingId, pendingWrite);
      if (pendingDelete) {
        merged["deleted"] = true;
      } else {
        merged = self->applyPatch(kind, merged, member(pendingWrite, "body"));
      }
    }
    if (serverId != recordId) {
      Json alias = Json::object();
      alias["id"] = utf8(recordId);
      alias["server_id"] = utf8(serverId);
      writeRecord(connection, kind + QStringLiteral("_alias"), recordId, write.projectId, alias, at);
      deleteRecord(connection, kind, recordId);
    }
    if (isDelete) {
      deleteRecord(connection, kind, serverId);
    } else {
      writeRecord(connection, kind, serverId, write.projectId, merged, at);
    }
    if (kind == kNoteKind && !isDelete) {
      const auto version = numberOf(member(server, "version"));
      if (version) setValue(connection, LocalStore::noteSaveVersionKey(serverId), QString::number(*version));
    }
    deleteWrite(connection, write.id);

    const auto resolutionFor = jsonString(member(write.payload, "resolution_for"));
    if (!resolutionFor) return;
    const auto conflict = noteConflict(connection, *resolutionFor);
    if (!conflict) throw failure("The saved note conflict is missing.");
    if (textOf(member(*conflict, "resolution_write_id")) != write.id)
      throw failure("The saved note recovery changed.");
    const Json& serverNote = member(*conflict, "server");
    const QString noteId = textOf(member(*conflict, "note_id"));
    if (serverNote.is_object()) {
      const std::optional<QString> project =
          jsonString(member(*conflict, "project_id")).value_or(textOf(member(serverNote, "project_id")));
      writeRecord(connection, kNoteKind, textOf(member(serverNote, "id")), project, serverNote, at);
    }
    const Json& cancelled = member(*conflict, "cancelled_write_ids");
    if (cancelled.is_array()) {
      for (const auto& cancelledId : cancelled) {
        const auto held = outboxRow(connection, textOf(cancelledId));
        if (!held) throw failure("The held note deletion is missing.");
        const Json& payload = held->write.payload;
        if (held->write.attempts != 0 || methodOf(payload) != QLatin1String("DELETE") ||
            textOf(member(payload, "record_kind")) != kNoteKind ||
            textOf(member(payload, "record_id")) != noteId)
          throw failure("The held note deletion changed.");
        deleteWrite(connection, held->write.id);
      }
    }
    deleteWrite(connection, *resolutionFor);
    deleteConflict(connection, *resolutionFor);
  };
  co_await _store.database().runInTransaction(std::move(job));
}

QCoro::Task<> NoteOutbox::saveConflict(QueuedWrite write, Json serverNote) {
  const qint64 generation = _store.accountGeneration();
  QString noteId = textOf(member(write.payload, "record_id"));
  if (noteId.isEmpty()) {
    const QString path = textOf(member(write.payload, "path"));
    noteId = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  }
  if (!serverNote.is_object() || textOf(member(serverNote, "id")) != noteId ||
      !member(serverNote, "version").is_number())
    throw failure("The current server note could not be read.");

  LocalStore* store = &_store;
  const NoteOutbox* self = this;
  auto job = [=](SqlConnection& connection) {
    store->requireAccountGeneration(generation);
    const QString at = self->now();
    Json local = readRecord(connection, kNoteKind, noteId).value_or(serverNote);
    const Json updatedAt = member(local, "updated_at");
    for (const auto& pendingWrite : writesIn(connection, kNoteKind, noteId)) {
      if (methodOf(pendingWrite) == QLatin1String("DELETE")) continue;
      const Json& body = member(pendingWrite, "body");
      if (body.is_object()) local = self->applyPatch(kNoteKind, local, body);
    }
    if (updatedAt.is_null()) {
      local.erase("updated_at");
    } else {
      local["updated_at"] = updatedAt;
    }
    const QString projectId = write.projectId.value_or(textOf(member(serverNote, "project_id")));
    writeRecord(connection, kNoteKind, noteId, projectId, local, at);

    Json payload = Json::object();
    payload["project_id"] = utf8(projectId);
    payload["note_id"] = utf8(noteId);
    payload["queued"] = write.payload;
    payload["local"] = local;
    payload["server"] = serverNote;
    connection.execute(
        QStringLiteral("INSERT OR IGNORE INTO conflicts (id, kind, payload, created_at) VALUES (?, ?, ?, ?)"),
        {write.id, kNoteKind, dumpJson(payload), at});
    connection.execute(
        QStringLiteral("UPDATE outbox SET last_error = ? WHERE id = ?"),
        {QStringLiteral("This note changed on another device. Choose Keep both in Offline and sync."),
         write.id});
  };
  co_await _store.database().runInTransaction(std::move(job));
}

QCoro::Task<> NoteOutbox::keepBoth(QString conflictId) {
  const qint64 generation = _store.accountGeneration();
  const QString newId = kLocalPrefix + newUuid();
  const QString writeId = QStringLiteral("desktop-write-") + newUuid();
  const QString at = now();

  LocalStore* store = &_store;
  auto job = [=](SqlConnection& connection) {
    store->requireAccountGeneration(generation);
    auto conflict = noteConflict(connection, conflictId);
    if (!conflict || !member(*conflict, "resolution_write_id").is_null()) return;
    const Json local = member(*conflict, "local").is_object() ? (*conflict)["local"] : Json::object();
    const QString projectId = textOf(member(*conflict, "project_id"));
    const QString noteId = textOf(member(*conflict, "note_id"));
    const auto refused = outboxRow(connection, conflictId);
    if (!refused) throw failure("The original queued note change is missing.");

    const auto listOr = [&](const char* key) {
      const Json& value = member(local, key);
      return value.is_array() ? value : Json::array();
    };
    Json paperLinks = Json::array();
    for (const auto& link : listOr("links")) {
      if (textOf(member(link, "kind")) != QLatin1String("paper") ||
          textOf(member(link, "origin")) != QLatin1String("manual"))
        continue;
      bool isInteger = false;
      const qint64 paperId = textOf(member(link, "id")).toLongLong(&isInteger);
      if (isInteger) paperLinks.push_back(paperId);
    }
    const Json& bodyText = member(local, "body_md");
    Json body = Json::object();
    body["title"] = member(local, "title");
    body["body_md"] = bodyText.is_null() ? Json("") : bodyText;
    body["file_id"] = member(local, "file_id");
    body["folder_id"] = member(local, "folder_id");
    body["visibility"] = "private";
    body["is_pinned"] = member(local, "is_pinned") == Json(true);
    body["tags"] = listOr("tags");
    body["citations"] = listOr("citations");
    body["paper_links"] = std::move(paperLinks);

    const QString title = textOf(member(local, "title"));
    Json payload = Json::object();
    payload["method"] = "POST";
    payload["path"] = utf8(QStringLiteral("/projects/") + pathSegment(projectId) + QStringLiteral("/notes"));
    payload["body"] = body;
    payload["record_kind"] = utf8(kNoteKind);
    payload["record_id"] = utf8(newId);
    payload["resolution_for"] = utf8(conflictId);
    payload["label"] =
        utf8(QStringLiteral("Keep both · ") + (title.isEmpty() ? QStringLiteral("Untitled note") : title));
    QueuedWrite write;
    write.id = writeId;
    write.kind = QueuedWrite::kApi;
    write.projectId = projectId;
    write.payload = std::move(payload);
    // Sent right before the refused write, which stays queued until this one is acknowledged.
    insertWrite(connection, write, justBefore(refused->createdAt));

    Json copy = local;
    for (const auto& [key, value] : body.items()) copy[key] = value;
    copy.erase("paper_links");
    copy["id"] = utf8(newId);
    copy["version"] = 1;
    copy.erase("deleted");
    writeRecord(connection, kNoteKind, newId, projectId, copy, at);

    Json held = Json::array();
    QString previous = writeId;
    for (auto pendingWrite : writesIn(connection, kNoteKind, noteId)) {
      const QString pendingId = writeIdOf(pendingWrite);
      if (pendingId == conflictId) continue;
      if (attemptsOf(pendingWrite) != 0) throw failure("A dependent note change is already syncing.");
      if (methodOf(pendingWrite) == QLatin1String("DELETE")) {
        held.push_back(utf8(pendingId));
        continue;
      }
      pendingWrite["record_id"] = utf8(newId);
      pendingWrite["path"] = utf8(textOf(member(pendingWrite, "path")).replace(noteId, newId));
      pendingWrite["after_write"] = utf8(previous);
      updatePayload(connection, pendingId, pendingWrite);
      previous = pendingId;
    }

    Json resolved = *conflict;
    resolved["resolution_write_id"] = utf8(writeId);
    if (!held.empty()) resolved["cancelled_write_ids"] = std::move(held);
    connection.execute(QStringLiteral("UPDATE conflicts SET payload = ? WHERE id = ?"),
                       {dumpJson(resolved), conflictId});
  };
  co_await _store.database().runInTransaction(std::move(job));
}

}  // namespace quorvel
