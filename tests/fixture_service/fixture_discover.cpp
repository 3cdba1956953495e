/*
 * Answers the requests of one project's Discover from a scripted view and script, and remembers
 * what clients send so that later views show it. A request enters through answer(), which takes
 * the lock, lets route() pick the handler and then saves successful changes. View requests go
 * through viewFor(), which lays the seed kind's fields over the base view and merges in the
 * triage, digest and scan state kept in maps. Scan state is worked out from elapsed time when
 * asked for, so no thread or timer runs. Steady time measures progress, while wall time is kept
 * beside it so that a restart can rebuild it.
 */
#include "fixture_discover.h"

#include "fixture_kept_file.h"
#include "fixture_utc_time.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sstream>
#include <stdexcept>

namespace quorvel::test {

namespace {

// The library's paper for a work of the candidates' form.
nlohmann::json paperOf(const nlohmann::json* work, const std::string& workId, const nlohmann::json& folderId,
                       bool referenceOnly) {
  // `work` is null when add-all names a work that no list holds, and the work id then stands in as
  // the title. A folder id that is not an integer, null included, gives an empty folder list.
  nlohmann::json paper{{"title", work ? work->value("title", workId) : workId},
                       {"source", "discover"},
                       {"external_id", workId},
                       {"folder_ids", folderId.is_number_integer() ? nlohmann::json::array({folderId})
                                                                   : nlohmann::json::array()}};
  if (!work) return paper;
  nlohmann::json authors = nlohmann::json::array();
  // Authors come as plain strings and leave as objects, so "A. Writer" becomes {"full_name": "A.
  // Writer"}; entries of another type are dropped.
  for (const auto& author : work->value("authors", nlohmann::json::array()))
    if (author.is_string()) authors.push_back({{"full_name", author}});
  paper["authors"] = std::move(authors);
  // A null field counts as absent, so the paper does not carry the key at all.
  for (const char* key : {"year", "doi", "abstract", "source_url"})
    if (work->contains(key) && !(*work)[key].is_null()) paper[key] = (*work)[key];
  if (work->value("venue", nlohmann::json()).is_string()) paper["venue"] = {{"name", (*work)["venue"]}};
  if (referenceOnly) paper["reference_only"] = true;
  // An open-access work arrives with its text to process.
  paper["parsing_status"] = !referenceOnly && work->value("open_access", false) ? "processing" : "none";
  return paper;
}

using nlohmann::json;

// The body is serialised here, so callers can pass a temporary and hold nothing afterwards.
FixtureReply jsonReply(int status, const json& body) {
  FixtureReply reply;
  reply.status = status;
  reply.body = body.dump();
  return reply;
}

FixtureReply notFound() { return jsonReply(404, {{"error", {{"message", "Not found."}}}}); }

// The "data:" of a "discover" event chunk, or null.
json discoverData(const std::string& chunk) {
  // The chunk is read line by line as server-sent events, where rfind(..., 0) == 0 means "starts
  // with". The data lines are joined without a separator, and the space after "data:" is harmless
  // because JSON ignores leading whitespace.
  std::istringstream lines(chunk);
  std::string line;
  bool discover = false;
  std::string data;
  while (std::getline(lines, line)) {
    if (line.rfind("event:", 0) == 0) discover = line.find("discover") != std::string::npos;
    if (line.rfind("data:", 0) == 0) data += line.substr(5);
  }
  if (!discover) return nullptr;
  // Parsing without exceptions turns bad JSON into a discarded value, which is not an object and
  // so comes back as null. The constructor then treats that chunk like one of another event.
  const json parsed = json::parse(data, nullptr, false);
  return parsed.is_object() ? parsed : json();
}

// Indexed by progress / 25, so each name covers a quarter of the scan.
const char* kStages[] = {"SEARCHING OPENALEX", "READING ABSTRACTS", "FOLLOWING CITATIONS", "RANKING"};

// The time `ago` before now, as the service writes a scan's end: a scan that
// just finished reads as finished now, whatever day it is.
std::string finishedAgo(std::chrono::milliseconds ago) {
  // A negative `ago` counts as zero, so the time written is never later than now.
  return utcTimestamp(std::chrono::system_clock::now() - std::max(ago, std::chrono::milliseconds(0)));
}

// Steady clock readings mean nothing in another process, so times that must outlive a restart are
// taken from the wall clock as milliseconds since its epoch.
std::int64_t wallMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Splits the scripted stream once, up front: "discover" chunks become timed events and the rest
// form the quiet stream. Seeds that are not an object become an empty one, which lets the other
// methods look up kinds in it without checking its type.
FixtureDiscover::FixtureDiscover(json view, json seeds, FixtureReply stream, std::int64_t nextPaperId,
                                 std::chrono::milliseconds scanMillis, std::function<Clock::time_point()> now)
    : _view(std::move(view)),
      _seeds(seeds.is_object() ? std::move(seeds) : json::object()),
      _stream(std::move(stream)),
      _nextPaperId(nextPaperId),
      _scanMillis(scanMillis),
      _now(std::move(now)) {
  // Copied from the member, since the `stream` parameter has already been moved from. The copy
  // keeps the stream's other settings and loses just its chunks.
  _quietStream = _stream;
  _quietStream.chunks.clear();
  for (std::size_t i = 0; i < _stream.chunks.size(); ++i) {
    const json data = discoverData(_stream.chunks[i]);
    if (!data.is_object()) {
      _quietStream.chunks.push_back(_stream.chunks[i]);
      continue;
    }
    // Each chunk after the first waits one gap.
    _events.push_back({_stream.chunkGap * static_cast<int>(i), data.value("seed_key", std::string()), data});
  }
}

// Events are stored in chunk order, so the last one has the latest time. The moment it is due
// already counts as told: with events at 4000 and 8000 ms, the answer turns true at exactly 8000.
bool FixtureDiscover::toldToTheEnd(Clock::time_point now) const {
  return !_events.empty() && _connected && now - *_connected >= _events.back().at;
}

// Connecting before the end restarts the event clock, so the full stream is told again. After the
// end the stored connection time is left alone, because scanFor() derives the finish time from it.
// A stream without "discover" events needs no clock and records none.
FixtureReply FixtureDiscover::connect() {
  if (_events.empty()) return _stream;
  if (toldToTheEnd(_now())) return _quietStream;
  // The discover events' clock starts now.
  _connected = _now();
  _connectedAtMs = wallMillis();
  // answer() saves after changes but not after a GET, so the new connection time has to be written
  // here.
  save();
  return _stream;
}

std::vector<std::pair<std::string, std::string>> FixtureDiscover::routes(
    const std::string& base, const std::string& streamPath) const {
  // These patterns must stay in step with the paths that route() tells apart. The paper delete
  // lies outside `base` because papers are not addressed by project.
  return {{"GET", base + "/discover"},
          {"POST", base + "/discover/scans"},
          {"PUT", base + "/discover/works/*"},
          {"POST", base + "/discover/works/*"},
          {"POST", base + "/discover/add-all"},
          {"PUT", base + "/discover/digest"},
          {"GET", streamPath},
          {"DELETE", "/api/v1/papers/*"}};
}

// Scans and digests are stored under this key, and both request bodies and queries pass through
// it, so a scan posted for {"seed":"paper","paper_id":17} is found again by a view asking for
// paper_id=17. Both give "paper:17". A missing id leaves the part after the colon empty, and a
// kind outside the four below is its own key.
std::string FixtureDiscover::seedKey(const json& seed) {
  const std::string kind = seed.value("seed", std::string("brief"));
  auto text = [](const json& value) -> std::string {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    return {};
  };
  if (kind == "paper") return kind + ":" + text(seed.value("paper_id", json()));
  if (kind == "folder") return kind + ":" + text(seed.value("folder_id", json()));
  if (kind == "draft") return kind + ":" + text(seed.value("writing_id", json()));
  if (kind == "words") return kind + ":" + text(seed.value("q", json()));
  return kind;
}

// Builds from the query the same shape a request body has, so that seedKey() and viewFor() can
// take either. When a parameter is repeated, its first value counts.
json FixtureDiscover::seedOfQuery(const RecordedRequest& request) {
  json seed = json::object();
  for (const char* key : {"seed", "paper_id", "folder_id", "writing_id", "q"}) {
    const auto values = request.paramValues(key);
    if (values.empty()) continue;
    const std::string& value = values.front();
    const bool number = std::string(key) == "paper_id" || std::string(key) == "folder_id";
    // Ids made of digits become integers, so "17" is answered as 17 in the view's "seed"; other
    // text stays a string.
    if (number && !value.empty() && std::all_of(value.begin(), value.end(), ::isdigit)) {
      seed[key] = std::stoll(value);
    } else {
      seed[key] = value;
    }
  }
  return seed;
}

// A scan started by request wins over a scripted one for the same key. An empty result means the
// seed was never scanned, which viewFor() shows as a view without a scan and without candidates.
std::optional<json> FixtureDiscover::scanFor(const std::string& key, const std::string& kind) const {
  const auto now = _now();
  if (const auto started = _scans.find(key); started != _scans.end()) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started->second.at);
    if (elapsed >= _scanMillis) {
      // The scan ended when its run time was used up, not when it was asked about: with a 20000 ms
      // run and 80000 ms elapsed, it finished 60 seconds ago.
      return json{{"status", "done"},
                  {"progress", 100},
                  {"scanned", 1840},
                  {"sources", started->second.sources},
                  {"finished_at", finishedAgo(elapsed - _scanMillis)}};
    }
    // Multiplying before dividing keeps the percentage from truncating to zero. Elapsed time is
    // below the run time here, so progress stays under 100: 10000 of 20000 ms gives 50, stage
    // index 2 and a scanned count of 900.
    const int progress =
        static_cast<int>(100 * elapsed.count() / std::max<std::int64_t>(1, _scanMillis.count()));
    return json{{"status", progress < 5 ? "queued" : "running"},
                {"progress", progress},
                {"stage", kStages[std::min(3, progress / 25)]},
                {"scanned", progress * 18},
                {"sources", started->second.sources}};
  }
  json scripted;
  // The contains() checks come first because indexing a const JSON object requires the key to
  // exist. Only "brief" falls back to the base view's scan; another kind without its own scan
  // counts as never scanned.
  if (_seeds.contains(kind) && _seeds[kind].contains("scan")) {
    scripted = _seeds[kind]["scan"];
  } else if (kind == "brief" && _view.contains("scan")) {
    scripted = _view["scan"];
  }
  if (!scripted.is_object()) return std::nullopt;
  if (!scripted.value("events", false)) return scripted;
  // The flag is an instruction to this code, so it is taken out before the scan reaches a client.
  scripted.erase("events");
  // As far as the stream has told the client.
  if (!_connected) return scripted;
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - *_connected);
  std::chrono::milliseconds toldAt{0};
  for (const StreamEvent& event : _events) {
    // Events are applied in time order and later ones overwrite earlier fields. With events at
    // 4000 and 8000 ms and 5000 ms since the connection, the first one applies and the second is
    // skipped.
    if (event.at > since || event.seedKey != key) continue;
    toldAt = event.at;
    for (const char* field : {"status", "progress", "stage"}) {
      if (event.data.contains(field)) scripted[field] = event.data[field];
    }
  }
  // A finished scan has no current stage. Its finish time is that of the last event applied: 9000
  // ms after connecting, with that event at 8000, it finished one second ago. A scripted
  // "finished_at" is kept.
  if (scripted.value("status", std::string()) == "done") {
    scripted["progress"] = 100;
    scripted.erase("stage");
    if (!scripted.contains("finished_at")) scripted["finished_at"] = finishedAgo(since - toldAt);
  }
  return scripted;
}

