#include "widgets/pdf/pdf_page_layout.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(PdfPageLayout, StacksPagesInACentredColumnWithMargins) {
  const PdfPageLayout layout({QSizeF(600, 800), QSizeF(400, 300), QSizeF(800, 600)}, 20);
  EXPECT_EQ(layout.size(), QSizeF(840, 20 + 800 + 20 + 300 + 20 + 600 + 20));
  EXPECT_EQ(layout.pageRect(1), QRectF(120, 20, 600, 800));
  EXPECT_EQ(layout.pageRect(2), QRectF(220, 840, 400, 300));
  EXPECT_EQ(layout.pageRect(3), QRectF(20, 1160, 800, 600));
  EXPECT_EQ(layout.pageRect(4), QRectF());
  EXPECT_EQ(PdfPageLayout({}, 20).size(), QSizeF(0, 0));
}

TEST(PdfPageLayout, FindsThePagesInAnAreaAndTheOneShowingMost) {
  const PdfPageLayout layout({QSizeF(100, 100), QSizeF(100, 100), QSizeF(100, 100)}, 10);
  // Pages at y 10-110, 120-220, 230-330.
  EXPECT_EQ(layout.pagesIn(QRectF(0, 0, 120, 115)), (QList<int>{1}));
  EXPECT_EQ(layout.pagesIn(QRectF(0, 100, 120, 140)), (QList<int>{1, 2, 3}));
  EXPECT_EQ(layout.pagesIn(QRectF(0, 111, 120, 8)), (QList<int>{})) << "only the gap";
  EXPECT_EQ(layout.mostVisiblePage(QRectF(0, 100, 120, 140)), 2);
  EXPECT_EQ(layout.mostVisiblePage(QRectF(0, 500, 120, 100)), 3) << "below the last page";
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
