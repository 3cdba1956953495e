/*
 * Checks which token set a widget resolves to, what the built-in sets hold, and what an appearance
 * may change in them. The parameterised test runs each accent text in both brightnesses and
 * compares the derived set with its base role by role, using roleNames() so that a newly listed
 * role is covered without an edit here. The remaining tests pin the value semantics of radii and
 * shadows. Tests that set the application theme clear it again, because that state is shared by
 * the whole process.
 */
#include "design/quorvel_tokens.h"

#include <QWidget>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "test_support.h"

namespace quorvel {
namespace {

const QStringList kAccentRoles{QStringLiteral("accent"), QStringLiteral("accentHover"),
                               QStringLiteral("onAccent"), QStringLiteral("focusRing")};

TEST(QuorvelTokensOf, WithoutAThemeGivesTheBuiltInLightSet) {
  applyApplicationTheme(nullptr);
  QWidget widget;
  // Comparing addresses rather than values proves that the shared static set itself is returned,
  // not an equal copy.
  EXPECT_EQ(&QuorvelTokens::of(&widget), &QuorvelTokens::light());
  EXPECT_EQ(&QuorvelTokens::of(nullptr), &QuorvelTokens::light());
}

TEST(QuorvelTokensOf, ASubtreeThemeWinsOverTheApplicationTheme) {
  applyApplicationTheme(buildDesktopTheme(QuorvelTokens::light()));
  QWidget root;
  auto* scoped = new QWidget(&root);
  // The leaf has no theme of its own, so a dark result can only come from its parent, scoped.
  auto* leaf = new QWidget(scoped);
  setWidgetTheme(scoped, buildDesktopTheme(QuorvelTokens::dark()));
  EXPECT_EQ(QuorvelTokens::of(leaf).brightness, Brightness::dark);
  EXPECT_EQ(QuorvelTokens::of(&root).brightness, Brightness::light);
  // Deleting scoped deletes its child leaf as well, so neither pointer may be used after this; the
  // root must still see the application theme.
  delete scoped;  // its scope goes with it
  EXPECT_EQ(QuorvelTokens::of(&root).brightness, Brightness::light);
  applyApplicationTheme(nullptr);
}

TEST(QuorvelTokensSets, HoldFiftyNineRolesInOrder) {
  const auto names = QuorvelTokens::roleNames();
  ASSERT_EQ(names.size(), 59);
  EXPECT_EQ(names.first(), QStringLiteral("brand"));
  EXPECT_EQ(names.last(), QStringLiteral("panelScrim"));
  // The scrim is translucent, so this also shows that the alpha byte 0x73 survives the conversion
  // to QColor.
  EXPECT_EQ(QuorvelTokens::light().scrim.rgba(), 0x7326231Fu);
  EXPECT_EQ(QuorvelTokens::dark().accent.rgba(), 0xFF58BEEDu);
  EXPECT_EQ(QuorvelTokens::light().density, QuorvelDensity::comfortable);
  EXPECT_EQ(QuorvelTokens::dark().readingFont, QuorvelReadingFont::sans);
}

// One accent text and whether it should count as custom; name becomes part of the test's name, so
// it must keep to letters, digits and underscores.
struct AccentCase {
  const char* name;
  const char* accent;
  bool replaced;
};

// Appends the brightness to keep the generated names unique: "Custom" yields CustomLight and
// CustomDark.
struct AccentBrightnessName {
  std::string operator()(const ::testing::TestParamInfo<std::tuple<AccentCase, Brightness>>& param) const {
    return std::string(std::get<0>(param.param).name) +
           (std::get<1>(param.param) == Brightness::dark ? "Dark" : "Light");
  }
};

class WithAppearanceTest : public ::testing::TestWithParam<std::tuple<AccentCase, Brightness>> {};

TEST_P(WithAppearanceTest, ReplacesOnlyTheAccentRolesOfACustomAccent) {
  const auto& [c, brightness] = GetParam();
  const QuorvelTokens& base = QuorvelTokens::builtIn(brightness);
  QuorvelAppearance appearance;
  appearance.accent = QString::fromLatin1(c.accent);
  appearance.density = QuorvelDensity::spacious;
  appearance.readingFont = QuorvelReadingFont::atkinson;
  const QuorvelTokens derived = base.withAppearance(appearance);

  for (const QString& role : QuorvelTokens::roleNames()) {
    // The accent roles are skipped only when a replacement is expected; for the other cases they
    // too must equal the base.
    if (c.replaced && kAccentRoles.contains(role)) continue;
    EXPECT_EQ(derived.role(role), base.role(role)) << role.toStdString();
  }
  if (c.replaced) {
    // The optional is dereferenced unchecked, so a case marked as replaced must carry a text that
    // accentColour can parse.
    const auto ramp = AccentShades::of(*accentColour(appearance.accent), brightness);
    EXPECT_EQ(derived.accent, ramp.accent);
    EXPECT_EQ(derived.accentHover, ramp.hover);
    EXPECT_EQ(derived.onAccent, ramp.onAccent);
    EXPECT_EQ(derived.focusRing, ramp.ring);
  }
  EXPECT_EQ(derived.brightness, brightness);
  EXPECT_EQ(derived.radii, (QuorvelRadiusSet{8, 12, 12}));
  EXPECT_EQ(derived.shadows, base.shadows);
  EXPECT_EQ(derived.density, QuorvelDensity::spacious);
  EXPECT_EQ(derived.readingFont, QuorvelReadingFont::atkinson);
}

// Five accents times two brightnesses make ten runs. The four marked false cover built-in accents,
// one of them in lower case, and texts that are not a full colour; these must leave the base
// accent standing.
INSTANTIATE_TEST_SUITE_P(Cases, WithAppearanceTest,
                         ::testing::Combine(::testing::Values(AccentCase{"BuiltInBlue", "#0079BC", false},
                                                              AccentCase{"BuiltInCyanLowerCase", "#0691c1",
                                                                         false},
                                                              AccentCase{"NotSixDigits", "#12", false},
                                                              AccentCase{"NotAColour", "teal", false},
                                                              AccentCase{"Custom", "#D04A02", true}),
                                            ::testing::Values(Brightness::light, Brightness::dark)),
                         AccentBrightnessName());

TEST(QuorvelRadiusSetValue, TextFormEqualityAndHash) {
  const QuorvelRadiusSet radii;
  EXPECT_EQ(radii.toString(), QStringLiteral("QuorvelRadiusSet(control: 8, card: 12, dialog: 12)"));
  EXPECT_EQ(radii, (QuorvelRadiusSet{8, 12, 12}));
  EXPECT_EQ(qHash(radii), qHash(QuorvelRadiusSet{8, 12, 12}));
  // Only dialog differs, 16 against 12, so equality has to look past the first two fields.
  EXPECT_NE(radii, (QuorvelRadiusSet{8, 12, 16}));
}

TEST(QuorvelShadowSetValue, ComparesEveryListElementWise) {
  EXPECT_EQ(QuorvelShadowSet::light(), QuorvelShadowSet::light());
  EXPECT_EQ(qHash(QuorvelShadowSet::dark()), qHash(QuorvelShadowSet::dark()));
  EXPECT_NE(QuorvelShadowSet::light(), QuorvelShadowSet::dark());
  auto changed = QuorvelShadowSet::light();
  // Light's lifted blur is 20, so this changes one number in the last list and would go unnoticed
  // if equality stopped earlier.
  changed.lifted.first().blur = 21;
  EXPECT_NE(changed, QuorvelShadowSet::light());
  EXPECT_EQ(QuorvelShadowSet::light().modal.first().offset, QPointF(0, 24));
}

}  // namespace
}  // namespace quorvel
