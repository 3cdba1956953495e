/*
 * Checks the reading of marks from JSON, the drawn shapes, the hit tests and the erasing of
 * strokes. Marks are parsed from literal JSON, mistyped entries included, and most measurements
 * use one shared frame, so the expected pixels can be worked out by hand from the normalised
 * coordinates.
 */
#include "models/pdf/mark_shapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

AnnotationMark markOf(const char* json) { return AnnotationMark::fromJson(Json::parse(json)); }

// Normalised x scales by 720 and y by 1000, so (0.5, 0.5) lies at (360, 500). The stroke scale is
// 1 here: a width of 2 is drawn 2.4 wide.
const PageFrame frame720(1, QSizeF(720, 1000), 0);

TEST(MarkShapes, RectsBelongToTheirPage) {
  const AnnotationMark mark = markOf(R"({"kind": "highlight", "page": 2, "geometry": {"rects": [
      {"x": 0.1, "y": 0.2, "w": 0.3, "h": 0.05},
      {"page": 3, "x": 0.5, "y": 0.5, "w": 0.1, "h": 0.1},
      "not a map",
      {"page": 2.9, "x": 0.7}]}})");
  // The first entry names no page and takes the mark's page 2; the last names 2.9, which truncates
  // to 2. The string is skipped without stopping the read.
  const QList<Box> boxes = markRects(mark, 2);
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[0], (Box{0.1, 0.2, 0.3, 0.05}));
  EXPECT_EQ(boxes[1], (Box{0.7, 0, 0, 0})) << "page truncated, missing numbers count as 0";
  EXPECT_EQ(markRects(mark, 3).size(), 1);
}

TEST(MarkShapes, APageNumberPastTheIntegerRangeMeansTheMarksOwnPage) {
  // A 64-bit integer ends near 9.22e18, so 9.3e18 falls outside it while -9.2e18 fits. The first
  // three entries therefore return to page 2, and the fourth keeps its own page.
  const AnnotationMark mark = markOf(R"({"kind": "highlight", "page": 2, "geometry": {"rects": [
      {"page": 1e300, "x": 0.1}, {"page": -1e300, "x": 0.2}, {"page": 9.3e18, "x": 0.3},
      {"page": -9.2e18, "x": 0.4}]}})");
  const QList<Box> boxes = markRects(mark, 2);
  ASSERT_EQ(boxes.size(), 3);
  EXPECT_EQ(boxes[0].x, 0.1);
  EXPECT_EQ(boxes[1].x, 0.2);
  EXPECT_EQ(boxes[2].x, 0.3);
  EXPECT_EQ(markRects(mark, qint64(-9.2e18)).size(), 1) << "a page inside the range is kept as it is";
}

TEST(MarkShapes, StrokesKeepTheirIndexInTheFullList) {
  const AnnotationMark mark = markOf(R"({"kind": "ink", "page": 1, "ink": {"strokes": [
      {"page": 2, "points": [[0, 0], [1, 1]]},
      {"points": [[0.5, 0.5], [1, 0], "bad", [0.2]], "shape": "arrow", "colour": "#ff0000", "width": 3},
      {"points": [[0, 0]], "shape": 7}]}})");
  const auto strokes = markStrokesIndexed(mark, frame720);
  // The stroke on page 2 is left out but still counted, so the indexes are 1 and 2, not 0 and 1.
  // The two malformed points of the arrow vanish, leaving two.
  ASSERT_EQ(strokes.size(), 2);
  EXPECT_EQ(strokes[0].index, 1);
  EXPECT_EQ(strokes[0].stroke.points, (QList<QPointF>{QPointF(360, 500), QPointF(720, 0)}));
  EXPECT_EQ(strokes[0].stroke.shape, u"arrow");
  EXPECT_EQ(strokes[0].stroke.colour, u"#ff0000");
  EXPECT_EQ(strokes[0].stroke.width, 3);
  EXPECT_EQ(strokes[1].index, 2);
  EXPECT_EQ(strokes[1].stroke.shape, u"7") << "any value as text";
  EXPECT_EQ(strokes[1].stroke.width, 2);
}

TEST(MarkShapes, ArrowHeadIsCappedByTheArrowsLength) {
  const auto [same1, same2] = arrowHead(QPointF(5, 5), QPointF(5, 5), 11);
  EXPECT_EQ(same1, QPointF(5, 5));
  EXPECT_EQ(same2, QPointF(5, 5));
  // 10 pixels long: a head of 3.5, not 11; half width 0.55 of that.
  const auto [one, two] = arrowHead(QPointF(0, 0), QPointF(10, 0), arrowHeadSize(frame720));
  // The head's base lies 3.5 back from the tip at 10.
  EXPECT_DOUBLE_EQ(one.x(), 6.5);
  EXPECT_DOUBLE_EQ(one.y(), -1.925);
  EXPECT_DOUBLE_EQ(two.y(), 1.925);
  // The lower limit of 8 applies on a page this narrow.
  EXPECT_EQ(arrowHeadSize(PageFrame(1, QSizeF(360, 10), 0)), 8.0);
}

