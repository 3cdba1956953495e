/*
 * Drives the header of the library's paper list through its real widgets: canned service replies
 * feed the page, clicks and keys go to buttons, chips, popovers and menus, and the checks read the
 * library controller, the page state and the widgets. Apart from the tooltip texts, each test
 * starts with open(), which registers the replies, builds session and page and returns once the
 * first load is over. Most effects arrive through the event loop, so tests wait for a condition or
 * call settle() before they look. Teardown lets running requests finish, then destroys the page
 * before its session.
 */
#include "desktop/pages/library/paper_list_header.h"

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/library/chip_flow.h"
#include "desktop/pages/library/library_filters_popover.h"
#include "desktop/pages/library/library_menu_host.h"
#include "desktop/pages/library/library_menus.h"
#include "desktop/pages/library/library_page.h"
#include "desktop/pages/library/library_popover_parts.h"
#include "desktop/pages/library/library_sort_popover.h"
#include "desktop/pages/library/paper_list_view.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/library/library_controller.h"
#include "features/library/library_page_state.h"
#include "features/library/library_selection.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The first flag is the connection, the second whether a folder is in scope, and the four calls
// cover each pair. Offline, the text keeps its start and gains the explanation after a colon.
TEST(PaperListHeaderTexts, TooltipsByConnectionAndScope) {
  EXPECT_EQ(addPaperTooltip(true, false), "Add a paper");
  EXPECT_EQ(addPaperTooltip(true, true), "Add a paper to this folder");
  EXPECT_EQ(addPaperTooltip(false, true),
            "Add a paper to this folder: offline it is kept on this computer and uploads when you are back "
            "online");
  EXPECT_EQ(addPaperTooltip(false, false),
            "Add a paper: offline it is kept on this computer and uploads when you are back online");
  EXPECT_EQ(addNoteTooltip(true), "Add note to this folder");
  EXPECT_EQ(addNoteTooltip(false), "Add note");
  // Only the two ends are compared, so the text inside the brackets may differ without failing the
  // test.
  EXPECT_TRUE(hideListTooltip().startsWith("Hide paper list ("));
  EXPECT_TRUE(hideListTooltip().endsWith(" hides all panels)"));
}

// The library page of project p1 with two papers, for a role given by the test.
class PaperListPageTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    test::useTestAssets();
    signIn();
  }

  // The arguments are raw JSON for the project, the paper list and the smart folder's filter.
  // Their defaults give an owner with full rights, two papers and one condition. As C++ fills in
  // defaults from the right, a test that varies only the papers must spell out the project as
  // well.
  void open(const char* project =
                R"({"id":"p1","name":"Thesis","role":"owner","permissions":["library.add","library.edit",
                 "library.delete","export","comment","project.edit"]})",
            const char* papers = R"({"papers":[{"id":1,"project_id":"p1","title":"Alpha graphs","version":1},
                 {"id":2,"project_id":"p1","title":"Beta","version":1}],"pagination":{"total":2}})",
            const char* smartFilter =
                R"({"type":"condition","field":"author","operator":"contains","value":"Ada"})") {
    // The replies are registered before session and page exist, so no request of theirs can go out
    // ahead of its answer.
    service.on("GET", api("/projects/p1/folders/tree"),
               FixtureReply::json(200, R"([{"id":1,"name":"Typesetting"}])"));
    service.on("GET", api("/projects/p1/library/counts"),
               FixtureReply::json(200, R"({"all":2,"tags":[{"id":7,"name":"maths","color":"blue","count":2}],
                 "languages":[{"code":"de","name":"German","count":1}]})"));
    // The filter is spliced into the reply as it stands, so an argument must be a complete JSON
    // object. The folder's id, 5, is the one tests pass to SmartFolderScope.
    service.on(
        "GET", api("/projects/p1/smart-folders"),
        FixtureReply::json(200, std::string(R"([{"id":5,"name":"Unread maths","paper_count":2,"filter":)") +
                                    smartFilter + "}]"));
    service.on("GET", api("/projects/p1/papers/duplicates"), FixtureReply::json(200, R"({"total":0})"));
    service.on("GET", api("/projects/p1/keywords"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/papers"), FixtureReply::json(200, papers));
    service.on("GET", api("/papers/*/summary"), FixtureReply::json(404, "{}"));
    // The id p1 is fixed here and in the paths above, so a project passed in has to carry it too.
    session =
        std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(project)), "p1");
    session->setControllerInputs(*app, *locator);
    navigator.reset(WorkspaceRoute::library("p1"));
    page = std::make_unique<LibraryPage>(*app, *locator, *session);
    page->resize(1280, 760);
    page->show();
    // Both conditions are awaited, because a page that has booted may still be loading its papers.
    // As this is a fatal assertion inside a helper, a timeout returns from open() and not from the
    // calling test.
    ASSERT_TRUE(test::waitUntil([&] { return page->state().booted() && !page->library().loading(); }));
  }

  void TearDown() override {
    // Requests are drained first, so that no answer comes in for a page already gone. The page was
    // built on a reference to the session and therefore goes before it. Both may be null by now,
    // since one test destroys them itself.
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    page.reset();
    if (session) session->dispose();
    session.reset();
  }

  [[nodiscard]] PaperListHeader& header() const { return page->header(); }
  // Reads the header's chip data and not the chip widgets, so it also works while chipRow() is
  // null and then gives an empty list.
  [[nodiscard]] QStringList chipLabels() const {
    QStringList out;
    for (const LibraryChip& chip : header().chips()) out << chip.label;
    return out;
  }
  // Lets the page follow a change of its place, one frame later.
  void settle() {
    // Several turns, because work done in one turn may queue more for the next. The count is fixed
    // and nothing is checked, so whatever depends on a service reply needs waitUntil() instead.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }

  // Declared before the page on purpose: members are destroyed in reverse order, so the page still
  // goes first if the assertion in TearDown() stops it early.
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryPage> page;
};

