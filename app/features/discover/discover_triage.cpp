// What happens to candidates: shortlist, dismiss, put back, folder choice,
// adding one or all to the library, the undo of a reference-only add and the
// seed's weekly digest. Each sends one request and then patches the one
// candidate with the triage the service answered, so a failure leaves the
// list exactly as it was.

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/discover/discover_controller.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"

namespace quorvel {

// Edits a copy of the view's JSON and swaps the whole copy in through replaceView. The loop does
// not stop at the first match, so each candidate with this workId gets the triage. Without a view
// or an id nothing changes and nobody is notified.
void DiscoverController::patchCandidate(const QString& workId, const std::optional<JsonPtr>& triage) {
  if (!_view || workId.isEmpty()) return;
  Json copy = *_view->raw();
  Json& list = copy["candidates"];
  if (list.is_array()) {
    for (Json& element : list) {
      if (!element.is_object()) continue;
      // A view that does not own the element: it is read here and now only.
      const Candidate candidate = Candidate::fromJson(JsonPtr(JsonPtr(), &element));
      if (candidate.workId() != workId) continue;
      if (triage) {
        // The first star opens the optional, the second the pointer: to clear a triage a caller
        // passes nullopt, not a null pointer.
        element["triage"] = **triage;
      } else {
        element.erase("triage");
      }
    }
  }
  replaceView(std::move(copy));
  notify();
}

// The candidate and the state come by value because they are still needed after the co_await, when
// a reference might outlive what it names.
QCoro::Task<> DiscoverController::sendTriage(Candidate candidate, QString state,
                                             std::optional<qint64> folderId, bool dismissing) {
  const OwnerGuard guard(this);
  const QString workId = candidate.workId();
  auto answer = co_await awaitLogged(guard, _api.discover.setTriage(_projectId, workId, state, folderId));
  // No outcome means the guard no longer holds, so no member may be touched.
  if (!answer) co_return;
  if (!answer->ok()) {
    // The message is set and announced first, because the rethrow below leaves the coroutine.
    _error = apiErrorMessage(answer->error());
    notify();
    answer->rethrowIfFailed();
  }
  // A dismissed selection gives way to the first candidate of the list; the
  // patch tells of both at once.
  if (dismissing && _selectedId == workId) _selectedId.reset();
  const std::optional<DiscoverTriage>& triage = answer->value();
  // The service may answer without a triage; that becomes nullopt, which erases the key from the
  // candidate.
  patchCandidate(workId, triage ? std::optional(triage->raw()) : std::nullopt);
}

QCoro::Task<> DiscoverController::toggleShortlist(Candidate candidate) {
  const QString state =
      discoverIsShortlisted(candidate) ? QStringLiteral("none") : QStringLiteral("shortlisted");
  // Worked out before the next line moves the candidate away.
  const std::optional<qint64> folder = folderFor(candidate);
  co_await sendTriage(std::move(candidate), state, folder, false);
}

// Only the way into "dismissed" gives up the selection; going back to "none" passes false and
// leaves it alone. No folder is sent either way.
QCoro::Task<> DiscoverController::toggleDismiss(Candidate candidate) {
  const bool dismissing = !discoverIsDismissed(candidate);
  const QString state = dismissing ? QStringLiteral("dismissed") : QStringLiteral("none");
  co_await sendTriage(std::move(candidate), state, std::nullopt, dismissing);
}

// Unlike sendTriage it leaves _error and the selection alone and lets a failure reach the caller.
// It needs only the id, so an undo can use it without a Candidate at hand.
QCoro::Task<> DiscoverController::restoreTriage(QString workId, QString state) {
  const OwnerGuard guard(this);
  auto answer = co_await awaitFor(guard, _api.discover.setTriage(_projectId, workId, state, std::nullopt));
  if (!answer) co_return;
  answer->rethrowIfFailed();
  const std::optional<DiscoverTriage>& triage = answer->value();
  patchCandidate(workId, triage ? std::optional(triage->raw()) : std::nullopt);
}

QCoro::Task<> DiscoverController::putBack(Candidate candidate) {
  co_await restoreTriage(candidate.workId(), QStringLiteral("none"));
}

// The user's pick wins over the suggestion: with 7 picked and 3 suggested the answer is 7. With
// neither it is nullopt, which folderNameFor words as "the library".
std::optional<qint64> DiscoverController::folderFor(const Candidate& candidate) const {
  if (const auto picked = _folderPicks.constFind(candidate.workId()); picked != _folderPicks.cend()) {
    return *picked;
  }
  if (const auto suggested = candidate.suggestedFolder()) return suggested->id;
  return std::nullopt;
}

QString DiscoverController::folderNameFor(const Candidate& candidate) const {
  const auto folder = folderFor(candidate);
  if (!folder || !_view) return QStringLiteral("the library");
  // The options carry their ids as text, so folder 12 is looked up as "12".
  const QString id = QString::number(*folder);
  for (const DiscoverPickOption& option : _view->folders()) {
    if (option.id() == id) return option.name();
  }
  return QStringLiteral("the library");
}

// Sends nothing: the pick is kept under the workId and goes out with the next shortlist or add. A
// second pick for the same work replaces the first.
void DiscoverController::pickFolder(const Candidate& candidate, qint64 folderId) {
  _folderPicks.insert(candidate.workId(), folderId);
  notify();
}

QCoro::Task<DiscoverAddResult> DiscoverController::addOne(Candidate candidate, bool referenceOnly) {
  const OwnerGuard guard(this);
  const QString workId = candidate.workId();
  const std::optional<qint64> folder = folderFor(candidate);
  _adding = true;
  notify();
  auto answer = co_await awaitFor(guard, _api.discover.addWork(_projectId, workId, folder, referenceOnly));
  // The task owes its caller a result, so a lost owner ends in an exception here, where the
  // methods without a result just return.
  if (!answer) throw std::logic_error("The Discover controller is gone.");
  // A failure is held back instead of thrown at once, so that _adding is lowered and announced
  // before the caller hears of it.
  std::exception_ptr failure = answer->error();
  if (!failure) {
    try {
      recordAdded(workId, answer->value());
    } catch (...) {
      // An answer without its triage cannot be shown.
      failure = std::current_exception();
    }
  }
  _adding = false;
  notify();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*answer).value();
}

