/*
 * Checks the painting helpers by what they measure and by the pixels they leave. The text tests
 * compare heights with multiples of a 19.5 line height and ask when text elides. The two tests for
 * kept results repeat calls after other inputs or the same ones, and compare them with a fresh
 * layout or with a box drawn straight onto the painter. The last two look at single pixels of a
 * shadow and at points of a path.
 */
#include "design/paint.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"

namespace quorvel {
namespace {

class PaintTest : public test::KitTest {};

TEST_F(PaintTest, WrappedTextTakesWholeLinesOfTheStylesHeight) {
  const auto style = QuorvelType(QuorvelTokens::light(), false).body();  // 13 × 1.5
  const QString text = QStringLiteral("A sentence long enough to wrap onto several lines at this width.");
  const QSizeF one = measureText(text, style, 1000);
  EXPECT_NEAR(one.height(), 19.5, 1e-9);
  const QSizeF wrapped = measureText(text, style, 120);
  // Two lines are enough to pass: the small allowance lets a height of exactly 39 count as
  // greater.
  EXPECT_GT(wrapped.height(), 19.5 * 2 - 1e-9);
  // Whole lines leave no remainder: 58.5 is three lines and leaves 0, while 50 would leave 11.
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
  // The widest line sets the width, so breaking at the newlines must come out narrower than the
  // first two lines joined by a space.
  EXPECT_LT(measureText(text, style, 1000).width(),
            measureText(QStringLiteral("FOLDERS 3 PAPERS 24"), style, 1000).width());
  // A single line still shows it as a space.
  EXPECT_NEAR(measureText(text, style, 1000, {.wrap = false}).height(), 19.5, 1e-6);
}

TEST_F(PaintTest, SingleLineEndsInAnEllipsis) {
  const auto style = QuorvelType(QuorvelTokens::light(), false).body();
  const QString text = QStringLiteral("Attention is all you need, and a little more");
  EXPECT_TRUE(textElides(text, style, 80, {.wrap = false}));
  // The ellipsis counts towards the limit: the shortened line has to fit in 80 with it.
  EXPECT_LE(measureText(text, style, 80, {.wrap = false}).width(), 80);
}

// Laid-out text is kept for the next paint. Whatever was laid out before, a
// call draws and measures what a first layout of its own inputs gives.
TEST_F(PaintTest, KeptTextFollowsEveryInputOfItsLayout) {
  struct Input {
    QString text;
    QuorvelTextStyle style;
    double width = 240;
    qreal ratio = 1;
    TextOptions options = {};
    Qt::LayoutDirection direction = Qt::LeftToRight;
  };
  const auto reading = [](Brightness brightness, const QuorvelAppearance& appearance) {
    return buildDesktopTheme(brightness, appearance)->type().readingFont(15, 1.65);
  };
  const Input base{QStringLiteral("(Multigrid) smooths the error on every level of the hierarchy."),
                   reading(Brightness::light, {})};
  // Copies the base before changing it, so a case differs from the base only by its own change and
  // the cases can't affect one another.
  const auto with = [&base](const auto& change) {
    Input input = base;
    change(input);
    return input;
  };
  const struct {
    const char* name;
    Input then;
  } cases[] = {
      {"another text", with([](Input& i) { i.text = QStringLiteral("(Multigrid) smooths the error."); })},
      {"a narrower width", with([](Input& i) { i.width = 120; })},
      {"a wider width", with([](Input& i) { i.width = 290; })},
      {"a larger size", with([](Input& i) { i.style.size = 20; })},
      {"a heavier weight", with([](Input& i) { i.style.weight = 600; })},
      {"letter spacing", with([](Input& i) { i.style.letterSpacing = 1.5; })},
      {"another colour", with([](Input& i) { i.style.colour = Qt::red; })},
      {"the dark theme", with([&](Input& i) { i.style = reading(Brightness::dark, {}); })},
      {"a larger text size",
       with([&](Input& i) { i.style = reading(Brightness::light, {.textSize = QuorvelTextSize::larger}); })},
      {"another reading font", with([&](Input& i) {
         i.style = reading(Brightness::light, {.readingFont = QuorvelReadingFont::serif});
       })},
      {"twice the pixel ratio", with([](Input& i) { i.ratio = 2; })},
      {"at most one line", with([](Input& i) { i.options.maxLines = 1; })},
      {"no wrapping", with([](Input& i) { i.options.wrap = false; })},
      {"right to left", with([](Input& i) { i.direction = Qt::RightToLeft; })},
  };
  const auto render = [](const Input& input) {
    // The image is 300 × 120 in painter units at either ratio: at 2 it holds 600 × 240 pixels, and
    // the device pixel ratio keeps the painter's coordinates the same. The widest case, 290, still
    // fits.
    QImage image(QSize(300, 120) * input.ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(input.ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setLayoutDirection(input.direction);
    paintText(painter, QRectF(0, 0, input.width, 120), input.text, input.style, input.options);
    // The return value is made ready before the local painter is destroyed, so painting is ended
    // by hand first.
    painter.end();
    return image;
  };
  const auto measured = [](const Input& input) {
    return std::tuple{measureText(input.text, input.style, input.width, input.options),
                      textElides(input.text, input.style, input.width, input.options),
                      textWidth(input.text, input.style)};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from nothing kept, the case's own inputs give the expected sizes and pixels, with
    // no other text laid out in between.
    clearLaidOutText();
    const auto firstMeasure = measured(c.then);
    const QImage first = render(c.then);
    clearLaidOutText();
    const QImage before = render(base);
    // Without a visible difference, a base layout wrongly reused for the case would go unnoticed
    // below.
    EXPECT_NE(before, first) << "the case changes what is drawn";
    // Called for what it leaves behind, not for its result: the base's measurements are now the
    // kept ones when the case is measured again.
    measured(base);
    EXPECT_EQ(measured(c.then), firstMeasure);
    EXPECT_EQ(render(c.then), first);
    // And back: the first inputs are not taken over by the second.
    EXPECT_EQ(render(base), before);
  }
}

// A box as drawn straight onto the painter: its fill, then its border
// stroked inside the edge.
void referenceBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                  const QColor& border) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(roundedPath(rect, radius), fill);
  if (border.isValid()) {
    QPen pen(border, 1);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so a 1 wide border needs the path moved in by 0.5. A left
    // edge at 10 puts the path at 10.5 and the stroke from 10 to 11. The radius shrinks by the
    // same 0.5, from 8 to 7.5, to keep the corners concentric.
    painter.drawPath(roundedPath(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
  }
  painter.restore();
}

// How far two images are apart: the largest difference of a channel, and
// how many pixels differ by more than blending's rounding.
std::pair<int, int> imageDistance(const QImage& a, const QImage& b) {
  // Both images must have the same size, since the loops take their bounds from the first.
  int largest = 0, differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      largest = std::max(largest, d);
      // Channels of 100 and 102 still count as equal here, 100 and 103 do not.
      if (d > 2) ++differing;
    }
  }
  return {largest, differing};
}

// Small boxes are kept as images and copied. Whatever was kept before, a box
// shows what drawing it gives: at any place within a pixel, in any colour,
// under a painter that scales or fades (drawn as it comes), at twice the
// pixel ratio, and drawn again from what was kept.
TEST_F(PaintTest, KeptBoxesShowWhatDrawingThemGives) {
  // The border is translucent, so the fill beneath shows through it and the result depends on both
  // being blended in the right order.
  const QColor fill(230, 240, 250), tint(220, 60, 40, 150), border(60, 90, 200, 170);
  const struct {
    const char* name;
    QRectF rect;
    double radius;
    QColor fill, border;
    // The scaling case is the usual box in half units: 5.25, 5.5 and 40 × 10 at scale 2 land on
    // 10.5, 11 and 80 × 20 pixels.
    double scale = 1, opacity = 1, ratio = 1;
  } cases[] = {
      {"on whole pixels", QRectF(10, 10, 80, 20), 8, fill, border},
      {"a quarter pixel right", QRectF(10.25, 10, 80, 20), 8, fill, border},
      {"half a pixel down", QRectF(10, 10.5, 80, 20), 8, fill, border},
      {"a fractional size", QRectF(10.7, 11.3, 63.4, 20.6), 6, fill, border},
      {"a translucent fill", QRectF(10.25, 10.5, 80, 20), 8, tint, border},
      {"no border", QRectF(10.25, 10.5, 80, 20), 8, fill, QColor()},
      {"another border", QRectF(10.25, 10.5, 80, 20), 8, fill, Qt::darkGreen},
      {"a pill", QRectF(10, 10.5, 64, 20), 999, tint, QColor()},
      {"a scaling painter", QRectF(5.25, 5.5, 40, 10), 4, fill, border, 2},
      {"a fading painter", QRectF(10.25, 10.5, 80, 20), 8, QColor(20, 40, 120), QColor(240, 200, 80, 200), 1,
       0.5},
      {"twice the pixel ratio", QRectF(10.25, 10.5, 80, 20), 8, fill, border, 1, 1, 2},
  };
  const auto render = [](const auto& c, bool reference) {
    QImage image(QSize(120, 50) * c.ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(c.ratio);
    image.fill(QColor(250, 248, 245));
    QPainter painter(&image);
    painter.scale(c.scale, c.scale);
    // Opacity applies to each drawing step. At 0.5 the faded border still lets the faded fill
    // through, which differs from fading a finished box as one image.
    painter.setOpacity(c.opacity);
    if (reference)
      referenceBox(painter, c.rect, c.radius, c.fill, c.border);
    else
      paintBox(painter, c.rect, c.radius, c.fill, c.border);
    painter.end();
    return image;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage expected = render(c, true);
    // The second round repeats the same call, so that whatever the first one kept is put to use.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first" : "kept");
      const auto [largest, differing] = imageDistance(render(c, false), expected);
      // No channel may be off by more than 12, and at most 12 pixels may be off by more than 2.
      // This allows for rounding along the edges but not for a shifted side.
      EXPECT_LE(largest, 12);
      EXPECT_LE(differing, 12);
    }
  }
}

TEST_F(PaintTest, ShadowFallsBelowAnOffsetBox) {
  QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    paintShadows(painter, QRectF(30, 30, 60, 40), Radii::all(12),
                 {{QColor(0, 0, 0, 120), QPointF(0, 12), 20, 0}});
  }
  // The box spans 30 to 70 downwards, and the offset of 12 moves its shadow to 42 to 82. Row 22 is
  // then 20 above the moved shape, row 84 only 2 below it, so the lower pixel must be clearly
  // darker.
  const int above = qGray(image.pixel(60, 22));
  const int below = qGray(image.pixel(60, 84));
  EXPECT_LT(below, above - 10);
  // The shadow must fade out before the image's corner, which stays pure white.
  EXPECT_EQ(qGray(image.pixel(2, 2)), 255);
}

TEST_F(PaintTest, PerCornerRadiiShapeOnlyTheirCorners) {
  const QRectF box(0, 0, 100, 50);
  // The radii run clockwise from the top left, so only the two right corners are round. The top
  // right arc is centred on (84, 16); the point (99.5, 0.5) lies about 21.9 from there, beyond the
  // radius of 16.
  const QPainterPath path = roundedPath(box, Radii{0, 16, 16, 0});
  EXPECT_TRUE(path.contains(QPointF(0.5, 0.5)));     // square top-left corner
  EXPECT_FALSE(path.contains(QPointF(99.5, 0.5)));   // rounded top-right corner
  EXPECT_FALSE(path.contains(QPointF(99.5, 49.5)));  // rounded bottom-right corner
  EXPECT_TRUE(path.contains(QPointF(0.5, 49.5)));
}

}  // namespace
}  // namespace quorvel
