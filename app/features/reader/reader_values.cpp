/*
 * Reads a cited passage from JSON, holds the fixed pens and inks, and normalises tags and
 * quotations. The pen and ink tables are function-local statics, built on first use, so references
 * into them stay valid while the program runs.
 */
#include "features/reader/reader_values.h"

#include <QRegularExpression>

#include "models/pdf/text_anchor.h"
#include "models/wire/annotations_wire.h"

namespace quorvel {

ReaderPassage ReaderPassage::fromJson(const Json& json) {
  const ReaderPassageWire wire(shareJson(json));
  ReaderPassage passage;
  // The id is read as text first, then as a number through a second wire type; with neither it
  // stays empty.
  if (const auto text = wire.id()) {
    passage._id = *text;
  } else if (const auto number = ReaderPassageNumberWire(wire.shared()).id()) {
    passage._id = QString::number(*number);
  }
  passage._page = wire.page().value_or(1);
  passage._text = wire.text().value_or(QString());
  return passage;
}

ReaderPassage ReaderPassage::withRects(QList<Json> rects) const {
  ReaderPassage copy = *this;
  copy._rects = std::move(rects);
  return copy;
}

quint32 InkColour::colour() const {
  bool ok = false;
  const quint32 rgb = hex.mid(1, 6).toUInt(&ok, 16);
  // Digits that don't parse give opaque black.
  return 0xFF000000u | (ok ? rgb : 0u);
}

const QList<PenWidth>& penWidths() {
  static const QList<PenWidth> widths = {{"Fine", 1, 1.0}, {"Medium", 2, 2.0}, {"Broad", 3, 4.0}};
  return widths;
}

const QList<InkColour>& inkColours() {
  static const QList<InkColour> colours = {
      {"#9B2C2C", "Red pen"}, {"#2F6B4F", "Green pen"}, {"#2D3748", "Graphite pen"}};
  return colours;
}

const PenWidth& penWidthFor(int key) {
  for (const PenWidth& pen : penWidths()) {
    if (pen.key == key) return pen;
  }
  // Index 1 is Medium, so the order of the table matters here.
  return penWidths()[1];
}

std::optional<InkColour> penInkFor(const QString& hex) {
  // Only the input is raised to upper case, so the hex values in the table must be written in
  // upper case.
  const QString upper = hex.toUpper();
  for (const InkColour& ink : inkColours()) {
    if (ink.hex == upper) return ink;
  }
  return std::nullopt;
}

QString normaliseMarkTag(const QString& text) {
  static const QRegularExpression other(QStringLiteral("[^\\p{L}\\p{M}\\p{N}_-]+"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  // Cleaning comes first so that a "#" after leading blanks is at the front when it is tested. "
  // Key   claim! " ends as "key-claim-": the final "!" also becomes a hyphen.
  QString tag = cleanText(text);
  if (tag.startsWith(u'#')) tag.remove(0, 1);
  tag = tag.toLower();
  tag.replace(other, QStringLiteral("-"));
  return tag;
}

QString draftQuoteOf(const QString& text, qint64 page, qint64 paperId) {
  return QStringLiteral("\u201C%1\u201D (p. %2) [@paper:%3]").arg(cleanText(text)).arg(page).arg(paperId);
}

}  // namespace quorvel
