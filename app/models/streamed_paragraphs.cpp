/*
 * Splits growing text into paragraphs, resuming after the last blank line when the new text
 * extends the old.
 */
#include "models/streamed_paragraphs.h"

#include <QRegularExpression>

namespace quorvel {

const QStringList& StreamedParagraphs::read(const QString& text) {
  static const QRegularExpression breaks(QStringLiteral(R"(\n\s*\n)"));
  qsizetype from = 0;
  if (!_text.isEmpty() && text.startsWith(_text)) {
    from = _stableEnd;
    // The paragraph after the last break may have grown, so it is dropped here and read again.
    _paragraphs.resize(_stableCount);
    _kept = _stableCount;
  } else {
    _paragraphs.clear();
    _stableEnd = 0;
    _stableCount = 0;
    _kept = 0;
  }
  const QString tail = text.mid(from);
  qsizetype at = 0;
  for (auto it = breaks.globalMatch(tail); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const QString piece = tail.mid(at, match.capturedStart() - at).trimmed();
    if (!piece.isEmpty()) _paragraphs << piece;
    at = match.capturedEnd();
  }
  // Without a new break the marks stay. "A\n\nB" sets the end to 3 and the count to 1.
  if (at > 0) {
    _stableEnd = from + at;
    _stableCount = _paragraphs.size();
  }
  const QString last = tail.mid(at).trimmed();
  if (!last.isEmpty()) _paragraphs << last;
  _text = text;
  return _paragraphs;
}

}  // namespace quorvel
