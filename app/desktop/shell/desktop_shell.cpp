#include "desktop/shell/desktop_shell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "data/async/guard_callback.h"
#include "desktop/chrome/app_chrome.h"
#include "desktop/chrome/import_drop_layer.h"
#include "desktop/chrome/update_prompts.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/empty/empty_workspace_page.h"
#include "desktop/shell/command_palette.h"
#include "desktop/shell/in_window_menu_bar.h"
#include "desktop/shell/native_title_strip.h"
#include "desktop/shell/service_banner_slot.h"
#include "desktop/shell/shell_guide_host.h"
#include "desktop/shell/sign_out_dialog.h"
#include "desktop/shell/sync_pill.h"
#include "desktop/shell/toast_host.h"
#include "desktop/shell/window_close_request.h"
#include "desktop/state/desktop_actions.h"
#include "desktop/state/desktop_feedback.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/state/window_close_coordinator.h"
#include "features/imports/library_import_controller.h"
#include "features/projects/project_controllers.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"
#include "widgets/view_frame.h"

namespace quorvel {

WindowChromeMode chromeModeFor(const DesktopRoute& route) {
  if (holds<OfflineRoute>(route) || holds<ConnectRoute>(route) || holds<LaunchRoute>(route))
    return WindowChromeMode::native;
  if (const auto* account = std::get_if<AccountRoute>(&route);
      account && account->tab == AccountTab::computer)
    return WindowChromeMode::native;
  return WindowChromeMode::overlay;
}

bool showsSyncPill(const DesktopRoute& route) {
  return !holds<ReaderRoute>(route) && !holds<ConnectRoute>(route) && !holds<LaunchRoute>(route);
}

QString shellTitle(const DesktopRoute& route, const std::optional<QString>& documentTitle,
                   const std::optional<QString>& projectName) {
  const QString suffix = QStringLiteral(" — Quorvel");
  if (documentTitle) return *documentTitle + suffix;
  const QString name = projectName.value_or(QString());
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route))
    return workspaceModeLabel(workspace->mode) + QStringLiteral(" · ") + name + suffix;
  if (holds<ReaderRoute>(route)) return QStringLiteral("Reader · ") + name + suffix;
  if (const auto* account = std::get_if<AccountRoute>(&route)) {
    if (account->tab == AccountTab::computer) return QStringLiteral("This computer") + suffix;
    return accountTabLabel(account->tab) + suffix;
  }
  if (holds<OfflineRoute>(route)) return QStringLiteral("Offline and sync") + suffix;
  return QStringLiteral("Quorvel");
}

std::optional<Json> presenceViewFor(const DesktopRoute& route) {
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route))
    return Json{{"view", workspaceModeName(workspace->mode).toStdString()}};
  if (const auto* reader = std::get_if<ReaderRoute>(&route)) {
    Json view{{"view", "reader"}, {"paper_id", QString::number(reader->paperId).toStdString()}};
    if (reader->page) view["page"] = *reader->page;
    return view;
  }
  return std::nullopt;
}

namespace {

// The paste shortcut has nothing to do with the answer: the coordinator says
// in a toast what it imported or why it could not.
QCoro::Task<> importClipboard(ImportActions* imports) { (void)co_await imports->importFromClipboard(); }

// One edge or corner of the frameless window that the user drags to resize.
class ResizeGrip final : public QWidget {
 public:
  ResizeGrip(Qt::Edges edges, DesktopServices& services, QWidget* parent)
      : QWidget(parent), _edges(edges), _services(&services) {
    const bool horizontal = edges == Qt::LeftEdge || edges == Qt::RightEdge;
    const bool vertical = edges == Qt::TopEdge || edges == Qt::BottomEdge;
    setCursor(horizontal ? Qt::SizeHorCursor
              : vertical ? Qt::SizeVerCursor
              : edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge)
                  ? Qt::SizeFDiagCursor
                  : Qt::SizeBDiagCursor);
    setAccessibleName(QStringLiteral("Resize"));
    setAttribute(Qt::WA_NoSystemBackground);
  }
  [[nodiscard]] Qt::Edges edges() const { return _edges; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    DesktopPlatform* platform = _services ? _services->platform() : nullptr;
    if (event->button() != Qt::LeftButton || platform == nullptr) return QWidget::mousePressEvent(event);
    platform->startResizing(_edges);
    event->accept();
  }

 private:
  Qt::Edges _edges;
  QPointer<DesktopServices> _services;
};

