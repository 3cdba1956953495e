/*
 * Paints a tag as a small coloured chip with an optional count, trailing widget and remove cross,
 * and chooses its colour from a name or a hash of text. The setters store a value and call
 * refresh(), which brings cursor, focus policy, trailing position and size up to date with the
 * callbacks now set. Those callbacks decide what the chip is: without a tap or remove action it is
 * plain text that takes no focus. Mouse, keyboard and assistive technology all end in the same two
 * callbacks.
 */
#include "desktop/widgets/tag_chip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdint>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"

namespace quorvel {

namespace {

// Indexed by the number of a TagColour, as is kTints, so the two must keep the same order and
// length.
constexpr const char* kNames[] = {"blue", "green", "purple", "orange", "pink", "teal", "red", "yellow"};

struct TintRow {
  QRgb light[4];
  QRgb dark[4];
};
constexpr TintRow kTints[] = {
    {{0xE7F0FD, 0xC6DDFA, 0x1D4F8F, 0x3D69A1}, {0x1A2331, 0x1C395B, 0x98C6FF, 0x91BAEE}},
    {{0xE6F6EC, 0xC4E9D2, 0x1C5F35, 0x38744F}, {0x13251B, 0x013F24, 0x9BD3A9, 0x92C6A3}},
    {{0xEEEAFB, 0xD9D0F5, 0x4A3494, 0x6B58A9}, {0x272134, 0x413360, 0xC3B8FF, 0xB8AAF5}},
    {{0xF6F0EB, 0xF7D7BB, 0x853F0F, 0x96582C}, {0x2D1D0E, 0x4F2A00, 0xF3AE89, 0xE2A782}},
    {{0xFBEAF1, 0xF4CEDE, 0x8A2853, 0x9E4B6F}, {0x2E1C24, 0x53273D, 0xFFA1C2, 0xE89AB9}},
    {{0xE2F4F2, 0xC0E6E1, 0x125E57, 0x2F736D}, {0x102725, 0x003F3A, 0x96CFC8, 0x8CC4BE}},
    {{0xFBEAEA, 0xF3CFCF, 0x962126, 0xA84549}, {0x301E1E, 0x552B2D, 0xFF9E98, 0xF59998}},
    {{0xFAF3DC, 0xEFE2B4, 0x664F0E, 0x7B662B}, {0x271E01, 0x3F2E00, 0xD5BF8D, 0xC8B583}},
};

// The tables hold no alpha, so full opacity is added here.
QColor opaque(QRgb rgb) { return QColor::fromRgb(rgb | 0xFF000000u); }

QuorvelTextStyle chipStyle(const QuorvelType& type, const QColor& colour, int weight = 500) {
  return type.sans(11, {.colour = colour, .height = 1.3, .weight = weight});
}

}  // namespace

QString tagColourName(TagColour colour) { return QString::fromLatin1(kNames[int(colour)]); }
QString toString(TagColour colour) { return QStringLiteral("TagColour.") + tagColourName(colour); }

TagTint TagTint::of(const QuorvelTokens& tokens, TagColour colour) {
  const auto& row = tokens.isDark() ? kTints[int(colour)].dark : kTints[int(colour)].light;
  return {opaque(row[0]), opaque(row[1]), opaque(row[2]), opaque(row[3])};
}

// While the sum fits 32 bits this is h × 31 + u. For "ab": 97, then 3104 − 97 + 98 = 3105, and
// 3105 mod 6 = 3, orange. An empty seed gives 0, blue. Any change here recolours tags that have no
// colour of their own.
TagColour tagColourFor(const QString& seed) {
  // h = S(h × 32) − h + u, where S keeps the low 32 bits as a signed number
  // and the rest of the sum is exact.
  std::int64_t h = 0;
  for (const QChar unit : seed) {
    const auto low = std::int32_t(std::uint32_t(std::uint64_t(h) * 32u));
    h = std::int64_t(low) - h + unit.unicode();
  }
  // Adding 1 before negating avoids overflow at the lowest 64-bit value: −7 becomes 6, then 7.
  const std::uint64_t magnitude = h < 0 ? std::uint64_t(-(h + 1)) + 1 : std::uint64_t(h);
  // Only the first six colours are drawn by hash; red and yellow have to be named.
  return TagColour(int(magnitude % 6));
}

// Names match exactly, case included. An unknown name is hashed itself, so tags sharing it share a
// colour whatever their labels; an absent or empty name falls back to the label.
TagColour asTagColour(const std::optional<QString>& colourName, const QString& label) {
  if (colourName) {
    for (int i = 0; i < 8; ++i)
      if (*colourName == QLatin1String(kNames[i])) return TagColour(i);
  }
  return tagColourFor(colourName && !colourName->isEmpty() ? *colourName : label);
}

DTagChip::DTagChip(const QString& label, const std::optional<QString>& colour, QWidget* parent)
    : KitWidget(parent), _label(label), _colour(colour) {
  // Without tracking, moves arrive only while a button is down and the cross could not light up
  // under the pointer.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  refresh();
}

void DTagChip::setSelected(std::optional<bool> selected) {
  _selected = selected;
  refresh();
}
void DTagChip::setCount(std::optional<int> count) {
  _count = count;
  refresh();
}
void DTagChip::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  refresh();
}
void DTagChip::setOnRemove(std::function<void()> onRemove, const QString& removeLabel) {
  _onRemove = std::move(onRemove);
  _removeLabel = removeLabel;
  refresh();
}
void DTagChip::setTooltip(const QString& tooltip) { setToolTip(plainToolTip(tooltip)); }
// The chip takes ownership and deletes the widget it held before, so the one passed in must not be
// the current one; null just removes it. Mouse events pass through it to the chip, and show() is
// needed because a child added to a visible parent starts hidden.
void DTagChip::setTrailing(QWidget* trailing) {
  delete _trailing;
  _trailing = trailing;
  if (_trailing) {
    _trailing->setParent(this);
    _trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    _trailing->show();
  }
  refresh();
}

