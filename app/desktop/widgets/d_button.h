#pragma once

// The clickable controls of the desktop pages that are not rows, tabs or menu
// entries: DButton in seven looks, the square DIconButton and the text DLink.
// They are controlled: the caller sets what they show on each rebuild and is
// told of a click through the action; an absent action disables them. They
// keep only hover, press and focus.

#include <functional>
#include <memory>

#include "design/colour_ref.h"
#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/widgets/d_pressable.h"

namespace quorvel {

enum class DButtonVariant { primary, secondary, ghost, subtle, danger, dangerGhost, dangerSecondary };
QString toString(DButtonVariant variant);

using Action = std::function<void()>;

// Runs an action that may delete its caller (a button whose press closes the
// sheet it sits in): the call goes through a copy, so the action outlives it.
inline void runAction(const Action& action) {
  if (!action) return;
  const Action copy = action;
  copy();
}

class DButton : public KitWidget {
  Q_OBJECT
 public:
  explicit DButton(const QString& label = {}, Action onPressed = {}, QWidget* parent = nullptr);
  ~DButton() override;

  void setLabel(const QString& label);
  [[nodiscard]] QString label() const { return _label; }
  void setOnPressed(Action action);
  void setIcon(const Icon& icon);
  void setTrailingIcon(const Icon& icon);
  // A component after the label (a cost badge, a short text); the button owns it.
  void setTrailing(QWidget* trailing);
  void setVariant(DButtonVariant variant);
  [[nodiscard]] DButtonVariant variant() const { return _variant; }
  void setHeight(double height);
  void setFontSize(std::optional<double> size);
  void setIconSize(double size);
  void setTrailingIconSize(std::optional<double> size);
  void setHorizontalInset(std::optional<double> inset);
  void setExpand(bool expand);
  void setForeground(ColourRef colour);
  void setTooltip(const QString& tooltip);
  [[nodiscard]] const QString& tooltip() const { return _tooltip; }
  void setBusy(bool busy);
  void setSelected(bool selected);
  [[nodiscard]] bool selected() const { return _selected; }
  // Off for the buttons of a bar over a page that holds the keys: Tab still
  // reaches them, but a click leaves the focus where it was.
  void setClickFocus(bool takesFocus);

  // Enabled when there is an action, the button is not busy and the widget
  // (with its parents) is enabled.
  [[nodiscard]] bool isActionable() const { return _onPressed && !_busy && isEnabled(); }
  [[nodiscard]] bool isBusy() const { return _busy; }
  [[nodiscard]] bool isPressed() const { return _pressed; }
  // The drawn opacity: 0.7 busy, 0.45 without an action or disabled, else 1.
  [[nodiscard]] double opacity() const;

  // The height rules when no size is given.
  static double insetFor(double height);
  static double spinnerSizeFor(double height);
  static double fontSizeFor(double height);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override {
    return _label.isEmpty() ? _tooltip : _label;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return pressActionWhile(isActionable());
  }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override;
  void themeChanged() override;
  void changeEvent(QEvent* event) override;

 private:
  struct Look;
  [[nodiscard]] Look look() const;
  [[nodiscard]] double inset() const;
  [[nodiscard]] double fontSize() const;
  [[nodiscard]] double trailingIconSize() const;
  [[nodiscard]] double contentWidth(double labelWidth) const;
  void refresh();
  void layoutTrailing();
  [[nodiscard]] QSize trailingSize() const;