// Works on a copy of the view, so the scripted data stays untouched. The order matters: the seed's
// fields go on first because they may replace the candidates, and the scan is settled before the
// candidates because it decides which of them are listed.
json FixtureDiscover::viewFor(const json& seed) const {
  const std::string kind = seed.value("seed", std::string("brief"));
  const std::string key = seedKey(seed);
  json view = _view;
  if (_seeds.contains(kind)) {
    for (const auto& [field, value] : _seeds[kind].items()) view[field] = value;
  }
  view["seed_key"] = key;
  // Ids the seed does not have are answered as null rather than left out.
  view["seed"] = {{"paper_id", seed.value("paper_id", json())},
                  {"folder_id", seed.value("folder_id", json())},
                  {"writing_id", seed.value("writing_id", json())}};
  if (const std::string q = seed.value("q", std::string()); kind == "words" && !q.empty())
    view["summary"] = "“" + q + "”";
  // The scripted scan may still carry its "events" flag or belong to another kind, so it is
  // removed and only what scanFor() returns is put back.
  view.erase("scan");
  const auto scan = scanFor(key, kind);
  if (scan) view["scan"] = *scan;
  const bool done = scan && scan->value("status", std::string()) == "done";
  json candidates = json::array();
  for (json candidate : view.value("candidates", json::array())) {
    // Such a candidate is held back until the scan is done, and the marker is then stripped so
    // that clients do not see it.
    if (candidate.value("after_scan", false) && !done) continue;
    candidate.erase("after_scan");
    // Triage is stored by work and not by seed, so a work triaged under one seed shows the same
    // state under the others that list it.
    const auto triage = _triage.find(candidate.value("work_id", std::string()));
    if (triage != _triage.end()) candidate["triage"] = triage->second;
    candidates.push_back(std::move(candidate));
  }
  // A seed that was never scanned lists nothing yet.
  if (!scan) candidates = json::array();
  view["candidates"] = std::move(candidates);
  // A digest set by request replaces a scripted value; without one, the view's own field stays.
  if (const auto digest = _digest.find(key); digest != _digest.end()) view["digest"] = digest->second;
  return view;
}

