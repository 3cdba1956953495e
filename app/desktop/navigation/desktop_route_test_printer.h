#pragma once

// Routes as their text in test failure messages (GoogleTest finds the printer
// in the route's namespace).

#include <ostream>

#include "desktop/navigation/desktop_route.h"

namespace quorvel {

inline void PrintTo(const DesktopRoute& route, std::ostream* out) { *out << routeText(route).toStdString(); }

}  // namespace quorvel