  QString _label;
  Action _onPressed;
  Icon _icon, _trailingIcon;
  QWidget* _trailing = nullptr;
  DButtonVariant _variant = DButtonVariant::secondary;
  double _height = 32;
  std::optional<double> _fontSize;
  double _iconSize = 14;
  std::optional<double> _trailingIconSize;
  std::optional<double> _horizontalInset;
  bool _expand = false;
  ColourRef _foreground;
  QString _tooltip;
  bool _busy = false;
  bool _selected = false;
  bool _clickFocus = true;
  bool _pressed = false;
  Tween<QColor> _fill{Millis(90)};
  Tween<QColor> _border{Millis(90)};
  std::unique_ptr<FrameClock::Subscription> _spin;
};

class DIconButton : public KitWidget {
  Q_OBJECT
 public:
  DIconButton(const Icon& icon, const QString& tooltip, Action onPressed = {}, QWidget* parent = nullptr);

  void setIcon(const Icon& icon);
  void setTooltip(const QString& tooltip);
  void setOnPressed(Action action);
  void setButtonSize(double size);
  void setIconSize(double size);
  void setColour(ColourRef colour);
  void setBackground(ColourRef colour);
  void setHoverBackground(ColourRef colour);
  void setSolid(bool solid);
  void setRadius(std::optional<double> radius);
  // A button that belongs to a row and shows only while the row is hovered or
  // the button itself has focus, fading in and out; it stays clickable and in
  // the focus chain while faded out, so keyboard users still reach it.
  void setRevealedByRow(bool byRow);
  void setRowHovered(bool hovered);
  [[nodiscard]] bool isRevealed() const { return !_revealedByRow || _reveal.target() > 0.5; }
  [[nodiscard]] double revealOpacity() const { return _revealedByRow ? _reveal.value() : 1.0; }

  [[nodiscard]] bool isActionable() const { return bool(_onPressed) && isEnabled(); }
  [[nodiscard]] double opacity() const { return isActionable() ? 1.0 : 0.45; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _tooltip; }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return pressActionWhile(isActionable());
  }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void interactionChanged() override;

 private:
  void refresh();
  void refreshReveal();

  Icon _icon;
  QString _tooltip;
  Action _onPressed;
  double _size = 28;
  double _iconSize = 14;
  ColourRef _colour, _background, _hoverBackground;
  bool _solid = false;
  std::optional<double> _radius;
  bool _revealedByRow = false;
  bool _rowHovered = false;
  Tween<double> _reveal{Millis(100), Curve::easeOut};
};

class DLink : public KitWidget {
  Q_OBJECT
 public:
  explicit DLink(const QString& label, Action onTap = {}, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setOnTap(Action action);
  void setColour(ColourRef colour);
  void setFontSize(double size);
  void setFontWeight(int weight);
  void setIcon(const Icon& icon);

  [[nodiscard]] QSize sizeHint() const override;
  // A link with an action is a link: Tab reaches it and Enter or Space
  // follows it; without one it is text.
  [[nodiscard]] QAccessible::Role accessibleRole() const override {
    return _onTap ? QAccessible::Link : QAccessible::StaticText;
  }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  // A link with an action can be followed without a pointer too.
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(bool(_onTap)); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  [[nodiscard]] QuorvelTextStyle style() const;
  QString _label;
  Action _onTap;
  ColourRef _colour;
  double _fontSize = 12.5;
  int _fontWeight = 600;
  Icon _icon;
};

// An add icon and a label inside a dashed outline: the "make another" box at
// the end of a list (`tile`: the full width, centred, a tinted fill while
// hovered) or a small fully rounded suggestion (`chip`). Hovered, the outline
// and the label take stronger colours.
class DDashedButton : public DPressable {
  Q_OBJECT
 public:
  enum class Shape { tile, chip };
  DDashedButton(QString label, Shape shape, Action onPressed, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setHeight(double height);
  [[nodiscard]] const QString& label() const { return _label; }
  // The colour the outline is drawn in now: stronger while hovered.
  [[nodiscard]] QColor outlineColour() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }

 protected:
  void pressed() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QuorvelTextStyle style() const;
  [[nodiscard]] double iconSize() const { return _shape == Shape::tile ? 14 : 11; }

  QString _label;
  Shape _shape;
  Action _onPressed;
  double _height;
};

}  // namespace quorvel
