/*
 * Puts each row on a Stage, drives it with simulated pointer input, and checks sampled pixels,
 * geometry and accessible state.
 */
#include "desktop/widgets/d_panes.h"

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::Stage;

class PaneRowsTest : public test::KitTest {};

TEST_F(PaneRowsTest, SelectedFillWinsOverHoverAndTheContentStaysPut) {
  auto* label = new TextLabel(QStringLiteral("Ada Lovelace · Owner"));
  auto* row = new SelectableRow(label, false, [] {});
  Stage stage(row, QSize(300, 44));
  const int x = label->geometry().left();
  // 14 is the default left padding, which already includes the room for the bar.
  EXPECT_EQ(x, 14);
  test::hover(row, QPoint(150, 5));
  // The point at y 5 lies in the 12-pixel top padding, so the sample shows the row's fill and not
  // the label.
  EXPECT_TRUE(test::near(stage.at(150, 5), test::over(withAlpha(tokens().canvas, 0.6), tokens().canvas)));
  row->setSelected(true);
  // The pointer has not been moved away, so this shows the selected fill replacing the hover fill.
  EXPECT_TRUE(test::near(stage.at(150, 5), tokens().canvas));
  EXPECT_TRUE(test::near(stage.at(1, 5), tokens().accent));
  EXPECT_EQ(label->geometry().left(), x);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(row)->state().selected);
}

TEST_F(PaneRowsTest, RowWithoutAnActionStillReactsToThePointer) {
  auto* row = new SelectableRow(new TextLabel(QStringLiteral("Project")));
  Stage stage(row, QSize(300, 44));
  EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
  test::hover(row);
  EXPECT_TRUE(row->isHovered());
  // Calling an empty std::function would throw, so this passes through the row's check for a
  // callback.
  test::click(row);  // nothing to call
}

TEST_F(PaneRowsTest, NavRowElidesALongLabelAndMarksSelection) {
  int taps = 0;
  auto* row = new NavRow(QStringLiteral("A project name that is much too long for the row it sits in"), true,
                         [&] { ++taps; });
  Stage stage(row, QSize(160, 32));
  EXPECT_TRUE(row->isElided());
  // x 4 is left of the text, which starts at 9, so no glyph can colour the sample.
  EXPECT_TRUE(test::near(stage.at(4, 16), tokens().fill));
  test::click(row);
  EXPECT_EQ(taps, 1);
  row->setSelected(false);
  EXPECT_TRUE(test::near(stage.at(4, 16), tokens().canvas));
}

}  // namespace
}  // namespace quorvel
