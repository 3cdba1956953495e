#include "desktop/chrome/app_chrome.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/plain_text.h"
#include "desktop/chrome/app_bar_row.h"
#include "desktop/chrome/chrome_menubar.h"
#include "desktop/chrome/chrome_status_chip.h"
#include "desktop/chrome/credit_meter.h"
#include "desktop/chrome/mode_bar.h"
#include "desktop/chrome/mode_switch.h"
#include "desktop/chrome/notification_bell.h"
#include "desktop/chrome/presence_stack.h"
#include "desktop/chrome/search_pill.h"
#include "desktop/chrome/user_menu.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/imports/add_paper_dialog.h"
#include "desktop/pages/imports/dropbox_import_dialog.h"
#include "desktop/pages/imports/integration_send_dialogs.h"
#include "desktop/pages/imports/library_import_dialog.h"
#include "desktop/pages/imports/zotero_import_dialog.h"
#include "desktop/pages/library/cite_export_dialog.h"
#include "desktop/pages/search/advanced_search_dialog.h"
#include "desktop/shell/window_chrome.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/tab_chain.h"
#include "features/library/library_controller.h"
#include "features/notes/notes_export.h"
#include "features/notifications/notifications_controller.h"
#include "features/projects/project_controllers.h"
#include "features/projects/project_permissions.h"
#include "features/projects/project_settings_controller.h"
#include "models/library_place.h"
#include "models/wire/notifications_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/platform_gates_controller.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

WorkspaceRoute inMode(const QString& projectId, WorkspaceMode mode,
                      std::optional<QString> place = std::nullopt) {
  WorkspaceRoute route;
  route.projectId = projectId;
  route.mode = mode;
  route.place = std::move(place);
  return route;
}

}  // namespace

QString defaultSearchPlaceholder(WorkspaceMode mode) {
  switch (mode) {
    case WorkspaceMode::discover:
      return QStringLiteral("Search candidates, authors, venues…");
    case WorkspaceMode::writing:
      return QStringLiteral("Search sections, citations, papers…");
    case WorkspaceMode::ask:
      return QStringLiteral("Search papers, threads, citations…");
    case WorkspaceMode::people:
      return QStringLiteral("Search people, invitations, activity…");
    case WorkspaceMode::library:
    case WorkspaceMode::settings:
    case WorkspaceMode::overview:
      return QStringLiteral("Search papers, authors, tags…");
  }
  return {};
}

std::optional<WorkspaceRoute> modeRestartRoute(const WorkspaceRoute& current, WorkspaceMode chosen) {
  if (chosen != current.mode) return std::nullopt;
  bool restart = current.isComparison();
  if (current.mode == WorkspaceMode::library) {
    const LibraryPlace place = LibraryPlace::parse(current.place);
    restart = restart || place.graph || place.noteId.has_value();
  }
  if (!restart) return std::nullopt;
  return inMode(current.projectId, chosen);
}

