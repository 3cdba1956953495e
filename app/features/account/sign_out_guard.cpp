/*
 * Decides whether a sign-out may go ahead: pending edits are stored first, then a loop counts
 * unsent work, hands the counts to the caller's question and acts on the choice. Syncs are held
 * from before the counts are read until the answer is in, and let go before a requested sync
 * starts. The application controller is held through a QPointer that is tested after each wait, so
 * its destruction ends the attempt with false.
 */
#include "features/account/sign_out_guard.h"

#include <QPointer>

#include <QCoroSignal>

#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "state/app_controller.h"

namespace quorvel {

std::optional<QString> SignOutWaiting::warning() const {
  const qint64 others = queued + conflicts;
  const qint64 total = others + writingDrafts;
  if (total == 0) return std::nullopt;
  // Drafts take over the whole text. With 2 queued, 1 conflict and 1 draft, others is 3 and total
  // is 4, and the text names 1 draft and then 3 other changes.
  if (writingDrafts >= 1) {
    QString text = writingDrafts == 1
                       ? QStringLiteral("1 writing draft is")
                       : QString::number(writingDrafts) + QStringLiteral(" writing drafts are");
    text += QStringLiteral(" kept on this device and will be lost.");
    if (others != 0)
      text += QStringLiteral(" ") + QString::number(others) +
              QStringLiteral(" other pending changes will also be lost.");
    return text + QStringLiteral(" Open their writing files to sync or recover them before signing out.");
  }
  QString text =
      total == 1 ? QStringLiteral("1 change") : QString::number(total) + QStringLiteral(" changes");
  text += afterSync ? QStringLiteral(" still ") : QStringLiteral(" waiting here ");
  text += total == 1 ? QStringLiteral("hasn't") : QStringLiteral("haven't");
  text += QStringLiteral(" been sent and will be lost.");
  // Left out only while something is queued and no sync has been tried.
  if (queued < 1 || afterSync) text += QStringLiteral(" Offline and sync shows why.");
  return text;
}

namespace {

// Lets syncs run again however the question ends.
struct SyncHold {
  explicit SyncHold(AppController& app) : app(&app) { app.holdSyncs(true); }
  ~SyncHold() {
    if (app) app->holdSyncs(false);
  }
  SyncHold(const SyncHold&) = delete;
  SyncHold& operator=(const SyncHold&) = delete;
  // Reads null once the controller is destroyed, so the destructor then skips the release.
  QPointer<AppController> app;
};

// Waits for a running sync, then syncs once, silently (the controller's
// message stays as it was).
QCoro::Task<> syncOnce(QPointer<AppController> app) {
  while (app && app->syncing()) co_await qCoro(app.data(), &ChangeNotifier::changed);
  if (!app) co_return;
  co_await app->syncNow(true);
}

}  // namespace

QCoro::Task<bool> askBeforeSignOut(AppController& app, SignOutAsk ask) {
  QPointer<AppController> guarded(&app);
  auto persisting = app.persistPendingEdits();
  const bool stored = co_await std::move(persisting);
  if (!guarded) co_return false;
  if (!stored) {
    guarded->notice().set(kUnstoredEditsNotice);
    co_return false;
  }
  bool afterSync = false;
  while (true) {
    co_await guarded->refreshOfflineState();
    if (!guarded) co_return false;
    std::optional<SignOutChoice> choice;
    {
      // The hold has to end with this block, because the sync below must be able to run.
      SyncHold hold(*guarded);
      SignOutWaiting waiting;
      waiting.queued = guarded->library().pendingCount();
      waiting.conflicts = guarded->library().conflicts().size();
      waiting.afterSync = afterSync;
      auto counting = guarded->store().writingDraftCount();
      waiting.writingDrafts = co_await std::move(counting);
      if (!guarded) co_return false;
      auto asking = ask(waiting);
      choice = co_await std::move(asking);
    }
    if (!guarded) co_return false;
    if (choice == SignOutChoice::signOut) co_return true;
    // An empty choice also differs from syncFirst, so a dismissed question ends here.
    if (choice != SignOutChoice::syncFirst) co_return false;
    co_await syncOnce(guarded);
    if (!guarded || !guarded->signedIn() || guarded->account().rejecting()) co_return false;
    afterSync = true;
  }
}

}  // namespace quorvel
