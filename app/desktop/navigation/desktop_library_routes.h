#pragma once

// The library's routes over the desktop navigator: a library route is a
// workspace route in library mode, and its place is the route's place text.

#include "features/library/library_route_host.h"

namespace quorvel {

class DesktopNavigator;

class DesktopLibraryRoutes final : public LibraryRouteHost {
 public:
  // The navigator outlives the routes.
  explicit DesktopLibraryRoutes(DesktopNavigator& navigator) : _navigator(navigator) {}

  [[nodiscard]] std::optional<LibraryRoute> libraryRoute() const override;
  void replace(const LibraryRoute& route) override;
  void followMoves(QObject* context, std::function<void()> moved) override;

 private:
  DesktopNavigator& _navigator;
};

}  // namespace quorvel
