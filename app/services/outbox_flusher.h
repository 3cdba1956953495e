#pragma once

// The outbox flush: the rows queued on this computer go to the service one at
// a time, in queue order, each settled on its own. One flush runs at a time;
// every caller joins it and gets its result.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

#include "data/api_exception.h"
#include "data/async/serial_run.h"
#include "models/json.h"
#include "models/queued_write.h"

namespace quorvel {

class NoteOutbox;
class SyncContext;
class WriteSettlement;

// (done, total): how many queued writes were handed to sending so far.
using SyncProgress = std::function<void(qint64 done, qint64 total)>;

class OutboxFlusher : public QObject {
 public:
  OutboxFlusher(SyncContext& context, NoteOutbox& noteOutbox);
  ~OutboxFlusher() override;

  // Starts a flush, or joins the one running (with `afterQueue` asking it for
  // one more pass, for a row queued just now). Answers the rows completed by
  // the whole flush. `onProgress` is used only by the caller that starts it.
  QCoro::Task<qint64> flush(bool afterQueue = false, SyncProgress onProgress = {});
  [[nodiscard]] bool running() const { return _run.running(); }
  // Waits for the running flush, when there is one; its failure is passed on.
  QCoro::Task<> join();
  // Takes the row out unsent, after the running flush (whatever it ended
  // with), and the file a queued import holds.
  QCoro::Task<> discard(QString id);

  // A capture whose queueing waits for the flush: a storage-quota refusal the
  // flush sees for its row is kept for it until taken.
  void watchCapture(const QString& rowId);
  void forgetCapture(const QString& rowId);
  // The refusal seen for the row, if any; ends the watch.
  std::optional<ApiException> takeCaptureFailure(const QString& rowId);

 private:
  // What the passes of one flush learn about failed rows. A row that failed
  // is left for the next flush (not sent again by a further pass of this
  // one), and the resources it writes stay held for the rest of the flush:
  // a later write to one of them waits behind it, so that when the failed
  // row goes through on a later flush it can never land after, and undo, a
  // newer write.
  struct FlushMemory {
    QSet<QString> failedRows;
    QSet<QString> heldResources;
  };
  enum class RowOutcome { completed, skipped, endPass };
  // What sending one row of a kind ended with: the service's answer when the
  // row is to be completed.
  struct Sent {
    RowOutcome outcome = RowOutcome::completed;
    Json answer;
  };
  // A sender writes what the answer changes into the settlement of its row.
  using RowSender = QCoro::Task<Sent> (OutboxFlusher::*)(QueuedWrite, qint64, qint64, WriteSettlement&);
  // What a pass works through, fixed at its start.
  struct PassPlan {
    qint64 accountGeneration = 0;
    qint64 tokenGeneration = 0;
    QList<QueuedWrite> snapshot;
    QSet<QString> noteConflictIds;
  };

  QCoro::Task<qint64> flushPass(SyncProgress onProgress, FlushMemory& memory);
  // Chooses and sends the rows of the plan; answers how many were completed.
  // `settled` holds what the rows handled last settled until the store has it.
  QCoro::Task<qint64> sendRows(const PassPlan& plan, const SyncProgress& onProgress, FlushMemory& memory,
                               WriteSettlement& settled);
  // Stores what is settled, before a wait that lets other work run, so
  // nothing comes between a row's answer and the commit that records it;
  // false when the owner went.
  QCoro::Task<bool> storeSettled(WriteSettlement& settled);
  // Sends one chosen row; failures propagate to the pass. Its attempt carries
  // what the rows before it settled; what it settles is left in `settled`.
  QCoro::Task<RowOutcome> sendRow(QueuedWrite row, qint64 accountGeneration, qint64 tokenGeneration,
                                  WriteSettlement& settled);
  // The sender for the row's kind; null for a change this client cannot send.
  static RowSender senderFor(const QueuedWrite& row);
  // A capture into the Inbox gets its folder before its first attempt.
  struct Bound {
    // The row as bound; absent when its turn ends with `ended`.
    std::optional<QueuedWrite> row;
    RowOutcome ended = RowOutcome::skipped;
  };
  QCoro::Task<Bound> bindInbox(QueuedWrite row, qint64 accountGeneration, qint64 tokenGeneration);
  QCoro::Task<Sent> sendApiRow(QueuedWrite row, qint64 accountGeneration, qint64 tokenGeneration,
                               WriteSettlement& settled);
  QCoro::Task<Sent> sendAnnotationRow(QueuedWrite row, qint64 accountGeneration, qint64 tokenGeneration,
                                      WriteSettlement& settled);
  QCoro::Task<Sent> sendCaptureRow(QueuedWrite row, qint64 accountGeneration, qint64 tokenGeneration,
                                   WriteSettlement& settled);
  // The service's current copy of the note a keep-both write resolves is
  // stored in its conflict before the write goes; false when the pass ends.
  QCoro::Task<bool> refreshResolvedConflict(QString conflictId, qint64 accountGeneration,
                                            qint64 tokenGeneration);
  // Removes the stored copy of a sent capture's PDF.
  QCoro::Task<> removeCapturedFile(QueuedWrite row);
  // Keeps a note save the service refused because the note changed as a note
  // conflict; true when the pass must end.
  QCoro::Task<bool> saveNoteConflict(QueuedWrite row, ApiException refusal, qint64 accountGeneration,
                                     qint64 tokenGeneration);
  // Settles a failed row; true when the pass must end.
  QCoro::Task<bool> settleFailure(QueuedWrite row, std::exception_ptr failure, qint64 accountGeneration,
                                  qint64 tokenGeneration, FlushMemory& memory, WriteSettlement& settled);

  // In order: what the flusher works with, then the running flush.
  SyncContext& _context;
  NoteOutbox& _noteOutbox;
  SerialRun<qint64> _run;
  // Capture row id → the storage-quota refusal the flush saw for it; an entry
  // exists only while the capture's queueing waits for its flush.
  QHash<QString, std::optional<ApiException>> _captureFailures;
};

}  // namespace quorvel
