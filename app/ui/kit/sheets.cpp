/*
 * Puts modal sheets and toast cards on screen as child widgets laid over the window. A sheet's
 * taps, drags, Escape and programmatic finishes meet in one private close step, which hands focus
 * back, schedules deletion and then reports the result. Sheet geometry is recomputed as a whole
 * whenever the window, the content's layout or the keyboard inset changes. Toast cards mirror the
 * controller's list: a change signal leads to a rebuild by id and then a fresh stacking. A tap on
 * a card only asks the controller to dismiss, and the card leaves when the list no longer holds
 * it.
 */
#include "ui/kit/sheets.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr double kSheetRadius = 16;
// A downward drag this far closes a dismissible bottom sheet.
constexpr double kSheetDragClose = 80;
// The toast widget is larger than the card it draws, by this room on each side, because painting
// is clipped to the widget and the shadow needs space. Anything that positions or hit-tests a card
// has to take the room off again.
constexpr int kToastRoomX = 10;
constexpr int kToastRoomTop = 4;
constexpr int kToastRoomBottom = 18;
constexpr int kToastPadding = 14;

// The panel of a sheet: the content in a column, no painting of its own (the
// layer draws the panel's background and shadow under it).
class SheetPanel final : public QWidget {
 public:
  explicit SheetPanel(QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Adding the content to the layout makes it a child of the panel, so it is deleted together
    // with the layer.
    column->addWidget(content);
  }
};

}  // namespace

// --- TSheetLayer ---------------------------------------------------------------

TSheetLayer::TSheetLayer(QWidget* window, Kind kind, QWidget* content, bool dismissible, double width,
                         std::function<void(std::optional<QVariant>)> onClosed)
    : KitWidget(window),
      _window(window),
      _kind(kind),
      _panel(new SheetPanel(content, this)),
      _content(content),
      _dismissible(dismissible),
      _width(width),
      _onClosed(std::move(onClosed)) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Sheet"));
  // Read before anything below can move the focus, so that close() can give it back.
  _focusBefore = QApplication::focusWidget();
  // The layer sits in no layout, so it learns of window resizes only through this filter.
  window->installEventFilter(this);
  // Content that changes size once open (a list that arrives after its
  // loading state) is placed again, so the sheet grows to show it instead of
  // running off the bottom of the window.
  content->installEventFilter(this);
  place();
  raise();
  show();
  _cover.cover(this);
  // Without focus inside the layer, Escape would go elsewhere. Content that already picked a focus
  // child keeps it, and keys that child ignores still travel up to the layer.
  if (!_content->focusWidget()) setFocus(Qt::OtherFocusReason);
}

TSheetLayer::~TSheetLayer() {
  if (_window) _window->removeEventFilter(this);
  // The content goes with the layer's children, after this body: events it
  // gets on its way out must not reach a layer that is already gone.
  if (_content) _content->removeEventFilter(this);
}

// Walks up the parents starting at the widget itself, so the nearest layer wins, a layer finds
// itself, and null gives null.
TSheetLayer* TSheetLayer::of(const QWidget* widget) {
  for (QObject* o = const_cast<QWidget*>(widget); o; o = o->parent())
    if (auto* layer = qobject_cast<TSheetLayer*>(o)) return layer;
  return nullptr;
}

// Does not look at `_dismissible`, which lets content close a sheet that taps and Escape cannot.
void TSheetLayer::finish(const QVariant& value) { close(value); }

void TSheetLayer::dismiss() {
  if (_dismissible) close(std::nullopt);
}

// The flag makes a second call do nothing, so the callback runs at most once. A null value means
// dismissed.
void TSheetLayer::close(std::optional<QVariant> value) {
  if (_closed) return;
  _closed = true;
  _cover.uncover();
  hide();
  // Comes after hide(), since Qt moves the focus on when the widget holding it is hidden, and
  // before the callback, so that a sheet opened from there records the right widget to return to.
  if (_focusBefore) _focusBefore->setFocus(Qt::OtherFocusReason);
  // Moved to a local so the callback does not depend on the layer while it runs; no member is
  // touched after it starts.
  const auto onClosed = std::move(_onClosed);
  // Deferred because the call often comes from a handler of the layer or of a widget inside it,
  // which must still exist when the stack unwinds.
  deleteLater();
  if (onClosed) onClosed(std::move(value));
}

