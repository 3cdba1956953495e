/*
 * Checks the renderer at three levels: draw() on hand-written SVG, render() with a real
 * typesetter, and whole Markdown views. Typesetting finishes later, so the tests above draw() wait
 * for laidOut or for the view's text to change before they look at the result.
 */
#include "widgets/math_tex_renderer.h"

#include <QSignalSpy>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "services/math_typesetter.h"
#include "test_support.h"

namespace quorvel {
namespace {

std::shared_ptr<MathTypesetter> typesetter() {
  return std::make_shared<MathTypesetter>(QStringLiteral(QUORVEL_TEST_ASSETS_DIR "/js/mathjax_bridge.js"));
}

// A fixed pixel size keeps the font's x-height independent of the screen's DPI.
QFont textFont() {
  QFont font(QStringLiteral("IBM Plex Sans"));
  font.setPixelSize(16);
  return font;
}

TEST(MathTexRendererDraw, SizesInTheFontsExAndPaintsInTheGivenColour) {
  const QString svg = QStringLiteral(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4ex\" height=\"2ex\" viewBox=\"0 0 40 20\">"
      "<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" fill=\"currentColor\"/></svg>");
  const QFont font = textFont();
  const auto image = MathTexRenderer::draw(svg, font, QColor(0x12, 0x34, 0x56), 2.0);
  ASSERT_TRUE(image.has_value());
  const qreal ex = QFontMetricsF(font).xHeight();
  // The same rounding as draw(): an x-height of 8 would give 64 by 32 pixels at ratio 2.
  EXPECT_EQ(image->size(), QSize(int(std::ceil(4 * ex * 2)), int(std::ceil(2 * ex * 2))));
  EXPECT_DOUBLE_EQ(image->devicePixelRatio(), 2.0);
  // The centre lies away from the antialiased edges.
  EXPECT_TRUE(
      test::near(image->pixelColor(image->width() / 2, image->height() / 2), QColor(0x12, 0x34, 0x56)));
}

TEST(MathTexRendererDraw, AnSvgWithoutExSizesOrThatDoesNotParseDrawsNothing) {
  // These sizes have no ex unit, so draw() returns before it parses the SVG.
  EXPECT_FALSE(
      MathTexRenderer::draw(QStringLiteral("<svg width=\"10\" height=\"4\"></svg>"), textFont(), Qt::black, 1)
          .has_value());
  // Here the sizes are found, but the unclosed element makes the SVG renderer invalid.
  EXPECT_FALSE(
      MathTexRenderer::draw(QStringLiteral("<svg width=\"2ex\" height=\"1ex\"><g"), textFont(), Qt::black, 1)
          .has_value());
}

class MathTexRendererTest : public test::KitTest {};

TEST_F(MathTexRendererTest, AFormulaIsAbsentUntilTypesetThenAPicture) {
  MathTexRenderer renderer(typesetter());
  QSignalSpy laidOut(&renderer, &TexRenderer::laidOut);
  const QString tex = QStringLiteral("\\frac{1}{2}");
  // This call also starts the typesetting; without it laidOut would not come.
  EXPECT_FALSE(renderer.render(tex, false, textFont(), Qt::black).has_value());
  ASSERT_TRUE(test::waitUntil([&] { return laidOut.count() == 1; }));
  const auto picture = renderer.render(tex, false, textFont(), Qt::black);
  ASSERT_TRUE(picture.has_value());
  EXPECT_GT(picture->height(), QFontMetricsF(textFont()).xHeight());  // a fraction is taller than an x
  // Another size is drawn again from the same typesetting, without waiting.
  QFont larger = textFont();
  // The new size misses the picture cache but finds the stored SVG, so render() draws within the
  // call.
  larger.setPixelSize(32);
  const auto big = renderer.render(tex, false, larger, Qt::black);
  ASSERT_TRUE(big.has_value());
  EXPECT_GT(big->height(), picture->height());
}

TEST_F(MathTexRendererTest, SourceThatCannotBeTypesetStaysAbsentWithoutAnnouncement) {
  MathTexRenderer renderer(typesetter());
  QSignalSpy laidOut(&renderer, &TexRenderer::laidOut);
  // The unclosed brace makes this source fail, and a failure emits nothing to wait for; "x"
  // supplies the signal instead.
  EXPECT_FALSE(renderer.render(QStringLiteral("\\frac{"), false, textFont(), Qt::black).has_value());
  EXPECT_FALSE(renderer.render(QStringLiteral("x"), false, textFont(), Qt::black).has_value());
  ASSERT_TRUE(test::waitUntil([&] { return laidOut.count() == 1; }));  // only "x" is announced
  EXPECT_FALSE(renderer.render(QStringLiteral("\\frac{"), false, textFont(), Qt::black).has_value());
  EXPECT_TRUE(renderer.render(QStringLiteral("x"), false, textFont(), Qt::black).has_value());
}

TEST_F(MathTexRendererTest, MarkdownShowsTheSourceThenTheTypesetFormula) {
  QuorvelMarkdown view(QStringLiteral("Area $\\pi r^2$ of $\\frac{$ a circle"), {});
  view.setTexRenderer(std::make_shared<MathTexRenderer>(typesetter()));
  const auto shown = [&] { return view.plainText(); };
  // Until a picture exists the view shows the TeX without its dollar signs.
  EXPECT_EQ(shown(), QStringLiteral("Area \\pi r^2 of \\frac{ a circle"));
  // U+FFFC is the object replacement character, which stands in a text document's plain text where
  // an inline image sits.
  ASSERT_TRUE(test::waitUntil([&] { return shown().contains(QChar(0xFFFC)); }));
  // The broken formula keeps its source while its neighbour becomes a picture.
  EXPECT_EQ(shown(), QStringLiteral("Area \uFFFC of \\frac{ a circle"));
}

TEST_F(MathTexRendererTest, TypesetFormulasReadInLineAndOnTheirOwnLine) {
  auto* view = new QuorvelMarkdown(
      QStringLiteral(
          "Inline $e^{i\\pi} + 1 = 0$ and on its own line:\n\n$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$"),
      {});
  view->setTexRenderer(std::make_shared<MathTexRenderer>(typesetter()));
  test::Stage stage(view, QSize(420, 200));
  // Two formulas give two replacement characters; waiting for both keeps raw TeX out of the saved
  // screen.
  ASSERT_TRUE(test::waitUntil([&] { return view->plainText().count(QChar(0xFFFC)) == 2; }));
  test::saveScreen(view, QStringLiteral("markdown_math"));
}

}  // namespace
}  // namespace quorvel
