/*
 * Keeps a list of notification items, its unread count and a paging cursor in step with the
 * service. refresh() and poll() both end in applyPage(), which reuses held item pointers and
 * reports whether anything changed, while stream events go through onEvent(), which edits the
 * state, starts a poll or does both. Items are swapped for new objects instead of being edited,
 * because a different pointer is what marks a row as changed. Coroutines that get nothing back
 * from a guarded wait return without touching a member. Pausing or disposing stops the stream and
 * the timer, and poll() checks both flags again after each reply.
 */
#include "features/notifications/notifications_controller.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <utility>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/sse_client.h"
#include "data/store/local_store.h"
#include "models/wire/annotations_wire.h"
#include "models/wire/notifications_wire.h"
#include "models/wire/papers_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

// The sources addVersion() accepts. The match is exact and case-sensitive, so "arxiv" passes while
// "scholar" is refused before a request is made.
const QSet<QString> kVersionSources{QStringLiteral("arxiv"),           QStringLiteral("crossref"),
                                    QStringLiteral("semanticscholar"), QStringLiteral("openalex"),
                                    QStringLiteral("pubmed"),          QStringLiteral("doi")};

// Folds an empty string into "absent", so callers test one condition: an empty cursor means no
// further page, and an empty title counts as no title.
std::optional<QString> nonEmpty(std::optional<QString> text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

// Entries that are not objects are dropped, and a page without an "items" array gives an empty
// list, so later code can wrap each entry as a notification without checking its shape.
QList<JsonPtr> objectsOf(const Json& page) {
  QList<JsonPtr> items;
  const auto list = page.find("items");
  if (list == page.end() || !list->is_array()) return items;
  for (const Json& item : *list) {
    if (item.is_object()) items.append(shareJson(item));
  }
  return items;
}

// Each fetched item equal to one already held is replaced by the held one, so
// a poll that brings nothing new leaves the list as it was, down to the
// pointers a screen compares; the screens then have nothing to redo.
QList<JsonPtr> keepingHeld(QList<JsonPtr> fetched, const QList<JsonPtr>& held) {
  // The index by id is built at the first item that does not match its position, so a poll that
  // returns the same list in the same order never pays for it.
  QHash<qint64, JsonPtr> heldById;
  bool indexed = false;
  for (qsizetype i = 0; i < fetched.size(); ++i) {
    JsonPtr& item = fetched[i];
    // Most polls return the list in the order it is held.
    if (i < held.size() && *held[i] == *item) {
      item = held[i];
      continue;
    }
    // exchange() returns the old flag and sets it in one step, so the held list is indexed once
    // however many items are out of place.
    if (!std::exchange(indexed, true)) {
      heldById.reserve(held.size());
      for (const JsonPtr& one : held)
        if (const auto id = NotificationWire(one).id()) heldById.insert(*id, one);
    }
    const auto id = NotificationWire(item).id();
    // An item without an id cannot be matched across positions and stays the fetched object.
    if (!id) continue;
    const auto same = heldById.constFind(*id);
    // The same id is not enough: an item whose content differs, such as one read elsewhere, keeps
    // its new pointer so that it shows as changed.
    if (same != heldById.cend() && **same == *item) item = *same;
  }
  return fetched;
}

// A missing flag compares unequal to true, so an item without "is_read" counts as unread.
bool isRead(const JsonPtr& item) { return NotificationWire(item).isRead() == true; }

}  // namespace

NotificationsController::NotificationsController(QuorvelApi& api, AppController& app, QObject* parent)
    : ChangeNotifier(parent), _api(api), _app(app), _clock(api.client.clock()) {
  // A rename shows in the rows at once, not a poll later.
  connect(&app, &SessionHost::projectNamed, this,
          [this](const QString& projectId, const QString& name) { renameProject(projectId, name); });
}

NotificationsController::~NotificationsController() {
  stopStream();
  stopPolling();
}

void NotificationsController::notify() {
  if (!_disposed) notifyListeners();
}

