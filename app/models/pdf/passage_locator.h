#pragma once

// Finds cited passages and search terms in a page's text although the two
// rarely agree character for character (case, punctuation, white space,
// hyphenation, line order): both sides are compared squeezed to their lower-case
// letters and digits, and the ranges mapped back to the page text.

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Indices into a text in UTF-16 units, end exclusive.
struct TextRange {
  qsizetype start = 0;
  qsizetype end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A text reduced to its lower-cased letters and digits, with the index of the
// unit each squeezed unit came from.
struct SqueezedText {
  QString text;
  QList<qsizetype> map;
};

SqueezedText squeezeText(const QString& text);

// Every non-overlapping occurrence of each term, each range once, by start.
QList<TextRange> locateTerms(const QString& pageText, const QList<QString>& terms);
// The passage as one piece, or its longest found prefix of 160, 80, 40 or 24
// letters and digits; never a passage of fewer than 12.
std::optional<TextRange> locatePassage(const QString& pageText, const QString& passage);
// The passage line by line when its lines come out of the engine in another
// order, else the one-piece answer.
QList<TextRange> locatePassageRanges(const QString& pageText, const QString& passage);

}  // namespace quorvel