double DTagChip::padV() const { return isPill() ? tokens().density.chipPadding() : 3; }

// Adds the gaps and parts to the right of the label. paintEvent() calls it with 0 to learn what
// they take from the label, so a new part must be counted here and drawn there. A remove cross
// alone adds 4 + 11 = 15.
double DTagChip::contentWidth(double labelWidth) const {
  const auto t = type();
  double w = labelWidth;
  if (_count) w += (isPill() ? 7 : 4) + textWidth(QString::number(*_count), chipStyle(t, QColor(), 400));
  if (_trailing) w += 5 + _trailing->sizeHint().width();
  if (_onRemove) w += 4 + 11;
  return w;
}

QSize DTagChip::sizeHint() const {
  const auto style = chipStyle(type(), QColor());
  const double w = 2 * padH() + contentWidth(textWidth(_label, style));
  return {int(std::ceil(w)), int(std::ceil(2 * padV() + style.lineHeight()))};
}

// Empty without a remove action, so the hover and click tests that use it fail and the whole chip
// belongs to the tap. At a height of 21 the cross starts at (21 − 11) / 2 = 5.
QRectF DTagChip::removeRect() const {
  if (!_onRemove) return {};
  return {width() - padH() - 11, (height() - 11) / 2.0, 11, 11};
}

QAccessible::Role DTagChip::accessibleRole() const {
  return _onTap ? QAccessible::Button : QAccessible::StaticText;
}

QAccessible::State DTagChip::accessibleState() const {
  QAccessible::State state;
  // Selection is reported only for a chip that can be tapped.
  state.selected = _onTap && _selected.value_or(false);
  return state;
}

