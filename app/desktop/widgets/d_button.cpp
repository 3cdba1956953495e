/*
 * Implements the clickable controls of the desktop pages: push button, icon button, text link and
 * dashed button. Setters store a value and then refresh, lay out or repaint, so what is drawn
 * follows from the stored fields. Mouse, keyboard and accessibility input all end in runAction,
 * and it comes last because the action may delete the control. DButton keeps its size hints, the
 * place of its trailing widget and its painting in step through contentWidth, so a change to the
 * row of parts belongs there as well as in the painting.
 */
#include "desktop/widgets/d_button.h"

#include <QAccessibleActionInterface>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"
#include "widgets/display.h"

namespace quorvel {

QString toString(DButtonVariant variant) {
  // Indexed by the enum's value, so the names must stay in the order in which DButtonVariant
  // declares them.
  static const char* names[] = {"primary", "secondary",   "ghost",          "subtle",
                                "danger",  "dangerGhost", "dangerSecondary"};
  return QStringLiteral("DButtonVariant.") + QLatin1String(names[int(variant)]);
}

namespace {

constexpr double kButtonGap = 7;

}  // namespace

// --- DButton -------------------------------------------------------------------------

struct DButton::Look {
  // look() fills these by position, so the order of the members here is part of its meaning.
  QColor rest, hover, pressed, foreground, foregroundHover;
  QColor border;       // invalid: none
  QColor borderHover;  // invalid: the same as `border`
};

DButton::DButton(const QString& label, Action onPressed, QWidget* parent)
    : KitWidget(parent), _label(label), _onPressed(std::move(onPressed)) {
  setFocusRingShape(8, 3, 0.22);
  refresh();
}

DButton::~DButton() = default;

void DButton::setLabel(const QString& label) {
  _label = label;
  refresh();
}
void DButton::setOnPressed(Action action) {
  _onPressed = std::move(action);
  refresh();
}
void DButton::setIcon(const Icon& icon) {
  _icon = icon;
  refresh();
}
void DButton::setTrailingIcon(const Icon& icon) {
  _trailingIcon = icon;
  refresh();
}
void DButton::setTrailing(QWidget* trailing) {
  // The button owns its trailing widget, so the one being replaced dies here and pointers to it
  // held elsewhere become invalid.
  delete _trailing;
  _trailing = trailing;
  if (_trailing) {
    _trailing->setParent(this);
    // Clicks on the trailing widget fall through to the button, which would otherwise have a dead
    // area there.
    _trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a parent that is already visible stays hidden until it is shown.
    _trailing->show();
  }
  refresh();
}
void DButton::setVariant(DButtonVariant variant) {
  _variant = variant;
  refresh();
}
void DButton::setHeight(double height) {
  _height = height;
  refresh();
}
void DButton::setFontSize(std::optional<double> size) {
  _fontSize = size;
  refresh();
}
void DButton::setIconSize(double size) {
  _iconSize = size;
  refresh();
}
void DButton::setTrailingIconSize(std::optional<double> size) {
  _trailingIconSize = size;
  refresh();
}
void DButton::setHorizontalInset(std::optional<double> inset) {
  _horizontalInset = inset;
  refresh();
}
void DButton::setExpand(bool expand) {
  _expand = expand;
  refresh();
}
void DButton::setForeground(ColourRef colour) {
  _foreground = colour;
  refresh();
}
void DButton::setTooltip(const QString& tooltip) {
  _tooltip = tooltip;
  refresh();
}
void DButton::setBusy(bool busy) {
  _busy = busy;
  refresh();
}
void DButton::setSelected(bool selected) {
  _selected = selected;
  refresh();
}
void DButton::setClickFocus(bool takesFocus) {
  _clickFocus = takesFocus;
  refresh();
}

double DButton::opacity() const {
  // Busy is asked first, so a busy button is drawn at 0.7 even when it has no action or is
  // disabled.
  if (_busy) return 0.7;
  return _onPressed && isEnabled() ? 1.0 : 0.45;
}

// A button disabled (or whose parent was) looks and answers as one without
// an action, not as an inert copy of the enabled one.
void DButton::changeEvent(QEvent* event) {
  KitWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) refresh();
}

