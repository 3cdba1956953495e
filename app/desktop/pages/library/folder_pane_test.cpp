/*
 * Runs a real FolderPane against scripted service replies and checks what comes out of it:
 * requests sent, toasts shown and the state of its rows. The fixture loads a small folder tree and
 * a page of papers through the library controller, then builds the pane on top and records the
 * scopes it selects. Tests act through keys, clicks or the pane's own row operations, then wait
 * for the replies before they look. A redraw can replace the row widgets, so a row is looked up
 * again by its key after a step that may redraw.
 */
#include "desktop/pages/library/folder_pane.h"

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QToolTip>

#include "design/kit_test_support.h"
#include "desktop/pages/library/folder_rail_row.h"
#include "desktop/pages/library/library_paper_dialogs.h"
#include "desktop/widgets/d_fields.h"
#include "features/library/library_paper_actions.h"
#include "features/library/library_selection.h"
#include "features/library/library_test_fixture.h"
#include "state/toasts.h"
#include "test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

// The versions differ on purpose for the checks below: a rename or move must send the version of
// the folder being changed as base_version, so 2 can only mean Alpha, 5 Beta and 1 Child. Beta has
// no children and serves as the leaf.
const char* kTree =
    R"([{"id":1,"name":"Alpha","version":2,"children":[{"id":3,"name":"Child","parent_id":1,"version":1}]},
  {"id":2,"name":"Beta","version":5}])";

class FolderPaneTest : public LibraryControllerTest {
 protected:
  // Replies are registered before load(), which sends the first requests. The pane is built last,
  // once tree, papers and counts are in, so its first rows and footer already have their data.
  void SetUp() override {
    LibraryControllerTest::SetUp();
    service.on("GET", api("/projects/p1/folders/tree"), FixtureReply::json(200, kTree));
    service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA})));
    // The counts and the first page both carry the library's size and may
    // answer in either order; they agree, as the service's do.
    service.on("GET", api("/projects/p1/library/counts"), FixtureReply::json(200, R"({"all":1})"));
    test::await(library->load());
    // The counts are asked for once the folder tree has answered, after the
    // first page; the footer reads them.
    ASSERT_TRUE(test::waitUntil([&] {
      // Both conditions are needed: between the tree's answer and the counts request nothing may
      // be under way for a moment, and an idle client alone would end the wait too early.
      return !service.requestsTo(api("/projects/p1/library/counts")).empty() &&
             client.exchangesUnderWay() == 0;
    }));
    actions = std::make_unique<LibraryPaperActions>(
        LibraryPaperActionsDeps{*library, selection, *session, quorvelApi, toasts, dialogs, {}});
    // Only selectScope is set. A test that reaches another handler has to supply it first.
    FolderPaneHandlers handlers;
    handlers.selectScope = [this](const LibraryScope& scope) { selected.append(scope); };
    pane = std::make_unique<FolderPane>(*library, *app, *actions, toasts, handlers);
    pane->resize(300, 700);
    // In the order add, edit, delete, export. The rights start out as false, and without the edit
    // right the renames and drops below would be refused.
    pane->setRights({true, true, true, true});
  }
  // Waits for open exchanges first, so that no reply arrives for a pane that is gone. The pane
  // goes before the actions because it keeps a reference to them.
  void TearDown() override {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    pane.reset();
    actions.reset();
    LibraryControllerTest::TearDown();
  }
  // The messages in the controller's order; comparing the whole list also shows that no extra
  // toast appeared.
  QStringList texts() const {
    QStringList out;
    for (const ToastMessage& toast : toasts.toasts()) out << toast.message;
    return out;
  }

  LibrarySelection selection;
  ToastController toasts{clock};
  LibraryPaperDialogs dialogs{nullptr, {}};
  std::unique_ptr<LibraryPaperActions> actions;
  std::unique_ptr<FolderPane> pane;
  // Scopes passed to selectScope, in call order; the size tells how often a row was selected.
  QList<LibraryScope> selected;
};

