#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QCoroTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/api/quorvel_api.h"
#include "data/pdf/pdf_document_registry.h"
#include "data/pdf/pdf_fixture.h"
#include "data/service_test_fixture.h"
#include "design/frame_clock.h"
#include "design/kit_test_support.h"
#include "desktop/pages/writing/file_tree.h"
#include "desktop/pages/writing/writing_checkpoint_dialog.h"
#include "desktop/pages/writing/writing_preview.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/writing/writing_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"
#include "widgets/modal_route.h"
#include "widgets/pdf/pdf_document_view.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using nlohmann::json;
using test::FixtureReply;
using namespace std::chrono_literals;

// The files of the demo world's thesis writing, as the service lists them.
const char* kThesisFiles = R"([
  {"id": "demo-d-chapters", "path": "chapters", "kind": "folder"},
  {"id": "demo-d-figures", "path": "figures", "kind": "folder"},
  {"id": "demo-f-main", "path": "main.tex", "kind": "text", "is_main": true},
  {"id": "demo-f-intro", "path": "chapters/introduction.tex", "kind": "text"},
  {"id": "demo-f-methods", "path": "chapters/methods.tex", "kind": "text"},
  {"id": "demo-f-figure", "path": "figures/setup.png", "kind": "binary", "mime": "image/png"},
  {"id": "demo-f-bib", "path": "references.bib", "kind": "text", "generated": true}])";

QList<WritingFileNode> thesisFiles(int extra = 0) {
  QList<WritingFileNode> files;
  for (const auto& node : Json::parse(kThesisFiles)) files << WritingFileNode::fromJson(node);
  for (int i = 0; i < extra; ++i)
    files << WritingFileNode::fromJson(Json{{"id", "x" + std::to_string(i)},
                                            {"path", "notes-" + std::to_string(100 + i) + ".tex"},
                                            {"kind", "text"}});
  return files;
}

QStringList labels(const QList<DMenuItem>& items) {
  QStringList out;
  for (const DMenuItem& item : items)
    out << (item.divider ? QStringLiteral("--")
                         : item.label + (item.enabled ? QString() : QStringLiteral(" (off)")));
  return out;
}

// The tree in a scroll view, as the sidebar places it, with its calls noted.
class FileTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameClock::instance().setClock(&clock);
    area.setWidgetResizable(true);
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tree);
    column->addStretch(1);
    area.setWidget(holder);
    area.resize(260, 400);
    tree->setActions(
        {.create = [this](const QString& p,
                          WritingFileKind k) { calls << QStringLiteral("create %1 %2").arg(p, toString(k)); },
         .rename = [this](const WritingFileNode& n,
                          const QString& p) { calls << QStringLiteral("rename %1 %2").arg(n.id(), p); },
         .remove =
             [this](const QList<WritingFileNode>& nodes) {
               QStringList ids;
               for (const auto& n : nodes) ids << n.id();
               calls << QStringLiteral("delete ") + ids.join(u',');
             },
         .move =
             [this](const QList<WritingFileNode>& nodes, const QString& folder) {
               QStringList ids;
               for (const auto& n : nodes) ids << n.id();
               calls << QStringLiteral("move %1 to '%2'").arg(ids.join(u','), folder);
             },
         .setMain = {},
         .upload = {},
         .uploadPaths =
             [this](const QStringList& paths, const QString& folder) {
               calls << QStringLiteral("upload %1 to '%2'").arg(paths.join(u','), folder);
             },
         .download = {}});
    tree->setOnToggleFolder([this](const QString& path) { calls << QStringLiteral("toggle ") + path; });
    tree->setOnOpen([this](const WritingFileNode& node) { calls << QStringLiteral("open ") + node.id(); });
    give(true, true);
    area.show();
    QApplication::processEvents();
  }
  void TearDown() override { FrameClock::instance().setClock(nullptr); }

  void give(bool canEdit, bool online, int extra = 0) {
    tree->setInput({.format = WritingFormat::latex,
                    .files = thesisFiles(extra),
                    .activeFileId = QStringLiteral("demo-f-main"),
                    .expandedFolders = {QStringLiteral("chapters"), QStringLiteral("figures")},
                    .canEdit = canEdit,
                    .online = online});
    QApplication::processEvents();
  }
  QPoint centre(const QString& id) const { return tree->rowRect(id).center(); }
  void click(const QString& id, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(tree, Qt::LeftButton, modifiers, centre(id));
  }

  test::FakeClock clock;
  QScrollArea area;
  FileTree* tree = new FileTree;
  QStringList calls;
};

