/*
 * Builds and paints the page headers and the two navigation bars. Each bar makes one button per
 * item, and the button's closure holds the item's index, so a tap only reports that index through
 * onSelect; the selection moves when the owner calls setCurrentIndex. Mouse, touch, key and
 * accessibility input all end in the button's doAccessibleAction. Pixel constants are repeated
 * between size hints, child placement and painting, so a change in one has to be matched in the
 * others.
 */
#include "ui/kit/bars.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTouchEvent>

#include <cmath>

#include "ui/kit/tones.h"
#include "widgets/display.h"
#include "widgets/text_label.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

namespace {
// True for a real mouse and for an event that names no device. Mouse events Qt makes from a touch
// carry the touch device and come out false, so a finger's tap isn't counted twice.
bool barsFromMouse(const QMouseEvent* event) {
  const QPointingDevice* device = event->pointingDevice();
  return !device || device->type() == QInputDevice::DeviceType::Mouse;
}
const QColor kPendingAmber(0xD4A72C);
}  // namespace

// --- TBackLink -----------------------------------------------------------------

TBackLink::TBackLink(const QString& label, std::function<void()> onTap, QWidget* parent)
    : TPressable(nullptr, std::move(onTap), parent), _label(label) {
  setMinimumBox(QSizeF(0, 44));
}

QString TBackLink::accessibleFallbackName() const { return QStringLiteral("Back to ") + _label; }

QSizeF TBackLink::contentSize() const {
  // 24 for the chevron and 2 between it and the label, the 26 by which paintContent shifts the
  // text, then 8 spare. A label 50.3 wide gives ceil(76.3) + 8 = 85.
  return {std::ceil(24 + 2 + textWidth(_label, type().sans(16))) + 8, 44};
}

void TBackLink::paintContent(QPainter& painter, const QRectF& box) {
  const QColor accent = tokens().accent;
  paintIcon(painter, QRectF(box.left(), box.center().y() - 12, 24, 24), icons::chevronLeft, 24, accent);
  paintText(painter, box.adjusted(26, 0, 0, 0), _label, type().sans(16, {.colour = accent}),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

// --- TTopBar -------------------------------------------------------------------

TTopBar::TTopBar(const QString& backLabel, std::function<void()> onBack, const QString& title,
                 QList<QWidget*> actions, QWidget* parent)
    : KitWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(48);
  auto* row = new QHBoxLayout(this);
  // The bottom margin of 1 keeps the row off the border that paintEvent draws in the last pixel
  // line.
  row->setContentsMargins(8, 0, 8, 1);
  row->setSpacing(4);
  if (!backLabel.isEmpty() && onBack) {
    _back = new TBackLink(backLabel, std::move(onBack));
    row->addWidget(_back);
  }
  auto* heading = new TextLabel(title, [](const QuorvelType& t) { return t.sans(14, {.weight = 500}); });
  heading->setAlignment(Qt::AlignCenter);
  heading->setMaxLines(1);
  heading->setWrap(false);
  heading->setAccessibleRole(QAccessible::Heading);
  // Ignored takes the title's own width out of the layout, so a long title is squeezed between the
  // back link and the actions instead of widening the bar. It is centred in the space they leave,
  // not in the whole bar.
  heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(heading, 1);
  for (QWidget* action : actions) row->addWidget(action);
}

void TTopBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  painter.fillRect(QRect(0, height() - 1, width(), 1), tokens().border);
}

// --- TPageTitle ----------------------------------------------------------------

TPageTitle::TPageTitle(const QString& title, QList<QWidget*> actions, QMargins insets, QWidget* parent)
    : KitWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(insets);
  row->setSpacing(8);
  auto* heading = new TextLabel(title, [](const QuorvelType& t) {
    QuorvelTextStyle style = t.serif(24, {.height = 1.2, .weight = 600});
    style.letterSpacing = -0.48;
    return style;
  });
  heading->setAccessibleRole(QAccessible::Heading);
  heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(heading, 1);
  for (QWidget* action : actions) row->addWidget(action);
}

// --- TNavButton ----------------------------------------------------------------

TNavButton::TNavButton(TNavItem item, bool current, std::function<void()> onTap, Settings settings,
                       QWidget* parent)
    : KitWidget(parent),
      _item(std::move(item)),
      _current(current),
      _onTap(std::move(onTap)),
      _settings(settings) {
  // Without this, event() gets no touches, only mouse events made from them, which barsFromMouse
  // turns away.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setFocusPolicy(Qt::StrongFocus);
  setFocusRingShape(settings.rail ? 14 : 8, 2, 1.0);
}

