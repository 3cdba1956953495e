/*
 * Shows a project's library as three panes side by side, the folder rail, the paper list and a
 * detail pane, over controllers that belong to the project session. A user's action changes a
 * controller, the selection or the route; the change notices come back through followSources(),
 * which turns them into part flags, and rebuild() redraws those parts. The route, read as a
 * LibraryPlace from _state, decides what the detail pane, the list column and the chrome's search
 * show, so many handlers just navigate and leave the widgets to the rebuild. _session, _library
 * and _state are usable from construction until release(), which runs once, either from detach()
 * when the session's events end or from the destructor. That is why many callbacks and coroutines
 * test one of them, or a guard, before they read the page.
 */
#include "desktop/pages/library/library_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "data/api_exception.h"
#include "data/app_config.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/chrome/presence_text.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/navigation/desktop_library_routes.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/imports/add_paper_dialog.h"
#include "desktop/pages/imports/integration_send_dialogs.h"
#include "desktop/pages/imports/library_import_dialog.h"
#include "desktop/pages/library/about_project.h"
#include "desktop/pages/library/cite_export_dialog.h"
#include "desktop/pages/library/duplicates_dialog.h"
#include "desktop/pages/library/filter_builder_dialog.h"
#include "desktop/pages/library/folder_pane.h"
#include "desktop/pages/library/graph/graph_canvas_pane.h"
#include "desktop/pages/library/graph/graph_display_panel.h"
#include "desktop/pages/library/library_dialogs.h"
#include "desktop/pages/library/library_empty_state.h"
#include "desktop/pages/library/library_filters_popover.h"
#include "desktop/pages/library/library_menu_host.h"
#include "desktop/pages/library/library_menus.h"
#include "desktop/pages/library/library_paper_dialogs.h"
#include "desktop/pages/library/library_settings.h"
#include "desktop/pages/library/library_sort_popover.h"
#include "desktop/pages/library/paper_list_header.h"
#include "desktop/pages/library/paper_list_model.h"
#include "desktop/pages/library/paper_list_view.h"
#include "desktop/pages/library/rail_tags.h"
#include "desktop/pages/library/selection_bar.h"
#include "desktop/pages/notes/note_editor.h"
#include "desktop/pages/paper_detail/paper_content_tabs.h"
#include "desktop/pages/paper_detail/paper_detail_pane.h"
#include "desktop/pages/reader/annotation_export_dialog.h"
#include "desktop/pages/reader/reader_services.h"
#include "desktop/shell/window_chrome.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_sheet.h"
#include "desktop/widgets/text_prompt.h"
#include "features/graph/graph_controller.h"
#include "features/library/library_citation.h"
#include "features/library/library_controller.h"
#include "features/library/library_page_state.h"
#include "features/library/library_paper_actions.h"
#include "features/library/library_selection.h"
#include "features/library/library_settings_controller.h"
#include "features/notes/notes_controller.h"
#include "features/paper/cost_quotes.h"
#include "features/projects/project_controllers.h"
#include "features/projects/project_permissions.h"
#include "features/projects/project_settings_controller.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/view_frame.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

namespace {

// HTML on the clipboard for the note's rich editor, through the platform.
QCoro::Task<std::optional<QString>> noteClipboardHtml(QPointer<DesktopServices> services) {
  if (!services || !services->platform()) co_return std::nullopt;
  co_return co_await services->platform()->readClipboardHtml();
}

// The page's own geometry; the panes' widths are in library_page_panes.h.
struct LibraryPageStyle {
  // The rail's tags take at most this share of the page's height.
  double tagsHeightShare = 0.4;
  // Added to the point where a note's menu is asked for: a request at (300, 200) is passed to the
  // menu host as (300, 206).
  QPoint noteMenuOffset{0, 6};
  double noteMenuWidth = 200;
};
constexpr LibraryPageStyle kPageStyle;

bool mayDo(const std::optional<Project>& project, const QString& permission) {
  return projectCan(project, permission);
}

// The members other than this computer's user reading a paper in the reader
// now, by paper; a member without a name is "Someone".
QHash<qint64, QString> readersByPaper(const QList<PresenceMember>& others) {
  QHash<qint64, QString> readers;
  for (const PresenceMember& member : others) {
    // A member who reports no view gets an empty string here, which doesn't match "reader", so
    // that member is skipped like one on another page.
    if (member.view().value_or(QString()) != u"reader") continue;
    bool ok = false;
    const qint64 id = PresenceMemberWire(member.raw()).paperId().value_or(QString()).toLongLong(&ok);
    // A missing or non-numeric paper id leaves ok false and the member out. The first member in
    // the list wins: with Ann and then Ben both in paper 7, the row shows Ann, whatever the number
    // of readers.
    if (ok && !readers.contains(id)) readers.insert(id, presenceName(member));
  }
  return readers;
}

}  // namespace

// Builds in order of dependence: selection, then the dialogs and actions, then the list model and
// the page state, since each later object takes references to the earlier ones. The widgets
// follow, then the signals, and only then the first start and draw.
LibraryPage::LibraryPage(AppController& app, DesktopServices& services, ProjectSession& session,
                         QWidget* parent)
    : QWidget(parent), _app(app), _services(services), _projectId(session.projectId()), _session(&session) {
  // This accessor is a local, made anew wherever a controller is needed. The library and notes
  // controllers taken from it are kept as plain pointers, which stay good as long as the session
  // does; release() is what drops the page's use of them.
  const ProjectControllers controllers(session);
  _library = &controllers.library();
  _notes = &controllers.notes();
  startDetached(_notes->load());
  _selection = std::make_unique<LibrarySelection>();
  // The callbacks below are kept by objects that may call them late, so they hold the services
  // through a QPointer and do nothing once the services are gone.
  const QPointer<DesktopServices> locator(&services);
  LibraryPaperDialogs::Hooks hooks{
      [locator](const DesktopRoute& route) {
        if (locator) locator->navigator().go(route);
      },
      guardCallback(
          this, [this](const LibraryPaperActionsHost::CiteRequest& request) { openCiteExport(request); })};
  _actionDialogs = std::make_unique<LibraryPaperDialogs>(this, std::move(hooks));
  // Holds references to the selection and to _actionDialogs, so both must exist before this call
  // and outlive _actions. The last argument is how it copies text, again through the guarded
  // pointer.
  _actions = controllers.paperActions(*_library, *_selection, services.toasts(), *_actionDialogs,
                                      [locator](const QString& text) {
                                        if (locator) locator->copyText(text);
                                      });
  // The rows' process buttons show the project's prices, the connection and
  // the requests under way; the list repaints when any of them changes.
  CostQuotes& quotes = controllers.costQuotes();
  for (ChangeNotifier* source : std::initializer_list<ChangeNotifier*>{&quotes, _actions.get(), &app}) {
    connect(source, &ChangeNotifier::changed, this, [this]() {
      // release() doesn't cut the connections to the app and the prices, so a notice can still
      // arrive while the page waits to be deleted. By then _list is null, and the test makes the
      // notice harmless.
      if (_list) _list->viewport()->update();
    });
  }
  _source = std::make_unique<LibraryPaperSource>(_library->listPart());
  // The model reads its rows from _source and their picked state from _selection. That is why
  // release() deletes the views first, then the model, then the source.
  _model = std::make_unique<PaperListModel>(*_source, *_selection);
  _routes = std::make_unique<DesktopLibraryRoutes>(services.navigator());
  _state = std::make_unique<LibraryPageState>(*_routes, session, *_library, *_selection);

  // ---- Layout: the host wraps the header and the three panes.
  auto* sheet = new QWidget;
  auto* sheetColumn = new QVBoxLayout(sheet);
  sheetColumn->setContentsMargins(0, 0, 0, 0);
  sheetColumn->setSpacing(0);
  auto* panesRow = new QWidget(sheet);
  _panes = new QHBoxLayout(panesRow);
  _panes->setContentsMargins(0, 0, 0, 0);
  _panes->setSpacing(0);
  auto* column = new QWidget;
  _column = new QVBoxLayout(column);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);

  // Creates _header and the two search fields, so it has to run before _header is added to the
  // column on the next line.
  buildHeader(column);
  _column->addWidget(_header);
  sheetColumn->addWidget(panesRow, 1);

  _body = new QStackedWidget(column);
  _list = new PaperListView(*_model, _body);
  _body->addWidget(_list);
  _column->addWidget(_body, 1);

  // Adds the rail and its folded strip to _panes. buildSlots() then adds the list and the detail
  // holder, so the order of these two calls is the order of the panes from left to right.
  buildRail();

  buildSlots(column);

  // Takes over the sheet and with it every pane, the header and the shortcuts. Deleting this one
  // widget in release() therefore removes all the views at once.
  _host = new LibraryMenuHost(sheet, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_host);

  _list->setHandlers(listHandlers());

  addShortcuts();

  // Connected before _state->start(), so that a change told during the start already reaches
  // rebuild(). The folds are then read from the preferences before the closing rebuild() draws the
  // page.
  followSources(app, services, session);

  _state->start();
  followPreferences();
  rebuild();
}

// The list's controls under the project chrome, and the two search fields
// the chrome shows in its mode bar: the list's filter and the graph's find.
void LibraryPage::buildHeader(QWidget* column) {
  PaperListHeaderHandlers header;
  header.setGraph = guardCallback(this, [this](bool graph) { setGraph(graph); });
  header.setDate = guardCallback(this, [this](std::optional<LibraryDateFilter> filter) { setDate(filter); });
  header.openBuilder = guardCallback(this, [this]() { openBuilder(); });
  header.saveSmart = guardCallback(this, [this]() { startDetached(saveSmart()); });
  header.hideList = guardCallback(this, [this]() { fold(false, true); });
  header.newNote = guardCallback(this, [this]() { newNote(); });
  header.addPaper = guardCallback(this, [this]() { addPaper(); });
  header.clearYear = guardCallback(this, [this]() { clearYear(); });
  header.applyStructured =
      guardCallback(this, [this](std::optional<Json> tree) { startDetached(editFilter(std::move(tree))); });
  // Reads the library and the selection by reference. It is a child of the column and so goes with
  // _host, ahead of both.
  _header = new PaperListHeader(*_library, *_selection, std::move(header), column);
  _search = new DSearchField(QStringLiteral("Filter this folder…"),
                             guardCallback(this, [this](const QString& text) { _library->setQuery(text); }),
                             _header);
  _search->setAccessibleName(QStringLiteral("Filter papers"));
  // Stays hidden here: claimChrome() hands the line edit inside it to the chrome, which shows it
  // in its mode bar. The graph's field below is treated the same way.
  _search->hide();
  _graphSearch = new DSearchField(QStringLiteral("Find a paper in the graph…"),
                                  guardCallback(this,
                                                [this](const QString& text) {
                                                  // graphController() dereferences _session to fetch
                                                  // the controller on first use, so an edit told after
                                                  // release() must stop here.
                                                  if (_session) graphController().setQuery(text);
                                                }),
                                  _header);
  _graphSearch->setAccessibleName(QStringLiteral("Find a paper in the graph"));
  _graphSearch->hide();
}

