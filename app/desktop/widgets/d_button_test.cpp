/*
 * Drives the desktop buttons and the link with synthetic hover, press, key and focus input, then
 * checks rendered pixels, size hints, cursors, focus policy and accessibility data. Tests that
 * read pixels put the widget on a Stage and sample it in the widget's own coordinates, where a
 * negative x lies outside it. Tests of callbacks and sizes mostly use a bare widget instead.
 * Button fills are animated, so a test that wants the final hover or press colour lets time pass
 * before it samples.
 */
#include "desktop/widgets/d_button.h"

#include <QAccessibleInterface>

#include <gtest/gtest.h>

#include "design/focus_highlight.h"
#include "design/kit_test_support.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::Stage;

class DButtonTest : public test::KitTest {
 protected:
  // An icon-only button with a large glyph, so its foreground has solid pixels.
  static DButton* glyphButton(
      DButtonVariant variant, Action action = [] {}) {
    auto* button = new DButton(QString(), std::move(action));
    button->setVariant(variant);
    button->setIcon(icons::minus);
    button->setIconSize(24);
    // At height 36 the side inset is 15 (see the height cases below), so the glyph covers x 15 to
    // 39. Samples at (4, 18) therefore hit plain fill at mid height, and samples at (0, 18) hit
    // the border column.
    button->setHeight(36);
    return button;
  }
};

enum class State { rest, hovered, pressed };

// One row of the look table. The colours are pointers to members of the token set, so a row names
// a role and the test reads its value from the current theme with t.*role.
struct LookCase {
  const char* name;
  DButtonVariant variant;
  State state;
  ColourRole fill;  // null: transparent over the page
  ColourRole foreground;
  ColourRole border;  // null: no border
};

class DButtonLookTest : public DButtonTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(DButtonLookTest, FillForegroundAndBorderFollowTheState) {
  const auto& c = GetParam();
  auto* button = glyphButton(c.variant);
  Stage stage(button);
  // A pressed button is also under the pointer, so the pressed case hovers first and then presses
  // at the same point.
  if (c.state != State::rest) test::hover(button, QPoint(3, 3));
  if (c.state == State::pressed) test::press(button, QPoint(3, 3));
  // Lets the fill animation finish; a sample taken now would show a mix of the rest and the target
  // colour.
  settle();
  const auto& t = tokens();
  const QColor fill = c.fill ? t.*c.fill : t.canvas;
  EXPECT_TRUE(test::near(stage.at(4, 18), fill)) << stage.at(4, 18);
  const QColor edge = stage.at(0, 18);
  // Without a border the edge column has to show the same colour as the fill, which also catches a
  // border drawn by mistake.
  EXPECT_TRUE(test::near(edge, c.border ? t.*c.border : fill)) << edge;
  EXPECT_TRUE(test::containsColour(stage.controlImage(), t.*c.foreground, 3));
}