void TNavButton::setCurrent(bool current) {
  if (_current == current) return;
  _current = current;
  update();
}

void TNavButton::setPressed(bool pressed) {
  if (_pressed == pressed || !isVisible()) return;
  _pressed = pressed;
  update();
}

// The selected tint wins over the pressed fill. A bottom bar button gets an invalid colour in each
// case, and paintEvent then skips the fill.
QColor TNavButton::background() const {
  if (_settings.rail && _current) return TTones::of(this).accentTint;
  // Only rounded buttons show a pressed colour: the rail's, not the bottom bar's.
  if (_settings.rail && _pressed) return tokens().fill;
  return {};
}

QColor TNavButton::inkColour() const { return _current ? tokens().accent : tokens().inkTertiary; }

// x counts from the button's middle, y from its top. In a bottom bar button 78 wide, the offset
// (8, 8) puts the dot at x 47, y 8.
QRectF TNavButton::dotRect() const {
  if (!_item.dot) return {};
  return QRectF(width() / 2.0 + _settings.dotOffset.x(), _settings.dotOffset.y(), 8, 8);
}

QString TNavButton::spokenLabel() const {
  if (!_item.dot) return _item.label;
  return _item.label + QStringLiteral(", ") +
         (*_item.dot == TNavDot::unread ? QStringLiteral("unread") : QStringLiteral("changes waiting"));
}

QAccessible::State TNavButton::accessibleState() const {
  QAccessible::State state;
  state.selectable = true;
  state.selected = _current;
  state.focusable = true;
  return state;
}

void TNavButton::doAccessibleAction(const QString&) {
  if (_onTap) {
    // The handler may delete this button, and _onTap with it; the copy keeps the running closure
    // alive.
    const auto tap = _onTap;
    tap();
  }
}

// A press that was cancelled has already cleared _pressed, so the lift does nothing. The tap comes
// last because its handler may delete the button.
void TNavButton::release(QPointF at) {
  if (!_pressed) return;
  setPressed(false);
  if (rect().contains(at.toPoint())) doAccessibleAction({});
}

bool TNavButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      auto* touch = static_cast<QTouchEvent*>(event);
      // Accepting the begin brings the rest of the touch here and keeps Qt from making mouse
      // events of it.
      touch->accept();
      if (touch->points().isEmpty()) return true;
      const QPointF at = touch->points().constFirst().position();
      if (event->type() == QEvent::TouchBegin) setPressed(true);
      // Sliding off cancels for good: only TouchBegin sets the press.
      if (event->type() == QEvent::TouchUpdate && !rect().contains(at.toPoint())) setPressed(false);
      if (event->type() == QEvent::TouchEnd) release(at);
      return true;
    }
    case QEvent::TouchCancel:
      setPressed(false);
      return true;
    default:
      return KitWidget::event(event);
  }
}

void TNavButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (barsFromMouse(event) && event->button() == Qt::LeftButton) setPressed(true);
}

void TNavButton::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (barsFromMouse(event) && !rect().contains(event->position().toPoint())) setPressed(false);
}

void TNavButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (barsFromMouse(event) && event->button() == Qt::LeftButton) release(event->position());
}

void TNavButton::keyPressEvent(QKeyEvent* event) {
  if (isActivationKey(event)) {
    event->accept();
    if (!event->isAutoRepeat()) doAccessibleAction({});
    return;
  }
  KitWidget::keyPressEvent(event);
}

void TNavButton::hideEvent(QHideEvent* event) {
  // Set directly, as setPressed does nothing once the button isn't visible.
  _pressed = false;
  KitWidget::hideEvent(event);
}

void TNavButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QColor fill = background();
  if (fill.isValid()) paintBox(painter, QRectF(rect()), _settings.rail ? 14 : 0, fill);
  const QColor ink = inkColour();
  const double iconSize = _settings.rail ? 21 : 22;
  const QuorvelTextStyle label =
      type().sans(11, {.colour = ink, .height = 1.2, .weight = _current ? 600 : 500});
  const double labelHeight = label.lineHeight();
  // Icon, gap of 4 and label are centred as one block. In a rail button 58 high with a label line
  // of 13.2, top is (58 - 21 - 4 - 13.2) / 2 = 9.9.
  const double top = (height() - iconSize - 4 - labelHeight) / 2;
  paintIcon(painter, QRectF((width() - iconSize) / 2, top, iconSize, iconSize), _item.icon, iconSize, ink);
  paintText(painter, QRectF(2, top + iconSize + 4, width() - 4, labelHeight), _item.label, label,
            {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false});
  if (_item.dot) {
    const QRectF dot = dotRect();
    // The pen draws a ring in the surface colour around the dot. Its stroke straddles the outline,
    // so the ellipse is shrunk by 1 on each side to stay within dotRect.
    painter.setPen(QPen(t.surface, 2));
    painter.setBrush(*_item.dot == TNavDot::unread ? t.accent : kPendingAmber);
    painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
  }
}