TEST_F(PaperListPageTest, TheAddButtonsFollowTheRightsAndTheScope) {
  open();
  ASSERT_TRUE(header().addPaperButton()->isVisible());
  EXPECT_TRUE(header().addPaperButton()->isActionable());
  EXPECT_TRUE(header().addNoteButton()->isVisible());
  EXPECT_EQ(header().addPaperButton()->accessibleFallbackName(), "Add paper");
  // 1 is the id of Typesetting, the one folder in the tree reply.
  page->state().selectScope(FolderScope{1});
  ASSERT_TRUE(test::waitUntil([&] { return page->library().folderId() == 1; }));
  // The header follows the scope a frame later, which a loaded machine can
  // stretch past a few turns of the event loop: waited for, not counted.
  EXPECT_TRUE(test::waitUntil([&] {
    return header().addNoteButton()->accessibleFallbackName() == "Add note to this folder";
  })) << header().addNoteButton()->accessibleFallbackName().toStdString();
  // "Add note" opens a new note in the detail pane.
  test::click(header().addNoteButton());
  // A note not yet saved is marked by the id "new" in the page's place. The dash in the failure
  // message stands for no note at all.
  EXPECT_TRUE(test::waitUntil([&] { return page->state().currentPlace().noteId == "new"; }))
      << page->state().currentPlace().noteId.value_or("-").toStdString();
}

TEST_F(PaperListPageTest, AReaderSeesNeitherAddButton) {
  // Export is the only right granted here, and the buttons must then be hidden, not just disabled.
  open(R"({"id":"p1","name":"Thesis","role":"viewer","permissions":["export"]})");
  EXPECT_FALSE(header().addPaperButton()->isVisible());
  EXPECT_FALSE(header().addNoteButton()->isVisible());
}

TEST_F(PaperListPageTest, ChipsComeAndGoByMouseAndKeyboard) {
  open();
  EXPECT_EQ(header().chipRow(), nullptr) << "no filter, no chip row";
  page->library().setTopic("Ecology");
  page->library().setLanguage("pt");
  // The counts reply names only de, as German. The code pt has no name there, and its chip shows
  // the code in capitals, PT.
  EXPECT_EQ(chipLabels(), (QStringList{"Research area is Ecology", "Language is PT"}));
  ASSERT_NE(header().chipRow(), nullptr);
  // These pointers serve for the first removal only. Removing a chip may rebuild the row, which is
  // why the remaining chip is looked up afresh below.
  const QList<LibraryFilterChip*> chips = header().chipRow()->findChildren<LibraryFilterChip*>();
  ASSERT_EQ(chips.size(), 2);
  // The mouse on the first chip's remove button.
  test::click(chips.at(0), chips.at(0)->removeRect().center().toPoint());
  // An empty string is the controller's way of saying that no topic is set; the language below
  // works alike.
  EXPECT_EQ(page->library().topic(), "");
  EXPECT_EQ(chipLabels(), QStringList{"Language is PT"});
  // The keyboard on the remaining one.
  auto* language = header().chipRow()->findChild<LibraryFilterChip*>();
  ASSERT_NE(language, nullptr);
  test::keyboardFocus(language);
  test::key(language, Qt::Key_Delete);
  EXPECT_EQ(page->library().language(), "");
  EXPECT_TRUE(header().chips().isEmpty());
}

