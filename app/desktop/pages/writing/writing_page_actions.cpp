// What the user starts on the writing page: compiling, citing, opening
// files, sections, diagnostics and writings, the writing's own operations
// (new, rename, details, duplicate, delete with its Undo), exports and
// downloads, history and checkpoints, uploads and the file tree's
// operations. Each continues after a wait only while the page is shown, and
// every failure ends in a toast.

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
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

const QString kEditsNotSaved =
    QStringLiteral("Your latest edits could not be saved. Try again once saving has recovered.");

}  // namespace

// ---- shared steps ---------------------------------------------------------------------------

void WritingPage::run(QCoro::Task<> action) {
  startDetached([](QPointer<WritingPage> page, QCoro::Task<> work) -> QCoro::Task<> {
    const Outcome<> outcome = co_await capture(std::move(work));
    if (!outcome.ok() && page && page->shown())
      page->_services.toasts().error(apiErrorMessage(outcome.error()));
  }(QPointer<WritingPage>(this), std::move(action)));
}

void WritingPage::reportAll(const QStringList& messages) {
  for (const QString& message : messages) {
    ToastController::Options options;
    options.danger = true;
    options.duration = ToastController::errorDuration;
    _services.toasts().show(message, options);
  }
}

QCoro::Task<bool> WritingPage::ask(QString title, QString body) {
  if (confirm) co_return co_await confirm(std::move(title), std::move(body));
  co_return co_await confirmDialog(this, std::move(title), std::move(body), QStringLiteral("Delete"), true);
}

QCoro::Task<> WritingPage::saveBytes(QByteArray bytes, QString name, std::optional<QString> emptyMessage) {
  OwnerGuard guard(this);
  if (bytes.isEmpty()) {
    _services.toasts().error(
        emptyMessage.value_or(QStringLiteral("The download came back empty. Try again.")));
    co_return;
  }
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QStringList extensions = dot >= 0 ? QStringList{name.mid(dot + 1)} : QStringList{};
  std::optional<QString> path;
  if (saveFile) {
    path = co_await saveFile(name, std::move(bytes), extensions);
  } else {
    path = co_await _services.saveFile(name, std::move(bytes), extensions);
  }
  if (!guard || !shown() || !path) co_return;
  _services.toasts().show(QStringLiteral("Saved ") +
                          path->section(QRegularExpression(QStringLiteral("[/\\\\]")), -1));
}

// ---- compile and cite -----------------------------------------------------------------------

void WritingPage::compile() {
  if (!_writing || !_writing->canCompile() || _writing->compiling()) return;
  showPreview();
  startDetached(_writing->compileNow());
}

void WritingPage::openCite() {
  if (!canCite()) return;
  _citeOpen = true;
  _writing->searchCitations(QString(), true);
  scheduleUpdate();
}

void WritingPage::closeCite() {
  if (!_citeOpen) return;
  _citeOpen = false;
  _handle->focus();
  scheduleUpdate();
}

QCoro::Task<> WritingPage::pickCitation(CiteCandidate candidate) {
  OwnerGuard guard(this);
  _citeOpen = false;
  scheduleUpdate();
  if (!_writing) co_return;
  const bool plain = _writing->format() == WritingFormat::plain;
  const auto outcome = co_await awaitFor(guard, _writing->citationText(std::move(candidate)));
  if (!outcome || !shown()) co_return;
  if (!outcome->ok()) {
    _services.toasts().error(apiErrorMessage(outcome->error()));
    co_return;
  }
  const std::optional<QString>& text = outcome->value();
  const bool placed = text && (plain ? _handle->insertHtml(*text) : _handle->insertAtCursor(*text));
  if (!placed) _services.toasts().error(QStringLiteral("The citation could not be inserted here."));
}

void WritingPage::comment() {
  if (!_writing) return;
  const QString name = QStringLiteral("Member");
  const auto prefix = commentPrefix(_writing->format(), name, QDateTime::currentDateTime());
  if (!prefix || !_handle->insertLineAbove(*prefix))
    _services.toasts().show(QStringLiteral("Comments go into an editable LaTeX or Typst file."));
}

// ---- opening --------------------------------------------------------------------------------

