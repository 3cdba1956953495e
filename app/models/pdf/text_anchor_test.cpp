/*
 * Checks text cleaning, range marks, point picking, joining and scaling against pages built by
 * hand. Most tests lay text out with gridGlyphs, where the character in column c of line l covers
 * x from 100 + 10c to 110 + 10c and y from 100 + 30l to 120 + 30l, so expected indexes and
 * distances can be worked out on paper. Tests that need odd gaps or a turned page set their own
 * rectangles.
 */
#include "models/pdf/text_anchor.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A page drawn 1000 by 1000 whose text is laid out one character 10 pixels
// wide per unit, lines 20 pixels tall and 30 apart; a line feed gets a
// zero-size rectangle at the line's end, as the engine's text layer gives.
PageGlyphs gridGlyphs(const QString& text, int rotation = 0) {
  PageGlyphs glyphs{1, text, {}, QSizeF(1000, 1000), rotation};
  double x = 100;
  double y = 100;
  for (const QChar c : text) {
    if (c == u'\n') {
      // The line feed still needs an entry, or each later character would be paired with its
      // neighbour's rectangle.
      glyphs.rects.append(QRectF(x, y, 0, 0));
      x = 100;
      y += 30;
      continue;
    }
    glyphs.rects.append(QRectF(x, y, 10, 20));
    x += 10;
  }
  return glyphs;
}

// In the row with \x02 the space after it ends the hex escape; a hex digit there would be read as
// part of it.
TEST(TextAnchor, CleanTextJoinsBrokenWordsAndFoldsSpace) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"infor-\nmation", "information"},
      {"infor- \n  mation", "information"},
      {"well-known", "well-known"},
      {"two - words", "two - words"},
      {"a\x02  b", "ab"},
      {"  lots \t of\n\nspace  ", "lots of space"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  // A no-break space, an em space and U+FEFF in a row fold into one plain space.
  EXPECT_EQ(cleanText(QStringLiteral("a\u00A0\u2003\uFEFFb")), u"a b");
}

TEST(TextAnchor, QuoteIsCutAt5000Units) { EXPECT_EQ(quoteOf(QString(6000, u'x')).size(), 5000); }

TEST(TextAnchor, MarkForRangeKeepsTextAndCutsContext) {
  const PageGlyphs glyphs = gridGlyphs(QStringLiteral("alpha infor-\nmation beta"));
  // The first word takes units 0 to 4, the broken word 6 to 18 with its hyphen at 11 and line feed
  // at 12, so 19 is the exclusive end.
  const TextMark mark = markForRange(glyphs, 6, 19);
  EXPECT_EQ(mark.text, u"infor-\nmation");
  EXPECT_EQ(mark.quote(), u"information");
  EXPECT_EQ(mark.prefix, u"alpha");
  EXPECT_EQ(mark.suffix, u"beta");
  ASSERT_EQ(mark.rects.size(), 2) << "one box per line piece";
  EXPECT_LT(mark.rects[0].box.y, mark.rects[1].box.y);

  const TextMark start = markForRange(glyphs, 0, 5);
  EXPECT_EQ(start.prefix, u"");
  // The text has 24 units, so the end of 100 is cut to 24 and nothing is left for a suffix.
  const TextMark end = markForRange(glyphs, 20, 100);
  EXPECT_EQ(end.text, u"beta");
  EXPECT_EQ(end.suffix, u"");
  // Both ends clamp to 24, which gives an empty mark rather than a failure.
  const TextMark beyond = markForRange(glyphs, 500, 600);
  EXPECT_TRUE(beyond.rects.isEmpty());
  EXPECT_TRUE(beyond.text.isEmpty());
  EXPECT_TRUE(beyond.isEmpty());
}

TEST(TextAnchor, PrefixIsTheLast80OfTheCleanedContext) {
  QString text;
  for (int i = 0; i < 10; ++i) text += QStringLiteral("abcdefghi ");  // 100 units
  text += QStringLiteral("TARGET");
  const TextMark mark = markForRange(gridGlyphs(text), 100, 106);
  // All 100 units before the target are read; cleaning drops the last space, leaving 99, of which
  // 80 are kept.
  EXPECT_EQ(mark.prefix.size(), 80);
  EXPECT_EQ(mark.prefix, cleanText(text.left(100)).right(80));
}

TEST(TextAnchor, OnlyCharactersWithARectangleTakePart) {
  PageGlyphs glyphs = gridGlyphs(QStringLiteral("abcdef"));
  glyphs.rects.resize(3);
  EXPECT_EQ(markForRange(glyphs, 0, 6).text, u"abc");
  // The point is 25 pixels right of c, which ends at 130, so c is within reach.
  EXPECT_EQ(nearestChar(glyphs, QPointF(155, 110)), 2) << "f at 150 has no rectangle";
}

TEST(TextAnchor, NearestCharFindsTheLineFirst) {
  // The lines cover y 100 to 120 and 130 to 150, and the first ends at x 130. A point at y 124 is
  // 4 from the upper line and 6 from the lower; at y 127 it is 7 and 3. The line feed is index 3,
  // so d is 4.
  const PageGlyphs glyphs = gridGlyphs(QStringLiteral("abc\ndef"));
  const struct {
    const char* name;
    QPointF point;
    std::optional<qsizetype> expected;
  } cases[] = {
      {"on a character", QPointF(115, 110), 1},
      {"between lines, nearer the upper", QPointF(145, 124), 2},
      {"between lines, nearer the lower", QPointF(105, 127), 4},
      {"40 pixels right of the line end", QPointF(170, 110), 2},
      {"40.1 pixels right of the line end", QPointF(170.1, 110), std::nullopt},
      {"line feed has no box", QPointF(131, 110), 2},
  };
  for (const auto& c : cases) EXPECT_EQ(nearestChar(glyphs, c.point), c.expected) << c.name;
}

