// The touch document view over a fixture service and a small PDF: what taps
// do by tool, who may erase, how a selection is marked, and a project that
// lets its member read only.

#include "ui/reader/reader_document_view.h"

#include <QPointingDevice>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "data/pdf/pdf_fixture.h"
#include "design/kit_test_support.h"
#include "features/reader/reader_test_fixture.h"
#include "features/reader/reader_texts.h"
#include "models/project.h"
#include "ui/reader/markup_layer.h"
#include "ui/reader/pdf_reader_surface.h"
#include "ui/reader/selection_menu.h"
#include "ui/reader/touch_page_overlay.h"

namespace quorvel {
namespace {

using test::ReaderControllerTest;

// Drives a real ReaderDocumentView over the controller that the base fixture provides. The view's
// callbacks write into `opened` and `messages`, so a test reads what the user would have been
// shown, while `outbox()` tells what would be sent.
class ReaderDocumentViewTest : public ReaderControllerTest {
 protected:
  // Sets the scene in the order the view needs: role and marks first, then `open()`, then the
  // view, and last a PDF in place of the paper's own document. Returning only once the surface
  // knows its page count lets the tests use pages at once.
  void openView(const char* role = "editor", mobile::FormFactor form = mobile::FormFactor::tablet,
                int pages = 1) {
    session->setProject(Project::fromJson(Json{{"id", "p1"}, {"role", role}}));
    // Two marks on page 1 by different authors, at 0.1 and 0.6, so one tap position each is enough
    // to tell a member's own mark from someone else's.
    putMark("mine",
            {{"author_id", "u1"}, {"geometry", {{"rects", {test::rect(1, 0.1)}}, {"point", nullptr}}}});
    putMark("theirs",
            {{"author_id", "u2"}, {"geometry", {{"rects", {test::rect(1, 0.6)}}, {"point", nullptr}}}});
    // Offline before opening, so that writes wait in `outbox()`, where the tests count and inspect
    // them.
    offline();
    open();
    ReaderDocumentOptions options;
    options.form = form;
    options.onOpenMark = [this](const AnnotationMark& mark) { opened << mark.id(); };
    options.showMessage = [this](const QString& text, bool error) {
      messages << (error ? "error: " : "") + text;
    };
    view = std::make_unique<ReaderDocumentView>(*controller, surface, ink, options);
    // The demo paper's PDF, given to the surface as the reader would.
    test::FixturePdf pdf;
    for (int page = 0; page < pages; ++page)
      pdf.pages.append(
          test::FixturePage{QSizeF(612, 792), 0, {test::FixtureText{72, 400, 24, "Graphs are useful"}}});
    // Starts from the options the view gave its surface and replaces the document and its bytes
    // alone, so the view's own callbacks stay connected.
    ReaderSurfaceOptions surfaceOptions = view->surfaceView().options();
    surfaceOptions.document = "fixture.pdf";
    surfaceOptions.bytes = test::makePdf(pdf);
    view->surfaceView().setOptions(surfaceOptions);
    view->resize(1024, 1366);
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return surface.pageCount() == pages; }));
  }
  // Builds a tap directly, without a window, on a 600 by 800 frame of page 1. `x` is a fraction of
  // the width: 0.1 gives the point (80, 408), 0.6 gives (380, 408), and 0.9 gives (560, 408),
  // where no mark lies.
  PageTap tapOn(double x, PageTapKind kind = PageTapKind::tap) {
    const PageFrame frame(1, QSizeF(600, 800), 0);
    return PageTap{frame, QPointF(x * 600 + 20, 0.5 * 800 + 8), kind};
  }
  // The view holds references to the controller, the surface and the ink, so it must go before the
  // base class takes its part down.
  void TearDown() override {
    view.reset();
    ReaderControllerTest::TearDown();
  }

  // Declared before `view`, so that these two are destroyed after it even if TearDown did not
  // reset it.
  ReaderSurfaceController surface;
  InkSession ink;
  std::unique_ptr<ReaderDocumentView> view;
  QStringList opened;
  QStringList messages;
};

