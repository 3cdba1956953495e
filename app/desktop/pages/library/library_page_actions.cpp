/*
 * Carries out what the user asks for on the library page: its menus and dialogs, new and deleted
 * notes, filter edits, exports, citations and paper processing. To change what is shown, a method
 * usually edits a copy of the state's current place and hands it to go(), while changes to data go
 * through the library, notes and paper-action controllers. Work that waits runs as a detached
 * coroutine, and the page or its session can end before it resumes. Code that resumes therefore
 * checks a QPointer or an OwnerGuard first, and only then reads members such as the session.
 */
#include "desktop/pages/library/library_page.h"

#include <stdexcept>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/imports/add_paper_dialog.h"
#include "desktop/pages/imports/integration_send_dialogs.h"
#include "desktop/pages/imports/library_import_dialog.h"
#include "desktop/pages/library/cite_export_dialog.h"
#include "desktop/pages/library/duplicates_dialog.h"
#include "desktop/pages/library/filter_builder_dialog.h"
#include "desktop/pages/library/folder_pane.h"
#include "desktop/pages/library/library_dialogs.h"
#include "desktop/pages/library/library_menu_host.h"
#include "desktop/pages/library/library_menus.h"
#include "desktop/pages/library/library_settings.h"
#include "desktop/pages/library/paper_list_view.h"
#include "desktop/pages/reader/annotation_export_dialog.h"
#include "desktop/pages/reader/reader_services.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_fields.h"
#include "features/library/library_citation.h"
#include "features/library/library_controller.h"
#include "features/library/library_page_state.h"
#include "features/library/library_paper_actions.h"
#include "features/library/library_selection.h"
#include "features/notes/notes_controller.h"
#include "features/paper/cost_quotes.h"
#include "features/projects/project_controllers.h"
#include "features/projects/project_permissions.h"
#include "features/projects/project_settings_controller.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"

