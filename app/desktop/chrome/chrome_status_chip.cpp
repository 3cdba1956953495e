/*
 * Paints a rounded chip with a coloured dot and an upper-case label, both taken from the status
 * last given to setStatus. sizeHint and paintEvent work from the same style values and the same
 * upper-cased text, so a change to one needs the matching change in the other.
 */
#include "desktop/chrome/chrome_status_chip.h"

#include <QPainter>

#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"

namespace quorvel {

namespace {

struct StatusChipStyle {
  double height = 30;
  double padding = 11;
  double dot = 7;
  double gap = 7;
  double textSize = 10.5;
};
constexpr StatusChipStyle kStatusChipStyle;

}  // namespace

ChromeStatusChip::ChromeStatusChip(QWidget* parent) : KitWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::NoFocus);
}

void ChromeStatusChip::setStatus(const ChromeStatus& status) {
  _status = status;
  setToolTip(plainToolTip(status.detail));
  setAccessibleName(status.label);
  // The label decides the width, so a new status needs a new layout as well as a repaint.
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
  // Reached only for a value outside the named tones; it keeps every path returning a colour.
  return tokens().success;
}

QSize ChromeStatusChip::sizeHint() const {
  // Padding, dot and gap take 22 + 7 + 7 = 36, so a label 50.2 wide gives 86.2, rounded up to 87.
  const double width = kStatusChipStyle.padding * 2 + kStatusChipStyle.dot + kStatusChipStyle.gap +
                       textWidth(_status.label.toUpper(), type().mono(kStatusChipStyle.textSize));
  return {static_cast<int>(std::ceil(width)), static_cast<int>(kStatusChipStyle.height)};
}

void ChromeStatusChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // Half a pixel in on each side lets a one-pixel outline cover whole pixels. The height of 30
  // becomes 29, and a radius of 14.5 rounds the ends fully.
  const QRectF box = QRectF(0, (height() - kStatusChipStyle.height) / 2, width(), kStatusChipStyle.height)
                         .adjusted(0.5, 0.5, -0.5, -0.5);
  paintBox(painter, box, box.height() / 2, t.chromeField, t.chromeStrong);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dotColour());
  painter.drawEllipse(QRectF(kStatusChipStyle.padding, (height() - kStatusChipStyle.dot) / 2,
                             kStatusChipStyle.dot, kStatusChipStyle.dot));
  const double left = kStatusChipStyle.padding + kStatusChipStyle.dot + kStatusChipStyle.gap;
  paintText(painter, QRectF(left, 0, width() - left - kStatusChipStyle.padding + 1, height()),
            _status.label.toUpper(), type().mono(kStatusChipStyle.textSize, {.colour = t.inkSecondary}),
            TextOptions{Qt::AlignVCenter | Qt::AlignLeft, 1, false});
}

}  // namespace quorvel

#include "moc_chrome_status_chip.cpp"
