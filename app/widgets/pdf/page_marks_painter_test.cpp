/*
 * Draws marks into images in memory and checks single pixels, so the painter is tested by what
 * lands on the canvas. The helpers form a chain: a JSON text becomes a mark, marks become a
 * painter with a 720 by 1000 frame, and the painter fills an image. Fill opacity, outlines and
 * lines are read from a transparent canvas, where alpha shows what the marks alone laid down.
 * Contrast is read from a page with paper and ink already on it, because there the fill blends
 * with what lies below. The last tests cover the repaint rule and the widget that carries the
 * painter.
 */
#include "widgets/pdf/page_marks_painter.h"

#include <QImage>
#include <QPaintEvent>

#include "data/pdf/pdf_render_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quorvel {
namespace {

// The first colour is expected on outlines, lines and ink, the second on fills and the halo. They
// differ clearly, so one pixel tells which was used.
const HighlightColour yellow{QStringLiteral("2"), QStringLiteral("Yellow"), QColor(200, 150, 0),
                             QColor(255, 230, 100)};
const HighlightColour blue{QStringLiteral("3"), QStringLiteral("Blue"), QColor(0, 60, 200),
                           QColor(120, 170, 255)};

HighlightColour lookup(const QString& key) { return key == u"3" ? blue : yellow; }

AnnotationMark markOf(const std::string& json) { return AnnotationMark::fromJson(Json::parse(json)); }

// A box from (100, 100) to (300, 200) on a 720 by 1000 page.
std::string boxMark(const char* kind, const char* id, const char* colour = "2") {
  // The geometry is in fractions of the page: 0.138888888889 of 720 is 100 and 0.277777777778 of
  // 720 is 200, so the box spans x 100 to 300.
  return std::string(R"({"id": ")") + id + R"(", "kind": ")" + kind + R"(", "colour_key": ")" + colour +
         R"(", "page": 1, "geometry": {"rects": [{"x": 0.138888888889, "y": 0.1, "w": 0.277777777778, "h": 0.1}]}})";
}

PageMarksPainter painterOf(QList<AnnotationMark> marks) {
  PageMarksPainter painter;
  painter.marks = std::make_shared<const QList<AnnotationMark>>(std::move(marks));
  painter.frame = PageFrame(1, QSizeF(720, 1000), 0);
  // The tag of the lookup's source stays null here, so painters made by this helper count as
  // having the same lookup.
  painter.colour = lookup;
  return painter;
}

QImage paintedBy(const PageMarksPainter& painter, QSize size = QSize(720, 1000)) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter canvas(&image);
  painter.paint(canvas, size);
  canvas.end();
  // Without premultiplication the channels can be compared with the plain colours. Premultiplied,
  // a red of 238 at alpha 140 would read as about 131.
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(PageMarksPainter, LineWidthFollowsThePageButNotBelowOneAndAHalf) {
  // 360 / 720 * 2 is 1, raised to the floor of 1.5; 1440 / 720 * 2 is 4. The height plays no part.
  EXPECT_EQ(MarkStyle::lineWidth(PageFrame(1, QSizeF(360, 500), 0)), 1.5);
  EXPECT_EQ(MarkStyle::lineWidth(PageFrame(1, QSizeF(1440, 500), 0)), 4.0);
}

TEST(PageMarksPainter, HighlightsFillAndTheSelectedOneIsOutlined) {
  // The alphas are the style's opacities out of 255: 0.55 gives 140 and 0.75 gives 191. An area
  // stays unfilled even when selected.
  const struct {
    const char* kind;
    bool selected;
    int centreAlpha;
    bool outlined;
  } cases[] = {
      {"highlight", false, 140, false},
      {"highlight", true, 191, true},
      {"area", false, 0, true},
      {"area", true, 0, true},
  };
  for (const auto& c : cases) {
    PageMarksPainter painter = painterOf({markOf(boxMark(c.kind, "m"))});
    if (c.selected) painter.selectedId = QStringLiteral("m");
    const QImage image = paintedBy(painter);
    EXPECT_NEAR(qAlpha(image.pixel(200, 150)), c.centreAlpha, 2) << c.kind << c.selected;
    // The outline runs 1 pixel inside the box, 2 pixels wide.
    const QRgb edge = image.pixel(200, 101);
    // The colour compared is fully opaque, so the translucent fill of an unselected highlight at
    // this pixel cannot match it.
    EXPECT_EQ(edge == yellow.dot.rgb(), c.outlined) << c.kind << c.selected;
  }
}

