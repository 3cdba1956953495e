/*
 * Notifications from the shared controller become tiles in a scrolling column. A change signal
 * from the controller or the core queues one rebuild, which matches the listed items to existing
 * tiles by id, makes or drops tiles and puts them in order. Each tile draws from a slot that a
 * detached coroutine fills, and redraws when the slot announces its result. Slots are cached by
 * id, so a tap handled in open() awaits the same resolution the tile shows.
 */
#include "ui/phone/activity_screen.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "data/clock.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/notifications/activity_texts.h"
#include "features/notifications/notifications_controller.h"
#include "models/wire/notifications_wire.h"
#include "state/app_controller.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// An item that is no object, or whose id is missing or not a number, has no id. It is still
// listed, but rebuild() cannot recognise it later, so it gets a fresh tile and a fresh resolution
// at each rebuild.
std::optional<qint64> activityItemId(const JsonPtr& item) {
  if (!item || !item->is_object()) return std::nullopt;
  const auto found = item->find("id");
  if (found == item->end() || !found->is_number()) return std::nullopt;
  return found->get<qint64>();
}

// Only a boolean true in is_read counts as read. A missing field, a null or the string "true"
// leaves the notification unread.
bool activityItemUnread(const JsonPtr& item) {
  if (!item || !item->is_object()) return true;
  const auto found = item->find("is_read");
  return found == item->end() || !found->is_boolean() || !found->get<bool>();
}

// The 6 by 6 unread dot, level with the first line.
class ActivityDot : public KitWidget {
 public:
  ActivityDot() { setFixedSize(6, 6); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().accent);
    painter.drawEllipse(QRectF(rect()));
  }
};

}  // namespace

// --- ActivityTile ---------------------------------------------------------------

ActivityTile::ActivityTile(std::shared_ptr<ActivityRowSlot> slot, JsonPtr item, Clock& clock, QWidget* parent)
    : KitWidget(parent), _item(std::move(item)), _unread(activityItemUnread(_item)), _clock(clock) {
  // The layout has to exist before setSlot(), because build() adds the card to layout(), and a
  // slot resolved earlier gets its card right here.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setSlot(std::move(slot));
}

// The old slot is disconnected first, so a late result from it cannot redraw the tile. build()
// runs at once because a slot that has already finished will not signal again.
void ActivityTile::setSlot(std::shared_ptr<ActivityRowSlot> slot) {
  if (_slot == slot) return;
  if (_slot) disconnect(_slot.get(), nullptr, this, nullptr);
  _slot = std::move(slot);
  connect(_slot.get(), &ActivityRowSlot::resolved, this, [this] { build(); });
  build();
}

void ActivityTile::setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

void ActivityTile::setItem(JsonPtr item) { _item = std::move(item); }

void ActivityTile::setUnread(bool unread) {
  if (_unread == unread) return;
  _unread = unread;
  build();
}

QSize ActivityTile::sizeHint() const {
  if (!_card) return {320, ActivityScreen::kBlankTileHeight};
  return KitWidget::sizeHint();
}

void ActivityTile::press() {
  if (auto* pressable = qobject_cast<TPressable*>(_card)) {
    if (pressable->tapEnabled() && _onTap) _onTap();
  }
}

QStringList ActivityTile::shownTexts() const {
  QStringList texts;
  if (!_card) return texts;
  for (const TextLabel* label : _card->findChildren<TextLabel*>()) texts << label->text();
  return texts;
}

