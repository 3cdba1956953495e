/*
 * Builds small paragraphs from runs of text, each with a sentence number or -1 for text between
 * sentences, and checks what the layout makes of them. The geometry tests call layout() with a
 * width and then read the rects, bands and sentences it placed. The repaint test follows the
 * layout count, and the two paint tests draw into an image and read its pixels. The last test goes
 * through the widget with real mouse clicks.
 */
#include "ui/reader/reflow_paragraph.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "design/icons.h"
#include "design/kit_test_support.h"

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

ReflowTextStyle reflowTestStyle() {
  QFont font(QStringLiteral("IBM Plex Serif"));
  font.setPixelSize(15);
  return ReflowTextStyle{font, Qt::black, 1.6};
}

// The last argument is the ring colour, which matters only where a run asks for a ring.
ReflowParagraphLayout reflowLayoutOf(QList<ReflowRun> runs) {
  return ReflowParagraphLayout(std::move(runs), reflowTestStyle(), QColor(0x2F, 0x6B, 0x4F));
}

// With no limit on the width nothing wraps, so a test can count on a single line.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

TEST(ReflowParagraphTest, TheGapBetweenSentencesGoesToTheNearerHalf) {
  ReflowParagraphLayout layout = reflowLayoutOf({{"Alpha beta.", 3}, {"        ", -1}, {"Gamma delta.", 4}});
  layout.layout(kUnbounded);
  const QList<QRectF> gap = layout.sentenceRects(-1);
  ASSERT_EQ(gap.size(), 1);
  const double y = gap[0].center().y();
  // The points lie at a fifth and at four fifths of the gap, well clear of the middle, so font
  // rounding can't tip them to the other half.
  EXPECT_EQ(layout.sentenceAt(QPointF(gap[0].left() + gap[0].width() * 0.2, y)), 3);
  EXPECT_EQ(layout.sentenceAt(QPointF(gap[0].left() + gap[0].width() * 0.8, y)), 4);
  EXPECT_EQ(layout.sentenceAt(QPointF(1e4, y)), 4) << "past the end: the last character";

  ReflowParagraphLayout leading = reflowLayoutOf({{"   ", -1}, {"Hello there.", 0}});
  leading.layout(kUnbounded);
  // The gap has no sentence on its left, so the one after it takes the point.
  EXPECT_EQ(leading.sentenceAt(QPointF(0, 5)), 0) << "a paragraph that begins with a gap";

  // Without a sentence in the paragraph there is nothing to fall back on and the answer is -1. The
  // empty paragraph below is asked before any layout() and must give the same.
  ReflowParagraphLayout between = reflowLayoutOf({{"Just text", -1}});
  between.layout(300);
  EXPECT_EQ(between.sentenceAt(QPointF(10, 5)), -1);
  EXPECT_EQ(reflowLayoutOf({}).sentenceAt(QPointF(0, 0)), -1);
}

TEST(ReflowParagraphTest, AWrappedSentenceHasABandALine) {
  const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
  ReflowParagraphLayout layout = reflowLayoutOf({{words, 0}});
  const QSizeF natural = layout.layout(kUnbounded);
  EXPECT_NEAR(natural.width(), std::ceil(layout.maxIntrinsicWidth()), 1) << "as wide as its one line";
  // The text is 2.6 times as wide as this limit, so two lines can't hold it. The 0.4 of a line
  // left over in three makes up for words that don't fit at a line's end.
  layout.layout(natural.width() / 2.6);
  const QList<QRectF> bands = layout.sentenceRects(0);
  ASSERT_EQ(bands.size(), 3);
  for (const QRectF& band : bands) EXPECT_DOUBLE_EQ(band.height(), 15 * 1.3 + 2);
  // The bands are lower than the lines, 21.5 against 24. This asks for less: the first must end
  // above the middle of the second.
  EXPECT_LT(bands[0].bottom(), bands[1].center().y());
  // Every line is 1.6 times the font size, whatever the band.
  EXPECT_NEAR(layout.size().height(), 3 * 15 * 1.6, 1e-6);
}

