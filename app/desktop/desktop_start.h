#pragma once

// The desktop half of start-up and the root view of the desktop application.
//
// runDesktop builds the desktop's long-lived objects in a fixed order (the
// preferences, loaded; the navigator with each project's last mode; the
// toasts; the service locator, which subscribes to the application controller
// before anything else of the desktop does), puts the root in place of the
// launch view while the navigator still holds only the launch route, runs the
// second boot phase, moves the navigator to the projects home or the connect
// page, starts the close coordinator and hands over to the signed-in
// coordinators.
//
// DesktopApp shows the desktop shell, which hosts the page of the navigator's
// current route (made by pageFor), under the light or dark theme of the
// user's appearance. The themes are built again only
// when the appearance itself changes, so frequent preference writes (pane
// widths, last modes) cost no rebuild; a change of the theme mode switches
// between the two built themes.

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "design/quorvel_appearance.h"
#include "design/quorvel_theme.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/signed_in_coordinators.h"
#include "state/toasts.h"

class QStackedWidget;
class QVBoxLayout;

namespace quorvel {

class AppController;
class AppPlatformSources;
class AppServices;
class BootController;
class DesktopBannersHost;
class DesktopShell;
class DesktopPlatform;
class DesktopServices;
class PlatformBanners;
class PlatformGateLifecycle;
class PreferencesController;
class WindowCloseCoordinator;

// The theme text scale for a text size: none when its factor is exactly 1.0
// (the system's own text scale reaches the pages unchanged), else the
// system's scale, measured as the size it gives to text of size 14, times
// the factor.
std::optional<double> desktopTextScale(const QuorvelTextSize& size, double systemSizeOf14);

// The desktop's long-lived objects, in the order the start makes them; they
// go in the reverse order, so nothing outlives what it uses.
struct DesktopState {
  std::unique_ptr<PreferencesController> preferences;
  std::unique_ptr<DesktopNavigator> navigator;
  std::unique_ptr<ToastController> toasts;
  std::unique_ptr<DesktopServices> locator;
  std::unique_ptr<SignedInCoordinators> coordinators;

  DesktopState();
  DesktopState(DesktopState&&) noexcept;
  DesktopState& operator=(DesktopState&&) noexcept;
  ~DesktopState();
};

struct DesktopStartOptions {
  // The coordinators of a sign-in, in their fixed order. Each subsystem adds
  // its slot here as it lands (tray, background sync, notification centre,
  // watched folder, quick note).
  QList<CoordinatorSlot> coordinators;
  // The size the system gives to text of size 14; 14 when empty (no scale).
  std::function<double()> systemTextSize;
};

class DesktopApp : public QWidget {
  Q_OBJECT

 public:
  static constexpr Clock::Duration toastDuration = std::chrono::milliseconds(4200);

  DesktopApp(AppServices& services, DesktopState state, BootController& boot, DesktopPlatform* platform,
             Clock& clock, std::function<double()> systemTextSize = {}, QWidget* parent = nullptr);
  ~DesktopApp() override;

  [[nodiscard]] DesktopNavigator& navigator() { return *_state.navigator; }
  [[nodiscard]] ToastController& toasts() { return *_state.toasts; }
  [[nodiscard]] DesktopServices& locator() { return *_state.locator; }
  [[nodiscard]] PreferencesController& preferences() { return *_state.preferences; }
  [[nodiscard]] SignedInCoordinators& coordinators() { return *_state.coordinators; }
  [[nodiscard]] AppServices& services() const { return _services; }
  // The page of the current route.
  [[nodiscard]] QWidget* currentPage() const;
  [[nodiscard]] QStackedWidget* pages() const;
  // The frame around the pages: chrome, menus, palette, toasts and the open
  // project session.
  [[nodiscard]] DesktopShell* shell() const { return _shell; }
  // The texts of the toasts on screen, oldest first.
  [[nodiscard]] QStringList shownToasts() const;
  // The strips of the service's gates and announcements, under the title strip.
  [[nodiscard]] PlatformBanners* banners() const { return _banners; }
  // Keeps the gates and announcements running while the application is in
  // the foreground.
  [[nodiscard]] PlatformGateLifecycle* gateLifecycle() const { return _gateLifecycle.get(); }
  // The theme in force and how many times a pair of themes was built.
  [[nodiscard]] const QuorvelThemePtr& theme() const { return _theme; }
  [[nodiscard]] int themeBuilds() const { return _themeBuilds; }

  // Shows a message as a toast (an error one stays 7 s and looks dangerous).
  void showMessage(const QString& message, bool error = false);

 private:
  void applyPreferences();
  // The page of a route, a child of `_pages`; the shell keeps it while the
  // kind of route and its project stay.
  QWidget* pageFor(const DesktopRoute& route);

  AppServices& _services;
  DesktopState _state;
  BootController& _boot;
  QPointer<DesktopPlatform> _platform;
  std::function<double()> _systemTextSize;
  // The appearance the themes were last built for.
  std::optional<QuorvelAppearance> _builtFor;
  double _builtForSystemSize = 14.0;
  QuorvelThemePtr _light;
  QuorvelThemePtr _dark;
  QuorvelThemePtr _theme;
  int _themeBuilds = 0;
  DesktopShell* _shell = nullptr;
  // The shell's page stack, the parent of the pages pageFor makes.
  QStackedWidget* _pages = nullptr;
  // The banners and the lifecycle read the sources; they go first.
  std::unique_ptr<AppPlatformSources> _platformSources;
  std::unique_ptr<DesktopBannersHost> _bannersHost;
  PlatformBanners* _banners = nullptr;
  std::unique_ptr<PlatformGateLifecycle> _gateLifecycle;
};

// The desktop start, in its fixed order. Puts the root in place of whatever
// `host` shows (the launch view) and answers it, which `host` owns; null when
// the host went away during the boot. When the second boot phase fails, the
// launch page shows its recovery panel and the rest waits until "Try again"
// completes the phase. Completes once the signed-in coordinators started
// (signed in) or the sign-in listener is in place (signed out).
QCoro::Task<QPointer<DesktopApp>> runDesktop(AppServices& services, DesktopPlatform* platform,
                                             BootController& boot, QWidget* host,
                                             Clock& clock = Clock::system(),
                                             DesktopStartOptions options = {});

}  // namespace quorvel