QCoro::Task<> WritingPage::openFile(WritingFileNode node, std::optional<int> line) {
  co_await openFileAt(std::move(node), line);
}

QCoro::Task<> WritingPage::openFileAt(WritingFileNode node, std::optional<int> line) {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  closeCite();
  const QPointer<WritingController> writing = _writing;
  // The live file is stored before another one opens.
  const auto saved = co_await awaitFor(guard, writing->saveNow());
  if (!saved || !shown() || !writing) co_return;
  if (!saved->ok()) {
    _services.toasts().show(apiErrorMessage(saved->error()));
    co_return;
  }
  const auto opened = co_await awaitFor(guard, writing->openFile(node.id()));
  if (!opened || !shown() || !writing) co_return;
  if (!opened->ok()) {
    _services.toasts().show(apiErrorMessage(opened->error()));
    co_return;
  }
  startDetached(writing->assistant().refreshSuggestions());
  if (line) {
    const int target = *line;
    later([this, target] { _handle->goToLine(target); });
  }
}

void WritingPage::openDiagnostic(const CompileDiagnostic& diagnostic) {
  if (!_writing || !_writing->detail()) return;
  const auto file = _writing->detail()->file(diagnostic.fileId());
  if (!file) return;
  if (_view && _view->previewFull()) setPanes({.previewFull = false});
  const int line = int(diagnostic.line().value_or(1));
  if (file->id() == _writing->openFileId())
    _handle->goToLine(line);
  else
    startDetached(openFile(*file, line));
}

void WritingPage::openSection(const OutlineSection& section) {
  if (!_writing || !_writing->detail()) return;
  const auto file = _writing->detail()->file(section.fileId());
  if (!file) return;
  const int line = int(std::max<qint64>(1, section.line()));
  if (file->id() == _writing->openFileId())
    _handle->goToLine(line);
  else
    startDetached(openFile(*file, line));
}

void WritingPage::openWriting(const QString& id) {
  const auto current = route();
  if (!current || !_writing) return;
  if (_writing->detail() && _writing->detail()->id() == id) return;
  _services.navigator().go(WorkspaceRoute{_projectId, WorkspaceMode::writing, id, std::nullopt});
}

void WritingPage::openPaper(qint64 paperId, std::optional<int> page) {
  if (!route()) return;
  _services.navigator().go(ReaderRoute{_projectId, paperId, page, std::nullopt, std::nullopt});
}

void WritingPage::openLibrary() {
  if (!route()) return;
  _services.navigator().go(WorkspaceRoute::library(_projectId));
}

void WritingPage::findSource() {
  if (!route()) return;
  _services.navigator().mode(WorkspaceMode::discover);
}

void WritingPage::editInBrowser() {
  if (!_writing || !_writing->detail()) return;
  const AppConfig& config = _services.app().config();
  const QString web = config.webBaseUrl();
  // The desktop opens only http and https addresses in the browser.
  const QUrl address = webWritingUri(QUrl(web), _writing->openFileId(), _projectId, _writing->detail()->id());
  if (address.scheme() != u"https" && address.scheme() != u"http") {
    _services.toasts().error(QStringLiteral("Could not open the browser."));
    return;
  }
  _services.openWeb(address);
}

// ---- writings -------------------------------------------------------------------------------

QCoro::Task<> WritingPage::newWriting() {
  OwnerGuard guard(this);
  if (!_writing || !_session) co_return;
  const QPointer<WritingController> writing = _writing;
  const QPointer<ProjectSession> session = _session;
  const auto& detail = _writing->detail();
  const std::optional<WritingFormat> format = detail ? std::optional(detail->format()) : std::nullopt;
  const qint64 papers = detail ? detail->libraryPapers() : 0;
  auto dialog = [writing, session, format, papers](ModalRoute& modal) -> QWidget* {
    return new NewWritingDialog(
        format,
        [session]() -> std::optional<bool> {
          return session && session->balance() ? session->balance()->ownerPro : std::nullopt;
        },
        [session]() -> QCoro::Task<> {
          if (session) co_await session->refreshBalance();
        },
        papers,
        [writing](QString title, WritingFormat chosen, QString structure, bool link,
                  WritingContext about) -> QCoro::Task<WritingDetail> {
          if (!writing) throw std::runtime_error("The writing page has closed.");
          WritingDetail made = co_await writing->createWriting(std::move(about), chosen, link,
                                                               std::move(structure), std::move(title));
          co_return made;
        },
        &modal);
  };
  const std::optional<QString> created = co_await showDDialog<QString>(this, dialog);
  if (!guard || !shown() || !created) co_return;
  openWriting(*created);
}