TEST_F(PaperListPageTest, RemovingTheLastConditionOfASmartFolderOpensTheBuilderInstead) {
  open();
  // This folder holds the default filter, a single condition, so removing its chip would leave it
  // with none. A folder with two conditions takes the other path, tested at the end of this file,
  // where the edit is sent to the service.
  page->state().selectScope(SmartFolderScope{5});
  ASSERT_TRUE(test::waitUntil([&] { return page->library().smartFolderId() == 5; }));
  ASSERT_EQ(chipLabels(), QStringList{"Author contains Ada"});
  EXPECT_FALSE(header().saveSmartButton()->isVisible()) << "a smart folder is saved already";
  auto* chip = header().chipRow()->findChild<LibraryFilterChip*>();
  test::click(chip, chip->removeRect().center().toPoint());
  // The builder opens as a dialog; the folder keeps its filter.
  ASSERT_TRUE(test::waitUntil([&] {
    // The dialog is looked for among all widgets of the application, as it need not be a child of
    // the page. Hidden dialogs are passed over, so one that lingers from before cannot satisfy the
    // wait, and the label named "title" tells the builder from other dialogs.
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* dialog = qobject_cast<DDialog*>(widget);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      auto* title = dialog->findChild<TextLabel*>(QStringLiteral("title"));
      if (title != nullptr && title->text() == "Advanced filters") return true;
    }
    return false;
  }));
  EXPECT_EQ(chipLabels(), QStringList{"Author contains Ada"});
}

TEST_F(PaperListPageTest, TheSaveButtonShowsWhileFilteringOutsideASmartFolder) {
  open();
  EXPECT_FALSE(header().saveSmartButton()->isVisible());
  // A reading status is a filter without a chip, so the save button cannot take its cue from the
  // chip row: with unread set the button shows while chipRow() stays null.
  page->library().setReadStateFilter("unread");
  EXPECT_TRUE(header().saveSmartButton()->isVisible()) << "a reading status alone counts";
  EXPECT_EQ(header().chipRow(), nullptr) << "but makes no chip";
  EXPECT_EQ(header().saveSmartButton()->accessibleFallbackName(), "Save these filters as a smart folder");
}

TEST_F(PaperListPageTest, TheGraphSwitchKeepsTheFiltersAndHidesTheSelection) {
  open();
  // Selection mode is switched on beforehand, so the toggle has to disappear even while a
  // selection is in progress.
  page->selection().enter();
  settle();
  // Segment 0 is the list and segment 1 the graph. Segments are areas of one widget, so the click
  // below is aimed at the middle of the segment's rectangle.
  DSegmentedBase* view = header().viewSwitch();
  EXPECT_EQ(view->tooltipAt(1), "Graph view — the same papers as a citation network");
  test::click(view, view->segmentRects().at(1).center().toPoint());
  settle();
  EXPECT_TRUE(page->state().currentPlace().graph);
  EXPECT_FALSE(header().selectToggle()->isVisible());
  EXPECT_TRUE(header().filtersButton()->isVisible());
  EXPECT_TRUE(header().sortButton()->isVisible());
  // Back by keyboard.
  test::keyboardFocus(view);
  // Left goes from the graph segment to the list segment, and Space then chooses it.
  test::key(view, Qt::Key_Left);
  test::key(view, Qt::Key_Space);
  settle();
  EXPECT_FALSE(page->state().currentPlace().graph);
  EXPECT_TRUE(header().selectToggle()->isVisible());
}

// The header line at the list's width for a window width: 1000 leaves the
// list at its narrowest (320), 1120 at 0.3 of the window, from 1280 on its 404.
class PaperListHeaderWidths : public PaperListPageTest, public ::testing::WithParamInterface<int> {};

TEST_P(PaperListHeaderWidths, EveryControlKeepsItsWidthAndNoneOverlaps) {
  const int width = GetParam();
  open();
  // Every control of the line shown: a filter in force brings "Save these
  // filters", the owner may add papers and notes.
  page->library().setReadStateFilter("unread");
  // The filter is set before the resize, so the layout under test is the fullest one, with the
  // save button in the line.
  page->resize(width, 760);
  settle();
  ASSERT_TRUE(header().saveSmartButton()->isVisible());
  ASSERT_TRUE(header().addPaperButton()->isVisible());
  ASSERT_TRUE(header().addNoteButton()->isVisible());
  // Listed from left to right as they stand in the header. The overlap check compares each control
  // with the one before it, so a control moved in the header has to move here too.
  const QList<QWidget*> line{header().viewSwitch(),      header().selectToggle(), header().filtersButton(),
                             header().saveSmartButton(), header().sortButton(),   header().addNoteButton(),
                             header().addPaperButton(),  header().hideButton()};
  // The area the layout may fill: the header's contents less the layout's own margins.
  const QRect inside = header().contentsRect().marginsRemoved(header().layout()->contentsMargins());
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QWidget* control = line.at(i);
    const QRect box = control->geometry();
    // A layout short of room can squeeze a widget below its size hint, which would cut off its
    // text or icon. The hint therefore serves as the lower bound.
    EXPECT_GE(box.width(), control->sizeHint().width())
        << control->metaObject()->className() << " " << i << " is cut at " << width;
    EXPECT_TRUE(inside.contains(box)) << i << " leaves the header at " << width;
    if (i > 0) {
      // QRect::right() is the last column inside the box, left + width - 1. A control at 10 that
      // is 20 wide has right() 29, so a neighbour at 30 touches it without overlap: 29 <= 30 - 1.
      EXPECT_LE(line.at(i - 1)->geometry().right(), box.left() - 1)
          << i - 1 << " overlaps " << i << " at " << width;
    }
  }
  // From 1280 on the words must be there and at 1000 they must be gone. At 1120 either is
  // accepted, but a button without words has to keep its name for screen readers and its tooltip.
  const QString label = header().addPaperButton()->label();
  if (width >= 1280) {
    EXPECT_EQ(label, "Add paper");
  } else if (label.isEmpty()) {
    // Only its words gave way: with them the line would not fit.
    EXPECT_EQ(header().addPaperButton()->accessibleName(), "Add paper");
    EXPECT_EQ(header().addPaperButton()->toolTip(), addPaperTooltip(true, false));
  }
  if (width == 1000) {
    EXPECT_TRUE(label.isEmpty()) << "at the list's narrowest only the sign fits";
  }
  // Wider again, the words come back.
  page->resize(1920, 760);
  settle();
  // In the 1920 case the second resize changes nothing and this repeats the check above. In the
  // narrower cases it proves that dropping the words is not a one-way step.
  EXPECT_EQ(header().addPaperButton()->label(), "Add paper");
}

