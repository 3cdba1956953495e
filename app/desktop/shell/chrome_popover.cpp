/*
 * Opens a panel next to a trigger widget, inside the trigger's own window, and supplies the header
 * and menu rows that such panels hold. While it is open, one event filter on the application
 * handles outside presses, Escape, the arrow keys and content that changes size. open() builds a
 * frame for the shadow and border with a masked panel inside it, places both, and moves the focus
 * in on the next turn of the event loop; close() takes the filter away, drops the widgets and
 * gives the focus back. A controller and its popover point at each other, so both links have to
 * change together.
 */
#include "desktop/shell/chrome_popover.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "data/async/guard_callback.h"
#include "design/paint.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {
struct PopoverStyle {
  double radius = 10;
  double rowRadius = 6;
  double horizontalPadding = 10;
  double textSize = 13;
  double subtitleSize = 10.5;
  double lineGap = 2;
  double disabledOpacity = 0.45;
};
constexpr PopoverStyle kPopoverStyle;

// The panel's shape: the rounded box that is drawn and that its content is
// clipped to.
QPainterPath panelShape(const QRectF& box) { return roundedPath(box, kPopoverStyle.radius); }

// The raised surface under the panel: its shadow, fill and border, drawn
// antialiased around the box it leaves for the panel. It reaches past the box
// by the shadow's extent, so the shadow is not cut at the box's edge.
class PopoverFrame final : public KitWidget {
 public:
  explicit PopoverFrame(QWidget* parent) : KitWidget(parent) {
    setObjectName(QStringLiteral("chromePopoverFrame"));
  }
  // Rounded up, so a fractional extent is not cut: 23.2 would give 24. place() grows the frame by
  // this margin and box() takes it off again, so both must use the same value.
  [[nodiscard]] int margin() const {
    return static_cast<int>(std::ceil(shadowExtent(tokens().shadows.popover)));
  }
  [[nodiscard]] QRectF box() const {
    return QRectF(rect()).adjusted(margin(), margin(), -margin(), -margin());
  }
  // The accessible node is the panel inside; the frame is decoration.
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::NoRole; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = box();
    paintShadows(painter, surface, Radii::all(kPopoverStyle.radius), tokens().shadows.popover);
    paintBox(painter, surface, kPopoverStyle.radius, tokens().surface, tokens().border);
  }
};

// The panel the content sits in, over the frame's surface. Its mask keeps
// content that reaches the edge (a header's fill, a list that scrolls under
// the corners) inside the rounded shape and off the border the frame draws;
// the mask's stepped edge falls on the surface colour on both sides, so the
// frame's antialiased corners are what shows.
class PopoverPanel final : public KitWidget {
 public:
  explicit PopoverPanel(QWidget* parent) : KitWidget(parent) {
    setObjectName(QStringLiteral("chromePopover"));
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Pane; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    KitWidget::resizeEvent(event);
    // One pixel is taken off each side to leave the frame's border uncovered: a panel of 240 by
    // 100 shows 238 by 98. A mask is a fixed region and does not follow the widget, so it is made
    // anew at every resize.
    const QPainterPath inside = panelShape(QRectF(rect()).adjusted(1, 1, -1, -1));
    setMask(QRegion(inside.toFillPolygon().toPolygon()));
  }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens().surface); }
};
}  // namespace

ChromePopoverHeader::ChromePopoverHeader(const QString& title, QWidget* leading, QWidget* trailing,
                                         QWidget* parent)
    : KitWidget(parent) {
  setObjectName(QStringLiteral("chromePopoverHeader"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  // The bottom margin of 1 keeps the row's content off the dividing line that paintEvent() draws
  // in the last pixel row.
  row->setContentsMargins(static_cast<int>(kPopoverStyle.horizontalPadding), 0, 4, 1);
  row->setSpacing(8);
  if (leading != nullptr) row->addWidget(leading, 0, Qt::AlignVCenter);
  _title = new TextLabel(
      title,
      [](const QuorvelType& t) {
        return t.sans(kPopoverStyle.textSize, {.colour = t.tokens().ink, .weight = 600});
      },
      this);
  _title->setMaxLines(1);
  _title->setWrap(false);
  // With an ignored width the title can shrink below its text, so a long one neither widens the
  // panel nor pushes the trailing widget out.
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Centred like the views beside it: a title filling the row's height would
  // stand at its top, above a leading dot and a trailing button.
  row->addWidget(_title, 1, Qt::AlignVCenter);
  if (trailing != nullptr) row->addWidget(trailing, 0, Qt::AlignVCenter);
  setAccessibleName(title);
}

QString ChromePopoverHeader::title() const { return _title->text(); }

void ChromePopoverHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRectF(0, height() - 1, width(), 1), tokens().border);
}

