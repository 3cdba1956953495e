/*
 * Draws a credit cost as a small rounded badge and words the same cost for assistive technology.
 * setCost stores the amount, and sizeHint and paintEvent both build their text through label, so
 * the measured and the drawn text agree.
 */
#include "desktop/widgets/cost_badge.h"

#include <QPainter>

#include <cmath>

#include "design/paint.h"

namespace quorvel {

// Zero and negative amounts both read as free, and the approximate mark is dropped for them: -40
// gives "FREE", while an approximate 1000 gives "~1,000 CR".
QString CostBadge::label(qint64 credits, bool approximate) {
  if (credits < 1) return QStringLiteral("FREE");
  return (approximate ? QStringLiteral("~") : QString()) + formatCredits(credits) + QStringLiteral(" CR");
}

QString CostBadge::spokenLabel(qint64 credits, bool approximate) {
  if (credits < 1) return QStringLiteral("free");
  return (approximate ? QStringLiteral("about ") : QString()) + formatCredits(credits) +
         QStringLiteral(" credits");
}

CostBadge::CostBadge(qint64 credits, bool approximate, QWidget* parent)
    : KitWidget(parent), _credits(credits), _approximate(approximate) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CostBadge::setCost(qint64 credits, bool approximate) {
  _credits = credits;
  _approximate = approximate;
  // The new text may need another width, so the layout is asked again; the repaint covers a change
  // that leaves the size alone.
  updateGeometry();
  update();
}

QSize CostBadge::sizeHint() const {
  const auto style = type().mono(11, {.height = 1.3});
  // The 6 and 2 pixel margins must match those in paintEvent. Rounding up keeps the text from
  // being cut: 40.2 wide becomes 52.2, then 53.
  return {int(std::ceil(6 + textWidth(label(_credits, _approximate), style) + 6)),
          int(std::ceil(2 + style.lineHeight() + 2))};
}

void CostBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  const bool free = isFree();
  paintBox(painter, QRectF(rect()), 4, free ? t.successTint : t.fill, free ? t.successBorder : t.border);
  paintText(painter, QRectF(rect()).adjusted(6, 2, -6, -2), label(_credits, _approximate),
            type().mono(11, {.colour = free ? t.success : t.ink, .height = 1.3}),
            {.alignment = Qt::AlignCenter, .wrap = false});
}

}  // namespace quorvel

#include "moc_cost_badge.cpp"
