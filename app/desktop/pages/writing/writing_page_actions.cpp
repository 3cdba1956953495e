/*
 * Carries out what the user starts on the writing page by asking the WritingController for the
 * work and answering with toasts, dialogs or a new route. The usual shape of an operation is to
 * test the controller, take an OwnerGuard, await the call as an outcome, and go on only if the
 * guard holds and the page is still shown, because either may end during the wait. Another writing
 * is shown by changing the route through the navigator, while files inside the open writing go to
 * the controller directly. Two pairs of flags outlive a single call: one for the citation picker,
 * open or asked for, and one for draft recovery, offered or showing.
 */
#include "desktop/pages/writing/writing_page_actions.h"

#include <QDateTime>
#include <QLineEdit>
#include <QTimer>

#include "data/api_exception.h"
#include "data/app_config.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/writing/writing_checkpoint_dialog.h"
#include "desktop/pages/writing/writing_conflict_dialog.h"
#include "desktop/pages/writing/writing_dialogs.h"
#include "desktop/pages/writing/writing_history_dialog.h"
#include "desktop/pages/writing/writing_page.h"
#include "desktop/pages/writing/writing_prompts.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/text_prompt.h"
#include "features/writing/source_syntax.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_files.h"
#include "features/writing/writing_tree.h"
#include "features/writing/writing_view.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Thrown by duplicateWriting() when the save before the copy reports failure without an exception
// of its own.
const QString kEditsNotSaved =
    QStringLiteral("Your latest edits could not be saved. Try again once saving has recovered.");

}  // namespace

// ---- shared steps ---------------------------------------------------------------------------

WritingPageActions::WritingPageActions(WritingPage& page, DesktopServices& services, ProjectSession& session,
                                       WritingController& writing, WritingView& view)
    : _page(page),
      _services(services),
      _session(&session),
      _writing(&writing),
      _view(&view),
      _projectId(session.projectId()) {}

// Starts work nobody waits for and turns its failure into an error toast. The lambda has no
// captures and takes the pointer and the task as parameters, since parameters live in the
// coroutine's frame while captures would go with the temporary lambda. The work may outlast this
// object, so the pointer is tested before the page is reached through it.
void WritingPageActions::run(QCoro::Task<> action) {
  startDetached([](QPointer<WritingPageActions> actions, QCoro::Task<> work) -> QCoro::Task<> {
    const Outcome<> outcome = co_await capture(std::move(work));
    if (!outcome.ok() && actions && actions->_page.shown())
      actions->_services.toasts().error(apiErrorMessage(outcome.error()));
  }(QPointer<WritingPageActions>(this), std::move(action)));
}

// Shows one error toast for each message, in order. An empty list shows nothing, so callers pass
// their list of failures on without testing it.
void WritingPageActions::reportAll(const QStringList& messages) {
  for (const QString& message : messages) {
    ToastController::Options options;
    options.danger = true;
    options.duration = ToastController::errorDuration;
    _services.toasts().show(message, options);
  }
}

// Uses the page's confirm function when one is set, otherwise the application's dialog. The button
// of that dialog reads "Delete", so this helper fits deletions and not confirmations in general.
QCoro::Task<bool> WritingPageActions::ask(QString title, QString body) {
  if (_page.confirm) co_return co_await _page.confirm(std::move(title), std::move(body));
  co_return co_await confirmDialog(&_page, std::move(title), std::move(body), QStringLiteral("Delete"), true);
}

// Offers bytes for saving under a suggested name. Empty bytes are refused before the save dialog
// opens, with emptyMessage if the caller has a better explanation than the general one.
QCoro::Task<> WritingPageActions::saveBytes(QByteArray bytes, QString name,
                                            std::optional<QString> emptyMessage) {
  OwnerGuard guard(this);
  if (bytes.isEmpty()) {
    _services.toasts().error(
        emptyMessage.value_or(QStringLiteral("The download came back empty. Try again.")));
    co_return;
  }
  // The extension is what follows the last dot: "paper.pdf" gives "pdf" and "data.tar.gz" gives
  // "gz". Without a dot lastIndexOf returns -1 and the list stays empty.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QStringList extensions = dot >= 0 ? QStringList{name.mid(dot + 1)} : QStringList{};
  std::optional<QString> path;
  if (_page.saveFile) {
    path = co_await _page.saveFile(name, std::move(bytes), extensions);
  } else {
    path = co_await _services.saveFile(name, std::move(bytes), extensions);
  }
  // No path means nothing was saved, for example after a cancelled dialog, and that ends without a
  // toast.
  if (!guard || !_page.shown() || !path) co_return;
  // The path is split at both kinds of slash and its last part is shown, so "/home/docs/paper.pdf"
  // reads "Saved paper.pdf" on any platform.
  _services.toasts().show(QStringLiteral("Saved ") +
                          path->section(QRegularExpression(QStringLiteral("[/\\\\]")), -1));
}