// The limits are inclusive: heights of 28, 32 and 36 give insets of 11, 13 and 15.
double DButton::insetFor(double height) {
  if (height <= 28) return 11;
  if (height <= 32) return 13;
  return 15;
}
double DButton::spinnerSizeFor(double height) {
  if (height <= 28) return 13;
  if (height <= 32) return 14;
  return 15;
}
double DButton::fontSizeFor(double height) { return height >= 36 ? 13 : 12; }

double DButton::inset() const { return _horizontalInset.value_or(insetFor(_height)); }
double DButton::fontSize() const { return _fontSize.value_or(fontSizeFor(_height)); }
double DButton::trailingIconSize() const { return _trailingIconSize.value_or(_iconSize - 1); }

DButton::Look DButton::look() const {
  const auto& t = tokens();
  const QColor clear(Qt::transparent);
  // A selected button takes the primary look whatever its own variant is; the variant stays stored
  // and returns when the selection ends.
  switch (_selected ? DButtonVariant::primary : _variant) {
    case DButtonVariant::primary:
      return {t.accent, t.accentHover, t.accentHover, t.onAccent, t.onAccent, {}, {}};
    case DButtonVariant::secondary:
      return {t.surface, t.fill, t.fillStrong, t.ink, t.ink, t.borderHeavy, {}};
    case DButtonVariant::ghost:
      return {clear, t.fill, t.fillStrong, t.inkSecondary, t.accentHover, {}, {}};
    case DButtonVariant::subtle:
      return {t.fill, t.fillStrong, t.fillStrong, t.accent, t.accent, {}, {}};
    case DButtonVariant::danger:
      return {t.danger, t.dangerHover, t.dangerHover, t.onAccent, t.onAccent, {}, {}};
    case DButtonVariant::dangerGhost:
      return {clear, t.dangerTint, t.dangerTint, t.danger, t.danger, {}, {}};
    case DButtonVariant::dangerSecondary:
      return {t.surface, t.dangerTint, t.dangerTint, t.danger, t.danger, t.borderHeavy, t.dangerBorder};
  }
  return {};
}

// Adds up the parts from left to right, with a gap only between parts that are there. While busy,
// the spinner takes the place of the leading icon and the trailing icon is left out. At height 32
// a 14 wide icon, a 50 wide label and a 13 wide trailing icon give 14 + 7 + 50 + 7 + 13 = 91. The
// label's width is passed in so that callers can measure with a full, shortened or empty label.
double DButton::contentWidth(double labelWidth) const {
  double width = 0;
  const double lead = _busy ? spinnerSizeFor(_height) : (_icon.isNull() ? 0 : _iconSize);
  width += lead;
  if (!_label.isEmpty()) width += (lead > 0 ? kButtonGap : 0) + labelWidth;
  if (_trailing) width += (width > 0 ? kButtonGap : 0) + trailingSize().width();
  if (!_trailingIcon.isNull() && !_busy) width += (width > 0 ? kButtonGap : 0) + trailingIconSize();
  return width;
}

QSize DButton::sizeHint() const {
  const double labelWidth =
      _label.isEmpty() ? 0 : textWidth(_label, type().button().withSize(fontSize()).withWeight(500));
  return {int(std::ceil(2 * inset() + contentWidth(labelWidth))), int(std::ceil(_height))};
}

// A layout may squeeze the label down to an ellipsis, but the icons, the trailing widget and the
// insets keep their room.
QSize DButton::minimumSizeHint() const {
  const double ellipsis =
      _label.isEmpty() ? 0 : textWidth(QStringLiteral("…"), type().button().withSize(fontSize()));
  return {int(std::ceil(2 * inset() + contentWidth(ellipsis))), int(std::ceil(_height))};
}

