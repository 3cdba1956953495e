/*
 * Checks the width rule at worked window sizes, then the view's drag, reset and notification
 * behaviour, and the patch's text and hash. The table cases go through narrowSidebar and then
 * paneLayout, while the other layout tests call the functions directly on states set by hand. The
 * expected numbers build on the 13 of gutters, the default 272 sidebar and the editor's 360
 * minimum, so changing one of these means working them out again.
 */
#include "features/writing/writing_view.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel {
namespace {

struct WidthCase {
  const char* name;
  PaneState state;
  bool plain;
  double width;
  double assist;
  double preview;
  bool previewShown;
  double editor;
};

class PaneLayoutWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(PaneLayoutWidths, GivesEachPaneItsWidth) {
  const WidthCase& c = GetParam();
  const PaneLayout layout = paneLayout(narrowSidebar(c.state, c.width), c.plain, c.width);
  EXPECT_DOUBLE_EQ(layout.assistW, c.assist);
  EXPECT_EQ(layout.previewShown, c.previewShown);
  // A hidden preview still has a computed width, 280 in the w1200 case, so the 0 in those rows is
  // not compared.
  if (c.previewShown) {
    EXPECT_DOUBLE_EQ(layout.previewW, c.preview);
  }
  EXPECT_DOUBLE_EQ(layout.editorW, c.editor);
  EXPECT_EQ(layout.editorWide, c.editor >= 760);
  EXPECT_EQ(layout.editorMedium, c.editor >= 480);
  EXPECT_EQ(layout.previewHidden, !c.previewShown && !c.plain);
}

PaneState previewForcedOver(PaneState state) {
  // What "show the preview" does when both panes do not fit.
  return state.apply({.previewOpen = true, .previewForced = true, .assistOpen = false});
}

// At 1440 room is 795: the assistant takes 380 and the preview the other 415. At 1200 room is 555,
// so an assistant at 300 leaves 255, under the preview's 280, and the preview is hidden. Closing
// the assistant gives the preview its full 520.
INSTANTIATE_TEST_SUITE_P(
    Defaults, PaneLayoutWidths,
    ::testing::Values(WidthCase{"w1440", {}, false, 1440, 380, 415, true, 360},
                      WidthCase{"w1280", {}, false, 1280, 355, 280, true, 360},
                      WidthCase{"w1200", {}, false, 1200, 300, 0, false, 615},
                      WidthCase{"w1200ShowPreview", previewForcedOver({}), false, 1200, 0, 520, true, 395},
                      WidthCase{"w1920", {}, false, 1920, 380, 520, true, 735},
                      WidthCase{"plain1440", {}, true, 1440, 380, 0, false, 775}),
    [](const ::testing::TestParamInfo<WidthCase>& caseInfo) { return std::string(caseInfo.param.name); });

// At 1200 only previewFull puts the preview on screen, so turning it off brings the assistant back
// without any change to assistOpen.
TEST(PaneLayout, FullPreviewHidesTheAssistantWhileItStaysWanted) {
  PaneState state;
  state.previewFull = true;
  const PaneLayout full = paneLayout(state, false, 1200);
  EXPECT_TRUE(full.previewShown);
  EXPECT_FALSE(full.assistShown);
  state.previewFull = false;
  EXPECT_TRUE(paneLayout(state, false, 1200).assistShown);
}

TEST(PaneLayout, NarrowWindowsNarrowTheSidebar) {
  PaneState state;
  state.sideW = 400;
  EXPECT_DOUBLE_EQ(narrowSidebar(state, 1000).sideW, 300);
  // 0.3 × 500 is 150, raised to 180; 1280 below is the first width that leaves the sidebar alone.
  EXPECT_DOUBLE_EQ(narrowSidebar(state, 500).sideW, 180);
  EXPECT_DOUBLE_EQ(narrowSidebar(state, 1280).sideW, 400);
  state.sideOpen = false;
  EXPECT_DOUBLE_EQ(narrowSidebar(state, 500).sideW, 400);
  EXPECT_DOUBLE_EQ(paneLayout(state, false, 1440).sideW, kFoldedRailWidth);
}

TEST(PaneLayout, ResizeLimitsStopAtWhatTheEditorCanGive) {
  const PaneLayout layout = paneLayout({}, false, 1920);  // editor 735
  EXPECT_DOUBLE_EQ(paneMaximum(WritingPane::preview, 520, layout), 895);
  // 380 plus the spare 375 is 755, cut to the assistant's maximum of 640.
  EXPECT_DOUBLE_EQ(paneMaximum(WritingPane::assist, 380, layout), 640);
  const PaneLayout tight = paneLayout({}, false, 1280);  // editor 360
  EXPECT_DOUBLE_EQ(paneMaximum(WritingPane::preview, 280, tight), 280);
  EXPECT_DOUBLE_EQ(sidebarMaximum(272, tight), 272);
  EXPECT_DOUBLE_EQ(sidebarMaximum(272, layout), 420);
}

TEST(WritingView, DragWidthBeatsTheStoredOneUntilLetGo) {
  WritingView view;
  PanePreferences stored;
  stored.widths.insert(panekeys::preview, 600);
  stored.widths.insert(panekeys::assistant, 0);  // not a usable width
  stored.widths.insert(panekeys::sidebar, std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(view.panes(stored).previewW, 600);
  EXPECT_DOUBLE_EQ(view.panes(stored).assistW, 380);
  EXPECT_DOUBLE_EQ(view.panes(stored).sideW, 272);
  view.drag(panekeys::preview, 700);
  EXPECT_DOUBLE_EQ(view.panes(stored).previewW, 700);
  view.keep(panekeys::preview);
  EXPECT_DOUBLE_EQ(view.panes(stored).previewW, 600);
  EXPECT_FALSE(view.dragWidth(panekeys::preview));
}

TEST(WritingView, ForgettingTheWritingEmptiesTheComposer) {
  WritingView view;
  view.composer().setPlainText(QStringLiteral("a paragraph on channels"));
  view.setOpenSuggestion(QStringLiteral("s1"));
  int told = 0;
  // Connected after the setup calls, so only what happens from forgetWriting on is counted.
  QObject::connect(&view, &ChangeNotifier::changed, [&told] { ++told; });
  view.forgetWriting();
  EXPECT_TRUE(view.composer().isEmpty());
  EXPECT_FALSE(view.openSuggestion());
  EXPECT_EQ(told, 1);
  view.setLive(false);  // unchanged: nothing told
  EXPECT_EQ(told, 1);
}

TEST(PanePatch, TextNamesOnlyThePresentFieldsInOrder) {
  const PanePatch patch{.sideOpen = false, .previewOpen = true, .previewFull = false};
  EXPECT_EQ(patch.toString(),
            QStringLiteral("PanePatch(sideOpen: false, previewOpen: true, previewFull: false)"));
  EXPECT_EQ(PanePatch{}.toString(), QStringLiteral("PanePatch()"));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(patch, (PanePatch{.sideOpen = false, .previewOpen = true, .previewFull = false}));
  EXPECT_NE(qHash(patch), qHash(PanePatch{.sideOpen = true, .previewOpen = true, .previewFull = false}));
}

}  // namespace
}  // namespace quorvel
