#pragma once

// Text marks anchored to the words they cover: merged line boxes, the quoted
// text and a little cleaned context either side so the quote can be found
// again. Built from a page's text with one display rectangle per UTF-16 unit.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include "models/pdf/page_geometry.h"

namespace quorvel {

// The text of one page with one display rectangle per UTF-16 unit, on the page
// as drawn at pageSize (already turned by the rotation, origin top-left).
// Where text and rects differ in length only the shorter count takes part.
struct PageGlyphs {
  qint64 page = 1;
  QString text;
  QList<QRectF> rects;
  QSizeF pageSize;
  int rotation = 0;

  [[nodiscard]] qsizetype usableCount() const { return std::min<qsizetype>(text.size(), rects.size()); }
  // The same glyphs for the page drawn at another size.
  [[nodiscard]] PageGlyphs scaledTo(QSizeF size) const;
};

struct TextMark {
  qint64 page = 1;
  QList<PageRect> rects;
  // The characters exactly as the page has them, line feeds and hyphens kept.
  QString text;
  QString prefix;
  QString suffix;

  [[nodiscard]] QString quote() const;
  [[nodiscard]] bool isEmpty() const;
  friend bool operator==(const TextMark&, const TextMark&) = default;
};

// Joins words broken at a line end, folds white space runs to one space, trims.
QString cleanText(const QString& text);
// The cleaned text, at most 5,000 units.
QString quoteOf(const QString& text);
// White space as the text rules count it (the JavaScript \s class).
bool isTextSpace(char16_t c);

TextMark markForRange(const PageGlyphs& glyphs, qsizetype start, qsizetype end);
// The character under or nearest to a display point, line first; none farther
// than 40 pixels in the page's own frame.
std::optional<qsizetype> nearestChar(const PageGlyphs& glyphs, QPointF point);
// Both end characters included, in either drag direction.
std::optional<TextMark> markBetween(const PageGlyphs& glyphs, QPointF from, QPointF to);
// Marks of the first mark's page joined; other pages are left out.
std::optional<TextMark> combineTextMarks(const QList<TextMark>& marks);

}  // namespace quorvel