QAccessible::State DButton::accessibleState() const {
  QAccessible::State state;
  state.disabled = !isActionable();
  state.pressed = _pressed;
  return state;
}

// Brings everything derived from the fields up to date: colours, size rules, cursor, focus,
// tooltip, spinner and trailing widget. The setters, hover and focus changes, enabling and theme
// changes all come through here, so it must be cheap to repeat and give the same result when
// nothing changed.
void DButton::refresh() {
  const bool enabled = isActionable();
  // A press does not survive losing the action, becoming busy or being disabled; otherwise the
  // release could still count as a click once the button is usable again.
  if (!enabled) _pressed = false;
  const Look l = look();
  const QColor fill = enabled && _pressed ? l.pressed : (enabled && isHovered() ? l.hover : l.rest);
  QColor border = l.border;
  if (l.borderHover.isValid() && enabled && (isHovered() || _pressed)) border = l.borderHover;
  animate(_fill, fill);
  // An invalid colour means no border, but the tween needs a real colour to run to, so it fades to
  // transparent.
  animate(_border, border.isValid() ? border : QColor(Qt::transparent));

  setFixedHeight(int(std::ceil(_height)));
  setSizePolicy(_expand ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A button busy with its own action keeps the keyboard where it was, so
  // that the focus is not dropped to nothing while the action runs; one
  // that lost its action or was disabled hands it to the next stop.
  const bool keepsFocus = enabled || (_busy && _onPressed && isEnabled());
  setFocusPolicy(!keepsFocus ? Qt::NoFocus : (_clickFocus ? Qt::StrongFocus : Qt::TabFocus));
  // Focus moves on before it is given up: it is cleared only when no other widget can take it.
  if (!keepsFocus && hasFocus() && !focusNextChild()) clearFocus();
  setToolTip(plainToolTip(_tooltip));
  // Subscribes once per busy spell, however often refresh runs meanwhile. Each tick repaints the
  // spinner, and dropping the subscription stops the ticks.
  if (_busy && !_spin) {
    _spin = FrameClock::instance().subscribe(this, [this] { update(); });
  } else if (!_busy) {
    _spin.reset();
  }
  if (_trailing) {
    // The painter's opacity in paintEvent does not reach child widgets, so the trailing widget is
    // dimmed by an effect of its own. The effect is reused while dimmed and removed at full
    // opacity.
    if (opacity() < 1) {
      auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_trailing->graphicsEffect());
      if (!effect) {
        effect = new QGraphicsOpacityEffect(_trailing);
        _trailing->setGraphicsEffect(effect);
      }
      effect->setOpacity(opacity());
    } else {
      _trailing->setGraphicsEffect(nullptr);
    }
  }
  layoutTrailing();
  updateGeometry();
  update();
}

// Prefers the widget's size hint, raised to its minimum size; a plain widget without a valid hint
// keeps the size it has now.
QSize DButton::trailingSize() const {
  if (!_trailing) return {};
  const QSize hint = _trailing->sizeHint();
  return hint.isValid() ? hint.expandedTo(_trailing->minimumSize()) : _trailing->size();
}

void DButton::layoutTrailing() {
  if (!_trailing) return;
  const QSize hint = trailingSize();
  // The hint without its insets is the width of the full content, label unshortened.
  const double natural = sizeHint().width() - 2 * inset();
  const double available = width() - 2 * inset();
  // First the right edge of the centred content, then back over the trailing icon and the widget
  // itself. With inset 13, width 200 and content 100, the room is 174 and the edge is 13 + 37 +
  // 100 = 150; a 13 wide trailing icon and its gap move it to 130, so a 40 wide widget starts at
  // 90. Content wider than the room ends at the right inset.
  double x = inset() + std::max(0.0, (available - natural) / 2) + std::min(natural, available);
  if (!_trailingIcon.isNull() && !_busy) x -= kButtonGap + trailingIconSize();
  x -= hint.width();
  _trailing->setGeometry(int(std::round(x)), int(std::round((height() - hint.height()) / 2.0)), hint.width(),
                         hint.height());
}

