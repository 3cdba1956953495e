#pragma once

// The type scale: IBM Plex Sans for the interface, IBM Plex Mono for labels,
// counts and meta text, IBM Plex Serif for long reading, and the reader's
// chosen reading font; ten named styles, larger in touch mode.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace quorvel {

class QuorvelReadingFont;
class QuorvelTokens;

inline const QString kSansFamily = QStringLiteral("IBM Plex Sans");
inline const QString kSerifFamily = QStringLiteral("IBM Plex Serif");
inline const QString kMonoFamily = QStringLiteral("IBM Plex Mono");
inline const QString kAtkinsonFamily = QStringLiteral("Atkinson Hyperlegible");

// The weight of the shipped face a style of `family` at `weight` is drawn in:
// the nearest weight the family ships in that slant (upright when it ships no
// italic), the heavier of two equally near. A weight between two shipped faces
// would otherwise go to whichever face the font database happened to register
// first. Families that are not shipped keep the weight asked for.
[[nodiscard]] int shippedWeight(const QString& family, int weight, bool italic);

// A text style. Sizes are logical pixels before the user's text scale, which
// `font()` and `lineHeight()` apply.
struct QuorvelTextStyle {
  QString family;
  QStringList fallbackFamilies;
  double size = 13;
  int weight = 400;
  QColor colour;
  std::optional<double> height;  // line height as a multiple of the size; absent: the font's own
  double letterSpacing = 0;      // logical pixels
  bool italic = false;
  double textScale = 1;  // the user's text scale in force

  // The font of the shipped face nearest the style (see shippedWeight).
  [[nodiscard]] QFont font() const;
  // The distance between two baselines, in logical pixels.
  [[nodiscard]] double lineHeight() const;

  [[nodiscard]] QuorvelTextStyle withColour(const QColor& value) const;
  [[nodiscard]] QuorvelTextStyle withWeight(int value) const;
  [[nodiscard]] QuorvelTextStyle withSize(double value) const;
  [[nodiscard]] QuorvelTextStyle withHeight(std::optional<double> value) const;
  [[nodiscard]] QuorvelTextStyle withItalic(bool value = true) const;

  friend bool operator==(const QuorvelTextStyle&, const QuorvelTextStyle&) = default;
};

// Optional arguments of the style makers; an absent field takes the maker's default.
struct TextArgs {
  std::optional<QColor> colour;
  std::optional<double> height;
  std::optional<double> letterSpacing;  // pixels for sans; ems of the size for mono
  std::optional<int> weight;
  std::optional<bool> italic;
};

class QuorvelType {
 public:
  QuorvelType(const QuorvelTokens& tokens, bool touch, double textScale = 1);

  // The type scale over the tokens, touch flag and text scale of the theme in force.
  static QuorvelType of(const QWidget* widget);

  [[nodiscard]] const QuorvelTokens& tokens() const { return *_tokens; }
  [[nodiscard]] bool touch() const { return _touch; }
  [[nodiscard]] double textScale() const { return _textScale; }

  // IBM Plex Sans; colour `ink`, natural height, spacing 0, weight 400.
  [[nodiscard]] QuorvelTextStyle sans(double size, const TextArgs& args = {}) const;
  // IBM Plex Mono; colour `inkTertiary`, natural height, spacing in ems, weight 500.
  [[nodiscard]] QuorvelTextStyle mono(double size, const TextArgs& args = {}) const;
  // IBM Plex Serif; colour `ink`, height 1.65, weight 400.
  [[nodiscard]] QuorvelTextStyle serif(double size, const TextArgs& args = {}) const;
  // The token set's reading font, weight 400; Atkinson Hyperlegible falls back to Plex Sans.
  [[nodiscard]] QuorvelTextStyle readingFont(double size, double height, std::optional<QColor> colour = {},
                                             bool italic = false) const;
  // One reading font choice, whichever the token set holds (the appearance
  // settings preview each in its own face): Atkinson Hyperlegible falls back
  // to Plex Sans for the characters its files lack, and for every character
  // when its files are missing, so the choice never shows the system's face.
  [[nodiscard]] QuorvelTextStyle readingFace(QuorvelReadingFont face, double size,
                                             const TextArgs& args = {}) const;

  [[nodiscard]] QuorvelTextStyle titleLarge() const;
  [[nodiscard]] QuorvelTextStyle title() const;
  [[nodiscard]] QuorvelTextStyle section() const;
  [[nodiscard]] QuorvelTextStyle body() const;
  [[nodiscard]] QuorvelTextStyle bodySecondary() const;
  [[nodiscard]] QuorvelTextStyle small() const;
  [[nodiscard]] QuorvelTextStyle button() const;
  [[nodiscard]] QuorvelTextStyle label() const;
  [[nodiscard]] QuorvelTextStyle meta() const;
  [[nodiscard]] QuorvelTextStyle reading() const;

 private:
  [[nodiscard]] QuorvelTextStyle make(const QString& family, double size, int weight, const QColor& colour,
                                      std::optional<double> height, double spacing) const;

  const QuorvelTokens* _tokens;
  bool _touch;
  double _textScale;
};

}  // namespace quorvel
