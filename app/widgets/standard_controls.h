#pragma once

// The plain controls that pages of both forms use where they stand in for the
// toolkit's own (the feedback sheet, the platform strips, the shared panels):
// filled, outlined and text buttons, and a check row, drawn from the theme's
// colour scheme rather than in the desktop kit's looks.

#include <functional>

#include "design/colour_ref.h"
#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"

namespace quorvel {

class StandardButton : public KitWidget {
  Q_OBJECT
 public:
  enum class Kind { filled, outlined, text };

  StandardButton(const QString& label, Kind kind, std::function<void()> onPressed = {},
                 QWidget* parent = nullptr);
  void setLabel(const QString& label);
  [[nodiscard]] QString label() const { return _label; }
  void setOnPressed(std::function<void()> onPressed);
  [[nodiscard]] bool isActionable() const { return bool(_onPressed); }
  // Overrides of the kind's look (the platform strips draw ink on canvas).
  void setColours(ColourRef fill, ColourRef text, ColourRef border);
  void setMinimumButtonHeight(double height);
  // An icon before the label, in the label's colour.
  void setLeadingIcon(const Icon& icon);
  [[nodiscard]] const Icon& leadingIcon() const { return _icon; }
  [[nodiscard]] Kind kind() const { return _kind; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return pressActionWhile(isActionable());
  }
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction()) run();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override { refresh(); }
  void themeChanged() override { refresh(); }

 private:
  void refresh();
  void run();

  QString _label;
  Kind _kind;
  std::function<void()> _onPressed;
  ColourRef _fill, _text, _border;
  double _minHeight = 36;
  Icon _icon;
  bool _pressed = false;
  Tween<QColor> _overlay{Millis(90)};
};

// A check box with a title and a subtitle, the whole row clickable.
class StandardCheckRow : public KitWidget {
  Q_OBJECT
 public:
  StandardCheckRow(const QString& title, const QString& subtitle, bool value,
                   std::function<void(bool)> onChanged = {}, QWidget* parent = nullptr);
  void setValue(bool value);
  [[nodiscard]] bool value() const { return _value; }
  void setOnChanged(std::function<void(bool)> onChanged);
  [[nodiscard]] bool isActionable() const { return bool(_onChanged); }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _title; }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    if (!isActionable()) return {};
    return {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()};
  }
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::toggleAction() ||
        name == QAccessibleActionInterface::pressAction())
      toggle();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void toggle();
  QString _title, _subtitle;
  bool _value;
  std::function<void(bool)> _onChanged;
};

}  // namespace quorvel
