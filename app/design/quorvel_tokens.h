#pragma once

// The design-token set of one brightness: every colour, corner radius and
// shadow the interface draws. Two sets are built in (light and dark); the
// user's appearance derives new sets from them. Components read the set in
// force through QuorvelTokens::of(widget) on every paint.

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

#include "design/quorvel_appearance.h"
#include "design/quorvel_shadow.h"

class QWidget;

namespace quorvel {

// The 58 colour roles in their fixed order: role, light value, dark value
// (0xAARRGGBB). Roles that share a value stay separate roles.
#define QUORVEL_COLOUR_ROLES(X)             \
  X(brand, 0xFF0079A2, 0xFF70C8F3)          \
  X(onBrand, 0xFFF6F5F4, 0xFF0F0E0D)        \
  X(chrome, 0xFFF2F1F0, 0xFF201F1E)         \
  X(chromeField, 0xFFE6E5E4, 0xFF2E2E2D)    \
  X(chromeHover, 0xFFE3E2E1, 0xFF31302F)    \
  X(chromeSelected, 0xFFDDDBD8, 0xFF363533) \
  X(chromeStrong, 0xFFCCCAC8, 0xFF494745)   \
  X(ink, 0xFF242322, 0xFFEEECEA)            \
  X(inkSecondary, 0xFF464544, 0xFFD2D1CF)   \
  X(inkTertiary, 0xFF656463, 0xFFB2B1AF)    \
  X(inkFaint, 0xFFA4A2A0, 0xFF767472)       \
  X(inkMeta, 0xFF716F6E, 0xFFA09E9C)        \
  X(surface, 0xFFFFFEFD, 0xFF181716)        \
  X(canvas, 0xFFF6F5F4, 0xFF0F0E0D)         \
  X(fill, 0xFFEEEDEC, 0xFF252423)           \
  X(fillStrong, 0xFFE4E3E2, 0xFF31302F)     \
  X(rowHover, 0xFFE8E7E5, 0xFF282726)       \
  X(border, 0xFFEAE9E8, 0xFF2C2B2A)         \
  X(divider, 0xFFEEEDEC, 0xFF252423)        \
  X(borderStrong, 0xFFD8D7D6, 0xFF3E3D3C)   \
  X(borderHeavy, 0xFFC6C4C2, 0xFF514F4E)    \
  X(accent, 0xFF0079A2, 0xFF58BEED)         \
  X(accentHover, 0xFF006486, 0xFF70C8F3)    \
  X(onAccent, 0xFFFFFEFD, 0xFF181716)       \
  X(focusRing, 0xFF43AEDC, 0xFF00608C)      \
  X(success, 0xFF2F6B4F, 0xFF96CAAE)        \
  X(successTint, 0xFFEEF4F0, 0xFF1B221D)    \
  X(successBorder, 0xFFCFE0D5, 0xFF283D30)  \
  X(online, 0xFF2E9E6B, 0xFF007043)         \
  X(mark, 0xFF0079A2, 0xFF70C8F3)           \
  X(markTeal, 0xFF2EC7B3, 0xFF2EC7B3)       \
  X(wordmark, 0xFF0079A2, 0xFF70C8F3)       \
  X(danger, 0xFF9B2C2C, 0xFFFF9D95)         \
  X(dangerHover, 0xFF742A2A, 0xFFFDB2AD)    \
  X(dangerInk, 0xFF742A2A, 0xFFFDB2AD)      \
  X(dangerTint, 0xFFFBEAEA, 0xFF301E1E)     \
  X(dangerBorder, 0xFFF3CFCF, 0xFF552B2D)   \
  X(warning, 0xFF8A6D1F, 0xFFC9AF72)        \
  X(warningInk, 0xFF6B5312, 0xFFD3BD8A)     \
  X(warningTint, 0xFFFAF3DC, 0xFF271E01)    \
  X(warningBorder, 0xFFEFE2B4, 0xFF3F2E00)  \
  X(offlineTint, 0xFFFAF3DC, 0xFF271E01)    \
  X(offlineInk, 0xFF6B5312, 0xFFD3BD8A)     \
  X(gold, 0xFFD4A72C, 0xFFD4A72C)           \
  X(violetInk, 0xFF5B3FA6, 0xFFC0AFFF)      \
  X(violetTint, 0xFFF3EFFE, 0xFF221D2D)     \
  X(violetBorder, 0xFFDDD6FE, 0xFF392C5C)   \
  X(violetStrong, 0xFF4C3591, 0xFFC8B9F4)   \
  X(violetSoft, 0xFFEDE6FE, 0xFF302943)     \
  X(violetLine, 0xFFDDD6FE, 0xFF493D68)     \
  X(violetHover, 0xFFB9A6F5, 0xFF66578D)    \
  X(highlight, 0xFFEFD469, 0xFFE4C36A)      \
  X(scrim, 0x7326231F, 0xB8000000)          \
  X(veil, 0x47242322, 0x47242322)           \
  X(readerBackdrop, 0xFFEEEDEC, 0xFF252423) \
  X(inkLight, 0xFFFFFEFD, 0xFFFFFEFD)       \
  X(inkDark, 0xFF242322, 0xFF242322)        \
  X(sheetScrim, 0x7326231F, 0xCC000000)     \
  X(panelScrim, 0x52242322, 0x9E000000)

struct QuorvelRadiusSet {
  double control = 8;
  double card = 12;
  double dialog = 12;

