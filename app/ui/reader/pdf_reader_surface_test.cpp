// The touch surface over a small fixture PDF: its column, labels, taps,
// panning, selection and failure, as the readers rely on them.

#include "ui/reader/pdf_reader_surface.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "data/pdf/pdf_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

// The pages are alike, so the tests can use 612 by 792 as the unscaled page size and find the same
// line of text on whichever page they touch.
QByteArray surfaceFixturePdf(int pages = 3) {
  test::FixturePdf pdf;
  for (int i = 0; i < pages; ++i) {
    pdf.pages.append(
        test::FixturePage{QSizeF(612, 792), 0, {test::FixtureText{72, 720, 24, "Words on a page"}}});
  }
  return test::makePdf(pdf);
}

class PdfReaderSurfaceTest : public ::testing::Test {
 protected:
  // Wires the surface's callbacks to the fixture's fields, shows it, and spins the event loop
  // until a page count or a failure has come in. Either outcome ends the wait, so a test that
  // opens a broken file gets back here too.
  void open(QByteArray bytes, QSize size = QSize(1024, 1366)) {
    ReaderSurfaceOptions options;
    options.document = "fixture.pdf";
    options.bytes = std::move(bytes);
    options.controller = &controller;
    // Records the tap before answering, so taps are counted whether or not the test claims to
    // handle them.
    options.onTap = [this](const PageTap& tap) {
      taps.append(tap);
      return handleTaps;
    };
    options.onSelection = [this](const std::optional<TextMark>& mark) { selections.append(mark); };
    options.onReady = [this](int count) { readyCount = count; };
    options.onFail = [this](const QString& message) { failures.append(message); };
    // The side insets take 32 of the 1024 pixels, which leaves 992 for the page at the fit zoom;
    // the geometry checks rest on these numbers.
    options.insets = QMarginsF(16, 24, 16, 24);
    surface = std::make_unique<PdfReaderSurface>(options);
    surface->resize(size);
    surface->show();
    ASSERT_TRUE(test::waitUntil([&] { return readyCount > 0 || !failures.isEmpty(); }));
  }
  QWidget* viewport() { return surface->view().viewport(); }
  // Turns a point in a page's own pixels into viewport pixels. The result depends on the current
  // scroll and zoom, so work it out again after either changes.
  QPoint onPage(int page, QPointF at) {
    return (surface->view().pageRectInView(page).topLeft() + at).toPoint();
  }

  // Declared before the surface so that it is destroyed after it: the surface's options hold a
  // plain pointer to it.
  ReaderSurfaceController controller;
  // Null until open() has run.
  std::unique_ptr<PdfReaderSurface> surface;
  QList<PageTap> taps;
  QList<std::optional<TextMark>> selections;
  QStringList failures;
  int readyCount = 0;
  bool handleTaps = true;
};

TEST_F(PdfReaderSurfaceTest, PagesStand41PixelsApartWithTheirLabelsAtTheFitZoom) {
  open(surfaceFixturePdf());
  EXPECT_EQ(readyCount, 3);
  EXPECT_EQ(controller.pageCount(), 3);
  const PdfDocumentView& view = surface->view();
  // 992 / 612 is a zoom of about 1.62, which makes the page 992 pixels wide again below.
  EXPECT_DOUBLE_EQ(view.zoom(), (1024.0 - 32) / 612);
  const QRectF first = view.pageRectInView(1);
  const QRectF second = view.pageRectInView(2);
  EXPECT_NEAR(first.left(), 16, 1e-6);
  EXPECT_NEAR(first.top(), 24, 1e-6);
  EXPECT_NEAR(first.width(), 992, 1e-6);
  EXPECT_NEAR(second.top() - first.bottom(), 41, 1e-6);

  // Pixels are compared once the view has settled, since a grab taken earlier could show a page or
  // label still being drawn.
  ASSERT_TRUE(test::waitUntil([&] { return surface->view().settled(); }));
  const QImage shot = surface->grab().toImage();
  // The label "PAGE 1 OF 3" sits 12 pixels under the page, centred: some of
  // its pixels differ from the backdrop there, none far to the side.
  const auto inked = [&](int left, int right) {
    // Counts pixels that differ from the backdrop colour in 13 rows, from 12 to 24 pixels under
    // the page. View coordinates index the image directly, which holds at a device pixel ratio of
    // 1.
    int count = 0;
    for (int y = int(first.bottom()) + 12; y < int(first.bottom()) + 25; ++y) {
      for (int x = left; x < right; ++x) count += shot.pixelColor(x, y) != QColor(0xE9, 0xE7, 0xE4);
    }
    return count;
  };
  // The centre is near x = 512, so this looks from about 472 to 552. The threshold of 20 asks for
  // real lettering without pinning the font's exact shapes.
  EXPECT_GT(inked(int(first.center().x()) - 40, int(first.center().x()) + 40), 20);
  EXPECT_EQ(inked(40, 200), 0);
  // Zoomed in, the gap grows with the pages.
  surface->view().setZoom(view.zoom() * 2);
  // Twice the zoom makes twice the gap: 2 × 41 = 82.
  EXPECT_NEAR(view.pageRectInView(2).top() - view.pageRectInView(1).bottom(), 82, 1e-6);
}

