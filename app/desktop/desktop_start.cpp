#include "desktop/desktop_start.h"

#include <QLayout>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "design/quorvel_tokens.h"
#include "design/theme_crossfade.h"
#include "desktop/desktop_banners_host.h"
#include "desktop/local_imports/dev_watched_folder.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/native/system_browser.h"
#include "desktop/pages/account/account_frames.h"
#include "desktop/pages/account/account_page.h"
#include "desktop/pages/ask/ask_page.h"
#include "desktop/pages/connect/connect_page.h"
#include "desktop/pages/discover/discover_page.h"
#include "desktop/pages/empty/empty_workspace_page.h"
#include "desktop/pages/launch/launch_page.h"
#include "desktop/pages/library/library_page.h"
#include "desktop/pages/offline/offline_page.h"
#include "desktop/pages/overview/overview_page.h"
#include "desktop/pages/people/people_page.h"
#include "desktop/pages/projects/projects_page.h"
#include "desktop/pages/reader/annotations_panel.h"
#include "desktop/pages/reader/reader_page.h"
#include "desktop/pages/reader/reader_services.h"
#include "desktop/pages/settings/project_settings_page.h"
#include "desktop/pages/writing/writing_page.h"
#include "desktop/shell/desktop_shell.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/state/window_close_coordinator.h"
#include "features/reader/reader_controller.h"
#include "features/reader/reader_permissions.h"
#include "launch/app_services.h"
#include "launch/launch_app.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/boot_controller.h"
#include "state/project_session.h"
#include "widgets/app_platform_sources.h"
#include "widgets/platform_banners.h"
#include "widgets/text_label.h"

