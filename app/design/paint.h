#pragma once

// Painting helpers the kit shares: rounded boxes with per-corner radii,
// blurred box shadows (cached), and text laid out in a QuorvelTextStyle with
// its line height, wrapping, line limit and ellipsis.

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "design/quorvel_shadow.h"
#include "design/quorvel_type.h"

class QPainter;

namespace quorvel {

struct Radii {
  double topLeft = 0;
  double topRight = 0;
  double bottomRight = 0;
  double bottomLeft = 0;

  static Radii all(double r) { return {r, r, r, r}; }
  [[nodiscard]] Radii grown(double by) const;
  friend bool operator==(const Radii&, const Radii&) = default;
};

QPainterPath roundedPath(const QRectF& rect, const Radii& radii);
inline QPainterPath roundedPath(const QRectF& rect, double radius) {
  return roundedPath(rect, Radii::all(radius));
}

// Fills the rounded box and strokes its border inside the edge (no border
// when the colour is invalid or transparent).
void paintBox(QPainter& painter, const QRectF& rect, const Radii& radii, const QColor& fill,
              const QColor& border = QColor(), double borderWidth = 1);
inline void paintBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                     const QColor& border = QColor(), double borderWidth = 1) {
  paintBox(painter, rect, Radii::all(radius), fill, border, borderWidth);
}

// Paints each shadow of the list under a box of that shape.
void paintShadows(QPainter& painter, const QRectF& rect, const Radii& radii, const QuorvelShadows& shadows);
// The space a shadow list needs around its box on each side.
double shadowExtent(const QuorvelShadows& shadows);

struct TextOptions {
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
  int maxLines = 0;  // 0: as many as the text needs
  bool wrap = true;  // false: one line
};

// The size the text takes at most `maxWidth` wide (its own width when it
// needs less).
QSizeF measureText(const QString& text, const QuorvelTextStyle& style, double maxWidth,
                   const TextOptions& options = {});
// The width of the text on one line.
double textWidth(const QString& text, const QuorvelTextStyle& style);
// Paints the text in the rectangle: lines wrap at its width, the last allowed
// line ends in "…" when text is left over, and the block is aligned as asked.
void paintText(QPainter& painter, const QRectF& rect, const QString& text, const QuorvelTextStyle& style,
               const TextOptions& options = {});
// Whether the text would end in an ellipsis at that width.
bool textElides(const QString& text, const QuorvelTextStyle& style, double width,
                const TextOptions& options = {});
// The four above keep what they lay out on the GUI thread for the next call
// with the same text, font, resolution, width and options (textWidth: text,
// font and resolution); this drops them all (a change of the fonts available
// does so by itself).
void clearLaidOutText();

}  // namespace quorvel
