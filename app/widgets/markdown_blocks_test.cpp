/*
 * Checks Markdown layout by comparing numbers read from the text runs' documents with the pixels
 * of the view as drawn. show() builds the view and the stage it is shown on, and the other helpers
 * read that view, so it has to be called first. runImage() crops the drawing to a run so that
 * document positions can be used as pixel positions, and hasInk() then tells whether something was
 * painted there. The nesting tests show several views in turn and drop the stage before the next
 * one.
 */
#include "widgets/markdown_blocks.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "design/kit_test_support.h"
#include "test_support.h"
#include "widgets/markdown_view.h"

namespace quorvel {
namespace {

// The view shown at a width, with the text runs it is made of.
class MarkdownLayoutTest : public test::KitTest {
 protected:
  QuorvelMarkdown* show(const QString& markdown, int width = 420) {
    view = new QuorvelMarkdown(markdown, {});
    // The stage is as tall as the view asks to be at this width, so a grab of the view holds the
    // whole text.
    stage = std::make_unique<test::Stage>(view, QSize(width, view->heightForWidth(width)));
    return view;
  }
  void TearDown() override {
    // The stage goes before the kit's own teardown, in the reverse order of their creation.
    stage.reset();
    test::KitTest::TearDown();
  }
  // The runs of text, with where each is drawn.
  [[nodiscard]] QList<QuorvelMarkdown::Piece> runs() const {
    QList<QuorvelMarkdown::Piece> out;
    for (const QuorvelMarkdown::Piece& piece : view->pieces())
      if (piece.kind == QuorvelMarkdown::Piece::Kind::text) out << piece;
    return out;
  }
  [[nodiscard]] std::optional<QuorvelMarkdown::Piece> firstRun() const {
    const auto all = runs();
    if (all.isEmpty()) return std::nullopt;
    return all.first();
  }
  // The view as drawn, in the coordinates of a run's document.
  [[nodiscard]] QImage runImage(const QuorvelMarkdown::Piece& run) const {
    // Cropping at textOrigin puts the document's (0, 0) at the image's first pixel. QImage::copy()
    // works in device pixels, so the two agree at a device pixel ratio of 1.
    return view->grab().toImage().copy(QRect(run.textOrigin, run.box.bottomRight()));
  }