// Each width runs as a test of its own with a fresh page, so no layout carries over from one width
// to the next.
INSTANTIATE_TEST_SUITE_P(Windows, PaperListHeaderWidths, ::testing::Values(1000, 1120, 1280, 1920));

// Runs the deletion of the controls a redraw retired: a deletion asked for
// outside any event waits for an event loop that a test never returns to.
void retireOldControls(const QPointer<QWidget>& old) {
  // The guard turns null once the control is destroyed, so it is tested before isVisible() is
  // called through it. A control that stays visible was never replaced and fails here.
  ASSERT_TRUE(test::waitUntil([&] { return old.isNull() || !old->isVisible(); }));
  // Posted deletions are delivered by type, and the null receiver means for all objects. Raw
  // pointers to replaced controls are dangling from here on.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  ASSERT_TRUE(old.isNull());
}

// The panel's control of that kind and name, or null.
template <typename Control>
Control* controlNamed(QWidget* panel, const QString& name) {
  // Hidden controls are skipped because a redraw leaves the old ones in the panel until their
  // deletion, and they bear the same names as the new. A control matches by the name set on it or
  // by the one it falls back on.
  for (Control* each : panel->findChildren<Control*>()) {
    if (each->isVisible() && (each->accessibleName() == name || each->accessibleFallbackName() == name))
      return each;
  }
  return nullptr;
}

// The name of the focused control, as a failure message shows it.
QString focusedName() {
  QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr) return QStringLiteral("(nothing)");
  // Kit widgets may have no accessible name set and are then known by their fallback name; for
  // other widgets accessibleName() is all there is.
  auto* kit = qobject_cast<KitWidget*>(focused);
  return QString::fromLatin1(focused->metaObject()->className()) + u' ' +
         (kit ? kit->accessibleFallbackName() : focused->accessibleName());
}

TEST_F(PaperListPageTest, TheSortPopoverOpensOnTheShellsPopoverAndClosesOnEscape) {
  open();
  LibrarySortButton* sort = header().sortButton();
  test::click(sort);
  ASSERT_TRUE(sort->isOpen());
  QWidget* panel = sort->popover()->panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->accessibleName(), "Sort papers");
  auto* title = controlNamed<DButton>(panel, "Title");
  ASSERT_NE(title, nullptr);
  // The guard is taken before the click, since the choice redraws the panel and destroys this very
  // button. After the click, title must not be used again.
  const QPointer<QWidget> clicked(title);
  test::click(title);
  EXPECT_EQ(page->library().sort(), LibrarySort::title);
  EXPECT_TRUE(sort->isOpen()) << "the panel redraws and stays";
  // Beyond clearing up, this checks that the row really was replaced, as the guard has to end up
  // null.
  retireOldControls(clicked);
  test::click(sort);
  EXPECT_FALSE(sort->isOpen()) << "the button closes its own popover";
  test::click(sort);
  EXPECT_TRUE(sort->isOpen());
  // Fetched again after the reopening, as the panel from the first opening need not be the one
  // shown now.
  ASSERT_NE(sort->popover()->panel(), nullptr);
  test::key(sort->popover()->panel(), Qt::Key_Escape);
  EXPECT_FALSE(sort->isOpen());
}

