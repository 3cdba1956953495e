#include "state/announcements/announcements_controller.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <QCoroFuture>

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/request_failure.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"

namespace quorvel {

// One refresh that every caller who asks while it runs waits for.
struct AnnouncementsController::Flight {
  Flight() : future(promise.future()) { promise.start(); }
  void finish() { promise.finish(); }
  QPromise<void> promise;
  QFuture<void> future;
};

namespace {

// Whether the failure is the service's "insufficient_scope", also when the
// client wrapped it in its request failure.
bool insufficientScope(const std::exception_ptr& failure) {
  const auto scope = QStringLiteral("insufficient_scope");
  try {
    std::rethrow_exception(failure);
  } catch (const RequestFailure& error) {
    return error.apiException() && error.apiException()->code() == scope;
  } catch (const ApiException& error) {
    return error.code() == scope;
  } catch (...) {
  }
  return false;
}

std::optional<QString> textAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get<std::string>());
}

bool isTrue(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

std::optional<qint64> timeAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  return parseTimeUsecs(*found);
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
  release(_idleTimer, this);
  release(_liveTimer, this);
  release(_liveHoldTimer, this);
  _live = false;
  _platformMarker.reset();
}

void AnnouncementsController::restart() {
  stop();
  if (!running() || _unavailable) return;
  startRefresh();
  const qint64 generation = _generation;

  _stream = _sse.connect(QStringLiteral("/me/events"));
  // Owned through _stream, and a child of the controller like everything
  // that release() hands to the event loop.
  _stream->setParent(this);
  connect(_stream.get(), &SseStream::eventReceived, this,
          [this, generation](const SseEvent& event) { onEvent(generation, event); });
  connect(_stream.get(), &SseStream::errorOccurred, this,
          [this, generation](const SseError&) { onStreamError(generation); });
  _stream->listen();

  _liveTimer = _clock.periodic(liveInterval, [this] {
    if (_live) startRefresh();
  });
  _idleTimer = _clock.periodic(idleInterval, [this] {
    if (!_live) startRefresh();
    // Time windows open and close between refreshes: views recompute items.
    if (!_disposed) notifyListeners();
  });
}

void AnnouncementsController::startRefresh() {
  // Nobody waits here; the flight itself logs its failures.
  [[maybe_unused]] auto task = refresh();
}

void AnnouncementsController::onEvent(qint64 generation, const SseEvent& event) {
  if (!current(generation) || !running()) return;
  if (event.event == u"connected" || event.event == u"announcements") {
    startRefresh();
    return;
  }
  if (event.event != u"platform") return;
  const Json data = event.json();
  const auto marker = textAt(data, "announcements");
  if (!marker || !textAt(data, "status")) return;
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
  std::shared_ptr<Flight> flight = _refresh;
  if (!flight) {
    flight = std::make_shared<Flight>();
    _refresh = flight;
    [[maybe_unused]] auto task = runRefresh(_generation, flight);
  }
  co_await join(std::move(flight));
}

QCoro::Task<> AnnouncementsController::join(std::shared_ptr<Flight> flight) {
  QFuture<void> done = flight->future;
  co_await done;
}

QCoro::Task<> AnnouncementsController::runRefresh(qint64 generation, std::shared_ptr<Flight> flight) {
  const QPointer<AnnouncementsController> self(this);
  std::exception_ptr failure;
  QList<Json> answer;
  try {
    answer = co_await _api.list();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    if (_refresh == flight) _refresh.reset();
    if (failure) {
      logControllerError(failure);
      if (current(generation) && insufficientScope(failure)) {
        _unavailable = true;
        _all.clear();
        stop();
        notifyListeners();
      }
    } else if (current(generation) && running()) {
      _all = std::move(answer);
      notifyListeners();
    }
  } else if (failure) {
    logControllerError(failure);
  }
  flight->finish();
}

QList<Json> AnnouncementsController::items() const {
  const qint64 now = _clock.now().toMSecsSinceEpoch() * 1000;
  QList<Json> current;
  for (const Json& announcement : _all) {
    if (const auto id = textAt(announcement, "id"); id && _dismissed.contains(*id)) continue;
    if (const auto starts = timeAt(announcement, "starts_at"); starts && *starts > now) continue;
    if (const auto ends = timeAt(announcement, "ends_at"); ends && *ends <= now) continue;
    current.append(announcement);
  }
  return current;
}

QCoro::Task<> AnnouncementsController::dismiss(QString id) {
  if (!running() || _unavailable) co_return;
  bool dismissible = false;
  for (const Json& announcement : items()) {
    if (textAt(announcement, "id") == id && isTrue(announcement, "dismissible")) dismissible = true;
  }
  if (!dismissible || _dismissed.contains(id)) co_return;
  _dismissed.insert(id);
  const qint64 generation = _generation;
  const QPointer<AnnouncementsController> self(this);
  notifyListeners();

  std::exception_ptr failure;
  try {
    co_await _api.dismiss(id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  logControllerError(failure);
  // A dismissal that failed for an account that is gone stays hidden and
  // quiet: there is nobody left to show it to.
  if (!self || !current(generation)) co_return;
  _dismissed.remove(id);
  notifyListeners();
  std::rethrow_exception(failure);
}

QCoro::Task<> AnnouncementsController::markShown(QSet<QString> ids) {
  if (!running() || _unavailable) co_return;
  const qint64 generation = _generation;
  const QPointer<AnnouncementsController> self(this);
  const QList<Json> shown = items();
  for (const Json& announcement : shown) {
    const auto id = textAt(announcement, "id");
    if (!id || !ids.contains(*id) || isTrue(announcement, "seen") || _reported.contains(*id)) continue;
    _reported.insert(*id);
    std::exception_ptr failure;
    try {
      co_await _api.seen(*id);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) logControllerError(failure);
    if (!self) co_return;
    if (failure && current(generation)) _reported.remove(*id);
    if (!current(generation) || !_active || !_online) co_return;
  }
}

void AnnouncementsController::dispose() {
  if (_disposed) return;
  _disposed = true;
  ++_generation;
  stop();
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

}  // namespace quorvel
