#pragma once

// The picture of a device by its kind, shared by the desktop's and the
// mobile forms' lists of signed-in devices.

#include <QStringView>

#include "design/icons.h"

namespace quorvel {

// "smartphone" and "tablet" have their own; any other kind is a laptop.
inline Icon deviceIcon(QStringView kind) {
  if (kind == u"smartphone") return icons::smartphone;
  if (kind == u"tablet") return icons::tablet;
  return icons::laptop;
}

}  // namespace quorvel
