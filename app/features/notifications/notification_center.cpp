/*
 * Turns the account's notifications into alerts and remembers which occurrences were handled.
 * load() must run first, as it takes the account generation that current() compares;
 * connectFeeds() then starts the timer and the stream. Timer ticks and the "connected" and
 * "unread" events lead to poll(), and a "notification" event to handleLive(), both through the
 * enqueue() chain. Either path raises first and calls record() afterwards, which writes the
 * receipts to the store before memory takes them over. After each wait the code checks that it is
 * still current before it goes on.
 */
#include "features/notifications/notification_center.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "data/sse_client.h"
#include "data/store/local_store.h"
#include "models/json_helpers.h"
#include "models/wire/notifications_wire.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

// A notification's id as a whole number: a number, or its decimal text.
std::optional<qint64> wholeId(const JsonPtr& notification) {
  const NotificationWire wire(notification);
  if (const auto number = wire.id()) return number;
  if (const auto text = NotificationTextIdsWire(notification).id()) {
    // toLongLong() answers 0 for text it cannot read, so the flag is what tells a real "0" from a
    // text such as "12a".
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (ok) return value;
  }
  return std::nullopt;
}

QString idKey(qint64 id) { return QString::number(id); }

Json receiptsJson(bool initialized, const QHash<QString, NotificationCenter::Receipt>& receipts) {
  Json ids = Json::object();
  QStringList keys = receipts.keys();
  // QHash has no fixed order; sorting gives the same text for the same receipts. The keys sort as
  // text, so "10" comes before "9".
  keys.sort();
  for (const QString& key : keys) {
    const auto& receipt = receipts.value(key);
    ids[key.toStdString()] = Json{{"occurrences", receipt.occurrences}, {"seen_at", receipt.seenAtMs}};
  }
  return Json{{"initialized", initialized}, {"ids", ids}};
}

}  // namespace

NotificationCenter::NotificationCenter(QuorvelApi& api, LocalStore& store, Clock& clock, Outlet& outlet,
                                       QObject* parent)
    : QObject(parent), _api(api), _store(store), _clock(clock), _outlet(outlet) {}

NotificationCenter::~NotificationCenter() { dispose(); }

// The generation is -1 until load() has set it, so polls, events and queued tasks do nothing
// before that.
bool NotificationCenter::current() const {
  return !_disposed && _accountGeneration >= 0 && _store.accountGeneration() == _accountGeneration;
}

QCoro::Task<> NotificationCenter::load() {
  const OwnerGuard guard(this);
  _accountGeneration = _store.accountGeneration();
  const auto stored = co_await awaitFor(guard, _store.value(receiptsKey));
  // An empty answer from awaitFor() is tested first, because current() reads members of this
  // object.
  if (!stored || !current()) co_return;
  stored->rethrowIfFailed();
  if (!stored->value()) co_return;
  // Our own stored value: a damaged one counts as none, so the next complete
  // read seeds it again instead of alerting the backlog.
  const Json value = Json::parse(stored->value()->toStdString(), nullptr, false);
  if (!value.is_object()) co_return;
  const auto flag = value.find("initialized");
  // A missing or non-boolean flag counts as not initialized, so the next complete read seeds the
  // receipts.
  _initialized = flag != value.end() && flag->is_boolean() && flag->get<bool>();
  const auto ids = value.find("ids");
  if (ids == value.end() || !ids->is_object()) co_return;
  for (auto entry = ids->begin(); entry != ids->end(); ++entry) {
    if (!entry.value().is_object()) continue;
    const auto occurrences = jsonInt(entry.value().value("occurrences", Json()));
    const auto seenAt = jsonInt(entry.value().value("seen_at", Json()));
    // A damaged entry is dropped by itself, and the other receipts are still taken.
    if (!occurrences || !seenAt) continue;
    _receipts.insert(QString::fromStdString(entry.key()), Receipt{*occurrences, *seenAt});
  }
}