TEST_F(FolderPaneTest, ARenameIsSentOnceWhenEnterIsFollowedByTheLossOfFocus) {
  service.on("PATCH", api("/projects/p1/folders/2"), FixtureReply::json(200, R"({"id":2,"name":"Gamma"})"));
  pane->show();
  RailRow* row = pane->row("folder-2");
  ASSERT_NE(row, nullptr);
  row->setFocus();
  test::key(row, Qt::Key_F2);
  ASSERT_EQ(pane->renamingId(), 2);
  // Looked up again, since starting the rename may have rebuilt the rows and `row` may no longer
  // be the one with the field.
  RailRow* editing = pane->row("folder-2");
  ASSERT_TRUE(editing && editing->renameField());
  QLineEdit* line = editing->renameField()->lineEdit();
  // The spaces must be trimmed before sending: both the body and the toast expect plain "Gamma".
  line->setText("  Gamma ");
  test::key(line, Qt::Key_Return);
  // The row goes and the focus with it: a second chance to commit.
  pane->setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(test::waitUntil([&] { return texts().contains("Renamed to Gamma"); }));
  const auto patches = sent("PATCH", "/projects/p1/folders/2");
  // Exactly one: Enter and the loss of focus both try to commit, and only the first may send. A
  // second request would still carry version 5.
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(Json::parse(patches[0].body), Json::parse(R"({"name":"Gamma","base_version":5})"));
  EXPECT_EQ(pane->renamingId(), std::nullopt);
}

TEST_F(FolderPaneTest, EscapeAndAnUnchangedNameEndTheRenameWithoutARequest) {
  pane->show();
  // The unchanged name, and a name that is empty once trimmed. Both are committed with Enter, so
  // the commit itself has to decide that there is nothing to send.
  for (const char* typed : {"Beta", "   "}) {
    pane->startRename(2);
    QLineEdit* line = pane->row("folder-2")->renameField()->lineEdit();
    line->setText(typed);
    test::key(line, Qt::Key_Return);
    // The rename may end after the key press has returned. Waiting here also keeps the next round
    // from starting while this one is still open.
    ASSERT_TRUE(test::waitUntil([&] { return !pane->renamingId(); }));
  }
  pane->startRename(2);
  test::key(pane->row("folder-2")->renameField()->lineEdit(), Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return !pane->renamingId(); }));
  EXPECT_TRUE(sent("PATCH", "/projects/p1/folders/2").empty());
}

TEST_F(FolderPaneTest, KeysSelectRenameAndFoldTheRow) {
  pane->show();
  RailRow* alpha = pane->row("folder-1");
  alpha->setFocus();
  test::key(alpha, Qt::Key_Left);
  EXPECT_TRUE(pane->collapsed().contains(1));
  EXPECT_EQ(pane->row("folder-3"), nullptr) << "the child is hidden";
  // The row is fetched anew because folding redrew the list; `alpha` must not be used after that.
  test::key(pane->row("folder-1"), Qt::Key_Right);
  EXPECT_NE(pane->row("folder-3"), nullptr);
  test::key(pane->row("folder-1"), Qt::Key_Return);
  // Size 1 also proves that Left and Right only folded the row and selected nothing.
  ASSERT_EQ(selected.size(), 1);
  EXPECT_TRUE(selected.first() == LibraryScope(FolderScope{1}));
  test::key(pane->row("all"), Qt::Key_F2);
  EXPECT_EQ(pane->renamingId(), std::nullopt) << "All papers is never renamed";
}