TEST(PageMarksPainter, UnderlineHaloIsWiderThanTheLine) {
  PageMarksPainter painter = painterOf({markOf(boxMark("underline", "u"))});
  const QImage plain = paintedBy(painter);
  painter.selectedId = QStringLiteral("u");
  const QImage selected = paintedBy(painter);
  // The line is 2 wide at y 200; the halo reaches 3 pixels from it.
  EXPECT_EQ(plain.pixel(200, 200), yellow.dot.rgb());
  // Row 202 lies outside the line, which covers 199 to 201, but inside the halo, which ends at
  // 203.
  EXPECT_EQ(qAlpha(plain.pixel(200, 202)), 0);
  EXPECT_EQ(selected.pixel(200, 202), yellow.tint.rgb());
  EXPECT_EQ(selected.pixel(200, 200), yellow.dot.rgb()) << "the line over its halo";
  EXPECT_EQ(qAlpha(plain.pixel(200, 150)), 0) << "no fill";
}

// A page as the view draws it: paper with a bar of ink across the middle of
// the test box, so a highlight over it covers glyphs and paper both.
QImage pageWithInk(QColor paper, QColor ink) {
  QImage page(720, 1000, QImage::Format_ARGB32_Premultiplied);
  page.fill(paper);
  QPainter canvas(&page);
  // The bar spans x 180 to 220 and y 140 to 160, so (200, 150) samples ink and (250, 150) samples
  // bare paper in the same box.
  canvas.fillRect(QRect(180, 140, 40, 20), ink);
  return page;
}

// Stands for the document view: paints the page, with the marks layer as a
// child as the reader's overlays are.
class PageUnderMarks : public QWidget {
 public:
  // The size is read from the member, as the parameter has already been moved from.
  explicit PageUnderMarks(QImage page) : _page(std::move(page)) { resize(_page.size()); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, _page); }

 private:
  QImage _page;
};

