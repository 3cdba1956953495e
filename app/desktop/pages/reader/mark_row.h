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

// A mark's row in the annotations list: its padding and rows, the icons and
// chips it draws, and its type.
struct MarkRowStyle {
  double padX = 16;
  double padY = 12;
  double gap = 8;
  // The colour stripe at the left edge; the content starts past it.
  double stripeWidth = 3;
  double stripeInset = 4;
  double minInner = 40;
  float hoverFillAlpha = 0.5f;
  // The header: the kind's glyph and label, RESOLVED, and the action buttons.
  double button = 24;
  double buttonGap = 2;
  double headerGap = 4;
  double glyphTop = 4;
  double glyphBox = 16;
  double glyph = 14;
  double labelLeft = 22;
  double labelGap = 6;
  double resolvedGap = 8;
  double actionIcon = 14;
  double actionRadius = 6;
  // The quote, the figure line, the body, the last reply.
  double quoteRule = 2;
  double quoteIndent = 10;
  int quoteLines = 2;
  double figureHeight = 28;
  int bodyLines = 6;
  double replyHeight = 24;
  double replyIconLeft = 6;
  double replyIconTop = 4;
  double replyIconBox = 16;
  double replyIcon = 12;
  double replyTextLeft = 26;
  double replyTextRight = 6;
  double boxRadius = 6;
  // The byline: avatar, who and when, private, queued and tag chips.
  double bylineHeight = 20;
  double avatarTop = 1;
  double avatar = 18;
  double initialsSize = 8;
  double avatarGap = 6;
  double bylineGap = 8;
  double lockTop = 3;
  double lockBox = 14;
  double lockIcon = 12;
  double lockAdvance = 20;
  double chipTop = 2;
  double chipHeight = 16;
  double chipPadX = 12;
  double chipRadius = 8;
  double queuedGap = 6;
  double tagGap = 4;
  double pillSize = 9;
  // Type.
  double labelSize = 12;
  int strongWeight = 600;
  double quoteSize = 13;
  double quoteHeight = 1.45;
  double bodySize = 13;
  double bodyHeight = 1.5;
  double monoSize = 10;
  double metaSize = 11;
};
inline constexpr MarkRowStyle kMarkRowStyle;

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
