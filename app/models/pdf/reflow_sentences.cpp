/*
 * Cuts text into sentence ranges without copying it. splitSentences walks the text and asks
 * endsSentence about each terminator; that decision looks at what follows and, for a full stop,
 * also at the word before it. Closing quotation marks and brackets stay with the sentence they
 * end, and white space between sentences belongs to no range.
 */
#include "models/pdf/reflow_sentences.h"

#include <array>

#include "models/pdf/page_reflow.h"

namespace quorvel {

namespace {

bool isClosing(char16_t c) {
  switch (c) {
    case u'"':
    case u'\'':
    case 0x201D:
    case 0x2019:
    case u')':
    case u']':
    case 0x00BB:
      return true;
    default:
      return false;
  }
}

// Straight quotation marks are in both this set and the closing one, as the character alone
// doesn't tell its side; endsSentence tells them apart by the white space between.
bool isOpening(char16_t c) {
  switch (c) {
    case u'"':
    case u'\'':
    case 0x201C:
    case 0x2018:
    case u'(':
    case u'[':
    case 0x00AB:
      return true;
    default:
      return false;
  }
}

bool isTerminator(char16_t c) { return c == u'.' || c == u'?' || c == u'!' || c == 0x2026; }

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Tried in this order; each compared with case.
const std::array<QStringView, 24> kAbbreviations = {u"et al.", u"e.g.",  u"i.e.", u"cf.",   u"Cf.",  u"vs.",
                                                    u"Fig.",   u"Figs.", u"fig.", u"figs.", u"Eq.",  u"Eqs.",
                                                    u"eq.",    u"eqs.",  u"Sec.", u"Secs.", u"sec.", u"Tab.",
                                                    u"Ref.",   u"Refs.", u"Dr.",  u"Prof.", u"No.",  u"pp."};

}  // namespace

// False for digits, punctuation and letters of scripts without case, whose two forms are equal.
bool isCasedLetter(char16_t c) {
  const QChar ch(c);
  return ch.toLower() != ch.toUpper();
}

bool isLowerLetter(char16_t c) {
  const QChar ch(c);
  return ch.toLower() == ch && ch.toUpper() != ch;
}

// Expects a terminator at i and doesn't check for one; splitSentences tests that first.
bool endsSentence(const QString& text, qsizetype i) {
  const qsizetype n = text.size();
  if (i < 0 || i >= n) return false;
  const char16_t c = text[i].unicode();
  // Of a run of stops such as "..." only the last can end the sentence.
  if (c == u'.' && i + 1 < n && text[i + 1] == u'.') return false;
  qsizetype j = i + 1;
  while (j < n && isClosing(text[j].unicode())) ++j;
  // At the end of the text even an abbreviation closes the sentence, as this returns before the
  // list is consulted.
  if (j == n) return true;
  // Without white space the mark sits inside a token, as in "3.14".
  if (!isReflowSpace(text[j].unicode())) return false;
  while (j < n && isReflowSpace(text[j].unicode())) ++j;
  if (j == n) return true;
  const char16_t next = text[j].unicode();
  if (!isOpening(next) && !isDigit(next) && !(isCasedLetter(next) && !isLowerLetter(next))) return false;
  if (c != u'.') return true;

  const QStringView before = QStringView(text).first(i + 1);
  for (const QStringView abbreviation : kAbbreviations) {
    if (!before.endsWith(abbreviation)) continue;
    const qsizetype start = before.size() - abbreviation.size();
    if (start == 0) return false;
    // "(Fig. 2" has a bracket before the entry, so it is an abbreviation; in "parsec." the entry
    // "sec." follows a letter and is only a word's tail.
    if (!isCasedLetter(text[start - 1].unicode())) return false;
    // Only the tail of a longer word: the next entry may still match.
  }
  if (i == 0) return true;
  const char16_t p = text[i - 1].unicode();
  if (!isCasedLetter(p) || isLowerLetter(p)) return true;
  // An upper-case letter before the stop: an initial ("J.", "U.S.") unless
  // it ends a longer word ("DNA.").
  if (i == 1) return false;
  const char16_t pp = text[i - 2].unicode();
  // "U.S. Army" has a stop two places back and "by J. Smith" a space, so neither splits; "DNA.
  // The" has "N" there and does.
  return !(isReflowSpace(pp) || isOpening(pp) || pp == u'.');
}

QList<SentenceRange> splitSentences(const QString& text) {
  QList<SentenceRange> ranges;
  const qsizetype n = text.size();
  qsizetype a = 0;
  while (a < n && isReflowSpace(text[a].unicode())) ++a;
  qsizetype j = a;
  while (j < n) {
    if (isTerminator(text[j].unicode()) && endsSentence(text, j)) {
      qsizetype k = j + 1;
      while (k < n && isClosing(text[k].unicode())) ++k;
      // For 'Hi. "Go!" No' the ranges are 0 to 3, 4 to 9 and, from the code after the loop, 10 to
      // 12.
      ranges.append({a, k});
      while (k < n && isReflowSpace(text[k].unicode())) ++k;
      a = k;
      j = k;
      continue;
    }
    ++j;
  }
  qsizetype e = n;
  while (e > a && isReflowSpace(text[e - 1].unicode())) --e;
  // Text left without a final terminator still becomes a range; empty or blank text gives none.
  if (e > a) ranges.append({a, e});
  return ranges;
}

}  // namespace quorvel
