/*
 * Turns mouse, touch, pen, keyboard and accessibility input into a single tap action, and shows
 * the press as a fading fill. Pointer input of each kind runs through pointerDown, pointerMove,
 * pointerUp and pointerCancel; _tracking says whether a press is still live, and a press that has
 * been cancelled cannot tap any more. Keys and accessibility actions go straight to activate. The
 * widget may be larger than the box it draws: input counts over the whole widget, while fill,
 * border and child keep to boxRect. Subclasses supply contentSize, contentHeightForWidth and
 * paintContent, and the size hints, the box and the painting follow from those.
 */
#include "ui/kit/pressable.h"

#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScroller>
#include <QTabletEvent>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Qt makes mouse events from unaccepted touch and pen input; the pressable
// takes those inputs itself, so only a real mouse's events count.
bool pressableFromMouse(const QMouseEvent* event) {
  const QPointingDevice* device = event->pointingDevice();
  // An event without a device counts as a real mouse's.
  return !device || device->type() == QInputDevice::DeviceType::Mouse;
}

}  // namespace

TPressable::TPressable(QWidget* child, std::function<void()> onTap, QWidget* parent) : KitWidget(parent) {
  // Without this attribute touches would arrive only as mouse events made from them, which the
  // mouse handlers here ignore.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // During this constructor the virtual size functions are still TPressable's own. A subclass that
  // overrides them gets its height-for-width policy only from a later call, such as setMinimumBox
  // in its own constructor.
  setChild(child);
  setOnTap(std::move(onTap));
  setFocusRingShape(12, 2, 1.0);
}

// Cuts the connection before the members its lambda uses are destroyed; QObject's own destructor
// would do so only afterwards.
TPressable::~TPressable() { disconnect(_scrollerWatch); }

void TPressable::setChild(QWidget* child) {
  // Needed for more than speed: setting the same child again would otherwise delete it and then go
  // on using it.
  if (_child == child) return;
  delete _child;
  _child = child;
  if (_child) {
    _child->setParent(this);
    _child->show();
  }
  followChildHeightForWidth();
  updateGeometry();
  placeChild();
}

