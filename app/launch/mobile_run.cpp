/*
 * Builds the touch interface over services that already exist, then hands control to the boot
 * controller. One coroutine makes the objects in dependency order: navigator, toasts and captures
 * come before the mobile services built from them, and the root view comes last, over those
 * services and the biometric check. The destructor works back from the root, so no screen is left
 * over objects already gone.
 */
#include "launch/mobile_run.h"

#include <QLayout>
#include <QPointer>
#include <QProcessEnvironment>
#include <QWidget>

#include "data/app_config.h"
#include "features/capture/capture_controller.h"
#include "features/device/dev_biometric.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_platform.h"
#include "features/mobile/mobile_project_record.h"
#include "features/mobile/mobile_services.h"
#include "launch/app_services.h"
#include "launch/launch_app.h"
#include "state/app_controller.h"
#include "state/boot_controller.h"
#include "state/toasts.h"
#include "ui/start/mobile_app.h"

namespace quorvel {

namespace {

// The device's own check, through the platform.
class PlatformBiometricAuthenticator final : public BiometricAuthenticator {
 public:
  explicit PlatformBiometricAuthenticator(MobilePlatform& platform) : _platform(platform) {}
  // Both calls pass on the platform's own task without awaiting it, so this class adds no
  // coroutine of its own.
  [[nodiscard]] QCoro::Task<bool> isSupported() const override { return _platform.biometricsSupported(); }
  [[nodiscard]] QCoro::Task<bool> authenticate(QString reason) override {
    return _platform.authenticate(std::move(reason));
  }

 private:
  MobilePlatform& _platform;
};

}  // namespace

MobileRun::MobileRun(AppServices& services, BootController& boot, MobilePlatform& platform, QWidget* view,
                     Clock& clock)
    : _app(services), _boot(boot), _platform(platform), _view(view), _clock(clock) {}

MobileRun::~MobileRun() {
  // The root was given the services and the authenticator, so it goes before either.
  // `_authenticator` is not reset here: as a member it is destroyed after this body, when the root
  // no longer exists.
  delete _root;
  _services.reset();
  _captures.reset();
  _toasts.reset();
  _navigator.reset();
}

QCoro::Task<> MobileRun::run() {
  const std::optional<QString> project = co_await readMobileProject(_app.store());
  _navigator = std::make_unique<MobileNavigator>(project);
  persistMobileProject(*_navigator, _app.store());
  _toasts = std::make_unique<ToastController>(_clock, std::chrono::seconds(5));
  AppController& core = _app.appController();
  _captures = std::make_unique<CaptureController>(core, _app.share());
  _services =
      std::make_unique<MobileServices>(_app.api(), *_captures, core, *_navigator, *_toasts, _platform);
  // A development build against a service on this computer may simulate the
  // fingerprint; otherwise the platform's own check answers.
  _authenticator =
      devBiometricAuthenticator(QProcessEnvironment::systemEnvironment(), _app.config().apiBaseUrl());
  if (!_authenticator) _authenticator = std::make_unique<PlatformBiometricAuthenticator>(_platform);
  // A null view gives a run without a root: root() stays null, while sharing and the boot below
  // still start.
  if (_view != nullptr) {
    // The screens are made in the touch theme, so nothing is first measured
    // in the desktop's smaller type; the root then follows the system.
    applyApplicationTheme(mobileTheme(systemBrightness()));
    _root = new MobileApp(*_services, _boot, *_authenticator, _clock, _view);
    _root->setBrightnessSource(systemBrightness);
    // A QPointer turns null when the root is deleted, so a later brightness change does nothing.
    QPointer<MobileApp> root(_root);
    followSystemBrightnessChanges(_root, [root] {
      if (root) root->followSystemBrightness();
    });
    if (QLayout* layout = _view->layout()) layout->addWidget(_root);
    _root->show();
  }
  _platform.startSharing();
  co_await _boot.run();
}

}  // namespace quorvel
