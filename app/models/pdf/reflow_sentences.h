#pragma once

// Cutting a paragraph's text into sentences: a stop, question mark,
// exclamation mark or ellipsis ends a sentence when a space and a capital, a
// digit or an opening quote follow, except after the usual abbreviations
// ("Fig.", "et al.") and initials ("J.", "U.S."). Pure.

#include <QList>
#include <QString>

namespace quorvel {

struct SentenceRange {
  qsizetype start = 0;
  qsizetype end = 0;
  friend bool operator==(const SentenceRange&, const SentenceRange&) = default;
};

// In order; no range starts or ends with a space, and a text of spaces gives
// none.
QList<SentenceRange> splitSentences(const QString& text);
// Whether the terminator at `i` ends a sentence.
bool endsSentence(const QString& text, qsizetype i);

// One UTF-16 unit whose lower- and upper-case forms differ.
bool isCasedLetter(char16_t c);
bool isLowerLetter(char16_t c);

}  // namespace quorvel