void ActivityTile::build() {
  delete _card;
  _card = nullptr;
  // A resolution still running, or one that failed, leaves the space blank.
  if (!_slot || !_slot->row) {
    setMinimumHeight(ActivityScreen::kBlankTileHeight);
    updateGeometry();
    return;
  }
  setMinimumHeight(0);
  const ActivityRow& row = *_slot->row;
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(14, 12, 14, 12);
  line->setSpacing(12);
  if (row.actor)
    line->addWidget(new TAvatar(*row.actor, 36), 0, Qt::AlignTop);
  else
    line->addWidget(new TIconTile(icons::bell, 36), 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(3);
  auto* headline =
      new TextLabel(row.actor ? *row.actor + QStringLiteral(" ") + row.action : row.action,
                    [](const QuorvelType& t) { return t.sans(14, {.colour = t.tokens().inkSecondary}); });
  if (row.actor) {
    // The actor in semibold ink before the action: two runs in one paragraph
    // would need rich text, which service text never gets; so the actor's
    // weight carries the line and the action follows in secondary ink.
    headline->setText(*row.actor);
    headline->setStyle([](const QuorvelType& t) { return t.sans(14, {.weight = 600}); });
    auto* action = new TextLabel(
        row.action, [](const QuorvelType& t) { return t.sans(14, {.colour = t.tokens().inkSecondary}); });
    words->addWidget(headline);
    words->addWidget(action);
  } else {
    words->addWidget(headline);
  }
  if (row.paperTitle && !row.paperTitle->isEmpty()) {
    auto* title =
        new TextLabel(*row.paperTitle, [](const QuorvelType& t) { return t.sans(14, {.weight = 500}); });
    title->setMaxLines(1);
    words->addWidget(title);
  }
  if (!row.description.isEmpty()) {
    auto* description =
        new TextLabel(row.description, [](const QuorvelType& t) { return t.bodySecondary(); });
    description->setMaxLines(2);
    words->addWidget(description);
  }
  if (row.time) {
    words->addWidget(new TextLabel(activityCardWhen(*row.time, _clock.now()), [](const QuorvelType& t) {
      return t.mono(10, {.colour = t.tokens().inkSecondary});
    }));
  }
  line->addLayout(words, 1);
  if (_unread) {
    auto* dotColumn = new QVBoxLayout;
    dotColumn->setContentsMargins(0, 7, 0, 0);
    dotColumn->addWidget(new ActivityDot);
    dotColumn->addStretch(1);
    line->addLayout(dotColumn);
  }
  // Mouse events pass through the content and its children to the pressable around them, so a
  // press on the avatar or a label counts as a press on the card.
  inner->setAttribute(Qt::WA_TransparentForMouseEvents);

  // The handler is looked up at tap time, since the constructor may build this card before
  // rebuild() has called setOnTap().
  auto* card = new TPressable(inner, [this] {
    if (_onTap) _onTap();
  });
  card->setLook({.fill = _unread ? &QuorvelTokens::surface : &QuorvelTokens::canvas,
                 .pressedFill = &QuorvelTokens::rowHover,
                 .radii = Radii::all(12),
                 .border = &QuorvelTokens::border});
  card->setMinimumBox({TPressable::kFullWidth, 44});
  // The card is read out as one phrase, for example "Ada, commented on, Graph Search, unread". The
  // dot is only painted, so the last word is how the mark reaches a screen reader.
  QStringList spoken;
  if (row.actor) spoken << *row.actor;
  spoken << row.action;
  if (row.paperTitle) spoken << *row.paperTitle;
  if (_unread) spoken << QStringLiteral("unread");
  card->setSemanticLabel(spoken.join(QStringLiteral(", ")));
  layout()->addWidget(card);
  _card = card;
  updateGeometry();
}

// --- ActivityScreen -------------------------------------------------------------

ActivityScreen::ActivityScreen(MobileServices& services, NotificationsController& notifications, Clock& clock,
                               QWidget* parent)
    : KitWidget(parent), _services(services), _notifications(notifications), _clock(clock) {
  setAccessibleName(kActivityTitle);
  setAutoFillBackground(true);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  enableTouchScrolling(_scroll);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_scroll);

  _content = new QWidget;
  _content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(16, 12, 16, 24);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  auto* title = new TextLabel(
      kActivityTitle, [](const QuorvelType& t) { return t.serif(24, {.height = 1.25, .weight = 600}); });
  title->setAccessibleRole(QAccessible::Heading);
  header->addWidget(title, 1);
  _markAll = new TButton(kActivityMarkAllRead, [this] { startDetached(_notifications.markAllRead()); },
                         {.variant = TButtonVariant::ghost, .height = 44, .inset = 8});
  header->addWidget(_markAll);
  column->addLayout(header);
  _spinner = new DSpinner(22, 2);
  column->addWidget(_spinner, 0, Qt::AlignHCenter);
  _list = new QVBoxLayout;
  _list->setSpacing(8);
  column->addLayout(_list);
  _moreSpinner = new DSpinner(18, 2);
  column->addWidget(_moreSpinner, 0, Qt::AlignHCenter);
  column->addStretch(1);
  _scroll->setWidget(_content);

  auto* refresh = new QShortcut(QKeySequence::Refresh, this);
  connect(refresh, &QShortcut::activated, this, [this] { startDetached(_notifications.refresh()); });
  // Both signals matter: a new page or a resize changes the range and can bring the end near
  // without the value moving.
  connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
  connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScroll(); });
  connect(&_notifications, &ChangeNotifier::changed, this, [this] { queueRebuild(); });
  connect(&_services.core(), &ChangeNotifier::changed, this, [this] { queueRebuild(); });
  rebuild();
}