// --- TBottomBar ----------------------------------------------------------------

TBottomBar::TBottomBar(QList<TNavItem> items, int currentIndex, std::function<void(int)> onSelect,
                       QWidget* parent)
    : KitWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  for (qsizetype i = 0; i < items.size(); ++i) {
    const int index = int(i);
    auto* button = new TNavButton(
        items[i], index == currentIndex,
        [onSelect, index] {
          if (onSelect) onSelect(index);
        },
        {QPointF(8, 8), false}, this);
    _buttons.append(button);
    if (items[i].guideAnchor) new GuideAnchor(*items[i].guideAnchor, button);
  }
}

// The inset only makes the bar taller: the buttons stay at the top and paintEvent fills the strip
// below them.
void TBottomBar::setBottomInset(int inset) {
  _bottomInset = inset;
  updateGeometry();
}

// An index outside the list, such as -1, leaves no button current. onSelect isn't called, so a
// handler can call this without a loop.
void TBottomBar::setCurrentIndex(int index) {
  for (qsizetype i = 0; i < _buttons.size(); ++i) _buttons[i]->setCurrent(i == index);
}

// 59 is the border line and the 58 of the buttons, as resizeEvent places them.
QSize TBottomBar::sizeHint() const { return QSize(390, 59 + _bottomInset); }

void TBottomBar::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  if (_buttons.isEmpty()) return;
  // Every item gets an equal share of the width.
  const double share = double(width()) / double(_buttons.size());
  // Both edges are rounded from the same products, so neighbours meet without gap or overlap. At
  // 392 wide, five items have a share of 78.4 and edges at 0, 78, 157, 235, 314 and 392.
  for (qsizetype i = 0; i < _buttons.size(); ++i) {
    const int left = int(std::round(double(i) * share));
    const int right = int(std::round(double(i + 1) * share));
    _buttons[i]->setGeometry(left, 1, right - left, 58);
  }
}

void TBottomBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  painter.fillRect(QRect(0, 0, width(), 1), tokens().border);
}

// --- TRail ---------------------------------------------------------------------

TRail::TRail(QList<TNavItem> items, int currentIndex, std::function<void(int)> onSelect, QWidget* parent)
    : KitWidget(parent), _mark(new QuorvelMark(30, this)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  for (qsizetype i = 0; i < items.size(); ++i) {
    const int index = int(i);
    auto* button = new TNavButton(
        items[i], index == currentIndex,
        [onSelect, index] {
          if (onSelect) onSelect(index);
        },
        {QPointF(7, 8), true}, this);
    _buttons.append(button);
    if (items[i].guideAnchor) new GuideAnchor(*items[i].guideAnchor, button);
  }
}

void TRail::setInsets(QMargins safeArea) {
  _safeArea = safeArea;
  updateGeometry();
  // New insets may leave the rail's size as it is, and then Qt sends no resize event, so the
  // children are placed here. Null marks this call: resizeEvent doesn't pass it on to the base
  // class.
  resizeEvent(nullptr);
}

void TRail::setCurrentIndex(int index) {
  for (qsizetype i = 0; i < _buttons.size(); ++i) _buttons[i]->setCurrent(i == index);
}

QSize TRail::sizeHint() const {
  // 10 above the mark, its 30, 16 below it, 62 for each button with its gap, and 10 at the end:
  // five buttons without insets make 376.
  return QSize(76 + _safeArea.left(),
               10 + 30 + 16 + int(_buttons.size()) * 62 + 10 + _safeArea.top() + _safeArea.bottom());
}

void TRail::resizeEvent(QResizeEvent* event) {
  if (event) KitWidget::resizeEvent(event);
  const int left = _safeArea.left();
  int y = _safeArea.top() + 10;
  _mark->setGeometry(left + (76 - 30) / 2, y, 30, 30);
  y += 30 + 16;
  for (TNavButton* button : _buttons) {
    // 6 on either side of the 64 fills the 76 wide column beside the left inset.
    button->setGeometry(left + 6, y, 64, 58);
    y += 58 + 4;
  }
}

void TRail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  painter.fillRect(QRect(width() - 1, 0, 1, height()), tokens().border);
}

}  // namespace quorvel

#include "moc_bars.cpp"