// The rail: the folder pane in its resizer, or the folded strip.
void LibraryPage::buildRail() {
  _rail = new FolderPane(*_library, _app, *_actions, _services.toasts(), railHandlers());
  _tags = new RailTags(*_library, _services.toasts(), railTagDialogs(this));
  // The tags live inside the folder pane, but the page keeps its own pointer to them, because
  // rebuildRail() and layoutPanes() set their height limit from the page's height.
  _rail->setTagRail(_tags);
  _railResizer = new PaneResizer(
      _rail, kRailWidths.defaultWidth, kRailWidths.lower, kRailWidths.cap, PaneEdge::right,
      QStringLiteral("Resize the folder panel"),
      guardCallback(this,
                    [this](double width) {
                      // While a drag lasts, its width is kept only here. railWidth() hands it to
                      // paneWidth() on each layout, and the preferences aren't written until the
                      // drag ends.
                      _railDrag = width;
                      layoutPanes();
                    }),
      guardCallback(this, [this](double width) {
        // The drag's width must go when the drag ends, or it would go on competing with the stored
        // one in railWidth(). When the preferences tell of the new width, followPreferences() lays
        // the panes out again.
        _railDrag.reset();
        startDetached(_services.preferences().setPaneWidth(QStringLiteral("library.rail"), width));
        layoutPanes();
      }));
  // The strip's "Add folder" action starts with an empty callback. followConnection() gives it a
  // real one while the app is online, so it has to be called after the strip exists.
  _railStrip =
      new FoldedStrip(guardCallback(this, [this]() { unfold(true, false); }), QStringLiteral("Show folders"),
                      {}, {}, {FoldedStripAction{icons::folderPlus, QStringLiteral("Add folder"), {}}});
  followConnection();
  _panes->addWidget(_railResizer);
  _panes->addWidget(_railStrip);
}

// What the rail's rows, menus and footer ask of the page.
FolderPaneHandlers LibraryPage::railHandlers() {
  FolderPaneHandlers rail;
  rail.selectScope = guardCallback(this, [this](const LibraryScope& scope) { _state->selectScope(scope); });
  rail.openGraph = guardCallback(this, [this](std::optional<qint64> folder) {
    // A folder id opens the graph for that folder; no id means the whole library, not the scope
    // now on screen.
    const LibraryScope scope = folder ? LibraryScope(FolderScope{*folder}) : LibraryScope(AllPapersScope{});
    _state->selectScope(scope, true);
  });
  rail.selectAllIn = guardCallback(this, [this](const LibraryScope& scope) { _state->selectAllIn(scope); });
  rail.editSmartFilters = guardCallback(this, [this](const SmartFolder& smart) {
    _state->selectScope(SmartFolderScope{smart.id});
    // The controller shows the smart folder after the frame; the editor opens after that.
    ViewFrame::afterFrame(this, [this]() {
      // The session can end between the click and the end of the frame, and openBuilder() reads
      // _library straight away.
      if (_session) openBuilder();
    });
  });
  rail.openDuplicates = guardCallback(this, [this]() { openDuplicates(); });
  rail.hideRail = guardCallback(this, [this]() { fold(true, false); });
  rail.showMenu = guardCallback(
      this, [this](QPoint global, const QString& title, QList<DMenuItem> items, double width, bool check) {
        if (_host) _host->show(global, title, std::move(items), width, check);
      });
  rail.addPaper = guardCallback(
      this, [this](std::optional<qint64> folder, const QString& name) { addPaper(folder, name); });
  rail.newFolder = guardCallback(this, [this](std::optional<qint64> parentId) { newFolder(parentId); });
  rail.copyReferences = guardCallback(this, [this](std::optional<qint64> folder) {
    CopyReferencesScope scope;
    scope.folderId = folder;
    // Follows the setting that decides whether the list shows papers of child folders, so the
    // references copied cover the same papers as the folder's view.
    scope.includeSubfolders = _library->showChildPapers();
    const QPointer<DesktopServices> copier(&_services);
    startDetached(ProjectControllers(*_session).copyReferences(
        _services.toasts(),
        [copier](const QString& text) {
          if (copier) copier->copyText(text);
        },
        scope));
  });
  rail.sendToNotion = guardCallback(this, [this](qint64 folder, const QString& name) {
    startDetached(showNotionSendDialog(this, folderSendScope(folder, name), *_session));
  });
  rail.sendToZotero = guardCallback(this, [this](qint64 folder, const QString& name) {
    startDetached(showZoteroSendDialog(this, folderSendScope(folder, name), *_session));
  });
  rail.copyLink = guardCallback(this, [this](const FolderNode& folder) {
    // For project "p1" and folder 42 the link is made of the path /workspace/p1/library and the
    // query folder=42, on the web address the app's configuration gives.
    const QString path = QStringLiteral("/workspace/") + _projectId + QStringLiteral("/library");
    const QUrl link = _app.config().webUri(path, {{QStringLiteral("folder"), QString::number(folder.id())}});
    // The clipboard can refuse; the menu entry says so and goes on.
    try {
      _services.copyText(link.toString());
    } catch (const std::exception&) {
      // The return matters: without it the message that the link was copied would follow the one
      // that it wasn't.
      _services.toasts().show(QStringLiteral("The link did not copy. Try again."));
      return;
    }
    _services.toasts().show(QStringLiteral("Link to “") + folder.name() + QStringLiteral("” copied"));
  });
  rail.toggleKeep = guardCallback(this, [this](const QString& kind, const QString& id) {
    startDetached(_app.toggleScope(OfflineScope{kind, id, _projectId}));
  });
  rail.toggleChildPapers = guardCallback(this, [this] {
    // The page comes in as a parameter, not as a capture. A coroutine copies its parameters into
    // its own frame, whereas the captures of this temporary lambda would be gone after the first
    // suspension.
    startDetached([](QPointer<LibraryPage> page) -> QCoro::Task<> {
      if (!page) co_return;
      LibrarySettingsController& settings = page->settings();
      // The settings controller can go with the session while the save is under way even if the
      // page is still there, so it gets a guard of its own and both are tested after the wait.
      const QPointer<LibrarySettingsController> guarded(&settings);
      co_await settings.save(QStringLiteral("showChildPapers"), !page->_library->showChildPapers());
      if (!page || !guarded) co_return;
      // save() reports a failure through the controller's error, not through the awaited result,
      // so it is read here once the save has ended.
      if (const auto error = guarded->error()) page->_services.toasts().error(*error);
    }(this));
  });
  rail.librarySettings = guardCallback(this, [this]() { openLibrarySettings(); });
  rail.projectSettings = guardCallback(this, [this]() { openProjectSettings(); });
  rail.styleShort = guardCallback(this, [this]() { return libraryCitationStyleShort(_session->project()); });
  rail.settingsEditable = guardCallback(this, [this]() { return settings().canEdit(); });
  rail.settingsEnabled = guardCallback(this, [this]() { return settings().enabled(); });
  const QPointer<LibraryPage> self(this);
  // After the dialog ends only locals are used. The stored callback, and the captured pointer in
  // it, may have gone with the rail while the dialog was open; title, message and the button text
  // are parameters and live in the coroutine's frame. renameSmart below follows the same rule.
  rail.confirm = [self](QString title, QString message, QString confirm) -> QCoro::Task<bool> {
    if (!self) co_return false;
    const bool yes = co_await confirmDialog(self, title, message, confirm, true);
    co_return yes;
  };
  rail.renameSmart = [self](QString current) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    std::optional<QString> name =
        co_await promptText(self, QStringLiteral("Rename smart folder"), QStringLiteral("Name"), current,
                            QStringLiteral("Rename"));
    co_return name;
  };
  return rail;
}

// The list column in its resizer and the detail pane's slot beside it.
void LibraryPage::buildSlots(QWidget* column) {
  _listResizer = new PaneResizer(
      column, kListWidths.defaultWidth, kListWidths.lower, kListWidths.cap, PaneEdge::right,
      QStringLiteral("Resize the paper list"),
      guardCallback(this,
                    [this](double width) {
                      // Works like the rail's drag: the width is held here until the drag ends,
                      // and listWidth() passes it on in the meantime.
                      _listDrag = width;
                      layoutPanes();
                    }),
      guardCallback(this, [this](double width) {
        _listDrag.reset();
        startDetached(_services.preferences().setPaneWidth(QStringLiteral("library.list"), width));
        layoutPanes();
      }));
  // The slot keeps the list's place in the row. layoutPanes() makes the folded strip much later,
  // and adding it to this slot puts it between the rail and the detail pane, not at the far end.
  _listSlot = new QWidget;
  auto* listSlotRow = new QHBoxLayout(_listSlot);
  listSlotRow->setContentsMargins(0, 0, 0, 0);
  listSlotRow->setSpacing(0);
  listSlotRow->addWidget(_listResizer);
  _panes->addWidget(_listSlot);
  auto* detailHolder = new QWidget;
  _detailSlot = new QHBoxLayout(detailHolder);
  _detailSlot->setContentsMargins(0, 0, 0, 0);
  // The only stretch in the row, so the detail pane takes whatever width the rail and the list
  // leave.
  _panes->addWidget(detailHolder, 1);
}

