// The touch document view over a fixture service and a small PDF: what taps
// do by tool, who may erase, how a selection is marked, and a project that
// lets its member read only.

#include "ui/reader/reader_document_view.h"

#include <QTest>

#include <gtest/gtest.h>

#include "data/pdf/pdf_fixture.h"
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

class ReaderDocumentViewTest : public ReaderControllerTest {
 protected:
  void openView(const char* role = "editor", mobile::FormFactor form = mobile::FormFactor::tablet) {
    session->setProject(Project::fromJson(Json{{"id", "p1"}, {"role", role}}));
    putMark("mine",
            {{"author_id", "u1"}, {"geometry", {{"rects", {test::rect(1, 0.1)}}, {"point", nullptr}}}});
    putMark("theirs",
            {{"author_id", "u2"}, {"geometry", {{"rects", {test::rect(1, 0.6)}}, {"point", nullptr}}}});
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
    pdf.pages.append(
        test::FixturePage{QSizeF(612, 792), 0, {test::FixtureText{72, 400, 24, "Graphs are useful"}}});
    ReaderSurfaceOptions surfaceOptions = view->surfaceView().options();
    surfaceOptions.document = "fixture.pdf";
    surfaceOptions.bytes = test::makePdf(pdf);
    view->surfaceView().setOptions(surfaceOptions);
    view->resize(1024, 1366);
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return surface.pageCount() == 1; }));
  }
  PageTap tapOn(double x, PageTapKind kind = PageTapKind::tap) {
    const PageFrame frame(1, QSizeF(600, 800), 0);
    return PageTap{frame, QPointF(x * 600 + 20, 0.5 * 800 + 8), kind};
  }
  void TearDown() override {
    view.reset();
    ReaderControllerTest::TearDown();
  }

  ReaderSurfaceController surface;
  InkSession ink;
  std::unique_ptr<ReaderDocumentView> view;
  QStringList opened;
  QStringList messages;
};

TEST_F(ReaderDocumentViewTest, TapsOpenMarksWithTheSelectToolAndErasersEraseOnlyTheirOwn) {
  openView();
  EXPECT_TRUE(view->onTap(tapOn(0.1)));
  EXPECT_EQ(opened, QStringList({"mine"}));
  EXPECT_FALSE(view->onTap(tapOn(0.9))) << "empty paper is the viewer's: it clears the selection";
  EXPECT_FALSE(view->onTap(tapOn(0.1, PageTapKind::longPress))) << "a long press selects a word";

  controller->toolsPart().setTool(ReaderTool::highlight);
  EXPECT_TRUE(view->onTap(tapOn(0.6)));
  EXPECT_EQ(opened.size(), 1) << "a markup tool opens nothing";
  ASSERT_TRUE(view->hint()->isVisible());
  EXPECT_EQ(view->hint()->text(), "Pencil marks text · Key claim");

  controller->toolsPart().setTool(ReaderTool::eraser);
  EXPECT_TRUE(view->onTap(tapOn(0.6)));
  EXPECT_EQ(messages, QStringList({"Only its author can erase that mark"}));
  EXPECT_TRUE(view->onTap(tapOn(0.1)));
  ASSERT_TRUE(test::waitUntil([&] { return !outbox().isEmpty(); }));
  EXPECT_EQ(outbox()[0].payload["op"], "delete") << outbox()[0].payload.dump();
  EXPECT_EQ(messages.size(), 1);
}

TEST_F(ReaderDocumentViewTest, MarkingTheSelectionSavesAndSaysSo) {
  openView();
  select();
  controller->selectionPart().setSelection("Graphs are useful", {test::rect(1, 0.1)}, 1);
  QCoreApplication::processEvents();
  ASSERT_TRUE(view->menu());
  // Five swatches, underline, strike out, add note and copy.
  EXPECT_EQ(view->menu()->buttons().size(), 9);
  ASSERT_TRUE(view->menu()->button("Underline"));
  view->menu()->button("Underline")->click();
  ASSERT_TRUE(test::waitUntil([&] { return !messages.isEmpty(); }));
  EXPECT_EQ(messages, QStringList({"Marked · saved on this tablet"}));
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
  QCoreApplication::processEvents();
  EXPECT_TRUE(outbox().isEmpty());
}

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
  EXPECT_EQ(phone.menu()->buttons().size(), 6);
  ASSERT_TRUE(phone.menu()->button("Comment"));
  EXPECT_FALSE(phone.menu()->button("Copy with page reference"));
  phone.menu()->button("Comment")->click();
  ASSERT_EQ(comments.size(), 1);
  EXPECT_EQ(comments[0].prefix, "Before ");
  EXPECT_EQ(comments[0].rects.size(), 1);
  EXPECT_FALSE(controller->selectionPart().hasSelection());
}

}  // namespace
}  // namespace quorvel
