/*
 * Drives the navigation widgets through simulated keys, clicks, wheel turns and accessible
 * presses, and checks what they report, where they draw and what assistive tools see. The widgets
 * are controlled, so a choice reaches the test as a value appended to `reported`, and the
 * selection moves once the test hands that value back through setValue. A test builds its widget,
 * puts it on a Stage, sends input and then reads the result. Row and tab boxes are in the
 * coordinates of the inner list or strip, so they are mapped or shifted before being compared with
 * the outer widget.
 */
#include "desktop/widgets/d_navigation.h"

#include <QLabel>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"

namespace quorvel {
namespace {

using test::Stage;

// The callback only records. Without a setValue call the selected row stays where the constructor
// put it, so two key presses in a row both start from the same row.
class SideNavTest : public test::KitTest {
 protected:
  QStringList reported;
  SideNav<QString>* nav(const QString& value) {
    return new SideNav<QString>(QStringLiteral("Settings"), QStringLiteral("This account only."),
                                {{QStringLiteral("profile"), QStringLiteral("Profile"), icons::user},
                                 {QStringLiteral("security"), QStringLiteral("Security"), icons::lock},
                                 {QStringLiteral("appearance"), QStringLiteral("Appearance"), icons::sun}},
                                value, [this](const QString& v) { reported << v; });
  }
};

// With no match the selected index is -1 and steps count from there over three rows: Down gives -1
// + 1 = 0, profile, and Up gives -1 - 1 + 3 = 1, security. The second press starts from -1 again
// because the first choice was not handed back. Starting from row 0 instead would make Up report
// appearance.
TEST_F(SideNavTest, WithoutAMatchNoRowIsATabStopAndArrowsStartFromMinusOne) {
  auto* n = nav(QStringLiteral("nothing"));
  Stage stage(n);
  // ClickFocus leaves the list out of the Tab order. A matching value makes it StrongFocus, as the
  // next test checks.
  EXPECT_EQ(n->list()->focusPolicy(), Qt::ClickFocus);
  test::keyboardFocus(n->list());
  test::key(n->list(), Qt::Key_Down);
  test::key(n->list(), Qt::Key_Up);
  EXPECT_EQ(reported, (QStringList{QStringLiteral("profile"), QStringLiteral("security")}));
}

TEST_F(SideNavTest, UpWrapsAndEndReportsNothingWhenAlreadyThere) {
  auto* n = nav(QStringLiteral("profile"));
  Stage stage(n);
  EXPECT_EQ(n->list()->focusPolicy(), Qt::StrongFocus);
  test::keyboardFocus(n->list());
  test::key(n->list(), Qt::Key_Up);
  EXPECT_EQ(reported, QStringList{QStringLiteral("appearance")});
  // Hands the reported choice back, as a real caller would. End then targets the row that is
  // already current, so the count of reports stays at 1 while the focus index is still 2.
  n->setValue(QStringLiteral("appearance"));
  test::key(n->list(), Qt::Key_End);
  EXPECT_EQ(reported.size(), 1);
  EXPECT_EQ(n->focusIndex(), 2);
  test::key(n->list(), Qt::Key_Home);
  EXPECT_EQ(reported.last(), QStringLiteral("profile"));
}

TEST_F(SideNavTest, ClickSelectsAndTheSelectedRowIsFilled) {
  auto* n = nav(QStringLiteral("security"));
  Stage stage(n);
  // Row fills are colour tweens, so a pixel read before they come to rest could be a blend.
  settle();
  // rowRect is in list coordinates while the stage is sampled in the nav's own. The point lies 4
  // pixels in from the row's left edge, to hit the fill and not the icon or label.
  const QPoint second = n->list()->mapTo(n, n->rowRect(1).topLeft().toPoint() + QPoint(4, 18));
  EXPECT_TRUE(test::near(stage.at(second), tokens().fillStrong));
  test::click(n->list(), n->rowRect(2).center().toPoint());
  EXPECT_EQ(reported, QStringList{QStringLiteral("appearance")});
  EXPECT_EQ(n->width(), 212);
}

TEST_F(SideNavTest, TheSelectedRowTakesANewThemesFillAtOnce) {
  // Starts from a known theme so that the later switch to dark is a real change.
  useTheme(Brightness::light);
  auto* n = nav(QStringLiteral("security"));
  Stage stage(n);
  settle();
  useTheme(Brightness::dark);
  // Only pending events run here, with no settle() after the switch, so a row that slowly tweened
  // to the new fill would fail. tokens() is read after the switch and gives the dark colour.
  QCoreApplication::processEvents();
  const QPoint second = n->list()->mapTo(n, n->rowRect(1).topLeft().toPoint() + QPoint(4, 18));
  EXPECT_TRUE(test::near(stage.at(second), tokens().fillStrong)) << "without the pointer passing over it";
}

TEST_F(SideNavTest, EachRowIsAnAccessibleItemThatFollowsKeyboardFocus) {
  auto* n = nav(QStringLiteral("profile"));
  Stage stage(n);
  test::keyboardFocus(n->list());
  EXPECT_EQ(test::accessibleParts(n->list()),
            (QStringList{QStringLiteral("Profile [selected] [focused]"), QStringLiteral("Security"),
                         QStringLiteral("Appearance")}));
  // An accessible press reports the choice and moves focus to that row. The value is still
  // profile, so the row reads as focused but not selected.
  test::pressAccessiblePart(n->list(), 2);
  EXPECT_EQ(reported, QStringList{QStringLiteral("appearance")});
  EXPECT_EQ(test::accessibleParts(n->list()).at(2), QStringLiteral("Appearance [focused]"));
}

class UnderlineTabsTest : public test::KitTest {
 protected:
  QStringList reported;
  UnderlineTabs<QString>* bar(const QString& value) {
    // The empty braces skip icon, count and badge to reach `enabled`, which is false for B. C gets
    // a count of 4 and no badge, so its pill text is "4".
    return new UnderlineTabs<QString>({{QStringLiteral("A"), QStringLiteral("Summary")},
                                       {QStringLiteral("B"), QStringLiteral("Original"), {}, {}, {}, false},
                                       {QStringLiteral("C"), QStringLiteral("Notes"), {}, 4}},
                                      value, [this](const QString& v) { reported << v; });
  }
};

TEST_F(UnderlineTabsTest, ArrowsHomeAndEndSkipTheDisabledTab) {
  auto* tabs = bar(QStringLiteral("A"));
  Stage stage(tabs, QSize(400, 40));
  test::keyboardFocus(tabs->strip());
  // From index 0 the next tab is the disabled 1, so the step carries on to 2, C.
  test::key(tabs->strip(), Qt::Key_Right);
  EXPECT_EQ(reported, QStringList{QStringLiteral("C")});
  tabs->setValue(QStringLiteral("C"));
  // C is the last tab, so Right wraps round to index 0.
  test::key(tabs->strip(), Qt::Key_Right);
  EXPECT_EQ(reported.last(), QStringLiteral("A"));
  test::key(tabs->strip(), Qt::Key_Home);
  EXPECT_EQ(reported.last(), QStringLiteral("A"));
  tabs->setValue(QStringLiteral("A"));
  test::key(tabs->strip(), Qt::Key_End);
  EXPECT_EQ(reported.last(), QStringLiteral("C"));
  EXPECT_FALSE(reported.contains(QStringLiteral("B")));
  EXPECT_NE(tabs->focusIndex(), 1);
}

TEST_F(UnderlineTabsTest, EachTabIsAnAccessibleTabAndDisabledOnesCannotBePressed) {
  auto* tabs = bar(QStringLiteral("A"));
  Stage stage(tabs, QSize(400, 40));
  // The shown window gives the strip, its first stop, the focus; this is about the tabs' own states.
  tabs->strip()->clearFocus();
  // The pill text is part of a tab's accessible name, hence "Notes, 4".
  EXPECT_EQ(test::accessibleParts(tabs->strip()),
            (QStringList{QStringLiteral("Summary [selected]"), QStringLiteral("Original [disabled]"),
                         QStringLiteral("Notes, 4")}));
  test::pressAccessiblePart(tabs->strip(), 1);
  EXPECT_TRUE(reported.isEmpty());
  test::pressAccessiblePart(tabs->strip(), 2);
  EXPECT_EQ(reported, QStringList{QStringLiteral("C")});
}

// The current value matches a tab that can't be used, so steps do not count from its index: Right
// from index 1 would give C. Both keys go to the first enabled tab instead, and the value stays B
// between them because nothing sets it.
TEST_F(UnderlineTabsTest, DisabledCurrentValueStepsToTheFirstEnabledTabBothWays) {
  auto* tabs = bar(QStringLiteral("B"));
  Stage stage(tabs, QSize(400, 40));
  EXPECT_EQ(tabs->strip()->focusPolicy(), Qt::ClickFocus);
  test::keyboardFocus(tabs->strip());
  test::key(tabs->strip(), Qt::Key_Right);
  test::key(tabs->strip(), Qt::Key_Left);
  EXPECT_EQ(reported, (QStringList{QStringLiteral("A"), QStringLiteral("A")}));
}

TEST_F(UnderlineTabsTest, DisabledTabIgnoresClicksAndShowsTheForbiddenCursor) {
  auto* tabs = bar(QStringLiteral("A"));
  Stage stage(tabs, QSize(400, 40));
  const QPoint disabled = tabs->tabRect(1).center().toPoint();
  // The cursor depends on the tab under the pointer, so the hover has to come before the shape is
  // read.
  test::hover(tabs->strip(), disabled);
  EXPECT_EQ(tabs->strip()->cursor().shape(), Qt::ForbiddenCursor);
  test::click(tabs->strip(), disabled);
  EXPECT_TRUE(reported.isEmpty());
  test::click(tabs->strip(), tabs->tabRect(2).center().toPoint());
  EXPECT_EQ(reported, QStringList{QStringLiteral("C")});
}

TEST_F(UnderlineTabsTest, BadgeWinsOverTheCountAndTheSelectedTabIsUnderlined) {
  // The first tab has both a count of 12 and a badge, the second only a count, so the two cover
  // both sources of the pill text.
  auto* tabs = new UnderlineTabs<int>({{1, QStringLiteral("References"), {}, 12, QStringLiteral("NEW")},
                                       {2, QStringLiteral("Citations"), {}, 3}},
                                      1, [](int) {});
  Stage stage(tabs, QSize(400, 40));
  EXPECT_EQ(tabs->pillText(0), QStringLiteral("NEW"));
  EXPECT_EQ(tabs->pillText(1), QStringLiteral("3"));
  const QRectF first = tabs->tabRect(0);
  // One pixel above the tab's bottom edge, at its centre, is where the underline of a selected tab
  // shows. The same spot on the other tab must not have the accent colour.
  EXPECT_TRUE(
      test::near(stage.at(QPoint(int(first.center().x()), int(first.bottom()) - 1)), tokens().accent));
  const QRectF second = tabs->tabRect(1);
  EXPECT_FALSE(
      test::near(stage.at(QPoint(int(second.center().x()), int(second.bottom()) - 1)), tokens().accent));
}

// Nine tabs, indices 0 to 8, are too wide for a 340-pixel bar. The last one is disabled, so the
// furthest tab that can be chosen is 7, Citations.
class UnderlineTabsOverflowTest : public test::KitTest {
 protected:
  QStringList reported;
  UnderlineTabs<QString>* bar() {
    QList<UnderlineTab<QString>> tabs;
    // Each value is its label in lower case, which lets a test turn a menu label into the value it
    // should report.
    for (const char* label : {"Summary", "Notes", "Metadata", "Original", "Files", "Exhibits", "References",
                              "Citations", "Poster"})
      tabs.append({QString::fromLatin1(label).toLower(), QString::fromLatin1(label)});
    tabs[7].badge = QStringLiteral("1.2k");
    tabs[8].enabled = false;
    return new UnderlineTabs<QString>(tabs, QStringLiteral("summary"),
                                      [this](const QString& v) { reported << v; });
  }
  // Lists the menu's labels in item order, with "-" after a disabled one. An index into this list
  // is therefore also an index into the menu's items.
  static QStringList labels(const DMenu& menu) {
    QStringList out;
    for (const auto& item : menu.items())
      out << item.label + (item.enabled ? QString() : QStringLiteral("-"));
    return out;
  }
};

TEST_F(UnderlineTabsOverflowTest, TheMoreButtonAppearsOnlyWhileATabIsCut) {
  auto* tabs = bar();
  Stage stage(tabs, QSize(1000, 40));
  EXPECT_FALSE(tabs->moreButton()->isVisible());
  EXPECT_TRUE(tabs->hiddenTabs().isEmpty());
  stage.window()->resize(360, 60);
  tabs->resize(340, tabs->height());
  // Runs the events the resize has queued before the button's visibility is read.
  QCoreApplication::processEvents();
  ASSERT_TRUE(tabs->moreButton()->isVisible());
  // The button sits inside the bar, after the last whole tab it leaves room for.
  EXPECT_LE(tabs->moreButton()->geometry().right(), tabs->width());
  EXPECT_TRUE(tabs->hiddenTabs().contains(8));
  EXPECT_FALSE(tabs->hiddenTabs().contains(0));
  tabs->resize(1000, tabs->height());
  QCoreApplication::processEvents();
  EXPECT_FALSE(tabs->moreButton()->isVisible());
}

TEST_F(UnderlineTabsOverflowTest, TheMenuListsTheTabsOutOfSightAndAClickChoosesOne) {
  auto* tabs = bar();
  Stage stage(tabs, QSize(340, 40));
  stage.window()->resize(360, 420);
  ASSERT_TRUE(tabs->moreButton()->isVisible());
  test::click(tabs->moreButton());
  ASSERT_TRUE(tabs->moreMenu()->isOpen());
  const QStringList listed = labels(*tabs->moreMenu());
  EXPECT_EQ(listed.last(), QStringLiteral("Poster-"));  // disabled tabs stay disabled in the menu
  ASSERT_TRUE(listed.contains(QStringLiteral("References")));
  EXPECT_FALSE(listed.contains(QStringLiteral("Summary")));
  EXPECT_EQ(tabs->moreMenu()->items().at(listed.indexOf(QStringLiteral("Citations"))).trailing,
            QStringLiteral("1.2k"));
  auto* panel = tabs->moreMenu()->panel();
  test::click(panel, panel->rowRect(int(listed.indexOf(QStringLiteral("References")))).center().toPoint());
  // The fixture doesn't set the new value, so the scroll checked below has to come from the choice
  // itself and not from a changed selection.
  EXPECT_EQ(reported, QStringList{QStringLiteral("references")});
  EXPECT_FALSE(tabs->moreMenu()->isOpen());
  // The chosen tab is scrolled into sight, so the menu no longer lists it.
  EXPECT_FALSE(tabs->hiddenTabs().contains(6));
}

TEST_F(UnderlineTabsOverflowTest, TheMoreButtonOpensItsMenuByKeyboard) {
  auto* tabs = bar();
  Stage stage(tabs, QSize(340, 40));
  stage.window()->resize(360, 420);
  test::keyboardFocus(tabs->moreButton());
  test::key(tabs->moreButton(), Qt::Key_Return);
  ASSERT_TRUE(tabs->moreMenu()->isOpen());
  auto* panel = tabs->moreMenu()->panel();
  const QStringList listed = labels(*tabs->moreMenu());
  // The first Down lands on the first row, so Return chooses the first listed tab and not the
  // second.
  test::key(panel, Qt::Key_Down);
  test::key(panel, Qt::Key_Return);
  ASSERT_FALSE(reported.isEmpty());
  EXPECT_EQ(reported.first(), listed.first().toLower());
}

// Where each tab lies within the part of the bar that shows the strip.
QList<QRectF> shownTabs(const UnderlineTabsBase* tabs) {
  QList<QRectF> boxes;
  // The strip moves left as the bar scrolls, so its x is zero or negative. A tab at 90 in a strip
  // at -90 is shown at 0.
  for (int i = 0; i < tabs->count(); ++i) boxes.append(tabs->tabRect(i).translated(tabs->strip()->x(), 0));
  return boxes;
}

// Checks that no tab straddles the left edge and that tab `current` lies wholly within the
// viewport. The half pixel of slack allows for tab boxes being fractional while widget positions
// are whole pixels. ASSERT_GE leaves only this helper, before a -1 could be used as an index.
void expectWholeFromALeftEdge(const UnderlineTabsBase* tabs, int current) {
  const double room = tabs->strip()->parentWidget()->width();
  const auto boxes = shownTabs(tabs);
  // A tab from -30 to 40 counts as cut, while one from -90 to 0 is merely scrolled away.
  for (int i = 0; i < boxes.size(); ++i)
    EXPECT_FALSE(boxes.at(i).left() < -0.5 && boxes.at(i).right() > 0.5)
        << "tab " << i << " is cut by the left edge at " << boxes.at(i).left();
  ASSERT_GE(current, 0);
  EXPECT_GE(boxes.at(current).left(), -0.5) << "tab " << current;
  EXPECT_LE(boxes.at(current).right(), room + 0.5) << "tab " << current;
}

TEST_F(UnderlineTabsOverflowTest, TheCurrentTabIsAlwaysWholeAndNoTabIsCutAtTheLeft) {
  // `reach` brings the bar into some state and `current` is the tab index that must then be
  // selected and whole.
  struct Case {
    const char* name;
    std::function<void(UnderlineTabs<QString>*)> reach;
    int current;
  };
  // Plays the caller's part by handing the last reported value back. Without it each Right would
  // start from the first tab again and the selection would never move.
  const auto follow = [this](UnderlineTabs<QString>* tabs) {
    if (!reported.isEmpty()) tabs->setValue(reported.last());
  };
  const QList<Case> cases = {
      {"End from the first tab",
       [&](auto* tabs) {
         test::keyboardFocus(tabs->strip());
         test::key(tabs->strip(), Qt::Key_End);
         follow(tabs);
       },
       7},
      {"stepping right one tab at a time",
       [&](auto* tabs) {
         test::keyboardFocus(tabs->strip());
         // Five steps from index 0, each followed by its new value, end at 5. All the tabs passed
         // are enabled.
         for (int i = 0; i < 5; ++i) {
           test::key(tabs->strip(), Qt::Key_Right);
           follow(tabs);
         }
       },
       5},
      {"back to the first tab",
       [&](auto* tabs) {
         test::keyboardFocus(tabs->strip());
         test::key(tabs->strip(), Qt::Key_End);
         follow(tabs);
         test::key(tabs->strip(), Qt::Key_Home);
         follow(tabs);
       },
       0},
      {"a tab chosen by an assistive tool",
       [&](auto* tabs) {
         test::pressAccessiblePart(tabs->strip(), 6);
         follow(tabs);
       },
       6},
      {"the caller's value, with no input", [](auto* tabs) { tabs->setValue(QStringLiteral("citations")); },
       7},
      {"first laid out narrow, then given room",
       [](auto* tabs) {
         tabs->setValue(QStringLiteral("metadata"));
         // An offset chosen for the 60-pixel bar must not outlive it. Back at 340 pixels the strip
         // has to return to x = 0, although tab 2 would also be whole further left.
         tabs->resize(60, tabs->height());
         QCoreApplication::processEvents();
         tabs->resize(340, tabs->height());
         QCoreApplication::processEvents();
         // Summary and Notes fit beside it, so nothing is scrolled away.
         EXPECT_EQ(tabs->strip()->x(), 0);
       },
       2},
      {"narrowing the bar with a late tab chosen",
       [](auto* tabs) {
         // The value is set before the bar narrows, so the resize alone has to bring tab 7 back
         // into sight.
         tabs->setValue(QStringLiteral("citations"));
         tabs->resize(260, tabs->height());
         QCoreApplication::processEvents();
       },
       7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // follow() reads the last report, so one left from an earlier case would set the wrong value
    // here.
    reported.clear();
    auto* tabs = bar();
    Stage stage(tabs, QSize(340, 40));
    stage.window()->resize(360, 60);
    QCoreApplication::processEvents();
    c.reach(tabs);
    QCoreApplication::processEvents();
    // A mismatch ends the whole test, since the checks below make sense only for the expected tab.
    ASSERT_EQ(tabs->selectedIndex(), c.current);
    expectWholeFromALeftEdge(tabs, c.current);
    EXPECT_FALSE(tabs->hiddenTabs().contains(c.current));
  }
}

TEST_F(UnderlineTabsOverflowTest, AWheelTurnScrollsByOneWholeTabAndStopsAtTheLastTab) {
  auto* tabs = bar();
  Stage stage(tabs, QSize(340, 40));
  stage.window()->resize(360, 60);
  QCoreApplication::processEvents();
  QWidget* view = tabs->strip()->parentWidget();
  const auto turn = [view](int delta) {
    // The event goes to the viewport, the strip's parent, with its turn in the angle delta: 120 is
    // one wheel notch, and a negative value scrolls towards later tabs.
    QWheelEvent wheel(QPointF(20, 10), view->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    QCoreApplication::processEvents();
  };
  turn(-120);
  EXPECT_NEAR(shownTabs(tabs).at(1).left(), 0, 0.5);
  turn(-60);  // half a notch waits for the other half
  EXPECT_NEAR(shownTabs(tabs).at(1).left(), 0, 0.5);
  turn(-60);
  EXPECT_NEAR(shownTabs(tabs).at(2).left(), 0, 0.5);
  // Twelve more notches would ask for tab 2 + 12 = 14 of a nine-tab bar, so the scroll must stop
  // at its limit.
  for (int i = 0; i < 12; ++i) turn(-120);
  // Past the end the bar shows the last tabs whole, from some tab's left edge.
  const auto boxes = shownTabs(tabs);
  EXPECT_LE(boxes.last().right(), view->width() + 0.5);
  EXPECT_TRUE(
      std::any_of(boxes.begin(), boxes.end(), [](const QRectF& b) { return std::abs(b.left()) < 0.5; }));
  // Turns past the end must not be stored up: counted from 14, twelve notches back would stop at
  // tab 2 instead of tab 0.
  for (int i = 0; i < 12; ++i) turn(120);
  EXPECT_NEAR(shownTabs(tabs).at(0).left(), 0, 0.5);
}

class CardsTest : public test::KitTest {};

TEST_F(CardsTest, CountPillShowsTheTextOverTheCount) {
  EXPECT_EQ(CountPill(QStringLiteral("12+"), 12).shown(), QStringLiteral("12+"));
  EXPECT_EQ(CountPill(std::nullopt, 7).shown(), QStringLiteral("7"));
}

// The fixed height keeps the card's layout from stretching the row, so row edges can be used to
// find the card's lines.
QWidget* rowOf(int height) {
  auto* row = new QWidget;
  row->setFixedHeight(height);
  return row;
}

// Lines go between neighbours only: three rows give 2, and two rows with a footer give 1 + 1 = 2.
TEST_F(CardsTest, SectionCardSeparatesRowsAndTheFooterOnly) {
  DSectionCard three(QStringLiteral("Notifications"), {rowOf(40), rowOf(40), rowOf(40)});
  EXPECT_EQ(three.separatorCount(), 2);
  DSectionCard withFooter(QStringLiteral("Notifications"), {rowOf(40), rowOf(40)}, nullptr, rowOf(30));
  EXPECT_EQ(withFooter.separatorCount(), 2);
  auto* last = rowOf(40);
  auto* card = new DSectionCard(QStringLiteral("Security"), {rowOf(40), last});
  // The stage takes the card's own hint as its height, so no spare space opens between the last
  // row and the border.
  Stage stage(card, QSize(300, card->sizeHint().height()));
  // No line under the last row: the card's border follows right after it.
  const int below = last->mapTo(card, QPoint(0, last->height())).y();
  EXPECT_TRUE(test::near(stage.at(150, below), tokens().border));
  EXPECT_TRUE(test::near(stage.at(150, below - 1), tokens().surface));
}

TEST_F(CardsTest, SectionDividerRulesTheRestOfTheLine) {
  auto* divider = new SectionDivider(QStringLiteral("Library shape"));
  Stage stage(divider, QSize(400, divider->sizeHint().height()));
  // x = 390 of 400 is far to the right of the label, so only a rule that runs on to the end of the
  // line gives this colour.
  EXPECT_TRUE(test::near(stage.at(390, divider->height() / 2), tokens().fillStrong));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(divider)->role(), QAccessible::Heading);
}

}  // namespace
}  // namespace quorvel