void TPressable::followChildHeightForWidth() {
  // Layouts ask an item for its height at a width only when its size policy
  // says so, and a fixed height caps it at the one-line hint: without this,
  // content that wraps is cut. Such content takes its height as a wrapped
  // label does.
  QSizePolicy policy = sizePolicy();
  const bool wraps = hasHeightForWidth();
  policy.setHeightForWidth(wraps);
  policy.setVerticalPolicy(wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  setSizePolicy(policy);
}

// An empty handler disables the pressable: pointers and keys no longer start anything, it leaves
// the focus chain, and it is announced as a grouping and not as a button.
void TPressable::setOnTap(std::function<void()> onTap) {
  const bool was = bool(_onTap);
  _onTap = std::move(onTap);
  if (!_onTap) {
    // Dropping the handler drops the press too: the resting fill shows at once.
    _tracking = false;
    _pressed = false;
    _fill.jumpTo(targetFill());
  }
  refreshFocusPolicy();
  if (was != bool(_onTap)) update();
}

void TPressable::setLook(TPressableLook look) {
  _look = std::move(look);
  _fill.jumpTo(targetFill());
  update();
}

void TPressable::setMinimumBox(QSizeF size) {
  if (_minimumBox == size) return;
  _minimumBox = size;
  // An infinite least width means "take the whole width on offer". This comes before
  // followChildHeightForWidth, which keeps the horizontal policy and settles only the vertical
  // one.
  setSizePolicy(std::isinf(size.width()) ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  followChildHeightForWidth();
  updateGeometry();
  placeChild();
  update();
}

void TPressable::setSemanticLabel(const QString& label) {
  _semanticLabel = label;
  setAccessibleName(label);
}

void TPressable::setSelected(std::optional<bool> selected) {
  if (_selected == selected) return;
  _selected = selected;
  update();
}

void TPressable::refreshFocusPolicy() {
  // A disabled pressable is no stop of the keyboard's focus chain.
  setFocusPolicy(_onTap ? Qt::StrongFocus : Qt::NoFocus);
}

QSizeF TPressable::contentSize() const {
  if (!_child) return {0, 0};
  return _child->sizeHint();
}

// No value means that the height does not depend on the width. The width is rounded down so that a
// wrapping child is never measured wider than the space it has.
std::optional<double> TPressable::contentHeightForWidth(double width) const {
  if (_child && _child->hasHeightForWidth()) return _child->heightForWidth(int(std::floor(width)));
  return std::nullopt;
}

QSize TPressable::sizeHint() const {
  const QSizeF content = contentSize();
  const double boxWidth =
      std::isinf(_minimumBox.width()) ? content.width() : std::max(content.width(), _minimumBox.width());
  const double boxHeight = std::max(content.height(), _minimumBox.height());
  return QSize(int(std::ceil(std::max<double>(boxWidth, kMinTarget))),
               int(std::ceil(std::max<double>(boxHeight, kMinTarget))));
}

QSize TPressable::minimumSizeHint() const {
  const QSize hint = sizeHint();
  // A full-width pressable may be squeezed down to the least touch target, where its content wraps
  // or is shortened; the others never go below their hint.
  if (std::isinf(_minimumBox.width())) return QSize(kMinTarget, hint.height());
  return hint;
}

// The 200 is only a probe width: what counts is whether there is an answer, not what it is.
bool TPressable::hasHeightForWidth() const { return contentHeightForWidth(200).has_value(); }

int TPressable::heightForWidth(int width) const {
  const std::optional<double> content = contentHeightForWidth(width);
  if (!content) return sizeHint().height();
  return int(std::ceil(std::max({*content, _minimumBox.height(), double(kMinTarget)})));
}

// Centres the drawn box in the widget. With content of 30 by 20, no least box and a widget of 48
// by 48, the box is 30 by 20 at (9, 14), and the rest is touch area that draws nothing.
QRectF TPressable::boxRect() const {
  const QSizeF content = contentSize();
  double w = std::isinf(_minimumBox.width()) ? width() : std::max(content.width(), _minimumBox.width());
  // The widget's own minimum width can enlarge the box, but its actual width has the last word, so
  // the box never spills over.
  w = std::min<double>(std::max<double>(w, minimumWidth()), width());
  const std::optional<double> wrapped = contentHeightForWidth(w);
  double h = std::max(wrapped.value_or(content.height()), _minimumBox.height());
  h = std::min<double>(std::max<double>(h, minimumHeight()), height());
  return QRectF((width() - w) / 2.0, (height() - h) / 2.0, w, h);
}

QColor TPressable::targetFill() const {
  const QuorvelTokens& t = tokens();
  const QColor fill = _look.fill.resolve(t);
  const QColor pressedFill = _look.pressedFill.resolve(t);
  // A disabled pressable never shows the pressed colour, even if a press was
  // left recorded.
  if (_pressed && _onTap && pressedFill.isValid()) return pressedFill;
  if (fill.isValid()) return fill;
  // Transparent in the pressed colour's hue, so a fade never passes through black.
  QColor clear = pressedFill.isValid() ? pressedFill : QColor(Qt::transparent);
  clear.setAlpha(0);
  return clear;
}

QColor TPressable::currentFill() const { return _fill.running() ? _fill.value() : targetFill(); }

void TPressable::setPressed(bool value) {
  // A hidden pressable starts no fade; hideEvent has already put it to rest.
  if (value == _pressed || !isVisible()) return;
  // Read before _pressed changes, because targetFill depends on it and would already give the new
  // colour.
  const QColor from = currentFill();
  _pressed = value;
  // With no fade running, the stored value may not be the colour on screen, so the fade is first
  // set to that colour. A fade under way is left alone and turns round from its present shade.
  if (!_fill.running()) _fill.jumpTo(from);
  animate(_fill, targetFill());
  update();
}

void TPressable::activate() {
  if (!_onTap) return;
  // The action may close the page this pressable is on.
  const std::function<void()> tap = _onTap;
  // The copy keeps the function alive even if the tap replaces the handler or deletes this object.
  // For the same reason nothing after this call may touch a member, and callers make it their last
  // step.
  tap();
}

void TPressable::watchScroller() {
  disconnect(_scrollerWatch);
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    // Asked first because QScroller::scroller() would create a scroller for a widget that has
    // none. The nearest ancestor that has one is watched, and it is looked up anew at each press.
    if (!QScroller::hasScroller(w)) continue;
    _scroller = QScroller::scroller(w);
    // A list that starts to drag takes the touch: the press is cancelled.
    _scrollerWatch = connect(_scroller, &QScroller::stateChanged, this, [this](QScroller::State state) {
      if (state == QScroller::Dragging || state == QScroller::Scrolling) pointerCancel();
    });
    return;
  }
}

void TPressable::pointerDown(QPointF at) {
  Q_UNUSED(at);
  if (!_onTap) return;
  _tracking = true;
  watchScroller();
  setPressed(true);
}

void TPressable::pointerMove(QPointF at) {
  if (!_tracking) return;
  // Leaving the widget ends the press for good: sliding back in does not revive it, and the
  // release then does nothing.
  if (!rect().contains(at.toPoint())) pointerCancel();
}

void TPressable::pointerUp(QPointF at) {
  if (!_tracking) return;
  // All the state of the press is cleared before activate runs, since the tap may hide or delete
  // this widget.
  _tracking = false;
  disconnect(_scrollerWatch);
  const bool inside = rect().contains(at.toPoint());
  setPressed(false);
  if (inside && isVisible()) activate();
}

void TPressable::pointerCancel() {
  _tracking = false;
  disconnect(_scrollerWatch);
  setPressed(false);
}

bool TPressable::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      auto* touch = static_cast<QTouchEvent*>(event);
      // Accepting the touch keeps Qt from making mouse events of it and brings the updates and the
      // end of the same touch here.
      touch->accept();
      if (touch->points().isEmpty()) return true;
      // Only the first point is followed, so further fingers neither move the press nor end it at
      // their own position.
      const QPointF at = touch->points().constFirst().position();
      if (event->type() == QEvent::TouchBegin)
        pointerDown(at);
      else if (event->type() == QEvent::TouchUpdate)
        pointerMove(at);
      else
        pointerUp(at);
      return true;
    }
    case QEvent::TouchCancel:
      event->accept();
      pointerCancel();
      return true;
    case QEvent::UngrabMouse:
      // Something else took the mouse in mid-press, so its release may never come. After a release
      // that was handled, _tracking is already false and this does nothing.
      if (_tracking) pointerCancel();
      break;
    default:
      break;
  }
  return KitWidget::event(event);
}

