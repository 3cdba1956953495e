/*
 * Implements a segmented choice, an on/off switch with its labelled row and colour scope, a
 * checkbox and a slider. The owner holds the real value: input only calls a callback with the
 * proposed value, and the control shows it once the owner calls the setter. Setters store their
 * argument and then repaint, or go through a refresh step that works out focus policy, cursor and
 * animation targets again. Callbacks are copied to a local before they are called, so one that
 * replaces the stored callback does not destroy the function that is running.
 */
#include "desktop/widgets/d_controls.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The inset is the track's margin around the segments and the gap lies between neighbours.
// Painting, hit testing and size hints all build on both.
constexpr double kTrackInset = 2;
constexpr double kSegmentGap = 2;

}  // namespace

QuorvelShadows dRaisedShadow(const QuorvelTokens& tokens) {
  // A copy, so the theme's own shadow list stays as it is; the added layer has no offset and uses
  // the strong border colour.
  QuorvelShadows shadows = tokens.shadows.raised;
  shadows.append({tokens.borderStrong, QPointF(0, 0), 0, 1});
  return shadows;
}

// --- DSegmented ----------------------------------------------------------------------------

DSegmentedBase::DSegmentedBase(QWidget* parent) : KitWidget(parent) {
  // Without tracking, Qt sends move events only while a button is held, and hovering a segment
  // would go unnoticed.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void DSegmentedBase::setSegments(QList<Segment> segments) {
  _segments = std::move(segments);
  // One fill per segment, kept in step with the options.
  while (_fills.size() < _segments.size()) _fills.append(Tween<QColor>(Millis(150)));
  while (_fills.size() > _segments.size()) _fills.removeLast();
  // Keeps the focus index inside the new list: focus 4 with three segments becomes 2. The inner
  // max gives an empty list the range 0 to 0, since std::clamp needs a lower bound that does not
  // exceed the upper one.
  _focus = std::clamp(_focus, 0, std::max(0, count() - 1));
  if (_hovered >= count()) _hovered = -1;
  refresh();
}

// Does not call the choose callback. A negative index means that no segment is selected.
void DSegmentedBase::setSelectedIndex(int index) {
  _selected = index;
  refresh();
}

void DSegmentedBase::setChoose(std::function<void(int)> choose) {
  _choose = std::move(choose);
  refresh();
}

