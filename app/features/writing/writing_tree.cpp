/*
 * Computes what the file tree shows and what drags and deletes act on, from a flat list of nodes
 * whose paths alone carry the hierarchy. treeRows groups the nodes by parent path, sorts each
 * group and walks the expanded ones with a stack. movable and deleteFilesCopy both pass their
 * nodes through rootsOf before acting on or counting them, and deleteTargets picks the nodes that
 * deleteFilesCopy can then describe.
 */
#include "features/writing/writing_tree.h"

#include <QHash>

#include <algorithm>

#include "features/writing/writing_files.h"
#include "features/writing/writing_texts.h"

namespace quorvel {

QString parentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash < 0 ? QString() : path.left(slash);
}

bool liesInside(const QString& path, const QString& folder) {
  // The separator check keeps "ab/c" out of "a". The size check comes first so that at() stays in
  // range, and it also rules out the bare "a/".
  return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == u'/';
}

namespace {

// What sorting and grouping read of a node, taken once: the node's getters
// read its JSON on every call.
struct TreeEntry {
  WritingFileNode node;
  QString path;
  QString folded;  // the name in lower case
  int rank;        // main file, folder, other
  bool folder;
};

}  // namespace

QList<TreeRow> treeRows(const QList<WritingFileNode>& files, const QSet<QString>& expandedFolders) {
  QList<TreeEntry> entries;
  entries.reserve(files.size());
  QSet<QString> paths;
  paths.reserve(files.size());
  for (const WritingFileNode& node : files) {
    const bool folder = node.isFolder();
    // The main flag is tested first, so it outranks the folder flag.
    entries.push_back({node, node.path(), node.name().toLower(), node.isMain() ? 0 : folder ? 1 : 2, folder});
    paths.insert(entries.back().path);
  }

  // Every folder counts the files at any depth below it.
  QHash<QString, int> fileCounts;
  QHash<QString, QList<int>> groups;
  for (int i = 0; i < entries.size(); ++i) {
    const TreeEntry& entry = entries.at(i);
    const QString parent = parentOf(entry.path);
    // The empty string is the key of the root group, which also takes in nodes whose parent path
    // is not listed.
    groups[paths.contains(parent) ? parent : QString()].push_back(i);
    if (entry.folder) continue;
    // Each slash ends one ancestor: "a/b/c.tex" adds one to "a" and one to "a/b". Ancestors that
    // are not listed get a count too, but no row reads it.
    for (qsizetype slash = entry.path.indexOf(u'/'); slash > 0; slash = entry.path.indexOf(u'/', slash + 1))
      ++fileCounts[entry.path.left(slash)];
  }
  for (QList<int>& group : groups) {
    // Stable, so names that differ only in case, or not at all, keep their order from the input
    // list.
    std::stable_sort(group.begin(), group.end(), [&entries](int a, int b) {
      const TreeEntry& left = entries.at(a);
      const TreeEntry& right = entries.at(b);
      if (left.rank != right.rank) return left.rank < right.rank;
      return left.folded < right.folded;
    });
  }

  QList<TreeRow> rows;
  rows.reserve(files.size());
  // An explicit stack in place of recursion: a deep tree cannot exhaust it,
  // and a folder listed twice is walked only once.
  struct Level {
    const QList<int>* group;
    qsizetype next;
    int depth;
  };
  // The root's key counts as walked from the start, so a folder with an empty path cannot open the
  // root group again.
  QSet<QString> walked{QString()};
  QList<Level> stack;
  if (const auto root = groups.constFind(QString()); root != groups.cend()) stack.push_back({&*root, 0, 0});
  while (!stack.isEmpty()) {
    Level& level = stack.back();
    if (level.next >= level.group->size()) {
      stack.pop_back();
      continue;
    }
    const TreeEntry& entry = entries.at(level.group->at(level.next++));
    // Copied out because the push below may move the stack's storage and leave the level reference
    // dangling. The group pointers stay valid, since groups no longer changes during the walk.
    const int depth = level.depth;
    const bool expanded = entry.folder && expandedFolders.contains(entry.path);
    rows.push_back({entry.node, depth, expanded, entry.folder ? fileCounts.value(entry.path) : 0});
    // The row is already added at this point: a second folder with the same path still shows, but
    // without children under it.
    if (!expanded || walked.contains(entry.path)) continue;
    walked.insert(entry.path);
    if (const auto inside = groups.constFind(entry.path); inside != groups.cend())
      stack.push_back({&*inside, 0, depth + 1});
  }
  return rows;
}

