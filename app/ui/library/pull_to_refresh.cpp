#include "ui/library/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QTouchEvent>

#include <algorithm>

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/paint.h"
#include "design/quorvel_appearance.h"
#include "design/quorvel_tokens.h"

namespace quorvel {

PullToRefresh::PullToRefresh(QAbstractScrollArea& area, std::function<QCoro::Task<>()> reload)
    : QWidget(area.viewport()),
      _area(&area),
      _viewport(area.viewport()),
      _reload(std::move(reload)),
      _spin(new QTimer(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QStringLiteral("Refreshing"));
  resize(kSize + 2 * kShadowPad, kSize + 2 * kShadowPad);
  hide();
  _spin->setInterval(16);
  connect(_spin, &QTimer::timeout, this, [this] {
    _angle = (_angle + 12) % 360;
    update();
  });
  area.viewport()->installEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _viewport || _area.isNull()) return false;
  // A finger on the list arrives as a touch begin that nothing below takes,
  // after which Qt sends the rest of the drag as mouse events made from the
  // touch; a finger on a widget that takes touches sends touch updates
  // instead. Both roads, and a real mouse, move the same pull: a press or
  // touch at the same point starts it afresh, a second end finds none.
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) begin(mouse->position());
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->buttons() & Qt::LeftButton) drag(mouse->position());
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) end();
      break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: {
      auto* touch = static_cast<QTouchEvent*>(event);
      if (touch->points().isEmpty()) break;
      const QPointF at = touch->points().constFirst().position();
      if (event->type() == QEvent::TouchBegin) {
        begin(at);
      } else {
        drag(at);
      }
      break;
    }
    case QEvent::TouchEnd:
      end();
      break;
    case QEvent::TouchCancel:
      _start.reset();
      _pull = 0;
      place();
      break;
    case QEvent::Resize:
      place();
      break;
    default:
      break;
  }
  return false;
}

void PullToRefresh::begin(QPointF at) {
  _pull = 0;
  // Only a drag that starts with the list at its top pulls.
  const QScrollBar* bar = _area->verticalScrollBar();
  _start = bar->value() <= bar->minimum() ? std::optional<QPointF>(at) : std::nullopt;
}

void PullToRefresh::drag(QPointF at) {
  if (!_start) return;
  const QScrollBar* bar = _area->verticalScrollBar();
  // A drag that scrolled the list down first is a scroll, not a pull.
  if (bar->value() > bar->minimum()) {
    _start.reset();
    _pull = 0;
  } else {
    _pull = std::max(0.0, at.y() - _start->y());
  }
  place();
}

void PullToRefresh::end() {
  const bool pulled = _start && _pull >= kThreshold;
  _start.reset();
  _pull = 0;
  if (pulled && !_refreshing) startDetached(run());
  place();
}

QCoro::Task<> PullToRefresh::run() {
  const OwnerGuard guard(this);
  _refreshing = true;
  _spin->start();
  place();
  // The reload shows its own outcome (a failure too); whatever it ends with,
  // the indicator stops.
  const auto done = co_await awaitFor(guard, _reload());
  if (!guard) co_return;
  _refreshing = false;
  _spin->stop();
  place();
  emit finished();
}

void PullToRefresh::place() {
  if (!_area) return;
  const bool shown = _refreshing || _pull > 0;
  setVisible(shown);
  if (!shown) return;
  // Follows the finger, damped, until the threshold; rests there while it spins.
  const double travel = _refreshing ? kThreshold : std::min<double>(_pull, kThreshold * 1.5) * 0.6;
  const int top = int(travel) - kSize + 8;
  move(QPoint((parentWidget()->width() - kSize) / 2 - kShadowPad, std::max(8, top) - kShadowPad));
  raise();
  update();
}

void PullToRefresh::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = QuorvelTokens::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A raised disc, so it reads as lying over the cards of either theme.
  const QRectF disc =
      QRectF(rect()).adjusted(kShadowPad + 0.5, kShadowPad + 0.5, -kShadowPad - 0.5, -kShadowPad - 0.5);
  paintShadows(painter, disc, Radii::all(disc.width() / 2), TouchShadows::knob(t.brightness));
  painter.setPen(QPen(t.border, 1));
  painter.setBrush(t.surface);
  painter.drawEllipse(disc);
  QPen arc(t.accent, 2.5);
  arc.setCapStyle(Qt::RoundCap);
  painter.setPen(arc);
  painter.setBrush(Qt::NoBrush);
  const QRectF ring = disc.adjusted(9, 9, -9, -9);
  if (_refreshing) {
    painter.drawArc(ring, -_angle * 16, 270 * 16);
  } else {
    // The arc closes as the pull nears the point where letting go reloads.
    const double share = std::clamp(_pull / kThreshold, 0.0, 1.0);
    painter.drawArc(ring, 90 * 16, -int(share * 300) * 16);
  }
}

}  // namespace quorvel

#include "moc_pull_to_refresh.cpp"
