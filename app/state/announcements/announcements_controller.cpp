#include "state/announcements/announcements_controller.h"

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/request_failure.h"
#include "models/json_helpers.h"
#include "models/wire/notifications_wire.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

// A time of the announcement's window in microseconds; absent when it is
// missing or does not parse.
std::optional<qint64> usecsOf(const std::optional<QString>& time) {
  if (!time) return std::nullopt;
  return parseTimeUsecs(Json(time->toStdString()));
}

// Stops a timer or stream and lets the event loop delete it, so that a
// callback or signal handler may stop the very object that called it. Until
// then it is a child of `owner`, so it never outlives the controller.
template <class T>
void release(std::unique_ptr<T>& owned, QObject* owner) {
  if (!owned) return;
  T* object = owned.release();
  object->setParent(owner);
  if constexpr (std::is_same_v<T, SseStream>) {
    object->cancel();
  } else {
    object->stop();
  }
  object->deleteLater();
}

}  // namespace

AnnouncementsController::AnnouncementsController(ApiClient& client, SseClient& sse, Clock& clock,
                                                 QObject* parent)
    : ChangeNotifier(parent), _client(client), _sse(sse), _clock(clock), _api(client) {}

AnnouncementsController::~AnnouncementsController() {
  ++_generation;
  stop();
}

bool AnnouncementsController::running() const { return _active && _online && _signedIn && !_disposed; }

bool AnnouncementsController::current(qint64 generation) const {
  return !_disposed && _generation == generation && _signedIn &&
         _client.tokenGeneration() == _tokenGeneration;
}

void AnnouncementsController::configure(bool online, bool signedIn) {
  if (_disposed) return;
  const qint64 token = _client.tokenGeneration();
  if (online == _online && signedIn == _signedIn && token == _tokenGeneration) return;
  if (token != _tokenGeneration || !signedIn) {
    ++_generation;
    _refresh.reset();
    _all.clear();
    _dismissed.clear();
    _reported.clear();
    _unavailable = false;
  }
  _signedIn = signedIn;
  _online = online;
  _tokenGeneration = token;
  restart();
  notifyListeners();
}

void AnnouncementsController::setActive(bool active) {
  if (_disposed || active == _active) return;
  _active = active;
  restart();
}

void AnnouncementsController::stop() {
  release(_stream, this);
  stopTimers();
}

void AnnouncementsController::stopTimers() {
  release(_idleTimer, this);
  release(_liveTimer, this);
  release(_liveHoldTimer, this);
  _live = false;
  _platformMarker.reset();
}

void AnnouncementsController::restart() {
  // Going offline keeps the stream: it goes on retrying on its own back-off,
  // like every other subscriber of the account's events, instead of waiting
  // for the reachability test to report the network back. Anything else that
  // stops the controller, and a new account or token, ends it.
  const bool keepStream = _active && _signedIn && !_disposed && !_unavailable && _stream &&
                          _stream->isActive() && _streamGeneration == _generation;
  if (keepStream) {
    stopTimers();
  } else {
    stop();
  }
  if (!running() || _unavailable) return;
  startRefresh();
  if (!keepStream) openStream();

  _liveTimer = _clock.periodic(liveInterval, [this] {
    if (_live) startRefresh();
  });
  _idleTimer = _clock.periodic(idleInterval, [this] {
    if (!_live) startRefresh();
    // Time windows open and close between refreshes: views recompute items.
    if (!_disposed) notifyListeners();
  });
}

void AnnouncementsController::openStream() {
  const qint64 generation = _generation;
  _streamGeneration = generation;
  _stream = _sse.connect(QStringLiteral("/me/events"));
  // Owned through _stream, and a child of the controller like everything
  // that release() hands to the event loop.
  _stream->setParent(this);
  connect(_stream.get(), &SseStream::eventReceived, this,
          [this, generation](const SseEvent& event) { onEvent(generation, event); });
  connect(_stream.get(), &SseStream::errorOccurred, this,
          [this, generation](const SseError&) { onStreamError(generation); });
  _stream->listen();
}

void AnnouncementsController::startRefresh() {
  // Nobody waits here; the flight itself logs its failures.
  startDetached(refresh());
}

void AnnouncementsController::onEvent(qint64 generation, const SseEvent& event) {
  if (!current(generation) || !running()) return;
  if (event.event == u"connected" || event.event == u"announcements") {
    startRefresh();
    return;
  }
  if (event.event != u"platform") return;
  const PlatformEventWire data(shareJson(event.json()));
  const auto marker = data.announcements();
  if (!marker || !data.status()) return;
  _live = true;
  holdLive();
  const bool changed = marker != _platformMarker;
  _platformMarker = marker;
  if (changed) startRefresh();
}