QList<WritingFileNode> movable(const QList<WritingFileNode>& files, const QStringList& draggedIds,
                               const QString& folder) {
  const QSet<QString> ids(draggedIds.begin(), draggedIds.end());
  QList<WritingFileNode> dragged;
  for (const WritingFileNode& node : files) {
    if (ids.contains(node.id())) dragged.push_back(node);
  }
  QList<WritingFileNode> moving;
  for (const WritingFileNode& node : rootsOf(dragged)) {
    const QString path = node.path();
    if (parentOf(path) == folder) continue;
    // For "chapters", both "chapters" itself and "chapters/appendix" are refused as targets.
    if (node.isFolder() && (path == folder || liesInside(folder, path))) continue;
    moving.push_back(node);
  }
  return moving;
}

QString dropFolderOf(const std::optional<WritingFileNode>& row) {
  if (!row) return {};
  return row->isFolder() ? row->path() : parentOf(row->path());
}

QList<WritingFileNode> deleteTargets(const QList<WritingFileNode>& files, const WritingFileNode& target,
                                     const QStringList& selection) {
  QList<WritingFileNode> nodes;
  // A target outside the selection is deleted alone and the selection is ignored.
  if (selection.size() > 1 && selection.contains(target.id())) {
    const QSet<QString> ids(selection.begin(), selection.end());
    for (const WritingFileNode& node : files) {
      if (ids.contains(node.id())) nodes.push_back(node);
    }
  } else {
    nodes.push_back(target);
  }
  // Applies to both branches, so the result is empty when the target alone is the main file.
  nodes.removeIf([](const WritingFileNode& node) { return node.isMain(); });
  return nodes;
}

namespace {

int filesIn(const QString& folder, const QList<WritingFileNode>& files) {
  int count = 0;
  for (const WritingFileNode& node : files)
    count += !node.isFolder() && liesInside(node.path(), folder) ? 1 : 0;
  return count;
}

}  // namespace

std::pair<QString, QString> deleteFilesCopy(const QList<WritingFileNode>& nodes,
                                            const QList<WritingFileNode>& files) {
  // The title counts the selected nodes, while the body counts files. Selecting "chapters" with
  // three files and one of those files gives 2 items but 3 files.
  if (nodes.size() > 1) {
    int total = 0;
    for (const WritingFileNode& node : rootsOf(nodes))
      total += node.isFolder() ? filesIn(node.path(), files) : 1;
    return {QStringLiteral("Delete %1 selected items?").arg(nodes.size()),
            QStringLiteral("This deletes the selected items and %1 in total, for everyone.")
                .arg(countedNoun(total, QStringLiteral("file")))};
  }
  // Must come before front(), which needs a non-empty list.
  if (nodes.isEmpty()) return {};
  const WritingFileNode& node = nodes.front();
  const QString title = QStringLiteral("Delete ") + node.name() + u'?';
  if (!node.isFolder()) {
    return {title,
            QStringLiteral("This deletes the file for everyone. Text file history remains available in "
                           "History \u2192 Deleted files.")};
  }
  const int count = filesIn(node.path(), files);
  return {title, QStringLiteral("This deletes the folder and the %1 in it, for everyone.")
                     .arg(countedNoun(count, QStringLiteral("file")))};
}

double scrollVelocity(double top, double bottom, double y) {
  // A pane 50 pixels tall gets zones of 25, so the two never overlap.
  const double zone = std::min((bottom - top) / 2, 40.0);
  // A pane without height would otherwise divide by zero below. A pointer beyond either edge does
  // not scroll.
  if (zone <= 0 || y < top || y > bottom) return 0;
  // With top 100 and a zone of 40, y = 120 lies 20 inside, so the speed is -480 * 20 / 40 = -240.
  if (y < top + zone) return -maxScrollSpeed * (top + zone - y) / zone;
  if (y > bottom - zone) return maxScrollSpeed * (y - (bottom - zone)) / zone;
  return 0;
}

}  // namespace quorvel
