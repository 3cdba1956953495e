#pragma once

// The sync indicator of one open paper: the devices that sync marks, the
// paper's conflicting edits and its writes waiting in the outbox, and how
// they read as one state. A part of ReaderController, which owns it; a view
// that shows only the indicator may hold this part alone and follow its
// changed() signal, which comes once per event-loop turn at most, and only
// when what the indicator shows differs from what it showed when last told.

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include "features/reader/reader_sync_view.h"
#include "models/account.h"
#include "models/json.h"
#include "models/queued_write.h"

namespace quorvel {

class AppController;
class QuorvelApi;
class ReaderController;

class ReaderSyncIndicator : public QObject {
  Q_OBJECT

 public:
  // The service, the application and the reader outlive the part.
  ReaderSyncIndicator(QuorvelApi& api, AppController& app, ReaderController& reader);

  [[nodiscard]] const QList<AnnotationDevice>& devices() const { return _devices; }
  // The sync engine's conflicts over this paper's marks.
  [[nodiscard]] QList<Json> conflicts() const;
  // This paper's mark writes waiting in the outbox.
  [[nodiscard]] QList<QueuedWrite> queuedWrites() const;
  // The writes waiting, or the marks shown as waiting when there are more.
  [[nodiscard]] qsizetype queuedCount() const;
  [[nodiscard]] ReaderSyncView syncView() const;
  // Online only; a failure is logged and keeps the devices known before.
  QCoro::Task<> loadDevices();
  // The sync engine's refusal passes to the caller; after it the offline
  // state and the marks are read again.
  QCoro::Task<> settleConflict(Json conflict, QString strategy);

 signals:
  // The marks or the devices changed what the indicator shows: told after
  // the turn that changed them, once however many changes the turn made,
  // and not at all when the shown state came out as it was.
  void changed();

 private:
  // Everything the indicator shows, compared as one value.
  struct Shown {
    ReaderSyncView view;
    QList<Json> conflicts;
    QList<QueuedWrite> queued;
    qsizetype queuedCount = 0;
    QList<AnnotationDevice> devices;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  [[nodiscard]] Shown shown() const;
  [[nodiscard]] qsizetype queuedCountWith(qsizetype writes) const;
  void onReaderChanges(quint32 flags);

  QuorvelApi& _api;
  AppController& _app;
  ReaderController& _reader;
  QList<AnnotationDevice> _devices;
  // What the last announcement showed.
  Shown _shown;
};

}  // namespace quorvel