// The page redraws the rail on every change of its controllers, and a frame
// can be drawn right after a redraw: it must show the rows, and the row that
// had the keyboard focus must still have it (Enter selects, which redraws).
TEST_F(FolderPaneTest, ARedrawShowsItsRowsInTheNextFrameAndKeepsTheFocusedRow) {
  pane->show();
  QApplication::setActiveWindow(pane.get());
  ASSERT_TRUE(test::waitUntil([&] { return pane->row("folder-2") && pane->row("folder-2")->isVisible(); }));
  // Reached by Tab, as a user reaches it: the ring is drawn only while the
  // keyboard is in use, whatever the pointer did before.
  ASSERT_TRUE(test::tabUntil(pane.get(), [&](QWidget* w) { return w == pane->row("folder-2"); }));
  ASSERT_TRUE(pane->row("folder-2")->hasFocus());
  const QImage before = test::render(pane.get());

  pane->rebuild();
  // No event loop turn happens between the rebuild and this check, so the rebuild itself must have
  // made the new rows visible.
  for (RailRow* row : pane->rows()) EXPECT_TRUE(row->isVisible()) << row->facts().key.toStdString();
  EXPECT_TRUE(pane->row("folder-2")->hasFocus());
  EXPECT_TRUE(pane->row("folder-2")->focusShown()) << "the ring still marks it";
  // The same picture as before the redraw, the focused row aside.
  const QImage after = test::render(pane.get());
  ASSERT_EQ(after.size(), before.size());
  RailRow* focusedRow = pane->row("folder-2");
  // The margin of 4 on each side leaves out what is drawn just around the focused row, such as its
  // ring.
  const QRect focused =
      QRect(focusedRow->mapTo(pane.get(), QPoint(0, 0)), focusedRow->size()).adjusted(-4, -4, 4, 4);
  const double ratio = after.devicePixelRatio();
  int differing = 0;
  for (int y = 0; y < after.height(); y += 2) {
    for (int x = 0; x < after.width(); x += 2) {
      // The loops run in device pixels but the rectangle is in widget coordinates: at a ratio of
      // 2, pixel (100, 60) is tested as point (50, 30).
      if (focused.contains(QPoint(int(x / ratio), int(y / ratio)))) continue;
      if (!test::near(after.pixelColor(x, y), before.pixelColor(x, y), 8)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

// Each level indents by 14 until the label would keep less than 160 of the
// row; the cap follows the rail's width when the window changes.
TEST_F(FolderPaneTest, ADeepFolderStopsIndentingWhereItsLabelKeepsItsRoom) {
  Json folder = Json{{"id", 114}, {"name", "Deepest"}};
  // Built from the inside out: 114 is wrapped in 113, and so on up to 100, which gives a single
  // chain of 15 levels with 100 at the top.
  for (int id = 113; id >= 100; --id) folder = Json{{"id", id}, {"name", "Level"}, {"children", {folder}}};
  service.on("GET", api("/projects/p1/folders/tree"), FixtureReply::json(200, Json::array({folder}).dump()));
  test::await(library->loadFolders());
  // No page listens to the controller here, so the test has to ask for the redraw itself.
  pane->rebuild();
  pane->resize(300, 900);
  pane->show();
  ASSERT_TRUE(
      test::waitUntil([&] { return pane->row("folder-114") && pane->row("folder-114")->isVisible(); }));
  RailRow* top = pane->row("folder-100");
  RailRow* deepest = pane->row("folder-114");
  EXPECT_EQ(top->indent(), 1 * 14 + 6);
  // Guards the next check: uncapped, level 15 would indent by 15 * 14 + 6 = 216, so the cap only
  // shows while the row is narrower than 376.
  ASSERT_LT(deepest->width() - 160, 15 * 14 + 6);
  EXPECT_EQ(deepest->indent(), deepest->width() - 160);
  pane->resize(700, 900);
  // Beyond 500 the cap is above 340, well clear of 216, so the plain indent applies again. The
  // same row widget is read, as resizing alone must update it.
  ASSERT_TRUE(test::waitUntil([&] { return deepest->width() > 500; }));
  EXPECT_EQ(deepest->indent(), 15 * 14 + 6) << "room enough at this width";
}

TEST_F(FolderPaneTest, OfflineFoldersCannotBeRenamedOrDragged) {
  offline();
  // Row facts are taken when the rows are built, so going offline shows in `draggable` only after
  // a redraw.
  pane->rebuild();
  pane->show();
  RailRow* beta = pane->row("folder-2");
  EXPECT_FALSE(beta->facts().draggable);
  test::key(beta, Qt::Key_F2);
  EXPECT_EQ(pane->renamingId(), std::nullopt);
}

// One drop: `fraction` is how far down the target row the pointer is, from 0 at the top to 1 at
// the bottom. Without a body, `toast` is not looked at.
struct DropCase {
  const char* name;
  qint64 dragged, target;
  double fraction;
  std::optional<std::string> body;  // none: no request
  QString toast;
};

class FolderDrops : public FolderPaneTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(FolderDrops, TheUpperQuarterMakesASiblingAndTheMiddleAChild) {
  const DropCase& c = GetParam();
  const std::string path = "/projects/p1/folders/" + std::to_string(c.dragged) + "/move";
  // Registered even for cases that expect no request, so that an unwanted one is answered normally
  // and then caught by the check on what was sent.
  service.on("PATCH", api(path), FixtureReply::json(200, "{}"));
  pane->drop(c.target, FolderDrag{c.dragged}, c.fraction);
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  if (!c.body) {
    EXPECT_TRUE(sent("PATCH", path).empty());
    EXPECT_TRUE(texts().isEmpty());
    return;
  }
  // The toast can follow the end of the exchange, so it gets a wait of its own.
  ASSERT_TRUE(test::waitUntil([&] { return !texts().isEmpty(); }));
  ASSERT_EQ(sent("PATCH", path).size(), 1u);
  EXPECT_EQ(Json::parse(sent("PATCH", path)[0].body), Json::parse(*c.body));
  EXPECT_EQ(texts(), QStringList{c.toast});
  EXPECT_EQ(pane->dropMarker(), std::nullopt);
}

// At 0.1 on Child, Beta becomes Child's sibling and so gets Child's parent, Alpha (1), with Beta's
// own version 5. At 0.9 on Alpha it would stay at the top level, so nothing is sent. Alpha into
// Child would make a loop. On "All papers" the fraction does not matter: 0.1 still gives a null
// parent.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderDrops,
    ::testing::Values(DropCase{"MiddleOfBetaMakesAlphaItsChild", 1, 2, 0.5,
                               R"({"parent_id":2,"base_version":2})", "Moved to Beta"},
                      DropCase{"UpperQuarterOfTheChildMakesBetaItsSibling", 2, 3, 0.1,
                               R"({"parent_id":1,"base_version":5})", "Moved to Alpha"},
                      DropCase{"LowerQuarterOfATopLevelFolderAsksNothing", 2, 1, 0.9, std::nullopt, {}},
                      DropCase{"OntoItsOwnChildAsksNothing", 1, 3, 0.5, std::nullopt, {}},
                      DropCase{"OntoAllPapersGoesToTheTop", 3, kAllPapersRow, 0.1,
                               R"({"parent_id":null,"base_version":1})", "Moved to the top level"}),
    test::CaseName());

TEST_F(FolderPaneTest, HoveringTheMiddleOfACollapsedFolderOpensItAndMarksOneRow) {
  pane->show();
  pane->toggle(1);
  ASSERT_EQ(pane->row("folder-3"), nullptr);
  EXPECT_EQ(pane->hover(1, FolderDrag{2}, 0.5), DropHint::inside);
  EXPECT_FALSE(pane->collapsed().contains(1));
  EXPECT_EQ(pane->dropMarker(), (FolderPane::DropMarker{DropHint::inside, "folder-1"}));
  // A refused hover must also clear the marker left by the previous one, or the row would go on
  // promising a drop.
  EXPECT_EQ(pane->hover(1, FolderDrag{1}, 0.5), std::nullopt) << "onto itself: no indication";
  EXPECT_EQ(pane->dropMarker(), std::nullopt);
  // Leaves only the add right. Favourites still take papers without the edit right while the
  // archive does not, and a folder is refused by the shelf even where papers are welcome.
  pane->setRights({true, false, false, false});
  EXPECT_EQ(pane->hover(2, PapersDrag{{1}}, 0.5), std::nullopt) << "without edit rights rows take nothing";
  EXPECT_TRUE(pane->shelfAccepts(LibraryShelf::favourites, PapersDrag{{1}}));
  EXPECT_FALSE(pane->shelfAccepts(LibraryShelf::archived, PapersDrag{{1}}));
  EXPECT_FALSE(pane->shelfAccepts(LibraryShelf::favourites, FolderDrag{1}));
}

TEST_F(FolderPaneTest, TheFooterCountsEveryFolderAndFallsBackForNotes) {
  // Three folders, not two: the nested Child counts as well. The dash stands for a notes count
  // that is not known, which differs from zero.
  EXPECT_EQ(pane->footerText(), "FOLDERS 3\nPAPERS 1\nNOTES —");
  pane->setNotesCount(4);
  EXPECT_EQ(pane->footerText(), "FOLDERS 3\nPAPERS 1\nNOTES 4");
}

// The chevron is a button of its own: named for what it does to which row,
// with its tooltip, and a press folds the row as the arrow keys do.
TEST_F(FolderPaneTest, TheChevronIsANamedButtonThatFoldsItsRow) {
  pane->show();
  RailRow* alpha = pane->row("folder-1");
  ASSERT_NE(alpha, nullptr);
  RailChevron* chevron = alpha->chevron();
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(chevron->accessibleName(), "Collapse Alpha");
  EXPECT_EQ(chevron->toolTip(), "Collapse");
  EXPECT_EQ(chevron->accessibleRole(), QAccessible::Button);
  EXPECT_TRUE(alpha->facts().icon == icons::folderOpen) << "an expanded folder with children shows open";
  EXPECT_EQ(pane->row("folder-2")->chevron(), nullptr) << "a leaf has no chevron";
  EXPECT_TRUE(pane->row("folder-2")->facts().icon == icons::folder);
  test::click(chevron);
  EXPECT_TRUE(pane->collapsed().contains(1));
  // The click redrew the rows, so both the row and its chevron are fetched again before their new
  // names are read.
  alpha = pane->row("folder-1");
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(alpha->chevron(), nullptr);
  EXPECT_EQ(alpha->chevron()->accessibleName(), "Expand Alpha");
  EXPECT_EQ(alpha->chevron()->toolTip(), "Expand");
  EXPECT_TRUE(alpha->facts().icon == icons::folder);
  EXPECT_EQ(pane->row("folder-3"), nullptr) << "the child row is folded away";
  // The press that assistive technology sends must fold and unfold just as a mouse click does.
  alpha->chevron()->doAccessibleAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(pane->collapsed().contains(1));
}

// A folder kept on this computer says so where its marker is drawn.
TEST_F(FolderPaneTest, TheKeptMarkerExplainsItself) {
  test::await(store->addScope(OfflineScope::folder("p1", 2)));
  // The store alone does not change the rows: the app's offline state has to be refreshed first,
  // then the pane rebuilt from it.
  test::await(app->refreshOfflineState());
  pane->rebuild();
  pane->show();
  ASSERT_TRUE(test::waitUntil([&] { return pane->row("folder-2") && pane->row("folder-2")->facts().kept; }));
  RailRow* beta = pane->row("folder-2");
  const QRectF kept = beta->keptRect();
  ASSERT_FALSE(kept.isEmpty());
  // Sent straight to the row, with the position in row and in screen coordinates, so the test
  // needs no real pointer and no hover delay.
  QHelpEvent over(QEvent::ToolTip, kept.center().toPoint(), beta->mapToGlobal(kept.center().toPoint()));
  QApplication::sendEvent(beta, &over);
  EXPECT_EQ(QToolTip::text(), "Kept on this computer");
  // The tooltip is shared by the whole application, so it is hidden before it can affect another
  // test.
  QToolTip::hideText();
  EXPECT_TRUE(pane->row("folder-1")->keptRect().isEmpty());
}

// The headings read as written and are announced as headings.
TEST_F(FolderPaneTest, TheSectionHeadingsAreHeadings) {
  pane->show();
  QStringList headings;
  for (auto* label : pane->findChildren<TextLabel*>()) {
    // Filtered by role rather than by look, so a label that is merely styled as a heading would
    // not count.
    if (label->accessibleRole() == QAccessible::Heading) headings << label->text();
  }
  EXPECT_TRUE(headings.contains("Folders"));
  EXPECT_TRUE(headings.contains("Smart folders"));
}

}  // namespace
}  // namespace quorvel
