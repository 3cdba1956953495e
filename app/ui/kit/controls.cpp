/*
 * Implements the kit's touch controls and its scrolling helpers. Buttons and chips build on
 * TPressable: they hand it a look and a handler and draw just their content. The switch, segmented
 * control and check row build on TTapSurface, which turns mouse, touch, pen and key input into one
 * tapped() call. Those three report the wanted value to their handler and keep their own until the
 * owner calls the setter. Touch scrolling comes from a filter on the application that feeds the
 * pointer events of a viewport to its QScroller.
 */
#include "ui/kit/controls.h"

#include <QAbstractScrollArea>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPointingDevice>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "design/plain_text.h"
#include "models/people.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

// Mouse events that Qt makes from a touch carry the touch device and give false. The tap surfaces
// drop those, since they handle the touch itself; TouchScrollDriver uses the answer to choose
// which events drive a drag.
bool controlsFromMouse(const QMouseEvent* event) {
  const QPointingDevice* device = event->pointingDevice();
  return !device || device->type() == QInputDevice::DeviceType::Mouse;
}

struct ButtonColours {
  ColourRef fill, pressed, label, border;
};

// Gives references to token members, not finished colours, so the colour is looked up in the
// tokens at the time it is resolved. An empty reference stands for no colour: ghost has no resting
// fill, and primary and ghost have no border.
ButtonColours buttonColoursOf(TButtonVariant variant) {
  switch (variant) {
    case TButtonVariant::primary:
      return {&QuorvelTokens::accent, &QuorvelTokens::accentHover, &QuorvelTokens::onAccent, {}};
    case TButtonVariant::outline:
      return {&QuorvelTokens::surface, &QuorvelTokens::fill, &QuorvelTokens::ink,
              &QuorvelTokens::borderStrong};
    case TButtonVariant::danger:
      return {&QuorvelTokens::surface, &QuorvelTokens::dangerTint, &QuorvelTokens::danger,
              &QuorvelTokens::border};
    case TButtonVariant::ghost:
      return {{}, &QuorvelTokens::fill, &QuorvelTokens::accent, {}};
  }
  return {};
}

constexpr double kButtonGap = 8;

}  // namespace

// --- TButton -------------------------------------------------------------------

TButton::TButton(const QString& label, std::function<void()> onPressed, TButtonOptions options,
                 QWidget* parent)
    : TPressable(nullptr, {}, parent), _label(label), _onPressed(std::move(onPressed)), _options(options) {
  // TPressable was given no handler above; refresh() installs it when the button is enabled.
  refresh();
}

void TButton::setLabel(const QString& label) {
  _label = label;
  // The label's width is part of contentSize, so the layout has to ask again.
  updateGeometry();
  update();
}

void TButton::setOnPressed(std::function<void()> onPressed) {
  // Kept here and not given to TPressable directly: refresh() decides whether it may be installed,
  // and a busy button gets it back once setBusy(false) runs.
  _onPressed = std::move(onPressed);
  refresh();
}

void TButton::setBusy(bool busy) {
  if (_options.busy == busy) return;
  _options.busy = busy;
  refresh();
  // The spinner takes 16 and a gap where there was an icon of another size or nothing, so the
  // wanted width can change.
  updateGeometry();
}

// An explicit size wins over the height. With none given, a height of 50 falls in the middle step
// and gives 15.
double TButton::fontSizeFor(double height, std::optional<double> fontSize) {
  if (fontSize) return *fontSize;
  if (height >= 52) return 16;
  if (height >= 48) return 15;
  return 14;
}

// Derives the look, the minimum box, the installed handler and the spinner from the options and
// _onPressed. A setter that changes the enabled state has to end here, or the look and the handler
// would no longer agree.
void TButton::refresh() {
  const ButtonColours colours = buttonColoursOf(_options.variant);
  TPressableLook look;
  const bool enabled = buttonEnabled();
  // A primary button that isn't enabled changes its fill and label colour and has no pressed fill.
  // The other variants keep their colours and are dimmed by drawOpacity() instead.
  if (_options.variant == TButtonVariant::primary && !enabled) {
    look.fill = &QuorvelTokens::fillStrong;
  } else {
    look.fill = colours.fill;
    look.pressedFill = colours.pressed;
  }
  look.border = _options.borderColor.isNull() ? colours.border : _options.borderColor;
  look.radii = Radii::all(12);
  setLook(look);
  setMinimumBox(QSizeF(_options.expand ? kFullWidth : 0, _options.height));
  // A busy button ignores taps: it has no handler while busy.
  setOnTap(enabled ? _onPressed : std::function<void()>());
  // Frames are asked for only while the button is on screen. One made busy before it is shown gets
  // its spinner started in showEvent.
  if (_options.busy && isVisible())
    _spin.start(this);
  else
    _spin.stop();
  update();
}