  [[nodiscard]] QString toString() const;
  friend bool operator==(const QuorvelRadiusSet&, const QuorvelRadiusSet&) = default;
};
size_t qHash(const QuorvelRadiusSet& radii, size_t seed = 0);

// Seven shadow lists in order of depth.
struct QuorvelShadowSet {
  QuorvelShadows raised;   // toggle knob, tab track, tool buttons, rail rows
  QuorvelShadows resting;  // cards
  QuorvelShadows tooltip;  // chart tooltips
  QuorvelShadows popover;  // menus, popovers, hover cards, toasts, drag ghosts
  QuorvelShadows modal;    // dialogs and form sheets
  QuorvelShadows palette;  // command palette
  QuorvelShadows lifted;

  static QuorvelShadowSet light();
  static QuorvelShadowSet dark();
  friend bool operator==(const QuorvelShadowSet&, const QuorvelShadowSet&) = default;
};
size_t qHash(const QuorvelShadowSet& shadows, size_t seed = 0);

class QuorvelTokens {
 public:
  Brightness brightness = Brightness::light;
  QuorvelRadiusSet radii;
  QuorvelShadowSet shadows;
#define QUORVEL_DECLARE_ROLE(role, light, dark) QColor role;
  QUORVEL_COLOUR_ROLES(QUORVEL_DECLARE_ROLE)
#undef QUORVEL_DECLARE_ROLE
  QuorvelDensity density = QuorvelDensity::comfortable;
  QuorvelReadingFont readingFont = QuorvelReadingFont::sans;

  static const QuorvelTokens& light();
  static const QuorvelTokens& dark();
  static const QuorvelTokens& builtIn(Brightness brightness);

  // The set carried by the theme in force for the widget; the built-in light
  // set when no theme carries one.
  static const QuorvelTokens& of(const QWidget* widget);

  // A new set: density and reading font from the appearance, and, for a custom
  // accent, the four accent roles from its ramp. Everything else is copied.
  [[nodiscard]] QuorvelTokens withAppearance(const QuorvelAppearance& appearance) const;

  [[nodiscard]] bool isDark() const { return brightness == Brightness::dark; }

  // The names of the colour roles in their order, and a role by name.
  static QStringList roleNames();
  [[nodiscard]] std::optional<QColor> role(const QString& name) const;
};

// The colour with its alpha replaced (0 to 1), as "focusRing at 22 %".
QColor withAlpha(QColor colour, double alpha);

}  // namespace quorvel