// Opening and closing through a controller with no popover attached does nothing; the popover's
// destructor clears the link, so a controller may outlive it.
void ChromePopoverController::open() {
  if (_popover && !_popover->isOpen()) _popover->open();
}

void ChromePopoverController::close() {
  if (_popover) _popover->close();
}

// Without an explicit parent the trigger owns the popover, which then goes away with it.
ChromePopover::ChromePopover(QWidget* trigger, PanelBuilder panel, ChromePopoverOptions options,
                             ChromePopoverController* controller, QObject* parent)
    : QObject(parent ? parent : trigger),
      _trigger(trigger),
      _build(std::move(panel)),
      _options(std::move(options)) {
  setController(controller);
}

ChromePopover::~ChromePopover() {
  if (_controller && _controller->_popover == this) _controller->_popover = nullptr;
  qApp->removeEventFilter(this);
  // The frame is a child of the window, not of this object, so it would stay on screen if it were
  // not deleted here. The panel and its content go with it; if the window has already destroyed
  // the frame, the pointer is null and the delete does nothing.
  delete _frame.data();
}

// Two popovers can share a controller for a while: when B takes the controller that A holds, the
// controller points at B while A still refers to it. A letting go later must not cut B off.
void ChromePopover::setController(ChromePopoverController* controller) {
  if (_controller == controller) return;
  // The old controller lets go only when it still points at this popover.
  if (_controller && _controller->_popover == this) _controller->_popover = nullptr;
  _controller = controller;
  if (_controller) _controller->_popover = this;
}

// The room between the trigger and the window's edge on the chosen side, less the gap and the
// window margin. In a window 700 high, a trigger at 10 with height 30 and a gap of 4 leaves 656
// below it before the margin comes off. A trigger too close to the edge gives a negative room,
// which becomes 0.
double ChromePopover::maxHeight(double triggerTop, double triggerHeight, double windowHeight, double gap,
                                bool openAbove) {
  const double room = openAbove ? triggerTop - gap - kWindowMargin
                                : windowHeight - (triggerTop + triggerHeight) - gap - kWindowMargin;
  return std::clamp(room, 0.0, kMaxHeight);
}

// QRect's right() and bottom() name the last pixel inside, hence the added ones. A trigger at x
// 300 and 50 wide has right() 349, so a panel 200 wide aligned to its end starts at 350 - 200 =
// 150. With top 10, height 30 and gap 4 it starts at y 39 + 1 + 4 = 44. Opening above subtracts
// the limited height, so the panel's lower edge keeps the gap.
QRect ChromePopover::placement(const QRect& trigger, const QSize& window, double width, double height,
                               double gap, bool alignEnd, bool openAbove) {
  const double maximum = maxHeight(trigger.top(), trigger.height(), window.height(), gap, openAbove);
  const int h = static_cast<int>(std::min(height, maximum));
  const int w = static_cast<int>(width);
  const int x = alignEnd ? trigger.right() + 1 - w : trigger.left();
  const int y =
      openAbove ? trigger.top() - static_cast<int>(gap) - h : trigger.bottom() + 1 + static_cast<int>(gap);
  return {x, y, w, h};
}

void ChromePopover::toggle() {
  if (isOpen())
    close();
  else
    open();
}