void DButton::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  layoutTrailing();
}

void DButton::interactionChanged() { refresh(); }
void DButton::themeChanged() {
  refresh();
  // A new theme is no interaction: its colours apply at once, or a button
  // would fade from the old theme's fill while its label has changed already.
  _fill.jumpTo(_fill.target());
  _border.jumpTo(_border.target());
}

void DButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity());
  const QRectF box(rect());
  paintBox(painter, box, 8, _fill.value(), _border.value());

  const Look l = look();
  const QColor fg = _foreground.isNull() ? (isActionable() && isHovered() ? l.foregroundHover : l.foreground)
                                         : _foreground.resolve(tokens());
  const auto labelStyle = type().button().withSize(fontSize()).withWeight(500).withColour(fg);
  const double naturalLabel = _label.isEmpty() ? 0 : textWidth(_label, labelStyle);
  const double available = std::max(0.0, width() - 2 * inset());
  // Measured with an empty label width, this is the room taken by all the other parts and the
  // gaps. The label gets what remains, up to its natural width: with 74 available, a 14 wide icon
  // and its gap take 21, so an 80 wide label is cut to 53.
  const double fixed = contentWidth(0);
  const double labelWidth = std::clamp(available - fixed, 0.0, naturalLabel);
  const double content = contentWidth(labelWidth);
  double x = inset() + std::max(0.0, (available - content) / 2);
  const double midY = box.height() / 2;

  if (_busy) {
    const double s = spinnerSizeFor(_height);
    // The spinner's angle comes from the shared frame clock and not from a counter here, so extra
    // repaints do not speed it up.
    paintSpinner(painter, QRectF(x, midY - s / 2, s, s), 2, fg, Qt::transparent,
                 FrameClock::instance().now());
    x += s;
  } else if (!_icon.isNull()) {
    paintIcon(painter, QRectF(x, midY - _iconSize / 2, _iconSize, _iconSize), _icon, _iconSize, fg);
    x += _iconSize;
  }
  if (!_label.isEmpty()) {
    // Having moved past the start means that a spinner or icon was drawn, and only then is a gap
    // due before the label.
    if (x > inset() + std::max(0.0, (available - content) / 2)) x += kButtonGap;
    paintText(painter, QRectF(x, 0, labelWidth + 1, box.height()), _label, labelStyle,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    x += labelWidth;
  }
  // The trailing widget paints itself as a child; here its room is only stepped over to reach the
  // trailing icon.
  if (_trailing) x += kButtonGap + _trailing->width();
  if (!_trailingIcon.isNull() && !_busy) {
    x += kButtonGap;
    const double s = trailingIconSize();
    paintIcon(painter, QRectF(x, midY - s / 2, s, s), _trailingIcon, s, fg);
  }
}

void DButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isActionable()) {
    _pressed = true;
    refresh();
  }
  // Accepted even when the button cannot act, so that a press on a disabled look does not fall
  // through to the parent below.
  event->accept();
}

void DButton::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs a left press that began on this button and a release inside it; dragging off
  // before letting go cancels it.
  const bool clicked =
      _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // The pressed state is cleared and redrawn before the action runs, because afterwards the button
  // may no longer exist.
  _pressed = false;
  refresh();
  event->accept();
  if (clicked && isActionable()) runAction(_onPressed);
}

void DButton::keyPressEvent(QKeyEvent* event) {
  if (isActionable() && isActivationKey(event)) {
    // Accepted before the action runs, and nothing of the button is touched after it. The key acts
    // at once, without passing through the pressed look.
    event->accept();
    runAction(_onPressed);
    return;
  }
  KitWidget::keyPressEvent(event);
}

void DButton::doAccessibleAction(const QString& name) {
  // Checked again here, since a request from assistive technology can arrive after the button has
  // become busy or lost its action.
  if (name == QAccessibleActionInterface::pressAction() && isActionable()) runAction(_onPressed);
}