void DSegmentedBase::setSegmentHeight(double height) {
  _height = height;
  refresh();
}
void DSegmentedBase::setFontSize(double size) {
  _fontSize = size;
  refresh();
}
void DSegmentedBase::setExpand(bool expand) {
  _expand = expand;
  // The policy has to agree with segmentRects(), which shares out the whole width when expanding
  // and uses natural widths otherwise.
  setSizePolicy(expand ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
  refresh();
}
void DSegmentedBase::setHorizontalInset(double inset) {
  _inset = inset;
  refresh();
}
void DSegmentedBase::setIconsOnly(bool iconsOnly) {
  _iconsOnly = iconsOnly;
  refresh();
}
void DSegmentedBase::setShowIcons(bool showIcons) {
  _showIcons = showIcons;
  refresh();
}

// Accepts any index, including the -1 that stands for no segment, because the bounds are tested
// before the list is read.
bool DSegmentedBase::isChoosable(int index) const {
  return !isReadOnly() && index >= 0 && index < count() && !_segments.at(index).disabled;
}

// Share of the width when expanding. The added 4 keeps short labels from getting too little: "Day"
// weighs 7 and "Month" 9. With icons only, all segments are equal.
double DSegmentedBase::weight(int index) const {
  if (_iconsOnly) return 1;
  return double(_segments.at(index).label.size()) + 4;
}

QString DSegmentedBase::tooltipAt(int index) const {
  if (index < 0 || index >= count()) return {};
  const auto& s = _segments.at(index);
  if (!s.tooltip.isEmpty()) return s.tooltip;
  // With icons only the icon replaces the label on screen, so the label serves as the tip unless
  // the segment has its own.
  return _iconsOnly ? s.label : QString();
}

// The text style and the 14 + 7 for icon and gap must match paintEvent(), or labels would be cut
// or sit off centre.
double DSegmentedBase::naturalWidth(int index) const {
  const auto& s = _segments.at(index);
  if (_iconsOnly && !s.icon.isNull()) return 2 * _inset + 14;
  double content = textWidth(s.label, type().sans(_fontSize, {.height = 1.0, .weight = 500}));
  if (_showIcons && !s.icon.isNull()) content += 14 + 7;
  return 2 * _inset + content;
}

// The one source of segment geometry, used for painting, hit testing and accessibility, so what is
// seen and what is clicked agree. The boxes are computed anew on each call, in segment order.
QList<QRectF> DSegmentedBase::segmentRects() const {
  QList<QRectF> rects;
  const int n = count();
  if (n == 0) return rects;
  double x = kTrackInset;
  if (_expand) {
    double total = 0;
    for (int i = 0; i < n; ++i) total += weight(i);
    // What remains after both insets and the gaps, never below zero. At width 166 with weights 7
    // and 9 that is 166 - 4 - 2 = 160, split into 70 and 90, so the boxes start at x 2 and 74.
    const double space = std::max(0.0, width() - 2 * kTrackInset - kSegmentGap * (n - 1));
    for (int i = 0; i < n; ++i) {
      const double w = space * weight(i) / total;
      rects.append(QRectF(x, kTrackInset, w, _height));
      x += w + kSegmentGap;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const double w = naturalWidth(i);
      rects.append(QRectF(x, kTrackInset, w, _height));
      x += w + kSegmentGap;
    }
  }
  return rects;
}

QSize DSegmentedBase::sizeHint() const {
  double w = 2 * kTrackInset + kSegmentGap * std::max(0, count() - 1);
  for (int i = 0; i < count(); ++i) w += naturalWidth(i);
  // Rounds up so that fractional text widths still fit: segments of 40.3 and 50.2 need 4 + 2 +
  // 90.5 = 96.5, which becomes 97.
  return {int(std::ceil(w)), int(std::ceil(_height + 2 * kTrackInset))};
}

QSize DSegmentedBase::minimumSizeHint() const {
  // Lets a layout go below the natural width, down to two insets and 8 pixels per segment. Three
  // segments with an inset of 10 give 4 + 3 * 28 = 88.
  return {int(std::ceil(2 * kTrackInset + count() * (2 * _inset + 8))), sizeHint().height()};
}

QString DSegmentedBase::accessibleValue() const {
  return _selected >= 0 ? _segments.at(_selected).label : QString();
}

QAccessible::State DSegmentedBase::accessibleState() const {
  QAccessible::State state;
  state.disabled = isReadOnly();
  return state;
}

// Describes one segment as a tab to assistive tools. The index must be valid. A segment without a
// label is named by its tooltip.
AccessibleItem DSegmentedBase::accessibleItem(int index) const {
  const auto& segment = _segments.at(index);
  AccessibleItem item;
  item.name = segment.label.isEmpty() ? segment.tooltip : segment.label;
  item.role = QAccessible::PageTab;
  item.state.selectable = true;
  item.state.selected = index == _selected;
  item.state.focusable = isChoosable(index);
  item.state.focused = hasFocus() && index == _focus;
  item.state.disabled = !isChoosable(index);
  item.rect = segmentRects().at(index).toAlignedRect();
  return item;
}

// Does for assistive tools what a click does: the segment becomes the roving focus and is
// reported, even if it is selected already.
void DSegmentedBase::activateAccessibleItem(int index) {
  if (!isChoosable(index)) return;
  _focus = index;
  refresh();
  const auto choose = _choose;
  choose(index);
}

// Brings everything derived back in line with the fields, so code that changes selection, hover,
// options or callback calls it afterwards. It expects one fill per segment, which setSegments()
// provides.
void DSegmentedBase::refresh() {
  const bool enabled = !isReadOnly();
  setFocusPolicy(enabled && count() > 0 ? Qt::StrongFocus : Qt::NoFocus);
  // Changing the policy does not take away focus that the widget already has, so it is dropped by
  // hand.
  if (!enabled && hasFocus()) clearFocus();
  const auto& t = tokens();
  for (int i = 0; i < count(); ++i) {
    const bool highlighted = isChoosable(i) && (i == _hovered || (focusShown() && i == _focus));
    // Selection beats highlighting, so hovering the selected segment leaves its fill alone.
    const QColor fill = i == _selected ? t.surface : (highlighted ? t.fillStrong : QColor(Qt::transparent));
    animate(_fills[i], fill);
  }
  setCursor(isChoosable(_hovered) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Labels, icons or insets may have changed the size hint, and the layout has to ask for it
  // again.
  updateGeometry();
  update();
}

void DSegmentedBase::themeChanged() {
  // A new theme is no interaction: the segments take its fills at once, or a
  // live switch would fade the selected one over from the old theme's.
  refresh();
  // Works only after refresh(), which has just set the new targets.
  for (Tween<QColor>& fill : _fills) fill.jumpTo(fill.target());
}

// Returns the segment under a point, or -1. Each box grows by 1 sideways, half the gap, so
// neighbours meet: boxes ending at 72 and starting at 74 both reach 73, and the first one wins
// there. Vertically the track's margin counts too.
int DSegmentedBase::segmentAt(QPointF point) const {
  const auto rects = segmentRects();
  for (int i = 0; i < rects.size(); ++i)
    if (rects[i].adjusted(-1, -kTrackInset, 1, kTrackInset).contains(point)) return i;
  return -1;
}

void DSegmentedBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // When not expanding, the track stops at its natural width even if the widget has been made
  // wider.
  const QRectF track(0, 0, _expand ? width() : std::min<double>(width(), sizeHint().width()),
                     _height + 2 * kTrackInset);
  paintBox(painter, track, 8, t.fill, t.border);
  const auto rects = segmentRects();
  for (int i = 0; i < rects.size(); ++i) {
    const QRectF box = rects[i];
    const bool selected = i == _selected;
    // The same condition as in refresh(); if the two drift apart, a segment's text colour and fill
    // will disagree.
    const bool highlighted = isChoosable(i) && (i == _hovered || (focusShown() && i == _focus));
    // A disabled segment fades as a disabled button does; its tooltip says why.
    painter.setOpacity(_segments.at(i).disabled && !selected ? 0.45 : 1.0);
    if (selected) paintShadows(painter, box, Radii::all(8), dRaisedShadow(t));
    paintBox(painter, box, 8, _fills[i].value());
    const QColor colour = selected || highlighted ? t.ink : t.inkSecondary;
    const auto& s = _segments.at(i);
    const QRectF content = box.adjusted(_inset, 0, -_inset, 0);
    if (_iconsOnly && !s.icon.isNull()) {
      paintIcon(painter, content, s.icon, 14, colour);
      continue;
    }
    const auto style = type().sans(_fontSize, {.colour = colour, .height = 1.0, .weight = 500});
    double labelWidth = std::min(textWidth(s.label, style), content.width());
    const bool icon = _showIcons && !s.icon.isNull();
    // Reserves 21 for icon and gap. With 80 of content and a text of 70, the label is held to 59,
    // so icon and label together fill the 80 exactly.
    if (icon) labelWidth = std::min(labelWidth, std::max(0.0, content.width() - 21));
    double x = content.center().x() - (labelWidth + (icon ? 21 : 0)) / 2;
    if (icon) {
      paintIcon(painter, QRectF(x, box.center().y() - 7, 14, 14), s.icon, 14, colour);
      x += 21;
    }
    paintText(painter, QRectF(x, box.top(), labelWidth + 1, box.height()), s.label, style,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  }
}

void DSegmentedBase::mouseMoveEvent(QMouseEvent* event) {
  const int hovered = segmentAt(event->position());
  // Moves within one segment change nothing, so the refresh and its layout request run only when
  // the pointer crosses into another.
  if (hovered != _hovered) {
    _hovered = hovered;
    refresh();
  }
}

void DSegmentedBase::leaveEvent(QEvent* event) {
  // Cleared before the base handler runs, so that it already finds no segment hovered.
  _hovered = -1;
  KitWidget::leaveEvent(event);
}

void DSegmentedBase::mousePressEvent(QMouseEvent* event) {
  // Other buttons store -1, so their release cannot complete a click.
  _pressed = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
  event->accept();
}

void DSegmentedBase::mouseReleaseEvent(QMouseEvent* event) {
  const int index = segmentAt(event->position());
  // Press and release must fall on the same segment. If both miss, -1 equals -1, but
  // isChoosable(-1) is false and nothing happens.
  const bool clicked = index == _pressed && isChoosable(index);
  _pressed = -1;
  event->accept();
  if (!clicked) return;
  _focus = index;
  const auto choose = _choose;
  choose(index);  // the current value is reported again too
}

void DSegmentedBase::focusInEvent(QFocusEvent* event) {
  // Roving focus: the selected segment (or the first that can be chosen) takes it.
  _focus = _selected >= 0 ? _selected : 0;
  // The search runs only when nothing is selected, and the count limits it, so a list with every
  // segment disabled still ends. With no segments the body never runs, which also avoids the
  // modulo by zero.
  for (int tried = 0; tried < count() && _selected < 0 && !isChoosable(_focus); ++tried)
    _focus = (_focus + 1) % count();
  KitWidget::focusInEvent(event);
  refresh();
}

// Moves from the selected segment, not from the focused one. If the owner does not take up a
// choice, the next press of the same arrow proposes the same segment again.
void DSegmentedBase::step(int delta) {
  const int n = count();
  if (isReadOnly() || n == 0) return;
  // Wraps at both ends: with four segments, +1 from 3 gives (3 + 1 + 4) % 4 = 0, and -1 from 0
  // gives 3.
  int target = ((_selected + delta + n) % n + n) % n;
  // Disabled segments are passed over in the arrow's direction.
  for (int tried = 1; tried < n && !isChoosable(target); ++tried) target = ((target + delta) % n + n) % n;
  // Reached with an unchoosable target when the whole round found nothing to choose.
  if (!isChoosable(target)) return;
  _focus = target;
  notifyAccessibleItemFocus(target);
  refresh();
  // Unlike a click, an arrow that ends up on the current segment reports nothing.
  if (!isCurrent(target)) {
    const auto choose = _choose;
    choose(target);
  }
}

void DSegmentedBase::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) {
    KitWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
      step(+1);
      event->accept();
      return;
    case Qt::Key_Left:
    case Qt::Key_Up:
      step(-1);
      event->accept();
      return;
    default:
      break;
  }
  // Enter or Space reports the focused segment, even if it is the selected one.
  if (isActivationKey(event) && isChoosable(_focus)) {
    event->accept();
    const auto choose = _choose;
    choose(_focus);
    return;
  }
  KitWidget::keyPressEvent(event);
}

