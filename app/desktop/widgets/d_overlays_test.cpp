/*
 * Drives dialogs, text prompts and menus through real key and mouse events in the fixture's
 * window, then checks geometry, painted colours and results. The dialog tests start a task, find
 * its route with topRoute(), act on it, and await the task last, since it cannot finish until the
 * route closes. The menu tests open a DMenu on a button placed by their own fixture and address
 * rows through the panel's rowRect. Expected positions are written as sums of the paddings and
 * gaps in the widgets, so a changed constant there has to be changed here too.
 */
#include "desktop/widgets/d_overlays.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/overlay_test_fixture.h"
#include "desktop/widgets/text_prompt.h"
#include "test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using OverlayTest = test::OverlayHostTest;

TEST_F(OverlayTest, DialogWithoutActionsHasNoFooterGap) {
  auto* body = new QWidget;
  body->setFixedHeight(40);
  auto* bare = new DDialog(QStringLiteral("Send feedback"), body, {}, 540);
  EXPECT_FALSE(bare->hasFooter());
  // The stage lays the dialog out, so the geometry below can be read.
  test::Stage stage(bare);
  EXPECT_EQ(bare->width(), 540) << "laid out at its width, not its content's";
  // QRect::bottom() is the last pixel inside, so + 1 gives the edge. Only the padding of 24 may
  // follow it: a leftover footer gap of 20 would show up here.
  EXPECT_EQ(body->geometry().bottom() + 1 + 24, bare->height());

  auto* other = new QWidget;
  other->setFixedHeight(40);
  auto* close = new DButton(QStringLiteral("Close"), [] {});
  auto* withActions = new DDialog(QStringLiteral("Send feedback"), other, {close}, 540);
  test::Stage second(withActions);
  // The footer's gap of 20 is the whole distance between body and button, as the column itself has
  // no spacing.
  EXPECT_EQ(close->geometry().top(), other->geometry().bottom() + 1 + 20);
  // The button ends at 516, which shows that the footer's stretch pushed it to the right padding
  // edge.
  EXPECT_EQ(close->geometry().right() + 1, 540 - 24);
}

// Laid out over the window, the kit's dialogs keep their width whatever
// their content measures: a short question or a one-line prompt is 420 wide.
TEST_F(OverlayTest, ShownDialogsKeepTheirWidthOverShortContent) {
  auto confirm =
      confirmDialog(window.get(), QStringLiteral("Clear?"), QStringLiteral("Yes."), QStringLiteral("Clear"));
  // The route is there as soon as the call returns, because the coroutine runs until it has to
  // wait for the result.
  ModalRoute* route = topRoute();
  ASSERT_NE(route, nullptr);
  // Lets pending layout events run before the geometry is read.
  QCoreApplication::processEvents();
  QWidget* panel = route->content();
  EXPECT_EQ(panel->width(), 420);
  EXPECT_EQ(panel->geometry().center().x(), window->rect().center().x()) << "centred in the window";
  DButton* clear = buttonLabelled(route, QStringLiteral("Clear"));
  // Maps the point just past the button's last pixel, so it compares with the padding edge at 396
  // without a correction of one.
  EXPECT_EQ(clear->mapTo(panel, QPoint(clear->width(), 0)).x(), 420 - 24) << "actions end at the padding";
  EXPECT_EQ(clear->height(), 36);
  // Closing first lets the await finish, and the next topRoute() then finds the prompt and not
  // this dialog.
  route->close();
  test::await(std::move(confirm));

  auto prompt = promptText(window.get(), QStringLiteral("Rename"), QStringLiteral("Title"),
                           QStringLiteral("A"), QStringLiteral("Rename"));
  QCoreApplication::processEvents();
  panel = topRoute()->content();
  EXPECT_EQ(panel->width(), 420);
  auto* field = panel->findChild<DTextField*>();
  ASSERT_NE(field, nullptr);
  // 420 less 24 on either side leaves 372.
  EXPECT_EQ(field->width(), 420 - 2 * 24) << "the field spans the panel inside its padding";
  EXPECT_EQ(field->height(), 36);
  topRoute()->close();
  test::await(std::move(prompt));
}