constexpr int kGrip = 5;

}  // namespace

DesktopShell::DesktopShell(DesktopServices& services, PageFactory pages, QWidget* parent)
    : QWidget(parent), _services(services), _pageFactory(std::move(pages)) {
  setObjectName(QStringLiteral("desktopShell"));
  setAccessibleName(QStringLiteral("desktop shell"));
  // The focus that takes the shortcut keys when no other widget has it.
  setFocusPolicy(Qt::StrongFocus);
  _chrome = new WindowChrome(this);
  _chrome->provideTo(this);

  _content = new QWidget;
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _strip = new NativeTitleStrip(services.platform(), QStringLiteral("Quorvel"), _content);
  _menuBar = new InWindowMenuBar(_strip);
  _strip->setMenuBar(_menuBar);
  _stripPill = new SyncPill(_strip);
  _strip->setSyncPill(_stripPill);
  _column->addWidget(_strip);
  // Workspace pages sit under the project chrome; every page of an open
  // project sits in the drop layer.
  AppChrome::ShellHooks hooks;
  hooks.discover = guardCallback(this, [this] { run(ShellIntent::discover); });
  hooks.toggleSidePanel = guardCallback(this, [this] { run(ShellIntent::toggleSidePanel); });
  _appChrome = new AppChrome(services, std::move(hooks), _content);
  _appChrome->hide();
  _column->addWidget(_appChrome);
  _dropLayer = new ImportDropLayer(services, _content);
  _pages = new QStackedWidget;
  _dropLayer->setPage(_pages);
  _column->addWidget(_dropLayer, 1);
  _closeRequest = new WindowCloseRequest(guardCallback(this, [this] { requestClose(); }), _content, this);

  _overlayPill = new SyncPill;
  _overlay = new WindowControlsOverlay(services.platform(), _overlayPill, this);
  for (Qt::Edges edges : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
                          Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                          Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge})
    _resizeGrips << new ResizeGrip(edges, services, this);
  _toastHost = new ToastHost(services.toasts(), this);
  _guideHost = std::make_unique<ShellGuideHost>(services);
  _guide = new DesktopWelcomeGuide(_guideHost.get(), this);
  _shortcuts = std::make_unique<ShellShortcuts>(
      this, guardCallback(this, [this](ShellIntent intent) { run(intent); }));

  connect(&services.navigator(), &ChangeNotifier::changed, this, &DesktopShell::rebuild);
  connect(&services.palette(), &ChangeNotifier::changed, this, &DesktopShell::rebuild);
  connect(&services.documentTitle(), &ChangeNotifier::changed, this, &DesktopShell::rebuild);
  connect(&services.app(), &ChangeNotifier::changed, this, &DesktopShell::rebuild);
  connect(&services.app().library(), &ChangeNotifier::changed, this, &DesktopShell::rebuild);
  rebuild();
}

DesktopShell::~DesktopShell() {
  // Pages read the session; they go first, then every session still open.
  delete _closeRequest;
  _closeRequest = nullptr;
  delete _guide;
  _guide = nullptr;
  for (const QPointer<QWidget>& leaving : _leavingPages) delete leaving.data();
  _leavingPages.clear();
  delete _page.data();
  _retiring.clear();
  _session.reset();
}

void DesktopShell::setMenuHandlers(DesktopMenuHandlers handlers) {
  _handlers = std::move(handlers);
  rebuild();
}

void DesktopShell::setBanners(QWidget* banners) {
  _banners = banners;
  placeBanners();
}

void DesktopShell::placeBanners() {
  if (!_banners) return;
  if (auto* slot = _page ? _page->findChild<ServiceBannerSlot*>() : nullptr) {
    slot->hold(_banners);
    return;
  }
  // Under the project chrome's mode bar on workspace routes, else under the
  // title strip (hidden in overlay mode, so at the top of the page).
  QWidget* const above = _appChrome->isHidden() ? static_cast<QWidget*>(_strip) : _appChrome;
  reparentKeepingVisibility(_banners, _content);
  if (_column->indexOf(_banners) == _column->indexOf(above) + 1) return;
  _column->removeWidget(_banners);
  _column->insertWidget(_column->indexOf(above) + 1, _banners);
}

CommandPalette* DesktopShell::palette() const { return _palette; }

