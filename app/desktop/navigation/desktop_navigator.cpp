/*
 * Runs the window's back and forward history as a list plus an index to the entry on show. Mode
 * changes and the closing of the account page or a detour all end in go, so they add an entry and
 * can be undone with back. Both go and replace record the route in the remembered places and modes
 * before they notify, so a listener already sees the new state. The index must stay within the
 * list, since current reads the entry at it directly.
 */
#include "desktop/navigation/desktop_navigator.h"

namespace quorvel {

DesktopNavigator::DesktopNavigator(QObject* parent) : ChangeNotifier(parent), _history{LaunchRoute{}} {}

std::optional<WorkspaceRoute> DesktopNavigator::workspace() const {
  if (const auto* route = std::get_if<WorkspaceRoute>(&current())) return *route;
  return std::nullopt;
}

std::optional<WorkspaceRoute> DesktopNavigator::place(const QString& projectId, WorkspaceMode mode) const {
  const auto found = _places.find({projectId, mode});
  if (found == _places.end()) return std::nullopt;
  return found->second;
}

void DesktopNavigator::go(const DesktopRoute& route) {
  // Returning here also keeps the forward entries, which a real move would drop.
  if (route == current()) return;
  // Drops the forward entries and makes room for the new one. (Resized and
  // assigned rather than appended: GCC 12 at -O3 reports QList's temporary
  // copy of an appended variant as maybe uninitialized, a false warning.)
  _history.resize(_index + 2);
  _history.last() = route;
  _index = _history.size() - 1;
  // The 101st entry pushes out the oldest, and the index goes from 100 to 99 so that it still
  // points at the new route.
  if (_history.size() > maximumHistory) {
    _history.removeFirst();
    --_index;
  }
  remember(route);
  notifyListeners();
}

void DesktopNavigator::replace(const DesktopRoute& route) {
  _history[_index] = route;
  remember(route);
  notifyListeners();
}

bool DesktopNavigator::back() {
  if (_index == 0) return false;
  --_index;
  notifyListeners();
  return true;
}

bool DesktopNavigator::forward() {
  if (_index >= _history.size() - 1) return false;
  ++_index;
  notifyListeners();
  return true;
}

void DesktopNavigator::mode(WorkspaceMode mode) {
  const auto project = routeProjectId(current());
  if (!project) return;
  go(WorkspaceRoute{*project, mode, std::nullopt, std::nullopt});
}

void DesktopNavigator::switchMode(WorkspaceMode mode) {
  const auto project = routeProjectId(current());
  if (!project) return;
  // Stays put so that the route on show keeps its item and place; mode() would go to a fresh route
  // instead.
  if (const auto here = workspace(); here && here->mode == mode) return;
  const auto remembered = place(*project, mode);
  go(remembered ? DesktopRoute(*remembered)
                : DesktopRoute(WorkspaceRoute{*project, mode, std::nullopt, std::nullopt}));
}

void DesktopNavigator::reset(const DesktopRoute& route) {
  // Remembered places count as something to clear, so a single equal entry alone is not enough to
  // skip the reset.
  if (_history.size() == 1 && _history.first() == route && _places.empty()) return;
  _history = {route};
  _index = 0;
  _places.clear();
  notifyListeners();
}

void DesktopNavigator::restoreLastModes(const QHash<QString, WorkspaceMode>& modes) {
  for (auto it = modes.begin(); it != modes.end(); ++it) _lastModes.insert(it.key(), it.value());
}

void DesktopNavigator::remember(const DesktopRoute& route) {
  const auto* workspace = std::get_if<WorkspaceRoute>(&route);
  if (workspace == nullptr || isDetour(workspace->mode)) return;
  // Stored before the mode check below, since the place can change while the mode stays the same.
  _places.insert_or_assign({workspace->projectId, workspace->mode}, *workspace);
  const auto known = _lastModes.find(workspace->projectId);
  if (known != _lastModes.end() && *known == workspace->mode) return;
  _lastModes.insert(workspace->projectId, workspace->mode);
  if (_onModeRemembered) _onModeRemembered(workspace->projectId, workspace->mode);
}

QList<qsizetype> DesktopNavigator::newestFirst() const {
  QList<qsizetype> order;
  // With index 2 of five entries the order is 2, 1, 0, 4, 3.
  for (qsizetype i = _index; i >= 0; --i) order << i;
  for (qsizetype i = _history.size() - 1; i > _index; --i) order << i;
  return order;
}

std::optional<QString> DesktopNavigator::lastProjectId() const {
  for (const qsizetype i : newestFirst()) {
    if (auto project = routeProjectId(_history.at(i)); project && !project->isEmpty()) return project;
  }
  return std::nullopt;
}

std::optional<ReaderRoute> DesktopNavigator::lastReader(const QString& projectId) const {
  for (const qsizetype i : newestFirst()) {
    if (const auto* reader = std::get_if<ReaderRoute>(&_history.at(i));
        reader && reader->projectId == projectId) {
      return *reader;
    }
  }
  return std::nullopt;
}

std::optional<DesktopRoute> DesktopNavigator::lastOutsideRoute() const {
  for (qsizetype i = _index - 1; i >= 0; --i) {
    const DesktopRoute& route = _history.at(i);
    if (holds<ReaderRoute>(route)) return route;
    // The request is dropped, so returning to the projects home does not ask for the create dialog
    // again.
    if (holds<ProjectsRoute>(route)) return ProjectsRoute{};
    if (const auto* workspace = std::get_if<WorkspaceRoute>(&route);
        workspace && !isDetour(workspace->mode)) {
      return route;
    }
  }
  return std::nullopt;
}

void DesktopNavigator::closeAccount() {
  const auto outside = lastOutsideRoute();
  go(outside ? *outside : DesktopRoute(ProjectsRoute{}));
}

void DesktopNavigator::closeDetour() {
  const auto project = routeProjectId(current());
  if (!project) return;
  const auto outside = lastOutsideRoute();
  // Only the nearest outside route is compared. The projects home has no project, so it never
  // matches and the library opens.
  if (outside && routeProjectId(*outside) == project) {
    go(*outside);
  } else {
    go(WorkspaceRoute::library(*project));
  }
}

}  // namespace quorvel

#include "moc_desktop_navigator.cpp"
