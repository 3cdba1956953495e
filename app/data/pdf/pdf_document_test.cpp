/*
 * Builds small PDFs in memory, opens them through PdfDocument and checks pages, text, drawings and
 * outlines against numbers that follow from what was written into the file. The refused inputs are
 * listed in one place and run through the plain open, the open that is awaited and the open that
 * draws a page, which must agree on the reason. Three coordinate systems meet here: the fixture
 * counts y up from the bottom in points, page text counts y down on the page as drawn, and stored
 * marks are fractions of the unrotated page. Two tests read papers installed on the machine and
 * skip when these are absent.
 */
#include "data/pdf/pdf_document.h"
#include "models/pdf/page_reflow.h"

#include <QFile>
#include <QSemaphore>
#include <QThreadPool>

#include <thread>

#include <gtest/gtest.h>

#include "data/pdf/pdf_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureOutline;
using test::FixturePage;
using test::FixturePdf;
using test::FixtureText;
using test::makePdf;
using test::makeTextPdf;

// A paper from Debian's TeX documentation (texlive-science-doc, which
// scripts/setup installs): 20 pages of text and formulas.
const char* const corpusPaper = "/usr/share/doc/texlive-doc/latex/isomath/isomath.pdf";

// A file that cannot be opened gives the same empty bytes as an empty file; the corpus tests take
// either as a reason to skip, not to fail.
QByteArray readCorpus(const char* path) {
  QFile file(QString::fromUtf8(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Turns the exception into its kind so that a table of cases can compare it. Only PdfOpenError is
// caught: another exception leaves the function and fails the test by itself.
PdfOpenError::Kind openFailure(const QByteArray& bytes) {
  try {
    PdfDocument::open(bytes);
  } catch (const PdfOpenError& error) {
    EXPECT_FALSE(error.message().isEmpty());
    return error.kind();
  }
  // ADD_FAILURE records the failure and carries on, so a value still has to be returned. For the
  // case that expects Empty the caller's comparison would then hold, but the test has failed
  // already.
  ADD_FAILURE() << "opened";
  return PdfOpenError::Kind::Empty;
}

// The name is there for SCOPED_TRACE, so a failure inside a loop tells which input it came from.
struct RefusedCase {
  const char* name;
  QByteArray bytes;
  PdfOpenError::Kind kind;
};

// Each case is meant to fail for one reason. 1100 spaces push the header beyond the first 1024
// bytes; a third of the good file keeps the header but loses the cross-reference table, which the
// fixture writes last; the locked file has a page, so that it is not refused as empty; and the
// file without pages is otherwise complete.
QList<RefusedCase> refusedCases() {
  const QByteArray good = makeTextPdf({"Hello"});
  return {
      {"Text", QByteArray("not a pdf at all"), PdfOpenError::Kind::NotPdf},
      {"NoBytes", QByteArray(), PdfOpenError::Kind::NotPdf},
      {"HeaderPastFirstKilobyte", QByteArray(1100, ' ') + good, PdfOpenError::Kind::NotPdf},
      {"CutShort", good.left(good.size() / 3), PdfOpenError::Kind::Damaged},
      {"HeaderOnly", QByteArray("%PDF-1.4\n"), PdfOpenError::Kind::Damaged},
      {"Locked", makePdf(FixturePdf{{FixturePage{}}, {}, true}), PdfOpenError::Kind::Encrypted},
      {"NoPages", makePdf(FixturePdf{}), PdfOpenError::Kind::Empty},
  };
}

TEST(PdfDocument, FilesThatCannotBeShownAreRefusedWithTheirReason) {
  for (const RefusedCase& refused : refusedCases()) {
    SCOPED_TRACE(refused.name);
    EXPECT_EQ(openFailure(refused.bytes), refused.kind);
  }
  // Junk before the header is tolerated, as other readers do.
  EXPECT_EQ(PdfDocument::open(QByteArray(16, '\n') + makeTextPdf({"Hello"}))->pageCount(), 1);
}

TEST(PdfDocument, OpensOffTheEventLoopWithTheSameReasons) {
  // The two lines of text share one page, so the count is 1. The pointer is asserted before use
  // because the checks after it dereference it.
  const std::shared_ptr<const PdfDocument> document =
      test::await(openPdfDocument(makeTextPdf({"Hello", "world"}, 90)));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->pageCount(), 1);
  EXPECT_EQ(document->pages().first().rotation, 90);
  EXPECT_EQ(document->pageText(1).text.left(5), QStringLiteral("Hello"));
  for (const RefusedCase& refused : refusedCases()) {
    SCOPED_TRACE(refused.name);
    try {
      // The refusal has to travel through the awaited task and come out as the same exception
      // type, with its kind and message intact.
      test::await(openPdfDocument(refused.bytes));
      ADD_FAILURE() << "opened";
    } catch (const PdfOpenError& error) {
      EXPECT_EQ(error.kind(), refused.kind);
      EXPECT_FALSE(error.message().isEmpty());
    }
  }
}

TEST(PdfDocument, PagesGiveTheirDrawnSizeAndRotation) {
  FixturePdf pdf;
  // The same sheet upright and turned shows the swap: 612 by 792 at 90 is reported as 792 by 612,
  // while a half turn keeps 300 by 400. A rotation of -90 is reported as 270, that is -90 + 360.
  pdf.pages = {FixturePage{QSizeF(612, 792), 0, {}}, FixturePage{QSizeF(612, 792), 90, {}},
               FixturePage{QSizeF(300, 400), 180, {}}, FixturePage{QSizeF(300, 400), -90, {}}};
  const auto document = PdfDocument::open(makePdf(pdf));
  ASSERT_EQ(document->pageCount(), 4);
  EXPECT_EQ(document->pages()[0], (PdfPageInfo{QSizeF(612, 792), 0}));
  EXPECT_EQ(document->pages()[1], (PdfPageInfo{QSizeF(792, 612), 90}));
  EXPECT_EQ(document->pages()[2], (PdfPageInfo{QSizeF(300, 400), 180}));
  EXPECT_EQ(document->pages()[3], (PdfPageInfo{QSizeF(400, 300), 270}));
  // render() counts pages from 1, whereas pages() is indexed from 0, so this is the second page:
  // 792 by 612 points at scale 0.5 gives 396 by 306 pixels.
  const QImage turned = document->render(2, 0.5);
  EXPECT_EQ(turned.size(), QSize(396, 306)) << "drawn as turned";
}

TEST(PdfDocument, TextHasOneBoxPerUnitWithSeparatorsOfNoSize) {
  const auto document = PdfDocument::open(makeTextPdf({"Hello world", "second line"}));
  const PdfPageText text = document->pageText(1);
  ASSERT_EQ(text.text, u"Hello world\nsecond line\n");
  // Asserted, not just expected, because the loop indexes the boxes by position in the text.
  ASSERT_EQ(text.boxes.size(), text.text.size());
  for (qsizetype i = 0; i < text.text.size(); ++i) {
    const bool separator = text.text[i] == u' ' || text.text[i] == u'\n';
    // Comparing with `separator` checks both directions: a space or line end must have no size,
    // and a letter must have some.
    EXPECT_EQ(text.boxes[i].width() == 0 && text.boxes[i].height() == 0, separator) << i;
  }
  // Left to right on the first line, the second line below it; near the top
  // left margin where the page put them (y counted down on the drawn page).
  EXPECT_LT(text.boxes[0].left(), text.boxes[1].left());
  EXPECT_NEAR(text.boxes[0].left(), 72, 1);
  // The baseline is 720 points up a 792 point page, so 72 down from the top; the 4 points of slack
  // leave room for the part of a box below the baseline.
  EXPECT_NEAR(text.boxes[0].bottom(), 792 - 720, 4);
  EXPECT_GT(text.boxes[12].top(), text.boxes[0].top() + 10);
  // Asking for a page beyond the last gives empty text rather than an exception.
  EXPECT_TRUE(document->pageText(2).text.isEmpty());
}

TEST(PdfDocument, TurnedPageTextIsInDrawnCoordinates) {
  const auto document = PdfDocument::open(makeTextPdf({"Rotated words"}, 90));
  const PdfPageText text = document->pageText(1);
  ASSERT_TRUE(text.text.startsWith(u"Rotated"));
  ASSERT_EQ(text.boxes.size(), text.text.size());
  EXPECT_EQ(text.pageSize, QSizeF(792, 612));
  // A line running right on the unrotated page runs down the drawn page, near
  // its right edge (the page's top turned clockwise).
  EXPECT_NEAR(text.boxes[0].left(), text.boxes[3].left(), 0.5);
  EXPECT_LT(text.boxes[0].top(), text.boxes[3].top());
  // The clockwise turn makes the height above the bottom edge the distance from the left: a
  // baseline at 720 lands near x = 720, past the bound of 692.
  EXPECT_GT(text.boxes[0].left(), 792 - 100);
  // Marked, the line is stored as a horizontal strip on the unrotated page.
  const TextMark mark = markForRange(pageGlyphs(text), 0, 7);
  ASSERT_EQ(mark.rects.size(), 1);
  EXPECT_GT(mark.rects[0].box.w, mark.rects[0].box.h);
  // The stored x is a fraction of the unrotated width, 72 / 612 or about 0.118, although the
  // glyphs passed in were in turned coordinates.
  EXPECT_NEAR(mark.rects[0].box.x, 72.0 / 612, 0.01);
}

TEST(PdfDocument, MarksStayOnTheirTextUnderRotationAndZoom) {
  // The same two lines are written each time and only the page's rotation differs, so a fault in
  // one direction of turning shows up under its own angle.
  for (const int rotate : {0, 90, 180, 270}) {
    const auto document = PdfDocument::open(makeTextPdf({"Marked words", "stay put"}, rotate));
    const PdfPageText text = document->pageText(1);
    const qsizetype start = text.text.indexOf(u"words");
    ASSERT_GE(start, 0) << rotate;
    // Marked on the page drawn at its own size, drawn again at twice the size.
    const TextMark mark = markForRange(pageGlyphs(text), start, start + 5);
    ASSERT_EQ(mark.rects.size(), 1) << rotate;
    // At rotation 0 this is 1224 by 1584, where one step in the fourth decimal of a stored box is
    // about 0.16 pixel, well within the one pixel allowed below.
    const QSizeF zoomed = text.pageSize * 2;
    const QRectF drawn = PageFrame(1, zoomed, text.rotation).toPixels(mark.rects[0].box);
    const PageGlyphs glyphs = pageGlyphs(text, zoomed);
    QRectF expected;
    // Uniting with the null rectangle it starts from gives the other rectangle, so the origin is
    // not drawn into the result.
    for (qsizetype i = start; i < start + 5; ++i) expected = expected.united(glyphs.rects[i]);
    // Within the 4-decimal rounding of the stored box.
    EXPECT_NEAR(drawn.left(), expected.left(), 1.0) << rotate;
    EXPECT_NEAR(drawn.top(), expected.top(), 1.0) << rotate;
    EXPECT_NEAR(drawn.right(), expected.right(), 1.0) << rotate;
    EXPECT_NEAR(drawn.bottom(), expected.bottom(), 1.0) << rotate;
  }
}

TEST(PdfDocument, HyphenatedLineEndsJoinInTheQuoteAndLigaturesKeepOneBoxPerUnit) {
  FixturePage page;
  // Two separate texts 16 points apart make the broken word. In the third the doubled backslash
  // leaves an octal escape for the PDF reader to decode, and the serif font supplies the ligature
  // glyphs.
  page.texts = {FixtureText{72, 720, 12, "Some infor-"}, FixtureText{72, 704, 12, "mation here"},
                FixtureText{72, 688, 12, "a \\256ne \\257ow", true}};
  const auto document = PdfDocument::open(makePdf(FixturePdf{{page}, {}, false}));
  const PdfPageText text = document->pageText(1);
  ASSERT_EQ(text.boxes.size(), text.text.size());
  const qsizetype start = text.text.indexOf(u"infor");
  // The 6 is the length of "mation", so the range runs from "infor" over the hyphen and the line
  // end to the end of the word.
  const qsizetype end = text.text.indexOf(u"mation") + 6;
  ASSERT_GE(start, 0);
  // The glyphs are laid out at twice the page size, 612 by 792 points. The quote must drop the
  // hyphen and the line end, yet the mark keeps one box for each of the two lines.
  const TextMark mark = markForRange(pageGlyphs(text, QSizeF(1224, 1584)), start, end);
  EXPECT_EQ(mark.quote(), u"information");
  EXPECT_EQ(mark.rects.size(), 2);
  // However poppler spells the ligatures (one unit or two), every unit has a
  // box inside the line.
  const qsizetype fine = std::max(text.text.indexOf(u"\uFB01ne"), text.text.indexOf(u"fine"));
  ASSERT_GE(fine, 0) << text.text.toStdString();
  // Three units cover the whole word when the ligature is one unit, and its first three letters
  // when it is two.
  for (qsizetype i = fine; i < fine + 3; ++i) EXPECT_GT(text.boxes[i].width(), 0) << i;
}

TEST(PdfDocument, CitedPassagesAreFramedLineByLineWhenTheLinesComeOutOfOrder) {
  // Two columns: the passage starts at the foot of the right one and goes on
  // at the head of the left one, so the engine reads its second line first.
  FixturePage page;
  page.texts = {FixtureText{72, 720, 12, "continues in the left column here."},
                FixtureText{72, 704, 12, "Unrelated words below it"},
                FixtureText{330, 400, 12, "A passage that begins on the right"}};
  const auto document = PdfDocument::open(makePdf(FixturePdf{{page}, {}, false}));
  const PdfPageText text = document->pageText(1);
  const QList<PageRect> rects = locatePassageRects(
      text, QStringLiteral("A passage that begins on the right continues in the left column here."));
  // Two boxes and no more: the unrelated line directly below the left one must not be drawn in.
  ASSERT_EQ(rects.size(), 2) << text.text.toStdString();
  // The columns start at about 0.118 and 0.539 of the page width, so a tolerance of 0.01 cannot
  // confuse them.
  EXPECT_NEAR(rects[0].box.x, 72.0 / 612, 0.01) << "the line first in the page text comes first";
  EXPECT_NEAR(rects[1].box.x, 330.0 / 612, 0.01);
  EXPECT_TRUE(locatePassageRects(text, QStringLiteral("words that are nowhere on the page")).isEmpty());
}

TEST(PdfDocument, OutlineResolvesNamedDestinations) {
  FixturePdf pdf;
  pdf.pages = {FixturePage{}, FixturePage{}, FixturePage{}};
  // The fixture counts pages from 0 and the outline read back counts from 1: 0 becomes 1, the
  // named 2 becomes 3 and the direct 1 becomes 2. The -1 writes no destination, which must come
  // back as no page while the children are kept.
  pdf.outline = {
      FixtureOutline{"Intro", 0, false, {}},
      FixtureOutline{
          "Part", -1, false, {FixtureOutline{"Named", 2, true, {}}, FixtureOutline{"Direct", 1, false, {}}}}};
  const auto document = PdfDocument::open(makePdf(pdf));
  const QList<PdfOutlineNode> outline = document->outline();
  ASSERT_EQ(outline.size(), 2);
  EXPECT_EQ(outline[0].title, u"Intro");
  EXPECT_EQ(outline[0].page, 1);
  EXPECT_EQ(outline[1].page, std::nullopt);
  ASSERT_EQ(outline[1].children.size(), 2);
  EXPECT_EQ(outline[1].children[0].title, u"Named");
  EXPECT_EQ(outline[1].children[0].page, 3);
  EXPECT_EQ(outline[1].children[1].page, 2);
}

// A file may nest its outline without end: what is read stops at a depth.
TEST(PdfDocument, AnOutlineNestedWithoutEndIsReadToABoundedDepth) {
  // Built from the inside out: level 200 is wrapped in 199, and so on up to level 1, which becomes
  // the single top node.
  FixtureOutline deepest{"Level 200", 0, false, {}};
  for (int level = 199; level >= 1; --level)
    deepest = FixtureOutline{QByteArray("Level ") + QByteArray::number(level), 0, false, {deepest}};
  FixturePdf pdf;
  pdf.pages = {FixturePage{}};
  pdf.outline = {deepest};
  const auto document = PdfDocument::open(makePdf(pdf));
  int depth = 0;
  QList<PdfOutlineNode> level = document->outline();
  // Every node written has one child at most, so following the first child counts the levels until
  // the reader's cut. The titles show that levels are dropped from the bottom and none is skipped
  // on the way.
  while (!level.isEmpty()) {
    ++depth;
    EXPECT_EQ(level[0].title, QString::fromStdString("Level " + std::to_string(depth)));
    level = level[0].children;
  }
  EXPECT_GE(depth, 8) << "real outlines are read whole";
  EXPECT_LT(depth, 200) << "a file's nesting does not decide how deep the reading goes";
}

TEST(PdfDocument, OutlineFlattensFourLevelsAndKeepsChildrenOfPagelessNodes) {
  const auto node = [](const char* title, std::optional<int> page, QList<PdfOutlineNode> children = {}) {
    return PdfOutlineNode{QString::fromUtf8(title), page, std::move(children)};
  };
  // The first tree has one node without a page and one with page 0, each with a child worth
  // keeping; the second is five levels deep, one more than is kept.
  const QList<PdfOutlineNode> nodes{
      node("  One ", 1,
           {node("no page", std::nullopt, {node("kept", 2)}), node("page 0", 0, {node("also", 3)})}),
      node("A", 4, {node("B", 5, {node("C", 6, {node("D", 7, {node("E", 8)})})})})};
  // The last number is the depth in the original tree: "kept" stays at 2 although its parent has
  // no entry. Titles lose their outer spaces, page 0 counts as no page, and "E" on the fifth level
  // is gone.
  EXPECT_EQ(flattenOutline(nodes), (QList<OutlineEntry>{{"One", 1, 0},
                                                        {"kept", 2, 2},
                                                        {"also", 3, 2},
                                                        {"A", 4, 0},
                                                        {"B", 5, 1},
                                                        {"C", 6, 2},
                                                        {"D", 7, 3}}));
  // An aspect is width over height, 600 / 800 = 0.75. With a height of 0 there is nothing to
  // divide by, and the result is the ratio of 612 to 792.
  EXPECT_EQ(pageAspects({PdfPageInfo{QSizeF(600, 800), 0}, PdfPageInfo{QSizeF(600, 0), 0}}),
            (QList<double>{0.75, 0.7727272727272727}));
}

// Stops at the first pixel darker than mid grey, so pale edges of smoothed letters do not count as
// ink. A null image has no pixels and gives false.
bool hasInk(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) return true;
    }
  }
  return false;
}

