#pragma once

// What the library page's state needs of the form's navigation: the current
// route when it shows a project's library, a way to put another place in the
// current entry, and a call after every move. The desktop implements it over
// its navigator; the state never sees the form's own routes.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "models/library_place.h"

namespace quorvel {

// A route that shows a project's library at a place.
struct LibraryRoute {
  QString projectId;
  LibraryPlace place;

  friend bool operator==(const LibraryRoute&, const LibraryRoute&) = default;
};

class LibraryRouteHost {
 public:
  virtual ~LibraryRouteHost() = default;

  // The current route when it shows a library, with the default place for
  // place text that cannot be read; none while any other route is shown.
  [[nodiscard]] virtual std::optional<LibraryRoute> libraryRoute() const = 0;
  // Puts `route` in place of the current entry; no history entry is added.
  virtual void replace(const LibraryRoute& route) = 0;
  // Calls `moved` synchronously after every move of the current route (a
  // new entry, a replacement, back or forward) for as long as `context`
  // lives.
  virtual void followMoves(QObject* context, std::function<void()> moved) = 0;
};

}  // namespace quorvel
