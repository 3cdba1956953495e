/*
 * Draws and drives one half of a two-part button, with a flag choosing between the action half and
 * the folder half. Everything shown is fixed at construction; painting fills a shared background
 * and then hands over to the half's own routine. The size hint and the paint routines add up the
 * same paddings and text widths, so a change to one must be made in the other. Mouse, keyboard and
 * assistive technology all end in tap(), which alone decides whether the callback may run.
 */
#include "desktop/pages/discover/discover_add_split_part.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/discover/discover_detail_style.h"
#include "desktop/widgets/d_button.h"
#include "widgets/display.h"

namespace quorvel {

DiscoverAddSplitPart::DiscoverAddSplitPart(bool main, QString text, QString tooltip, bool enabled, bool busy,
                                           qint64 cost, std::function<void()> onTap, QWidget* parent)
    : KitWidget(parent),
      _main(main),
      _text(std::move(text)),
      _enabled(enabled),
      _busy(busy),
      _cost(cost),
      _onTap(std::move(onTap)) {
  setFixedHeight(kDiscoverDetailParts.splitHeight);
  // A disabled half leaves the tab order, yet it stays a live widget, so its tooltip can still say
  // why it cannot be pressed.
  setFocusPolicy(_enabled ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setToolTip(plainToolTip(tooltip));
  setAccessibleName(main ? QStringLiteral("Add") : QStringLiteral("Choose a folder"));
  setAccessibleDescription(tooltip);
  if (busy)
    _spinner = new DSpinner(kDiscoverDetailParts.splitIcon, kDiscoverDetailParts.splitSpinnerStroke,
                            &QuorvelTokens::onAccent, {}, this);
  // The spinner is a child widget placed at a fixed spot; it exists only when the half was built
  // busy, so the pointer is null otherwise.
  if (_spinner) _spinner->move(kDiscoverDetailParts.splitSpinnerAt);
}

QSize DiscoverAddSplitPart::sizeHint() const {
  const QuorvelType ty = type();
  const DiscoverDetailPartsStyle& s = kDiscoverDetailParts;
  if (_main) {
    // The terms run left to right as paintMain lays them out: pad, icon, gap, label, gap, cost,
    // pad. Rounding up keeps a fractional text width from losing its last pixel.
    return {int(std::ceil(s.splitPad + s.splitIcon + s.splitIconGap +
                          textWidth(QStringLiteral("Add"), ty.sans(s.textSize, {.weight = s.mediumWeight})) +
                          s.splitCostGap +
                          textWidth(QString::number(_cost) + QStringLiteral(" CR"), ty.mono(s.monoSize)) +
                          s.splitPad)),
            s.splitHeight};
  }
  // The cap keeps a long folder name from widening the hint without limit; short names get just
  // the width they need.
  return {
      int(std::min(s.splitFolderMaxWidth, std::ceil(s.splitPad + textWidth(_text, ty.mono(s.monoSize)) +
                                                    s.splitIconGap + s.splitChevron + s.splitChevronPad))),
      s.splitHeight};
}

QAccessible::State DiscoverAddSplitPart::accessibleState() const {
  QAccessible::State state;
  state.disabled = !_enabled;
  return state;
}

void DiscoverAddSplitPart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const DiscoverDetailPartsStyle& s = kDiscoverDetailParts;
  // Opacity is set before anything is drawn, so box, icon and text fade together.
  if (_main && !_enabled) painter.setOpacity(s.splitDisabledOpacity);
  const QColor fill = _enabled && isHovered() ? t.accentHover : t.accent;
  // The two halves round opposite pairs of corners, so that side by side without spacing they look
  // like one button.
  const Radii radii = _main ? Radii{s.radius, 0, 0, s.radius} : Radii{0, s.radius, s.radius, 0};
  paintBox(painter, QRectF(rect()), radii, fill);
  if (focusShown()) {
    // The ring is inset by a pixel so that its stroke is not cut off at the widget's edge.
    paintBox(painter, QRectF(rect()).adjusted(1, 1, -1, -1), radii, Qt::transparent, t.focusRing, s.focusPen);
  }
  if (_main) {
    paintMain(painter);
  } else {
    paintFolder(painter);
  }
}

void DiscoverAddSplitPart::paintMain(QPainter& painter) {
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  const DiscoverDetailPartsStyle& s = kDiscoverDetailParts;
  // While busy the plus is left out for the spinner, but the label keeps its offset, so the text
  // does not shift.
  if (!_busy)
    paintIcon(painter, QRectF(s.splitPad, s.splitIconTop, s.splitIcon, s.splitIcon), icons::plus, s.splitIcon,
              t.onAccent);
  const auto label = ty.sans(s.textSize, {.colour = t.onAccent, .weight = s.mediumWeight});
  // The extra pixel gives the label room for rounding in the text measurement.
  const double labelWidth = textWidth(QStringLiteral("Add"), label) + 1;
  const double labelLeft = s.splitPad + s.splitIcon + s.splitIconGap;
  paintText(painter, QRectF(labelLeft, 0, labelWidth, height()), QStringLiteral("Add"), label,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  // The cost gets all the width left over, right padding included, so the label's extra pixel does
  // not cut into it.
  paintText(painter,
            QRectF(labelLeft + labelWidth + s.splitCostGap, 0,
                   width() - labelWidth - (labelLeft + s.splitCostGap), height()),
            QString::number(_cost) + QStringLiteral(" CR"),
            ty.mono(s.monoSize, {.colour = withAlpha(t.onAccent, s.splitCostAlpha)}),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

void DiscoverAddSplitPart::paintFolder(QPainter& painter) {
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  const DiscoverDetailPartsStyle& s = kDiscoverDetailParts;
  // A one-pixel rule on the left edge parts the two halves; the inset is taken off twice, at the
  // top and the bottom.
  painter.fillRect(QRectF(0, s.splitRuleInset, 1, height() - 2 * s.splitRuleInset),
                   withAlpha(t.onAccent, s.splitRuleAlpha));
  paintText(painter, QRectF(s.splitPad, 0, width() - s.splitFolderTextRight, height()), _text,
            ty.mono(s.monoSize, {.colour = withAlpha(t.onAccent, s.splitFolderAlpha)}),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  // The chevron is placed from the right edge, so it stays put whatever the length of the name.
  paintIcon(painter,
            QRectF(width() - (s.splitChevron + s.splitChevronPad), (height() - s.splitChevron) / 2,
                   s.splitChevron, s.splitChevron),
            icons::chevronDown, s.splitChevron, t.onAccent);
}

void DiscoverAddSplitPart::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the half does nothing, so a press can be cancelled by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void DiscoverAddSplitPart::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    tap();
    return;
  }
  // Other keys go to the base class, so that its own key handling still applies.
  KitWidget::keyPressEvent(event);
}

void DiscoverAddSplitPart::tap() {
  // This is the one check of the enabled flag that all three ways of pressing share, so callers
  // need not repeat it.
  if (_enabled) runAction(_onTap);
}

}  // namespace quorvel

#include "moc_discover_add_split_part.cpp"