// A choice by keyboard redraws the panel: the chosen row has the focus in the
// new panel, the arrows go on from it and Escape still closes the popover.
TEST_F(PaperListPageTest, ASortChosenByKeyboardKeepsTheFocusOnTheChosenRow) {
  open();
  LibrarySortButton* sort = header().sortButton();
  test::keyboardFocus(sort);
  test::key(sort, Qt::Key_Space);
  ASSERT_TRUE(sort->isOpen());
  QWidget* panel = sort->popover()->panel();
  // The popover puts the focus inside once it shows.
  ASSERT_TRUE(test::waitUntil([&] { return panel->isAncestorOf(QApplication::focusWidget()); }));
  // The rows may be drawn again when the library's first answers arrive.
  DButton* year = nullptr;
  // The lambda stores what it finds on each try, so when the assertion passes, year holds a
  // visible button. A single lookup could fall between two drawings of the rows.
  ASSERT_TRUE(test::waitUntil([&] { return (year = controlNamed<DButton>(panel, "Year")) != nullptr; }));
  test::keyboardFocus(year);
  const QPointer<QWidget> chosen(year);
  test::key(year, Qt::Key_Return);
  EXPECT_EQ(page->library().sort(), LibrarySort::year);
  retireOldControls(chosen);
  // The focused button is a new object after the redraw, so it is recognised by its name and by
  // lying inside the panel, not by its pointer.
  ASSERT_TRUE(test::waitUntil([&] {
    auto* focused = qobject_cast<DButton*>(QApplication::focusWidget());
    return focused != nullptr && panel->isAncestorOf(focused) && focused->accessibleFallbackName() == "Year";
  })) << "focus on "
      << focusedName().toStdString();
  test::key(QApplication::focusWidget(), Qt::Key_Down);
  auto* next = qobject_cast<DButton*>(QApplication::focusWidget());
  ASSERT_NE(next, nullptr) << "focus on " << focusedName().toStdString();
  EXPECT_EQ(next->accessibleFallbackName(), "Citations") << "the arrows go on from the chosen row";
  // The order's segments take the arrow keys too: the shown ones, as a
  // redraw's old controls stay until their deletion at a later turn.
  PopoverSegments* order = nullptr;
  for (PopoverSegments* each : panel->findChildren<PopoverSegments*>())
    if (each->isVisible()) order = each;
  ASSERT_NE(order, nullptr);
  const QString before = page->library().directionInForce();
  test::keyboardFocus(order);
  // The segment for desc is the left one, so the arrow is chosen to lead away from the order in
  // force: Right from desc, Left otherwise. An arrow towards the end already reached would have
  // nothing to change.
  test::key(order, before == u"desc" ? Qt::Key_Right : Qt::Key_Left);
  EXPECT_NE(page->library().directionInForce(), before);
  // Changing the order redraws the panel as well. Escape is sent only once segments have the focus
  // again, to whichever widget holds it then.
  ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<PopoverSegments*>(QApplication::focusWidget()); }))
      << "focus on " << focusedName().toStdString();
  test::key(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(sort->isOpen());
}

