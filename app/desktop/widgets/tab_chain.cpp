/*
 * Collects the Tab stops below a widget by a depth-first walk and links them pairwise into Qt's
 * Tab order. It also carries the keyboard focus over the rebuilding of a part: focusWithin() is
 * called before the old part goes, and its answer is handed to refocusWithin() with the new part.
 * Between the two, focusDisplaced() tells a focus that is merely parked from one the user has
 * placed.
 */
#include "desktop/widgets/tab_chain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QList>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace quorvel {

namespace {

void tabStopsOf(QWidget* widget, QList<QWidget*>& out, QSet<QWidget*>& seen);
void tabStopsOfLayout(QLayout* layout, QList<QWidget*>& out, QSet<QWidget*>& seen);

// Widgets in a layout are also children of the widget, so both passes meet them; `seen` keeps the
// first meeting. Children made as A, B but laid out as B, A come out as B, A.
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
  // Marked even when it is no stop itself, since its descendants are walked here and must not be
  // walked again.
  seen.insert(widget);
  // A widget that hands its focus on is reached through the one it names,
  // which is among its children.
  if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy()) out.append(widget);
  tabStopsWithin(widget, out, seen);
}

}  // namespace

QList<QWidget*> tabStopsIn(QWidget* root) {
  QList<QWidget*> stops;
  // The root counts as seen from the start, so it is not listed itself and may be a window.
  QSet<QWidget*> seen{root};
  tabStopsWithin(root, stops, seen);
  return stops;
}

void chainTabStops(const QList<QWidget*>& stops) {
  // Goes forward because each call places the second widget behind the first: for A, B, C first
  // A–B, then B–C. Lists of none or one change nothing.
  for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void orderTabChain(QWidget* root) { chainTabStops(tabStopsIn(root)); }

std::optional<QString> focusWithin(QWidget* part, QWidget* park) {
  QWidget* focus = QApplication::focusWidget();
  if (!part || !focus || (focus != part && !part->isAncestorOf(focus))) return std::nullopt;
  // Read before the focus is parked, while the old control still holds it.
  const QString name = focus->objectName();
  if (park) {
    // Click focus lacks the Tab bit, so a widget given it here counts as displaced later and
    // refocusWithin() may take the focus from it.
    if (park->focusPolicy() == Qt::NoFocus) park->setFocusPolicy(Qt::ClickFocus);
    park->setFocus(Qt::OtherFocusReason);
  }
  return name;
}

bool focusDisplaced() {
  QWidget* focus = QApplication::focusWidget();
  return !focus || !(focus->focusPolicy() & Qt::TabFocus) || !focus->isVisible();
}

void refocusWithin(QWidget* part, const std::optional<QString>& name) {
  if (!part || !name) return;
  // After the part's queued show: a widget still hidden takes no focus.
  QTimer::singleShot(0, part, [part, name = *name] {
    QWidget* focus = QApplication::focusWidget();
    // A usable focus outside the part is left alone; one inside it still moves to the target. With
    // no focus at all the first test settles it, before `focus` is used.
    if (!focusDisplaced() && focus != part && !part->isAncestorOf(focus)) return;
    const auto takes = [part](QWidget* w) {
      return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(part->window());
    };
    QWidget* target = nullptr;
    if (!name.isEmpty()) {
      for (QWidget* each : part->findChildren<QWidget*>(name))
        if (!target && takes(each)) target = each;
    }
    // Takes effect only if the name found no control that can take the focus.
    for (QWidget* stop : tabStopsIn(part))
      if (!target && takes(stop)) target = stop;
    if (target) target->setFocus(Qt::OtherFocusReason);
  });
}

std::optional<FocusStep> focusStepOutOfEditor(const QKeyEvent& event) {
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier))) return std::nullopt;
  // Shift+Tab may arrive as Backtab or as Tab with Shift, so both count as backwards.
  if (event.key() == Qt::Key_Backtab || (event.key() == Qt::Key_Tab && (mods & Qt::ShiftModifier)))
    return FocusStep::previous;
  if (event.key() == Qt::Key_Tab) return FocusStep::next;
  return std::nullopt;
}

}  // namespace quorvel