QColor TButton::labelColour() const {
  if (_options.variant == TButtonVariant::primary && !buttonEnabled()) return tokens().inkTertiary;
  return buttonColoursOf(_options.variant).label.resolve(tokens());
}

// Follows the same rule as refresh() but returns a resolved colour; the two have to stay in step.
QColor TButton::restingFill() const {
  if (_options.variant == TButtonVariant::primary && !buttonEnabled()) return tokens().fillStrong;
  return buttonColoursOf(_options.variant).fill.resolve(tokens());
}

double TButton::drawOpacity() const {
  return _options.variant != TButtonVariant::primary && !buttonEnabled() ? 0.5 : 1.0;
}

QuorvelTextStyle TButton::labelStyle() const {
  return type().sans(fontSizeFor(_options.height, _options.fontSize),
                     {.colour = labelColour(), .height = 1.0, .weight = 500});
}

QSizeF TButton::contentSize() const {
  const double font = fontSizeFor(_options.height, _options.fontSize);
  const double icon = font + 2;
  // These widths must match what paintContent lays out. With an inset of 16, a font of 15, a label
  // 60 wide and one icon: 32 + 60 + 17 + 8 = 117.
  double w = 2 * _options.inset + textWidth(_label, labelStyle());
  // The spinner replaces the leading icon, so just one of the two is counted.
  if (_options.busy)
    w += 16 + kButtonGap;
  else if (!_options.icon.isNull())
    w += icon + kButtonGap;
  if (!_options.trailingIcon.isNull()) w += icon + kButtonGap;
  return {std::ceil(w), _options.height};
}