QCoro::Task<> NotificationsController::start() {
  if (_started) co_return;
  // Set before the first wait, so a second call made while the first page is still loading returns
  // at once.
  _started = true;
  const OwnerGuard guard(this);
  co_await refresh();
  // The controller may be destroyed while the page loads, and connectStream() would then work on a
  // dead object. A failed refresh does not stop here: the stream and the poll start all the same.
  if (!guard) co_return;
  connectStream();
}

QCoro::Task<> NotificationsController::refresh() {
  const OwnerGuard guard(this);
  _loading = true;
  _failed = false;
  notify();
  auto page = co_await awaitLogged(guard, _api.notifications.list());
  // Nothing came back for a live owner, so not even _loading may be reset. A request that failed
  // is a different case: it arrives as a page that is not ok() and sets _failed below.
  if (!page) co_return;
  if (page->ok()) {
    applyPage(page->value());
  } else {
    _failed = true;
  }
  _loading = false;
  notify();
}

// `items` replaces the page's own items when several pages were gathered. `cursor` has two levels:
// an absent outer value means "take the page's cursor", while a present but empty inner one means
// "there is no further page". The unread count is read from `page` in both cases, so poll() passes
// its first page.
bool NotificationsController::applyPage(const Json& page, std::optional<QList<JsonPtr>> items,
                                        std::optional<std::optional<QString>> cursor) {
  const NotificationPageWire wire(shareJson(page));
  QList<JsonPtr> fetched = keepingHeld(items ? std::move(*items) : objectsOf(page), _items);
  std::optional<QString> next = cursor ? std::move(*cursor) : nonEmpty(wire.nextCursor());
  qint64 unreadCount = 0;
  if (const auto unread = wire.unreadCount()) {
    // A count from the service wins over counting, since it also covers items that are not loaded;
    // 150 unread with 50 loaded stays 150. Without one, the unread items in the list are counted.
    unreadCount = std::max<qint64>(0, *unread);
  } else {
    unreadCount =
        std::count_if(fetched.begin(), fetched.end(), [](const JsonPtr& item) { return !isRead(item); });
  }
  // The lists compare their pointers: equal items were made the held ones.
  const bool changed = fetched != _items || next != _nextCursor || unreadCount != _unreadCount;
  // The comparison has to come before these moves, which overwrite the state it compares with.
  _items = std::move(fetched);
  _nextCursor = std::move(next);
  _unreadCount = unreadCount;
  return changed;
}

void NotificationsController::connectStream() {
  if (_paused || _disposed) return;
  // The timer starts before the stream, so updates keep coming while the stream connects or
  // retries.
  startPolling();
  // Drops a stream left from an earlier call, so two streams never deliver the same event to this
  // controller.
  stopStream();
  _stream = _api.events.connect(QStringLiteral("/me/events"));
  _stream->setParent(this);
  connect(_stream.get(), &SseStream::eventReceived, this, [this](const SseEvent& event) { onEvent(event); });
  connect(_stream.get(), &SseStream::errorOccurred, this,
          [this](const SseError& error) { onStreamError(error); });
  // Listening starts after both handlers are connected, so no early event or error goes unheard.
  _stream->listen();
}

void NotificationsController::startPolling() {
  // A running timer is kept, so calling this again neither adds a second poll nor delays the next
  // one.
  if (_pollTimer || _paused || _disposed) return;
  _pollTimer = _clock.periodic(pollInterval, [this] { startPoll(); });
}

void NotificationsController::stopStream() { releaseStream(_stream, this); }

void NotificationsController::stopPolling() { _pollTimer.reset(); }

void NotificationsController::onEvent(const SseEvent& event) {
  if (_disposed || _paused) return;
  const NotificationEventWire data(shareJson(event.json()));
  if (event.event == u"connected") {
    // The poll brings in what changed while no stream was connected.
    startPoll();
  } else if (event.event == u"notification") {
    if (const auto notification = data.notification()) upsert(*notification);
    // The count changes only if the event carries one; upsert() itself does not adjust it. A
    // negative value is held at 0.
    if (const auto unread = data.unreadCount()) _unreadCount = std::max<qint64>(0, *unread);
    notify();
  } else if (event.event == u"unread") {
    // "unread_count" stands in only for a missing "count", not for one of
    // another type; the record reads both as absent, so presence is asked of
    // the object itself.
    const Json& raw = event.json();
    const bool hasCount = raw.is_object() && raw.contains("count");
    const auto count = hasCount ? data.count() : data.unreadCount();
    if (count) {
      _unreadCount = std::max<qint64>(0, *count);
      notify();
    }
    // The event carries a count but no items, so a poll follows to bring the list in line with it.
    startPoll();
  }
}

