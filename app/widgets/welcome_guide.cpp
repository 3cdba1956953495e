/*
 * Lays a step-by-step guide over a window, with a card, rings around target widgets and a barrier
 * that holds back the page. Anchors enter their widgets in a shared registry by id, and the layer
 * looks them up after every frame. A model change goes through changed(), which opens or closes
 * the layer and rebuilds the card; measure() then works out a layout, place() starts the
 * animations towards it, and paintEvent() applies their current values to the card and pointer.
 * The stored layout links these stages and must be set before place() and stepShown() read it.
 */
#include "widgets/welcome_guide.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "design/paint.h"
#include "models/change_notifier.h"
#include "widgets/welcome_guide_card.h"

namespace quorvel {

// The desktop style stands after the switch, so a value outside the listed cases gets it too.
GuideCardStyle GuideCardStyle::of(GuidePresentation presentation) {
  switch (presentation) {
    case GuidePresentation::sheet:
      return {QMarginsF(20, 20, 20, 12), 18, {16, 16, 0, 0}, 18, 15, 15, 44, 0};
    case GuidePresentation::tabletCard:
      return {QMarginsF(24, 24, 24, 16), 20, GuideRing::Corners::all(16), 20, 15, 15, 44, 14};
    case GuidePresentation::desktopCard:
      break;
  }
  return {QMarginsF(19, 17, 19, 17), 16, GuideRing::Corners::all(12), 16, 13, 13, 36, 12};
}

// --- Anchors ---------------------------------------------------------------------------------------

namespace {

// Created on first use and never destroyed, so an anchor that dies late in shutdown can still
// remove itself. There is no lock, so it belongs to the GUI thread.
QHash<int, QList<QPointer<GuideAnchor>>>& registry() {
  static auto* anchors = new QHash<int, QList<QPointer<GuideAnchor>>>();
  return *anchors;
}

}  // namespace

// The anchor is a child of its widget and is deleted with it.
GuideAnchor::GuideAnchor(GuideAnchorId id, QWidget* widget, bool enabled)
    : QObject(widget), _id(id), _widget(widget), _enabled(enabled) {
  registerAnchor();
}

GuideAnchor::~GuideAnchor() {
  // Removal goes by the id that was registered. It happens here, before QObject's destructor
  // clears the weak pointers, so the entry still matches.
  if (_registered) registry()[int(*_registered)].removeAll(this);
}

void GuideAnchor::setId(GuideAnchorId id) {
  _id = id;
  registerAnchor();
}

void GuideAnchor::setAnchorEnabled(bool enabled) {
  _enabled = enabled;
  registerAnchor();
}

// Brings the registry in line with the id and the enabled flag. A change from one id to another
// leaves the old list and joins the end of the new one; disabling only leaves. If nothing changed
// it returns early, which keeps the anchor's place in the list.
void GuideAnchor::registerAnchor() {
  const std::optional<GuideAnchorId> wanted = _enabled ? std::optional<GuideAnchorId>(_id) : std::nullopt;
  if (wanted == _registered) return;
  if (_registered) registry()[int(*_registered)].removeAll(this);
  if (wanted) registry()[int(*wanted)].append(this);
  _registered = wanted;
}

std::optional<QRectF> GuideAnchor::rectIn(const QWidget* ancestor) const {
  // Only a widget on screen counts: shown, in the same window, not on a page
  // that another page covers (hidden pages are not visible).
  if (!_widget || !ancestor || !_widget->isVisible() || !ancestor->isVisible()) return std::nullopt;
  if (_widget->window() != ancestor->window()) return std::nullopt;
  // Both positions are taken in window coordinates and subtracted, so the two widgets need only
  // share a window, not be parent and child. A widget at (120, 80) and an ancestor at (20, 30)
  // give (100, 50).
  const QPoint origin =
      _widget->mapTo(_widget->window(), QPoint(0, 0)) - ancestor->mapTo(ancestor->window(), QPoint(0, 0));
  return QRectF(QPointF(origin), QSizeF(_widget->size()));
}

// Several widgets may carry the same id; the first registered one that is on screen wins. No
// result means that none is.
std::optional<QRectF> GuideAnchor::rectIn(GuideAnchorId id, const QWidget* ancestor) {
  const auto anchors = registry().value(int(id));
  for (const auto& anchor : anchors) {
    if (!anchor) continue;
    if (const auto rect = anchor->rectIn(ancestor)) return rect;
  }
  return std::nullopt;
}

// --- Layer -------------------------------------------------------------------------------------------

GuideMetrics WelcomeGuideLayer::metricsOf(GuidePresentation presentation) {
  // The sheet gets the desktop metrics as well, but its width and position come from the layer's
  // own size.
  return presentation == GuidePresentation::tabletCard ? GuideMetrics::tablet() : GuideMetrics::desktop();
}

WelcomeGuideLayer::WelcomeGuideLayer(WelcomeGuideModel* controller, GuideForm form,
                                     GuidePresentation presentation, QList<GuideTarget> targets,
                                     GuideActions actions, QWidget* window)
    : KitWidget(window),
      _controller(nullptr),
      _form(form),
      _presentation(presentation),
      _targets(std::move(targets)),
      _actions(std::move(actions)) {
  setObjectName(QStringLiteral("welcome-guide-layer"));
  setFocusPolicy(Qt::NoFocus);
  if (window) {
    window->installEventFilter(this);
    setGeometry(window->rect());
  }
  hide();
  // Comes last because it may show the guide at once, which needs the geometry and the other
  // members in place.
  setController(controller);
}

WelcomeGuideLayer::~WelcomeGuideLayer() {
  if (_keyHandler) qApp->removeEventFilter(this);
  // Gives the page back to assistive tools if the layer dies while the guide is open.
  hidePageFromAccessibility(false);
}

void WelcomeGuideLayer::hidePageFromAccessibility(bool hide) {
  if (hide) {
    _pageCover.cover(this);
  } else {
    _pageCover.uncover();
  }
}

void WelcomeGuideLayer::setController(WelcomeGuideModel* controller) {
  // The old notifier is dropped first, or its changes would still drive this layer. A null
  // controller closes the guide through changed().
  if (_listening) disconnect(_listening, nullptr, this, nullptr);
  _controller = controller;
  _listening = controller ? controller->notifier() : nullptr;
  if (_listening)
    connect(static_cast<ChangeNotifier*>(_listening.data()), &ChangeNotifier::changed, this,
            [this] { changed(); });
  changed();
}

void WelcomeGuideLayer::setActions(GuideActions actions) {
  _actions = std::move(actions);
  // The card received its actions when it was built, so it is thrown away and changed() builds
  // another for the same step.
  _cardStep.reset();
  if (_card) {
    _card->hide();
    _card->setParent(nullptr);
    _card->deleteLater();
  }
  _card = nullptr;
  changed();
}

Millis WelcomeGuideLayer::moveDuration() const {
  return FrameClock::instance().reducedMotion() ? Millis(0) : Millis(240);
}
Millis WelcomeGuideLayer::fadeDuration() const {
  return FrameClock::instance().reducedMotion() ? Millis(0) : Millis(160);
}

int WelcomeGuideLayer::currentIndex() const {
  const int count = _steps ? int(_steps->size()) : int(_targets.size());
  // The inner max keeps the upper bound from falling below the lower one when there are no steps,
  // which std::clamp does not allow. With 5 steps, an index of 7 becomes 4.
  return std::clamp(_controller ? _controller->stepIndex() : 0, 0, std::max(0, count - 1));
}

QWidget* WelcomeGuideLayer::forwardButton() const { return _card ? _card->forward() : nullptr; }

// Runs on every model notification, so the work of opening and closing is done only when the open
// state flips; the rest is safe to repeat.
void WelcomeGuideLayer::changed() {
  const bool open = _controller && _controller->isOpen();
  if (open != _open) {
    if (open) {
      // Installed on the application so that Escape is seen whichever widget has focus.
      qApp->installEventFilter(this);
      _keyHandler = true;
      // Read before the card is built and takes the focus, so closing can give it back.
      _previousFocus = QApplication::focusWidget();
    } else {
      qApp->removeEventFilter(this);
      _keyHandler = false;
      // Forgetting the layout and the announced step makes a reopened guide fade in and announce
      // itself again, even on the same step.
      _layout.reset();
      _announced.reset();
      _halo.stop();
      if (_previousFocus && _previousFocus->isVisible() && _previousFocus->isEnabled())
        _previousFocus->setFocus(Qt::OtherFocusReason);
      _previousFocus = nullptr;
    }
  }
  _open = open;
  _steps = open && _controller ? _controller->steps(_form) : std::nullopt;
  watch(isShown());
  rebuildCard();
  setVisible(isShown());
  hidePageFromAccessibility(isShown());
  if (isShown()) {
    // Widgets added to the window since the last change may lie above the layer.
    raise();
    place();
  }
  update();
}

void WelcomeGuideLayer::watch(bool on) {
  if (!on) {
    // Dropping the handle ends the subscription, so a closed guide costs nothing per frame.
    _watch.reset();
    return;
  }
  if (_watch) return;
  // One measurement after every frame while the guide is open, so rings
  // follow targets that move, scroll or appear.
  QPointer<WelcomeGuideLayer> self(this);
  _watch = FrameClock::instance().subscribe(this, [self] {
    if (self) self->measure();
  });
}

void WelcomeGuideLayer::rebuildCard() {
  const std::optional<int> step = isShown() ? std::optional<int>(currentIndex()) : std::nullopt;
  // A notification that leaves the step alone keeps the card, and with it the focus and the
  // running animations.
  if (step == _cardStep && _card) return;
  // Must be read before the old card is hidden, because hiding moves the focus away.
  const bool hadFocus = _card && _card->isAncestorOf(QApplication::focusWidget());
  // A button of the old card may be handling the click that changed the step.
  const auto retire = [](QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
  };
  if (_card) retire(_card);
  _card = nullptr;
  _cardPlaced = false;
  _cardStep = step;
  // The pointer is found by type rather than held in a member, so old ones are detached here and
  // findChild() later meets only the new one.
  for (auto* pointer : findChildren<GuidePointer*>()) retire(pointer);
  if (!step) return;
  _card = new GuideCard(_steps->at(*step), _presentation, _actions, this);
  _card->setGraphicsEffect(new QGraphicsOpacityEffect(_card));
  new GuidePointer(this);
  _card->show();
  if (hadFocus) _card->forward()->setFocus(Qt::OtherFocusReason);
}

// Computes the wanted layout from scratch and acts only if it differs from the stored one.
void WelcomeGuideLayer::measure() {
  if (!isShown() || !_card) return;
  const QSizeF size(this->size());
  if (size.isEmpty()) return;
  const GuideTarget target = _targets.isEmpty()
                                 ? GuideTarget{}
                                 : _targets.at(std::clamp(currentIndex(), 0, int(_targets.size()) - 1));
  // The card's height is known once it has been laid out (placed) once.
  const double cardWidth =
      _presentation == GuidePresentation::sheet ? size.width() : metricsOf(_presentation).cardWidth;
  // Before the first place() the height counts as 0, which leaves the layout not ready and the
  // card unseen.
  const double cardHeight = _cardPlaced ? _card->heightForWidth(int(std::min(cardWidth, size.width()))) : 0;

  QList<std::pair<QRectF, GuideRing::Corners>> rings;
  // All or nothing: if one target is missing or off screen, no ring is drawn and the card goes to
  // the centre.
  bool found = !target.rings.isEmpty();
  for (const GuideRing& ring : target.rings) {
    std::optional<QRectF> rect = GuideAnchor::rectIn(ring.anchor, this);
    if (rect && ring.pairedAnchor) {
      const auto paired = GuideAnchor::rectIn(*ring.pairedAnchor, this);
      // A paired ring surrounds both widgets, and is missing if either of them is.
      rect = paired ? std::optional<QRectF>(rect->united(*paired)) : std::nullopt;
    }
    if (!rect || !rectOnScreen(*rect, size)) {
      found = false;
      break;
    }
    const double g = ring.inflate;
    // With an inflate of 4, a target at (100, 50) sized 80 x 30 gets a ring at (96, 46) sized 88 x
    // 38.
    rings.append({rect->adjusted(-g, -g, g, g), ring.radius});
  }

  Layout next;
  if (_presentation == GuidePresentation::sheet) {
    next.placement = GuidePlacement{GuideSide::bottom, QPointF(0, 0), size.width(), 0};
    // Lifts the sheet above the tab bar: in a layer 800 high with the bar's top at 744 the inset
    // is 56.
    if (const auto bar = GuideAnchor::rectIn(GuideAnchorId::phoneTabBar, this))
      next.bottomInset = std::max(0.0, size.height() - bar->top());
  } else {
    const GuideMetrics metrics = metricsOf(_presentation);
    std::optional<GuidePlacement> placement;
    if (found && cardHeight > 0)
      placement = placeCard(rings.first().first, target.sides, size, metrics, cardHeight);
    // Also used when the target is found but placeCard() has no spot for the card.
    next.placement = placement ? *placement : centredCard(size, metrics, cardHeight);
  }
  if (found) next.rings = rings;
  next.ready = cardHeight > 0;
  // This runs every frame; without the check each frame would set the animations going again.
  if (_layout && *_layout == next) return;
  _layout = next;
  place();
  stepShown();
  update();
}

QColor WelcomeGuideLayer::barrierColour() const {
  const auto& t = tokens();
  if (_presentation == GuidePresentation::sheet) return withAlpha(t.ink, 0.16);
  // No layout yet counts as centred, so a tablet card starts with the dimmed barrier.
  const bool centred = !_layout || !_layout->placement || _layout->placement->side == GuideSide::centre;
  if (_presentation == GuidePresentation::tabletCard && centred) return withAlpha(t.ink, 0.24);
  return Qt::transparent;  // the desktop card never dims the application
}

// Sets the animations going towards the stored layout. It may run before any layout exists; the
// card then jumps to a provisional place at zero opacity.
void WelcomeGuideLayer::place() {
  if (!_card) return;
  _cardPlaced = true;
  const bool ready = _layout && _layout->ready;
  _barrier.setDuration(fadeDuration());
  animate(_barrier, barrierColour());
  const GuideMetrics metrics = metricsOf(_presentation);
  QRectF box;
  if (_presentation == GuidePresentation::sheet) {
    const double h = _card->heightForWidth(width());
    const double inset = _layout ? _layout->bottomInset : 0;
    // With a height of 800, an inset of 56 and a sheet of 300 the top is at 444; while not ready
    // it waits 24 lower, at 468.
    box = QRectF(0, height() - inset - h, width(), h);
    // Slides up from 8 % of its height below its place.
    if (!ready) box.translate(0, 0.08 * h);
  } else {
    const double w = _layout && _layout->placement ? _layout->placement->width : metrics.cardWidth;
    const QPointF offset = _layout && _layout->placement ? _layout->placement->offset : QPointF(0, 0);
    box = QRectF(offset, QSizeF(w, _card->heightForWidth(int(w))));
  }
  // The card moves only once ready; until then it jumps, unseen.
  _cardBox.setDuration(_presentation == GuidePresentation::sheet
                           ? (moveDuration().count() ? Millis(220) : Millis(0))
                           : moveDuration());
  if (ready)
    animate(_cardBox, box);
  else
    _cardBox.jumpTo(box);
  _cardOpacity.setDuration(fadeDuration());
  animate(_cardOpacity, ready ? 1.0 : 0.0);
  // The ring tweens are keyed by position, so a ring moves rather than reappears.
  const int count = _layout ? int(_layout->rings.size()) : 0;
  while (_ringTweens.size() < count) _ringTweens.append(Tween<QRectF>(Millis(240), Curve::emphasized));
  while (_ringTweens.size() > count) _ringTweens.removeLast();
  // The loops above have matched the number of tweens to the number of rings, so the index is
  // valid in both lists.
  for (int k = 0; k < count; ++k) {
    _ringTweens[k].setDuration(moveDuration());
    animate(_ringTweens[k], _layout->rings[k].first);
  }
  update();
}

void WelcomeGuideLayer::stepShown() {
  if (!_layout || !_layout->ready || !_controller) return;
  const int index = currentIndex();
  if (_announced == index) return;
  // Marked before the call is queued, so further layout changes on the same step do not queue
  // another announcement.
  _announced = index;
  QPointer<WelcomeGuideLayer> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, index] {
        // By the time the queued call runs the guide may have closed or been deleted, so
        // everything is checked again.
        if (!self || !self->isShown() || !self->_card || !self->_steps) return;
        self->_card->forward()->setFocus(Qt::OtherFocusReason);
        // The description is set before the alert, so a screen reader that answers it reads the
        // text of this step.
        self->_card->setAccessibleDescription(self->_steps->at(index).announce());
        QAccessibleEvent event(self->_card, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
        // Stopping first makes the halo start over when it is still running for the previous step.
        self->_halo.stop();
        if (!FrameClock::instance().reducedMotion()) self->_halo.start(self, 2);
      },
      Qt::QueuedConnection);
}

