/*
 * Turns a mark into a row in three steps that must run in order. The content step gathers the
 * texts and flags from the mark, the palette and the reader's state. The layout step measures
 * those texts for a width and stacks the parts from the top down. The paint step draws into the
 * resulting rectangles and takes an empty one to mean that the part is absent. Measuring and
 * painting share their text styles and line limits, so a change to one without the other would
 * clip text or leave holes.
 */
#include "desktop/pages/reader/mark_row.h"

#include <QPainter>

#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_appearance.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/reader/reader_format.h"
#include "features/reader/reader_controller.h"
#include "models/json_helpers.h"
#include "models/wire/annotations_wire.h"

namespace quorvel {

namespace {

constexpr const MarkRowStyle& kRow = kMarkRowStyle;

const TextOptions kOneLine{.maxLines = 1, .wrap = false};

QuorvelTextStyle labelStyle(const QuorvelType& t) {
  return t.sans(kRow.labelSize, {.weight = kRow.strongWeight});
}
// Used both to measure the quote and to paint it, so the measured height fits what is drawn.
QuorvelTextStyle quoteStyle(const QuorvelType& t) {
  return t.serif(kRow.quoteSize,
                 {.colour = t.tokens().inkSecondary, .height = kRow.quoteHeight, .italic = true});
}
QuorvelTextStyle bodyStyle(const QuorvelType& t) {
  return t.readingFont(kRow.bodySize, kRow.bodyHeight, t.tokens().ink);
}
QuorvelTextStyle monoStyle(const QuorvelType& t) {
  return t.mono(kRow.monoSize, {.colour = t.tokens().inkTertiary});
}

// A kind not named here gets the bookmark.
Icon kindIcon(const QString& kind) {
  if (kind == u"underline") return icons::minus;
  if (kind == u"strike") return icons::x;
  if (kind == u"note") return icons::stickyNote;
  if (kind == u"ink") return icons::pencil;
  if (kind == u"area") return icons::image;
  return icons::bookmark;
}

// The marks are added before measuring as well as before painting, since they can tip a line into
// wrapping.
QString quoted(const QString& text) { return QStringLiteral("\u201C") + text + QStringLiteral("\u201D"); }

}  // namespace

MarkRowContent MarkRowContent::of(const ReaderController& reader, const AnnotationMark& mark,
                                  const QString& userName, const QDateTime& now) {
  MarkRowContent row;
  row.mark = mark;
  const AnnotationWire wire(mark.raw());
  std::optional<QString> colourName;
  // Runs before the kind label, which takes the colour's name. A key that is not in the palette
  // leaves both the stripe and the name unset. Should two entries share a key, the later one wins.
  for (const HighlightLabel& colour : reader.palettePart().palette()) {
    if (colour.key == mark.colourKey()) {
      row.stripe = QColor::fromRgba(colour.dot);
      colourName = colour.name;
    }
  }
  row.kindLabel = markKindLabel(mark, colourName);
  row.resolved = wire.resolvedAt().has_value();
  row.figure = mark.kind() == u"ink" || mark.kind() == u"area";
  row.quote = mark.quote();
  if (mark.kind() == u"ink") {
    // An unknown count reads as zero, so the line says "INK · 0 STROKES". Only exactly one stroke
    // drops the S.
    const qsizetype strokes = strokeCount(mark).value_or(0);
    row.figureLine = QStringLiteral("INK \u00B7 %1 STROKE%2")
                         .arg(strokes)
                         .arg(strokes == 1 ? QString() : QStringLiteral("S"));
  } else if (mark.kind() == u"area") {
    row.figureLine = QStringLiteral("AREA \u00B7 PAGE %1").arg(mark.page());
  }
  // A note of nothing but white space leaves the body empty, so the layout gives it no room.
  // Otherwise the text is kept untrimmed.
  if (mark.body() && !mark.body()->trimmed().isEmpty()) row.body = *mark.body();
  const auto replies = wire.replies().value_or(QList<ReplyWire>());
  if (!replies.isEmpty()) {
    // The row shows just the last reply in the list. One without an ownership flag counts as
    // someone else's, and one without a name is shown as from "Someone".
    const ReplyWire& last = replies.last();
    const QString author = last.isMine().value_or(false)
                               ? QStringLiteral("You")
                               : last.authorName().value_or(QStringLiteral("Someone"));
    row.replyLine = author + QStringLiteral(" \u2014 ") + last.body().value_or(QString());
  }
  row.mine = reader.isMine(mark);
  // For the member's own mark the name and the byline differ: authorName holds the user name,
  // which yields the initials and the avatar's colour, while the byline says "You". With no user
  // name both say "You".
  row.authorName = row.mine ? (userName.isEmpty() ? QStringLiteral("You") : userName)
                            : wire.authorName().value_or(QStringLiteral("Someone"));
  // Left unset for the member's own marks, so their avatar colour comes from the name.
  if (!row.mine) row.authorColour = wire.authorColour();
  row.byline = row.mine ? QStringLiteral("You") : row.authorName;
  if (const auto created = wire.createdAt()) {
    // A creation time that is missing or does not parse leaves the byline as the name alone,
    // without the dot.
    if (const auto time = parseTime(Json(created->toStdString())))
      row.byline += QStringLiteral(" \u00B7 ") + relativeWhen(*time, now);
  }
  row.queued = mark.queued();
  // Queued takes precedence, so a private mark that is still queued shows the QUEUED chip and no
  // lock.
  row.isPrivate = mark.visibility() == u"private" && !row.queued;
  row.tags = markTags(mark);
  const QString clientKey = mark.clientId().value_or(mark.id());
  // A row is open when its mark has the focus or when its note is the open one. The two are
  // matched by different keys: focus by the mark's id, the note by the client id, which falls back
  // to the id when there is none.
  row.open = reader.selectionPart().focusId() == mark.id() ||
             (reader.selectionPart().openNoteKey() && *reader.selectionPart().openNoteKey() == clientKey);
  // The two quoting flags are still false here. Code that turns quotable on must do so before
  // laying the row out, because that moves the copy button.
  return row;
}

// Rectangles are relative to the row's own top left corner, and y runs down past each part that is
// present. A row with neither quote, figure, note nor reply has its byline at 12 + 24 + 4 = 40 and
// a height of 40 + 20 + 12 = 72.
MarkRowLayout MarkRowLayout::of(const MarkRowContent& row, double width, const QuorvelType& type) {
  MarkRowLayout layout;
  // For a width of 300 this is 300 - 32 - 4 = 264, starting at 20. The lower bound keeps the text
  // width positive in a very narrow list, where the content then runs past the row's edge.
  const double inner = std::max(kRow.minInner, width - 2 * kRow.padX - kRow.stripeInset);
  const double left = kRow.padX + kRow.stripeInset;
  double y = kRow.padY;
  layout.header = QRectF(left, y, inner, kRow.button);
  layout.moreButton = QRectF(left + inner - kRow.button, y, kRow.button, kRow.button);
  // Buttons are placed from the right, 26 apart. At a width of 300 the menu button starts at 260,
  // the quote button at 234 and the copy button at 208. Without quoting, copy moves up to 234 and
  // leaves no hole.
  if (row.quotable) layout.quoteButton = layout.moreButton.translated(-kRow.button - kRow.buttonGap, 0);
  layout.copyButton =
      (row.quotable ? layout.quoteButton : layout.moreButton).translated(-kRow.button - kRow.buttonGap, 0);
  y += kRow.button + kRow.headerGap;
  // An ink or area row shows its figure line in place of a quote, even if the mark has one. The
  // quote is measured narrower by the indent that painting applies later.
  if (!row.figure && row.quote) {
    const double h = measureText(quoted(*row.quote), quoteStyle(type), inner - kRow.quoteIndent,
                                 {.maxLines = kRow.quoteLines})
                         .height();
    layout.quote = QRectF(left, y, inner, h);
    y += h + kRow.gap;
  }
  if (row.figure) {
    layout.figure = QRectF(left, y, inner, kRow.figureHeight);
    y += kRow.figureHeight + kRow.gap;
  }
  if (!row.body.isEmpty()) {
    const double h = measureText(row.body, bodyStyle(type), inner, {.maxLines = kRow.bodyLines}).height();
    layout.body = QRectF(left, y, inner, h);
    y += h + kRow.gap;
  }
  if (row.replyLine) {
    layout.reply = QRectF(left, y, inner, kRow.replyHeight);
    y += kRow.replyHeight + kRow.gap;
  }
  layout.byline = QRectF(left, y, inner, kRow.bylineHeight);
  y += kRow.bylineHeight + kRow.padY;
  // Rounded up because the list casts the height to int, which would otherwise cut off a fraction
  // of the last pixel row.
  layout.height = std::ceil(y);
  return layout;
}

namespace {

constexpr TextOptions kMiddleLine{
    .alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
constexpr TextOptions kCentredLine{.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false};

// The fill, the divider below and the colour stripe at the left.
void paintRowBackground(QPainter& painter, const QRectF& box, const MarkRowContent& row, const QColor& stripe,
                        const QuorvelTokens& t, bool hovered) {
  QColor background = t.surface;
  if (row.open) {
    background = t.fill;
  } else if (hovered) {
    // The hover tint is half transparent, so the surface goes under it first. Without that, the
    // tint would mix with whatever was painted there before. An open row keeps the full fill when
    // hovered.
    QColor half = t.fill;
    half.setAlphaF(kRow.hoverFillAlpha);
    painter.fillRect(box, t.surface);
    background = half;
  }
  painter.fillRect(box, background);
  painter.fillRect(QRectF(0, box.bottom() - 1, box.width(), 1), t.divider);
  // Stops a pixel short so the divider runs the full width beneath it.
  painter.fillRect(QRectF(0, 0, kRow.stripeWidth, box.height() - 1), stripe);
}

// Glyph, label, RESOLVED, and the action cluster while hovered or open.
void paintRowHeader(QPainter& painter, const MarkRowContent& row, const MarkRowLayout& layout,
                    const QColor& stripe, const QuorvelType& type, bool hovered) {
  const QuorvelTokens& t = type.tokens();
  const QRectF header = layout.header;
  paintIcon(painter, QRectF(header.left(), header.top() + kRow.glyphTop, kRow.glyphBox, kRow.glyphBox),
            kindIcon(row.mark.kind()), kRow.glyph, stripe);
  const bool actions = hovered || row.open;
  // The label gives way to the buttons only while they show. In a quotable row 300 wide its right
  // limit is 208 - 6 = 202 when hovered and 284 otherwise, so a long label may shorten on hover.
  const double labelRight = actions ? layout.copyButton.left() - kRow.labelGap : header.right();
  const double x = header.left() + kRow.labelLeft;
  const auto label = labelStyle(type);
  // The word's room, gap included, is set aside before the label is sized, so a long label is cut
  // rather than RESOLVED. It is measured in the same mono size it is painted in, and only the
  // colour differs.
  const double resolvedWidth =
      row.resolved ? textWidth(QStringLiteral("RESOLVED"), monoStyle(type)) + kRow.resolvedGap : 0;
  const double labelWidth = std::min(textWidth(row.kindLabel, label) + 1, labelRight - x - resolvedWidth);
  paintText(painter, QRectF(x, header.top(), labelWidth, header.height()), row.kindLabel, label, kMiddleLine);
  if (row.resolved) {
    paintText(painter,
              QRectF(x + labelWidth + kRow.resolvedGap, header.top(), resolvedWidth, header.height()),
              QStringLiteral("RESOLVED"), type.mono(kRow.monoSize, {.colour = t.success}), kMiddleLine);
  }
  if (!actions) return;
  paintIcon(painter, layout.copyButton, icons::copy, kRow.actionIcon, t.inkTertiary);
  if (row.quotable) {
    // The backing marks the button whose picker is open.
    if (row.quoting) paintBox(painter, layout.quoteButton, kRow.actionRadius, t.fillStrong);
    paintIcon(painter, layout.quoteButton, icons::quote, kRow.actionIcon,
              row.quoting ? t.ink : t.inkTertiary);
  }
  paintIcon(painter, layout.moreButton, icons::ellipsis, kRow.actionIcon, t.inkTertiary);
}

// The quote, the figure line, the body and the last reply, each when present.
void paintRowContent(QPainter& painter, const MarkRowContent& row, const MarkRowLayout& layout,
                     const QColor& stripe, const QuorvelType& type) {
  const QuorvelTokens& t = type.tokens();
  // The layout sets this rectangle only when the row has a quote, which is what allows the
  // dereference below. The layout must therefore come from this same row. The reply further down
  // relies on the same rule.
  if (!layout.quote.isEmpty()) {
    painter.fillRect(QRectF(layout.quote.left(), layout.quote.top(), kRow.quoteRule, layout.quote.height()),
                     stripe);
    paintText(painter, layout.quote.adjusted(kRow.quoteIndent, 0, 0, 0), quoted(*row.quote), quoteStyle(type),
              {.maxLines = kRow.quoteLines});
  }
  if (!layout.figure.isEmpty()) {
    // Half a pixel in on each side, so a one-pixel border centred on this edge covers whole pixels
    // and stays sharp.
    paintBox(painter, layout.figure.adjusted(0.5, 0.5, -0.5, -0.5), kRow.boxRadius, t.canvas, t.border);
    paintText(painter, layout.figure, row.figureLine, monoStyle(type), kCentredLine);
  }
  if (!layout.body.isEmpty()) {
    paintText(painter, layout.body, row.body, bodyStyle(type), {.maxLines = kRow.bodyLines});
  }
  if (!layout.reply.isEmpty()) {
    paintBox(painter, layout.reply, kRow.boxRadius, t.canvas);
    paintIcon(painter,
              QRectF(layout.reply.left() + kRow.replyIconLeft, layout.reply.top() + kRow.replyIconTop,
                     kRow.replyIconBox, kRow.replyIconBox),
              icons::messageSquare, kRow.replyIcon, t.inkTertiary);
    paintText(painter, layout.reply.adjusted(kRow.replyTextLeft, 0, -kRow.replyTextRight, 0), *row.replyLine,
              markMetaStyle(type), kMiddleLine);
  }
}

// Avatar, who and when, private or queued, tags.
void paintRowByline(QPainter& painter, const MarkRowContent& row, const MarkRowLayout& layout,
                    const QuorvelType& type) {
  const QuorvelTokens& t = type.tokens();
  const QRectF by = layout.byline;
  // An author colour that is missing or cannot be read falls back to one derived from the name, so
  // the same name gets the same colour in each row.
  const auto avatar = (row.authorColour ? AvatarColours::fromHex(row.authorColour) : std::nullopt)
                          .value_or(AvatarColours::forSeed(row.authorName));
  const QRectF circle(by.left(), by.top() + kRow.avatarTop, kRow.avatar, kRow.avatar);
  painter.setPen(Qt::NoPen);
  painter.setBrush(avatar.background);
  painter.drawEllipse(circle);
  paintText(painter, circle, initialsOf(row.authorName),
            type.sans(kRow.initialsSize, {.colour = avatar.ink, .weight = kRow.strongWeight}), kCentredLine);
  double x = circle.right() + kRow.avatarGap;
  const auto meta = markMetaStyle(type);
  // From here x moves right past each item drawn, and the lock, the chip and the tags start
  // wherever the one before them ended.
  const double bylineWidth = std::min(textWidth(row.byline, meta) + 1, by.right() - x);
  paintText(painter, QRectF(x, by.top(), bylineWidth, by.height()), row.byline, meta, kMiddleLine);
  x += bylineWidth + kRow.bylineGap;
  if (row.isPrivate) {
    paintIcon(painter, QRectF(x, by.top() + kRow.lockTop, kRow.lockBox, kRow.lockBox), icons::lock,
              kRow.lockIcon, t.inkFaint);
    x += kRow.lockAdvance;
  }
  if (row.queued) {
    const auto pill = type.mono(kRow.pillSize, {.colour = t.warningInk, .weight = kRow.strongWeight});
    const double w = textWidth(QStringLiteral("QUEUED"), pill) + kRow.chipPadX;
    const QRectF chip(x, by.top() + kRow.chipTop, w, kRow.chipHeight);
    paintBox(painter, chip, kRow.chipRadius, t.warningTint, t.warningBorder);
    paintText(painter, chip, QStringLiteral("QUEUED"), pill, kCentredLine);
    x += w + kRow.queuedGap;
  }
  const auto tagStyle = type.mono(kRow.monoSize, {.colour = t.inkSecondary});
  for (const QString& tag : row.tags) {
    const QString text = QStringLiteral("#") + tag;
    const double w = textWidth(text, tagStyle) + kRow.chipPadX;
    // The first tag that does not fit ends the run, even if a shorter one after it would. With x
    // at 250 and a right edge of 284, a chip 40 wide would reach 290 and is left out.
    if (x + w > by.right()) break;
    const QRectF chip(x, by.top() + kRow.chipTop, w, kRow.chipHeight);
    paintBox(painter, chip, kRow.chipRadius, t.fill);
    paintText(painter, chip, text, tagStyle, kCentredLine);
    x += w + kRow.tagGap;
  }
}

}  // namespace

// The layout must have been made for the width of rect, or the buttons and the text will not line
// up with the background.
void paintMarkRow(QPainter& painter, const QRectF& rect, const MarkRowContent& row,
                  const MarkRowLayout& layout, const QuorvelType& type, bool hovered) {
  painter.save();
  // The layout counts from the row's corner, so the origin moves there. The restore at the end
  // undoes this for the next row.
  painter.translate(rect.topLeft());
  painter.setRenderHint(QPainter::Antialiasing);
  // Settled once and handed on, so the stripe, the kind's glyph and the rule beside the quote
  // share one colour.
  const QColor stripe = row.stripe.value_or(type.tokens().inkFaint);
  paintRowBackground(painter, QRectF(0, 0, rect.width(), layout.height), row, stripe, type.tokens(), hovered);
  paintRowHeader(painter, row, layout, stripe, type, hovered);
  paintRowContent(painter, row, layout, stripe, type);
  paintRowByline(painter, row, layout, type);
  painter.restore();
}

QuorvelTextStyle markMetaStyle(const QuorvelType& t) {
  return t.sans(kRow.metaSize, {.colour = t.tokens().inkTertiary});
}

}  // namespace quorvel
