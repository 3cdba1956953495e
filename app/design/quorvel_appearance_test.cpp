/*
 * Checks the appearance values and colour functions against fixed numbers, mostly with gtest
 * tables where one row is one case. Colours that go through floating-point mixing are compared
 * with a tolerance, while parsed or copied colours are compared exactly. Several cases are chosen
 * so that a plausible shortcut, such as averaging hues directly or leaving digit checks to toUInt,
 * would give a different answer.
 */
#include "design/quorvel_appearance.h"

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Sets the alpha bits, so a plain 0xRRGGBB literal becomes an opaque colour that can be compared
// with results by ==.
QColor hex(QRgb rgb) { return QColor::fromRgba(rgb | 0xFF000000u); }

// One expectation for accentContrast(): the colour under test, the ink that should win, that ink's
// ratio and whether it reaches 4.5.
struct ContrastCase {
  const char* name;
  QRgb colour;
  QRgb ink;
  double ratio;
  bool passes;
};

class AccentContrastTest : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(AccentContrastTest, PicksTheBetterInkWithItsRatio) {
  const auto& c = GetParam();
  const auto result = accentContrast(hex(c.colour));
  EXPECT_EQ(result.ink, hex(c.ink));
  EXPECT_NEAR(result.ratio, c.ratio, 0.01);
  EXPECT_EQ(result.passes, c.passes);
}

// The second row is the case where neither ink reaches 4.5: the dark one gives about 4.35 and the
// light one about 3.6, so the better ink is returned with passes false. White and black show the
// highest ratio each ink can reach.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccentContrastTest,
    ::testing::Values(ContrastCase{"BuiltInLightAccentTakesLightInk", 0x0079A2, 0xFFFEFD, 4.90, true},
                      ContrastCase{"BuiltInCyanTakesDarkInkAndFails", 0x0691C1, 0x242322, 4.35, false},
                      ContrastCase{"WhiteTakesDarkInk", 0xFFFFFF, 0x242322, 15.69, true},
                      ContrastCase{"BlackTakesLightInk", 0x000000, 0xFFFEFD, 20.85, true}),
    test::CaseName());

TEST(ContrastRatio, SpansOneToTwentyOne) {
  // The ends of the scale: (1 + 0.05) / (0 + 0.05) = 21 for black and white, and 1 for a colour
  // against itself.
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(hex(0x777777), hex(0x777777)), 1.0, 1e-9);
  // Swapping the arguments must not change the ratio.
  EXPECT_DOUBLE_EQ(contrastRatio(hex(0x0079A2), Qt::white), contrastRatio(Qt::white, hex(0x0079A2)));
}

TEST(Oklch, MatchesTheReferenceConversionOfRed) {
  // Published OKLab of sRGB red: L 0.62796, a 0.22486, b 0.12585.
  const auto red = toOklch(hex(0xFF0000));
  EXPECT_NEAR(red.l, 0.62796, 1e-4);
  EXPECT_NEAR(red.c, 0.25768, 1e-4);
  ASSERT_TRUE(red.h.has_value());
  EXPECT_NEAR(*red.h, 29.23, 0.05);
  // Equal channels leave almost no chroma, so the hue has to be absent instead of an angle made of
  // rounding noise.
  EXPECT_FALSE(toOklch(hex(0x808080)).h.has_value());
}

TEST(MixOklch, InterpolatesLightnessAndTakesTheWeightedEnds) {
  // Half way between white (L 1) and black (L 0) is L 0.5: sRGB 99.4 on each channel.
  const QColor grey = mixOklch(Qt::white, Qt::black, 0.5);
  EXPECT_TRUE(test::near(grey, hex(0x636363), 1)) << grey.name().toStdString();
  const QColor accent = hex(0xD04A02);
  // Weight 1 must return the first colour and weight 0 the second; this fixes which side the
  // weight belongs to.
  EXPECT_TRUE(test::near(mixOklch(accent, Qt::black, 1.0), accent, 1));
  EXPECT_TRUE(test::near(mixOklch(accent, Qt::black, 0.0), hex(0x000000), 1));
  // A translucent input still gives an opaque mix, because the alpha takes no part in it.
  EXPECT_EQ(mixOklch(withAlpha(accent, 0.3), Qt::white, 1).alpha(), 255);
}

