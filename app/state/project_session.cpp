/*
 * Runs one project's live connection, steered by the opened, paused, closed and disposed flags and
 * the host's online state. Opening, resuming and coming online all go through connectStream() and
 * startHeartbeat(); pausing, going offline and a closed event go through teardownConnection().
 * Stream events, heartbeat answers and reloads arrive independently and update the roster, balance
 * and project. Detached work that changes this state checks its guard and the flags again after
 * its wait, since the session may have ended meanwhile.
 */
#include "state/project_session.h"

#include <QUuid>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/sse_client.h"
#include "state/session_host.h"

namespace quorvel {

namespace {

const QString kRecovery = QStringLiteral("recovery");
const QString kConnected = QStringLiteral("connected");
const QString kClosed = QStringLiteral("closed");

// Either sign is enough: complete set to true, or status equal to "succeeded". So
// {"complete":false,"status":"succeeded"} counts as finished, while {"complete":"true"} alone does
// not, because the value must be a boolean.
bool finishedJob(const Json& data) {
  const auto complete = data.find("complete");
  if (complete != data.end() && complete->is_boolean() && complete->get<bool>()) return true;
  const auto status = data.find("status");
  return status != data.end() && status->is_string() && status->get<std::string>() == "succeeded";
}

}  // namespace

// The connection id is made once and kept across reconnections, so the heartbeats and the final
// leave name the same presence. The starting payload gives the first heartbeat a view even when
// updatePresence() was never called.
ProjectSession::ProjectSession(QuorvelApi& api, SessionHost& host, std::optional<Project> project,
                               QString projectId, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _host(&host),
      _clock(api.client.clock()),
      _projectId(std::move(projectId)),
      _project(std::move(project)),
      _connectionId(QUuid::createUuid().toString(QUuid::Id128)),
      _payload(Json{{"view", "library"}}),
      _wasOnline(host.isOnline()) {
  connect(&host, &ChangeNotifier::changed, this, &ProjectSession::onHostChanged);
}

ProjectSession::~ProjectSession() {
  if (!_disposed) dispose();
}

bool ProjectSession::isLive() const {
  return _host && _host->isOnline() && !_disposed && !_paused && !_closed;
}

void ProjectSession::open() {
  if (_disposed || _opened) return;
  // Set before the online check, so that an open while offline or paused is remembered and
  // onHostChanged() or resume() can connect later.
  _opened = true;
  if (!_host || !_host->isOnline() || _paused) return;
  startDetached(postVisit());
  connectStream();
  startHeartbeat();
}

QCoro::Task<> ProjectSession::postVisit() {
  const OwnerGuard guard(this);
  // The visit only orders the project list: its failure shows nothing.
  co_await awaitFor(guard, _api.projects.visit(_projectId));
}

void ProjectSession::connectStream() {
  if (_closed || _disposed) return;
  _stream = _api.events.connect(PresenceApi::eventsPath(_projectId));
  // Errors on the stream are ignored: it reconnects by itself, and every
  // reconnection's "connected" runs a recovery.
  connect(_stream.get(), &SseStream::eventReceived, this, &ProjectSession::onEvent);
  _stream->listen();
}

void ProjectSession::startHeartbeat() {
  if (_closed || _disposed) return;
  // Starts the lost-presence count afresh on each connection; otherwise time spent offline or
  // paused would count, and one failed beat after a long break would report presence as lost.
  _lastHeartbeat = _clock.elapsed();
  QPointer<ProjectSession> self(this);
  _heartbeatTimer = _clock.periodic(heartbeatInterval, [self] {
    if (self) startDetached(self->beat());
  });
  _recoveryTimer = _clock.periodic(recoveryInterval, [self] {
    if (self) self->recover();
  });
  // The timers first fire after a full interval, so the first beat and reload are started here.
  startDetached(beat());
  recover();
}

void ProjectSession::teardownConnection() {
  const bool wasLost = _presenceLost;
  _presenceLost = false;
  _heartbeatTimer.reset();
  _recoveryTimer.reset();
  if (_stream) {
    _stream->cancel();
    // Deleted later: this may run from inside one of the stream's signals.
    _stream.release()->deleteLater();
  }
  if (wasLost && !_disposed) notifyListeners();
}

void ProjectSession::onHostChanged() {
  if (!_host) return;
  const bool online = _host->isOnline();
  if (online == _wasOnline) return;
  // Recorded before the early return, so changes are tracked while unopened or paused too. If
  // going offline during a pause went unrecorded, a resume while offline followed by coming online
  // would look like no change and never connect.
  _wasOnline = online;
  if (!_opened || _paused || _disposed) return;
  if (online) {
    connectStream();
    startHeartbeat();
  } else {
    teardownConnection();
  }
}

void ProjectSession::onEvent(const SseEvent& event) {
  if (_disposed || _paused || _closed) return;
  if (event.event == kConnected) {
    recover();
  } else if (event.event == kClosed) {
    // Set first, so listeners notified by the teardown already see a closed session with an empty
    // roster. The return below keeps the closed event itself from reaching listen() handlers.
    _closed = true;
    _roster.clear();
    teardownConnection();
    notifyListeners();
    return;
  } else if (event.event == u"roster") {
    const Json data = event.json();
    receiveRoster(rosterFrom(data.value("members", Json())));
  } else if (event.event == u"job" || event.event == u"paper.progress") {
    if (finishedJob(event.json())) startDetached(refreshBalance());
  }
  publish(event);
}

void ProjectSession::publish(const SseEvent& event) { emit eventArrived(event); }

QList<PresenceMember> ProjectSession::rosterFrom(const Json& members) const {
  QList<PresenceMember> roster;
  // Anything but an array yields an empty roster, and entries that are not objects are skipped.
  if (!members.is_array()) return roster;
  const std::optional<QString> user = _host ? _host->signedInUserId() : std::nullopt;
  for (const auto& member : members) {
    if (member.is_object()) roster.append(PresenceMember(shareJson(member), user));
  }
  return roster;
}

QCoro::Task<> ProjectSession::beat() {
  if (!isLive()) co_return;
  Json body = Json::object();
  body["connection_id"] = _connectionId.toStdString();
  for (const auto& [key, value] : _payload.items()) body[key] = value;
  const std::optional<QString> user = _host->signedInUserId();
  const OwnerGuard guard(this);
  std::optional<Outcome<QList<PresenceMember>>> roster =
      co_await awaitFor(guard, _api.presence.heartbeat(_projectId, std::move(body), user));
  if (!roster || !isLive()) co_return;
  if (roster->ok()) {
    receiveRoster(std::move(roster->value()));
    co_return;
  }
  // With the last success at 0 s, failures at 10 and 20 s stay quiet and the one at 30 s sets the
  // flag, as 30 is more than 25. Once set, the flag keeps later failures from notifying again.
  const auto now = _clock.elapsed();
  const auto since = now - _lastHeartbeat.value_or(now);
  if (since > presenceLostAfter && !_presenceLost) {
    _presenceLost = true;
    notifyListeners();
  }
}

// Also called for roster events on the stream, so those renew the presence time just as a
// heartbeat answer does. Members are compared position by position, so a mere reordering counts as
// a change; an identical roster notifies only when it ends a lost state. The size comparison comes
// first and keeps the index within both lists.
void ProjectSession::receiveRoster(QList<PresenceMember> roster) {
  bool changed = roster.size() != _roster.size();
  for (qsizetype i = 0; !changed && i < roster.size(); ++i) {
    changed = roster[i].isYou() != _roster[i].isYou() || *roster[i].raw() != *_roster[i].raw();
  }
  const bool wasLost = _presenceLost;
  _lastHeartbeat = _clock.elapsed();
  _presenceLost = false;
  if (changed) _roster = std::move(roster);
  if (changed || wasLost) notifyListeners();
}

void ProjectSession::recover() {
  if (!isLive()) return;
  startDetached(loadProject());
  startDetached(refreshBalance());
  publish(SseEvent{kRecovery, QStringLiteral("{}")});
}

QCoro::Task<> ProjectSession::loadProject() {
  ++_revision;
  // A record from an older reload, or one overtaken by a record set since,
  // is dropped.
  const OwnerGuard guard(this, _revision);
  std::optional<Outcome<Project>> loaded = co_await awaitFor(guard, _api.projects.get(_projectId));
  if (!loaded || !loaded->ok() || _disposed) co_return;
  setProject(std::move(loaded->value()));
}

void ProjectSession::setProject(Project project) {
  if (_disposed || project.id() != _projectId) return;
  // Makes a reload still under way stale, so its older answer cannot overwrite this record.
  ++_revision;
  // Compared before the move replaces the old record. The first record with a name counts as
  // renamed; an empty name is not announced.
  const bool renamed = !project.name().isEmpty() && (!_project || _project->name() != project.name());
  _project = std::move(project);
  notifyListeners();
  if (renamed && _host) _host->announceProjectName(_projectId, _project->name());
}

QCoro::Task<> ProjectSession::refreshBalance() {
  const OwnerGuard guard(this);
  std::optional<Outcome<std::optional<CreditBalance>>> balance =
      co_await awaitFor(guard, _api.credits.projectBalance(_projectId));
  if (!balance || !balance->ok() || _disposed) co_return;
  // A successful answer without a balance clears the stored one; a failed one leaves it as it was.
  _balance = std::move(balance->value());
  notifyListeners();
}

QMetaObject::Connection ProjectSession::listen(const QString& name, QObject* context,
                                               std::function<void(const SseEvent&)> handler,
                                               std::function<void()> ended) {
  // Only the event connection is returned, so disconnecting it leaves `ended` in place until the
  // context goes or the session is disposed.
  if (ended) connect(this, &ProjectSession::eventsEnded, context, std::move(ended));
  return connect(this, &ProjectSession::eventArrived, context,
                 [name, handler = std::move(handler)](const SseEvent& event) {
                   if (event.event == name || event.event == kRecovery) handler(event);
                 });
}

void ProjectSession::updatePresence(Json payload) {
  // beat() merges the payload's keys into its body, so anything but an object becomes an empty
  // one.
  _payload = payload.is_object() ? std::move(payload) : Json::object();
  startDetached(beat());
}

std::optional<QString> ProjectSession::presenceView() const {
  const auto view = _payload.find("view");
  if (view == _payload.end() || !view->is_string()) return std::nullopt;
  return QString::fromStdString(view->get<std::string>());
}

QList<PresenceMember> ProjectSession::others() const {
  QList<PresenceMember> result;
  for (const auto& member : _roster) {
    if (!member.isYou()) result.append(member);
  }
  return result;
}

void ProjectSession::pause() {
  if (_paused || _disposed) return;
  _paused = true;
  teardownConnection();
}

void ProjectSession::resume() {
  if (!_paused || _disposed) return;
  _paused = false;
  // After a closed event both calls below return at once, so resuming does not revive the session.
  if (_opened && _host && _host->isOnline()) {
    connectStream();
    startHeartbeat();
  }
}

void ProjectSession::setControllerInputs(AppController& app, AppHost& host) {
  _controllerApp = &app;
  _controllerHost = &host;
}

void ProjectSession::dispose() {
  if (_disposed) return;
  _disposed = true;
  if (_host) disconnect(_host, nullptr, this, nullptr);
  _heartbeatTimer.reset();
  _recoveryTimer.reset();
  if (_stream) {
    _stream->cancel();
    _stream.release()->deleteLater();
  }
  // Emitted before the last disconnect, which would otherwise keep the `ended` handlers from
  // hearing it, and while the controllers still exist.
  emit eventsEnded();
  if (_host && _host->isOnline()) {
    // Takes the ids by value and captures nothing, since the session may be destroyed before the
    // request ends. The facade is passed by reference and must outlive it.
    auto leave = [](QuorvelApi& api, QString projectId, QString connectionId) -> QCoro::Task<> {
      try {
        co_await api.presence.leave(projectId, connectionId);
      } catch (...) {
        // Presence ends on the service by itself when the heartbeats stop.
      }
    };
    startDetached(leave(_api, _projectId, _connectionId));
  }
  // In creation order; each controller is told to dispose before it goes.
  for (auto& [type, kept] : _features) kept.object.reset();
  _features.clear();
  // Listeners are dropped with the session's own notifications.
  disconnect(this, nullptr, nullptr, nullptr);
}

}  // namespace quorvel

#include "moc_project_session.cpp"