QCoro::Task<> WritingPage::deleteWriting() {
  OwnerGuard guard(this);
  if (!_writing || !_writing->detail()) co_return;
  const WritingDetail detail = *_writing->detail();
  const QList<WritingFileNode> files = detail.files();
  const qsizetype count =
      std::count_if(files.begin(), files.end(), [](const WritingFileNode& node) { return !node.isFolder(); });
  const QString title = detail.title();
  const bool confirmed =
      co_await ask(QStringLiteral("Delete \u201c") + title + QStringLiteral("\u201d?"),
                   QStringLiteral("This removes the writing and its ") + QString::number(count) +
                       QStringLiteral(" files for every member of the project."));
  if (!guard || !shown() || !confirmed || !_writing) co_return;
  const auto deleted = co_await awaitFor(guard, _writing->deleteWriting());
  if (!deleted || !shown()) co_return;
  if (!deleted->ok()) {
    _services.toasts().error(apiErrorMessage(deleted->error()));
    co_return;
  }
  const QString id = detail.id();
  const QPointer<WritingController> writing = _writing;
  const QPointer<DesktopNavigator> navigator(&_services.navigator());
  const QString project = _projectId;
  ToastController::Options undo;
  undo.actionLabel = QStringLiteral("Undo");
  undo.duration = kUndoDuration;
  undo.onAction = guardCallback(this, [this, writing, navigator, project, id] {
    if (!writing) return;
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
  _appliedItem = std::nullopt;
  _services.navigator().replace(
      WorkspaceRoute{_projectId, WorkspaceMode::writing, std::nullopt, std::nullopt});
  startDetached(_writing->open(std::nullopt));
}

QCoro::Task<> WritingPage::renameWriting() {
  OwnerGuard guard(this);
  if (!_writing || !_writing->detail()) co_return;
  const QString current = _writing->detail()->title();
  std::optional<QString> title;
  if (prompt)
    title = co_await prompt(QStringLiteral("Rename writing"), QStringLiteral("Title"), current,
                            QStringLiteral("Rename"));
  else
    title = co_await promptText(this, QStringLiteral("Rename writing"), QStringLiteral("Title"), current,
                                QStringLiteral("Rename"));
  if (!guard || !shown() || !title || !_writing) co_return;
  run(_writing->renameWriting(*title));
}

QCoro::Task<> WritingPage::editDetails() {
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
  co_await showDDialog<bool>(this, dialog);
}

QCoro::Task<> WritingPage::duplicateWriting() {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  const QPointer<WritingController> writing = _writing;
  auto duplicate = [](QPointer<WritingController> w) -> QCoro::Task<std::optional<WritingDetail>> {
    if (!w) co_return std::nullopt;
    const bool saved = co_await w->saveForAction();
    if (!saved) throw std::runtime_error(kEditsNotSaved.toStdString());
    if (!w) co_return std::nullopt;
    std::optional<WritingDetail> copy = co_await w->duplicateWriting();
    co_return copy;
  };
  const auto outcome = co_await awaitFor(guard, duplicate(writing));
  if (!outcome || !shown()) co_return;
  if (!outcome->ok()) {
    _services.toasts().error(apiErrorMessage(outcome->error()));
    co_return;
  }
  if (const auto& copy = outcome->value()) openWriting(copy->id());
}

QCoro::Task<> WritingPage::exportWriting(QString format, std::optional<QString> fileId,
                                         std::optional<QString> suffix) {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  const QString base = _writing->detail() ? _writing->detail()->title() : QStringLiteral("Writing");
  const auto bytes = co_await awaitFor(guard, _writing->exportWriting(fileId, format));
  if (!bytes || !shown()) co_return;
  if (!bytes->ok()) {
    _services.toasts().error(apiErrorMessage(bytes->error()));
    co_return;
  }
  const QString name =
      safeFileName(base) + (suffix ? QStringLiteral(" - ") + *suffix : QString()) + QLatin1Char('.') + format;
  // Named before the await: g++ 12 copies the result of a conditional inside
  // a co_await bit for bit and destroys both.
  std::optional<QString> emptyMessage;
  if (format == u"pdf")
    emptyMessage = QStringLiteral("The export came back empty. Compile the writing and try again.");
  co_await saveBytes(bytes->value(), name, std::move(emptyMessage));
}

QCoro::Task<> WritingPage::downloadPdf() {
  if (!_writing || !_writing->pdf()) co_return;
  const QString base = _writing->detail() ? _writing->detail()->title() : QStringLiteral("Writing");
  co_await saveBytes(*_writing->pdf(), safeFileName(base) + QStringLiteral(".pdf"));
}

QCoro::Task<> WritingPage::history() {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  const QPointer<WritingController> w = _writing;
  const auto file = _writing->activeFile();
  const auto& detail = _writing->detail();
  HistoryDialog::Setup setup{.filePath = file ? file->path() : QString(),
                             .format = _writing->format(),
                             .canNameAndRestore = _writing->mode() == FileMode::live && _writing->canEdit(),
                             .fileIsText = file && file->isText(),
                             .canEdit = _writing->canEdit() && detail && !detail->readOnly()};
  auto toCheckpoints = std::make_shared<bool>(false);
  auto open = std::make_shared<QPointer<ModalRoute>>();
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
                                     if (*open) (*open)->closeWith(false);
                                   }};
  auto dialog = [setup, operations, open](ModalRoute& modal) -> QWidget* {
    *open = &modal;
    return new HistoryDialog(setup, operations, &modal);
  };
  const std::optional<bool> restored = co_await showDDialog<bool>(this, dialog);
  if (!guard || !shown()) co_return;
  if (*toCheckpoints) {
    co_await checkpoints();
    co_return;
  }
  if (restored.value_or(false)) _services.toasts().show(QStringLiteral("Restored the selected version."));
}

