/*
 * Pins down how a tag chip picks its colour, how it sizes and outlines itself, and how it splits
 * input between tapping and removing. The colour cases call asTagColour directly, without a
 * widget. The tests that read pixels or send input put their chip on a Stage first, and counters
 * in the callbacks show which action ran and how often.
 */
#include "desktop/widgets/tag_chip.h"

#include <QApplication>
#include <QHBoxLayout>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::Stage;

// One row of the colour table. The stored name is optional so that an absent name and an empty one
// stay separate inputs, since the cases cover both.
struct ColourCase {
  const char* name;
  std::optional<const char*> colourName;
  const char* label;
  TagColour expected;
};

class TagColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TagColourTest, StoredNameOrDerivedColour) {
  const auto& c = GetParam();
  const auto name = c.colourName ? std::optional<QString>(QString::fromUtf8(*c.colourName)) : std::nullopt;
  EXPECT_EQ(asTagColour(name, QString::fromUtf8(c.label)), c.expected);
}

// Derived colours: h = S(32h) − h + u, exact beyond 32 bits ("Methods" already
// passes 2^31; the long labels differ from a plain 32-bit hash).
INSTANTIATE_TEST_SUITE_P(
    Cases, TagColourTest,
    ::testing::Values(
        ColourCase{"ExactName", "red", "Anything", TagColour::red},
        ColourCase{"YellowIsStoredOnly", "yellow", "Anything", TagColour::yellow},
        ColourCase{"CapitalisedNameIsASeed", "Red", "Anything", TagColour::green},
        ColourCase{"EmptyNameFallsBackToTheLabel", "", "Methods", TagColour::blue},
        ColourCase{"AbsentName", std::nullopt, "Methods", TagColour::blue},
        ColourCase{"NegativeSum", std::nullopt, "Attention is all you need: transformers", TagColour::purple},
        ColourCase{"LargeSum", std::nullopt, "reinforcement learning from human feedback", TagColour::teal}),
    test::CaseName());

class DTagChipTest : public test::KitTest {};

// A tap handler makes the chip a button, but isPill() depends on the selection state alone, so the
// radius stays 8. The height is 3 + 14.3 + 3 = 20.3, rounded up to 21.
TEST_F(DTagChipTest, PlainChipKeepsSmallCornersEvenWhenTappable) {
  DTagChip chip(QStringLiteral("Methods"));
  chip.setOnTap([] {});
  EXPECT_FALSE(chip.isPill());
  EXPECT_EQ(chip.radius(), 8);
  EXPECT_EQ(chip.accessibleRole(), QAccessible::Button);
  EXPECT_EQ(chip.sizeHint().height(), int(std::ceil(3 + 11 * 1.3 + 3)));
}

TEST_F(DTagChipTest, PillPaddingFollowsTheDensityAndSelectionDrawsAnOutline) {
  QuorvelAppearance spacious;
  spacious.density = QuorvelDensity::spacious;
  useTheme(Brightness::light, spacious);
  auto* chip = new DTagChip(QStringLiteral("Methods"), QStringLiteral("teal"));
  chip->setSelected(false);
  // Setting the selection, even to false, turns the chip into a pill: 8 + 14.3 + 8 = 30.3, so 31
  // high.
  EXPECT_EQ(chip->sizeHint().height(), int(std::ceil(8 + 11 * 1.3 + 8)));
  Stage stage(chip);
  const TagTint tint = TagTint::of(tokens(), TagColour::teal);
  // Halfway along the top edge and one pixel down, the sample meets the outline and misses the
  // label and the rounded ends.
  const QPoint edge(chip->width() / 2, 1);
  EXPECT_FALSE(test::near(stage.at(edge), tint.text, 30));
  chip->setSelected(true);
  EXPECT_TRUE(test::near(stage.at(edge), tint.text, 30)) << stage.at(edge);
}

TEST_F(DTagChipTest, RemoveButtonIsSeparateFromTheTap) {
  int taps = 0, removals = 0;
  auto* chip = new DTagChip(QStringLiteral("Survey"), QStringLiteral("pink"));
  chip->setCount(12);
  chip->setOnTap([&] { ++taps; });
  chip->setOnRemove([&] { ++removals; });
  Stage stage(chip);
  const QPoint remove = chip->removeRect().center().toPoint();
  test::hover(chip, remove);
  EXPECT_TRUE(chip->removeHovered());
  test::click(chip, remove);
  // x = 6 falls inside the plain chip's left padding of 8, so this click lands on the body and
  // counts as the tap.
  test::click(chip, QPoint(6, chip->height() / 2));
  EXPECT_EQ(removals, 1);
  EXPECT_EQ(taps, 1);
}

// By keys alone: Tab reaches a chip that does something, Enter or Space
// taps it and Delete removes it; a chip that only shows is passed by.
TEST_F(DTagChipTest, TheKeyboardTapsAndRemovesAChip) {
  int taps = 0, removals = 0, onlyRemovals = 0;
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  auto* shown = new DTagChip(QStringLiteral("Shown"));
  auto* chip = new DTagChip(QStringLiteral("Survey"));
  chip->setOnTap([&] { ++taps; });
  chip->setOnRemove([&] { ++removals; });
  auto* removable = new DTagChip(QStringLiteral("Draft"));
  removable->setOnRemove([&] { ++onlyRemovals; });
  layout->addWidget(shown);
  layout->addWidget(chip);
  layout->addWidget(removable);
  Stage stage(row, QSize(400, 40));
  QApplication::setActiveWindow(stage.window());
  // The search stops at whichever of the two chips takes focus first. The plain one comes earlier
  // in the row, so ending on the other proves that Tab passed it by.
  EXPECT_EQ(test::tabUntil(stage.window(), [&](QWidget* w) { return w == chip || w == shown; }), chip);
  test::windowKey(stage.window(), Qt::Key_Return);
  test::windowKey(stage.window(), Qt::Key_Space);
  test::windowKey(stage.window(), Qt::Key_Delete);
  EXPECT_EQ(taps, 2);
  EXPECT_EQ(removals, 1);
  test::windowKey(stage.window(), Qt::Key_Tab);
  // An assertion that stops the test, because the next key goes to whatever has focus and would
  // otherwise prove nothing about this chip.
  ASSERT_EQ(QApplication::focusWidget(), removable);
  test::windowKey(stage.window(), Qt::Key_Return);
  EXPECT_EQ(onlyRemovals, 1) << "a chip that only removes does so on Enter";
}

TEST_F(DTagChipTest, TintsFollowTheBrightness) {
  EXPECT_EQ(TagTint::of(QuorvelTokens::light(), TagColour::blue).background, QColor(0xE7, 0xF0, 0xFD));
  EXPECT_EQ(TagTint::of(QuorvelTokens::dark(), TagColour::blue).background, QColor(0x1A, 0x23, 0x31));
  EXPECT_EQ(toString(TagColour::orange), QStringLiteral("TagColour.orange"));
}

}  // namespace
}  // namespace quorvel