// The lock is held for the whole restore, so no request sees half of it. The file name is set
// last, and nothing is written until the next save().
void FixtureDiscover::keepIn(std::string file) {
  std::lock_guard lock(_mutex);
  restoreKeptFile(file, [this](const json& saved) {
    // Everything read before anything changes: a file of the wrong shape
    // leaves this Discover as scripted.
    auto triage = saved.at("triage").get<std::map<std::string, json>>();
    auto digest = saved.at("digest").get<std::map<std::string, bool>>();
    auto held = saved.at("held").get<std::map<std::string, std::int64_t>>();
    std::map<std::int64_t, std::string> references;
    for (const json& reference : saved.at("references"))
      references[reference.at("paper_id").get<std::int64_t>()] = reference.at("work_id").get<std::string>();
    std::map<std::string, StartedScan> scans;
    const auto now = _now();
    const std::int64_t wall = wallMillis();
    for (const auto& [key, scan] : saved.at("scans").items()) {
      const std::int64_t started = scan.at("started_at_ms").get<std::int64_t>();
      // Turns the saved wall time back into a steady time that lies as far in the past. A scan
      // started 15000 ms ago by the wall clock gets a start 15000 ms before now, so a 20000 ms run
      // stands at 75. If the wall clock was set back, the scan counts as starting now.
      scans[key] = {now - std::chrono::milliseconds(std::max<std::int64_t>(0, wall - started)),
                    scan.at("sources"), started};
    }
    const auto nextPaperId = saved.at("next_paper_id").get<std::int64_t>();
    // Files written before the stream's scans were kept hold no such time.
    std::optional<std::int64_t> connectedAt;
    if (saved.contains("stream_connected_at_ms"))
      connectedAt = saved.at("stream_connected_at_ms").get<std::int64_t>();
    _triage = std::move(triage);
    _digest = std::move(digest);
    _held = std::move(held);
    _references = std::move(references);
    _scans = std::move(scans);
    // Taking the larger value keeps ids already handed out from being given again, even when the
    // scripted start is lower.
    _nextPaperId = std::max(_nextPaperId, nextPaperId);
    if (connectedAt) {
      // Has to be set before the check that follows, since toldToTheEnd() reads it.
      _connected = now - std::chrono::milliseconds(std::max<std::int64_t>(0, wall - *connectedAt));
      _connectedAtMs = *connectedAt;
      // Cut short by the restart: the next connection tells them from the start.
      if (!toldToTheEnd(now)) _connected.reset();
    }
  });
  _keptFile = std::move(file);
}