// ---- compile and cite -----------------------------------------------------------------------

void WritingPageActions::compile() {
  // A second request while a compile is running is dropped, not queued. The preview is asked for
  // before the compile starts, so the user need not wait for the end of it to see the pane.
  if (!_writing || !_writing->canCompile() || _writing->compiling()) return;
  _page.showPreview();
  startDetached(_writing->compileNow());
}

void WritingPageActions::openCite() {
  // The controller is used below without a test of its own, so canCite() has to be false whenever
  // there is no controller.
  if (!_page.canCite()) return;
  _citeOpen = true;
  // The picker starts from a search with an empty query, which gives it something to list before
  // the user types.
  _writing->searchCitations(QString(), true);
  _page.scheduleUpdate();
}

void WritingPageActions::requestCite() {
  // Opens the picker now if the page can cite, otherwise leaves a request that followCite()
  // fulfils. The request is a single flag, so asking several times still opens the picker once.
  if (_page.canCite())
    openCite();
  else
    _citeRequested = true;
}

void WritingPageActions::followCite() {
  // Meant to be called again as the page's state moves: the request stays set until citing becomes
  // possible.
  if (!_citeRequested || !_page.canCite()) return;
  // Cleared before the job is queued, so another call before the job runs does not queue a second
  // one. openCite() tests canCite() again, as the state may have changed by then.
  _citeRequested = false;
  _page.later(guardCallback(this, [this] { openCite(); }));
}

void WritingPageActions::closeCite() {
  // Doing nothing when the picker is closed matters to callers such as openFileAt(), which call
  // this every time: the focus moves to the editor only if a picker was really open.
  if (!_citeOpen) return;
  _citeOpen = false;
  _page.handle().focus();
  _page.scheduleUpdate();
}

// Closes the picker at once and then waits for the citation's text, so a slow answer does not
// leave the picker standing. Unlike closeCite() this does not move the focus itself.
QCoro::Task<> WritingPageActions::pickCitation(CiteCandidate candidate) {
  OwnerGuard guard(this);
  _citeOpen = false;
  _page.scheduleUpdate();
  if (!_writing) co_return;
  // Read before the wait, so the way of inserting matches the format the text was asked for: a
  // plain writing takes HTML, the other formats take source text at the cursor.
  const bool plain = _writing->format() == WritingFormat::plain;
  const auto outcome = co_await awaitFor(guard, _writing->citationText(std::move(candidate)));
  if (!outcome || !_page.shown()) co_return;
  if (!outcome->ok()) {
    _services.toasts().error(apiErrorMessage(outcome->error()));
    co_return;
  }
  const std::optional<QString>& text = outcome->value();
  // A missing text and an editor that refuses the insertion count alike as not placed, and both
  // lead to the message below.
  const bool placed =
      text && (plain ? _page.handle().insertHtml(*text) : _page.handle().insertAtCursor(*text));
  if (!placed) _services.toasts().error(QStringLiteral("The citation could not be inserted here."));
}

void WritingPageActions::comment() {
  if (!_writing) return;
  const QString name = QStringLiteral("Member");
  // The prefix depends on the writing's format and carries the name and the current local time. If
  // there is none for the format, the editor is not touched and the toast explains why.
  const auto prefix = commentPrefix(_writing->format(), name, QDateTime::currentDateTime());
  if (!prefix || !_page.handle().insertLineAbove(*prefix))
    _services.toasts().show(QStringLiteral("Comments go into an editable LaTeX or Typst file."));
}

// ---- opening --------------------------------------------------------------------------------

QCoro::Task<> WritingPageActions::openFile(WritingFileNode node, std::optional<int> line) {
  co_await openFileAt(std::move(node), line);
}