namespace quorvel {

void LibraryPage::newFolder(std::optional<qint64> parentId) {
  startDetached(showNewFolderDialog(this, *_library, _services.toasts(), parentId));
}

void LibraryPage::openDuplicates() {
  DuplicatesDialogHandlers handlers;
  // When the open paper is one of the two just linked, the route moves to the primary one. With
  // paper 7 open, a link reported as (5, 5, 7) opens 5; with 9 open, or no paper at all, nothing
  // moves. The guard covers the page's lifetime, and the check of the state covers a page that has
  // already let go of it.
  handlers.afterLink = guardCallback(this, [this](qint64 primary, qint64 first, qint64 second) {
    if (!_state) return;
    const LibraryPlace place = _state->currentPlace();
    const auto open = place.paperNumber();
    if (open == first || open == second) _state->go(place.withPaper(QString::number(primary)));
  });
  // Only the paper merged away needs replacing in the route, since a kept paper that is open stays
  // open. Other open papers are left alone.
  handlers.afterMerge = guardCallback(this, [this](qint64 kept, qint64 merged) {
    if (!_state) return;
    const LibraryPlace place = _state->currentPlace();
    if (place.paperNumber() == merged) _state->go(place.withPaper(QString::number(kept)));
  });
  startDetached(showDuplicatesDialog(this, *_library, _services.toasts(), may(QStringLiteral("library.edit")),
                                     may(QStringLiteral("library.delete")), handlers));
}

void LibraryPage::openLibrarySettings() {
  startDetached(
      showLibrarySettings(this, settings(), guardCallback(this, [this]() { openProjectSettings(); })));
}

void LibraryPage::openProjectSettings() {
  WorkspaceRoute route;
  route.projectId = _projectId;
  route.mode = WorkspaceMode::settings;
  _services.navigator().go(route);
}

// One picked paper is named by its title; more by their count.
void LibraryPage::sendPicked(const QList<qint64>& ids, bool toNotion) {
  std::optional<QString> title;
  if (ids.size() == 1) {
    // The title is found only if the paper is among those the controller currently holds.
    // Otherwise it stays unset and the send goes ahead with the id alone.
    for (const Paper& paper : _library->papers())
      if (paper.id() == ids.first()) title = paper.title();
  }
  startPapersSend(this, *_session, ids, title, toNotion ? PaperSendTarget::notion : PaperSendTarget::zotero);
}

void LibraryPage::showPaperMenu(const Paper& paper, QPoint global) {
  QList<Paper> papers{paper};
  // The menu acts on the whole selection only when the clicked paper belongs to it and at least
  // two picked papers are found. With 3, 5 and 8 picked, a click on 5 covers all three, while a
  // click on 9 covers 9 alone and leaves the selection as it is.
  if (_selection->active() && _selection->contains(paper.id())) {
    const QList<Paper> picked = _selection->papers(_library->papers());
    if (picked.size() >= 2) papers = picked;
  }
  // The handlers below capture these ids by value, so they act on the papers the menu was opened
  // for even if the selection changes while it is showing.
  QList<qint64> ids;
  for (const Paper& p : papers) ids.append(p.id());
  const std::optional<Project>& project = _session->project();
  PaperMenuInput input;
  input.paper = paper;
  input.papers = papers;
  input.canEdit = projectCan(project, QStringLiteral("library.edit"));
  input.canDelete = projectCan(project, QStringLiteral("library.delete"));
  input.canExport = projectCan(project, QStringLiteral("export"));
  input.styleShort = libraryCitationStyleShort(project);
  const bool single = papers.size() == 1;
  PaperMenuActions a;
  // Open, read, star and find similar use the clicked paper, even when the menu stands for
  // several. The other handlers take the full set in ids or papers.
  a.open = guardCallback(this, [this, paper](std::optional<QString>) { openPaper(paper.id()); });
  a.read = guardCallback(this, [this, paper]() {
    _services.navigator().go(ReaderRoute{_projectId, paper.id(), {}, {}, {}});
  });
  a.ask = guardCallback(this, [this, ids]() { _actions->ask(ids); });
  a.cite = guardCallback(this, [this, ids, single, paper]() {
    _actions->cite(ids, single ? std::optional<QString>(paper.title()) : std::nullopt);
  });
  a.copyReferences = guardCallback(this, [this, ids]() { startDetached(_actions->copyReferences(ids)); });
  a.setRead = guardCallback(
      this, [this, ids](const QString& state) { startDetached(_actions->setRead(ids, state)); });
  a.move = guardCallback(this, [this, ids]() { startDetached(_actions->moveDialog(ids)); });
  a.tag = guardCallback(this, [this, ids]() { startDetached(_actions->tagDialog(ids)); });
  a.star = guardCallback(this, [this, paper]() { startDetached(_actions->toggleStar(paper)); });
  a.archive = guardCallback(
      this, [this, ids](bool archived) { startDetached(_actions->setArchived(ids, archived)); });
  a.remove = guardCallback(this, [this, papers]() { startDetached(_actions->deleteDialog(papers)); });
  // Without the export right both send handlers stay unset.
  if (input.canExport) {
    a.sendToNotion = guardCallback(this, [this, ids]() { sendPicked(ids, true); });
    a.sendToZotero = guardCallback(this, [this, ids]() { sendPicked(ids, false); });
  }
  a.restore = guardCallback(this, [this, ids]() { startDetached(_actions->restore(ids)); });
  a.findSimilar = guardCallback(this, [this, paper]() { _actions->findSimilar(paper.id()); });
  const QString title =
      single ? paper.title() : QString::number(papers.size()) + QStringLiteral(" papers selected");
  _host->show(global, title, paperMenuItems(input, a), 260);
}

void LibraryPage::showBackgroundMenu(QPoint global) {
  const std::optional<Project>& project = _session->project();
  BackgroundMenuActions a;
  // Selecting everything is a task of its own, so it is started detached; the other entries call
  // straight into the page or the selection.
  a.selectAll = guardCallback(this, [this]() { startDetached(_selection->selectEverything(*_library)); });
  a.toggleSelection = guardCallback(this, [this]() { _selection->toggleMode(); });
  a.exportList = guardCallback(this, [this]() { exportList(); });
  a.addPaper = guardCallback(this, [this]() { addPaper(); });
  a.newNote = guardCallback(this, [this]() { newNote(); });
  a.importFile = guardCallback(this, [this]() { importLibrary(); });
  _host->show(global, _library->placeName(),
              listBackgroundMenuItems(projectCan(project, QStringLiteral("library.add")), canWriteNotes(),
                                      _selection->active(), _library->online(), *_library, a),
              270);
}

void LibraryPage::openCiteExport(const LibraryPaperActionsHost::CiteRequest& cite) {
  // What the request leaves out comes from the page: the selection, the
  // folder shown and the paper open.
  CiteExportRequest request;
  // The request carries a selection, a folder and a paper side by side, and the kind only decides
  // which one becomes the scope. Citing paper 12 while folder 4 is shown gives paper 12 as the
  // scope, with folder 4 and the current picks filled in as well.
  request.selection =
      cite.kind == LibraryPaperActionsHost::CiteRequest::selection ? cite.ids : _selection->picked();
  // A folder named by the request wins over the one on screen. The fallback applies only to a
  // plain folder, so with a shelf or a smart folder shown no folder is filled in.
  if (cite.kind == LibraryPaperActionsHost::CiteRequest::folder) {
    request.folderId = cite.folderId;
    request.folderName = cite.folderName;
  } else if (const auto folder = _library->folderId();
             folder && !_library->shelf() && !_library->smartFolderId()) {
    request.folderId = folder;
    if (const FolderNode* node = _library->folder(*folder)) request.folderName = node->name();
  }
  // A paper request with no ids falls through to the open paper. If that paper is not among the
  // controller's papers, its id is still set but its title is not.
  if (cite.kind == LibraryPaperActionsHost::CiteRequest::paper && !cite.ids.isEmpty()) {
    request.paperId = cite.ids.first();
    request.paperTitle = cite.paperTitle;
  } else if (const auto open = _state->currentPlace().paperNumber()) {
    request.paperId = open;
    for (const Paper& paper : _library->papers()) {
      if (paper.id() == *open) request.paperTitle = paper.title();
    }
  }
  request.includeSubfolders = _library->showChildPapers();
  switch (cite.kind) {
    case LibraryPaperActionsHost::CiteRequest::selection:
      request.scope = CiteExportScope::selection;
      break;
    case LibraryPaperActionsHost::CiteRequest::folder:
      request.scope = CiteExportScope::folder;
      break;
    case LibraryPaperActionsHost::CiteRequest::paper:
      request.scope = CiteExportScope::paper;
      break;
    case LibraryPaperActionsHost::CiteRequest::project:
      request.scope = CiteExportScope::project;
      break;
  }
  CiteExportHost host = desktopCiteExportHost(_services);
  // The style picked becomes the project's for members who may edit it.
  const std::optional<Project>& project = _session->project();
  // With no project record, an archived project or no edit right, saveStyle is left as the host
  // came, so this page saves nothing for a picked style.
  if (project && !project->isArchived() && projectCan(project, QStringLiteral("project.edit"))) {
    const QPointer<LibraryPage> self(this);
    host.saveStyle = [self](QString style) -> QCoro::Task<> {
      if (!self) co_return;
      co_await self->saveCitationStyle(std::move(style));
    };
  }
  auto model = ProjectControllers(*_session).citeExport(_services.clock(), _services.toasts(), request, host);
  startDetached(showCiteExportDialog(this, std::move(model), request));
}

void LibraryPage::openBuilder() {
  // The builder starts from the shown smart folder's saved filter, or else from the list's
  // advanced filter. Clearing is allowed only outside a smart folder, as the second argument below
  // shows.
  const SmartFolder* smart = _library->currentSmartFolder();
  std::optional<Json> tree = smart ? std::optional<Json>(smart->filter) : _library->advancedFilter();
  // The page and the tree are passed as parameters instead of captures: parameters are copied into
  // the coroutine's frame, while captures would die with this temporary lambda at the first wait.
  startDetached(
      [](QPointer<LibraryPage> page, bool clearAllowed, std::optional<Json> start) -> QCoro::Task<> {
        if (!page) co_return;
        auto dialog = showFilterBuilderDialog(page, clearAllowed, std::move(start));
        const auto result = co_await std::move(dialog);
        // The page is checked again because it may have closed while the dialog was open. A dialog
        // that gives no result makes no edit.
        if (!page || !result) co_return;
        auto edit = page->editFilter(result->filter);
        co_await std::move(edit);
      }(QPointer<LibraryPage>(this), smart == nullptr, tree));
}

QCoro::Task<> LibraryPage::editFilter(std::optional<Json> tree) {
  const OwnerGuard guard(this);
  // A smart folder shown takes the edit as its own saved filter; a refusal
  // (an empty filter) or a failed save says so and leaves the list as it was.
  auto edit = _library->editFilter(std::move(tree));
  const auto edited = co_await awaitFor(guard, std::move(edit));
  // The order of this test matters: the session is a member of the page, so it may be read only
  // once the awaited answer shows that the page is still there.
  if (!edited || !_session) co_return;
  if (!edited->ok()) _services.toasts().error(apiErrorMessage(edited->error()));
}

void LibraryPage::exportList() {
  const LibraryController& library = *_library;
  // An unfiltered plain folder is exported as a folder and the unfiltered whole library as a
  // project. Anything narrower goes out as a list of paper ids. Folder 4 on its own takes the
  // first route; folder 4 with a search text takes the last.
  if (library.folderId() && !library.shelf() && !library.smartFolderId() && !library.paperFiltering() &&
      library.query().isEmpty()) {
    const FolderNode* folder = library.folder(*library.folderId());
    _actions->exportFolder(*library.folderId(), folder ? folder->name() : QStringLiteral("Folder"));
    return;
  }
  if (!library.folderId() && !library.shelf() && !library.smartFolderId() &&
      library.query().trimmed().isEmpty() && !library.paperFiltering()) {
    _actions->exportProject();
    return;
  }
  const QPointer<LibraryPage> self(this);
  startDetached([](QPointer<LibraryPage> page) -> QCoro::Task<> {
    if (!page) co_return;
    // The ids are loaded through the controller because the export must cover the whole filtered
    // list, not just the papers already held. A null or empty answer ends here without an export.
    const std::optional<QList<qint64>> ids = co_await page->_library->loadAllPaperIds();
    if (!page || !ids || ids->isEmpty()) co_return;
    page->_actions->exportPapers(*ids);
  }(self));
}

void LibraryPage::setGraph(bool graph) {
  LibraryPlace next = _state->currentPlace();
  // An unchanged view must not cause a navigation, so the method leaves before go().
  if (next.graph == graph) return;
  next.graph = graph;
  _state->go(next);
}

void LibraryPage::clearYear() {
  LibraryPlace next = _state->currentPlace();
  if (!next.publishedYear) return;
  next.publishedYear.reset();
  _state->go(next);
}

void LibraryPage::setDate(std::optional<LibraryDateFilter> filter) {
  // The year is read before the controller changes, so the new filter cannot affect the answer. It
  // also has to be cleared from the route, which keeps its own copy; clearYear() does nothing if
  // the route has none.
  const bool hadYear = _library->publishedYear().has_value();
  _library->setDateFilter(std::move(filter));
  if (hadYear) clearYear();
}

void LibraryPage::clearFilters() {
  const bool hadYear = _library->publishedYear().has_value();
  // The text in the field is emptied here as well as the controller's filters, so the two do not
  // disagree.
  _search->setText(QString());
  _library->clearFilters();
  if (hadYear) clearYear();
}

QCoro::Task<> LibraryPage::saveSmart() {
  const OwnerGuard guard(this);
  const QString place = _library->placeName();
  // The name of the unfiltered view would say nothing about the filter being saved, so the dialog
  // then starts without a suggestion.
  const QString suggested = place == u"All papers" ? QString() : place;
  auto dialog = showSaveSmartFolderDialog(this, _library->canSaveSmartFolder(), suggested);
  const std::optional<QString> name = co_await std::move(dialog);
  if (!guard || !_session || !name) co_return;
  auto save = _library->saveSmartFolder(*name);
  const auto saved = co_await awaitFor(guard, std::move(save));
  if (!saved || !_session) co_return;
  if (!saved->ok()) {
    // The filters and the query stay as they were.
    _services.toasts().error(apiErrorMessage(saved->error()));
    co_return;
  }
  const qint64 id = saved->value().id;
  // The search is dropped only after the save succeeded and before the new folder is selected, so
  // the old text does not narrow that folder's list a second time.
  _search->setText(QString());
  _library->setQuery(QString());
  _state->selectScope(SmartFolderScope{id});
}

void LibraryPage::newNote() {
  // One new note at a time: a second press while the first is being made
  // would make two.
  if (_creatingNote || !canWriteNotes()) return;
  // The route goes to the placeholder id "new" at once; createNote() swaps it for the real id when
  // the note exists.
  _state->go(_state->currentPlace().withNote(QStringLiteral("new")));
  startDetached(createNote());
}

QCoro::Task<> LibraryPage::createNote() {
  // Set before the first wait, so that newNote() already turns away a second press while the
  // request is under way.
  _creatingNote = true;
  const QPointer<LibraryPage> self(this);
  std::optional<qint64> folder;
  // A shelf or a smart folder cannot take the note here, so from those views it is created without
  // a folder.
  if (!_library->shelf() && !_library->smartFolderId()) folder = _library->folderId();
  const std::optional<ProjectNote> made = co_await _notes->createNote(folder);
  if (!self || !self->_session) co_return;
  // Cleared before the route is looked at, so another note can be made even if the user has moved
  // on. In that case the route no longer says "new" and is left alone.
  self->_creatingNote = false;
  // A failure was shown as a toast; the pane goes back to the list.
  if (self->_state->currentPlace().noteId != QStringLiteral("new")) co_return;
  self->_state->go(
      self->_state->currentPlace().withNote(made ? std::optional<QString>(made->id()) : std::nullopt));
}

QCoro::Task<> LibraryPage::deleteNote(ProjectNote note) {
  const QPointer<LibraryPage> self(this);
  const bool confirmed = co_await confirmDialog(
      this, QStringLiteral("Delete this note?"),
      QStringLiteral("Links from other notes will no longer resolve. This can’t be undone here."),
      QStringLiteral("Delete note"), true);
  if (!self || !self->_session || !confirmed) co_return;
  co_await self->_notes->deleteNote(note);
  if (!self || !self->_session) co_return;
  // The note is closed only if the route still shows it and the controller no longer has it open.
  // A note that stays open in the controller keeps its pane, and a user who has gone to another
  // note is not pulled back.
  if (self->_state->currentPlace().noteId == note.id() &&
      (!self->_notes->openNote() || self->_notes->openNote()->id() != note.id()))
    self->_state->go(self->_state->currentPlace().withNote(std::nullopt));
}

QString LibraryPage::noteFolderLabel() const {
  // The label falls back to "All papers" in three cases: no note is open, the note has no folder,
  // or its folder is not among the rail's rows.
  const auto& open = _notes->openNote();
  if (!open || !open->folderId()) return QStringLiteral("All papers");
  for (const FolderRow& row : _library->rows())
    if (row.node.id() == *open->folderId()) return row.node.name();
  return QStringLiteral("All papers");
}

void LibraryPage::addPaper(std::optional<std::optional<qint64>> folder, const QString& folderName,
                           std::optional<QString> searchQuery) {
  if (!_session) return;
  std::optional<qint64> target;
  QString name = folderName;
  // The outer optional says whether the caller chose a place, the inner one which folder it is.
  // addPaper() with folder 4 on screen targets 4; a given but empty inner value targets no folder,
  // whatever is on screen. From a shelf or a smart folder the target also stays empty.
  if (folder) {
    target = *folder;
  } else if (!_library->shelf() && !_library->smartFolderId()) {
    target = _library->folderId();
    name = _library->folderName();
  }
  if (!target || name.isEmpty()) name = QStringLiteral("All papers");
  // The coordinator is told the target before the dialog opens. The lookup may find none, and then
  // the options below alone carry the target.
  if (auto* imports = _services.lookup<ImportCoordinator>()) imports->setTarget(_projectId, target, name);
  AddPaperOptions options;
  options.folderId = target;
  options.folderName = name;
  options.searchQuery = std::move(searchQuery);
  startDetached(showAddPaperDialog(window(), _services, _session, _projectId, options));
}

void LibraryPage::importLibrary() {
  // Importing needs a live session and a connection; without either the call does nothing.
  if (!_session || !_library->online()) return;
  // The collection folder starts at the folder on screen.
  std::optional<qint64> folder;
  if (!_library->shelf() && !_library->smartFolderId()) folder = _library->folderId();
  startDetached(showLibraryImportDialog(window(), _services, *_session, folder));
}

ProcessPaperButtonFace LibraryPage::processFace(const Paper& paper) {
  CostQuotes& quotes = ProjectControllers(*_session).costQuotes();
  // A row's button asks for the prices when it first shows (a load under way
  // is joined); after a failure only a press asks again.
  if (!_pricedRows.contains(paper.id())) {
    // Recorded before the load starts, so a row that is drawn again does not ask for the prices a
    // second time.
    _pricedRows.insert(paper.id());
    if (!quotes.catalogue()) startDetached(quotes.load());
  }
  // A press counts as busy from the moment it is recorded, which covers the wait for the prices
  // before the paper actions take over and report the paper themselves.
  const bool busy = _processPresses.contains(paper.id()) || _actions->isProcessing(paper.id());
  return processPaperButtonFace(paper, _app.online(), _session->project(), quotes.catalogue(), busy);
}

QCoro::Task<> LibraryPage::processPaper(Paper paper) {
  const OwnerGuard guard(this);
  if (!_session) co_return;
  // Kept apart because the paper itself is moved into the paper actions further down.
  const qint64 id = paper.id();
  // The face has to be read before the press is recorded, since processFace() would otherwise
  // report this very press as busy.
  const ProcessPaperButtonFace face = processFace(paper);
  if (!face.canPress()) co_return;
  _processPresses.insert(id);
  // Repaints the rows so that the pressed button shows its busy face.
  _list->viewport()->update();
  // Whatever happens below, the press ends with the page still there.
  struct Done {
    QPointer<LibraryPage> page;
    qint64 id;
    ~Done() {
      // The coroutine may end, and this run, after the page is gone.
      if (!page) return;
      page->_processPresses.remove(id);
      if (page->_list) page->_list->viewport()->update();
    }
  } done{QPointer<LibraryPage>(this), id};

  // Loads the prices again when an earlier load failed, so a press while the
  // price is missing retries it.
  auto load = ProjectControllers(*_session).costQuotes().load();
  if (!co_await awaitFor(guard, std::move(load)) || !_session) co_return;
  // The cost is read afresh because the catalogue may have arrived during the wait. Only the cost
  // is used from this face: by now it counts the paper as busy through its own press.
  const std::optional<qint64> cost = processFace(paper).cost;
  if (!cost) {
    // Nothing runs on a price nobody has seen.
    _services.toasts().error(QStringLiteral("The processing price could not be loaded. Try again."));
    co_return;
  }
  auto process = _actions->process(std::move(paper), *cost);
  // Waited for although nothing follows: the coroutine's end is what runs the clean-up in done, so
  // the button stays busy until the processing is over.
  co_await awaitFor(guard, std::move(process));
}

QCoro::Task<> LibraryPage::saveCitationStyle(QString style) {
  const OwnerGuard guard(this);
  if (!_session) co_return;
  ProjectSettingsController& settings = ProjectControllers(*_session).projectSettings();
  // The settings controller is watched separately from the page, since either could be gone after
  // the wait.
  const QPointer<ProjectSettingsController> controller(&settings);
  co_await settings.loadIfNeeded();
  if (!guard || !controller || !_session) co_return;
  // Thrown so that the awaiting dialog learns of the failure; a plain return would look to it like
  // a saved style.
  if (!controller->settings()) throw std::runtime_error("The project’s settings didn’t load.");
  // Failures pass to the dialog, which says so.
  co_await controller->patchSettingsKey(QStringLiteral("citationStyle"), Json(style.toStdString()));
  // Reached only when the patch did not throw, so the project record never takes on a style whose
  // save failed that way.
  if (!guard || !_session || !_session->project()) co_return;
  // The quick copy reads the style from the project record.
  _session->setProject(withCitationStyle(*_session->project(), style));
}

void LibraryPage::exportAnnotations(const QList<qint64>& ids) {
  if (!may(QStringLiteral("export"))) return;
  AnnotationExportController controller =
      ProjectControllers(*_session).annotationExport(std::nullopt, std::nullopt, ids);
  ReaderServices services = ReaderServices::of(_services);
  // A named builder: GCC 12 destroys a lambda temporary in the arguments of
  // an awaited call too early.
  DialogBuilder builder = [controller, services](ModalRoute& route) -> QWidget* {
    // The builder holds its own copies of the controller and the services, because it can run
    // after this function has returned.
    return new AnnotationExportDialog(controller, std::nullopt, ExportDestination::markdown, std::nullopt,
                                      services, &route);
  };
  startDetached(showReaderDialog<bool>(this, std::move(builder)));
}

}  // namespace quorvel
