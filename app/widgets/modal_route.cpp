#include "widgets/modal_route.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <QCoroSignal>

#include "design/paint.h"

namespace quorvel {

namespace {
QList<QPointer<ModalRoute>>& routes() {
  static auto* list = new QList<QPointer<ModalRoute>>();
  return *list;
}
}  // namespace

ModalRoute* ModalRoute::open(QWidget* context, bool dismissible, ColourRef barrier) {
  QWidget* window = context ? context->window() : nullptr;
  Q_ASSERT(window);
  auto* route = new ModalRoute(window, dismissible, barrier);
  route->show();
  route->raise();
  return route;
}

ModalRoute::ModalRoute(QWidget* window, bool dismissible, ColourRef barrier)
    : KitWidget(window), _dismissible(dismissible), _barrier(barrier) {
  _previousFocus = QApplication::focusWidget();
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Dialog"));
  window->installEventFilter(this);
  qApp->installEventFilter(this);
  routes().append(this);
  place();
  _pageCover.cover(this);
}

ModalRoute::~ModalRoute() {
  routes().removeAll(this);
  _pageCover.uncover();
  // An awaiting caller always resumes, also when the window takes the route down.
  if (!_emitted) {
    _emitted = true;
    emit finished(std::nullopt);
  }
}

QList<ModalRoute*> ModalRoute::openRoutes() {
  QList<ModalRoute*> open;
  for (const auto& route : routes())
    if (route && !route->_closed) open.append(route);
  return open;
}

void ModalRoute::closeAllOver(const QWidget* window) {
  QList<ModalRoute*> open = openRoutes();
  for (auto it = open.crbegin(); it != open.crend(); ++it)
    if ((*it)->parentWidget() == window) (*it)->close();
}

void ModalRoute::setContent(QWidget* content) {
  if (_content) _content->deleteLater();
  _content = content;
  if (!content) return;
  content->setParent(this);
  content->installEventFilter(this);
  content->show();
  place();
  // Focus moves into the route unless the content took it (autofocus): to the
  // first focus stop, else to the route itself.
  if (!isAncestorOf(QApplication::focusWidget())) takeFocusBack(Qt::OtherFocusReason);
}

QList<QWidget*> ModalRoute::focusStops() const {
  QList<QWidget*> stops;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
      stops.append(w);
  }
  return stops;
}

void ModalRoute::takeFocusBack(Qt::FocusReason reason) {
  const QList<QWidget*> stops = focusStops();
  (stops.isEmpty() ? static_cast<QWidget*>(this) : stops.first())->setFocus(reason);
}

bool ModalRoute::isTopRoute() const {
  const QList<ModalRoute*> open = openRoutes();
  return !_closed && !open.isEmpty() && open.last() == this;
}

bool ModalRoute::outside(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget && widget->window() == window() && widget != this && !isAncestorOf(widget);
}

void ModalRoute::setContentShadow(QuorvelShadows shadows, double radius) {
  _shadow = std::move(shadows);
  _shadowRadius = radius;
  update();
}

void ModalRoute::setPlacement(Placement placement) {
  _placement = std::move(placement);
  place();
}

void ModalRoute::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  setGeometry(window->rect());
  if (!_content) return;
  if (_placement) {
    _content->setGeometry(_placement(window->size(), _content));
    update();
    return;
  }
  QSize size = _content->sizeHint();
  if (_content->minimumWidth() > 0) size.setWidth(std::max(size.width(), _content->minimumWidth()));
  if (_content->maximumWidth() < QWIDGETSIZE_MAX)
    size.setWidth(std::min(size.width(), _content->maximumWidth()));
  if (_content->hasHeightForWidth()) size.setHeight(_content->heightForWidth(size.width()));
  size = size.boundedTo(window->size());
  _content->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
  update();
}

void ModalRoute::close(std::optional<QVariant> result) {
  if (_closed) return;
  _closed = true;
  hide();
  _pageCover.uncover();
  if (_previousFocus && _previousFocus->isVisible()) _previousFocus->setFocus(Qt::OtherFocusReason);
  finish(std::move(result));
  deleteLater();
}

void ModalRoute::finish(std::optional<QVariant> result) {
  if (_emitted) return;
  _emitted = true;
  _result = result;
  emit finished(std::move(result));
}

QCoro::Task<std::optional<QVariant>> ModalRoute::result() {
  // A copy: the task's promise moves from what it is given, and a named
  // member would be left empty for the next await.
  if (_emitted) co_return std::optional<QVariant>(_result);
  // The relay belongs to this frame; the route may be gone once it resumes.
  auto relay = std::make_unique<ModalRouteRelay>();
  connect(this, &ModalRoute::finished, relay.get(), &ModalRouteRelay::done);
  co_return co_await qCoro(relay.get(), &ModalRouteRelay::done);
}

void ModalRoute::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), _barrier.resolve(tokens(), &QuorvelTokens::scrim));
  if (_content && !_shadow.isEmpty())
    paintShadows(painter, QRectF(_content->geometry()), Radii::all(_shadowRadius), _shadow);
}

void ModalRoute::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (_content && _content->geometry().contains(event->position().toPoint())) return;
  if (_dismissible) close();
}

void ModalRoute::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    if (_dismissible) close();
    return;
  }
  // Keys stay inside the route.
  event->accept();
}

bool ModalRoute::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    place();
  } else if (watched == _content && event->type() == QEvent::LayoutRequest) {
    place();
  } else if (event->type() == QEvent::ShortcutOverride && isTopRoute()) {
    // Window shortcuts do not fire under a modal route; Escape reaches it.
    auto* key = static_cast<QKeyEvent*>(event);
    auto* target = qobject_cast<QWidget*>(watched);
    if (target && (target == this || isAncestorOf(target) || outside(target))) {
      key->accept();
      return false;
    }
  } else if (event->type() == QEvent::KeyPress && isTopRoute() && outside(watched)) {
    // The focus left the route (the control that held it was hidden or
    // deleted, and Qt gave it to the page or to nothing, which is the
    // window): the key belongs to the route, which takes the focus back.
    takeFocusBack(Qt::OtherFocusReason);
    QWidget* focus = QApplication::focusWidget();
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return true;
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
    QApplication::sendEvent(focus && isAncestorOf(focus) ? focus : static_cast<QWidget*>(this), &copy);
    return true;
  } else if (event->type() == QEvent::FocusIn && isTopRoute() && outside(watched)) {
    // Nothing under a modal route holds the focus.
    const QPointer<ModalRoute> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          QWidget* focus = QApplication::focusWidget();
          if (self && self->isTopRoute() && focus && self->outside(focus))
            self->takeFocusBack(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
  }
  return KitWidget::eventFilter(watched, event);
}

bool ModalRoute::focusNextPrevChild(bool next) {
  // Tab cycles among the route's own focus stops.
  const QList<QWidget*> stops = focusStops();
  if (stops.isEmpty()) {
    setFocus(Qt::TabFocusReason);
    return true;
  }
  const int current = stops.indexOf(QApplication::focusWidget());
  const int n = int(stops.size());
  const int target = current < 0 ? (next ? 0 : n - 1) : (current + (next ? 1 : -1) + n) % n;
  stops[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

}  // namespace quorvel

#include "moc_modal_route.cpp"
