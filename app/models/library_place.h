#pragma once

// The state of the library page worth keeping in the route history and in
// links: which papers are listed (the scope), which paper or note is open with
// its tab, page and find text, the graph, the search and coverage filters and
// selection mode. A library route keeps it as a query string, so back,
// forward and links restore the page exactly; text that cannot be read gives
// the default place rather than a half-read one.

#include <QString>

#include <optional>
#include <variant>

#include "models/library_shelf.h"

namespace quorvel {

struct AllPapersScope {
  friend bool operator==(const AllPapersScope&, const AllPapersScope&) = default;
};
struct FolderScope {
  qint64 folderId = 0;
  friend bool operator==(const FolderScope&, const FolderScope&) = default;
};
struct ShelfScope {
  LibraryShelf shelf = LibraryShelf::favourites;
  friend bool operator==(const ShelfScope&, const ShelfScope&) = default;
};
struct SmartFolderScope {
  qint64 smartFolderId = 0;
  friend bool operator==(const SmartFolderScope&, const SmartFolderScope&) = default;
};

// Which papers the library lists.
using LibraryScope = std::variant<AllPapersScope, FolderScope, ShelfScope, SmartFolderScope>;

// The scope a "folder" value names: a folder id (any integer), "__fav__",
// "__arch__", "__trash__" or "__smart__:<positive id>"; anything else is all
// papers.
LibraryScope parseLibraryScope(const std::optional<QString>& text);
// The "folder" value of a scope; none for all papers.
std::optional<QString> encodeLibraryScope(const LibraryScope& scope);

struct LibraryPlace {
  // At most one of the three scope fields is set.
  std::optional<qint64> folderId;
  std::optional<LibraryShelf> shelf;
  std::optional<qint64> smartFolderId;
  std::optional<QString> paperId;
  std::optional<QString> noteId;  // "new" for a note being created
  bool graph = false;
  std::optional<QString> query;
  std::optional<int> publishedYear;
  std::optional<QString> topic;
  std::optional<QString> tag;
  std::optional<QString> tab;
  std::optional<int> page;
  std::optional<QString> find;
  bool selecting = false;

  // The place an encoded text names; the default place for empty or
  // unreadable text.
  static LibraryPlace parse(const std::optional<QString>& text);
  // Empty for the default place.
  [[nodiscard]] QString encode() const;

  // Folder first, then shelf, then smart folder, else all papers.
  [[nodiscard]] LibraryScope scope() const;
  [[nodiscard]] std::optional<qint64> paperNumber() const;

  // Opens a paper (tab and page only with a paper); the note, find text and
  // selection go; the scope, graph, search and coverage filters stay.
  [[nodiscard]] LibraryPlace withPaper(const std::optional<QString>& paper,
                                       std::optional<int> page = std::nullopt,
                                       const std::optional<QString>& tab = std::nullopt) const;
  // Opens a note in place of any paper; find text and selection go.
  [[nodiscard]] LibraryPlace withNote(const std::optional<QString>& note) const;
  // Lists other papers: only the graph, the search and the tag survive.
  [[nodiscard]] LibraryPlace withScope(const LibraryScope& scope) const;
  // Sets the coverage cell; everything else, selection included, stays.
  [[nodiscard]] LibraryPlace withCoverage(const std::optional<QString>& tag,
                                          const std::optional<QString>& topic) const;

  friend bool operator==(const LibraryPlace&, const LibraryPlace&) = default;
};

size_t qHash(const LibraryPlace& place, size_t seed = 0);

}  // namespace quorvel
