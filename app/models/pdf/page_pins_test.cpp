/*
 * Checks where pins land and which mark a touch finds, on pages 600 pixels wide. The helpers build
 * marks as JSON with three kinds of geometry: none, a text rectangle or a point. pinsOn and markAt
 * then run on them with real frames, so the split into page notes, text pins and point pins is
 * exercised along with the layout. Expected places follow from a pin of 28 and a gap of 4, a
 * column pitch of 32.
 */
#include "models/pdf/page_pins.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

const PageFrame kPinFrame(1, QSizeF(600, 800), 0);

// The default geometry has neither rectangles nor a point, which makes the mark a page note;
// pinRectAt and pinPointAt give the geometry for the other two kinds.
AnnotationMark pinNote(const std::string& id, Json geometry = {{"rects", Json::array()}, {"point", nullptr}},
                       const std::string& kind = "note",
                       const std::string& created = "2026-01-01T10:00:00Z") {
  return AnnotationMark::fromJson(Json{{"id", id},
                                       {"kind", kind},
                                       {"page", 1},
                                       {"body", "b"},
                                       {"created_at", created},
                                       {"geometry", std::move(geometry)}});
}

// Divides by 800, so the pixel position holds on a frame 800 high.
Json pinRectAt(double yPixels) {
  return {{"rects", Json::array({{{"page", 1}, {"x", 0.1}, {"y", yPixels / 800}, {"w", 0.2}, {"h", 0.02}}})},
          {"point", nullptr}};
}

Json pinPointAt(double x, double y) {
  return {{"rects", Json::array()}, {"point", {{"page", 1}, {"x", x}, {"y", y}}}};
}

QList<double> pinTops(const QList<LaidOutPin>& pins) {
  QList<double> tops;
  for (const LaidOutPin& pin : pins) tops.append(pin.rect.top());
  return tops;
}

TEST(PagePinsTest, ColumnLayout) {
  struct Case {
    const char* name;
    QList<AnnotationMark> marks;
    double height;
    QList<double> tops;
  };
  QList<AnnotationMark> forty;
  for (int i = 0; i < 40; ++i) forty.append(pinNote("n" + std::to_string(i)));
  QList<double> fortyTops;
  // A page 200 high has its lowest top at 200 - 28 = 172. The first six pins fall at 8 to 168; the
  // seventh would be at 200 and is held at 172 with the rest.
  for (int i = 0; i < 40; ++i) fortyTops.append(std::min(8.0 + 32 * i, 172.0));
  // In the second case the note at 100 starts at 100 - 4 = 96; the one at 110 asks for 106 and is
  // pushed to 96 + 28 + 4 = 128.
  const QList<Case> cases = {
      {"three page notes", {pinNote("a"), pinNote("b"), pinNote("c")}, 800, {8, 40, 72}},
      {"a text note 10 px below another is pushed 4 px below it",
       {pinNote("a", pinRectAt(100)), pinNote("b", pinRectAt(110))},
       800,
       {96, 128}},
      {"text pins above a page note come first, the note keeps the gap",
       {pinNote("p"), pinNote("t", pinRectAt(10))},
       800,
       {6, 38}},
      {"forty page notes on a short page pile up at the bottom", forty, 200, fortyTops},
  };
  for (const Case& c : cases) {
    const PageFrame frame(1, QSizeF(600, c.height), 0);
    const QList<LaidOutPin> pins = pinsOn(c.marks, frame);
    EXPECT_EQ(pinTops(pins), c.tops) << c.name;
    for (const LaidOutPin& pin : pins) EXPECT_EQ(pin.rect.left(), 600 - 28 - 4) << c.name;
  }
}

TEST(PagePinsTest, PointPinsStayInsideThePageAndComeFirst) {
  const QList<AnnotationMark> marks = {pinNote("page"), pinNote("corner", pinPointAt(1, 1)),
                                       pinNote("origin", pinPointAt(0, 0))};
  const QList<LaidOutPin> pins = pinsOn(marks, kPinFrame);
  ASSERT_EQ(pins.size(), 3);
  EXPECT_EQ(pins[0].mark.id(), "corner");
  // Centred on the page's corner the square would start at (586, 786); the clamp moves it back to
  // 600 - 28 and 800 - 28.
  EXPECT_EQ(pins[0].rect, QRectF(572, 772, 28, 28));
  EXPECT_EQ(pins[1].rect, QRectF(0, 0, 28, 28));
  EXPECT_EQ(pins[2].mark.id(), "page");
  // Drawings, areas and notes placed on text are no page notes.
  EXPECT_TRUE(pageNotesOn({pinNote("i", {}, "ink"), pinNote("r", {}, "area"), pinNote("t", pinRectAt(50))}, 1)
                  .isEmpty());
}

TEST(PagePinsTest, HitsHaveAFourPixelMarginOnTheNearSidesOnly) {
  // The one pin: (568, 8) to (596, 36).
  const QList<AnnotationMark> marks = {pinNote("a")};
  struct Case {
    QPointF at;
    bool hit;
  };
  const QList<Case> cases = {
      {{599, 20}, true},   // 3 px right of the pin
      {{601, 20}, false},  // 5 px right
      {{564, 20}, true},   // exactly 4 px left
      {{580, 4}, true},    // exactly 4 px above
      {{600, 20}, false},  // exactly 4 px right
      {{580, 40}, false},  // exactly 4 px below
  };
  for (const Case& c : cases) {
    EXPECT_EQ(markAt(marks, kPinFrame, c.at).has_value(), c.hit) << c.at.x() << "," << c.at.y();
  }
}

TEST(PagePinsTest, TheColumnPinWinsOverAPointPinBelowIt) {
  // A point pin right under the column's first place.
  const QList<AnnotationMark> marks = {pinNote("point", pinPointAt(582.0 / 600, 22.0 / 800)),
                                       pinNote("page")};
  // Both squares span (568, 8) to (596, 36); the column pin comes later in the list, and the
  // backward search meets it first.
  const auto hit = markAt(marks, kPinFrame, QPointF(582, 22));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->id(), "page");
}

TEST(PagePinsTest, AwayFromPinsTheNearestMarkWithinTheSlop) {
  const Json rects = {
      {"rects", Json::array({{{"page", 1}, {"x", 0.1}, {"y", 0.5}, {"w", 0.2}, {"h", 0.02}}})},
      {"point", nullptr}};
  const QList<AnnotationMark> marks = {pinNote("old", rects, "highlight", "2026-01-01T10:00:00Z"),
                                       pinNote("new", rects, "highlight", "2026-01-02T10:00:00Z")};
  // Over the text, well left of the column the two notes pin to; equal
  // distances go to the later mark.
  const auto over = markAt(marks, kPinFrame, QPointF(100, 405));
  ASSERT_TRUE(over);
  EXPECT_EQ(over->id(), "new");
  // The rectangle reaches down to 400 + 16 = 416, so the point lies 14 pixels below it: just
  // within the eraser's slop and beyond the tap's 12.
  EXPECT_TRUE(markAt(marks, kPinFrame, QPointF(100, 430), kEraseSlop));
  EXPECT_FALSE(markAt(marks, kPinFrame, QPointF(100, 430), kOpenSlop));
}

}  // namespace
}  // namespace quorvel