// May be called again: the stream is then replaced by a new one, while the first call's timer goes
// on and no second one starts.
void NotificationCenter::connectFeeds() {
  if (!current()) return;
  if (!_polling) {
    _polling = true;
    startDetached(poll());
    _pollTimer = _clock.periodic(pollInterval, [this] { startDetached(poll()); });
  }
  // The old stream is released before _stream takes the new one, so its events cannot arrive
  // beside the new stream's.
  stopStream();
  _stream = _api.events.connect(QStringLiteral("/me/events"));
  _stream->setParent(this);
  connect(_stream.get(), &SseStream::eventReceived, this, [this](const SseEvent& event) { onEvent(event); });
  connect(_stream.get(), &SseStream::errorOccurred, this,
          [this](const SseError& error) { onStreamError(error); });
  _stream->listen();
}

// A second call does nothing, so the destructor can follow an explicit dispose(). The flag is set
// first, which makes current() false for tasks still waiting.
void NotificationCenter::dispose() {
  if (_disposed) return;
  _disposed = true;
  _pollTimer.reset();
  stopStream();
}

void NotificationCenter::stopStream() { releaseStream(_stream, this); }

void NotificationCenter::onEvent(const SseEvent& event) {
  if (!current()) return;
  if (event.event == u"connected" || event.event == u"unread") {
    // Neither event's data is used; both are a sign to read the list, which also picks up what
    // came while the stream was down.
    startDetached(poll());
  } else if (event.event == u"notification") {
    const NotificationEventWire data(shareJson(event.json()));
    if (auto notification = data.notification()) {
      // The task may run much later, so the closure holds its own pointer to the notification and
      // not a reference into the event.
      startDetached(enqueue([this, live = *notification]() { return handleLive(live); }));
    }
  }
}

void NotificationCenter::onStreamError(const SseError& error) {
  // Forbidden for good: polling alone goes on. Other errors are the stream
  // client's to retry.
  if (error.statusCode() == 403) stopStream();
}

QCoro::Task<> NotificationCenter::poll() {
  if (!current()) co_return;
  if (_pollInFlight && !_pollInFlight->finished()) {
    // A copy, since the poll that started the run may clear _pollInFlight while this one waits.
    const SharedRun<> joined = *_pollInFlight;
    co_await joined.result();
    co_return;
  }
  SharedRun<> run;
  // Stored before the first wait, so a poll that starts during the read joins this run and does
  // not queue a second one.
  _pollInFlight = run;
  const OwnerGuard guard(this);
  Step read = [this]() { return readList(); };
  co_await enqueue(std::move(read));
  run.finish();
  // The finished() test leaves a newer run in place if another poll has stored one by now.
  if (guard && _pollInFlight && _pollInFlight->finished()) _pollInFlight.reset();
}

// Each task keeps the tail it found and puts its own run there before any wait, so tasks run in
// the order of the calls. With A, B and C queued, B waits for A's run and C for B's; no list of
// tasks is needed.
QCoro::Task<> NotificationCenter::enqueue(Step step) {
  const OwnerGuard guard(this);
  const std::optional<SharedRun<>> before = _queueTail;
  SharedRun<> mine;
  _queueTail = mine;
  if (before) {
    // The run before never fails: every task ends with finish().
    const SharedRun<> previous = *before;
    co_await previous.result();
  }
  if (guard && current()) {
    const auto outcome = co_await awaitFor(guard, step());
    if (outcome && !outcome->ok()) logControllerError(outcome->error());
  }
  // Reached also when the step was skipped or failed; otherwise the tasks behind this one would
  // wait forever.
  mine.finish();
}

