/*
 * Sizes and paints a button whose appearance follows its look and options. The width reserved for
 * a label, the icon's left edge and the label's rectangle are worked out from the same metrics and
 * font, so what the constructor measures agrees with what is painted later. Label, hover,
 * selection and whether the button can act come from the base class; this code adds the on flag.
 * Painting reads all of them afresh each time, so a state change needs only a repaint.
 */
#include "desktop/pages/reader/reader_buttons.h"

#include <QAccessibleActionInterface>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"

namespace quorvel {

namespace {

// A labelled button: its padding, icon and the gap before the label. The
// rail's tabs are tighter, since two share a narrow rail.
struct LabelMetrics {
  double padding;
  double icon;
  double gap;
};
constexpr LabelMetrics kBarLabel{10, 13, 6};
constexpr LabelMetrics kTabLabel{8, 12, 5};

}  // namespace

// The base class is initialised before the members, so the label is read from options before
// options is moved into _options.
ReaderButton::ReaderButton(Options options, QString tooltip, std::function<void()> onPressed, QWidget* parent)
    : DButton(options.label, std::move(onPressed), parent), _options(std::move(options)) {
  // The reader's own looks: no focus ring, the size of the options.
  setFocusRingShape(0, 0, 0);
  setClickFocus(false);
  setTooltip(tooltip);
  setHeight(_options.size);
  setFixedSize(sizeHint());
}

// Rounds up, so a fraction of a pixel never cuts into the text: a bar label 40.2 wide gives 10 +
// 13 + 6 + 40.2 + 10 = 79.2, hence 80.
QSize ReaderButton::sizeHint() const {
  if (label().isEmpty()) return {_options.size, _options.size};
  const LabelMetrics m = _options.look == Look::tab ? kTabLabel : kBarLabel;
  const double text = QFontMetricsF(labelFont()).horizontalAdvance(label());
  return {int(std::ceil(m.padding + m.icon + m.gap + text + m.padding)), _options.size};
}

QFont ReaderButton::labelFont() const {
  return type().sans(_options.look == Look::tab ? 11 : 12, {.weight = 500}).font();
}

double ReaderButton::iconLeft() const {
  if (_options.look != Look::tab) return kBarLabel.padding;
  // Icon and label centred together.
  const double text = QFontMetricsF(labelFont()).horizontalAdvance(label());
  // A tab may be wider than its hint. At width 120 with text 40 wide, the group takes 12 + 5 + 40
  // = 57 and starts at 31.5; in a tight tab the padding of 8 is the least.
  return std::max(kTabLabel.padding, (width() - (kTabLabel.icon + kTabLabel.gap + text)) / 2);
}

QRectF ReaderButton::labelRect() const {
  if (label().isEmpty()) return {};
  const LabelMetrics m = _options.look == Look::tab ? kTabLabel : kBarLabel;
  const double left = iconLeft() + m.icon + m.gap;
  // Continuing that tab, the label starts at 31.5 + 12 + 5 = 48.5 and gets 120 - 8 - 48.5 = 63.5.
  // The floor at zero keeps a very narrow button from yielding a negative width.
  return {left, 0, std::max(0.0, width() - m.padding - left), double(height())};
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
    // A toggle reports its on flag even when it has the tool look; other tools report their
    // selection as checked.
    state.checked = _options.toggle ? _on : selected();
  }
  if (_options.look == Look::tab) state.selected = selected();
  state.disabled = !isActionable();
  return state;
}

void ReaderButton::press() { doAccessibleAction(QAccessibleActionInterface::pressAction()); }

void ReaderButton::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = tokens();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isActionable()) painter.setOpacity(0.4);
  // A tab leaves its raised shadow room inside the button.
  const QRectF box = _options.look == Look::tab ? QRectF(rect()).adjusted(1, 0.5, -1, -2)
                                                : QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The look settles these three colours first; the box, icon and label are drawn from them
  // afterwards. A look that leaves fill and border transparent shows no box.
  QColor fill = Qt::transparent;
  QColor ink = t.inkSecondary;
  QColor border = Qt::transparent;
  switch (_options.look) {
    case Look::tool:
      if (selected()) {
        fill = t.accent;
        ink = t.onAccent;
      } else if (isHovered() && isActionable()) {
        fill = t.rowHover;
      }
      break;
    case Look::square:
      if (isHovered() || _on) fill = t.rowHover;
      if (_options.toggle) border = _options.accent ? t.accent : t.borderStrong;
      // The accent option wins over hover, so such a button keeps the same ink under the pointer.
      if (_options.accent) {
        ink = t.accent;
      } else if (_options.toggle && isHovered()) {
        ink = t.accentHover;
      }
      break;
    case Look::bar:
      if (_options.barHeight > 0) {
        if (selected() || isHovered()) fill = t.rowHover;
      } else if (!label().isEmpty()) {
        fill = (isHovered() || _on) ? t.fillStrong : t.fill;
        ink = t.ink;
      } else if (isHovered()) {
        fill = t.rowHover;
      }
      break;
    case Look::tab:
      if (selected()) {
        // The shadow goes down before the box is filled, so the surface covers the part beneath
        // it.
        paintShadows(painter, box, Radii::all(_options.radius), t.shadows.raised);
        fill = t.surface;
        ink = t.ink;
      } else if (isHovered() && isActionable()) {
        fill = t.divider;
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
      // With a 16 dot, this ring covers radii 9 to 11 and the accent ring 11 to 13, so they touch
      // and together span 26, the default button size.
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
  if (_options.barHeight > 0) {
    const double h = _options.barHeight;
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected() ? t.accentHover : t.inkTertiary);
    painter.drawRoundedRect(QRectF(width() / 2.0 - 8, height() / 2.0 - h / 2, 16, h), h / 2, h / 2);
  }
  if (_options.icon) {
    const double s =
        label().isEmpty() ? _options.iconSize : (_options.look == Look::tab ? kTabLabel : kBarLabel).icon;
    // The pixmap is made for the screen's pixel ratio, so its own rect is the source while the
    // target stays s by s in widget units.
    const QPixmap pixmap = iconPixmap(*_options.icon, s, ink, devicePixelRatioF());
    const double x = label().isEmpty() ? width() / 2.0 - s / 2 : iconLeft();
    painter.drawPixmap(QRectF(QPointF(x, height() / 2.0 - s / 2), QSizeF(s, s)), pixmap, pixmap.rect());
  }
  if (!label().isEmpty()) {
    painter.setFont(labelFont());
    painter.setPen(ink);
    painter.drawText(labelRect(), Qt::AlignVCenter | Qt::AlignLeft, label());
  }
}

}  // namespace quorvel

#include "moc_reader_buttons.cpp"