// --- DIconButton ----------------------------------------------------------------------

DIconButton::DIconButton(const Icon& icon, const QString& tooltip, Action onPressed, QWidget* parent)
    : KitWidget(parent), _icon(icon), _tooltip(tooltip), _onPressed(std::move(onPressed)) {
  refresh();
}

void DIconButton::setIcon(const Icon& icon) {
  _icon = icon;
  // The widget's size comes from the button size alone, so a new icon needs a repaint but no new
  // layout.
  update();
}
void DIconButton::setTooltip(const QString& tooltip) {
  _tooltip = tooltip;
  refresh();
}
void DIconButton::setOnPressed(Action action) {
  _onPressed = std::move(action);
  refresh();
}
void DIconButton::setButtonSize(double size) {
  _size = size;
  refresh();
}
void DIconButton::setIconSize(double size) {
  _iconSize = size;
  update();
}
void DIconButton::setColour(ColourRef colour) {
  _colour = colour;
  update();
}
void DIconButton::setBackground(ColourRef colour) {
  _background = colour;
  update();
}
void DIconButton::setHoverBackground(ColourRef colour) {
  _hoverBackground = colour;
  update();
}
void DIconButton::setSolid(bool solid) {
  _solid = solid;
  update();
}
void DIconButton::setRadius(std::optional<double> radius) {
  _radius = radius;
  refresh();
}

void DIconButton::setRevealedByRow(bool byRow) {
  _revealedByRow = byRow;
  refreshReveal();
}

void DIconButton::setRowHovered(bool hovered) {
  _rowHovered = hovered;
  refreshReveal();
}

void DIconButton::interactionChanged() { refreshReveal(); }

void DIconButton::refreshReveal() {
  // Without row reveal the button is drawn at full strength by revealOpacity, so there is nothing
  // to animate.
  if (!_revealedByRow) return;
  // The pointer on the button is on its row too; focus reveals it for the
  // keyboard, whose user has no row hover.
  animate(_reveal, _rowHovered || isHovered() || hasFocus() ? 1.0 : 0.0);
  update();
}

void DIconButton::changeEvent(QEvent* event) {
  KitWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) refresh();
}

void DIconButton::refresh() {
  const bool enabled = isActionable();
  setFixedSize(int(std::ceil(_size)), int(std::ceil(_size)));
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A button without an action leaves the focus chain, and the step after it passes on any focus
  // it still holds.
  setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
  if (!enabled && hasFocus() && !focusNextChild()) clearFocus();
  setToolTip(plainToolTip(_tooltip));
  setFocusRingShape(_radius.value_or(8), 3, 0.22);
  update();
}

QSize DIconButton::sizeHint() const { return {int(std::ceil(_size)), int(std::ceil(_size))}; }

QAccessible::State DIconButton::accessibleState() const {
  QAccessible::State state;
  state.disabled = !isActionable();
  return state;
}

void DIconButton::paintEvent(QPaintEvent*) {
  // Fully faded out, nothing is drawn, but the widget stays visible to Qt and so keeps its clicks
  // and its place in the Tab order.
  const double reveal = revealOpacity();
  if (reveal <= 0) return;
  QPainter painter(this);
  // The two factors multiply: a disabled button halfway through its fade is drawn at 0.45 × 0.5 =
  // 0.225.
  painter.setOpacity(opacity() * reveal);
  const auto& t = tokens();
  // Solid wins over a background set by the caller, and the hover fill replaces either one while
  // the button can act.
  QColor fill = _solid ? t.surface : _background.resolve(t, QColor(Qt::transparent));
  if (isActionable() && isHovered()) fill = _hoverBackground.resolve(t, &QuorvelTokens::fill);
  const QRectF box(0, 0, _size, _size);
  paintBox(painter, box, _radius.value_or(8), fill);
  paintIcon(painter, box, _icon, _iconSize, _colour.resolve(t, &QuorvelTokens::inkSecondary));
}

