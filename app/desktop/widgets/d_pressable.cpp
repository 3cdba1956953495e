/*
 * Funnels mouse, keyboard and accessible input into the subclass's pressed(), asking pressable()
 * each time just before the call.
 */
#include "desktop/widgets/d_pressable.h"

#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quorvel {

bool DPressable::activatesPress(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

void DPressable::doAccessibleAction(const QString& name) {
  // Any other action name is dropped here, not handed to KitWidget.
  if (name == QAccessibleActionInterface::pressAction() && pressable()) pressed();
}

void DPressable::mouseReleaseEvent(QMouseEvent* event) {
  // A press dragged off the control and released elsewhere runs nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && pressable()) {
    // Returning here keeps a handled release from also reaching KitWidget.
    pressed();
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

void DPressable::keyPressEvent(QKeyEvent* event) {
  // Repeats from a held key fail this test and take the base class path below.
  if (activatesPress(event) && !event->isAutoRepeat() && pressable()) {
    pressed();
    return;
  }
  KitWidget::keyPressEvent(event);
}

}  // namespace quorvel

#include "moc_d_pressable.cpp"