// One way to end a confirmation and the answer it should give. The number selects a branch of the
// switch in the test below.
struct DismissCase {
  const char* name;
  int way;  // 0 Escape, 1 barrier, 2 Cancel, 3 confirm
  bool expected;
};

class ConfirmDialogTest : public OverlayTest, public ::testing::WithParamInterface<DismissCase> {};

TEST_P(ConfirmDialogTest, OnlyTheConfirmingButtonGivesTrue) {
  // The fourth argument asks for the danger variant, which is checked on the button before the
  // dialog is ended.
  auto task = confirmDialog(window.get(), QStringLiteral("Delete this note?"),
                            QStringLiteral("Links from other notes will no longer resolve."),
                            QStringLiteral("Delete note"), true);
  ModalRoute* route = topRoute();
  ASSERT_NE(route, nullptr);
  DButton* confirm = buttonLabelled(route, QStringLiteral("Delete note"));
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->variant(), DButtonVariant::danger);
  switch (GetParam().way) {
    case 0:
      // Sends the key where a user's key press would go, to the focused widget, and to the route
      // if nothing has focus.
      test::key(QApplication::focusWidget() ? QApplication::focusWidget() : route, Qt::Key_Escape);
      break;
    case 1:
      clickBarrier();
      break;
    case 2:
      test::click(buttonLabelled(route, QStringLiteral("Cancel")));
      break;
    case 3:
      test::click(confirm);
      break;
  }
  // Escape and the barrier close without a value and Cancel closes with false, yet the caller sees
  // false for the three of them.
  EXPECT_EQ(test::await(std::move(task)), GetParam().expected);
  // The route must also have left the list of open routes, or it would go on covering the window
  // in later steps.
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfirmDialogTest,
                         ::testing::Values(DismissCase{"Escape", 0, false}, DismissCase{"Barrier", 1, false},
                                           DismissCase{"Cancel", 2, false}, DismissCase{"Confirm", 3, true}),
                         test::CaseName());

TEST_F(OverlayTest, NonDismissibleDialogIgnoresEscapeAndTheBarrier) {
  auto task = showDDialog<int>(
      window.get(),
      [](ModalRoute& route) {
        // The builder is given the route so that its button can close it with a value. Here that
        // button is the way out, since the dialog is not dismissible.
        QPointer<ModalRoute> target(&route);
        return new DDialog(QStringLiteral("Working"), new QWidget,
                           {new DButton(QStringLiteral("Done"), [target] { target->closeWith(7); })});
      },
      false);
  // Both attempts come before the button is pressed. If either closed the route, isClosed() would
  // report it and the task would end without the 7.
  ModalRoute* route = topRoute();
  test::key(route, Qt::Key_Escape);
  clickBarrier();
  EXPECT_FALSE(route->isClosed());
  test::click(buttonLabelled(route, QStringLiteral("Done")));
  // The 7 travels as a QVariant through the route and is converted back to int by showDDialog.
  EXPECT_EQ(test::await(std::move(task)), 7);
}

// A screen reader reads the open dialog alone; the page comes back when it
// closes, also from under two dialogs closed in either order.
TEST_F(OverlayTest, ThePageUnderADialogIsOutOfTheAccessibilityTree) {
  auto* page = new QWidget(window.get());
  // Hidden before a dialog opens. It tells apart restoring the earlier state from simply showing
  // every widget again at the end.
  auto* alreadyHidden = new QWidget(window.get());
  setAccessibleHidden(alreadyHidden, true);
  // Has no button that closes it, so both tasks end through close() and give no value.
  const auto dialog = [](ModalRoute&) { return new DDialog(QStringLiteral("A"), new QWidget); };
  auto first = showDDialog<int>(window.get(), dialog);
  ModalRoute* lower = topRoute();
  EXPECT_TRUE(isAccessibleHidden(page));
  EXPECT_FALSE(isAccessibleHidden(lower));
  auto second = showDDialog<int>(window.get(), dialog);
  ModalRoute* upper = topRoute();
  EXPECT_TRUE(isAccessibleHidden(lower)) << "the dialog under the top one is covered too";

  // The lower dialog goes first, the less usual order. The page must stay hidden because the upper
  // one still covers it, so closing a single dialog may not undo the hiding on its own.
  lower->close();
  EXPECT_EQ(test::await(std::move(first)), std::nullopt);
  EXPECT_TRUE(isAccessibleHidden(page)) << "still under the other dialog";
  upper->close();
  EXPECT_EQ(test::await(std::move(second)), std::nullopt);
  // With the last dialog gone the page is back, while the widget hidden at the start is not.
  EXPECT_FALSE(isAccessibleHidden(page));
  EXPECT_TRUE(isAccessibleHidden(alreadyHidden)) << "what was hidden before stays hidden";
}

