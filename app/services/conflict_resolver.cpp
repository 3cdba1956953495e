/*
 * Carries out the user's choice for a conflicting write along one of two paths. A note is queued
 * again through the outbox and sent if the service can be reached; an annotation is settled by the
 * service, and its answer is stored before the conflict entry is removed. Both paths first refuse
 * a conflict that is among the kept writes. The account generation is taken before the first wait
 * and checked again after later ones, and an empty result from a guarded wait ends the method
 * before it uses a member again.
 */
#include "services/conflict_resolver.h"

#include <QDateTime>

#include "data/api_client.h"
#include "data/store/local_store.h"
#include "data/store/store_json.h"
#include "models/json_helpers.h"
#include "models/queued_write.h"
#include "services/note_outbox.h"
#include "services/outbox_flusher.h"
#include "services/sync_context.h"

namespace quorvel {

using store::member;

namespace {

ApiException heldForAnotherAccount() {
  return ApiException(QStringLiteral("This change waits until Quorvel confirms which account made it."));
}

}  // namespace

ConflictResolver::ConflictResolver(SyncContext& context, OutboxFlusher& flusher, NoteOutbox& noteOutbox)
    : _context(context), _flusher(flusher), _noteOutbox(noteOutbox) {}

ConflictResolver::~ConflictResolver() = default;

// The arguments are taken by value because a coroutine can outlive its caller's variables. The id
// is read before the conflict is moved into the annotation path, and a conflict with a missing or
// unknown kind takes that path too.
QCoro::Task<> ConflictResolver::resolve(Json conflict, QString strategy) {
  // Only the chosen resolution is awaited; nothing of the resolver is touched
  // after the wait.
  const QString conflictId = jsonString(member(conflict, "id")).value_or(QString());
  if (jsonString(member(conflict, "kind")) == QStringLiteral("note")) {
    co_await resolveNote(conflictId, std::move(strategy));
  } else {
    co_await resolveAnnotation(std::move(conflict), conflictId, std::move(strategy));
  }
}

QCoro::Task<> ConflictResolver::resolveNote(QString conflictId, QString strategy) {
  const OwnerGuard guard(this);
  const qint64 generation = _context.accountGeneration();
  const qint64 tokenGeneration = _context.tokenGeneration();
  // Refused before the first wait, so a wrong choice leaves the store and the outbox untouched.
  if (strategy != QLatin1String("keep_both"))
    throw ApiException(QStringLiteral("Choose Keep both to preserve both project notes."));
  const auto kept = co_await guarded(guard, _context.store().keptWrites());
  if (!kept) co_return;
  // There are two levels here: an empty outer result has already ended the method, while an empty
  // inner one means there are no kept writes to look through.
  if (*kept && (*kept)->conflicts.contains(conflictId)) throw heldForAnotherAccount();
  _context.requireAccount(generation);
  if (_context.tokenMoved(tokenGeneration))
    throw ApiException(QStringLiteral("The account changed before this note could be recovered."));

  const auto queued = co_await guarded(guard, _noteOutbox.keepBoth(conflictId));
  if (!queued) co_return;
  _context.requireAccount(generation);
  // Before the note was queued a moved token was an error; now the second note is already in the
  // outbox, so the method ends quietly and leaves the sending to a later flush.
  if (_context.tokenMoved(tokenGeneration)) co_return;
  const auto online = co_await guarded(guard, _context.isOnline());
  if (!online || !*online) co_return;
  const auto flushed = co_await guarded(guard, _flusher.flush(true));
  (void)flushed;
}

QCoro::Task<> ConflictResolver::resolveAnnotation(Json conflict, QString conflictId, QString strategy) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const qint64 generation = _context.accountGeneration();
  const Json server = objectOr(member(conflict, "server"));
  const Json queued = objectOr(member(conflict, "queued"));
  const Json data = objectOr(member(queued, "data"));
  const std::optional<QString> serverId = jsonString(member(server, "id"));
  const std::optional<QString> clientId = jsonString(member(queued, "client_id"));
  // The service call below names the conflict by these two ids, so neither can be left out.
  if (!serverId || !clientId)
    throw ApiException(QStringLiteral("This conflict no longer has enough information to resolve."));
  const auto kept = co_await guarded(guard, store.keptWrites());
  if (!kept) co_return;
  if (*kept && (*kept)->conflicts.contains(conflictId)) throw heldForAnotherAccount();

  std::optional<QDateTime> editedAt = parseTime(member(queued, "edited_at"));
  if (!editedAt && strategy == QLatin1String("keep_newest")) {
    throw ApiException(
        QStringLiteral("This saved edit has no reliable time. Choose Keep both to preserve both versions."));
  }
  // Only a choice other than "keep_newest" gets here without a time. It then sends 1970-01-01
  // 00:00 UTC, which fills the argument but says nothing of when the edit was made.
  const QDateTime sentTime = editedAt.value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));

  const auto answered = co_await guarded(
      guard, _context.api().resolveAnnotationConflict(*serverId, *clientId, data, sentTime, strategy));
  if (!answered) co_return;
  // The answer belongs to the account the conflict was resolved for.
  _context.requireAccount(generation);
  for (const auto& annotation : *answered) {
    const std::optional<QString> id = jsonString(member(annotation, "id"));
    if (!id) continue;
    RecordOptions options;
    options.projectId = jsonString(member(annotation, "project_id"));
    // A paper id that is missing or not a number leaves the option unset instead of failing the
    // whole answer.
    if (member(annotation, "paper_id").is_number()) options.paperId = jsonInt(member(annotation, "paper_id"));
    const auto stored =
        co_await guarded(guard, store.upsertRecord(QStringLiteral("annotation"), *id, annotation, options));
    if (!stored) co_return;
  }
  // Removed last: if storing a record throws, the conflict is still listed and can be resolved
  // again.
  const auto removed = co_await guarded(guard, store.removeConflict(conflictId));
  (void)removed;
}

}  // namespace quorvel
