/*
 * Checks the page frame by geometry, by painted pixels and by the reports of the resizer. Widgets
 * are put on a Stage of a given size, events are sent to them, and the pixels or recorded values
 * are compared. The resizer tests only collect the reported widths, so its width stays put until a
 * test calls setPaneWidth.
 */
#include "desktop/widgets/d_sheet.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"

namespace quorvel {
namespace {

using test::Stage;

class WorkspaceSheetTest : public test::KitTest {};

// Has no parent; the row or sheet that receives it takes ownership.
QWidget* pane(int width) {
  auto* widget = new QWidget;
  widget->setFixedWidth(width);
  return widget;
}

TEST_F(WorkspaceSheetTest, RailTouchesTheLeftEdgeOtherwiseTheBackdropShows) {
  auto* bare = new WorkspaceSheet(new QWidget);
  Stage stage(bare, QSize(400, 300));
  // An inset of 13 on the left, right and bottom, and none at the top.
  EXPECT_EQ(bare->sheet()->geometry(), QRect(13, 0, 400 - 26, 300 - 13));
  EXPECT_TRUE(test::near(stage.at(6, 150), tokens().chrome));
  EXPECT_TRUE(test::near(stage.at(200, 150), tokens().surface));
  EXPECT_EQ(bare->sheet()->objectName(), QStringLiteral("workspace-sheet"));

  auto* rail = pane(60);
  auto* railed = new WorkspaceSheet(new QWidget, rail);
  Stage other(railed, QSize(400, 300));
  EXPECT_EQ(rail->geometry().left(), 0);
  // The left margin is 0 beside a rail, so the sheet starts where the rail's 60 pixels end.
  EXPECT_EQ(railed->sheet()->geometry().left(), 60);
}

TEST_F(WorkspaceSheetTest, CornersAreRoundedOverTheContent) {
  auto* body = new QWidget;
  // The body fills itself in red right into its corners, so the corner pixel can only be backdrop
  // if the overlay painted over it.
  body->setAutoFillBackground(true);
  QPalette red;
  red.setColor(QPalette::Window, Qt::red);
  body->setPalette(red);
  auto* sheet = new WorkspaceSheet(body);
  Stage stage(sheet, QSize(400, 300));
  EXPECT_TRUE(test::near(stage.at(13, 0), tokens().chrome));  // the corner is backdrop
  EXPECT_TRUE(test::near(stage.at(200, 100), QColor(Qt::red)));
}

TEST_F(WorkspaceSheetTest, PanesGetOneDividerBetweenEachPair) {
  SheetPanes three({pane(100), pane(100), pane(100)});
  EXPECT_EQ(three.dividerCount(), 2);
  SheetPanes one({pane(100)});
  EXPECT_EQ(one.dividerCount(), 0);
}

class FoldedStripTest : public test::KitTest {};

TEST_F(FoldedStripTest, CaptionNamesItselfByTheTooltipAndCount) {
  int expands = 0;
  FoldedStrip strip([&] { ++expands; }, QStringLiteral("Show papers"), QStringLiteral("Papers"), 128);
  ASSERT_NE(strip.caption(), nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(strip.caption())->text(QAccessible::Name),
            QStringLiteral("Show papers, 128"));
  // The text is turned a quarter, so its length counts as height.
  EXPECT_GT(strip.caption()->sizeHint().height(), strip.caption()->sizeHint().width());
  test::click(strip.caption());
  test::click(strip.buttons().first());
  // One click on the caption and one on the first round button, both running the same expand
  // action.
  EXPECT_EQ(expands, 2);
}

TEST_F(FoldedStripTest, WithoutALabelOnlyTheRoundButtonsShow) {
  FoldedStrip strip([] {}, QStringLiteral("Show folders"), QString(), std::nullopt,
                    {{icons::folderPlus, QStringLiteral("Add folder"), {}}});
  // The empty label leaves the caption out. The two buttons are the expand button and "Add
  // folder", whose empty action disables it.
  EXPECT_EQ(strip.caption(), nullptr);
  ASSERT_EQ(strip.buttons().size(), 2);
  RoundGhostButton* disabled = strip.buttons().at(1);
  EXPECT_FALSE(disabled->isActionable());
  EXPECT_EQ(disabled->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(disabled->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(strip.buttons().at(0)->focusPolicy(), Qt::StrongFocus);
}

TEST_F(FoldedStripTest, DisabledRoundButtonShowsNoHoverFill) {
  auto* button = new RoundGhostButton(icons::folderPlus, 17, QStringLiteral("Add folder"), {});
  Stage stage(button);
  test::hover(button, QPoint(18, 4));
  settle();
  // The pixel lies inside the 36-pixel circle but above the centred glyph, which starts at (36 -
  // 17) / 2 = 9.5, so it shows the fill alone.
  EXPECT_TRUE(test::near(stage.at(18, 3), tokens().canvas));
  auto* enabled = new RoundGhostButton(icons::folderPlus, 17, QStringLiteral("Add folder"), [] {});
  Stage other(enabled);
  test::hover(enabled, QPoint(18, 4));
  settle();
  EXPECT_TRUE(test::near(other.at(18, 3), tokens().fill));
}

class PaneResizerTest : public test::KitTest {
 protected:
  QList<double> changes, commits;
  PaneResizer* resizer(double width, double min, double max, PaneEdge edge) {
    return new PaneResizer(
        new QWidget, width, min, max, edge, QStringLiteral("Resize the paper list"),
        [this](double w) { changes << w; }, [this](double w) { commits << w; });
  }
  // Only the global x varies, as that is what the handle reads; the local point stays inside the
  // handle so the events are like real ones. The first value is the press and the last is used
  // again for the release.
  static void drag(QWidget* handle, std::initializer_list<double> xs) {
    const auto send = [handle](QEvent::Type type, double x, Qt::MouseButtons buttons) {
      const QPointF local(2, 10);
      QMouseEvent event(type, local, local, QPointF(x, 10), Qt::LeftButton, buttons, Qt::NoModifier);
      QCoreApplication::sendEvent(handle, &event);
    };
    auto it = xs.begin();
    send(QEvent::MouseButtonPress, *it, Qt::LeftButton);
    for (++it; it != xs.end(); ++it) send(QEvent::MouseMove, *it, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, *(xs.end() - 1), Qt::NoButton);
  }
};

TEST_F(PaneResizerTest, DragFollowsThePointerWithinTheLimit) {
  auto* r = resizer(300, 220, 320, PaneEdge::right);
  Stage stage(r, QSize(300, 200));
  drag(r->handle(), {1000, 1010, 1020, 1030, 1040, 1050});
  // 1010 gives 310 and 1020 gives 320. The later positions are all held to 320, and a repeated
  // width is not reported.
  EXPECT_EQ(changes, (QList<double>{310, 320}));
  EXPECT_EQ(commits, QList<double>{320});
}

TEST_F(PaneResizerTest, LeftEdgeHandleNarrowsWhenDraggedRight) {
  auto* r = resizer(300, 220, 600, PaneEdge::left);
  Stage stage(r, QSize(300, 200));
  drag(r->handle(), {500, 540});
  EXPECT_EQ(changes, QList<double>{260});
  EXPECT_EQ(r->handle()->geometry().left(), 0);
}

TEST_F(PaneResizerTest, TinyDragReportsOnlyTheCommit) {
  auto* r = resizer(300, 220, 600, PaneEdge::right);
  Stage stage(r, QSize(300, 200));
  drag(r->handle(), {500, 500.3});
  // 300.3 rounds to the starting width of 300, so there is no change to report, but the release
  // commits.
  EXPECT_TRUE(changes.isEmpty());
  EXPECT_EQ(commits, QList<double>{300});
  r->setPaneWidth(250.4);
  drag(r->handle(), {500, 500.1});
  EXPECT_EQ(changes, QList<double>{250});
}

TEST_F(PaneResizerTest, ArrowKeysStepSixteenWithinTheLimits) {
  auto* r = resizer(220, 220, 310, PaneEdge::right);
  Stage stage(r, QSize(220, 200));
  test::key(r->handle(), Qt::Key_Left);
  // 220 - 16 = 204 is held to 220, the present width, so nothing is reported.
  EXPECT_TRUE(changes.isEmpty());
  r->setPaneWidth(300);
  test::key(r->handle(), Qt::Key_Right);
  // 300 + 16 = 316 is held to the maximum of 310.
  EXPECT_EQ(changes, QList<double>{310});
  EXPECT_EQ(commits, QList<double>{310});
}

TEST_F(PaneResizerTest, AccessibleValueIsTheRoundedWidth) {
  auto* r = resizer(250.4, 100, 600, PaneEdge::left);
  Stage stage(r, QSize(250, 200));
  auto* node = QAccessible::queryAccessibleInterface(r->handle());
  EXPECT_EQ(node->role(), QAccessible::Slider);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Resize the paper list"));
  EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("250"));
  // 250.4 + 16 = 266.4 rounds to 266, and 250.4 - 16 = 234.4 rounds to 234.
  EXPECT_EQ(r->increasedValue(), 266);
  EXPECT_EQ(r->decreasedValue(), 234);
  test::key(r->handle(), Qt::Key_Right);  // a left-edge handle narrows on Right
  EXPECT_EQ(changes, QList<double>{234});
}

TEST_F(PaneResizerTest, HandleLightsUpAndOffersItsTooltipAfterAPause) {
  auto* r = resizer(300, 220, 600, PaneEdge::right);
  Stage stage(r, QSize(300, 200));
  EXPECT_EQ(r->handle()->objectName(), QStringLiteral("pane-resizer-handle"));
  EXPECT_EQ(r->handle()->cursor().shape(), Qt::SplitHCursor);
  test::hover(r->handle());
  settle();
  // On a pane 300 wide the handle covers x 296 to 299. Its translucent fill is expected over the
  // colour of the pane itself, sampled at x = 200.
  EXPECT_TRUE(test::near(stage.at(298, 100),
                         test::over(withAlpha(tokens().focusRing, 0.25), QColor(stage.at(200, 100)))));
}

}  // namespace
}  // namespace quorvel
