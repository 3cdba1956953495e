/*
 * Checks the page geometry against small values worked out by hand, each test standing alone
 * without a fixture. Round trips through a turn are compared with a tolerance, because subtracting
 * from 1 can lose the last bits. Stored results can be compared exactly, since rounding to 4
 * decimals ends in the same double as the literal.
 */
#include "models/pdf/page_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

// The halves show the rounding: 45 is 0.5 of a quarter turn and goes up to 90, while -45 goes to
// -1 turn, which is 270. 359 rounds to four turns and wraps to 0.
TEST(PageGeometry, NormaliseRotationRoundsToQuarterTurns) {
  const struct {
    double degrees;
    int expected;
  } cases[] = {{0, 0},   {90, 90},  {-90, 270},  {45, 90},  {-45, 270}, {135, 180},
               {359, 0}, {450, 90}, {-450, 270}, {44.9, 0}, {720, 0},   {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(normaliseRotation(c.degrees), c.expected) << c.degrees;
}

TEST(PageGeometry, Round4HalvesAwayFromZero) {
  EXPECT_EQ(round4(0.123449999), 0.1234);
  EXPECT_EQ(round4(0.12345), 0.1235);
  EXPECT_EQ(round4(-0.12345), -0.1235);
  // 0.00005 becomes 0.5 after the multiplication, which rounds to 1 and so to 0.0001.
  EXPECT_EQ(round4(0.00005), 0.0001);
}

TEST(PageGeometry, RotationMappingsRoundTripForEveryQuarterTurn) {
  // Width and height differ, so a mapping that failed to swap them back would show.
  const Box box{0.1, 0.2, 0.3, 0.15};
  for (const int rotation : {0, 90, 180, 270}) {
    const Box back = boxToUnrotated(boxToDisplay(box, rotation), rotation);
    EXPECT_NEAR(back.x, box.x, 1e-12) << rotation;
    EXPECT_NEAR(back.y, box.y, 1e-12) << rotation;
    EXPECT_NEAR(back.w, box.w, 1e-12) << rotation;
    EXPECT_NEAR(back.h, box.h, 1e-12) << rotation;
  }
  // The page's top-left corner goes to the drawn page's top-right at 90 degrees.
  EXPECT_EQ(pageToDisplay(QPointF(0, 0), 90), QPointF(1, 0));
  EXPECT_EQ(pageToDisplay(QPointF(0, 0), 180), QPointF(1, 1));
  EXPECT_EQ(pageToDisplay(QPointF(0, 0), 270), QPointF(0, 1));
  // An unknown rotation is taken as none.
  EXPECT_EQ(boxToDisplay(box, 45), boxToDisplay(box, 0));
}

TEST(PageGeometry, FrameMapsStoredBoxesAndPointsToPixels) {
  const PageFrame upright(3, QSizeF(600, 800), 0);
  EXPECT_EQ(upright.toPixels(Box{0.5, 0.25, 0.1, 0.1}), QRectF(300, 200, 60, 80));
  // The frame normalises a rotation the engine gave as -270.
  const PageFrame turned(3, QSizeF(800, 600), -270);
  // -270 is -3 quarter turns, which wraps to 1, so the frame turns by 90 and the page's origin
  // lands at the top right.
  EXPECT_EQ(turned.pointToPixels(0, 0), QPointF(800, 0));
  // The corners (0, 0) and (0.5, 0.25) turn to (1, 0) and (0.75, 0.5). Scaled by 800 and 600, they
  // span 600 to 800 across and 0 to 300 down.
  const QRectF r = turned.toPixels(Box{0, 0, 0.5, 0.25});
  EXPECT_DOUBLE_EQ(r.left(), 600);
  EXPECT_DOUBLE_EQ(r.top(), 0);
  EXPECT_DOUBLE_EQ(r.right(), 800);
  EXPECT_DOUBLE_EQ(r.bottom(), 300);
  EXPECT_DOUBLE_EQ(PageFrame(1, QSizeF(1440, 10), 0).strokeScale(), 2.0);
}

TEST(PageGeometry, FramesCompareByPageSizeAndRotation) {
  const PageFrame a(2, QSizeF(100, 200), 90);
  EXPECT_EQ(a, PageFrame(2, QSizeF(100, 200), 90));
  EXPECT_EQ(qHash(a), qHash(PageFrame(2, QSizeF(100, 200), 90)));
  EXPECT_FALSE(a == PageFrame(2, QSizeF(100, 200), 0));
  EXPECT_FALSE(a == PageFrame(3, QSizeF(100, 200), 90));
}

TEST(PageGeometry, BoxTextAndJsonForms) {
  EXPECT_EQ(Box(0.1, 0, 1, 0.25).toString(), u"Box(0.1, 0.0, 1.0, 0.25)");
  EXPECT_EQ(Box(1e-7, 2, 3, 4).toString(), u"Box(1e-07, 2.0, 3.0, 4.0)");
  // Comparing the dumped text also checks the order of the keys, and that whole numbers are
  // written as reals.
  EXPECT_EQ(Box(0.5, 0, 1, 2).toJson().dump(), R"({"x":0.5,"y":0.0,"w":1.0,"h":2.0})");
  EXPECT_EQ((PageRect{4, Box{0.5, 0, 1, 2}}.toJson().dump()),
            R"({"page":4,"x":0.5,"y":0.0,"w":1.0,"h":2.0})");
  EXPECT_FALSE(Box(NAN, 0, 0, 0) == Box(NAN, 0, 0, 0));
}

// Rectangles that touch side by side, like the characters of one line of text.
QList<QRectF> lineOfCharacters(double left, double top, int count, double width, double height) {
  QList<QRectF> rects;
  for (int i = 0; i < count; ++i) rects.append(QRectF(left + i * width, top, width, height));
  return rects;
}

TEST(PageGeometry, DisplayRectsMergeIntoOneBoxPerLine) {
  QList<QRectF> rects = lineOfCharacters(100, 200, 40, 5, 10);
  rects.append(lineOfCharacters(100, 214, 10, 5, 10));
  const auto maps = displayRectsToNorm(rects, 7, 0, 1000, 1000);
  ASSERT_EQ(maps.size(), 2);
  EXPECT_EQ(maps[0], (PageRect{7, Box{0.1, 0.2, 0.2, 0.01}}));
  EXPECT_EQ(maps[1], (PageRect{7, Box{0.1, 0.214, 0.05, 0.01}}));
}

// The first box spans 0.2 to 0.3 across and 0.5 to 0.52 down. The superscript ends at 0.504, an
// overlap of 0.004 where half its height is 0.008. The small character overlaps by its whole
// height of 0.01.
TEST(PageGeometry, MergeUsesHorizontalSlackAndHalfHeightOverlap) {
  const struct {
    const char* name;
    Box second;
    int lines;
  } cases[] = {
      {"gap of 0.01 merges", Box{0.31, 0.5, 0.1, 0.02}, 1},
      {"gap of 0.013 stays apart", Box{0.313, 0.5, 0.1, 0.02}, 2},
      {"superscript mostly above the line stays apart", Box{0.3, 0.488, 0.02, 0.016}, 2},
      {"small character inside the line joins", Box{0.3, 0.505, 0.01, 0.01}, 1},
  };
  for (const auto& c : cases) {
    const auto merged = mergeLineBoxes({Box{0.2, 0.5, 0.1, 0.02}, c.second});
    EXPECT_EQ(merged.size(), c.lines) << c.name;
  }
}

TEST(PageGeometry, DisplayRectsDropSliversAndClampToThePage) {
  EXPECT_TRUE(displayRectsToNorm({QRectF(10, 10, 0.4, 20)}, 1, 0, 100, 100).isEmpty());
  EXPECT_EQ(displayRectsToNorm({QRectF(10, 10, 0.5, 20)}, 1, 0, 100, 100).size(), 1);
  EXPECT_TRUE(displayRectsToNorm({QRectF(10, 10, NAN, 20)}, 1, 0, 100, 100).isEmpty());
  // 0.96 pixels of a 1000-pixel page are 0.00096 of it, which would round to
  // 0.001: the size test looks at the value before rounding.
  EXPECT_TRUE(displayRectsToNorm({QRectF(10, 10, 0.96, 20)}, 1, 0, 100, 1000).isEmpty());
  // The last two arguments are height and then width, so 2 pixels are measured against 1000 and
  // give 0.002, above the limit of 0.001.
  EXPECT_EQ(displayRectsToNorm({QRectF(10, 10, 2.0, 20)}, 1, 0, 100, 1000).size(), 1);
  // The right edge at 120 pixels is clamped to 1 while the left stays at 0.9, which leaves a width
  // of 0.1.
  const auto clamped = displayRectsToNorm({QRectF(90, 10, 30, 20)}, 1, 0, 100, 100);
  ASSERT_EQ(clamped.size(), 1);
  EXPECT_EQ(clamped[0].box.right(), 1.0);
  EXPECT_TRUE(displayRectsToNorm({QRectF(10, 10, 5, 5)}, 1, 0, 100, 0).isEmpty());
}

TEST(PageGeometry, ClickOnATurnedPageIsStoredUnrotated) {
  // The click is at the drawn page's top right, (1, 0) once divided by 800 and 600. Turned back by
  // 90 that is (0, 0), and the frame below maps it to the same pixel again.
  const auto point = displayPointToNorm(2, 90, 800, 0, 600, 800);
  ASSERT_TRUE(point);
  EXPECT_EQ(*point, (PagePoint{2, 0, 0}));
  EXPECT_EQ(PageFrame(2, QSizeF(800, 600), 90).pointToPixels(point->x, point->y), QPointF(800, 0));
  // Both coordinates are off the page: -5 is clamped to 0, and 2000 / 100 = 20 is clamped to 1.
  EXPECT_EQ(displayPointToNorm(1, 0, -5, 2000, 100, 100), (PagePoint{1, 0, 1}));
  EXPECT_FALSE(displayPointToNorm(1, 0, 5, 5, 0, 100));
}

TEST(PageGeometry, RectsOnATurnedPageAreStoredUnrotated) {
  // A horizontal strip at the top of a page drawn turned by 90 degrees is a
  // vertical strip at its left edge on the unrotated page.
  const auto maps = displayRectsToNorm({QRectF(0, 0, 800, 60)}, 1, 90, 600, 800);
  ASSERT_EQ(maps.size(), 1);
  EXPECT_EQ(maps[0].box, (Box{0, 0, 0.1, 1}));
}

}  // namespace
}  // namespace quorvel