// Writes the full state rather than a difference. It takes no lock itself, because its callers
// already hold a mutex that cannot be locked twice by one thread.
void FixtureDiscover::save() const {
  if (_keptFile.empty()) return;
  // Paper ids are integers and JSON object keys are strings, so the pairs are stored as a list of
  // small objects.
  json references = json::array();
  for (const auto& [paperId, workId] : _references)
    references.push_back(json{{"paper_id", paperId}, {"work_id", workId}});
  json scans = json::object();
  for (const auto& [key, scan] : _scans)
    scans[key] = json{{"started_at_ms", scan.startedAtMs}, {"sources", scan.sources}};
  json kept{
      {"next_paper_id", _nextPaperId},       {"triage", _triage},        {"digest", _digest}, {"held", _held},
      {"references", std::move(references)}, {"scans", std::move(scans)}};
  // Left out while no client has connected, which keepIn() reads as no connection time.
  if (_connected) kept["stream_connected_at_ms"] = _connectedAtMs;
  writeKeptFile(_keptFile, kept);
}

// Replaces the list given before rather than adding to it; a value that is not an array is
// ignored.
void FixtureDiscover::alsoKnow(json works) {
  std::lock_guard lock(_mutex);
  if (works.is_array()) _works = std::move(works);
}

// The callback runs inside route() with the lock held, so it must not call back into this object's
// locking methods, or the thread would block on itself.
void FixtureDiscover::followLibrary(std::function<json()> fields) {
  std::lock_guard lock(_mutex);
  _library = std::move(fields);
}

