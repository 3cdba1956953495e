/*
 * Draws a ring of venue slices with a legend beside it and shows a tooltip for the slice under the
 * pointer. VenueMixDonut turns the buckets into slices and hands them to VenueRing, then reads
 * them back for its legend, so both show one list. The ring is painted into a pixmap that is
 * reused until the slices, their colours or the pixel ratio change. Hovering touches only the
 * tooltip and not that image.
 */
#include "desktop/pages/overview/venue_mix_donut.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/overview/chart_tooltip.h"

namespace quorvel {

namespace {

QuorvelTextStyle donutLegendStyle(const QuorvelType& type) { return type.sans(kVenueMixStyle.legendSize); }

QString donutLegendText(const VenueSlice& slice) {
  return slice.label + QStringLiteral(" · ") + QString::number(slice.percent) + u'%';
}

}  // namespace

void paintVenueRing(QPainter& painter, const QList<VenueSlice>& slices, const QList<QColor>& colours) {
  qint64 total = 0;
  for (const VenueSlice& slice : slices) total += slice.count;
  // Without any count there are no shares to draw, and the sweep below would divide by 0.
  if (total == 0) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QPointF centre(kDonutSize / 2, kDonutSize / 2);
  const QRectF outer(centre - QPointF(kDonutOuterRadius, kDonutOuterRadius),
                     QSizeF(2 * kDonutOuterRadius, 2 * kDonutOuterRadius));
  const QRectF inner(centre - QPointF(kDonutInnerRadius, kDonutInnerRadius),
                     QSizeF(2 * kDonutInnerRadius, 2 * kDonutInnerRadius));
  if (slices.size() == 1) {
    QPainterPath ring;
    // Under the odd-even rule the area inside both ellipses stays unfilled, which leaves the hole.
    // A single slice drawn this way has no seam at the top.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(outer);
    ring.addEllipse(inner);
    painter.fillPath(ring, colours.value(0));
    return;
  }
  // Qt's angles run counter-clockwise from three o'clock; the ring runs
  // clockwise from the top.
  double start = 90;
  for (int i = 0; i < slices.size(); ++i) {
    // Negative because clockwise is negative in Qt: 1 of 4 sweeps -90, from 90 at the top to 0 at
    // three o'clock, where the next slice starts.
    const double sweep = -double(slices[i].count) / double(total) * 360;
    QPainterPath path;
    path.arcMoveTo(outer, start);
    path.arcTo(outer, start, sweep);
    // arcTo first joins the outer arc's end to the inner one with a straight edge, then runs back
    // the other way. Closing the path adds the second edge.
    path.arcTo(inner, start + sweep, -sweep);
    path.closeSubpath();
    painter.fillPath(path, colours.value(i));
    start += sweep;
  }
}

VenueRing::VenueRing(QWidget* parent) : KitWidget(parent), _tooltip(new ChartTooltip(this)) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would show
  // nothing.
  setMouseTracking(true);
  setFixedSize(sizeHint());
}

void VenueRing::setSlices(const QList<VenueSlice>& slices) {
  _slices = slices;
  _hovered.reset();
  // Dropping the image is what makes new counts appear: paintEvent compares colours and pixel
  // ratio, and those can stay the same when only the counts change. The hovered index goes too, as
  // it belongs to the old slices.
  _ring = QPixmap();
  _tooltip->hide();
  update();
}

QList<QColor> VenueRing::colours() const {
  QList<QColor> out;
  for (const VenueSlice& slice : _slices) out << venueTypeColour(slice.type, tokens());
  return out;
}

void VenueRing::themeChanged() {
  // The tooltip is filled again for the new theme. The ring needs no reset, as paintEvent notices
  // changed colours itself.
  if (_tooltip->isVisible()) showTooltip();
  update();
}

void VenueRing::paintEvent(QPaintEvent*) {
  const QList<QColor> now = colours();
  const qreal ratio = devicePixelRatioF();
  if (_ring.isNull() || now != _ringColours || ratio != _ringRatio) {
    _ring = QPixmap(QSize(int(kDonutSize * ratio), int(kDonutSize * ratio)));
    // Set before painting, so that paintVenueRing works in logical units while the image has the
    // screen's full resolution.
    _ring.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, and the ring leaves its hole and corners unpainted.
    _ring.fill(Qt::transparent);
    QPainter ring(&_ring);
    paintVenueRing(ring, _slices, now);
    _ringColours = now;
    _ringRatio = ratio;
    ++_ringDraws;
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, _ring);
}