TEST(PageMarksPainter, TheTextUnderAHighlightKeepsItsContrast) {
  const QColor white(Qt::white);
  const QColor black(Qt::black);
  const QColor nightPaper = QColor::fromRgb(invertPagePixel(white.rgb()));
  const QColor nightInk = QColor::fromRgb(invertPagePixel(black.rgb()));
  const struct {
    const char* name;
    bool darkPaper;
    QColor paper;
    QColor ink;
    bool selected;
    bool throughTheWidgets;
  } cases[] = {
      {"light page", false, white, black, false, false},
      {"light page, selected", false, white, black, true, false},
      {"light page in a layer", false, white, black, false, true},
      {"night page", true, nightPaper, nightInk, false, false},
      {"night page in a layer", true, nightPaper, nightInk, true, true},
  };
  for (const auto& c : cases) {
    PageMarksPainter painter = painterOf({markOf(boxMark("highlight", "m"))});
    painter.darkPaper = c.darkPaper;
    if (c.selected) painter.selectedId = QStringLiteral("m");
    QImage shown;
    if (c.throughTheWidgets) {
      PageUnderMarks page(pageWithInk(c.paper, c.ink));
      // The page owns the layer as its child and deletes it at the end of this block. Grabbing the
      // page paints the parent first and then the layer, so the fill blends with pixels already
      // there.
      auto* layer = new PageMarksLayer(painter, nullptr, &page);
      layer->setGeometry(page.rect());
      shown = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    } else {
      shown = pageWithInk(c.paper, c.ink);
      QPainter canvas(&shown);
      painter.paint(canvas, shown.size());
      canvas.end();
    }
    const QColor glyph = shown.pixelColor(200, 150);
    // At night the bound is one-sided, since the fill may lighten the ink. On a light page black
    // must stay black, so both directions are checked.
    if (c.darkPaper) {
      // Light ink is never darkened by the tint laid over it.
      EXPECT_GE(glyph.red(), c.ink.red() - 3) << c.name << ": the ink under the highlight";
      EXPECT_GE(glyph.green(), c.ink.green() - 3) << c.name;
      EXPECT_GE(glyph.blue(), c.ink.blue() - 3) << c.name;
    } else {
      EXPECT_NEAR(glyph.red(), c.ink.red(), 3) << c.name << ": the ink under the highlight";
      EXPECT_NEAR(glyph.green(), c.ink.green(), 3) << c.name;
      EXPECT_NEAR(glyph.blue(), c.ink.blue(), 3) << c.name;
    }
    const QColor paper = shown.pixelColor(250, 150);
    // The largest change of the three channels counts, because a yellow tint on white leaves red
    // at 255 and shows mainly in blue.
    const int tinted =
        std::max({std::abs(paper.red() - c.paper.red()), std::abs(paper.green() - c.paper.green()),
                  std::abs(paper.blue() - c.paper.blue())});
    EXPECT_GT(tinted, 12) << c.name << ": the paper takes the tint";
    EXPECT_EQ(shown.pixelColor(50, 50), c.paper) << c.name << ": no tint outside the box";
  }
  // On white paper the highlight reads as its tint at the fill's opacity.
  PageMarksPainter plain = painterOf({markOf(boxMark("highlight", "m"))});
  QImage page = pageWithInk(Qt::white, Qt::black);
  QPainter canvas(&page);
  plain.paint(canvas, page.size());
  canvas.end();
  // White multiplied by the tint is the tint itself, so blue is 114.75 + 55, about 170.
  EXPECT_NEAR(page.pixelColor(250, 150).blue(), 255 * (1 - 0.55) + 100 * 0.55, 3);
  // On night paper the box takes the mark's own tint, not a darker one: the
  // colours of the marks do not change with the page.
  PageMarksPainter night = painterOf({markOf(boxMark("highlight", "m"))});
  night.darkPaper = true;
  QImage dark = pageWithInk(nightPaper, nightInk);
  QPainter nightCanvas(&dark);
  night.paint(nightCanvas, dark.size());
  nightCanvas.end();
  const double below = nightPaper.blue();
  // This is a plain mix towards the tint. With a paper blue of 25, for example, it gives 66, where
  // multiplying would end below 25.
  EXPECT_NEAR(dark.pixelColor(250, 150).blue(), below + (100 - below) * 0.55, 3);
}

TEST(PageMarksPainter, AColourFilterDimsOtherColours) {
  PageMarksPainter painter =
      painterOf({markOf(boxMark("highlight", "h", "3")),
                 markOf(R"({"kind": "ink", "colour_key": "3", "page": 1, "ink": {"strokes": [
                                            {"points": [[0, 0.5], [1, 0.5]], "width": 4}]}})")});
  // Both marks have key 3, so a filter on key 2 dims both: the highlight swaps its tint and keeps
  // its opacity, the ink keeps its colour and loses opacity.
  painter.dimming = MarkDimming{QStringLiteral("2")};
  const QImage image = paintedBy(painter);
  const QColor fill = QColor::fromRgba(image.pixel(200, 150));
  EXPECT_NEAR(fill.red(), 0xEE, 2) << "the dimmed tint, not blue";
  EXPECT_NEAR(fill.alphaF(), 0.55, 0.01);
  const QColor ink = QColor::fromRgba(image.pixel(400, 500));
  EXPECT_NEAR(ink.blue(), 200, 3) << "ink keeps its own colour";
  EXPECT_NEAR(ink.alphaF(), 0.3, 0.02);
}

