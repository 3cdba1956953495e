#pragma once

// What a drag inside the library page carries: one folder of the rail or
// papers of the list, as a plain value in the drag's mime data, so that drop
// targets tell the two apart and refuse anything else (files from the
// system never become one). Also the rules of the page's drag source: only
// a mouse, a trackpad or a pen starts a drag, never a touch, and one row
// starts one drag at a time.

#include <QList>
#include <QPixmap>
#include <QString>

#include <optional>
#include <variant>

class QMimeData;
class QWidget;
class QPointingDevice;

namespace quorvel {

class QuorvelTokens;
class QuorvelType;

struct FolderDrag {
  qint64 folderId = 0;
  friend bool operator==(const FolderDrag&, const FolderDrag&) = default;
};

struct PapersDrag {
  QList<qint64> paperIds;
  friend bool operator==(const PapersDrag&, const PapersDrag&) = default;
};

using LibraryDrag = std::variant<FolderDrag, PapersDrag>;

// Where a drop on a folder row lands.
enum class DropHint { before, inside, after };

inline const QString kLibraryDragMime = QStringLiteral("application/x-quorvel-library-drag");

QMimeData* libraryDragMime(const LibraryDrag& drag);
// None for mime data that is not a library drag (or is malformed).
std::optional<LibraryDrag> libraryDragFrom(const QMimeData* mime);

// The ghost's label: the title for one paper, else the count and " papers".
QString papersDragLabel(const QList<qint64>& ids, const QString& title);

// Whether a press from this device may start a drag: mice, trackpads and
// pens (either end); never touch screens or devices of no known kind.
bool dragStartsFrom(const QPointingDevice* device);

// The card under the pointer: the label on one line, at most 260 wide, on
// the panel fill with a border and the popover shadow.
QPixmap libraryDragGhost(const QString& label, const QuorvelTokens& tokens, const QuorvelType& type,
                         double devicePixelRatio);

}  // namespace quorvel
