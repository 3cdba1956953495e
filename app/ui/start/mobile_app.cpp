/*
 * Builds the widget tree of the touch application: MobileApp owns the DeviceLock, hands the
 * MobileStage to a MobileLockGate as the guarded child and keeps the gate at its own size. The
 * stage picks a screen from the boot and the sign-in state when either notifier reports a change,
 * and replaces its current widget only if that choice differs. The lock is fed from two sides: the
 * platform's lifecycle changes, and one check once the boot has finished. The theme takes a
 * separate path, from the brightness source through followSystemBrightness to the widget tree and
 * the application.
 */
#include "ui/start/mobile_app.h"

#include "data/async/start_detached.h"
#include "data/store/platform_cache_key_store.h"
#include "design/quorvel_tokens.h"
#include "design/theme_crossfade.h"
#include "features/device/device_lock.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_platform.h"
#include "features/mobile/mobile_services.h"
#include "state/app_controller.h"
#include "state/boot_controller.h"
#include "ui/shell/shell_screen.h"
#include "ui/start/login_screen.h"
#include "ui/start/mobile_lock_gate.h"
#include "ui/start/mobile_splash_screen.h"

namespace quorvel {

using namespace mobile;

QuorvelThemePtr mobileTheme(Brightness brightness) {
  return buildQuorvelTheme(QuorvelTokens::builtIn(brightness), true);
}

MobileStage::MobileStage(MobileServices& services, BootController& boot,
                         BiometricAuthenticator& authenticator, QWidget* parent)
    : KitWidget(parent), _services(services), _boot(boot), _authenticator(authenticator) {
  connect(&_boot, &ChangeNotifier::changed, this, &MobileStage::refresh);
  connect(&_services.core(), &ChangeNotifier::changed, this, &MobileStage::refresh);
  refresh();
}

ShellScreen* MobileStage::shell() const { return qobject_cast<ShellScreen*>(_current.data()); }

void MobileStage::refresh() {
  _shown = !_boot.finished ? Shown::splash : _services.core().signedIn() ? Shown::shell : Shown::signIn;
  // A change that leaves the choice alone, such as boot progress during the splash, ends here,
  // since rebuilding would throw away the live screen's state. _built starts empty, so the first
  // call gets past although _shown is already splash.
  if (_built == _shown) return;
  _built = _shown;
  // The first screen simply appears; each later one fades in over the
  // picture of the one before.
  if (_current) ThemeCrossfade::begin(this, kScreenFade);
  if (_current) {
    _current->hide();
    // Deletion waits for the event loop, because the change may have been set off by a handler of
    // this very screen that is still running.
    _current->deleteLater();
  }
  MobileServices* services = &_services;
  switch (_shown) {
    case Shown::splash:
      _current = new SplashScreen(
          _boot, [services]() { return services->platform().applicationVersion(); }, this);
      break;
    case Shown::signIn: {
      // The form is measured on the stage when asked, so the answer follows the present size, not
      // the one at construction.
      const QWidget* self = this;
      _current = new LoginScreen(
          _services.core(), [self] { return formFactorOf(QSizeF(self->size())) == FormFactor::tablet; },
          PlatformCacheKeyStore::displayName(),
          [services](const QUrl& address) { services->openOrOffer(address); }, this);
      break;
    }
    case Shown::shell:
      _current = new ShellScreen(_services, _authenticator, this);
      break;
  }
  // The stage may have its size already and get no further resizeEvent, so the new screen is given
  // the full area here.
  _current->setGeometry(rect());
  _current->show();
  _current->setFocus();
}

void MobileStage::resizeEvent(QResizeEvent*) {
  if (_current) _current->setGeometry(rect());
}

MobileApp::MobileApp(MobileServices& services, BootController& boot, BiometricAuthenticator& authenticator,
                     Clock& clock, QWidget* parent)
    : KitWidget(parent), _services(services), _boot(boot) {
  AppController* core = &services.core();
  _lock = std::make_unique<DeviceLock>(DevicePreferences(core->store()), authenticator, clock,
                                       [core] { return core->signedIn(); });
  // Made without a parent: the gate's constructor adopts it.
  _stage = new MobileStage(services, boot, authenticator);
  _gate = new MobileLockGate(*_lock, _stage, this);
  services.provideTo(this);
  DeviceLock* lock = _lock.get();
  connect(&services.platform(), &MobilePlatform::lifecycleChanged, this, [lock](MobileLifecycle state) {
    if (state == MobileLifecycle::paused || state == MobileLifecycle::hidden) lock->paused();
    if (state == MobileLifecycle::resumed) startDetached(lock->resumed());
  });
  // A restored sign-in with the lock on starts locked once the boot is over.
  if (boot.finished) {
    startDetached(lock->lockIfRestored());
  } else {
    // The handler has to name its own connection to end it, and that handle exists only after
    // connect() returns, hence the shared holder. Disconnecting on the first finished boot keeps
    // later changes from running the check again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    BootController* watched = &boot;
    *connection = connect(&boot, &ChangeNotifier::changed, this, [watched, lock, connection] {
      if (!watched->finished) return;
      QObject::disconnect(*connection);
      startDetached(lock->lockIfRestored());
    });
  }
}

// Defined here because deleting the DeviceLock needs its complete type, which the header only
// declares.
MobileApp::~MobileApp() = default;

void MobileApp::resizeEvent(QResizeEvent*) { _gate->setGeometry(rect()); }

void MobileApp::setBrightnessSource(BrightnessSource source) {
  _brightnessSource = std::move(source);
  followSystemBrightness();
}

void MobileApp::followSystemBrightness() {
  if (!_brightnessSource) return;
  const Brightness wanted = _brightnessSource();
  // An empty _brightness equals no value, so the first call gets through.
  if (_brightness == wanted) return;
  // The first theme is simply applied; a later switch fades from the old look.
  if (_brightness) ThemeCrossfade::begin(this);
  _brightness = wanted;
  const QuorvelThemePtr theme = mobileTheme(wanted);
  setWidgetTheme(this, theme);
  // Sheets, menus and tooltips are not children of the root: they take the
  // application's theme.
  applyApplicationTheme(theme);
}

void MobileApp::changeEvent(QEvent* event) {
  // The platform reports a change of the system's colours as a theme change.
  if (event->type() == QEvent::ThemeChange) followSystemBrightness();
  KitWidget::changeEvent(event);
}

}  // namespace quorvel

#include "moc_mobile_app.cpp"
