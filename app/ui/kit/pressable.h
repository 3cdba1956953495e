#pragma once

// The common touch surface of the phone and tablet kit: a tap handler whose
// absence is the disabled state, press feedback by a change of background
// colour (a 90 ms cross-fade, nothing else moves), and a tap target never
// smaller than 44 by 44 however small the content is drawn.
//
// The widget itself is the tap target: its size hint is the drawn box raised
// to 44 by 44, and whatever the parent's layout gives it (less than 44 when
// the parent's maximum is smaller) is the area that takes a press. The drawn
// box (background, border, shadow and content) is centred in it. Every press
// inside the area counts, on the content or beside it, and never reaches what
// lies behind, also while disabled.
//
// Input comes from the mouse, the touch screen (QTouchEvent) and the pen
// (QTabletEvent); mouse events that Qt makes from touch or pen input are
// ignored, so one press is never seen twice. Sliding off the area, a touch
// cancel, or a QScroller of an enclosing list starting to drag cancels the
// press without a tap. A pressable hidden or removed before the finger lifts
// ignores the late event.

#include <QPointer>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

#include "design/colour_ref.h"
#include "design/frame_clock.h"
#include "design/kit_widget.h"
#include "design/paint.h"
#include "design/quorvel_shadow.h"

class QScroller;

namespace quorvel {

// The look of a pressable's drawn box. Colours are token roles or fixed
// colours; a null colour leaves the feature out.
struct TPressableLook {
  ColourRef fill;         // resting background; null: transparent
  ColourRef pressedFill;  // background while pressed; null: the resting fill stays
  Radii radii;            // corners of background, border and shadow
  ColourRef border;       // 1 pixel, inside the edge; null: none
  // Shadow levels under the background, read from the token set in force.
  std::function<QuorvelShadows(const QuorvelTokens&)> shadow;
};

class TPressable : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kMinTarget = 44;
  static constexpr Millis kFade{90};
  // A minimum width that takes all the width the parent offers.
  static constexpr double kFullWidth = std::numeric_limits<double>::infinity();

  explicit TPressable(QWidget* child = nullptr, std::function<void()> onTap = {}, QWidget* parent = nullptr);
  ~TPressable() override;

  // The content, drawn in the box; owned by the pressable. Its own presses
  // reach the pressable unless it takes them itself.
  void setChild(QWidget* child);
  [[nodiscard]] QWidget* child() const { return _child; }

  // The action; an empty one disables the pressable.
  void setOnTap(std::function<void()> onTap);
  [[nodiscard]] bool tapEnabled() const { return bool(_onTap); }

  void setLook(TPressableLook look);
  [[nodiscard]] const TPressableLook& look() const { return _look; }
  // Lower bounds of the drawn box; a width of kFullWidth takes the whole
  // width, 0 sets no bound.
  void setMinimumBox(QSizeF size);
  [[nodiscard]] QSizeF minimumBox() const { return _minimumBox; }

  // Announced by assistive technology.
  void setSemanticLabel(const QString& label);
  [[nodiscard]] QString semanticLabel() const { return _semanticLabel; }
  void setSelected(std::optional<bool> selected);
  [[nodiscard]] std::optional<bool> selected() const { return _selected; }

  [[nodiscard]] bool pressed() const { return _pressed; }
  // The drawn box in the widget's coordinates: the content's size (or the
  // size the parent forces) raised to the minimum box, inside the widget,
  // centred.
  [[nodiscard]] QRectF boxRect() const;
  // The background colour painted now (mid-fade during a change).
  [[nodiscard]] QColor currentFill() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override;
  [[nodiscard]] int heightForWidth(int width) const override;

  [[nodiscard]] QAccessible::Role accessibleRole() const override;
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override;
  void doAccessibleAction(const QString& name) override;

 protected:
  // The size of what is drawn in the box: the child's size hint unless a
  // control paints its content itself.
  [[nodiscard]] virtual QSizeF contentSize() const;
  // The content's height at a width, for content that wraps; absent: fixed.
  [[nodiscard]] virtual std::optional<double> contentHeightForWidth(double width) const;
  // Paints what the control draws over the background, inside the box.
  virtual void paintContent(QPainter& painter, const QRectF& box) {
    Q_UNUSED(painter);
    Q_UNUSED(box);
  }
  // The opacity of the whole drawing (a disabled button at 50 %).
  [[nodiscard]] virtual double drawOpacity() const { return 1; }
  // Runs the tap as a press would (keyboard, assistive technology).
  void activate();

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void themeChanged() override;

 private:
  void followChildHeightForWidth();
  void pointerDown(QPointF at);
  void pointerMove(QPointF at);
  void pointerUp(QPointF at);
  void pointerCancel();
  // Stores the pressed state; nothing when unchanged or off screen.
  void setPressed(bool value);
  void watchScroller();
  void placeChild();
  [[nodiscard]] QColor targetFill() const;
  void refreshFocusPolicy();

  QPointer<QWidget> _child;
  std::function<void()> _onTap;
  TPressableLook _look;
  QSizeF _minimumBox{0, 0};
  QString _semanticLabel;
  std::optional<bool> _selected;
  bool _pressed = false;
  bool _tracking = false;
  Tween<QColor> _fill{kFade};
  QPointer<QScroller> _scroller;
  QMetaObject::Connection _scrollerWatch;
};

// A pressable whose content is drawn by a function of the box and the token
// set in force: the small painted buttons, chips and dots of the screens.
class TPainted : public TPressable {
 public:
  using Painter = std::function<void(QPainter&, const QRectF&, const QuorvelTokens&)>;
  TPainted(QSizeF size, Painter paint, std::function<void()> onTap, QWidget* parent = nullptr)
      : TPressable(nullptr, std::move(onTap), parent), _size(size), _paint(std::move(paint)) {}

 protected:
  [[nodiscard]] QSizeF contentSize() const override { return _size; }
  void paintContent(QPainter& painter, const QRectF& box) override {
    if (_paint) _paint(painter, box, tokens());
  }

 private:
  QSizeF _size;
  Painter _paint;
};

}  // namespace quorvel
