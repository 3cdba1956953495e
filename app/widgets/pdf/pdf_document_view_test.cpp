/*
 * Drives the PDF document view, and the page thumbnail, on small PDFs built in memory, and checks
 * geometry, cache contents, signals and grabbed pixels. Much of the arithmetic rests on pages of
 * 600 by 800 points in a view of 800 by 600 pixels. Pages and text come from worker threads, so
 * checks on drawn results first poll through test::waitUntil; a check made without a wait is
 * deliberate and pins what must already hold when the call returns. Tests of opening either feed
 * real bytes or hold a shared run that they finish or fail by hand, which lets them choose the
 * order in which opens end.
 */
#include "widgets/pdf/pdf_document_view.h"

#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "data/async/shared_run.h"
#include "data/pdf/pdf_fixture.h"
#include "test_support.h"
#include "widgets/pdf/pdf_page_thumbnail.h"

namespace quorvel {
namespace {

// The text starts 72 points in and its baseline is 720 points above the bottom edge, so 80 below
// the top of an 800 point page. The drag test takes its coordinates from this.
std::shared_ptr<PdfDocument> threePages() {
  test::FixturePdf pdf;
  for (int i = 0; i < 3; ++i) {
    pdf.pages.append(
        test::FixturePage{QSizeF(600, 800), 0, {test::FixtureText{72, 720, 24, "Words on a page"}}});
  }
  return PdfDocument::open(test::makePdf(pdf));
}

class PdfDocumentViewTest : public ::testing::Test {
 protected:
  // The size is set before the document, so the first layout already has the width the tests count
  // on. Nothing waits for drawing here: a test that reads drawn pages has to wait itself.
  void SetUp() override {
    view.resize(800, 600);
    view.setDocument(threePages());
    view.show();
  }
  PdfDocumentView view;
};

TEST_F(PdfDocumentViewTest, OpensAtItsPageAndReportsPageChanges) {
  EXPECT_EQ(view.pageCount(), 3);
  EXPECT_EQ(view.currentPage(), 1);
  QSignalSpy pages(&view, &PdfDocumentView::pageChanged);
  view.goToPage(3, false);
  EXPECT_EQ(view.currentPage(), 3);
  ASSERT_EQ(pages.count(), 1);
  EXPECT_EQ(pages.first().first().toInt(), 3);
  // The page's top sits half a margin under the view's top.
  EXPECT_NEAR(view.pageRectInView(3).top(), 10, 1);
  view.goToPage(9, false);
  EXPECT_EQ(view.currentPage(), 3) << "a page out of range is ignored";
}

TEST_F(PdfDocumentViewTest, ZoomKeepsThePointUnderTheAnchor) {
  view.goToPage(2, false);
  const QPointF anchor(300, 200);
  const QRectF before = view.pageRectInView(2);
  // Dividing by the zoom gives the anchor's place on the page in document units, which zooming
  // does not change. Multiplying by the new zoom must lead back to the same view point, with a
  // pixel left for rounding.
  const QPointF onPage = (anchor - before.topLeft()) / view.zoom();
  view.setZoom(2.0, anchor);
  const QRectF after = view.pageRectInView(2);
  const QPointF stillThere = after.topLeft() + onPage * view.zoom();
  EXPECT_NEAR(stillThere.x(), anchor.x(), 1.0);
  EXPECT_NEAR(stillThere.y(), anchor.y(), 1.0);
  // Zooming up and down moves along fixed steps, not by a factor: from 2.0 up to 2.5, then down
  // through 2.0 to 1.75.
  view.zoomUp();
  EXPECT_EQ(view.zoom(), 2.5);
  view.zoomDown();
  view.zoomDown();
  EXPECT_EQ(view.zoom(), 1.75);
  // The cover scale fills the view's width with the column.
  EXPECT_NEAR(view.coverScale(), view.viewport()->width() / 640.0, 1e-9);
}

// The page a document opens at is the first thing drawn, and drawn sharp: a
// preview of it would only delay it.
TEST(PdfDocumentViewOpening, DrawsThePageInViewSharpBeforeAnything) {
  PdfDocumentView view;
  view.resize(800, 600);
  view.show();
  view.setDocument(threePages(), 2);
  PdfPageCache* cache = const_cast<PdfPageCache*>(view.cache());
  ASSERT_NE(cache, nullptr);
  // Waits for an image of page 2 of whatever width, so that the width check below tells which kind
  // was drawn first. Waiting for the sharp one would let a preview slip by.
  ASSERT_TRUE(test::waitUntil([&] { return !cache->anyOf(2).isNull(); }));
  // Images are made in device pixels: at zoom 1 a 600 point page is 600 wide on a plain screen and
  // 1200 at a pixel ratio of 2.
  const int sharp = int(std::lround(view.pageRectInView(2).width() * view.devicePixelRatioF()));
  EXPECT_EQ(cache->anyOf(2).width(), sharp);
  ASSERT_TRUE(test::waitUntil([&] { return view.settled(); }));
  // A preview is a quarter of the sharp width, 150 for 600. Looking only once the view has settled
  // also catches one drawn after the sharp page.
  EXPECT_TRUE(cache->find(PdfRenderKey{2, std::max(1, sharp / 4), false, false}).isNull())
      << "no preview of the page in view";
}

TEST_F(PdfDocumentViewTest, ShowsALowResolutionPageAtOnceAndThenTheSharpOne) {
  ASSERT_TRUE(test::waitUntil([&] { return view.settled(); }));
  const PdfPageCache* cache = view.cache();
  ASSERT_NE(cache, nullptr);
  // After a zoom the old sharp image stands in until the new one lands.
  view.setZoom(2.0);
  // Read straight after the zoom, with no wait between, while the image for the new width is still
  // due. A wait here would make the check meaningless.
  EXPECT_FALSE(view.settled());
  EXPECT_FALSE(const_cast<PdfPageCache*>(cache)->anyOf(1).isNull());
  ASSERT_TRUE(test::waitUntil([&] { return view.settled(); }));
  const QImage shot = view.viewport()->grab().toImage();
  const QRectF page = view.pageRectInView(view.currentPage().value());
  // Paper white inside the page, the backdrop outside it.
  const QPoint inside = page.center().toPoint();
  // At zoom 2 the page measures 1200 by 1600 pixels, more than the view, so its centre may lie
  // outside the shot. Clamping keeps the sample within the 800 by 600 image.
  EXPECT_GT(qGray(shot.pixel(std::clamp(inside.x(), 0, 799), std::clamp(inside.y(), 0, 599))), 200);
}

TEST_F(PdfDocumentViewTest, RevealPutsAMarksTop120PixelsBelowTheViewsTop) {
  view.setZoom(2.0);
  const AnnotationMark mark = AnnotationMark::fromJson(Json::parse(
      R"({"kind": "highlight", "page": 2, "geometry": {"rects": [{"x": 0.1, "y": 0.5, "w": 0.2, "h": 0.02}]}})"));
  ASSERT_TRUE(view.revealMark(mark, false));
  const QRectF page = view.pageRectInView(2);
  // Mark geometry is in fractions of the page. At zoom 2 the page is 1600 pixels high, so the
  // mark's top is 800 below the page's top, and the page must start at about -680 for the mark to
  // land at 120.
  EXPECT_NEAR(page.top() + 0.5 * page.height(), 120, 1.5);
  const AnnotationMark elsewhere = AnnotationMark::fromJson(Json::parse(R"({"kind": "note", "page": 7})"));
  EXPECT_FALSE(view.revealMark(elsewhere, false));
  // Nothing to show on its page: the page itself.
  ASSERT_TRUE(
      view.revealMark(AnnotationMark::fromJson(Json::parse(R"({"kind": "note", "page": 3})")), false));
  EXPECT_EQ(view.currentPage(), 3);
}

TEST_F(PdfDocumentViewTest, OverlaysFollowTheLaidOutPages) {
  QList<PageFrame> made;
  // The factory is set after the document, so the view has to make overlays for the pages already
  // laid out, and before this call returns. The widget gets only a parent here; the view itself
  // gives it the page's geometry.
  view.setOverlayFactory([&](QWidget* parent, const QRectF&, const PageFrame& frame) {
    made.append(frame);
    return new QWidget(parent);
  });
  ASSERT_FALSE(made.isEmpty());
  EXPECT_EQ(made.first().page(), 1);
  EXPECT_EQ(made.first().size(), view.pageRectInView(1).size());
  ASSERT_NE(view.overlayOf(1), nullptr);
  EXPECT_EQ(view.overlayOf(1)->geometry(), view.pageRectInView(1).toAlignedRect());
  view.goToPage(3, false);
  EXPECT_EQ(view.overlayOf(1), nullptr) << "off-screen pages lose their overlay";
  ASSERT_NE(view.overlayOf(3), nullptr);
}

TEST_F(PdfDocumentViewTest, PaintStepsRunAroundEachVisiblePage) {
  QList<QString> steps;
  view.setPaintBefore([&](QPainter&, const QRectF&, const PageFrame& frame) {
    steps.append(QStringLiteral("before %1").arg(frame.page()));
  });
  view.setPaintAfter([&](QPainter& painter, const QRectF& rect, const PageFrame& frame) {
    steps.append(QStringLiteral("after %1").arg(frame.page()));
    painter.fillRect(QRectF(rect.topLeft(), QSizeF(20, 20)), Qt::red);
  });
  // Grabbing paints the viewport at once, so both steps have run when the list is read.
  const QImage shot = view.viewport()->grab().toImage();
  ASSERT_GE(steps.size(), 2);
  EXPECT_EQ(steps[0], u"before 1");
  EXPECT_EQ(steps[1], u"after 1");
  // Five pixels in lies well within the 20 pixel red square and clear of the page's edge.
  const QPoint corner = view.pageRectInView(1).topLeft().toPoint() + QPoint(5, 5);
  EXPECT_EQ(shot.pixel(corner), qRgb(255, 0, 0)) << "after steps draw over the content";
}

TEST_F(PdfDocumentViewTest, DragSelectsTextAndReportsItOnceSettled) {
  QSignalSpy settled(&view, &PdfDocumentView::selectionSettled);
  const QRectF page = view.pageRectInView(1);
  // The words sit 72 points in and about 80 down on the page.
  const QPointF from = page.topLeft() + QPointF(74, 62) * view.zoom();
  const QPointF to = page.topLeft() + QPointF(150, 62) * view.zoom();
  QMouseEvent press(QEvent::MouseButtonPress, from, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.viewport(), &press);
  // The page's text is loaded on a worker when first needed, so the first moves may find none. The
  // move is sent again on each poll until the text is there and the drag selects something. A move
  // event names no button of its own; the held one is in the button state.
  ASSERT_TRUE(test::waitUntil([&] {
    QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    return !view.selectedRanges().isEmpty();
  }));
  QMouseEvent release(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.viewport(), &release);
  ASSERT_TRUE(test::waitUntil([&] { return settled.count() > 0; }));
  // The last report is read, since the selection may have settled more than once while the text
  // was arriving.
  const auto ranges = settled.last().first().value<QList<PdfTextRange>>();
  ASSERT_EQ(ranges.size(), 1);
  const auto mark = selectionTextMark(ranges, *view.document());
  ASSERT_TRUE(mark);
  EXPECT_TRUE(mark->text.startsWith(u"Words")) << mark->text.toStdString();
  view.setTextSelectionEnabled(false);
  // Turning selection off also drops the one that exists.
  EXPECT_TRUE(view.selectedRanges().isEmpty());
}

TEST(PdfPageThumbnail, DrawsAtMost48DpiCentredInItsBox) {
  PdfPageThumbnail thumbnail(threePages(), 2);
  QSignalSpy drawn(&thumbnail, &PdfPageThumbnail::drawn);
  thumbnail.resize(1000, 1000);
  thumbnail.show();
  ASSERT_TRUE(test::waitUntil([&] { return drawn.count() > 0; }));
  // 600 by 800 points at 48 dpi, however large the box.
  EXPECT_EQ(thumbnail.image().width(), 400);
  EXPECT_NEAR(thumbnail.image().height(), 533, 1);
  thumbnail.resize(60, 200);
  ASSERT_TRUE(test::waitUntil([&] { return drawn.count() > 1; }));
  // Now the box is the tighter limit: 60 / 600 is less than 200 / 800, so the width decides and
  // the page is 60 by 80.
  EXPECT_EQ(thumbnail.image().width(), 60);
}

TEST(PdfDocumentViewFailure, ShowsTheReasonInPlaceOfPages) {
  PdfDocumentView view;
  view.resize(400, 300);
  view.showFailure(QStringLiteral("This PDF is damaged and cannot be opened."));
  EXPECT_FALSE(view.ready());
  EXPECT_EQ(view.failure(), u"This PDF is damaged and cannot be opened.");
  const QImage shot = view.viewport()->grab().toImage();
  bool ink = false;
  for (int y = 0; y < shot.height() && !ink; ++y) {
    // The default backdrop has a grey value of about 231, so a pixel under 120 can only come from
    // the message.
    for (int x = 0; x < shot.width() && !ink; ++x) ink = qGray(shot.pixel(x, y)) < 120;
  }
  EXPECT_TRUE(ink) << "the message is drawn, not a blank view";
}

using Opening = SharedRun<std::shared_ptr<const PdfDocument>>;

TEST(PdfDocumentViewOpening, ShowsOpeningUntilTheDocumentArrives) {
  PdfDocumentView view;
  view.resize(400, 300);
  Opening opening;
  // The returned task is dropped on purpose: it starts running at the call and carries on without
  // its handle.
  view.showOpened(opening.result(), 2);
  EXPECT_TRUE(view.opening());
  EXPECT_FALSE(view.ready());
  EXPECT_FALSE(view.failure());
  // Finishing resumes the waiting view before it returns, so the results are checked with no wait.
  opening.finish(threePages());
  EXPECT_FALSE(view.opening());
  ASSERT_TRUE(view.ready());
  EXPECT_EQ(view.pageCount(), 3);
  EXPECT_EQ(view.currentPage(), 2);

  // The whole road from bytes, with the open on a worker.
  QSignalSpy ready(&view, &PdfDocumentView::documentReady);
  view.openBytes(test::makeTextPdf({"Hello"}));
  EXPECT_TRUE(view.opening());
  // This wait relies on the new open having dropped the first document; were it still held,
  // ready() would be true from the start and the page count would be 3.
  ASSERT_TRUE(test::waitUntil([&] { return view.ready(); }));
  EXPECT_EQ(view.pageCount(), 1);
  EXPECT_EQ(ready.count(), 1);
}

// Opened from bytes, the page the view opens at is drawn with the open: it is
// in the cache, sharp, the moment the document is shown. One drawn for a zoom
// the view has left, or for colours it no longer shows, is not kept.
TEST(PdfDocumentViewOpening, FromBytesThePageInViewArrivesSharpWithTheDocument) {
  test::FixturePdf pdf;
  for (int i = 0; i < 3; ++i) {
    pdf.pages.append(
        test::FixturePage{QSizeF(600, 800), 0, {test::FixtureText{72, 720, 24, "Words on a page"}}});
  }
  const QByteArray bytes = test::makePdf(pdf);
  struct Case {
    const char* name;
    std::function<void(PdfDocumentView&)> whileOpening;
    bool kept;
  };
  const Case cases[] = {
      {"Unchanged", [](PdfDocumentView&) {}, true},
      {"Zoomed", [](PdfDocumentView& view) { view.setZoom(2.0); }, false},
      {"Inverted", [](PdfDocumentView& view) { view.setInverted(true); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfDocumentView view;
    view.resize(800, 600);
    view.show();
    // Left empty until the signal comes, so a signal that never fires is told apart from a page
    // that was not kept.
    std::optional<bool> sharpOnArrival;
    std::optional<bool> anyOnArrival;
    // The cache is read inside the signal because the view draws the page itself soon after. By
    // the time a wait returned, a sharp image could be there in every case.
    QObject::connect(&view, &PdfDocumentView::documentReady, &view, [&] {
      PdfPageCache* cache = const_cast<PdfPageCache*>(view.cache());
      const int sharp = int(std::lround(view.pageRectInView(2).width() * view.devicePixelRatioF()));
      sharpOnArrival = !cache->find(PdfRenderKey{2, sharp, false, false}).isNull();
      anyOnArrival = !cache->anyOf(2, false, false).isNull() || !cache->anyOf(2, false, true).isNull();
    });
    view.openBytes(bytes, 2);
    // Runs before the event loop gets a turn: the open has already taken the width to draw at, but
    // its result has not reached the view. At zoom 2 the view wants 1200 pixels where the drawing
    // has 600.
    c.whileOpening(view);
    ASSERT_TRUE(test::waitUntil([&] { return view.ready(); }));
    EXPECT_EQ(view.currentPage(), 2);
    ASSERT_TRUE(anyOnArrival.has_value());
    EXPECT_EQ(*anyOnArrival, c.kept);
    EXPECT_EQ(sharpOnArrival.value_or(false), c.kept) << "the sharp page, at the width the view wants";
    // Either way the page is drawn sharp in the end.
    ASSERT_TRUE(test::waitUntil([&] { return view.settled(); }));
  }
}

// Handed an open that drew the opening page at the width the view asked for
// (as the reader opens through the registry), the view shows that drawing at
// once; one drawn at another width is not taken for the sharp page.
TEST(PdfDocumentViewOpening, HandedAnOpeningItKeepsTheDrawingMadeForIt) {
  test::FixturePdf pdf;
  for (int i = 0; i < 3; ++i) {
    pdf.pages.append(
        test::FixturePage{QSizeF(600, 800), 0, {test::FixtureText{72, 720, 24, "Words on a page"}}});
  }
  const QByteArray bytes = test::makePdf(pdf);
  struct Case {
    const char* name;
    std::function<PdfWidthOf(const PdfDocumentView&)> widthOf;
    bool kept;
  };
  const Case cases[] = {
      {"ForThisView", [](const PdfDocumentView& view) { return view.openingWidth(); }, true},
      {"ForAnotherWidth",
       [](const PdfDocumentView& view) {
         // Asks the view once and keeps its answer by value, then halves it for the page, so 600
         // becomes 300.
         return [asked = view.openingWidth()](const PdfPageInfo& page) { return asked(page) / 2; };
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfDocumentView view;
    view.resize(800, 600);
    view.show();
    const PdfOpening opening = PdfDocument::openDrawing(bytes, 2, c.widthOf(view));
    // Makes sure there is a drawing to hand over, so that the second case fails to keep it for its
    // width and not for want of an image.
    ASSERT_FALSE(opening.image.isNull());
    view.setDocument(opening, 2);
    EXPECT_EQ(view.currentPage(), 2);
    PdfPageCache* cache = const_cast<PdfPageCache*>(view.cache());
    const int sharp = int(std::lround(view.pageRectInView(2).width() * view.devicePixelRatioF()));
    EXPECT_EQ(!cache->find(PdfRenderKey{2, sharp, false, false}).isNull(), c.kept);
    ASSERT_TRUE(test::waitUntil([&] { return view.settled(); }));
  }
}

TEST(PdfDocumentViewOpening, FilesThatCannotBeOpenedShowTheirReason) {
  const QByteArray good = test::makeTextPdf({"Hello"});
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {{"NotPdf", QByteArray("plain words")},
                        {"Damaged", good.left(good.size() / 3)},
                        {"Encrypted", test::makePdf(test::FixturePdf{{test::FixturePage{}}, {}, true})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString expected;
    try {
      // The expected text comes from the error a direct open throws, so the test follows changes
      // of wording. Should the open not throw, the text stays empty and the assertion below stops
      // the test.
      PdfDocument::open(c.bytes);
    } catch (const PdfOpenError& error) {
      expected = error.message();
    }
    ASSERT_FALSE(expected.isEmpty());
    PdfDocumentView view;
    view.openBytes(c.bytes);
    // Waits for the end of the open, not for ready(), which never turns true for these files.
    ASSERT_TRUE(test::waitUntil([&] { return !view.opening(); }));
    EXPECT_FALSE(view.ready());
    EXPECT_EQ(view.failure(), expected);
  }

  // A failure of another kind is still reported, never left on "opening".
  PdfDocumentView view;
  Opening opening;
  view.showOpened(opening.result());
  // An error that is not a PdfOpenError has no message meant for the reader, so a general sentence
  // is shown and "disk gone" is not.
  opening.fail(std::make_exception_ptr(std::runtime_error("disk gone")));
  EXPECT_FALSE(view.opening());
  EXPECT_EQ(view.failure(), u"This PDF cannot be opened.");
}

TEST(PdfDocumentViewOpening, AStaleOpenIsDropped) {
  PdfDocumentView view;
  Opening first;
  Opening second;
  view.showOpened(first.result());
  view.showOpened(second.result());
  second.finish(threePages());
  // The older open ends last and holds one page, so a count of 3 shows that its result was
  // dropped.
  first.finish(PdfDocument::open(test::makeTextPdf({"Old"})));
  EXPECT_EQ(view.pageCount(), 3) << "the older open does not replace the newer document";

  // A document set directly makes a running open stale too, failures included.
  Opening third;
  view.showOpened(third.result());
  view.setDocument(threePages());
  third.fail(std::make_exception_ptr(PdfOpenError(PdfOpenError::Kind::Damaged, QStringLiteral("late"))));
  EXPECT_TRUE(view.ready());
  EXPECT_FALSE(view.failure());

  // An open whose source was closed meanwhile leaves the view empty.
  Opening closed;
  view.showOpened(closed.result());
  // A null document is an end of its own, neither a document nor a failure. The three pages set
  // above are gone too, since the new open took their place.
  closed.finish(nullptr);
  EXPECT_FALSE(view.opening());
  EXPECT_FALSE(view.ready());
  EXPECT_FALSE(view.failure());
}

TEST(PdfDocumentViewOpening, AViewClosedWhileOpeningIsLeftAlone) {
  Opening opening;
  auto view = std::make_unique<PdfDocumentView>();
  view->showOpened(opening.result());
  // The view goes first while the run it waits on lives on. Finishing the run must then not resume
  // code that uses the destroyed view; the test passes by getting past that call.
  view.reset();
  opening.finish(threePages());
  SUCCEED() << "the open ended after its view was gone without touching it";
}

}  // namespace
}  // namespace quorvel
