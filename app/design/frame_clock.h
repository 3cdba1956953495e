#pragma once

// The one animation clock of the views. Animations are values that know where
// they started and where they go; paint code reads them at the clock's time,
// and the clock repaints the widgets that animate once per frame while any
// animation runs. Time comes from the Clock seam, so tests drive animations
// with a FakeClock; with reduced motion every animation finishes at once.

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "data/clock.h"

class QWidget;

namespace quorvel {

using Millis = std::chrono::milliseconds;

class FrameClock final : public QObject {
  Q_OBJECT
 public:
  static FrameClock& instance();

  // The clock animations read; the system clock unless a test gives its own
  // (null restores the system clock).
  void setClock(Clock* clock);
  [[nodiscard]] Clock& clock() const;
  [[nodiscard]] Millis now() const { return clock().elapsed(); }

  // With reduced motion every animation jumps to its end.
  void setReducedMotion(bool reduced);
  [[nodiscard]] bool reducedMotion() const { return _reducedMotion; }

  // Repaints the widget every frame until the clock reaches `until`.
  void animateUntil(QWidget* widget, Millis until);
  // Calls `onFrame` every frame while the returned handle lives (repeating
  // animations); the context ends the subscription too.
  class Subscription;
  [[nodiscard]] std::unique_ptr<Subscription> subscribe(QObject* context, std::function<void()> onFrame);

  static constexpr Millis kFrame{16};

 private:
  FrameClock() = default;
  void ensureTicking();
  void tick();

  struct Entry {
    QPointer<QWidget> widget;
    Millis until;
  };
  struct Listener {
    quint64 id;
    QPointer<QObject> context;
    std::function<void()> onFrame;
  };
  Clock* _clock = nullptr;
  bool _reducedMotion = false;
  QList<Entry> _widgets;
  QList<Listener> _listeners;
  quint64 _nextId = 1;
  std::unique_ptr<TimerHandle> _timer;
};

class FrameClock::Subscription {
 public:
  explicit Subscription(quint64 id) : _id(id) {}
  ~Subscription();
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

 private:
  quint64 _id;
};

// Easing curves.
enum class Curve { linear, easeIn, easeOut, easeInOut, emphasized };
double ease(Curve curve, double t);
// A cubic Bézier curve through (0,0), (x1,y1), (x2,y2), (1,1) at progress t.
double cubicBezier(double x1, double y1, double x2, double y2, double t);

double lerp(double a, double b, double t);
QColor lerp(const QColor& a, const QColor& b, double t);
QRectF lerp(const QRectF& a, const QRectF& b, double t);

// A value that animates towards its latest target over a duration. The first
// target is taken at once; later ones start from the current value.
template <class T>
class Tween {
 public:
  Tween() = default;
  explicit Tween(Millis duration, Curve curve = Curve::linear) : _duration(duration), _curve(curve) {}

  void setDuration(Millis duration) { _duration = duration; }
  // Animates to the target, repainting `owner` until the end.
  void animateTo(const T& target, QWidget* owner) {
    if (_initialised && target == _to) return;
    auto& clock = FrameClock::instance();
    const Millis now = clock.now();
    if (!_initialised || clock.reducedMotion() || _duration.count() <= 0) {
      _from = _to = target;
      _start = now;
      _initialised = true;
      return;
    }
    _from = value();
    _to = target;
    _start = now;
    clock.animateUntil(owner, now + _duration);
  }
  // Takes the value at once.
  void jumpTo(const T& target) {
    _from = _to = target;
    _initialised = true;
  }
  [[nodiscard]] T value() const {
    if (!_initialised) return T{};
    const double t = progress();
    if (t >= 1) return _to;
    return lerp(_from, _to, ease(_curve, t));
  }
  [[nodiscard]] const T& target() const { return _to; }
  [[nodiscard]] bool running() const { return _initialised && progress() < 1; }

 private:
  [[nodiscard]] double progress() const {
    if (_duration.count() <= 0 || FrameClock::instance().reducedMotion()) return 1;
    const auto elapsed = FrameClock::instance().now() - _start;
    return std::clamp(double(elapsed.count()) / double(_duration.count()), 0.0, 1.0);
  }

  Millis _duration{0};
  Curve _curve = Curve::linear;
  T _from{};
  T _to{};
  Millis _start{0};
  bool _initialised = false;
};

// A repeating animation from 0 to 1 (`period` long) while it runs; drives the
// owner's repaints through the frame clock. Runs `repeats` cycles, or forever
// when that is 0.
class Pulse {
 public:
  explicit Pulse(Millis period) : _period(period) {}
  void start(QWidget* owner, int repeats = 0);
  void stop();
  [[nodiscard]] bool running() const;
  // The value in the current cycle (0 when stopped).
  [[nodiscard]] double value() const;

 private:
  Millis _period;
  Millis _start{0};
  int _repeats = 0;
  bool _running = false;
  std::unique_ptr<FrameClock::Subscription> _subscription;
};

}  // namespace quorvel
