#include "features/reader/reader_sync_indicator.h"

#include <algorithm>

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "features/reader/reader_controller.h"
#include "models/json_helpers.h"
#include "models/wire/annotations_wire.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

ReaderSyncIndicator::ReaderSyncIndicator(QuorvelApi& api, AppController& app, ReaderController& reader)
    : QObject(&reader), _api(api), _app(app), _reader(reader) {}

QList<Json> ReaderSyncIndicator::conflicts() const {
  QList<Json> out;
  for (const Json& conflict : _app.library().conflicts()) {
    if (AnnotationConflictWire(shareJson(conflict)).paperId() == _reader.paperId()) out.append(conflict);
  }
  return out;
}

QList<QueuedWrite> ReaderSyncIndicator::queuedWrites() const {
  QList<QueuedWrite> out;
  for (const QueuedWrite& write : _app.library().pendingWrites()) {
    if (write.kind == QueuedWrite::kAnnotation && write.paperId == _reader.paperId()) out.append(write);
  }
  return out;
}

qsizetype ReaderSyncIndicator::queuedCount() const {
  const QList<AnnotationMark>& marks = _reader.marks();
  const qsizetype marked =
      std::count_if(marks.begin(), marks.end(), [](const AnnotationMark& mark) { return mark.queued(); });
  return std::max(queuedWrites().size(), marked);
}

ReaderSyncView ReaderSyncIndicator::syncView() const {
  return readerSyncView(conflicts().size(), _devices.size(), _app.online(), queuedCount(), _app.syncing());
}

QCoro::Task<> ReaderSyncIndicator::loadDevices() {
  if (!_app.online()) co_return;
  const OwnerGuard guard(this);
  auto answer = co_await awaitLogged(guard, _api.annotations.devices());
  if (!answer || !answer->ok()) co_return;
  QList<AnnotationDevice> devices;
  for (const Json& device : answer->value()) devices.append(AnnotationDevice::fromJson(shareJson(device)));
  _devices = std::move(devices);
  _reader.notify(ReaderController::devicesChanged);
}

QCoro::Task<> ReaderSyncIndicator::settleConflict(Json conflict, QString strategy) {
  const OwnerGuard guard(this);
  // Straight to the sync engine: its refusal reaches the caller, which shows
  // it; the application's own conflict handling would only keep it as a notice.
  co_await _app.sync().resolveConflict(std::move(conflict), std::move(strategy));
  if (!guard) co_return;
  co_await _app.refreshOfflineState();
  if (!guard) co_return;
  co_await _reader.refreshMarks();
}

}  // namespace quorvel