void TSheetLayer::setBottomViewInset(int inset) {
  // Negative insets count as none. Only bottom sheets use the value; form sheets stay centred.
  _keyboardInset = std::max(0, inset);
  place();
}

QRect TSheetLayer::panelGeometry() const { return _panel->geometry(); }

void TSheetLayer::place() {
  if (!_window || !_content) return;
  setGeometry(_window->rect());
  const int windowHeight = height();
  // Content between two states (its new part not shown until the next turn)
  // measures nothing: the panel keeps its height rather than folding to none.
  const auto measured = [this](int width) {
    // Wrapping content is asked for its height at the width the panel will really get, which is
    // why the two kinds pass different widths. A want of 0 with the panel at 300 gives 300.
    const int want =
        _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
    return want > 0 || _panel->height() == 0 ? want : _panel->height();
  };
  if (_kind == Kind::bottom) {
    const int maxHeight = int(std::floor(windowHeight * kBottomShare));
    const int want = measured(width());
    // In a window 800 high the limit is 736: content wanting 900 gets 736, content wanting 300
    // gets 300. The content's minimum is itself capped at the limit because std::clamp requires
    // its lower bound not to exceed the upper one.
    const int h = std::clamp(want, std::min(_content->minimumSizeHint().height(), maxHeight), maxHeight);
    _panel->setGeometry(0, windowHeight - h - _keyboardInset + int(_dragOffset), width(), h);
  } else {
    // Leaves 16 on each side when the window is narrow: a 520 sheet in a 400 window becomes 368.
    // Windows of 32 or less use their full width, so the result does not reach zero or below.
    const int w = std::min(int(_width), width() - 32 > 0 ? width() - 32 : width());
    const int maxHeight = int(std::floor(windowHeight * kFormShare));
    const int want = measured(w);
    const int h = std::min(want, maxHeight);
    _panel->setGeometry((width() - w) / 2, (windowHeight - h) / 2, w, h);
  }
  // The panel's background and shadow belong to the layer's painting, so moving the panel alone
  // would leave them stale.
  update();
}

bool TSheetLayer::eventFilter(QObject* watched, QEvent* event) {
  // Runs at once, so the barrier keeps covering the window while it is being resized.
  if (watched == _window && event->type() == QEvent::Resize) place();
  // Placed once the content's layout has taken the request: asked now, it
  // answers for the layout it is about to replace.
  if (_content && watched == _content && event->type() == QEvent::LayoutRequest && !_closed)
    QMetaObject::invokeMethod(this, &TSheetLayer::place, Qt::QueuedConnection);
  return KitWidget::eventFilter(watched, event);
}

void TSheetLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  painter.fillRect(rect(), _kind == Kind::bottom ? t.sheetScrim : t.scrim);
  const QRectF panel = _panel->geometry();
  // In the dark theme the sheet's canvas and the page behind the scrim are
  // both near black and a shadow does not show: a hairline draws the edge.
  const QColor edge = t.brightness == Brightness::dark ? t.borderStrong : QColor();
  if (_kind == Kind::bottom) {
    // The box reaches 16 below the panel, which puts its bottom edge outside the window when no
    // keyboard inset lifts the sheet.
    paintBox(painter, panel.adjusted(0, 0, 0, kSheetRadius), Radii{kSheetRadius, kSheetRadius, 0, 0},
             t.canvas, edge);
  } else {
    paintShadows(painter, panel, Radii::all(kSheetRadius), t.shadows.modal);
    paintBox(painter, panel, kSheetRadius, t.canvas, edge);
  }
}

void TSheetLayer::mousePressEvent(QMouseEvent* event) {
  // An ignored press would travel on to the window under the sheet.
  event->accept();
  const QPointF at = event->position();
  if (_panel->geometry().contains(at.toPoint())) {
    // Presses that the content leaves unhandled bubble up to here, so a drag can begin on any
    // passive part of the sheet.
    if (_kind == Kind::bottom && _dismissible) _dragStart = at;
    return;
  }
  // Remembered because a barrier tap needs both ends outside the panel; a press that starts on the
  // panel and slides off does not count.
  _barrierPressed = true;
}

void TSheetLayer::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (_dragStart) {
    const double dy = event->position().y() - _dragStart->y();
    _dragStart.reset();
    _dragOffset = 0;
    // Only the distance at release counts: pressed at 500, a release at 580 closes and one at 579
    // does not. Upward drags are negative and leave the sheet open.
    if (dy >= kSheetDragClose) {
      dismiss();
      return;
    }
    place();
    return;
  }
  if (_barrierPressed && !_panel->geometry().contains(event->position().toPoint())) {
    _barrierPressed = false;
    dismiss();
  }
  _barrierPressed = false;
}