// Saves the live file, opens the node and then jumps to the line if one was given. The order is
// essential: each step starts only after the one before it succeeded.
QCoro::Task<> WritingPageActions::openFileAt(WritingFileNode node, std::optional<int> line) {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  closeCite();
  // Both steps use this one pointer, and it is tested after each wait because the controller may
  // be destroyed in between.
  const QPointer<WritingController> writing = _writing;
  // The live file is stored before another one opens.
  const auto saved = co_await awaitFor(guard, writing->saveNow());
  if (!saved || !_page.shown() || !writing) co_return;
  // A failed save ends the whole action, so the current file stays open and its unsaved edits are
  // not left behind by the switch.
  if (!saved->ok()) {
    _services.toasts().show(apiErrorMessage(saved->error()));
    co_return;
  }
  const auto opened = co_await awaitFor(guard, writing->openFile(node.id()));
  if (!opened || !_page.shown() || !writing) co_return;
  if (!opened->ok()) {
    _services.toasts().show(apiErrorMessage(opened->error()));
    co_return;
  }
  // Detached, so the jump below does not wait for the suggestions of the new file.
  startDetached(writing->assistant().refreshSuggestions());
  // The jump is left to later(), which runs it after the current event and only while the page is
  // shown.
  if (line) {
    const int target = *line;
    _page.later([this, target] { _page.handle().goToLine(target); });
  }
}

// Goes to the place a compile message points at. A message whose file is not in the writing's list
// is ignored.
void WritingPageActions::openDiagnostic(const CompileDiagnostic& diagnostic) {
  if (!_writing || !_writing->detail()) return;
  const auto file = _writing->detail()->file(diagnostic.fileId());
  if (!file) return;
  // The full preview is left first, since the jump is of no use while the editor is not in view.
  if (_view && _view->previewFull()) _page.setPanes({.previewFull = false});
  const int line = int(diagnostic.line().value_or(1));
  if (file->id() == _writing->openFileId())
    _page.handle().goToLine(line);
  else
    startDetached(openFile(*file, line));
}

// Jumps within the open file directly and opens another file through openFile(), which saves
// first. A jump in the same file therefore causes no save and no reload.
void WritingPageActions::openSection(const OutlineSection& section) {
  if (!_writing || !_writing->detail()) return;
  const auto file = _writing->detail()->file(section.fileId());
  if (!file) return;
  const int line = int(std::max<qint64>(1, section.line()));
  if (file->id() == _writing->openFileId())
    _page.handle().goToLine(line);
  else
    startDetached(openFile(*file, line));
}

// Changes the route and leaves the controller alone. The writing that is already open is skipped,
// so choosing it again does not navigate.
void WritingPageActions::openWriting(const QString& id) {
  const auto current = _page.route();
  if (!current || !_writing) return;
  if (_writing->detail() && _writing->detail()->id() == id) return;
  _services.navigator().go(WorkspaceRoute{_projectId, WorkspaceMode::writing, id, std::nullopt});
}

void WritingPageActions::openPaper(qint64 paperId, std::optional<int> page) {
  if (!_page.route()) return;
  _services.navigator().go(ReaderRoute{_projectId, paperId, page, std::nullopt, std::nullopt});
}

void WritingPageActions::openLibrary() {
  if (!_page.route()) return;
  _services.navigator().go(WorkspaceRoute::library(_projectId));
}

void WritingPageActions::findSource() {
  if (!_page.route()) return;
  _services.navigator().mode(WorkspaceMode::discover);
}

void WritingPageActions::editInBrowser() {
  if (!_writing || !_writing->detail()) return;
  const AppConfig& config = _services.app().config();
  const QString web = config.webBaseUrl();
  // The desktop opens only http and https addresses in the browser.
  const QUrl address = webWritingUri(QUrl(web), _writing->openFileId(), _projectId, _writing->detail()->id());
  // QUrl gives the scheme in lower case, so an address written with "HTTPS" passes this comparison
  // too. An address with no scheme fails it and ends in the toast.
  if (address.scheme() != u"https" && address.scheme() != u"http") {
    _services.toasts().error(QStringLiteral("Could not open the browser."));
    return;
  }
  _services.openOrOffer(address, QStringLiteral("Could not open the browser."));
}

// ---- writings -------------------------------------------------------------------------------

