#pragma once

// The chrome above every project workspace page: the app bar (home logo,
// project menus, project name, view-only badge, the page's status chip,
// presence, credits, notifications and the user menu) and under it the mode
// bar (mode switch, the page's primary action, the search pill and the
// advanced-search button). What the page wants there comes from its claim
// in the workspace chrome; the chrome rebuilds, once per turn of the event
// loop, whenever the claim, the open session or the application controller
// changes.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

#include "desktop/chrome/project_menus.h"
#include "desktop/navigation/desktop_route.h"
#include "models/json.h"

class QScrollArea;

namespace quorvel {

class AdvancedSearchButton;
class ChromeMenubar;
struct ChromeClaim;
class Project;
class ChromeStatusChip;
class CreditMeter;
class DButton;
class DesktopServices;
class ModeSwitch;
class NotificationBell;
class PresenceStack;
class ProjectSession;
class SearchPill;
class UserMenu;
class DesktopAppBar;

// The text a mode's search shows when the page claims none of its own.
QString defaultSearchPlaceholder(WorkspaceMode mode);

// The route "choose mode" leads to, or none when the navigator should
// switch to the mode (restoring the place remembered for it).
std::optional<WorkspaceRoute> modeRestartRoute(const WorkspaceRoute& current, WorkspaceMode chosen);

class AppBarRow;
class ModeBar;

class AppChrome : public QWidget {
  Q_OBJECT
 public:
  // The shell keeps the find shortcut's search here; the intents of the
  // shell the menus run.
  struct ShellHooks {
    std::function<void()> discover;
    std::function<void()> toggleSidePanel;
  };
  AppChrome(DesktopServices& services, ShellHooks hooks, QWidget* parent = nullptr);
  ~AppChrome() override;

  // The current route and the open project session (none while it opens).
  void setRoute(const WorkspaceRoute& route, ProjectSession* session);
  [[nodiscard]] const WorkspaceRoute& route() const { return _route; }
  // The shell left the workspaces: the chrome hands back a page's claimed
  // field and adopts none until the next route, so a page under another
  // chrome (the projects home's search in the account bar) keeps its own.
  void leaveWorkspace();

  // The claim shows a search and the mode is not the overview.
  [[nodiscard]] bool showsSearch() const;
  // Closes an open menu, then focuses the search and selects its text;
  // false when the chrome shows no search.
  bool focusSearch();

  // Rebuilds now (the chrome also does so after every change).
  void rebuild();
  // The steps of rebuild, one for each bar.
  void updateAppBar(const ChromeClaim& claim, const std::optional<Project>& project);
  void updateMenus();
  void updateModeBar(const ChromeClaim& claim);

  [[nodiscard]] DesktopAppBar* appBar() const { return _appBar; }
  [[nodiscard]] AppBarRow* appBarRow() const { return _row; }
  [[nodiscard]] ModeBar* modeBar() const { return _modeBar; }
  [[nodiscard]] ChromeMenubar* menubar() const;
  [[nodiscard]] ModeSwitch* modeSwitch() const;
  [[nodiscard]] SearchPill* searchPill() const;
  [[nodiscard]] QLineEdit* ownSearch() const { return _ownSearch; }
  [[nodiscard]] int rebuilds() const { return _rebuilds; }
  [[nodiscard]] NotificationBell* bell() const;

 private:
  void scheduleRebuild();
  void ensureBell();
  void chooseMode(WorkspaceMode mode);
  // The project's citation export, over what the menu entry names.
  void exportBibliography(const ProjectMenuCommand& command);
  void submitDefault(const QString& text);
  void run(const ProjectMenuCommand& command);
  [[nodiscard]] ProjectMenuContext menuContext() const;
  QCoro::Task<> exportNotes(QString format);

  DesktopServices& _services;
  ShellHooks _hooks;
  WorkspaceRoute _route;
  QPointer<ProjectSession> _session;
  QPointer<QLineEdit> _ownSearch;
  DesktopAppBar* _appBar;
  AppBarRow* _row;
  ModeBar* _modeBar;
  QPointer<NotificationBell> _bell;
  bool _pending = false;
  bool _inWorkspace = false;
  int _rebuilds = 0;
  QMetaObject::Connection _sessionChanged;
};

}  // namespace quorvel