void ChromePopover::open() {
  if (isOpen() || !_trigger || !_trigger->isVisible()) return;
  // Read before anything in the panel can take the focus; close() hands it back to this widget.
  _returnFocus = QApplication::focusWidget();
  QWidget* window = _trigger->window();
  // Made a child of the window so that the trigger's own parents do not clip it; raise() below
  // then puts it above its siblings.
  auto* frame = new PopoverFrame(window);
  auto* panel = new PopoverPanel(frame);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(_options.padding);
  // The builder gets the panel as parent and a callback that closes the popover. It may return
  // null, which leaves the panel empty.
  _content = _build ? _build(panel, guardCallback(this, [this] { close(); })) : nullptr;
  if (_content) column->addWidget(_content);
  panel->setAccessibleName(_options.semanticLabel);
  _frame = frame;
  _panel = panel;
  // Needs the frame, the panel and the content in place, and comes before show() so that the
  // popover first appears at its final position.
  place();
  frame->show();
  frame->raise();
  // Set on the application because a press outside the panel goes to some other widget and would
  // not reach a filter on the panel.
  qApp->installEventFilter(this);
  // After the frame, when the popover still shows, the focus goes inside.
  QPointer<QWidget> shown(panel);
  QTimer::singleShot(0, this, [this, shown] {
    // The popover may have been closed and opened again before this runs. The old panel can still
    // exist then, waiting for deletion, so it is also compared with the current one.
    if (!shown || _panel != shown) return;
    // The panel's first focusable widget, else the panel itself.
    QWidget* first = nullptr;
    for (QWidget* each : shown->findChildren<QWidget*>()) {
      if (each->isVisible() && each->isEnabled() && (each->focusPolicy() & Qt::TabFocus)) {
        first = each;
        break;
      }
    }
    (first != nullptr ? first : shown.data())->setFocus(Qt::PopupFocusReason);
  });
}

void ChromePopover::close() {
  if (!isOpen()) return;
  qApp->removeEventFilter(this);
  QWidget* frame = _frame;
  // Cleared before the frame is hidden, so that place() and eventFilter(), should hiding lead back
  // to them, find no panel and stop.
  _panel = nullptr;
  _frame = nullptr;
  if (frame != nullptr) {
    frame->hide();
    // close() can be called from a widget inside the panel, for instance by a key press there, so
    // deleting at once could destroy the object whose handler is still running.
    frame->deleteLater();
  }
  QPointer<QWidget> back = _returnFocus;
  _returnFocus = nullptr;
  // The earlier widget may have been hidden, disabled or destroyed in the meantime; the focus is
  // then left alone.
  if (back && back->isVisible() && back->isEnabled() && back->focusPolicy() != Qt::NoFocus)
    back->setFocus(Qt::PopupFocusReason);
}

void ChromePopover::place() {
  if (!_panel || !_frame || !_trigger) return;
  QWidget* window = _trigger->window();
  const QRect trigger(_trigger->mapTo(window, QPoint(0, 0)), _trigger->size());
  // Content that wraps is measured at the panel's own width, not at its
  // preferred one, or its last lines fall outside the panel.
  const int width = static_cast<int>(_options.width);
  const double natural =
      _panel->hasHeightForWidth() ? _panel->heightForWidth(width) : _panel->sizeHint().height();
  const QRect box = placement(trigger, window->size(), _options.width, natural, _options.gap,
                              _options.alignEnd, _options.openAbove);
  const int margin = static_cast<PopoverFrame*>(_frame.data())->margin();
  // A box of 300 by 200 at (150, 44) with a margin of 24 gives a frame of 348 by 248 at (126, 20).
  // The panel sits at (24, 24) inside it, which is (150, 44) in the window again.
  _frame->setGeometry(box.adjusted(-margin, -margin, margin, margin));
  _panel->setGeometry(QRect(QPoint(margin, margin), box.size()));
}

