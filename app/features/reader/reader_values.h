#pragma once

// The plain values of the reader: its tools and list filters, the cited
// passage it was opened at, the note being composed, the authors of a paper's
// marks, the ink pens and the normal form of a mark tag. Pure.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

enum class ReaderTool { select, highlight, underline, strike, note, pen, arrow, ellipse, area, eraser };

// In the order the filter counts are listed.
enum class MarkFilter { all, mine, notes, drawings, shared, privateOnly };
inline constexpr MarkFilter kMarkFilters[] = {MarkFilter::all,    MarkFilter::mine,
                                              MarkFilter::notes,  MarkFilter::drawings,
                                              MarkFilter::shared, MarkFilter::privateOnly};

// The cited passage a link opened the reader at; `rects` once located.
class ReaderPassage {
 public:
  // "id" (a number as its digits), "page" (truncated, 1 when absent) and
  // "text" ("" when absent).
  static ReaderPassage fromJson(const Json& json);

  [[nodiscard]] const QString& id() const { return _id; }
  [[nodiscard]] qint64 page() const { return _page; }
  [[nodiscard]] const QString& text() const { return _text; }
  // None while the passage has not been located.
  [[nodiscard]] const std::optional<QList<Json>>& rects() const { return _rects; }
  // Located and not found.
  [[nodiscard]] bool missed() const { return _rects && _rects->isEmpty(); }
  [[nodiscard]] ReaderPassage withRects(QList<Json> rects) const;

 private:
  QString _id;
  qint64 _page = 1;
  QString _text;
  std::optional<QList<Json>> _rects;
};

// The note being composed: anchored to a selection (rects and quote), placed
// at a point, or on the page as a whole.
struct PendingNote {
  qint64 page = 1;
  QList<Json> rects;
  std::optional<Json> point;
  std::optional<QString> quote;
  QString prefix;
  QString suffix;
};

struct MarkAuthor {
  QString id;
  QString name;
  qint64 count = 0;
  friend bool operator==(const MarkAuthor&, const MarkAuthor&) = default;
};

struct PenWidth {
  QString label;
  int key = 2;
  double width = 2.0;
};

struct InkColour {
  QString hex;
  QString label;
  // Opaque 0xAARRGGBB, from the six digits after "#".
  [[nodiscard]] quint32 colour() const;
};

// Fine 1.0, Medium 2.0, Broad 4.0.
const QList<PenWidth>& penWidths();
// Red, green and graphite pens.
const QList<InkColour>& inkColours();
// The pen of the key, else Medium.
const PenWidth& penWidthFor(int key);
// The pen whose hex matches in any case; none for any other colour.
std::optional<InkColour> penInkFor(const QString& hex);

// A tag as it is stored: cleaned, one leading "#" dropped, lower case, every
// run of characters that are neither letters, digits, "_" nor "-" made one
// "-". Letters of every script are kept, so "Über" stays "über" and tags in
// different scripts stay distinct.
QString normaliseMarkTag(const QString& text);

// "“text” (p. 4) [@paper:17]", the text cleaned.
QString draftQuoteOf(const QString& text, qint64 page, qint64 paperId);

}  // namespace quorvel
