/*
 * Checks the splitting of answers by comparing whole segment lists, so order, kind, text and
 * number are tested together. Small builders make the expected segments, and PrintTo makes a
 * failed comparison readable. Inputs that only resemble markers must come back as one unbroken
 * text segment.
 */
#include "models/answer_paragraphs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {

// Found by GoogleTest through the segment's namespace.
void PrintTo(const AnswerSegment& segment, std::ostream* os) {
  switch (segment.kind) {
    case AnswerSegment::Kind::text:
      *os << "text(\"" << segment.text.toStdString() << "\")";
      break;
    case AnswerSegment::Kind::citation:
      *os << "cite(" << segment.number << ")";
      break;
    case AnswerSegment::Kind::noSource:
      *os << "noSource";
      break;
  }
}

namespace {

using ::testing::ElementsAre;
using Kind = AnswerSegment::Kind;

AnswerSegment text(const char* value) { return {Kind::text, QString::fromUtf8(value), 0}; }
AnswerSegment cite(qint64 number) { return {Kind::citation, {}, number}; }
AnswerSegment noSource() { return {Kind::noSource, {}, 0}; }

TEST(AnswerParagraphs, SplitsAtBlankLinesAndTrimsParagraphs) {
  // The first break takes in "\n \t\n\n" as a whole. With "\r\n\r\n" the match starts at the first
  // "\n", so the "\r" before it stays on "Second." until trimming removes it.
  const auto paragraphs =
      answerParagraphs(QStringLiteral("  First line\nsame paragraph.\n \t\n\nSecond.  \r\n\r\nThird"));
  // ASSERT stops the test on a wrong size, before the indexing below could go out of range.
  ASSERT_EQ(paragraphs.size(), 3);
  EXPECT_THAT(paragraphs[0], ElementsAre(text("First line\nsame paragraph.")));
  EXPECT_THAT(paragraphs[1], ElementsAre(text("Second.")));
  EXPECT_THAT(paragraphs[2], ElementsAre(text("Third")));
}

TEST(AnswerParagraphs, DropsEmptyPiecesAndEmptyText) {
  EXPECT_TRUE(answerParagraphs(QString()).isEmpty());
  // A single break matches this whole text and leaves an empty piece on either side; both are
  // dropped.
  EXPECT_TRUE(answerParagraphs(QStringLiteral("\n\n  \n\n")).isEmpty());
}

TEST(AnswerParagraphs, CutsMarkersLeftToRightKeepingTextUnchanged) {
  const auto paragraphs =
      answerParagraphs(QStringLiteral("Models  overfit [1][12] on small data [No source]. See [3]"));
  ASSERT_EQ(paragraphs.size(), 1);
  // No empty text segment may appear between the adjacent markers [1] and [12], and the double
  // space in "Models  overfit" must survive.
  EXPECT_THAT(paragraphs[0], ElementsAre(text("Models  overfit "), cite(1), cite(12), text(" on small data "),
                                         noSource(), text(". See "), cite(3)));
}

TEST(AnswerParagraphs, LeavesNearMissesAsText) {
  // Not markers: no digits, a sign, spaces, other words, a lower-case variant.
  const auto paragraphs = answerParagraphs(QStringLiteral("[] [-1] [ 2 ] [a1] [no source] [No Source]"));
  ASSERT_EQ(paragraphs.size(), 1);
  EXPECT_THAT(paragraphs[0], ElementsAre(text("[] [-1] [ 2 ] [a1] [no source] [No Source]")));
}

TEST(AnswerParagraphs, KeepsANumberTooLargeToCarryAsText) {
  // The number has 20 digits, while the largest 64-bit signed value, 9223372036854775807, has 19.
  const auto paragraphs = answerParagraphs(QStringLiteral("Huge [99999999999999999999] then [7]"));
  ASSERT_EQ(paragraphs.size(), 1);
  EXPECT_THAT(paragraphs[0], ElementsAre(text("Huge [99999999999999999999] then "), cite(7)));
}

TEST(AnswerParagraphs, DoesNotReadNonAsciiDigitsAsANumber) {
  // Arabic-Indic digits are decimal digits to Unicode, but never the service's marker.
  const auto paragraphs = answerParagraphs(QString::fromUtf8("Claim [\u0661\u0662]"));
  ASSERT_EQ(paragraphs.size(), 1);
  EXPECT_THAT(paragraphs[0], ElementsAre(text("Claim [\u0661\u0662]")));
}

}  // namespace
}  // namespace quorvel