TEST_F(FileTreeTest, RowsOfTheDemoThesisInDisplayOrderWithBadges) {
  QStringList shown;
  for (const TreeRow& row : tree->rows()) shown << row.node.path() + u'@' + QString::number(row.fileCount);
  EXPECT_EQ(shown,
            (QStringList{"main.tex@0", "chapters@2", "chapters/introduction.tex@0", "chapters/methods.tex@0",
                         "figures@1", "figures/setup.png@0", "references.bib@0"}));
  EXPECT_LT(tree->rowRect("demo-f-main").top(), tree->rowRect("demo-d-chapters").top());
  EXPECT_EQ(tree->rowRect("demo-f-intro").left(), 0);
  EXPECT_EQ(tree->height(), 7 * FileTree::rowHeight + 6 * FileTree::gap);
}

TEST_F(FileTreeTest, CtrlTogglesShiftSelectsARangeFromTheAnchorAndAPlainClickOpens) {
  click("demo-f-intro");
  EXPECT_EQ(calls, QStringList{"open demo-f-intro"});
  click("demo-f-bib", Qt::ControlModifier);
  EXPECT_EQ(tree->selection(), (QStringList{"demo-f-intro", "demo-f-bib"}));
  click("demo-f-methods", Qt::ShiftModifier);
  EXPECT_EQ(tree->selection(),
            (QStringList{"demo-f-methods", "demo-d-figures", "demo-f-figure", "demo-f-bib"}))
      << "from the anchor (the Ctrl-clicked row) upward";
  EXPECT_EQ(calls.size(), 1) << "selecting opens nothing";
  click("demo-f-bib", Qt::ControlModifier);
  EXPECT_FALSE(tree->selection().contains("demo-f-bib"));

  // An anchor that a collapse hid makes Shift a plain click.
  click("demo-f-figure", Qt::ControlModifier);
  tree->setInput([&] {
    FileTreeInput input = tree->input();
    input.expandedFolders = {QStringLiteral("chapters")};
    return input;
  }());
  click("demo-f-intro", Qt::ShiftModifier);
  EXPECT_EQ(tree->selection(), QStringList{"demo-f-intro"});
}

