/*
 * Detaches a widget at once but defers its deletion, leaving the layout first while the parent is
 * still known.
 */
#include "desktop/pages/paper_detail/paper_widget_retire.h"

#include <QLayout>
#include <QWidget>

namespace quorvel {

void retireLater(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  if (QWidget* parent = widget->parentWidget(); parent && parent->layout())
    parent->layout()->removeWidget(widget);
  widget->setParent(nullptr);
  widget->deleteLater();
}

}  // namespace quorvel