TEST(PdfDocument, RendersOnEitherLaneAndStopsWhenCancelled) {
  const auto document = PdfDocument::open(makeTextPdf({"Ink on paper"}));
  const QImage sharp = document->render(1, 2.0);
  ASSERT_EQ(sharp.size(), QSize(1224, 1584));
  EXPECT_EQ(qGray(sharp.pixel(5, 5)), 255) << "paper is white";
  // The text starts 72 points from the left and its baseline is 72 points from the top, which is
  // pixel 144 both ways at scale 2. The cut-out from (140, 130) therefore holds the letters.
  EXPECT_TRUE(hasInk(sharp.copy(140, 130, 300, 40)));
  const QImage thumbnail = document->render(1, 0.25, {}, PdfDocument::Lane::Thumbnail);
  EXPECT_EQ(thumbnail.size(), QSize(153, 198));
  // The flag is set before the drawing is asked for, so the result does not depend on timing.
  const PdfCancel cancel = std::make_shared<std::atomic_bool>(true);
  EXPECT_TRUE(document->render(1, 2.0, cancel).isNull());
  // A page beyond the last and a scale of 0 both give a null image, the same answer as a cancelled
  // drawing, and no exception.
  EXPECT_TRUE(document->render(2, 1.0).isNull());
  EXPECT_TRUE(document->render(1, 0).isNull());
}