// One view goes through three tools, and the lists keep growing on the way, so each later size
// check also proves that the step before it added nothing.
TEST_F(ReaderDocumentViewTest, TapsOpenMarksWithTheSelectToolAndErasersEraseOnlyTheirOwn) {
  openView();
  EXPECT_TRUE(view->onTap(tapOn(0.1)));
  EXPECT_EQ(opened, QStringList({"mine"}));
  EXPECT_FALSE(view->onTap(tapOn(0.9))) << "empty paper is the viewer's: it clears the selection";
  EXPECT_FALSE(view->onTap(tapOn(0.1, PageTapKind::longPress))) << "a long press selects a word";

  controller->toolsPart().setTool(ReaderTool::highlight);
  // The tap lands on a mark yet opens nothing: it counts as handled, and the answer is the hint.
  EXPECT_TRUE(view->onTap(tapOn(0.6)));
  EXPECT_EQ(opened.size(), 1) << "a markup tool opens nothing";
  ASSERT_TRUE(view->hint()->isVisible());
  EXPECT_EQ(view->hint()->text(), "Pencil marks text · Key claim");

  controller->toolsPart().setTool(ReaderTool::eraser);
  // Taps the mark of u2 first: the tap is handled, but all that comes of it is the refusal.
  EXPECT_TRUE(view->onTap(tapOn(0.6)));
  EXPECT_EQ(messages, QStringList({"Only its author can erase that mark"}));
  EXPECT_TRUE(view->onTap(tapOn(0.1)));
  // Erasing runs as a coroutine, so the queued delete may appear only after `onTap` has returned.
  ASSERT_TRUE(test::waitUntil([&] { return !outbox().isEmpty(); }));
  EXPECT_EQ(outbox()[0].payload["op"], "delete") << outbox()[0].payload.dump();
  // Still the one refusal from before: a successful erase shows no message.
  EXPECT_EQ(messages.size(), 1);
}

// The device is made on the first call and kept, so the pointer stays valid for the events that
// refer to it.
const QPointingDevice* tabletPen() {
  static const QPointingDevice pen(
      "pen", 911, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
  return &pen;
}

// The tablet's ink as a hand gives it, through the window at the page's
// place: the mouse and the pen draw on the markup layer, a finger scrolls the
// pages under it, and a note's pin opens its note.
TEST_F(ReaderDocumentViewTest, MouseTouchAndPenThroughTheWindowReachTheMarkupLayerAndThePins) {
  // Added before `openView`, which loads the marks. Its body gives it something to show behind a
  // pin.
  putMark("noted", {{"author_id", "u1"},
                    {"body", "Check the bound"},
                    {"geometry", {{"rects", {test::rect(1, 0.4)}}, {"point", nullptr}}}});
  openView("editor", mobile::FormFactor::tablet, 3);
  // The marks all lie on page 1, so the visible overlay that has pins is the first page's,
  // whatever order `findChildren` returns.
  const auto overlayOfFirstPage = [&]() -> TouchPageOverlay* {
    for (TouchPageOverlay* overlay : view->findChildren<TouchPageOverlay*>()) {
      if (overlay->isVisible() && !overlay->pins().isEmpty()) return overlay;
    }
    return nullptr;
  };
  ASSERT_TRUE(test::waitUntil([&] { return overlayOfFirstPage() != nullptr; }));
  test::clickInWindow(overlayOfFirstPage()->pins().constFirst());
  EXPECT_EQ(opened, QStringList({"noted"})) << "a pin under the mouse opens its note";

  // Counts the queued ink strokes: the comparison adds 1 for a write of kind "ink" and 0 for
  // others.
  const auto inkWrites = [&] {
    int count = 0;
    for (const QueuedWrite& write : outbox()) count += write.payload["data"]["kind"] == "ink";
    return count;
  };
  controller->toolsPart().setTool(ReaderTool::pen);
  // Lets the tool change reach the overlays before the overlay is looked up again and asked for
  // its markup layer.
  QCoreApplication::processEvents();
  TouchPageOverlay* page = overlayOfFirstPage();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->markupLayer(), nullptr);
  test::dragInWindow(page, QPoint(100, 100), QPoint(300, 220));
  // Strokes are saved by the session in its own time, so it is settled before the writes are
  // counted.
  test::await(ink.settle());
  ASSERT_TRUE(test::waitUntil([&] { return inkWrites() == 1; })) << "the mouse draws a stroke";

  // The pen, at the page's place in the window.
  const QPoint at = page->mapTo(view.get(), QPoint(120, 300));
  // One stroke in four events: press at (120, 300) on the page, moves to (160, 320) and (200,
  // 340), release at that last point. The release alone reports no button as held.
  for (const auto& [type, offset] :
       {std::pair{QEvent::TabletPress, 0}, std::pair{QEvent::TabletMove, 40},
        std::pair{QEvent::TabletMove, 80}, std::pair{QEvent::TabletRelease, 80}}) {
    const QPointF point(at + QPoint(offset, offset / 2));
    QTabletEvent event(type, tabletPen(), point, QPointF(view->mapToGlobal(point.toPoint())), 0.5, 0, 0, 0, 0,
                       0, {}, Qt::LeftButton,
                       type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton));
    test::sendToWindow(view.get(), &event);
  }
  test::await(ink.settle());
  ASSERT_TRUE(test::waitUntil([&] { return inkWrites() == 2; })) << "the pen draws a stroke";

  // A finger over the pages scrolls them and draws nothing.
  PdfDocumentView& pages = view->surfaceView().view();
  const int before = pages.verticalScrollBar()->value();
  test::dragInWindow(page, QPoint(300, 700), QPoint(300, 300), test::Hand::finger);
  ASSERT_TRUE(test::waitUntil([&] { return pages.verticalScrollBar()->value() > before; }, 2000))
      << "a finger drag scrolls the pages";
  // Settles once more, so that a stroke wrongly drawn by the finger would be in the queue by now
  // and break the count.
  test::await(ink.settle());
  EXPECT_EQ(inkWrites(), 2);
}

