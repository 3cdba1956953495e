/*
 * Carries out what the user does with papers of the library and reports results in toasts. The
 * coroutines that change papers await the controller under an OwnerGuard and stop on an empty
 * result; where an action can be taken back, the toast's Undo button starts the matching undo
 * coroutine. deleteDialog and moveDialog ask the host first, run the plain action and then clear
 * the picks. The citing, asking and comparing calls hand ids over to the host. process keeps
 * running papers in _processing and checks processAllowed both before and after its confirmation.
 */
#include "features/library/library_paper_actions.h"

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "features/library/library_citation.h"
#include "features/library/library_controller.h"
#include "features/library/library_selection.h"
#include "features/library/paper_state.h"
#include "models/ask_scope.h"
#include "models/credits.h"
#include "services/local_error_log.h"
#include "state/project_session.h"
#include "state/toasts.h"

namespace quorvel {

namespace {

const QString kUndoLead = QStringLiteral("Couldn’t undo that.");

QString countedPapers(qint64 n) {
  return n == 1 ? QStringLiteral("1 paper") : QString::number(n) + QStringLiteral(" papers");
}

}  // namespace

// With 3 done, none failed and the verb "Deleted" this gives "Deleted 3 papers"; with 2 done and 1
// failed, "Deleted 2 of 3 papers". An empty verb adds no leading space, for callers that put their
// own words in front.
QString libraryOutcome(qint64 done, qint64 failed, const QString& verb) {
  const QString lead = verb.isEmpty() ? QString() : verb + u' ';
  if (failed == 0) return lead + countedPapers(done);
  return lead + QString::number(done) + QStringLiteral(" of ") + QString::number(done + failed) +
         QStringLiteral(" papers");
}

QString processConfirmText(const QString& title, qint64 cost, const QString& payer) {
  return QStringLiteral("Run the unfinished processing stages for “") + title +
         QStringLiteral("”, using up to ") + formatCredits(cost) + QStringLiteral(" credits from ") + payer +
         QStringLiteral(". Stages already charged this cycle may rerun free.");
}

QString processShortfallText(qint64 cost, qint64 available) {
  return QStringLiteral("Processing this paper needs ") + formatCredits(cost) +
         QStringLiteral(" credits and there are ") + formatCredits(available) + QStringLiteral(" available.");
}

LibraryPaperActions::LibraryPaperActions(LibraryPaperActionsDeps deps, QObject* parent)
    : ChangeNotifier(parent), _deps(std::move(deps)) {}

LibraryPaperActions::~LibraryPaperActions() = default;

// Stops process from starting and silences its last notification. The object itself lives on, so
// coroutines waiting under their guard carry on.
void LibraryPaperActions::dispose() { _disposed = true; }

// lead names what failed when the error's message alone would not, as in an undo; empty, it leaves
// the message alone.
void LibraryPaperActions::fail(const std::exception_ptr& error, const QString& lead) {
  const QString message = apiErrorMessage(error);
  _deps.toasts.error(lead.isEmpty() ? message : lead + u' ' + message);
}

std::optional<Paper> LibraryPaperActions::loadedPaper(qint64 id) const {
  for (const Paper& paper : _deps.library.papers()) {
    if (paper.id() == id) return paper;
  }
  return std::nullopt;
}

// ---- Delete, restore, archive ----------------------------------------------------------

QCoro::Task<> LibraryPaperActions::remove(QList<qint64> ids) {
  if (ids.isEmpty()) co_return;
  const OwnerGuard guard(this);
  // Three layers, in this order: an empty outcome means the actions are gone and no member may be
  // used, a failed one means the call as a whole went wrong, and a good one may still list papers
  // that failed.
  auto outcome = co_await awaitFor(guard, _deps.library.deletePapers(ids));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    fail(outcome->error());
    co_return;
  }
  const BulkResult& result = outcome->value();
  QSet<qint64> failed;
  for (const BulkFailure& failure : result.failed) failed.insert(failure.id);
  QList<qint64> deleted;
  // Undo may restore only what this call deleted. Of 4, 5 and 6 with 5 failed, 4 and 6 are kept,
  // and with nothing left the toast has no Undo.
  for (qint64 id : ids) {
    if (!failed.contains(id)) deleted.append(id);
  }
  const QString text = libraryOutcome(result.done, result.failed.size(), QStringLiteral("Deleted"));
  if (deleted.isEmpty()) {
    _deps.toasts.show(text);
    co_return;
  }
  ToastController::Options options;
  options.actionLabel = QStringLiteral("Undo");
  // The toast can outlast the actions: guardCallback ties the click to this object, and the ids
  // are copied into the closure.
  options.onAction = guardCallback(this, [this, deleted] { startDetached(undoRestore(deleted)); });
  _deps.toasts.show(text, options);
}