TEST_F(FileTreeTest, ASecondTapRenamesInPlaceAndOnlyAChangedTrimmedNameIsSent) {
  click("demo-f-intro");
  click("demo-f-intro");
  ASSERT_NE(tree->nameField(), nullptr) << "a second tap within 300 ms renames";
  EXPECT_EQ(tree->nameField()->objectName(), "rename-demo-f-intro");
  EXPECT_EQ(tree->nameField()->text(), "introduction.tex");
  EXPECT_EQ(calls, QStringList{"open demo-f-intro"}) << "nothing opened again";
  tree->nameField()->setText("  introduction.tex ");
  QTest::keyClick(tree->nameField()->lineEdit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(tree->nameField(), nullptr);
  EXPECT_EQ(calls.size(), 1) << "the same path after trimming";

  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_F2);  // the focused row is the intro
  ASSERT_NE(tree->nameField(), nullptr);
  tree->nameField()->setText("part1.tex");
  QTest::keyClick(tree->nameField()->lineEdit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(calls.last(), "rename demo-f-intro chapters/part1.tex");

  // Escape, then focus leaving: nothing is created.
  tree->startCreate(QStringLiteral("chapters"), true);
  ASSERT_NE(tree->nameField(), nullptr);
  tree->nameField()->setText("drafts");
  QTest::keyClick(tree->nameField()->lineEdit(), Qt::Key_Escape);
  tree->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(calls.last().startsWith("create"));
  tree->startCreate(QStringLiteral("chapters"), true);
  tree->nameField()->setText("drafts");
  QTest::keyClick(tree->nameField()->lineEdit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(calls.last(), "create chapters/drafts WritingFileKind.folder");

  // Not editable: a double click opens the file again.
  clock.advance(1s);
  give(true, false);
  calls.clear();
  click("demo-f-methods");
  click("demo-f-methods");
  EXPECT_EQ(tree->nameField(), nullptr);
  EXPECT_EQ(calls, (QStringList{"open demo-f-methods", "open demo-f-methods"}));
}

TEST_F(FileTreeTest, TheMenuFollowsRightsConnectionAndSelection) {
  const auto node = [this](const QString& id) {
    for (const TreeRow& row : tree->rows()) {
      if (row.node.id() == id) return row.node;
    }
    return tree->rows().front().node;
  };
  EXPECT_EQ(labels(tree->menuEntries(node("demo-f-intro"))),
            (QStringList{"Open", "Rename", "Set as main file", "Download", "--", "New file\u2026",
                         "New folder\u2026", "Upload here\u2026", "--", "Delete"}));
  EXPECT_EQ(labels(tree->menuEntries(node("demo-f-main"))),
            (QStringList{"Open", "Rename", "Download", "--", "New file\u2026", "New folder\u2026",
                         "Upload here\u2026"}))
      << "the main file alone: no delete and no divider before it";
  EXPECT_EQ(labels(tree->menuEntries(std::nullopt)),
            (QStringList{"New file\u2026", "New folder\u2026", "Upload here\u2026"}));

  click("demo-f-main");
  click("demo-f-intro", Qt::ControlModifier);
  click("demo-f-bib", Qt::ControlModifier);
  QList<DMenuItem> items = tree->menuEntries(node("demo-f-bib"));
  EXPECT_EQ(items.last().label, "Delete 2 selected items");
  items.last().onSelected();
  EXPECT_EQ(calls.last(), "delete demo-f-intro,demo-f-bib");

  give(true, false);
  EXPECT_EQ(labels(tree->menuEntries(node("demo-f-methods"))),
            (QStringList{"Open", "Rename (off)", "Set as main file (off)", "Download (off)", "--",
                         "New file\u2026 (off)", "New folder\u2026 (off)", "Upload here\u2026 (off)", "--",
                         "Delete (off)"}))
      << "offline: only Open stays enabled";
  give(false, true);
  EXPECT_EQ(labels(tree->menuEntries(node("demo-f-methods"))), (QStringList{"Open", "Download"}));
  tree->openMenu(std::nullopt, QPoint(10, 10));
  EXPECT_EQ(tree->menu(), nullptr) << "no menu for the empty area without the edit right";
}

TEST_F(FileTreeTest, DraggingNearTheEdgeScrollsOnTheFrameClockAndDropsIntoTheFileFolder) {
  give(true, true, 30);
  area.resize(260, 200);
  QApplication::processEvents();
  QScrollBar* bar = area.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);

  // An unselected row drags alone; the selection stays.
  click("demo-f-bib", Qt::ControlModifier);
  click("x3", Qt::ControlModifier);
  const QStringList selected = tree->selection();
  QTest::mousePress(tree, Qt::LeftButton, {}, centre("demo-f-figure"));
  QMouseEvent start(QEvent::MouseMove, QPointF(centre("demo-f-figure") + QPoint(0, 12)),
                    QPointF(tree->mapToGlobal(centre("demo-f-figure") + QPoint(0, 12))), Qt::NoButton,
                    Qt::LeftButton, {});
  QApplication::sendEvent(tree, &start);
  ASSERT_TRUE(tree->dragging());

  // 5 pixels above the visible bottom: the zone is 40 tall, so 420 px/s.
  const QPoint bottom = area.viewport()->mapToGlobal(QPoint(100, area.viewport()->height() - 5));
  QMouseEvent edge(QEvent::MouseMove, QPointF(tree->mapFromGlobal(bottom)), QPointF(bottom), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(tree, &edge);
  EXPECT_TRUE(tree->autoScrolling());
  const int before = bar->value();
  for (int frame = 0; frame < 10; ++frame) clock.advance(FrameClock::kFrame);
  QApplication::processEvents();
  EXPECT_GT(bar->value(), before);
  EXPECT_LE(bar->value() - before, 10 * 0.05 * maxScrollSpeed) << "each step capped at 0.05 s";
  EXPECT_EQ(selected, tree->selection());

  // Back in the middle the scrolling stops; the drop lands on a file in
  // "chapters", so the figure moves into that folder, not to the root.
  bar->setValue(0);
  QApplication::processEvents();
  const QPoint intro = tree->mapToGlobal(centre("demo-f-intro"));
  QMouseEvent over(QEvent::MouseMove, QPointF(centre("demo-f-intro")), QPointF(intro), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(tree, &over);
  EXPECT_FALSE(tree->autoScrolling());
  EXPECT_EQ(tree->hoverFolder(), "chapters");
  QTest::mouseRelease(tree, Qt::LeftButton, {}, centre("demo-f-intro"));
  EXPECT_EQ(calls.last(), "move demo-f-figure to 'chapters'");
  EXPECT_FALSE(tree->dragging());
  EXPECT_EQ(tree->hoverFolder(), std::nullopt);
}

TEST_F(FileTreeTest, GoingOfflineEndsADragAndALaterDropDoesNothing) {
  QTest::mousePress(tree, Qt::LeftButton, {}, centre("demo-f-bib"));
  QMouseEvent move(QEvent::MouseMove, QPointF(centre("demo-d-chapters")),
                   QPointF(tree->mapToGlobal(centre("demo-d-chapters"))), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(tree, &move);
  EXPECT_EQ(tree->hoverFolder(), "chapters");
  give(true, false);
  EXPECT_FALSE(tree->dragging());
  EXPECT_EQ(tree->hoverFolder(), std::nullopt);
  const qsizetype before = calls.size();
  QTest::mouseRelease(tree, Qt::LeftButton, {}, centre("demo-d-chapters"));
  EXPECT_EQ(calls.size(), before);
}

TEST_F(FileTreeTest, FilesDroppedFromTheSystemGoToTheFolderUnderThePointer) {
  tree->acceptSystemDrops(&area);
  const auto drop = [this](const QString& id) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/plot.pdf")});
    const QPoint at = area.mapFrom(tree, centre(id));
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&area, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&area, &move);
    const std::optional<QString> hovered = tree->hoverFolder();
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&area, &dropped);
    return hovered;
  };
  EXPECT_EQ(drop("demo-d-figures"), "figures");
  EXPECT_EQ(calls.last(), "upload /tmp/plot.pdf to 'figures'");
  EXPECT_EQ(tree->hoverFolder(), std::nullopt) << "the highlight ends with the drop";
  drop("demo-f-methods");
  EXPECT_EQ(calls.last(), "upload /tmp/plot.pdf to 'chapters'");
  drop("demo-f-main");
  EXPECT_EQ(calls.last(), "upload /tmp/plot.pdf to ''");
}

// ---- the preview, over a writing controller on the fixture service

class WritingPreviewTest : public test::ServiceTest, public test::AppStack {
 protected:
  WritingPreviewTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    FrameClock::instance().setClock(&clock);
    storeSignIn();
    test::await(app->initialize());
    json detail{{"id", "w1"},
                {"title", "Thesis"},
                {"format", "latex"},
                {"files", json::array()},
                {"engine", {{"available", true}}}};
    service.on("GET", api("/writings/w1"), FixtureReply::json(200, detail.dump()));
    service.on("GET", api("/projects/p1/writings"),
               FixtureReply::json(200, R"([{"id":"w1","title":"Thesis","format":"latex"}])"));
    service.on("GET", api("/writings/w1/outline"), FixtureReply::json(200, R"({"sections":[]})"));
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, R"({"claims":[]})"));
    service.on("PUT", api("/writings/w1/state"), FixtureReply::json(200, "{}"));
    compileAnswers(R"(null)");
    session = std::make_unique<ProjectSession>(
        quorvelApi, *app, Project::fromJson(json{{"id", "p1"}, {"role", "editor"}}), "p1");
    controller = std::make_unique<WritingController>(quorvelApi, *app, *session);
    test::await(controller->open(QStringLiteral("w1")));
    settle();
    preview = std::make_unique<WritingPreview>(*controller, documents);
    preview->resize(700, 800);
    preview->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    preview.reset();
    controller->dispose();
    session->dispose();
    FrameClock::instance().setClock(nullptr);
  }
  void compileAnswers(const std::string& latest) {
    service.on("GET", api("/writings/w1/compiles/latest"), FixtureReply::json(200, latest));
  }
  void servePdf(const std::string& id, int pages) {
    test::FixturePdf pdf;
    for (int i = 0; i < pages; ++i) pdf.pages.push_back({QSizeF(595.28, 841.89)});
    service.on("GET", api("/writings/w1/compiles/" + id + "/pdf"),
               FixtureReply::bytes(200, test::makePdf(pdf).toStdString(), "application/pdf"));
  }
  void settle() {
    for (int i = 0; i < 30; ++i) QApplication::processEvents();
  }
  void compiled(const std::string& id, int pages) {
    servePdf(id, pages);
    compileAnswers(
        json{{"id", id}, {"status", "succeeded"}, {"has_pdf", true}, {"page_count", pages}}.dump());
    test::await(controller->refreshCompile());
    ASSERT_TRUE(test::waitUntil([&] { return preview->surface() && preview->pageCount(); }, 5000));
    settle();
  }

  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<WritingController> controller;
  PdfDocumentRegistry documents;
  std::unique_ptr<WritingPreview> preview;
};