TEST(ReflowParagraphTest, TintsAndRingsRepaintWithoutANewLayout) {
  ReflowParagraphLayout layout = reflowLayoutOf({{"First. ", 0}, {"Second.", 1}});
  layout.layout(400);
  // The count is taken after the first layout, so what follows is measured against it and not
  // against zero.
  const int laidOut = layout.layoutCount();
  using Change = ReflowParagraphLayout::Change;
  EXPECT_EQ(layout.setRuns({{"First. ", 0}, {"Second.", 1}}), Change::none);
  // The third and fourth fields are the tint and the ring. Neither moves a glyph, so the lines
  // already placed stay good.
  EXPECT_EQ(layout.setRuns({{"First. ", 0, QColor(Qt::yellow), true}, {"Second.", 1}}), Change::repaint);
  // The same width again after a mere repaint must reuse the old layout, or each new tint would
  // cost a full one.
  layout.layout(400);
  EXPECT_EQ(layout.layoutCount(), laidOut);
  ReflowRunStyle underline;
  underline.underline = true;
  EXPECT_EQ(layout.setRuns({{"First. ", 0, QColor(Qt::yellow), true}, {"Second.", 1, {}, false, underline}}),
            Change::relayout)
      << "a style relays out";
  EXPECT_EQ(layout.setRuns({{"First! ", 0}, {"Second.", 1}}), Change::relayout) << "so does one character";
  // Two changes have asked for a relayout by now, but a single call follows and the count grows by
  // one, not two.
  layout.layout(400);
  EXPECT_EQ(layout.layoutCount(), laidOut + 1);
  EXPECT_EQ(layout.setRingColour(QColor(Qt::red)), Change::repaint);
  // Alignment moves the text within the width, so unlike a colour it can't be served by a repaint.
  EXPECT_EQ(layout.setAlignment(Qt::AlignHCenter), Change::relayout);
}

TEST(ReflowParagraphTest, TheRingIsATwoPixelStripAtTheBandsFoot) {
  const QColor tint(0xFF, 0xE0, 0x80);
  const QColor ring(0x20, 0x60, 0xC0);
  ReflowParagraphLayout layout({{"Marked sentence here.", 0, tint, true}}, reflowTestStyle(), ring);
  layout.layout(kUnbounded);
  const QRectF band = layout.sentenceRects(0).first();
  // The text is painted 10 pixels down, and the 30 extra rows keep the whole band and its foot
  // inside the image.
  QImage image(layout.size().toSize() + QSize(4, 30), QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    // The block ends the painter before the pixels are read.
    QPainter painter(&image);
    layout.paint(painter, QPointF(0, 10));
  }
  const int x = int(band.center().x());
  // The last pixel row wholly inside the band. If the band ended at 22.75, it would end at 32.75
  // in the image, floor gives 32 and the row is 31; a two-pixel strip from 30.75 covers it fully.
  const int foot = int(std::floor(band.bottom() + 10)) - 1;
  EXPECT_EQ(image.pixelColor(x, foot), ring);
  EXPECT_NE(image.pixelColor(x, foot - 3), ring) << "only two pixels";
  // Sampled close to the band's top left corner, away from the ring and the letters. The tint is
  // opaque, so the colour must match exactly.
  EXPECT_EQ(image.pixelColor(int(band.left()) + 1, int(band.top() + 10) + 2), tint)
      << "the band behind the text";
}

// With the shipped fonts and icons, as the reader draws.
class ReflowParagraphPaintTest : public test::KitTest {};