namespace quorvel {

std::optional<double> desktopTextScale(const QuorvelTextSize& size, double systemSizeOf14) {
  const double factor = size.scale();
  if (factor == 1.0) return std::nullopt;
  const double measured = systemSizeOf14 > 0 ? systemSizeOf14 : 14.0;
  return measured / 14.0 * factor;
}

DesktopState::DesktopState() = default;
DesktopState::DesktopState(DesktopState&&) noexcept = default;
DesktopState& DesktopState::operator=(DesktopState&&) noexcept = default;
DesktopState::~DesktopState() {
  // The coordinators of a sign-in stop before the locator they use goes.
  coordinators.reset();
  locator.reset();
  toasts.reset();
  navigator.reset();
  preferences.reset();
}

DesktopApp::DesktopApp(AppServices& services, DesktopState state, BootController& boot,
                       DesktopPlatform* platform, Clock& clock, std::function<double()> systemTextSize,
                       QWidget* parent)
    : QWidget(parent),
      _services(services),
      _state(std::move(state)),
      _boot(boot),
      _platform(platform),
      _systemTextSize(std::move(systemTextSize)) {
  setObjectName(QStringLiteral("desktopApp"));
  // The root paints the theme's canvas itself: the window beneath keeps the
  // light colour of the first frame, which would show through every
  // transparent part of a page in dark.
  setAutoFillBackground(true);
  // Every page below finds the locator through DesktopServices::of.
  _state.locator->provideTo(this);
  applyPreferences();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _shell = new DesktopShell(
      *_state.locator,
      [this](const DesktopRoute& route, QWidget* stack) {
        _pages = static_cast<QStackedWidget*>(stack);
        return pageFor(route);
      },
      this);
  column->addWidget(_shell);
  _pages = _shell->pages();
  // The banners hide themselves while there is nothing to say.
  _platformSources = std::make_unique<AppPlatformSources>(services.appController());
  _bannersHost = std::make_unique<DesktopBannersHost>(*this);
  _banners = new PlatformBanners(_platformSources.get(), _bannersHost.get(), clock, this);
  _shell->setBanners(_banners);

  connect(_state.preferences.get(), &ChangeNotifier::changed, this, &DesktopApp::applyPreferences);
  // "System" follows a light or dark switch of the desktop while it runs.
  followSystemBrightnessChanges(this, [this] { applyPreferences(); });
  // From now on the gates refresh and the account events arrive while the
  // application is in the foreground.
  _gateLifecycle = std::make_unique<PlatformGateLifecycle>(_platformSources.get());
}

DesktopApp::~DesktopApp() {
  _state.toasts->dispose();
  // The banners read the sources, which go with the members before the child
  // widgets would.
  delete _banners;
  // Pages and the project session read the controllers of the state, which
  // goes with the members.
  delete _shell;
}

QWidget* DesktopApp::currentPage() const { return _shell->currentPage(); }

QStackedWidget* DesktopApp::pages() const { return _shell->pages(); }

void DesktopApp::showMessage(const QString& message, bool error) {
  AppHost::MessageOptions options;
  options.error = error;
  _state.locator->showMessage(message, options);
}

void DesktopApp::applyPreferences() {
  const PreferencesController& preferences = *_state.preferences;
  const QuorvelAppearance appearance = preferences.appearance();
  // Appearance equality ignores the accent's letter case: the same colour.
  const double systemSize = _systemTextSize ? _systemTextSize() : 14.0;
  // The system's own text scale changes the themes too (it is followed live).
  if (!_builtFor || !(*_builtFor == appearance) || systemSize != _builtForSystemSize) {
    _builtFor = appearance;
    _builtForSystemSize = systemSize;
    const double scale = desktopTextScale(appearance.textSize, systemSize).value_or(1.0);
    _light = buildDesktopTheme(QuorvelTokens::builtIn(Brightness::light).withAppearance(appearance), scale);
    _dark = buildDesktopTheme(QuorvelTokens::builtIn(Brightness::dark).withAppearance(appearance), scale);
    ++_themeBuilds;
  }
  Brightness brightness = systemBrightness();
  if (preferences.themeMode == ThemeMode::light) brightness = Brightness::light;
  if (preferences.themeMode == ThemeMode::dark) brightness = Brightness::dark;
  const QuorvelThemePtr& chosen = brightness == Brightness::dark ? _dark : _light;
  if (chosen == _theme) return;
  // The first theme is simply applied; a later switch fades from the old look.
  if (_theme) ThemeCrossfade::begin(this);
  _theme = chosen;
  setWidgetTheme(this, _theme);
  // Popovers, menus and dialogs are children of the window rather than of
  // this view, and tooltips of nothing: they take the application's theme.
  applyApplicationTheme(_theme);
}

QWidget* DesktopApp::pageFor(const DesktopRoute& route) {
  if (holds<LaunchRoute>(route)) {
    auto* launch = new LaunchPage(_boot, std::nullopt, _pages);
    if (_platform) {
      QPointer<DesktopPlatform> platform = _platform;
      launch->setVersionSource([platform]() -> QCoro::Task<QString> {
        if (!platform) co_return QString();
        const QString version = co_await platform->applicationVersion();
        co_return version;
      });
    }
    return launch;
  }
  DesktopNavigator& navigator = *_state.navigator;
  if (holds<ConnectRoute>(route)) {
    auto* connectPage = new ConnectPage(_services.appController(), _pages);
    connectPage->setOnSignedIn(guardCallback(this, [this] {
      _state.navigator->reset(ProjectsRoute{});
      if (_platform) _platform->show();
    }));
    QPointer<DesktopServices> locator(_state.locator.get());
    connectPage->setOpenAddress([locator](const QUrl& address) {
      if (locator) locator->openOrOffer(address);
    });
    return connectPage;
  }
  if (holds<ProjectsRoute>(route)) {
    return new ProjectsPage(*_state.locator, _pages);
  }
  // The library reads the shell's session of the route's project, which the
  // shell chooses before it makes the page.
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route);
      workspace && workspace->mode == WorkspaceMode::library && _state.locator && _shell &&
      _shell->session() && _shell->session()->projectId() == workspace->projectId) {
    return new LibraryPage(_services.appController(), *_state.locator, *_shell->session(), _pages);
  }
  // Discover reads the same session; its controller stays with the session.
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route);
      workspace && workspace->mode == WorkspaceMode::discover && _state.locator && _shell &&
      _shell->session() && _shell->session()->projectId() == workspace->projectId) {
    return new DiscoverPage(*_state.locator, *_shell->session(), _pages);
  }
  // The overview reads it too; its controllers stay with the session.
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route);
      workspace && workspace->mode == WorkspaceMode::overview && _state.locator && _shell &&
      _shell->session() && _shell->session()->projectId() == workspace->projectId) {
    return new OverviewPage(*_state.locator, *_shell->session(), _pages);
  }
  // Ask reads the same session; its two controllers stay with the session.
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route);
      workspace && workspace->mode == WorkspaceMode::ask && _state.locator && _shell && _shell->session() &&
      _shell->session()->projectId() == workspace->projectId) {
    return new AskPage(*_state.locator, *_shell->session(), _pages);
  }
  // The writing page reads the same session; its controller and view stay with it.
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route);
      workspace && workspace->mode == WorkspaceMode::writing && _state.locator && _shell &&
      _shell->session() && _shell->session()->projectId() == workspace->projectId) {
    return new WritingPage(*_state.locator, *_shell->session(), _pages);
  }
  // The project's settings read the same session; both controllers stay with it.
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route);
      workspace && workspace->mode == WorkspaceMode::settings && _state.locator && _shell &&
      _shell->session() && _shell->session()->projectId() == workspace->projectId) {
    return new ProjectSettingsPage(*_state.locator, *_shell->session(), _pages);
  }
  // The people page reads the same session; its controller stays with it.
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route);
      workspace && workspace->mode == WorkspaceMode::people && _state.locator && _shell &&
      _shell->session() && _shell->session()->projectId() == workspace->projectId) {
    return new PeoplePage(*_state.locator, *_shell->session(), _pages);
  }
  if (holds<ReaderRoute>(route) && _state.locator && _shell && _shell->session()) {
    auto* reader = new ReaderPage(*_state.locator, *_shell->session(), _pages);
    // The side panel lists the paper's marks; the page gives it its actions.
    DesktopServices* locator = _state.locator.get();
    reader->setPanelFactory([locator](QWidget* parent, ReaderController& controller,
                                      AnnotationsPanelCallbacks callbacks) -> QWidget* {
      return new AnnotationsPanel(controller, controller.rights(), ReaderServices::of(*locator),
                                  std::move(callbacks), parent);
    });
    return reader;
  }
  DesktopNavigator* const owner = &navigator;
  const auto leave = guardCallback(owner, [owner] {
    if (!owner->back()) owner->reset(ProjectsRoute{});
  });
  if (holds<AccountRoute>(route) && _state.locator) {
    return new AccountPage(*_state.locator, _pages);
  }
  if (holds<OfflineRoute>(route)) {
    auto* offline =
        new OfflinePage(_services.appController(), *_state.toasts, _state.locator->clock(), leave);
    // The offline page is one of this computer's two pages, in their frame.
    offline->sitInFrame(NativeAccountChrome::kInsetTop, NativeAccountChrome::kInsetBottom);
    return new NativeAccountChrome(*_state.locator, NativeAccountSection::offline, offline, _pages, true);
  }
  return new EmptyWorkspacePage(route, leave, _pages);
}