AppChrome::AppChrome(DesktopServices& services, ShellHooks hooks, QWidget* parent)
    : QWidget(parent), _services(services), _hooks(std::move(hooks)) {
  setAutoFillBackground(true);

  auto* lead = new QWidget;
  auto* leadRow = new QHBoxLayout(lead);
  leadRow->setContentsMargins(0, 0, 0, 0);
  leadRow->setSpacing(14);
  DesktopServices* const owner = &services;
  leadRow->addWidget(new HomeLogo(guardCallback(owner, [owner] { owner->navigator().go(ProjectsRoute{}); })));
  leadRow->addWidget(new ChromeMenubar);
  auto* name = new ProjectNameButton(
      [this] { _services.navigator().go(inMode(_route.projectId, WorkspaceMode::settings)); });
  auto* trailing = new QWidget;
  auto* trailingRow = new QHBoxLayout(trailing);
  trailingRow->setContentsMargins(0, 0, 0, 0);
  trailingRow->setSpacing(8);
  trailingRow->addWidget(new PresenceStack(&services.memberPhotos()));
  trailingRow->addWidget(
      new CreditMeter(CreditMeterSurface::project, services.clock(), guardCallback(owner, [owner] {
                        owner->navigator().go(AccountRoute{AccountTab::credits, std::nullopt});
                      })));
  trailingRow->addWidget(makeDesktopUserMenu(services, std::nullopt, trailing));
  _row = new AppBarRow(lead, name, new ViewOnlyBadge, new ChromeStatusChip, trailing);
  _appBar = new DesktopAppBar(_row, std::nullopt, this);
  _modeBar = new ModeBar(this);
  _ownSearch = new QLineEdit(_modeBar->search());
  _ownSearch->setObjectName(QStringLiteral("App chrome search"));
  _ownSearch->hide();
  _modeBar->setAdvanced(new AdvancedSearchButton([this] {
    ProjectMenuCommand command;
    command.request = ProjectMenuRequest::findAcrossFullText;
    const ChromeClaim& claim = _services.workspaceChrome().current();
    QLineEdit* field = claim.search && claim.search->field ? claim.search->field.data() : _ownSearch.data();
    command.text = field ? field->text().trimmed() : QString();
    run(command);
  }));
  ModeSwitch* modes = _modeBar->modeSwitch();
  modes->setOnChanged([this](WorkspaceMode mode) { chooseMode(mode); });
  modes->setOnReselect([this](WorkspaceMode mode) { chooseMode(mode); });
  modes->setOnClose(guardCallback(owner, [owner] { owner->navigator().closeDetour(); }));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_appBar);
  column->addWidget(_modeBar);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  connect(&services.workspaceChrome(), &ChangeNotifier::changed, this, &AppChrome::scheduleRebuild);
  connect(&services.app(), &ChangeNotifier::changed, this, &AppChrome::scheduleRebuild);
}

AppChrome::~AppChrome() = default;

ChromeMenubar* AppChrome::menubar() const { return _row->lead()->findChild<ChromeMenubar*>(); }
ModeSwitch* AppChrome::modeSwitch() const { return _modeBar->modeSwitch(); }
SearchPill* AppChrome::searchPill() const { return _modeBar->search(); }
NotificationBell* AppChrome::bell() const { return _bell; }

void AppChrome::setRoute(const WorkspaceRoute& route, ProjectSession* session) {
  // Another mode starts with an empty search of the chrome's own.
  if (route.mode != _route.mode && _ownSearch) _ownSearch->clear();
  _route = route;
  _inWorkspace = true;
  if (_session != session) {
    disconnect(_sessionChanged);
    _session = session;
    if (session)
      _sessionChanged = connect(session, &ChangeNotifier::changed, this, &AppChrome::scheduleRebuild);
  }
  rebuild();
}

bool AppChrome::showsSearch() const {
  return _services.workspaceChrome().current().showSearch && _route.mode != WorkspaceMode::overview;
}

bool AppChrome::focusSearch() {
  if (ChromeMenubar* bar = menubar()) bar->closeAll();
  if (!showsSearch()) return false;
  const ChromeClaim& claim = _services.workspaceChrome().current();
  QLineEdit* field = claim.search && claim.search->field ? claim.search->field.data() : _ownSearch.data();
  QWidget* focus = claim.search && claim.search->focusWidget ? claim.search->focusWidget.data() : field;
  if (!field || !focus) return false;
  focus->setFocus(Qt::ShortcutFocusReason);
  field->selectAll();
  return true;
}

void AppChrome::leaveWorkspace() {
  _inWorkspace = false;
  _modeBar->search()->setField(_ownSearch, QString(), {}, {});
}

void AppChrome::scheduleRebuild() {
  if (_pending) return;
  _pending = true;
  QTimer::singleShot(0, this, [this] {
    _pending = false;
    rebuild();
  });
}

