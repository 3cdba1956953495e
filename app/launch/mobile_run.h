#pragma once

// The phone and tablet start, after the first boot phase has built the
// application's services: the navigator over the stored project, the toasts,
// the capture controller, the mobile services that hold them, the device's
// biometric check, and the root view in the host's window; then the second
// boot phase. Everything made here lives as long as the object.

#include <QCoroTask>

#include <memory>

namespace quorvel {

class AppServices;
class BiometricAuthenticator;
class BootController;
class CaptureController;
class Clock;
class MobileApp;
class MobileNavigator;
class MobilePlatform;
class MobileServices;
class ToastController;

class MobileRun {
 public:
  // Everything given outlives the run; `view` is the host's view, whose
  // layout the root fills.
  MobileRun(AppServices& services, BootController& boot, MobilePlatform& platform, QWidget* view,
            Clock& clock);
  ~MobileRun();

  // Reads the stored project, builds the objects and the root, then runs the
  // second boot phase; ends when that phase ends.
  QCoro::Task<> run();

  [[nodiscard]] MobileServices* services() const { return _services.get(); }
  [[nodiscard]] MobileApp* root() const { return _root; }

 private:
  AppServices& _app;
  BootController& _boot;
  MobilePlatform& _platform;
  QWidget* _view;
  Clock& _clock;
  // In the order they are made; the root goes first.
  std::unique_ptr<MobileNavigator> _navigator;
  std::unique_ptr<ToastController> _toasts;
  std::unique_ptr<CaptureController> _captures;
  std::unique_ptr<MobileServices> _services;
  std::unique_ptr<BiometricAuthenticator> _authenticator;
  MobileApp* _root = nullptr;
};

}  // namespace quorvel