QCoro::Task<> WritingPageActions::newWriting() {
  // Shows the dialog for a new writing and opens the one it made. The dialog does the creating
  // through the callback it is given and hands back the id, which is empty if it closed without
  // one.
  OwnerGuard guard(this);
  if (!_writing || !_session) co_return;
  const QPointer<WritingController> writing = _writing;
  const QPointer<ProjectSession> session = _session;
  const auto& detail = _writing->detail();
  // Format and paper count are taken as values here because detail refers into the controller,
  // whose content may change while the dialog is open.
  const std::optional<WritingFormat> format = detail ? std::optional(detail->format()) : std::nullopt;
  const qint64 papers = detail ? detail->libraryPapers() : 0;
  auto dialog = [writing, session, format, papers](ModalRoute& modal) -> QWidget* {
    return new NewWritingDialog(
        format,
        [session]() -> std::optional<bool> {
          // An empty answer means the balance is not known yet, which the dialog can tell apart
          // from a plain false.
          return session && session->balance() ? session->balance()->ownerPro : std::nullopt;
        },
        [session]() -> QCoro::Task<> {
          if (session) co_await session->refreshBalance();
        },
        papers,
        [writing](QString title, WritingFormat chosen, QString structure, bool link,
                  WritingContext about) -> QCoro::Task<WritingDetail> {
          // This callback must return a WritingDetail, so a vanished controller can be reported
          // only by throwing. The refresh above returns nothing and can simply end.
          if (!writing) throw std::runtime_error("The writing page has closed.");
          WritingDetail made = co_await writing->createWriting(std::move(about), chosen, link,
                                                               std::move(structure), std::move(title));
          co_return made;
        },
        &modal);
  };
  const std::optional<QString> created = co_await showDDialog<QString>(&_page, dialog);
  if (!guard || !_page.shown() || !created) co_return;
  openWriting(*created);
}

QCoro::Task<> WritingPageActions::deleteWriting() {
  OwnerGuard guard(this);
  if (!_writing || !_writing->detail()) co_return;
  // A copy, because the title and the id are still needed after the controller has deleted the
  // writing.
  const WritingDetail detail = *_writing->detail();
  const QList<WritingFileNode> files = detail.files();
  // Folders are left out of the number shown: a writing with three files inside two folders is
  // announced with 3 files.
  const qsizetype count =
      std::count_if(files.begin(), files.end(), [](const WritingFileNode& node) { return !node.isFolder(); });
  const QString title = detail.title();
  const bool confirmed =
      co_await ask(QStringLiteral("Delete \u201c") + title + QStringLiteral("\u201d?"),
                   QStringLiteral("This removes the writing and its ") + QString::number(count) +
                       QStringLiteral(" files for every member of the project."));
  // The confirmation can stay open for any length of time, so the controller is tested again
  // before the deletion.
  if (!guard || !_page.shown() || !confirmed || !_writing) co_return;
  const auto deleted = co_await awaitFor(guard, _writing->deleteWriting());
  if (!deleted || !_page.shown()) co_return;
  if (!deleted->ok()) {
    _services.toasts().error(apiErrorMessage(deleted->error()));
    co_return;
  }
  const QString id = detail.id();
  // The undo toast stays up for kUndoDuration, ten seconds, in which the page may go. The action
  // therefore holds guarded pointers and copies of the ids instead of references.
  const QPointer<WritingController> writing = _writing;
  const QPointer<DesktopNavigator> navigator(&_services.navigator());
  const QString project = _projectId;
  ToastController::Options undo;
  undo.actionLabel = QStringLiteral("Undo");
  undo.duration = WritingPage::kUndoDuration;
  undo.onAction = guardCallback(this, [this, writing, navigator, project, id] {
    if (!writing) return;
    // Goes through run(), so a failed restore is reported by a toast. The route changes only after
    // the restore returned, and it uses the id of the restored writing.
    run([](QPointer<WritingController> w, QPointer<DesktopNavigator> nav, QString projectId,
           QString writingId) -> QCoro::Task<> {
      if (!w) co_return;
      const WritingDetail restored = co_await w->restoreWriting(writingId);
      if (nav) nav->replace(WorkspaceRoute{projectId, WorkspaceMode::writing, restored.id(), std::nullopt});
    }(writing, navigator, project, id));
  });
  _services.toasts().show(QStringLiteral("Deleted \u201c") + title + QStringLiteral("\u201d"), undo);
  // The route names no writing now, and applying it opens none; the list
  // reloads and the controller opens what remains.
  _page.forgetAppliedItem();
  _services.navigator().replace(
      WorkspaceRoute{_projectId, WorkspaceMode::writing, std::nullopt, std::nullopt});
  startDetached(_writing->open(std::nullopt));
}