QRectF WelcomeGuideLayer::cardRect() const { return _cardBox.value(); }

// These are the animated positions at this moment, not the ones the rings are heading for.
QList<QRectF> WelcomeGuideLayer::ringRects() const {
  QList<QRectF> rects;
  for (const auto& tween : _ringTweens) rects.append(tween.value());
  return rects;
}

// Besides painting, this moves the card, sets its opacity and side, and places or hides the
// pointer, so the child widgets follow the same tween values as the shadow and rings.
void WelcomeGuideLayer::paintEvent(QPaintEvent*) {
  if (!isShown()) return;
  QPainter painter(this);
  painter.fillRect(rect(), _barrier.value());
  const auto& t = tokens();
  const bool ready = _layout && _layout->ready;
  if (ready) {
    // Turns the halo's progress into a swell and fade: 0 gives 0, 0.5 gives 1, and 1 gives 0
    // again.
    const double p = std::sin(_halo.value() * std::numbers::pi);
    for (int k = 0; k < _ringTweens.size() && k < _layout->rings.size(); ++k)
      paintGuideRing(painter, _ringTweens[k].value(), _layout->rings[k].second, t.accent, p);
  }
  if (!_card) return;
  // Keep the card where its animation says; the opacity fades it in.
  const QRect box = _cardBox.value().toRect();
  // Setting the geometry only when it differs avoids needless work on every repaint.
  if (_card->geometry() != box) _card->setGeometry(box);
  if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_card->graphicsEffect()))
    effect->setOpacity(_cardOpacity.value());
  // Until the layout is ready the side counts as centre, which also keeps the pointer hidden.
  const GuideSide side = ready && _layout->placement ? _layout->placement->side : GuideSide::centre;
  QuorvelShadow shadow{t.inkDark, QPointF(0, 12), 28, 0};
  shadow.colour.setAlpha(0x29);
  if (_presentation == GuidePresentation::sheet) {
    shadow = {t.inkDark, QPointF(0, -12), 40, 0};
    shadow.colour.setAlpha(0x33);
  } else if (side == GuideSide::centre) {
    shadow = {t.inkDark, QPointF(0, 24), 64, 0};
    shadow.colour.setAlpha(0x3D);
  }
  // The shadow fades with the card: at half opacity an alpha of about 0.16 becomes about 0.08.
  shadow.colour.setAlphaF(float(shadow.colour.alphaF() * _cardOpacity.value()));
  const GuideCardStyle style = GuideCardStyle::of(_presentation);
  paintShadows(
      painter, QRectF(box),
      Radii{style.radii.topLeft, style.radii.topRight, style.radii.bottomRight, style.radii.bottomLeft},
      {shadow});
  _card->setSide(side);
  if (auto* pointer = findChild<GuidePointer*>()) {
    if (_presentation != GuidePresentation::sheet && side != GuideSide::centre && style.pointerSize > 0 &&
        ready) {
      pointer->place(QRectF(box), side, _layout->placement->pointerOffset, style.pointerSize);
    } else {
      pointer->hide();
    }
  }
}

void WelcomeGuideLayer::mousePressEvent(QMouseEvent* event) {
  // The barrier keeps the page from reacting; a click moves focus to "Next".
  event->accept();
  if (_card) _card->forward()->setFocus(Qt::OtherFocusReason);
}

void WelcomeGuideLayer::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// Serves two filters: the one on the window for its size and the one on the application for keys.
bool WelcomeGuideLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    // Measures at once, so the card and rings need not wait for the next frame to fit the new
    // size.
    if (isShown()) measure();
  } else if (_keyHandler && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && _open && _controller) {
      _controller->finish(GuideOutcome::dismissed);
      // Consumes Escape so that the focused widget does not act on it as well; other keys pass
      // through.
      return true;
    }
  }
  return KitWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_welcome_guide.cpp"
