#pragma once

// The theme built from a token set: the colour scheme and text theme Qt's own
// widgets read (palette, fonts, the proxy style's component settings), the
// token set itself and the metrics (touch flag) that the kit reads back.
//
// A theme is in force application-wide (applyApplicationTheme) or for one
// widget subtree (setWidgetTheme), so a preview can show the other brightness.
// Changing it restyles every widget at once: palettes and fonts propagate, and
// every widget receives a ThemeChangeEvent, a relayout and a repaint.

#include <QEvent>
#include <QFont>
#include <QPalette>

#include <functional>
#include <memory>
#include <optional>

#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"

class QWidget;

namespace quorvel {

// Carried by the theme; read back by QuorvelType.
struct QuorvelMetrics {
  bool touch = false;
  // The touch flag of the theme in force; false without a theme.
  static bool touchOf(const QWidget* widget);
};

// The settings of the toolkit's own components, as our style draws them.
struct QuorvelComponentTheme {
  struct ScrollBar {
    double thickness = 6;
    double radius = 3;
    double margin = 2;
    QColor thumb;
  } scrollBar;
  struct ToolTip {
    QColor background;
    double radius = 8;
    double paddingH = 8;
    double paddingV = 5;
    QuorvelTextStyle text;
    int delayMs = 500;
  } toolTip;
  struct PopupMenu {
    QColor background;
    double radius = 12;
    QColor border;
    double padding = 6;
    QuorvelTextStyle text;
  } menu;
  struct Dialog {
    QColor background;
    double radius = 12;
    QColor barrier;
  } dialog;
  struct Progress {
    QColor colour;
    QColor linearTrack;
    QColor circularTrack;
  } progress;
  struct Selection {
    QColor cursor;
    QColor selection;
    QColor handles;
  } selection;
  // Only in touch themes.
  struct Touch {
    QColor switchThumb;
    QColor switchTrackOn;
    QColor switchTrackOff;
    QColor sheetBackground;
    QColor sheetBarrier;
    double sheetRadius = 16;
    enum class PageTransition { predictiveBack, cupertino, zoom } pageTransition = PageTransition::zoom;
  };
  std::optional<Touch> touch;
  QColor hover;
  QColor focus;
  QColor divider;
  QColor scaffold;
  QColor canvas;
};

// The Material-like colour scheme other toolkits would read.
struct QuorvelColourScheme {
  Brightness brightness = Brightness::light;
  QColor primary, onPrimary, secondary, onSecondary, error, onError;
  QColor surface, onSurface, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
      surfaceContainerHigh, outline, outlineVariant;
};

struct QuorvelTextTheme {
  QuorvelTextStyle titleLarge, titleMedium, bodyLarge, bodyMedium, bodySmall, labelLarge;
};

class QuorvelTheme {
 public:
  QuorvelTokens tokens;
  QuorvelMetrics metrics;
  // The user's text scale (the appearance's text size); applied to fonts only.
  double textScale = 1;
  QuorvelColourScheme colourScheme;
  QuorvelTextTheme textTheme;
  QuorvelComponentTheme components;
  QPalette palette;
  QFont font;

  [[nodiscard]] QuorvelType type() const { return QuorvelType(tokens, metrics.touch, textScale); }
  // A copy with another text scale (fonts, palette and text theme follow).
  [[nodiscard]] std::shared_ptr<const QuorvelTheme> withTextScale(double scale) const;

  // The theme in force for the widget (its own subtree theme or the nearest
  // ancestor's, else the application's); null when none was applied.
  static const QuorvelTheme* of(const QWidget* widget);
  static std::shared_ptr<const QuorvelTheme> application();
};

using QuorvelThemePtr = std::shared_ptr<const QuorvelTheme>;

QuorvelThemePtr buildQuorvelTheme(const QuorvelTokens& tokens, bool touch, double textScale = 1);
inline QuorvelThemePtr buildDesktopTheme(const QuorvelTokens& tokens, double textScale = 1) {
  return buildQuorvelTheme(tokens, false, textScale);
}
// The desktop theme of one brightness for an appearance: the built-in set
// derived through withAppearance, text scaled by the text size.
QuorvelThemePtr buildDesktopTheme(Brightness brightness, const QuorvelAppearance& appearance);

// Puts the theme in force for the whole application: palette, font, the
// proxy style, and a restyle of every widget. A null theme removes it.
void applyApplicationTheme(QuorvelThemePtr theme);
// Puts the theme in force for one widget and its descendants (null removes it).
void setWidgetTheme(QWidget* widget, QuorvelThemePtr theme);

// Sent to every widget whose theme in force changed.
class ThemeChangeEvent : public QEvent {
 public:
  ThemeChangeEvent() : QEvent(eventType()) {}
  static QEvent::Type eventType();
};

// The caption of a keyboard shortcut in tooltips and menus: CTRL ⇧K.
inline const QString kModifierLabel = QStringLiteral("CTRL ");
QString shortcutLabel(const QString& key, bool shift = false);

// The licence registry: entries whose text loads when the registry is read.
struct LicenceEntry {
  QStringList packages;
  std::function<QString()> text;
};
void registerFontLicences();
QList<LicenceEntry> registeredLicences();

}  // namespace quorvel
