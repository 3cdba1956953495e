#pragma once

// The frame of the signed-in phone and tablet application. It owns the open
// project's session and the notifications state, keeps one stack of pages
// per tab (a page is kept while its key stays on the tab's stack, so its
// state survives the changes around it), draws the bottom bar on phones or
// the rail and top bar on tablets, lays the side panels, the service banners
// and the toasts over the content, opens the capture sheet for shared items,
// follows pending links once each, pauses and resumes live connections with
// the application and syncs silently on every return.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "design/kit_widget.h"
#include "features/mobile/mobile_pages.h"
#include "features/mobile/mobile_platform.h"

namespace quorvel {

class AppPlatformSources;
class PlatformGateLifecycle;
class BiometricAuthenticator;
class MobileServices;
class MobileWelcomeGuide;
class NotificationsController;
class PlatformBanners;
class ProjectSession;
class TBottomBar;
class TRail;
class TSheetLayer;
class TToastOverlay;
class ShellBannersHost;
class ShellPanelLayer;

// One tab's pages: the widgets of its stack's pages by key, the top one shown.
class ShellTabPages : public QStackedWidget {
  Q_OBJECT
 public:
  using Factory = std::function<QWidget*(const mobile::MobilePage& page)>;
  explicit ShellTabPages(Factory factory, QWidget* parent = nullptr);

  // Keeps the widgets whose keys stay, makes the new ones, lets the others go
  // after this turn, and shows the top page.
  void setPages(const QList<mobile::MobilePage>& pages);
  // Lets every page go after this turn, so that the next setPages makes each
  // again (another project's session is open).
  void dropPages();
  [[nodiscard]] QWidget* pageWidget(const QString& key) const { return _widgets.value(key); }
  [[nodiscard]] QStringList keys() const { return _order; }

 private:
  Factory _factory;
  QHash<QString, QWidget*> _widgets;
  QHash<QString, mobile::MobilePage> _pages;
  QStringList _order;
};

class ShellScreen : public KitWidget {
  Q_OBJECT
 public:
  // The authenticator is the device's biometric check; both outlive the shell.
  ShellScreen(MobileServices& services, BiometricAuthenticator& authenticator, QWidget* parent = nullptr);
  ~ShellScreen() override;

  // The open project's session, or none.
  [[nodiscard]] ProjectSession* session() const { return _session.get(); }
  [[nodiscard]] NotificationsController& notifications() const { return *_notifications; }
  [[nodiscard]] ShellTabPages* tabPages(mobile::MobileTab tab) const;
  [[nodiscard]] TBottomBar* bottomBar() const { return _bottomBar; }
  [[nodiscard]] TRail* rail() const { return _rail; }
  [[nodiscard]] QWidget* topBar() const { return _topBar; }
  [[nodiscard]] bool captureOpen() const { return _captureOpen; }
  [[nodiscard]] MobileWelcomeGuide* guide() const { return _guide; }

  // The system's back action: closes a panel, pops the tab, goes back to the
  // library; leaves the application at the library's root.
  void back();
  // The application's lifecycle (the platform reports it).
  void lifecycleChanged(MobileLifecycle state);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void onNavigation();
  void onCore();
  void onCapture();
  void onLink();
  void ensureSession();
  void rebuildChrome();
  void rebuildTabs();
  void layoutFrame();
  [[nodiscard]] std::optional<QString> accountInitials() const;
  [[nodiscard]] bool tablet() const;
  [[nodiscard]] QWidget* screenFor(const mobile::MobilePage& page);

  MobileServices& _services;
  BiometricAuthenticator& _authenticator;
  std::unique_ptr<NotificationsController> _notifications;
  std::unique_ptr<ProjectSession> _session;
  // Replaced sessions, until the frame after their replacement.
  std::vector<std::unique_ptr<ProjectSession>> _retiring;
  std::unique_ptr<AppPlatformSources> _bannerSources;
  std::unique_ptr<ShellBannersHost> _bannersHost;
  // Refreshes the gates and announcements while the app is in front; goes
  // before the sources it drives.
  std::unique_ptr<PlatformGateLifecycle> _gateLifecycle;
  std::map<mobile::MobileTab, ShellTabPages*> _tabs;
  QSet<mobile::MobileTab> _visited;
  bool _captureOpen = false;
  // The project a restart restored, until it is found among the projects.
  std::optional<QString> _restoredProject;
  bool _sawSync = false;
  // Whether the service answered when the application last changed: when it
  // answers again, what waits in the send queue goes.
  bool _wasOnline = false;
  std::optional<QString> _initials;
  // Whether the bars were built with the unread dot.
  bool _chromeUnread = false;

  TToastOverlay* _toastOverlay = nullptr;
  QWidget* _frame = nullptr;
  PlatformBanners* _banners = nullptr;
  QStackedWidget* _content = nullptr;
  TBottomBar* _bottomBar = nullptr;
  TRail* _rail = nullptr;
  QWidget* _topBar = nullptr;
  ShellPanelLayer* _leftPanel = nullptr;
  ShellPanelLayer* _bottomPanel = nullptr;
  MobileWelcomeGuide* _guide = nullptr;
  std::optional<mobile::FormFactor> _builtForm;
};

}  // namespace quorvel