TEST(TextAnchor, NearestCharLineSlackAndTies) {
  PageGlyphs glyphs{1, QStringLiteral("ab"), {}, QSizeF(1000, 1000), 0};
  // The point is 10 below a; b lies below the point, farther off vertically
  // but right under it horizontally.
  glyphs.rects = {QRectF(100, 100, 10, 20), QRectF(300, 140.5, 10, 20)};
  // a is 10 away vertically and b 10.5, just inside the slack, so b wins with no horizontal
  // distance.
  EXPECT_EQ(nearestChar(glyphs, QPointF(305, 130)), 1) << "0.5 farther still counts as the nearest line";
  glyphs.rects[1] = QRectF(300, 140.6, 10, 20);
  // At 10.6 b is off the nearest line, which leaves only a, too far sideways.
  EXPECT_EQ(nearestChar(glyphs, QPointF(305, 130)), std::nullopt) << "0.6 farther does not; a is 195 away";
  // Same horizontal distance: the earlier character wins.
  glyphs.rects = {QRectF(100, 100, 10, 20), QRectF(130, 100, 10, 20)};
  // The point is 10 from the right edge of a and 10 from the left edge of b.
  EXPECT_EQ(nearestChar(glyphs, QPointF(120, 110)), 0);
}

TEST(TextAnchor, NearestCharWorksInTheTurnedPagesOwnFrame) {
  // The page is drawn turned by 90 degrees: its lines run downwards on screen.
  PageGlyphs glyphs{1, QStringLiteral("ab"), {}, QSizeF(500, 1000), 90};
  glyphs.rects = {QRectF(400, 100, 20, 10), QRectF(400, 110, 20, 10)};
  EXPECT_EQ(nearestChar(glyphs, QPointF(410, 115)), 1);
  // 30 pixels past b along the turned line, still within the reach of 40.
  EXPECT_EQ(nearestChar(glyphs, QPointF(410, 150)), 1);
  // A page without width has no scale to measure in, so no character is picked.
  glyphs.pageSize = QSizeF(0, 1000);
  EXPECT_EQ(nearestChar(glyphs, QPointF(410, 150)), std::nullopt);
}

TEST(TextAnchor, MarkBetweenIncludesBothEndsInEitherDirection) {
  const PageGlyphs glyphs = gridGlyphs(QStringLiteral("hello world"));
  // x 101 falls in the h and 141 in the o, giving the range 0 to 5.
  const auto forwards = markBetween(glyphs, QPointF(101, 110), QPointF(141, 110));
  const auto backwards = markBetween(glyphs, QPointF(141, 110), QPointF(101, 110));
  ASSERT_TRUE(forwards);
  EXPECT_EQ(forwards->text, u"hello");
  EXPECT_EQ(forwards, backwards);
  const auto one = markBetween(glyphs, QPointF(105, 110), QPointF(106, 110));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->text, u"h");
  // One end far from the text is enough to give no mark at all.
  EXPECT_FALSE(markBetween(glyphs, QPointF(105, 110), QPointF(900, 900)));
}

TEST(TextAnchor, CombineKeepsTheFirstPageOnly) {
  const TextMark a{1,
                   {PageRect{1, Box{0, 0, 0.1, 0.1}}},
                   QStringLiteral("one "),
                   QStringLiteral("pre"),
                   QStringLiteral("s1")};
  const TextMark b{2,
                   {PageRect{2, Box{0, 0, 0.1, 0.1}}},
                   QStringLiteral("two"),
                   QStringLiteral("p2"),
                   QStringLiteral("s2")};
  const TextMark c{1,
                   {PageRect{1, Box{0, 0.2, 0.1, 0.1}}},
                   QStringLiteral("three"),
                   QStringLiteral("p3"),
                   QStringLiteral("s3")};
  // The mark of page 2 is skipped between the two others, so neither its text nor its suffix shows
  // up.
  const auto combined = combineTextMarks({a, b, c});
  ASSERT_TRUE(combined);
  EXPECT_EQ(combined->text, u"one three");
  EXPECT_EQ(combined->rects.size(), 2);
  EXPECT_EQ(combined->prefix, u"pre");
  EXPECT_EQ(combined->suffix, u"s3");
  EXPECT_FALSE(combineTextMarks({}));
}

TEST(TextAnchor, ScaledToScalesRectanglesAndKeepsTheSameSize) {
  const PageGlyphs glyphs = gridGlyphs(QStringLiteral("ab"));
  const PageGlyphs same = glyphs.scaledTo(QSizeF(1000, 1000));
  // Equal data pointers show that the list is shared, not copied; comparing values would not tell.
  EXPECT_EQ(same.rects.constData(), glyphs.rects.constData()) << "the very same glyphs";
  const PageGlyphs half = glyphs.scaledTo(QSizeF(500, 250));
  // The second character starts at 110, 100 and is 10 by 20; halving x and quartering y gives 55,
  // 25, 5 and 5.
  EXPECT_EQ(half.rects[1], QRectF(55, 25, 5, 5));
  EXPECT_EQ(half.pageSize, QSizeF(500, 250));
}

}  // namespace
}  // namespace quorvel
