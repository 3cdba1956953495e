#include "design/paint.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <tuple>

#include "design/kit_test_support.h"

namespace quorvel {
namespace {

class PaintTest : public test::KitTest {};

TEST_F(PaintTest, WrappedTextTakesWholeLinesOfTheStylesHeight) {
  const auto style = QuorvelType(QuorvelTokens::light(), false).body();  // 13 × 1.5
  const QString text = QStringLiteral("A sentence long enough to wrap onto several lines at this width.");
  const QSizeF one = measureText(text, style, 1000);
  EXPECT_NEAR(one.height(), 19.5, 1e-9);
  const QSizeF wrapped = measureText(text, style, 120);
  EXPECT_GT(wrapped.height(), 19.5 * 2 - 1e-9);
  EXPECT_NEAR(std::fmod(wrapped.height(), 19.5), 0, 1e-6);
  EXPECT_LE(wrapped.width(), 120);
  const QSizeF capped = measureText(text, style, 120, {.maxLines = 2});
  EXPECT_NEAR(capped.height(), 39, 1e-9);
  EXPECT_TRUE(textElides(text, style, 120, {.maxLines = 2}));
  EXPECT_FALSE(textElides(QStringLiteral("Short"), style, 120, {.maxLines = 2}));
}

TEST_F(PaintTest, ANewlineStartsALineOfItsOwn) {
  const auto style = QuorvelType(QuorvelTokens::light(), false).body();  // 13 × 1.5
  const QString text = QStringLiteral("FOLDERS 3\nPAPERS 24\nNOTES 4");
  EXPECT_NEAR(measureText(text, style, 1000).height(), 19.5 * 3, 1e-6);
  EXPECT_LT(measureText(text, style, 1000).width(),
            measureText(QStringLiteral("FOLDERS 3 PAPERS 24"), style, 1000).width());
  // A single line still shows it as a space.
  EXPECT_NEAR(measureText(text, style, 1000, {.wrap = false}).height(), 19.5, 1e-6);
}

TEST_F(PaintTest, SingleLineEndsInAnEllipsis) {
  const auto style = QuorvelType(QuorvelTokens::light(), false).body();
  const QString text = QStringLiteral("Attention is all you need, and a little more");
  EXPECT_TRUE(textElides(text, style, 80, {.wrap = false}));
  EXPECT_LE(measureText(text, style, 80, {.wrap = false}).width(), 80);
}

// Laid-out text is kept for the next paint: what is drawn still follows each
// call's colour, font and width.
TEST_F(PaintTest, TextPaintedAgainFollowsTheColourFontAndWidthOfEachCall) {
  QuorvelTextStyle style = QuorvelType(QuorvelTokens::light(), false).body();
  const QString text = QStringLiteral("Multigrid smooths the error");
  QImage image(240, 30, QImage::Format_ARGB32_Premultiplied);
  const auto inked = [&](const QColor& colour, const QRectF& rect) {
    style.colour = colour;
    image.fill(Qt::white);
    QPainter painter(&image);
    paintText(painter, rect, text, style, {.wrap = false});
    painter.end();
    int red = 0, blue = 0, rightmost = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel == Qt::white) continue;
        rightmost = std::max(rightmost, x);
        if (pixel.red() > pixel.blue() + 60) ++red;
        if (pixel.blue() > pixel.red() + 60) ++blue;
      }
    }
    return std::tuple{red, blue, rightmost};
  };
  const auto [red, noBlue, end] = inked(Qt::red, QRectF(0, 0, 240, 30));
  EXPECT_GT(red, 20);
  EXPECT_EQ(noBlue, 0);
  const auto [noRed, blue, sameEnd] = inked(Qt::blue, QRectF(0, 0, 240, 30));
  EXPECT_EQ(noRed, 0) << "the second paint keeps the first one's colour";
  EXPECT_GT(blue, 20);
  EXPECT_EQ(sameEnd, end);
  [[maybe_unused]] const auto [cutRed, cutBlue, cutEnd] = inked(Qt::blue, QRectF(0, 0, 80, 30));
  EXPECT_LE(cutEnd, 80) << "a narrower rectangle elides the line again";
  EXPECT_GT(cutBlue, 0);

  const double small = measureText(text, style, 1000).width();
  style.size = 26;
  EXPECT_GT(measureText(text, style, 1000).width(), small * 1.8) << "a larger font is measured anew";
  EXPECT_FALSE(textElides(text, style, 2000, {.wrap = false}));
  EXPECT_TRUE(textElides(text, style, 100, {.wrap = false}));
}

TEST_F(PaintTest, ShadowFallsBelowAnOffsetBox) {
  QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    paintShadows(painter, QRectF(30, 30, 60, 40), Radii::all(12),
                 {{QColor(0, 0, 0, 120), QPointF(0, 12), 20, 0}});
  }
  const int above = qGray(image.pixel(60, 22));
  const int below = qGray(image.pixel(60, 84));
  EXPECT_LT(below, above - 10);
  EXPECT_EQ(qGray(image.pixel(2, 2)), 255);
}

TEST_F(PaintTest, PerCornerRadiiShapeOnlyTheirCorners) {
  const QRectF box(0, 0, 100, 50);
  const QPainterPath path = roundedPath(box, Radii{0, 16, 16, 0});
  EXPECT_TRUE(path.contains(QPointF(0.5, 0.5)));     // square top-left corner
  EXPECT_FALSE(path.contains(QPointF(99.5, 0.5)));   // rounded top-right corner
  EXPECT_FALSE(path.contains(QPointF(99.5, 49.5)));  // rounded bottom-right corner
  EXPECT_TRUE(path.contains(QPointF(0.5, 49.5)));
}

}  // namespace
}  // namespace quorvel
