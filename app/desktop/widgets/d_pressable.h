#pragma once

// The one press rule of the small painted controls: a left click released
// over the control, Return, Enter or Space while it has the focus (not their
// auto-repeat), or the accessible press action, runs its action once. Other buttons and keys go on to
// KitWidget, as they do while the control takes no press.

#include "design/kit_widget.h"

class QKeyEvent;
class QMouseEvent;

namespace quorvel {

class DPressable : public KitWidget {
  Q_OBJECT
 public:
  using KitWidget::KitWidget;

  // Return, Enter and Space: the keys that press a focused control.
  static bool activatesPress(const QKeyEvent* event);
  // The accessible press action runs the same action.
  void doAccessibleAction(const QString& name) override;

 protected:
  // Runs the control's action.
  virtual void pressed() = 0;
  // False while the control takes no press (no action bound, reconnecting…).
  [[nodiscard]] virtual bool pressable() const { return true; }

  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quorvel