QStringList DesktopApp::shownToasts() const {
  QStringList texts;
  for (const ToastMessage& toast : _state.toasts->toasts()) texts << toast.message;
  return texts;
}

namespace {

// Step 1 of the start: the preferences, loaded before anything reads them.
// False when the host or the boot went meanwhile.
QCoro::Task<bool> loadPreferences(DesktopState& state, AppServices& services, QPointer<QWidget> hostGuard,
                                  QPointer<BootController> bootGuard) {
  AppController& app = services.appController();
  state.preferences =
      std::make_unique<PreferencesController>(PreferencesController::storeOf(services.store()));
  co_await state.preferences->load();
  if (!hostGuard || !bootGuard) co_return false;
  if (const auto folder =
          devWatchedFolder(QProcessEnvironment::systemEnvironment(), app.config().apiBaseUrl());
      folder && !state.preferences->watchPath) {
    std::function<void(PreferencesController&)> choose = [folder = *folder](PreferencesController& chosen) {
      chooseDevWatchedFolder(chosen, folder);
    };
    try {
      co_await state.preferences->update(std::move(choose));
    } catch (...) {
      logControllerError(std::current_exception());
    }
    if (!hostGuard || !bootGuard) co_return false;
  }
  co_return true;
}

// Step 2: the navigator, with each project's last mode; later changes of a
// project's mode are stored without being waited for.
void makeNavigator(DesktopState& state) {
  state.navigator = std::make_unique<DesktopNavigator>();
  state.navigator->restoreLastModes(state.preferences->lastModes);
  QPointer<PreferencesController> preferences(state.preferences.get());
  state.navigator->setOnModeRemembered([preferences](const QString& projectId, WorkspaceMode mode) {
    if (!preferences) return;
    startDetached([](QPointer<PreferencesController> target, QString project,
                     WorkspaceMode remembered) -> QCoro::Task<> {
      if (!target) co_return;
      try {
        co_await target->rememberMode(project, remembered);
      } catch (...) {
        logControllerError(std::current_exception());
      }
    }(preferences, projectId, mode));
  });
}

// Steps 3 to 6: the toasts, the locator, the import coordinator and the
// signed-in coordinators.
void makeLocator(DesktopState& state, AppServices& services, DesktopPlatform* platform, Clock& clock,
                 QList<CoordinatorSlot> coordinators) {
  AppController& app = services.appController();
  // 3. The toasts.
  state.toasts = std::make_unique<ToastController>(clock, DesktopApp::toastDuration);

  // 5. The locator; it subscribes to the application controller here, before
  // the close coordinator and the signed-in coordinators do, so a sign-out
  // reaches it first.
  state.locator = std::make_unique<DesktopServices>(services.api(), app, *state.navigator, platform,
                                                    *state.preferences, *state.toasts, clock);
  DesktopServices& locator = *state.locator;
  // 6. The import coordinator, for the whole process, found by its type and
  // by the actions the menus and shortcuts call.
  auto imports = std::make_shared<ImportCoordinator>(locator);
  locator.registerAs<ImportCoordinator>(imports);
  locator.registerAs<ImportActions>(std::shared_ptr<ImportActions>(imports, imports.get()));
  state.coordinators = std::make_unique<SignedInCoordinators>(locator, std::move(coordinators));
}

// The root takes the launch view's place in the host's layout.
void replaceLaunchView(QWidget* host, QWidget* root) {
  if (QLayout* layout = host->layout()) {
    QList<QWidget*> replaced;
    for (int i = 0; i < layout->count(); ++i) {
      if (QWidget* widget = layout->itemAt(i)->widget(); widget != nullptr && widget != root)
        replaced << widget;
    }
    for (QWidget* widget : replaced) {
      layout->removeWidget(widget);
      widget->hide();
      widget->deleteLater();
    }
    layout->addWidget(root);
  }
}

}  // namespace