TEST(MarkShapes, EllipseHas49PointsClosingOnTheFirst) {
  const auto points = ellipsePoints(QPointF(0, 0), QPointF(20, 10));
  ASSERT_EQ(points.size(), 49);
  // The box has its centre at (10, 5) with radii 10 and 5, and angle 0 is the right-hand end.
  EXPECT_EQ(points.first(), QPointF(20, 5));
  // Compared loosely because the sine and cosine of a full turn carry rounding error.
  EXPECT_NEAR(points.last().x(), 20, 1e-9);
  // Point 12 of 48 is a quarter turn, which is downwards as y grows: 5 + 5 = 10.
  EXPECT_NEAR(points[12].y(), 10, 1e-9);
}

TEST(MarkShapes, StrokeDistancesAreToThePaintedEdge) {
  const DrawnStroke dot{{QPointF(100, 100)}, QStringLiteral("path"), std::nullopt, 2};
  // Drawn 2.4 wide on a 720 page: the edge is 1.2 from the centre.
  EXPECT_DOUBLE_EQ(*distanceToStroke(dot, QPointF(110, 100), frame720), 8.8);
  // Half a pixel from the centre is inside the 1.2 radius, so the result is 0 and not -0.7.
  EXPECT_EQ(*distanceToStroke(dot, QPointF(100.5, 100), frame720), 0.0);
  const DrawnStroke oval{{QPointF(100, 100)}, QStringLiteral("ellipse"), std::nullopt, 2};
  EXPECT_TRUE(oval.segments(frame720).isEmpty()) << "an ellipse of one point has no segments";
  EXPECT_DOUBLE_EQ(*distanceToStroke(oval, QPointF(110, 100), frame720), 8.8);
  // Without any point there is nothing to measure to, which differs from a distance of 0.
  EXPECT_FALSE(
      distanceToStroke(DrawnStroke{{}, QStringLiteral("path"), std::nullopt, 2}, QPointF(), frame720));
  const DrawnStroke thin{{QPointF(0, 0)}, QStringLiteral("path"), std::nullopt, 0.1};
  EXPECT_EQ(thin.drawnWidth(frame720), 1.0) << "at least a pixel";
}

TEST(MarkShapes, HitTestToleranceAndTies) {
  const auto box = [](const char* extra) {
    // The extra text is spliced in before the closing brace, so it must begin with a comma.
    return markOf((std::string(R"({"kind": "highlight", "page": 1, "geometry": {"rects": [)"
                               R"({"x": 0.1, "y": 0.1, "w": 0.1, "h": 0.1}]})") +
                   extra + "}")
                      .c_str());
  };
  const AnnotationMark older = box(R"(, "id": "old", "created_at": "2024-01-01T00:00:00Z")");
  const AnnotationMark newer = box(R"(, "id": "new", "created_at": "2024-02-01T00:00:00Z")");
  const AnnotationMark undated = box(R"(, "id": "undated")");
  const AnnotationMark sameTime = box(R"(, "id": "same", "created_at": "2024-02-01T00:00:00Z")");
  // The box is 72..144 across, 100..200 down.
  const QPointF inside(100, 150);
  // Both list orders give the newer mark, showing that time outranks position in the list.
  EXPECT_EQ(hitTestMark({newer, older}, inside, frame720, 4)->id(), u"new");
  EXPECT_EQ(hitTestMark({older, newer}, inside, frame720, 4)->id(), u"new");
  // The undated mark comes later in the list yet loses, because its empty time sorts before any
  // date.
  EXPECT_EQ(hitTestMark({older, undated}, inside, frame720, 4)->id(), u"old");
  EXPECT_EQ(hitTestMark({newer, sameTime}, inside, frame720, 4)->id(), u"same");
  // The box ends at 144, so 148 is exactly 4 away and still counts; the next point is just beyond.
  EXPECT_TRUE(hitTestMark({older}, QPointF(148, 150), frame720, 4)) << "exactly at the tolerance";
  EXPECT_FALSE(hitTestMark({older}, QPointF(148.001, 150), frame720, 4));
}

TEST(MarkShapes, NotesAreHitByTheNearerOfBoxAndPoint) {
  const AnnotationMark pinned =
      markOf(R"({"kind": "note", "page": 1, "geometry": {"point": {"x": 0.5, "y": 0.5}}})");
  // The pin is at (360, 500), so the offsets 3 and 4 give a distance of 5.
  EXPECT_DOUBLE_EQ(*distanceToMark(pinned, QPointF(363, 504), frame720), 5.0);
  const AnnotationMark both = markOf(R"({"kind": "note", "page": 1, "geometry": {
      "rects": [{"x": 0, "y": 0, "w": 0.1, "h": 0.1}], "point": {"x": 0.5, "y": 0.5}}})");
  EXPECT_DOUBLE_EQ(*distanceToMark(both, QPointF(363, 504), frame720), 5.0);
  // The box covers 0..72 across and 0..100 down, so this point is 8 to its right and far from the
  // pin.
  EXPECT_DOUBLE_EQ(*distanceToMark(both, QPointF(80, 50), frame720), 8.0);
  const AnnotationMark elsewhere = markOf(R"({"kind": "ink", "page": 1, "ink": {"strokes": [
      {"page": 2, "points": [[0, 0], [1, 1]]}]}})");
  // A mark with nothing on this page has no distance at all, so even a wide tolerance cannot
  // select it.
  EXPECT_FALSE(hitTestMark({elsewhere}, QPointF(0, 0), frame720, 100));
}

