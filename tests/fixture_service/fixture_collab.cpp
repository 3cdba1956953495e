/*
 * Plays the server side of shared editing for one file, with the whole state in memory behind a
 * single mutex. A shared state begins with a seed, then updates join a numbered log, and a
 * snapshot moves the point from which a reader needs that log. Posted updates and snapshots must
 * name the current epoch, and saving the file directly starts a new epoch, which turns away
 * editors still on the old one. Scripted faults are taken before a request touches the state. The
 * private helpers do not lock for themselves, so takeFault and announce need a caller that already
 * holds the mutex.
 */
#include "fixture_collab.h"

#include "fixture_utc_time.h"

#include <chrono>
#include <ctime>
#include <thread>
#include <utility>

namespace quorvel::test {

using nlohmann::json;

namespace {

// The account a request signs in as, read off its token as the fixture's
// sign-in does: "member:<id>" is <id>, any other token the demo's own user;
// empty without a token.
std::string senderOf(const RecordedRequest& request) {
  const std::string authorization = request.header("authorization");
  const std::string bearer = "Bearer ";
  // rfind with position 0 can match just at the start, which makes it a prefix test. The scheme is
  // matched with its capital and its space.
  if (authorization.rfind(bearer, 0) != 0) return {};
  const std::string token = authorization.substr(bearer.size());
  const std::string member = "member:";
  return token.rfind(member, 0) == 0 ? token.substr(member.size()) : "demo-user";
}

}  // namespace

FixtureCollab::FixtureCollab(std::string writingId, std::string fileId, std::string content,
                             std::int64_t version)
    : _writingId(std::move(writingId)),
      _fileId(std::move(fileId)),
      _content(std::move(content)),
      _version(version) {}

std::string FixtureCollab::path(const std::string& apiBase) const {
  return apiBase + "/writings/" + _writingId + "/files/" + _fileId + "/collaboration";
}

// The handlers capture the bare `this`, so the object has to outlive every request the service may
// still pass to them. Use serve where the routes should own the store.
void FixtureCollab::install(FixtureService& service, const std::string& apiBase) {
  service.onRequest("GET", path(apiBase), [this](const RecordedRequest& request) { return read(request); });
  service.onRequest("POST", path(apiBase), [this](const RecordedRequest& request) { return post(request); });
  const std::string filePath = apiBase + "/writings/" + _writingId + "/files/" + _fileId;
  service.onRequest("GET", filePath, [this](const RecordedRequest& request) { return file(request); });
  service.onRequest("PUT", filePath, [this](const RecordedRequest& request) { return file(request); });
}

void FixtureCollab::serve(const std::shared_ptr<FixtureCollab>& collab, FixtureService& service,
                          const std::string& apiBase) {
  // Each handler copies this pointer, so the store lives as long as any of the four routes does,
  // even after the caller drops its own.
  const auto kept = collab;
  service.onRequest("GET", collab->path(apiBase),
                    [kept](const RecordedRequest& request) { return kept->read(request); });
  service.onRequest("POST", collab->path(apiBase),
                    [kept](const RecordedRequest& request) { return kept->post(request); });
  const std::string filePath = apiBase + "/writings/" + collab->_writingId + "/files/" + collab->_fileId;
  service.onRequest("GET", filePath, [kept](const RecordedRequest& request) { return kept->file(request); });
  service.onRequest("PUT", filePath, [kept](const RecordedRequest& request) { return kept->file(request); });
}

void FixtureCollab::announceOn(FixtureService& service, std::vector<std::string> streamPaths) {
  std::lock_guard lock(_mutex);
  _announcer = &service;
  _streams = std::move(streamPaths);
}

// Does nothing until announceOn has named a service. The ids go in first and `data` second, so a
// key of the same name in `data` would replace the id.
void FixtureCollab::announce(const std::string& event, const json& data) {
  if (_announcer == nullptr) return;
  json fields = {{"writing_id", _writingId}, {"file_id", _fileId}};
  for (const auto& [key, value] : data.items()) fields[key] = value;
  // dump() without an indent stays on one line and escapes newlines inside strings, which keeps
  // the JSON within a single "data:" line. The blank line ends the event.
  const std::string chunk = "event: " + event + "\ndata: " + fields.dump() + "\n\n";
  for (const auto& stream : _streams) _announcer->push(stream, chunk);
}

// Routes by the end of the path, then by method: on the collaboration endpoint anything but POST
// counts as a read.
FixtureReply FixtureCollab::answer(const RecordedRequest& request) {
  if (request.path.ends_with("/collaboration"))
    return request.method == "POST" ? post(request) : read(request);
  return file(request);
}

void FixtureCollab::fail(const std::string& action, std::vector<FixtureReply> replies) {
  std::lock_guard lock(_mutex);
  // Replies are added behind those still waiting, so several calls for one action add up.
  auto& queue = _faults[action];
  for (auto& reply : replies) queue.push_back(std::move(reply));
}

// Moves the next scripted reply into `reply` and returns true, or returns false and leaves `reply`
// alone. The mutex is not recursive, so locking here would deadlock the callers.
bool FixtureCollab::takeFault(const std::string& action, FixtureReply& reply) {
  auto found = _faults.find(action);
  if (found == _faults.end() || found->second.empty()) return false;
  reply = std::move(found->second.front());
  found->second.pop_front();
  return true;
}

FixtureReply FixtureCollab::conflict() {
  return FixtureReply::json(409,
                            R"({"error": {"code": "conflict", "message": "The shared state changed."}})");
}

std::int64_t FixtureCollab::addUpdate(const std::string& payload, const std::string& userId,
                                      const std::string& createdAt) {
  std::lock_guard lock(_mutex);
  // Joins the log without the checks a posted update passes, so a test can add one before any
  // seed. On a fresh store the first call returns 1.
  _log.push_back({++_headSeq, payload, userId, createdAt});
  announce("writing.collab", {{"epoch", "e" + std::to_string(_epochNumber)}});
  return _headSeq;
}

void FixtureCollab::replaceFile(const std::string& content) {
  std::lock_guard lock(_mutex);
  _content = content;
  _version += 1;
  // The numbers start again from 0 below, so the epoch is what tells old updates from new ones. An
  // editor that still sends "e1" after this step to "e2" gets a conflict.
  _epochNumber += 1;
  _initialized = false;
  _snapshot.clear();
  _snapshotSeq = 0;
  _headSeq = 0;
  _log.clear();
}

void FixtureCollab::seed(const std::string& payload) {
  // Sets the state even if one exists, where a posted "seed" would be refused.
  std::lock_guard lock(_mutex);
  _initialized = true;
  _snapshot = payload;
}

void FixtureCollab::storeSnapshot(const std::string& payload, std::int64_t headSeq,
                                  const std::string& content) {
  std::lock_guard lock(_mutex);
  _snapshot = payload;
  // Taken as given: log entries up to this number stay in the log, and read leaves them out for
  // readers who receive the snapshot.
  _snapshotSeq = headSeq;
  _content = content;
  _version += 1;
}

void FixtureCollab::restart() {
  std::lock_guard lock(_mutex);
  // With the epoch's name unchanged, this flag is what makes an editor's next update conflict,
  // until someone seeds again.
  _initialized = false;
  _snapshot.clear();
  _snapshotSeq = 0;
  _headSeq = 0;
  _log.clear();
}

std::string FixtureCollab::epoch() const {
  std::lock_guard lock(_mutex);
  return "e" + std::to_string(_epochNumber);
}
bool FixtureCollab::initialized() const {
  std::lock_guard lock(_mutex);
  return _initialized;
}
std::int64_t FixtureCollab::headSeq() const {
  std::lock_guard lock(_mutex);
  return _headSeq;
}
std::int64_t FixtureCollab::snapshotSeq() const {
  std::lock_guard lock(_mutex);
  return _snapshotSeq;
}
std::string FixtureCollab::snapshot() const {
  std::lock_guard lock(_mutex);
  return _snapshot;
}
std::string FixtureCollab::content() const {
  std::lock_guard lock(_mutex);
  return _content;
}
std::int64_t FixtureCollab::version() const {
  std::lock_guard lock(_mutex);
  return _version;
}
std::vector<std::string> FixtureCollab::updatePayloads() const {
  std::lock_guard lock(_mutex);
  std::vector<std::string> out;
  for (const auto& update : _log) out.push_back(update.payload);
  return out;
}

FixtureReply FixtureCollab::read(const RecordedRequest& request) {
  // Sleeps before taking the lock, so a slow read does not hold up posts or the test's own calls.
  if (readDelay.count() > 0) std::this_thread::sleep_for(readDelay);
  std::lock_guard lock(_mutex);
  FixtureReply fault;
  if (takeFault("read", fault)) return fault;
  json state = json::object();
  state["initialized"] = _initialized;
  state["epoch"] = "e" + std::to_string(_epochNumber);
  state["version"] = _version;
  state["content"] = _content;
  state["colour"] = colour;
  state["head_seq"] = _headSeq;
  state["snapshot_seq"] = _snapshotSeq;
  // The presence of "epoch", not its value, marks a later read. The reply carries the current
  // epoch for the caller to compare.
  const bool later = request.params.count("epoch") > 0;
  std::int64_t after = 0;
  if (later) {
    const auto found = request.params.find("after");
    // A missing "after" counts as 0, which asks for the whole log. std::stoll throws on text that
    // does not begin with a number.
    after = found == request.params.end() ? 0 : std::stoll(found->second);
  }
  // The first read, and a reader behind the snapshot, get the snapshot and
  // the log after it; others only the log after what they hold.
  const bool withSnapshot = _initialized && (!later || after < _snapshotSeq);
  if (withSnapshot) state["snapshot"] = _snapshot;
  // With a snapshot up to 5 and a log up to 7, a first read or a reader at 3 gets the snapshot
  // with updates 6 and 7, and a reader at 6 gets just update 7.
  const std::int64_t from = withSnapshot ? _snapshotSeq : after;
  json updates = json::array();
  for (const auto& update : _log) {
    if (update.seq <= from) continue;
    json entry = {{"seq", update.seq}, {"payload", update.payload}};
    if (!update.userId.empty()) entry["user_id"] = update.userId;
    if (!update.createdAt.empty()) entry["created_at"] = update.createdAt;
    updates.push_back(entry);
  }
  state["updates"] = updates;
  return FixtureReply::json(200, state.dump());
}

FixtureReply FixtureCollab::post(const RecordedRequest& request) {
  std::lock_guard lock(_mutex);
  // Parsing does not throw: a malformed body becomes a non-object, its action stays empty, and it
  // ends in the 400 below.
  const json body = json::parse(request.body, nullptr, false);
  const std::string action = body.is_object() ? body.value("action", "") : "";
  FixtureReply fault;
  // Comes before any change, so a scripted failure leaves the store as it was and the client can
  // repeat the request.
  if (takeFault(action, fault)) return fault;
  const std::string epoch = "e" + std::to_string(_epochNumber);
  if (action == "seed") {
    // Of two editors that seed at once, the lock lets one through and the other gets a conflict,
    // so the first state is not overwritten.
    if (_initialized) return conflict();
    _initialized = true;
    _snapshot = body.value("payload", "");
    return FixtureReply::json(200, "{}");
  }
  if (action == "update") {
    // Refuses both an update sent before any seed and one made against a replaced file. An
    // accepted update changes the log and not the file's version.
    if (!_initialized || body.value("epoch", "") != epoch) return conflict();
    _log.push_back({++_headSeq, body.value("payload", ""), senderOf(request), utcNow()});
    announce("writing.collab", {{"epoch", epoch}});
    return FixtureReply::json(200, json{{"seq", _headSeq}}.dump());
  }
  if (action == "snapshot") {
    if (!_initialized || body.value("epoch", "") != epoch) return conflict();
    const std::int64_t head = body.value("head_seq", std::int64_t{0});
    _snapshot = body.value("payload", "");
    _snapshotSeq = std::max(_snapshotSeq, head);
    _content = body.value("content", "");
    _version += 1;
    return FixtureReply::json(200, json{{"version", _version}, {"updated_at", utcNow()}}.dump());
  }
  if (action == "awareness") {
    // As the service does, the event names the account that sent the state,
    // which the fixture reads off the token: "member:<id>" signs in as <id>,
    // any other token as the demo's own user.
    json fields = {{"payload", body.value("payload", "")}};
    // Without a token the event goes out with no "user_id". Awareness is passed on without being
    // stored, and needs neither a seed nor an epoch.
    if (const std::string sender = senderOf(request); !sender.empty()) fields["user_id"] = sender;
    announce("writing.awareness", fields);
    return FixtureReply::json(200, "{}");
  }
  return FixtureReply::json(400, R"({"error": {"code": "bad_request", "message": "Unknown action."}})");
}

FixtureReply FixtureCollab::file(const RecordedRequest& request) {
  FixtureReply fault;
  {
    // Held just for the fault queue, since the steps below lock again and the mutex is not
    // recursive.
    std::lock_guard lock(_mutex);
    if (takeFault("file", fault)) return fault;
  }
  if (request.method == "PUT") {
    const json body = json::parse(request.body, nullptr, false);
    std::lock_guard lock(_mutex);
    // Guards against lost writes: at version 3, a save based on 3 makes version 4, and a second
    // save still based on 3 gets a conflict. A missing "base_version" reads as -1, which no
    // version counted up from 1 equals.
    if (!body.is_object() || body.value("base_version", std::int64_t{-1}) != _version) return conflict();
    _content = body.value("content", "");
    _version += 1;
    _epochNumber += 1;
    _initialized = false;
    _snapshot.clear();
    _snapshotSeq = 0;
    _headSeq = 0;
    _log.clear();
  }
  std::lock_guard lock(_mutex);
  return FixtureReply::json(200, json{{"content", _content}, {"version", _version}}.dump());
}

}  // namespace quorvel::test