ProjectMenuContext AppChrome::menuContext() const {
  const ChromeClaim& claim = _services.workspaceChrome().current();
  ProjectMenuContext context = ProjectMenuContext::of(_route, claim);
  context.online = _services.app().online();
  if (_session) context.project = _session->project();
  context.dropboxAvailable =
      _services.app().gates().statusKnown() && _services.app().gates().status().dropboxAvailable;
  if (auto* imports = _services.lookup<ImportCoordinator>()) {
    context.importCoordinator = true;
    context.importFolderId = imports->targetFolderId();
    context.importFolderName = imports->targetFolderName();
  }
  context.showsSearch = showsSearch();
  if (claim.search) {
    QLineEdit* field = claim.search->field ? claim.search->field.data() : _ownSearch.data();
    context.claimedSearchText = field ? field->text() : QString();
  }
  if (_session) {
    if (auto* settings = _session->existingFeature<ProjectSettingsController>()) {
      context.citationStyle = settings->citationStyle();
      // The settings carry no project record of their own: the role decides.
      context.citationStyleMayChange =
          citationStyleMayChange(context.online, context.citationStyle, std::nullopt, context.project);
    }
  }
  return context;
}

void AppChrome::rebuild() {
  ++_rebuilds;
  ensureBell();
  const ChromeClaim& claim = _services.workspaceChrome().current();
  const std::optional<Project> project = _session ? _session->project() : std::nullopt;
  updateAppBar(claim, project);
  updateMenus();
  updateModeBar(claim);
  _row->setBadgeShown(projectIsViewOnly(project));
  _row->setStatusShown(claim.status.has_value());
  _modeBar->relayout();
  // Tab walks the chrome as it reads, left to right and row by row: the bell,
  // the page's action and the search field a page lends are made or moved
  // in later, and Qt would put them wherever they were made (the page's
  // field among the page's own controls).
  orderTabChain(this);
}

// The project's name, the view-only badge, the status, the people and the credits.
void AppChrome::updateAppBar(const ChromeClaim& claim, const std::optional<Project>& project) {
  _row->name()->setName(project && !project->name().isEmpty() ? project->name() : QStringLiteral("Project"));
  const bool viewOnly = projectIsViewOnly(project);
  if (viewOnly) {
    _row->badge()->setRole(project->role());
    _row->badge()->setToolTip(plainToolTip(viewOnlyTooltip(project->role())));
  }
  if (claim.status) _row->status()->setStatus(*claim.status);
  auto* presence = _row->trailing()->findChild<PresenceStack*>();
  PresenceStackOptions people;
  if (_session) {
    people.members = _session->roster();
    people.reconnecting = _session->presenceLost();
  }
  people.presenceLabel = claim.presenceLabel;
  people.projectId = _route.projectId;
  DesktopServices* const owner = &_services;
  const QString projectId = _route.projectId;
  people.onPeople = guardCallback(
      owner, [owner, projectId] { owner->navigator().go(inMode(projectId, WorkspaceMode::people)); });
  if (_route.mode != WorkspaceMode::people) {
    people.onInvite = guardCallback(owner, [owner, projectId] {
      owner->navigator().go(inMode(projectId, WorkspaceMode::people, QStringLiteral("invite")));
    });
  }
  presence->setOptions(std::move(people));
  auto* credits = _row->trailing()->findChild<CreditMeter*>();
  const auto* imports = _services.lookup<ImportCoordinator>();
  credits->setBalance(_session ? _session->balance() : std::nullopt,
                      imports ? imports->catalogue() : std::optional<CreditCatalogue>());
}

