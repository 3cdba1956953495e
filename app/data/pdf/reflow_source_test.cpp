/*
 * Checks reflow reading on small PDFs built in memory, opened through ReflowSource and awaited to
 * the end. One document carries the text, image and close checks in turn, so closing has to come
 * last: it leaves nothing to read. The failure case needs only bytes that are no PDF.
 */
#include "data/pdf/reflow_source.h"

#include <gtest/gtest.h>

#include "data/pdf/pdf_document.h"
#include "data/pdf/pdf_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

TEST(ReflowSourceTest, PagesWithoutTextAndPagesOutOfRangeHaveNoGlyphs) {
  test::FixturePdf pdf;
  pdf.pages.append(test::FixturePage{QSizeF(612, 792), 0, {test::FixtureText{72, 720, 12, "First words"}}});
  pdf.pages.append(test::FixturePage{QSizeF(612, 792), 0, {test::FixtureText{72, 720, 12, "   "}}});
  pdf.pages.append(test::FixturePage{QSizeF(792, 612), 90, {}});
  const std::shared_ptr<ReflowDocument> document = test::await(ReflowSource::open(test::makePdf(pdf)));
  ASSERT_EQ(document->pageCount(), 3);
  const auto first = test::await(document->glyphs(1));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text.trimmed(), "First words");
  // Pages 0 and 4 lie outside the three; 2 holds only spaces, which trimming empties, and 3 has no
  // text at all.
  for (const int page : {0, 2, 3, 4}) EXPECT_FALSE(test::await(document->glyphs(page))) << page;
  EXPECT_EQ(document->pageRotation(3), 90);
  EXPECT_EQ(document->pageSize(1), QSizeF(612, 792));

  // Drawn to fill the width, but never beyond 300 dots an inch.
  EXPECT_EQ(test::await(document->pageImage(1, 306)).width(), 306);
  // The cap gives 2550 pixels here, not 5000.
  EXPECT_EQ(test::await(document->pageImage(1, 5000)).width(), qRound(612 * 300 / 72.0));

  document->close();
  EXPECT_TRUE(document->closed());
  EXPECT_EQ(document->pageCount(), 0);
  EXPECT_FALSE(test::await(document->glyphs(1)));
}

TEST(ReflowSourceTest, BytesThatAreNoPdfFailTheOpen) {
  EXPECT_THROW(test::await(ReflowSource::open("no pdf")), PdfOpenError);
}

}  // namespace
}  // namespace quorvel