// Secondary moves through surface, fill and fillStrong while its border stays the same.
// DangerSecondary differs: hovering changes fill and border together, and pressing expects the
// same look as hovering. A null fill, as for a resting ghost, is checked against the page canvas.
INSTANTIATE_TEST_SUITE_P(
    Cases, DButtonLookTest,
    ::testing::Values(LookCase{"PrimaryRest", DButtonVariant::primary, State::rest, &QuorvelTokens::accent,
                               &QuorvelTokens::onAccent, nullptr},
                      LookCase{"PrimaryHovered", DButtonVariant::primary, State::hovered,
                               &QuorvelTokens::accentHover, &QuorvelTokens::onAccent, nullptr},
                      LookCase{"SecondaryRest", DButtonVariant::secondary, State::rest,
                               &QuorvelTokens::surface, &QuorvelTokens::ink, &QuorvelTokens::borderHeavy},
                      LookCase{"SecondaryHovered", DButtonVariant::secondary, State::hovered,
                               &QuorvelTokens::fill, &QuorvelTokens::ink, &QuorvelTokens::borderHeavy},
                      LookCase{"SecondaryPressed", DButtonVariant::secondary, State::pressed,
                               &QuorvelTokens::fillStrong, &QuorvelTokens::ink, &QuorvelTokens::borderHeavy},
                      LookCase{"GhostRest", DButtonVariant::ghost, State::rest, nullptr,
                               &QuorvelTokens::inkSecondary, nullptr},
                      LookCase{"GhostHovered", DButtonVariant::ghost, State::hovered, &QuorvelTokens::fill,
                               &QuorvelTokens::accentHover, nullptr},
                      LookCase{"GhostPressed", DButtonVariant::ghost, State::pressed,
                               &QuorvelTokens::fillStrong, &QuorvelTokens::accentHover, nullptr},
                      LookCase{"SubtleRest", DButtonVariant::subtle, State::rest, &QuorvelTokens::fill,
                               &QuorvelTokens::accent, nullptr},
                      LookCase{"SubtleHovered", DButtonVariant::subtle, State::hovered,
                               &QuorvelTokens::fillStrong, &QuorvelTokens::accent, nullptr},
                      LookCase{"DangerRest", DButtonVariant::danger, State::rest, &QuorvelTokens::danger,
                               &QuorvelTokens::onAccent, nullptr},
                      LookCase{"DangerPressed", DButtonVariant::danger, State::pressed,
                               &QuorvelTokens::dangerHover, &QuorvelTokens::onAccent, nullptr},
                      LookCase{"DangerGhostRest", DButtonVariant::dangerGhost, State::rest, nullptr,
                               &QuorvelTokens::danger, nullptr},
                      LookCase{"DangerGhostHovered", DButtonVariant::dangerGhost, State::hovered,
                               &QuorvelTokens::dangerTint, &QuorvelTokens::danger, nullptr},
                      LookCase{"DangerSecondaryRest", DButtonVariant::dangerSecondary, State::rest,
                               &QuorvelTokens::surface, &QuorvelTokens::danger, &QuorvelTokens::borderHeavy},
                      LookCase{"DangerSecondaryHovered", DButtonVariant::dangerSecondary, State::hovered,
                               &QuorvelTokens::dangerTint, &QuorvelTokens::danger,
                               &QuorvelTokens::dangerBorder},
                      LookCase{"DangerSecondaryPressed", DButtonVariant::dangerSecondary, State::pressed,
                               &QuorvelTokens::dangerTint, &QuorvelTokens::danger,
                               &QuorvelTokens::dangerBorder}),
    test::CaseName());

TEST_F(DButtonTest, GhostHoverTurnsTheForegroundAccentHover) {
  auto* button = glyphButton(DButtonVariant::ghost);
  Stage stage(button);
  // Shows that the hover colour is absent at rest, so finding it later proves that the hover
  // brought it in.
  EXPECT_FALSE(test::containsColour(stage.controlImage(), tokens().accentHover, 3));
  test::hover(button);
  settle();
  EXPECT_TRUE(test::containsColour(stage.controlImage(), tokens().accentHover, 3));
  // The resting colour must be gone altogether, not just joined by the new one.
  EXPECT_FALSE(test::containsColour(stage.controlImage(), tokens().inkSecondary, 3));
}

TEST_F(DButtonTest, AGivenForegroundStaysWhenHovered) {
  auto* button = glyphButton(DButtonVariant::ghost);
  // A foreground set by the caller wins over the variant's own hover colour. The variant and the
  // hover match the test above, where the glyph does turn accentHover.
  button->setForeground(&QuorvelTokens::violetInk);
  Stage stage(button);
  test::hover(button);
  settle();
  EXPECT_TRUE(test::containsColour(stage.controlImage(), tokens().violetInk, 3));
  EXPECT_FALSE(test::containsColour(stage.controlImage(), tokens().accentHover, 3));
}

TEST_F(DButtonTest, SelectedDrawsThePrimaryLookWhateverTheVariant) {
  auto* button = glyphButton(DButtonVariant::danger);
  // The danger variant rests on the danger colour, so accent at the sample point has to come from
  // the selection.
  button->setSelected(true);
  Stage stage(button);
  EXPECT_TRUE(test::near(stage.at(4, 18), tokens().accent));
}

TEST_F(DButtonTest, DisabledDangerSecondaryKeepsItsRestBorderWhenHovered) {
  // The empty braces pass an empty action, which leaves the button disabled; leaving the argument
  // out would give it a working one that does nothing.
  auto* button = glyphButton(DButtonVariant::dangerSecondary, {});
  Stage stage(button);
  test::hover(button);
  settle();
  // The expected edge is the rest border at 45% over the page. An enabled button of this variant
  // would show dangerBorder here.
  EXPECT_TRUE(
      test::near(stage.at(0, 18), test::over(withAlpha(tokens().borderHeavy, 0.45), tokens().canvas)));
}

