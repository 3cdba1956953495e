/*
 * Translates between library routes and the navigator's workspace routes, holding no route itself,
 * so a read reflects the navigator's current state.
 */
#include "desktop/navigation/desktop_library_routes.h"

#include "desktop/navigation/desktop_navigator.h"

namespace quorvel {

std::optional<LibraryRoute> DesktopLibraryRoutes::libraryRoute() const {
  const std::optional<WorkspaceRoute> route = _navigator.workspace();
  if (!route || route->mode != WorkspaceMode::library) return std::nullopt;
  // A library route without a place still counts, with the default place.
  return LibraryRoute{route->projectId, route->libraryPlace().value_or(LibraryPlace{})};
}

void DesktopLibraryRoutes::replace(const LibraryRoute& route) {
  _navigator.replace(WorkspaceRoute::library(route.projectId, route.place));
}

void DesktopLibraryRoutes::followMoves(QObject* context, std::function<void()> moved) {
  // The connection ends when the context object is destroyed.
  QObject::connect(&_navigator, &ChangeNotifier::changed, context, std::move(moved));
}

}  // namespace quorvel