// Collects all pages before it raises anything, so a page that fails leaves the receipts as they
// were and the next poll starts over.
QCoro::Task<> NotificationCenter::readList() {
  const OwnerGuard guard(this);
  QList<JsonPtr> collected;
  QSet<QString> usedCursors;
  std::optional<QString> cursor;
  // The first complete read also asks for read notifications, to seed receipts for the whole
  // backlog. The choice is made once, so all pages of a read use the same filter.
  const bool unreadOnly = _initialized;
  while (true) {
    const auto page = co_await awaitFor(guard, _api.notifications.list(cursor, unreadOnly));
    if (!page || !current()) co_return;
    page->rethrowIfFailed();
    const NotificationPageWire wire(shareJson(page->value()));
    for (const NotificationWire& item : wire.items().value_or(QList<NotificationWire>())) {
      collected.append(item.shared());
    }
    const QString next = wire.nextCursor().value_or(QString());
    if (next.isEmpty()) break;
    // Without this, cursors such as "a", "b", "a" would go round forever. The exception ends the
    // read before any alert, and enqueue() logs it.
    if (usedCursors.contains(next)) throw std::runtime_error("Repeated notification cursor");
    usedCursors.insert(next);
    cursor = next;
  }

  // An id that is not a whole number cannot be ordered or kept; live
  // handling ignores such notifications, and so does the list.
  QList<JsonPtr> usable;
  for (const JsonPtr& item : collected) {
    if (wholeId(item)) usable.append(item);
  }
  // None means that no complete read has been recorded yet, which is different from an empty set
  // of receipts: with the latter, a new notification is fresh.
  std::optional<NotificationReceipts> known;
  if (_initialized) {
    NotificationReceipts counts;
    for (auto entry = _receipts.cbegin(); entry != _receipts.cend(); ++entry) {
      counts.insert(entry.key(), entry.value().occurrences);
    }
    known = counts;
  }
  const FreshNotifications fresh = freshNotifications(usable, known);

  // Raised before they are recorded, and recorded only when raised: an alert
  // the platform could not show stays fresh for the next poll instead of
  // being marked as seen, and one failure does not end the batch.
  QSet<qint64> unraised;
  for (const JsonPtr& notification : fresh.fresh) {
    if (!current()) co_return;
    const auto raised = co_await awaitFor(guard, raise(notification));
    if (!raised) co_return;
    if (!raised->ok()) {
      noteRaiseFailure(raised->error());
      if (const auto id = wholeId(notification)) unraised.insert(*id);
    }
  }
  if (!current()) co_return;
  QList<JsonPtr> handled;
  for (const JsonPtr& item : usable) {
    // The id can be read without a test, as usable holds just the notifications that have one.
    if (!unraised.contains(*wholeId(item))) handled.append(item);
  }
  // Done even for an empty list, because this call is what turns _initialized on after the first
  // read.
  const auto recorded = co_await awaitFor(guard, record(handled, true));
  if (!recorded || !current()) co_return;
  recorded->rethrowIfFailed();
}

void NotificationCenter::noteRaiseFailure(const std::exception_ptr& failure) {
  // The same failure comes back at every poll while the platform cannot show
  // alerts (no notification service): the error log hears of it once.
  QString text = QStringLiteral("unknown");
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    text = QString::fromUtf8(error.what());
  } catch (...) {
  }
  if (_loggedRaiseFailures.contains(text)) return;
  _loggedRaiseFailures.insert(text);
  logControllerError(failure);
}

QCoro::Task<> NotificationCenter::handleLive(JsonPtr notification) {
  const OwnerGuard guard(this);
  const NotificationWire wire(notification);
  // A missing push flag is not equal to true either, so such a notification is left to the list
  // read.
  if (wire.push() != true) co_return;
  const auto id = wholeId(notification);
  if (!id) co_return;
  const qint64 occurrences = notificationOccurrence(notification);
  // An unknown id gives a default receipt with 0 occurrences. With 2 recorded, a live count of 2
  // is dropped as seen and 3 alerts again.
  if (occurrences <= _receipts.value(idKey(*id)).occurrences) co_return;
  // Recorded only once raised, so a failed raise is tried again by the next
  // poll.
  const auto raised = co_await awaitFor(guard, raise(notification));
  if (!raised || !current()) co_return;
  if (!raised->ok()) {
    noteRaiseFailure(raised->error());
    co_return;
  }
  const QList<JsonPtr> one{notification};
  // The flag is passed on as it is. Turning it on here, before a complete read, would make the
  // next poll take the whole backlog for new.
  QCoro::Task<> recording = record(one, _initialized);
  const auto recorded = co_await awaitFor(guard, std::move(recording));
  if (recorded) recorded->rethrowIfFailed();
}

