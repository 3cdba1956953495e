#include "desktop/pages/reader/reader_buttons.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"

namespace quorvel {

ReaderButton::ReaderButton(Options options, QString tooltip, std::function<void()> onPressed, QWidget* parent)
    : KitWidget(parent),
      _options(std::move(options)),
      _tooltip(std::move(tooltip)),
      _onPressed(std::move(onPressed)) {
  setToolTip(_tooltip);
  setCursor(_onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(sizeHint());
}

QSize ReaderButton::sizeHint() const {
  if (_options.label.isEmpty()) return {_options.size, _options.size};
  const QFontMetricsF metrics(type().sans(12, {.weight = 500}).font());
  return {int(std::ceil(10 + 13 + 6 + metrics.horizontalAdvance(_options.label) + 10)), _options.size};
}

void ReaderButton::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  update();
}

void ReaderButton::setOn(bool on) {
  if (_on == on) return;
  _on = on;
  update();
}

QAccessible::State ReaderButton::accessibleState() const {
  QAccessible::State state;
  if (_options.toggle || _options.look == Look::tool) {
    state.checkable = true;
    state.checked = _options.toggle ? _on : _selected;
  }
  state.disabled = !isActionable();
  return state;
}

void ReaderButton::doAccessibleAction(const QString& name) {
  Q_UNUSED(name);
  press();
}

void ReaderButton::press() {
  if (_onPressed) _onPressed();
}

void ReaderButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ReaderButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

void ReaderButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    press();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void ReaderButton::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = tokens();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isActionable()) painter.setOpacity(0.4);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = Qt::transparent;
  QColor ink = t.inkSecondary;
  QColor border = Qt::transparent;
  switch (_options.look) {
    case Look::tool:
      if (_selected) {
        fill = t.accent;
        ink = t.onAccent;
      } else if (isHovered() && isActionable()) {
        fill = t.rowHover;
      }
      break;
    case Look::square:
      if (isHovered() || _on) fill = t.rowHover;
      if (_options.toggle) border = _options.accent ? t.accent : t.borderStrong;
      if (_options.accent) {
        ink = t.accent;
      } else if (_options.toggle && isHovered()) {
        ink = t.accentHover;
      }
      break;
    case Look::bar:
      if (!_options.label.isEmpty()) {
        fill = (isHovered() || _on) ? t.fillStrong : t.fill;
        ink = t.ink;
      } else if (isHovered()) {
        fill = t.rowHover;
      }
      break;
  }
  painter.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(box, _options.radius, _options.radius);
  if (_options.dot) {
    const double d = _options.dotSize;
    const QRectF dot(QPointF(width() / 2.0 - d / 2, height() / 2.0 - d / 2), QSizeF(d, d));
    if (_options.ringed) {
      painter.setPen(QPen(t.surface, 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(dot.adjusted(-2, -2, 2, 2));
      painter.setPen(QPen(t.accent, 2));
      painter.drawEllipse(dot.adjusted(-4, -4, 4, 4));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(*_options.dot);
    painter.drawEllipse(dot);
  }
  if (_options.icon) {
    const double s = _options.label.isEmpty() ? _options.iconSize : 13;
    const QPixmap pixmap = iconPixmap(*_options.icon, s, ink, devicePixelRatioF());
    const double x = _options.label.isEmpty() ? width() / 2.0 - s / 2 : 10;
    painter.drawPixmap(QRectF(QPointF(x, height() / 2.0 - s / 2), QSizeF(s, s)), pixmap, pixmap.rect());
  }
  if (!_options.label.isEmpty()) {
    const QuorvelTextStyle style = type().sans(12, {.colour = ink, .weight = 500});
    painter.setFont(style.font());
    painter.setPen(ink);
    painter.drawText(QRectF(10 + 13 + 6, 0, width() - 29 - 10, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     _options.label);
  }
}

}  // namespace quorvel