TEST_F(OverlayTest, WindowGoingAwayEndsTheDialogWithoutAResult) {
  auto task = showDDialog<int>(window.get(),
                               [](ModalRoute&) { return new DDialog(QStringLiteral("A"), new QWidget); });
  // Destroys the window with the dialog still open. The waiting coroutine has to be resumed
  // without a value, otherwise the await below would not return.
  window.reset();
  EXPECT_EQ(test::await(std::move(task)), std::nullopt);
}

TEST_F(OverlayTest, ShortcutsOfTheWindowDoNotFireUnderADialog) {
  int fired = 0;
  // Belongs to the window, so without a dialog it would fire whichever of the window's widgets has
  // focus.
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), window.get());
  QObject::connect(shortcut, &QShortcut::activated, window.get(), [&] { ++fired; });
  auto task = confirmDialog(window.get(), QStringLiteral("Clear this conversation?"), QString(),
                            QStringLiteral("Clear"));
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  // The focus must have moved into the dialog, or the key press below would test the page instead.
  EXPECT_TRUE(topRoute()->isAncestorOf(focus));
  QTest::keyClick(focus, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(fired, 0);
  topRoute()->close();
  EXPECT_FALSE(test::await(std::move(task)));
  // The same keys work once the dialog is closed. This shows that the zero above came from the
  // dialog and not from a shortcut that never works.
  QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(fired, 1);
}

TEST_F(OverlayTest, TabCyclesInsideTheDialog) {
  // A focusable button outside the dialog, where Tab would land if the focus could leave.
  auto* outside = new DButton(
      QStringLiteral("Outside"), [] {}, window.get());
  // A child added to a window that is already visible stays hidden until it is shown, and a hidden
  // button could not take the focus.
  outside->show();
  auto task = confirmDialog(window.get(), QStringLiteral("Leave?"), QString(), QStringLiteral("Leave"));
  ModalRoute* route = topRoute();
  // The dialog has two buttons, so five steps go round more than twice and pass the end of the
  // chain each time.
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()));
  }
  route->close();
  test::await(std::move(task));
}

class PromptTextTest : public OverlayTest {
 protected:
  // Looks the field up in the topmost route at each call, so it is valid only while a prompt is
  // open.
  DTextField* field() const { return topRoute()->findChild<DTextField*>(); }
};

TEST_F(PromptTextTest, OnlySpacesKeepTheActionDisabledAndEnterDoesNothing) {
  auto task = promptText(window.get(), QStringLiteral("Rename writing"), QStringLiteral("Title"), QString(),
                         QStringLiteral("Rename"));
  ASSERT_TRUE(field()->editorHasFocus());  // autofocus
  // The three spaces stay in the field. Later typing follows them, so the result also shows that
  // leading spaces are removed.
  QTest::keyClicks(field()->editor(), QStringLiteral("   "));
  EXPECT_FALSE(buttonLabelled(topRoute(), QStringLiteral("Rename"))->isActionable());
  QTest::keyClick(field()->editor(), Qt::Key_Return);
  // Return on a disabled action must leave the prompt open. The pointer is checked first because
  // the next line uses it.
  ASSERT_NE(topRoute(), nullptr);
  EXPECT_FALSE(topRoute()->isClosed());
  // The field now holds three spaces, the words and two more spaces. The result below has the
  // outer spaces removed and the one between the words kept.
  QTest::keyClicks(field()->editor(), QStringLiteral("Draft two  "));
  EXPECT_TRUE(buttonLabelled(topRoute(), QStringLiteral("Rename"))->isActionable());
  QTest::keyClick(field()->editor(), Qt::Key_Return);
  EXPECT_EQ(test::await(std::move(task)), QStringLiteral("Draft two"));
}