QCoro::Task<> WritingPageActions::renameWriting() {
  OwnerGuard guard(this);
  if (!_writing || !_writing->detail()) co_return;
  const QString current = _writing->detail()->title();
  std::optional<QString> title;
  if (_page.prompt)
    title = co_await _page.prompt(QStringLiteral("Rename writing"), QStringLiteral("Title"), current,
                                  QStringLiteral("Rename"));
  else
    title = co_await promptText(&_page, QStringLiteral("Rename writing"), QStringLiteral("Title"), current,
                                QStringLiteral("Rename"));
  // A cancelled prompt gives no title and ends here without a message.
  if (!guard || !_page.shown() || !title || !_writing) co_return;
  run(_writing->renameWriting(*title));
}

// The dialog works on a copy of the details as they were when it opened. It awaits the update
// itself, so a failure is thrown into the dialog and not reported here.
QCoro::Task<> WritingPageActions::editDetails() {
  OwnerGuard guard(this);
  if (!_writing || !_writing->detail()) co_return;
  const QPointer<WritingController> writing = _writing;
  const WritingDetail shown = *_writing->detail();
  auto dialog = [writing, shown](ModalRoute& modal) -> QWidget* {
    return new WritingDetailsDialog(
        shown,
        [writing](WritingContext context) -> QCoro::Task<> {
          if (writing) co_await writing->updateDetails(std::move(context));
        },
        &modal);
  };
  co_await showDDialog<bool>(&_page, dialog);
}

QCoro::Task<> WritingPageActions::duplicateWriting() {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  const QPointer<WritingController> writing = _writing;
  // Joins the save and the copy into one task, so that a failure of either arrives in the single
  // outcome tested below. The pointer is a parameter, not a capture, and so lives as long as the
  // coroutine.
  auto duplicate = [](QPointer<WritingController> w) -> QCoro::Task<std::optional<WritingDetail>> {
    if (!w) co_return std::nullopt;
    const bool saved = co_await w->saveForAction();
    // The copy is not requested after a failed save, as it could lack the latest edits. The false
    // result becomes an exception to take the same path as other errors.
    if (!saved) throw std::runtime_error(kEditsNotSaved.toStdString());
    if (!w) co_return std::nullopt;
    std::optional<WritingDetail> copy = co_await w->duplicateWriting();
    co_return copy;
  };
  const auto outcome = co_await awaitFor(guard, duplicate(writing));
  if (!outcome || !_page.shown()) co_return;
  if (!outcome->ok()) {
    _services.toasts().error(apiErrorMessage(outcome->error()));
    co_return;
  }
  // No copy and no error means the controller went away meanwhile or gave none, and nothing is
  // opened.
  if (const auto& copy = outcome->value()) openWriting(copy->id());
}

QCoro::Task<> WritingPageActions::exportWriting(QString format, std::optional<QString> fileId,
                                                std::optional<QString> suffix) {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  // Taken before the wait, so the file is named after the writing that was open when the export
  // was asked for.
  const QString base = _writing->detail() ? _writing->detail()->title() : QStringLiteral("Writing");
  const auto bytes = co_await awaitFor(guard, _writing->exportWriting(fileId, format));
  if (!bytes || !_page.shown()) co_return;
  if (!bytes->ok()) {
    _services.toasts().error(apiErrorMessage(bytes->error()));
    co_return;
  }
  // For the title "Thesis", the suffix "Draft" and the format "pdf" this gives "Thesis -
  // Draft.pdf", provided safeFileName() leaves the title as it is. Without a suffix it is
  // "Thesis.pdf".
  const QString name =
      safeFileName(base) + (suffix ? QStringLiteral(" - ") + *suffix : QString()) + QLatin1Char('.') + format;
  // Named before the await: g++ 12 copies the result of a conditional inside
  // a co_await bit for bit and destroys both.
  std::optional<QString> emptyMessage;
  if (format == u"pdf")
    emptyMessage = QStringLiteral("The export came back empty. Compile the writing and try again.");
  co_await saveBytes(bytes->value(), name, std::move(emptyMessage));
}