  QuorvelMarkdown* view = nullptr;
  std::unique_ptr<test::Stage> stage;
};

// Where the text of a block's first line starts, and its baseline, in document coordinates.
struct FirstLine {
  double textStart;
  double baseline;
  double top;
  double bottom;
  double xHeight;
};

// The block must be laid out and have at least one line; markdownBulletRect() is given the same
// block, so both work in the same coordinates.
FirstLine firstLine(const QTextBlock& block) {
  const QTextLayout* layout = block.layout();
  const QTextLine line = layout->lineAt(0);
  const QPointF origin = layout->position();
  return {origin.x() + line.naturalTextRect().left(), origin.y() + line.y() + line.ascent(),
          origin.y() + line.y(), origin.y() + line.y() + line.height(),
          QFontMetricsF(block.charFormat().font()).xHeight()};
}

// True when some pixel in the rectangle of the image differs clearly from the background.
bool hasInk(const QImage& image, const QRect& area, const QColor& background) {
  // Parts outside the image are cut off, so an area wholly outside counts as having no ink.
  const QRect clipped = area.intersected(image.rect());
  for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
    for (int x = clipped.left(); x <= clipped.right(); ++x) {
      // The tolerance keeps faint differences, such as the outermost edge of smoothed glyphs, from
      // counting as ink.
      if (!test::near(image.pixelColor(x, y), background, 24)) return true;
    }
  }
  return false;
}

TEST_F(MarkdownLayoutTest, BulletsStandTheGapBeforeTheirTextOnTheFirstLinesBaseline) {
  // At 300 pixels the first item is meant to wrap, which shows whether its bullet follows the
  // first line and not the whole block.
  show(QStringLiteral("- first item that is long enough to wrap onto a second line of the view\n"
                      "- second\n  - nested"),
       300);
  const auto run = firstRun();
  ASSERT_TRUE(run);
  const QImage image = runImage(*run);
  test::saveScreen(stage->window(), QStringLiteral("markdown-bullets"));
  // The bottom right corner serves as the background sample; this relies on the last line being
  // short enough to leave it unpainted.
  const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
  int bullets = 0;
  for (QTextBlock block = run->document->begin(); block.isValid(); block = block.next()) {
    const QRectF bullet = markdownBulletRect(block);
    ASSERT_FALSE(bullet.isEmpty()) << block.text().toStdString();
    ++bullets;
    const FirstLine line = firstLine(block);
    EXPECT_NEAR(line.textStart - bullet.right(), kMarkdownBulletGap, 0.01);
    // On the x-height band of the first line, not in the middle of a tall line.
    EXPECT_GT(bullet.center().y(), line.baseline - line.xHeight);
    EXPECT_LT(bullet.center().y(), line.baseline);
    EXPECT_TRUE(hasInk(image, bullet.toAlignedRect(), background)) << block.text().toStdString();
    // Nothing is drawn between the bullet and the text.
    const QRect gap(int(std::ceil(bullet.right())) + 1, int(line.top), int(kMarkdownBulletGap) - 2,
                    int(line.bottom - line.top));
    // The strip starts a pixel after the bullet and is 8 - 2 = 6 wide. With the bullet ending at
    // 16 it covers 17 to 22 while the text starts at 24, so smoothed edges on either side do not
    // count.
    EXPECT_FALSE(hasInk(image, gap, background)) << block.text().toStdString();
  }
  // Three items make three blocks: the wrapped line belongs to the first block and gets no bullet
  // of its own.
  EXPECT_EQ(bullets, 3);
  // The nested item's bullet is a level further in.
  const QTextBlock nested = run->document->lastBlock();
  EXPECT_GT(markdownBulletRect(nested).left(), markdownBulletRect(run->document->firstBlock()).left());
}

TEST_F(MarkdownLayoutTest, TaskItemsShowTheirBoxWithoutABullet) {
  show(QStringLiteral("- [x] done\n- [ ] open\n- plain"));
  const auto run = firstRun();
  ASSERT_TRUE(run);
  const QImage image = runImage(*run);
  test::saveScreen(stage->window(), QStringLiteral("markdown-tasks"));
  const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
  QTextBlock block = run->document->begin();
  // The boxes are characters of the text itself, so they appear in block.text() and the block must
  // not ask for a bullet as well.
  for (const char* task : {"☑ done", "☐ open"}) {
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.text(), QString::fromUtf8(task));
    EXPECT_TRUE(markdownBulletRect(block).isEmpty());
    const FirstLine line = firstLine(block);
    // Left of the box there is nothing at all.
    EXPECT_FALSE(hasInk(image, QRect(0, int(line.top), int(line.textStart) - 1, int(line.bottom - line.top)),
                        background));
    block = block.next();
  }
  ASSERT_TRUE(block.isValid());
  EXPECT_EQ(block.text(), QStringLiteral("plain"));
  // The plain item in the same list shows that the bullet is dropped per item and not for the
  // whole list.
  EXPECT_FALSE(markdownBulletRect(block).isEmpty());
}

// `column` counts from zero in the table that the test shows.
struct AlignmentCase {
  const char* name;
  int column;
  Qt::Alignment alignment;
};

class MarkdownTableAlignmentTest : public MarkdownLayoutTest,
                                   public ::testing::WithParamInterface<AlignmentCase> {};

