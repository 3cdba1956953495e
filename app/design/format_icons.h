#pragma once

// Lucide glyphs of the text-formatting controls (the note toolbar's row),
// listed as in icons.h; the build copies these too.

#include "design/icons.h"

// identifier, Lucide name, code point
#define QUORVEL_FORMAT_ICONS(X)          \
  X(heading2, "heading-2", 0xE386)       \
  X(bold, "bold", 0xE05D)                \
  X(italic, "italic", 0xE0FB)            \
  X(listOrdered, "list-ordered", 0xE1D1) \
  X(filePlus, "file-plus", 0xE0C9)

namespace quorvel::icons {
#define QUORVEL_DECLARE_FORMAT_ICON(id, name, codePoint) inline constexpr Icon id{name, codePoint};
QUORVEL_FORMAT_ICONS(QUORVEL_DECLARE_FORMAT_ICON)
#undef QUORVEL_DECLARE_FORMAT_ICON
}  // namespace quorvel::icons