bool ChromePopover::eventFilter(QObject* watched, QEvent* event) {
  if (!_panel) return QObject::eventFilter(watched, event);
  // The filter sees the request before the panel does, so the layout still holds its old sizes;
  // measuring waits for the next turn of the event loop.
  if (watched == _panel && event->type() == QEvent::LayoutRequest) {
    // The content changed (a load ended, a list grew): the panel follows.
    QTimer::singleShot(0, this, [this] { place(); });
  } else if (event->type() == QEvent::MouseButtonPress) {
    // Compared in global coordinates, since the event's own position is relative to whichever
    // object received it.
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    const bool inPanel = _panel->rect().contains(_panel->mapFromGlobal(global));
    // A press on the trigger is left to the trigger: closing here as well would let its toggle()
    // find the popover closed and open it again. A press elsewhere closes the panel but is not
    // consumed, so it still reaches its target.
    const bool inTrigger = _trigger && _trigger->rect().contains(_trigger->mapFromGlobal(global));
    if (!inPanel && !inTrigger) close();
  } else if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only keys delivered to the panel or to something inside it count; typing elsewhere in the
    // window is not touched.
    if (widget != nullptr && (widget == _panel || _panel->isAncestorOf(widget))) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Escape) {
        close();
        return true;
      }
      // A part of the panel that scrolls keeps its arrows for scrolling.
      const auto* area = qobject_cast<QAbstractScrollArea*>(widget);
      const bool scrolls = area && area->verticalScrollBar()->maximum() > 0;
      if ((key == Qt::Key_Down || key == Qt::Key_Up) && !scrolls) {
        // Moves within the panel's focusable widgets, in their chain order.
        QList<QWidget*> stops;
        for (QWidget* each : _panel->findChildren<QWidget*>()) {
          if (each->isVisible() && each->isEnabled() && (each->focusPolicy() & Qt::TabFocus)) stops << each;
        }
        if (!stops.isEmpty()) {
          const qsizetype at = stops.indexOf(QApplication::focusWidget());
          const qsizetype step = key == Qt::Key_Down ? 1 : -1;
          // Wraps at both ends. With three stops, Down from 2 gives 3 % 3 = 0. Up from 0 gives -1
          // % 3 = -1, as the remainder keeps its sign in C++, and adding 3 before the second
          // remainder makes it 2. When the focus is on none of the stops, the first one is taken.
          const qsizetype next = at < 0 ? 0 : ((at + step) % stops.size() + stops.size()) % stops.size();
          stops.at(next)->setFocus(Qt::TabFocusReason);
        }
        // Consumed even when there is no stop to go to, so a widget in the panel that does not
        // scroll never gets Up or Down.
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

ChromeMenuRow::ChromeMenuRow(const QString& label, const Icon& icon, std::function<void()> onTap,
                             QWidget* parent)
    : KitWidget(parent), _label(label), _icon(icon), _onTap(std::move(onTap)) {
  setFixedHeight(static_cast<int>(_metrics.height));
  // Focus policy and cursor are settled once, here; none of the setters below revisits them. A
  // disabled row takes no focus, so the popover's first focus and its arrow keys pass over it.
  setFocusPolicy(enabledRow() ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(enabledRow() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleName(label);
}

void ChromeMenuRow::setSelected(bool selected) {
  _selected = selected;
  update();
}
void ChromeMenuRow::setTrailing(const QString& trailing) {
  _trailing = trailing;
  update();
}
void ChromeMenuRow::setShowsArrow(bool showsArrow) {
  _showsArrow = showsArrow;
  update();
}
void ChromeMenuRow::setEmphasis(bool emphasis) {
  _emphasis = emphasis;
  update();
}
void ChromeMenuRow::setMetrics(ChromeMenuRowMetrics metrics) {
  _metrics = metrics;
  // A row with a subtitle keeps its two-line height, so setMetrics() and setSubtitle() lead to the
  // same height in either order.
  if (_subtitle.isEmpty()) setFixedHeight(static_cast<int>(_metrics.height));
  updateGeometry();
  update();
}
void ChromeMenuRow::setSubtitle(const QString& subtitle) {
  _subtitle = subtitle;
  setFixedHeight(_subtitle.isEmpty() ? static_cast<int>(_metrics.height) : kTwoLineHeight);
  setAccessibleDescription(_subtitle);
  update();
}

QAccessible::State ChromeMenuRow::accessibleState() const {
  QAccessible::State state;
  state.selectable = true;
  state.selected = _selected;
  state.disabled = !enabledRow();
  return state;
}

void ChromeMenuRow::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) run();
}

void ChromeMenuRow::run() {
  if (!_onTap) return;
  // The tap may close the popover or rebuild the menu and so destroy this row; the copy stays
  // valid until the call returns.
  const auto tap = _onTap;
  tap();
}

void ChromeMenuRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  if (!enabledRow()) painter.setOpacity(kPopoverStyle.disabledOpacity);
  // A selected row stays lit without the pointer, while a disabled one does not light up on hover.
  // Hover strengthens the label only; the icon needs selection or emphasis.
  const bool lit = _selected || (highlighted() && enabledRow());
  if (lit) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.rowHover);
    painter.drawRoundedRect(QRectF(rect()), kPopoverStyle.rowRadius, kPopoverStyle.rowRadius);
  }
  const bool strongLabel = _emphasis || lit;
  const bool strongIcon = _emphasis || _selected;
  const double left = _metrics.horizontalPadding;
  const QRectF iconBox(left, (height() - _metrics.iconSize) / 2.0, _metrics.iconSize, _metrics.iconSize);
  if (!_icon.isNull())
    paintIcon(painter, iconBox, _icon, _metrics.iconSize, strongIcon ? t.ink : t.inkTertiary);
  const QuorvelTextStyle style =
      type().sans(kPopoverStyle.textSize,
                  {.colour = strongLabel ? t.ink : t.inkSecondary, .weight = strongLabel ? 500 : 400});
  // This edge moves left as things are drawn at the end of the row, and the label gets what
  // remains. In a row 240 wide with a padding of 10 it starts at 230; a trailing text 30 wide
  // moves it to 192, an arrow to 208. Trailing text wins when both are set.
  double right = width() - _metrics.horizontalPadding;
  if (!_trailing.isEmpty()) {
    const QuorvelTextStyle meta = type().mono(10.5);
    painter.setFont(meta.font());
    painter.setPen(meta.colour);
    const double w = QFontMetricsF(meta.font()).horizontalAdvance(_trailing);
    painter.drawText(QRectF(right - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter, _trailing);
    right -= w + 8;
  } else if (_showsArrow) {
    paintIcon(painter, QRectF(right - 14, (height() - 14) / 2.0, 14, 14), icons::chevronRight, 14,
              t.inkTertiary);
    right -= 22;
  }
  // The icon's space is kept even when the icon is null, so labels line up from row to row.
  const double textLeft = iconBox.right() + _metrics.iconGap;
  const double textWidth = std::max(0.0, right - textLeft);
  // One line is centred in the row; two share its middle, the label above.
  QRectF text(textLeft, 0, textWidth, height());
  if (!_subtitle.isEmpty()) {
    const QuorvelTextStyle meta = type().mono(kPopoverStyle.subtitleSize, {.colour = t.inkTertiary});
    const double labelHeight = QFontMetricsF(style.font()).height();
    const double metaHeight = QFontMetricsF(meta.font()).height();
    // Centres the two lines and their gap as one block. In a row 44 high, lines of 16 and 13 with
    // the gap of 2 leave 13, so the label starts at 6.5 and the subtitle at 24.5.
    const double top = (height() - labelHeight - kPopoverStyle.lineGap - metaHeight) / 2.0;
    text = QRectF(textLeft, top, textWidth, labelHeight);
    const QRectF metaBox(textLeft, text.bottom() + kPopoverStyle.lineGap, textWidth, metaHeight);
    painter.setFont(meta.font());
    painter.setPen(meta.colour);
    painter.drawText(metaBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(meta.font()).elidedText(_subtitle, Qt::ElideRight, metaBox.width()));
  }
  // Set again here because drawing the trailing text or the subtitle leaves the painter with their
  // font and colour.
  painter.setFont(style.font());
  painter.setPen(style.colour);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(style.font()).elidedText(_label, Qt::ElideRight, text.width()));
}

void ChromeMenuRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && enabledRow()) {
    run();
    return;
  }
  // Releases that do not activate the row go on to the base class, among them those outside it or
  // on a disabled row.
  KitWidget::mouseReleaseEvent(event);
}

void ChromeMenuRow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (enabledRow() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    run();
    event->accept();
    return;
  }
  KitWidget::keyPressEvent(event);
}

}  // namespace quorvel

#include "moc_chrome_popover.cpp"