void TButton::paintContent(QPainter& painter, const QRectF& box) {
  const double font = fontSizeFor(_options.height, _options.fontSize);
  const double iconSize = font + 2;
  const QuorvelTextStyle style = labelStyle();
  const QColor colour = labelColour();
  const QRectF row = box.adjusted(_options.inset, 0, -_options.inset, 0);
  const double leadWidth = _options.busy ? 16 : (_options.icon.isNull() ? 0 : iconSize);
  const double trailWidth = _options.trailingIcon.isNull() ? 0 : iconSize;
  // What the label can't have: each icon or spinner present, with one gap between it and the
  // label.
  const double fixed =
      (leadWidth > 0 ? leadWidth + kButtonGap : 0) + (trailWidth > 0 ? trailWidth + kButtonGap : 0);
  // The label shrinks first when space is short.
  const double labelWidth = std::max(0.0, std::min(textWidth(_label, style), row.width() - fixed));
  // Centres the group of icon, label and trailing icon. In a row 200 wide with 25 fixed and a
  // label of 60, it starts (200 - 25 - 60) / 2 = 57.5 in. When the label had to shrink nothing is
  // left over and the group starts at the inset.
  double x = row.left() + std::max(0.0, (row.width() - fixed - labelWidth) / 2);
  const double cy = box.center().y();
  if (_options.busy) {
    paintSpinner(painter, QRectF(x, cy - 8, 16, 16), 2, colour, Qt::transparent,
                 FrameClock::instance().now());
    x += 16 + kButtonGap;
  } else if (!_options.icon.isNull()) {
    paintIcon(painter, QRectF(x, cy - iconSize / 2, iconSize, iconSize), _options.icon, iconSize, colour);
    x += iconSize + kButtonGap;
  }
  const double lineHeight = style.lineHeight();
  // The extra 1 leaves room for rounding; in a box of just the measured width the last letters
  // could be cut.
  paintText(painter, QRectF(x, cy - lineHeight / 2, labelWidth + 1, lineHeight), _label, style,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  x += labelWidth + kButtonGap;
  if (!_options.trailingIcon.isNull())
    paintIcon(painter, QRectF(x, cy - iconSize / 2, iconSize, iconSize), _options.trailingIcon, iconSize,
              colour);
}

QAccessible::State TButton::accessibleState() const {
  QAccessible::State state = TPressable::accessibleState();
  state.busy = _options.busy;
  return state;
}

void TButton::showEvent(QShowEvent* event) {
  TPressable::showEvent(event);
  if (_options.busy) _spin.start(this);
}

void TButton::hideEvent(QHideEvent* event) {
  // Only the frames stop. The busy option stays set, so showEvent can start them again.
  _spin.stop();
  TPressable::hideEvent(event);
}

// --- TIconButton ---------------------------------------------------------------

TIconButton::TIconButton(const Icon& icon, const QString& tooltip, std::function<void()> onPressed,
                         TIconButtonOptions options, QWidget* parent)
    : TPressable(nullptr, std::move(onPressed), parent), _icon(icon), _options(options) {
  TPressableLook look;
  look.fill = options.background;
  look.pressedFill = &QuorvelTokens::fill;
  look.radii = Radii::all(options.radius);
  setLook(look);
  setMinimumBox(QSizeF(options.size, options.size));
  setSemanticLabel(tooltip);
  // The tooltip repeats the label: assistive technology reads the label once.
  setToolTip(plainToolTip(tooltip));
}

void TIconButton::setOnPressed(std::function<void()> onPressed) {
  setOnTap(std::move(onPressed));
  // iconColour() depends on whether a tap handler is set, so the icon has to be painted again.
  update();
}

QColor TIconButton::iconColour() const {
  if (!tapEnabled()) return tokens().inkFaint;
  return _options.color.resolve(tokens(), &QuorvelTokens::ink);
}

void TIconButton::paintContent(QPainter& painter, const QRectF& box) {
  paintIcon(painter, box, _icon, _options.iconSize, iconColour());
}

// --- TBadge --------------------------------------------------------------------

TBadge::TBadge(const QString& label, TBadgeTone tone, double height, QWidget* parent)
    : KitWidget(parent), _label(label), _tone(tone), _height(height) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QuorvelTextStyle TBadge::style() const {
  const QColor ink = _tone == TBadgeTone::danger ? tokens().danger : tokens().inkSecondary;
  return type().mono(10, {.colour = ink, .height = 1.0, .letterSpacing = 0.04, .weight = 600});
}

QSize TBadge::sizeHint() const {
  // Measured in upper case because it is painted so; the label as given could come out too narrow.
  // The 16 is 8 of padding at each side.
  return QSize(int(std::ceil(textWidth(_label.toUpper(), style()) + 16)), int(std::ceil(_height)));
}

void TBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor fill = _tone == TBadgeTone::danger ? tokens().dangerTint : tokens().fill;
  // The widget's height is _height rounded up, or more if it is stretched, so the box is centred
  // in it.
  const QRectF box(0, (height() - _height) / 2, width(), _height);
  // Up to a height of 24 the ends are half circles; above that the radius stays at 12.
  paintBox(painter, box, std::min(12.0, _height / 2), fill);
  paintText(painter, box, _label.toUpper(), style(),
            {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
}

// --- TAvatar -------------------------------------------------------------------

TAvatar::TAvatar(const QString& name, double size, const std::optional<QString>& colour, QWidget* parent)
    : KitWidget(parent), _name(name), _size(size), _colour(colour) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor TAvatar::fillColour() const {
  // A colour that is missing or can't be parsed falls back to the one PeopleColours gives for the
  // name.
  if (const std::optional<QColor> parsed = parseHexColour(_colour)) return *parsed;
  return QColor::fromRgba(PeopleColours::forName(_name));
}

QString TAvatar::initials() const { return initialsOf(_name); }

QSize TAvatar::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

void TAvatar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle((width() - _size) / 2, (height() - _size) / 2, _size, _size);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fillColour());
  painter.drawEllipse(circle);
  // The initials are the same light ink in both themes.
  paintText(painter, circle, initials(),
            type().sans(initialsSize(_size), {.colour = QColor(0xFFFEFD), .height = 1.0, .weight = 600}),
            {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
}

// --- TTapSurface ---------------------------------------------------------------

TTapSurface::TTapSurface(QWidget* parent) : KitWidget(parent) {
  // Touches reach event() only with this attribute; without it a finger would arrive as mouse
  // events, which the mouse handlers drop.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setFocusPolicy(Qt::StrongFocus);
  setFocusRingShape(10, 2, 1.0);
}

// Starts the press cycle that mouse, touch and pen share: down() sets _down, and up() or cancel()
// clears it. A control that isn't tappable never enters it, so the later calls find _down false
// and do nothing.
void TTapSurface::down(QPointF at) {
  Q_UNUSED(at);
  if (!tappable()) return;
  _down = true;
  pressChanged();
}

void TTapSurface::move(QPointF at) {
  // Sliding off ends the press for good. Coming back doesn't revive it, since only down() sets
  // _down.
  if (_down && !rect().contains(at.toPoint())) cancel();
}

void TTapSurface::up(QPointF at) {
  if (!_down) return;
  // Cleared before tapped() runs, and tapped() comes last, because its handler may destroy this
  // widget.
  _down = false;
  pressChanged();
  // Tested again at the lift: the control may have been hidden or lost its handler since down().
  if (rect().contains(at.toPoint()) && isVisible() && tappable()) tapped(at);
}

void TTapSurface::cancel() {
  if (!_down) return;
  _down = false;
  pressChanged();
}

bool TTapSurface::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      auto* touch = static_cast<QTouchEvent*>(event);
      // Taking the begin makes Qt deliver the updates and the end here, and no mouse events are
      // made from this touch.
      touch->accept();
      if (touch->points().isEmpty()) return true;
      // The first finger alone decides; others are ignored.
      const QPointF at = touch->points().constFirst().position();
      if (event->type() == QEvent::TouchBegin)
        down(at);
      else if (event->type() == QEvent::TouchUpdate)
        move(at);
      else
        up(at);
      return true;
    }
    case QEvent::TouchCancel:
      // The system took the touch away, so the press ends without a tap.
      cancel();
      return true;
    default:
      return KitWidget::event(event);
  }
}

