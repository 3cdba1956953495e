#include "desktop/pages/library/library_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "data/app_config.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/navigation/desktop_library_routes.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/imports/integration_send_dialogs.h"
#include "desktop/pages/library/folder_pane.h"
#include "desktop/pages/library/library_menu_host.h"
#include "desktop/pages/library/library_menus.h"
#include "desktop/pages/library/library_paper_dialogs.h"
#include "desktop/pages/library/library_paper_row.h"
#include "desktop/pages/library/paper_list_header.h"
#include "desktop/pages/library/paper_list_model.h"
#include "desktop/pages/library/paper_list_view.h"
#include "desktop/pages/library/rail_tags.h"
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
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/view_frame.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

namespace {

// The page's own geometry; the panes' widths are in library_page_panes.h.
struct LibraryPageStyle {
  // The rail's tags take at most this share of the page's height.
  double tagsHeightShare = 0.4;
  QPoint noteMenuOffset{0, 6};
  double noteMenuWidth = 200;
};
constexpr LibraryPageStyle kPageStyle;

}  // namespace

LibraryPage::LibraryPage(AppController& app, DesktopServices& services, ProjectSession& session,
                         QWidget* parent)
    : QWidget(parent), _app(app), _services(services), _projectId(session.projectId()), _session(&session) {
  const ProjectControllers controllers(session);
  _library = &controllers.library();
  _notes = &controllers.notes();
  startDetached(_notes->load());
  _selection = std::make_unique<LibrarySelection>();
  const QPointer<DesktopServices> locator(&services);
  LibraryPaperDialogs::Hooks hooks{
      [locator](const DesktopRoute& route) {
        if (locator) locator->navigator().go(route);
      },
      guardCallback(
          this, [this](const LibraryPaperActionsHost::CiteRequest& request) { openCiteExport(request); })};
  _actionDialogs = std::make_unique<LibraryPaperDialogs>(this, std::move(hooks));
  _actions = controllers.paperActions(*_library, *_selection, services.toasts(), *_actionDialogs,
                                      [locator](const QString& text) {
                                        if (locator) locator->copyText(text);
                                      });
  // The rows' process buttons show the project's prices, the connection and
  // the requests under way; the list repaints when any of them changes.
  CostQuotes& quotes = controllers.costQuotes();
  for (ChangeNotifier* source : std::initializer_list<ChangeNotifier*>{&quotes, _actions.get(), &app}) {
    connect(source, &ChangeNotifier::changed, this, [this]() {
      if (_list) _list->viewport()->update();
    });
  }
  _source = std::make_unique<LibraryPaperSource>(_library->listPart());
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

  buildHeader(column);
  _column->addWidget(_header);
  sheetColumn->addWidget(panesRow, 1);

  _body = new QStackedWidget(column);
  _list = new PaperListView(*_model, _body);
  _body->addWidget(_list);
  _column->addWidget(_body, 1);

  buildRail();

  buildSlots(column);

  _host = new LibraryMenuHost(sheet, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_host);

  _list->setHandlers(listHandlers());

  addShortcuts();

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
  _header = new PaperListHeader(*_library, *_selection, std::move(header), column);
  _search = new DSearchField(QStringLiteral("Filter this folder…"),
                             guardCallback(this, [this](const QString& text) { _library->setQuery(text); }),
                             _header);
  _search->setAccessibleName(QStringLiteral("Filter papers"));
  _search->hide();
  _graphSearch = new DSearchField(QStringLiteral("Find a paper in the graph…"),
                                  guardCallback(this,
                                                [this](const QString& text) {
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
  _rail->setTagRail(_tags);
  _railResizer = new PaneResizer(
      _rail, kRailWidths.defaultWidth, kRailWidths.lower, kRailWidths.cap, PaneEdge::right,
      QStringLiteral("Resize the folder panel"),
      guardCallback(this,
                    [this](double width) {
                      _railDrag = width;
                      layoutPanes();
                    }),
      guardCallback(this, [this](double width) {
        _railDrag.reset();
        startDetached(_services.preferences().setPaneWidth(QStringLiteral("library.rail"), width));
        layoutPanes();
      }));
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
    const LibraryScope scope = folder ? LibraryScope(FolderScope{*folder}) : LibraryScope(AllPapersScope{});
    _state->selectScope(scope, true);
  });
  rail.selectAllIn = guardCallback(this, [this](const LibraryScope& scope) { _state->selectAllIn(scope); });
  rail.editSmartFilters = guardCallback(this, [this](const SmartFolder& smart) {
    _state->selectScope(SmartFolderScope{smart.id});
    // The controller shows the smart folder after the frame; the editor opens after that.
    ViewFrame::afterFrame(this, [this]() {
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
    const QString path = QStringLiteral("/workspace/") + _projectId + QStringLiteral("/library");
    const QUrl link = _app.config().webUri(path, {{QStringLiteral("folder"), QString::number(folder.id())}});
    // The clipboard can refuse; the menu entry says so and goes on.
    try {
      _services.copyText(link.toString());
    } catch (const std::exception&) {
      _services.toasts().show(QStringLiteral("The link did not copy. Try again."));
      return;
    }
    _services.toasts().show(QStringLiteral("Link to “") + folder.name() + QStringLiteral("” copied"));
  });
  rail.toggleKeep = guardCallback(this, [this](const QString& kind, const QString& id) {
    startDetached(_app.toggleScope(OfflineScope{kind, id, _projectId}));
  });
  rail.toggleChildPapers = guardCallback(this, [this] {
    startDetached([](QPointer<LibraryPage> page) -> QCoro::Task<> {
      if (!page) co_return;
      LibrarySettingsController& settings = page->settings();
      const QPointer<LibrarySettingsController> guarded(&settings);
      co_await settings.save(QStringLiteral("showChildPapers"), !page->_library->showChildPapers());
      if (!page || !guarded) co_return;
      if (const auto error = guarded->error()) page->_services.toasts().error(*error);
    }(this));
  });
  rail.librarySettings = guardCallback(this, [this]() { openLibrarySettings(); });
  rail.projectSettings = guardCallback(this, [this]() { openProjectSettings(); });
  rail.styleShort = guardCallback(this, [this]() { return libraryCitationStyleShort(_session->project()); });
  rail.settingsEditable = guardCallback(this, [this]() { return settings().canEdit(); });
  rail.settingsEnabled = guardCallback(this, [this]() { return settings().enabled(); });
  const QPointer<LibraryPage> self(this);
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
                      _listDrag = width;
                      layoutPanes();
                    }),
      guardCallback(this, [this](double width) {
        _listDrag.reset();
        startDetached(_services.preferences().setPaneWidth(QStringLiteral("library.list"), width));
        layoutPanes();
      }));
  _listSlot = new QWidget;
  auto* listSlotRow = new QHBoxLayout(_listSlot);
  listSlotRow->setContentsMargins(0, 0, 0, 0);
  listSlotRow->setSpacing(0);
  listSlotRow->addWidget(_listResizer);
  _panes->addWidget(_listSlot);
  auto* detailHolder = new QWidget;
  _detailSlot = new QHBoxLayout(detailHolder);
  _detailSlot->setContentsMargins(0, 0, 0, 0);
  _panes->addWidget(detailHolder, 1);
}