QCoro::Task<> WritingPageActions::downloadPdf() {
  // Saves the PDF the controller already holds instead of asking for an export, and does nothing
  // while there is none. saveBytes() takes the bytes by value, so a later compile cannot change
  // what is being saved.
  if (!_writing || !_writing->pdf()) co_return;
  const QString base = _writing->detail() ? _writing->detail()->title() : QStringLiteral("Writing");
  co_await saveBytes(*_writing->pdf(), safeFileName(base) + QStringLiteral(".pdf"));
}

// Shows the history dialog with callbacks to the controller. The dialog can also end by asking for
// the checkpoints, which then open from here.
QCoro::Task<> WritingPageActions::history() {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  const QPointer<WritingController> w = _writing;
  const auto file = _writing->activeFile();
  const auto& detail = _writing->detail();
  // A snapshot of the rights when the dialog opens. Naming and restoring need the file to be live
  // as well as editable, while canEdit also needs loaded details that are not read-only.
  HistoryDialog::Setup setup{.filePath = file ? file->path() : QString(),
                             .format = _writing->format(),
                             .canNameAndRestore = _writing->mode() == FileMode::live && _writing->canEdit(),
                             .fileIsText = file && file->isText(),
                             .canEdit = _writing->canEdit() && detail && !detail->readOnly()};
  // Shared, because the openCheckpoints callback sets it and this coroutine reads it after the
  // dialog has closed.
  auto toCheckpoints = std::make_shared<bool>(false);
  // The callbacks are made before the dialog exists, so they share a pointer that is filled in
  // when the dialog is built. The inner QPointer becomes null if the modal goes first.
  auto open = std::make_shared<QPointer<ModalRoute>>();
  // With the controller gone, the lists come back empty and the content blank, but nameVersion
  // throws because it has no version to return.
  HistoryOperations operations{.versions = [w]() -> QCoro::Task<QList<FileVersion>> {
                                 if (!w) co_return {};
                                 co_return co_await w->versions();
                               },
                               .deletedVersions = [w]() -> QCoro::Task<QList<FileVersion>> {
                                 if (!w) co_return {};
                                 co_return co_await w->deletedVersions();
                               },
                               .content = [w](QString id) -> QCoro::Task<QString> {
                                 if (!w) co_return QString();
                                 co_return co_await w->versionContent(std::move(id));
                               },
                               .nameVersion = [w](QString name) -> QCoro::Task<FileVersion> {
                                 if (!w) throw std::runtime_error("The writing page has closed.");
                                 co_return co_await w->nameVersion(std::move(name));
                               },
                               .restore = [w](QString id, std::optional<QString> path) -> QCoro::Task<> {
                                 if (w) co_await w->restore(std::move(id), std::move(path));
                               },
                               .openCheckpoints =
                                   [open, toCheckpoints] {
                                     *toCheckpoints = true;
                                     // The flag is set before this call, since closing the dialog
                                     // resumes the coroutine that reads it.
                                     if (*open) (*open)->closeWith(false);
                                   }};
  auto dialog = [setup, operations, open](ModalRoute& modal) -> QWidget* {
    *open = &modal;
    return new HistoryDialog(setup, operations, &modal);
  };
  const std::optional<bool> restored = co_await showDDialog<bool>(&_page, dialog);
  if (!guard || !_page.shown()) co_return;
  // The checkpoints open after the history dialog has ended, so the two dialogs are not stacked.
  // This case comes first and skips the toast about a restored version.
  if (*toCheckpoints) {
    co_await checkpoints();
    co_return;
  }
  if (restored.value_or(false)) _services.toasts().show(QStringLiteral("Restored the selected version."));
}

QCoro::Task<> WritingPageActions::checkpoints() {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  const QPointer<WritingController> w = _writing;
  const auto& detail = _writing->detail();
  // Without loaded details the dialog still opens, but it is told that nothing can be changed.
  const bool canChange = detail && _writing->canEdit() && !detail->readOnly();
  CheckpointOperations operations{.list = [w]() -> QCoro::Task<QList<WritingCheckpoint>> {
                                    if (!w) co_return {};
                                    co_return co_await w->checkpoints();
                                  },
                                  .create = [w](QString name) -> QCoro::Task<WritingCheckpoint> {
                                    // As with a new writing, the caller expects a result, so a
                                    // missing controller is an error here, whereas the list can be
                                    // empty.
                                    if (!w) throw std::runtime_error("The writing page has closed.");
                                    co_return co_await w->createCheckpoint(std::move(name));
                                  },
                                  .restore = [w](QString id) -> QCoro::Task<> {
                                    if (w) co_await w->restoreCheckpoint(std::move(id));
                                  }};
  auto dialog = [canChange, operations](ModalRoute& modal) -> QWidget* {
    return new WritingCheckpointDialog(canChange, operations, &modal);
  };
  const std::optional<bool> restored = co_await showDDialog<bool>(&_page, dialog);
  if (!guard || !_page.shown()) co_return;
  // A dismissed dialog gives no value and counts as nothing restored.
  if (restored.value_or(false))
    _services.toasts().show(
        QStringLiteral("Restored the whole writing. Current work was kept as a checkpoint."));
}

