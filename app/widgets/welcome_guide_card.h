/*
 * Declares a card built whole for one step: its texts, buttons and actions are set in the
 * constructor, so showing another step takes a new card. Each button holds its own copy of its
 * action and runs it alike for mouse, keyboard and accessibility. The pointer is a widget apart
 * from the card, placed from the card's box, because it reaches past the card's edge.
 */
#pragma once

// The welcome guide's card, its buttons, its pointer towards the target and
// the ring painter.

#include <functional>

#include "design/frame_clock.h"
#include "design/kit_widget.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

class TextLabel;

// The kind decides colours, padding, the trailing arrow and the accessible role, while the style
// decides touch or desktop sizes. The size does not follow later changes.
class GuideButton : public KitWidget {
  Q_OBJECT
 public:
  enum class Kind { primary, secondary, quiet, link };
  GuideButton(Kind kind, const QString& label, const GuideCardStyle& style, std::function<void()> action,
              QWidget* parent = nullptr);
  [[nodiscard]] QString label() const { return _label; }
  [[nodiscard]] Kind kind() const { return _kind; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override {
    return _kind == Kind::link ? QAccessible::Link : QAccessible::Button;
  }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  // Tied to whether an action is set, as run does nothing without one.
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(bool(_action)); }
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction()) run();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void run();
  Kind _kind;
  QString _label;
  GuideCardStyle _style;
  std::function<void()> _action;
  // True from a press until its release; it also keeps the active colours while the pointer is
  // dragged off.
  bool _pressed = false;
};

// The labels and buttons are created with the card as parent, so Qt deletes them with it and the
// raw pointers below need no cleanup.
class GuideCard : public KitWidget {
  Q_OBJECT
 public:
  GuideCard(const GuideStep& step, GuidePresentation presentation, const GuideActions& actions,
            QWidget* parent);

  [[nodiscard]] GuideButton* forward() const { return _forward; }
  // Null on the first step.
  [[nodiscard]] GuideButton* back() const { return _back; }
  [[nodiscard]] GuideButton* leftButton() const { return _left; }
  [[nodiscard]] int stepNumber() const { return _step.number; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  // The title and body wrap, so the height depends on the width; callers should size the card with
  // this, or the button row will not fit the box.
  [[nodiscard]] int heightForWidth(int width) const override;
  void setSide(GuideSide side) {
    _side = side;
    update();
  }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  GuideStep _step;
  GuidePresentation _presentation;
  GuideCardStyle _style;
  GuideSide _side = GuideSide::centre;
  GuideButton* _forward = nullptr;
  GuideButton* _back = nullptr;
  GuideButton* _left = nullptr;
};

// The small turned square that points from the card towards its target.
class GuidePointer : public KitWidget {
  Q_OBJECT
 public:
  explicit GuidePointer(QWidget* parent);
  // Places the pointer over the card's edge that faces the target.
  void place(const QRectF& card, GuideSide side, double pointerOffset, double size);

 protected:
  // Draws from the side and size last given to place, in the pointer's own coordinates.
  void paintEvent(QPaintEvent* event) override;

 private:
  GuideSide _side = GuideSide::bottom;
  double _size = 12;
};

// Paints one pulsing ring: a halo that breathes with p, and a 2-pixel line.
void paintGuideRing(QPainter& painter, const QRectF& rect, const GuideRing::Corners& radius,
                    const QColor& colour, double p);

}  // namespace quorvel
