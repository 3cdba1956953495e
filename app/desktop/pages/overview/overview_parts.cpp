/*
 * Draws an icon tile and a thin rule with colours looked up from the theme tokens at each paint,
 * and takes layouts apart, nested ones included.
 */
#include "desktop/pages/overview/overview_parts.h"

#include <QLayout>
#include <QPainter>
#include <QWidget>

#include "design/paint.h"
#include "design/quorvel_tokens.h"

namespace quorvel {

IconTile::IconTile(const Icon& icon, double size, QWidget* parent)
    : KitWidget(parent), _icon(icon), _size(size) {
  setFixedSize(sizeHint());
}

void IconTile::setRound(bool round) {
  _round = round;
  update();
}

void IconTile::setColours(ColourRef fill, ColourRef ink) {
  _fill = fill;
  _ink = ink;
  update();
}

QSize IconTile::sizeHint() const { return {int(_size), int(_size)}; }

void IconTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  if (!_fill.isNull()) {
    paintBox(painter, box, _round ? _size / 2 : kOverviewPartsStyle.tileRadius, _fill.resolve(tokens()));
  }
  // With a fill, a size of 32 draws the icon at 32 * 0.5 = 16; without one it takes the full 32.
  paintIcon(painter, box, _icon, _fill.isNull() ? _size : _size * kOverviewPartsStyle.tileIconShare,
            _ink.resolve(tokens()));
}

RuleLine::RuleLine(QWidget* parent) : KitWidget(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RuleLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().fillStrong);
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clearLayout(inner);
    }
    // takeAt hands over the item, so it has to be deleted here. An inner layout is its own item,
    // which is why it is emptied first.
    delete item;
  }
}

}  // namespace quorvel

#include "moc_overview_parts.cpp"