PaperListHandlers LibraryPage::listHandlers() {
  PaperListHandlers handlers;
  handlers.open = guardCallback(this, [this](const Paper& paper) { openPaper(paper.id()); });
  handlers.pick = guardCallback(this, [this](const Paper& paper, bool shift) {
    if (shift) {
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
    if (!projectCan(_session->project(), QStringLiteral("library.edit")) || library.shelf() ||
        library.smartFolderId()) {
      return {};
    }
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
    pin.onSelected = guardCallback(this, [this, note]() { startDetached(_notes->togglePinned(note)); });
    DMenuItem remove;
    remove.label = QStringLiteral("Delete…");
    remove.icon = icons::trash2;
    remove.danger = true;
    remove.onSelected = guardCallback(this, [this, note]() { startDetached(deleteNote(note)); });
    items << pin << remove;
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

void LibraryPage::claimChrome(const QString& placeholder, DSearchField* field) {
  // The chrome's search pill shows the page's own field.
  ChromeClaim claim;
  ChromeSearch search;
  search.placeholder = placeholder;
  // The field itself already tells the library (or the graph) of every edit.
  search.field = field->lineEdit();
  claim.search = search;
  claim.openPaperId = _state->currentPlace().paperNumber();
  claim.onNewNote = guardCallback(this, [this]() {
    if (_session) newNote();
  });
  // The chrome builds its menus from these each time it opens one, so the
  // entries show the selection and the view of that moment.
  ChromeMenuExtras extras;
  extras.changes = _library;
  extras.viewItems = guardCallback(this, [this]() -> QList<DMenuItem> {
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
      if (_session) startDetached(_actions->tagDialog(_selection->picked()));
    });
    a.moveSelection = guardCallback(this, [this]() {
      if (_session) startDetached(_actions->moveDialog(_selection->picked()));
    });
    a.deleteSelection = guardCallback(this, [this]() {
      if (!_session) return;
      startDetached(_actions->deleteDialog(_selection->papers(_library->papers())));
    });
    return libraryEditMenuItems(may(QStringLiteral("library.edit")), may(QStringLiteral("library.delete")),
                                selection.active(), _library->total() > 0, selection.count() > 0, a);
  });
  claim.menuExtras = extras;
  _services.workspaceChrome().claim(this, std::move(claim));
}

LibraryPage::~LibraryPage() {
  if (_session) release();
}

void LibraryPage::detach() {
  if (!_session) return;
  release();
  // Nothing on the page can show the project any more.
  if (parent() != nullptr) deleteLater();
}

void LibraryPage::release() {
  _services.workspaceChrome().release(this);
  leaveGraph();
  if (_graphController) disconnect(_graphController, nullptr, this, nullptr);
  _graphController = nullptr;
  _actions->dispose();
  // The views go first: they hold the model, the selection and the actions,
  // which are members and would otherwise go before the child widgets.
  disconnect(_library, nullptr, this, nullptr);
  disconnect(_notes, nullptr, this, nullptr);
  disconnect(_session, nullptr, this, nullptr);
  delete _host;
  _host = nullptr;
  _rail = nullptr;
  _tags = nullptr;
  _list = nullptr;
  _header = nullptr;
  _detail = nullptr;
  _graphPanel = nullptr;
  _state.reset();
  // They hold the library controller, which goes with the session.
  _model.reset();
  _source.reset();
  _actions.reset();
  _session = nullptr;
  _library = nullptr;
}

bool LibraryPage::may(const QString& permission) const {
  return _session && projectCan(_session->project(), permission);
}

LibrarySettingsController& LibraryPage::settings() { return ProjectControllers(*_session).librarySettings(); }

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

void LibraryPage::followPreferences() {
  if (!_session) return;
  _folds.follow(_services.preferences().sidePanelOpen);
  layoutPanes();
}

void LibraryPage::storeSidePanel(bool on) {
  QCoro::Task<> change = _services.preferences().update(
      [on](PreferencesController& preferences) { preferences.sidePanelOpen = on; });
  startDetached([](QCoro::Task<> task) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (...) {
      logControllerError(std::current_exception());
    }
  }(std::move(change)));
}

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
  followConnection();
  FolderPaneRights rights;
  rights.mayAdd = may(QStringLiteral("library.add"));
  rights.mayEdit = may(QStringLiteral("library.edit"));
  rights.mayDelete = may(QStringLiteral("library.delete"));
  rights.mayExport = may(QStringLiteral("export"));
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
  _tags->setCanManage(rights.mayEdit);
  _tags->setMaxHeight(int(height() * kPageStyle.tagsHeightShare));
  _tags->rebuild();
}