// Tooltips belong to single segments, so the event is answered here from the pointer position. It
// counts as handled even without a tip, and a tip left over from a neighbour is then hidden.
bool DSegmentedBase::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = tooltipAt(segmentAt(help->pos()));
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), plainToolTip(tip), this);
    return true;
  }
  return KitWidget::event(event);
}

// --- DToggleTone ------------------------------------------------------------------------------

DToggleTone::DToggleTone(ColourRef colour, QWidget* parent) : QWidget(parent), _colour(colour) {}

void DToggleTone::setColour(ColourRef colour) {
  // Dependents hear of it only when the colour differs.
  if (colour == _colour) return;
  _colour = colour;
  // findChildren() searches all levels below. A switch under a nearer tone is refreshed as well,
  // but finds that nearer tone again.
  for (DToggle* toggle : findChildren<DToggle*>()) toggle->refresh();
}

// Walks up from the parent and takes the nearest tone. Without one it returns an empty reference,
// and the switch passes accent to resolve() for that case.
ColourRef DToggleTone::of(const QWidget* widget) {
  for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (const auto* tone = qobject_cast<const DToggleTone*>(w)) return tone->colour();
  }
  return {};
}

// --- DToggle ---------------------------------------------------------------------------------

DToggle::DToggle(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : KitWidget(parent), _value(value), _onChanged(std::move(onChanged)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  refresh();
}

// Only shows the value; the callback is not called, so an owner can answer a change with this
// setter without a loop.
void DToggle::setValue(bool value) {
  _value = value;
  refresh();
}
void DToggle::setOnChanged(std::function<void(bool)> onChanged) {
  _onChanged = std::move(onChanged);
  refresh();
}
void DToggle::setCompact(bool compact) {
  _compact = compact;
  refresh();
}

QSizeF DToggle::trackSize() const { return _compact ? QSizeF(34, 20) : QSizeF(38, 22); }

QSize DToggle::sizeHint() const { return trackSize().toSize(); }

QColor DToggle::knobShadowColour(const QuorvelTokens& tokens) {
  QColor colour = tokens.shadows.raised.value(0).colour;
  // Triples the opacity of the theme's first raised layer but stops at 0.24: 0.06 becomes 0.18,
  // and 0.1 is held at 0.24. On an empty list value(0) yields a default layer instead of failing.
  colour.setAlphaF(float(std::min(0.24, colour.alphaF() * 3.0)));
  return colour;
}

QAccessible::State DToggle::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _value;
  state.disabled = !isActionable();
  return state;
}

