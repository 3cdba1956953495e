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
    : QObject(&reader), _api(api), _app(app), _reader(reader), _shown(shown()) {
  // The reader's gathered changes, not each one: a reload or a burst of
  // writes changes the marks several times in one turn, and the pill would
  // redraw (and rebuild an open panel) for every one of them.
  connect(&reader, &ChangeNotifier::changesFlushed, this, &ReaderSyncIndicator::onReaderChanges);
}

void ReaderSyncIndicator::onReaderChanges(quint32 flags) {
  if (!(flags & (ReaderController::marksChanged | ReaderController::devicesChanged))) return;
  Shown now = shown();
  if (now == _shown) return;
  _shown = std::move(now);
  emit changed();
}

ReaderSyncIndicator::Shown ReaderSyncIndicator::shown() const {
  Shown out;
  out.conflicts = conflicts();
  out.queued = queuedWrites();
  out.queuedCount = queuedCountWith(out.queued.size());
  out.devices = _devices;
  out.view =
      readerSyncView(out.conflicts.size(), _devices.size(), _app.online(), out.queuedCount, _app.syncing());
  return out;
}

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

qsizetype ReaderSyncIndicator::queuedCount() const { return queuedCountWith(queuedWrites().size()); }

qsizetype ReaderSyncIndicator::queuedCountWith(qsizetype writes) const {
  const QList<AnnotationMark>& marks = _reader.marks();
  const qsizetype marked =
      std::count_if(marks.begin(), marks.end(), [](const AnnotationMark& mark) { return mark.queued(); });
  return std::max(writes, marked);
}

ReaderSyncView ReaderSyncIndicator::syncView() const { return shown().view; }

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

#include "moc_reader_sync_indicator.cpp"
