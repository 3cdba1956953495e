/*
 * Draws and runs a push button and a check row whose enabled state is simply whether a handler is
 * set. Setting a handler recomputes the cursor and focus policy, and input reaches the handler
 * through run() or toggle(), which the accessibility actions share. The button repaints through
 * refresh(), which also fades a veil for hover and press. The check row reports the wanted value
 * but leaves storing it to its owner.
 */
#include "widgets/standard_controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"

namespace quorvel {

namespace {

constexpr double kPadding = 16;
constexpr double kIconSize = 18;
constexpr double kIconGap = 8;

}  // namespace

// The closing refresh() derives height, cursor and focus policy from the members, so it has to run
// after they are set.
StandardButton::StandardButton(const QString& label, Kind kind, std::function<void()> onPressed,
                               QWidget* parent)
    : KitWidget(parent), _label(label), _kind(kind), _onPressed(std::move(onPressed)) {
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setFocusRingShape(8, 3, 0.22);
  refresh();
}

void StandardButton::setLabel(const QString& label) {
  _label = label;
  refresh();
}

// An empty function disables the button, hence the refresh.
void StandardButton::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  refresh();
}

// A null colour keeps the kind's own colour for that part.
void StandardButton::setColours(ColourRef fill, ColourRef text, ColourRef border) {
  _fill = fill;
  _text = text;
  _border = border;
  update();
}

void StandardButton::setMinimumButtonHeight(double height) {
  _minHeight = height;
  refresh();
}

QAccessible::State StandardButton::accessibleState() const {
  QAccessible::State state;
  state.disabled = !isActionable();
  return state;
}

void StandardButton::setLeadingIcon(const Icon& icon) {
  _icon = icon;
  updateGeometry();
  update();
}

QSize StandardButton::sizeHint() const {
  const auto style = type().button();
  const double padding = _kind == Kind::text ? 12 : kPadding;
  const double icon = _icon.isNull() ? 0 : kIconSize + kIconGap;
  // With an icon and a label 50 wide, a filled button asks for 32 + 26 + 50 = 108. The height is
  // the larger of the minimum and the line height plus 16, so with the default 36 a line of 24
  // gives 40.
  return {int(std::ceil(2 * padding + icon + textWidth(_label, style))),
          int(std::ceil(std::max(_minHeight, style.lineHeight() + 16)))};
}

void StandardButton::refresh() {
  const bool enabled = isActionable();
  // Disarms a press in progress, so the release that follows does not count as a click.
  if (!enabled) _pressed = false;
  setFixedHeight(sizeHint().height());
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
  // The NoFocus policy does not take away focus the button already has.
  if (!enabled && hasFocus()) clearFocus();
  // Hover and press lay a veil of the text colour over the fill.
  const double veil = !enabled ? 0 : (_pressed ? 0.12 : (isHovered() ? 0.08 : 0));
  const auto& t = tokens();
  const QColor ink = _kind == Kind::filled ? t.onAccent : t.accent;
  // The veil keeps the ink colour even at zero alpha, so it fades in and out without passing
  // through another hue.
  animate(_overlay, withAlpha(ink, veil));
  update();
}

void StandardButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  const bool enabled = isActionable();
  QColor fill = _kind == Kind::filled ? t.accent : QColor(Qt::transparent);
  QColor text = _kind == Kind::filled ? t.onAccent : t.accent;
  QColor border = _kind == Kind::outlined ? t.borderStrong : QColor();
  if (!_fill.isNull()) fill = _fill.resolve(t);
  if (!_text.isNull()) text = _text.resolve(t);
  if (!_border.isNull()) border = _border.resolve(t);
  // Runs after the overrides: disabled text is faint even with a custom colour, while a custom
  // fill is kept.
  if (!enabled) {
    text = t.inkFaint;
    if (_kind == Kind::filled && _fill.isNull()) fill = t.fillStrong;
  }
  const QRectF box(rect());
  paintBox(painter, box, 8, fill, border);
  // Lies above the fill and below the label, so the text is not tinted.
  paintBox(painter, box, 8, _overlay.value());
  if (_icon.isNull()) {
    paintText(painter, box, _label, type().button().withColour(text),
              {.alignment = Qt::AlignCenter, .wrap = false});
  } else {
    // The icon and the label stand together in the middle.
    const auto style = type().button().withColour(text);
    // The label gets at most the room left by padding and icon. In a box 200 wide a label of 60
    // makes a group of 86, so the icon starts at 57 and the text at 83.
    const double label =
        std::min(textWidth(_label, style), box.width() - 2 * kPadding - kIconSize - kIconGap);
    const double left = box.left() + (box.width() - (kIconSize + kIconGap + label)) / 2;
    paintIcon(painter, QRectF(left, box.center().y() - kIconSize / 2, kIconSize, kIconSize), _icon, kIconSize,
              text);
    paintText(painter, QRectF(left + kIconSize + kIconGap, box.top(), label, box.height()), _label, style,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  }
}