void TSheetLayer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Consumed even when dismissal is refused, so Escape does not act on the window behind.
    event->accept();
    dismiss();
    return;
  }
  KitWidget::keyPressEvent(event);
}

TSheetLayer* showTSheet(QWidget* host, QWidget* content, bool dismissible,
                        std::function<void(std::optional<QVariant>)> onClosed) {
  // Parented to the top-level window, so the barrier covers more than the host. The layer deletes
  // itself after closing, so callers should not hold the raw pointer beyond that. The 0 is a width
  // that bottom sheets ignore.
  return new TSheetLayer(host->window(), TSheetLayer::Kind::bottom, content, dismissible, 0,
                         std::move(onClosed));
}

// `onClosed` comes before `dismissible` here, the reverse of showTSheet.
TSheetLayer* showTFormSheet(QWidget* host, QWidget* content, double width,
                            std::function<void(std::optional<QVariant>)> onClosed, bool dismissible) {
  return new TSheetLayer(host->window(), TSheetLayer::Kind::form, content, dismissible, width,
                         std::move(onClosed));
}

// --- TSheetHandle, TSheetBody --------------------------------------------------

TSheetHandle::TSheetHandle(QWidget* parent) : KitWidget(parent) {
  // Fixed height keeps the handle at its hint of 25: 10 above the bar, 5 of bar, 10 below.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TSheetHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBox(painter, QRectF((width() - 36) / 2.0, 10, 36, 5), 2.5, tokens().borderHeavy);
}

TSheetBody::TSheetBody(QWidget* child, const QString& title, QWidget* trailing, int bottomInset,
                       QWidget* parent)
    : KitWidget(parent), _child(child) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 0, 20, 16 + bottomInset);
  column->setSpacing(0);
  column->addWidget(new TSheetHandle);
  // A trailing widget alone also gets the row; the empty heading then takes the stretch and keeps
  // it at the right end.
  if (!title.isEmpty() || trailing) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 4, 0, 12);
    auto* heading = new TextLabel(title, [](const QuorvelType& t) { return t.sans(16, {.weight = 600}); });
    heading->setAccessibleRole(QAccessible::Heading);
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(heading, 1);
    if (trailing) line->addWidget(trailing);
    column->addLayout(line);
  }
  // The child shrinks when the sheet reaches its height limit.
  child->setMinimumHeight(0);
  column->addWidget(child, 1);
}

// --- TToastCard ----------------------------------------------------------------

namespace {
// These styles are shared by heightForWidth() and paintEvent(), so the measured and the drawn text
// agree.
QuorvelTextStyle toastHeadlineStyle(const QuorvelType& type, bool danger) {
  return type.sans(
      14, {.colour = danger ? type.tokens().danger : type.tokens().ink, .height = 1.35, .weight = 600});
}
QuorvelTextStyle toastBodyStyle(const QuorvelType& type) {
  return type.sans(13, {.colour = type.tokens().inkSecondary, .height = 1.45});
}
QuorvelTextStyle toastNowStyle(const QuorvelType& type) {
  return type.sans(12, {.colour = type.tokens().inkTertiary});
}
}  // namespace

TToastCard::TToastCard(const ToastMessage& message, std::function<void()> onDismiss, QWidget* parent)
    : KitWidget(parent),
      _id(message.id),
      _title(message.title.value_or(QString())),
      _message(message.message),
      _danger(message.danger),
      _onDismiss(std::move(onDismiss)) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  if (!_danger) {
    _mark = new QuorvelMark(24, this);
    // Lets a tap on the mark reach the card below it.
    _mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (message.actionLabel) {
    auto* label = new TextLabel(*message.actionLabel, [](const QuorvelType& t) {
      return t.sans(14, {.colour = t.tokens().accent, .weight = 600});
    });
    // Held to one line because heightForWidth() reserves a fixed 20 for it.
    label->setMaxLines(1);
    label->setWrap(false);
    const std::function<void()> action = message.action;
    // The action runs once, then the toast goes; without an action the label
    // still dismisses.
    _action = new TPressable(
        label,
        [action, this] {
          // Copied first: the action may lead to the card's destruction, after which the member
          // could not be read.
          const auto dismissCard = _onDismiss;
          if (action) action();
          if (dismissCard) dismissCard();
        },
        this);
    _action->setSemanticLabel(*message.actionLabel);
  }
}

