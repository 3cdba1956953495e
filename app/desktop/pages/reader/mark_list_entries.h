#pragma once

// What the annotations panel lists, worked out from the reader's mark filters
// as plain values: the filter chips and which is on, the marks the search
// keeps, their groups, the rows' element keys, the foot's sync line and each
// row's menu. The panel's widgets only draw these.

#include <QList>
#include <QString>

#include <optional>

#include "features/comments/highlight_labels.h"
#include "features/reader/reader_values.h"
#include "models/annotation_mark.h"

namespace quorvel {

class ReaderMarkFilters;
struct ReaderPermissions;

enum class MarkGrouping { page, colour };

// The panel's width for the width of the reader's body.
int annotationsPanelWidth(double bodyWidth);

struct MarkChip {
  enum class Kind { filter, colour, author };
  Kind kind = Kind::filter;
  MarkFilter filter = MarkFilter::all;
  QString colourKey;
  QString authorId;
  QString name;
  qint64 count = 0;
  // "reader-chip-" and the name; namesakes take "-2", "-3", ...
  QString key;
};
// "All", "Mine", "Private", "Shared", one per colour of `palette`, "With
// notes", "Drawings", then one per other author, each with its count over all
// marks.
QList<MarkChip> markChips(const ReaderMarkFilters& filters, const QList<HighlightLabel>& palette);
bool markChipOn(const ReaderMarkFilters& filters, const MarkChip& chip);
// One chip at a time: the active chip or "All" clears every filter.
void chooseMarkChip(ReaderMarkFilters& filters, const MarkChip& chip);

// Whether the search (trimmed, lower case, its first "#" dropped) occurs in
// the mark's quote, note, tags or reply bodies.
bool matchesMarkSearch(const AnnotationMark& mark, const QString& search);
// The filtered marks in page order, narrowed by the search.
QList<AnnotationMark> shownMarks(const ReaderMarkFilters& filters, const QString& search);

struct MarkGroup {
  QString key;
  QString label;
  QList<AnnotationMark> marks;
};
QList<MarkGroup> markGroups(const QList<AnnotationMark>& marks, MarkGrouping grouping,
                            const QList<HighlightLabel>& palette);

// "mark-" and the mark's id, else its client id; a mark with neither, or a
// second mark with the same key, takes a numbered key so no two rows share one.
QList<QString> markRowKeys(const QList<AnnotationMark>& marks);
// Makes every key unique by numbering the repeats ("-2", "-3", ...).
QList<QString> uniqueKeys(const QList<QString>& keys);

struct MarkSyncLine {
  enum class Tone { muted, notice, danger };
  QString text;
  Tone tone = Tone::muted;
  QString link;
  // The link opens the send queue (else the sync details).
  bool viewQueue = false;
};
MarkSyncLine markSyncLine(qsizetype conflicts, qsizetype queued, bool online, const QString& syncAction);

struct MarkRowAction {
  enum class Kind { open, share, makePrivate, erase, removeFromProject, divider };
  Kind kind;
  QString label;
  bool destructive = false;
};
// Who the user is to one mark's row.
struct MarkRowRole {
  bool mine = false;          // the user made the mark
  bool projectOwner = false;  // the user owns the project
};
// The row's menu: go to its page; the own mark's share toggle and Delete; or,
// for the project owner, Remove from the project on another member's shared mark.
QList<MarkRowAction> markRowActions(const AnnotationMark& mark, MarkRowRole role,
                                    const ReaderPermissions& permissions);

// What copying a mark puts on the clipboard: its quote, else its note body;
// none when it has neither.
std::optional<QString> markCopyText(const AnnotationMark& mark);

}  // namespace quorvel