TEST_F(WritingPreviewTest, EachCompileStateShowsItsHeaderBannerAndBody) {
  struct Case {
    const char* what;
    std::string latest;
    bool compiling;
    std::optional<QString> banner;
    QString body;
    bool compileButton;
  } cases[] = {
      {"nothing yet", "null", false, std::nullopt, "No PDF yet. Compile the writing to see it here.", true},
      {"compiling", R"({"id":"c0","status":"running"})", true, std::nullopt, "Compiling your writing\u2026",
       false},
      {"failed", R"({"id":"c0","status":"failed","error_count":2,"warning_count":1})", false,
       "The compile failed: see the log.", "No PDF yet. Compile the writing to see it here.", true},
  };
  for (const Case& c : cases) {
    compileAnswers(c.latest);
    test::await(controller->refreshCompile());
    settle();
    EXPECT_EQ(preview->compilingLabel()->isVisibleTo(preview.get()), c.compiling) << c.what;
    EXPECT_EQ(preview->banner()->isVisibleTo(preview.get()), c.banner.has_value()) << c.what;
    if (c.banner) {
      EXPECT_EQ(preview->bannerText()->text(), *c.banner) << c.what;
    }
    EXPECT_EQ(preview->emptyText()->text(), c.body) << c.what;
    EXPECT_EQ(preview->compileButton()->isVisibleTo(preview.get()), c.compileButton) << c.what;
  }
  EXPECT_EQ(preview->problemsButton()->label(), "2 errors, 1 warning");
  preview->resize(400, 800);
  settle();
  EXPECT_EQ(preview->problemsButton()->label(), "3") << "compact below 480";

  // A PDF held, then a failed compile: the last good PDF stays under the banner.
  compiled("c1", 3);
  EXPECT_FALSE(preview->banner()->isVisibleTo(preview.get()));
  EXPECT_EQ(preview->pageChip()->text(), "p. 1/3");
  compileAnswers(R"({"id":"c2","status":"failed"})");
  test::await(controller->refreshCompile());
  settle();
  EXPECT_EQ(preview->bannerText()->text(), "Showing the last good PDF. This compile failed: 0 errors.");
  EXPECT_EQ(preview->surfaceCompileId(), "c1");
  EXPECT_FALSE(preview->emptyText()->isVisibleTo(preview.get()));
}