TEST_F(PromptTextTest, AllowEmptyGivesEmptyTextButCancelGivesNothing) {
  auto empty = promptText(window.get(), QStringLiteral("Image caption (optional)"), QStringLiteral("Caption"),
                          QString(), QStringLiteral("Insert"), true);
  test::click(buttonLabelled(topRoute(), QStringLiteral("Insert")));
  // Empty text is an answer here and differs from no answer, which the cancelled prompt below
  // gives.
  EXPECT_EQ(test::await(std::move(empty)), QString());

  auto cancelled = promptText(window.get(), QStringLiteral("Link to"), QStringLiteral("Address"),
                              QStringLiteral("https://"), QStringLiteral("Apply"), true);
  // The given text is in the field from the start, so cancelling has something to discard.
  EXPECT_EQ(field()->text(), QStringLiteral("https://"));
  test::click(buttonLabelled(topRoute(), QStringLiteral("Cancel")));
  EXPECT_EQ(test::await(std::move(cancelled)), std::nullopt);
}

TEST_F(PromptTextTest, KeepsInnerSpacesAndCutsPastesAt255) {
  auto task = promptText(window.get(), QStringLiteral("Rename"), QStringLiteral("Title"), QString(),
                         QStringLiteral("Rename"));
  // Seven characters and 300 more make 307, well over the limit of 255.
  QApplication::clipboard()->setText(QStringLiteral("  a  b ") + QString(300, QLatin1Char('x')));
  // Pastes through the inner line edit, since a paste arrives as one change and tests the limit
  // differently from typed keys.
  field()->lineEdit()->paste();
  EXPECT_EQ(field()->text().size(), 255);
  test::click(buttonLabelled(topRoute(), QStringLiteral("Rename")));
  const auto text = test::await(std::move(task));
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->startsWith(QStringLiteral("a  b x")));
  // The cut leaves 255 characters including the two leading spaces. Trimming happens after the
  // cut, so 253 remain, and the two spaces between the letters survive.
  EXPECT_EQ(text->size(), 255 - 2);
}

// Gives each menu test a visible button to open from and a list that records the names of chosen
// rows in order.
class DMenuTest : public OverlayTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the anchor needs the window as its parent.
    OverlayTest::SetUp();
    anchor = new DButton(
        QStringLiteral("Add to folder"), [] {}, window.get());
    anchor->move(40, 30);
    anchor->show();
  }
  DButton* anchor = nullptr;
  QStringList chosen;
  // Makes an action that appends the name to the list. An empty list afterwards means that no such
  // row was chosen.
  Action choose(const QString& name) {
    return [this, name] { chosen << name; };
  }
};

TEST_F(DMenuTest, OpensBelowTheAnchorStartingWithItsFirstEntry) {
  // The rule is item 0, so the row is item 1, and rowRect below is asked for 1.
  DMenu menu({DMenuItem::rule(), {.label = QStringLiteral("Rename"), .onSelected = choose("rename")}},
             {.width = 200});
  menu.open(anchor);
  ASSERT_TRUE(menu.isOpen());
  const QRect panel = menu.panel()->geometry();
  // The 6 is the default vertical offset in the menu's options, counted from the anchor's lower
  // edge.
  EXPECT_EQ(panel.topLeft(), QPoint(40, 30 + anchor->height() + 6));
  EXPECT_EQ(panel.width(), 200);
  // No header: the rule sits right inside the padding, then the row.
  EXPECT_EQ(menu.panel()->rowRect(1).top(), 1 + 4 + 9);
  // 5 of border and padding on each side leave 190 for the row.
  EXPECT_EQ(menu.panel()->rowRect(1).width(), 200 - 10);
}

