/*
 * Application-wide input events set a shared keyboard flag, and a change of it is announced
 * through the notifier. Nothing here ties that flag to a ring: a control asks showsFocusRing() and
 * passes the answer to its FocusRing. The ring paints through an overlay that is the control's
 * sibling, and filters the control's events to keep the overlay placed, stacked and hidden with
 * it.
 */
#include "design/focus_highlight.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorvel {

namespace {

bool& keyboardMode() {
  static bool keyboard = false;
  return keyboard;
}

class Tracker final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      // A key used by a shortcut may not arrive as a KeyPress, but its ShortcutOverride comes
      // first.
      case QEvent::ShortcutOverride:
        setKeyboardNavigation(true);
        break;
      case QEvent::MouseButtonPress:
      case QEvent::TouchBegin:
        setKeyboardNavigation(false);
        break;
      default:
        break;
    }
    return false;
  }
};

}  // namespace

void installFocusHighlightTracker() {
  // The application owns the tracker, so this pointer goes null with it and a later application
  // can get its own tracker.
  static QPointer<Tracker> tracker;
  if (tracker || !QCoreApplication::instance()) return;
  tracker = new Tracker(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(tracker);
}

bool keyboardNavigation() { return keyboardMode(); }

void setKeyboardNavigation(bool keyboard) {
  if (keyboardMode() == keyboard) return;
  keyboardMode() = keyboard;
  emit FocusHighlightNotifier::instance().modeChanged(keyboard);
}

bool showsFocusRing(const QWidget* widget) { return widget && widget->hasFocus() && keyboardMode(); }

FocusHighlightNotifier& FocusHighlightNotifier::instance() {
  static auto* notifier = new FocusHighlightNotifier();
  return *notifier;
}

class FocusRing::Overlay final : public QWidget {
 public:
  Overlay(QWidget* parent, FocusRing* ring) : QWidget(parent), _ring(ring) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }
  void detach() { _ring = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_ring) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double spread = _ring->_spread;
    const QRectF outer = QRectF(rect());
    const QRectF inner = outer.adjusted(spread, spread, -spread, -spread);
    QPainterPath ring;
    ring.addRoundedRect(outer, _ring->_radius + spread, _ring->_radius + spread);
    QPainterPath hole;
    hole.addRoundedRect(inner, _ring->_radius, _ring->_radius);
    painter.fillPath(ring.subtracted(hole), _ring->_colour);
  }

 private:
  FocusRing* _ring;
};

FocusRing::FocusRing(QWidget* control) : QObject(control), _control(control) {
  control->installEventFilter(this);
}

FocusRing::~FocusRing() {
  // deleteLater() leaves the overlay alive until the event loop runs, so it is detached first and
  // a paint in between does not read a destroyed ring.
  if (_overlay) {
    _overlay->detach();
    _overlay->deleteLater();
  }
}

void FocusRing::setShape(double radius, double spread, const QColor& colour) {
  _radius = radius;
  _spread = spread;
  _colour = colour;
  if (_overlay) {
    place();
    _overlay->update();
  }
}

void FocusRing::setVisible(bool visible) {
  // Kept even when the control has no parent yet; the ParentChange branch of the filter then
  // creates the overlay.
  _visible = visible;
  QWidget* parent = _control->parentWidget();
  if (!parent) return;
  if (visible && !_overlay) _overlay = new Overlay(parent, this);
  if (!_overlay) return;
  if (visible) {
    place();
    _overlay->show();
  } else {
    _overlay->hide();
  }
}

bool FocusRing::isVisible() const { return _visible && _overlay && _overlay->isVisible(); }

void FocusRing::place() {
  if (!_overlay) return;
  const int margin = qCeil(_spread);
  // With spread 3, a 100 by 40 control at (10, 10) gets a 106 by 46 overlay at (7, 7).
  _overlay->setGeometry(_control->geometry().adjusted(-margin, -margin, margin, margin));
  _overlay->stackUnder(_control);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _control) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        if (_overlay && _visible) place();
        break;
      case QEvent::Hide:
        // _visible stays as it was, so the Show branch can bring the ring back.
        if (_overlay) _overlay->hide();
        break;
      case QEvent::Show:
        if (_overlay && _visible) setVisible(true);
        break;
      case QEvent::ParentChange:
        // The overlay is still a child of the old parent, and stackUnder() works between siblings,
        // so a new one is made under the new parent.
        if (_overlay) {
          _overlay->detach();
          _overlay->deleteLater();
          _overlay = nullptr;
        }
        if (_visible) setVisible(true);
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace quorvel

#include "moc_focus_highlight.cpp"