void VenueRing::mouseMoveEvent(QMouseEvent* event) {
  const QPointF position = event->position();
  // A move within one slice also goes on to hover, so the tooltip follows the pointer.
  const std::optional<int> index = venueSliceAt(_slices, position);
  // Moving where nothing was nor is hovered changes nothing.
  if (index || _hovered) hover(index, position);
}

void VenueRing::leaveEvent(QEvent* event) {
  _hovered.reset();
  _tooltip->hide();
  KitWidget::leaveEvent(event);
}

void VenueRing::hideEvent(QHideEvent* event) {
  // _hovered stays set here, so a set index does not imply a visible tooltip.
  _tooltip->hide();
  KitWidget::hideEvent(event);
}

void VenueRing::hover(std::optional<int> index, QPointF position) {
  _hovered = index;
  _hoverPosition = position;
  // Guards the at() in showTooltip, which needs a set index within the slices.
  if (_hovered && *_hovered < _slices.size()) {
    showTooltip();
  } else {
    _tooltip->hide();
  }
}

void VenueRing::showTooltip() {
  _tooltip->setLines({{venueSliceTooltip(_slices.at(*_hovered)),
                       [](const QuorvelType& t) { return t.sans(kVenueMixStyle.tooltipSize); }}});
  _tooltip->showAt(_hoverPosition + kVenueMixStyle.tooltipOffset);
}

VenueMixDonut::VenueMixDonut(const QList<VenueTypeBucket>& venueTypes, QWidget* parent)
    : KitWidget(parent), _ring(new VenueRing(this)) {
  _ring->move(0, int(kVenueMixStyle.bandTop));
  setVenueTypes(venueTypes);
}

void VenueMixDonut::setVenueTypes(const QList<VenueTypeBucket>& venueTypes) {
  // Compares identity, not content: an equal list built separately is taken as new. The copy kept
  // in _venueTypes shares its data with the caller's list, so a caller that changes its own
  // detaches from it and is no longer skipped. _built lets the first list through, since two empty
  // lists can count as shared.
  if (_built && venueTypes.isSharedWith(_venueTypes)) return;
  _built = true;
  _venueTypes = venueTypes;
  _ring->setSlices(venueSlices(_venueTypes));
  update();
}

QStringList VenueMixDonut::legendTexts() const {
  QStringList out;
  for (const VenueSlice& slice : _ring->slices()) out << donutLegendText(slice);
  return out;
}

QSize VenueMixDonut::sizeHint() const {
  return {int(kVenueMixStyle.legendLeft + kVenueMixStyle.legendHintWidth),
          int(kVenueMixStyle.bandTop + kDonutSize)};
}

void VenueMixDonut::resizeEvent(QResizeEvent* event) {
  _ring->move(0, int(kVenueMixStyle.bandTop));
  KitWidget::resizeEvent(event);
}

void VenueMixDonut::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QList<VenueSlice>& slices = _ring->slices();
  const QuorvelTextStyle style = donutLegendStyle(type());
  const double rowHeight = std::max(kVenueMixStyle.swatch, style.lineHeight());
  // One gap fewer than rows, three rows having two; the lower bound of 0 keeps an empty list from
  // counting -1 gaps.
  const double height =
      slices.size() * rowHeight + std::max<qsizetype>(0, slices.size() - 1) * kVenueMixStyle.legendRowGap;
  // Centres the legend on the ring's height. A legend taller than the ring starts above it by half
  // the excess.
  double y = kVenueMixStyle.bandTop + (kDonutSize - height) / 2;
  const double textLeft = kVenueMixStyle.legendLeft + kVenueMixStyle.swatch + kVenueMixStyle.swatchGap;
  for (const VenueSlice& slice : slices) {
    painter.fillRect(QRectF(kVenueMixStyle.legendLeft, y + (rowHeight - kVenueMixStyle.swatch) / 2,
                            kVenueMixStyle.swatch, kVenueMixStyle.swatch),
                     venueTypeColour(slice.type, tokens()));
    // In a widget narrower than the text's left edge the width is held at 0 instead of turning
    // negative.
    paintText(painter, QRectF(textLeft, y, std::max(0.0, width() - textLeft), rowHeight),
              donutLegendText(slice), style, {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    y += rowHeight + kVenueMixStyle.legendRowGap;
  }
}

}  // namespace quorvel

#include "moc_venue_mix_donut.cpp"