// Derives size, focus, cursor and animation targets from the current fields. Each setter ends
// here, and so does a tone above when its colour changes.
void DToggle::refresh() {
  const auto& t = tokens();
  const bool enabled = isActionable();
  setFixedSize(trackSize().toSize());
  setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
  if (!enabled && hasFocus()) clearFocus();
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Half the track height as radius gives the ring the track's round ends: 11 normally, 10 when
  // compact.
  setFocusRingShape(trackSize().height() / 2, 3, 0.22);
  animate(_track, _value ? DToggleTone::of(this).resolve(t, &QuorvelTokens::accent) : t.borderHeavy);
  animate(_knob, _value ? 1.0 : 0.0);
  update();
}

void DToggle::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  // A tone above may have been set before the switch was placed under it.
  const auto& t = tokens();
  // Jumps, so the switch appears in its final colour without a fade. The choice of colour repeats
  // the one in refresh(), and both must change together.
  _track.jumpTo(_value ? DToggleTone::of(this).resolve(t, &QuorvelTokens::accent) : t.borderHeavy);
}

void DToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity());
  const auto& t = tokens();
  const QSizeF track = trackSize();
  const QRectF box(QPointF(0, 0), track);
  paintBox(painter, box, track.height() / 2, _track.value());
  const double knob = knobSize();
  // The way the knob can slide, with a margin of 2 at each end. For a knob of 18 on the 38 wide
  // track this is 16, so its left edge runs from 2 to 18.
  const double travel = track.width() - 2 * 2 - knob;
  const QRectF knobBox(2 + travel * _knob.value(), (track.height() - knob) / 2, knob, knob);
  paintShadows(painter, knobBox, Radii::all(knob / 2), {{knobShadowColour(t), QPointF(0, 1), 2, 0}});
  paintBox(painter, knobBox, knob / 2, t.onAccent);
}

