/*
 * Drives the writing page's widgets with synthetic mouse, key and drag events: the file tree, the
 * PDF preview, the checkpoint, clash, new-writing, details and history dialogs, and the sidebar.
 * The tree fixture notes its callbacks as plain strings in one list that tests compare, while most
 * dialogs get coroutine lambdas that stand in for the service. The preview fixture runs a real
 * controller on canned replies. Both fixtures put their own clock into the shared FrameClock and
 * take it out again on teardown. Much work finishes later, so the order of input, event pumping or
 * awaiting, and checking matters throughout.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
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
#include "design/quorvel_tokens.h"
#include "desktop/pages/writing/file_tree.h"
#include "desktop/pages/writing/writing_checkpoint_dialog.h"
#include "desktop/pages/writing/writing_dialogs.h"
#include "desktop/pages/writing/writing_history_dialog.h"
#include "desktop/pages/writing/writing_preview.h"
#include "desktop/pages/writing/writing_prompts.h"
#include "desktop/pages/writing/writing_sidebar.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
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

// Without extra this is the seven demo nodes. With it, text files at the root follow, so 30 adds
// ids x0 to x29 with the paths notes-100.tex to notes-129.tex.
QList<WritingFileNode> thesisFiles(int extra = 0) {
  QList<WritingFileNode> files;
  for (const auto& node : Json::parse(kThesisFiles)) files << WritingFileNode::fromJson(node);
  // Numbering from 100 gives the first 900 extra files names of equal length, so among those a
  // plain text sort agrees with the order of their ids.
  for (int i = 0; i < extra; ++i)
    files << WritingFileNode::fromJson(Json{{"id", "x" + std::to_string(i)},
                                            {"path", "notes-" + std::to_string(100 + i) + ".tex"},
                                            {"kind", "text"}});
  return files;
}

// Replaces the field's text as typing does (a set text is no edit).
void type(DTextField* field, const QString& text) {
  // Without the selection, Backspace would remove one character and the new text would be inserted
  // into the old. The keys go to the inner QLineEdit, which emits textEdited for key input but not
  // for setText.
  field->lineEdit()->selectAll();
  QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
  QTest::keyClicks(field->lineEdit(), text);
}

// Flattens a menu so that one list comparison checks order, dividers and enabled state together: a
// divider reads "--" and a disabled Rename reads "Rename (off)".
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
    // FrameClock is one instance for the whole process and gets a pointer to a member of this
    // fixture, so TearDown has to reset it. Otherwise the next test would start with a pointer to
    // a destroyed clock.
    FrameClock::instance().setClock(&clock);
    area.setWidgetResizable(true);
    // The holder and the tree are plain new objects: setWidget gives the holder to the scroll
    // area, and the layout makes the tree a child of the holder. The area's destructor therefore
    // deletes both, and a delete in the fixture would be a second one.
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tree);
    // The stretch takes the spare height of the view, so a short tree keeps the height of its rows
    // instead of being pulled to the full 400 pixels.
    column->addStretch(1);
    area.setWidget(holder);
    area.resize(260, 400);
    // Each filled callback appends one line to calls, so a test can check what was asked for and
    // in which order. setMain, upload and download stay empty: the menu test still expects their
    // entries, but no test here picks one.
    tree->setActions(
        {.create = [this](const QString& p,
                          WritingFileKind k) { calls << QStringLiteral("create %1 %2").arg(p, toString(k)); },
         .rename = [this](const WritingFileNode& n,
                          const QString& p) { calls << QStringLiteral("rename %1 %2").arg(n.id(), p); },
         .remove =
             [this](const QList<WritingFileNode>& nodes) {
               QStringList ids;
               for (const auto& n : nodes) ids << n.id();
               // Ids are joined in the order the tree hands the nodes over, so an expectation such
               // as "delete demo-f-intro,demo-f-bib" also fixes that order.
               calls << QStringLiteral("delete ") + ids.join(u',');
             },
         .move =
             [this](const QList<WritingFileNode>& nodes, const QString& folder) {
               QStringList ids;
               for (const auto& n : nodes) ids << n.id();
               // The quotes keep the root folder visible in the note, because its path is the
               // empty string and would otherwise leave nothing to compare.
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

  // Replaces the tree's whole input, with both folders open and main.tex active, so a call in the
  // middle of a test also undoes a collapse made earlier. The edit right and the connection are
  // separate flags because the menu treats them differently.
  void give(bool canEdit, bool online, int extra = 0) {
    tree->setInput({.format = WritingFormat::latex,
                    .files = thesisFiles(extra),
                    .activeFileId = QStringLiteral("demo-f-main"),
                    .expandedFolders = {QStringLiteral("chapters"), QStringLiteral("figures")},
                    .canEdit = canEdit,
                    .online = online});
    // Pumping lets queued layout work run, so that row positions and the scroll range match the
    // new input before a test reads them.
    QApplication::processEvents();
  }
  QPoint centre(const QString& id) const { return tree->rowRect(id).center(); }
  // The click is sent straight to the tree in the tree's own coordinates, not through the
  // viewport, so it also reaches a row that is scrolled out of sight.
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
  // Each row is noted as path@count. The expected list puts main.tex before the folders although
  // the input starts with folders, and nested files follow their folder: "chapters@2" counts the
  // introduction and the methods.
  for (const TreeRow& row : tree->rows()) shown << row.node.path() + u'@' + QString::number(row.fileCount);
  EXPECT_EQ(shown,
            (QStringList{"main.tex@0", "chapters@2", "chapters/introduction.tex@0", "chapters/methods.tex@0",
                         "figures@1", "figures/setup.png@0", "references.bib@0"}));
  EXPECT_LT(tree->rowRect("demo-f-main").top(), tree->rowRect("demo-d-chapters").top());
  // A nested row's rectangle still starts at the tree's left edge, so its indentation lies inside
  // the clickable area.
  EXPECT_EQ(tree->rowRect("demo-f-intro").left(), 0);
  // Seven rows have six gaps between them; there is none after the last row.
  EXPECT_EQ(tree->height(), 7 * FileTree::rowHeight + 6 * FileTree::gap);
}

TEST_F(FileTreeTest, CtrlTogglesShiftSelectsARangeFromTheAnchorAndAPlainClickOpens) {
  click("demo-f-intro");
  EXPECT_EQ(calls, QStringList{"open demo-f-intro"});
  // The plain click before this has selected the introduction, so adding the bibliography gives
  // two rows. The Ctrl-clicked row also becomes the anchor for the Shift click that follows.
  click("demo-f-bib", Qt::ControlModifier);
  EXPECT_EQ(tree->selection(), (QStringList{"demo-f-intro", "demo-f-bib"}));
  // The range replaces the selection rather than extending it: the introduction drops out, and the
  // four rows from methods down to the anchor remain, listed in display order although the range
  // was drawn upward.
  click("demo-f-methods", Qt::ShiftModifier);
  EXPECT_EQ(tree->selection(),
            (QStringList{"demo-f-methods", "demo-d-figures", "demo-f-figure", "demo-f-bib"}))
      << "from the anchor (the Ctrl-clicked row) upward";
  EXPECT_EQ(calls.size(), 1) << "selecting opens nothing";
  // Ctrl on a row that is already selected takes it out again.
  click("demo-f-bib", Qt::ControlModifier);
  EXPECT_FALSE(tree->selection().contains("demo-f-bib"));

  // An anchor that a collapse hid makes Shift a plain click.
  click("demo-f-figure", Qt::ControlModifier);
  tree->setInput([&] {
    // Starting from the current input changes the open folders and nothing else. Closing "figures"
    // hides demo-f-figure, which the click before had made the anchor.
    FileTreeInput input = tree->input();
    input.expandedFolders = {QStringLiteral("chapters")};
    return input;
  }());
  click("demo-f-intro", Qt::ShiftModifier);
  EXPECT_EQ(tree->selection(), QStringList{"demo-f-intro"});
}

TEST_F(FileTreeTest, ASecondTapRenamesInPlaceAndOnlyAChangedTrimmedNameIsSent) {
  click("demo-f-intro");
  // The fixture's clock is not advanced between the two clicks, so no time passes on it and the
  // second counts as a second tap.
  click("demo-f-intro");
  ASSERT_NE(tree->nameField(), nullptr) << "a second tap within 300 ms renames";
  EXPECT_EQ(tree->nameField()->objectName(), "rename-demo-f-intro");
  EXPECT_EQ(tree->nameField()->text(), "introduction.tex");
  EXPECT_EQ(calls, QStringList{"open demo-f-intro"}) << "nothing opened again";
  // Trimming leaves "introduction.tex", the name the file already has, so Return closes the field
  // without a rename call and the list keeps its single "open" entry.
  tree->nameField()->setText("  introduction.tex ");
  QTest::keyClick(tree->nameField()->lineEdit(), Qt::Key_Return);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(tree->nameField(), nullptr);
  EXPECT_EQ(calls.size(), 1) << "the same path after trimming";

  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_F2);  // the focused row is the intro
  ASSERT_NE(tree->nameField(), nullptr);
  tree->nameField()->setText("part1.tex");
  QTest::keyClick(tree->nameField()->lineEdit(), Qt::Key_Return);
  QApplication::processEvents();
  // The field holds just the last part of the path, but the callback gets the full new path:
  // "part1.tex" typed for chapters/introduction.tex arrives as chapters/part1.tex.
  EXPECT_EQ(calls.last(), "rename demo-f-intro chapters/part1.tex");

  // Escape, then focus leaving: nothing is created.
  tree->startCreate(QStringLiteral("chapters"), true);
  ASSERT_NE(tree->nameField(), nullptr);
  tree->nameField()->setText("drafts");
  QTest::keyClick(tree->nameField()->lineEdit(), Qt::Key_Escape);
  // Moving the focus after Escape would expose a field that still commits when it loses focus: a
  // create call would then be the last entry instead of the earlier rename.
  tree->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(calls.last().startsWith("create"));
  tree->startCreate(QStringLiteral("chapters"), true);
  tree->nameField()->setText("drafts");
  QTest::keyClick(tree->nameField()->lineEdit(), Qt::Key_Return);
  QApplication::processEvents();
  // The kind in the note shows that the true passed to startCreate asks for a folder, and the path
  // shows that the new name is placed under the folder given.
  EXPECT_EQ(calls.last(), "create chapters/drafts WritingFileKind.folder");

  // Not editable: a double click opens the file again.
  clock.advance(1s);
  // The edit right stays; being offline is enough to turn the second click back into an open.
  give(true, false);
  // The list comparison below is exact, so notes from the earlier steps have to go first.
  calls.clear();
  click("demo-f-methods");
  click("demo-f-methods");
  EXPECT_EQ(tree->nameField(), nullptr);
  EXPECT_EQ(calls, (QStringList{"open demo-f-methods", "open demo-f-methods"}));
}

TEST_F(FileTreeTest, TheMenuFollowsRightsConnectionAndSelection) {
  // Returns a copy, which stays valid when a later give() replaces the rows. An unknown id yields
  // the first row's node, so a mistyped id shows up as the main file's menu and not as an error
  // here.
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
  // An empty target stands for the area below the rows: the entries that create or upload remain,
  // and those that need a node are gone.
  EXPECT_EQ(labels(tree->menuEntries(std::nullopt)),
            (QStringList{"New file\u2026", "New folder\u2026", "Upload here\u2026"}));

  click("demo-f-main");
  click("demo-f-intro", Qt::ControlModifier);
  click("demo-f-bib", Qt::ControlModifier);
  // The target is part of the selection, so the entry acts on all of it except the main file:
  // three rows are selected, main.tex is left out, and the label says 2.
  QList<DMenuItem> items = tree->menuEntries(node("demo-f-bib"));
  EXPECT_EQ(items.last().label, "Delete 2 selected items");
  // Runs the entry's handler directly, without opening the menu, to see which nodes reach the
  // callback.
  items.last().onSelected();
  EXPECT_EQ(calls.last(), "delete demo-f-intro,demo-f-bib");

  give(true, false);
  // demo-f-methods is not among the selected rows, so its entry says "Delete" without a count.
  // Offline entries stay in their places and are only disabled, unlike those that a missing edit
  // right removes.
  EXPECT_EQ(labels(tree->menuEntries(node("demo-f-methods"))),
            (QStringList{"Open", "Rename (off)", "Set as main file (off)", "Download (off)", "--",
                         "New file\u2026 (off)", "New folder\u2026 (off)", "Upload here\u2026 (off)", "--",
                         "Delete (off)"}))
      << "offline: only Open stays enabled";
  give(false, true);
  EXPECT_EQ(labels(tree->menuEntries(node("demo-f-methods"))), (QStringList{"Open", "Download"}));
  tree->openMenu(std::nullopt, QPoint(10, 10));
  QApplication::processEvents();
  EXPECT_EQ(tree->menu(), nullptr) << "no menu for the empty area without the edit right";

  // A right click keeps its target now and opens the menu a frame later.
  give(true, true);
  // After the click the menu must still be null, and one round of events must open it. The target
  // is checked as well, since it has to survive that delay.
  QTest::mouseClick(tree, Qt::RightButton, {}, centre("demo-f-methods"));
  EXPECT_EQ(tree->menu(), nullptr);
  QApplication::processEvents();
  ASSERT_NE(tree->menu(), nullptr);
  EXPECT_TRUE(tree->menu()->isOpen());
  EXPECT_EQ(tree->menuTarget()->id(), "demo-f-methods");
  tree->menu()->close();
}

TEST_F(FileTreeTest, RowBackgroundsFadeToTheirStateOnTheFrameClock) {
  const QuorvelTokens& tokens = QuorvelTokens::of(tree);
  const QColor hover = tokens.rowHover;
  // grab() paints the tree at once. The test paints before each reading of rowFill, because the
  // fill it reads belongs to the state and clock time of the latest paint.
  tree->grab();
  EXPECT_EQ(tree->rowFill("demo-f-methods").alpha(), 0) << "a plain row has no background";
  // A move with no button held is a hover and not a drag. It is built by hand and sent to the
  // tree, so the position of the real pointer plays no part.
  QMouseEvent move(QEvent::MouseMove, QPointF(centre("demo-f-methods")),
                   QPointF(tree->mapToGlobal(centre("demo-f-methods"))), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(tree, &move);
  tree->grab();
  EXPECT_EQ(tree->rowFill("demo-f-methods").alpha(), 0) << "the fade starts from nothing";
  // Half the fade must give a colour that is neither empty nor finished. The later full step
  // brings the total to one and a half fades, past the end, so the fill can then be compared
  // exactly.
  clock.advance(FileTree::stateFade / 2);
  tree->grab();
  const QColor halfway = tree->rowFill("demo-f-methods");
  EXPECT_GT(halfway.alpha(), 0);
  EXPECT_NE(halfway, hover);
  clock.advance(FileTree::stateFade);
  tree->grab();
  EXPECT_EQ(tree->rowFill("demo-f-methods"), hover);
  EXPECT_EQ(tree->rowFill("demo-f-main"), tokens.fill) << "the active file, from its first frame";
}

// A tree of thousands of rows shows a few dozen in its scroll view: those
// are painted where they are, and rows far from the view are not painted.
TEST_F(FileTreeTest, ATallTreePaintsTheRowsInViewWhereTheyStand) {
  // The 3000 extra files and the seven demo nodes make 3007 rows, far more than a 400 pixel view
  // can show.
  give(true, true, 3000);
  QScrollBar* bar = area.verticalScrollBar();
  // The range has to be long enough for its middle to lie far from both ends; otherwise the last
  // row could be near the view and the final check would mean nothing.
  ASSERT_GT(bar->maximum(), 50 * FileTree::rowHeight);
  bar->setValue(bar->maximum() / 2);
  QApplication::processEvents();
  // The centre of the viewport is turned into tree coordinates to find the row standing there. It
  // could fall into a gap between two rows, in which case picked stays empty and the assert after
  // the loop stops the test.
  const QPoint middle = tree->mapFrom(area.viewport(), area.viewport()->rect().center());
  QString picked;
  for (const TreeRow& row : tree->rows()) {
    if (tree->rowRect(row.node.id()).contains(middle)) picked = row.node.id();
  }
  ASSERT_FALSE(picked.isEmpty());
  // Ctrl selects the row without opening it, which gives it a background of its own to look for in
  // the picture.
  click(picked, Qt::ControlModifier);
  ASSERT_EQ(tree->selection(), QStringList{picked});
  clock.advance(FileTree::stateFade * 2);
  // The viewport is grabbed and not the tree, so the picture holds what the user sees at this
  // scroll position and painting is limited to the visible part.
  const QImage frame = area.viewport()->grab().toImage();
  const QRect rect = tree->rowRect(picked);
  // Maps a height in the tree to the pixel of the grabbed picture. The sample is taken 200 pixels
  // from the row's left edge, inside the 260 pixel wide view.
  const auto shownAt = [&](int y) {
    return QColor(frame.pixel(tree->mapTo(area.viewport(), QPoint(rect.left() + 200, y))));
  };
  EXPECT_EQ(tree->rowFill(picked), QuorvelTokens::of(tree).fill);
  // One row height plus one gap further down is the centre of the next row, so the two samples
  // differ only if the background is drawn where rowRect says the row is.
  EXPECT_NE(shownAt(rect.center().y()), shownAt(rect.center().y() + FileTree::rowHeight + FileTree::gap))
      << "the picked row shows its background, the next one none";
  // An invalid colour means that no fill was ever worked out for the row. A plain row that has
  // been painted reports a valid colour with alpha 0, so the two cases can be told apart.
  EXPECT_FALSE(tree->rowFill(QStringLiteral("x2999")).isValid()) << "the last row was never in view";
}

TEST_F(FileTreeTest, DraggingNearTheEdgeScrollsOnTheFrameClockAndDropsIntoTheFileFolder) {
  // 37 rows in a view 200 pixels high leave something to scroll, which the assert on the maximum
  // confirms before the drag begins.
  give(true, true, 30);
  area.resize(260, 200);
  QApplication::processEvents();
  QScrollBar* bar = area.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);

  // An unselected row drags alone; the selection stays.
  click("demo-f-bib", Qt::ControlModifier);
  // The selection now holds the bibliography and x3 but not the figure, so the drag of the figure
  // can show that an unselected row travels without the selected ones.
  click("x3", Qt::ControlModifier);
  const QStringList selected = tree->selection();
  QTest::mousePress(tree, Qt::LeftButton, {}, centre("demo-f-figure"));
  // The press alone does not start a drag; the pointer has to travel first, here 12 pixels. The
  // event names no changed button but holds the left one, which is how Qt reports a move with a
  // button down.
  QMouseEvent start(QEvent::MouseMove, QPointF(centre("demo-f-figure") + QPoint(0, 12)),
                    QPointF(tree->mapToGlobal(centre("demo-f-figure") + QPoint(0, 12))), Qt::NoButton,
                    Qt::LeftButton, {});
  QApplication::sendEvent(tree, &start);
  ASSERT_TRUE(tree->dragging());

  // 5 pixels above the visible bottom: the zone is 40 tall, so 420 px/s.
  const QPoint bottom = area.viewport()->mapToGlobal(QPoint(100, area.viewport()->height() - 5));
  // The point is fixed in the viewport and mapped back to the tree, because the tree's own
  // coordinates at the visible edge depend on how far it is scrolled.
  QMouseEvent edge(QEvent::MouseMove, QPointF(tree->mapFromGlobal(bottom)), QPointF(bottom), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(tree, &edge);
  EXPECT_TRUE(tree->autoScrolling());
  const int before = bar->value();
  // Time passes one frame at a time, so the scrolling runs as a series of steps and not as one
  // jump.
  for (int frame = 0; frame < 10; ++frame) clock.advance(FrameClock::kFrame);
  QApplication::processEvents();
  EXPECT_GT(bar->value(), before);
  // The bound for ten steps is 10 × 0.05 s, half a second at maxScrollSpeed. A step that used a
  // longer elapsed time uncapped could exceed it.
  EXPECT_LE(bar->value() - before, 10 * 0.05 * maxScrollSpeed) << "each step capped at 0.05 s";
  EXPECT_EQ(selected, tree->selection());

  // Back in the middle the scrolling stops; the drop lands on a file in
  // "chapters", so the figure moves into that folder, not to the root.
  bar->setValue(0);
  QApplication::processEvents();
  // The screen position is worked out after scrolling back to the top and pumping events; taken
  // earlier, it would still contain the old scroll offset.
  const QPoint intro = tree->mapToGlobal(centre("demo-f-intro"));
  QMouseEvent over(QEvent::MouseMove, QPointF(centre("demo-f-intro")), QPointF(intro), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(tree, &over);
  EXPECT_FALSE(tree->autoScrolling());
  // Over a file the target is the folder that holds it, so hovering chapters/introduction.tex
  // reports "chapters".
  EXPECT_EQ(tree->hoverFolder(), "chapters");
  QTest::mouseRelease(tree, Qt::LeftButton, {}, centre("demo-f-intro"));
  EXPECT_EQ(calls.last(), "move demo-f-figure to 'chapters'");
  EXPECT_FALSE(tree->dragging());
  // No target is nullopt and not an empty string, since the empty string is the path of the root
  // folder.
  EXPECT_EQ(tree->hoverFolder(), std::nullopt);
}

TEST_F(FileTreeTest, TheDragFeedbackFollowsThePointerOutsideTheTreeAndGoesWithTheDrag) {
  area.resize(260, 400);
  // The scroll area is the top-level widget here, so this is the area itself. It is larger than
  // the seven rows, which leaves room below the tree for the pointer.
  QWidget* window = tree->window();
  QTest::mousePress(tree, Qt::LeftButton, {}, centre("demo-f-bib"));
  const QPoint outside = window->mapToGlobal(QPoint(window->width() - 20, window->height() - 10));
  ASSERT_FALSE(tree->rect().contains(tree->mapFromGlobal(outside))) << "a point below the tree";
  QMouseEvent move(QEvent::MouseMove, QPointF(tree->mapFromGlobal(outside)), QPointF(outside), Qt::NoButton,
                   Qt::LeftButton, {});
  // This one move both starts the drag and takes the pointer out of the tree, so the feedback has
  // to appear at a place the tree does not cover.
  QApplication::sendEvent(tree, &move);
  ASSERT_TRUE(tree->dragging());
  QWidget* feedback = tree->dragFeedback();
  ASSERT_NE(feedback, nullptr);
  EXPECT_EQ(feedback->parentWidget(), window) << "laid over the window, not clipped by the tree";
  EXPECT_TRUE(feedback->isVisible());
  EXPECT_TRUE(feedback->geometry().contains(window->mapFromGlobal(outside) + QPoint(20, 12)))
      << "just below and right of the pointer";
  EXPECT_EQ(tree->hoverFolder(), std::nullopt);
  QTest::mouseRelease(tree, Qt::LeftButton, {}, tree->mapFromGlobal(outside));
  // Checked without pumping events, so the release itself has to clear the pointer; deferred
  // clearing would leave it set here.
  EXPECT_EQ(tree->dragFeedback(), nullptr);
  EXPECT_FALSE(calls.join(u' ').contains("move")) << "a drop outside moves nothing";
}

TEST_F(FileTreeTest, GoingOfflineEndsADragAndALaterDropDoesNothing) {
  QTest::mousePress(tree, Qt::LeftButton, {}, centre("demo-f-bib"));
  QMouseEvent move(QEvent::MouseMove, QPointF(centre("demo-d-chapters")),
                   QPointF(tree->mapToGlobal(centre("demo-d-chapters"))), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(tree, &move);
  EXPECT_EQ(tree->hoverFolder(), "chapters");
  // The new input arrives with the button still down. It has to end the drag at once, because the
  // release that follows will still be delivered to the tree.
  give(true, false);
  EXPECT_FALSE(tree->dragging());
  EXPECT_EQ(tree->hoverFolder(), std::nullopt);
  // Counting here, after the drag has ended, means that any call caused by the release would fail
  // the test, an open as well as a move.
  const qsizetype before = calls.size();
  QTest::mouseRelease(tree, Qt::LeftButton, {}, centre("demo-d-chapters"));
  EXPECT_EQ(calls.size(), before);
}

TEST_F(FileTreeTest, FilesDroppedFromTheSystemGoToTheFolderUnderThePointer) {
  // The scroll area takes the drops on behalf of the tree, so the events below are sent to it with
  // positions in its coordinates.
  tree->acceptSystemDrops(&area);
  // Plays the enter, move and drop of one system drag over a row. It returns the folder
  // highlighted before the drop, because the drop clears the highlight and a caller could no
  // longer read it.
  const auto drop = [this](const QString& id) {
    // Qt's drag events keep a bare pointer to the mime data, so it is declared before them and
    // lives until the last one is delivered.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/plot.pdf")});
    const QPoint at = tree->mapTo(&area, centre(id));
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
  // A file row passes the drop on to its folder, and main.tex, which has no folder, passes it to
  // the root, noted as ''.
  drop("demo-f-methods");
  EXPECT_EQ(calls.last(), "upload /tmp/plot.pdf to 'chapters'");
  drop("demo-f-main");
  EXPECT_EQ(calls.last(), "upload /tmp/plot.pdf to ''");
}

// ---- the preview, over a writing controller on the fixture service

class WritingPreviewTest : public test::ServiceTest, public test::AppStack {
 protected:
  // Bases are built in the order they are listed, so ServiceTest is ready before AppStack receives
  // service, client and clock. Swapping the two would hand over objects that are not built yet.
  WritingPreviewTest() : AppStack(service, client, clock) {}

  // The order matters: the sign-in is stored before the app initializes, the replies are
  // registered before the controller opens the writing, and the preview comes last, over a
  // controller that has already loaded.
  void SetUp() override {
    FrameClock::instance().setClock(&clock);
    storeSignIn();
    test::await(app->initialize());
    json detail{{"id", "w1"},
                {"title", "Thesis"},
                {"format", "latex"},
                {"files", json::array()},
                {"engine", {{"available", true}}}};
    // A derived fixture can set this flag in its constructor, because GoogleTest runs SetUp after
    // construction. A test body would set it too late, since the reply is already built and served
    // by then.
    if (readOnlyWriting) detail["read_only"] = true;
    service.on("GET", api("/writings/w1"), FixtureReply::json(200, detail.dump()));
    service.on("GET", api("/projects/p1/writings"),
               FixtureReply::json(200, R"([{"id":"w1","title":"Thesis","format":"latex"}])"));
    service.on("GET", api("/writings/w1/outline"), FixtureReply::json(200, R"({"sections":[]})"));
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, R"({"claims":[]})"));
    service.on("PUT", api("/writings/w1/state"), FixtureReply::json(200, "{}"));
    // A JSON null as the latest compile means that there has not been one, so tests begin with an
    // empty preview.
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
  // Undoes SetUp from the end: the preview holds a reference to the controller and goes first,
  // then the controller is disposed, and after it the session it works on.
  void TearDown() override {
    preview.reset();
    controller->dispose();
    session->dispose();
    FrameClock::instance().setClock(nullptr);
  }
  // Registers a new answer for the latest compile, replacing the one before. The preview shows
  // nothing of it until the test awaits refreshCompile().
  void compileAnswers(const std::string& latest) {
    service.on("GET", api("/writings/w1/compiles/latest"), FixtureReply::json(200, latest));
  }
  void servePdf(const std::string& id, int pages) {
    test::FixturePdf pdf;
    // 595.28 by 841.89 points is the size of an A4 page, which the zoom test relies on for its
    // "A4" chip and its expected fit.
    for (int i = 0; i < pages; ++i) pdf.pages.push_back({QSizeF(595.28, 841.89)});
    service.on("GET", api("/writings/w1/compiles/" + id + "/pdf"),
               FixtureReply::bytes(200, test::makePdf(pdf).toStdString(), "application/pdf"));
  }
  // Repeats the pump because one handler can queue the next. It does not wait for timers or other
  // threads, so slower results need waitUntil.
  void settle() {
    for (int i = 0; i < 30; ++i) QApplication::processEvents();
  }
  // Takes the preview through a successful compile. The PDF is served before the refresh, since
  // the refresh is what makes the preview go and fetch it.
  void compiled(const std::string& id, int pages) {
    servePdf(id, pages);
    compileAnswers(
        json{{"id", id}, {"status", "succeeded"}, {"has_pdf", true}, {"page_count", pages}}.dump());
    test::await(controller->refreshCompile());
    // This also holds while an earlier PDF is still shown, so a test that compiles twice has to
    // wait for the new compile id itself. A failed assert leaves this helper but does not stop the
    // calling test.
    ASSERT_TRUE(test::waitUntil([&] { return preview->surface() && preview->pageCount(); }, 5000));
    settle();
  }

  bool readOnlyWriting = false;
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
    // No value means that the banner has to be hidden, so the loop reads its text only when one is
    // expected.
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
  // The cases share one preview and run in order, so each also checks that the banner, label and
  // button of the case before it have been put back.
  for (const Case& c : cases) {
    compileAnswers(c.latest);
    test::await(controller->refreshCompile());
    settle();
    // isVisibleTo asks whether the label would show if the pane did, so the result does not depend
    // on how the test window itself is displayed.
    EXPECT_EQ(preview->compilingLabel()->isVisibleTo(preview.get()), c.compiling) << c.what;
    EXPECT_EQ(preview->banner()->isVisibleTo(preview.get()), c.banner.has_value()) << c.what;
    if (c.banner) {
      EXPECT_EQ(preview->bannerText()->text(), *c.banner) << c.what;
    }
    EXPECT_EQ(preview->emptyText()->text(), c.body) << c.what;
    EXPECT_EQ(preview->compileButton()->isVisibleTo(preview.get()), c.compileButton) << c.what;
  }
  // Still the state of the last case, with 2 errors and 1 warning. The narrow form below adds them
  // up to 3.
  EXPECT_EQ(preview->problemsButton()->label(), "2 errors, 1 warning");
  preview->resize(400, 800);
  settle();
  EXPECT_EQ(preview->problemsButton()->label(), "3") << "compact below 480";

  // A PDF held, then a failed compile: the last good PDF stays under the banner.
  compiled("c1", 3);
  EXPECT_FALSE(preview->banner()->isVisibleTo(preview.get()));
  EXPECT_EQ(preview->pageChip()->text(), "p. 1/3");
  // The answer carries no error_count, which counts as zero and gives the "0 errors" in the
  // banner. The surface keeps the id c1, so it names the PDF being shown and not the latest
  // compile.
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
  // The expected fit is worked out from the viewport's width and the page width served above, so
  // it holds for whatever width the scroll bar leaves.
  EXPECT_NEAR(preview->fitZoomValue(), fitZoom(preview->surface()->viewport()->width(), 595.28, false),
              0.001);
  EXPECT_EQ(preview->paperChip()->text(), "A4");
  // Kept because zoom() has no value while the pane fits the page; the fit is then the number that
  // the steps up and down start from.
  const double fit = preview->fitZoomValue();
  QTest::keyClick(preview.get(), Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(preview->zoom(), stepZoom(+1, fit));
  EXPECT_NEAR(preview->surface()->zoom(), *stepZoom(+1, fit), 0.001);
  QTest::keyClick(preview->surface(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(preview->zoom(), std::nullopt) << "the keys reach the pane from inside the viewer";
  QTest::keyClick(preview.get(), Qt::Key_Minus, Qt::ControlModifier);
  // Ctrl+0 has cleared the zoom, so this step goes down from the fit again and not from the level
  // reached by Ctrl+=.
  EXPECT_EQ(preview->zoom(), stepZoom(-1, fit));
  // 2.0 is the upper end of the range and 0.5, set further down, the lower one. At each end the
  // button that would go further is disabled.
  preview->setZoom(2.0);
  EXPECT_FALSE(preview->zoomInButton()->isEnabled());
  EXPECT_EQ(preview->zoomLabelButton()->label(), "200%");
  // From a set zoom the label goes back to fit, and from fit it goes to 100%, so two clicks turn
  // 200% into 1.0 and do not restore the 200%.
  QTest::mouseClick(preview->zoomLabelButton(), Qt::LeftButton);
  EXPECT_EQ(preview->zoom(), std::nullopt);
  QTest::mouseClick(preview->zoomLabelButton(), Qt::LeftButton);
  EXPECT_EQ(preview->zoom(), 1.0);
  preview->setZoom(0.5);
  EXPECT_FALSE(preview->zoomOutButton()->isEnabled());
  preview->setZoom(0.67);
  EXPECT_EQ(preview->zoomLabelButton()->label(), "67%");
}

TEST_F(WritingPreviewTest, ARecompileKeepsPageZoomAndPositionOnANewSurface) {
  compiled("c1", 12);
  preview->setZoom(1.25);
  preview->surface()->goToPage(5, false);
  settle();
  ASSERT_EQ(preview->pageInView(), 5);
  // Taken after settling, so the saved position is the one the old surface came to rest at on page
  // 5.
  const QPointF topLeft = preview->surface()->visibleRect().topLeft();
  // Used to compare addresses and for nothing else: the old surface may be deleted during the
  // recompile, so the pointer must not be followed afterwards.
  PdfDocumentView* old = preview->surface();

  compiled("c2", 12);
  // The wait inside compiled() can already be satisfied by the surface of c1, so the switch to c2
  // needs a wait of its own before anything is compared.
  ASSERT_TRUE(test::waitUntil([&] { return preview->surfaceCompileId() == QStringLiteral("c2"); }, 5000));
  settle();
  EXPECT_NE(preview->surface(), old);
  EXPECT_EQ(preview->surface()->objectName(), "preview-surface-c2");
  EXPECT_EQ(preview->zoom(), 1.25);
  EXPECT_NEAR(preview->surface()->zoom(), 1.25, 0.001);
  EXPECT_EQ(preview->pageInView(), 5);
  EXPECT_NEAR(preview->surface()->visibleRect().top(), topLeft.y(), 2.0);
  EXPECT_TRUE(test::waitUntil([&] { return !documents.isOpen(PdfSource::compile("c1")); }, 2000))
      << "the old PDF goes with its surface once its last renders end";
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
  // This flag and failRestore steer the one restore lambda below: the first call fails with a
  // message, and the second succeeds after a pause long enough to look at the busy state.
  bool slow = false;
  std::optional<QString> failRestore =
      QStringLiteral("Your latest edits could not be saved. Try again once saving has recovered.");
  // The captures of a coroutine lambda live in the lambda object and not in the coroutine's frame,
  // so neither the lambdas nor the locals they refer to may go away while a call is suspended.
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
  // The list arrives through a coroutine, so checkpoints() has no value at first, and reading it
  // earlier would dereference an empty optional.
  ASSERT_TRUE(test::waitUntil([&] { return dialog->checkpoints().has_value(); }, 2000));
  EXPECT_EQ(checkpointSubtitle(dialog->checkpoints()->front()), "1 file \u00B7 2026-12-01 10:00");
  EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "a blank name";
  type(dialog->nameField(), "  Draft 2 ");
  EXPECT_TRUE(dialog->saveButton()->isEnabled());
  test::await(dialog->create());
  EXPECT_EQ(dialog->checkpoints()->front().name(), "Draft 2") << "new first, trimmed";
  EXPECT_EQ(dialog->nameField()->text(), "");

  // The new checkpoint k2 took the first row, so the button at index 1 belongs to k1, the id that
  // the restore lambda expects.
  ASSERT_EQ(dialog->rowRestoreButtons().size(), 2);
  // The row added by create() gets its place in the layout while events run; the visible region is
  // read after that.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog->rowRestoreButtons().at(1)->visibleRegion().isEmpty())
      << "the list takes its rows' height";
  // The row's button just chooses a checkpoint and shows the confirmation. Nothing is restored
  // until restoreChosen(), so the count is still zero here.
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
  // A successful restore closes the route, which may delete it as well. The guarded pointer turns
  // null in that case, and the last check accepts either outcome.
  QPointer<ModalRoute> guard(route);
  // A QCoro task starts running when it is called and returns at its first suspension. The 50 ms
  // sleep therefore leaves the dialog busy for the checks that follow.
  QCoro::Task<> running = dialog->restoreChosen();
  EXPECT_TRUE(dialog->busy());
  EXPECT_FALSE(dialog->dismissible()) << "busy: no Escape, no barrier";
  EXPECT_FALSE(dialog->closeButton()->isEnabled());
  QTest::keyClick(route, Qt::Key_Escape);
  // The point near the corner lies on the barrier outside the dialog, where a click would normally
  // dismiss it.
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(route->isClosed());
  // The restore has to end before the test does, because the lambda still refers to the locals
  // above.
  test::await(std::move(running));
  EXPECT_TRUE(!guard || guard->isClosed());
}

TEST(WritingCheckpointDialogTest, WithoutTheRightOnlyTheListAndClose) {
  QWidget window;
  window.show();
  // Just the list operation is filled in. The name field and the row buttons are absent without
  // the right, so the dialog offers no way to reach the empty ones.
  CheckpointOperations operations{
      .list = []() -> QCoro::Task<QList<WritingCheckpoint>> { co_return QList{checkpoint("k1", "", 3)}; }};
  WritingCheckpointDialog dialog(false, operations);
  ASSERT_TRUE(test::waitUntil([&] { return dialog.checkpoints().has_value(); }, 2000));
  EXPECT_EQ(dialog.nameField(), nullptr);
  EXPECT_TRUE(dialog.rowRestoreButtons().isEmpty());
}

// ---- the file prompts

TEST(WritingPromptsTest, TheClashNamesItsFolderAndAnswersCancelWhenDismissed) {
  // An empty folder is worded as "the top folder", while any other is named by its path.
  EXPECT_EQ(clashBody({"a.tex", "", "a (1).tex"}),
            "A file called a.tex is already in the top folder. Replace it, or keep both and name the new one "
            "a (1).tex.");
  EXPECT_EQ(clashBody({"a.tex", "chapters/parts", "a (2).tex"}),
            "A file called a.tex is already in chapters/parts. Replace it, or keep both and name the new one "
            "a (2).tex.");
  QWidget window;
  window.resize(800, 600);
  window.show();
  struct Case {
    const char* press;  // a button's label, or none for a click outside
    ClashChoice choice;
  } cases[] = {{"Keep both", ClashChoice::keepBoth},
               {"Replace", ClashChoice::replace},
               {nullptr, ClashChoice::cancel}};
  for (const Case& c : cases) {
    // The task runs up to its wait at once, so the prompt is already open on the next line.
    // Finding exactly one route also shows that the prompt of the previous case has left the list.
    QCoro::Task<ClashChoice> asking = askClash(&window, {"a.tex", "", "a (1).tex"});
    ASSERT_EQ(ModalRoute::openRoutes().size(), 1);
    ModalRoute* route = ModalRoute::openRoutes().front();
    EXPECT_EQ(route->findChild<TextLabel*>("title")->text(), "Replace a.tex?");
    if (c.press) {
      for (DButton* button : route->findChildren<DButton*>()) {
        if (button->label() == QString::fromUtf8(c.press)) QTest::mouseClick(button, Qt::LeftButton);
      }
    } else {
      // Three pixels from the corner is outside the prompt's card, so this is the dismissal that
      // has to answer cancel.
      QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    }
    EXPECT_EQ(test::await(std::move(asking)), c.choice) << (c.press ? c.press : "outside");
  }
}

// ---- the new-writing and details dialogs

struct PlanCase {
  const char* what;
  // No value means that the plan is not known yet, which is different from knowing that it is not
  // pro.
  std::optional<bool> pro;
  std::optional<WritingFormat> initial;
  WritingFormat chosen;
  bool latexAllowed;
};

TEST(NewWritingDialogTest, ThePlanDecidesWhichFormatsMayBeChosen) {
  const PlanCase cases[] = {
      {"pro", true, WritingFormat::typst, WritingFormat::typst, true},
      {"pro, no initial format", true, std::nullopt, WritingFormat::latex, true},
      {"not pro", false, WritingFormat::latex, WritingFormat::plain, false},
      {"unknown", std::nullopt, std::nullopt, WritingFormat::plain, false},
  };
  for (const PlanCase& c : cases) {
    int refreshes = 0;
    // The dialog reads the plan through the callback and not as a fixed value. The last part of
    // this test depends on that, changing the answer while a dialog exists.
    std::optional<bool> pro = c.pro;
    NewWritingDialog dialog(
        c.initial, [&pro] { return pro; },
        [&refreshes]() -> QCoro::Task<> {
          ++refreshes;
          co_return;
        },
        3, {});
    // A format the plan forbids falls back to plain, even when it was asked for: LaTeX without pro
    // opens as plain. An unknown plan is treated like no pro until it is known.
    EXPECT_EQ(dialog.format().value(), c.chosen.value()) << c.what;
    // A format the plan forbids is greyed with its reason, Plain never is.
    EXPECT_EQ(dialog.formatChoice()->isChoosable(0), c.latexAllowed) << c.what;
    EXPECT_TRUE(dialog.formatChoice()->isChoosable(2)) << c.what;
    EXPECT_EQ(refreshes, c.pro.has_value() ? 0 : 1) << c.what << ": an unknown plan asks for the balance";
    // Choosing a forbidden format is ignored and plain stays, so with a title typed the form can
    // be sent in all four cases.
    dialog.chooseFormat(WritingFormat::latex);
    EXPECT_EQ(dialog.format().value() == WritingFormat::latex, c.latexAllowed) << c.what;
    type(dialog.titleField(), "Review chapter");
    EXPECT_EQ(dialog.canCreate(), c.latexAllowed || dialog.format().value() == WritingFormat::plain)
        << c.what;
  }
  std::optional<bool> unknown;
  // The plan is looked up again at each choice: Typst is refused while the answer is empty and
  // accepted once it is true, with no signal to the dialog in between.
  NewWritingDialog later(WritingFormat::latex, [&unknown] { return unknown; }, {}, 1, {});
  later.chooseFormat(WritingFormat::typst);
  EXPECT_EQ(later.format().value(), WritingFormat::plain);
  unknown = true;  // the balance arrived
  later.chooseFormat(WritingFormat::typst);
  EXPECT_EQ(later.format().value(), WritingFormat::typst);
  EXPECT_EQ(later.linkLabel()->text(), "Link the project library (1 paper) as the citation source");
}

TEST(NewWritingDialogTest, SubmitsTrimmedOnceShowsFailuresAndRefusesABlankTitle) {
  QWidget window;
  window.resize(900, 800);
  window.show();
  ModalRoute* route = ModalRoute::open(&window);
  QStringList sent;
  bool fail = true;
  auto* dialog = new NewWritingDialog(
      WritingFormat::latex, [] { return std::optional<bool>(true); }, {}, 29,
      [&](QString title, WritingFormat format, QString structure, bool link,
          WritingContext context) -> QCoro::Task<WritingDetail> {
        // Noted before the failure is thrown, so refused attempts are recorded too. In "Review
        // chapter|latex|single|link||-" the empty place is the audience and the dash an unset
        // document type.
        sent << QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(title, format.name(), structure, link ? "link" : "no", context.audience,
                         context.documentType.value_or("-"));
        if (fail)
          throw ApiException(QStringLiteral("Writing limit reached"), 409, {}, QStringLiteral("limit"));
        co_return WritingDetail::fromJson(Json{{"id", "w9"}, {"title", title.toStdString()}});
      },
      route);
  route->setContent(dialog);
  type(dialog->titleField(), "   ");
  // Return would normally submit, so this checks that a blank title stops it on the keyboard path
  // as well as through the disabled button.
  QTest::keyClick(dialog->titleField()->lineEdit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_FALSE(dialog->createButton()->isEnabled());

  type(dialog->titleField(), "  Review chapter ");
  dialog->chooseStructure("single");
  // The first attempt fails on purpose: the route has to stay, the message has to appear, and the
  // title has to remain as typed, blanks included, although the trimmed form was sent.
  test::await(dialog->submit());
  EXPECT_EQ(sent, QStringList{"Review chapter|latex|single|link||-"});
  EXPECT_EQ(dialog->errorText(), "Writing limit reached");
  EXPECT_TRUE(dialog->createButton()->isEnabled()) << "pressable again";
  EXPECT_EQ(dialog->titleField()->text(), "  Review chapter ") << "fields kept";

  fail = false;
  QPointer<ModalRoute> open(route);
  test::await(dialog->submit());
  EXPECT_TRUE(!open || open->isClosed());
}

TEST(NewWritingDialogTest, EnterInABlankTitleAsksForOne) {
  NewWritingDialog dialog(
      std::nullopt, [] { return std::optional<bool>(true); }, {}, 0,
      [](QString, WritingFormat, QString, bool, WritingContext) -> QCoro::Task<WritingDetail> {
        // ADD_FAILURE records the failure and goes on, so the coroutine still needs a result to
        // return.
        ADD_FAILURE() << "nothing is sent";
        co_return WritingDetail::fromJson(Json::object());
      });
  // Calls submit() directly, because the create button is disabled for a blank title and a click
  // could not get this far.
  test::await(dialog.submit());
  EXPECT_EQ(dialog.errorText(), "Give the writing a title.");
}

TEST(WritingDetailsDialogTest, KeepsAnUnknownStoredTypeUntilChangedAndSendsOneSaveAtATime) {
  const WritingDetail detail = WritingDetail::fromJson(
      Json{{"id", "w1"}, {"document_type", "memo"}, {"audience", "Examiners"}, {"goal", "Submit"}});
  QList<WritingContext> saves;
  WritingDetailsDialog dialog(detail, [&saves](WritingContext context) -> QCoro::Task<> {
    saves << context;
    // The pause keeps the first save running, so the second call really meets a busy dialog.
    co_await QCoro::sleepFor(20ms);
  });
  // "memo" is not among the known types, so the button shows its empty wording while the stored
  // value is kept underneath and sent back unchanged.
  EXPECT_EQ(dialog.contextFields()->typeButton()->label(), "Choose a type");
  QCoro::Task<> first = dialog.save();
  EXPECT_EQ(dialog.saveButton()->label(), "Saving…");
  test::await(dialog.save());  // refused while busy
  test::await(std::move(first));
  ASSERT_EQ(saves.size(), 1);
  EXPECT_EQ(saves.front().documentType, "memo") << "the stored value, unchanged";
  EXPECT_EQ(saves.front().audience, "Examiners");
  // Choosing no type is a change and sends an empty value, unlike leaving the button alone, which
  // keeps "memo".
  dialog.chooseType(std::nullopt);
  dialog.audienceField()->setText("  ICLR reviewers  ");
  test::await(dialog.save());
  EXPECT_EQ(saves.last().documentType, std::nullopt);
  EXPECT_EQ(saves.last().audience, "ICLR reviewers");
  dialog.chooseType(QStringLiteral("thesis"));
  EXPECT_EQ(dialog.contextFields()->typeButton()->label(),
            WritingDocumentType(WritingDocumentType::thesis).label());
}

// The same fixture over a writing that is read-only on the owner's plan.
class ReadOnlyWritingTest : public WritingPreviewTest {
 protected:
  // Set in the constructor because the inherited SetUp reads the flag when it builds the reply. It
  // is an assignment in the body since a base class's member cannot be named in this class's
  // initializer list.
  ReadOnlyWritingTest() { readOnlyWriting = true; }
};

TEST_F(ReadOnlyWritingTest, TheDetailsFailWithTheControllersReason) {
  ASSERT_TRUE(controller->detail()->readOnly());
  // Hands the save to the real controller, so the message under test is the controller's own
  // refusal and not one made up by the test.
  WritingDetailsDialog dialog(*controller->detail(), [this](WritingContext context) {
    return controller->updateDetails(std::move(context));
  });
  test::await(dialog.save());
  EXPECT_EQ(dialog.errorText(), WritingController::readOnlyMessage);
  EXPECT_FALSE(dialog.busy());
}

// ---- the history dialog

FileVersion version(const std::string& id, int number, const std::string& path = "chapters/intro.tex",
                    std::optional<std::string> name = std::nullopt) {
  Json body{{"id", id}, {"version", number}, {"path", path}, {"created_at", "2026-12-01T10:00:00Z"}};
  // The name is left out of the JSON unless one is given, because an unnamed version takes its
  // label from the number, such as "Version 1".
  if (name) body["name"] = *name;
  return FileVersion::fromJson(body);
}

TEST(HistoryDialogTest, RestoresADeletedFileToTheTypedPathAfterConfirming) {
  QWidget window;
  window.resize(1000, 800);
  window.show();
  ModalRoute* route = ModalRoute::open(&window);
  std::optional<std::pair<QString, std::optional<QString>>> restored;
  HistoryOperations operations{
      .versions = []() -> QCoro::Task<QList<FileVersion>> {
        co_return QList{version("v2", 2), version("v1", 1)};
      },
      .deletedVersions = []() -> QCoro::Task<QList<FileVersion>> {
        co_return QList{version("d1", 4, "old/notes.tex")};
      },
      .content = [](QString id) -> QCoro::Task<QString> { co_return QStringLiteral("content of ") + id; },
      .nameVersion = {},
      .restore = [&restored](QString id, std::optional<QString> path) -> QCoro::Task<> {
        // The lambda stores what it is given, so the test can tell that the restore ran at all and
        // which id and path it received.
        restored = std::pair{id, path};
        co_return;
      },
      .openCheckpoints = {}};
  auto* dialog = new HistoryDialog({.filePath = "main.tex",
                                    .format = WritingFormat::latex,
                                    .canNameAndRestore = true,
                                    .fileIsText = false,
                                    .canEdit = true},
                                   operations, route);
  route->setContent(dialog);
  EXPECT_EQ(dialog->title(), "Version history · Deleted files") << "no text file open";
  EXPECT_FALSE(dialog->currentFileButton()->isVisibleTo(dialog));
  // Nothing is selected by the test: the dialog lists the deleted versions, picks the first and
  // loads its content, so waiting for the preview covers that whole chain.
  ASSERT_TRUE(test::waitUntil([&] { return dialog->preview().has_value(); }, 2000));
  EXPECT_EQ(dialog->previewText()->toPlainText(), "content of d1");
  EXPECT_EQ(dialog->pathField()->text(), "old/notes.tex");

  type(dialog->pathField(), "  ");
  EXPECT_FALSE(dialog->restoreButton()->isEnabled()) << "a blank path";
  type(dialog->pathField(), " chapters/notes.tex ");
  // The first press just asks for confirmation. Editing the path afterwards takes it back, so a
  // path cannot be restored that differs from the one confirmed.
  QTest::mouseClick(dialog->restoreButton(), Qt::LeftButton);
  ASSERT_TRUE(dialog->confirming());
  type(dialog->pathField(), "chapters/notes2.tex");
  EXPECT_FALSE(dialog->confirming()) << "an edit of the path ends confirming";
  dialog->startConfirming();
  QPointer<ModalRoute> open(route);
  test::await(dialog->restoreSelected());
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->first, "d1");
  EXPECT_EQ(restored->second, "chapters/notes2.tex");
  EXPECT_TRUE(!open || open->isClosed());
}

TEST(HistoryDialogTest, LateListsAndPreviewsAreDroppedAndFailuresKeepLoading) {
  // The versions lambda reads this by reference at each call, so the first load is slow and the
  // later one, after the flag is cleared, is not.
  bool slowList = true;
  HistoryOperations operations{
      .versions = [&slowList]() -> QCoro::Task<QList<FileVersion>> {
        if (slowList) co_await QCoro::sleepFor(40ms);
        co_return QList{version("v2", 2, "main.tex", "Submitted"), version("v1", 1, "main.tex")};
      },
      .deletedVersions = []() -> QCoro::Task<QList<FileVersion>> { co_return QList<FileVersion>{}; },
      .content = [](QString id) -> QCoro::Task<QString> {
        if (id == "v1") throw ApiException(QStringLiteral("Version not found"), 404, {}, {});
        co_await QCoro::sleepFor(40ms);
        co_return QStringLiteral("text of ") + id;
      },
      .nameVersion = [](QString name) -> QCoro::Task<FileVersion> {
        co_return version("v3", 3, "main.tex", name.toStdString());
      },
      .restore = {},
      .openCheckpoints = {}};
  // Creating the dialog already starts loading the current file's versions, and that request is
  // still in its 40 ms sleep when the other view is asked for.
  HistoryDialog dialog({.filePath = "main.tex",
                        .format = WritingFormat::latex,
                        .canNameAndRestore = true,
                        .fileIsText = true,
                        .canEdit = true},
                       operations);
  EXPECT_EQ(dialog.title(), "Version history · main.tex");
  test::await(dialog.load(HistoryDialog::View::deletedFiles));  // the slow first list arrives after this
  ASSERT_TRUE(dialog.versions().has_value());
  // Twice the 40 ms delay, so the late list has certainly come back and had its chance to
  // overwrite the empty one.
  test::await(QCoro::sleepFor(80ms));
  EXPECT_TRUE(dialog.versions()->isEmpty()) << "the current file's late list is dropped";
  EXPECT_EQ(dialog.emptyText()->text(), "No deleted file history.");

  slowList = false;
  test::await(dialog.load(HistoryDialog::View::currentFile));
  ASSERT_EQ(dialog.versions()->size(), 2);
  // Left suspended on purpose: v2 takes 40 ms, while v1 fails immediately. When v2's text finally
  // arrives, v1 is selected, so the text must not be shown.
  QCoro::Task<> first = dialog.select(dialog.versions()->at(0));
  test::await(dialog.select(dialog.versions()->at(1)));  // fails at once
  test::await(std::move(first));
  EXPECT_EQ(dialog.selected()->id(), "v1");
  EXPECT_EQ(dialog.preview(), std::nullopt) << "the first tile's late content is dropped";
  EXPECT_EQ(dialog.errorText(), "Version not found");
  EXPECT_EQ(dialog.previewText()->toPlainText(), "Loading preview…");
  // Without a loaded preview the selected version cannot be restored, even though it is still
  // selected.
  EXPECT_FALSE(dialog.restoreButton()->isEnabled());

  type(dialog.nameField(), " Final ");
  // Naming creates v3, puts it first and selects it. The list is then v3, v2, v1, which is why the
  // unnamed version is found at index 2.
  test::await(dialog.nameCurrent());
  EXPECT_EQ(versionLabel(dialog.versions()->front()), "Final") << "the new version first";
  EXPECT_EQ(dialog.selected()->id(), "v3");
  EXPECT_EQ(dialog.nameField()->text(), "");
  EXPECT_EQ(versionLabel(dialog.versions()->at(2)), "Version 1");
}

// ---- the sidebar

TEST(WritingSidebarTest, OutlineFollowsTheCursorAloneAndCountsAreWorded) {
  WritingSidebar sidebar;
  int opened = 0;
  sidebar.setActions({.onTab = {},
                      .onCollapse = {},
                      .onOpenWriting = [&opened](const QString&) { ++opened; },
                      .onNewWriting = {},
                      .onOpenSection = {},
                      .onImportZip = [] {},
                      .onOpenLibrary = {}});
  // Leaves the level out of the JSON when it has none; such a section is indented like a level-1
  // section.
  const auto section = [](int line, std::optional<int> level, const std::string& title, int cites = 0,
                          bool empty = false) {
    Json body{{"file_id", "A"}, {"line", line}, {"title", title}, {"cite_count", cites}, {"empty", empty}};
    if (level) body["level"] = *level;
    return OutlineSection::fromJson(body);
  };
  WritingSidebarInput input;
  input.tab = WritingSideTab::outline;
  input.writings = {WritingSummary::fromJson(Json{{"id", "w1"}, {"title", "Thesis"}, {"format", "latex"}}),
                    WritingSummary::fromJson(Json{{"id", "w2"}, {"title", "Poster"}, {"format", "typst"}})};
  input.detail = WritingDetail::fromJson(Json{{"id", "w1"}, {"title", "Thesis"}, {"library_papers", 1}});
  input.tree = {.format = WritingFormat::latex,
                .files = thesisFiles(),
                .activeFileId = QStringLiteral("A"),
                .canEdit = true,
                .online = false};
  input.sections = {section(1, 1, "Intro", 3), section(12, 2, "Aims", 2),
                    section(55, std::nullopt, "Methods", 0, true)};
  input.cursorLine = 40;
  sidebar.setInput(input);
  sidebar.resize(280, 600);
  sidebar.show();
  QApplication::processEvents();
  EXPECT_EQ(sidebar.outlineRows()->activeIndex(), 1);
  QStringList pills;
  for (const SideRow& row : sidebar.outlineRows()->rows())
    pills << row.pill + u'@' + QString::number(row.indent);
  // Each entry is pill@indent. "Aims" has two citations but, being level 2, shows an empty pill at
  // indent 20, and a section marked empty shows that word instead of a count.
  EXPECT_EQ(pills, (QStringList{"3@6", "@20", "empty@6"})) << "a level-2 section shows no count";
  EXPECT_EQ(sidebar.papersLabel()->text(), "1 PAPER");
  // The edit right decides whether the button is there, and the connection whether it can be
  // pressed. Taking the right away further down hides it.
  EXPECT_FALSE(sidebar.importButton()->isHidden());
  EXPECT_FALSE(sidebar.importButton()->isEnabled()) << "offline";
  EXPECT_EQ(sidebar.writingRows()->rows().at(1).pill, "TYP");
  EXPECT_TRUE(sidebar.writingRows()->rows().at(0).active);

  // Counted once the first paint is done, so any increase afterwards comes from the cursor move.
  const int writingPaints = sidebar.writingRows()->paints();
  const int outlinePaints = sidebar.outlineRows()->paints();
  sidebar.setCursorLine(70);
  QApplication::processEvents();
  EXPECT_EQ(sidebar.outlineRows()->activeIndex(), 2);
  EXPECT_GT(sidebar.outlineRows()->paints(), outlinePaints);
  EXPECT_EQ(sidebar.writingRows()->paints(), writingPaints) << "only the outline repaints";

  input.tab = WritingSideTab::files;
  input.tree.canEdit = false;
  // This detail has no library_papers, which has to read as zero papers in the plural.
  input.detail = WritingDetail::fromJson(Json{{"id", "w1"}, {"title", "Thesis"}});
  sidebar.setInput(input);
  EXPECT_TRUE(sidebar.importButton()->isHidden());
  EXPECT_TRUE(sidebar.hint()->isHidden());
  EXPECT_EQ(sidebar.papersLabel()->text(), "0 PAPERS");
  // Row 1 is the poster, not the open thesis, so the click asks to open another writing.
  QTest::mouseClick(sidebar.writingRows(), Qt::LeftButton, {}, sidebar.writingRows()->rowRect(1).center());
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace quorvel
