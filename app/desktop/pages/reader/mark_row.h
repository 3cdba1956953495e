#pragma once

// One mark of the annotations panel as a measured, painted record: what the
// row shows is worked out once (MarkRowContent) and laid out for a width
// (MarkRowLayout), so a list of hundreds of marks paints rows without making
// a widget for any of them.

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>

#include <optional>

#include "models/annotation_mark.h"

class QPainter;

namespace quorvel {

class QuorvelType;
struct QuorvelTextStyle;
class ReaderController;
struct ReaderPermissions;

struct MarkRowContent {
  AnnotationMark mark;
  QString kindLabel;
  // The colour's dot when the key is in the palette, else none (neutral stripe).
  std::optional<QColor> stripe;
  bool resolved = false;
  bool figure = false;
  std::optional<QString> quote;
  // "INK · 2 STROKES", "AREA · PAGE 3".
  QString figureLine;
  QString body;
  // "You — thanks", "Ann — …".
  std::optional<QString> replyLine;
  QString authorName;
  std::optional<QString> authorColour;
  bool mine = false;
  // "You · 3 hours ago".
  QString byline;
  bool isPrivate = false;
  bool queued = false;
  QList<QString> tags;
  bool open = false;
  // "Quote in the draft" is offered (the writing-edit right, online, a quote),
  // and its picker is open.
  bool quotable = false;
  bool quoting = false;

  static MarkRowContent of(const ReaderController& reader, const AnnotationMark& mark,
                           const QString& userName, const QDateTime& now);
};

// Where the row's parts sit for a width.
struct MarkRowLayout {
  double height = 0;
  QRectF header;
  QRectF copyButton;
  // Empty unless the row is quotable.
  QRectF quoteButton;
  QRectF moreButton;
  QRectF quote;
  QRectF figure;
  QRectF body;
  QRectF reply;
  QRectF byline;

  static MarkRowLayout of(const MarkRowContent& row, double width, const QuorvelType& type);
};

// Paints the row in `rect` (its own width and the layout's height).
void paintMarkRow(QPainter& painter, const QRectF& rect, const MarkRowContent& row,
                  const MarkRowLayout& layout, const QuorvelType& type, bool hovered);

// The small line of who and when under a mark, in its row and its popover.
QuorvelTextStyle markMetaStyle(const QuorvelType& t);

}  // namespace quorvel
