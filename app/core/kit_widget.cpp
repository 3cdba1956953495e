/*
 * Tracks hover, focus and theme changes for a widget and exposes its accessible role, state and
 * texts to assistive technology. Qt events update the hover flag or the focus ring, then schedule
 * a repaint. An accessibility factory, installed once by the first constructor to run, wraps each
 * such widget in an adapter that reads the widget's values back on demand.
 */
#include "core/kit_widget.h"

#include <QAccessibleWidget>
#include <QEnterEvent>

#include "core/focus_highlight.h"

namespace quorvel {

KitWidget::KitWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover);
  installFocusHighlightTracker();
  installKitAccessibility();
  // Passing this as the context object ends the connection when the widget is destroyed, so the
  // lambda cannot run on a dead widget.
  connect(&FocusHighlightNotifier::instance(), &FocusHighlightNotifier::modeChanged, this, [this] {
    if (hasFocus()) {
      refreshFocusRing();
      interactionChanged();
      update();
    }
  });
}

KitWidget::~KitWidget() = default;

bool KitWidget::focusShown() const { return showsFocusRing(this); }

void KitWidget::setFocusRingShape(double radius, double spread, double alpha) {
  _ringRadius = radius;
  _ringSpread = spread;
  _ringAlpha = alpha;
  refreshFocusRing();
}

void KitWidget::refreshFocusRing() {
  const bool show = _ringAlpha > 0 && ringShown() && isVisible();
  // The ring is created only when it first has to show. One that already exists gets its shape and
  // colour refreshed even while it is being hidden.
  if (!show && !_ring) return;
  if (!_ring) _ring = new FocusRing(this);
  _ring->setShape(_ringRadius, _ringSpread, withAlpha(tokens().focusRing, _ringAlpha));
  _ring->setVisible(show);
}

bool KitWidget::event(QEvent* event) {
  if (event->type() == ThemeChangeEvent::eventType()) {
    themeChanged();
    refreshFocusRing();
    updateGeometry();
    update();
    return true;
  }
  return QWidget::event(event);
}

void KitWidget::enterEvent(QEnterEvent* event) {
  _hovered = true;
  interactionChanged();
  update();
  QWidget::enterEvent(event);
}

void KitWidget::leaveEvent(QEvent* event) {
  _hovered = false;
  interactionChanged();
  update();
  QWidget::leaveEvent(event);
}

void KitWidget::focusInEvent(QFocusEvent* event) {
  refreshFocusRing();
  interactionChanged();
  update();
  QWidget::focusInEvent(event);
}

void KitWidget::focusOutEvent(QFocusEvent* event) {
  refreshFocusRing();
  interactionChanged();
  update();
  QWidget::focusOutEvent(event);
}

namespace {

class KitAccessible final : public QAccessibleWidget {
 public:
  explicit KitAccessible(KitWidget* widget) : QAccessibleWidget(widget, widget->accessibleRole()) {}

  [[nodiscard]] KitWidget* kit() const { return static_cast<KitWidget*>(widget()); }
  [[nodiscard]] QAccessible::Role role() const override { return kit()->accessibleRole(); }
  [[nodiscard]] QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    // The base state supplies the other flags, such as focus. These six, disabled included, come
    // from the widget alone, so accessibleState() must report disabled itself.
    const QAccessible::State own = kit()->accessibleState();
    state.disabled = own.disabled;
    state.checkable = own.checkable;
    state.checked = own.checked;
    state.selected = own.selected;
    state.selectable = own.selectable;
    state.pressed = own.pressed;
    return state;
  }
  [[nodiscard]] QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = kit()->accessibleName();
      return name.isEmpty() ? kit()->accessibleFallbackName() : name;
    }
    if (t == QAccessible::Value) return kit()->accessibleValue();
    return QAccessibleWidget::text(t);
  }
};

// Returning null for other objects lets Qt try its remaining factories. The cast here is also what
// makes the static_cast in kit() valid.
QAccessibleInterface* kitFactory(const QString&, QObject* object) {
  if (auto* kit = qobject_cast<KitWidget*>(object)) return new KitAccessible(kit);
  return nullptr;
}

}  // namespace

void installKitAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(kitFactory);
}

}  // namespace quorvel