void AppChrome::updateMenus() {
  DesktopServices* const owner = &_services;
  ProjectMenuHandlers handlers;
  handlers.go = guardCallback(owner, [owner](const DesktopRoute& route) { owner->navigator().go(route); });
  handlers.run = guardCallback(this, [this](const ProjectMenuCommand& command) {
    // The dialogs open after the menu has closed.
    QTimer::singleShot(0, this, [this, command] { run(command); });
  });
  if (showsSearch()) handlers.findInView = guardCallback(this, [this] { focusSearch(); });
  handlers.findNotInLibrary = _hooks.discover;
  handlers.foldFolders = _hooks.toggleSidePanel;
  // Both the services and the project's session must still be there.
  ProjectSession* const session = _session;
  handlers.saveStyle = guardCallback(
      owner, guardCallback(session, [owner, session](const QString& styleId) {
        if (auto* settings = session->existingFeature<ProjectSettingsController>()) {
          auto save = [](QPointer<DesktopServices> services, QPointer<ProjectSettingsController> controller,
                         QString id) -> QCoro::Task<> {
            if (!controller) co_return;
            try {
              co_await controller->patchSettingsKey(QStringLiteral("citationStyle"), Json(id.toStdString()));
            } catch (...) {
              if (services)
                services->showMessage(apiErrorMessage(std::current_exception()),
                                      AppHost::MessageOptions{std::nullopt, true, {}});
            }
          };
          startDetached(save(owner, settings, styleId));
        }
      }));
  handlers.onCiteOpen =
      guardCallback(this, guardCallback(owner, guardCallback(session, [this, owner, session] {
                                          ProjectSettingsController& settings =
                                              ProjectControllers(*session).projectSettings();
                                          // The controller may be new: the open menu follows its answer from
                                          // here on.
                                          connect(&settings, &ChangeNotifier::changed, this,
                                                  &AppChrome::scheduleRebuild, Qt::UniqueConnection);
                                          if (owner->app().online()) startDetached(settings.loadIfNeeded());
                                        })));
  if (_session) {
    if (auto* settings = _session->existingFeature<ProjectSettingsController>()) {
      connect(settings, &ChangeNotifier::changed, this, &AppChrome::scheduleRebuild, Qt::UniqueConnection);
    }
  }
  if (ChromeMenubar* bar = menubar()) bar->setMenus(appChromeMenus(menuContext(), handlers));
}

// The modes, the page's action and the search field.
void AppChrome::updateModeBar(const ChromeClaim& claim) {
  ModeSwitch* modes = _modeBar->modeSwitch();
  modes->setOptions(workspaceModeOptions(_route.mode), _route.mode);
  DButton* action = nullptr;
  if (claim.action) {
    action = new DButton(claim.action->label, claim.action->onPressed);
    if (!claim.action->icon.isNull()) action->setIcon(claim.action->icon);
  }
  _modeBar->setAction(action);
  const bool search = showsSearch();
  _modeBar->setSearchShown(search);
  if (search && _inWorkspace) {
    const QString placeholder =
        claim.search && claim.search->placeholder && !claim.search->placeholder->isEmpty()
            ? *claim.search->placeholder
            : defaultSearchPlaceholder(_route.mode);
    if (claim.search) {
      QLineEdit* field = claim.search->field ? claim.search->field.data() : _ownSearch.data();
      _modeBar->search()->setField(field, placeholder, claim.search->onChanged, claim.search->onSubmitted);
    } else {
      _modeBar->search()->setField(_ownSearch, placeholder, {},
                                   guardCallback(this, [this](const QString& text) { submitDefault(text); }));
    }
  }
}

void AppChrome::ensureBell() {
  // The bell follows the account's notifications only while signed in.
  if (_bell || !_services.app().signedIn()) return;
  _bell = makeDesktopNotificationBell(_services, nullptr);
  auto* row = static_cast<QHBoxLayout*>(_row->trailing()->layout());
  row->insertWidget(row->count() - 1, _bell);
}

void AppChrome::chooseMode(WorkspaceMode mode) {
  DesktopNavigator& navigator = _services.navigator();
  const auto* current = std::get_if<WorkspaceRoute>(&navigator.current());
  if (!current) return;
  if (const auto restart = modeRestartRoute(*current, mode)) {
    navigator.go(*restart);
    return;
  }
  navigator.switchMode(mode);
}

void AppChrome::submitDefault(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  LibraryPlace place;
  place.query = trimmed;
  _services.navigator().go(WorkspaceRoute::library(_route.projectId, place));
}