TEST_F(PdfReaderSurfaceTest, TapsLandOnPagesWithExclusiveRightAndBottomEdges) {
  open(surfaceFixturePdf());
  const PdfDocumentView& view = surface->view();
  const QRectF first = view.pageRectInView(1);
  struct Case {
    const char* name;
    QPointF at;
    std::optional<int> page;
  };
  // Left and top edges belong to the page, right and bottom do not. The gap case lies 20 pixels
  // into the 41 between pages, and the inset case at x = 4 lies left of the page, which starts at
  // 16.
  const QList<Case> cases = {
      {"inside", first.center(), 1},
      {"left edge", QPointF(first.left(), first.center().y()), 1},
      {"top edge", QPointF(first.center().x(), first.top()), 1},
      {"right edge", QPointF(first.right(), first.center().y()), std::nullopt},
      {"bottom edge", QPointF(first.center().x(), first.bottom()), std::nullopt},
      {"the gap", QPointF(first.center().x(), first.bottom() + 20), std::nullopt},
      {"the inset", QPointF(4, first.center().y()), std::nullopt},
  };
  for (const Case& c : cases) {
    // Asks the view directly instead of sending events, so double tap timing and panning play no
    // part in the result.
    const auto tap = view.tapAt(c.at, PageTapKind::tap);
    EXPECT_EQ(tap ? std::optional<int>(int(tap->frame.page())) : std::nullopt, c.page) << c.name;
  }
  const auto tap = view.tapAt(first.topLeft() + QPointF(100, 50), PageTapKind::longPress);
  ASSERT_TRUE(tap);
  EXPECT_EQ(tap->point, QPointF(100, 50)) << "in the page's own pixels";
  EXPECT_EQ(tap->frame.size(), first.size());
  EXPECT_EQ(tap->kind, PageTapKind::longPress);
}

TEST_F(PdfReaderSurfaceTest, AClickIsATapButNotTheSecondOfADoubleOrOneMadeFromTouch) {
  open(surfaceFixturePdf());
  const QPoint at = onPage(1, QPointF(300, 300));
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
  ASSERT_EQ(taps.size(), 1);
  EXPECT_EQ(taps[0].frame.page(), 1);
  EXPECT_EQ(taps[0].kind, PageTapKind::tap);
  // Sent straight after the first click at the same place, so it falls within the double tap time
  // and must not be reported.
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(taps.size(), 1) << "the second tap of a double tap";

  // Lets the double tap time run out. Otherwise the next click could be dropped for that reason
  // and the test would prove nothing about its source.
  QTest::qWait(350);
  const QPointF local(at);
  const QPointF global(viewport()->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, {},
                    Qt::MouseEventSynthesizedBySystem);
  // No button is still held once the left one is released, hence the empty set of buttons after
  // it.
  QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, {}, {},
                      Qt::MouseEventSynthesizedBySystem);
  // sendEvent delivers before it returns, so the tap count can be checked right after the release.
  QCoreApplication::sendEvent(viewport(), &press);
  QCoreApplication::sendEvent(viewport(), &release);
  EXPECT_EQ(taps.size(), 1) << "a mouse click made from a touch is dropped";
}

TEST_F(PdfReaderSurfaceTest, AFingerPansBeyondSixPixelsAndTapsBelowThem) {
  open(surfaceFixturePdf());
  // Static, so the touch device is made once and reused if the test is repeated in the same
  // process.
  static QPointingDevice* finger = QTest::createTouchDevice();
  PdfDocumentView& view = surface->view();
  const QPoint from = onPage(1, QPointF(400, 600));
  const int top = view.verticalScrollBar()->value();
  // The temporary sequence sends its event when it is destroyed at the end of the statement, so
  // press, move and release arrive as three separate events.
  QTest::touchEvent(viewport(), finger).press(0, from);
  QTest::touchEvent(viewport(), finger).move(0, from - QPoint(0, 5));
  QTest::touchEvent(viewport(), finger).release(0, from - QPoint(0, 5));
  EXPECT_EQ(view.verticalScrollBar()->value(), top) << "5 pixels: a tap";
  ASSERT_EQ(taps.size(), 1);

  // Keeps the next press from counting as the second half of a double tap.
  QTest::qWait(350);
  QTest::touchEvent(viewport(), finger).press(0, from);
  QTest::touchEvent(viewport(), finger).move(0, from - QPoint(0, 40));
  QTest::touchEvent(viewport(), finger).move(0, from - QPoint(3, 140));
  // The finger has gone up 140 pixels; over 90 must show in the scroll position, which leaves room
  // for travel used up in recognising the pan.
  EXPECT_GT(view.verticalScrollBar()->value(), top + 90) << "the document follows the finger";
  QTest::touchEvent(viewport(), finger).release(0, from - QPoint(3, 140));
  EXPECT_EQ(taps.size(), 1) << "a pan is no tap";
  EXPECT_TRUE(view.flinging()) << "a quick lift flings on";
  // Read after the finger is up, so further growth can come only from the fling.
  const int lifted = view.verticalScrollBar()->value();
  ASSERT_TRUE(test::waitUntil([&] { return !view.flinging(); }, 5000));
  EXPECT_GT(view.verticalScrollBar()->value(), lifted);
}

