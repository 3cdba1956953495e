#pragma once

// Focus rings show only while the user navigates with the keyboard: a key
// press switches the application into keyboard navigation, a pointer press
// out of it. Kit controls draw their ring through a FocusRing, a sibling
// overlay that sits just under the control and extends beyond its edges,
// since a widget cannot paint outside its own rectangle.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quorvel {

// Installs the application-wide tracker once (idempotent).
void installFocusHighlightTracker();
// True while the last input was the keyboard.
bool keyboardNavigation();
// For tests and for programmatic focus moves that stand for key presses.
void setKeyboardNavigation(bool keyboard);
// True when the widget has focus and the application is in keyboard navigation.
bool showsFocusRing(const QWidget* widget);

// Notifies a widget whenever the highlight mode changes.
class FocusHighlightNotifier : public QObject {
  Q_OBJECT
 public:
  static FocusHighlightNotifier& instance();
 signals:
  void modeChanged(bool keyboard);
};

// The outer ring of a control: `spread` pixels of `colour` around its rounded
// shape. The control shows or hides it as its focus state changes.
class FocusRing final : public QObject {
  Q_OBJECT
 public:
  explicit FocusRing(QWidget* control);
  ~FocusRing() override;

  void setShape(double radius, double spread, const QColor& colour);
  void setVisible(bool visible);
  [[nodiscard]] bool isVisible() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Overlay;
  void place();

  QWidget* _control;
  QPointer<Overlay> _overlay;
  double _radius = 8;
  double _spread = 3;
  QColor _colour;
  bool _visible = false;
};

}  // namespace quorvel