void NotificationsController::onStreamError(const SseError& error) {
  // Other faults are the stream's own to recover from; a refusal of the
  // stream leaves the poll as the only way to stay current.
  if (error.statusCode() != 403) return;
  stopStream();
  startPolling();
}

// Replaces the held item with the same id where it stands, or puts the notification first if none
// matches. With 1, 2, 3 held, a new 2 keeps the order and a 9 gives 9, 1, 2, 3. A notification
// without an id matches nothing and is always put first.
void NotificationsController::upsert(const JsonPtr& notification) {
  const auto id = NotificationWire(notification).id();
  QList<JsonPtr> items = _items;
  const auto same = std::find_if(items.begin(), items.end(), [&](const JsonPtr& item) {
    return id && NotificationWire(item).id() == id;
  });
  if (same == items.end()) {
    items.prepend(notification);
  } else {
    *same = notification;
  }
  _items = std::move(items);
}

void NotificationsController::startPoll() {
  // Nobody waits for a poll; it logs its own failures.
  startDetached(poll());
}

QCoro::Task<> NotificationsController::poll() {
  // One poll at a time: the timer, a "connected" or "unread" event and resume() can all ask for
  // one close together, and the later requests are dropped, not queued.
  if (_pollInFlight || _paused || _disposed) co_return;
  const OwnerGuard guard(this);
  _pollInFlight = true;
  // Taken before the first wait, so the number of pages to read follows the list as it was when
  // the poll began.
  const qsizetype loaded = _items.size();
  const auto halted = [this] { return _paused || _disposed; };

  auto first = co_await awaitLogged(guard, _api.notifications.list());
  if (!first) co_return;
  // A failure, or a pause or disposal during the wait, leaves the held list as it is. The flag has
  // to be cleared on this path too, or no later poll would run.
  if (!first->ok() || halted()) {
    _pollInFlight = false;
    co_return;
  }
  const Json firstPage = first->value();
  QList<JsonPtr> gathered = objectsOf(firstPage);
  std::optional<QString> cursor = nonEmpty(NotificationPageWire(shareJson(firstPage)).nextCursor());
  QSet<QString> used;
  // Reads on until as many items are gathered as were loaded: with 150 held and 50 a page, it
  // stops after the third page even if that page names another. `used` ends the loop if the
  // service hands back a cursor already followed.
  while (cursor && gathered.size() < loaded && !used.contains(*cursor)) {
    used.insert(*cursor);
    const std::optional<QString> at = cursor;
    auto next = co_await awaitLogged(guard, _api.notifications.list(at));
    if (!next) co_return;
    // One failed page discards the pages gathered so far, so the list is never cut short by a
    // partial read.
    if (!next->ok() || halted()) {
      _pollInFlight = false;
      co_return;
    }
    gathered.append(objectsOf(next->value()));
    cursor = nonEmpty(NotificationPageWire(shareJson(next->value())).nextCursor());
  }
  const bool changed = applyPage(firstPage, std::move(gathered), cursor);
  _pollInFlight = false;
  // A poll that found nothing new has nothing to tell.
  if (changed) notify();
}