// Opening with the opening page drawn: the same document as open() gives, the
// page drawn as render() draws it, and the page kept within the document.
TEST(PdfDocument, OpensDrawingTheOpeningPageAsRenderWould) {
  FixturePdf pdf;
  pdf.pages = {FixturePage{QSizeF(612, 792), 0, {FixtureText{72, 720, 24, "First"}}},
               FixturePage{QSizeF(612, 792), 90, {FixtureText{72, 500, 24, "Turned"}}},
               FixturePage{QSizeF(300, 400), 0, {FixtureText{30, 300, 24, "Small"}}}};
  const QByteArray bytes = makePdf(pdf);
  const auto reference = PdfDocument::open(bytes);
  QList<PdfPageInfo> asked;
  // Notes each page it is asked about, so the test can check how often and for which page the
  // width was wanted. The list is shared by all cases and has to be cleared before each.
  const PdfWidthOf halfSize = [&asked](const PdfPageInfo& page) {
    asked.append(page);
    return int(page.size.width() / 2);
  };
  struct Case {
    int asked;
    int drawn;
  };
  // Pages 2 and 3 are drawn as asked; 0 is raised to the first page and 9 lowered to the last,
  // which is 3.
  for (const Case c : {Case{2, 2}, Case{3, 3}, Case{0, 1}, Case{9, 3}}) {
    SCOPED_TRACE(c.asked);
    asked.clear();
    const PdfOpening opening = PdfDocument::openDrawing(bytes, c.asked, halfSize);
    ASSERT_TRUE(opening.document);
    EXPECT_EQ(opening.document->pages(), reference->pages());
    EXPECT_EQ(opening.page, c.drawn);
    EXPECT_EQ(asked, (QList<PdfPageInfo>{reference->pages()[c.drawn - 1]})) << "asked once, for that page";
    const PdfPageInfo& info = reference->pages()[c.drawn - 1];
    EXPECT_EQ(opening.width, int(info.size.width() / 2));
    // The scale is worked back from the width: the turned page is 792 points wide as drawn, 396
    // pixels were asked for, and 396 / 792 gives 0.5.
    const QImage expected = reference->render(c.drawn, opening.width / info.size.width());
    ASSERT_FALSE(opening.image.isNull());
    // Images of different formats compare unequal even when they look alike, so both are brought
    // to one format first.
    EXPECT_EQ(opening.image.convertToFormat(QImage::Format_RGB32),
              expected.convertToFormat(QImage::Format_RGB32));
    // The second file read the sizes; it draws the thumbnails after.
    EXPECT_EQ(opening.document->render(c.drawn, 0.25, {}, PdfDocument::Lane::Thumbnail).size(),
              reference->render(c.drawn, 0.25).size());
  }

  // Nothing asked, or the drawing cancelled: the document opens all the same.
  const PdfOpening none = PdfDocument::openDrawing(bytes, 1, [](const PdfPageInfo&) { return 0; });
  // A width of 0 means that no drawing is wanted; it is not an error, and the document must still
  // be complete.
  EXPECT_TRUE(none.image.isNull());
  ASSERT_TRUE(none.document);
  EXPECT_EQ(none.document->pageCount(), 3);
  const PdfCancel cancel = std::make_shared<std::atomic_bool>(true);
  const PdfOpening cancelled = PdfDocument::openDrawing(bytes, 1, halfSize, cancel);
  EXPECT_TRUE(cancelled.image.isNull());
  ASSERT_TRUE(cancelled.document);
  EXPECT_EQ(cancelled.document->pages(), reference->pages());

  for (const RefusedCase& refused : refusedCases()) {
    SCOPED_TRACE(refused.name);
    try {
      (void)PdfDocument::openDrawing(refused.bytes, 1, halfSize);
      ADD_FAILURE() << "opened";
    } catch (const PdfOpenError& error) {
      EXPECT_EQ(error.kind(), refused.kind);
    }
  }
  // Off the event loop, in the same way.
  const PdfOpening opened = test::await(openPdfDocumentDrawing(bytes, 3, halfSize));
  ASSERT_TRUE(opened.document);
  EXPECT_EQ(opened.page, 3);
  // The third page is 300 points wide, and half of that is 150.
  EXPECT_EQ(opened.image.width(), 150);
}