QCoro::Task<> LibraryPaperActions::undoRestore(QList<qint64> ids) {
  const OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _deps.library.restorePapers(ids));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    fail(outcome->error(), kUndoLead);
    co_return;
  }
  // Silence means every paper came back; anything else is counted.
  if (!outcome->value().failed.isEmpty()) {
    _deps.toasts.show(
        libraryOutcome(outcome->value().done, outcome->value().failed.size(), QStringLiteral("Restored")));
  }
}

QCoro::Task<> LibraryPaperActions::deleteDialog(QList<Paper> papers) {
  if (papers.isEmpty()) co_return;
  const OwnerGuard guard(this);
  QStringList titles;
  QList<qint64> ids;
  for (const Paper& paper : papers) {
    titles << paper.title();
    ids << paper.id();
  }
  auto confirmed = co_await awaitFor(guard, _deps.host.confirmDelete(titles));
  if (!confirmed || !confirmed->ok() || !confirmed->value()) co_return;
  // remove shows its own toast, so nothing is reported here; waiting for it keeps the picks until
  // the deletion has ended.
  auto removed = co_await awaitFor(guard, remove(ids));
  if (!removed) co_return;
  _deps.selection.clear();
}

QCoro::Task<> LibraryPaperActions::restore(QList<qint64> ids) {
  if (ids.isEmpty()) co_return;
  const OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _deps.library.restorePapers(ids));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    fail(outcome->error());
    co_return;
  }
  // Counted from what the service restored, never from what was asked for.
  _deps.toasts.show(
      libraryOutcome(outcome->value().done, outcome->value().failed.size(), QStringLiteral("Restored")));
}

QCoro::Task<> LibraryPaperActions::setArchived(QList<qint64> ids, bool archived) {
  if (ids.isEmpty()) co_return;
  const OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _deps.library.setArchived(ids, archived));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    fail(outcome->error());
    co_return;
  }
  // Several papers get a count and no Undo; a single one gets the plain words with Undo.
  if (ids.size() > 1) {
    _deps.toasts.show(libraryOutcome(outcome->value().done, outcome->value().failed.size(),
                                     archived ? QStringLiteral("Archived") : QStringLiteral("Unarchived")));
    co_return;
  }
  ToastController::Options options;
  options.actionLabel = QStringLiteral("Undo");
  options.onAction =
      guardCallback(this, [this, ids, archived] { startDetached(undoArchive(ids, !archived)); });
  _deps.toasts.show(archived ? QStringLiteral("Archived") : QStringLiteral("Back in the library"), options);
}

QCoro::Task<> LibraryPaperActions::undoArchive(QList<qint64> ids, bool archived) {
  const OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _deps.library.setArchived(ids, archived));
  if (outcome && !outcome->ok()) fail(outcome->error(), kUndoLead);
}

// ---- Move ------------------------------------------------------------------------------