QStringList DToggle::accessibleActionNames() const {
  if (!isActionable()) return {};
  return {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()};
}

void DToggle::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::toggleAction() || name == QAccessibleActionInterface::pressAction())
    toggle();
}

// Proposes the opposite value and leaves _value alone; the switch moves when the owner calls
// setValue(). Without a callback it does nothing.
void DToggle::toggle() {
  if (!_onChanged) return;
  const auto callback = _onChanged;
  callback(!_value);
}

// Accepting the press makes this widget the receiver of the matching release, which is where the
// switch toggles.
void DToggle::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DToggle::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Letting go outside the switch cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
}

void DToggle::keyPressEvent(QKeyEvent* event) {
  if (isActionable() && isActivationKey(event)) {
    event->accept();
    toggle();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// --- DToggleRow ------------------------------------------------------------------------------

DToggleRow::DToggleRow(const QString& title, const QString& description, bool value,
                       std::function<void(bool)> onChanged, QMargins inset, bool showDivider, QWidget* parent)
    : KitWidget(parent), _divider(showDivider) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(inset);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new TextLabel(
      title, [](const QuorvelType& t) { return t.sans(13.5); }, this));
  texts->addWidget(new TextLabel(
      description, [](const QuorvelType& t) { return t.small(); }, this));
  // The stretch gives spare width to the texts and so keeps the switch at the far end.
  row->addLayout(texts, 1);
  _toggle = new DToggle(value, std::move(onChanged), this);
  // The switch draws no text of its own, so the row's title becomes its name for assistive tools.
  _toggle->setSemanticLabel(title);
  row->addWidget(_toggle, 0, Qt::AlignVCenter);
}