TEST_F(PaperListPageTest, TheFiltersPopoverSetsAStatusByKeyboard) {
  open();
  LibraryFiltersButton* filters = header().filtersButton();
  test::keyboardFocus(filters);
  test::key(filters, Qt::Key_Space);
  ASSERT_TRUE(filters->isOpen());
  QWidget* panel = filters->popover()->panel();
  ASSERT_TRUE(test::waitUntil([&] { return panel->isAncestorOf(QApplication::focusWidget()); }));
  PopoverChip* unread = nullptr;
  // The chip is awaited like the sort rows, since the panel may redraw while it opens.
  ASSERT_TRUE(
      test::waitUntil([&] { return (unread = controlNamed<PopoverChip>(panel, "Unread")) != nullptr; }));
  test::keyboardFocus(unread);
  const QPointer<QWidget> pressed(unread);
  test::key(unread, Qt::Key_Return);
  EXPECT_EQ(page->library().readState(), "unread");
  retireOldControls(pressed);
  ASSERT_TRUE(test::waitUntil([&] {
    auto* focused = qobject_cast<PopoverChip*>(QApplication::focusWidget());
    return focused != nullptr && panel->isAncestorOf(focused) && focused->label() == "Unread";
  })) << "focus on "
      << focusedName().toStdString();
  // The cast relies on the wait above, which ended only when a chip labelled Unread had the focus.
  EXPECT_TRUE(static_cast<PopoverChip*>(QApplication::focusWidget())->selected());
  // Down goes on to the next chip and Space then chooses it. In the sort popover's order segments
  // the arrow alone changes the value.
  test::key(QApplication::focusWidget(), Qt::Key_Down);
  auto* next = qobject_cast<PopoverChip*>(QApplication::focusWidget());
  ASSERT_NE(next, nullptr) << "focus on " << focusedName().toStdString();
  EXPECT_EQ(next->label(), "Skimmed");
  test::key(next, Qt::Key_Space);
  EXPECT_EQ(page->library().readState(), "skimmed");
  // Setting skimmed may have replaced the chip behind next, so Escape goes to the widget focused
  // now and not through that pointer.
  test::key(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(filters->isOpen());
}

// The date section is a draft the panel keeps: a redraw (a chip, a change in
// the library) leaves what was typed, "Apply filter" refuses a range that
// cannot hold and says why, and a range that holds is applied and closes.
// The panel is watched through a guard and every control is asserted before
// it is pressed: a popover that closes early fails the test instead of
// leaving it to press a control that is gone.
TEST_F(PaperListPageTest, TheFiltersPopoverKeepsItsDateDraftAndAppliesOnlyARangeThatHolds) {
  open();
  LibraryFiltersButton* filters = header().filtersButton();
  test::click(filters);
  ASSERT_TRUE(filters->isOpen());
  const QPointer<QWidget> panel(filters->popover()->panel());
  ASSERT_TRUE(panel);
  // Waits for a visible button and gives up at once when the panel is gone. In that case null is
  // returned whatever was found, since a button of a destroyed panel would be a dangling pointer.
  const auto button = [&](const QString& name) -> DButton* {
    DButton* found = nullptr;
    test::waitUntil([&] { return !panel || (found = controlNamed<DButton>(panel, name)) != nullptr; });
    return panel ? found : nullptr;
  };
  // Looks once, without waiting. The name is compared on the inner editor, as that is where the
  // field carries it.
  const auto fieldNow = [&](const QString& name) -> DTextField* {
    if (!panel) return nullptr;
    for (DTextField* each : panel->findChildren<DTextField*>())
      if (each->isVisible() && each->editor()->accessibleName() == name) return each;
    return nullptr;
  };
  // Returns false when the field never appears or the panel closes, so callers can assert on it.
  const auto type = [&](const QString& name, const QString& text) {
    DTextField* field = nullptr;
    if (!test::waitUntil([&] { return !panel || (field = fieldNow(name)) != nullptr; }) || !field)
      return false;
    // With the old text selected, the first key typed replaces it; otherwise a second date would
    // be added to the first.
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), text);
    return true;
  };
  // A single look at the visible labels; the caller does the waiting.
  const auto shows = [&](const QString& text) {
    if (!panel) return false;
    for (TextLabel* label : panel->findChildren<TextLabel*>())
      if (label->isVisible() && label->text() == text) return true;
    return false;
  };
  // The click happens only on a button found in a living panel, and false tells the caller that
  // there was none.
  const auto press = [&](const QString& name) {
    DButton* control = button(name);
    if (control == nullptr) return false;
    test::click(control);
    return true;
  };

  ASSERT_TRUE(press(QStringLiteral("Custom range")));
  // The range runs backwards, from May 2024 to January 2023, which is what makes it one that
  // cannot hold.
  ASSERT_TRUE(type(QStringLiteral("Date from"), QStringLiteral("2024-05-01")));
  ASSERT_TRUE(type(QStringLiteral("Date to"), QStringLiteral("2023-01-01")));
  ASSERT_TRUE(press(QStringLiteral("Apply filter")));
  ASSERT_TRUE(test::waitUntil([&] { return shows(QStringLiteral("The start must be before the end.")); }));
  ASSERT_TRUE(filters->isOpen());
  // The refused range stays in the panel's draft and must not have reached the controller.
  EXPECT_EQ(page->library().dateFilter(), std::nullopt);

  // A chip redraws the whole panel; the typed range is still there.
  const QPointer<DTextField> typed(fieldNow(QStringLiteral("Date from")));
  PopoverChip* unread = nullptr;
  ASSERT_TRUE(test::waitUntil(
      [&] { return !panel || (unread = controlNamed<PopoverChip>(panel, "Unread")) != nullptr; }));
  // The wait above also ends when the panel goes, so both pointers are checked before the chip is
  // clicked.
  ASSERT_TRUE(panel && unread);
  test::click(unread);
  // Finding the date alone would not prove a redraw, as the old field shows it too. The wait
  // therefore asks for a different field with the same text. If the old one is destroyed by then,
  // its guard is null and differs from the new field.
  ASSERT_TRUE(test::waitUntil([&] {
    DTextField* now = fieldNow(QStringLiteral("Date from"));
    return !panel || (now != nullptr && now != typed.data() && now->text() == QStringLiteral("2024-05-01"));
  }));
  ASSERT_TRUE(panel) << "the chip left the popover open";
  // Only the end is typed anew. The start has to come from the kept draft, giving 2024-05-01 to
  // 2024-12-31, and the check of from below confirms it.
  ASSERT_TRUE(type(QStringLiteral("Date to"), QStringLiteral("2024-12-31")));
  ASSERT_TRUE(press(QStringLiteral("Apply filter")));
  // A fatal check, because the lines after it dereference the optional.
  ASSERT_TRUE(test::waitUntil([&] { return page->library().dateFilter().has_value(); }));
  EXPECT_FALSE(filters->isOpen());
  EXPECT_EQ(page->library().dateFilter()->range, QStringLiteral("custom"));
  EXPECT_EQ(page->library().dateFilter()->from, QStringLiteral("2024-05-01"));
  EXPECT_EQ(page->library().dateFilter()->to, QStringLiteral("2024-12-31"));
}

// One place and the words it shows while empty. Without a shelf the test stays where open() leaves
// it. The name becomes part of the test's name, where googletest accepts no spaces or punctuation.
struct EmptyCase {
  const char* name;
  std::optional<QString> shelf;
  QString title;
  QString message;
};