ActivityScreen::~ActivityScreen() = default;

// Asks for the button's own hidden flag; isVisible() would also be false whenever the screen
// itself is not on show.
bool ActivityScreen::markAllShown() const { return !_markAll->isHidden(); }

std::optional<QString> ActivityScreen::emptyTitle() const {
  if (!_empty) return std::nullopt;
  return _empty->titleLabel()->text();
}

QList<ActivityTile*> ActivityScreen::tiles() const { return _order; }

// Several changes in one pass of the event loop make one rebuild. The delay also keeps a tile from
// being deleted inside its own tap when marking it read changes the list. The flag is cleared
// first, so a change during the rebuild queues another.
void ActivityScreen::queueRebuild() {
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    _rebuildQueued = false;
    rebuild();
  });
}

// Starts the resolution for an id on the first request; later callers share the slot whether it is
// still running, finished or failed. An item without an id is not cached, so each call for it
// starts a resolution of its own.
std::shared_ptr<ActivityRowSlot> ActivityScreen::rowFor(const std::optional<qint64>& id,
                                                        const JsonPtr& item) {
  if (id) {
    if (const auto found = _rows.constFind(*id); found != _rows.cend()) return *found;
  }
  auto slot = std::make_shared<ActivityRowSlot>();
  if (id) {
    _rows.insert(*id, slot);
    _rowProjectNames.insert(*id, NotificationWire(item).projectName());
  }
  // The coroutine takes what it needs as parameters, which are copied into its frame. Captures
  // would live in the temporary lambda, which is gone by the time a suspended task resumes.
  ++_resolutions;
  // The slot outlives the screen when the resolution does; the controller is
  // the application's and outlives both.
  startDetached([](NotificationsController* notifications, JsonPtr notification,
                   std::shared_ptr<ActivityRowSlot> target) -> QCoro::Task<> {
    try {
      ActivityRow row = co_await notifications->rowFor(notification);
      target->row = std::move(row);
    } catch (...) {
      target->row.reset();
    }
    // A failure ends here too, so a waiting tap wakes up either way. Row and flag are both set
    // before the signal, because tiles read the row and open() checks the flag.
    target->finished = true;
    emit target->resolved();
  }(&_notifications, item, slot));
  return slot;
}

void ActivityScreen::rebuild() {
  const QList<JsonPtr>& items = _notifications.items();
  _markAll->setVisible(_notifications.unreadCount() > 0);
  _spinner->setVisible(_notifications.loading() && items.isEmpty());
  _moreSpinner->setVisible(!items.isEmpty() && _notifications.loadingMore());

  const bool showEmpty = items.isEmpty() && !_notifications.loading();
  const ActivityEmptyText emptyText = activityEmptyText(_services.core().online(), _notifications.failed());
  if (showEmpty && (!_empty || _empty->titleLabel()->text() != emptyText.title)) {
    delete _empty;
    // Without the pull gesture on a computer, a failed load also offers a button.
    TButton* retry = nullptr;
    if (_services.core().online() && _notifications.failed()) {
      NotificationsController* notifications = &_notifications;
      retry = new TButton(QStringLiteral("Try again"),
                          [notifications] { startDetached(notifications->refresh()); },
                          {.variant = TButtonVariant::outline, .height = 44});
    }
    _empty = new TEmpty(icons::bell, emptyText.title, emptyText.message, retry);
    // Index 0 is the header and 1 the large spinner, so 2 puts the empty state just above the
    // list.
    static_cast<QVBoxLayout*>(_content->layout())->insertWidget(2, _empty);
  } else if (!showEmpty && _empty) {
    delete _empty;
  }

  // Tiles are kept by id and reordered; only new notifications get new ones,
  // and their rows come from the cache.
  QHash<qint64, ActivityTile*> kept;
  QList<ActivityTile*> order;
  QSet<ActivityTile*> reused;
  kept.reserve(items.size());
  order.reserve(items.size());
  reused.reserve(items.size());
  for (const JsonPtr& item : items) {
    const std::optional<qint64> id = activityItemId(item);
    ActivityTile* tile = nullptr;
    const auto known = id ? _tiles.constFind(*id) : _tiles.cend();
    // A known tile is taken once per pass. If id 7 is listed twice, the first item takes the tile
    // and the second gets a new one on the same cached slot; kept records only the first, so the
    // second is made anew at the next rebuild.
    if (known != _tiles.cend() && !kept.contains(*id)) {
      tile = *known;
      // The controller keeps an item it did not change, so only the items it
      // replaced are looked into; a poll redoes nothing for the rest.
      if (tile->item() != item) {
        // A row resolved before its project was renamed names it anew.
        if (_rowProjectNames.value(*id) != NotificationWire(item).projectName()) {
          // The cached slot has to go first, or rowFor() would hand back the row with the old
          // name. A task still filling the old slot keeps it alive and ends unseen.
          _rows.remove(*id);
          tile->setSlot(rowFor(id, item));
        }
        tile->setUnread(activityItemUnread(item));
        tile->setItem(item);
      }
      reused.insert(tile);
    } else {
      QPointer<ActivityScreen> self(this);
      tile = new ActivityTile(rowFor(id, item), item, _clock);
      // The tap reads the tile's item when it happens, so it opens the one last given to setItem()
      // rather than the one listed when the tile was made.
      tile->setOnTap([self, tile] {
        if (self) self->open(tile->item());
      });
    }
    if (id && !kept.contains(*id)) kept.insert(*id, tile);
    order.append(tile);
  }
  // Deleting a widget also takes it out of its layout, so the indices below count only living
  // tiles. _order is walked rather than _tiles because it also holds the tiles without an id and
  // the repeats.
  for (ActivityTile* old : std::as_const(_order))
    if (!reused.contains(old)) delete old;
  _tiles = kept;
  // The tile now in each place is compared, not looked for: looking each
  // tile up in the layout walks the list once a tile, which over a thousand
  // notifications is a frame's time on every change of the list.
  for (int i = 0; i < order.size(); ++i) {
    QLayoutItem* there = _list->itemAt(i);
    if (!there || there->widget() != order[i]) {
      _list->removeWidget(order[i]);
      _list->insertWidget(i, order[i]);
    }
  }
  _order = order;
}

