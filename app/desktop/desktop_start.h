#pragma once

// The desktop half of start-up, in its least form: the navigator (starting at
// the launch route), the toast controller, and the desktop root that shows
// the page of the current route. After the second boot phase the navigator
// moves to the projects home when signed in, else to the connect page; a
// sign-out while another page is shown returns to the connect page, and a
// sign-in on the connect page moves on to the projects home.

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/clock.h"
#include "desktop/navigation/desktop_navigator.h"
#include "state/toasts.h"

class QStackedWidget;
class QVBoxLayout;

namespace quorvel {

class AppController;
class AppPlatformSources;
class AppServices;
class BootController;
class DesktopBannersHost;
class DesktopPlatform;
class NativeTitleStrip;
class PlatformBanners;
class PlatformGateLifecycle;
class TextLabel;

class DesktopApp : public QWidget {
  Q_OBJECT

 public:
  static constexpr Clock::Duration toastDuration = std::chrono::milliseconds(4200);

  DesktopApp(AppServices& services, DesktopPlatform* platform, BootController& boot,
             Clock& clock = Clock::system(), QWidget* parent = nullptr);
  ~DesktopApp() override;

  [[nodiscard]] DesktopNavigator& navigator() { return _navigator; }
  [[nodiscard]] ToastController& toasts() { return _toasts; }
  [[nodiscard]] AppServices& services() const { return _services; }
  // The page of the current route.
  [[nodiscard]] QWidget* currentPage() const { return _page; }
  [[nodiscard]] QStackedWidget* pages() const { return _pages; }
  // The texts of the toasts on screen, oldest first.
  [[nodiscard]] QStringList shownToasts() const;
  // The strips of the service's gates and announcements, under the title strip.
  [[nodiscard]] PlatformBanners* banners() const { return _banners; }
  // Keeps the gates and announcements running while the application is in
  // the foreground.
  [[nodiscard]] PlatformGateLifecycle* gateLifecycle() const { return _gateLifecycle.get(); }

  // Shows a message as a toast (an error one stays 7 s and looks dangerous).
  void showMessage(const QString& message, bool error = false);

  // The navigation after the second boot phase: projects when signed in,
  // else connect. Until then the launch page stays.
  void finishBoot();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showRoute();
  void placeToasts();
  void onAppChanged();
  void takeNotice();
  void rebuildToasts();

  AppServices& _services;
  QPointer<DesktopPlatform> _platform;
  BootController& _boot;
  DesktopNavigator _navigator;
  ToastController _toasts;
  bool _booted = false;
  bool _lastSignedIn = false;
  NativeTitleStrip* _strip = nullptr;
  QStackedWidget* _pages = nullptr;
  QPointer<QWidget> _page;
  QWidget* _toastLayer = nullptr;
  QVBoxLayout* _toastColumn = nullptr;
  // The banners and the lifecycle read the sources; they go first.
  std::unique_ptr<AppPlatformSources> _platformSources;
  std::unique_ptr<DesktopBannersHost> _bannersHost;
  PlatformBanners* _banners = nullptr;
  std::unique_ptr<PlatformGateLifecycle> _gateLifecycle;
};

// Puts the desktop root in place of whatever `host` shows (the launch view),
// runs the second boot phase and moves the navigator to the first real page.
// When that phase fails, the launch page shows its recovery panel and the
// move waits until "Try again" completes the phase. Answers the root, which
// `host` owns; null when the host went away during the boot.
QCoro::Task<QPointer<DesktopApp>> runDesktop(AppServices& services, DesktopPlatform* platform,
                                             BootController& boot, QWidget* host,
                                             Clock& clock = Clock::system());

}  // namespace quorvel