QCoro::Task<> NotificationsController::loadMore() {
  // Without a cursor there is no further page, and the flag keeps a second call from appending the
  // same page twice.
  if (!_nextCursor || _loadingMore) co_return;
  const OwnerGuard guard(this);
  _loadingMore = true;
  notify();
  const std::optional<QString> cursor = _nextCursor;
  auto page = co_await awaitLogged(guard, _api.notifications.list(cursor));
  if (!page) co_return;
  if (page->ok()) {
    // Read after the wait, so items the stream added meanwhile are kept. The unread count is left
    // alone, and a failed request leaves the cursor in place for another try.
    QList<JsonPtr> items = _items;
    items.append(objectsOf(page->value()));
    _items = std::move(items);
    _nextCursor = nonEmpty(NotificationPageWire(shareJson(page->value())).nextCursor());
  }
  _loadingMore = false;
  notify();
}

void NotificationsController::renameProject(const QString& projectId, const QString& name) {
  if (_disposed || projectId.isEmpty()) return;
  bool changed = false;
  for (JsonPtr& item : _items) {
    const NotificationWire wire(item);
    const std::optional<QString> named = wire.projectName();
    // Rows of other projects, rows without a project name and rows already carrying the new name
    // keep their pointers, so a rename that touches nothing notifies nobody.
    if (wire.projectId() != projectId || !named || *named == name) continue;
    Json copy = *item;
    copy["project_name"] = name.toStdString();
    item = shareJson(std::move(copy));
    changed = true;
  }
  if (changed) notify();
}

// Changes only items whose state differs from `read`, so the count moves by real changes: with a
// count of 1, marking two read items unread gives 3. Ids that are not held have no effect on the
// count.
void NotificationsController::markLocally(const QSet<qint64>& ids, bool read) {
  const QString now = _clock.now().toUTC().toString(Qt::ISODateWithMs);
  QList<JsonPtr> items;
  qint64 changed = 0;
  for (const JsonPtr& item : _items) {
    const auto id = NotificationWire(item).id();
    if (!id || !ids.contains(*id) || isRead(item) == read) {
      items.append(item);
      continue;
    }
    Json copy = *item;
    copy["is_read"] = read;
    // The time goes with the flag: a UTC time when read, null when unread.
    copy["read_at"] = read ? Json(now.toStdString()) : Json(nullptr);
    items.append(shareJson(std::move(copy)));
    ++changed;
  }
  _items = std::move(items);
  _unreadCount = std::max<qint64>(0, _unreadCount + (read ? -changed : changed));
  notify();
}

QCoro::Task<> NotificationsController::markRead(QList<qint64> ids, bool read) {
  if (ids.isEmpty()) co_return;
  const OwnerGuard guard(this);
  // Runs before the first wait, so the list and count change without waiting for the service.
  markLocally(QSet<qint64>(ids.begin(), ids.end()), read);
  const std::optional<QList<qint64>> sent = ids;
  co_await awaitLogged(guard, _api.notifications.markRead(read, sent));
}

QCoro::Task<> NotificationsController::markAllRead() {
  const OwnerGuard guard(this);
  QSet<qint64> unread;
  for (const JsonPtr& item : _items) {
    if (const auto id = NotificationWire(item).id(); id && !isRead(item)) unread.insert(*id);
  }
  markLocally(unread, true);
  // markLocally() subtracts only the loaded items: a count of 120 with 50 loaded would stand at
  // 70, so it is set to 0 outright.
  _unreadCount = 0;
  notify();
  co_await awaitLogged(guard, _api.notifications.markRead(true, std::nullopt, true));
}