// A title that is present but empty counts as missing: the message moves up to the headline and
// body() is empty, so it is not shown twice.
QString TToastCard::headline() const { return _title.isEmpty() ? _message : _title; }
QString TToastCard::body() const { return _title.isEmpty() ? QString() : _message; }

QString TToastCard::accessibleFallbackName() const {
  return body().isEmpty() ? headline() : headline() + QStringLiteral(". ") + body();
}

QRectF TToastCard::cardRect() const {
  return QRectF(rect()).adjusted(kToastRoomX, kToastRoomTop, -kToastRoomX, -kToastRoomBottom);
}

// Comes to 74: room 10, padding 14, the 38 square and a gap of 12.
double TToastCard::textLeft() const { return kToastRoomX + kToastPadding + 38 + 12; }

double TToastCard::textWidthAt(int width) const {
  // A width of 380 leaves 282 for text. The floor of 40 keeps very narrow widgets from measuring
  // with a zero or negative width.
  return std::max(40.0, width - textLeft() - kToastRoomX - kToastPadding);
}

// Has to add up the same pieces that paintEvent() and resizeEvent() place. A headline and body of
// 19 each with an action give 19 + 2 + 19 + 24 = 64, then 92 with padding and 114 with the shadow
// room.
int TToastCard::heightForWidth(int width) const {
  const QuorvelType t = type();
  const double textW = textWidthAt(width);
  const double nowW = textWidth(QStringLiteral("now"), toastNowStyle(t)) + 8;
  double h = measureText(headline(), toastHeadlineStyle(t, _danger), textW - nowW).height();
  if (!body().isEmpty()) h += 2 + measureText(body(), toastBodyStyle(t), textW).height();
  if (_action) h += 4 + 20;
  // A short text still needs the height of the 38 square beside it.
  h = std::max(38.0, h);
  return int(std::ceil(h + 2 * kToastPadding)) + kToastRoomTop + kToastRoomBottom;
}

void TToastCard::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  const QRectF card = cardRect();
  if (_mark)
    _mark->setGeometry(int(card.left() + kToastPadding + 7), int(card.top() + kToastPadding + 7), 24, 24);
  if (_action) {
    const QSize hint = _action->sizeHint();
    // The label's line is the last of the text; the 44 high target centres on it.
    const double lineCentre = card.bottom() - kToastPadding - 10;
    // The target is wider than its label, and half of the surplus goes left of the text edge: with
    // a hint of 80 and a label of 56 it starts at 62 instead of 74.
    _action->setGeometry(int(textLeft()) - (hint.width() - _action->child()->sizeHint().width()) / 2,
                         int(lineCentre - 22), hint.width(), 44);
  }
}

void TToastCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  const QRectF card = cardRect();
  paintShadows(painter, card, Radii::all(18), t.shadows.popover);
  paintBox(painter, card, 18, withAlpha(t.surface, 0.97), t.borderStrong);
  const QRectF square(card.left() + kToastPadding, card.top() + kToastPadding, 38, 38);
  paintBox(painter, square, 10, t.surface, t.border);
  if (_danger) paintIcon(painter, square, icons::circleAlert, 20, t.danger);
  const double textW = textWidthAt(width());
  const QuorvelTextStyle now = toastNowStyle(ty);
  const double nowW = textWidth(QStringLiteral("now"), now) + 8;
  const QuorvelTextStyle head = toastHeadlineStyle(ty, _danger);
  const QSizeF headSize = measureText(headline(), head, textW - nowW);
  const double left = textLeft();
  double y = card.top() + kToastPadding;
  paintText(painter, QRectF(left, y, textW - nowW, headSize.height()), headline(), head);
  // "now" shares the headline's first baseline.
  paintText(painter,
            QRectF(left + textW - nowW + 8, y + (head.lineHeight() - now.lineHeight()) / 2 + 1, nowW,
                   now.lineHeight()),
            QStringLiteral("now"), now, {.maxLines = 1, .wrap = false});
  y += headSize.height();
  // The offset of 2 matches the gap counted in heightForWidth(). The action is a child widget and
  // draws itself.
  if (!body().isEmpty()) {
    const QSizeF bodySize = measureText(body(), toastBodyStyle(ty), textW);
    paintText(painter, QRectF(left, y + 2, textW, bodySize.height()), body(), toastBodyStyle(ty));
  }
}

void TToastCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TToastCard::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Tested against the visible card, so a release over the shadow room does nothing.
  if (event->button() == Qt::LeftButton && cardRect().contains(event->position()) && _onDismiss) {
    // A local copy keeps the function alive while it runs, even if the call destroys the card.
    const auto dismissCard = _onDismiss;
    dismissCard();
  }
}

bool TToastCard::event(QEvent* event) {
  if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate) {
    // Accepting the begin brings the later touch events here and keeps Qt from synthesizing mouse
    // events for the same tap.
    event->accept();
    return true;
  }
  if (event->type() == QEvent::TouchEnd) {
    event->accept();
    auto* touch = static_cast<QTouchEvent*>(event);
    if (!touch->points().isEmpty() && cardRect().contains(touch->points().constFirst().position()) &&
        _onDismiss) {
      const auto dismissCard = _onDismiss;
      dismissCard();
    }
    return true;
  }
  if (event->type() == QEvent::Show) {
    // A live region: a new toast is announced as it shows.
    QAccessibleEvent shown(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
  }
  return KitWidget::event(event);
}

// --- TToastOverlay -------------------------------------------------------------

TToastOverlay::TToastOverlay(ToastController& controller, QWidget* child, int top, QWidget* parent)
    : KitWidget(parent), _controller(controller), _child(child), _top(top) {
  if (_child) _child->setParent(this);
  connect(&_controller, &ChangeNotifier::changed, this, &TToastOverlay::rebuild);
  // Shows toasts the controller already holds, for which no signal will come.
  rebuild();
}

void TToastOverlay::setTablet(bool tablet) {
  _tablet = tablet;
  place();
}

void TToastOverlay::setTop(int top) {
  _top = top;
  place();
}

QList<TToastCard*> TToastOverlay::cards() const {
  QList<TToastCard*> cards;
  // Order comes from `_order`, as a QHash has none. Each id in it must have a card in `_cards`,
  // which rebuild() ensures.
  for (qint64 id : _order) cards.append(_cards.value(id));
  return cards;
}

void TToastOverlay::rebuild() {
  const QList<ToastMessage> toasts = _controller.toasts();
  QList<qint64> order;
  for (const ToastMessage& toast : toasts) order.append(toast.id);
  for (auto it = _cards.begin(); it != _cards.end();) {
    if (!order.contains(it.key())) {
      // Hidden at once, deleted later: this may be running inside the card's own tap handler.
      it.value()->hide();
      it.value()->deleteLater();
      it = _cards.erase(it);
    } else {
      ++it;
    }
  }
  for (const ToastMessage& toast : toasts) {
    // A toast already on show keeps its card, with the text it was built with.
    if (_cards.contains(toast.id)) continue;
    const qint64 id = toast.id;
    // The callback holds a guarded pointer and the id, so a tap after the controller is gone does
    // nothing.
    QPointer<ToastController> controller(&_controller);
    auto* card = new TToastCard(
        toast,
        [controller, id] {
          if (controller) controller->dismiss(id);
        },
        this);
    _cards.insert(id, card);
  }
  // Set only once the new cards exist, because cards() looks each id up.
  _order = order;
  place();
  for (TToastCard* card : cards()) {
    card->raise();
    card->show();
  }
}

void TToastOverlay::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  if (_child) _child->setGeometry(rect());
  place();
}

void TToastOverlay::place() {
  // A phone width of 375 gives a column of 359 at 8; a tablet width of 1024 gives 380 at 636.
  const int columnWidth = _tablet ? std::min(380, width() - 16) : width() - 16;
  const int columnLeft = _tablet ? width() - 8 - columnWidth : 8;
  int y = _top;
  for (TToastCard* card : cards()) {
    const int w = columnWidth + 2 * kToastRoomX;
    const int h = card->heightForWidth(w);
    card->setGeometry(columnLeft - kToastRoomX, y - kToastRoomTop, w, h);
    // Steps by the visible height plus 8, so the widgets overlap in their shadow room: a widget 88
    // high shows a card of 66 and moves the next one down by 74.
    y += h - kToastRoomTop - kToastRoomBottom + 8;
  }
}

}  // namespace quorvel

#include "moc_sheets.cpp"
