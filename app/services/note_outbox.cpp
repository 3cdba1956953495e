// The note outbox: local records of notes and templates, their queued
// requests, acknowledgements, note conflicts and keeping both versions.
//
// Each operation that decides a change reads and writes the records, the
// outbox and the conflicts inside one transaction on the store's connection
// (one synchronous job), so nothing can come between the reads and the writes.
// A job runs on the database thread on the values it was given: the time, the
// new ids and the request, all taken on the event loop before it starts.

#include "services/note_outbox.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>

#include "data/api_exception.h"
#include "data/api_paths.h"
#include "data/async/owner_guard.h"
#include "data/clock.h"
#include "data/store/local_store.h"
#include "data/store/local_store_rows.h"
#include "data/store/store_json.h"
#include "models/json_helpers.h"
#include "models/json_reading.h"
#include "models/queued_write.h"

namespace quorvel {

using store::utf8;

namespace {

// Marks an id made on this computer. It stands for the record until the creation is acknowledged
// with the service's id, and it tells resolveIn() whether an alias is worth looking for.
const QString kLocalPrefix = QStringLiteral("local-");
const QString kNoteKind = QStringLiteral("note");
// The project id is part of a template's kind, so reading the records of one such kind gives the
// templates of one project.
const QString kTemplatePrefix = QStringLiteral("note_template:");

bool isTemplateKind(const QString& kind) { return kind.startsWith(kTemplatePrefix); }

// ---- records

// The server id of a local id, through its alias record.
std::optional<QString> aliasOf(SqlConnection& connection, const QString& kind, const QString& id) {
  // acknowledge() writes this record under the local id. When the note local-7 is acknowledged as
  // 42, the note_alias record local-7 holds the server_id 42.
  const auto alias = store::readRecord(connection, kind + QStringLiteral("_alias"), id);
  if (!alias) return std::nullopt;
  return jsonString(jsonMember(*alias, "server_id"));
}

// An id without the local prefix is returned without a read. A local id whose creation is not
// acknowledged yet has no alias and comes back unchanged.
QString resolveIn(SqlConnection& connection, const QString& kind, const QString& id) {
  if (!id.startsWith(kLocalPrefix)) return id;
  return aliasOf(connection, kind, id).value_or(id);
}

// ---- outbox rows

bool matches(const Json& payload, const QString& kind, const QString& id) {
  return jsonText(jsonMember(payload, "record_kind")) == kind &&
         jsonText(jsonMember(payload, "record_id")) == id;
}

// The payloads of the record's writes in outbox order, each with the row id
// as "_write_id" and its attempts as "_attempts" (never stored).
QList<Json> writesIn(SqlConnection& connection, const QString& kind, const QString& id) {
  // Callers depend on the order: queue() takes the last write as the newest, and patches are
  // applied again from first to last so that later values win.
  QList<Json> writes;
  for (const auto& row : store::storedWrites(connection)) {
    if (!matches(row.write.payload, kind, id)) continue;
    Json payload = row.write.payload;
    payload["_write_id"] = utf8(row.write.id);
    payload["_attempts"] = row.write.attempts;
    writes.append(std::move(payload));
  }
  return writes;
}

QString writeIdOf(const Json& pending) { return jsonText(jsonMember(pending, "_write_id")); }
// Zero means that the request has not been tried. Only such a write is merged into or rewritten
// for another id, because a tried one may already have reached the service in its old form.
qint64 attemptsOf(const Json& pending) { return jsonNumber(jsonMember(pending, "_attempts")).value_or(0); }
QString methodOf(const Json& payload) { return jsonText(jsonMember(payload, "method")); }

// Takes out the two members that writesIn() adds, so a payload read there can be changed and
// stored back without them.
Json storedPayload(Json payload) {
  payload.erase("_write_id");
  payload.erase("_attempts");
  return payload;
}

void updatePayload(SqlConnection& connection, const QString& id, const Json& payload) {
  store::updateWritePayload(connection, id, storedPayload(payload));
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
    // Counted before the id is checked, so a record without an id still uses up its position.
    ++position;
    const QString id = jsonText(jsonMember(copy, "id"));
    if (id.isEmpty()) continue;
    listed.insert(id);
    // The stored record already shows the queued changes. Writing the service's copy over it would
    // hide them while they wait to be sent.
    if (!writesIn(connection, kind, id).isEmpty()) continue;
    store::writeRecord(connection, kind, id, projectId, copy, at);
  }
  if (!complete) return;
  for (const auto& id : store::recordIds(connection, kind, projectId)) {
    // A record created here and not yet sent is missing from the service's listing; its queued
    // creation is what saves it from being dropped.
    if (listed.contains(id) || !writesIn(connection, kind, id).isEmpty()) continue;
    store::deleteRecord(connection, kind, id);
  }
}

// ---- times

// The stored form with microseconds: milliseconds always, three more digits
// only when they are not zero.
QString storedTimeUsecs(qint64 usecs) {
  // Rounds down for times before 1970 as well, so that the rest is between 0 and 999. For -1 this
  // gives -1 millisecond and a rest of 999, where plain division would give 0 and a rest of -1.
  const qint64 msecs = usecs >= 0 ? usecs / 1000 : -((-usecs + 999) / 1000);
  const qint64 rest = usecs - msecs * 1000;
  QString text =
      QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  // The padding keeps the digits in place: a rest of 7 after .123 gives .123007.
  if (rest != 0) text += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
  return text + QLatin1Char('Z');
}

// The created_at that sorts right before `createdAt`.
QString justBefore(const QString& createdAt) {
  const auto usecs = parseTimeUsecs(Json(utf8(createdAt)));
  if (!usecs) throw std::runtime_error("A queued write has no readable queueing time.");
  // One microsecond earlier: a time of 12:00:00.000Z gives 11:59:59.999999Z.
  return storedTimeUsecs(*usecs - 1);
}

ApiException failure(const char* message) { return ApiException(QString::fromUtf8(message)); }

// ---- awaiting the store

// Awaits a store task on behalf of the outbox: its value, or its failure
// passed on; an empty value when the outbox is gone meanwhile.
template <class T>
QCoro::Task<T> resultFor(OwnerGuard<NoteOutbox> guard, QCoro::Task<T> task) {
  auto outcome = co_await awaitFor(guard, std::move(task));
  if constexpr (std::is_void_v<T>) {
    if (outcome) outcome->rethrowIfFailed();
  } else {
    // The default value stands for "no outbox any more", so callers of a task that outlived its
    // outbox see false, an empty text or an empty list and not an exception.
    if (!outcome) co_return T{};
    outcome->rethrowIfFailed();
    co_return std::move(*outcome).value();
  }
}

}  // namespace

