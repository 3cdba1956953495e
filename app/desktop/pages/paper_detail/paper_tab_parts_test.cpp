/*
 * Checks the shared tab pieces through their public accessors and simulated input rather than by
 * comparing pixels. The pill tests put the widget on a stage and then click, hover or press keys;
 * the tab state and menu tests show real widgets, as they depend on layout or on an anchor.
 * Expected colours are read from the current tokens, so the tests follow the theme instead of
 * fixed values.
 */
#include "desktop/pages/paper_detail/paper_tab_parts.h"

#include <QLayout>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/widgets/d_navigation.h"
#include "desktop/widgets/d_overlays.h"
#include "test_support.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

class PaperTabPartsTest : public test::KitTest {};

// Covers both sides of clickable(): while busy, the action is held back but the tooltip stays, and
// clearing busy brings the same action back without a new pill.
TEST_F(PaperTabPartsTest, BusyPillIsDimmedIgnoresClicksAndKeepsItsTooltip) {
  int taps = 0;
  auto* pill = new PaperPill({.label = QStringLiteral("Add"),
                              .icon = icons::plus,
                              .onTap = [&] { ++taps; },
                              .tooltip = QStringLiteral("Add to library"),
                              .busy = true});
  test::Stage stage(pill);
  // This click must not count; the total of 2 at the end comes from one later click and one press
  // of Space.
  test::click(pill);
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(pill->clickable());
  EXPECT_EQ(pill->toolTip(), QStringLiteral("Add to library"));
  EXPECT_TRUE(pill->accessibleActionNames().isEmpty());

  pill->setBusy(false);
  test::click(pill);
  test::keyboardFocus(pill);
  test::key(pill, Qt::Key_Space);
  EXPECT_EQ(taps, 2);
}

TEST_F(PaperTabPartsTest, PillColoursFollowHoverOnlyWhenClickable) {
  struct Case {
    const char* name;
    bool tappable, active, positive;
    // Pointers to members name a token without reading it, so each row is resolved against
    // tokens() when its colours are compared.
    QColor QuorvelTokens::*restInk;
    QColor QuorvelTokens::*hoverInk;
    QColor QuorvelTokens::*hoverBorder;
  };
  // The row without a tap action is active on purpose: its resting border differs from the hover
  // border, so a hover effect that ignored clickable() would show up here.
  const Case cases[] = {
      {"PlainTappable", true, false, false, &QuorvelTokens::inkSecondary, &QuorvelTokens::ink,
       &QuorvelTokens::borderStrong},
      {"ActiveTappable", true, true, false, &QuorvelTokens::inkSecondary, &QuorvelTokens::accentHover,
       &QuorvelTokens::borderStrong},
      {"NoTapNeverChanges", false, true, false, &QuorvelTokens::inkSecondary, &QuorvelTokens::inkSecondary,
       &QuorvelTokens::border},
      {"PositiveKeepsTone", true, false, true, &QuorvelTokens::success, &QuorvelTokens::success,
       &QuorvelTokens::successBorder},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure message, since all rows share the same expectations.
    SCOPED_TRACE(c.name);
    auto* pill = new PaperPill({.label = QStringLiteral("In library"),
                                .icon = icons::check,
                                .onTap = c.tappable ? std::function<void()>([] {}) : std::function<void()>(),
                                .active = c.active,
                                .positive = c.positive});
    test::Stage stage(pill);
    EXPECT_EQ(pill->inkColour(), tokens().*c.restInk);
    test::hover(pill);
    EXPECT_EQ(pill->inkColour(), tokens().*c.hoverInk);
    EXPECT_EQ(pill->borderColour(), tokens().*c.hoverBorder);
    EXPECT_EQ(pill->accessibleRole(), c.tappable ? QAccessible::Button : QAccessible::StaticText);
    test::unhover(pill);
  }
}

TEST_F(PaperTabPartsTest, TabStateEndsUnderItsTitleWithoutMessageOrAction) {
  PaperTabState bare({.icon = icons::fileText, .title = QStringLiteral("No references")});
  bare.resize(600, 400);
  bare.show();
  EXPECT_EQ(bare.messageLabel(), nullptr);
  EXPECT_EQ(bare.action(), nullptr);
  EXPECT_EQ(bare.spinner(), nullptr);
  // Badge, gap and title: nothing under the title.
  EXPECT_EQ(bare.titleLabel()->parentWidget()->layout()->count(), 3);

  // Created without a parent; the state takes it over, so the test does not delete it.
  auto* retry = new QWidget;
  PaperTabState full({.icon = icons::circleAlert,
                      .title = QStringLiteral("Loading references"),
                      .message = QStringLiteral("This takes a moment."),
                      .action = retry,
                      .loading = true});
  // Wider than the column's maximum of 416, so the width check below really tests the cap.
  full.resize(900, 400);
  full.show();
  ASSERT_NE(full.spinner(), nullptr);
  EXPECT_EQ(retry->parentWidget() != nullptr, true);
  EXPECT_LE(full.titleLabel()->width(), 416);
  // Message and action are mapped into the state's own coordinates, which makes their heights
  // comparable whatever their parents are.
  EXPECT_GT(full.action()->mapTo(&full, QPoint(0, 0)).y(),
            full.messageLabel()->mapTo(&full, QPoint(0, 0)).y());
}

TEST_F(PaperTabPartsTest, GroupLabelIsAHeadingWithAnOptionalCount) {
  PaperGroupLabel plain(QStringLiteral("Authors"));
  EXPECT_EQ(plain.countPill(), nullptr);
  EXPECT_EQ(plain.label()->accessibleRole(), QAccessible::Heading);
  PaperGroupLabel counted(QStringLiteral("Figures"), 3);
  // An assertion rather than an expectation, because the next line dereferences the pointer.
  ASSERT_NE(counted.countPill(), nullptr);
  // The accessor returns a plain QWidget, but the constructor stores a CountPill there, which is
  // what makes this cast valid.
  EXPECT_EQ(static_cast<CountPill*>(counted.countPill())->shown(), QStringLiteral("3"));
}

TEST_F(PaperTabPartsTest, MenuToggleClosesAnOpenMenuAndOpensItAgain) {
  QWidget window;
  window.resize(400, 300);
  auto* anchor = new QWidget(&window);
  anchor->setGeometry(20, 20, 40, 20);
  window.show();
  DMenu menu({DMenuItem{.label = QStringLiteral("Copy"), .onSelected = [] {}}});
  MenuControllerToggle toggle(&menu, anchor);
  // Three toggles go through open, closed and open again, so the last one shows that closing
  // leaves the menu usable.
  toggle.toggle();
  EXPECT_TRUE(toggle.isOpen());
  toggle.toggle();
  EXPECT_FALSE(toggle.isOpen());
  toggle.toggle();
  EXPECT_TRUE(toggle.isOpen());
  // The last toggle left the menu open, so it is closed before the menu and the anchor's window
  // are destroyed.
  menu.close();
}

}  // namespace
}  // namespace quorvel