TEST_F(DButtonTest, FillAnimatesOverNinetyMilliseconds) {
  auto* button = glyphButton(DButtonVariant::secondary);
  Stage stage(button);
  test::hover(button);
  // Halfway through the 90 ms the fill must match neither end. The tight tolerance of 1 keeps a
  // colour merely close to an end from counting as that end.
  advance(Millis(45));
  const QColor middle = stage.at(4, 18);
  EXPECT_FALSE(test::near(middle, tokens().surface, 1));
  EXPECT_FALSE(test::near(middle, tokens().fill, 1));
  // 45 + 60 = 105 ms, which is past the end of the animation, so the target colour must be
  // reached.
  advance(Millis(60));
  EXPECT_TRUE(test::near(stage.at(4, 18), tokens().fill));
}

// Expected metrics for one button height: the inset on each side, the width of the busy spinner
// and the label's font size.
struct HeightCase {
  const char* name;
  double height;
  int inset;
  int spinner;
  double font;
};

class DButtonHeightTest : public DButtonTest, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(DButtonHeightTest, HeightDecidesInsetSpinnerAndLabelSize) {
  const auto& c = GetParam();
  DButton button(QString(), [] {});
  button.setIcon(icons::plus);
  button.setIconSize(14);
  button.setHeight(c.height);
  // With no label the width is two insets plus the icon: at height 28 that is 2 * 11 + 14 = 36.
  EXPECT_EQ(button.sizeHint(), QSize(2 * c.inset + 14, int(c.height)));
  button.setBusy(true);
  // The spinner takes the icon's place instead of joining it, so height 28 now gives 2 * 11 + 13 =
  // 35.
  EXPECT_EQ(button.sizeHint().width(), 2 * c.inset + c.spinner);
  EXPECT_EQ(DButton::fontSizeFor(c.height), c.font);
}

// The heights sit on both sides of each step: 28 and 29, 32 and 33, 35 and 36. The last pair
// changes only the font, from 12 to 13, while inset and spinner stay at 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, DButtonHeightTest,
    ::testing::Values(HeightCase{"H28", 28, 11, 13, 12}, HeightCase{"H29", 29, 13, 14, 12},
                      HeightCase{"H32", 32, 13, 14, 12}, HeightCase{"H33", 33, 15, 15, 12},
                      HeightCase{"H35", 35, 15, 15, 12}, HeightCase{"H36", 36, 15, 15, 13}),
    test::CaseName());

TEST_F(DButtonTest, EmptyLabelShowsTheIconAloneAndNamesItselfByTheTooltip) {
  DButton button(QString(), [] {});
  button.setIcon(icons::copy);
  button.setHeight(28);
  button.setTooltip(QStringLiteral("Copy the citation key"));
  EXPECT_EQ(button.sizeHint().width(), 2 * 11 + 14);  // no gap after the icon
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&button);
  // An assertion that stops the test, because the next lines dereference the pointer.
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Copy the citation key"));
  EXPECT_EQ(button.toolTip(), QStringLiteral("Copy the citation key"));
}

TEST_F(DButtonTest, BusyShowsASpinnerHidesTheTrailingIconAndIgnoresInput) {
  int presses = 0;
  DButton button(QStringLiteral("Save"), [&] { ++presses; });
  button.setIcon(icons::check);
  button.setTrailingIcon(icons::chevronDown);
  const int idle = button.sizeHint().width();
  button.setBusy(true);
  EXPECT_LT(button.sizeHint().width(), idle);  // spinner in, trailing icon out
  EXPECT_DOUBLE_EQ(button.opacity(), 0.7);
  EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
  // Busy with its own action, it keeps its place in the Tab order, so that
  // the focus is not dropped while the action runs; it still presses nothing.
  EXPECT_NE(button.focusPolicy(), Qt::NoFocus);
  test::click(&button);
  test::key(&button, Qt::Key_Return);
  EXPECT_EQ(presses, 0);
  // Assistive tools are told that the button is disabled, although it can still hold the focus.
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&button)->state().disabled);
}