void StandardButton::run() {
  if (!_onPressed) return;
  // The handler may replace itself through setOnPressed or delete the button; the copy keeps the
  // callable alive until it returns.
  const auto action = _onPressed;
  action();
}

// Any button's press is accepted, which keeps it from reaching the parent, but only the left one
// arms the click.
void StandardButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && isActionable()) {
    _pressed = true;
    refresh();
  }
}

void StandardButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const bool clicked = _pressed && rect().contains(event->position().toPoint());
  // The handler may delete this button, so no member is touched after run() unless the pointer
  // still holds.
  QPointer<StandardButton> self(this);
  _pressed = false;
  if (clicked) run();
  if (self) refresh();
}

void StandardButton::keyPressEvent(QKeyEvent* event) {
  if (isActionable() && isActivationKey(event)) {
    event->accept();
    // Nothing may use the button after this call, as the handler may have deleted it.
    run();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// --- StandardCheckRow ------------------------------------------------------------------------

namespace {
constexpr double kBox = 18;
constexpr double kTextLeft = kBox + 14;
}  // namespace

StandardCheckRow::StandardCheckRow(const QString& title, const QString& subtitle, bool value,
                                   std::function<void(bool)> onChanged, QWidget* parent)
    : KitWidget(parent), _title(title), _subtitle(subtitle), _value(value), _onChanged(std::move(onChanged)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setFocusRingShape(8, 3, 0.22);
  // Goes through the setter to derive the cursor and focus policy from the handler.
  setOnChanged(_onChanged);
}

// Does not call the handler, so an owner can set the value from inside it without a loop.
void StandardCheckRow::setValue(bool value) {
  _value = value;
  update();
}

void StandardCheckRow::setOnChanged(std::function<void(bool)> onChanged) {
  _onChanged = std::move(onChanged);
  setCursor(isActionable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(isActionable() ? Qt::StrongFocus : Qt::NoFocus);
  update();
}

QAccessible::State StandardCheckRow::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _value;
  state.disabled = !isActionable();
  return state;
}

int StandardCheckRow::heightForWidth(int width) const {
  const auto t = type();
  // The floor of 40 keeps very narrow widths from giving a zero or negative measure.
  const double textWidth = std::max(40.0, width - kTextLeft);
  const double h = measureText(_title, t.body(), textWidth).height() +
                   (_subtitle.isEmpty() ? 0 : 2 + measureText(_subtitle, t.small(), textWidth).height());
  // The text or the box, whichever is taller, plus 6 above and below. A title of 20 gives 32; with
  // a subtitle of 16 it is 20 + 2 + 16 + 12 = 50.
  return int(std::ceil(std::max(h, kBox) + 12));
}

QSize StandardCheckRow::sizeHint() const { return {360, heightForWidth(360)}; }

void StandardCheckRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto t = type();
  const auto& k = t.tokens();
  // Set before anything is drawn, so box, tick and text all fade together.
  if (!isActionable()) painter.setOpacity(0.45);
  const QRectF box(0, 6 + 1, kBox, kBox);
  paintBox(painter, box, 4, _value ? k.accent : k.surface, _value ? k.accent : k.borderHeavy, 1.5);
  if (_value) paintIcon(painter, box, icons::check, 12, k.onAccent);
  const double w = width() - kTextLeft;
  const QSizeF title = measureText(_title, t.body(), w);
  paintText(painter, QRectF(kTextLeft, 6, w, title.height()), _title, t.body());
  if (!_subtitle.isEmpty())
    paintText(painter, QRectF(kTextLeft, 6 + title.height() + 2, w, height()), _subtitle, t.small());
}

// Passes the opposite value on but does not store it: an unticked row calls the handler with true
// and stays unticked until setValue(true). The handler is copied because it may replace itself.
void StandardCheckRow::toggle() {
  if (!_onChanged) return;
  const auto action = _onChanged;
  action(!_value);
}

// Accepting the press makes the row receive the release, which is where it toggles.
void StandardCheckRow::mousePressEvent(QMouseEvent* event) { event->accept(); }

void StandardCheckRow::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // A release outside the row cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
}

void StandardCheckRow::keyPressEvent(QKeyEvent* event) {
  if (isActionable() && isActivationKey(event)) {
    event->accept();
    toggle();
    return;
  }
  KitWidget::keyPressEvent(event);
}

}  // namespace quorvel

#include "moc_standard_controls.cpp"