TEST(MarkShapes, InkStrokeAtChoosesTheLaterOfEqualStrokes) {
  const AnnotationMark ink = markOf(R"({"kind": "ink", "page": 1, "ink": {"strokes": [
      {"points": [[0, 0.1], [1, 0.1]]}, {"page": 2, "points": [[0, 0], [1, 1]]},
      {"points": [[0, 0.1], [1, 0.1]]}, {"points": [[0, 0.9], [1, 0.9]]}]}})");
  // Strokes 0 and 2 both run along y = 100 and are drawn 2.4 wide, so y = 101 is inside each at
  // distance 0. The later wins, and its index counts the stroke of page 2 between them.
  EXPECT_EQ(inkStrokeAt(ink, QPointF(300, 101), frame720), 2);
  EXPECT_EQ(inkStrokeAt(ink, QPointF(300, 899), frame720), 3);
  // Both lines are some 400 pixels away, well past the reach of 4.
  EXPECT_EQ(inkStrokeAt(ink, QPointF(300, 500), frame720), std::nullopt);
  EXPECT_EQ(inkStrokeAt(markOf(R"({"kind": "highlight"})"), QPointF(), frame720), std::nullopt);
}

TEST(MarkShapes, PinsAnchorAndStayInsideThePage) {
  const AnnotationMark placed =
      markOf(R"({"kind": "note", "page": 1, "geometry": {"point": {"x": 1, "y": 0}}})");
  const AnnotationMark onText = markOf(R"({"kind": "highlight", "page": 1, "body": "why?",
      "geometry": {"rects": [{"x": 0.1, "y": 0.2, "w": 0.2, "h": 0.05}]}})");
  const AnnotationMark bare = markOf(R"({"kind": "highlight", "page": 1, "body": "  ",
      "geometry": {"rects": [{"x": 0.1, "y": 0.2, "w": 0.2, "h": 0.05}]}})");
  // Pins on text are off by default, so just the mark with a stored point gets one.
  EXPECT_EQ(notePins({placed, onText, bare}, frame720).size(), 1);
  const auto pins = notePins({placed, onText, bare}, frame720, true);
  ASSERT_EQ(pins.size(), 2);
  // The anchor is at x = 720; centred there the square would end at 733, so it moves left to 720 -
  // 26 = 694. The top is held at 0 in the same way.
  EXPECT_EQ(pins[0].rect(), QRectF(694, 0, 26, 26)) << "shifted left to end at the edge";
  EXPECT_TRUE(pins[1].onText);
  // The pin sits at the box's top right corner: (0.1 + 0.2) * 720 = 216 across and 0.2 * 1000 =
  // 200 down.
  EXPECT_DOUBLE_EQ(pins[1].position.x(), 216);
  EXPECT_DOUBLE_EQ(pins[1].position.y(), 200);
  // A page of 20 cannot hold a pin of 26, so the pin starts at the corner.
  const NotePin narrow{placed, QPointF(10, 10), QSizeF(20, 20)};
  EXPECT_EQ(narrow.rect().topLeft(), QPointF(0, 0));
}

TEST(MarkShapes, ErasingAStrokeNeverTakesMoreThanThatStroke) {
  const AnnotationMark ink = markOf(R"({"kind": "ink", "ink": {"pen": "p", "strokes": [
      {"points": [[0, 0], [1, 1]]}, {"points": [[0, 1], [1, 0]]}, {"points": [[0.5, 0], [0.5, 1]]}]}})");
  const auto without = inkWithoutStroke(ink, 1);
  ASSERT_TRUE(without);
  EXPECT_EQ((*without)["strokes"].size(), 2u);
  // The former third stroke has moved up to index 1; it is the one starting at x = 0.5.
  EXPECT_EQ((*without)["strokes"][1]["points"][0][0], 0.5);
  EXPECT_EQ((*without)["pen"], "p");
  // A stale index from before a sync, or a negative one, changes nothing.
  for (const qsizetype stale : {qsizetype(3), qsizetype(-1), qsizetype(99)}) {
    EXPECT_FALSE(inkWithoutStroke(ink, stale)) << stale;
  }
  // A mark without ink has no strokes, so even index 0 is refused.
  EXPECT_FALSE(inkWithoutStroke(markOf(R"({"kind": "ink"})"), 0));
}

TEST(MarkShapes, DraftMarksAreCalledDraft) {
  const AnnotationMark draft = draftMark(Json::parse(R"({"id": "x", "kind": "ink", "page": 4})"));
  // The given id is overwritten, while the other fields, such as the page, are kept.
  EXPECT_EQ(draft.id(), u"draft");
  EXPECT_EQ(draft.page(), 4);
}

}  // namespace
}  // namespace quorvel