SyncPill* DesktopShell::syncPill() const {
  if (!showsSyncPill(_lastRoute.value_or(DesktopRoute(LaunchRoute{})))) return nullptr;
  return _mode == WindowChromeMode::native ? _stripPill : _overlayPill;
}

void DesktopShell::rebuild() {
  const ViewFrame::Build frame;
  const DesktopRoute route = _services.navigator().current();
  checkForUpdatesOnce(route);
  // A new route gives the shell the focus after the frame.
  if (_lastRoute != route) {
    _lastRoute = route;
    focusShell(route);
  }
  // The session of the route's project.
  chooseSession(route);
  // The presence view, after the frame.
  publishPresence();
  updateTitle(route);
  showChromeAndPage(route);
  const bool wasSignedIn = _signedIn;
  updateSyncPills(route);
  // A dialog left open over the window once the session ended (a sign-out
  // from the system menu, a key revoked elsewhere) would write for an account
  // that is gone: each closes as if cancelled.
  if (wasSignedIn && !_signedIn) ModalRoute::closeAllOver(window());
  updateMenus(route);
  // The layers: the strip in native mode, the floating buttons in overlay
  // mode, the palette while it is open and the user signed in, the toasts.
  _strip->setVisible(_mode == WindowChromeMode::native);
  _overlay->setVisible(_mode == WindowChromeMode::overlay);
  showPalette(_services.palette().isOpen() && _signedIn);
  placeLayers();
}

// At most once a day, after the first frame off the launch page, the
// updater looks for a newer version.
void DesktopShell::checkForUpdatesOnce(const DesktopRoute& route) {
  if (!_launchCheckDone && !holds<LaunchRoute>(route)) {
    _launchCheckDone = true;
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) startDetached(checkForDesktopUpdatesOnLaunch(this, UpdatePrompts{_services}));
    });
  }
}

void DesktopShell::updateTitle(const DesktopRoute& route) {
  std::optional<QString> projectName;
  if (_session) projectName = _session->project() ? _session->project()->name() : QStringLiteral("Project");
  const QString title = shellTitle(route, _services.documentTitle().value(), projectName);
  if (title != _lastTitle) {
    _lastTitle = title;
    _strip->setTitle(title);
    if (DesktopPlatform* platform = _services.platform()) platform->setTitle(title);
  }
}

// The chrome around the page, and the page, under the project chrome on
// workspace routes, in the drop layer while a project is open.
void DesktopShell::showChromeAndPage(const DesktopRoute& route) {
  _mode = chromeModeFor(route);
  const bool pill = showsSyncPill(route);
  _chrome->set(_mode, WindowChromeInsets::forMode(_mode, pill), _services.platform());
  showPage(route);
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route)) {
    _appChrome->setRoute(*workspace, _session.get());
    _appChrome->show();
  } else {
    _appChrome->leaveWorkspace();
    _appChrome->hide();
  }
  placeBanners();
  _dropLayer->setAcceptDrops(_session != nullptr);
  if (_session) {
    const QString label = _session->project() && !_session->project()->name().isEmpty()
                              ? _session->project()->name()
                              : QStringLiteral("Project");
    _dropLayer->setProject(_session->projectId(), label);
  }
}

// Signed in, and the sync pill.
void DesktopShell::updateSyncPills(const DesktopRoute& route) {
  AppController& app = _services.app();
  const bool pill = showsSyncPill(route);
  _signedIn = app.signedIn() && !holds<ConnectRoute>(route);
  const OfflineLibrary& library = app.library();
  const SyncPillStatus status =
      syncPillStatus(library.conflictCount(), app.online(), app.syncing(), library.pendingCount());
  std::function<void()> openOffline;
  if (_signedIn) {
    std::optional<QString> from = routeProjectId(route);
    bool fromAccount = false;
    if (const auto* offline = std::get_if<OfflineRoute>(&route)) {
      from = offline->fromProjectId;
      fromAccount = offline->fromAccount;
    } else if (const auto* account = std::get_if<AccountRoute>(&route)) {
      fromAccount = account->tab == AccountTab::computer;
    }
    QPointer<DesktopServices> services(&_services);
    openOffline = [services, from, fromAccount] {
      if (services) services->navigator().go(OfflineRoute{from, fromAccount});
    };
  }
  for (SyncPill* each : {_stripPill, _overlayPill}) {
    each->setStatus(status);
    each->setOnPressed(openOffline);
  }
  _stripPill->setVisible(pill && _mode == WindowChromeMode::native);
  _overlayPill->setVisible(pill);
}

