/*
 * Expands the header's one list of roles into the two built-in sets, the role names and the lookup
 * by name, so values, names and order cannot drift apart. makeBuiltIn fills each set on first use,
 * and light(), dark() and builtIn() hand out references to those shared constants. A widget's set
 * comes from its theme, while withAppearance changes a copy and leaves its starting set alone.
 */
#include "design/quorvel_tokens.h"

#include <QHashFunctions>

#include "design/quorvel_theme.h"

namespace quorvel {

namespace {

// fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor ignores: 0x14242322
// gives an alpha of 20 out of 255.
QuorvelShadow shadow(QRgb colour, double y, double blur) {
  return {QColor::fromRgba(colour), QPointF(0, y), blur, 0};
}

QuorvelTokens makeBuiltIn(Brightness brightness) {
  QuorvelTokens tokens;
  tokens.brightness = brightness;
  tokens.shadows = brightness == Brightness::light ? QuorvelShadowSet::light() : QuorvelShadowSet::dark();
  const bool light = brightness == Brightness::light;
// Each role picks one of its two values here; radii, density and reading font are not touched and
// keep their member defaults.
#define QUORVEL_ASSIGN_ROLE(role, lightValue, darkValue) \
  tokens.role = QColor::fromRgba(light ? QRgb(lightValue) : QRgb(darkValue));
  QUORVEL_COLOUR_ROLES(QUORVEL_ASSIGN_ROLE)
#undef QUORVEL_ASSIGN_ROLE
  return tokens;
}

// Chains the seed through the elements, so their order counts and an empty list returns the seed
// unchanged.
size_t hashShadows(const QuorvelShadows& list, size_t seed) {
  for (const auto& s : list) {
    seed = qHashMulti(seed, s.colour.rgba(), s.offset.x(), s.offset.y(), s.blur, s.spread);
  }
  return seed;
}

}  // namespace

QString QuorvelRadiusSet::toString() const {
  return QStringLiteral("QuorvelRadiusSet(control: %1, card: %2, dialog: %3)")
      .arg(control)
      .arg(card)
      .arg(dialog);
}

size_t qHash(const QuorvelRadiusSet& radii, size_t seed) {
  return qHashMulti(seed, radii.control, radii.card, radii.dialog);
}

QuorvelShadowSet QuorvelShadowSet::light() {
  // The lists are matched to the members by position, raised first and lifted last, so reordering
  // the struct means reordering these too.
  return {{shadow(0x14242322, 1, 2)},   {shadow(0x0F242322, 1, 2)},   {shadow(0x14242322, 4, 12)},
          {shadow(0x24242322, 12, 28)}, {shadow(0x4D242322, 24, 60)}, {shadow(0x4D242322, 24, 60)},
          {shadow(0x4D000000, 6, 20)}};
}

QuorvelShadowSet QuorvelShadowSet::dark() {
  return {{shadow(0x47000000, 1, 2)},   {shadow(0x3D000000, 1, 2)},   {shadow(0x47000000, 4, 12)},
          {shadow(0x66000000, 12, 28)}, {shadow(0x99000000, 24, 60)}, {shadow(0x99000000, 24, 60)},
          {shadow(0x4D000000, 6, 20)}};
}

size_t qHash(const QuorvelShadowSet& s, size_t seed) {
  for (const auto* list : {&s.raised, &s.resting, &s.tooltip, &s.popover, &s.modal, &s.palette, &s.lifted})
    seed = hashShadows(*list, seed);
  return seed;
}

const QuorvelTokens& QuorvelTokens::light() {
  static const QuorvelTokens tokens = makeBuiltIn(Brightness::light);
  return tokens;
}

const QuorvelTokens& QuorvelTokens::dark() {
  static const QuorvelTokens tokens = makeBuiltIn(Brightness::dark);
  return tokens;
}

const QuorvelTokens& QuorvelTokens::builtIn(Brightness brightness) {
  return brightness == Brightness::dark ? dark() : light();
}

const QuorvelTokens& QuorvelTokens::of(const QWidget* widget) {
  // The result refers to the theme's set or to the static light one, so callers should not hold it
  // beyond the theme's life.
  const QuorvelTheme* theme = QuorvelTheme::of(widget);
  return theme ? theme->tokens : light();
}

QuorvelTokens QuorvelTokens::withAppearance(const QuorvelAppearance& appearance) const {
  QuorvelTokens derived = *this;
  // Radii return to their defaults whatever this set held, whereas shadows carry over from the
  // copy.
  derived.radii = QuorvelRadiusSet{};
  if (const auto colour = appearance.customAccent()) {
    const auto ramp = AccentShades::of(*colour, brightness);
    derived.accent = ramp.accent;
    derived.accentHover = ramp.hover;
    derived.onAccent = ramp.onAccent;
    derived.focusRing = ramp.ring;
  }
  derived.density = appearance.density;
  derived.readingFont = appearance.readingFont;
  return derived;
}

QStringList QuorvelTokens::roleNames() {
  return {
#define QUORVEL_ROLE_NAME(role, light, dark) QStringLiteral(#role),
      QUORVEL_COLOUR_ROLES(QUORVEL_ROLE_NAME)
#undef QUORVEL_ROLE_NAME
  };
}

std::optional<QColor> QuorvelTokens::role(const QString& name) const {
#define QUORVEL_ROLE_LOOKUP(role, light, dark) \
  if (name == QLatin1String(#role)) return this->role;
  // The comparison is exact and case-sensitive, so "Accent" finds nothing although "accent" does.
  QUORVEL_COLOUR_ROLES(QUORVEL_ROLE_LOOKUP)
#undef QUORVEL_ROLE_LOOKUP
  return std::nullopt;
}

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(float(alpha));
  return colour;
}

}  // namespace quorvel
