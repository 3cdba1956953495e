#pragma once

// The fixed shelves of a project library besides its folders: the papers
// starred as favourites, the archived ones and the deleted ones.

namespace quorvel {

enum class LibraryShelf { favourites, archived, deleted };

}  // namespace quorvel
