/*
 * Checks the page column, the reader column and the zoom steps against figures small enough to
 * work out by hand. Reader lengths that went through a division by the scale are compared with a
 * tolerance.
 */
#include "widgets/pdf/pdf_page_layout.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(PdfPageLayout, StacksPagesInACentredColumnWithMargins) {
  const PdfPageLayout layout({QSizeF(600, 800), QSizeF(400, 300), QSizeF(800, 600)}, 20);
  EXPECT_EQ(layout.size(), QSizeF(840, 20 + 800 + 20 + 300 + 20 + 600 + 20));
  // The widest page is 800, so the 600 one starts at 20 + 200 / 2 = 120. The second top is 20 +
  // 800 + 20 = 840.
  EXPECT_EQ(layout.pageRect(1), QRectF(120, 20, 600, 800));
  EXPECT_EQ(layout.pageRect(2), QRectF(220, 840, 400, 300));
  EXPECT_EQ(layout.pageRect(3), QRectF(20, 1160, 800, 600));
  // One past the last page gives an empty rectangle, not a failure.
  EXPECT_EQ(layout.pageRect(4), QRectF());
  EXPECT_EQ(PdfPageLayout({}, 20).size(), QSizeF(0, 0));
}

TEST(PdfPageLayout, FindsThePagesInAnAreaAndTheOneShowingMost) {
  const PdfPageLayout layout({QSizeF(100, 100), QSizeF(100, 100), QSizeF(100, 100)}, 10);
  // Pages at y 10-110, 120-220, 230-330.
  EXPECT_EQ(layout.pagesIn(QRectF(0, 0, 120, 115)), (QList<int>{1}));
  // The area runs from 100 to 240: 10 units of page 1, all of page 2 and 10 of page 3, which is
  // why page 2 wins below.
  EXPECT_EQ(layout.pagesIn(QRectF(0, 100, 120, 140)), (QList<int>{1, 2, 3}));
  EXPECT_EQ(layout.pagesIn(QRectF(0, 111, 120, 8)), (QList<int>{})) << "only the gap";
  EXPECT_EQ(layout.mostVisiblePage(QRectF(0, 100, 120, 140)), 2);
  EXPECT_EQ(layout.mostVisiblePage(QRectF(0, 500, 120, 100)), 3) << "below the last page";
  // The area ends at 5, above the first page's top at 10, so the fallback answers 1.
  EXPECT_EQ(layout.mostVisiblePage(QRectF(0, 0, 120, 5)), 1);
}

TEST(PdfPageLayout, ZoomStepsMoveAWholeStep) {
  EXPECT_EQ(nextZoomStep(1.0, true), 1.1);
  EXPECT_EQ(nextZoomStep(1.0, false), 0.9);
  EXPECT_EQ(nextZoomStep(1.0004, true), 1.1) << "a hair above a step";
  EXPECT_EQ(nextZoomStep(1.3, false), 1.25);
  EXPECT_EQ(nextZoomStep(8.0, true), 8.0);
  EXPECT_EQ(nextZoomStep(0.25, false), 0.25);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST(ReaderPdfLayout, GapsAndInsetsMeasureLogicalPixelsAtTheFitScale) {
  // 612-point pages in a 1024-wide view with 16 px either side: s = 992 / 612.
  const QMarginsF insets(16, 24, 16, 40);
  const ReaderPdfLayout fit =
      readerPdfLayout({QSizeF(612, 792), QSizeF(306, 396), QSizeF(612, 792)}, insets, 1024);
  const double s = 992.0 / 612;
  EXPECT_DOUBLE_EQ(fit.scale, s);
  const QRectF first = fit.layout.pageRect(1);
  const QRectF second = fit.layout.pageRect(2);
  const QRectF third = fit.layout.pageRect(3);
  // Multiplying by s turns document units back into pixels.
  EXPECT_DOUBLE_EQ(first.left() * s, 16);
  EXPECT_DOUBLE_EQ(first.top() * s, 24);
  EXPECT_NEAR((second.top() - first.bottom()) * s, 41, 1e-9) << "between pages";
  EXPECT_DOUBLE_EQ(second.center().x(), first.center().x()) << "a narrow page is centred on the widest";
  EXPECT_NEAR((third.top() - second.bottom()) * s, 41, 1e-9);
  // The gap of 41 less the tail of 18 leaves 23, then comes the bottom inset of 40.
  EXPECT_NEAR((fit.layout.size().height() - third.bottom()) * s, 23 + 40, 1e-9) << "after the last page";
  EXPECT_DOUBLE_EQ(fit.layout.size().width() * s, 1024);
}

TEST(ReaderPdfLayout, ANarrowViewStillGivesAPositiveScale) {
  // 60 less the insets of 80 is -20, hence the floor.
  const ReaderPdfLayout tiny = readerPdfLayout({QSizeF(500, 700)}, QMarginsF(40, 0, 40, 0), 60);
  EXPECT_DOUBLE_EQ(tiny.scale, 1.0 / 500) << "the available width is raised to 1";
  const ReaderPdfLayout none = readerPdfLayout({}, QMarginsF(), 300);
  EXPECT_DOUBLE_EQ(none.scale, 300) << "no pages: the widest is taken as 1";
  EXPECT_EQ(pageLabel(3, 12), "PAGE 3 OF 12");
  EXPECT_EQ(pageLabel(3, 0), "PAGE 3");
}

}  // namespace
}  // namespace quorvel