void DesktopShell::updateMenus(const DesktopRoute& route) {
  DesktopMenuHandlers handlers = _handlers;
  if (!handlers.onSignOut) {
    // Every sign-out asks about unsent work first.
    handlers.onSignOut =
        guardCallback(this, [this] { startDetached(signOutOfThisComputer(_services, this)); });
  }
  if (!handlers.onFeedback) {
    handlers.onFeedback =
        guardCallback(this, [this] { startDetached(sendDesktopFeedback(_services, window())); });
  }
  if (_services.platform() == nullptr || _services.platform()->updater() == nullptr) {
    handlers.onCheckForUpdates = nullptr;
  } else if (!handlers.onCheckForUpdates) {
    handlers.onCheckForUpdates = guardCallback(
        this, [this] { startDetached(checkForDesktopUpdates(this, UpdatePrompts{_services})); });
  }
  _menus = desktopMenus(_services, route, _signedIn, focusedDesktopTextEditor(), handlers);
  _menuBar->setMenus(_menus);
}

namespace {

QCoro::Task<> testServiceAgain(QPointer<AppController> app) {
  if (app) co_await app->recheckOnline();
}

// Heartbeats that fail for longer than presence lasts may mean that the
// service is gone. Whether it can be reached is tested again at once, so the
// online flag, and the sync pill that shows it, turn offline with the
// presence stack's "Reconnecting…" instead of at the next background sync,
// minutes later.
void watchPresence(ProjectSession& session, AppController& app) {
  QPointer<ProjectSession> watched(&session);
  QPointer<AppController> host(&app);
  QObject::connect(&session, &ChangeNotifier::changed, &session, [watched, host, lost = false]() mutable {
    if (!watched || watched->presenceLost() == lost) return;
    lost = watched->presenceLost();
    if (lost) startDetached(testServiceAgain(host));
  });
}

}  // namespace

void DesktopShell::chooseSession(const DesktopRoute& route) {
  const std::optional<QString> projectId = routeProjectId(route);
  if (!projectId) {
    if (_session) retire(std::move(_session));
    return;
  }
  if (_session && _session->projectId() == *projectId) return;
  std::optional<Project> record;
  for (const Project& project : _services.app().library().projects()) {
    if (project.id() == *projectId) record = project;
  }
  std::unique_ptr<ProjectSession> previous = std::move(_session);
  _session = std::make_unique<ProjectSession>(_services.api(), _services.app(), record, *projectId);
  _session->setControllerInputs(_services.app(), _services);
  watchPresence(*_session, _services.app());
  _session->open();
  // A library import started earlier (also before a restart) is followed
  // again at once, dialog or not.
  startDetached(ProjectControllers(*_session).libraryImport().restore());
  if (_onSessionOpened) _onSessionOpened(*_session);
  if (previous) retire(std::move(previous));
}

void DesktopShell::retire(std::unique_ptr<ProjectSession> session) {
  // The old session outlives the frame in which the new route is first
  // shown: pages of that frame may still read it.
  ProjectSession* raw = session.get();
  _retiring.push_back(std::move(session));
  ViewFrame::afterFrame(this, [this, raw] { disposeRetired(raw); });
}

void DesktopShell::disposeRetired(ProjectSession* session) {
  // A page taken off screen holds references to the controllers of its
  // session until its deferred delete runs, and that waits for the event
  // loop that asked for it: a page replaced inside a nested loop (an awaited
  // dialog) outlives the frame, and its queued work would read a disposed
  // controller. The session goes once every such page is gone.
  std::erase_if(_leavingPages, [](const QPointer<QWidget>& page) { return page.isNull(); });
  if (!_leavingPages.empty()) {
    auto again = [this, session] {
      ViewFrame::afterFrame(this, [this, session] { disposeRetired(session); });
    };
    connect(_leavingPages.front().data(), &QObject::destroyed, this, again, Qt::SingleShotConnection);
    return;
  }
  const auto found =
      std::find_if(_retiring.begin(), _retiring.end(),
                   [session](const std::unique_ptr<ProjectSession>& each) { return each.get() == session; });
  if (found == _retiring.end()) return;
  std::unique_ptr<ProjectSession> going = std::move(*found);
  _retiring.erase(found);
  going->dispose();
}