TEST_F(ReflowParagraphPaintTest, TheNoteGlyphIsDrawnAsItsIcon) {
  // The note glyph is a code point of the icon set, which no installed font
  // has: drawn as text it came out as a missing-glyph box.
  const QColor note(0xC0, 0x30, 0x30);
  ReflowRunStyle glyph;
  QFont font(QStringLiteral("IBM Plex Sans"));
  font.setPixelSize(14);
  glyph.font = font;
  glyph.colour = note;
  // U+2060 is the word joiner, which forbids a line break before the glyph, so the mark stays with
  // the word it follows.
  const QString mark = QString(QChar(0x2060)) + QChar(char16_t(icons::messageSquare.codePoint));
  ReflowParagraphLayout layout({{"Noted.", 0}, {mark, 0, std::nullopt, false, glyph}}, reflowTestStyle(),
                               QColor(0x2F, 0x6B, 0x4F));
  layout.layout(kUnbounded);
  EXPECT_FALSE(layout.plainText().contains(QChar(char16_t(icons::messageSquare.codePoint))));
  // Whatever stands in for the glyph must be as long as the glyph was, here 6 + 2 = 8 characters,
  // or positions after it would shift.
  EXPECT_EQ(layout.plainText().size(), QStringLiteral("Noted.").size() + mark.size()) << "offsets kept";
  const QList<QRectF> bands = layout.sentenceRects(0);
  // Both runs belong to sentence 0 and share a line, yet the glyph gets a rect of its own. The
  // second one is the cell compared below.
  ASSERT_EQ(bands.size(), 2);
  const QRectF cell = bands[1];
  EXPECT_GE(cell.width(), 13) << "room for the icon";

  const QSize size = layout.size().toSize() + QSize(4, 4);
  QImage drawn(size, QImage::Format_ARGB32);
  drawn.fill(Qt::white);
  {
    QPainter painter(&drawn);
    layout.paint(painter, QPointF(0, 0));
  }
  // The reference is drawn here with the same cell, size and colour, so the test needs no stored
  // picture.
  QImage expected(size, QImage::Format_ARGB32);
  expected.fill(Qt::white);
  {
    QPainter painter(&expected);
    paintIcon(painter, cell, icons::messageSquare, 14, note);
  }
  int inked = 0;
  int differing = 0;
  // The aligned rect is rounded outward and may pass the image's edge, where pixel() must not be
  // called.
  const QRect area = cell.toAlignedRect().intersected(drawn.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      // Anything not pure white counts, soft edges included.
      if (expected.pixel(x, y) != qRgb(255, 255, 255)) ++inked;
      if (drawn.pixel(x, y) != expected.pixel(x, y)) ++differing;
    }
  }
  EXPECT_GT(inked, 10) << "the icon has ink";
  // One pixel in twenty may differ: with 100 inked pixels up to 5 pass, and below 20 the division
  // gives 0 and none may.
  EXPECT_LE(differing, inked / 20) << "the cell shows the icon, and only it";
}

TEST(ReflowParagraphTest, TheWidgetCallsOnlyForSentences) {
  ReflowParagraph paragraph({{"   ", -1}, {"Tap me.", 2}}, reflowTestStyle(), Qt::blue, Qt::AlignLeft);
  // The height follows from the width, so it is asked for the same 300 the widget gets.
  paragraph.resize(300, paragraph.heightForWidth(300));
  QList<int> tapped;
  paragraph.setOnSentence([&](int sentence) { tapped.append(sentence); });
  paragraph.show();
  // The exact spot in the line isn't critical: the leading gap and the space past the end both
  // resolve to sentence 2.
  QTest::mouseClick(&paragraph, Qt::LeftButton, {}, QPoint(60, 10));
  EXPECT_EQ(tapped, QList<int>({2}));
  ReflowParagraph gapOnly({{"Only between.", -1}}, reflowTestStyle(), Qt::blue, Qt::AlignLeft);
  gapOnly.resize(300, 40);
  // It appends to the same list as the first paragraph, so a size still at 1 shows that this click
  // added nothing.
  gapOnly.setOnSentence([&](int sentence) { tapped.append(sentence); });
  gapOnly.show();
  QTest::mouseClick(&gapOnly, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(tapped.size(), 1) << "text between sentences never calls";
  EXPECT_EQ(paragraph.accessibleName(), "   Tap me.");
}

}  // namespace
}  // namespace quorvel
