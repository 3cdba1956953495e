#pragma once

// The state behind the "Offline and sync" page: what is kept on this computer
// (one row per kept project, folder or paper, with the size of its PDFs), what
// waits to be sent (one row per queued write) and the conflicts that wait for
// the user (one row per conflict, both versions side by side). It also runs
// the page's own sync with a short confirmation, and resolves conflicts and
// toggles kept scopes through the application state.
//
// Rows are built one build at a time: requests made while one runs cause one
// more pass, and a pass whose inputs changed while it ran is dropped before it
// is published.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "data/clock.h"
#include "features/offline/offline_format.h"
#include "models/change_notifier.h"
#include "state/offline_state_source.h"

namespace quorvel {

// One project or folder that can still be kept offline.
struct OfflineScopeCandidate {
  OfflineScope scope;
  QString title;
  QString subtitle;
  // The name the confirmation starts with.
  QString confirmName;
};

class OfflineController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration justSyncedFor{2000};

  // The source (and its store) outlive the controller. Listens to the source
  // from here on: every change of it rebuilds the rows.
  explicit OfflineController(OfflineStateSource& source, Clock& clock = Clock::system(),
                             QObject* parent = nullptr);
  ~OfflineController() override;

  // Reloads the source's offline state, then builds the rows. The page calls
  // it when it opens.
  QCoro::Task<> load();
  QCoro::Task<> toggleScope(OfflineScope scope);
  // Does nothing while a resolution runs. The source's own failure shows
  // through its message; a failure to build the rows afterwards passes on.
  QCoro::Task<> resolveConflict(Json conflict, QString strategy);
  // Tries the kept papers that could not be stored again; true when none is
  // left. Does nothing (false) while a retry runs.
  QCoro::Task<bool> retryFailedPapers();
  // Takes a failed write out unsent. A refusal of the source shows through
  // its message.
  QCoro::Task<> discardWrite(QString writeId);
  // A user-started sync; does nothing while one runs. Never fails: failures
  // are logged and show through the source's message.
  QCoro::Task<> syncNow(bool rebuildOfflineCopy = false);
  // The projects this device knows that are not kept and, for each, its
  // cached folders that are not kept either, in the source's project order
  // and the store's folder order. A kept project offers nothing more: it
  // covers its folders.
  QCoro::Task<QList<OfflineScopeCandidate>> scopeCandidates() const;
  // Stops listening; builds in flight publish nothing and nothing notifies
  // after this.
  void dispose();

  [[nodiscard]] bool syncing() const { return _syncing; }
  [[nodiscard]] bool resolving() const { return _resolving; }
  [[nodiscard]] bool retryingPapers() const { return _retryingPapers; }
  // The write being discarded, while it is.
  [[nodiscard]] const std::optional<QString>& discarding() const { return _discarding; }
  // The kept papers whose offline copy could not be made, with why.
  [[nodiscard]] const QList<OfflinePaperFailure>& failedPapers() const { return _failedPapers; }
  // Set for a moment after a sync that ended online without a message.
  [[nodiscard]] bool justSynced() const { return _justSynced; }
  // The number of PDFs stored on this computer.
  [[nodiscard]] qint64 pdfCount() const { return _pdfCount; }
  [[nodiscard]] const QList<OfflineScopeRow>& scopeRows() const { return _scopeRows; }
  [[nodiscard]] const QList<OfflineQueueRow>& queueRows() const { return _queueRows; }
  [[nodiscard]] const QList<OfflineConflictRow>& conflictRows() const { return _conflictRows; }
  // Set when the last conflict was resolved.
  [[nodiscard]] const std::optional<QString>& notice() const { return _notice; }

 private:
  // Asks for the rows to be built again and waits until a build that started
  // after the request has ended; its failure passes on.
  QCoro::Task<> rebuild();
  // Resolves through the source, then rebuilds and sets the notice.
  QCoro::Task<> resolveAndRebuild(Json conflict, QString strategy);
  // Asks for the rows to be built again without waiting.
  void requestRebuild();
  QCoro::Task<> runBuilds(SharedRun<bool> run);
  QCoro::Task<> buildPasses();
  void notify();

  OfflineStateSource& _source;
  Clock& _clock;
  bool _syncing = false;
  bool _resolving = false;
  bool _retryingPapers = false;
  std::optional<QString> _discarding;
  bool _justSynced = false;
  qint64 _pdfCount = 0;
  QList<OfflineScopeRow> _scopeRows;
  QList<OfflineQueueRow> _queueRows;
  QList<OfflineConflictRow> _conflictRows;
  QList<OfflinePaperFailure> _failedPapers;
  std::optional<QString> _notice;
  std::unique_ptr<TimerHandle> _justSyncedTimer;
  bool _disposed = false;
  bool _rebuildWanted = false;
  std::optional<SharedRun<bool>> _rebuildInFlight;
};

}  // namespace quorvel