// With a maximum of 1000 the next page is asked for from 760 on, which is 1000 less 240. Scrolling
// calls this many times, so a page already loading ends it early.
void ActivityScreen::onScroll() {
  QScrollBar* bar = _scroll->verticalScrollBar();
  if (!bar || bar->maximum() <= 0) return;
  if (bar->value() < bar->maximum() - kLoadMoreDistance) return;
  if (!_notifications.nextCursor() || _notifications.loadingMore()) return;
  startDetached(_notifications.loadMore());
}

void ActivityScreen::open(JsonPtr item) {
  const std::optional<qint64> id = activityItemId(item);
  std::shared_ptr<ActivityRowSlot> slot;
  if (id) {
    startDetached(_notifications.markRead({*id}));
    slot = rowFor(id, item);
  } else {
    slot = rowFor(std::nullopt, item);
  }
  startDetached([](QPointer<ActivityScreen> self, std::shared_ptr<ActivityRowSlot> pending) -> QCoro::Task<> {
    // resolved() is emitted once, so awaiting a finished slot would never return. The shared
    // pointer keeps the slot alive through the wait even if the screen drops it.
    if (!pending->finished) co_await qCoro(pending.get(), &ActivityRowSlot::resolved);
    // The user may have left during the wait; a screen that is gone or hidden must not navigate.
    if (!self || !self->isVisible()) co_return;
    // A resolution that failed leaves nothing to open.
    if (!pending->row) co_return;
    const ActivityRow row = *pending->row;
    MobileServices& services = self->_services;
    if (!row.target) {
      services.showMessage(MobileServices::notHereMessage);
      co_return;
    }
    // A paper opens in its own project, which is selected before the route is pushed and only if
    // it is not the current one. The tab follows the row: highlights if it is about them,
    // otherwise comments.
    if (const auto* paper = std::get_if<PaperTarget>(&*row.target)) {
      MobileNavigator& navigator = services.navigator();
      if (navigator.projectId() != paper->projectId) navigator.selectProject(paper->projectId);
      navigator.push(mobile::PaperRoute{
          .paperId = paper->paperId,
          .paperTab = row.aboutHighlights ? mobile::PaperTab::highlights : mobile::PaperTab::comments,
          .tab = mobile::MobileTab::notifications,
          .anchor = paper->anchor,
      });
      co_return;
    }
    services.open(*row.target);
  }(QPointer<ActivityScreen>(this), slot));
}

}  // namespace quorvel

#include "moc_activity_screen.cpp"
