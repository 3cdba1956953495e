#pragma once

// The frame of the desktop workspace pages: WorkspaceSheet draws a page as a
// rounded sheet on the chrome backdrop with an optional rail beside it, its
// panes side by side with hairline dividers; PaneResizer gives a side pane a
// draggable, keyboard-operable edge; FoldedStrip stands in for a folded pane.
// The pages decide the panes, their widths and where widths are saved.

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/widgets/d_button.h"

class QHBoxLayout;

namespace quorvel {

class WorkspaceSheet : public KitWidget {
  Q_OBJECT
 public:
  // The body fills the sheet; the rail (when given) stands left of it.
  explicit WorkspaceSheet(QWidget* body, QWidget* rail = nullptr, QWidget* parent = nullptr);
  // A sheet whose body lays the panes side by side with 1-pixel dividers.
  static WorkspaceSheet* panes(QList<QWidget*> panes, QWidget* rail = nullptr, QWidget* parent = nullptr);

  [[nodiscard]] QWidget* sheet() const { return _sheet; }
  static constexpr double kInset = 13;
  static constexpr double kRadius = 16;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _sheet;
};

// Panes in a row with a 1-pixel `border` line between neighbours.
class SheetPanes : public KitWidget {
  Q_OBJECT
 public:
  explicit SheetPanes(QList<QWidget*> panes, QWidget* parent = nullptr);
  [[nodiscard]] int dividerCount() const;
};

struct FoldedStripAction {
  Icon icon;
  QString tooltip;
  Action onPressed;
};

// A 36-pixel round icon button of a folded strip.
class RoundGhostButton : public KitWidget {
  Q_OBJECT
 public:
  RoundGhostButton(const Icon& icon, double iconSize, const QString& tooltip, Action onTap,
                   QWidget* parent = nullptr);
  [[nodiscard]] bool isActionable() const { return bool(_onTap); }
  // Without an action the button shows disabled.
  void setOnTap(Action onTap);
  [[nodiscard]] QSize sizeHint() const override { return {36, 36}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return toolTip(); }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return pressActionWhile(isActionable());
  }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override;
  void themeChanged() override;

 private:
  Icon _icon;
  double _iconSize;
  Action _onTap;
  Tween<QColor> _fill{Millis(150)};
  Tween<QColor> _glyph{Millis(150)};
};

// The vertical caption of a folded pane, reading top to bottom.
class StripLabel : public KitWidget {
  Q_OBJECT
 public:
  StripLabel(const QString& label, std::optional<int> count, const QString& semanticBase, Action onTap,
             QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(bool(_onTap)); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString _label;
  std::optional<int> _count;
  QString _semanticBase;
  Action _onTap;
};

class FoldedStrip : public KitWidget {
  Q_OBJECT
 public:
  FoldedStrip(Action onExpand, const QString& expandTooltip, const QString& label = {},
              std::optional<int> count = {}, QList<FoldedStripAction> actions = {},
              QWidget* parent = nullptr);
  [[nodiscard]] StripLabel* caption() const { return _caption; }
  [[nodiscard]] QList<RoundGhostButton*> buttons() const { return _buttons; }

  [[nodiscard]] QSize sizeHint() const override;

 private:
  StripLabel* _caption = nullptr;
  QList<RoundGhostButton*> _buttons;
};

// Which side of its pane a resizer's handle sits on.
enum class PaneEdge { left, right };

class PaneResizer : public KitWidget {
  Q_OBJECT
 public:
  using WidthAction = std::function<void(double)>;

  PaneResizer(QWidget* child, double width, double min, double max, PaneEdge edge, const QString& label,
              WidthAction onChanged = {}, WidthAction onCommit = {}, QWidget* parent = nullptr);
  ~PaneResizer() override;

  // The caller owns the width and gives it back after each report.
  void setPaneWidth(double width);
  [[nodiscard]] double paneWidth() const { return _width; }
  void setLimits(double min, double max);
  void setOnChanged(WidthAction action) { _onChanged = std::move(action); }
  void setOnCommit(WidthAction action) { _onCommit = std::move(action); }

  // The value limited to the range, rounded to a whole number.
  [[nodiscard]] double clamp(double value) const;
  [[nodiscard]] QWidget* handle() const;
  [[nodiscard]] bool isDragging() const { return _dragging; }
  static constexpr double kStep = 16;

  // The accessibility steps of the handle.
  [[nodiscard]] double increasedValue() const { return clamp(_width + kStep); }
  [[nodiscard]] double decreasedValue() const { return clamp(_width - kStep); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Handle;
  friend class Handle;
  void dragStart(double x);
  void dragUpdate(double x);
  void dragEnd();
  void keyStep(double step);

  QWidget* _child;
  Handle* _handle;
  double _width, _min, _max;
  PaneEdge _edge;
  WidthAction _onChanged, _onCommit;
  bool _dragging = false;
  double _startWidth = 0;
  double _startX = 0;
  double _lastReported = 0;
};

}  // namespace quorvel
