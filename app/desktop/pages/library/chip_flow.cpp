/*
 * Places the visible child widgets left to right and wraps them into rows. One routine, place(),
 * both measures and moves, so the height reported for a width matches the rows laid out at it.
 */
#include "desktop/pages/library/chip_flow.h"

#include <QEvent>

#include <algorithm>

namespace quorvel {

ChipFlow::ChipFlow(int gap, QWidget* parent) : QWidget(parent), _gap(gap) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QSize ChipFlow::sizeHint() const { return {200, heightForWidth(width() > 0 ? width() : 240)}; }

void ChipFlow::resizeEvent(QResizeEvent*) { place(width(), true); }

bool ChipFlow::event(QEvent* event) {
  // A child added, shown or hidden moves the others.
  if (event->type() == QEvent::LayoutRequest) {
    place(width(), true);
    updateGeometry();
  }
  return QWidget::event(event);
}

int ChipFlow::place(int width, bool apply) const {
  int x = 0, y = 0, line = 0;
  for (QObject* child : children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isHidden()) continue;
    const QSize size = widget->sizeHint();
    // At width 100 and gap 8, chips of 60x20 and 50x24 wrap: 68 + 50 > 100, so the second starts
    // at y = 28 and the height is 52. The x > 0 test keeps an overwide first chip from leaving an
    // empty row above it.
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += line + _gap;
      line = 0;
    }
    if (apply) widget->setGeometry(x, y, std::min(size.width(), width), size.height());
    x += size.width() + _gap;
    line = std::max(line, size.height());
  }
  return y + line;
}

}  // namespace quorvel

#include "moc_chip_flow.cpp"