// Answers for the rows of the list. Some of these are asked while rows are drawn, such as
// keptOffline, readerName and processFace, so they only look things up or return an empty answer
// when the session has ended.
PaperListHandlers LibraryPage::listHandlers() {
  PaperListHandlers handlers;
  handlers.open = guardCallback(this, [this](const Paper& paper) { openPaper(paper.id()); });
  handlers.pick = guardCallback(this, [this](const Paper& paper, bool shift) {
    if (shift) {
      // A range runs along the list as it is ordered now, not along the values of the ids. With
      // the rows 5, 9, 2 a range from 5 to 2 takes in 9, so the order is collected anew at each
      // shift press.
      QList<qint64> order;
      for (const Paper& p : _library->papers()) order.append(p.id());
      _selection->pickRange(order, paper.id(), _library->papers());
    } else {
      _selection->toggle(paper.id(), paper);
    }
  });
  handlers.toggleStar =
      guardCallback(this, [this](const Paper& paper) { startDetached(_actions->toggleStar(paper)); });
  handlers.toggleRead =
      guardCallback(this, [this](const Paper& paper) { startDetached(_actions->toggleRead(paper)); });
  handlers.keptOffline = guardCallback(this, [this](const Paper& paper) {
    return _library && _library->isKept(QStringLiteral("paper"), QString::number(paper.id()));
  });
  handlers.availableOffline = guardCallback(
      this, [this](const Paper& paper) { return _library && _library->isAvailableOffline(paper); });
  handlers.toggleKeep = guardCallback(this, [this](const Paper& paper) {
    if (_library) startDetached(_library->toggleKeep(QStringLiteral("paper"), QString::number(paper.id())));
  });
  handlers.readerName = guardCallback(this, [this](const Paper& paper) -> std::optional<QString> {
    // _readers is filled by rebuildList() from the session's presence. No entry means nobody else
    // is reading the paper.
    const auto found = _readers.constFind(paper.id());
    return found == _readers.cend() ? std::nullopt : std::optional<QString>(*found);
  });
  handlers.process = guardCallback(this, [this](const Paper& paper) { startDetached(processPaper(paper)); });
  handlers.processFace = guardCallback(this, [this](const Paper& paper) -> ProcessPaperButtonFace {
    return _session ? processFace(paper) : ProcessPaperButtonFace{};
  });
  handlers.paperMenu =
      guardCallback(this, [this](const Paper& paper, QPoint global) { showPaperMenu(paper, global); });
  handlers.backgroundMenu = guardCallback(this, [this](QPoint global) { showBackgroundMenu(global); });
  handlers.dragIds = guardCallback(this, [this](const Paper& paper) -> QList<qint64> {
    const LibraryController& library = *_library;
    // Dragging moves papers between folders, so a member without the right to edit gets no ids.
    // Neither does a view that is a shelf or a smart folder, and an empty list is how the row
    // learns that it can't be dragged.
    if (!mayDo(_session->project(), QStringLiteral("library.edit")) || library.shelf() ||
        library.smartFolderId()) {
      return {};
    }
    // A picked row drags the whole selection, any other row only itself. With 3 and 8 picked,
    // dragging 8 carries both, while dragging 5 carries just 5 and leaves the selection alone.
    if (_selection->active() && _selection->contains(paper.id())) return _selection->picked();
    return {paper.id()};
  });
  handlers.openNote = guardCallback(this, [this](const ProjectNote& note) {
    if (_state) _state->go(_state->currentPlace().withNote(note.id()));
  });
  handlers.noteMenu = guardCallback(this, [this](const ProjectNote& note, QPoint global) {
    if (!_host) return;
    QList<DMenuItem> items;
    DMenuItem pin;
    pin.label = note.isPinned() ? QStringLiteral("Unpin") : QStringLiteral("Pin");
    pin.icon = icons::pin;
    // The note is captured by value, because the reference given to this handler needn't last
    // until the user picks a menu entry.
    pin.onSelected = guardCallback(this, [this, note]() { startDetached(_notes->togglePinned(note)); });
    DMenuItem remove;
    remove.label = QStringLiteral("Delete…");
    remove.icon = icons::trash2;
    remove.danger = true;
    remove.onSelected = guardCallback(this, [this, note]() { startDetached(deleteNote(note)); });
    items << pin << remove;
    // A title made only of spaces counts as none, so the menu is never headed by a blank line.
    const QString title =
        note.title() && !note.title()->trimmed().isEmpty() ? *note.title() : QStringLiteral("Untitled note");
    _host->show(global + kPageStyle.noteMenuOffset, title, items, kPageStyle.noteMenuWidth);
  });
  return handlers;
}

// The list's shortcuts: a focused text field keeps CTRL A for itself. They
// live in the menu host, so they go with everything that reads the session.
void LibraryPage::addShortcuts() {
  auto* selectAll = new QShortcut(QKeySequence::SelectAll, _host);
  // The shortcut acts only while the focus is in the menu host or a widget inside it, so the same
  // keys stay free for the other parts of the window.
  selectAll->setContext(Qt::WidgetWithChildrenShortcut);
  connect(selectAll, &QShortcut::activated, this, [this]() {
    if (auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
      line->selectAll();
      return;
    }
    startDetached(_selection->selectEverything(*_library));
  });
  auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), _host);
  find->setContext(Qt::WidgetWithChildrenShortcut);
  connect(find, &QShortcut::activated, this, [this]() {
    if (!_state) return;
    DSearchField* field = _state->currentPlace().graph ? _graphSearch : _search;
    // The focus goes to the line edit itself, because that is the part handed to the chrome; the
    // search field around it stays hidden on the page.
    if (field->lineEdit()) field->lineEdit()->setFocus(Qt::ShortcutFocusReason);
  });
  auto* mode = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), _host);
  mode->setContext(Qt::WidgetWithChildrenShortcut);
  connect(mode, &QShortcut::activated, this, [this]() { _selection->toggleMode(); });
}

// Every source the page shows; a change redraws the parts that read it.
void LibraryPage::followSources(AppController& app, DesktopServices& services, ProjectSession& session) {
  // The library says which of its parts changed, once per turn.
  connect(_library, &ChangeNotifier::changesFlushed, this,
          [this](quint32 flags) { rebuild(libraryParts(flags)); });
  connect(_notes, &ChangeNotifier::changed, this, [this] { rebuild(notesParts()); });
  connect(_selection.get(), &ChangeNotifier::changed, this, [this] { rebuild(barPart); });
  // The route and the page's state (booted, an outside paper found) place
  // everything but the rail, which shows the library's scope.
  const quint32 placed = kAllParts & ~railPart;
  connect(_state.get(), &ChangeNotifier::changed, this, [this, placed] { rebuild(placed); });
  connect(&services.navigator(), &ChangeNotifier::changed, this, [this, placed] { rebuild(placed); });
  connect(&services.preferences(), &ChangeNotifier::changed, this, &LibraryPage::followPreferences);
  // The project (its rights, name and settings) and the members reading.
  connect(&session, &ChangeNotifier::changed, this, [this] { rebuild(kAllParts); });
  // The connection and the offline scopes.
  connect(&app, &ChangeNotifier::changed, this, [this] { rebuild(railPart | bodyPart); });
  // The guide learns its sample paper after the page opens.
  connect(&app.welcomeGuide(), &ChangeNotifier::changed, this, [this] { rebuild(listPart | detailPart); });
  // The rows read the offline copies at paint time.
  connect(&app, &ChangeNotifier::changed, this, [this]() {
    if (_list) _list->viewport()->update();
  });
  // The shell ends the session after the frame that leaves the project; the
  // page must not read it from then on.
  connect(&session, &ProjectSession::eventsEnded, this, &LibraryPage::detach);
}

// Tells the chrome what to show for the page: the search field, the open paper and the menu
// entries. rebuildSearch() calls it with the list's field or the graph's, and release() withdraws
// it.
void LibraryPage::claimChrome(const QString& placeholder, DSearchField* field) {
  // The chrome's search pill shows the page's own field.
  ChromeClaim claim;
  ChromeSearch search;
  search.placeholder = placeholder;
  // The field itself already tells the library (or the graph) of every edit.
  search.field = field->lineEdit();
  claim.search = search;
  // Read once, when the claim is made. The claim stays right because a change of route rebuilds
  // the search part, which makes a new one.
  claim.openPaperId = _state->currentPlace().paperNumber();
  claim.onNewNote = guardCallback(this, [this]() {
    if (_session) newNote();
  });
  // The chrome builds its menus from these each time it opens one, so the
  // entries show the selection and the view of that moment.
  ChromeMenuExtras extras;
  extras.changes = _library;
  extras.viewItems = guardCallback(this, [this]() -> QList<DMenuItem> {
    // The chrome lives outside the page and keeps this callback, so it can ask after the session
    // has ended; it then gets an empty menu. The callbacks below test _session for the same
    // reason.
    if (!_session) return {};
    return libraryViewMenuItems(*_library);
  });
  extras.editItems = guardCallback(this, [this]() -> QList<DMenuItem> {
    if (!_session) return {};
    LibrarySelection& selection = *_selection;
    EditMenuActions a;
    a.toggleSelection = guardCallback(this, [this]() {
      if (_session) _selection->toggleMode();
    });
    a.selectAll = guardCallback(this, [this]() {
      if (_session) startDetached(_selection->selectEverything(*_library));
    });
    a.tagSelection = guardCallback(this, [this]() {
      // The picked papers are read when the entry is chosen, not when the menu was built.
      if (_session) startDetached(_actions->tagDialog(_selection->picked()));
    });
    a.moveSelection = guardCallback(this, [this]() {
      if (_session) startDetached(_actions->moveDialog(_selection->picked()));
    });
    a.deleteSelection = guardCallback(this, [this]() {
      if (!_session) return;
      startDetached(_actions->deleteDialog(_selection->papers(_library->papers())));
    });
    // The rights and counts are read each time the menu opens. Select all needs at least one paper
    // in the view, and the entries for the selection need at least one picked.
    return libraryEditMenuItems(may(QStringLiteral("library.edit")), may(QStringLiteral("library.delete")),
                                selection.active(), _library->total() > 0, selection.count() > 0, a);
  });
  claim.menuExtras = extras;
  _services.workspaceChrome().claim(this, std::move(claim));
}

// detach() may have released the page already, which shows as a null _session; releasing twice
// would reach through pointers that are gone.
LibraryPage::~LibraryPage() {
  if (_session) release();
}

// Runs when the session's events end. The page lets go of the session at once but deletes itself
// later, since it is still inside a signal here. A page without a parent isn't deleted and stays
// with whoever holds it.
void LibraryPage::detach() {
  if (!_session) return;
  release();
  // Nothing on the page can show the project any more.
  if (parent() != nullptr) deleteLater();
}

// Takes the page apart while the session's controllers still exist. The order is the point: first
// the chrome's claim and the graph, then the actions, the signals and the views, then the objects
// the views were reading, and the session pointer last. Callers test _session first, so the body
// runs once.
void LibraryPage::release() {
  _services.workspaceChrome().release(this);
  leaveGraph();
  // The graph controller belongs to the session and can tell changes after this page has gone, so
  // the page must stop listening before it forgets the pointer.
  if (_graphController) disconnect(_graphController, nullptr, this, nullptr);
  _graphController = nullptr;
  _actions->dispose();
  // The views go first: they hold the model, the selection and the actions,
  // which are members and would otherwise go before the child widgets.
  disconnect(_library, nullptr, this, nullptr);
  disconnect(_notes, nullptr, this, nullptr);
  disconnect(_session, nullptr, this, nullptr);
  // Deleted at once, not with deleteLater(): the model and the source are reset a few lines down,
  // and views still alive in between would read them.
  delete _host;
  _host = nullptr;
  // These widgets went with _host. Clearing the pointers lets tests such as the one on _list in
  // the repaint callbacks hold. Others, such as _railResizer, aren't cleared here, and
  // layoutPanes() tests _session before it touches them.
  _rail = nullptr;
  _tags = nullptr;
  _list = nullptr;
  _header = nullptr;
  _detail = nullptr;
  _graphPanel = nullptr;
  // Callbacks that navigate test _state, so from here on they do nothing.
  _state.reset();
  // They hold the library controller, which goes with the session.
  _model.reset();
  _source.reset();
  _actions.reset();
  // Marks the page as released. may() answers no from now on, and rebuild() leaves its loop
  // without drawing.
  _session = nullptr;
  _library = nullptr;
}

