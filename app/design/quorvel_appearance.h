#pragma once

// The user's appearance choice (density, text size, reading font, accent) and
// the colour functions that derive colours from it: accent texts, the WCAG
// contrast test, OKLCH mixing and the accent ramp, plus the small colour
// helpers many pages share (hex parsing, initials, avatar colours, highlight
// palette entries, the touch kit's shadows).

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

#include "design/quorvel_shadow.h"
#include "models/json.h"

namespace quorvel {

enum class Brightness { light, dark };

// How dense the interface is. The numbers are logical pixels.
class QuorvelDensity {
 public:
  enum Value { compact, comfortable, spacious };
  constexpr QuorvelDensity(Value value = comfortable) : _value(value) {}  // NOLINT: a value type
  constexpr operator Value() const { return _value; }                     // NOLINT

  // The case whose key equals the text exactly; comfortable otherwise.
  static QuorvelDensity fromWire(const QString& text);
  static QList<QuorvelDensity> values() { return {compact, comfortable, spacious}; }

  [[nodiscard]] QString key() const;
  [[nodiscard]] QString label() const;
  // Vertical padding of a paper row in the library list.
  [[nodiscard]] double rowPadding() const;
  // Height of a folder row.
  [[nodiscard]] double rowHeight() const;
  // Vertical padding of a pill-shaped tag chip.
  [[nodiscard]] double chipPadding() const;
  // Horizontal padding of a paper's detail pane.
  [[nodiscard]] double pagePadding() const;
  // Top padding of a paper's detail pane.
  [[nodiscard]] double pageTop() const;
  [[nodiscard]] QString toString() const { return QStringLiteral("QuorvelDensity.") + key(); }

 private:
  Value _value;
};

// How large the interface's text is.
class QuorvelTextSize {
 public:
  enum Value { small, normal, large, larger };
  constexpr QuorvelTextSize(Value value = normal) : _value(value) {}  // NOLINT
  constexpr operator Value() const { return _value; }                 // NOLINT

  // The case whose key equals the text exactly ("default" for normal); normal otherwise.
  static QuorvelTextSize fromWire(const QString& text);
  static QList<QuorvelTextSize> values() { return {small, normal, large, larger}; }

  [[nodiscard]] QString key() const;
  [[nodiscard]] QString label() const;
  // Multiplies the text scale of the whole desktop interface.
  [[nodiscard]] double scale() const;
  // Size of the "Aa" sample beside the label on the settings page.
  [[nodiscard]] double previewSize() const;
  [[nodiscard]] QString toString() const;

 private:
  Value _value;
};

// The font long texts are read in.
class QuorvelReadingFont {
 public:
  enum Value { sans, serif, atkinson };
  constexpr QuorvelReadingFont(Value value = sans) : _value(value) {}  // NOLINT
  constexpr operator Value() const { return _value; }                  // NOLINT

  static QuorvelReadingFont fromWire(const QString& text);
  static QList<QuorvelReadingFont> values() { return {sans, serif, atkinson}; }

  [[nodiscard]] QString key() const;
  [[nodiscard]] QString label() const;
  [[nodiscard]] QString description() const;
  [[nodiscard]] QString family() const;
  [[nodiscard]] QString toString() const { return QStringLiteral("QuorvelReadingFont.") + key(); }

 private:
  Value _value;
};

// True when the whole text is "#" and exactly six hexadecimal digits.
bool isAccentHex(const QString& text);
// The opaque colour of a "#RRGGBB" text; absent for any other text.
std::optional<QColor> accentColour(const QString& text);
// False only for the two built-in accent texts (any letter case).
bool isCustomAccent(const QString& text);
// "#RRGGBB" in upper case, each channel rounded half away from zero.
QString accentHex(const QColor& colour);

struct QuorvelAppearance {
  QuorvelDensity density = QuorvelDensity::comfortable;
  QuorvelTextSize textSize = QuorvelTextSize::normal;
  QuorvelReadingFont readingFont = QuorvelReadingFont::sans;
  QString accent = QStringLiteral("#0079BC");

  // The accent as a colour when it is a custom accent that parses.
  [[nodiscard]] std::optional<QColor> customAccent() const;

  friend bool operator==(const QuorvelAppearance& a, const QuorvelAppearance& b) {
    return a.density == b.density && a.textSize == b.textSize && a.readingFont == b.readingFont &&
           a.accent.toUpper() == b.accent.toUpper();
  }
};

size_t qHash(const QuorvelAppearance& appearance, size_t seed = 0);

// --- Colour maths ---------------------------------------------------------

// WCAG relative luminance of the colour's red, green and blue.
double relativeLuminance(const QColor& colour);
// WCAG contrast ratio of two colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);

struct AccentContrast {
  QColor ink;    // #FFFEFD or #242322
  double ratio;  // the ink's contrast against the colour
  bool passes;   // ratio >= 4.5
};
// The better of the light ink #FFFEFD and the dark ink #242322 for text on the
// colour; a tie goes to the light ink.
AccentContrast accentContrast(const QColor& colour);

struct Oklch {
  double l = 0;
  double c = 0;
  std::optional<double> h;  // degrees 0..360; absent for achromatic colours
};
Oklch toOklch(const QColor& colour);
// A colour between two colours in OKLCH; `weight` is the share of the first.
QColor mixOklch(const QColor& first, const QColor& second, double weight);

// The ramp that replaces the accent roles of a token set for a custom accent.
struct AccentShades {
  QColor accent;
  QColor onAccent;
  QColor hover;
  QColor ring;
  static AccentShades of(const QColor& colour, Brightness brightness);
};

// --- Shared colour helpers ----------------------------------------------------

// A colour from "#RRGGBB", "RRGGBB" or "AARRGGBB" (one "#" removed, then
// trimmed); absent for any other text.
std::optional<QColor> parseHexColour(const std::optional<QString>& text);
// Up to two upper-case initials of a person or project; "?" when none.
QString initialsOf(const QString& name);

struct AvatarColours {
  QColor background;
  QColor ink;
  // A stable pair of the seven-pair avatar palette for any text.
  static AvatarColours forSeed(const QString& seed);
  // The colour at 18 % over white with the colour as ink; absent for non-colours.
  static std::optional<AvatarColours> fromHex(const std::optional<QString>& hex);
};

// One entry of a project's annotation palette.
struct HighlightColour {
  QString key;
  QString name;
  QColor dot;
  QColor tint;
  // Reads {"key", "name", "dot", "tint"}, taking a missing or unreadable name,
  // dot or tint from the fallback entry.
  static HighlightColour fromJson(const Json& json, const HighlightColour& fallback);
};

// Single shadows of the phone and tablet kit.
struct TouchShadows {
  static QuorvelShadows pageCard(Brightness brightness);
  static QuorvelShadows drawer(Brightness brightness);
  static QuorvelShadows tray(Brightness brightness);
  static QuorvelShadows knob(Brightness brightness);
  // The shadow colour of a strength: black at 3 × strength (at most 0.6) in
  // the dark, #242322 at the strength in the light.
  static QColor shade(double strength, Brightness brightness);
};

}  // namespace quorvel