// emplace() replaces a refusal set earlier, so the last call decides.
void FixtureDiscover::refuseChanges(int status, std::string message) {
  std::lock_guard lock(_mutex);
  _refusal.emplace(status, std::move(message));
}

// Looks in the base view, then in the seed kinds, then in the extra works, and the first match
// wins. The view must have "candidates", since the const lookup needs the key. "after_scan" is not
// considered, so a work not listed yet can be triaged or added. The pointer refers into the
// members and lasts only until they change.
const json* FixtureDiscover::candidate(const std::string& workId) const {
  const auto& list = _view["candidates"];
  for (const auto& each : list) {
    if (each.value("work_id", std::string()) == workId) return &each;
  }
  for (const auto& [kind, fields] : _seeds.items()) {
    (void)kind;
    if (!fields.contains("candidates")) continue;
    for (const auto& each : fields["candidates"]) {
      if (each.value("work_id", std::string()) == workId) return &each;
    }
  }
  for (const auto& each : _works) {
    if (each.value("work_id", std::string()) == workId) return &each;
  }
  return nullptr;
}

// Requests name a folder by integer while the view's folders carry string ids, so 10 is compared
// as "10". A folder the view does not know leaves "folder" out of the triage.
json FixtureDiscover::triageFor(const std::string& state, const json& folderId,
                                std::optional<std::int64_t> paperId) const {
  json triage = {{"state", state}};
  if (folderId.is_number_integer()) {
    const std::string id = std::to_string(folderId.get<std::int64_t>());
    for (const auto& folder : _view.value("folders", json::array())) {
      if (folder.value("id", std::string()) == id) {
        triage["folder"] = {{"id", folderId}, {"name", folder.value("name", std::string())}};
      }
    }
  }
  if (paperId) triage["paper_id"] = *paperId;
  return triage;
}

// The callbacks are called from add() and route() under the lock, so they too must not call this
// object's locking methods.
void FixtureDiscover::addPapersTo(std::function<std::int64_t(json)> add,
                                  std::function<void(std::int64_t)> remove) {
  std::lock_guard lock(_mutex);
  _addPaper = std::move(add);
  _removePaper = std::move(remove);
}

// Ends in one of three ways: the work is listed as in the library, was added here before, or is
// new. Only a new work gets a paper; the other two answer with the paper that holds it. The caller
// holds the lock.
json FixtureDiscover::add(const std::string& workId, const json& folderId, bool referenceOnly) {
  const json* found = candidate(workId);
  json result = {{"work_id", workId}};
  if (found && found->contains("in_library")) {
    const std::int64_t paper = (*found)["in_library"].value("paper_id", std::int64_t{0});
    result["paper_id"] = paper;
    result["duplicate_reason"] = "already_in_library";
    result["triage"] = triageFor("added", folderId, paper);
  } else if (const auto held = _held.find(workId); held != _held.end()) {
    // Added before: the library already holds it, and its triage stays.
    result["paper_id"] = held->second;
    result["duplicate_reason"] = "already_in_library";
    const auto triage = _triage.find(workId);
    result["triage"] = triage != _triage.end() ? triage->second : triageFor("added", folderId, held->second);
  } else {
    // The paper store picks the id when there is one, and the own counter does not advance then.
    const std::int64_t paper =
        _addPaper ? _addPaper(paperOf(found, workId, folderId, referenceOnly)) : _nextPaperId++;
    result["paper_id"] = paper;
    result["processing"] = !referenceOnly && found && found->value("open_access", false);
    result["triage"] = triageFor(referenceOnly ? "reference_only" : "added", folderId, paper);
    // This entry makes a later add of the work a duplicate. The reference entry below is what
    // allows its paper to be deleted again.
    _held[workId] = paper;
    if (referenceOnly) _references[paper] = workId;
  }
  _triage[workId] = result["triage"];
  return result;
}

// The lock is taken here, and the private methods rely on it being held. A refused or failed
// change has a status of 300 or more and is not written to the kept file.
FixtureReply FixtureDiscover::answer(const std::string& base, const RecordedRequest& request) {
  std::lock_guard lock(_mutex);
  FixtureReply answered = route(base, request);
  if (request.method != "GET" && answered.status < 300) save();
  return answered;
}