// Without a session nothing is allowed, so the callers that only want to know a right needn't test
// _session themselves.
bool LibraryPage::may(const QString& permission) const {
  return _session && mayDo(_session->project(), permission);
}

// Dereferences _session, so it may be called only while the session is there.
LibrarySettingsController& LibraryPage::settings() { return ProjectControllers(*_session).librarySettings(); }

// Hands paneWidth() the bounds for the page's present width, the drag under way if there is one,
// and the stored width if one was ever saved. As the bounds follow the page's width, the answer
// can change on a resize without a drag.
double LibraryPage::railWidth() const {
  const auto& stored = _services.preferences().paneWidths;
  const auto found = stored.constFind(QStringLiteral("library.rail"));
  return paneWidth(railBounds(width()), _railDrag,
                   found == stored.constEnd() ? std::nullopt : std::optional<double>(*found));
}

double LibraryPage::listWidth() const {
  const auto& stored = _services.preferences().paneWidths;
  const auto found = stored.constFind(QStringLiteral("library.list"));
  return paneWidth(listBounds(width()), _listDrag,
                   found == stored.constEnd() ? std::nullopt : std::optional<double>(*found));
}

// The preferences decide whether the side panel is folded, and the stored pane widths are read
// again by the layout that follows.
void LibraryPage::followPreferences() {
  if (!_session) return;
  _folds.follow(_services.preferences().sidePanelOpen);
  layoutPanes();
}

void LibraryPage::storeSidePanel(bool on) {
  QCoro::Task<> change = _services.preferences().update(
      [on](PreferencesController& preferences) { preferences.sidePanelOpen = on; });
  // The task is passed in as a parameter, so it lives in the coroutine's frame until it ends. A
  // failure is caught and logged, not shown: the fold on screen stays, and only the stored
  // preference lacks it.
  startDetached([](QCoro::Task<> task) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (...) {
      logControllerError(std::current_exception());
    }
  }(std::move(change)));
}

// The panes are laid out before anything is saved, so the screen doesn't wait for the preferences.
// _folds answers with a value only when the stored side panel setting should change; otherwise
// nothing is written.
void LibraryPage::fold(bool rail, bool list) {
  const std::optional<bool> store = _folds.fold(rail, list);
  layoutPanes();
  if (store) storeSidePanel(*store);
}

void LibraryPage::unfold(bool rail, bool list) {
  const std::optional<bool> store = _folds.unfold(rail, list);
  layoutPanes();
  if (store) storeSidePanel(*store);
}

void LibraryPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPanes();
}

// Brings the widths, the folds and the folded strip in line with the page's size. A resize can
// come before the panes have been built and after the session has gone, and both cases end at the
// first line.
void LibraryPage::layoutPanes() {
  if (!_session || !_railResizer) return;
  const PaneBounds rail = railBounds(width());
  const PaneBounds list = listBounds(width());
  _railResizer->setLimits(rail.lower, rail.upper);
  _railResizer->setPaneWidth(railWidth());
  _listResizer->setLimits(list.lower, list.upper);
  _listResizer->setPaneWidth(listWidth());
  _railResizer->setVisible(!_folds.railFolded());
  _railStrip->setVisible(_folds.railFolded());
  _listResizer->setVisible(!_folds.listFolded());
  // The tags take at most their share of the page's height, whatever it was
  // when they were last drawn.
  if (_tags) _tags->setMaxHeight(int(height() * kPageStyle.tagsHeightShare));
  // The folded list shows the view's total, none while the first page loads.
  const std::optional<int> count = _library->loading() && _library->papers().isEmpty()
                                       ? std::nullopt
                                       : std::optional<int>(int(_library->total()));
  // The count goes in through the constructor, so a new count needs a new strip: folded at 12
  // papers, the list gaining one replaces the strip with one for 13. The fold is tested first,
  // which also keeps the strip from being deleted inside its own click, since unfold() has opened
  // the list before it comes here.
  if (_folds.listFolded() && (!_listStrip || _listStripCount != count)) {
    delete _listStrip;
    _listStrip = new FoldedStrip(guardCallback(this, [this]() { unfold(false, true); }),
                                 QStringLiteral("Show papers"), QStringLiteral("Papers"), count);
    _listStripCount = count;
    _listSlot->layout()->addWidget(_listStrip);
  }
  if (_listStrip) _listStrip->setVisible(_folds.listFolded());
}

void LibraryPage::rebuildRail() {
  if (!_rail) return;
  // The connection is one of the reasons the rail is rebuilt, and the folded strip's "Add folder"
  // depends on it.
  followConnection();
  FolderPaneRights rights;
  rights.mayAdd = may(QStringLiteral("library.add"));
  rights.mayEdit = may(QStringLiteral("library.edit"));
  rights.mayDelete = may(QStringLiteral("library.delete"));
  rights.mayExport = may(QStringLiteral("export"));
  // A project without notes passes no count at all, not a zero.
  const std::optional<qint64> notes =
      _notes->notes().isEmpty() ? std::nullopt : std::optional<qint64>(_notes->notes().size());
  // Each setter rebuilds the pane when its value changes; otherwise the pane
  // is rebuilt once here.
  if (rights != _rail->rights() || notes != _rail->notesCount()) {
    _rail->setNotesCount(notes);
    _rail->setRights(rights);
  } else {
    _rail->rebuild();
  }
  // Managing tags goes by the same right as editing the library.
  _tags->setCanManage(rights.mayEdit);
  _tags->setMaxHeight(int(height() * kPageStyle.tagsHeightShare));
  _tags->rebuild();
}

// Chooses the detail pane for the route and replaces it only when its key changes. The key is the
// number of the case plus what tells two panes of the same case apart. With the same key the pane
// stays, with its scroll position and drafts, and updateDetail() passes it what is new.
void LibraryPage::rebuildDetail() {
  const LibraryPlace place = _state->currentPlace();
  LibraryDetailFacts facts;
  std::optional<Paper> paper;
  // The graph and an open note take precedence over a paper in the route, so the paper is looked
  // up only when neither is there.
  if (const auto id = place.paperNumber(); id && !place.graph && !place.noteId) {
    paper = _state->paperFor(*id);
    facts.paperFound = paper.has_value();
    facts.paperMissing = _state->outsideMissing(*id);
  }
  const LibraryDetailCase which = libraryDetailCase(place, facts);
  QString key = QString::number(int(which));
  // The title is part of the key, so a renamed paper gets a new pane. Paper 42 titled "Waves"
  // gives the case number followed by ":42:Waves". The dereference relies on this case coming up
  // only when the paper was found above.
  if (which == LibraryDetailCase::paper) key += u':' + QString::number(paper->id()) + u':' + paper->title();
  if (which == LibraryDetailCase::note) key += u':' + place.noteId.value_or(QString());
  if (which == LibraryDetailCase::graph)
    key += u':' + (_session->project() ? _session->project()->name() : QString());
  if (key == _detailKey && _detail) {
    updateDetail(paper);
    return;
  }
  _detailKey = key;
  _detailCase = which;
  if (_detail) {
    // The old pane is hidden now and deleted later, because the change may come from a button
    // inside it whose click is still being handled.
    _detail->hide();
    _detail->deleteLater();
  }
  // Any other pane ends the graph's hold on the library; going from one graph pane to another
  // keeps it.
  if (which != LibraryDetailCase::graph) leaveGraph();
  switch (which) {
    case LibraryDetailCase::graph:
      _detail = makeGraphDetail();
      break;
    case LibraryDetailCase::newNote:
    case LibraryDetailCase::missingNote:
    case LibraryDetailCase::note:
      _detail = makeNoteDetail(which, place.noteId.value_or(QString()));
      break;
    case LibraryDetailCase::paper: {
      auto* pane = new PaperDetailPane(_app, _services, *_library, *_session, paperDetailInputs(*paper));
      installPaperContentTabs(*pane);
      // Starts switched off. rebuildParts() switches it on after each detail rebuild if the open
      // paper is the guide's sample.
      _detailGuide = new GuideAnchor(GuideAnchorId::paperDetail, pane, false);
      _detail = pane;
      break;
    }
    case LibraryDetailCase::paperWaiting:
    case LibraryDetailCase::paperFailed: {
      const qint64 id = *place.paperNumber();
      _detail = makePaperPlaceholder(
          which == LibraryDetailCase::paperFailed,
          guardCallback(this,
                        [this, id]() {
                          // Tried again by id, not by the place, so the retry fetches the paper
                          // this pane was made for.
                          if (_state) startDetached(_state->fetchOutside(id));
                        }),
          closeDetailWith([](const LibraryPlace& p) { return p.withPaper(std::nullopt); }), nullptr);
      break;
    }
    case LibraryDetailCase::about: {
      auto* about = new AboutProject(ProjectControllers(*_session).keywords(),
                                     guardCallback(this, [this]() { openProjectSettings(); }));
      showAbout(*about);
      _detail = about;
      break;
    }
  }
  _detailSlot->addWidget(_detail);
}

// The pane already shown takes what changed in place.
void LibraryPage::updateDetail(const std::optional<Paper>& paper) {
  if (auto* about = qobject_cast<AboutProject*>(_detail)) {
    showAbout(*about);
    return;
  }
  if (auto* editor = qobject_cast<NoteEditor*>(_detail)) {
    editor->setFolderLabel(noteFolderLabel());
    editor->refresh();
    return;
  }
  // The same paper with another tab, page or find text keeps its pane.
  if (auto* pane = qobject_cast<PaperDetailPane*>(_detail); pane && paper)
    pane->update(paperDetailInputs(*paper));
}

void LibraryPage::showAbout(AboutProject& about) {
  std::optional<qint64> notes;
  // A count of zero is passed on as no count, as for the notes in the rail.
  if (_library->counts().notes > 0) notes = _library->counts().notes;
  about.set(_session->project(), may(QStringLiteral("project.edit")), _library->allCount(),
            folderTreeCount(_library->folders()), notes);
}