// Near the window's right edge a menu hangs from its button's right edge;
// with room it starts at the button's left, unless it is asked to hang from
// the right (the role buttons at the end of member rows).
TEST_F(DMenuTest, AMenuThatWouldPassTheRightEdgeLinesUpWithTheAnchorsRightEdge) {
  // With a window of 600 and a menu of 200, the switch comes just past 400: an anchor at 390 ends
  // the menu at 590, which fits, and one at 401 would end it at 601. The last two cases ask for
  // the right edge themselves, one of them with room to spare.
  window->resize(600, 400);
  const struct {
    int anchorLeft;
    bool alignRight;
    bool fromRight;
  } cases[] = {{40, false, false}, {390, false, false}, {401, false, true},
               {500, false, true}, {300, true, true},   {500, true, true}};
  for (const auto& each : cases) {
    anchor->move(each.anchorLeft, 30);
    DMenu menu({{.label = QStringLiteral("Editor"), .onSelected = [] {}}},
               {.width = 200, .alignRight = each.alignRight});
    menu.open(anchor);
    ASSERT_TRUE(menu.isOpen());
    const QRect panel = menu.panel()->geometry();
    const QRect button = anchor->geometry();
    if (each.fromRight) {
      EXPECT_EQ(panel.right(), button.right()) << each.anchorLeft;
    } else {
      EXPECT_EQ(panel.left(), button.left()) << each.anchorLeft;
    }
    EXPECT_GE(panel.left(), 0) << each.anchorLeft;
    // Closed before the next case, as the anchor moves and a new menu opens on it.
    menu.close();
  }
}

TEST_F(DMenuTest, KeysSkipInertRowsAndChoosingClosesBeforeTheActionRuns) {
  bool openWhenChosen = true;
  // Item 0 is disabled and item 2 has no action, so two different reasons for skipping a row are
  // covered. Item 3 gets its action below.
  DMenu menu({{.label = QStringLiteral("Applies to the next question only"), .enabled = false},
              {.label = QStringLiteral("Open"), .onSelected = choose("open")},
              {.label = QStringLiteral("No folders yet — it lands at Home.")},
              {.label = QStringLiteral("Delete"), .danger = true}},
             {.width = 240});
  // The action asks the menu whether it is open, so it is added once the menu exists, through a
  // changed copy of the items.
  auto items = menu.items();
  items[3].onSelected = [&] {
    openWhenChosen = menu.isOpen();
    chosen << QStringLiteral("delete");
  };
  menu.setItems(items);
  int closes = 0;
  menu.setOnClose([&] { ++closes; });
  menu.open(anchor);
  DMenuPanel* panel = menu.panel();
  // There is no focus at first, so Down starts at item 0, passes over it and stops at 1. The next
  // one passes over item 2 in the same way.
  test::key(panel, Qt::Key_Down);
  EXPECT_EQ(panel->focusIndex(), 1);
  test::key(panel, Qt::Key_Down);
  EXPECT_EQ(panel->focusIndex(), 3);
  test::key(panel, Qt::Key_Down);  // no wrap at the end
  EXPECT_EQ(panel->focusIndex(), 3);
  test::key(panel, Qt::Key_Return);
  EXPECT_EQ(chosen, QStringList{QStringLiteral("delete")});
  // The flag starts as true and the action overwrites it, so false shows that the panel was
  // already gone when the action ran.
  EXPECT_FALSE(openWhenChosen);
  // Choosing a row must report one close, not one for the choice and another for the route.
  EXPECT_EQ(closes, 1);
}