void TTapSurface::mousePressEvent(QMouseEvent* event) {
  // Accepted even when another button or a touch made it, so it doesn't travel on to the parent.
  event->accept();
  if (controlsFromMouse(event) && event->button() == Qt::LeftButton) down(event->position());
}

void TTapSurface::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (controlsFromMouse(event)) move(event->position());
}

void TTapSurface::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (controlsFromMouse(event) && event->button() == Qt::LeftButton) up(event->position());
}

void TTapSurface::tabletEvent(QTabletEvent* event) {
  // A pen event left unaccepted would be sent again by Qt as a mouse event.
  event->accept();
  if (event->type() == QEvent::TabletPress) down(event->position());
  if (event->type() == QEvent::TabletMove) move(event->position());
  if (event->type() == QEvent::TabletRelease) up(event->position());
}

void TTapSurface::keyPressEvent(QKeyEvent* event) {
  if (isActivationKey(event) && tappable()) {
    event->accept();
    // Repeats of a held key are swallowed without another tap. keyPoint() stands in for the
    // finger's position, which a segmented control needs to pick a segment.
    if (!event->isAutoRepeat()) tapped(keyPoint());
    return;
  }
  KitWidget::keyPressEvent(event);
}

void TTapSurface::hideEvent(QHideEvent* event) {
  // A control hidden in mid-press forgets it, so a late lift doesn't tap.
  _down = false;
  KitWidget::hideEvent(event);
}

// --- TSwitch -------------------------------------------------------------------

TSwitch::TSwitch(bool value, std::function<void(bool)> onChanged, const QString& label, QWidget* parent)
    : TTapSurface(parent), _value(value), _onChanged(std::move(onChanged)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(label);
  setFocusRingShape(15.5, 2, 1.0);
  // Jumps, so the first paint shows the knob at rest instead of sliding in.
  _position.jumpTo(value ? 1.0 : 0.0);
}

// Moves the knob but doesn't call the handler, so an owner can call this from within it.
void TSwitch::setValue(bool value) {
  if (_value == value) return;
  _value = value;
  animate(_position, value ? 1.0 : 0.0);
  update();
}

// The track is 51 wide and the knob 27, with 2 free at each end, so the knob travels 20: from 2
// when off to 22 when on.
double TSwitch::knobLeft() const { return 2 + _position.value() * (51 - 4 - 27); }

// Reports the opposite of the current value and leaves _value alone. If the owner refuses the
// change, the switch simply stays where it is.
void TSwitch::tapped(QPointF) {
  // The handler may close the page the switch is on: run a copy.
  if (const auto onChanged = _onChanged) onChanged(!_value);
}

void TSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QRectF track((width() - 51) / 2.0, (height() - 31) / 2.0, 51, 31);
  const double p = _position.value();
  // The colour follows the knob's position, so both cross over together during the animation.
  paintBox(painter, track, 15.5, lerp(t.borderStrong, t.success, p));
  const QRectF knob(track.left() + knobLeft(), track.top() + 2, 27, 27);
  paintShadows(painter, knob, Radii::all(13.5), TouchShadows::knob(t.brightness));
  paintBox(painter, knob, 13.5, t.surface);
}

QAccessible::State TSwitch::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _value;
  state.focusable = true;
  return state;
}

QStringList TSwitch::accessibleActionNames() const { return {QAccessibleActionInterface::toggleAction()}; }

void TSwitch::doAccessibleAction(const QString& name) {
  // Takes a press as well as the toggle it announces; other names do nothing.
  if (name == QAccessibleActionInterface::toggleAction() || name == QAccessibleActionInterface::pressAction())
    tapped({});
}

// --- TSegmented ----------------------------------------------------------------

TSegmentedBase::TSegmentedBase(QList<TSegmentItem> items, int selected, std::function<void(int)> onChanged,
                               double height, QWidget* parent)
    : TTapSurface(parent),
      _items(std::move(items)),
      _selected(selected),
      _onChanged(std::move(onChanged)),
      _height(height) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Without a handler the control is for display only, so it is no focus stop; setIndexHandler
  // keeps to the same rule.
  if (!_onChanged) setFocusPolicy(Qt::NoFocus);
}

void TSegmentedBase::setSelectedIndex(int index) {
  if (_selected == index) return;
  _selected = index;
  // A negative index selects nothing. paintEvent then draws no thumb, so there is nothing to
  // slide.
  if (index >= 0) animate(_thumb, segmentRect(index));
  update();
}

void TSegmentedBase::setIndexHandler(std::function<void(int)> onChanged) {
  _onChanged = std::move(onChanged);
  setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
  update();
}

QuorvelTextStyle TSegmentedBase::labelStyle(const QuorvelType& type) {
  return type.sans(14, {.height = 1.0, .weight = 500});
}