// The order of the checks carries meaning: deletes and reads are settled before the refusal and
// the body check, so a project that refuses changes still answers its view and its stream.
FixtureReply FixtureDiscover::route(const std::string& base, const RecordedRequest& request) {
  if (_library) {
    // Named: the range of items() refers to the object, which must outlive the loop.
    const json fields = _library();
    for (const auto& [field, value] : fields.items()) _view[field] = value;
  }
  const std::string& path = request.path;
  // An empty body counts as an empty object, so requests without one pass the later check.
  // Malformed JSON does not throw here but becomes a non-object and is answered with 422.
  const json body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  if (request.method == "DELETE" && path.rfind("/api/v1/papers/", 0) == 0) {
    const std::string id = path.substr(std::string("/api/v1/papers/").size());
    if (id.empty() || !std::all_of(id.begin(), id.end(), ::isdigit)) return notFound();
    // Only papers made by a reference-only add are found here; another paper's id is answered with
    // 404.
    const auto kept = _references.find(std::stoll(id));
    if (kept == _references.end()) return notFound();
    // Lets the work be added again as new. The map entry is erased last because the lines before
    // it still read the work id and paper id through the iterator.
    _held.erase(kept->second);
    if (_removePaper) _removePaper(kept->first);
    _references.erase(kept);
    FixtureReply reply;
    reply.status = 204;
    return reply;
  }
  if (request.method == "GET" && path == base + "/discover")
    return jsonReply(200, viewFor(seedOfQuery(request)));
  // Besides the view, the only GET in routes() is the event stream, so its path need not be
  // compared.
  if (request.method == "GET") return connect();
  if (_refusal) return jsonReply(_refusal->first, {{"error", {{"message", _refusal->second}}}});
  if (!body.is_object())
    return jsonReply(422, {{"error", {{"message", "The request is not a JSON object."}}}});
  if (request.method == "POST" && path == base + "/discover/scans") {
    const json sources = body.value("sources", json::array());
    // Starting a scan for a key that already has one replaces it, and progress begins again at
    // zero. Both clocks are read: one for progress, one for the kept file.
    _scans[seedKey(body)] = {_now(), sources, wallMillis()};
    return jsonReply(200, {{"status", "queued"}, {"progress", 0}, {"sources", sources}});
  }
  if (request.method == "PUT" && path == base + "/discover/digest") {
    const bool on = body.value("on", false);
    _digest[seedKey(body)] = on;
    return jsonReply(200, {{"on", on}});
  }
  if (request.method == "POST" && path == base + "/discover/add-all") {
    json added = json::array();
    for (const auto& item : body.value("items", json::array())) {
      // Items are added in order, so a work named twice in one batch is a duplicate the second
      // time. A missing folder id is passed on as null.
      added.push_back(add(item.value("work_id", std::string()), item.value("folder_id", json()), false));
    }
    return jsonReply(200, {{"added", added}, {"failed", json::array()}});
  }
  const std::string works = base + "/discover/works/";
  if (path.rfind(works, 0) != 0) return notFound();
  // The rest is "<work id>/<action>", split at the first slash: "a/triage" gives work "a" and
  // action "triage".
  const std::string rest = path.substr(works.size());
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return notFound();
  const std::string workId = rest.substr(0, slash);
  const std::string action = rest.substr(slash + 1);
  if (!candidate(workId)) return notFound();
  if (request.method == "PUT" && action == "triage") {
    const std::string state = body.value("state", std::string("none"));
    // "added" and "reference_only" are refused here because they come with a paper, which only
    // add() can provide.
    if (state != "none" && state != "shortlisted" && state != "dismissed") {
      return jsonReply(422, {{"error", {{"message", "That triage state cannot be set."}}}});
    }
    const json triage = triageFor(state, body.value("folder_id", json()), std::nullopt);
    if (state == "none") {
      // Removing the entry, rather than storing "none", lets the view fall back to whatever triage
      // the candidate was scripted with.
      _triage.erase(workId);
    } else {
      _triage[workId] = triage;
    }
    return jsonReply(200, triage);
  }
  if (request.method == "POST" && action == "add") {
    return jsonReply(200, add(workId, body.value("folder_id", json()), body.value("reference_only", false)));
  }
  return notFound();
}

}  // namespace quorvel::test