void DiscoverController::recordAdded(const QString& workId, const DiscoverAddResult& result) {
  if (_disposed) return;
  // Read before anything changes: if this throws, the list and the count stay as they were, and
  // addOne passes the exception on.
  const DiscoverTriage triage = result.triage();
  patchCandidate(workId, triage.raw());
  // A duplicate gets its triage in the list but does not count as added.
  if (!result.duplicateReason()) ++_addedCount;
  notify();
  startDetached(refresh());
}

// The paper goes first and the triage second, so a failed delete throws while the candidate still
// shows as added.
QCoro::Task<> DiscoverController::undoReferenceOnly(QString workId, qint64 paperId) {
  const OwnerGuard guard(this);
  auto deleted = co_await awaitFor(guard, _api.library.deletePaper(paperId));
  if (!deleted) co_return;
  deleted->rethrowIfFailed();
  co_await restoreTriage(workId, QStringLiteral("none"));
  // restoreTriage returns quietly when the owner has gone, so the guard is asked again before the
  // count is touched.
  if (!guard) co_return;
  if (_addedCount > 0) --_addedCount;
  notify();
  startDetached(refresh());
}

QCoro::Task<DiscoverAddAllResult> DiscoverController::addAll(QList<Candidate> candidates) {
  const OwnerGuard guard(this);
  _adding = true;
  notify();
  QList<DiscoverAddItem> items;
  items.reserve(candidates.size());
  for (const Candidate& candidate : candidates)
    items.append(DiscoverAddItem{candidate.workId(), folderFor(candidate)});
  auto answer = co_await awaitFor(guard, _api.discover.addAll(_projectId, items));
  if (!answer) throw std::logic_error("The Discover controller is gone.");
  std::exception_ptr failure = answer->error();
  if (!failure) {
    try {
      // Counted apart and put into _addedCount only when the whole answer has been read. Three
      // results, one of them with a duplicateReason, raise it by 2; an exception on the way leaves
      // it unchanged and skips the refresh.
      qint64 added = 0;
      for (const DiscoverAddResult& result : answer->value().added()) {
        const DiscoverTriage triage = result.triage();
        patchCandidate(result.workId(), triage.raw());
        if (!result.duplicateReason()) ++added;
      }
      _addedCount += added;
      startDetached(refresh());
    } catch (...) {
      // The patches before the unreadable element stay.
      failure = std::current_exception();
    }
  }
  _adding = false;
  notify();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*answer).value();
}

QCoro::Task<> DiscoverController::toggleDigest(QStringList sources) {
  if (!_view) co_return;
  const OwnerGuard guard(this, _seedGeneration);
  const bool on = !_view->digest();
  _savingDigest = true;
  notify();
  const DiscoverSeed seed = _seed;
  auto answer = co_await awaitFor(guard, _api.discover.setDigest(_projectId, seed, on, sources));
  // Only the loss of the object ends the method here. With an empty answer and a living object it
  // goes on, because _savingDigest must still be lowered.
  if (!guard.alive()) co_return;
  if (answer && answer->ok() && _view) {
    Json copy = *_view->raw();
    // The view takes the value the service answered, not the one that was asked for.
    copy["digest"] = answer->value();
    replaceView(std::move(copy));
  }
  _savingDigest = false;
  notify();
  // Last, so that a failure leaves no saving flag behind.
  if (answer) answer->rethrowIfFailed();
}

}  // namespace quorvel
