#pragma once

// The folder rail's rules as plain functions over the folder tree: which
// rows are visible in which order, the count a row shows, the tree lookups,
// where a dragged folder or papers would land, and what a folder drop asks
// of the service. The rail widget only draws what these decide.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

#include "desktop/pages/library/library_drag.h"
#include "models/folder_node.h"

namespace quorvel {

// The "All papers" row's id among folder ids.
inline constexpr qint64 kAllPapersRow = -1;

struct VisibleFolder {
  FolderNode folder;
  int depth = 1;
};

// Depth first, siblings by case-insensitive name, children only under
// expanded folders; nothing while "All papers" is collapsed.
[[nodiscard]] QList<VisibleFolder> visibleFolders(const QList<FolderNode>& roots,
                                                  const QSet<qint64>& collapsed);

// The count of a folder row: the total (with subfolders) or the direct count
// by the subfolder setting, the tree's own count when the totals lack it.
[[nodiscard]] qint64 folderRowCount(const FolderNode& folder, const QMap<qint64, qint64>& totals,
                                    const QMap<qint64, qint64>& direct, bool showChildPapers);

// Depth-first lookups in the tree's own order.
[[nodiscard]] const FolderNode* findFolder(const QList<FolderNode>& roots, qint64 id);
// True when b is a or lies anywhere under a.
[[nodiscard]] bool folderWithin(const QList<FolderNode>& roots, qint64 a, qint64 b);
[[nodiscard]] std::optional<qint64> folderParent(const QList<FolderNode>& roots, qint64 id);
// Every folder under `folder`, each child followed by its own.
[[nodiscard]] QList<qint64> folderDescendants(const FolderNode& folder);
[[nodiscard]] QList<qint64> allFolderIds(const QList<FolderNode>& roots);
// Every node once, at every depth.
[[nodiscard]] int folderTreeCount(const QList<FolderNode>& roots);

// Where a drag over a folder row (or "All papers") would drop at a vertical
// fraction of the row: papers always inside; a folder never on itself or its
// own subtree; otherwise the upper quarter before, the lower quarter after,
// the middle inside. Nothing without edit rights.
[[nodiscard]] std::optional<DropHint> folderDropHint(const QList<FolderNode>& roots, bool mayEdit,
                                                     const LibraryDrag& drag, qint64 target, double fraction);

// The parent a folder dropped on a target moves to; none when the drop asks
// nothing of the service (onto its own subtree, or under the parent it has).
// The inner optional is the new parent: absent for the top level.
struct FolderMove {
  std::optional<qint64> parent;
};
[[nodiscard]] std::optional<FolderMove> folderMoveFor(const QList<FolderNode>& roots, qint64 dragged,
                                                      qint64 target, DropHint hint);

// The delete confirmation's message, by the number of direct subfolders.
[[nodiscard]] QString deleteFolderMessage(const FolderNode& folder);
// "Select all 3 papers", "Select all 1 paper".
[[nodiscard]] QString selectAllLabel(qint64 count);

}  // namespace quorvel