TEST_F(PdfReaderSurfaceTest, SelectionsReportTheNewestMarkAndClearingAtOnce) {
  handleTaps = false;
  open(surfaceFixturePdf());
  // Load the page's text, then hold on its first word and drag on across it
  // (a drag without the hold scrolls).
  ASSERT_TRUE(test::await(controller.glyphs(1, QSizeF(612, 792))));
  // Text positions are in unscaled page units and must be multiplied by the zoom: x = 74 lies
  // about 120 pixels into the page.
  const double z = surface->view().zoom();
  const QPoint from = onPage(1, QPointF(74, 76) * z);
  const QPoint to = onPage(1, QPointF(140, 76) * z);
  QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
  // Holding still this long turns the press into a selection; the moves must come after it.
  QTest::qWait(650);
  QTest::mouseMove(viewport(), onPage(1, QPointF(100, 76) * z));
  QTest::mouseMove(viewport(), to);
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
  ASSERT_TRUE(test::waitUntil([&] { return !selections.isEmpty(); }));
  ASSERT_EQ(selections.size(), 1) << "two quick changes report once";
  ASSERT_TRUE(selections[0]);
  EXPECT_TRUE(selections[0]->quote().startsWith("Words")) << selections[0]->quote().toStdString();
  surface->view().clearSelection();
  ASSERT_EQ(selections.size(), 2) << "clearing reports at once";
  // An empty mark is how a cleared selection is told apart from a new one.
  EXPECT_FALSE(selections[1]);
}

TEST_F(PdfReaderSurfaceTest, TextIsSharedAPageAndBlankPagesHaveNone) {
  test::FixturePdf pdf;
  pdf.pages.append(test::FixturePage{QSizeF(612, 792), 0, {test::FixtureText{72, 720, 24, "Words"}}});
  pdf.pages.append(test::FixturePage{QSizeF(612, 792), 0, {}});
  open(test::makePdf(pdf));
  // Both requests are under way before either is awaited, so the second page size is asked for
  // while the first answer may still be pending.
  QCoro::Task<std::optional<PageGlyphs>> a = controller.glyphs(1, QSizeF(306, 396));
  QCoro::Task<std::optional<PageGlyphs>> b = controller.glyphs(1, QSizeF(612, 792));
  const auto half = test::await(std::move(a));
  const auto whole = test::await(std::move(b));
  ASSERT_TRUE(half && whole);
  EXPECT_EQ(half->text, whole->text);
  // 306 is half of 612, so a glyph box in the first answer is half as wide as the same box in the
  // second.
  EXPECT_DOUBLE_EQ(half->rects.first().width() * 2, whole->rects.first().width())
      << "scaled to the size asked";
  // Page 2 exists but has no text, page 3 is past the end and page 0 is before the start; the
  // three give the same empty answer.
  EXPECT_FALSE(test::await(controller.glyphs(2, QSizeF(612, 792))));
  EXPECT_FALSE(test::await(controller.glyphs(3, QSizeF(612, 792))));
  EXPECT_FALSE(test::await(controller.glyphs(0, QSizeF(612, 792))));
}

TEST_F(PdfReaderSurfaceTest, TheControllerClampsPagesAndPlacesThem) {
  open(surfaceFixturePdf(5));
  // Pages count from 1, so 0 goes to the first page and 99 to the last of five.
  controller.goToPage(0);
  EXPECT_EQ(surface->view().currentPage(), 1);
  controller.goToPage(99);
  EXPECT_EQ(surface->view().currentPage(), 5);
  const auto placement = controller.placement(5);
  ASSERT_TRUE(placement);
  EXPECT_NEAR(placement->origin.y(), surface->view().pageRectInView(5).top(), 1);
  // Unlike goToPage, placement does not clamp: a page past the end has none.
  EXPECT_FALSE(controller.placement(6));
  EXPECT_TRUE(controller.copyAllowed());
}

TEST_F(PdfReaderSurfaceTest, ADocumentThatDoesNotOpenFailsOnce) {
  open("not a pdf at all");
  ASSERT_TRUE(test::waitUntil([&] { return !failures.isEmpty(); }));
  // Gives a second failure report the chance to arrive, so the comparison below proves there was
  // just one.
  QCoreApplication::processEvents();
  EXPECT_EQ(failures, QStringList({"The PDF could not be opened."}));
  // After a failure the controller must answer as if no document were there, not with leftovers
  // from the attempt.
  EXPECT_EQ(controller.pageCount(), 0);
  EXPECT_FALSE(controller.placement(1));
  EXPECT_FALSE(controller.copyAllowed());
  EXPECT_FALSE(controller.attached());
}

}  // namespace
}  // namespace quorvel