// Neither side has a hue here, so the mix runs with the angle 0; the channels must still stay
// equal within the tolerance.
TEST(MixOklch, GreyWithoutHueStaysNeutral) {
  const QColor mixed = mixOklch(hex(0x808080), Qt::white, 0.5);
  EXPECT_NEAR(mixed.redF(), mixed.greenF(), 0.004);
  EXPECT_NEAR(mixed.greenF(), mixed.blueF(), 0.004);
}

// If the missing hue of the grey were read as 0 degrees, the midpoint would be near 14.6 instead
// of red's 29.2, well outside the tolerance of one degree.
TEST(MixOklch, TakesTheHueOfTheChromaticSideWhenOneSideIsGrey) {
  const QColor red = hex(0xFF0000);
  const auto mixed = toOklch(mixOklch(hex(0x808080), red, 0.5));
  ASSERT_TRUE(mixed.h.has_value());
  EXPECT_NEAR(*mixed.h, *toOklch(red).h, 1.0);
}

TEST(MixOklch, HueTakesTheShortWayAroundTheCircle) {
  // A magenta near 348° and an orange near 50°: the midpoint lies near 20°, not 200°.
  const QColor pink = hex(0xD02090);
  const QColor orange = hex(0xE07020);
  const double h1 = *toOklch(pink).h, h2 = *toOklch(orange).h;
  // These two conditions guarantee that the short way crosses 0 degrees; without them the formula
  // for the expected hue would not hold.
  ASSERT_GT(h1, 300);
  ASSERT_LT(h2, 90);
  const double mid = *toOklch(mixOklch(pink, orange, 0.5)).h;
  // Lifts the orange by a full turn before averaging: with 348 and 50 this is 348 + (410 - 348) /
  // 2 = 379, which fmod brings to 19.
  const double expected = std::fmod((h1 + (h2 + 360 - h1) / 2), 360.0);
  EXPECT_NEAR(mid, expected, 2.0);
}

// Hover has to move away from the ink, so the test compares luminance before and after instead of
// fixing exact colours.
TEST(AccentShades, DarkensUnderLightInkAndLightensUnderDarkInk) {
  const QColor deep = hex(0x1D4ED8);  // takes the light ink
  const auto deepRamp = AccentShades::of(deep, Brightness::light);
  EXPECT_EQ(deepRamp.onAccent, hex(0xFFFEFD));
  EXPECT_LT(relativeLuminance(deepRamp.hover), relativeLuminance(deep));
  EXPECT_EQ(deepRamp.accent, deep);

  const QColor pale = hex(0xF2C94C);  // takes the dark ink
  const auto paleRamp = AccentShades::of(pale, Brightness::light);
  EXPECT_EQ(paleRamp.onAccent, hex(0x242322));
  EXPECT_GT(relativeLuminance(paleRamp.hover), relativeLuminance(pale));
}

TEST(AccentShades, RingMixesTowardsWhiteInTheDarkAndBlackInTheLight) {
  const QColor colour = hex(0xD04A02);
  // Exact equality works because both sides run the same mix with the same weight of 0.74; only
  // the partner colour differs between the two lines.
  EXPECT_EQ(AccentShades::of(colour, Brightness::dark).ring, mixOklch(colour, Qt::white, 0.74));
  EXPECT_EQ(AccentShades::of(colour, Brightness::light).ring, mixOklch(colour, Qt::black, 0.74));
}

TEST(AppearanceEnumerations, KeysRoundTripAndOtherTextFallsBack) {
  for (auto d : QuorvelDensity::values()) EXPECT_EQ(QuorvelDensity::fromWire(d.key()), d);
  for (auto s : QuorvelTextSize::values()) EXPECT_EQ(QuorvelTextSize::fromWire(s.key()), s);
  for (auto f : QuorvelReadingFont::values()) EXPECT_EQ(QuorvelReadingFont::fromWire(f.key()), f);
  // "normal" arrives here through the fallback and "default" through a real match. "larger" shows
  // that the whole key is compared, not just the start it shares with "large".
  EXPECT_EQ(QuorvelTextSize::fromWire(QStringLiteral("normal")), QuorvelTextSize::normal);
  EXPECT_EQ(QuorvelTextSize::fromWire(QStringLiteral("default")), QuorvelTextSize::normal);
  EXPECT_EQ(QuorvelTextSize::fromWire(QStringLiteral("larger")), QuorvelTextSize::larger);
  EXPECT_EQ(QuorvelDensity::fromWire(QStringLiteral("Compact")), QuorvelDensity::comfortable);
  EXPECT_EQ(QuorvelReadingFont::fromWire(QString()), QuorvelReadingFont::sans);
  EXPECT_EQ(QuorvelDensity(QuorvelDensity::compact).toString(), QStringLiteral("QuorvelDensity.compact"));
  // Prints the case's name, although its key is "default".
  EXPECT_EQ(QuorvelTextSize(QuorvelTextSize::normal).toString(), QStringLiteral("QuorvelTextSize.normal"));
}

