#include "desktop/widgets/tab_chain.h"

#include <QKeyEvent>
#include <QLayout>
#include <QList>
#include <QSet>
#include <QWidget>

namespace quorvel {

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

QList<QWidget*> tabStopsIn(QWidget* root) {
  QList<QWidget*> stops;
  QSet<QWidget*> seen{root};
  tabStopsWithin(root, stops, seen);
  return stops;
}

void chainTabStops(const QList<QWidget*>& stops) {
  for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void orderTabChain(QWidget* root) { chainTabStops(tabStopsIn(root)); }

std::optional<FocusStep> focusStepOutOfEditor(const QKeyEvent& event) {
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier))) return std::nullopt;
  if (event.key() == Qt::Key_Backtab || (event.key() == Qt::Key_Tab && (mods & Qt::ShiftModifier)))
    return FocusStep::previous;
  if (event.key() == Qt::Key_Tab) return FocusStep::next;
  return std::nullopt;
}

}  // namespace quorvel
