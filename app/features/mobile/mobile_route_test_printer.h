#pragma once

// Test output that names routes as they read: "PaperRoute(5, comments, library, null)".

#include <ostream>

#include "features/mobile/mobile_route.h"

namespace quorvel::mobile {

inline void PrintTo(const MobileRoute& route, std::ostream* out) { *out << route.text().toStdString(); }

}  // namespace quorvel::mobile