// The sizes are read on a thread of the process's pool; with every thread of
// it busy, the open reads them itself rather than wait for a thread.
TEST(PdfDocument, OpensDrawingWhileThePoolIsFull) {
  QThreadPool& pool = *QThreadPool::globalInstance();
  QSemaphore started;
  QSemaphore release;
  const int threads = pool.maxThreadCount();
  for (int i = 0; i < threads; ++i) {
    // Each task reports that it runs and then holds its thread. Collecting one permit per thread
    // below therefore proves that the whole pool is taken, not merely that the tasks were queued.
    pool.start([&] {
      started.release();
      release.acquire();
    });
  }
  // An expectation, not an assertion: returning here would destroy the semaphores while the pool's
  // tasks still wait on them.
  EXPECT_TRUE(started.tryAcquire(threads, 10000)) << "the pool is full";
  PdfOpening opening;
  QSemaphore opened;
  // A thread of its own, since one from the pool would never be free. `opening` is written here
  // and read after join(), so it needs no lock.
  std::thread opener([&] {
    opening = PdfDocument::openDrawing(makeTextPdf({"Busy"}), 1, [](const PdfPageInfo&) { return 100; });
    opened.release();
  });
  // The result is kept and checked after the clean-up, so that a timeout cannot leave the test
  // with a thread still to be joined.
  const bool inTime = opened.tryAcquire(1, 20000);
  // Freed either way, so an open stuck behind the pool ends and is joined.
  release.release(threads);
  opener.join();
  pool.waitForDone();
  EXPECT_TRUE(inTime) << "the open waited for a thread of the full pool";
  ASSERT_TRUE(opening.document);
  EXPECT_EQ(opening.document->pageCount(), 1);
  EXPECT_EQ(opening.image.width(), 100);
}

