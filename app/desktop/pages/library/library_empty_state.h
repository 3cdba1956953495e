#pragma once

// What the paper list says when it has nothing to list, and why: the load
// failed, the first page is loading, the filters match nothing, a shelf is
// empty, or nothing is filed here (for whom, and whether this computer holds
// it). A pure function of the library's state, drawn by the page.

#include <QString>

#include "design/icons.h"

namespace quorvel {

class LibraryController;

struct LibraryEmptyState {
  enum class Action { none, retry, clearFilters, openBuilder, addPaper };
  QString title;
  QString message;
  QString button;  // empty: no button
  Action action = Action::none;
  Icon icon;
};

LibraryEmptyState libraryEmptyState(const LibraryController& library, bool canAdd);

}  // namespace quorvel