NoteOutbox::NoteOutbox(LocalStore& store, QObject* parent) : NoteOutbox(store, Clock::system(), parent) {}

NoteOutbox::NoteOutbox(LocalStore& store, Clock& clock, QObject* parent)
    : QObject(parent),
      _store(store),
      _clock(clock),
      _uuidSource([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }) {}

QString NoteOutbox::now() const { return LocalStore::storedTime(_clock.now()); }

QString NoteOutbox::newUuid() const { return _uuidSource(); }

QString NoteOutbox::templateKind(const QString& projectId) { return kTemplatePrefix + projectId; }

QCoro::Task<QString> NoteOutbox::resolveId(QString kind, QString id) {
  const OwnerGuard guard(this);
  auto job = [kind, id](SqlConnection& connection) { return resolveIn(connection, kind, id); };
  co_return co_await resultFor(guard, _store.database().run(std::move(job)));
}

QCoro::Task<std::optional<Json>> NoteOutbox::read(QString kind, QString id) {
  const OwnerGuard guard(this);
  auto job = [kind, id](SqlConnection& connection) -> std::optional<Json> {
    // The id is resolved in the same job as the read. A caller still holding the local id
    // therefore finds the record after acknowledge() has moved it to the server id.
    auto record = store::readRecord(connection, kind, resolveIn(connection, kind, id));
    // queue() only marks a record as deleted. The row stays until the deletion is acknowledged,
    // and until then it is hidden here and in list().
    if (!record || jsonMember(*record, "deleted") == Json(true)) return std::nullopt;
    return record;
  };
  co_return co_await resultFor(guard, _store.database().run(std::move(job)));
}

QCoro::Task<QList<Json>> NoteOutbox::list(QString kind, QString projectId) {
  const OwnerGuard guard(this);
  auto job = [kind, projectId](SqlConnection& connection) {
    QList<Json> records;
    for (auto& record : store::readRecords(connection, kind, projectId)) {
      if (jsonMember(record, "deleted") != Json(true)) records.append(std::move(record));
    }
    if (isTemplateKind(kind)) {
      std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
        return jsonNumber(jsonMember(a, "_order")).value_or(0) <
               jsonNumber(jsonMember(b, "_order")).value_or(0);
      });
    } else if (kind == kNoteKind) {
      // Pinned notes come first, then the latest updated_at, compared as text. The id decides
      // between equal times, so the order does not depend on how the store returns the rows.
      std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
        const bool pinnedA = jsonMember(a, "is_pinned") == Json(true);
        const bool pinnedB = jsonMember(b, "is_pinned") == Json(true);
        if (pinnedA != pinnedB) return pinnedA;
        const QString updatedA = jsonText(jsonMember(a, "updated_at"));
        const QString updatedB = jsonText(jsonMember(b, "updated_at"));
        if (updatedA != updatedB) return updatedA > updatedB;
        return jsonText(jsonMember(a, "id")) < jsonText(jsonMember(b, "id"));
      });
    }
    return records;
  };
  co_return co_await resultFor(guard, _store.database().run(std::move(job)));
}