// The one source of segment geometry: painting, hit testing, the key point and the accessible
// rectangles all come from here. Segments are equally wide while the widest label fits such a
// share; otherwise the widths follow the labels. An index out of range gives an empty rectangle.
QRectF TSegmentedBase::segmentRect(int index) const {
  if (_items.isEmpty() || index < 0 || index >= _items.size()) return {};
  const double count = double(_items.size());
  const double even = double(width()) / count;
  const QuorvelTextStyle style = labelStyle(type());
  QList<double> needed;
  double widest = 0;
  double total = 0;
  for (const TSegmentItem& item : _items) {
    needed << textWidth(item.label, style) + 2 * kLabelInset + 1;
    widest = std::max(widest, needed.constLast());
    total += needed.constLast();
  }
  const double top = (height() - _height) / 2;
  if (widest <= even) return QRectF(index * even, top, even, _height);
  // Each label's own width and an even share of what is left; when not even
  // the labels fit, each gives up the same part of its width.
  const double spare = double(width()) - total;
  // Needs of 40, 60 and 110 in a width of 240: the even share of 80 is too small for 110, and the
  // spare 30 gives 50, 70 and 120. In 180 there is no spare, and each is scaled by 180 / 210 to
  // about 34.3, 51.4 and 94.3. Either way the widths add up to the full width.
  double left = 0;
  double w = 0;
  for (int i = 0; i <= index; ++i) {
    // w still holds the previous segment's width here, so left ends as the sum of the widths
    // before index.
    left += w;
    w = spare >= 0 ? needed[i] + spare / count : needed[i] * double(width()) / total;
  }
  return QRectF(left, top, w, _height);
}

QSize TSegmentedBase::sizeHint() const {
  const QuorvelTextStyle style = labelStyle(type());
  double widest = 0;
  for (const TSegmentItem& item : _items) widest = std::max(widest, textWidth(item.label, style));
  // Asks for enough room to give every segment the widest label's width. Three segments with a
  // widest label of 50 want (50 + 24) * 3 = 222.
  return QSize(int(std::ceil((widest + 24) * double(_items.size()))), int(std::ceil(_height)));
}

void TSegmentedBase::tapped(QPointF at) {
  if (!_onChanged || _items.isEmpty()) return;
  // Used when the tap lies on or past the last right edge, where the loop finds no segment.
  int index = int(_items.size()) - 1;
  for (int i = 0; i < _items.size(); ++i) {
    // Segments run from left to right, so the first one that ends beyond the tap holds it. Only x
    // counts.
    if (at.x() < segmentRect(i).right()) {
      index = i;
      break;
    }
  }
  // The selected segment reports its value too.
  const auto onChanged = _onChanged;
  onChanged(index);
}

// The activation key taps here, so it reports the selected segment again. With nothing selected
// (-1) the first one is used.
QPointF TSegmentedBase::keyPoint() const {
  return segmentRect(std::clamp(_selected, 0, int(_items.size()) - 1)).center();
}

void TSegmentedBase::keyPressEvent(QKeyEvent* event) {
  const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
  if (step != 0 && _onChanged && !_items.isEmpty()) {
    event->accept();
    // With no selection the step counts from 0, so in a control of three Right gives 1 and Left
    // gives 0. At either end the clamp returns the current index, and the handler isn't called
    // though the key is still taken.
    const int next = std::clamp(std::max(_selected, 0) + step, 0, int(_items.size()) - 1);
    const auto onChanged = _onChanged;
    if (next != _selected) onChanged(next);
    return;
  }
  TTapSurface::keyPressEvent(event);
}

void TSegmentedBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QRectF track(0, (height() - _height) / 2, width(), _height);
  paintBox(painter, track, 10, t.fill);
  if (_selected >= 0 && _selected < _items.size()) {
    const QRectF target = segmentRect(_selected);
    // The target also moves when the control is resized or its labels measure differently. Then
    // the thumb goes there at once; only a new selection slides it.
    if (_thumb.target() != target && !_thumb.running()) _thumb.jumpTo(target);
    const QRectF thumb = _thumb.running() ? _thumb.value() : target;
    // The shadow goes first so that the thumb covers its inner part; the labels are drawn later,
    // on top of both.
    paintShadows(painter, thumb, Radii::all(8), t.shadows.raised);
    paintBox(painter, thumb, 8, t.surface);
  }
  for (qsizetype i = 0; i < _items.size(); ++i) {
    const bool on = i == _selected;
    QuorvelTextStyle style = labelStyle(type());
    style.colour = on ? t.ink : t.inkSecondary;
    paintText(painter, segmentRect(int(i)).adjusted(kLabelInset, 0, -kLabelInset, 0), _items[i].label, style,
              {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
  }
}

AccessibleItem TSegmentedBase::accessibleItem(int index) const {
  AccessibleItem item;
  // value() returns an empty item for an index out of range, where operator[] would not allow one.
  item.name = _items.value(index).label;
  item.role = QAccessible::Button;
  item.state.selectable = true;
  item.state.selected = index == _selected;
  item.state.disabled = !_onChanged;
  item.rect = segmentRect(index).toAlignedRect();
  return item;
}

void TSegmentedBase::activateAccessibleItem(int index) {
  // The index comes from outside the control, so its range is checked here. As in tapped(), the
  // handler runs from a copy and may destroy the control.
  const auto onChanged = _onChanged;
  if (onChanged && index >= 0 && index < _items.size()) onChanged(index);
}

// --- TChip ---------------------------------------------------------------------

TChip::TChip(const QString& label, bool selected, std::function<void()> onTap, const Icon& icon,
             double height, QWidget* parent)
    : TPressable(nullptr, std::move(onTap), parent),
      _label(label),
      _chipSelected(selected),
      _icon(icon),
      _height(height) {
  setMinimumBox(QSizeF(0, height));
  refreshLook();
}

void TChip::setChipSelected(bool selected) {
  _chipSelected = selected;
  refreshLook();
}

// A selected chip is inverted: an ink fill, on which paintContent draws the label and icon in the
// surface colour. The two methods have to change together.
void TChip::refreshLook() {
  TPressableLook look;
  look.radii = Radii::all(_height / 2);
  if (_chipSelected) {
    look.fill = &QuorvelTokens::ink;
    look.pressedFill = &QuorvelTokens::inkSecondary;
    look.border = &QuorvelTokens::ink;
  } else {
    look.fill = &QuorvelTokens::surface;
    look.pressedFill = &QuorvelTokens::fill;
    look.border = &QuorvelTokens::borderStrong;
  }
  setLook(look);
  setSelected(_chipSelected);
}

QSizeF TChip::contentSize() const {
  // 28 is the padding of 14 on both sides. An icon adds 14 and a gap of 6, the 20 by which
  // paintContent moves the label: a label of 52 with an icon makes 100.
  double w = 28 + textWidth(_label, type().sans(14, {.weight = 500}));
  if (!_icon.isNull()) w += 14 + 6;
  return {std::ceil(w), _height};
}

void TChip::paintContent(QPainter& painter, const QRectF& box) {
  const QColor ink = _chipSelected ? tokens().surface : tokens().ink;
  const QuorvelTextStyle style = type().sans(14, {.colour = ink, .height = 1.0, .weight = 500});
  QRectF row = box.adjusted(14, 0, -14, 0);
  if (!_icon.isNull()) {
    paintIcon(painter, QRectF(row.left(), box.center().y() - 7, 14, 14), _icon, 14, ink);
    row.setLeft(row.left() + 20);
  }
  paintText(painter, row, _label, style,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

// --- TChipStrip ----------------------------------------------------------------

TChipStrip::TChipStrip(QList<QWidget*> chips, QMargins insets, QWidget* parent)
    : QScrollArea(parent), _chips(std::move(chips)) {
  setFrameShape(QFrame::NoFrame);
  // The chips are the focus stops, not the strip.
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  // Has no parent yet; setWidget below hands it to the scroll area, which owns it from then on,
  // together with the chips in its layout.
  auto* row = new QWidget;
  enableTouchScrolling(this);
  row->setAutoFillBackground(false);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(insets);
  layout->setSpacing(8);
  for (QWidget* chip : _chips) layout->addWidget(chip);
  // In a strip wider than its chips the resizable row grows with the viewport. This stretch takes
  // the spare width, so the chips keep their own and stay at the start.
  layout->addStretch(1);
  setWidget(row);
  setWidgetResizable(true);
  enableTouchScrolling(this);
}

// Gives the row's full size, where QScrollArea would cap its own hint. The height is then enough
// for the chips and their insets, and a narrower strip scrolls sideways.
QSize TChipStrip::sizeHint() const {
  const QSize inner = widget() ? widget()->sizeHint() : QSize();
  return QSize(inner.width(), inner.height());
}

// --- TCheckRow -----------------------------------------------------------------

TCheckRow::TCheckRow(const QString& label, bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : TTapSurface(parent), _label(label), _value(value), _onChanged(std::move(onChanged)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
  setFocusRingShape(8, 2, 1.0);
}

void TCheckRow::setValue(bool value) {
  if (_value == value) return;
  _value = value;
  // Only the box's fill is animated; the tick and the struck-through label change at once with
  // _value.
  animate(_box, value ? tokens().accent : tokens().surface);
  update();
}

void TCheckRow::setOnChanged(std::function<void(bool)> onChanged) {
  _onChanged = std::move(onChanged);
  setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
}

QuorvelTextStyle TCheckRow::labelStyle() const {
  QuorvelTextStyle style = type().sans(15, {.colour = _value ? tokens().inkTertiary : tokens().ink});
  return style;
}

QSize TCheckRow::sizeHint() const {
  // 34 is the 22 of the box and 12 beside it, where paintEvent starts the text.
  return QSize(int(std::ceil(34 + textWidth(_label, labelStyle()))), heightForWidth(320));
}

int TCheckRow::heightForWidth(int width) const {
  // The lower bound of 40 keeps the measuring width positive in a very narrow row.
  const double text = measureText(_label, labelStyle(), std::max(40, width - 34)).height();
  // 10 above and below the text, but at least 44 in all: a text 36 high gives 56, one of 20 gives
  // 44.
  return int(std::ceil(std::max(44.0, text + 20)));
}

void TCheckRow::tapped(QPointF) {
  // Does nothing without a handler, which doAccessibleAction relies on.
  if (const auto onChanged = _onChanged) onChanged(!_value);
}

void TCheckRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  // Half of the 1.5 pen falls outside the outline, so the 0.75 shift and the size of 20.5 make the
  // stroked box fill exactly 22 by 22.
  const QRectF box(0.75, (height() - 22) / 2.0 + 0.75, 20.5, 20.5);
  // At rest the fill is read from the tokens and not from the finished animation, so it follows a
  // change of theme.
  const QColor fill = _box.running() ? _box.value() : (_value ? t.accent : t.surface);
  painter.setPen(QPen(t.accent, 1.5));
  painter.setBrush(fill);
  painter.drawRoundedRect(box, 4.25, 4.25);
  if (_value) paintIcon(painter, box, icons::check, 14, t.onAccent);
  QuorvelTextStyle style = labelStyle();
  QFont font = style.font();
  font.setStrikeOut(_value);
  const QRectF text(34, 0, width() - 34, height());
  if (_value) {
    // Struck through: the style's font cannot carry the line, so draw it here.
    painter.setFont(font);
    painter.setPen(style.colour);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _label);
  } else {
    paintText(painter, text, _label, style, {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
  }
}

QAccessible::State TCheckRow::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _value;
  state.disabled = !_onChanged;
  state.focusable = bool(_onChanged);
  return state;
}

QStringList TCheckRow::accessibleActionNames() const {
  return _onChanged ? QStringList{QAccessibleActionInterface::toggleAction()} : QStringList();
}

// Toggling is the one action offered, so the name isn't looked at.
void TCheckRow::doAccessibleAction(const QString&) { tapped({}); }

// --- Touch scrolling -----------------------------------------------------------

namespace {

// Feeds the presses, drags and lifts of the mouse and the touch screen inside
// a scroll area's viewport to its QScroller. The events still reach the
// widgets under them; once the scroller drags, the pressables under the
// finger cancel their press.
class TouchScrollDriver final : public QObject {
 public:
  explicit TouchScrollDriver(QAbstractScrollArea* area) : QObject(area), _viewport(area->viewport()) {
    // Qt keeps one scroller for each target, so this is the same object that eventFilter and
    // stopTouchScrolling() get later. No gesture is grabbed: its input comes from handleInput()
    // calls in the filter.
    QScroller* scroller = QScroller::scroller(_viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
    // Input goes to the widget under the finger, often a child of the viewport, so a filter on the
    // viewport alone would miss it. The driver is a child of the area, and Qt drops the filter
    // when it is destroyed.
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The viewport can be gone before this filter is, which the QPointer then shows as null. The
    // cast to QWidget below relies on the type test.
    if (!watched->isWidgetType() || !_viewport) return false;
    const QEvent::Type kind = event->type();
    const bool mouse =
        kind == QEvent::MouseButtonPress || kind == QEvent::MouseMove || kind == QEvent::MouseButtonRelease;
    const bool touch = kind == QEvent::TouchBegin || kind == QEvent::TouchUpdate ||
                       kind == QEvent::TouchEnd || kind == QEvent::TouchCancel;
    // The filter sees every event of the application's main thread, so it sorts out the rest
    // before any search through parents.
    if (!mouse && !touch) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != _viewport && !_viewport->isAncestorOf(widget)) return false;
    QScroller* scroller = QScroller::scroller(_viewport);
    if (mouse) {
      auto* me = static_cast<QMouseEvent*>(event);
      // Mouse events made from a touch come when nothing under the finger
      // took its touch begin (a list view's painted rows): then they are
      // the rest of that finger's drag, already pressed at its touch begin.
      // Where a widget took the touch, its own touch events drive the
      // scroller and the made-up mouse events are left alone.
      if (!controlsFromMouse(me) && (!_touchBegan || _touchMoved)) return false;
      // The widget may move as the content scrolls, but the viewport stays still, so its
      // coordinates give the scroller a steady measure of the finger's way.
      const QPointF at = widget->mapTo(_viewport, me->position());
      if (kind == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
        // The touch begin has already pressed the scroller; a second press for the same finger
        // would start the drag afresh.
        if (!controlsFromMouse(me) && _active) return false;
        _active = true;
        scroller->handleInput(QScroller::InputPress, at, me->timestamp());
      } else if (kind == QEvent::MouseMove && _active) {
        scroller->handleInput(QScroller::InputMove, at, me->timestamp());
      } else if (kind == QEvent::MouseButtonRelease && _active && me->button() == Qt::LeftButton) {
        _active = false;
        _touchBegan = false;
        scroller->handleInput(QScroller::InputRelease, at, me->timestamp());
      }
      return false;
    }
    auto* te = static_cast<QTouchEvent*>(event);
    if (kind == QEvent::TouchCancel) {
      _active = false;
      _touchBegan = false;
      // Stopped and not released, since a release could leave the content gliding on after a touch
      // that was taken away.
      scroller->stop();
      return false;
    }
    if (te->points().isEmpty()) return false;
    const QPointF at = widget->mapTo(_viewport, te->points().constFirst().position());
    if (kind == QEvent::TouchBegin) {
      _active = true;
      _touchBegan = true;
      _touchMoved = false;
      scroller->handleInput(QScroller::InputPress, at, te->timestamp());
    } else if (kind == QEvent::TouchUpdate && _active) {
      // From here on this finger's own updates drive the scroller, and the mouse branch turns away
      // the mouse events made from it. Otherwise the same drag could be fed in twice.
      _touchMoved = true;
      scroller->handleInput(QScroller::InputMove, at, te->timestamp());
    } else if (kind == QEvent::TouchEnd && _active) {
      _active = false;
      _touchBegan = false;
      scroller->handleInput(QScroller::InputRelease, at, te->timestamp());
    }
    // Returns false on every path, so the widget still gets its event.
    return false;
  }

 private:
  QPointer<QWidget> _viewport;
  bool _active = false;
  // A touch began in the viewport, and whether its own updates followed.
  bool _touchBegan = false;
  bool _touchMoved = false;
};

}  // namespace

namespace {

// Keeps the viewport's children from filling their background: a scroll
// area turns that on for the widget it is given, which it may be given after
// the area is cleared, so the child is cleared as it is polished, before it
// first paints.
class ClearScrollContent final : public QObject {
 public:
  // Belongs to the viewport it watches and is deleted with it.
  explicit ClearScrollContent(QWidget* viewport) : QObject(viewport) { viewport->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished) {
      // The event carries a plain QObject; the cast gives null for a child that isn't a widget.
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
        child->setAutoFillBackground(false);
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

// Clears the viewport and the direct children it has now; the filter does the same for children
// polished later. Widgets deeper down keep their own setting.
void clearScrollBackground(QAbstractScrollArea* area) {
  QWidget* viewport = area->viewport();
  viewport->setAutoFillBackground(false);
  for (QWidget* child : viewport->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->setAutoFillBackground(false);
  }
  new ClearScrollContent(viewport);
}

QScrollArea* boundedScrollList(QWidget* content, int maxHeight) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  enableTouchScrolling(scroll);
  scroll->setWidget(content);
  // After setWidget, which would fill the content with the window's colour.
  clearScrollBackground(scroll);
  // The height is fixed once, from the content's hint at this moment: with a limit of 240, content
  // of 180 gives 182 and content of 300 gives 240. Content that grows later scrolls.
  scroll->setFixedHeight(std::min(maxHeight, content->sizeHint().height() + 2));
  return scroll;
}

// The equal stretches above and below hold the spinner in the middle at any height. The widget has
// no parent, so the caller has to give it one or delete it.
QWidget* pageLoadingSpinner() {
  auto* content = new QWidget;
  auto* centre = new QVBoxLayout(content);
  centre->addStretch(1);
  centre->addWidget(new DSpinner(22, 2), 0, Qt::AlignCenter);
  centre->addStretch(1);
  return content;
}

void setScrolledContent(QScrollArea* area, QWidget* content, int offset) {
  content->setAutoFillBackground(false);
  // takeWidget() gives up ownership, so the old content is deleted here; with none it returns
  // null, which delete ignores. It goes at once, so no code of a widget inside it may still be
  // running.
  delete area->takeWidget();
  area->setWidget(content);
  // The bar clamps the offset to its present range, so it is set after the new content is in
  // place.
  area->verticalScrollBar()->setValue(offset);
}

void enableTouchScrolling(QAbstractScrollArea* area) {
  // The property marks an area that already has its driver; a second one would feed each event to
  // the same scroller twice.
  if (!area || area->property("quorvelTouchScrolling").toBool()) return;
  area->setProperty("quorvelTouchScrolling", true);
  new TouchScrollDriver(area);
}

void stopTouchScrolling(QAbstractScrollArea* area) {
  // Asked first because scroller() would create one for an area that has none. Stopping ends a
  // running glide and leaves the content where it is.
  if (area && QScroller::hasScroller(area->viewport())) QScroller::scroller(area->viewport())->stop();
}

}  // namespace quorvel

#include "moc_controls.cpp"
