#include "desktop/chrome/chrome_status_chip.h"

#include <QPainter>

#include <cmath>

#include "design/paint.h"

namespace quorvel {

namespace {

struct StatusChipStyle {
  double height = 30;
  double padding = 11;
  double dot = 7;
  double gap = 7;
  double textSize = 10.5;
};
constexpr StatusChipStyle kStyle;

}  // namespace

ChromeStatusChip::ChromeStatusChip(QWidget* parent) : KitWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::NoFocus);
}

void ChromeStatusChip::setStatus(const ChromeStatus& status) {
  _status = status;
  setToolTip(status.detail);
  setAccessibleName(status.label);
  updateGeometry();
  update();
}

QColor ChromeStatusChip::dotColour() const {
  switch (_status.tone) {
    case ChromeStatusTone::saved:
      return tokens().success;
    case ChromeStatusTone::pending:
      return tokens().warning;
    case ChromeStatusTone::problem:
      return tokens().danger;
  }
  return tokens().success;
}

QSize ChromeStatusChip::sizeHint() const {
  const double width = kStyle.padding * 2 + kStyle.dot + kStyle.gap +
                       textWidth(_status.label.toUpper(), type().mono(kStyle.textSize));
  return {static_cast<int>(std::ceil(width)), static_cast<int>(kStyle.height)};
}

void ChromeStatusChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const QRectF box =
      QRectF(0, (height() - kStyle.height) / 2, width(), kStyle.height).adjusted(0.5, 0.5, -0.5, -0.5);
  paintBox(painter, box, box.height() / 2, t.chromeField, t.chromeStrong);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dotColour());
  painter.drawEllipse(QRectF(kStyle.padding, (height() - kStyle.dot) / 2, kStyle.dot, kStyle.dot));
  const double left = kStyle.padding + kStyle.dot + kStyle.gap;
  paintText(painter, QRectF(left, 0, width() - left - kStyle.padding + 1, height()), _status.label.toUpper(),
            type().mono(kStyle.textSize, {.colour = t.inkSecondary}),
            TextOptions{Qt::AlignVCenter | Qt::AlignLeft, 1, false});
}

}  // namespace quorvel