QCoro::Task<bool> NoteOutbox::pending(QString kind, QString id) {
  const OwnerGuard guard(this);
  auto job = [kind, id](SqlConnection& connection) {
    return !writesIn(connection, kind, resolveIn(connection, kind, id)).isEmpty();
  };
  co_return co_await resultFor(guard, _store.database().run(std::move(job)));
}

QCoro::Task<> NoteOutbox::cache(QString kind, QString projectId, Json record) {
  const OwnerGuard guard(this);
  auto job = [kind, projectId, record = std::move(record), at = now()](SqlConnection& connection) {
    cacheRecords(connection, kind, projectId, {record}, false, false, at);
  };
  co_await resultFor(guard, _store.database().runInTransaction(std::move(job)));
}

QCoro::Task<> NoteOutbox::cacheList(QString kind, QString projectId, QList<Json> records, bool complete) {
  const OwnerGuard guard(this);
  auto job = [kind, projectId, records = std::move(records), complete,
              at = now()](SqlConnection& connection) {
    // Template listings are numbered because list() sorts templates by the stored position; notes
    // are sorted by their own members and need none.
    cacheRecords(connection, kind, projectId, records, isTemplateKind(kind), complete, at);
  };
  co_await resultFor(guard, _store.database().runInTransaction(std::move(job)));
}

