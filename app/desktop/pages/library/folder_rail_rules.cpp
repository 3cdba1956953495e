/*
 * Works out what the rail shows and where a dragged folder may go, as plain functions over the
 * folder tree that keep no state. During a drag folderDropHint says whether the pointer means
 * before, inside or after a row, and folderMoveFor turns that hint into a new parent. An empty
 * result from either means that nothing would happen.
 */
#include "desktop/pages/library/folder_rail_rules.h"

#include <algorithm>
#include <functional>

#include "models/wire/folders_wire.h"

namespace quorvel {

namespace {

// Sorts a copy, so the caller's tree keeps its order. Names that differ just in case, such as
// "maps" and "Maps", stay in the order they came.
QList<FolderNode> byName(QList<FolderNode> siblings) {
  std::stable_sort(siblings.begin(), siblings.end(), [](const FolderNode& a, const FolderNode& b) {
    return a.name().toLower() < b.name().toLower();
  });
  return siblings;
}

void walk(const QList<FolderNode>& siblings, int depth, const QSet<qint64>& collapsed,
          QList<VisibleFolder>& out) {
  for (const FolderNode& folder : byName(siblings)) {
    out.append({folder, depth});
    // A collapsed folder is still listed itself; its whole subtree is skipped.
    if (!collapsed.contains(folder.id())) walk(folder.children(), depth + 1, collapsed, out);
  }
}

void collect(const FolderNode& folder, QList<qint64>& out) {
  for (const FolderNode& child : folder.children()) {
    out.append(child.id());
    collect(child, out);
  }
}

}  // namespace

// Collapsing "All papers" hides every folder. Top folders start at depth 1, a step in from that
// row.
QList<VisibleFolder> visibleFolders(const QList<FolderNode>& roots, const QSet<qint64>& collapsed) {
  QList<VisibleFolder> out;
  if (collapsed.contains(kAllPapersRow)) return out;
  walk(roots, 1, collapsed, out);
  return out;
}

// With a total of 5 and 2 directly inside, the row shows 5 when subfolder papers are included and
// 2 when not. A folder missing from totals falls back to its own paperCount, one missing from
// direct to its total.
qint64 folderRowCount(const FolderNode& folder, const QMap<qint64, qint64>& totals,
                      const QMap<qint64, qint64>& direct, bool showChildPapers) {
  const auto total = totals.constFind(folder.id());
  if (total == totals.constEnd()) return folder.paperCount();
  const auto own = direct.constFind(folder.id());
  if (own == direct.constEnd()) return *total;
  return showChildPapers ? *total : *own;
}

const FolderNode* findFolder(const QList<FolderNode>& roots, qint64 id) {
  for (const FolderNode& node : roots) {
    if (node.id() == id) return &node;
    if (const FolderNode* found = findFolder(node.children(), id)) return found;
  }
  return nullptr;
}

// A folder counts as within itself, even when the tree does not hold it.
bool folderWithin(const QList<FolderNode>& roots, qint64 a, qint64 b) {
  if (a == b) return true;
  const FolderNode* top = findFolder(roots, a);
  return top != nullptr && findFolder(top->children(), b) != nullptr;
}

// A top folder and an unknown id both give nothing, so a caller that must tell them apart has to
// look the folder up too.
std::optional<qint64> folderParent(const QList<FolderNode>& roots, qint64 id) {
  const FolderNode* node = findFolder(roots, id);
  if (node == nullptr) return std::nullopt;
  const std::optional<qint64> stored = FolderNodeWire(node->raw()).parentId();
  if (stored) return stored;
  // A tree without stored parents still knows them by nesting.
  for (const FolderNode& root : roots) {
    std::function<std::optional<qint64>(const FolderNode&)> search =
        [&](const FolderNode& parent) -> std::optional<qint64> {
      for (const FolderNode& child : parent.children()) {
        if (child.id() == id) return parent.id();
        if (const auto found = search(child)) return found;
      }
      return std::nullopt;
    };
    if (const auto found = search(root)) return found;
  }
  return std::nullopt;
}

QList<qint64> folderDescendants(const FolderNode& folder) {
  QList<qint64> out;
  collect(folder, out);
  return out;
}

QList<qint64> allFolderIds(const QList<FolderNode>& roots) {
  QList<qint64> out;
  // With nothing collapsed the visible rows are all the folders, in the order shown.
  for (const VisibleFolder& row : visibleFolders(roots, {})) out.append(row.folder.id());
  return out;
}

int folderTreeCount(const QList<FolderNode>& roots) {
  int count = 0;
  for (const FolderNode& node : roots) count += 1 + folderTreeCount(node.children());
  return count;
}

std::optional<DropHint> folderDropHint(const QList<FolderNode>& roots, bool mayEdit, const LibraryDrag& drag,
                                       qint64 target, double fraction) {
  if (!mayEdit) return std::nullopt;
  // Papers land inside wherever the pointer is; position within the row matters for folders alone.
  if (std::holds_alternative<PapersDrag>(drag)) return DropHint::inside;
  const qint64 dragged = std::get<FolderDrag>(drag).folderId;
  if (target == kAllPapersRow) return DropHint::inside;
  // A folder dropped into its own subtree would become its own ancestor.
  if (folderWithin(roots, dragged, target)) return std::nullopt;
  // In a row 30 high, above 7.5 means before and below 22.5 means after. Exactly a quarter still
  // counts as inside.
  if (fraction < 0.25) return DropHint::before;
  if (fraction > 0.75) return DropHint::after;
  return DropHint::inside;
}

std::optional<FolderMove> folderMoveFor(const QList<FolderNode>& roots, qint64 dragged, qint64 target,
                                        DropHint hint) {
  if (target != kAllPapersRow && folderWithin(roots, dragged, target)) return std::nullopt;
  std::optional<qint64> parent;
  if (target == kAllPapersRow) {
    parent = std::nullopt;
  } else if (hint == DropHint::inside) {
    parent = target;
  } else {
    // Before and after lead to the same move, because siblings are sorted by name and just the
    // parent can change.
    parent = folderParent(roots, target);
  }
  if (findFolder(roots, dragged) == nullptr) return std::nullopt;
  // Dropping a folder beside a sibling changes nothing, so no move is returned. An empty parent
  // inside a returned move means the top level.
  if (folderParent(roots, dragged) == parent) return std::nullopt;
  return FolderMove{parent};
}

QString deleteFolderMessage(const FolderNode& folder) {
  const QString rest = QStringLiteral(" with it. The papers stay in the library, under All papers.");
  // Counts direct children, so one subfolder with two of its own still reads "Its subfolder goes".
  switch (folder.children().size()) {
    case 0:
      return QStringLiteral("The papers in it stay in the library, under All papers.");
    case 1:
      return QStringLiteral("Its subfolder goes") + rest;
    default:
      return QStringLiteral("Its subfolders go") + rest;
  }
}

// 1 gives "Select all 1 paper" and 0 gives "Select all 0 papers".
QString selectAllLabel(qint64 count) {
  return QStringLiteral("Select all %1 %2")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("paper") : QStringLiteral("papers"));
}

}  // namespace quorvel
