#include "services/sync_service.h"

#include "data/api_client.h"
#include "data/store/local_store.h"
#include "models/annotation_mark.h"
#include "models/offline_scope.h"
#include "models/project.h"
#include "services/mark_write_count.h"

namespace quorvel {

namespace {

const QString kLastSyncAt = QStringLiteral("last_sync_at");

}  // namespace

SyncService::SyncService(ApiClient& api, LocalStore& store, QObject* parent)
    : QObject(parent),
      _context(api, store),
      _noteOutbox(store, api.clock()),
      _flusher(_context, _noteOutbox),
      _queue(_context, _flusher, _noteOutbox),
      _conflicts(_context, _flusher, _noteOutbox),
      _library(_context),
      _changes(_context),
      _offline(_context) {}

SyncService::~SyncService() = default;

QCoro::Task<SyncReport> SyncService::syncNow(SyncProgress onProgress, bool rebuildOfflineCopy) {
  const OwnerGuard guard(this);
  LocalStore& store = _context.store();
  const qint64 generation = _context.accountGeneration();

  const auto online = co_await guarded(guard, isOnline());
  if (!online || !*online) co_return SyncReport{};

  _context.requireAccount(generation);
  const auto flushed = co_await guarded(guard, _flusher.flush(false, std::move(onProgress)));
  if (!flushed) co_return SyncReport{};

  _context.requireAccount(generation);
  const auto cursor = co_await guarded(guard, store.value(kSyncCursor));
  if (!cursor) co_return SyncReport{};
  bool offlinePending = false;
  if (rebuildOfflineCopy || !*cursor) {
    _context.requireAccount(generation);
    const auto refreshed = co_await guarded(guard, _library.refreshLibrary());
    if (!refreshed) co_return SyncReport{};
    offlinePending = true;
  } else {
    _context.requireAccount(generation);
    const auto refreshed = co_await guarded(guard, _library.refreshProjects());
    if (!refreshed) co_return SyncReport{};
    offlinePending = *refreshed;
  }

  _context.requireAccount(generation);
  if (offlinePending) {
    const auto marked =
        co_await guarded(guard, store.setValue(kOfflineRefreshPending, QStringLiteral("true")));
    if (!marked) co_return SyncReport{};
  }

  _context.requireAccount(generation);
  const auto pulled = co_await guarded(guard, _changes.pull());
  if (!pulled) co_return SyncReport{};

  _context.requireAccount(generation);
  const auto pending = co_await guarded(guard, store.value(kOfflineRefreshPending));
  if (!pending) co_return SyncReport{};
  if (*pending == u"true") {
    _context.requireAccount(generation);
    const auto refreshed = co_await guarded(guard, _offline.refresh());
    if (!refreshed) co_return SyncReport{};
    _context.requireAccount(generation);
    const auto cleared = co_await guarded(guard, store.deleteValue(kOfflineRefreshPending));
    if (!cleared) co_return SyncReport{};
  }

  _context.requireAccount(generation);
  const auto stamped = co_await guarded(
      guard, store.setValue(kLastSyncAt, LocalStore::storedTime(_context.api().clock().now())));
  (void)stamped;
  co_return SyncReport{};
}

QCoro::Task<> SyncService::refreshLibrary(std::optional<QList<Project>> knownProjects) {
  return _library.refreshLibrary(std::move(knownProjects));
}

QCoro::Task<> SyncService::addOfflineScope(OfflineScope scope) { return _offline.addScope(std::move(scope)); }

QCoro::Task<> SyncService::discardWrite(QString id) { return _flusher.discard(std::move(id)); }

QCoro::Task<> SyncService::removeOfflineScope(OfflineScope scope) {
  return _offline.removeScope(std::move(scope));
}

QCoro::Task<QString> SyncService::queueApiWrite(QString label, QString method, QString path,
                                                std::optional<QString> projectId, std::optional<Json> body,
                                                std::optional<Json> query, std::optional<qint64> paperId,
                                                QHash<QString, QString> cacheValues) {
  return _queue.queueApiWrite(std::move(label), std::move(method), std::move(path), std::move(projectId),
                              std::move(body), std::move(query), paperId, std::move(cacheValues));
}

QCoro::Task<QString> SyncService::queueAnnotation(std::optional<QString> authorId, Json data, qint64 paperId,
                                                  QString projectId) {
  markWriteCount::note(paperId);
  return _queue.queueAnnotation(std::move(authorId), std::move(data), paperId, std::move(projectId));
}

QCoro::Task<> SyncService::queueAnnotationUpdate(AnnotationMark mark, Json data) {
  markWriteCount::note(mark.paperId());
  return _queue.queueAnnotationUpdate(std::move(mark), std::move(data));
}

QCoro::Task<> SyncService::queueAnnotationDelete(AnnotationMark mark) {
  markWriteCount::note(mark.paperId());
  return _queue.queueAnnotationDelete(std::move(mark));
}

QCoro::Task<Json> SyncService::queueNoteWrite(bool autosave, Json body, QString kind, QString label,
                                              QString method, QString path, QString projectId,
                                              std::optional<Json> current, std::optional<QString> recordId) {
  return _queue.queueNoteWrite(autosave, std::move(body), std::move(kind), std::move(label),
                               std::move(method), std::move(path), std::move(projectId), std::move(current),
                               std::move(recordId));
}

QCoro::Task<bool> SyncService::queueCapture(PendingCapture capture, std::optional<qint64> folderId,
                                            QString projectId, CaptureOptions options) {
  return _queue.queueCapture(std::move(capture), folderId, std::move(projectId), std::move(options));
}

QCoro::Task<QString> SyncService::prepareCaptureFile(QByteArray bytes) {
  return _queue.prepareCaptureFile(std::move(bytes));
}

}  // namespace quorvel

#include "moc_sync_service.cpp"