void AnnouncementsController::holdLive() {
  release(_liveHoldTimer, this);
  _liveHoldTimer = _clock.singleShot(liveHold, [this] {
    _live = false;
    if (running()) startRefresh();
  });
}

void AnnouncementsController::onStreamError(qint64 generation) {
  if (!current(generation)) return;
  _live = false;
  startRefresh();
}

QCoro::Task<> AnnouncementsController::refresh() {
  if (!running() || _unavailable) co_return;
  std::optional<SharedRun<>> run = _refresh;
  if (!run) {
    run.emplace();
    _refresh = run;
    // Runs on by itself; every caller waits for the shared run.
    startDetached(runRefresh(*run));
  }
  co_await run->result();
}

QCoro::Task<> AnnouncementsController::runRefresh(SharedRun<> run) {
  const OwnerGuard guard(this, _generation);
  auto answer = co_await awaitLogged(guard, _api.list());
  if (answer) {
    // While the generation holds, the run in flight is still this one.
    _refresh.reset();
    if (!answer->ok()) {
      if (current(guard.generation()) &&
          failureHasCode(answer->error(), QStringLiteral("insufficient_scope"))) {
        _unavailable = true;
        _all.clear();
        stop();
        notifyListeners();
      }
    } else if (current(guard.generation()) && running()) {
      _all.clear();
      for (Json& item : answer->value()) _all.append(shareJson(std::move(item)));
      notifyListeners();
    }
  }
  // The waiters resume here and may end this controller.
  run.finish();
}

QList<JsonPtr> AnnouncementsController::currentItems() const {
  const qint64 now = _clock.now().toMSecsSinceEpoch() * 1000;
  QList<JsonPtr> current;
  for (const JsonPtr& item : _all) {
    const MyAnnouncementWire announcement(item);
    if (const auto id = announcement.id(); id && _dismissed.contains(*id)) continue;
    if (const auto starts = usecsOf(announcement.startsAt()); starts && *starts > now) continue;
    if (const auto ends = usecsOf(announcement.endsAt()); ends && *ends <= now) continue;
    current.append(item);
  }
  return current;
}

QList<Json> AnnouncementsController::items() const {
  QList<Json> items;
  for (const JsonPtr& item : currentItems()) items.append(*item);
  return items;
}

QCoro::Task<> AnnouncementsController::dismiss(QString id) {
  if (!running() || _unavailable) co_return;
  bool dismissible = false;
  for (const JsonPtr& item : currentItems()) {
    const MyAnnouncementWire announcement(item);
    if (announcement.id() == id && announcement.dismissible() == true) dismissible = true;
  }
  if (!dismissible || _dismissed.contains(id)) co_return;
  _dismissed.insert(id);
  const OwnerGuard guard(this, _generation);
  notifyListeners();

  const auto sent = co_await awaitLogged(guard, _api.dismiss(id));
  // A dismissal that failed for an account that is gone stays hidden and
  // quiet: there is nobody left to show it to.
  if (!sent || sent->ok() || !current(guard.generation())) co_return;
  _dismissed.remove(id);
  notifyListeners();
  sent->rethrowIfFailed();
}

QCoro::Task<> AnnouncementsController::markShown(QSet<QString> ids) {
  if (!running() || _unavailable) co_return;
  const OwnerGuard guard(this, _generation);
  const QList<JsonPtr> shown = currentItems();
  for (const JsonPtr& item : shown) {
    const MyAnnouncementWire announcement(item);
    const auto id = announcement.id();
    if (!id || !ids.contains(*id) || announcement.seen() == true || _reported.contains(*id)) continue;
    _reported.insert(*id);
    const auto reported = co_await awaitLogged(guard, _api.seen(*id));
    if (!reported) co_return;
    // A failed report is sent again by a later call.
    if (!reported->ok() && current(guard.generation())) _reported.remove(*id);
    if (!current(guard.generation()) || !_active || !_online) co_return;
  }
}

void AnnouncementsController::dispose() {
  if (_disposed) return;
  _disposed = true;
  ++_generation;
  // A fetch under way finishes for its waiters but no longer counts.
  _refresh.reset();
  stop();
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

}  // namespace quorvel

#include "moc_announcements_controller.cpp"