// ---- files ----------------------------------------------------------------------------------

FileTreeActions WritingPageActions::treeActions() {
  // Builds the callbacks of the file tree, each bound to this object by guardCallback. Controller
  // tasks go through run(), which reports their errors; the coroutines of this class are started
  // detached because they show their own messages.
  FileTreeActions actions;
  actions.create = guardCallback(this, [this](const QString& path, WritingFileKind kind) {
    if (_writing) run(_writing->files().create(path, kind));
  });
  actions.rename = guardCallback(this, [this](const WritingFileNode& node, const QString& path) {
    if (_writing) run(_writing->files().rename(node, path));
  });
  actions.remove =
      guardCallback(this, [this](const QList<WritingFileNode>& nodes) { startDetached(deleteFiles(nodes)); });
  actions.move = guardCallback(this, [this](const QList<WritingFileNode>& nodes, const QString& folder) {
    startDetached(moveFiles(nodes, folder));
  });
  actions.setMain = guardCallback(this, [this](const WritingFileNode& node) {
    if (_writing) run(_writing->files().setMain(node));
  });
  actions.upload = guardCallback(
      this, [this](const std::optional<QString>& folder) { startDetached(pickUpload(folder)); });
  actions.uploadPaths = guardCallback(this, [this](const QStringList& paths, const QString& folder) {
    startDetached(uploadPaths(paths, folder));
  });
  actions.download =
      guardCallback(this, [this](const WritingFileNode& node) { startDetached(downloadFile(node)); });
  return actions;
}

// The common path of dropped files, picked files and ZIP archives. Rights and connection are
// tested before the upload starts, so each refusal gets its own plain message.
QCoro::Task<> WritingPageActions::uploadPaths(QStringList paths, QString folder) {
  OwnerGuard guard(this);
  if (!_writing || paths.isEmpty()) co_return;
  if (!_writing->canEdit()) {
    _services.toasts().show(QStringLiteral("You can read this writing but not add files to it."));
    co_return;
  }
  if (!_page.online()) {
    _services.toasts().show(QStringLiteral("Adding files needs a connection"));
    co_return;
  }
  const QPointer<WritingPage> self(&_page);
  // Called by the upload when a file clashes with an existing one. If the page has gone by then
  // nobody can be asked, and the answer is cancel.
  WritingFiles::ClashPrompt clash = [self](UploadClash found) -> QCoro::Task<ClashChoice> {
    if (!self || !self->shown()) co_return ClashChoice::cancel;
    co_return co_await askClash(self, std::move(found));
  };
  const auto outcome = co_await awaitFor(guard, _writing->files().upload(paths, folder, std::move(clash)));
  if (!outcome || !_page.shown()) co_return;
  if (!outcome->ok()) {
    _services.toasts().error(apiErrorMessage(outcome->error()));
    co_return;
  }
  // An upload that succeeded as a whole can still carry notes and problems, so both are shown
  // after the error test.
  for (const QString& note : outcome->value().notes) _services.toasts().show(note);
  reportAll(outcome->value().problems);
}

QCoro::Task<> WritingPageActions::pickUpload(std::optional<QString> folder) {
  OwnerGuard guard(this);
  DesktopPlatform* platform = _services.platform();
  // Without a platform there is no file picker, and the action ends quietly.
  if (!platform) co_return;
  const QStringList anyType;
  const QStringList paths = co_await platform->pickFiles(QStringLiteral("Files"), anyType, true);
  if (!guard || !_page.shown() || paths.isEmpty()) co_return;
  // No folder is passed on as an empty path, the same value importZip() uses.
  co_await uploadPaths(paths, folder.value_or(QString()));
}