void LibraryPage::followConnection() {
  // The folded rail's "Add folder" needs the service; offline it shows disabled.
  // The strip's first button unfolds it; its one action comes after.
  if (!_railStrip || _railStrip->buttons().size() < 2) return;
  Action add;
  if (_app.online()) {
    add = guardCallback(this, [this]() {
      if (_session && _app.online()) newFolder(_library->folderId());
    });
  }
  _railStrip->buttons().at(1)->setOnTap(std::move(add));
}

quint32 LibraryPage::libraryParts(quint32 flags) {
  using Change = LibraryController::Change;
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
  if (now.isSharedWith(_notesShown)) return detailPart;
  const quint32 parts = listPart | detailPart | (now.size() != _notesShown.size() ? railPart : 0U);
  _notesShown = now;
  return parts;
}

void LibraryPage::rebuild(quint32 parts) {
  _pendingParts |= parts;
  // A change told while a part is being built (a widget that notifies as it
  // is set up) waits for the running rebuild to end.
  if (_rebuilding) return;
  _rebuilding = true;
  while (_session && _pendingParts != 0) rebuildParts(std::exchange(_pendingParts, 0));
  _pendingParts = 0;
  _rebuilding = false;
}

void LibraryPage::rebuildParts(quint32 parts) {
  const LibraryPlace place = _state->currentPlace();
  if (parts & railPart) rebuildRail();
  if (parts & listPart) rebuildList(place);
  if (parts & detailPart) {
    followNotePlace(place);
    rebuildDetail();
    const std::optional<qint64> guidePaper = guidePaperId();
    if (_detailGuide)
      _detailGuide->setAnchorEnabled(guidePaper && !place.noteId && place.paperNumber() == guidePaper);
  }
  if (parts & panesPart) layoutPanes();
  if (parts & headerPart) rebuildHeader(place);
  if (parts & searchPart) rebuildSearch(place);
  if (parts & bodyPart) rebuildBody(place);
  if (parts & barPart) rebuildBar();
}

}  // namespace quorvel

#include "moc_library_page.cpp"