TEST_F(DButtonTest, BusyBeatsDisabledInTheOpacity) {
  // This button has no action and is busy as well, so two fades compete: 0.7 for busy and 0.45 for
  // disabled.
  auto* button = glyphButton(DButtonVariant::primary, {});
  button->setBusy(true);
  Stage stage(button);
  EXPECT_TRUE(test::near(stage.at(4, 18), test::over(withAlpha(tokens().accent, 0.7), tokens().canvas)));
  // Ending the busy state uncovers the disabled fade. The sample follows at once, so the opacity
  // may not be animated.
  button->setBusy(false);
  EXPECT_TRUE(test::near(stage.at(4, 18), test::over(withAlpha(tokens().accent, 0.45), tokens().canvas)));
}

TEST_F(DButtonTest, WithoutAnActionItCannotBeFocusedOrClicked) {
  DButton button(QStringLiteral("Create folder"));
  EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
  EXPECT_DOUBLE_EQ(button.opacity(), 0.45);
  // A press on a button without an action must not even leave it in the pressed state.
  test::press(&button);
  EXPECT_FALSE(button.isPressed());
  int presses = 0;
  // Giving it an action later is enough to bring the same button to life, with no other call.
  button.setOnPressed([&] { ++presses; });
  EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
  test::click(&button);
  EXPECT_EQ(presses, 1);
}

// Disabled as a widget (a save with nothing to save), a button with an action
// looks and answers as one without: faded, not focusable, not announced as
// ready; enabled again it is whole.
TEST_F(DButtonTest, DisabledAsAWidgetItIsFadedLikeOneWithoutAnAction) {
  int presses = 0;
  auto* button = glyphButton(DButtonVariant::primary, [&] { ++presses; });
  Stage stage(button);
  EXPECT_TRUE(test::near(stage.at(4, 18), tokens().accent));
  button->setEnabled(false);
  EXPECT_TRUE(test::near(stage.at(4, 18), test::over(withAlpha(tokens().accent, 0.45), tokens().canvas)));
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(button->accessibleState().disabled);
  // The action is not set again, so full colour and focusability must return from the enabled
  // state alone.
  button->setEnabled(true);
  EXPECT_TRUE(test::near(stage.at(4, 18), tokens().accent));
  EXPECT_NE(button->focusPolicy(), Qt::NoFocus);
}

TEST_F(DButtonTest, EnterAndSpaceActivateRepeatingWhileHeld) {
  int presses = 0;
  DButton button(QStringLiteral("Try again"), [&] { ++presses; });
  test::key(&button, Qt::Key_Return);
  // Enter on the number pad arrives with the keypad modifier, which must not block it the way
  // Shift does below.
  test::key(&button, Qt::Key_Enter, Qt::KeypadModifier);
  test::key(&button, Qt::Key_Space);
  // The final true marks the key event as an auto-repeat, which counts as another press. Return,
  // Enter, Space and this repeat make 4.
  test::key(&button, Qt::Key_Space, Qt::NoModifier, true);
  EXPECT_EQ(presses, 4);
  test::key(&button, Qt::Key_Return, Qt::ShiftModifier);
  test::key(&button, Qt::Key_A);
  EXPECT_EQ(presses, 4);
}

TEST_F(DButtonTest, ReleaseOutsideDoesNotClick) {
  int presses = 0;
  DButton button(QStringLiteral("Open"), [&] { ++presses; });
  // Gives the unstaged widget definite bounds, so that (500, 500) lies clearly outside them.
  button.resize(button.sizeHint());
  test::press(&button);
  EXPECT_TRUE(button.isPressed());
  test::release(&button, QPoint(500, 500));
  EXPECT_FALSE(button.isPressed());
  EXPECT_EQ(presses, 0);
}

TEST_F(DButtonTest, AnActionMayDeleteItsButton) {
  QWidget window;
  auto* button = new DButton(QStringLiteral("Close"), {}, &window);
  // A QPointer turns null when its object is destroyed, so the test can ask about the button
  // without touching freed memory.
  QPointer<DButton> watched(button);
  // The button is destroyed while its own click is still being handled. Once the action has run,
  // the button's code may not touch its members again, and that includes the stored action.
  button->setOnPressed([button] { delete button; });
  button->resize(button->sizeHint());
  test::click(button);
  EXPECT_TRUE(watched.isNull());
}