void DToggleRow::setValue(bool value) { _toggle->setValue(value); }

void DToggleRow::paintEvent(QPaintEvent*) {
  if (!_divider) return;
  QPainter painter(this);
  // The line takes the bottom pixel row of the widget and adds nothing to its height.
  painter.fillRect(QRect(0, height() - 1, width(), 1), tokens().divider);
}

// --- DCheckbox ---------------------------------------------------------------------------------

DCheckbox::DCheckbox(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : KitWidget(parent), _value(value), _onChanged(std::move(onChanged)) {
  setFixedSize(18, 18);
  // Starts outside the Tab order; setKeyboardFocusable() is what lets it in.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void DCheckbox::setValue(bool value) {
  _value = value;
  update();
}

void DCheckbox::setOnChanged(std::function<void(bool)> onChanged) {
  _onChanged = std::move(onChanged);
  refreshFocus();
}

void DCheckbox::setKeyboardFocusable(bool focusable) {
  _keyboardFocusable = focusable;
  setFocusRingShape(8, 3, 0.22);
  refreshFocus();
}

void DCheckbox::refreshFocus() {
  // Until keyboard focus is asked for, the policy is left as it was set elsewhere.
  if (!_keyboardFocusable) return;
  const bool changeable = _onChanged && isEnabled();
  setFocusPolicy(changeable ? Qt::StrongFocus : Qt::NoFocus);
}

void DCheckbox::changeEvent(QEvent* event) {
  KitWidget::changeEvent(event);
  // Whether the box can take focus depends on being enabled, so the policy is worked out again on
  // each such change.
  if (event->type() == QEvent::EnabledChange) refreshFocus();
}

void DCheckbox::keyPressEvent(QKeyEvent* event) {
  if (_keyboardFocusable && _onChanged && isEnabled() && isActivationKey(event)) {
    event->accept();
    const auto callback = _onChanged;
    callback(!_value);
    return;
  }
  KitWidget::keyPressEvent(event);
}

QAccessible::State DCheckbox::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _value;
  return state;
}

QStringList DCheckbox::accessibleActionNames() const {
  if (!_onChanged) return {};
  return {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()};
}

void DCheckbox::doAccessibleAction(const QString& name) {
  if (!_onChanged) return;
  if (name != QAccessibleActionInterface::toggleAction() && name != QAccessibleActionInterface::pressAction())
    return;
  const auto callback = _onChanged;
  callback(!_value);
}