QCoro::Task<> WritingPageActions::importZip() {
  OwnerGuard guard(this);
  DesktopPlatform* platform = _services.platform();
  if (!platform) co_return;
  const QStringList zipOnly{QStringLiteral("zip")};
  const QStringList paths = co_await platform->pickFiles(QStringLiteral("ZIP archives"), zipOnly, false);
  if (!guard || !_page.shown() || paths.isEmpty()) co_return;
  // The archive is handed over like any other file; nothing is unpacked here.
  co_await uploadPaths(paths, QString());
}

QCoro::Task<> WritingPageActions::downloadFile(WritingFileNode node) {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  const auto bytes = co_await awaitFor(guard, _writing->files().download(node));
  if (!bytes || !_page.shown()) co_return;
  if (!bytes->ok()) {
    _services.toasts().error(apiErrorMessage(bytes->error()));
    co_return;
  }
  // The service's name is reduced to a safe base name before it is offered.
  co_await saveBytes(bytes->value(), safeFileName(node.name()));
}

QCoro::Task<> WritingPageActions::moveFiles(QList<WritingFileNode> nodes, QString folder) {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  const auto failures = co_await awaitFor(guard, _writing->files().move(std::move(nodes), std::move(folder)));
  // Two kinds of failure are kept apart: an error outcome means the move as a whole failed, while
  // a good outcome may still list messages, which reportAll() shows one by one.
  if (!failures || !_page.shown()) co_return;
  if (!failures->ok()) {
    _services.toasts().error(apiErrorMessage(failures->error()));
    co_return;
  }
  reportAll(failures->value());
}

QCoro::Task<> WritingPageActions::deleteFiles(QList<WritingFileNode> nodes) {
  OwnerGuard guard(this);
  if (!_writing || !_writing->detail() || nodes.isEmpty()) co_return;
  // The question is worded from the chosen nodes together with the full file list, taken before
  // the user is asked.
  const auto [title, body] = deleteFilesCopy(nodes, _writing->detail()->files());
  const bool confirmed = co_await ask(title, body);
  if (!guard || !_page.shown() || !confirmed || !_writing) co_return;
  // The nodes are moved from only now, after the confirmation, because the question above still
  // needed them.
  const auto failures = co_await awaitFor(guard, _writing->files().remove(std::move(nodes)));
  if (!failures || !_page.shown()) co_return;
  if (!failures->ok()) {
    _services.toasts().error(apiErrorMessage(failures->error()));
    co_return;
  }
  reportAll(failures->value());
}

// ---- draft recovery -------------------------------------------------------------------------

void WritingPageActions::offerRecovery() {
  // Offers the recovery of a draft once per conflict, however often this is called. The first call
  // in a conflict sets the flag and later ones return early; when the session leaves the conflict
  // the flag is cleared, so the next conflict is offered anew.
  const WritingCollabSession* session = _writing ? _writing->liveSession() : nullptr;
  if (!session || session->state() != CollabState::conflict) {
    _recoveryOffered = false;
    return;
  }
  // The second flag covers a conflict that ends and returns while the dialog is still up. Nothing
  // is marked as offered then, so a call after the dialog has closed can still offer it.
  if (_recoveryOffered || _recoveryShowing) return;
  _recoveryOffered = true;
  _page.later(guardCallback(this, [this] { startDetached(recoverDraft()); }));
}

QCoro::Task<> WritingPageActions::recoverDraft() {
  // Tested again because this runs later than the offer, and the session may have gone in between.
  if (_recoveryShowing || !_writing || !_writing->liveSession()) co_return;
  // Set before the first wait, so that a second call finds it and returns. It stays set until the
  // dialog has ended.
  _recoveryShowing = true;
  const auto file = _writing->activeFile();
  // After the wait this object may no longer exist, so the flag is cleared through this pointer
  // and not through a member access.
  const QPointer<WritingPageActions> self(this);
  // Named before the co_await, as askConflictChoice does: GCC 12 mishandles a
  // lambda temporary converted inside the awaited call.
  std::function<void(const QString&)> onError = guardCallback(this, [this](const QString& message) {
    if (_page.shown()) _services.toasts().error(message);
  });
  QCoro::Task<> recovering = recoverConflictedDraft(QPointer<QWidget>(&_page), _writing->liveSession(),
                                                    file ? file->path() : QString(), std::move(onError));
  co_await std::move(recovering);
  // The page may be gone when the recovery dialog ends.
  if (self) self->_recoveryShowing = false;
}

}  // namespace quorvel

#include "moc_writing_page_actions.cpp"