// The change is applied to the place at the moment of the press. A place captured when the pane
// was made would undo any navigation since then, such as another folder or tab.
Action LibraryPage::closeDetailWith(std::function<LibraryPlace(const LibraryPlace&)> change) {
  return guardCallback(this, [this, change = std::move(change)]() {
    if (_state) _state->go(change(_state->currentPlace()));
  });
}

// Starts the graph's load unless it is there or on its way, then lets it follow the library. The
// graph may arrive long after the pane is made, so the pick of the open paper is only marked as
// pending and done by syncGraphPick() once there is a graph.
QWidget* LibraryPage::makeGraphDetail() {
  GraphController& graph = graphController();
  if (!graph.graph() && !graph.loading()) startDetached(graph.load());
  graph.follow(*_library);
  _pickPending = true;
  syncGraphPick();
  GraphCanvasPane::Rights rights;
  rights.exportPictures = may(QStringLiteral("export"));
  rights.edit = may(QStringLiteral("library.edit"));
  rights.add = may(QStringLiteral("library.add"));
  rights.spend = may(QStringLiteral("credits.spend"));
  return new GraphCanvasPane(
      graph, _services, _session->project() ? _session->project()->name() : QStringLiteral("Library"), rights,
      guardCallback(this, [this](const std::optional<GraphNode>& node) { pickGraphNode(node); }),
      guardCallback(this, [this](qint64 paperId) {
        if (!_state) return;
        // Opening a paper from the canvas leaves the graph view, so graph and selecting are both
        // cleared in the same step as the paper is set. That makes one navigation, not three.
        LibraryPlace next = _state->currentPlace();
        next.graph = false;
        next.selecting = false;
        _state->go(next.withPaper(QString::number(paperId)));
      }));
}

QWidget* LibraryPage::makeNoteDetail(LibraryDetailCase which, const QString& noteId) {
  NoteEditor::Actions actions;
  actions.close = closeDetailWith([](const LibraryPlace& p) { return p.withNote(std::nullopt); });
  // A deleted note and a closed one leave the page in the same way: the note is dropped from the
  // route and the rest of the place stays.
  actions.deleted = actions.close;
  actions.openPaper = guardCallback(this, [this](qint64 id) {
    if (_state)
      _state->go(
          _state->currentPlace().withPaper(QString::number(id), std::nullopt, QStringLiteral("notes")));
  });
  actions.openNote = guardCallback(this, [this](const QString& id) {
    if (_state) _state->go(_state->currentPlace().withNote(id));
  });
  const QPointer<DesktopServices> services(&_services);
  // This one and several below hold the services or the library through a QPointer, not the page.
  // They go on working as long as what they use is there and do nothing, or return an empty list,
  // after that.
  actions.rememberMode = [services](const QString& mode) {
    if (services) startDetached(services->preferences().setNoteEditorMode(mode));
  };
  actions.readClipboardHtml = [services] { return noteClipboardHtml(services); };
  actions.folderRows = [library = QPointer<LibraryController>(_library)] {
    return library ? library->rows() : QList<FolderRow>{};
  };
  actions.openWriting = [services, projectId = _projectId] {
    if (services)
      services->navigator().go(
          WorkspaceRoute{projectId, WorkspaceMode::writing, QStringLiteral("new"), std::nullopt});
  };
  actions.message = [services](const QString& text) {
    if (services) services->toasts().show(text);
  };
  actions.confirmDelete = [](QWidget* context) {
    return confirmDialog(context, QStringLiteral("Delete this note?"),
                         QStringLiteral("Links from other notes will no longer resolve. This can’t be "
                                        "undone here."),
                         QStringLiteral("Delete note"), true);
  };
  // A missing note needs only the close action, so the others are dropped here. In the other cases
  // the editor takes them all over.
  if (which == LibraryDetailCase::missingNote) return makeMissingNoteSlot(actions.close, nullptr);
  return new NoteEditor(*_notes, noteId, noteFolderLabel(), std::move(actions));
}

void LibraryPage::newFolder(std::optional<qint64> parentId) {
  startDetached(showNewFolderDialog(this, *_library, _services.toasts(), parentId));
}

