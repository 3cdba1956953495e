#pragma once

// The one view that fills the main window for the whole life of the desktop
// application. At each change of the route, of the palette, of the document
// title and of the application controller it decides what the window shows:
// the route's page inside the drawn window chrome (a title strip with the
// in-window menus in native mode, the floating caption buttons in overlay
// mode), the sync pill, the command palette and the toasts. It owns the open
// project session: one for the route's project, the previous one disposed
// after the frame that first shows the new route, and never before the pages
// taken off screen are destroyed. It keeps the window title in step, answers
// close requests, binds the shortcuts and holds the keyboard focus when
// nothing else does.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/navigation/desktop_route.h"
#include "desktop/shell/desktop_menus.h"
#include "desktop/shell/desktop_shortcuts.h"
#include "desktop/shell/window_chrome.h"
#include "models/json.h"

class QStackedWidget;
class QVBoxLayout;

namespace quorvel {

class AppChrome;
class CommandPalette;
class DesktopServices;
class DesktopWelcomeGuide;
class ImportDropLayer;
class InWindowMenuBar;
class NativeTitleStrip;
class ProjectSession;
class ShellGuideHost;
class SyncPill;
class ToastHost;
class WindowCloseRequest;

// The chrome mode of a route: native for the launch, connect and offline
// pages and the account's this-computer tab, overlay everywhere else.
WindowChromeMode chromeModeFor(const DesktopRoute& route);
// Whether the route shows the sync pill: every route but the reader, connect
// and launch routes.
bool showsSyncPill(const DesktopRoute& route);
// The window title for the route, the document title and the open project's
// name (none without a session; "Project" for a session without a record).
QString shellTitle(const DesktopRoute& route, const std::optional<QString>& documentTitle,
                   const std::optional<QString>& projectName);
// The presence view the route publishes, or none.
std::optional<Json> presenceViewFor(const DesktopRoute& route);

class DesktopShell : public QWidget {
  Q_OBJECT
 public:
  // Makes the page of a route; the shell keeps it while the route's kind and
  // project stay.
  using PageFactory = std::function<QWidget*(const DesktopRoute& route, QWidget* parent)>;
  // Called with each new session after it was opened (the library import of
  // the project is followed again from here).
  using SessionOpened = std::function<void(ProjectSession& session)>;

  DesktopShell(DesktopServices& services, PageFactory pages, QWidget* parent = nullptr);
  ~DesktopShell() override;

  void setOnSessionOpened(SessionOpened callback) { _onSessionOpened = std::move(callback); }
  // The optional menu handlers; the shell's own sign-out is used when none.
  void setMenuHandlers(DesktopMenuHandlers handlers);
  // The service banners: under the bar of the page's chrome (the project
  // chrome's mode bar, or the slot under a page's own bar), else under the
  // title strip above the page.
  void setBanners(QWidget* banners);

  [[nodiscard]] ProjectSession* session() const { return _session.get(); }
  [[nodiscard]] QStackedWidget* pages() const { return _pages; }
  [[nodiscard]] AppChrome* appChrome() const { return _appChrome; }
  [[nodiscard]] ImportDropLayer* dropLayer() const { return _dropLayer; }
  [[nodiscard]] QWidget* currentPage() const { return _page; }
  [[nodiscard]] NativeTitleStrip* titleStrip() const { return _strip; }
  [[nodiscard]] InWindowMenuBar* menuBar() const { return _menuBar; }
  [[nodiscard]] WindowControlsOverlay* controlsOverlay() const { return _overlay; }
  [[nodiscard]] SyncPill* syncPill() const;
  [[nodiscard]] CommandPalette* palette() const;
  [[nodiscard]] ToastHost* toastHost() const { return _toastHost; }
  [[nodiscard]] DesktopWelcomeGuide* welcomeGuide() const { return _guide; }
  [[nodiscard]] WindowChrome* windowChrome() const { return _chrome; }
  [[nodiscard]] const QList<DesktopMenuDefinition>& menus() const { return _menus; }
  [[nodiscard]] const QString& title() const { return _lastTitle; }
  [[nodiscard]] bool signedIn() const { return _signedIn; }
  [[nodiscard]] ShellShortcuts& shortcuts() const { return *_shortcuts; }

  // Runs what a shortcut of the table does on the current route.
  void run(ShellIntent intent);
  // The close request of the caption buttons and the window.
  void requestClose();
  // Rebuilds for the current state (the shell does so on every change).
  void rebuild();
  // The steps of rebuild after the focus and the session.
  void checkForUpdatesOnce(const DesktopRoute& route);
  void updateTitle(const DesktopRoute& route);
  void showChromeAndPage(const DesktopRoute& route);
  void updateSyncPills(const DesktopRoute& route);
  void updateMenus(const DesktopRoute& route);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void chooseSession(const DesktopRoute& route);
  void retire(std::unique_ptr<ProjectSession> session);
  void disposeRetired(ProjectSession* session);
  void showPage(const DesktopRoute& route);
  void placeBanners();
  void placeLayers();
  void showPalette(bool shown);
  bool focusClaimedSearch();
  void publishPresence();
  void focusShell(const DesktopRoute& route);

  DesktopServices& _services;
  PageFactory _pageFactory;
  SessionOpened _onSessionOpened;
  DesktopMenuHandlers _handlers;
  WindowChrome* _chrome;
  WindowCloseRequest* _closeRequest;
  QWidget* _content;
  QVBoxLayout* _column;
  NativeTitleStrip* _strip;
  InWindowMenuBar* _menuBar;
  SyncPill* _stripPill;
  AppChrome* _appChrome;
  ImportDropLayer* _dropLayer;
  QStackedWidget* _pages;
  QPointer<QWidget> _page;
  QPointer<QWidget> _banners;
  std::optional<std::pair<std::size_t, std::optional<QString>>> _pageKey;
  WindowControlsOverlay* _overlay;
  SyncPill* _overlayPill;
  QList<QWidget*> _resizeGrips;
  QPointer<CommandPalette> _palette;
  ToastHost* _toastHost;
  // The welcome guide draws over every page; its host outlives the layer.
  std::unique_ptr<ShellGuideHost> _guideHost;
  DesktopWelcomeGuide* _guide = nullptr;
  std::unique_ptr<ShellShortcuts> _shortcuts;
  // The open session, and those waiting for the end of the frame to go.
  std::unique_ptr<ProjectSession> _session;
  std::vector<std::unique_ptr<ProjectSession>> _retiring;
  // Pages taken off screen whose deferred delete has not run yet: a retired
  // session goes only once none of them is left, since they still hold its
  // controllers.
  std::vector<QPointer<QWidget>> _leavingPages;
  QString _lastTitle;
  std::optional<DesktopRoute> _lastRoute;
  WindowChromeMode _mode = WindowChromeMode::native;
  bool _signedIn = false;
  // The launch-time update check has been scheduled.
  bool _launchCheckDone = false;
  bool _presencePending = false;
  QList<DesktopMenuDefinition> _menus;
};

}  // namespace quorvel