QCoro::Task<> WritingPage::checkpoints() {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  const QPointer<WritingController> w = _writing;
  const auto& detail = _writing->detail();
  const bool canChange = detail && _writing->canEdit() && !detail->readOnly();
  CheckpointOperations operations{.list = [w]() -> QCoro::Task<QList<WritingCheckpoint>> {
                                    if (!w) co_return {};
                                    co_return co_await w->checkpoints();
                                  },
                                  .create = [w](QString name) -> QCoro::Task<WritingCheckpoint> {
                                    if (!w) throw std::runtime_error("The writing page has closed.");
                                    co_return co_await w->createCheckpoint(std::move(name));
                                  },
                                  .restore = [w](QString id) -> QCoro::Task<> {
                                    if (w) co_await w->restoreCheckpoint(std::move(id));
                                  }};
  auto dialog = [canChange, operations](ModalRoute& modal) -> QWidget* {
    return new WritingCheckpointDialog(canChange, operations, &modal);
  };
  const std::optional<bool> restored = co_await showDDialog<bool>(this, dialog);
  if (!guard || !shown()) co_return;
  if (restored.value_or(false))
    _services.toasts().show(
        QStringLiteral("Restored the whole writing. Current work was kept as a checkpoint."));
}

// ---- files ----------------------------------------------------------------------------------