// With the select tool the mouse is a finger on these forms: a drag across
// the words scrolls the pages and selects nothing; a hold picks the word
// under it and dragging on from the hold widens the selection.
TEST_F(ReaderDocumentViewTest, AMouseDragScrollsThePagesAndAHoldThenDragSelects) {
  // Three pages give the view something to scroll.
  openView("editor", mobile::FormFactor::tablet, 3);
  PdfDocumentView& pages = view->surfaceView().view();
  // The hold further down needs the words' positions, so the page's glyphs must be there first.
  ASSERT_TRUE(test::await(surface.glyphs(1, QSizeF(612, 792))));
  TouchPageOverlay* first = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    // The first page is the highest in the window.
    for (TouchPageOverlay* overlay : view->findChildren<TouchPageOverlay*>()) {
      // Compares the tops in the view's coordinates, since the order of the children says nothing
      // about their place on screen.
      if (overlay->isVisible() &&
          (!first || overlay->mapTo(view.get(), QPoint()).y() < first->mapTo(view.get(), QPoint()).y()))
        first = overlay;
    }
    return first != nullptr;
  }));
  // The fixture's words sit near the middle of the page, from its left margin.
  const auto onWords = [&](double x) {
    // The text starts at 72 of 612 points, about 0.118 of the width, so 0.14 and 0.15 fall inside
    // the first word while 0.27 and 0.3 lie further along the line. The position is mapped on each
    // call and so follows the scrolling.
    return first->mapTo(view.get(), QPoint(int(first->width() * x), int(first->height() * 0.49)));
  };
  QWindow* window = view->windowHandle();

  const int top = pages.verticalScrollBar()->value();
  test::dragInWindow(view.get(), onWords(0.15), onWords(0.15) - QPoint(0, 300));
  EXPECT_GT(pages.verticalScrollBar()->value(), top + 200) << "the drag scrolled the pages";
  EXPECT_TRUE(pages.selectedRanges().isEmpty()) << "a drag selects no text";
  EXPECT_FALSE(view->menu());

  // Back to the start, or the words would no longer be under the press that follows.
  pages.verticalScrollBar()->setValue(top);
  QCoreApplication::processEvents();
  QTest::mousePress(window, Qt::LeftButton, {}, onWords(0.14));
  // The button stays down without moving for long enough to count as a hold rather than the start
  // of a drag.
  QTest::qWait(700);
  ASSERT_FALSE(pages.selectedRanges().isEmpty()) << "the hold picked a word";
  // The length of the picked word is the yardstick for the wider selection after the drag.
  const qsizetype word = pages.selectedRanges().constFirst().end - pages.selectedRanges().constFirst().start;
  QTest::mouseMove(window, onWords(0.27));
  QTest::mouseMove(window, onWords(0.3));
  QTest::mouseRelease(window, Qt::LeftButton, {}, onWords(0.3));
  ASSERT_FALSE(pages.selectedRanges().isEmpty());
  EXPECT_GT(pages.selectedRanges().constFirst().end - pages.selectedRanges().constFirst().start, word)
      << "dragging on from the hold widened the selection";
  EXPECT_EQ(pages.verticalScrollBar()->value(), top) << "a selecting drag does not scroll";
}