QCoro::Task<> LibraryPaperActions::move(QList<qint64> ids, std::optional<qint64> folderId) {
  if (ids.isEmpty()) co_return;
  const OwnerGuard guard(this);
  // An empty folderId means out of all folders. The node is copied because its pointer belongs to
  // the controller and need not outlive the awaits below.
  std::optional<FolderNode> target;
  if (folderId) {
    if (const FolderNode* node = _deps.library.folder(*folderId)) target = *node;
  }
  // Only a loaded paper has known folders to go back to. A single id that is not loaded takes the
  // bulk road below, without Undo.
  const std::optional<Paper> single = ids.size() == 1 ? loadedPaper(ids.first()) : std::nullopt;
  if (single) {
    // Read before the call replaces the folders. A paper in 3 and 7 moved to 10 is set to 10
    // alone, and Undo sets 3 and 7 again.
    const QList<qint64> before = single->folderIds();
    QList<qint64> folders;
    if (folderId) folders.append(*folderId);
    // The road the controller takes is chosen by the connection at the call:
    // an offline move is queued and has nothing to undo.
    const bool online = _deps.library.online();
    auto outcome = co_await awaitFor(guard, _deps.library.setPaperFolders(*single, folders));
    if (!outcome) co_return;
    if (!outcome->ok()) {
      fail(outcome->error());
      co_return;
    }
    const QString text =
        target ? QStringLiteral("Moved to ") + target->name() : QStringLiteral("Removed from its folders");
    if (!online) {
      _deps.toasts.show(text);
      co_return;
    }
    ToastController::Options options;
    options.actionLabel = QStringLiteral("Undo");
    // Kept for undoMove: a paper moved out of the folder on screen may no longer be in the loaded
    // list when Undo is clicked.
    const Paper returned = outcome->value();
    const qint64 id = single->id();
    options.onAction =
        guardCallback(this, [this, id, before, returned] { startDetached(undoMove(id, before, returned)); });
    _deps.toasts.show(text, options);
    co_return;
  }
  auto outcome = co_await awaitFor(guard, _deps.library.moveTo(ids, folderId));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    fail(outcome->error());
    co_return;
  }
  QString text =
      libraryOutcome(outcome->value().done, outcome->value().failed.size(), QStringLiteral("Moved"));
  if (target) text += QStringLiteral(" to ") + target->name();
  _deps.toasts.show(text);
}

QCoro::Task<> LibraryPaperActions::undoMove(qint64 paperId, QList<qint64> folders, Paper fallback) {
  const OwnerGuard guard(this);
  // The list's copy comes first, as it may have changed since the move; the one the move returned
  // stands in when the list no longer holds it.
  const Paper paper = loadedPaper(paperId).value_or(fallback);
  auto outcome = co_await awaitFor(guard, _deps.library.setPaperFolders(paper, folders));
  if (outcome && !outcome->ok()) fail(outcome->error(), kUndoLead);
}

QCoro::Task<> LibraryPaperActions::moveDialog(QList<qint64> ids) {
  if (ids.isEmpty()) co_return;
  const OwnerGuard guard(this);
  auto choice = co_await awaitFor(guard, _deps.host.chooseFolder(ids.size(), _deps.library.rows()));
  // Two kinds of empty: no choice at all means the dialog was dismissed, while a choice with an
  // empty folderId is a real one and takes the papers out of their folders.
  if (!choice || !choice->ok() || !choice->value()) co_return;
  const std::optional<qint64> folderId = choice->value()->folderId;
  auto moved = co_await awaitFor(guard, move(ids, folderId));
  if (!moved) co_return;
  _deps.selection.clear();
}

// ---- Star, read state, tags ------------------------------------------------------------

QCoro::Task<> LibraryPaperActions::toggleStar(Paper paper) {
  const OwnerGuard guard(this);
  // Read before the call, so a failure names the direction that was tried.
  const bool starred = paper.isStarred();
  auto outcome = co_await awaitFor(guard, _deps.library.toggleStar(paper));
  if (outcome && !outcome->ok()) {
    fail(outcome->error(), starred ? QStringLiteral("Couldn’t unstar that paper.")
                                   : QStringLiteral("Couldn’t star that paper."));
  }
}