// No pressed look is kept, but the press must be accepted: Qt would otherwise offer it to the
// parent, and the release that triggers the action would go there too.
void DIconButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DIconButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isActionable())
    runAction(_onPressed);
}

void DIconButton::keyPressEvent(QKeyEvent* event) {
  if (isActionable() && isActivationKey(event)) {
    event->accept();
    runAction(_onPressed);
    return;
  }
  KitWidget::keyPressEvent(event);
}

void DIconButton::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction() && isActionable()) runAction(_onPressed);
}

// --- DLink ---------------------------------------------------------------------------------

DLink::DLink(const QString& label, Action onTap, QWidget* parent)
    : KitWidget(parent), _label(label), _onTap(std::move(onTap)) {
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Runs the stored action through the setter so that cursor, focus policy and ring match it from
  // the start.
  setOnTap(_onTap);
}

void DLink::setLabel(const QString& label) {
  _label = label;
  updateGeometry();
  update();
}
void DLink::setOnTap(Action action) {
  _onTap = std::move(action);
  setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A click leaves the focus where it was; Tab reaches the link.
  setFocusPolicy(_onTap ? Qt::TabFocus : Qt::NoFocus);
  // A link that turns into plain text while focused passes the focus on, and clears it only when
  // no other widget takes it.
  if (!_onTap && hasFocus() && !focusNextChild()) clearFocus();
  setFocusRingShape(4, 2, 0.22);
}
void DLink::setColour(ColourRef colour) {
  _colour = colour;
  update();
}
void DLink::setFontSize(double size) {
  _fontSize = size;
  updateGeometry();
  update();
}
void DLink::setFontWeight(int weight) {
  _fontWeight = weight;
  updateGeometry();
  update();
}
void DLink::setIcon(const Icon& icon) {
  _icon = icon;
  updateGeometry();
  update();
}

QuorvelTextStyle DLink::style() const {
  return type().sans(_fontSize,
                     {.colour = _colour.resolve(tokens(), &QuorvelTokens::accent), .weight = _fontWeight});
}

QSize DLink::sizeHint() const {
  const auto s = style();
  // The icon is one larger than the text and followed by a gap of 6, as in paintEvent: at the
  // default size 12.5 it takes 13.5 + 6 = 19.5.
  const double iconWidth = _icon.isNull() ? 0 : _fontSize + 1 + 6;
  return {int(std::ceil(iconWidth + textWidth(_label, s))), int(std::ceil(s.lineHeight()))};
}

void DLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto s = style();
  double x = 0;
  if (!_icon.isNull()) {
    const double size = _fontSize + 1;
    paintIcon(painter, QRectF(0, (height() - size) / 2, size, size), _icon, size, s.colour);
    x = size + 6;
  }
  QuorvelTextStyle text = s;
  QFont font = text.font();
  paintText(painter, QRectF(x, 0, width() - x, height()), _label, text,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  if (isHovered()) {
    const QFontMetricsF metrics(font);
    // The text is centred vertically, so its baseline is found from the font's metrics: height 20,
    // ascent 12 and descent 4 give (20 - 16) / 2 + 12 = 14. The line lies at least one pixel below
    // that, starts after the icon and ends with the text or the widget, whichever comes first.
    const double baseline = (height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    const double underline = baseline + std::max(1.0, metrics.underlinePos());
    painter.fillRect(QRectF(x, std::round(underline), std::min(textWidth(_label, s), width() - x), 1),
                     s.colour);
  }
}

void DLink::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DLink::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // No check for an action is needed, as runAction does nothing with an empty one.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) runAction(_onTap);
}

void DLink::keyPressEvent(QKeyEvent* event) {
  // Without an action the link is plain text, so the key is left to the base class.
  if (_onTap && isActivationKey(event)) {
    event->accept();
    runAction(_onTap);
    return;
  }
  KitWidget::keyPressEvent(event);
}

