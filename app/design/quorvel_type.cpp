/*
 * Builds text styles from the theme's tokens, touch flag and text scale, and turns them into Qt
 * fonts. A named style such as body() goes through sans, mono or serif, which fill absent
 * arguments and call make; readingFont goes through readingFace to the same place. Sizes stay
 * unscaled in the style, and the text scale is applied only in font() and lineHeight(). There the
 * weight is also moved to one the family ships, so a style still reports the weight it was asked
 * for.
 */
#include "design/quorvel_type.h"

#include <QFontMetricsF>

#include <cstdlib>
#include <initializer_list>

#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"

namespace quorvel {

namespace {
// Logical pixels to points at the 96-dpi logical resolution Qt reports for
// scaled screens, so fractional sizes such as 12.5 survive.
constexpr double kPointsPerPixel = 72.0 / 96.0;

// The faces the assets folder ships, as its build copies them.
struct ShippedFamily {
  // The table holds the address of the family constant, and its brace lists initialise the two
  // members below directly, which keeps their backing arrays alive as long as the static table.
  // Filling them through a constructor or a later assignment would leave them dangling.
  const QString* family;
  std::initializer_list<int> upright;
  std::initializer_list<int> italic;
};

// Matches the exact family name and returns a pointer into the static table, valid for the rest of
// the run, or null for a family not listed.
const ShippedFamily* shippedFamily(const QString& family) {
  static const ShippedFamily families[] = {
      // Bold text in italics (a note's bold and italic marks together)
      // needs a bold italic face, or it is drawn in the regular italic.
      {&kSansFamily, {400, 500, 600}, {400, 600}},
      {&kSerifFamily, {400, 600}, {400, 600}},
      {&kMonoFamily, {400, 500, 600}, {}},
      {&kAtkinsonFamily, {400, 700}, {400, 700}},
  };
  for (const auto& shipped : families)
    if (*shipped.family == family) return &shipped;
  return nullptr;
}
}  // namespace

int shippedWeight(const QString& family, int weight, bool italic) {
  const ShippedFamily* shipped = shippedFamily(family);
  if (shipped == nullptr) return weight;
  // A family without italics, such as the mono one, is measured against its upright weights, so
  // mono italic 600 stays 600.
  const auto& weights = italic && shipped->italic.size() > 0 ? shipped->italic : shipped->upright;
  int best = weight;
  // A negative distance means no candidate has been taken yet, so the first one is accepted
  // whatever its distance.
  int bestDistance = -1;
  for (const int candidate : weights) {
    const int distance = std::abs(candidate - weight);
    // Atkinson at 550 lies 150 from both 400 and 700: 400 is taken first, then 700 replaces it as
    // the heavier of the tie. At 500 the distances are 100 and 200, and 400 stays.
    if (bestDistance < 0 || distance < bestDistance || (distance == bestDistance && candidate > best)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

QFont QuorvelTextStyle::font() const {
  QFont font;
  // The style's own family must come first, since Qt tries the list in order and turns to later
  // families for what earlier ones lack.
  QStringList families{family};
  families += fallbackFamilies;
  font.setFamilies(families);
  // Size 13 at a text scale of 1.25 gives 13 * 1.25 * 0.75 = 12.1875 points.
  font.setPointSizeF(size * textScale * kPointsPerPixel);
  font.setWeight(QFont::Weight(shippedWeight(family, weight, italic)));
  font.setItalic(italic);
  // The spacing is in absolute pixels, so it must grow with the text scale or larger text would
  // look tighter or looser than intended.
  if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing * textScale);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// With a height of 1.5, size 13 and scale 1.25 the result is 24.375. Without a height the metrics
// come from font(), which already holds the text scale, so multiplying again would apply it twice.
double QuorvelTextStyle::lineHeight() const {
  if (height) return size * *height * textScale;
  return QFontMetricsF(font()).lineSpacing();
}

QuorvelTextStyle QuorvelTextStyle::withColour(const QColor& value) const {
  auto copy = *this;
  copy.colour = value;
  return copy;
}
QuorvelTextStyle QuorvelTextStyle::withWeight(int value) const {
  auto copy = *this;
  copy.weight = value;
  return copy;
}
// Letter spacing is kept in pixels and not recomputed: a mono style made at size 10 with 0.08 em
// keeps its 0.8 pixels at any new size.
QuorvelTextStyle QuorvelTextStyle::withSize(double value) const {
  auto copy = *this;
  copy.size = value;
  return copy;
}
// Passing an empty value goes back to the font's natural line spacing.
QuorvelTextStyle QuorvelTextStyle::withHeight(std::optional<double> value) const {
  auto copy = *this;
  copy.height = value;
  return copy;
}
QuorvelTextStyle QuorvelTextStyle::withItalic(bool value) const {
  auto copy = *this;
  copy.italic = value;
  return copy;
}

// Only the address of the tokens is kept, so the set must outlive this object; a set derived by
// withAppearance needs a named variable first, not a temporary.
QuorvelType::QuorvelType(const QuorvelTokens& tokens, bool touch, double textScale)
    : _tokens(&tokens), _touch(touch), _textScale(textScale) {}

QuorvelType QuorvelType::of(const QWidget* widget) {
  const QuorvelTheme* theme = QuorvelTheme::of(widget);
  if (!theme) return QuorvelType(QuorvelTokens::light(), false, 1);
  return QuorvelType(theme->tokens, theme->metrics.touch, theme->textScale);
}

QuorvelTextStyle QuorvelType::make(const QString& family, double size, int weight, const QColor& colour,
                                   std::optional<double> height, double spacing) const {
  QuorvelTextStyle style;
  style.family = family;
  style.size = size;
  style.weight = weight;
  style.colour = colour;
  style.height = height;
  style.letterSpacing = spacing;
  style.textScale = _textScale;
  return style;
}

QuorvelTextStyle QuorvelType::sans(double size, const TextArgs& args) const {
  auto style = make(kSansFamily, size, args.weight.value_or(400), args.colour.value_or(_tokens->ink),
                    args.height, args.letterSpacing.value_or(0));
  style.italic = args.italic.value_or(false);
  return style;
}

// Spacing arrives in ems and is stored in pixels, hence the multiplication by size: 0.08 at size
// 10 becomes 0.8.
QuorvelTextStyle QuorvelType::mono(double size, const TextArgs& args) const {
  auto style = make(kMonoFamily, size, args.weight.value_or(500), args.colour.value_or(_tokens->inkTertiary),
                    args.height, args.letterSpacing.value_or(0) * size);
  style.italic = args.italic.value_or(false);
  return style;
}

QuorvelTextStyle QuorvelType::serif(double size, const TextArgs& args) const {
  // An absent height means 1.65 here, so natural spacing can be had only by calling withHeight
  // with an empty value on the result.
  auto style = make(kSerifFamily, size, args.weight.value_or(400), args.colour.value_or(_tokens->ink),
                    args.height ? args.height : std::optional<double>(1.65), args.letterSpacing.value_or(0));
  style.italic = args.italic.value_or(false);
  return style;
}

QuorvelTextStyle QuorvelType::readingFont(double size, double height, std::optional<QColor> colour,
                                          bool italic) const {
  return readingFace(_tokens->readingFont, size,
                     {.colour = colour.value_or(_tokens->ink), .height = height, .italic = italic});
}

QuorvelTextStyle QuorvelType::readingFace(QuorvelReadingFont face, double size, const TextArgs& args) const {
  auto style = make(face.family(), size, args.weight.value_or(400), args.colour.value_or(_tokens->ink),
                    args.height, args.letterSpacing.value_or(0));
  // The fallback travels in the style and reaches Qt through font(); the other faces leave the
  // list empty.
  if (face == QuorvelReadingFont::atkinson) style.fallbackFamilies = {kSansFamily};
  style.italic = args.italic.value_or(false);
  return style;
}

QuorvelTextStyle QuorvelType::titleLarge() const {
  // The tracking follows the size, giving -0.3 pixels at 30 and -0.24 at 24.
  const double size = _touch ? 30 : 24;
  return sans(size, {.height = 1.25, .letterSpacing = -0.01 * size, .weight = 600});
}
QuorvelTextStyle QuorvelType::title() const {
  return sans(22, {.height = 1.25, .letterSpacing = -0.22, .weight = 600});
}
QuorvelTextStyle QuorvelType::section() const {
  return sans(_touch ? 18 : 15, {.height = 1.3, .weight = 600});
}
QuorvelTextStyle QuorvelType::body() const { return sans(_touch ? 14 : 13, {.height = 1.5}); }
QuorvelTextStyle QuorvelType::bodySecondary() const {
  return sans(_touch ? 14 : 13, {.colour = _tokens->inkSecondary, .height = 1.5});
}
QuorvelTextStyle QuorvelType::small() const {
  return sans(_touch ? 12.5 : 12, {.colour = _tokens->inkTertiary, .height = 1.45});
}
QuorvelTextStyle QuorvelType::button() const {
  return sans(_touch ? 15 : 12.5, {.height = 1.0, .weight = 600});
}
QuorvelTextStyle QuorvelType::label() const {
  return mono(10, {.height = 1.0, .letterSpacing = 0.08, .weight = 600});
}
QuorvelTextStyle QuorvelType::meta() const { return mono(11, {.height = 1.0, .weight = 500}); }
QuorvelTextStyle QuorvelType::reading() const {
  return serif(_touch ? 15.5 : 15, {.height = _touch ? 1.6 : 1.65});
}

}  // namespace quorvel