TEST_F(DMenuTest, InertAndDisabledRowsCannotBeChosenButCurrentKeepsItsFill) {
  // This row has an action and is current, so being disabled is the one thing that stops it from
  // being chosen.
  DMenu menu({{.label = QStringLiteral("Sort by year"),
               .onSelected = choose("year"),
               .current = true,
               .enabled = false},
              {.label = QStringLiteral("Sort by title"), .onSelected = choose("title")}},
             {.width = 220});
  menu.open(anchor);
  DMenuPanel* panel = menu.panel();
  const QPoint first = panel->rowRect(0).center().toPoint();
  test::hover(panel, first);
  test::click(panel, first);
  EXPECT_TRUE(chosen.isEmpty());
  // A click on a disabled row must neither choose nor close.
  EXPECT_TRUE(menu.isOpen());
  const QImage image = test::render(panel);
  // The row runs from 5 to 215, so its centre is at 110 and the sample at 190, clear of the label
  // and inside the fill.
  EXPECT_TRUE(test::near(image.pixelColor(first.x() + 80, first.y()), tokens().fill));
  test::hover(panel, panel->rowRect(1).center().toPoint());
  EXPECT_EQ(panel->focusIndex(), 1);
  test::click(panel, panel->rowRect(1).center().toPoint());
  EXPECT_EQ(chosen, QStringList{QStringLiteral("title")});
}

TEST_F(DMenuTest, CheckMarksShowOnlyInCheckableMenus) {
  // Renders the same item in both kinds of menu and looks for the check's colour in the left 40
  // pixels, where the mark starts at 5 + 12 = 17. The item also has an icon, which takes the place
  // of the check in the plain menu and uses another colour.
  const auto accentIn = [&](bool checkable) {
    DMenu menu({{.label = QStringLiteral("Keep offline"),
                 .icon = icons::cloudOff,
                 .onSelected = [] {},
                 .checked = true}},
               {.width = 220, .checkable = checkable});
    menu.open(anchor);
    const QImage image = test::render(menu.panel());
    const bool found = test::containsColour(image.copy(0, 0, 40, image.height()), tokens().accentHover, 6);
    menu.close();
    return found;
  };
  EXPECT_TRUE(accentIn(true));
  EXPECT_FALSE(accentIn(false));
}

// A described row grows to hold its words under the label and tells
// assistive technology what they say; an action below the choices of a
// checkable menu shows its icon where a choice shows its check.
TEST_F(DMenuTest, DescribedRowsHoldTheirWordsAndActionsKeepTheirIcons) {
  // The items are a checked choice with a description, a plain choice, a rule, and an action that
  // takes no check. The rule has index 2, so the action is item 3.
  DMenu menu(
      {{.label = QStringLiteral("Viewer"),
        .description = QStringLiteral("Read papers, summaries and drafts. Download and export anything."),
        .onSelected = choose("viewer"),
        .checked = true},
       {.label = QStringLiteral("Editor"), .onSelected = choose("editor")},
       DMenuItem::rule(),
       {.label = QStringLiteral("Remove from project"),
        .icon = icons::x,
        .onSelected = choose("remove"),
        .danger = true,
        .checkable = false}},
      {.width = 300, .checkable = true});
  menu.open(anchor);
  DMenuPanel* panel = menu.panel();
  const QRectF described = panel->rowRect(0);
  const QRectF plain = panel->rowRect(1);
  // A plain row is 32 high, so the described one has to pass 44.
  EXPECT_GT(described.height(), plain.height() + 12) << "the description has a line of its own";
  EXPECT_GE(plain.top(), described.bottom()) << "rows do not overlap";
  const QImage image = test::render(panel);
  // The lower half of the row, from where the text starts at 12 + 14 + 10 = 36 to 12 before its
  // right edge. The label is in another colour, so finding this one means that the description was
  // painted.
  const QRect words = QRectF(described.left() + 36, described.center().y(), described.width() - 48,
                             described.bottom() - described.center().y())
                          .toAlignedRect();
  EXPECT_TRUE(test::containsColour(image.copy(words), tokens().inkTertiary, 24))
      << "the description is drawn";
  const QRectF action = panel->rowRect(3);
  // The icon is drawn from 12 to 27 within the row, inside this strip from 8 to 32.
  const QRect mark = QRectF(action.left() + 8, action.top(), 24, action.height()).toAlignedRect();
  EXPECT_TRUE(test::containsColour(image.copy(mark), tokens().danger, 24)) << "the action's icon is drawn";

  // Searches by name because accessible indices leave out rules: the last action is item 3 in the
  // menu but 2 here.
  const auto indexOf = [&](const QString& name) {
    for (int i = 0; i < panel->accessibleItemCount(); ++i)
      if (panel->accessibleItem(i).name == name) return i;
    return -1;
  };
  const AccessibleItem viewer = panel->accessibleItem(indexOf(QStringLiteral("Viewer")));
  EXPECT_EQ(viewer.description,
            QStringLiteral("Read papers, summaries and drafts. Download and export anything."));
  EXPECT_TRUE(viewer.state.checkable && viewer.state.checked);
  // The menu is checkable, but this item opts out, so assistive technology must not announce a
  // state for it.
  EXPECT_FALSE(panel->accessibleItem(indexOf(QStringLiteral("Remove from project"))).state.checkable);
  // The centre of a described row lies below its label, so this also shows that the whole height
  // takes clicks.
  test::click(panel, described.center().toPoint());
  EXPECT_EQ(chosen, QStringList{QStringLiteral("viewer")});
}