// Body cells are narrower than their headers, so the alignment shows.
TEST_P(MarkdownTableAlignmentTest, CellsFollowTheirColumnsAlignment) {
  show(QStringLiteral("| left header | centre header | right header | plain header |\n"
                      "|:--|:-:|--:|---|\n"
                      "| a | b | c | d |"),
       600);
  test::saveScreen(stage->window(), QStringLiteral("markdown-table-alignment"));
  QTextTable* table = nullptr;
  for (const QuorvelMarkdown::Piece& run : runs()) {
    // Qt keeps a table as a child frame of the document's root frame, so the frames of each run
    // are searched for it.
    for (QTextFrame* frame : run.document->rootFrame()->childFrames())
      if (auto* found = qobject_cast<QTextTable*>(frame)) table = found;
  }
  ASSERT_NE(table, nullptr);
  // Row 0 is the header and row 1 the body; both must carry the column's alignment.
  for (int row : {0, 1}) {
    const QTextBlock block = table->cellAt(row, GetParam().column).firstCursorPosition().block();
    // The mask removes the vertical flags, which would otherwise make the comparison fail.
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, GetParam().alignment);
  }
  const QTextBlock body = table->cellAt(1, GetParam().column).firstCursorPosition().block();
  const QTextLine line = body.layout()->lineAt(0);
  const QRectF text = line.naturalTextRect();
  // The space the text leaves on its line. In a line of 100 with text 8 wide, 92 is free:
  // right-aligned text starts 92 in, centred text 46 and left-aligned text 0.
  const double free = line.width() - text.width();
  ASSERT_GT(free, 20);  // the header made the column wider than its body text
  const double before = text.left() - line.x();
  double expected = 0;
  if (GetParam().alignment == Qt::AlignRight) expected = free;
  if (GetParam().alignment == Qt::AlignHCenter) expected = free / 2;
  EXPECT_NEAR(before, expected, 1);
}

// The last column has no colons in its delimiter row and must come out the same as an explicit
// left.
INSTANTIATE_TEST_SUITE_P(Columns, MarkdownTableAlignmentTest,
                         ::testing::Values(AlignmentCase{"Left", 0, Qt::AlignLeft},
                                           AlignmentCase{"Centre", 1, Qt::AlignHCenter},
                                           AlignmentCase{"Right", 2, Qt::AlignRight},
                                           AlignmentCase{"Unspecified", 3, Qt::AlignLeft}),
                         test::CaseName());

// Deep nesting draws at the deepest level allowed: hundreds of nested boxes
// took seconds to lay out.
TEST_F(MarkdownLayoutTest, QuotesNestedPastTheLimitShareTheDeepestBox) {
  for (int levels : {3, 400}) {
    show(QString(QStringLiteral(">")).repeated(levels) + QStringLiteral(" deep"));
    // The smaller number is the expected count on either side of the limit: 3 levels give 3 boxes
    // if the limit allows them, and 400 give as many as the limit.
    const int expected = std::min(levels, QuorvelMarkdown::kMaxNestingDepth);
    EXPECT_EQ(view->quoteBoxes().size(), expected) << levels;
    ASSERT_TRUE(firstRun());
    EXPECT_EQ(firstRun()->quoteDepth, expected);
    // Each box stands inside the last.
    const auto boxes = view->quoteBoxes();
    // Relies on quoteBoxes() listing the outer boxes first, so that the last one is the deepest
    // and must hold the text.
    for (qsizetype i = 1; i < boxes.size(); ++i) EXPECT_TRUE(boxes[i - 1].contains(boxes[i])) << i;
    EXPECT_TRUE(boxes.last().contains(firstRun()->box));
    // The markers past the limit must not turn up as text.
    EXPECT_EQ(view->plainText(), QStringLiteral("deep"));
    stage.reset();
  }
}

TEST_F(MarkdownLayoutTest, ListsNestedPastTheLimitIndentAtTheDeepestLevel) {
  for (int levels : {2, 60}) {
    QString markdown;
    // Two more spaces per item put it one level further in: two levels give "- item" and then "  -
    // item".
    for (int i = 0; i < levels; ++i)
      markdown += QString(i * 2, QLatin1Char(' ')) + QStringLiteral("- item\n");
    show(markdown);
    int deepest = 0;
    // The optional is a temporary that ends with this initialisation; the document it points to
    // belongs to the shown view and lasts through the loop.
    for (QTextBlock block = firstRun()->document->begin(); block.isValid(); block = block.next())
      deepest = std::max(deepest, block.blockFormat().indent());
    // An item at the top level already has indent 1, so the deepest indent equals the number of
    // levels until the limit is reached.
    EXPECT_EQ(deepest, std::min(levels, QuorvelMarkdown::kMaxNestingDepth)) << levels;
    stage.reset();
  }
}

}  // namespace
}  // namespace quorvel
