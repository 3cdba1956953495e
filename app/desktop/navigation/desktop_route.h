#pragma once

// What the main window shows, as a small immutable value: two routes are equal
// when they are of the same kind with equal fields, so the navigator can tell
// a move to the page already shown from a real one.

#include <QString>

#include <optional>
#include <variant>

namespace quorvel {

// The launch page, shown while the application boots.
struct LaunchRoute {
  friend bool operator==(const LaunchRoute&, const LaunchRoute&) = default;
};

// The connect page, which connects this computer to an account.
struct ConnectRoute {
  friend bool operator==(const ConnectRoute&, const ConnectRoute&) = default;
};

// The projects home; `request` "new" asks the page to open its create-project
// dialog once on arrival.
struct ProjectsRoute {
  std::optional<QString> request;
  friend bool operator==(const ProjectsRoute&, const ProjectsRoute&) = default;
};

using DesktopRoute = std::variant<LaunchRoute, ConnectRoute, ProjectsRoute>;

// The project whose session the shell keeps open for the route; none of the
// routes above has one.
inline std::optional<QString> routeProjectId(const DesktopRoute&) { return std::nullopt; }

template <class Route>
[[nodiscard]] bool holds(const DesktopRoute& route) {
  return std::holds_alternative<Route>(route);
}

}  // namespace quorvel
