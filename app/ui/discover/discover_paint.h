#pragma once

// How the phone and tablet Discover screens draw their small parts: the
// capitalised label, chips, the match pill, the bookmark, the thin bar and the
// button faces. One painter for each, used by the card delegate of the list
// and by the widgets of the detail and the sheets, so both draw alike.

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include "design/icons.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "features/discover/discover_format.h"

class QPainter;

namespace quorvel::mobile {

// Sizes of the small parts, in logical pixels.
struct DiscoverPartsStyle {
  double chipHeight = 24;
  double chipRadius = 12;
  double chipPad = 8;
  double chipIcon = 12;
  double chipIconGap = 4;
  double chipFont = 12;
  double chipGap = 6;
  double pillHeight = 26;
  double pillDot = 7;
  double pillPadLeft = 10;
  double pillDotGap = 6;
  double pillPadRight = 10;
  double pillFont = 12;
  double labelFont = 10;
  double labelSpacing = 0.08;  // ems
  double barHeight = 4;
  double buttonRadius = 10;
  double buttonIconGapLarge = 8;  // from a height of 48
  double buttonIconGap = 6;
  double buttonFont = 15;
  double buttonIcon = 18;
  double outlineIconGap = 6;
  double disabledOutlineOpacity = 0.5;
};
inline constexpr DiscoverPartsStyle kDiscoverParts;

struct DiscoverChipColours {
  QColor fill;
  QColor border;
  QColor ink;
};
DiscoverChipColours discoverChipColours(const QuorvelTokens& tokens, DiscoverChipTone tone);
// The pill's dot by band: success, secondary, muted, faint.
QColor discoverBandColour(const QuorvelTokens& tokens, DiscoverBandTone tone);
// Halfway between the surface and the sunken fill: a pressed card.
QColor discoverPressedCard(const QuorvelTokens& tokens);
Icon discoverSignIcon(DiscoverSign sign);
// One icon per seed kind, and the brief's for any other.
Icon discoverSeedIcon(const QString& kind);

QuorvelTextStyle discoverLabelStyle(const QuorvelType& type, const QColor& colour);
void paintDiscoverLabel(QPainter& painter, const QRectF& rect, const QString& text, const QuorvelType& type,
                        const QColor& colour);

double discoverChipWidth(const DiscoverChip& chip, const QuorvelType& type);
void paintDiscoverChip(QPainter& painter, const QRectF& rect, const DiscoverChip& chip,
                       const QuorvelTokens& tokens, const QuorvelType& type);
// The chips laid out in rows that wrap at the width, 6 apart; the rectangles
// are relative to the top left of the block.
QList<QRectF> discoverChipRects(const QList<DiscoverChip>& chips, double width, const QuorvelType& type);

double discoverPillWidth(qint64 score, const QuorvelType& type);
void paintDiscoverPill(QPainter& painter, const QRectF& rect, qint64 score, const QuorvelTokens& tokens,
                       const QuorvelType& type);

// The bookmark on its 24-unit grid, scaled to `size`.
QPainterPath discoverBookmarkPath(double size);
void paintDiscoverBookmark(QPainter& painter, const QPointF& topLeft, double size, const QColor& colour,
                           bool filled);

// The fraction is clamped to 0..1; an invalid track colour takes the border's.
void paintDiscoverBar(QPainter& painter, const QRectF& rect, double fraction, const QuorvelTokens& tokens,
                      const QColor& track = QColor());

enum class DiscoverButtonFace { primary, outline, square, squareOutlined };
struct DiscoverButtonLook {
  DiscoverButtonFace face = DiscoverButtonFace::primary;
  QString label;  // none for square buttons
  Icon icon;
  bool enabled = true;
  bool pressed = false;
  double iconSize = 18;
  double fontSize = 15;
};
double discoverButtonWidth(const DiscoverButtonLook& look, double height, const QuorvelType& type);
void paintDiscoverButton(QPainter& painter, const QRectF& rect, const DiscoverButtonLook& look,
                         const QuorvelTokens& tokens, const QuorvelType& type);

}  // namespace quorvel::mobile