QCoro::Task<> LibraryPaperActions::setRead(QList<qint64> ids, QString state) {
  if (ids.isEmpty()) co_return;
  const OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _deps.library.setRead(ids, state));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    fail(outcome->error());
    co_return;
  }
  const QString words =
      state == u"read" ? QStringLiteral("Marked as read") : QStringLiteral("Marked as unread");
  if (ids.size() == 1) {
    _deps.toasts.show(words);
  } else {
    _deps.toasts.show(libraryOutcome(outcome->value().done, outcome->value().failed.size(), words));
  }
}

QCoro::Task<> LibraryPaperActions::toggleRead(Paper paper) {
  const QList<qint64> ids{paper.id()};
  const QString state = paperRead(paper) ? QStringLiteral("unread") : QStringLiteral("read");
  co_await setRead(ids, state);
}

QCoro::Task<> LibraryPaperActions::tag(QList<qint64> ids, QString name) {
  // Trimmed before the check, so a name of blanks counts as empty and is not sent.
  name = name.trimmed();
  if (name.isEmpty() || ids.isEmpty()) co_return;
  const OwnerGuard guard(this);
  // Only a single loaded paper can be tagged offline (its write is queued);
  // the bulk action needs the service. The flag is read before the call,
  // since that is what chose the road.
  const bool queues = !_deps.library.online() && ids.size() == 1 && loadedPaper(ids.first()).has_value();
  auto outcome = co_await awaitFor(guard, _deps.library.tagPapers(ids, name));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    fail(outcome->error());
    co_return;
  }
  // A queued change has not reached the service, so it is announced as waiting and not as done.
  if (queues) {
    _deps.toasts.show(QStringLiteral("Queued 1 tag change for sync"));
    co_return;
  }
  // The empty verb lets "Tagged" and the name frame the count: "Tagged 2 of 3 papers “graphs”". A
  // single paper tagged online gets no toast.
  if (ids.size() > 1) {
    _deps.toasts.show(QStringLiteral("Tagged ") +
                      libraryOutcome(outcome->value().done, outcome->value().failed.size(), QString()) +
                      QStringLiteral(" “") + name + QStringLiteral("”"));
  }
}

QCoro::Task<> LibraryPaperActions::tagDialog(QList<qint64> ids) {
  if (ids.isEmpty()) co_return;
  const OwnerGuard guard(this);
  auto name = co_await awaitFor(guard, _deps.host.chooseTag(ids.size(), _deps.library.counts().tags));
  if (!name || !name->ok() || !name->value()) co_return;
  const QString picked = *name->value();
  co_await tag(ids, picked);
}

// ---- References and hand-offs ----------------------------------------------------------

QCoro::Task<> LibraryPaperActions::copyReferences(QList<qint64> ids) {
  CopyReferencesScope scope;
  scope.paperIds = ids;
  // Copied into the coroutine frame, so the references are built for the project at the call even
  // if the session changes meanwhile.
  const std::optional<Project> project = _deps.session.project();
  const QString projectId = _deps.session.projectId();
  co_await copyLibraryReferences(_deps.api, _deps.toasts, _deps.copyText, project, projectId, scope);
}

void LibraryPaperActions::cite(const QList<qint64>& ids, std::optional<QString> title) {
  if (ids.isEmpty()) return;
  if (ids.size() > 1) {
    exportPapers(ids);
    return;
  }
  // A title the caller gave wins; a paper that is not loaded goes to the host without one.
  if (!title) {
    if (const auto paper = loadedPaper(ids.first())) title = paper->title();
  }
  // Fields are filled by position: kind, paper ids, folder id, folder name, title. The calls below
  // rely on the same order.
  _deps.host.openCiteExport({LibraryPaperActionsHost::CiteRequest::paper, ids, {}, {}, title});
}

void LibraryPaperActions::exportPapers(const QList<qint64>& ids) {
  if (ids.isEmpty()) return;
  _deps.host.openCiteExport({LibraryPaperActionsHost::CiteRequest::selection, ids, {}, {}, {}});
}

void LibraryPaperActions::exportFolder(qint64 folderId, const QString& name) {
  _deps.host.openCiteExport({LibraryPaperActionsHost::CiteRequest::folder, {}, folderId, name, {}});
}

