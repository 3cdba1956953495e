#pragma once

// Empties a layout of rows that the dialogs and the preview rebuild. A row may
// be the widget whose click started the rebuild, so each goes later, once the
// event that reached it is over; until then it is hidden and out of the way.

#include <QLayout>
#include <QWidget>

namespace quorvel {

inline void clearRows(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
}

}  // namespace quorvel