TEST_F(ReaderDocumentViewTest, MarkingTheSelectionSavesAndSaysSo) {
  openView();
  select();
  controller->selectionPart().setSelection("Graphs are useful", {test::rect(1, 0.1)}, 1);
  // The menu follows the selection change through the event loop, not within the call.
  QCoreApplication::processEvents();
  ASSERT_TRUE(view->menu());
  // Five swatches, underline, strike out, add note and copy.
  EXPECT_EQ(view->menu()->buttons().size(), 9);
  ASSERT_TRUE(view->menu()->button("Underline"));
  view->menu()->button("Underline")->click();
  ASSERT_TRUE(test::waitUntil([&] { return !messages.isEmpty(); }));
  EXPECT_EQ(messages, QStringList({"Marked · saved on this tablet"}));
  // No wait is needed here: the message comes after the save, so the write is already queued.
  ASSERT_EQ(outbox().size(), 1);
  EXPECT_EQ(outbox()[0].payload["data"]["kind"], "underline");
  EXPECT_FALSE(view->menu()) << "the selection is cleared at once";
}

TEST_F(ReaderDocumentViewTest, AReadOnlyProjectNeverWritesNorSaysSaved) {
  openView("viewer");
  controller->selectionPart().setSelection("Graphs are useful", {test::rect(1, 0.1)}, 1);
  QCoreApplication::processEvents();
  ASSERT_TRUE(view->menu());
  EXPECT_FALSE(view->menu()->button("Underline")) << "no marking actions without the right";
  // Calls the actions directly, past the menu that hides them, to show that the methods themselves
  // refuse. Each call gives the reason once, hence two messages.
  view->markSelection("highlight", QString("2"));
  view->noteSelection();
  EXPECT_EQ(messages, QStringList({readOnlyReason(), readOnlyReason()}));
  EXPECT_FALSE(controller->selectionPart().pendingNote());

  controller->toolsPart().setTool(ReaderTool::pen);
  QCoreApplication::processEvents();
  EXPECT_FALSE(view->hint()->isVisible()) << "markup stays off";
  const auto overlays = view->findChildren<TouchPageOverlay*>();
  ASSERT_FALSE(overlays.isEmpty());
  EXPECT_FALSE(overlays.first()->markupLayer());
  // One more round of the event loop gives a stray write the chance to show up before the queue is
  // checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(outbox().isEmpty());
}

// Builds its own view instead of using `openView`, because it needs `onComment` and lays out no
// PDF.
TEST_F(ReaderDocumentViewTest, ThePhoneMenuOffersColoursAndCommentOnly) {
  session->setProject(Project::fromJson(Json{{"id", "p1"}, {"role", "editor"}}));
  offline();
  open();
  QList<TextMark> comments;
  ReaderDocumentOptions options;
  options.form = mobile::FormFactor::phone;
  options.onComment = [&](const TextMark& mark) { comments.append(mark); };
  ReaderDocumentView phone(*controller, surface, ink, options);
  phone.resize(390, 844);
  phone.show();
  controller->selectionPart().setSelection("Graphs are useful", {test::rect(1, 0.1)}, 1, "Before ", " after");
  // No surface is laid out here: the menu is made but has no anchor.
  ASSERT_TRUE(phone.menu());
  // Five colours and Comment.
  EXPECT_EQ(phone.menu()->buttons().size(), 6);
  ASSERT_TRUE(phone.menu()->button("Comment"));
  EXPECT_FALSE(phone.menu()->button("Copy with page reference"));
  phone.menu()->button("Comment")->click();
  ASSERT_EQ(comments.size(), 1);
  // The mark handed over still carries its context and rectangles although the selection behind it
  // has been cleared by then.
  EXPECT_EQ(comments[0].prefix, "Before ");
  EXPECT_EQ(comments[0].rects.size(), 1);
  EXPECT_FALSE(controller->selectionPart().hasSelection());
}

}  // namespace
}  // namespace quorvel