namespace {

// The menus send the paper or folder open in the library, else the project;
// their text is the scope's title.
SendScope menuSendScope(const ProjectMenuCommand& command) {
  if (command.paperId) return PaperSendScope({*command.paperId}, command.text);
  if (command.folderId) return FolderSendScope{*command.folderId, command.text};
  return ProjectSendScope{};
}

}  // namespace

void AppChrome::run(const ProjectMenuCommand& command) {
  switch (command.request) {
    case ProjectMenuRequest::addPaper: {
      if (!_session) return;
      AddPaperOptions options;
      options.folderId = command.folderId;
      if (command.folderId && !command.text.isEmpty()) options.folderName = command.text;
      startDetached(showAddPaperDialog(window(), _services, _session, _session->projectId(), options));
      return;
    }
    case ProjectMenuRequest::importBibliography:
    case ProjectMenuRequest::importLibrary:
      if (_session) startDetached(showLibraryImportDialog(window(), _services, *_session, command.folderId));
      return;
    case ProjectMenuRequest::importGoogleDrive:
      if (_session) startDetached(openGoogleDriveImport(_services, *_session, command.folderId));
      return;
    case ProjectMenuRequest::exportNotes:
      startDetached(exportNotes(command.text));
      return;
    case ProjectMenuRequest::exportBibliography:
      exportBibliography(command);
      return;
    case ProjectMenuRequest::importDropbox:
      if (_session) startDetached(showDropboxImportDialog(window(), command.folderId, _services, *_session));
      return;
    case ProjectMenuRequest::findAcrossFullText:
      if (_session) startDetached(showAdvancedSearchDialog(window(), _services, *_session, command.text));
      return;
    case ProjectMenuRequest::importZotero:
      if (_session) startDetached(showZoteroImportDialog(this, command.maySpend, *_session));
      return;
    case ProjectMenuRequest::sendToZotero:
      if (_session) startDetached(showZoteroSendDialog(this, menuSendScope(command), *_session));
      return;
    case ProjectMenuRequest::sendToNotion:
      if (_session) startDetached(showNotionSendDialog(this, menuSendScope(command), *_session));
      return;
  }
}

void AppChrome::exportBibliography(const ProjectMenuCommand& command) {
  CiteExportRequest request;
  if (command.paperId) {
    request.scope = CiteExportScope::paper;
    request.paperId = command.paperId;
  } else if (command.folderId) {
    request.scope = CiteExportScope::folder;
    request.folderId = command.folderId;
    if (!command.text.isEmpty()) request.folderName = command.text;
  }
  // The project menu shows only inside a project, whose session is open.
  if (!_session) return;
  CiteExportHost host = desktopCiteExportHost(_services);
  auto model = ProjectControllers(*_session).citeExport(_services.clock(), _services.toasts(), request, host);
  startDetached(showCiteExportDialog(window(), std::move(model), request));
}

QCoro::Task<> AppChrome::exportNotes(QString format) {
  const OwnerGuard guard(this);
  if (!_session) co_return;
  auto exporting = ProjectControllers(*_session).exportNotes(std::move(format));
  const auto exported = co_await awaitFor(guard, std::move(exporting));
  if (!exported) co_return;
  if (!exported->ok()) {
    _services.showMessage(QStringLiteral("Export failed. ") + apiErrorMessage(exported->error()),
                          AppHost::MessageOptions{std::nullopt, true, {}});
    co_return;
  }
  const QString suggested = exported->value().suggestedName;
  const QByteArray content = exported->value().bytes;
  const QStringList extensions{exported->value().extension};
  const auto saved = co_await awaitFor(guard, _services.saveFile(suggested, content, extensions));
  if (saved && !saved->ok())
    _services.showMessage(QStringLiteral("Export failed. ") + apiErrorMessage(saved->error()),
                          AppHost::MessageOptions{std::nullopt, true, {}});
}

}  // namespace quorvel

#include "moc_app_chrome.cpp"
