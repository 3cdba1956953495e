#pragma once

// The rules of a writing's file tree that need no window: the visible rows in
// display order, which dragged entries may move into a folder, which entries
// a delete removes and how its confirmation counts them, and the speed at
// which the tree scrolls itself while a drag rests near its edges.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "models/writing.h"

namespace quorvel {

// One visible row of the tree.
struct TreeRow {
  WritingFileNode node;
  int depth = 0;          // 0 at the root
  bool expanded = false;  // only a folder whose path is expanded
  int fileCount = 0;      // a folder's files at any depth; 0 for files
};

// The text before the last "/", or the root ("") for a path without one.
QString parentOf(const QString& path);
// Whether `path` lies inside the folder `folder` at any depth.
bool liesInside(const QString& path, const QString& folder);

// The rows in display order: in each folder the main file, then folders, then
// files, each by name without regard to case; a node whose folder is not in
// the list shows at the root; a collapsed folder hides all it holds.
QList<TreeRow> treeRows(const QList<WritingFileNode>& files, const QSet<QString>& expandedFolders);

// Of the dragged ids, the nodes (in `files` order) that a drop into `folder`
// ("" for the root) moves: only the outermost, none already in that folder,
// and no folder into itself or one of its own subfolders.
QList<WritingFileNode> movable(const QList<WritingFileNode>& files, const QStringList& draggedIds,
                               const QString& folder);

// The folder that receives a drop onto a row: a folder row itself, a file
// row the file's own folder, no row the root.
QString dropFolderOf(const std::optional<WritingFileNode>& row);

// The nodes a delete from the context menu removes: the selection (in
// `files` order) when the target is one of several selected entries, else
// the target alone; never the main file.
QList<WritingFileNode> deleteTargets(const QList<WritingFileNode>& files, const WritingFileNode& target,
                                     const QStringList& selection);

// The title and body of the delete confirmation for `nodes` of a writing
// whose nodes are `files`. Entries inside another selected folder are
// counted once, with that folder.
std::pair<QString, QString> deleteFilesCopy(const QList<WritingFileNode>& nodes,
                                            const QList<WritingFileNode>& files);

// The tree's own scrolling while a drag rests near an edge, in pixels a
// second (negative upward): up to `maxScrollSpeed` at the very edge, falling
// linearly to 0 at the inner side of a zone half the visible height, at most
// 40 pixels, tall.
inline constexpr double maxScrollSpeed = 480;
double scrollVelocity(double top, double bottom, double y);

}  // namespace quorvel
