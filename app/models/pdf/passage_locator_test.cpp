/*
 * Exercises squeezing, term search and both passage searches on small literal pages, checking
 * mostly the page text under each returned range rather than raw indices. The limits are tested on
 * both sides: 11 and 12 letters, 512 and 513 lines, 5,000 and 5,001 letters. Where line matching
 * has to give up, the passages are chosen so that the one-piece fallback has a different number of
 * ranges, which shows the path that was taken.
 */
#include "models/pdf/passage_locator.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

QString rangeText(const QString& page, const TextRange& range) {
  return page.mid(range.start, range.end - range.start);
}

TEST(PassageLocator, SqueezeKeepsLowerCasedLettersAndDigitsWithTheirOrigin) {
  // The emoji takes units 6 and 7, which is why x maps to 8.
  const SqueezedText squeezed = squeezeText(QStringLiteral("A-b 3\u00C9\U0001F600x"));
  EXPECT_EQ(squeezed.text, u"ab3\u00E9x");
  EXPECT_EQ(squeezed.map, (QList<qsizetype>{0, 2, 4, 5, 8})) << "the emoji's halves drop out";
}

TEST(PassageLocator, FindsAPassageAcrossCaseHyphensAndLines) {
  const QString page = QStringLiteral("We train deep\nlearning models as shown in Fig. 2, and more.");
  // The comma after "models" is missing on the page and the hyphen is a line break there; neither
  // survives squeezing, so the whole passage still matches.
  const auto range = locatePassage(page, QStringLiteral("Deep-learning models, as shown"));
  ASSERT_TRUE(range);
  EXPECT_EQ(rangeText(page, *range), u"deep\nlearning models as shown");
}

TEST(PassageLocator, PassageLengthThresholds) {
  const QString page = QStringLiteral("abcdefghijkl and more text");
  EXPECT_FALSE(locatePassage(page, QStringLiteral("abcdefghijk"))) << "11 letters";
  EXPECT_TRUE(locatePassage(page, QStringLiteral("abcdefghijkl"))) << "12 letters";
  EXPECT_TRUE(locatePassageRanges(page, QStringLiteral("abcdefghijk")).isEmpty());
}

TEST(PassageLocator, WholeMatchTakesTheSurroundingPunctuation) {
  // In the last case the page has a semicolon where the passage has a full stop, so the range ends
  // at the word.
  const struct {
    const char* page;
    const char* passage;
    const char* found;
  } cases[] = {
      {"He said \"attention is what you need.\" Then", "\"Attention is what you need.\"",
       "\"attention is what you need.\""},
      {"see (attention is what you need) here", "(attention is what you need)",
       "(attention is what you need)"},
      {"He said attention is what you need; Then", "attention is what you need.",
       "attention is what you need"},
  };
  for (const auto& c : cases) {
    const QString page = QString::fromUtf8(c.page);
    const auto range = locatePassage(page, QString::fromUtf8(c.passage));
    ASSERT_TRUE(range) << c.passage;
    EXPECT_EQ(rangeText(page, *range), QString::fromUtf8(c.found));
  }
}