TEST_F(DMenuTest, EscapeAndAClickOutsideClose) {
  DMenu menu({{.label = QStringLiteral("Open"), .onSelected = choose("open")}});
  int opens = 0, closes = 0;
  menu.setOnOpen([&] { ++opens; });
  menu.setOnClose([&] { ++closes; });
  menu.open(anchor);
  test::key(menu.panel(), Qt::Key_Escape);
  EXPECT_FALSE(menu.isOpen());
  // Opening through toggle after Escape also shows that the menu object can be used again once
  // closed.
  menu.toggle(anchor);
  ASSERT_TRUE(menu.isOpen());
  // A point well away from the small panel near the anchor, so the click reaches the route and not
  // a row.
  test::click(topRoute(), QPoint(700, 500));
  EXPECT_FALSE(menu.isOpen());
  EXPECT_EQ(opens, 2);
  // Both ways of closing must reach the close handler, once each.
  EXPECT_EQ(closes, 2);
  EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(DMenuTest, HeightLimitHasAFloorOf480AndThePanelStaysInTheWindow) {
  // 400 - 24 would be 376, so the floor applies. For 900 the subtraction decides.
  EXPECT_EQ(DMenu::maxHeight(400), 480);
  EXPECT_EQ(DMenu::maxHeight(900), 876);
  // Thirty rows of 32 and the frame of 10 need 970, more than the floor of 480 and the window's
  // 400, so the window's own height sets the limit.
  QList<DMenuItem> many;
  for (int i = 0; i < 30; ++i)
    many.append({.label = QStringLiteral("Folder %1").arg(i), .onSelected = [] {}});
  window->resize(600, 400);
  // Near the bottom right corner the menu fits neither to the right, below nor above, so each
  // fallback of the placement is used.
  anchor->move(560, 300);
  DMenu menu(many, {.width = 200});
  menu.open(anchor);
  const QRect panel = menu.panel()->geometry();
  // A QRect's right and bottom are the last pixels inside, so 599 and 399 are the limits in a
  // window of 600 by 400.
  EXPECT_LE(panel.right(), 599);
  EXPECT_GE(panel.top(), 0);
  EXPECT_LE(panel.bottom(), 399);
}

TEST_F(DMenuTest, TitleAndCaptionHeadTheRows) {
  DMenu menu({{.label = QStringLiteral("Methods"), .onSelected = [] {}}},
             {.caption = QStringLiteral("Add to folder"),
              .title = QStringLiteral("Attention is all you need"),
              .width = 260});
  menu.open(anchor);
  // The title has 260 - 10 - 24 = 226 to run in and is expected to take one line. The sum below
  // then comes to 58.4, and a title that wrapped would add another 17.4.
  const double rowTop = menu.panel()->rowRect(0).top();
  // 5 of frame, 6 + one title line of 17.4 + 4 + 12 + 8, the 1-pixel rule, 5 of margin.
  EXPECT_NEAR(rowTop, 5 + 6 + 12 * 1.45 + 4 + 12 + 8 + 1 + 5, 0.01);
}

}  // namespace
}  // namespace quorvel
