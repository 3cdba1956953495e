/*
 * Turns Discover's tones, signs and sizes into colours, icons, text styles and painted shapes, as
 * free functions that keep nothing between calls. Chips, the pill and the buttons come as a
 * measuring function and a painting function that draw on the same kDiscoverParts sizes, so a
 * caller asks for the width, builds the rectangle and paints into it. A change to a padding, gap
 * or font has to reach both halves of such a pair, or the content no longer fits its box. Painters
 * that alter the QPainter themselves save and restore it, so the next part starts from the
 * caller's state.
 */
#include "ui/discover/discover_paint.h"

#include <QPainter>

#include <algorithm>

#include "design/paint.h"
#include "ui/kit/tones.h"

namespace quorvel::mobile {

namespace {

// Each channel, alpha included, moves from a to b by t: red 0.2 and 0.6 at t 0.5 give 0.4. t is
// not clamped here, so callers keep it within 0..1.
QColor discoverPaintMix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(
      float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
      float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Shared by the chip's measuring and painting, so the width that was reserved matches the text
// that is drawn.
QuorvelTextStyle discoverChipLabelStyle(const QuorvelType& type, const QColor& ink) {
  return type.sans(kDiscoverParts.chipFont, {.colour = ink, .height = 1.0, .weight = 500});
}

QuorvelTextStyle discoverPillStyle(const QuorvelType& type, const QuorvelTokens& tokens) {
  return type.mono(kDiscoverParts.pillFont, {.colour = tokens.ink, .height = 1.0, .weight = 600});
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a tone without
// a case. A value outside the enum falls through to the same colours as plain.
DiscoverChipColours discoverChipColours(const QuorvelTokens& tokens, DiscoverChipTone tone) {
  switch (tone) {
    case DiscoverChipTone::held:
      return {tokens.successTint, tokens.successBorder, tokens.success};
    case DiscoverChipTone::dismissed:
      return {tokens.fillStrong, tokens.border, tokens.inkMeta};
    case DiscoverChipTone::band:
      return {tokens.fill, tokens.border, tokens.inkSecondary};
    case DiscoverChipTone::plain:
      return {tokens.surface, tokens.border, tokens.inkMeta};
    case DiscoverChipTone::open: {
      const TTones& tones = TTones::forTokens(tokens);
      return {tones.tealFill, tones.tealLine, tones.tealInk};
    }
    case DiscoverChipTone::paywalled:
      return {tokens.warningTint, tokens.warningBorder, tokens.warningInk};
  }
  return {tokens.surface, tokens.border, tokens.inkMeta};
}

QColor discoverBandColour(const QuorvelTokens& tokens, DiscoverBandTone tone) {
  switch (tone) {
    case DiscoverBandTone::cite:
      return tokens.success;
    case DiscoverBandTone::strong:
      return tokens.inkSecondary;
    case DiscoverBandTone::look:
      return tokens.inkMeta;
    case DiscoverBandTone::weak:
      return tokens.inkFaint;
  }
  return tokens.inkFaint;
}

QColor discoverPressedCard(const QuorvelTokens& tokens) {
  return discoverPaintMix(tokens.surface, tokens.fill, 0.5);
}

// A null icon means no icon is drawn. discoverChipWidth tests the sign while paintDiscoverChip
// tests the icon, so every sign but none needs a real icon here for the two to agree.
Icon discoverSignIcon(DiscoverSign sign) {
  switch (sign) {
    case DiscoverSign::none:
      return {};
    case DiscoverSign::added:
      return icons::circleCheck;
    case DiscoverSign::paper:
      return icons::fileText;
    case DiscoverSign::dismiss:
      return icons::x;
    case DiscoverSign::coCited:
      return icons::link;
    case DiscoverSign::alert:
      return icons::triangleAlert;
    case DiscoverSign::search:
      return icons::search;
    case DiscoverSign::filter:
      return icons::filter;
    case DiscoverSign::nothing:
      return icons::inbox;
  }
  return {};
}

// The match is exact and case-sensitive, so "Paper" would get the fallback icon.
Icon discoverSeedIcon(const QString& kind) {
  if (kind == u"paper") return icons::fileText;
  if (kind == u"folder") return icons::folder;
  if (kind == u"draft") return icons::pencil;
  if (kind == u"reading") return icons::star;
  if (kind == u"citing") return icons::link;
  if (kind == u"trending") return icons::trendingUp;
  if (kind == u"words") return icons::search;
  return icons::sparkles;
}

QuorvelTextStyle discoverLabelStyle(const QuorvelType& type, const QColor& colour) {
  return type.mono(
      kDiscoverParts.labelFont,
      {.colour = colour, .height = 1.4, .letterSpacing = kDiscoverParts.labelSpacing, .weight = 600});
}

// Capitals are made here, so callers pass the text in its normal case. Anyone measuring a label
// has to measure the upper-cased text, which is usually wider.
void paintDiscoverLabel(QPainter& painter, const QRectF& rect, const QString& text, const QuorvelType& type,
                        const QColor& colour) {
  paintText(painter, rect, text.toUpper(), discoverLabelStyle(type, colour), {.maxLines = 1, .wrap = false});
}

double discoverChipWidth(const DiscoverChip& chip, const QuorvelType& type) {
  const auto& s = kDiscoverParts;
  // Colour has no effect on the measured width, so an empty one will do. A 40.3 wide label with an
  // icon gives 16 + 40.3 + 12 + 4 = 72.3, rounded up to 73 so that the text is not cut by a
  // fraction of a pixel.
  double width = s.chipPad * 2 + textWidth(chip.label, discoverChipLabelStyle(type, QColor()));
  if (chip.icon != DiscoverSign::none) width += s.chipIcon + s.chipIconGap;
  return std::ceil(width);
}

void paintDiscoverChip(QPainter& painter, const QRectF& rect, const DiscoverChip& chip,
                       const QuorvelTokens& tokens, const QuorvelType& type) {
  const auto& s = kDiscoverParts;
  const DiscoverChipColours colours = discoverChipColours(tokens, chip.tone);
  paintBox(painter, rect, s.chipRadius, colours.fill, colours.border);
  double x = rect.left() + s.chipPad;
  if (const Icon icon = discoverSignIcon(chip.icon); !icon.isNull()) {
    paintIcon(painter, QRectF(x, rect.center().y() - s.chipIcon / 2, s.chipIcon, s.chipIcon), icon,
              s.chipIcon, colours.ink);
    x += s.chipIcon + s.chipIconGap;
  }
  // The label gets what is left between the icon and the right padding. The floor of 0 keeps the
  // width from going negative when a chip was capped to a very narrow row.
  paintText(painter, QRectF(x, rect.top(), std::max(0.0, rect.right() - s.chipPad - x), rect.height()),
            chip.label, discoverChipLabelStyle(type, colours.ink),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

QList<QRectF> discoverChipRects(const QList<DiscoverChip>& chips, double width, const QuorvelType& type) {
  const auto& s = kDiscoverParts;
  QList<QRectF> rects;
  double x = 0;
  double y = 0;
  for (const DiscoverChip& chip : chips) {
    // A chip wider than the whole row is capped to it. The x > 0 test below then keeps it from
    // wrapping when it is already first in its row, which would leave an empty row above it. In a
    // width of 200, chips of 90, 90 and 60 land at x 0 and 96, and the third, which would end at
    // 252, goes to x 0, y 30.
    const double w = std::min(width, discoverChipWidth(chip, type));
    if (x > 0 && x + w > width) {
      x = 0;
      y += s.chipHeight + s.chipGap;
    }
    rects.append(QRectF(x, y, w, s.chipHeight));
    x += w + s.chipGap;
  }
  return rects;
}

// The fixed parts add up to 10 + 7 + 6 + 10 = 33, plus the digits. Default tokens suffice because
// only the font matters for measuring.
double discoverPillWidth(qint64 score, const QuorvelType& type) {
  const auto& s = kDiscoverParts;
  return std::ceil(s.pillPadLeft + s.pillDot + s.pillDotGap +
                   textWidth(QString::number(score), discoverPillStyle(type, QuorvelTokens())) +
                   s.pillPadRight);
}

void paintDiscoverPill(QPainter& painter, const QRectF& rect, qint64 score, const QuorvelTokens& tokens,
                       const QuorvelType& type) {
  const auto& s = kDiscoverParts;
  // Half the height as radius gives fully round ends at whatever height the caller chose.
  paintBox(painter, rect, rect.height() / 2, tokens.fill, tokens.border);
  const QColor dot = discoverBandColour(tokens, discoverBand(score).tone);
  const QRectF dotRect(rect.left() + s.pillPadLeft, rect.center().y() - s.pillDot / 2, s.pillDot, s.pillDot);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dot);
  painter.drawEllipse(dotRect);
  painter.restore();
  const double x = dotRect.right() + s.pillDotGap;
  // The text box runs to the pill's right edge, through the right padding, so a small measuring
  // difference does not cut the digits.
  paintText(painter, QRectF(x, rect.top(), rect.right() - x, rect.height()), QString::number(score),
            discoverPillStyle(type, tokens),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

// Drawn clockwise on the screen from the bottom right corner: the notch at (12, 17), the left side
// up, a rounded corner to (7, 3), the top, and a rounded corner down to (19, 5), before closing.
// Qt measures arc angles counter-clockwise from three o'clock, hence the negative sweeps.
QPainterPath discoverBookmarkPath(double size) {
  QPainterPath path;
  path.moveTo(19, 21);
  path.lineTo(12, 17);
  path.lineTo(5, 21);
  path.lineTo(5, 5);
  path.arcTo(QRectF(5, 3, 4, 4), 180, -90);
  path.lineTo(17, 3);
  path.arcTo(QRectF(15, 3, 4, 4), 90, -90);
  path.closeSubpath();
  QTransform scale;
  scale.scale(size / 24, size / 24);
  return scale.map(path);
}

void paintDiscoverBookmark(QPainter& painter, const QPointF& topLeft, double size, const QColor& colour,
                           bool filled) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(topLeft);
  const QPainterPath path = discoverBookmarkPath(size);
  // The outline is stroked in both states, so switching between filled and empty does not change
  // the shape's size. The stroke is 2 grid units wide, 1.5 pixels at size 18, and the path stays
  // far enough inside the grid for it not to spill over.
  if (filled) painter.fillPath(path, colour);
  QPen pen(colour, 2 * size / 24);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  painter.strokePath(path, pen);
  painter.restore();
}

void paintDiscoverBar(QPainter& painter, const QRectF& rect, double fraction, const QuorvelTokens& tokens,
                      const QColor& track) {
  // A fraction of 0.25 on a 200 wide bar fills 50, and 1.4 fills just the track. At zero or below
  // the track alone is painted.
  const double clamped = std::clamp(fraction, 0.0, 1.0);
  const double radius = rect.height() / 2;
  paintBox(painter, rect, radius, track.isValid() ? track : tokens.border);
  if (clamped <= 0) return;
  paintBox(painter, QRectF(rect.left(), rect.top(), rect.width() * clamped, rect.height()), radius,
           tokens.accent);
}

// Square faces are as wide as they are high and ignore the label. The others take 16 on each side,
// the text, and the icon with its gap if there is one. The gap has to follow the same rule as in
// paintDiscoverButton: for a primary face 8 from a height of 48 and 6 below it.
double discoverButtonWidth(const DiscoverButtonLook& look, double height, const QuorvelType& type) {
  if (look.face == DiscoverButtonFace::square || look.face == DiscoverButtonFace::squareOutlined)
    return height;
  const auto& s = kDiscoverParts;
  const double gap = look.face == DiscoverButtonFace::primary
                         ? (height >= 48 ? s.buttonIconGapLarge : s.buttonIconGap)
                         : s.outlineIconGap;
  double width = 2 * 16 + textWidth(look.label, type.sans(look.fontSize, {.weight = 500}));
  if (!look.icon.isNull()) width += look.iconSize + gap;
  return std::ceil(width);
}

void paintDiscoverButton(QPainter& painter, const QRectF& rect, const DiscoverButtonLook& look,
                         const QuorvelTokens& tokens, const QuorvelType& type) {
  const auto& s = kDiscoverParts;
  painter.save();
  QColor ink = tokens.ink;
  QColor iconInk = tokens.inkSecondary;
  double gap = s.outlineIconGap;
  switch (look.face) {
    case DiscoverButtonFace::primary:
      // A disabled primary button ignores pressed, and its label and icon share one muted ink.
      if (look.enabled) {
        paintBox(painter, rect, s.buttonRadius, look.pressed ? tokens.accentHover : tokens.accent);
        ink = iconInk = tokens.onAccent;
      } else {
        paintBox(painter, rect, s.buttonRadius, tokens.fillStrong);
        ink = iconInk = tokens.inkMeta;
      }
      gap = rect.height() >= 48 ? s.buttonIconGapLarge : s.buttonIconGap;
      break;
    case DiscoverButtonFace::outline:
      // Multiplied into the current opacity, so a button inside an already faded part fades
      // further: 0.8 becomes 0.4. The restore at the end undoes it.
      if (!look.enabled) painter.setOpacity(painter.opacity() * s.disabledOutlineOpacity);
      paintBox(painter, rect, s.buttonRadius, look.pressed ? tokens.fillStrong : tokens.surface,
               tokens.borderStrong);
      break;
    case DiscoverButtonFace::squareOutlined:
      paintBox(painter, rect, s.buttonRadius, look.pressed ? tokens.fillStrong : tokens.surface,
               tokens.border);
      break;
    case DiscoverButtonFace::square:
      // Without a press the plain square has no background, so whatever lies beneath shows
      // through.
      if (look.pressed) paintBox(painter, rect, s.buttonRadius, tokens.fillStrong);
      iconInk = tokens.inkMeta;
      break;
  }
  if (look.face == DiscoverButtonFace::square || look.face == DiscoverButtonFace::squareOutlined) {
    if (!look.icon.isNull()) {
      paintIcon(painter,
                QRectF(rect.center().x() - look.iconSize / 2, rect.center().y() - look.iconSize / 2,
                       look.iconSize, look.iconSize),
                look.icon, look.iconSize, iconInk);
    }
    // This early exit needs its own restore to match the save at the top.
    painter.restore();
    return;
  }
  const QuorvelTextStyle label = type.sans(look.fontSize, {.colour = ink, .height = 1.0, .weight = 500});
  const double textW = textWidth(look.label, label);
  const double contentW = textW + (look.icon.isNull() ? 0 : look.iconSize + gap);
  // Icon and label are centred as one group. In a button narrower than its content the group
  // starts 8 from the left edge instead, and the label's box shrinks to end 8 from the right.
  double x = std::max(rect.left() + 8, rect.center().x() - contentW / 2);
  if (!look.icon.isNull()) {
    paintIcon(painter, QRectF(x, rect.center().y() - look.iconSize / 2, look.iconSize, look.iconSize),
              look.icon, look.iconSize, iconInk);
    x += look.iconSize + gap;
  }
  paintText(painter, QRectF(x, rect.top(), std::max(0.0, rect.right() - 8 - x), rect.height()), look.label,
            label, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  painter.restore();
}

}  // namespace quorvel::mobile