void DesktopShell::publishPresence() {
  // Once per frame however many rebuilds it holds; the heartbeat goes only
  // when what the user looks at changed, not at every rebuild.
  if (_presencePending) return;
  _presencePending = true;
  ViewFrame::afterFrame(this, [this] {
    _presencePending = false;
    if (!_session) return;
    const std::optional<Json> view = presenceViewFor(_services.navigator().current());
    if (!view || _session->presencePayload() == *view) return;
    _session->updatePresence(*view);
  });
}

void DesktopShell::focusShell(const DesktopRoute& route) {
  ViewFrame::afterFrame(this, guardCallback(this, [this, route] {
                          if (!isVisible()) return;
                          if (_services.navigator().current() != route) return;
                          // A dialog above the shell keeps its focus.
                          if (QApplication::activeModalWidget() != nullptr) return;
                          for (const ModalRoute* layer : ModalRoute::openRoutes()) {
                            if (layer->window() == window()) return;
                          }
                          if (hasFocus()) return;
                          // A page that put the focus somewhere of its own keeps it.
                          QWidget* focused = QApplication::focusWidget();
                          if (focused != nullptr && isAncestorOf(focused) && focused->window() == window() &&
                              _page && _page->isAncestorOf(focused))
                            return;
                          setFocus(Qt::OtherFocusReason);
                        }));
}

void DesktopShell::showPage(const DesktopRoute& route) {
  std::optional<QString> projectId = routeProjectId(route);
  // A workspace page shows one mode of its project: switching the mode (say
  // from Library to Discover) makes the other mode's page.
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route); workspace && projectId) {
    projectId = *projectId + u'\n' + workspaceModeName(workspace->mode);
  }
  // Empty places hold nothing and follow every route; real pages keep their
  // state while the kind of route, its project and its mode stay.
  const bool empty = qobject_cast<EmptyWorkspacePage*>(_page.data()) != nullptr;
  const std::pair<std::size_t, std::optional<QString>> key{
      route.index(), empty ? std::optional<QString>(routeText(route)) : projectId};
  if (_page && _pageKey == key) return;
  const std::pair<std::size_t, std::optional<QString>> ownKey{route.index(), projectId};
  QWidget* page = _pageFactory ? _pageFactory(route, _pages) : new EmptyWorkspacePage(route, {}, _pages);
  const bool madeEmpty = qobject_cast<EmptyWorkspacePage*>(page) != nullptr;
  _pageKey = madeEmpty ? std::make_pair(route.index(), std::optional<QString>(routeText(route))) : ownKey;
  QWidget* previous = _page;
  _pages->addWidget(page);
  _pages->setCurrentWidget(page);
  _page = page;
  if (previous != nullptr) {
    _pages->removeWidget(previous);
    previous->hide();
    std::erase_if(_leavingPages, [](const QPointer<QWidget>& leaving) { return leaving.isNull(); });
    _leavingPages.emplace_back(previous);
    previous->deleteLater();
  }
}

void DesktopShell::showPalette(bool shown) {
  if (shown && !_palette) {
    _palette = new CommandPalette(_services, this);
    _palette->setGeometry(rect());
    _palette->show();
  } else if (!shown && _palette) {
    CommandPalette* going = _palette;
    _palette = nullptr;
    const bool hadFocus = going->isAncestorOf(QApplication::focusWidget());
    going->hide();
    going->deleteLater();
    if (hadFocus) setFocus(Qt::OtherFocusReason);
  }
}

void DesktopShell::placeLayers() {
  _closeRequest->setGeometry(rect());
  const QSize overlay = _overlay->sizeHint();
  _overlay->setGeometry(width() - overlay.width(), 0, overlay.width(), WindowControlsOverlay::kHeight);
  _overlay->raise();
  const bool maximised = _services.platform() != nullptr && _services.platform()->isMaximized();
  const int w = width();
  const int h = height();
  for (QWidget* each : _resizeGrips) {
    const Qt::Edges edges = static_cast<ResizeGrip*>(each)->edges();
    QRect area;
    if (edges == Qt::LeftEdge) area = QRect(0, kGrip, kGrip, h - 2 * kGrip);
    if (edges == Qt::RightEdge) area = QRect(w - kGrip, kGrip, kGrip, h - 2 * kGrip);
    if (edges == Qt::TopEdge) area = QRect(kGrip, 0, w - 2 * kGrip, kGrip);
    if (edges == Qt::BottomEdge) area = QRect(kGrip, h - kGrip, w - 2 * kGrip, kGrip);
    if (edges == (Qt::TopEdge | Qt::LeftEdge)) area = QRect(0, 0, kGrip, kGrip);
    if (edges == (Qt::TopEdge | Qt::RightEdge)) area = QRect(w - kGrip, 0, kGrip, kGrip);
    if (edges == (Qt::BottomEdge | Qt::LeftEdge)) area = QRect(0, h - kGrip, kGrip, kGrip);
    if (edges == (Qt::BottomEdge | Qt::RightEdge)) area = QRect(w - kGrip, h - kGrip, kGrip, kGrip);
    each->setGeometry(area);
    // A maximised window has no edges to drag.
    each->setVisible(!maximised && _services.platform() != nullptr);
    each->raise();
  }
  if (_palette) {
    _palette->setGeometry(rect());
    _palette->raise();
  }
  _toastHost->place();
  // The guide covers everything but the toasts, which stay readable.
  _guide->raise();
  _toastHost->raise();
}

void DesktopShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeLayers();
}

bool DesktopShell::focusClaimedSearch() {
  const ChromeClaim& claim = _services.workspaceChrome().current();
  if (!claim.search) return false;
  QWidget* target = claim.search->focusWidget ? claim.search->focusWidget.data() : claim.search->field.data();
  if (target == nullptr || !target->isVisible()) return false;
  target->setFocus(Qt::ShortcutFocusReason);
  if (claim.search->field) claim.search->field->selectAll();
  return true;
}

void DesktopShell::run(ShellIntent intent) {
  const DesktopRoute route = _services.navigator().current();
  DesktopNavigator& navigator = _services.navigator();
  switch (intent) {
    case ShellIntent::focusSearch:
      // On workspace pages the project chrome's search takes the key; on
      // other pages a claimed search does; else the palette opens.
      if (_appChrome->isVisible() ? _appChrome->focusSearch() : focusClaimedSearch()) return;
      if (_signedIn) _services.palette().open();
      return;
    case ShellIntent::openPalette:
      if (_signedIn) _services.palette().toggle();
      return;
    case ShellIntent::importPdf:
      if (auto* imports = _services.lookup<ImportActions>()) startDetached(imports->pickAndImport());
      return;
    case ShellIntent::syncNow:
      if (_signedIn) openOfflineAndSync(_services, menuProjectId(route, navigator), route, true);
      return;
    case ShellIntent::toggleSidePanel: {
      QCoro::Task<> change = _services.preferences().update(
          [](PreferencesController& preferences) { preferences.sidePanelOpen = !preferences.sidePanelOpen; });
      startDetached([](QCoro::Task<> task) -> QCoro::Task<> {
        try {
          co_await std::move(task);
        } catch (...) {
          logControllerError(std::current_exception());
        }
      }(std::move(change)));
      return;
    }
    case ShellIntent::preferences:
      if (_signedIn) navigator.go(AccountRoute{AccountTab::settings, {}});
      return;
    case ShellIntent::quickNote:
      if (auto* quick = _services.lookup<QuickCaptureActions>()) quick->openQuickCapture();
      return;
    case ShellIntent::back:
      navigator.back();
      return;
    case ShellIntent::forward:
      navigator.forward();
      return;
    case ShellIntent::pasteImport:
      // Only reached while no text editor has the focus (the shortcut gives
      // way to editors); checked again for a focus that moved meanwhile.
      if (focusedDesktopTextEditor()) return;
      if (auto* imports = _services.lookup<ImportActions>()) startDetached(importClipboard(imports));
      return;
    case ShellIntent::discover:
      navigator.switchMode(WorkspaceMode::discover);
      return;
    case ShellIntent::newProject:
      if (_signedIn) navigator.go(ProjectsRoute{QStringLiteral("new")});
      return;
  }
}

void DesktopShell::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && holds<WorkspaceRoute>(_services.navigator().current())) {
    if (const std::function<void()> onEscape = _services.workspaceChrome().current().onEscape) {
      onEscape();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void DesktopShell::requestClose() {
  if (auto* coordinator = _services.lookup<WindowCloseCoordinator>()) {
    startDetached(coordinator->requestClose());
    return;
  }
  DesktopPlatform* platform = _services.platform();
  if (platform == nullptr) return;
  if (_services.preferences().keepSyncingInTray && _services.app().signedIn())
    platform->hide();
  else
    platform->quit();
}

}  // namespace quorvel

#include "moc_desktop_shell.cpp"