QCoro::Task<std::optional<NotificationsController::AddedVersion>> NotificationsController::addVersion(
    JsonPtr notification) {
  const NotificationWire wire(notification);
  const auto id = wire.id();
  const QString projectId = wire.projectId().value_or(QString());
  const NotificationPayloadWire payload(wire.payload().value_or(nullptr));
  bool parsed = false;
  // A missing or non-numeric id leaves `parsed` false, and "0" parses but fails the check for a
  // positive id.
  const qint64 paperId = payload.paperId().value_or(QString()).toLongLong(&parsed);
  const QString source = payload.source().value_or(QString());
  const QString externalId = payload.externalId().value_or(QString()).trimmed();
  if (wire.type() != u"library.paper_version" || !id || projectId.isEmpty() || !parsed || paperId <= 0 ||
      !kVersionSources.contains(source) || externalId.isEmpty()) {
    throw ApiException(kCannotAddVersion);
  }
  // The id marks an import in progress. A second call for the same notice returns nothing and
  // sends no request.
  if (_addingVersions.contains(*id)) co_return std::nullopt;
  const OwnerGuard guard(this);
  _addingVersions.insert(*id);
  notify();

  const QString external = payload.externalId().value_or(QString());
  auto imported = co_await awaitFor(guard, _api.library.importVersion(paperId, external, source));
  if (!imported) co_return std::nullopt;
  // Removed before the failure is rethrown, so a failed import does not block another try for the
  // same notice.
  _addingVersions.remove(*id);
  notify();
  imported->rethrowIfFailed();
  if (_disposed) co_return std::nullopt;
  // Detached, so the caller gets the new paper without waiting for the read mark to be posted.
  startDetached(markRead({*id}));
  co_return AddedVersion{imported->value().primaryId, projectId};
}

QCoro::Task<ActivityRow> NotificationsController::rowFor(JsonPtr notification) {
  const NotificationWire wire(notification);
  const QString kind = wire.subjectKind().value_or(QString());
  const QString subjectId = wire.subjectId().value_or(QString());
  const QString projectId = wire.projectId().value_or(QString());
  LocalStore& store = _app.store();

  std::optional<PaperTarget> cached;
  std::optional<QString> title;
  // This lambda is itself a coroutine and reads its captured store from the closure, so the
  // closure must outlive the call. As a named local it lives in rowFor()'s frame until the wait is
  // over.
  const auto titleOf = [&store](qint64 paper) -> QCoro::Task<std::optional<QString>> {
    const JsonPtr record = co_await store.record(QStringLiteral("paper"), QString::number(paper));
    if (!record) co_return std::nullopt;
    co_return nonEmpty(PaperWire(record).title());
  };
  if (kind == u"paper" && !subjectId.isEmpty()) {
    bool numeric = false;
    const qint64 paper = subjectId.toLongLong(&numeric);
    // A paper target needs only the ids in the notification, so it is set even if the paper is not
    // in the store; only the title depends on the record.
    if (numeric && !projectId.isEmpty()) cached = PaperTarget{.projectId = projectId, .paperId = paper};
    const JsonPtr record = co_await store.record(QStringLiteral("paper"), subjectId);
    if (record) title = nonEmpty(PaperWire(record).title());
  } else if (kind == u"annotation" && !subjectId.isEmpty()) {
    const JsonPtr mark = co_await store.record(QStringLiteral("annotation"), subjectId);
    // A mark's paper is known only from its stored record. Without that record there is neither a
    // title nor a fallback target.
    const auto paper = mark ? AnnotationWire(mark).paperId() : std::nullopt;
    if (paper) {
      if (!projectId.isEmpty()) {
        cached = PaperTarget{.projectId = projectId, .paperId = *paper, .anchor = subjectId};
      }
      title = co_await titleOf(*paper);
    }
  }
  ActivityRow row = ActivityRow::build(notification, title);
  // A paper target that build() found is kept. Anything else, such as an outside link, gives way
  // to the cached target if there is one.
  const bool paperTarget = row.target && std::holds_alternative<PaperTarget>(*row.target);
  if (!paperTarget && cached) row.target = *cached;
  co_return row;
}

// A request already under way is not cancelled; poll() discards its reply if the controller is
// still paused when it arrives.
void NotificationsController::pause() {
  if (_paused) return;
  _paused = true;
  stopStream();
  stopPolling();
}

void NotificationsController::resume() {
  if (!_paused) return;
  // Cleared first, because poll() and connectStream() return at once while it is set. The stream
  // is opened again even if it was refused before the pause.
  _paused = false;
  startPoll();
  connectStream();
}

void NotificationsController::dispose() {
  if (_disposed) return;
  // Set before the teardown, so a coroutine that resumes later finds it and notify() stays silent.
  // Listeners are then disconnected, and a second call does nothing.
  _disposed = true;
  stopStream();
  stopPolling();
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

}  // namespace quorvel

#include "moc_notifications_controller.cpp"