void DTagChip::keyPressEvent(QKeyEvent* event) {
  const bool removeKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
  // Enter or Space removes the chip only when there is no tap action to claim them.
  if (_onRemove && (removeKey || (!_onTap && isActivationKey(event)))) {
    event->accept();
    // The callback is copied because it may replace _onRemove or destroy the chip while it runs;
    // no member is touched after the call. The other callers below do the same.
    const auto action = _onRemove;
    action();
    return;
  }
  if (_onTap && isActivationKey(event)) {
    event->accept();
    const auto action = _onTap;
    action();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void DTagChip::doAccessibleAction(const QString& name) {
  if (name != QAccessibleActionInterface::pressAction() || !_onTap) return;
  const auto action = _onTap;
  action();
}

// The cross is painted, not a widget, so it is offered to assistive technology as item 0 with the
// remove label; other indexes yield an empty item.
AccessibleItem DTagChip::accessibleItem(int index) const {
  if (index != 0 || !_onRemove) return {};
  return {_removeLabel, QAccessible::Button, {}, removeRect().toAlignedRect()};
}

void DTagChip::activateAccessibleItem(int index) {
  if (index != 0 || !_onRemove) return;
  const auto action = _onRemove;
  action();
}

void DTagChip::refresh() {
  setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A chip that does something is a Tab stop: Enter or Space taps it,
  // Delete or Backspace removes it.
  const bool operable = _onTap || _onRemove;
  setFocusPolicy(operable ? Qt::TabFocus : Qt::NoFocus);
  // A chip that has just lost its last action must not keep the focus: it goes to the next stop,
  // or is dropped if there is none.
  if (!operable && hasFocus() && !focusNextChild()) clearFocus();
  setFocusRingShape(radius(), 2, 0.22);
  // A changed remove action moves the trailing widget's right edge even if the chip's size stays
  // the same and Qt sends no resize event. Null marks this call as such.
  if (_trailing) resizeEvent(nullptr);
  updateGeometry();
  update();
}

void DTagChip::resizeEvent(QResizeEvent* event) {
  if (event) KitWidget::resizeEvent(event);
  if (!_trailing) return;
  const QSize s = _trailing->sizeHint();
  const double right = width() - padH() - (_onRemove ? 4 + 11 : 0);
  _trailing->setGeometry(int(right - s.width()), (height() - s.height()) / 2, s.width(), s.height());
}

void DTagChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto t = type();
  const TagTint tint = TagTint::of(t.tokens(), colour());
  const QRectF box(rect());
  paintBox(painter, box, radius(), tint.background, withAlpha(tint.text, 0.1));
  if (_selected.value_or(false)) {
    painter.setPen(QPen(tint.text, 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1 so that the 2 wide pen stays inside the chip.
    painter.drawPath(roundedPath(box.adjusted(1, 1, -1, -1), radius()));
  }
  const auto style = chipStyle(t, tint.text);
  // When the chip is narrower than its hint, the label alone gives way, down to 0, and the count
  // moves left with it.
  const double labelWidth = std::clamp(width() - 2 * padH() - contentWidth(0), 0.0, textWidth(_label, style));
  double x = padH();
  paintText(painter, QRectF(x, 0, labelWidth + 1, height()), _label, style,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  x += labelWidth;
  if (_count) {
    x += isPill() ? 7 : 4;
    const auto countStyle = chipStyle(t, tint.count, 400);
    const QString text = QString::number(*_count);
    paintText(painter, QRectF(x, 0, textWidth(text, countStyle) + 1, height()), text, countStyle,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  }
  if (_onRemove) {
    painter.setOpacity(_removeHovered ? 1.0 : 0.6);
    paintIcon(painter, removeRect(), icons::x, 11, tint.text);
  }
}

void DTagChip::mouseMoveEvent(QMouseEvent* event) {
  const bool over = removeRect().contains(event->position());
  // Repaints only when the pointer crosses the edge of the cross, not on each move.
  if (over != _removeHovered) {
    _removeHovered = over;
    update();
  }
  setCursor(over || _onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DTagChip::leaveEvent(QEvent* event) {
  _removeHovered = false;
  KitWidget::leaveEvent(event);
}

// Accepting the press makes the release come to this chip instead of a parent widget.
void DTagChip::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DTagChip::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Releasing outside the chip cancels the click, and other buttons do nothing.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  const auto action = removeRect().contains(event->position()) ? _onRemove : _onTap;
  if (action) action();
}

}  // namespace quorvel

#include "moc_tag_chip.cpp"
