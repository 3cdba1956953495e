#pragma once

// The history of routes the main window moved through, with back and forward.
// The shell shows the page of `current`; every move notifies synchronously.
// The history is never empty, holds at most 100 routes and starts at the
// launch route. For each project it remembers the last ordinary workspace
// mode and the last route shown in each mode, so switching modes returns
// where the user left; the people and settings detours are never remembered.

#include <QHash>
#include <QList>

#include <functional>
#include <map>
#include <optional>

#include "desktop/navigation/desktop_route.h"
#include "models/change_notifier.h"

namespace quorvel {

class DesktopNavigator : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr qsizetype maximumHistory = 100;
  using ModeRemembered = std::function<void(const QString& projectId, WorkspaceMode mode)>;

  explicit DesktopNavigator(QObject* parent = nullptr);

  [[nodiscard]] const DesktopRoute& current() const { return _history.at(_index); }
  [[nodiscard]] std::optional<WorkspaceRoute> workspace() const;
  [[nodiscard]] const QList<DesktopRoute>& history() const { return _history; }
  [[nodiscard]] qsizetype index() const { return _index; }
  [[nodiscard]] const QHash<QString, WorkspaceMode>& lastModes() const { return _lastModes; }
  // The last route shown for a project in a mode.
  [[nodiscard]] std::optional<WorkspaceRoute> place(const QString& projectId, WorkspaceMode mode) const;

  // Called when a project's last mode changes (the preferences keep it).
  void setOnModeRemembered(ModeRemembered callback) { _onModeRemembered = std::move(callback); }

  // Moves forward to `route`, dropping the forward entries; nothing happens
  // when it equals the current route.
  void go(const DesktopRoute& route);
  // Puts `route` in place of the current one.
  void replace(const DesktopRoute& route);
  // Answer whether they moved; neither remembers anything.
  bool back();
  bool forward();
  // A fresh route of another mode in the current project.
  void mode(WorkspaceMode mode);
  // Another mode of the current project, where the user left it.
  void switchMode(WorkspaceMode mode);
  // Starts a new history at one route; the places go, the last modes stay.
  void reset(const DesktopRoute& route);
  // Adds stored last modes; called once at start.
  void restoreLastModes(const QHash<QString, WorkspaceMode>& modes);

  // The project of the newest route that has one.
  [[nodiscard]] std::optional<QString> lastProjectId() const;
  // The newest reader route of a project, behind the current one first.
  [[nodiscard]] std::optional<ReaderRoute> lastReader(const QString& projectId) const;

  // Leaves the account page for the last outside route, else the projects home.
  void closeAccount();
  // Leaves the people or settings detour: back to where the user was in the
  // same project, else to the project's library.
  void closeDetour();

 private:
  void remember(const DesktopRoute& route);
  // From the current entry down to the first, then the forward entries from
  // the last down.
  [[nodiscard]] QList<qsizetype> newestFirst() const;
  [[nodiscard]] std::optional<DesktopRoute> lastOutsideRoute() const;

  QList<DesktopRoute> _history;
  qsizetype _index = 0;
  QHash<QString, WorkspaceMode> _lastModes;
  std::map<std::pair<QString, WorkspaceMode>, WorkspaceRoute> _places;
  ModeRemembered _onModeRemembered;
};

}  // namespace quorvel