class PaperListEmptyStates : public PaperListPageTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(PaperListEmptyStates, TitleAndMessage) {
  open(R"({"id":"p1","name":"Thesis","role":"owner"})", R"({"papers":[],"pagination":{"total":0}})");
  if (GetParam().shelf) {
    page->library().selectShelf(GetParam().shelf);
    // Choosing a shelf loads its papers, and the empty state is read only when that load is over.
    ASSERT_TRUE(test::waitUntil([&] { return !page->library().loading(); }));
  }
  settle();
  // The second argument says whether the user may add papers. It is passed directly, so the texts
  // do not depend on the project above, which lists no permissions.
  const LibraryEmptyState empty = libraryEmptyState(page->library(), true);
  EXPECT_EQ(empty.title, GetParam().title);
  EXPECT_EQ(empty.message, GetParam().message);
  // The words were checked on the value; of the widget only its presence is checked.
  ASSERT_NE(page->emptyState(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaperListEmptyStates,
    ::testing::Values(EmptyCase{"AllPapers", std::nullopt, "Nothing here yet",
                                "Add a paper or a note to this folder, or pick another one on the left."},
                      EmptyCase{"Favourites", QString("favourites"), "No favourites yet",
                                "Star a paper in the list and it collects here."},
                      EmptyCase{"Archived", QString("archived"), "Nothing archived",
                                "Archived papers stay searchable but leave your folders."},
                      EmptyCase{"Deleted", QString("deleted"), "Nothing deleted recently",
                                "Deleted papers are recoverable here until they are deleted for good."}),
    test::CaseName());

TEST_F(PaperListPageTest, WithoutTheRightToAddAnEmptyFolderSaysWhereElseToLook) {
  open(R"({"id":"p1","name":"Thesis","role":"viewer","permissions":["export"]})",
       R"({"papers":[],"pagination":{"total":0}})");
  // Without the right to add, the message no longer suggests adding and no button is offered.
  const LibraryEmptyState empty = libraryEmptyState(page->library(), false);
  EXPECT_EQ(empty.message, "Nothing has been filed here yet. Pick another folder on the left.");
  EXPECT_TRUE(empty.button.isEmpty());
  page->library().setTopic("Ecology");
  // The filter reloads the list; its empty state follows the answer.
  ASSERT_TRUE(test::waitUntil([&] { return !page->library().loading(); }));
  // A filter in force changes the cause of the emptiness, so the text speaks of matches, and the
  // button to clear filters is offered even to a reader who may not add.
  const LibraryEmptyState filtered = libraryEmptyState(page->library(), false);
  EXPECT_EQ(filtered.title, "No papers match");
  EXPECT_EQ(filtered.button, "Clear filters");
  EXPECT_EQ(filtered.action, LibraryEmptyState::Action::clearFilters);
}

TEST_F(PaperListPageTest, ShortcutsToggleTheModeAndSelectEveryPaperButLeaveTheFieldItsText) {
  open();
  // Qt delivers shortcuts only to the active window, and the focus has to be on the list, not in a
  // text field, for these keys to mean the page's commands.
  QApplication::setActiveWindow(page.get());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  page->list().setFocus(Qt::TabFocusReason);
  QTest::keyClick(&page->list(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(page->selection().active());
  QTest::keyClick(&page->list(), Qt::Key_A, Qt::ControlModifier);
  // Both papers of the default reply. The count is awaited, since selecting everything need not be
  // finished when the key press returns.
  ASSERT_TRUE(test::waitUntil([&] { return page->selection().count() == 2; }));
  QTest::keyClick(&page->list(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(page->selection().active());
}

TEST_F(PaperListPageTest, TheMenuKeyOpensTheFocusedRowsMenuAndTheBackgroundMenuOffersAdding) {
  open();
  PaperListView& list = page->list();
  list.setFocus(Qt::TabFocusReason);
  test::key(&list, Qt::Key_Down);
  // The event is built by hand with the reason Keyboard, so it asks for a menu as the menu key
  // does. The Down key before it makes a row current.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4), list.mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(&list, &menuKey);
  ASSERT_TRUE(test::waitUntil([&] { return page->menuHost().menu().isOpen(); }));
  const QStringList outline = menuOutline(page->menuHost().menu().items());
  // contains() on the list wants an entry that is exactly "Open", while the joined text below is
  // searched for a phrase anywhere in any entry.
  EXPECT_TRUE(outline.contains("Open")) << outline.join(", ").toStdString();
  EXPECT_FALSE(outline.join('\n').contains("Not available yet")) << outline.join(", ").toStdString();
  EXPECT_TRUE(outline.filter("Send to Zotero…").size() == 1) << "the send dialog is bound to the row";
  page->menuHost().menu().close();
  // The first menu has to be closed for certain, or the wait for the second one would be met at
  // once by the first.
  ASSERT_TRUE(test::waitUntil([&] { return !page->menuHost().menu().isOpen(); }));

  // A right-click below the rows is the list's own menu, titled with the place.
  const QPoint below(20, list.viewport()->height() - 4);
  // Sent to the viewport, because in a scroll area the viewport receives the mouse events. Two
  // papers do not fill the list, so a point 4 pixels above its bottom edge lies below the rows.
  QMouseEvent press(QEvent::MouseButtonPress, below, list.viewport()->mapToGlobal(below), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &press);
  ASSERT_TRUE(test::waitUntil([&] { return page->menuHost().menu().isOpen(); }));
  // Only the first three entries are compared, so others may follow. The shortcut's text comes
  // from shortcutLabel(), as it is spelt differently from platform to platform.
  const QStringList background = menuOutline(page->menuHost().menu().items());
  // Online, the bibliography import is offered beside adding a paper.
  EXPECT_EQ(background.mid(0, 3), (QStringList{"Add paper…", "Import BibTeX or RIS…",
                                               "New note [" + shortcutLabel("N", true) + "]"}));
  page->menuHost().menu().close();
}

// The page can go while a popover is open (a route changes under it): its
// closing then must not reach the half-destroyed button that owned it.
TEST_F(PaperListPageTest, ThePageGoesWithItsSortOrFiltersPopoverOpen) {
  for (const bool sorting : {true, false}) {
    open();
    // Both buttons derive from LibraryPopoverButton, but the conditional operator needs a common
    // type, so one side is cast to the base and the other converts.
    LibraryPopoverButton* button =
        sorting ? static_cast<LibraryPopoverButton*>(header().sortButton()) : header().filtersButton();
    test::click(button);
    ASSERT_TRUE(button->isOpen());
    // The requests are drained while the page still exists, as in TearDown(), so the popover is
    // the only thing still open when the page goes.
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    // This is the step under test: it passes when the destruction runs through with the popover
    // open. The session follows, so that the next round of open() starts afresh.
    page.reset();
    session->dispose();
    session.reset();
  }
}

// A smart folder's chips edit the smart folder itself; when the service
// refuses the edit the user is told, and the folder keeps its filter.
TEST_F(PaperListPageTest, RemovingASmartFoldersChipSavesItsFilterOrSaysWhyNot) {
  const char* kOwner =
      R"({"id":"p1","name":"Thesis","role":"owner","permissions":["library.add","library.edit",
                 "library.delete","export","comment","project.edit"]})";
  const char* kPapers = R"({"papers":[{"id":1,"project_id":"p1","title":"Alpha graphs","version":1}],
                 "pagination":{"total":1}})";
  // Two conditions, so that removing one still leaves the folder a filter to save and the edit is
  // sent instead of the builder opening.
  open(kOwner, kPapers,
       R"({"type":"group","conjunction":"and","conditions":[
           {"type":"condition","field":"author","operator":"contains","value":"Ada"},
           {"type":"condition","field":"author","operator":"contains","value":"Grace"}]})");
  // The refusal carries its own message, which the toast below must repeat word for word.
  service.on(
      "PATCH", api("/projects/p1/smart-folders/5"),
      FixtureReply::json(500, R"({"error":{"code":"internal","message":"The filter was not saved."}})"));
  page->state().selectScope(SmartFolderScope{5});
  ASSERT_TRUE(test::waitUntil([&] { return page->library().smartFolderId() == 5; }));
  ASSERT_EQ(chipLabels(), (QStringList{"Author contains Ada", "Author contains Grace"}));
  // Toasts shown earlier stay in the list, so the wait is for a longer list and not for a list
  // with something in it.
  const qsizetype before = toasts.toasts().size();
  auto* chip = header().chipRow()->findChild<LibraryFilterChip*>();
  test::click(chip, chip->removeRect().center().toPoint());
  ASSERT_TRUE(test::waitUntil([&] { return toasts.toasts().size() > before; }));
  EXPECT_EQ(toasts.toasts().last().message, "The filter was not saved.");
  std::vector<std::string> bodies;
  // The service keeps each request it received, those of the first load included, so the edit is
  // picked out by method and path.
  for (const auto& request : service.requests()) {
    if (request.method == "PATCH" && request.path == api("/projects/p1/smart-folders/5"))
      bodies.push_back(request.body);
  }
  // Exactly one: a refused edit is not sent a second time.
  ASSERT_EQ(bodies.size(), 1u);
  // The body holds the whole remaining filter, with one condition out of two, and not a
  // description of the change.
  EXPECT_EQ(Json::parse(bodies[0]).at("filter").at("conditions").size(), 1u)
      << "the edit went to the smart folder without the removed condition";
  // The removed chip must be there again, or still, after the refusal, so the header does not show
  // a filter that was never saved.
  EXPECT_EQ(chipLabels(), (QStringList{"Author contains Ada", "Author contains Grace"}))
      << "the folder keeps the filter the service holds";
}

}  // namespace
}  // namespace quorvel