TEST_F(WritingPreviewTest, ZoomKeysStepFromFitAndTheLabelToggles) {
  compiled("c1", 2);
  EXPECT_EQ(preview->zoomLabelButton()->label(), "Fit");
  EXPECT_NEAR(preview->fitZoomValue(), fitZoom(preview->surface()->viewport()->width(), 595.28, false),
              0.001);
  EXPECT_EQ(preview->paperChip()->text(), "A4");
  const double fit = preview->fitZoomValue();
  QTest::keyClick(preview.get(), Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(preview->zoom(), stepZoom(+1, fit));
  EXPECT_NEAR(preview->surface()->zoom(), *stepZoom(+1, fit), 0.001);
  QTest::keyClick(preview->surface(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(preview->zoom(), std::nullopt) << "the keys reach the pane from inside the viewer";
  QTest::keyClick(preview.get(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(preview->zoom(), stepZoom(-1, fit));
  preview->setZoom(2.0);
  EXPECT_FALSE(preview->zoomInButton()->isEnabled());
  EXPECT_EQ(preview->zoomLabelButton()->label(), "200%");
  QTest::mouseClick(preview->zoomLabelButton(), Qt::LeftButton);
  EXPECT_EQ(preview->zoom(), std::nullopt);
  QTest::mouseClick(preview->zoomLabelButton(), Qt::LeftButton);
  EXPECT_EQ(preview->zoom(), 1.0);
  preview->setZoom(0.5);
  EXPECT_FALSE(preview->zoomOutButton()->isEnabled());
}

TEST_F(WritingPreviewTest, ARecompileKeepsPageZoomAndPositionOnANewSurface) {
  compiled("c1", 12);
  preview->setZoom(1.25);
  preview->surface()->goToPage(5, false);
  settle();
  ASSERT_EQ(preview->pageInView(), 5);
  const QPointF topLeft = preview->surface()->visibleRect().topLeft();
  PdfDocumentView* old = preview->surface();

  compiled("c2", 12);
  ASSERT_TRUE(test::waitUntil([&] { return preview->surfaceCompileId() == QStringLiteral("c2"); }, 5000));
  settle();
  EXPECT_NE(preview->surface(), old);
  EXPECT_EQ(preview->surface()->objectName(), "preview-surface-c2");
  EXPECT_EQ(preview->zoom(), 1.25);
  EXPECT_NEAR(preview->surface()->zoom(), 1.25, 0.001);
  EXPECT_EQ(preview->pageInView(), 5);
  EXPECT_NEAR(preview->surface()->visibleRect().top(), topLeft.y(), 2.0);
  EXPECT_FALSE(documents.isOpen(PdfSource::compile("c1"))) << "the old PDF goes with its surface";
}

// ---- the checkpoint dialog

WritingCheckpoint checkpoint(const std::string& id, const std::string& name, int files) {
  return WritingCheckpoint::fromJson(
      Json{{"id", id}, {"name", name}, {"file_count", files}, {"created_at", "2026-12-01 10:00"}});
}

TEST(WritingCheckpointDialogTest, CreatesFirstAndRestoresOnlyAfterConfirmingWhileRefusingDismissal) {
  QWidget window;
  window.resize(900, 700);
  window.show();
  ModalRoute* route = ModalRoute::open(&window);
  int restores = 0;
  bool slow = false;
  std::optional<QString> failRestore =
      QStringLiteral("Your latest edits could not be saved. Try again once saving has recovered.");
  CheckpointOperations operations{.list = []() -> QCoro::Task<QList<WritingCheckpoint>> {
                                    co_return QList{checkpoint("k1", "Before review", 1)};
                                  },
                                  .create = [](QString name) -> QCoro::Task<WritingCheckpoint> {
                                    co_return checkpoint("k2", name.toStdString(), 7);
                                  },
                                  .restore = [&](QString id) -> QCoro::Task<> {
                                    EXPECT_EQ(id, "k1");
                                    ++restores;
                                    if (failRestore) throw std::runtime_error(failRestore->toStdString());
                                    if (slow) co_await QCoro::sleepFor(50ms);
                                  }};
  auto* dialog = new WritingCheckpointDialog(true, operations, route);
  route->setContent(dialog);
  ASSERT_TRUE(test::waitUntil([&] { return dialog->checkpoints().has_value(); }, 2000));
  EXPECT_EQ(checkpointSubtitle(dialog->checkpoints()->front()), "1 file \u00B7 2026-12-01 10:00");
  EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "a blank name";
  dialog->nameField()->setText("  Draft 2 ");
  EXPECT_TRUE(dialog->saveButton()->isEnabled());
  test::await(dialog->create());
  EXPECT_EQ(dialog->checkpoints()->front().name(), "Draft 2") << "new first, trimmed";
  EXPECT_EQ(dialog->nameField()->text(), "");

  ASSERT_EQ(dialog->rowRestoreButtons().size(), 2);
  QTest::mouseClick(dialog->rowRestoreButtons().at(1), Qt::LeftButton);
  EXPECT_TRUE(dialog->restoreButton()->isVisibleTo(dialog));
  test::await(dialog->restoreChosen());
  EXPECT_EQ(restores, 1);
  EXPECT_FALSE(route->isClosed());
  EXPECT_TRUE(dialog->errorText().has_value());
  EXPECT_TRUE(dialog->chosen().has_value()) << "a failed restore keeps the confirmation";
  EXPECT_TRUE(dialog->dismissible());

  failRestore.reset();
  slow = true;
  QPointer<ModalRoute> guard(route);
  QCoro::Task<> running = dialog->restoreChosen();
  EXPECT_TRUE(dialog->busy());
  EXPECT_FALSE(dialog->dismissible()) << "busy: no Escape, no barrier";
  EXPECT_FALSE(dialog->closeButton()->isEnabled());
  QTest::keyClick(route, Qt::Key_Escape);
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(route->isClosed());
  test::await(std::move(running));
  EXPECT_TRUE(!guard || guard->isClosed());
}

TEST(WritingCheckpointDialogTest, WithoutTheRightOnlyTheListAndClose) {
  QWidget window;
  window.show();
  CheckpointOperations operations{
      .list = []() -> QCoro::Task<QList<WritingCheckpoint>> { co_return QList{checkpoint("k1", "", 3)}; }};
  WritingCheckpointDialog dialog(false, operations);
  ASSERT_TRUE(test::waitUntil([&] { return dialog.checkpoints().has_value(); }, 2000));
  EXPECT_EQ(dialog.nameField(), nullptr);
  EXPECT_TRUE(dialog.rowRestoreButtons().isEmpty());
}

}  // namespace
}  // namespace quorvel