void LibraryPage::openDuplicates() {
  DuplicatesDialogHandlers handlers;
  // If either of the two linked papers is open, the page moves to the primary one. With 5 and 8
  // linked under 5 and paper 8 open, it goes to 5. With no paper open the optional is empty and
  // equals neither, so nothing moves.
  handlers.afterLink = guardCallback(this, [this](qint64 primary, qint64 first, qint64 second) {
    if (!_state) return;
    const LibraryPlace place = _state->currentPlace();
    const auto open = place.paperNumber();
    if (open == first || open == second) _state->go(place.withPaper(QString::number(primary)));
  });
  handlers.afterMerge = guardCallback(this, [this](qint64 kept, qint64 merged) {
    if (!_state) return;
    const LibraryPlace place = _state->currentPlace();
    // The paper merged into the other can't stay open, so its place is taken by the one kept. If
    // the kept one or a third paper is open, the route stays.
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

// The guide's sample belongs to one project, so every other project gets no id. Even there the id
// can be missing at first; the guide's change notice then redraws the list and the detail pane.
std::optional<qint64> LibraryPage::guidePaperId() const {
  const WelcomeGuideController& guide = _app.welcomeGuide();
  if (guide.sampleProjectId() != _projectId) return std::nullopt;
  return guide.samplePaperId();
}

// Gathers what the paper's pane shows and what its controls do. It is called both to make a pane
// and to update one, so everything taken from the route is read anew each time.
PaperDetailInputs LibraryPage::paperDetailInputs(const Paper& paper) {
  const LibraryPlace place = _state->currentPlace();
  PaperDetailInputs inputs;
  inputs.paper = paper;
  inputs.tab = paperTabFromKey(place.tab);
  inputs.page = place.page;
  inputs.find = place.find.value_or(QString());
  inputs.actions = _actions.get();
  using PlaceChange = std::function<LibraryPlace(const LibraryPlace&)>;
  // Each callback below describes a change, and this applies it to the place as it is at that
  // moment. The small lambdas may capture by reference because the change has been applied before
  // the call returns.
  const std::function<void(const PlaceChange&)> go = guardCallback(this, [this](const PlaceChange& change) {
    if (_state) _state->go(change(_state->currentPlace()));
  });
  const QString id = QString::number(paper.id());
  inputs.onTab = [go, id](PaperTab tab) {
    // Passes no page, so a page carried over from the original doesn't stick to another tab.
    go([&](const LibraryPlace& p) { return p.withPaper(id, std::nullopt, paperTabKey(tab)); });
  };
  inputs.onOpenOriginalAt = [go, id](int page) {
    go([&](const LibraryPlace& p) { return p.withPaper(id, page, paperTabKey(PaperTab::original)); });
  };
  inputs.onClose = [go] { go([](const LibraryPlace& p) { return p.withPaper(std::nullopt); }); };
  inputs.onOpenPaper = [go](const QString& other) {
    go([&](const LibraryPlace& p) { return p.withPaper(other); });
  };
  inputs.onOpenNote = [go](const QString& note) {
    go([&](const LibraryPlace& p) { return p.withNote(note); });
  };
  inputs.onFindPaper =
      guardCallback(this, [this](const QString& title) { addPaper(std::nullopt, {}, title); });
  return inputs;
}

// Fetches the graph controller on first use and connects to it once; later calls return the kept
// pointer. It needs a live session the first time. The field takes the controller's query at that
// point, because the controller may have kept one from an earlier visit.
GraphController& LibraryPage::graphController() {
  if (_graphController) return *_graphController;
  _graphController = &ProjectControllers(*_session).graph();
  startDetached(_graphController->restoreSettings());
  if (_graphSearch->text() != _graphController->query()) _graphSearch->setText(_graphController->query());
  connect(_graphController, &ChangeNotifier::changed, this, [this] {
    syncGraphPick();
    syncGraphQuery();
  });
  return *_graphController;
}

void LibraryPage::syncGraphQuery() {
  if (!_graphController || !_graphSearch) return;
  // After a typed letter the two already agree, so the field is left alone and the cursor with it.
  // Only a query changed elsewhere is written into the field.
  if (_graphSearch->text() != _graphController->query()) _graphSearch->setText(_graphController->query());
}

// Made on the first visit to the graph view and kept while that view lasts. rebuildBody() removes
// it when the route leaves the graph.
void LibraryPage::showGraphPanel() {
  if (!_graphPanel) {
    _graphPanel = new GraphDisplayPanel(
        graphController(),
        guardCallback(this, [this](const std::optional<GraphNode>& node) { pickGraphNode(node); }));
    _body->addWidget(_graphPanel);
  }
  _body->setCurrentWidget(_graphPanel);
}

// Clearing the mark matters when the graph is still loading: without it, a graph arriving later
// would change the pick although its pane has gone.
void LibraryPage::leaveGraph() {
  if (_graphController) _graphController->unfollow();
  _pickPending = false;
}

// Matches the graph's pick to the open paper, once for each graph pane. It is called on every
// change of the graph controller, so without the mark it would overrule whatever the user picked
// afterwards.
void LibraryPage::syncGraphPick() {
  if (!_pickPending || !_graphController || !_graphController->graph() || !_state) return;
  // Cleared before pickNode(), because a pick can make the controller tell a change, which leads
  // straight back here.
  _pickPending = false;
  const LibraryPlace place = _state->currentPlace();
  if (const auto paper = place.paperNumber()) {
    const auto node = _graphController->nodeForPaper(*paper);
    // An open paper that has no node in the graph clears the pick, so no other paper's node stays
    // marked.
    _graphController->pickNode(node ? std::optional(node->id()) : std::nullopt);
    return;
  }
  // With no paper open, a picked library node is left over from an earlier place and is cleared. A
  // node outside the library has no place in the route, so its selection may stay.
  if (const auto selected = _graphController->selectedNode(); selected && selected->inLibrary())
    _graphController->pickNode(std::nullopt);
}

// Keeps the pick and the route in step after a click on the canvas or in the display panel. An
// empty node clears both, and the route is touched only if a paper was open.
void LibraryPage::pickGraphNode(const std::optional<GraphNode>& node) {
  if (!_graphController || !_state) return;
  const LibraryPlace place = _state->currentPlace();
  if (!node) {
    _graphController->pickNode(std::nullopt);
    if (place.paperNumber()) _state->go(place.withPaper(std::nullopt));
    return;
  }
  const auto paper = node->paperId();
  // A node outside the library has no paper to open here, so it is only selected in the graph and
  // the route stays as it is.
  if (!node->inLibrary() || !paper) {
    _graphController->selectNode(node->id());
    return;
  }
  // A second click on the open paper's node closes it: with paper 7 open, clicking its node clears
  // the pick and drops 7 from the route. Clicking the node of paper 9 goes on to the last two
  // lines and opens 9.
  if (place.paperNumber() == paper) {
    _graphController->pickNode(std::nullopt);
    _state->go(place.withPaper(std::nullopt));
    return;
  }
  _graphController->pickNode(node->id());
  _state->go(place.withPaper(QString::number(*paper)));
}

void LibraryPage::openPaper(qint64 id) { _state->go(_state->currentPlace().withPaper(QString::number(id))); }

void LibraryPage::followConnection() {
  // The folded rail's "Add folder" needs the service; offline it shows disabled.
  // The strip's first button unfolds it; its one action comes after.
  if (!_railStrip || _railStrip->buttons().size() < 2) return;
  // An empty callback is what shows the button as disabled, so it is set in both cases and not
  // only when the app is online.
  Action add;
  if (_app.online()) {
    add = guardCallback(this, [this]() {
      // Asked again at the tap, since the connection or the session can have gone after the button
      // was set up. The new folder goes inside the folder shown at that moment.
      if (_session && _app.online()) newFolder(_library->folderId());
    });
  }
  _railStrip->buttons().at(1)->setOnTap(std::move(add));
}

// Translates the library's change flags into the parts to redraw. A change of folders and
// duplicates together, for example, gives the rail, the detail pane, the bar and the body. With no
// flag set the answer is 0 and nothing is redrawn.
quint32 LibraryPage::libraryParts(quint32 flags) {
  using Change = LibraryController::Change;
  // The flags with a meaning below. A new kind of change that isn't added here counts as unknown
  // and redraws every part until it gets a line of its own.
  constexpr quint32 known = Change::papersChanged | Change::viewChanged | Change::foldersChanged |
                            Change::summaryChanged | Change::duplicatesChanged | Change::listTogglesChanged |
                            Change::railTogglesChanged | Change::detailTogglesChanged;
  // A change that names no part may have changed anything.
  if ((flags & ~known) != 0) return kAllParts;
  quint32 parts = 0;
  // The open paper is looked up in the list; the strip counts the list.
  if (flags & Change::papersChanged) parts |= detailPart | panesPart | bodyPart | barPart;
  // The scope is marked in the rail; the notes in view, the field's text and
  // the empty state follow the view.
  if (flags & Change::viewChanged) parts |= railPart | listPart | searchPart | bodyPart;
  // Each toggle redraws the part that shows it; the paper's details follow
  // their own toggle themselves.
  if (flags & Change::listTogglesChanged) parts |= listPart;
  if (flags & Change::railTogglesChanged) parts |= railPart;
  // The rail, the project's counts, the bar's tags and the folder's name.
  if (flags & Change::foldersChanged) parts |= railPart | detailPart | barPart | bodyPart;
  if (flags & Change::summaryChanged) parts |= detailPart;
  if (flags & Change::duplicatesChanged) parts |= railPart;
  return parts;
}

quint32 LibraryPage::notesParts() {
  // The open note's drafts, word count and save state move on every key and
  // only its pane reads them. The list reads the list of notes alone, which
  // the controller replaces whenever a note in it changes (a save, a note
  // added, moved or deleted): the copy kept here stops sharing its data then,
  // whatever the change was. The rail shows only how many notes there are.
  const QList<ProjectNote>& now = _notes->notes();
  // Asks whether both lists still use the same data, which takes no comparison of the notes. While
  // they do, only the open note can have changed.
  if (now.isSharedWith(_notesShown)) return detailPart;
  // A retitled note redraws the list and the detail pane; an added or deleted one changes the
  // number as well and so redraws the rail too.
  const quint32 parts = listPart | detailPart | (now.size() != _notesShown.size() ? railPart : 0U);
  // Keeping the copy is what makes the test above work: as long as both share the data, a change
  // in the controller has to give it a list of its own.
  _notesShown = now;
  return parts;
}

// The single way to redraw. Parts asked for during a running rebuild are collected in
// _pendingParts and built in a further round, so no part is rebuilt from inside itself.
void LibraryPage::rebuild(quint32 parts) {
  _pendingParts |= parts;
  // A change told while a part is being built (a widget that notifies as it
  // is set up) waits for the running rebuild to end.
  if (_rebuilding) return;
  _rebuilding = true;
  while (_session && _pendingParts != 0) rebuildParts(std::exchange(_pendingParts, 0));
  // Parts can be left over only if the session ended during the loop; they must not wait for a
  // later call. Then the flag is lowered, so that the next change starts a rebuild again.
  _pendingParts = 0;
  _rebuilding = false;
}

// Builds one round from a single reading of the route, so the parts drawn with it agree with one
// another.
void LibraryPage::rebuildParts(quint32 parts) {
  const LibraryPlace place = _state->currentPlace();
  if (parts & railPart) rebuildRail();
  if (parts & listPart) rebuildList(place);
  if (parts & detailPart) {
    // Comes before rebuildDetail(), so the note has been asked for by the time its editor is made.
    followNotePlace(place);
    rebuildDetail();
    const std::optional<qint64> guidePaper = guidePaperId();
    // The guide points at the pane only while its sample paper is what the pane shows. An open
    // note hides the paper, so it switches the anchor off even if the route still holds the
    // paper's id.
    if (_detailGuide)
      _detailGuide->setAnchorEnabled(guidePaper && !place.noteId && place.paperNumber() == guidePaper);
  }
  if (parts & panesPart) layoutPanes();
  if (parts & headerPart) rebuildHeader(place);
  if (parts & searchPart) rebuildSearch(place);
  if (parts & bodyPart) rebuildBody(place);
  if (parts & barPart) rebuildBar();
}

void LibraryPage::rebuildList(const LibraryPlace& place) {
  const LibraryController& library = *_library;
  // With a note open no paper row is marked, so the list shows one open row at most.
  _list->setOpenPaperId(place.noteId ? std::nullopt : place.paperNumber());
  _list->setGuidePaperId(guidePaperId());
  // Chooses the notes shown among the papers. The flag is true only for a plain folder or the
  // whole library; a shelf or a smart folder passes false. The filters and the query are handed
  // over too, so the notes follow them.
  _model->setNotes(notesInView(_notes->notes(), library.folderId(),
                               !library.shelf() && !library.smartFolderId(), library.paperFiltering(),
                               library.query()));
  _list->setOpenNoteId(place.noteId);
  _list->setShowScores(library.showScores());
  _list->setShowAbstracts(library.showAbstracts());
  QHash<qint64, QString> readers = readersByPaper(_session->others());
  // Any change of the session leads here, many of them without a new reader. The rows are
  // repainted only when the names differ from those drawn last.
  if (readers != _readers) {
    _readers = std::move(readers);
    _list->viewport()->update();
  }
}

void LibraryPage::rebuildHeader(const LibraryPlace& place) {
  PaperListHeaderState header;
  header.graph = place.graph;
  header.canAdd = may(QStringLiteral("library.add"));
  header.canWriteNotes = canWriteNotes();
  _header->setState(header);
}

void LibraryPage::rebuildSearch(const LibraryPlace& place) {
  const LibraryController& library = *_library;
  const QString hint =
      library.shelf() ? QStringLiteral("Filter these papers…") : QStringLiteral("Filter this folder…");
  _search->setHint(hint);
  // The field shows the text the list is filtered by: a query the session
  // kept from an earlier visit, one the route carried in, or one cleared by
  // the controller. Typing sets the query at once, so this never fights it.
  if (_search->text() != library.query()) _search->setText(library.query());
  if (!place.graph) {
    claimChrome(hint, _search);
    return;
  }
  // In graph view the chrome's search finds papers in the graph.
  graphController();
  // The call above is made for its effect: without a controller this would return at once, and a
  // query kept from an earlier visit wouldn't reach the field.
  syncGraphQuery();
  claimChrome(QStringLiteral("Find a paper in the graph…"), _graphSearch);
}

// Puts one of three widgets in the list column: the graph's panel, the list, or the empty state.
// The list itself is never removed, only covered, so it keeps its state.
void LibraryPage::rebuildBody(const LibraryPlace& place) {
  // In graph view the list column shows the graph's display panel.
  if (place.graph) {
    showGraphPanel();
    return;
  }
  if (_graphPanel) {
    // The panel is made only for the graph view, so leaving that view gives it up, and
    // showGraphPanel() makes a new one next time.
    _body->removeWidget(_graphPanel);
    _graphPanel->hide();
    _graphPanel->deleteLater();
    _graphPanel = nullptr;
  }
  // The list, or why it is empty.
  if (!_library->papers().isEmpty()) {
    // An empty state made earlier stays in the stack behind the list, and rebuildEmptyState() uses
    // it again if its texts still hold.
    _body->setCurrentWidget(_list);
    return;
  }
  rebuildEmptyState();
  _body->setCurrentWidget(_empty);
}

void LibraryPage::rebuildEmptyState() {
  const LibraryEmptyState empty = libraryEmptyState(*_library, may(QStringLiteral("library.add")));
  // The title, message and button text joined by line breaks stand for the whole state. If they
  // are the same as last time the widget is kept, so repeated notices during a load don't make it
  // flicker.
  const QString key = empty.title + u'\n' + empty.message + u'\n' + empty.button;
  if (_empty && key == _emptyKey) return;
  if (_empty) {
    _body->removeWidget(_empty);
    // Deleted later, because the change may come from the widget's own button, such as the one
    // that clears the filters.
    _empty->deleteLater();
  }
  _emptyKey = key;
  QWidget* action = nullptr;
  if (!empty.button.isEmpty()) {
    auto* button = new DButton(empty.button, emptyAction(empty.action));
    button->setVariant(DButtonVariant::secondary);
    action = button;
  }
  _empty = new EmptyState(empty.title, empty.message, action, empty.icon);
  _empty->setContextMenuPolicy(Qt::CustomContextMenu);
  // An empty list has no rows to click beside, so the empty state offers the same menu as the
  // list's background.
  connect(_empty, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (_empty) showBackgroundMenu(_empty->mapToGlobal(at));
  });
  _body->addWidget(_empty);
}

void LibraryPage::rebuildBar() {
  // The graph view shows the same papers without the selection bar.
  const bool selecting = _selection->active() && !_state->currentPlace().graph;
  const bool busy = _selection->selectingAll();
  if (selecting == _barSelecting && _selection->count() == _barCount && busy == _barBusy && _bar) return;
  _barSelecting = selecting;
  _barCount = _selection->count();
  _barBusy = busy;
  if (_bar) {
    _bar->hide();
    _bar->deleteLater();
    _bar = nullptr;
  }
  if (!selecting) return;
  const std::optional<Project>& project = _session->project();
  SelectionBarInput input;
  input.picked = _selection->count();
  input.total = _library->total();
  input.selectingAll = busy;
  input.styleShort = libraryCitationStyleShort(project);
  input.tags = _library->counts().tags;
  input.canEdit = mayDo(project, QStringLiteral("library.edit"));
  input.canDelete = mayDo(project, QStringLiteral("library.delete"));
  input.canExport = mayDo(project, QStringLiteral("export"));
  // An owner may compare even without the right to comment.
  input.canCompare = mayDo(project, QStringLiteral("comment")) || (project && project->isOwner());
  const QList<qint64> ids = _selection->picked();
  SelectionBarHandlers h;
  h.selectAllOrClear = guardCallback(this, [this, input]() {
    if (selectionAllPicked(input)) {
      _selection->clear();
    } else {
      startDetached(_selection->selectEverything(*_library));
    }
  });
  h.move = guardCallback(this, [this, ids]() { startDetached(_actions->moveDialog(ids)); });
  h.tag = guardCallback(this, [this, ids](const QString& name) { startDetached(_actions->tag(ids, name)); });
  h.markRead =
      guardCallback(this, [this, ids]() { startDetached(_actions->setRead(ids, QStringLiteral("read"))); });
  h.markUnread =
      guardCallback(this, [this, ids]() { startDetached(_actions->setRead(ids, QStringLiteral("unread"))); });
  h.remove = guardCallback(
      this, [this]() { startDetached(_actions->deleteDialog(_selection->papers(_library->papers()))); });
  h.ask = guardCallback(this, [this, ids]() { _actions->ask(ids); });
  h.copyReferences = guardCallback(this, [this, ids]() { startDetached(_actions->copyReferences(ids)); });
  h.compare = guardCallback(this, [this, ids]() { _actions->compare(ids); });
  if (input.canExport) {
    // Set only with the right to export; otherwise this callback and the two for sending stay
    // empty.
    h.exportAnnotations = guardCallback(this, [this, ids]() { exportAnnotations(ids); });
  }
  h.cite = guardCallback(this, [this, ids]() { _actions->exportPapers(ids); });
  if (input.canExport) {
    h.sendToNotion = guardCallback(this, [this, ids]() { sendPicked(ids, true); });
    h.sendToZotero = guardCallback(this, [this, ids]() { sendPicked(ids, false); });
  }
  h.done = guardCallback(this, [this]() { _selection->leave(); });
  _bar = new LibrarySelectionBar(input, h);
  _column->addWidget(_bar);
}

// One picked paper is named by its title; more by their count.
void LibraryPage::sendPicked(const QList<qint64>& ids, bool toNotion) {
  // The title stays empty for several papers, and also for a single one that isn't among those
  // loaded in the list.
  std::optional<QString> title;
  if (ids.size() == 1) {
    for (const Paper& paper : _library->papers())
      if (paper.id() == ids.first()) title = paper.title();
  }
  startPapersSend(this, *_session, ids, title, toNotion ? PaperSendTarget::notion : PaperSendTarget::zotero);
}

// Opens the menu for one row or for the whole selection. Open, read, star and find similar act on
// the row that was clicked; the other entries act on every paper the menu stands for.
void LibraryPage::showPaperMenu(const Paper& paper, QPoint global) {
  QList<Paper> papers{paper};
  // The selection counts only if the clicked row is part of it and at least two picked papers are
  // known. With 4 and 9 picked, the menu on 9 covers both, and the menu on 5 covers only 5.
  if (_selection->active() && _selection->contains(paper.id())) {
    const QList<Paper> picked = _selection->papers(_library->papers());
    if (picked.size() >= 2) papers = picked;
  }
  QList<qint64> ids;
  for (const Paper& p : papers) ids.append(p.id());
  const std::optional<Project>& project = _session->project();
  PaperMenuInput input;
  input.paper = paper;
  input.papers = papers;
  input.canEdit = mayDo(project, QStringLiteral("library.edit"));
  input.canDelete = mayDo(project, QStringLiteral("library.delete"));
  input.canExport = mayDo(project, QStringLiteral("export"));
  input.styleShort = libraryCitationStyleShort(project);
  const bool single = papers.size() == 1;
  PaperMenuActions a;
  a.open = guardCallback(this, [this, paper](std::optional<QString>) { openPaper(paper.id()); });
  a.read = guardCallback(this, [this, paper]() {
    _services.navigator().go(ReaderRoute{_projectId, paper.id(), {}, {}, {}});
  });
  a.ask = guardCallback(this, [this, ids]() { _actions->ask(ids); });
  a.cite = guardCallback(this, [this, ids, single, paper]() {
    // A title is given only for a single paper; for several papers their ids have to do.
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
  a.selectAll = guardCallback(this, [this]() { startDetached(_selection->selectEverything(*_library)); });
  a.toggleSelection = guardCallback(this, [this]() { _selection->toggleMode(); });
  a.exportList = guardCallback(this, [this]() { exportList(); });
  a.addPaper = guardCallback(this, [this]() { addPaper(); });
  a.newNote = guardCallback(this, [this]() { newNote(); });
  a.importFile = guardCallback(this, [this]() { importLibrary(); });
  _host->show(global, _library->placeName(),
              listBackgroundMenuItems(mayDo(project, QStringLiteral("library.add")), canWriteNotes(),
                                      _selection->active(), _library->online(), *_library, a),
              270);
}

void LibraryPage::openCiteExport(const LibraryPaperActionsHost::CiteRequest& cite) {
  // What the request leaves out comes from the page: the selection, the
  // folder shown and the paper open.
  CiteExportRequest request;
  // For a request about something else the page's own selection is still filled in, so the dialog
  // has the papers for that scope as well as for the one asked for.
  request.selection =
      cite.kind == LibraryPaperActionsHost::CiteRequest::selection ? cite.ids : _selection->picked();
  if (cite.kind == LibraryPaperActionsHost::CiteRequest::folder) {
    request.folderId = cite.folderId;
    request.folderName = cite.folderName;
  } else if (const auto folder = _library->folderId();
             folder && !_library->shelf() && !_library->smartFolderId()) {
    request.folderId = folder;
    if (const FolderNode* node = _library->folder(*folder)) request.folderName = node->name();
  }
  if (cite.kind == LibraryPaperActionsHost::CiteRequest::paper && !cite.ids.isEmpty()) {
    request.paperId = cite.ids.first();
    request.paperTitle = cite.paperTitle;
  } else if (const auto open = _state->currentPlace().paperNumber()) {
    request.paperId = open;
    for (const Paper& paper : _library->papers()) {
      // Only the papers loaded in the list are searched. An open paper outside it is still
      // exported by its id but has no title here.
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
  if (project && !project->isArchived() && mayDo(project, QStringLiteral("project.edit"))) {
    // Without this callback the host has no way to save, which is how members without the right,
    // and archived projects, leave the project's style alone.
    const QPointer<LibraryPage> self(this);
    host.saveStyle = [self](QString style) -> QCoro::Task<> {
      if (!self) co_return;
      // The captured pointer is read before the wait and not after it, because the host holding
      // this callback may go with the dialog.
      co_await self->saveCitationStyle(std::move(style));
    };
  }
  auto model = ProjectControllers(*_session).citeExport(_services.clock(), _services.toasts(), request, host);
  startDetached(showCiteExportDialog(this, std::move(model), request));
}

// Starts from the filter of the smart folder shown, or else from the list's own advanced filter.
// Clearing is allowed only in the second case, as a smart folder is its saved filter.
void LibraryPage::openBuilder() {
  const SmartFolder* smart = _library->currentSmartFolder();
  std::optional<Json> tree = smart ? std::optional<Json>(smart->filter) : _library->advancedFilter();
  startDetached(
      [](QPointer<LibraryPage> page, bool clearAllowed, std::optional<Json> start) -> QCoro::Task<> {
        if (!page) co_return;
        auto dialog = showFilterBuilderDialog(page, clearAllowed, std::move(start));
        const auto result = co_await std::move(dialog);
        // A dialog closed without a result leaves the filter as it was.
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
  // The result is tested before _session: it is empty when the page has gone during the wait, and
  // then there is no member left to read.
  if (!edited || !_session) co_return;
  if (!edited->ok()) _services.toasts().error(apiErrorMessage(edited->error()));
}

// Takes the simplest request that covers what is on screen: an unfiltered folder is exported as a
// folder, the unfiltered library as a project, and any other view, such as a shelf or a filtered
// list, by the ids of its papers.
void LibraryPage::exportList() {
  const LibraryController& library = *_library;
  if (library.folderId() && !library.shelf() && !library.smartFolderId() && !library.paperFiltering() &&
      library.query().isEmpty()) {
    const FolderNode* folder = library.folder(*library.folderId());
    // The folder may not be found in the tree, and the export still needs a name to show.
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
    // The list holds only the papers loaded so far, so the ids of the whole view are asked for
    // first. A failed load or an empty view ends here without a dialog.
    const std::optional<QList<qint64>> ids = co_await page->_library->loadAllPaperIds();
    if (!page || !ids || ids->isEmpty()) co_return;
    page->_actions->exportPapers(*ids);
  }(self));
}

// Answers only while the empty state is the widget in front; one kept behind the list counts as
// none.
QWidget* LibraryPage::emptyState() const {
  return _body && _empty && _body->currentWidget() == _empty ? _empty : nullptr;
}

// Notes need more than the right to comment: the project must be known, and neither archived nor
// deleted. Both the header's button and the background menu follow this answer.
bool LibraryPage::canWriteNotes() const {
  if (!_session || !_session->project()) return false;
  const Project& project = *_session->project();
  return !project.isArchived() && !project.deletedAt() &&
         mayDo(_session->project(), QStringLiteral("comment"));
}

std::function<void()> LibraryPage::emptyAction(LibraryEmptyState::Action action) {
  switch (action) {
    case LibraryEmptyState::Action::none:
      return {};
    case LibraryEmptyState::Action::retry:
      return guardCallback(this, [this]() {
        if (_library) startDetached(_library->retry());
      });
    case LibraryEmptyState::Action::clearFilters:
      return guardCallback(this, [this]() {
        if (_session) clearFilters();
      });
    case LibraryEmptyState::Action::openBuilder:
      return guardCallback(this, [this]() {
        if (_session) openBuilder();
      });
    case LibraryEmptyState::Action::addPaper:
      // Disabled where no import coordinator was registered.
      if (_services.lookup<ImportCoordinator>() == nullptr) return {};
      return guardCallback(this, [this]() {
        if (_session) addPaper();
      });
  }
  // Reached only for a value outside those listed; like the case for none, it gives no callback.
  return {};
}

// Only changes the route. The notice from _state or the navigator then redraws the header, the
// body and the detail pane. Asking for the view already shown is dropped here, so it makes no
// extra navigation.
void LibraryPage::setGraph(bool graph) {
  LibraryPlace next = _state->currentPlace();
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
  // Read before the filter is set, because setting one can remove the year from the library. The
  // year is held in the route too, and left there it would come back; clearYear() takes it out.
  const bool hadYear = _library->publishedYear().has_value();
  _library->setDateFilter(std::move(filter));
  if (hadYear) clearYear();
}

void LibraryPage::clearFilters() {
  // As in setDate(), the year has to be noted before the library forgets it.
  const bool hadYear = _library->publishedYear().has_value();
  _search->setText(QString());
  _library->clearFilters();
  if (hadYear) clearYear();
}

QCoro::Task<> LibraryPage::saveSmart() {
  const OwnerGuard guard(this);
  const QString place = _library->placeName();
  // The view of all papers is no useful name for a smart folder, so nothing is suggested there. In
  // a folder called "Methods" the suggestion is "Methods".
  const QString suggested = place == u"All papers" ? QString() : place;
  auto dialog = showSaveSmartFolderDialog(this, _library->canSaveSmartFolder(), suggested);
  const std::optional<QString> name = co_await std::move(dialog);
  // The dialog can stay open for long. The page, then the session, are tested before the name,
  // since saving needs both.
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
  // The text filter is emptied before the new smart folder is opened, or it would go on narrowing
  // that folder. This happens only after a successful save.
  _search->setText(QString());
  _library->setQuery(QString());
  _state->selectScope(SmartFolderScope{id});
}

void LibraryPage::newNote() {
  // One new note at a time: a second press while the first is being made
  // would make two.
  if (_creatingNote || !canWriteNotes()) return;
  // The route shows "new" at once, so the user sees a pane while the note is being made.
  // createNote() then swaps it for the real id.
  _state->go(_state->currentPlace().withNote(QStringLiteral("new")));
  startDetached(createNote());
}

QCoro::Task<> LibraryPage::createNote() {
  _creatingNote = true;
  const QPointer<LibraryPage> self(this);
  std::optional<qint64> folder;
  // A shelf or a smart folder can't hold a note, so the note goes in without a folder.
  if (!_library->shelf() && !_library->smartFolderId()) folder = _library->folderId();
  const std::optional<ProjectNote> made = co_await _notes->createNote(folder);
  // The page is reached through self from here on, since it may have been deleted while the note
  // was being made.
  if (!self || !self->_session) co_return;
  self->_creatingNote = false;
  // A failure was shown as a toast; the pane goes back to the list.
  if (self->_state->currentPlace().noteId != QStringLiteral("new")) co_return;
  // Reached only while the route still says "new". Someone who opened a paper or another note in
  // the meantime is left there, although the note has been made.
  self->_state->go(
      self->_state->currentPlace().withNote(made ? std::optional<QString>(made->id()) : std::nullopt));
}

// The note is taken by value, so it outlasts the menu it came from and both waits below.
QCoro::Task<> LibraryPage::deleteNote(ProjectNote note) {
  const QPointer<LibraryPage> self(this);
  const bool confirmed = co_await confirmDialog(
      this, QStringLiteral("Delete this note?"),
      QStringLiteral("Links from other notes will no longer resolve. This can’t be undone here."),
      QStringLiteral("Delete note"), true);
  if (!self || !self->_session || !confirmed) co_return;
  co_await self->_notes->deleteNote(note);
  if (!self || !self->_session) co_return;
  // The pane is closed only if it still shows this note and the controller no longer holds it
  // open. A note still open there after the call, as when it couldn't be deleted, keeps its pane.
  if (self->_state->currentPlace().noteId == note.id() &&
      (!self->_notes->openNote() || self->_notes->openNote()->id() != note.id()))
    self->_state->go(self->_state->currentPlace().withNote(std::nullopt));
}

void LibraryPage::followNotePlace(const LibraryPlace& place) {
  const std::optional<QString> wanted =
      place.noteId && *place.noteId != QStringLiteral("new") ? place.noteId : std::nullopt;
  // Every rebuild of the detail part comes through here, so a note is asked for only when the
  // route names another one. Leaving a note resets the memory, so going back to the same note
  // opens it again. "new" isn't an id and counts as no note.
  if (wanted == _askedNote) return;
  _askedNote = wanted;
  if (!wanted) return;
  // Notes open in the mode the user chose last.
  const QString mode = _services.preferences().noteEditorMode == QStringLiteral("markdown")
                           ? QStringLiteral("markdown")
                           : QStringLiteral("rich");
  // Any stored mode other than "markdown", including none at all, opens the note in the rich
  // editor.
  startDetached(_notes->open(*wanted, mode));
}

// A note outside every folder, and one whose folder isn't among the library's rows, both show as
// "All papers".
QString LibraryPage::noteFolderLabel() const {
  const auto& open = _notes->openNote();
  if (!open || !open->folderId()) return QStringLiteral("All papers");
  for (const FolderRow& row : _library->rows())
    if (row.node.id() == *open->folderId()) return row.node.name();
  return QStringLiteral("All papers");
}

// The folder is an optional inside an optional. Left out, it means the folder on screen; given but
// empty, as from the rail's own entry, it means no folder at all, even if one is on screen.
void LibraryPage::addPaper(std::optional<std::optional<qint64>> folder, const QString& folderName,
                           std::optional<QString> searchQuery) {
  if (!_session) return;
  std::optional<qint64> target;
  QString name = folderName;
  if (folder) {
    target = *folder;
  } else if (!_library->shelf() && !_library->smartFolderId()) {
    target = _library->folderId();
    name = _library->folderName();
  }
  // Without a target the name must not be that of a folder, whatever the caller passed.
  if (!target || name.isEmpty()) name = QStringLiteral("All papers");
  // The coordinator isn't registered everywhere. Where it is, it is told the same folder as the
  // dialog, so files that come in through it land in the same place.
  if (auto* imports = _services.lookup<ImportCoordinator>()) imports->setTarget(_projectId, target, name);
  AddPaperOptions options;
  options.folderId = target;
  options.folderName = name;
  options.searchQuery = std::move(searchQuery);
  startDetached(showAddPaperDialog(window(), _services, _session, _projectId, options));
}

void LibraryPage::importLibrary() {
  // An import needs the connection, so nothing opens while the library is offline.
  if (!_session || !_library->online()) return;
  // The collection folder starts at the folder on screen.
  std::optional<qint64> folder;
  if (!_library->shelf() && !_library->smartFolderId()) folder = _library->folderId();
  startDetached(showLibraryImportDialog(window(), _services, *_session, folder));
}

// Gives the look of a row's process button and is called while rows are drawn. It also has a side
// effect: the first time a row asks, it may start loading the prices.
ProcessPaperButtonFace LibraryPage::processFace(const Paper& paper) {
  CostQuotes& quotes = ProjectControllers(*_session).costQuotes();
  // A row's button asks for the prices when it first shows (a load under way
  // is joined); after a failure only a press asks again.
  if (!_pricedRows.contains(paper.id())) {
    _pricedRows.insert(paper.id());
    if (!quotes.catalogue()) startDetached(quotes.load());
  }
  // A press counts as busy before the actions know of it, because processPaper() first waits for
  // the prices. Without _processPresses a second press in that time would start the paper twice.
  const bool busy = _processPresses.contains(paper.id()) || _actions->isProcessing(paper.id());
  return processPaperButtonFace(paper, _app.online(), _session->project(), quotes.catalogue(), busy);
}

QCoro::Task<> LibraryPage::processPaper(Paper paper) {
  const OwnerGuard guard(this);
  if (!_session) co_return;
  const qint64 id = paper.id();
  const ProcessPaperButtonFace face = processFace(paper);
  // The face is worked out again at the press, as the connection, the rights or the price may have
  // changed since the row was drawn.
  if (!face.canPress()) co_return;
  _processPresses.insert(id);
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
  // awaitFor() answers false when the page has gone during the wait, and it is tested first for
  // that reason. The session may have ended even if the page is still there.
  if (!co_await awaitFor(guard, std::move(load)) || !_session) co_return;
  // Only the price is read from this face. The paper is marked as pressed by now, so the face is
  // the busy one.
  const std::optional<qint64> cost = processFace(paper).cost;
  if (!cost) {
    // Nothing runs on a price nobody has seen.
    _services.toasts().error(QStringLiteral("The processing price could not be loaded. Try again."));
    co_return;
  }
  // The paper is moved away here, which is why its id was copied at the start for the cleanup
  // above. The price passed on is the one just read after the load.
  auto process = _actions->process(std::move(paper), *cost);
  co_await awaitFor(guard, std::move(process));
}

QCoro::Task<> LibraryPage::saveCitationStyle(QString style) {
  const OwnerGuard guard(this);
  if (!_session) co_return;
  ProjectSettingsController& settings = ProjectControllers(*_session).projectSettings();
  // The controller can go with the session during either wait, so it is reached through a guard
  // afterwards.
  const QPointer<ProjectSettingsController> controller(&settings);
  co_await settings.loadIfNeeded();
  if (!guard || !controller || !_session) co_return;
  // The exception leaves through the callback set in openCiteExport(), so the dialog learns of it.
  // Returning quietly would look like a style that was saved.
  if (!controller->settings()) throw std::runtime_error("The project’s settings didn’t load.");
  // Failures pass to the dialog, which says so.
  co_await controller->patchSettingsKey(QStringLiteral("citationStyle"), Json(style.toStdString()));
  // Changes the project's record only after the save succeeded, since a failed one leaves by
  // exception above. The session then tells the change, and the page redraws with the new style.
  if (!guard || !_session || !_session->project()) co_return;
  // The quick copy reads the style from the project record.
  _session->setProject(withCitationStyle(*_session->project(), style));
}

void LibraryPage::exportAnnotations(const QList<qint64>& ids) {
  // The handler is missing from the bar without this right, but the right can be lost while the
  // bar is shown, so it is asked again at the press.
  if (!may(QStringLiteral("export"))) return;
  AnnotationExportController controller =
      ProjectControllers(*_session).annotationExport(std::nullopt, std::nullopt, ids);
  ReaderServices services = ReaderServices::of(_services);
  // A named builder: GCC 12 destroys a lambda temporary in the arguments of
  // an awaited call too early.
  DialogBuilder builder = [controller, services](ModalRoute& route) -> QWidget* {
    return new AnnotationExportDialog(controller, std::nullopt, ExportDestination::markdown, std::nullopt,
                                      services, &route);
  };
  startDetached(showReaderDialog<bool>(this, std::move(builder)));
}

}  // namespace quorvel

#include "moc_library_page.cpp"