TEST(QuorvelAppearanceValue, AccentCaseDoesNotMatter) {
  QuorvelAppearance lower;
  lower.accent = QStringLiteral("#00aaff");
  QuorvelAppearance upper = lower;
  upper.accent = QStringLiteral("#00AAFF");
  EXPECT_EQ(lower, upper);
  // Values that compare equal must also hash equally, or lookups in a QHash or QSet would miss
  // them.
  EXPECT_EQ(qHash(lower), qHash(upper));
  upper.density = QuorvelDensity::spacious;
  EXPECT_FALSE(lower == upper);
}

TEST(QuorvelAppearanceValue, BuiltInAccentTextsAreNotCustom) {
  QuorvelAppearance appearance;
  appearance.accent = QStringLiteral("#0079bc");
  EXPECT_FALSE(appearance.customAccent());
  appearance.accent = QStringLiteral("#0691C1");
  EXPECT_FALSE(appearance.customAccent());
  // One step away from a built-in accent in the last digit already counts as custom.
  appearance.accent = QStringLiteral("#0079BD");
  EXPECT_EQ(appearance.customAccent(), hex(0x0079BD));
  appearance.accent = QStringLiteral("teal");
  // A text that is no colour is custom by the text comparison, yet yields no colour.
  EXPECT_TRUE(isCustomAccent(appearance.accent));
  EXPECT_FALSE(appearance.customAccent());
}

TEST(AccentTexts, OnlyHashAndSixHexDigitsParse) {
  EXPECT_EQ(accentColour(QStringLiteral("#a1B2c3")), hex(0xA1B2C3));
  // Each text breaks one rule: too short, no hash, a letter beyond F, too long, a leading space,
  // nothing at all. parseHexColour() is more lenient and would accept the second and the fifth.
  for (const char* text : {"#12345", "123456", "#12345G", "#1234567", " #123456", ""})
    EXPECT_FALSE(accentColour(QString::fromLatin1(text))) << text;
}

TEST(AccentTexts, HexRoundsHalvesAwayFromZero) {
  // Half of 255 is 127.5, which must become 128 (80) and not 127 (7F).
  EXPECT_EQ(accentHex(QColor::fromRgbF(0.5f, 0.0f, 1.0f)), QStringLiteral("#8000FF"));
  EXPECT_EQ(accentHex(hex(0x0A0B0C)), QStringLiteral("#0A0B0C"));
}

// An absent argb means that the text must be rejected; otherwise it holds the full value with the
// alpha in the top byte.
struct HexCase {
  const char* name;
  const char* text;
  std::optional<QRgb> argb;
};

class ParseHexColourTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(ParseHexColourTest, ReadsSixOrEightDigits) {
  const auto& c = GetParam();
  const auto colour = parseHexColour(QString::fromUtf8(c.text));
  if (!c.argb) {
    EXPECT_FALSE(colour);
    return;
  }
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->rgba(), *c.argb);
}

// The last two rows have a valid length and would convert with toUInt in base 16, so only the
// digit pattern can reject them. Six digits must come out opaque, while eight digits keep their
// leading alpha.
INSTANTIATE_TEST_SUITE_P(Cases, ParseHexColourTest,
                         ::testing::Values(HexCase{"OpaqueWithHash", "#FF0000", 0xFFFF0000u},
                                           HexCase{"AlphaFirst", "80FF0000", 0x80FF0000u},
                                           HexCase{"SpacesAroundAfterHash", " #00ff00 ", 0xFF00FF00u},
                                           HexCase{"ThreeDigits", "#FFF", std::nullopt},
                                           HexCase{"Empty", "", std::nullopt},
                                           HexCase{"SignIsNotADigit", "+12345", std::nullopt},
                                           HexCase{"PrefixIsNotADigit", "0x1234", std::nullopt}),
                         test::CaseName());

// Kept apart from the table because a row holds a character pointer and cannot express an absent
// text.
TEST(ParseHexColour, AbsentTextIsAbsent) { EXPECT_FALSE(parseHexColour(std::nullopt)); }

