#include "models/pdf/mark_reveal.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

AnnotationMark revealedMark(const char* json) { return AnnotationMark::fromJson(Json::parse(json)); }

TEST(MarkReveal, BoundsHoldBoxesInkAndPins) {
  const PageFrame frame(1, QSizeF(720, 1000), 0);
  const AnnotationMark box = revealedMark(
      R"({"kind": "highlight", "geometry": {"rects": [{"x": 0.1, "y": 0.1, "w": 0.1, "h": 0.1}]}})");
  EXPECT_EQ(markBounds(box, frame), QRectF(72, 100, 72, 100));
  const AnnotationMark pinned =
      revealedMark(R"({"kind": "note", "geometry": {"point": {"x": 0.5, "y": 0.5}}})");
  EXPECT_EQ(markBounds(pinned, frame), QRectF(347, 487, 26, 26));
  EXPECT_EQ(markBounds(revealedMark(R"({"kind": "note", "geometry": {}})"), frame), std::nullopt);
  // Ink of width 1: a square of side 1.2 a point on a 720 page, raised to 1 on
  // a 360 page, 2.4 on a 1,440 page.
  const AnnotationMark ink =
      revealedMark(R"({"kind": "ink", "ink": {"strokes": [{"points": [[0.5, 0.5]], "width": 1}]}})");
  const struct {
    double width;
    double side;
  } cases[] = {{360, 1.0}, {720, 1.2}, {1440, 2.4}};
  for (const auto& c : cases) {
    const auto bounds = markBounds(ink, PageFrame(1, QSizeF(c.width, 1000), 0));
    ASSERT_TRUE(bounds);
    EXPECT_DOUBLE_EQ(bounds->width(), c.side) << c.width;
  }
}

TEST(MarkReveal, RevealKeepsTheViewOnThePage) {
  const QRectF page(20, 1000, 1200, 1600);
  const QRectF view(0, 0, 800, 600);
  // Near the right edge of a page wider than the view: the view's right edge
  // stops at the page's.
  const QPointF right = revealCentre(page, QRectF(1100, 300, 50, 20), view, 1.0);
  EXPECT_DOUBLE_EQ(right.x() + view.width() / 2, page.right());
  EXPECT_DOUBLE_EQ(right.y() - view.height() / 2, page.top() + 300 - 120);
  // A page narrower than the view is centred whatever the mark's x.
  const QPointF narrow = revealCentre(QRectF(20, 0, 600, 800), QRectF(500, 100, 10, 10), view, 1.0);
  EXPECT_DOUBLE_EQ(narrow.x(), 320);
  // At zoom 2 the 120 pixels are 60 document units.
  const QPointF zoomed = revealCentre(page, QRectF(600, 300, 50, 20), QRectF(0, 0, 400, 300), 2.0);
  EXPECT_DOUBLE_EQ(zoomed.y() - 150, page.top() + 300 - 60);
}

TEST(MarkReveal, VisibleBoundsArePageLocal) {
  EXPECT_EQ(visiblePageBounds(QRectF(100, -50, 600, 800), QSizeF(800, 600)), QRectF(0, 50, 600, 600));
  EXPECT_LT(visiblePageBounds(QRectF(100, 700, 600, 800), QSizeF(800, 600)).height(), 0);
}

}  // namespace
}  // namespace quorvel