FileTreeActions WritingPage::treeActions() {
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

QCoro::Task<> WritingPage::uploadPaths(QStringList paths, QString folder) {
  OwnerGuard guard(this);
  if (!_writing || paths.isEmpty()) co_return;
  if (!_writing->canEdit()) {
    _services.toasts().show(QStringLiteral("You can read this writing but not add files to it."));
    co_return;
  }
  if (!online()) {
    _services.toasts().show(QStringLiteral("Adding files needs a connection"));
    co_return;
  }
  const QPointer<WritingPage> self(this);
  WritingFiles::ClashPrompt clash = [self](UploadClash found) -> QCoro::Task<ClashChoice> {
    if (!self || !self->shown()) co_return ClashChoice::cancel;
    co_return co_await askClash(self, std::move(found));
  };
  const auto outcome = co_await awaitFor(guard, _writing->files().upload(paths, folder, std::move(clash)));
  if (!outcome || !shown()) co_return;
  if (!outcome->ok()) {
    _services.toasts().error(apiErrorMessage(outcome->error()));
    co_return;
  }
  for (const QString& note : outcome->value().notes) _services.toasts().show(note);
  reportAll(outcome->value().problems);
}

QCoro::Task<> WritingPage::pickUpload(std::optional<QString> folder) {
  OwnerGuard guard(this);
  DesktopPlatform* platform = _services.platform();
  if (!platform) co_return;
  const QStringList anyType;
  const QStringList paths = co_await platform->pickFiles(QStringLiteral("Files"), anyType, true);
  if (!guard || !shown() || paths.isEmpty()) co_return;
  co_await uploadPaths(paths, folder.value_or(QString()));
}

QCoro::Task<> WritingPage::importZip() {
  OwnerGuard guard(this);
  DesktopPlatform* platform = _services.platform();
  if (!platform) co_return;
  const QStringList zipOnly{QStringLiteral("zip")};
  const QStringList paths = co_await platform->pickFiles(QStringLiteral("ZIP archives"), zipOnly, false);
  if (!guard || !shown() || paths.isEmpty()) co_return;
  co_await uploadPaths(paths, QString());
}

QCoro::Task<> WritingPage::downloadFile(WritingFileNode node) {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  const auto bytes = co_await awaitFor(guard, _writing->files().download(node));
  if (!bytes || !shown()) co_return;
  if (!bytes->ok()) {
    _services.toasts().error(apiErrorMessage(bytes->error()));
    co_return;
  }
  // The service's name is reduced to a safe base name before it is offered.
  co_await saveBytes(bytes->value(), safeFileName(node.name()));
}

QCoro::Task<> WritingPage::moveFiles(QList<WritingFileNode> nodes, QString folder) {
  OwnerGuard guard(this);
  if (!_writing) co_return;
  const auto failures = co_await awaitFor(guard, _writing->files().move(std::move(nodes), std::move(folder)));
  if (!failures || !shown()) co_return;
  if (!failures->ok()) {
    _services.toasts().error(apiErrorMessage(failures->error()));
    co_return;
  }
  reportAll(failures->value());
}

QCoro::Task<> WritingPage::deleteFiles(QList<WritingFileNode> nodes) {
  OwnerGuard guard(this);
  if (!_writing || !_writing->detail() || nodes.isEmpty()) co_return;
  const auto [title, body] = deleteFilesCopy(nodes, _writing->detail()->files());
  const bool confirmed = co_await ask(title, body);
  if (!guard || !shown() || !confirmed || !_writing) co_return;
  const auto failures = co_await awaitFor(guard, _writing->files().remove(std::move(nodes)));
  if (!failures || !shown()) co_return;
  if (!failures->ok()) {
    _services.toasts().error(apiErrorMessage(failures->error()));
    co_return;
  }
  reportAll(failures->value());
}

// ---- draft recovery -------------------------------------------------------------------------

QCoro::Task<> WritingPage::recoverDraft() {
  if (_recoveryShowing || !_writing || !_writing->liveSession()) co_return;
  _recoveryShowing = true;
  const auto file = _writing->activeFile();
  const QPointer<WritingPage> self(this);
  // Named before the co_await, as askConflictChoice does: GCC 12 mishandles a
  // lambda temporary converted inside the awaited call.
  std::function<void(const QString&)> onError = guardCallback(this, [this](const QString& message) {
    if (shown()) _services.toasts().error(message);
  });
  QCoro::Task<> recovering = recoverConflictedDraft(QPointer<QWidget>(this), _writing->liveSession(),
                                                    file ? file->path() : QString(), std::move(onError));
  co_await std::move(recovering);
  // The page may be gone when the recovery dialog ends.
  if (self) self->_recoveryShowing = false;
}

}  // namespace quorvel