QCoro::Task<> NotificationCenter::record(QList<JsonPtr> notifications, bool initialized) {
  const OwnerGuard guard(this);
  const qint64 now = _clock.now().toMSecsSinceEpoch();
  QHash<QString, Receipt> kept;
  for (auto entry = _receipts.cbegin(); entry != _receipts.cend(); ++entry) {
    // The lifetime of 7,862,400,000 ms is 91 days; a receipt exactly that old is still kept.
    if (entry.value().seenAtMs >= now - receiptLifetime.count()) kept.insert(entry.key(), entry.value());
  }
  for (const JsonPtr& notification : notifications) {
    const auto id = wholeId(notification);
    if (!id) continue;
    const qint64 occurrences = notificationOccurrence(notification);
    const QString key = idKey(*id);
    // An unchanged count keeps its old time, so a receipt ages from the last rise in occurrences.
    // If it has just expired while its notification is still listed, the count is compared with 0
    // and a new receipt is written with the present time.
    if (occurrences > kept.value(key).occurrences) kept.insert(key, Receipt{occurrences, now});
  }
  const QString text = QString::fromStdString(receiptsJson(initialized, kept).dump());
  LocalStore* store = &_store;
  const qint64 generation = _accountGeneration;
  auto write = [store, generation, text](Transaction& transaction) -> QCoro::Task<> {
    // Checked inside the transaction as well, as the account may have changed between the start of
    // this task and the write.
    store->requireAccountGeneration(generation);
    co_await store->setValueIn(transaction, receiptsKey, text);
  };
  const auto written = co_await awaitFor(guard, _store.transaction(std::move(write)));
  if (!written) co_return;
  written->rethrowIfFailed();
  // Adopted only once stored, so a failed write leaves memory as the store.
  _receipts = kept;
  _initialized = initialized;
}

NotificationCenter::Alert NotificationCenter::alertFor(const JsonPtr& notification) {
  const NotificationWire wire(notification);
  Alert alert;
  alert.id = stableId(notification);
  const QString title = wire.title().value_or(QString());
  alert.title = title.isEmpty() ? QStringLiteral("Quorvel") : title;
  if (const auto payload = wire.payload()) {
    alert.body = NotificationPayloadWire(*payload).description().value_or(QString());
  }
  Json data = Json::object();
  // The three keys are present in each payload, with null for a missing value. A paper id keeps
  // its kind: a number stays a number and a text stays a text.
  data["project_id"] = wire.projectId() ? Json(wire.projectId()->toStdString()) : Json();
  if (const auto number = wire.paperId()) {
    data["paper_id"] = *number;
  } else if (const auto text = NotificationTextIdsWire(notification).paperId()) {
    data["paper_id"] = text->toStdString();
  } else {
    data["paper_id"] = nullptr;
  }
  data["link"] = wire.link() ? Json(wire.link()->toStdString()) : Json();
  alert.payload = QString::fromStdString(data.dump());
  return alert;
}

qint64 NotificationCenter::stableId(const JsonPtr& notification) {
  const NotificationWire wire(notification);
  // The mask keeps the result from 0 to 2,147,483,647: id 2,147,483,653 becomes 5. Ids that lie a
  // multiple of 2,147,483,648 apart therefore share an alert id.
  if (const auto number = wire.id()) return *number & 0x7FFFFFFF;
  // SHA-256 of the text: fixed across runs and builds, unlike qHash.
  const QByteArray digest = QCryptographicHash::hash(
      NotificationTextIdsWire(notification).id().value_or(QString()).toUtf8(), QCryptographicHash::Sha256);
  qint64 value = 0;
  // Takes the first four bytes, highest first. Without the cast to quint8, a byte from 0x80 up
  // could be negative as a char and fill the upper bits with ones.
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<quint8>(digest[i]);
  return value & 0x7FFFFFFF;
}

// Returning without an alert counts as success, so the list read records a notification whose
// category is unknown or switched off; turning the preference on later does not bring it back. A
// failure of showSystem() reaches the caller, which then leaves the notification unrecorded.
QCoro::Task<> NotificationCenter::raise(JsonPtr notification) {
  const NotificationWire wire(notification);
  if (wire.push() != true) co_return;
  const auto category = categoryForType(wire.type().value_or(QString()));
  if (!category || !_outlet.alertsAllowed(*category)) co_return;
  const Alert alert = alertFor(notification);
  const bool focused = _outlet.windowFocused();
  if (!current()) co_return;
  if (!focused) {
    co_await _outlet.showSystem(alert);
  } else if (!alert.body.isEmpty()) {
    _outlet.showToast(alert.title, alert.body);
  } else {
    // Without a body the title moves into the message, so the toast is not left with an empty one.
    _outlet.showToast(std::nullopt, alert.title);
  }
}

}  // namespace quorvel

#include "moc_notification_center.cpp"