TEST_F(DButtonTest, FocusRingShowsOnlyInKeyboardNavigation) {
  auto* button = new DButton(QStringLiteral("Next"), [] {});
  Stage stage(button);
  // The ring is drawn outside the button, 2 pixels left of its edge, so its colour is the 22% ring
  // blended with the page.
  const QColor ring = test::over(withAlpha(tokens().focusRing, 0.22), tokens().canvas);
  test::keyboardFocus(button);
  ASSERT_TRUE(button->hasFocus());
  EXPECT_TRUE(test::near(stage.at(-2, button->height() / 2), ring)) << stage.at(-2, button->height() / 2);
  // The test does not take the focus away, so the ring has to vanish because keyboard navigation
  // ended.
  setKeyboardNavigation(false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(test::near(stage.at(-2, button->height() / 2), tokens().canvas));
}

TEST_F(DButtonTest, TrailingComponentSitsAfterTheLabel) {
  auto* badge = new QWidget;
  badge->setFixedSize(40, 16);
  auto* button = new DButton(QStringLiteral("Ask"), [] {});
  button->setHeight(32);
  const int plain = button->sizeHint().width();
  button->setTrailing(badge);
  // The badge adds a gap of 7 and its own width of 40.
  EXPECT_EQ(button->sizeHint().width(), plain + 7 + 40);
  Stage stage(button);
  // QRect::right() is one less than the true edge, hence the + 1. The 13 is the side inset at
  // height 32.
  EXPECT_EQ(badge->geometry().right() + 1, button->width() - 13);
  EXPECT_EQ(badge->parentWidget(), button);
}

class DIconButtonTest : public test::KitTest {};

TEST_F(DIconButtonTest, DisabledIsFadedWithoutHoverButKeepsItsTooltip) {
  // No action is passed, which makes this button disabled.
  auto* button = new DIconButton(icons::x, QStringLiteral("Close paper"));
  button->setButtonSize(28);
  Stage stage(button);
  test::hover(button, QPoint(2, 2));
  settle();
  EXPECT_TRUE(test::near(stage.at(2, 2), tokens().canvas));
  EXPECT_DOUBLE_EQ(button->opacity(), 0.45);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Close paper"));
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
            QStringLiteral("Close paper"));
}

TEST_F(DIconButtonTest, EnabledHoverFillsAndClickRuns) {
  int presses = 0;
  auto* button = new DIconButton(icons::x, QStringLiteral("Close paper"), [&] { ++presses; });
  button->setHoverBackground(&QuorvelTokens::dangerTint);
  Stage stage(button);
  test::hover(button, QPoint(2, 2));
  // No settling comes first: the icon button is expected to show its hover fill at once.
  EXPECT_TRUE(test::near(stage.at(3, 14), tokens().dangerTint));
  test::click(button);
  test::key(button, Qt::Key_Space);
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
}

TEST_F(DIconButtonTest, SolidUsesTheSurfaceAtRest) {
  auto* button = new DIconButton(icons::x, QStringLiteral("Remove"), [] {});
  // The background given here must not show at rest; a solid button starts from the surface
  // colour.
  button->setBackground(&QuorvelTokens::danger);
  button->setSolid(true);
  Stage stage(button);
  EXPECT_TRUE(test::near(stage.at(3, 14), tokens().surface));
}

class DLinkTest : public test::KitTest {};

TEST_F(DLinkTest, UnderlinesOnHoverEvenWithoutAnAction) {
  auto* link = new DLink(QStringLiteral("Open the docs"));
  Stage stage(link);
  // Looks for a nearly unbroken accent line in the lower half of the image. Letters leave gaps, so
  // a row of text stays below the 80% limit, while an underline passes it: at 100 pixels wide, 81
  // matching pixels are enough.
  const auto underlined = [&] {
    const QImage image = stage.controlImage();
    for (int y = image.height() / 2; y < image.height(); ++y) {
      int inked = 0;
      for (int x = 0; x < image.width(); ++x)
        if (test::near(image.pixelColor(x, y), tokens().accent, 10)) ++inked;
      if (inked > image.width() * 0.8) return true;
    }
    return false;
  };
  EXPECT_FALSE(underlined());
  test::hover(link);
  EXPECT_TRUE(underlined());
  EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(link->focusPolicy(), Qt::NoFocus);
  test::click(link);  // nothing to run
  int taps = 0;
  // Setting the action turns the same link into a clickable one, and the cursor follows.
  link->setOnTap([&] { ++taps; });
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  test::click(link);
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace quorvel