void LibraryPaperActions::exportProject() {
  _deps.host.openCiteExport({LibraryPaperActionsHost::CiteRequest::project, {}, {}, {}, {}});
}

void LibraryPaperActions::ask(const QList<qint64>& ids) {
  if (ids.isEmpty()) return;
  const AskScope scope = ids.size() == 1 ? AskScope::paper(ids.first()) : AskScope::papers(ids);
  _deps.host.openAsk(_deps.session.projectId(), scope);
}

void LibraryPaperActions::askAboutFolder(qint64 folderId) {
  const AskScope scope = AskScope::folder(folderId, _deps.library.showChildPapers());
  _deps.host.openAsk(_deps.session.projectId(), scope);
}

void LibraryPaperActions::compare(const QList<qint64>& ids) {
  // Accepts 2 to 20 papers. Outside that range nothing happens and selection mode stays on, as
  // leave comes after the check.
  if (ids.size() < 2 || ids.size() > 20) return;
  _deps.selection.leave();
  _deps.host.openComparison(_deps.session.projectId(), ids);
}

void LibraryPaperActions::findSimilar(qint64 paperId) {
  _deps.host.openSimilar(_deps.session.projectId(), paperId);
}

// ---- Processing ------------------------------------------------------------------------

bool LibraryPaperActions::processAllowed() const {
  const auto& project = _deps.session.project();
  // The project is tested for presence before it is used, and process counts on this check when it
  // reads project->role().
  return !_disposed && _deps.library.online() && project && !project->isArchived() &&
         project->can(QStringLiteral("credits.spend"));
}

QCoro::Task<> LibraryPaperActions::process(Paper paper, qint64 cost) {
  // One run for each paper: a second call while the first waits in its dialog ends here.
  if (_disposed || _processing.contains(paper.id())) co_return;
  const OwnerGuard guard(this);
  const qint64 id = paper.id();
  _processing.insert(id);
  notifyListeners();
  // Whatever happens below, the paper leaves the processing set.
  struct Done {
    QPointer<LibraryPaperActions> self;
    qint64 id;
    ~Done() {
      // The coroutine may end, and this run, after the actions are gone.
      if (!self) return;
      self->_processing.remove(id);
      if (!self->_disposed) self->notifyListeners();
    }
  } done{QPointer<LibraryPaperActions>(this), id};

  // Placed after done is declared, so that a refusal also takes the paper out of _processing.
  if (!processAllowed()) co_return;
  const auto& balance = _deps.session.balance();
  // Only a known balance of the user's own is compared; another payer's is not. A cost of 12
  // against 12 passes, against 8 it stops here.
  if (balance && balance->isOwn && cost > balance->balance) {
    _deps.toasts.error(processShortfallText(cost, balance->balance));
    co_return;
  }
  const std::optional<Project> project = _deps.session.project();
  QString payer = QStringLiteral("your credits");
  if (project->role() != u"owner") {
    // The last use of balance, a reference into the session that may have changed after the await
    // below. An absent or empty name gives "the owner’s credits".
    QString name = balance && balance->payerName ? *balance->payerName : QString();
    if (name.isEmpty()) name = QStringLiteral("the owner");
    payer = name + QStringLiteral("’s credits");
  }
  auto confirmed = co_await awaitFor(
      guard, _deps.host.confirmProcess(processConfirmText(paper.title(), cost, payer), cost));
  if (!confirmed || !confirmed->ok() || !confirmed->value()) co_return;
  // The connection, the project or the rights may have changed while the dialog was open.
  if (!processAllowed()) co_return;
  auto sent = co_await awaitFor(guard, _deps.library.requestProcessing(id));
  if (!sent) co_return;
  if (sent->ok()) {
    _deps.toasts.show(QStringLiteral("Processing “") + paper.title() + QStringLiteral("”"));
    startDetached(_deps.library.load());
  } else {
    fail(sent->error());
  }
  // Runs after success and failure alike, once a request has been sent.
  startDetached(_deps.session.refreshBalance());
}

}  // namespace quorvel

#include "moc_library_paper_actions.cpp"
