#include "desktop/pages/overview/overview_parts.h"

#include <QLayout>
#include <QPainter>
#include <QSet>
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
  if (!_fill.isNull()) paintBox(painter, box, _round ? _size / 2 : 8, _fill.resolve(tokens()));
  paintIcon(painter, box, _icon, _fill.isNull() ? _size : _size * 0.5, _ink.resolve(tokens()));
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
    delete item;
  }
}

namespace {

void tabStopsOf(QWidget* widget, QList<QWidget*>& out, QSet<QWidget*>& seen);
void tabStopsOfLayout(QLayout* layout, QList<QWidget*>& out, QSet<QWidget*>& seen);

void tabStopsWithin(QWidget* widget, QList<QWidget*>& out, QSet<QWidget*>& seen) {
  if (QLayout* layout = widget->layout()) tabStopsOfLayout(layout, out, seen);
  for (QObject* child : widget->children()) {
    if (auto* inner = qobject_cast<QWidget*>(child)) tabStopsOf(inner, out, seen);
  }
}

void tabStopsOfLayout(QLayout* layout, QList<QWidget*>& out, QSet<QWidget*>& seen) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* widget = item->widget()) {
      tabStopsOf(widget, out, seen);
    } else if (QLayout* inner = item->layout()) {
      tabStopsOfLayout(inner, out, seen);
    }
  }
}

void tabStopsOf(QWidget* widget, QList<QWidget*>& out, QSet<QWidget*>& seen) {
  // Menus, dialogs and tooltips are windows of their own with their own order.
  if (seen.contains(widget) || widget->isWindow()) return;
  seen.insert(widget);
  // A widget that hands its focus on is reached through the one it names,
  // which is among its children.
  if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy()) out.append(widget);
  tabStopsWithin(widget, out, seen);
}

}  // namespace

void orderTabChain(QWidget* root) {
  QList<QWidget*> stops;
  QSet<QWidget*> seen{root};
  tabStopsWithin(root, stops, seen);
  for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

}  // namespace quorvel
