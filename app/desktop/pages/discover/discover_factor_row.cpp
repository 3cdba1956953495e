/*
 * Paints one score factor by hand: label, weight and points on a line, a bar for the points below,
 * and an optional wrapped detail text. The height is computed from the same style block and text
 * style that painting uses, so the two must change together.
 */
#include "desktop/pages/discover/discover_factor_row.h"

#include <QPainter>

#include <cmath>

#include "design/paint.h"
#include "desktop/pages/discover/discover_detail_style.h"

namespace quorvel {

DiscoverFactorRow::DiscoverFactorRow(const DiscoverFactor& factor, QWidget* parent)
    : KitWidget(parent), _factor(factor) {
  // Spoken form of what is painted, with the weight fixed to two decimals: 0.3 is read as "weight
  // 0.30".
  setAccessibleName(QStringLiteral("%1, weight %2, %3 points")
                        .arg(factor.label())
                        .arg(factor.weight(), 0, 'f', 2)
                        .arg(factor.points()));
}

QSize DiscoverFactorRow::sizeHint() const {
  return {kDiscoverDetailParts.factorHintWidth, heightForWidth(kDiscoverDetailParts.factorHintWidth)};
}

// Without a detail the height is 20 + 6 + 4 + 4 = 34 at any width. A detail adds its wrapped text
// height plus 4, so a narrower row can be taller. Rounding up avoids clipping the last line.
int DiscoverFactorRow::heightForWidth(int width) const {
  const DiscoverDetailPartsStyle& s = kDiscoverDetailParts;
  const double detail =
      _factor.detail().isEmpty()
          ? 0
          : measureText(_factor.detail(), detailStyle(), width).height() + s.factorDetailBottom;
  return int(std::ceil(s.factorLine + s.factorTrackGap + s.factorTrack + s.factorDetailGap + detail));
}

QuorvelTextStyle DiscoverFactorRow::detailStyle() const {
  return type().sans(kDiscoverDetailParts.smallSize, {.colour = tokens().inkTertiary});
}

void DiscoverFactorRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  const QString points = QString::number(_factor.points());
  const QString weight = QStringLiteral("w ") + QString::number(_factor.weight(), 'f', 2);
  const DiscoverDetailPartsStyle& s = kDiscoverDetailParts;
  const auto pointsStyle = ty.mono(s.monoSize, {.colour = t.ink, .weight = s.strongWeight});
  const auto weightStyle = ty.mono(s.monoSize);
  // Two pixels of slack keep rounding in the text measure from clipping the unwrapped numbers.
  const double pw = textWidth(points, pointsStyle) + s.factorTextSlack;
  const double ww = textWidth(weight, weightStyle) + s.factorTextSlack;
  // The columns are placed from the right edge: points, a gap of 10, weight, then the label. The
  // label ends 16 before the two number widths and the weight begins 10 before them, which leaves
  // 6 pixels between label and weight.
  paintText(painter, QRectF(0, 0, width() - pw - ww - s.factorLabelGap, s.factorLine), _factor.label(),
            ty.sans(s.textSize, {.weight = s.mediumWeight}),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  paintText(painter, QRectF(width() - pw - ww - s.factorWeightGap, 0, ww, s.factorLine), weight, weightStyle,
            {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
  paintText(painter, QRectF(width() - pw, 0, pw, s.factorLine), points, pointsStyle,
            {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
  const double trackTop = s.factorLine + s.factorTrackGap;
  const QRectF track(0, trackTop, width(), s.factorTrack);
  paintBox(painter, track, s.factorTrackRadius, t.fill);
  // Points are clamped to 0 to 100 for the bar only; the number is painted as sent. At width 300,
  // 25 points fill 75 pixels and 150 points fill the full track.
  const double share = std::clamp(double(_factor.points()), 0.0, 100.0) / 100.0;
  if (share > 0)
    paintBox(painter, QRectF(0, trackTop, width() * share, s.factorTrack), s.factorTrackRadius, t.accent);
  if (!_factor.detail().isEmpty()) {
    // Starts at 20 + 6 + 4 + 4 = 34, the same sum heightForWidth uses before it adds the detail.
    const double detailTop = trackTop + s.factorTrack + s.factorDetailGap;
    paintText(painter, QRectF(0, detailTop, width(), height() - detailTop), _factor.detail(), detailStyle());
  }
}

}  // namespace quorvel

#include "moc_discover_factor_row.cpp"