// Lays the members of a patch over a copy of the record, replacing whole values and not merging
// nested ones. For a note it also works out the links again when the patch can change them. It
// reads no store, so queue(), acknowledge() and saveConflict() can use it to apply queued bodies
// one after another.
Json NoteOutbox::applyPatch(const QString& kind, const Json& record, const Json& patch,
                            const QString& updatedAt) {
  Json result = record.is_object() ? record : Json::object();
  if (patch.is_object()) {
    for (const auto& [key, value] : patch.items()) result[key] = value;
  }
  // These two belong to requests: the version a change was based on, and the ids of the papers
  // linked by hand. The record keeps the latter as entries of its links.
  result.erase("base_version");
  result.erase("paper_links");
  result["updated_at"] = utf8(updatedAt);
  if (kind != kNoteKind) return result;

  Json links = Json::array();
  const Json& original = jsonMember(record, "links");
  if (original.is_array()) {
    for (const auto& link : original)
      if (link.is_object()) links.push_back(link);
  }
  // Links follow from the text and the papers linked by hand, so a patch with neither, such as a
  // new title, keeps the present ones.
  const bool rebuild = patch.is_object() && (patch.contains("body_md") || patch.contains("paper_links"));
  if (rebuild) {
    QStringList paperIds;
    // A list in the patch replaces the papers linked by hand, and an empty list removes them all.
    // Without a list, the links with the origin "manual" are carried over.
    const Json& given = jsonMember(patch, "paper_links");
    if (given.is_array()) {
      for (const auto& id : given)
        if (auto text = jsonString(id)) paperIds.append(*text);
    } else {
      for (const auto& link : links)
        if (jsonText(jsonMember(link, "origin")) == QLatin1String("manual"))
          paperIds.append(jsonText(jsonMember(link, "id")));
    }
    Json rebuilt = Json::array();
    QSet<QString> seen;
    for (const auto& id : paperIds) {
      // A repeated id gives one link, at the place of its first appearance.
      if (seen.contains(id)) continue;
      seen.insert(id);
      QString title;
      for (const auto& link : links) {
        if (jsonText(jsonMember(link, "id")) == id) {
          title = jsonText(jsonMember(link, "title"));
          break;
        }
      }
      // The title is taken from the record's earlier links. A paper new to the note has none
      // there, so 12 is shown as "Paper #12".
      if (title.isEmpty()) title = QStringLiteral("Paper #") + id;
      rebuilt.push_back(
          Json{{"kind", "paper"}, {"id", utf8(id)}, {"title", utf8(title)}, {"origin", "manual"}});
    }
    // Matches [[paper:12|Some title]] and [[note:7]]. The groups are the kind, the id and the
    // optional title, which is empty in the second example.
    static const QRegularExpression wikiLink(
        QStringLiteral(R"(\[\[(paper|note):([^|\]]+)(?:\|([^\]]+))?\]\])"));
    const QString body = jsonText(jsonMember(result, "body_md"));
    auto found = wikiLink.globalMatch(body);
    while (found.hasNext()) {
      const auto match = found.next();
      const QString linkKind = match.captured(1);
      const QString linkId = match.captured(2);
      // Links made by hand are already in the list, so a paper that is both linked by hand and
      // named in the text appears once, with the origin "manual". A link repeated in the text is
      // also kept once.
      const bool present = std::any_of(rebuilt.begin(), rebuilt.end(), [&](const Json& link) {
        return jsonText(jsonMember(link, "kind")) == linkKind && jsonText(jsonMember(link, "id")) == linkId;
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

// Stores one change in two forms within one transaction: the local record with the change applied,
// which is also the answer, and the request to send. The request is merged into the last queued
// autosave where that is allowed, and otherwise added behind the record's other writes. A call
// without an id is a creation and gets a new local id.
QCoro::Task<Json> NoteOutbox::queue(bool autosave, Json body, QString kind, QString label, QString method,
                                    QString path, QString projectId, std::optional<Json> fallback,
                                    std::optional<QString> id) {
  const OwnerGuard guard(this);
  // Taken before the first wait and required again after it and inside the job, because the
  // account may change at either point and the change belongs to the one it was made in.
  const qint64 generation = _store.accountGeneration();
  const QString at = now();
  const QString writeId = QStringLiteral("desktop-write-") + newUuid();
  QString recordId = kLocalPrefix + newUuid();
  if (id) {
    auto resolved = co_await awaitFor(guard, resolveId(kind, *id));
    // The outbox is gone: the answer is a null value and nothing has been stored.
    if (!resolved) co_return Json();
    resolved->rethrowIfFailed();
    recordId = std::move(*resolved).value();
  }
  _store.requireAccountGeneration(generation);

  // The store outlives its jobs (its worker is joined before it goes); its
  // generation is the one value of it a job reads.
  LocalStore* localStore = &_store;
  auto job = [=](SqlConnection& connection) mutable -> Json {
    localStore->requireAccountGeneration(generation);
    // The creation may have been acknowledged since the id was resolved.
    if (id && recordId.startsWith(kLocalPrefix)) {
      if (auto serverId = aliasOf(connection, kind, recordId)) recordId = *serverId;
    }
    const QList<Json> pendingWrites = writesIn(connection, kind, recordId);
    if (kind == kNoteKind) {
      // A conflict blocks saving even after keepBoth() has queued its resolution, since its row
      // stays until acknowledge() handles that write. Text typed while the conflict is unresolved
      // goes through keepInConflict().
      for (const auto& conflict : store::conflictsOfKind(connection, kNoteKind)) {
        if (jsonText(jsonMember(conflict.payload, "note_id")) == recordId)
          throw failure(
              "This note has a conflict. Choose Keep both in Offline and sync before saving it again.");
      }
    }
    if (autosave) {
      for (const auto& pendingWrite : pendingWrites) {
        // Only a further autosave is refused here. Any other change is queued behind the tried
        // save and names it in after_write.
        if (jsonMember(pendingWrite, "note_save") == Json(true) && attemptsOf(pendingWrite) != 0)
          throw failure(
              "This note has a save waiting for acknowledgement. Reconnect and sync before saving it again.");
      }
    }
    // Points into pendingWrites, which is const and lives until the job ends.
    const Json* mergeInto = nullptr;
    if (autosave && !pendingWrites.isEmpty()) {
      // Merging into an earlier write would move this change ahead of the ones queued after it, so
      // only the last is considered. It must also be an untried PATCH: the first autosave after a
      // queued creation gets a write of its own, and the next can join that one.
      const Json& last = pendingWrites.last();
      if (jsonMember(last, "note_save") == Json(true) && attemptsOf(last) == 0 &&
          methodOf(last) == QLatin1String("PATCH"))
        mergeInto = &last;
    }

    // The stored record comes first, then the caller's fallback, then an empty object, so a record
    // that was not kept here can still be changed.
    Json base = store::readRecord(connection, kind, recordId).value_or(fallback.value_or(Json::object()));
    if (!base.is_object()) base = Json::object();
    if (!id && isTemplateKind(kind)) {
      // A new template goes behind the stored ones: with positions 0, 1 and 2 it gets 3, and the
      // first of a project gets 0.
      qint64 order = -1;
      for (const auto& stored : store::readRecords(connection, kind))
        order = std::max(order, jsonNumber(jsonMember(stored, "_order")).value_or(0));
      base["_order"] = order + 1;
    }
    // A stored record normally holds these changes already, and applying them again in order ends
    // with the same values. A base taken from the fallback gets them here.
    for (const auto& pendingWrite : pendingWrites) {
      const Json& pendingBody = jsonMember(pendingWrite, "body");
      if (pendingBody.is_object()) base = applyPatch(kind, base, pendingBody, at);
    }

    const bool isDelete = method == QLatin1String("DELETE");
    Json local = base;
    local["id"] = utf8(recordId);
    if (isDelete) {
      // The other members stay beside the mark, so the row still holds the note's content while
      // the deletion waits.
      local["deleted"] = true;
    } else {
      local = applyPatch(kind, local, body, at);
    }

    Json outgoing = body.is_object() ? body : Json::object();
    std::optional<Json> baseVersion;
    if (body.is_object() && body.contains("base_version")) {
      const Json& given = body["base_version"];
      const Json& merged = mergeInto ? jsonMember(jsonMember(*mergeInto, "body"), "base_version") : Json();
      // A merged save keeps the version its first part was based on. Otherwise the higher of the
      // given version and the one stored for the note is sent: given 4 with 6 stored sends 6,
      // given 7 with 6 stored sends 7, and with nothing stored the given one is sent.
      if (mergeInto && !merged.is_null()) {
        baseVersion = merged;
      } else if (const auto stored = store::savedNoteVersion(connection, recordId); !stored) {
        baseVersion = given;
      } else if (jsonNumber(given).value_or(0) >= *stored) {
        baseVersion = given;
      } else {
        baseVersion = Json(*stored);
      }
      outgoing["base_version"] = *baseVersion;
      if (kind == kNoteKind) local["version"] = *baseVersion;
    }

    // Written before the two ways part, so the record is the same whether the request is merged or
    // added.
    store::writeRecord(connection, kind, recordId, projectId, local, at);

    if (mergeInto) {
      Json payload = storedPayload(*mergeInto);
      Json mergedBody = jsonMember(payload, "body").is_object() ? payload["body"] : Json::object();
      // New members replace those of the same name and the others stay: a queued title followed by
      // a new body_md goes out as one request with both. The write keeps its id and its place in
      // the outbox.
      for (const auto& [key, value] : outgoing.items()) mergedBody[key] = value;
      payload["body"] = std::move(mergedBody);
      payload["label"] = utf8(label);
      updatePayload(connection, writeIdOf(*mergeInto), payload);
      return local;
    }

    Json payload = Json::object();
    payload["method"] = utf8(method);
    // The caller built the path with the id it knew. If local-7 has become 42 since, a path ending
    // in /notes/local-7 is sent as /notes/42.
    payload["path"] = utf8(id ? QString(path).replace(*id, recordId) : path);
    if (!isDelete) payload["body"] = outgoing;
    // A deletion has no body, so the version it was based on goes into the query. acknowledge()
    // looks for it in the same place.
    if (isDelete && baseVersion) payload["query"] = Json{{"base_version", *baseVersion}};
    payload["label"] = utf8(label);
    payload["record_kind"] = utf8(kind);
    payload["record_id"] = utf8(recordId);
    // Links the record's writes into a chain. When the named write is acknowledged, the one that
    // names it takes over the new version.
    if (!pendingWrites.isEmpty()) payload["after_write"] = utf8(writeIdOf(pendingWrites.last()));
    if (autosave) payload["note_save"] = true;
    QueuedWrite write;
    write.id = writeId;
    write.kind = QueuedWrite::kApi;
    write.projectId = projectId;
    write.payload = std::move(payload);
    store::insertWrite(connection, write, at);
    return local;
  };
  co_return co_await resultFor(guard, _store.database().runInTransaction(std::move(job)));
}

// Takes in the service's answer to one write. The answer becomes the record, with the changes
// still queued applied on top; those writes move to the server id, and the answered one is
// removed. If it was the new note of a resolved conflict, the conflict is closed in the same
// transaction.
QCoro::Task<> NoteOutbox::acknowledge(QueuedWrite write, Json response) {
  const OwnerGuard guard(this);
  const qint64 generation = _store.accountGeneration();
  const QString at = now();
  const QString kind = jsonText(jsonMember(write.payload, "record_kind"));
  const QString recordId = jsonText(jsonMember(write.payload, "record_id"));
  const bool isDelete = methodOf(write.payload) == QLatin1String("DELETE");
  if (!isDelete) {
    // Checked before anything is stored: the id names the record from now on, and a note's version
    // is what the next queued change is based on. A deletion needs neither.
    const bool complete = response.is_object() && !jsonMember(response, "id").is_null() &&
                          (kind != kNoteKind || jsonMember(response, "version").is_number());
    if (!complete) throw failure("The note change returned an incomplete response.");
  }
  const Json server = isDelete || !response.is_object() ? Json::object() : response;
  const QString serverId = jsonString(jsonMember(server, "id")).value_or(recordId);

  LocalStore* localStore = &_store;
  auto job = [=](SqlConnection& connection) {
    localStore->requireAccountGeneration(generation);
    Json merged = server;
    if (isTemplateKind(kind)) {
      // The position is kept in the local record, so it is carried over to the answer that
      // replaces it.
      if (auto local = store::readRecord(connection, kind, recordId); local && local->contains("_order"))
        merged["_order"] = (*local)["_order"];
    }
    for (auto pendingWrite : writesIn(connection, kind, recordId)) {
      const QString pendingId = writeIdOf(pendingWrite);
      if (pendingId == write.id) continue;
      // A tried write may have gone out with the old id and version, so it is not rewritten.
      if (attemptsOf(pendingWrite) != 0) throw failure("A dependent note change is already syncing.");
      pendingWrite["record_id"] = utf8(serverId);
      pendingWrite["path"] = utf8(jsonText(jsonMember(pendingWrite, "path")).replace(recordId, serverId));
      const bool pendingDelete = methodOf(pendingWrite) == QLatin1String("DELETE");
      // Only the direct follower takes the new version. If A is answered with version 5 and B and
      // C wait in that order, B is now based on 5, while C still names B and gets its version when
      // B is answered.
      if (jsonText(jsonMember(pendingWrite, "after_write")) == write.id) {
        pendingWrite.erase("after_write");
        Json& versioned = pendingWrite[pendingDelete ? "query" : "body"];
        if (versioned.is_object() && versioned.contains("base_version") &&
            !jsonMember(server, "version").is_null())
          versioned["base_version"] = server["version"];
        // The [] access adds a null member where there was none. It is taken out again so that a
        // request without a body or query is stored without one.
        if (versioned.is_null()) pendingWrite.erase(pendingDelete ? "query" : "body");
      }
      updatePayload(connection, pendingId, pendingWrite);
      if (pendingDelete) {
        merged["deleted"] = true;
      } else {
        merged = applyPatch(kind, merged, jsonMember(pendingWrite, "body"), at);
      }
    }
    // The record moves from the local id to the server id. The alias stays behind for callers and
    // queued changes that still use the local id.
    if (serverId != recordId) {
      Json alias = Json::object();
      alias["id"] = utf8(recordId);
      alias["server_id"] = utf8(serverId);
      store::writeRecord(connection, kind + QStringLiteral("_alias"), recordId, write.projectId, alias, at);
      store::deleteRecord(connection, kind, recordId);
    }
    if (isDelete) {
      store::deleteRecord(connection, kind, serverId);
    } else {
      store::writeRecord(connection, kind, serverId, write.projectId, merged, at);
    }
    if (kind == kNoteKind && !isDelete) {
      const auto version = jsonNumber(jsonMember(server, "version"));
      if (version)
        store::writeValue(connection, LocalStore::noteSaveVersionKey(serverId), QString::number(*version));
    }
    store::deleteWrite(connection, write.id);

    // keepBoth() sets this on the new note's creation. It holds the id of the refused write, which
    // is also the id of the conflict.
    const auto resolutionFor = jsonString(jsonMember(write.payload, "resolution_for"));
    if (!resolutionFor) return;
    const auto conflict = store::conflictPayload(connection, *resolutionFor, kNoteKind);
    if (!conflict) throw failure("The saved note conflict is missing.");
    // The write names the conflict and the conflict must name the write, so an answer cannot close
    // a conflict that is waiting for another resolution.
    if (jsonText(jsonMember(*conflict, "resolution_write_id")) != write.id)
      throw failure("The saved note recovery changed.");
    const Json& serverNote = jsonMember(*conflict, "server");
    const QString noteId = jsonText(jsonMember(*conflict, "note_id"));
    // The local text now lives in the new note, so the original note's record goes back to the
    // service's copy.
    if (serverNote.is_object()) {
      const std::optional<QString> project = jsonString(jsonMember(*conflict, "project_id"))
                                                 .value_or(jsonText(jsonMember(serverNote, "project_id")));
      store::writeRecord(connection, kNoteKind, jsonText(jsonMember(serverNote, "id")), project, serverNote,
                         at);
    }
    // Deletions of the original note that keepBoth() held back are dropped with the refused write.
    // Each must still be an untried deletion of that note, as it was when it was held.
    const Json& cancelled = jsonMember(*conflict, "cancelled_write_ids");
    if (cancelled.is_array()) {
      for (const auto& cancelledId : cancelled) {
        const auto held = store::storedWrite(connection, jsonText(cancelledId));
        if (!held) throw failure("The held note deletion is missing.");
        const Json& payload = held->write.payload;
        if (held->write.attempts != 0 || methodOf(payload) != QLatin1String("DELETE") ||
            jsonText(jsonMember(payload, "record_kind")) != kNoteKind ||
            jsonText(jsonMember(payload, "record_id")) != noteId)
          throw failure("The held note deletion changed.");
        store::deleteWrite(connection, held->write.id);
      }
    }
    // The refused write stayed queued until now, so the local change was not given up before the
    // service had the new note.
    store::deleteWrite(connection, *resolutionFor);
    store::deleteConflict(connection, *resolutionFor);
  };
  co_await resultFor(guard, _store.database().runInTransaction(std::move(job)));
}

QCoro::Task<> NoteOutbox::saveConflict(QueuedWrite write, Json serverNote) {
  const OwnerGuard guard(this);
  const qint64 generation = _store.accountGeneration();
  const QString at = now();
  QString noteId = jsonText(jsonMember(write.payload, "record_id"));
  if (noteId.isEmpty()) {
    const QString path = jsonText(jsonMember(write.payload, "path"));
    // Without a record id, the last part of the path is used: /projects/3/notes/42 gives 42.
    noteId = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  }
  if (!serverNote.is_object() || jsonText(jsonMember(serverNote, "id")) != noteId ||
      !jsonMember(serverNote, "version").is_number())
    throw failure("The current server note could not be read.");

  LocalStore* localStore = &_store;
  auto job = [=](SqlConnection& connection) {
    localStore->requireAccountGeneration(generation);
    const std::optional<Json> stored = store::readRecord(connection, kNoteKind, noteId);
    // A note that is not stored here starts from the service's copy, and the queued bodies then
    // give it the local changes.
    Json local = stored.value_or(serverNote);
    // Remembered because applyPatch() sets the time to now, and finding a conflict is not an edit
    // of the note.
    const Json updatedAt = jsonMember(local, "updated_at");
    for (const auto& pendingWrite : writesIn(connection, kNoteKind, noteId)) {
      // A queued deletion would leave no text to keep, so it does not touch the copy shown in the
      // conflict.
      if (methodOf(pendingWrite) == QLatin1String("DELETE")) continue;
      const Json& body = jsonMember(pendingWrite, "body");
      if (body.is_object()) local = applyPatch(kNoteKind, local, body, at);
    }
    if (updatedAt.is_null()) {
      local.erase("updated_at");
    } else {
      local["updated_at"] = updatedAt;
    }
    const QString projectId = write.projectId.value_or(jsonText(jsonMember(serverNote, "project_id")));
    store::writeRecord(connection, kNoteKind, noteId, projectId, local, at);

    Json payload = Json::object();
    payload["project_id"] = utf8(projectId);
    payload["note_id"] = utf8(noteId);
    payload["queued"] = write.payload;
    payload["local"] = local;
    // When this computer last changed the note, shown beside the service's
    // time: the kept copy's time, which each queued change set. It is carried
    // apart from the copy, which text typed later replaces.
    if (stored && updatedAt.is_string()) payload["local_edited_at"] = updatedAt;
    payload["server"] = serverNote;
    // The conflict takes the id of the refused write. keepBoth() finds the write by it, and
    // acknowledge() removes both with the one id.
    store::addConflict(connection, write.id, kNoteKind, payload, at);
    store::setWriteError(
        connection, write.id,
        QStringLiteral("This note changed on another device. Choose Keep both in Offline and sync."));
  };
  co_await resultFor(guard, _store.database().runInTransaction(std::move(job)));
}

// Puts text typed during a conflict into the conflict's local copy and the note's record, without
// queueing a request. The answer is false when the note has no conflict or when its resolution is
// already queued; nothing is stored then.
QCoro::Task<bool> NoteOutbox::keepInConflict(QString noteId, Json content) {
  const OwnerGuard guard(this);
  const qint64 generation = _store.accountGeneration();
  const QString at = now();
  LocalStore* localStore = &_store;
  auto job = [=](SqlConnection& connection) {
    localStore->requireAccountGeneration(generation);
    const QString recordId = resolveIn(connection, kNoteKind, noteId);
    bool kept = false;
    for (const auto& conflict : store::conflictsOfKind(connection, kNoteKind)) {
      if (jsonText(jsonMember(conflict.payload, "note_id")) != recordId ||
          !jsonMember(conflict.payload, "resolution_write_id").is_null())
        continue;
      Json payload = conflict.payload;
      Json local = objectOr(jsonMember(payload, "local"));
      // Only the typed members are replaced; the links, folder and version of the local copy stay.
      for (const char* key : {"title", "body_md", "tags"}) local[key] = jsonMember(content, key);
      payload["local"] = local;
      // The text typed now is this computer's latest change.
      payload["local_edited_at"] = utf8(at);
      store::updateConflictPayload(connection, conflict.id, payload);
      store::writeRecord(connection, kNoteKind, recordId, jsonText(jsonMember(payload, "project_id")), local,
                         at);
      kept = true;
    }
    return kept;
  };
  co_return co_await resultFor(guard, _store.database().runInTransaction(std::move(job)));
}

// Queues the creation of a private note from the local copy and moves the later changes of the
// original note over to it. The refused write and the conflict stay in place until acknowledge()
// has the service's answer, so this only prepares the outcome.
QCoro::Task<> NoteOutbox::keepBoth(QString conflictId) {
  const OwnerGuard guard(this);
  const qint64 generation = _store.accountGeneration();
  const QString newId = kLocalPrefix + newUuid();
  const QString writeId = QStringLiteral("desktop-write-") + newUuid();
  const QString at = now();

  LocalStore* localStore = &_store;
  auto job = [=](SqlConnection& connection) {
    localStore->requireAccountGeneration(generation);
    auto conflict = store::conflictPayload(connection, conflictId, kNoteKind);
    // A second call finds the resolution already named and does nothing, so one conflict does not
    // produce two new notes.
    if (!conflict || !jsonMember(*conflict, "resolution_write_id").is_null()) return;
    const Json local = jsonMember(*conflict, "local").is_object() ? (*conflict)["local"] : Json::object();
    const QString projectId = jsonText(jsonMember(*conflict, "project_id"));
    const QString noteId = jsonText(jsonMember(*conflict, "note_id"));
    const auto refused = store::storedWrite(connection, conflictId);
    if (!refused) throw failure("The original queued note change is missing.");

    const auto listOr = [&](const char* key) {
      const Json& value = jsonMember(local, key);
      return value.is_array() ? value : Json::array();
    };
    Json paperLinks = Json::array();
    for (const auto& link : listOr("links")) {
      // Links from the text are left out because body_md still contains them. An id that is not a
      // whole number is dropped: "12" is sent as 12, "abc" is not sent.
      if (jsonText(jsonMember(link, "kind")) != QLatin1String("paper") ||
          jsonText(jsonMember(link, "origin")) != QLatin1String("manual"))
        continue;
      bool isInteger = false;
      const qint64 paperId = jsonText(jsonMember(link, "id")).toLongLong(&isInteger);
      if (isInteger) paperLinks.push_back(paperId);
    }
    const Json& bodyText = jsonMember(local, "body_md");
    Json body = Json::object();
    body["title"] = jsonMember(local, "title");
    body["body_md"] = bodyText.is_null() ? Json("") : bodyText;
    body["file_id"] = jsonMember(local, "file_id");
    body["folder_id"] = jsonMember(local, "folder_id");
    body["visibility"] = "private";
    body["is_pinned"] = jsonMember(local, "is_pinned") == Json(true);
    body["tags"] = listOr("tags");
    body["citations"] = listOr("citations");
    body["paper_links"] = std::move(paperLinks);

    const QString title = jsonText(jsonMember(local, "title"));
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
    // Sent right before the refused write, which stays queued until this one
    // is acknowledged; its time shows it as queued just before it too.
    store::insertWriteBefore(connection, write, justBefore(refused->createdAt), conflictId);

    Json copy = local;
    // Lays the request over the local copy, so the new record shows what is going to be created,
    // such as its private visibility. The paper ids are a request member and are taken out again;
    // the copy keeps its links.
    for (const auto& [key, value] : body.items()) copy[key] = value;
    copy.erase("paper_links");
    copy["id"] = utf8(newId);
    // Stands until the creation is acknowledged and the service's answer replaces the record.
    copy["version"] = 1;
    // If the original was marked as deleted, the new note would otherwise be hidden from read()
    // and list().
    copy.erase("deleted");
    store::writeRecord(connection, kNoteKind, newId, projectId, copy, at);

    Json held = Json::array();
    QString previous = writeId;
    for (auto pendingWrite : writesIn(connection, kNoteKind, noteId)) {
      const QString pendingId = writeIdOf(pendingWrite);
      if (pendingId == conflictId) continue;
      // Thrown from inside the transaction, after the creation was inserted, because a tried write
      // cannot be moved to another note.
      if (attemptsOf(pendingWrite) != 0) throw failure("A dependent note change is already syncing.");
      if (methodOf(pendingWrite) == QLatin1String("DELETE")) {
        // The deletion was meant for the original note, not for the new one. It stays queued under
        // its old id and is listed for acknowledge() to remove.
        held.push_back(utf8(pendingId));
        continue;
      }
      pendingWrite["record_id"] = utf8(newId);
      pendingWrite["path"] = utf8(jsonText(jsonMember(pendingWrite, "path")).replace(noteId, newId));
      // The moved writes follow the creation in a chain: with B and C queued, B waits for the
      // creation and C for B. A held deletion between them is passed over, since previous does not
      // change for it.
      pendingWrite["after_write"] = utf8(previous);
      updatePayload(connection, pendingId, pendingWrite);
      previous = pendingId;
    }

    Json resolved = *conflict;
    // From here on the conflict counts as being resolved: keepInConflict() passes it by, and
    // acknowledge() accepts this write alone as its end.
    resolved["resolution_write_id"] = utf8(writeId);
    if (!held.empty()) resolved["cancelled_write_ids"] = std::move(held);
    store::updateConflictPayload(connection, conflictId, resolved);
  };
  co_await resultFor(guard, _store.database().runInTransaction(std::move(job)));
}

}  // namespace quorvel

#include "moc_note_outbox.cpp"
