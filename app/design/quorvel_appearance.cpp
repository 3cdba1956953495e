/*
 * Turns the user's appearance choices into concrete sizes, texts and colours. Each enumeration
 * case is an index into a constant table, and a text that matches no key falls back to a default
 * case. An accent goes from text through validation to a QColor; its contrast picks the ink, and
 * that ink decides which way the hover colour is mixed in OKLCH. The functions depend only on
 * their arguments and on constant tables, inks and regular expressions, so they can be called in
 * any order.
 */
#include "design/quorvel_appearance.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "models/json_helpers.h"

namespace quorvel {

// --- Enumerations -----------------------------------------------------------

namespace {

struct DensityRow {
  const char* key;
  const char* label;
  double rowPadding, rowHeight, chipPadding, pagePadding, pageTop;
};
// Rows stand in the order of QuorvelDensity::Value, because the enum value indexes this table
// directly. A case added or moved there must be added or moved here too; the other two tables
// follow the same rule.
constexpr DensityRow kDensities[] = {
    {"compact", "Compact", 10, 28, 2, 18, 13},
    {"comfortable", "Comfortable", 16, 34, 4, 26, 21},
    {"spacious", "Spacious", 22, 40, 8, 34, 29},
};

// The name and the key differ for one case: normal is matched by the key "default", while
// toString() prints the name.
struct TextSizeRow {
  const char* name;
  const char* key;
  const char* label;
  double scale, previewSize;
};
constexpr TextSizeRow kTextSizes[] = {
    {"small", "small", "Small", 0.875, 13},
    {"normal", "default", "Default", 1.0, 13},
    {"large", "large", "Large", 1.125, 16},
    {"larger", "larger", "Larger", 1.25, 18},
};

struct ReadingFontRow {
  const char* key;
  const char* label;
  const char* description;
  const char* family;
};
constexpr ReadingFontRow kReadingFonts[] = {
    {"sans", "IBM Plex Sans", "Clean and familiar", "IBM Plex Sans"},
    {"serif", "IBM Plex Serif", "Book-like long reading", "IBM Plex Serif"},
    {"atkinson", "Atkinson Hyperlegible", "Distinct letter shapes", "Atkinson Hyperlegible"},
};

}  // namespace

// The comparison is case-sensitive, so "Compact" gives comfortable. The fallback is the same case
// the constructor defaults to.
QuorvelDensity QuorvelDensity::fromWire(const QString& text) {
  for (auto value : values())
    if (value.key() == text) return value;
  return comfortable;
}
QString QuorvelDensity::key() const { return QString::fromLatin1(kDensities[_value].key); }
QString QuorvelDensity::label() const { return QString::fromLatin1(kDensities[_value].label); }
double QuorvelDensity::rowPadding() const { return kDensities[_value].rowPadding; }
double QuorvelDensity::rowHeight() const { return kDensities[_value].rowHeight; }
double QuorvelDensity::chipPadding() const { return kDensities[_value].chipPadding; }
double QuorvelDensity::pagePadding() const { return kDensities[_value].pagePadding; }
double QuorvelDensity::pageTop() const { return kDensities[_value].pageTop; }

// The text "normal" is not a key; it reaches the normal case only through the fallback.
QuorvelTextSize QuorvelTextSize::fromWire(const QString& text) {
  for (auto value : values())
    if (value.key() == text) return value;
  return normal;
}
QString QuorvelTextSize::key() const { return QString::fromLatin1(kTextSizes[_value].key); }
QString QuorvelTextSize::label() const { return QString::fromLatin1(kTextSizes[_value].label); }
double QuorvelTextSize::scale() const { return kTextSizes[_value].scale; }
double QuorvelTextSize::previewSize() const { return kTextSizes[_value].previewSize; }
QString QuorvelTextSize::toString() const {
  return QStringLiteral("QuorvelTextSize.") + QString::fromLatin1(kTextSizes[_value].name);
}

QuorvelReadingFont QuorvelReadingFont::fromWire(const QString& text) {
  for (auto value : values())
    if (value.key() == text) return value;
  return sans;
}
QString QuorvelReadingFont::key() const { return QString::fromLatin1(kReadingFonts[_value].key); }
QString QuorvelReadingFont::label() const { return QString::fromLatin1(kReadingFonts[_value].label); }
QString QuorvelReadingFont::description() const {
  return QString::fromLatin1(kReadingFonts[_value].description);
}
QString QuorvelReadingFont::family() const { return QString::fromLatin1(kReadingFonts[_value].family); }

// --- Accent texts -------------------------------------------------------------

bool isAccentHex(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^#[0-9a-fA-F]{6}$"));
  return pattern.match(text).hasMatch();
}

std::optional<QColor> accentColour(const QString& text) {
  // Checked first because toUInt reports a failure as 0, which would otherwise pass for black.
  if (!isAccentHex(text)) return std::nullopt;
  const uint rgb = QStringView(text).mid(1).toUInt(nullptr, 16);
  return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

// Compares texts, not colours, so a text that is no colour at all, such as "teal", still counts as
// custom.
bool isCustomAccent(const QString& text) {
  const QString upper = text.toUpper();
  return upper != QLatin1String("#0079BC") && upper != QLatin1String("#0691C1");
}

QString accentHex(const QColor& colour) {
  const auto channel = [](double value) {
    // A channel of 0.5 scales to about 127.5 and rounds to 128, printed as 80. The clamp keeps the
    // number within two hexadecimal digits.
    const long v = std::clamp(std::lround(value * 255.0), 0L, 255L);
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
  };
  return QLatin1Char('#') + channel(colour.redF()) + channel(colour.greenF()) + channel(colour.blueF());
}

std::optional<QColor> QuorvelAppearance::customAccent() const {
  // The result is absent both for a built-in accent and for a custom text that does not parse; a
  // caller cannot tell the two apart from it.
  if (!isCustomAccent(accent)) return std::nullopt;
  return accentColour(accent);
}

size_t qHash(const QuorvelAppearance& appearance, size_t seed) {
  // The accent is upper-cased because operator== ignores its letter case, and equal values must
  // have equal hashes.
  return qHashMulti(seed, int(appearance.density), int(appearance.textSize), int(appearance.readingFont),
                    appearance.accent.toUpper());
}

// --- Contrast -----------------------------------------------------------------

namespace {

// Converts an sRGB channel in 0..1 to linear light; encode() is the way back. Luminance and OKLCH
// are both computed on linear values.
double linearise(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double encode(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

// AccentShades::of compares the chosen ink with kLightInk, so accentContrast has to return exactly
// these colours.
const QColor kLightInk = QColor(0xFF, 0xFE, 0xFD);
const QColor kDarkInk = QColor(0x24, 0x23, 0x22);

}  // namespace

double relativeLuminance(const QColor& colour) {
  return 0.2126 * linearise(colour.redF()) + 0.7152 * linearise(colour.greenF()) +
         0.0722 * linearise(colour.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  // Taking the larger luminance as the numerator makes the order of the arguments irrelevant.
  // Black and white give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

AccentContrast accentContrast(const QColor& colour) {
  const double light = contrastRatio(colour, kLightInk);
  const double dark = contrastRatio(colour, kDarkInk);
  // Both inks can miss 4.5. The better one is still returned, with passes false: #0691C1 gets the
  // dark ink at about 4.35.
  if (light >= dark) return {kLightInk, light, light >= 4.5};
  return {kDarkInk, dark, dark >= 4.5};
}

// --- OKLCH ----------------------------------------------------------------------

Oklch toOklch(const QColor& colour) {
  const double r = linearise(colour.redF());
  const double g = linearise(colour.greenF());
  const double b = linearise(colour.blueF());
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
  const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
  const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
  Oklch result{L, std::sqrt(A * A + B * B), std::nullopt};
  // Below this chroma the angle would come from rounding noise in A and B, so the hue stays absent
  // and mixOklch() can ignore it.
  if (result.c >= 0.0002) {
    // atan2 gives -180..180 degrees; adding 360 before fmod makes it non-negative, so -12 becomes
    // 348 and 29 stays 29.
    result.h = std::fmod(std::atan2(B, A) * 180.0 / std::numbers::pi + 360.0, 360.0);
  }
  return result;
}

QColor mixOklch(const QColor& first, const QColor& second, double weight) {
  const Oklch a = toOklch(first);
  const Oklch b = toOklch(second);
  const double L = a.l * weight + b.l * (1 - weight);
  const double C = a.c * weight + b.c * (1 - weight);
  // When neither colour has a hue, the chroma is close to zero and the angle hardly matters. When
  // one has a hue, it is used unchanged, so mixing with grey, black or white does not turn the
  // colour.
  double h = 0;
  if (!a.h && b.h) {
    h = *b.h;
  } else if (a.h && !b.h) {
    h = *a.h;
  } else if (a.h && b.h) {
    double d = *b.h - *a.h;
    // Takes the shorter way round the circle. From 348 to 50 the difference is -298, corrected to
    // 62, so half way is 348 + 31 = 379, the same angle as 19. No wrap is needed, since cos and
    // sin are periodic.
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    h = *a.h + d * (1 - weight);
  }
  const double rad = h * std::numbers::pi / 180.0;
  const double A = C * std::cos(rad);
  const double B = C * std::sin(rad);
  const double l = std::pow(L + 0.3963377774 * A + 0.2158037573 * B, 3);
  const double m = std::pow(L - 0.1055613458 * A - 0.0638541728 * B, 3);
  const double s = std::pow(L - 0.0894841775 * A - 1.2914855480 * B, 3);
  const double R = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
  const double G = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
  const double Bl = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
  // A mix can fall outside what sRGB can show, so each linear channel is cut to 0..1 before
  // encoding. The result is opaque whatever alpha the inputs had.
  const auto channel = [](double c) { return encode(std::clamp(c, 0.0, 1.0)); };
  return QColor::fromRgbF(float(channel(R)), float(channel(G)), float(channel(Bl)), 1.0f);
}

AccentShades AccentShades::of(const QColor& colour, Brightness brightness) {
  AccentShades shades;
  shades.accent = colour;
  shades.accent.setAlphaF(1.0f);
  shades.onAccent = accentContrast(colour).ink;
  const QColor black(Qt::black);
  const QColor white(Qt::white);
  // Hover moves away from the ink: darker under light ink, lighter under dark ink, so the text on
  // it keeps its contrast. The colour keeps a share of 82 %.
  shades.hover = mixOklch(colour, shades.onAccent == kLightInk ? black : white, 0.82);
  // The ring follows the brightness of the theme instead of the ink, mixing towards white in the
  // dark and black in the light.
  shades.ring = mixOklch(colour, brightness == Brightness::dark ? white : black, 0.74);
  return shades;
}

// --- Shared helpers --------------------------------------------------------------

std::optional<QColor> parseHexColour(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString digits = *text;
  const auto hash = digits.indexOf(QLatin1Char('#'));
  // The hash goes before the trimming, so " #00ff00 " and "# 00ff00" both end as six digits. A
  // second hash stays and fails the digit test.
  if (hash >= 0) digits.remove(hash, 1);
  digits = digits.trimmed();
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
  // The pattern is needed besides the length, because toUInt in base 16 also accepts a sign or a
  // 0x prefix: "+12345" and "0x1234" are both six characters long.
  if ((digits.size() != 6 && digits.size() != 8) || !hex.match(digits).hasMatch()) return std::nullopt;
  const uint value = digits.toUInt(nullptr, 16);
  return QColor::fromRgba(digits.size() == 6 ? QRgb(0xFF000000u | value) : QRgb(value));
}

QString initialsOf(const QString& name) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  QString result;
  int taken = 0;
  for (const QString& word : name.split(spaces, Qt::SkipEmptyParts)) {
    // Read as a whole code point, so a letter outside the basic plane is not cut into half a
    // surrogate pair. Empty parts are skipped by the split, so a word has at least one.
    const char32_t first = word.toUcs4().value(0);
    if (!QChar::isLetterOrNumber(first)) continue;
    result += QString::fromUcs4(&first, 1).toUpper();
    if (++taken == 2) break;
  }
  return result.isEmpty() ? QStringLiteral("?") : result;
}

namespace {

struct AvatarPair {
  QRgb background, ink;
};
// The position in this table is what a seed selects; reordering the pairs would change the colours
// of existing seeds.
constexpr AvatarPair kAvatarPalette[] = {
    {0xFF2D3748, 0xFFFFFFFF}, {0xFFE4DAF8, 0xFF5B3FA6}, {0xFFCFE9D8, 0xFF2F6B4F}, {0xFFD3E3F5, 0xFF2D5A8A},
    {0xFFFBEFB6, 0xFF6B5312}, {0xFFF6D9D9, 0xFF742A2A}, {0xFFF1F3F5, 0xFF495057},
};

}  // namespace

AvatarColours AvatarColours::forSeed(const QString& seed) {
  quint32 hash = 0;
  // The product may wrap in 32 bits, but the mask keeps only the low 31 bits, which wrapping
  // leaves correct. "Ada" runs 65, 2115, 65662, and 65662 % 7 = 2. An empty seed stays at 0 and
  // takes the first pair.
  for (const QChar unit : seed) hash = (hash * 31u + unit.unicode()) & 0x7FFFFFFFu;
  const auto& pair = kAvatarPalette[hash % 7];
  return {QColor::fromRgba(pair.background), QColor::fromRgba(pair.ink)};
}

std::optional<AvatarColours> AvatarColours::fromHex(const std::optional<QString>& hex) {
  const auto colour = parseHexColour(hex);
  if (!colour) return std::nullopt;
  // Blends a channel over white: 0 becomes 0.82, about 209 of 255, and 1 stays 1. The colour's own
  // alpha plays no part in the background, while the ink keeps it.
  const auto over = [](double c) { return float(c * 0.18 + 1.0 * 0.82); };
  return AvatarColours{QColor::fromRgbF(over(colour->redF()), over(colour->greenF()), over(colour->blueF())),
                       *colour};
}

HighlightColour HighlightColour::fromJson(const Json& json, const HighlightColour& fallback) {
  HighlightColour entry = fallback;
  if (!json.is_object()) return entry;
  // A member that is missing or not a string counts as absent. An empty string is present, so an
  // empty name replaces the fallback's name.
  const auto text = [&](const char* key) -> std::optional<QString> {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return jsonString(*it);
  };
  if (auto key = text("key")) entry.key = *key;
  if (auto name = text("name")) entry.name = *name;
  if (auto dot = parseHexColour(text("dot"))) entry.dot = *dot;
  if (auto tint = parseHexColour(text("tint"))) entry.tint = *tint;
  return entry;
}

QColor TouchShadows::shade(double strength, Brightness brightness) {
  if (brightness == Brightness::dark) {
    QColor colour(Qt::black);
    // A strength of 0.12 becomes 0.36, while 0.24 would become 0.72 and stops at 0.6.
    colour.setAlphaF(float(std::clamp(strength * 3, 0.0, 0.6)));
    return colour;
  }
  QColor colour(0x24, 0x23, 0x22);
  colour.setAlphaF(float(strength));
  return colour;
}

QuorvelShadows TouchShadows::pageCard(Brightness b) { return {{shade(0.12, b), {0, 1}, 3, 0}}; }
QuorvelShadows TouchShadows::drawer(Brightness b) { return {{shade(0.2, b), {12, 0}, 40, 0}}; }
// The negative y offset throws the shadow upwards, above the tray's top edge.
QuorvelShadows TouchShadows::tray(Brightness b) { return {{shade(0.08, b), {0, -8}, 24, 0}}; }
QuorvelShadows TouchShadows::knob(Brightness b) { return {{shade(0.24, b), {0, 2}, 4, 0}}; }

}  // namespace quorvel
