#pragma once

// What the "Offline and sync" page reads from the application-wide state and
// the operations it runs through it. The application controller is the one
// implementation in the program; tests drive the page with a small stand-in.

#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/change_notifier.h"
#include "models/json.h"
#include "models/offline_scope.h"
#include "models/project.h"
#include "models/queued_write.h"

namespace quorvel {

class LocalStore;

// One reading of the offline state, taken whole so that the rows of one build
// come from one moment.
struct OfflineState {
  // What is kept offline, in the order the store lists it.
  QList<OfflineScope> scopes;
  // kind + ":" + scope id to the kept scope's label.
  QHash<QString, QString> scopeLabels;
  // The queued outbox writes, as the store lists them.
  QList<QueuedWrite> pendingWrites;
  // The unresolved conflict records, as the store lists them.
  QList<Json> conflicts;
  // The kept papers whose offline copy could not be made.
  QList<OfflinePaperFailure> failedPapers;
  QList<Project> projects;
  bool online = true;
  // The last failure shown to the user.
  std::optional<QString> message;
};

class OfflineStateSource {
 public:
  virtual ~OfflineStateSource() = default;

  // Emits changed() after every change of the state below.
  [[nodiscard]] virtual ChangeNotifier& offlineNotifier() = 0;
  [[nodiscard]] virtual OfflineState offlineState() const = 0;
  // The encrypted store; it outlives the source.
  [[nodiscard]] virtual LocalStore& store() const = 0;

  // Reloads the offline state from the store, then notifies.
  virtual QCoro::Task<> refreshOfflineState() = 0;
  // One sync the user asked for; its failure shows through `message`.
  virtual QCoro::Task<> shownSync(bool rebuildOfflineCopy) = 0;
  // Keeps the scope offline, or stops keeping it; a failure shows through
  // `message`.
  virtual QCoro::Task<> toggleScope(OfflineScope scope) = 0;
  // Settles one conflict with "keep_both" or "keep_newest"; a failure shows
  // through `message`.
  virtual QCoro::Task<> resolveConflict(Json conflict, QString strategy) = 0;
  // Tries the kept papers that could not be stored again; true when every
  // kept paper is stored now. Why each other one failed shows in
  // `failedPapers`.
  virtual QCoro::Task<bool> retryFailedPapers() = 0;
  // Takes one queued write out unsent; a failure shows through `message`.
  virtual QCoro::Task<> discardWrite(QString writeId) = 0;
};

}  // namespace quorvel