void DCheckbox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  // The accent border is there in both states; only the fill and the tick tell them apart.
  paintBox(painter, QRectF(0, 0, 18, 18), 8, _value ? t.accent : t.surface, t.accent, 1.5);
  if (_value) paintIcon(painter, QRectF(0, 0, 18, 18), icons::check, 12, t.onAccent);
}

void DCheckbox::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DCheckbox::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !_onChanged)
    return;
  const auto callback = _onChanged;
  callback(!_value);
}

// --- DSlider -----------------------------------------------------------------------------------

namespace {
constexpr double kThumbRadius = 7;
// The halo's radius is also the margin at each end of the track, so the halo stays inside the
// widget at both extremes. The fixed height of 28 is twice this radius.
constexpr double kOverlayRadius = 14;
constexpr double kTrackHeight = 4;
}  // namespace

DSlider::DSlider(double value, double min, double max, std::function<void(double)> onChanged,
                 std::function<void(double)> onChangeEnd, QWidget* parent)
    : KitWidget(parent), _value(value), _min(min), _max(max), _onChangeEnd(std::move(onChangeEnd)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(28);
  // Goes through the setter because that also sets focus policy and cursor.
  setOnChanged(std::move(onChanged));
}

void DSlider::setValue(double value) {
  _value = value;
  update();
}
void DSlider::setRange(double min, double max) {
  _min = min;
  _max = max;
  update();
}
void DSlider::setDivisions(std::optional<int> divisions) {
  _divisions = divisions;
  update();
}
void DSlider::setShowTicks(bool show) {
  _showTicks = show;
  update();
}
void DSlider::setOnChanged(std::function<void(double)> onChanged) {
  _onChanged = std::move(onChanged);
  setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(_onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

// The value as drawn and announced. _value itself is kept unclamped, so widening the range later
// can bring it back. An empty or reversed range shows the minimum, which also keeps std::clamp
// within its rules.
double DSlider::shownValue() const { return _max > _min ? std::clamp(_value, _min, _max) : _min; }

// Maps the value to the thumb's centre. At width 228, a value of 2.5 in 0 to 10 gives 14 + 0.25 *
// 200 = 64.
double DSlider::thumbX() const {
  const double span = _max - _min;
  const double fraction = span > 0 ? (shownValue() - _min) / span : 0;
  return kOverlayRadius + fraction * (width() - 2 * kOverlayRadius);
}

// Rounds to the nearest division, counted from the minimum. For 0 to 1 with 4 divisions the step
// is 0.25, so 0.6 is 2.4 steps and becomes 0.5. Without divisions the value passes through.
double DSlider::snapped(double value) const {
  if (!_divisions || *_divisions <= 0) return value;
  const double stepSize = (_max - _min) / *_divisions;
  return _min + std::round((value - _min) / stepSize) * stepSize;
}

// The reverse of thumbX(), with snapping added. The lower limit of 1 avoids dividing by zero in a
// very narrow widget, and the clamp holds the value at an end when the pointer is dragged past it.
double DSlider::valueAt(double x) const {
  const double usable = std::max(1.0, width() - 2 * kOverlayRadius);
  const double fraction = std::clamp((x - kOverlayRadius) / usable, 0.0, 1.0);
  return snapped(_min + fraction * (_max - _min));
}

QString DSlider::accessibleValue() const { return QString::number(shownValue()); }

QStringList DSlider::accessibleActionNames() const {
  if (!isActionable()) return {};
  return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
}

void DSlider::doAccessibleAction(const QString& name) {
  if (!isActionable()) return;
  if (name == QAccessibleActionInterface::increaseAction())
    step(keyStep());
  else if (name == QAccessibleActionInterface::decreaseAction())
    step(-keyStep());
}

std::optional<AccessibleNumber> DSlider::accessibleNumber() const {
  return AccessibleNumber{shownValue(), _min, std::max(_min, _max), keyStep()};
}

// Turns the absolute value into a distance from the shown one, so it is clamped, snapped and
// reported just like a key step.
void DSlider::setAccessibleNumber(double value) {
  if (isActionable()) step(value - shownValue());
}

// One division, or a twentieth of the range without divisions: 5 for 0 to 100.
double DSlider::keyStep() const {
  return _divisions && *_divisions > 0 ? (_max - _min) / *_divisions : (_max - _min) / 20;
}

// A key or accessibility step is a finished change, so it reports the value and also signals the
// end. Clamping comes before snapping: in 0 to 10 with 5 divisions, 3 plus 2 is 5, or 2.5 steps,
// and lands on 6.
void DSlider::step(double delta) {
  const double value = snapped(std::clamp(shownValue() + delta, _min, _max));
  report(value);
  if (_onChangeEnd) {
    const auto callback = _onChangeEnd;
    callback(value);
  }
}

void DSlider::report(double value) {
  if (!_onChanged) return;
  const auto callback = _onChanged;
  callback(value);
}

void DSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isActionable()) painter.setOpacity(0.45);
  const auto& t = tokens();
  const double midY = height() / 2.0;
  const double x = thumbX();
  const QRectF track(kOverlayRadius, midY - kTrackHeight / 2, width() - 2 * kOverlayRadius, kTrackHeight);
  paintBox(painter, track, kTrackHeight / 2, t.borderStrong);
  paintBox(painter, QRectF(track.left(), track.top(), x - track.left(), kTrackHeight), kTrackHeight / 2,
           t.accent);
  if (_showTicks && _divisions && *_divisions > 0) {
    // Both ends get a dot, so 4 divisions draw 5.
    for (int i = 0; i <= *_divisions; ++i) {
      const double tx = track.left() + track.width() * i / *_divisions;
      painter.setPen(Qt::NoPen);
      // Dots on the filled part need the contrasting colour, as accent on accent would not show.
      painter.setBrush(tx <= x ? t.onAccent : t.accent);
      painter.drawEllipse(QPointF(tx, midY), 1, 1);
    }
  }
  // Drawn before the thumb, so that the halo lies behind it.
  if (_dragging) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(t.focusRing, 0.12));
    painter.drawEllipse(QPointF(x, midY), kOverlayRadius, kOverlayRadius);
  }
  const QRectF thumb(x - kThumbRadius, midY - kThumbRadius, 2 * kThumbRadius, 2 * kThumbRadius);
  paintShadows(painter, thumb, Radii::all(kThumbRadius),
               {{withAlpha(Qt::black, _dragging ? 0.24 : 0.2), QPointF(0, _dragging ? 3 : 1),
                 _dragging ? 6 : 1.5, 0}});
  paintBox(painter, thumb, kThumbRadius, t.accent);
}

void DSlider::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (!isActionable() || event->button() != Qt::LeftButton) return;
  _dragging = true;
  update();
  // The press itself already moves the value to the pointer; no drag is needed. The end callback
  // waits for the release.
  report(valueAt(event->position().x()));
}

void DSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) return;
  report(valueAt(event->position().x()));
}

void DSlider::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!_dragging) return;
  _dragging = false;
  update();
  // Taken from the release position, not from _value, because the owner may not have stored the
  // last reported value.
  const double value = valueAt(event->position().x());
  if (_onChangeEnd) {
    const auto callback = _onChangeEnd;
    callback(value);
  }
}

void DSlider::keyPressEvent(QKeyEvent* event) {
  if (!isActionable()) return KitWidget::keyPressEvent(event);
  double delta = 0;
  if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up) delta = keyStep();
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down) delta = -keyStep();
  // Covers keys the slider does not use, and also an empty range, where the step itself is zero.
  if (delta == 0) return KitWidget::keyPressEvent(event);
  event->accept();
  step(delta);
}

}  // namespace quorvel

#include "moc_d_controls.cpp"