void DLink::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) runAction(_onTap);
}

// --- DDashedButton ---------------------------------------------------------------------------

DDashedButton::DDashedButton(QString label, Shape shape, Action onPressed, QWidget* parent)
    : DPressable(parent),
      _label(std::move(label)),
      _shape(shape),
      _onPressed(std::move(onPressed)),
      _height(shape == Shape::tile ? 44 : 26) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(shape == Shape::tile ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The ring follows the outline's corners: 8 for a tile, half the height for a chip, which is 13
  // at the default height of 26.
  setFocusRingShape(shape == Shape::tile ? 8 : _height / 2, 3, 0.22);
}

void DDashedButton::setLabel(const QString& label) {
  _label = label;
  updateGeometry();
  update();
}

void DDashedButton::setHeight(double height) {
  _height = height;
  // Only the chip's corners depend on its height; a tile keeps its radius of 8.
  if (_shape == Shape::chip) setFocusRingShape(_height / 2, 3, 0.22);
  updateGeometry();
  update();
}

QuorvelTextStyle DDashedButton::style() const {
  const QuorvelTokens& t = tokens();
  const QColor ink = isHovered() ? t.ink : (_shape == Shape::tile ? t.inkSecondary : t.inkTertiary);
  return type().sans(_shape == Shape::tile ? 13 : 12, {.colour = ink, .weight = 500});
}

QColor DDashedButton::outlineColour() const { return isHovered() ? tokens().inkFaint : tokens().borderHeavy; }

QSize DDashedButton::sizeHint() const {
  const double padding = _shape == Shape::tile ? 16 : 10;
  // Padding, icon, gap of 6, label and padding again. A chip with a 60.2 wide label needs 10 + 11
  // + 6 + 60.2 + 10 = 97.2, so 98, and one more pixel for the spare one that paintEvent gives the
  // text.
  const double w = padding + iconSize() + 6 + textWidth(_label, style()) + padding;
  return {int(std::ceil(w)) + 1, int(std::ceil(_height))};
}

QSize DDashedButton::minimumSizeHint() const {
  // A tile may shrink to any width its column has, with the label cut to fit; a chip does not go
  // below its full size.
  return _shape == Shape::tile ? QSize(0, int(std::ceil(_height))) : sizeHint();
}

void DDashedButton::pressed() { runAction(_onPressed); }

void DDashedButton::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = tokens();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn no taller than the set height, even if the widget has been given more.
  const QRectF box = QRectF(0, 0, width(), std::min<double>(height(), _height));
  const double radius = _shape == Shape::tile ? 8 : box.height() / 2;
  if (_shape == Shape::tile && isHovered())
    paintBox(painter, box.adjusted(0.5, 0.5, -0.5, -0.5), radius, withAlpha(t.accent, 0.05));
  const DashedBorderPainter border{.colour = outlineColour(),
                                   .radius = radius,
                                   .strokeWidth = 1,
                                   .dash = _shape == Shape::tile ? 5.0 : 3.0,
                                   .gap = _shape == Shape::tile ? 4.0 : 2.0};
  border.paint(painter, box.size(), t);
  const QuorvelTextStyle s = style();
  const double textW = std::ceil(textWidth(_label, s)) + 1;
  const double icon = iconSize();
  const double total = icon + 6 + textW;
  // A tile centres icon and label together: in a width of 300, a total of 81 starts at 109.5. A
  // chip starts at its padding of 10, the value sizeHint counts with.
  const double x = _shape == Shape::tile ? std::max(0.0, (box.width() - total) / 2) : 10;
  paintIcon(painter, QRectF(x, (box.height() - icon) / 2, icon, icon), icons::plus, icon, s.colour);
  paintText(painter, QRectF(x + icon + 6, 0, std::min(textW, box.width() - x - icon - 6), box.height()),
            _label, s, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

}  // namespace quorvel

#include "moc_d_button.cpp"
