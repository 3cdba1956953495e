// Conflict resolution: the user's choice for a write the service refused
// because the record changed elsewhere.

#include <QDateTime>
#include <QPointer>

#include "data/api_client.h"
#include "data/store/local_store.h"
#include "data/store/store_json.h"
#include "models/json_helpers.h"
#include "models/queued_write.h"
#include "services/note_outbox.h"
#include "services/sync_service.h"

namespace quorvel {

using store::member;

namespace {

// Reads a member of the wrong type as an empty object, so the lookups that follow always start
// from an object.
Json objectOr(const Json& value) { return value.is_object() ? value : Json::object(); }

ApiException heldForAnotherAccount() {
  return ApiException(QStringLiteral("This change waits until Quorvel confirms which account made it."));
}

}  // namespace

// The parameters are taken by value because the coroutine outlives the call expression: a
// reference could dangle after the first suspension.
QCoro::Task<> SyncService::resolveConflict(Json conflict, QString strategy) {
  // The service may be destroyed during a wait, so self is checked after each co_await before a
  // member is touched again.
  QPointer<SyncService> self(this);
  const QString conflictId = jsonString(member(conflict, "id")).value_or(QString());

  if (jsonString(member(conflict, "kind")) == QStringLiteral("note")) {
    const qint64 generation = _store.accountGeneration();
    // Both generations are read before the first wait and compared after it, so a choice made
    // under one account is not carried out under another.
    const qint64 tokenGeneration = _api.tokenGeneration();
    if (strategy != QLatin1String("keep_both"))
      throw ApiException(QStringLiteral("Choose Keep both to preserve both project notes."));
    const std::optional<KeptWrites> kept = co_await _store.keptWrites();
    requireAlive(self);
    if (kept && kept->conflicts.contains(conflictId)) throw heldForAnotherAccount();
    _store.requireAccountGeneration(generation);
    if (_api.tokenGeneration() != tokenGeneration)
      throw ApiException(QStringLiteral("The account changed before this note could be recovered."));

    co_await noteOutbox().keepBoth(conflictId);
    requireAlive(self);
    _store.requireAccountGeneration(generation);
    // The note has been kept by now, so a changed token ends the work quietly instead of reporting
    // a failure; only the flush is left out.
    if (_api.tokenGeneration() != tokenGeneration) co_return;
    const bool online = co_await isOnline();
    requireAlive(self);
    if (online) {
      co_await _flushOutbox(true);
      requireAlive(self);
    }
    co_return;
  }

  const qint64 generation = _store.accountGeneration();
  const Json server = objectOr(member(conflict, "server"));
  const Json queued = objectOr(member(conflict, "queued"));
  const Json data = objectOr(member(queued, "data"));
  const std::optional<QString> serverId = jsonString(member(server, "id"));
  const std::optional<QString> clientId = jsonString(member(queued, "client_id"));
  if (!serverId || !clientId)
    throw ApiException(QStringLiteral("This conflict no longer has enough information to resolve."));
  const std::optional<KeptWrites> kept = co_await _store.keptWrites();
  requireAlive(self);
  if (kept && kept->conflicts.contains(conflictId)) throw heldForAnotherAccount();

  std::optional<QDateTime> editedAt = parseTime(member(queued, "edited_at"));
  // Only this strategy depends on the time of the edit, so the others go on without one.
  if (!editedAt && strategy == QLatin1String("keep_newest")) {
    throw ApiException(
        QStringLiteral("This saved edit has no reliable time. Choose Keep both to preserve both versions."));
  }
  // A missing time is sent as the Unix epoch. With keep_newest this cannot happen, since the check
  // above has already thrown.
  const QDateTime sentTime = editedAt.value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));

  const QList<Json> answered =
      co_await _api.resolveAnnotationConflict(*serverId, *clientId, data, sentTime, strategy);
  requireAlive(self);
  // The answer belongs to the account the conflict was resolved for.
  _store.requireAccountGeneration(generation);
  for (const auto& annotation : answered) {
    const std::optional<QString> id = jsonString(member(annotation, "id"));
    // A record without an id has no key to be stored under, so it is passed over and the rest are
    // still saved.
    if (!id) continue;
    RecordOptions options;
    options.projectId = jsonString(member(annotation, "project_id"));
    if (member(annotation, "paper_id").is_number()) options.paperId = jsonInt(member(annotation, "paper_id"));
    co_await _store.upsertRecord(QStringLiteral("annotation"), *id, annotation, options);
    requireAlive(self);
  }
  // Comes last, so that a failed request or store write leaves the conflict in place to be
  // resolved again.
  co_await _store.removeConflict(conflictId);
  requireAlive(self);
}

}  // namespace quorvel