void TPressable::mousePressEvent(QMouseEvent* event) {
  // Accepted even when the button or device is ignored, so that a click never passes through to
  // the widget behind.
  event->accept();
  if (pressableFromMouse(event) && event->button() == Qt::LeftButton) pointerDown(event->position());
}

void TPressable::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (pressableFromMouse(event)) pointerMove(event->position());
}

void TPressable::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (pressableFromMouse(event) && event->button() == Qt::LeftButton) pointerUp(event->position());
}

void TPressable::tabletEvent(QTabletEvent* event) {
  // As with touch, accepting the pen's events keeps Qt from repeating them as mouse events.
  event->accept();
  switch (event->type()) {
    case QEvent::TabletPress:
      pointerDown(event->position());
      break;
    case QEvent::TabletMove:
      pointerMove(event->position());
      break;
    case QEvent::TabletRelease:
      pointerUp(event->position());
      break;
    default:
      break;
  }
}

void TPressable::keyPressEvent(QKeyEvent* event) {
  if (_onTap && isActivationKey(event)) {
    event->accept();
    // Repeats from a key held down are swallowed, so holding it taps once. Keys act on the way
    // down and do not show the pressed fill.
    if (!event->isAutoRepeat()) activate();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void TPressable::hideEvent(QHideEvent* event) {
  // A press whose pressable left the screen is over: its late finger-up or
  // cancel changes nothing, and it shows resting when it comes back.
  _tracking = false;
  disconnect(_scrollerWatch);
  // Set directly, because setPressed returns early once the widget is no longer visible and would
  // leave the press recorded.
  _pressed = false;
  _fill.jumpTo(targetFill());
  KitWidget::hideEvent(event);
}

// Jumps, so the fill does not fade from a colour of the old theme to one of the new.
void TPressable::themeChanged() { _fill.jumpTo(targetFill()); }

void TPressable::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  placeChild();
}

void TPressable::placeChild() {
  // Rounds outwards to whole pixels: a box from 10.5 to 20.5 gives the child 10 to 21.
  if (_child) _child->setGeometry(boxRect().toAlignedRect());
}

void TPressable::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Holds for the shadow, the box and paintContent. Child widgets paint themselves, so this
  // opacity does not reach them.
  painter.setOpacity(drawOpacity());
  const QRectF box = boxRect();
  const QuorvelTokens& t = tokens();
  if (_look.shadow) paintShadows(painter, box, _look.radii, _look.shadow(t));
  paintBox(painter, box, _look.radii, currentFill(), _look.border.resolve(t));
  paintContent(painter, box);
}

QAccessible::Role TPressable::accessibleRole() const {
  return _onTap ? QAccessible::Button : QAccessible::Grouping;
}

QAccessible::State TPressable::accessibleState() const {
  QAccessible::State state;
  state.disabled = !_onTap;
  state.focusable = bool(_onTap);
  state.pressed = _pressed;
  // Left unset, the pressable is not reported as selectable at all, which differs from being
  // selectable but not selected.
  if (_selected) {
    state.selectable = true;
    state.selected = *_selected;
  }
  return state;
}

QStringList TPressable::accessibleActionNames() const { return pressActionWhile(bool(_onTap)); }

void TPressable::doAccessibleAction(const QString& name) {
  // Takes the same path as a key, so a pressable without a handler ignores it.
  if (name == QAccessibleActionInterface::pressAction()) activate();
}

}  // namespace quorvel

#include "moc_pressable.cpp"