QCoro::Task<QPointer<DesktopApp>> runDesktop(AppServices& services, DesktopPlatform* platform,
                                             BootController& boot, QWidget* host, Clock& clock,
                                             DesktopStartOptions options) {
  QPointer<QWidget> hostGuard(host);
  QPointer<BootController> bootGuard(&boot);
  QPointer<DesktopPlatform> platformGuard(platform);
  AppController& app = services.appController();
  DesktopState state;
  const bool loaded = co_await loadPreferences(state, services, hostGuard, bootGuard);
  if (!loaded) co_return QPointer<DesktopApp>();
  makeNavigator(state);
  makeLocator(state, services, platform, clock, std::move(options.coordinators));

  // 7. The root in place of the launch view; the navigator still holds only
  // the launch route, so the launch page stays on screen.
  auto* root = new DesktopApp(services, std::move(state), boot, platform, clock,
                              std::move(options.systemTextSize), host);
  QPointer<DesktopApp> rootGuard(root);
  replaceLaunchView(host, root);
  root->show();
  // A notice set before the locator existed is shown now.
  if (app.notice().value()) {
    const QString notice = *app.notice().value();
    app.notice().set(std::nullopt);
    root->showMessage(notice);
  }

  // 8. The second boot phase.
  co_await boot.run();
  if (!rootGuard || !bootGuard) co_return rootGuard;
  if (!boot.finished) {
    // The second phase failed and the launch page shows why, with Try again;
    // a start that came up hidden shows its window for it, as after a failed
    // first phase. The rest waits for the retry that completes the phase.
    if (platformGuard) platformGuard->show(true);
    const bool booted = co_await boot.untilFinished();
    if (!booted || !rootGuard) co_return rootGuard;
  }

  // 9. The first real page.
  const bool signedIn = app.signedIn();
  rootGuard->navigator().reset(signedIn ? DesktopRoute(ProjectsRoute{}) : DesktopRoute(ConnectRoute{}));

  // 10. The import coordinator's price catalogue, when signed in.
  if (signedIn) {
    if (auto* importer = rootGuard->locator().lookup<ImportCoordinator>())
      startDetached(importer->loadCatalogue());
  }

  // 11. The close coordinator.
  auto close = std::make_shared<WindowCloseCoordinator>(rootGuard->locator());
  rootGuard->locator().registerAs<WindowCloseCoordinator>(close);
  co_await close->start();
  if (!rootGuard) co_return rootGuard;

  // 12. The signed-in coordinators.
  co_await rootGuard->coordinators().handOver();
  co_return rootGuard;
}

}  // namespace quorvel

#include "moc_desktop_start.cpp"
