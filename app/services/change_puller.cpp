#include "services/change_puller.h"

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/store/local_store.h"
#include "data/store/local_store_sync.h"
#include "data/store/store_json.h"
#include "models/json_helpers.h"
#include "models/queued_write.h"
#include "models/wire/sync_wire.h"
#include "services/sync_context.h"

namespace quorvel {

using store::dumpJson;
using store::member;

namespace {

std::optional<qint64> integerText(const QString& text) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The record's paper: a number truncated, or decimal text; anything else is
// absent.
std::optional<qint64> paperOf(const JsonPtr& record) {
  if (const auto number = ChangedRecordWire(record).paperId()) return number;
  if (const auto text = ChangedRecordTextWire(record).paperId()) return integerText(*text);
  return std::nullopt;
}

// One change of the feed, read from its wire record on the event loop so the
// database thread gets plain values. The record is shared with the page, not
// copied: the page is read-only once decoded and goes to the job with it.
struct FeedChange {
  QString kind;
  QString id;
  std::optional<QString> projectId;
  // The record as it now stands; null when the change deletes it.
  JsonPtr record;
};

QList<FeedChange> feedChanges(const ChangePageWire& page) {
  QList<FeedChange> out;
  const QList<ChangeWire> changes = page.changes().value_or(QList<ChangeWire>());
  out.reserve(changes.size());
  for (const ChangeWire& change : changes) {
    FeedChange value{change.type().value_or(QString()), change.id().value_or(QString()), change.projectId(),
                     nullptr};
    if (!change.deleted().value_or(false)) {
      if (std::optional<JsonPtr> record = change.record()) value.record = std::move(*record);
    }
    out.append(std::move(value));
  }
  return out;
}

// Whether a stored annotation or a queued annotation write says the mark was
// edited here and the service has not confirmed it yet.
bool annotationHeldHere(SqlConnection& connection, const QString& id, const QList<Json>& annotationWrites) {
  const std::optional<Json> stored = store::recordJson(connection, QStringLiteral("annotation"), id);
  if (stored && member(*stored, "queued") == Json(true)) return true;
  for (const Json& payload : annotationWrites) {
    if (jsonString(member(payload, "client_id")) == std::optional<QString>(id) ||
        jsonString(member(payload, "annotation_id")) == std::optional<QString>(id)) {
      return true;
    }
  }
  return false;
}

ChangePageOutcome applyChanges(SqlConnection& connection, const QList<FeedChange>& changes, qint64 cursor,
                               const QString& updatedAt) {
  ChangePageOutcome outcome;
  // The outbox as it stands inside this transaction: a local save that is
  // not acknowledged yet keeps its copy over the service's.
  QList<Json> recordWrites;
  QList<Json> annotationWrites;
  for (store::OutboxPayload& row : store::outboxPayloads(connection)) {
    if (row.kind == QueuedWrite::kAnnotation) {
      annotationWrites.append(std::move(row.payload));
    } else if (!member(row.payload, "record_kind").is_null()) {
      recordWrites.append(std::move(row.payload));
    }
  }

  for (const FeedChange& change : changes) {
    const QString& kind = change.kind;
    const QString& id = change.id;
    if (kind == u"note") {
      bool pending = false;
      for (const Json& payload : recordWrites) {
        if (jsonString(member(payload, "record_kind")) == std::optional<QString>(kind) &&
            jsonString(member(payload, "record_id")) == std::optional<QString>(id)) {
          pending = true;
          break;
        }
      }
      if (pending) continue;
    }
    if (kind == u"annotation" && annotationHeldHere(connection, id, annotationWrites)) continue;

    if (!change.record) {
      if (kind == u"project") {
        // A project with unsent work keeps its record, so the library
        // refresh removes it once that work is settled; without, its data
        // goes now, not left behind under a project that is gone.
        if (store::projectHasUnsentWork(connection, id)) continue;
        outcome.removedProjects.append(id);
      }
      store::deleteRecord(connection, kind, id);
      if (kind == u"paper") {
        if (const auto paperId = integerText(id)) outcome.removedPapers.append(*paperId);
      }
    } else {
      const std::optional<qint64> paperId = kind == u"paper" ? integerText(id) : paperOf(change.record);
      store::putRecord(connection, kind, id, change.projectId, paperId, dumpJson(*change.record), updatedAt);
    }
    ++outcome.applied;
  }

  store::writeValue(connection, kSyncCursor, QString::number(cursor));
  if (!changes.isEmpty()) store::writeValue(connection, kOfflineRefreshPending, QStringLiteral("true"));
  return outcome;
}

}  // namespace

QCoro::Task<ChangePageOutcome> applyChangePage(LocalStore& store, qint64 accountGeneration,
                                               const ChangePageWire& page, qint64 cursor, QString updatedAt) {
  auto apply = [target = &store, accountGeneration, changes = feedChanges(page), cursor,
                updatedAt = std::move(updatedAt)](SqlConnection& connection) {
    target->requireAccountGeneration(accountGeneration);
    return applyChanges(connection, changes, cursor, updatedAt);
  };
  return store.database().runInTransaction(std::move(apply));
}

ChangePuller::ChangePuller(SyncContext& context) : _context(context) {}

ChangePuller::~ChangePuller() = default;

QCoro::Task<qint64> ChangePuller::pull() {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const qint64 generation = _context.accountGeneration();
  const auto storedCursor = co_await guarded(guard, store.value(kSyncCursor));
  if (!storedCursor) co_return 0;
  qint64 cursor = *storedCursor ? integerText(**storedCursor).value_or(0) : 0;
  qint64 applied = 0;

  for (;;) {
    auto page = co_await guarded(guard, _context.api().changes(cursor));
    if (!page) co_return applied;
    _context.requireAccount(generation);

    const qint64 requested = cursor;
    const ChangePageWire wire(shareJson(std::move(*page)));
    if (const auto next = wire.cursor()) cursor = *next;
    const bool hasMore = wire.hasMore().value_or(false);

    const QString updatedAt = LocalStore::storedTime(_context.api().clock().now());
    const auto outcome = co_await guarded(guard, applyChangePage(store, generation, wire, cursor, updatedAt));
    if (!outcome) co_return applied;
    applied += outcome->applied;

    for (const qint64 paperId : outcome->removedPapers) {
      _context.requireAccount(generation);
      const auto removed = co_await guarded(guard, store.removeDocument(paperId));
      if (!removed) co_return applied;
    }
    for (const QString& projectId : outcome->removedProjects) {
      _context.requireAccount(generation);
      const auto removed = co_await guarded(guard, store.removeProjectData(projectId));
      if (!removed) co_return applied;
    }

    if (!hasMore) break;
    // Asking again from the same cursor would get the same page forever.
    if (cursor == requested) {
      throw ApiException(QStringLiteral("The change feed returned an invalid cursor."));
    }
  }
  co_return applied;
}

}  // namespace quorvel