struct InitialsCase {
  const char* name;
  const char* text;
  const char* initials;
};

class InitialsTest : public ::testing::TestWithParam<InitialsCase> {};

TEST_P(InitialsTest, TakesTheFirstTwoWordsStartingWithALetterOrDigit) {
  EXPECT_EQ(initialsOf(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().initials));
}

// A word starting with an emoji is skipped, not shortened to its next letter. The literals of the
// astral case are split because a hexadecimal escape would otherwise swallow the following "c" or
// "B" as further digits.
INSTANTIATE_TEST_SUITE_P(Cases, InitialsTest,
                         ::testing::Values(InitialsCase{"LeadingSpace", "  ada lovelace byron", "AL"},
                                           InitialsCase{"OnlyDashes", "-- ---", "?"},
                                           InitialsCase{"EmojiWordSkipped", "\xF0\x9F\x98\x80smile bob", "B"},
                                           InitialsCase{"Accented", "\xC3\xA9lan vital", "\xC3\x89V"},
                                           InitialsCase{"AstralLetterKeptWhole",
                                                        "\xF0\x9D\x92\x9C"
                                                        "cript beta",
                                                        "\xF0\x9D\x92\x9C"
                                                        "B"},
                                           InitialsCase{"Digits", "3d lab", "3L"},
                                           InitialsCase{"Empty", "", "?"}),
                         test::CaseName());

TEST(AvatarColoursSeed, HashesCodeUnitsWithTheTopBitCleared) {
  // An empty seed never enters the hash loop, so it stays at 0 and takes the first pair.
  EXPECT_EQ(AvatarColours::forSeed(QString()).background, hex(0x2D3748));
  EXPECT_EQ(AvatarColours::forSeed(QString()).ink, hex(0xFFFFFF));
  // "Ada": 65662 % 7 = 2.
  EXPECT_EQ(AvatarColours::forSeed(QStringLiteral("Ada")).background, hex(0xCFE9D8));
  // This seed passes 2^31 on the way; clearing the top bit gives entry 4, not 6.
  EXPECT_EQ(AvatarColours::forSeed(QStringLiteral("Quorvel research group")).background, hex(0xFBEFB6));
}

TEST(AvatarColoursHex, BlendsEighteenPercentOverWhite) {
  const auto colours = AvatarColours::fromHex(QStringLiteral("#FF0000"));
  ASSERT_TRUE(colours);
  // Red keeps its full channel; the other two become 0.82 of 255, about 209, which is D1.
  EXPECT_TRUE(test::near(colours->background, hex(0xFFD1D1), 1)) << colours->background.name().toStdString();
  EXPECT_EQ(colours->ink, hex(0xFF0000));
  EXPECT_FALSE(AvatarColours::fromHex(QStringLiteral("red")));
}

TEST(HighlightColourJson, FallsBackPerField) {
  const HighlightColour fallback{QStringLiteral("2"), QStringLiteral("Green"), hex(0x00AA00), hex(0xCCFFCC)};
  // The dot is a string but not a colour, so it must fall back just like a missing member, without
  // affecting the valid name and tint beside it.
  const auto entry = HighlightColour::fromJson(
      Json::parse(R"({"key": "2", "name": "Methods", "dot": "not a colour", "tint": "#FFEEDD"})"), fallback);
  EXPECT_EQ(entry.name, QStringLiteral("Methods"));
  EXPECT_EQ(entry.dot, hex(0x00AA00));
  EXPECT_EQ(entry.tint, hex(0xFFEEDD));
}

TEST(TouchShadowsShade, DarkTriplesAndCapsLightKeepsTheStrength) {
  // Three times 0.24 is 0.72, so this line meets the cap, while 0.12 gives 0.36 and stays below
  // it.
  EXPECT_NEAR(TouchShadows::shade(0.24, Brightness::dark).alphaF(), 0.6, 0.005);
  EXPECT_NEAR(TouchShadows::shade(0.12, Brightness::dark).alphaF(), 0.36, 0.005);
  const QColor light = TouchShadows::shade(0.12, Brightness::light);
  EXPECT_NEAR(light.alphaF(), 0.12, 0.005);
  EXPECT_EQ(light.rgb() & 0xFFFFFF, 0x242322u);
  EXPECT_EQ(TouchShadows::drawer(Brightness::light).first().offset, QPointF(12, 0));
}

}  // namespace
}  // namespace quorvel