TEST(PdfDocument, SelectionMarksTakeTheFirstPagesPart) {
  FixturePdf pdf;
  pdf.pages = {FixturePage{QSizeF(612, 792), 0, {FixtureText{72, 720, 12, "First page text"}}},
               FixturePage{QSizeF(612, 792), 0, {FixtureText{72, 720, 12, "Second page text"}}}};
  const auto document = PdfDocument::open(makePdf(pdf));
  // "First " takes units 0 to 5, so 6 to 15 is "page text". The selection goes on into page 2, but
  // a mark belongs to one page and the second range is left out.
  const auto mark = selectionTextMark({PdfTextRange{1, 6, 15}, PdfTextRange{2, 0, 6}}, *document);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->page, 1);
  EXPECT_EQ(mark->text, u"page text");
  EXPECT_EQ(mark->rects.size(), 1);
  // Unit 5 is the space after "First"; a selection without visible text gives no mark, just as an
  // empty list of ranges does.
  EXPECT_FALSE(selectionTextMark({PdfTextRange{1, 5, 6}}, *document)) << "only a space";
  EXPECT_FALSE(selectionTextMark({}, *document));
}

TEST(PdfDocument, CorpusPaperOpensWithItsTextAndPages) {
  const QByteArray bytes = readCorpus(corpusPaper);
  if (bytes.isEmpty()) GTEST_SKIP() << corpusPaper << " is absent: run scripts/setup";
  const auto document = PdfDocument::open(bytes);
  EXPECT_EQ(document->pageCount(), 20);
  // The rule of one box per unit is checked here on real pages with formulas, which the
  // handwritten fixtures do not have.
  for (int page = 1; page <= document->pageCount(); ++page) {
    const PdfPageText text = document->pageText(page);
    EXPECT_EQ(text.boxes.size(), text.text.size()) << page;
  }
  const PdfPageText first = document->pageText(1);
  const qsizetype title = first.text.indexOf(u"Mathematical style");
  ASSERT_GE(title, 0) << first.text.left(200).toStdString();
  // Selecting the subtitle gives its words, on one line box.
  const auto mark = selectionTextMark({PdfTextRange{1, title, title + 18}}, *document);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->quote(), u"Mathematical style");
  EXPECT_EQ(mark->rects.size(), 1);
  const QList<PdfOutlineNode> outline = document->outline();
  ASSERT_FALSE(outline.isEmpty());
  EXPECT_TRUE(outline.first().page.has_value());
  EXPECT_TRUE(hasInk(document->render(1, 0.5)));
}

// A word broken over two lines of a real paper reads whole in the reflow,
// though the first line's wide letters make its pitch look like a gap.
TEST(PdfDocument, AWordBrokenOverTwoLinesOfACorpusPaperReflowsWhole) {
  const QByteArray bytes = readCorpus("/usr/share/doc/texlive-doc/latex/chemcono/chemcono.pdf");
  if (bytes.isEmpty()) GTEST_SKIP() << "chemcono.pdf is absent: run scripts/setup";
  const auto document = PdfDocument::open(bytes);
  const ReflowPage page = reflowPage(pageGlyphs(document->pageText(1)));
  QStringList texts;
  for (const ReflowBlock& block : page.blocks()) texts << block.text;
  // Blocks are joined by line ends, so the phrase sought, which has none, is found only if it lies
  // whole within one block.
  const QString all = texts.join(u'\n');
  EXPECT_TRUE(all.contains(u"numbering for compounds according to their appearance")) << all.toStdString();
}

}  // namespace
}  // namespace quorvel
