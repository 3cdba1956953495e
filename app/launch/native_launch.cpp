#include "launch/native_launch.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QProcessEnvironment>
#include <QWidget>

#include "design/assets.h"
#include "design/frame_clock.h"
#include "design/quorvel_theme.h"
#include "desktop/desktop_start.h"
#include "engine/startup_trace.h"
#include "launch/launch_app.h"
#include "launch/mobile_host_facilities.h"
#include "launch/mobile_run.h"
#include "services/yjs_bridge.h"
#include "state/app_controller.h"
#include "state/boot_controller.h"
#include "ui/platform/linux_mobile_platform.h"
#include "widgets/math_tex_renderer.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace quorvel {

namespace {

QWidget* windowOf(QWidget* view) { return view != nullptr ? view->window() : nullptr; }

// Whether the user asked the system for fewer animations.
bool systemPrefersReducedMotion() {
#ifdef Q_OS_WIN
  BOOL animations = TRUE;
  if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0) != 0) return animations == FALSE;
#endif
  return false;
}

}  // namespace

void prepareViews(const QString& assetsPath) {
  if (!assetsPath.isEmpty()) setAssetsDirectory(assetsPath);
  registerQuorvelFonts(FontSet::launchPage);
  engine::markStartup("fonts");
  // The mark for the taskbar, the window switcher and the title bar.
  QGuiApplication::setWindowIcon(QIcon(assetPath(QStringLiteral("logo/quorvel-mark.svg"))));
  applyApplicationTheme(buildDesktopTheme(systemBrightness(), QuorvelAppearance{}));
  FrameClock::instance().setReducedMotion(systemPrefersReducedMotion());
  installMathTypesetting(assetsDirectory());
  YjsBridge::setBundlePath(assetPath(QStringLiteral("js/yjs_bridge.js")));
  engine::markStartup("theme");
}

NativeLaunch::NativeLaunch(NativeLaunchOptions options, QObject* parent)
    : QObject(parent),
      _options(std::move(options)),
      _clock(_options.clock != nullptr ? *_options.clock : Clock::system()) {
  if (_options.platform.clock == nullptr) _options.platform.clock = _options.clock;
  if (_options.services.clock == nullptr) _options.services.clock = _options.clock;
  _platform = std::make_unique<PluginDesktopPlatform>(windowOf(_options.view), _options.platform);
  QPointer<NativeLaunch> self(this);
  _boot = std::make_unique<BootController>(
      keyStoreName,
      [self]() -> QCoro::Task<> {
        if (!self) co_return;
        co_await self->start();
      },
      std::nullopt, std::nullopt, _clock);
}

NativeLaunch::~NativeLaunch() {
  // Views first: they read the controllers below.
  _mobile.reset();
  _mobilePlatform.reset();
  delete desktop();
  delete _launchApp.data();
  if (_boot) _boot->appController = nullptr;
  _services.reset();
  _boot.reset();
  _platform.reset();
}

QCoro::Task<> NativeLaunch::run() {
  QPointer<NativeLaunch> self(this);
  registerFontLicences();

  // A start at login comes up hidden, as does one asked for with the argument.
  _mobileForm = mobileLaunchForm(_options.arguments, QProcessEnvironment::systemEnvironment());
  const bool atLogin = co_await _platform->launchedAtLogin();
  if (!self) co_return;
  // The phone and tablet form has no tray: it never starts hidden.
  _hidden = !_mobileForm && (_options.arguments.contains(backgroundArgument) || atLogin);

  if (_options.view != nullptr) {
    auto* launch = new LaunchApp(*_boot, _platform.get(), _options.view);
    _launchApp = launch;
    if (QLayout* layout = _options.view->layout()) layout->addWidget(launch);
    launch->show();
    engine::markStartup("page");
  }

  co_await _platform->initWindow(_hidden);
  if (!self) co_return;
  if (_mobileForm) {
    // A window of the device's size; the form then follows the window.
    if (QWidget* window = windowOf(_options.view)) {
      window->setMinimumSize(MobileLaunchForm::minimumSize);
      window->resize(_mobileForm->size);
    }
  }
  if (!_hidden) {
    co_await _platform->firstFrame();
    if (!self) co_return;
    engine::markStartup("frame");
  }
  // The faces the launch page does not draw.
  registerQuorvelFonts(FontSet::all);

  // Its reading overlaps the first phase.
  if (_options.startErrorLog) _options.startErrorLog();

  co_await start();
}

QCoro::Task<> NativeLaunch::start() {
  QPointer<NativeLaunch> self(this);
  const AppServicesOptions serviceOptions = _options.services;
  std::function<QCoro::Task<std::shared_ptr<AppServices>>()> create = [serviceOptions]() {
    return AppServices::create(serviceOptions);
  };
  std::optional<std::shared_ptr<AppServices>> services = co_await _boot->prepare(std::move(create));
  if (!self) co_return;
  if (!services || !*services) {
    // A hidden start comes up to show why it failed (or that a first phase
    // already runs, which is shown already).
    _platform->show(true);
    co_return;
  }
  _services = std::move(*services);
  _boot->appController = &_services->appController();
  if (_options.view == nullptr) co_return;
  if (_mobileForm) {
    _mobilePlatform =
        makeLinuxMobilePlatform(*_platform, windowOf(_options.view), _services->share(), _options.arguments);
    _mobile = std::make_unique<MobileRun>(*_services, *_boot, *_mobilePlatform, _options.view, _clock);
    // The launch page goes once the phone and tablet root is in its place.
    delete _launchApp.data();
    co_await _mobile->run();
    co_return;
  }
  co_await runDesktop(*_services, _platform.get(), *_boot, _options.view, _clock, _options.desktop);
}

LaunchApp* NativeLaunch::launchApp() const { return _launchApp.data(); }

DesktopApp* NativeLaunch::desktop() const {
  if (_options.view == nullptr) return nullptr;
  return _options.view->findChild<DesktopApp*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace quorvel

#include "moc_native_launch.cpp"
