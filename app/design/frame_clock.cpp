/*
 * Widgets with an end time and subscribed callbacks share one 16 ms timer, which stops in the tick
 * that leaves both lists empty. The ticks carry no animation state: they ask for repaints, and
 * Tween and Pulse work out their values from the clock's time when read, so a late frame does not
 * change where an animation stands. The easing and interpolation functions are pure and supply the
 * in-between values.
 */
#include "design/frame_clock.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorvel {

FrameClock& FrameClock::instance() {
  static FrameClock* clock = new FrameClock();  // lives as long as the process
  return *clock;
}

void FrameClock::setClock(Clock* clock) {
  // The old timer came from the old clock, so it goes before the swap; animations still listed
  // continue on a new timer.
  _timer.reset();
  _clock = clock;
  if (!_widgets.isEmpty() || !_listeners.isEmpty()) ensureTicking();
}

Clock& FrameClock::clock() const { return _clock ? *_clock : Clock::system(); }

void FrameClock::setReducedMotion(bool reduced) { _reducedMotion = reduced; }

void FrameClock::animateUntil(QWidget* widget, Millis until) {
  if (!widget) return;
  for (auto& entry : _widgets) {
    if (entry.widget == widget) {
      // A widget has one entry with the latest end: 100 ms followed by 60 ms stays at 100, so a
      // short animation cannot cut off a longer one.
      entry.until = std::max(entry.until, until);
      ensureTicking();
      return;
    }
  }
  _widgets.append({widget, until});
  widget->update();
  ensureTicking();
}

std::unique_ptr<FrameClock::Subscription> FrameClock::subscribe(QObject* context,
                                                                std::function<void()> onFrame) {
  const quint64 id = _nextId++;
  _listeners.append({id, context, std::move(onFrame)});
  ensureTicking();
  return std::make_unique<Subscription>(id);
}

FrameClock::Subscription::~Subscription() {
  auto& listeners = FrameClock::instance()._listeners;
  listeners.removeIf([this](const Listener& listener) { return listener.id == _id; });
}

void FrameClock::ensureTicking() {
  if (_timer && _timer->isActive()) return;
  _timer = clock().periodic(kFrame, [this] { tick(); });
}

void FrameClock::tick() {
  const Millis now = this->now();
  // Widgets are updated before expired entries go, so an animation ending at 90 ms still gets a
  // repaint from a tick at 96, when its value is final.
  for (const auto& entry : std::as_const(_widgets))
    if (entry.widget) entry.widget->update();
  _widgets.removeIf([now](const Entry& entry) { return !entry.widget || entry.until < now; });
  _listeners.removeIf([](const Listener& listener) { return !listener.context; });
  const auto listeners = _listeners;  // a callback may subscribe or unsubscribe
  // Pulse drops its own subscription from inside its callback; the copy keeps the running lambda
  // and its captures alive until it returns.
  for (const auto& listener : listeners)
    if (listener.context && listener.onFrame) listener.onFrame();
  // Stopped, not destroyed: this runs inside the timer's own callback.
  if (_widgets.isEmpty() && _listeners.isEmpty()) _timer->stop();
}

double cubicBezier(double x1, double y1, double x2, double y2, double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const auto sample = [](double a1, double a2, double s) {
    // The end points 0 and 1 are built in, so just the two control values are passed. For easeIn,
    // s = 0.5 gives x = 0.6575 and y = 0.5, so progress 0.6575 eases to 0.5.
    return 3 * a1 * s * (1 - s) * (1 - s) + 3 * a2 * s * s * (1 - s) + s * s * s;
  };
  // Solve x(s) = t by bisection; x is monotonic for control x in [0, 1].
  double lo = 0, hi = 1, s = t;
  for (int i = 0; i < 40; ++i) {
    s = (lo + hi) / 2;
    if (sample(x1, x2, s) < t)
      lo = s;
    else
      hi = s;
  }
  return sample(y1, y2, s);
}

double ease(Curve curve, double t) {
  switch (curve) {
    case Curve::linear:
      return t;
    case Curve::easeIn:
      return cubicBezier(0.42, 0, 1, 1, t);
    case Curve::easeOut:
      return cubicBezier(0, 0, 0.58, 1, t);
    case Curve::easeInOut:
      return cubicBezier(0.42, 0, 0.58, 1, t);
    case Curve::emphasized:
      return cubicBezier(0.2, 0.7, 0.2, 1.0, t);
  }
  return t;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

QColor lerp(const QColor& from, const QColor& to, double t) {
  // An invalid colour has no channels to blend, so the other end is returned whatever t is.
  if (!from.isValid()) return to;
  if (!to.isValid()) return from;
  // A fully transparent end fades the other end's colour, not black.
  QColor a = from, b = to;
  if (a.alpha() == 0) a = QColor(b.red(), b.green(), b.blue(), 0);
  if (b.alpha() == 0) b = QColor(a.red(), a.green(), a.blue(), 0);
  return QColor::fromRgbF(float(lerp(a.redF(), b.redF(), t)), float(lerp(a.greenF(), b.greenF(), t)),
                          float(lerp(a.blueF(), b.blueF(), t)), float(lerp(a.alphaF(), b.alphaF(), t)));
}

QRectF lerp(const QRectF& a, const QRectF& b, double t) {
  return {lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t),
          lerp(a.height(), b.height(), t)};
}

void Pulse::start(QWidget* owner, int repeats) {
  _start = FrameClock::instance().now();
  _repeats = repeats;
  _running = true;
  QPointer<QWidget> target(owner);
  _subscription = FrameClock::instance().subscribe(owner, [this, target] {
    // The repaint is requested before the check, so the frame that ends the last cycle also draws
    // the pulse at rest.
    if (target) target->update();
    if (!running()) _subscription.reset();
  });
}

void Pulse::stop() {
  _running = false;
  _subscription.reset();
}

bool Pulse::running() const {
  if (!_running) return false;
  if (_repeats == 0) return true;
  return FrameClock::instance().now() - _start < _period * _repeats;
}

double Pulse::value() const {
  if (!running() || _period.count() <= 0) return 0;
  // The remainder restarts the cycle: with a period of 1600 ms, 2000 ms elapsed leaves 400, which
  // gives 0.25.
  const auto elapsed = (FrameClock::instance().now() - _start).count();
  return double(elapsed % _period.count()) / double(_period.count());
}

}  // namespace quorvel

#include "moc_frame_clock.cpp"
