#pragma once

// The one question every sign-out passes. Signing out revokes this
// computer's key and clears what it keeps offline, so before it the open
// writings store their unsaved edits, what still waits here is counted, and
// the user is asked: sign out anyway, sync first (while writes are queued),
// or cancel. "Sync first" waits for a running sync, syncs once and asks
// again with fresh counts. While the question is open no sync runs, so the
// counts it shows stay true. The guard never signs out itself.

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class AppController;

// What still waits on this computer, counted just before the question.
struct SignOutWaiting {
  qint64 queued = 0;
  qint64 conflicts = 0;
  // The user chose "Sync first" during this sign-out and a sync ran since.
  bool afterSync = false;
  qint64 writingDrafts = 0;

  // The one warning about unsent work; none when nothing waits.
  [[nodiscard]] std::optional<QString> warning() const;
  friend bool operator==(const SignOutWaiting&, const SignOutWaiting&) = default;
};

enum class SignOutChoice { signOut, syncFirst, cancel };

// Asks the question; none (dismissed, or it could not be shown) counts as
// cancel.
using SignOutAsk = std::function<QCoro::Task<std::optional<SignOutChoice>>(SignOutWaiting waiting)>;

inline const QString kUnstoredEditsNotice = QStringLiteral(
    "Writing edits are not stored on this device yet. Keep the app open and retry saving before signing "
    "out.");

// True when the caller may sign out now. A failure of counting or asking
// passes to the caller, with syncs let go again.
QCoro::Task<bool> askBeforeSignOut(AppController& app, SignOutAsk ask);

}  // namespace quorvel