TEST(PassageLocator, FallsBackToTheLongestFoundPrefixAndTheFirstOccurrence) {
  QString words;
  for (int i = 0; i < 20; ++i) words += QStringLiteral("word%1 ").arg(i, 2, 10, QLatin1Char('0'));  // 6 each
  const QString page = QStringLiteral("x ") + words + QStringLiteral("end of page");
  // The tail adds 19 letters to the 120 of the words. The 80-letter prefix covers thirteen words
  // and the first two letters of the fourteenth, so a range may end inside a word.
  const auto range = locatePassage(page, words + QStringLiteral("but not this tail at all"));
  ASSERT_TRUE(range);
  // Neither the whole passage (139 letters and digits) nor its first 160 (the
  // same 139) is on the page; its first 80 are.
  EXPECT_EQ(squeezeText(rangeText(page, *range)).text.size(), 80);
  EXPECT_EQ(range->start, 2);

  // The phrase also occurs in the second half; index 4 is the first copy.
  const QString twice = QStringLiteral("one copy of the sentence here and one copy of the sentence here");
  const auto first = locatePassage(twice, QStringLiteral("copy of the sentence here"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->start, 4);
}

TEST(PassageLocator, LinesInTheOtherOrderAreFoundOneByOne) {
  // Neither the 45 letters of the passage nor its first 40 or 24 run on without a break here, so
  // both ranges must come from line matching. "Header" is too short to be tried.
  const QString page =
      QStringLiteral("the second line of the quote.\nHeader\n\"The first line of the quote,\n");
  const QString passage = QStringLiteral("\"The first line of the quote, the second line of the quote.\"");
  const QList<TextRange> ranges = locatePassageRanges(page, passage);
  ASSERT_EQ(ranges.size(), 2);
  // Page order puts the passage's second half first. Each range keeps the punctuation that its
  // line shares with the passage.
  EXPECT_EQ(rangeText(page, ranges[0]), u"the second line of the quote.");
  EXPECT_EQ(rangeText(page, ranges[1]), u"\"The first line of the quote,");
}

TEST(PassageLocator, LineMatchingFallsBackWhereItCannotDecide) {
  // Two equal lines fit at the same place: ambiguous.
  const QString equal = QStringLiteral("alpha beta gamma\nalpha beta gamma\nother\n");
  // The passage has 19 letters, fewer than the shortest fixed prefix, so the fallback tries only
  // the whole and finds nothing.
  EXPECT_TRUE(locatePassageRanges(equal, QStringLiteral("alpha beta gamma delta")).isEmpty());
  // One line covers the whole passage: the one-piece answer.
  const QString single = QStringLiteral("intro\nalpha beta gamma delta\n");
  const auto one = locatePassageRanges(single, QStringLiteral("alpha beta gamma delta"));
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(rangeText(single, one[0]), u"alpha beta gamma delta");
}

TEST(PassageLocator, LineMatchingCaps) {
  // The two halves have 18 and 19 letters. The 24-letter prefix would need "second" right after
  // the first half, which no page here has, so falling back shows as an empty list.
  const QString passage = QStringLiteral("first line words here second line words here");
  QString page = QStringLiteral("second line words here\nfirst line words here\n");
  EXPECT_EQ(locatePassageRanges(page, passage).size(), 2);
  QString crowded = page;
  // With six letters each, these lines count towards the limit but can't match. The two real lines
  // and 510 of them make 512.
  for (int i = 0; i < 510; ++i) crowded += QStringLiteral("filler\n");
  EXPECT_EQ(locatePassageRanges(crowded, passage).size(), 2) << "512 lines";
  crowded += QStringLiteral("filler\n");
  EXPECT_TRUE(locatePassageRanges(crowded, passage).isEmpty()) << "513 lines";

  // One letter over the limit. The 160-letter prefix is all "a" and lies within one page line, so
  // the fallback yields exactly one range.
  const QString longLine = QString(2500, u'a') + QStringLiteral(" ") + QString(2501, u'b');
  const QString longPage =
      QString(2501, u'b') + QStringLiteral("\n") + QString(2500, u'a') + QStringLiteral("\n");
  // Only the first 160 letters are found as one piece: no line matching.
  EXPECT_EQ(locatePassageRanges(longPage, longLine).size(), 1) << "5,001 letters";
  // At exactly 5,000 letters line matching still runs, and two ranges prove it, as the fallback
  // holds at most one.
  const QString fits = QString(2500, u'a') + QStringLiteral(" ") + QString(2500, u'b');
  const QString fitsPage =
      QString(2500, u'b') + QStringLiteral("\n") + QString(2500, u'a') + QStringLiteral("\n");
  EXPECT_EQ(locatePassageRanges(fitsPage, fits).size(), 2) << "5,000 letters";
}

TEST(PassageLocator, TermsMatchAcrossSpacesOnceEach) {
  const QString page = QStringLiteral("A dataset, a data-set and a data set.");
  // The first two terms squeeze to the same text and would give six ranges without the duplicate
  // check; the empty third term is skipped.
  const QList<TextRange> ranges =
      locateTerms(page, {QStringLiteral("data set"), QStringLiteral("DATASET"), {}});
  ASSERT_EQ(ranges.size(), 3);
  EXPECT_EQ(rangeText(page, ranges[0]), u"dataset");
  EXPECT_EQ(rangeText(page, ranges[1]), u"data-set");
  EXPECT_EQ(rangeText(page, ranges[2]), u"data set");
  // A second hit at index 1 would overlap the first, so it isn't reported.
  EXPECT_EQ(locateTerms(QStringLiteral("aaa"), {QStringLiteral("aa")}).size(), 1);
}

}  // namespace
}  // namespace quorvel