TEST(PageMarksPainter, TheDraftComesLastAndIsNeverSelected) {
  // The stored mark has the id that is selected below, so it is the one drawn as selected.
  PageMarksPainter painter = painterOf({markOf(boxMark("highlight", "draft", "3"))});
  painter.draft =
      std::make_shared<const AnnotationMark>(draftMark(Json::parse(boxMark("highlight", "x", "2"))));
  painter.selectedId = QStringLiteral("draft");
  const QImage image = paintedBy(painter);
  PageMarksPainter alone = painter;
  alone.draft.reset();
  // The yellow draft is laid over the selected blue mark (the fills multiply,
  // so the box is darker than the blue mark alone), itself without an outline
  // although it carries the selected id.
  const auto onPaper = [](const PageMarksPainter& marks) {
    QImage page = pageWithInk(Qt::white, Qt::white);
    QPainter canvas(&page);
    marks.paint(canvas, page.size());
    canvas.end();
    return page.pixelColor(250, 150);
  };
  // Blue's tint leaves white paper's blue channel at 255; the yellow draft over it brings that
  // down to about 170.
  EXPECT_LT(onPaper(painter).blue(), onPaper(alone).blue() - 20);
  EXPECT_NE(image.pixel(200, 101), yellow.dot.rgb());
}

TEST(PageMarksPainter, ALargerCanvasScalesTheMarks) {
  // The canvas is twice the frame, so the box spans x 200 to 600 and y 200 to 400. The first point
  // lies only in the scaled box, the second 10 pixels left of it.
  const QImage image = paintedBy(painterOf({markOf(boxMark("highlight", "m"))}), QSize(1440, 2000));
  EXPECT_GT(qAlpha(image.pixel(500, 350)), 100);
  EXPECT_EQ(qAlpha(image.pixel(190, 350)), 0);
}

TEST(PageMarksPainter, EllipseOfOnePointIsADot) {
  // One point spans no area, so an ellipse fitted to it would leave nothing to see; a dot is
  // expected at (360, 500).
  const QImage image = paintedBy(painterOf({markOf(R"({"kind": "ink", "page": 1, "ink": {"strokes": [
      {"points": [[0.5, 0.5]], "shape": "ellipse", "width": 10}]}})")}));
  EXPECT_GT(qAlpha(image.pixel(360, 500)), 200);
}

TEST(PageMarksPainter, RepaintsOnlyWhenWhatItShowsChanges) {
  const PageMarksPainter old = painterOf({markOf(boxMark("highlight", "m"))});
  PageMarksPainter same = old;
  same.frame = PageFrame(1, QSizeF(720, 1000), 0);
  // The tolerance matters to pointer tests alone, and the frame above is equal by value, so
  // neither calls for a repaint.
  same.hitTolerance = 9;
  EXPECT_FALSE(same.shouldRepaint(old));
  PageMarksPainter copied = old;
  // Copying a painter shares its list, whereas this makes a new one. Lists are told apart by
  // identity, so rebuilding an equal list costs a repaint.
  copied.marks = std::make_shared<const QList<AnnotationMark>>(*old.marks);
  EXPECT_TRUE(copied.shouldRepaint(old)) << "an equal list in a new object";
  PageMarksPainter selected = old;
  selected.selectedId = QStringLiteral("m");
  EXPECT_TRUE(selected.shouldRepaint(old));
}

TEST(PageMarksLayer, WithoutATapActionThePointerPassesThrough) {
  PageMarksLayer passive(painterOf({markOf(boxMark("highlight", "m"))}), nullptr);
  EXPECT_TRUE(passive.testAttribute(Qt::WA_TransparentForMouseEvents));
  // Both layers get equal painters and differ only in the tap action, yet this one misses in the
  // middle of the box. The answer depends on the painter as the layer keeps it.
  EXPECT_FALSE(passive.painter().hitTest(QPointF(200, 150)));
  QList<QString> tapped;
  PageMarksLayer active(painterOf({markOf(boxMark("highlight", "m"))}),
                        [&](const AnnotationMark& mark) { tapped.append(mark.id()); });
  EXPECT_FALSE(active.testAttribute(Qt::WA_TransparentForMouseEvents));
  // The box ends at x 300, so a press 3 pixels outside still hits and one 5 pixels outside does
  // not.
  EXPECT_TRUE(active.painter().hitTest(QPointF(303, 150)));
  EXPECT_FALSE(active.painter().hitTest(QPointF(305, 150)));
}

}  // namespace
}  // namespace quorvel
