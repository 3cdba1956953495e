/*
 * Holds the marks of a set of papers in memory and answers annotation requests from them. answer()
 * checks the path and body, takes the mutex, lets route() pick a handler by path and method, and
 * saves the store after anything but a GET. Batches and writes of one mark both end in apply(),
 * whose JSON result sync() lists and single() turns into an HTTP status. The reply, resolve and
 * conflict handlers look a mark up by id across the papers and change it in place. The private
 * methods take no lock themselves, so they must run under the one their public caller holds.
 */
#include "fixture_annotations.h"

#include "fixture_kept_file.h"
#include "fixture_utc_time.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <optional>
#include <stdexcept>

namespace quorvel::test {

namespace {

using nlohmann::json;

// Wraps a failure in the one shape used here for errors, {"error": {"code": ..., "message": ...}},
// so that callers differ just in status and text.
FixtureReply refusal(int status, const std::string& code, const std::string& message) {
  return FixtureReply::json(status, json{{"error", {{"code", code}, {"message", message}}}}.dump());
}

FixtureReply noMark() { return refusal(404, "not_found", "That mark is not on this paper."); }

// Reads a path segment or query value as a number, giving none for an empty string, a sign or any
// other non-digit. The limit of 18 digits keeps stoll from throwing: the largest value let
// through, 999999999999999999, is below the 64-bit maximum of about 9.2e18.
std::optional<std::int64_t> idOf(const std::string& segment) {
  if (segment.empty() || segment.size() > 18 ||
      !std::all_of(segment.begin(), segment.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return std::stoll(segment);
}

// Reads a text field without throwing: a missing key, a value of another type and an object that
// is not one at all come back as an empty string. The is_object() test is needed because
// json::value() throws on anything but an object.
std::string textOf(const json& object, const char* key) {
  const json& value = object.is_object() ? object.value(key, json()) : json();
  return value.is_string() ? value.get<std::string>() : std::string();
}

// An ISO-8601 UTC time ("2026-12-18T09:30:00Z", with or without
// milliseconds) as text that orders as the times do; empty when unreadable.
std::string timeKey(const std::string& at) {
  // The shortest form accepted has 20 characters, which is what makes reading at[10] and at[19]
  // valid.
  if (at.size() < 20 || at[10] != 'T' || at.back() != 'Z') return {};
  // Milliseconds are padded on the right to three digits, so keys have equal length and compare as
  // plain strings. "2026-12-18T09:30:00Z" gives "2026-12-18T09:30:00000", and a fraction of ".5"
  // gives "500", not "005". Digits after the third are dropped.
  std::string millis = "000";
  if (at[19] == '.') {
    for (std::size_t i = 0;
         i < 3 && 20 + i < at.size() && std::isdigit(static_cast<unsigned char>(at[20 + i])); ++i)
      millis[i] = at[20 + i];
  }
  return at.substr(0, 19) + millis;
}

// A mark with no integer version counts as version 1, so its first change makes it version 2.
std::int64_t versionOf(const json& mark) {
  const json& version = mark.value("version", json());
  return version.is_number_integer() ? version.get<std::int64_t>() : 1;
}

}  // namespace

// The edit just waits here until apply() meets the mark. A second edit given for the same id
// before then replaces the first; they are not merged.
void FixtureAnnotations::editElsewhere(const std::string& markId, json fields) {
  std::lock_guard lock(_mutex);
  _elsewhere[markId] = std::move(fields);
}

// The author must be an object because its fields are merged into new marks with json::update(),
// which throws on other types. Anything else becomes an empty object, and marks then carry no
// author fields of the store's own.
FixtureAnnotations::FixtureAnnotations(json author, std::vector<FixtureReply> refusedReplies,
                                       std::map<std::string, std::string> keptMarks)
    : _author(std::move(author)),
      _refusedReplies(std::move(refusedReplies)),
      _keptMarks(std::move(keptMarks)) {
  if (!_author.is_object()) _author = json::object();
}

// Marks are appended to whatever the paper already holds, so a second call for the same paper adds
// to its list. Entries without a text id are skipped, since later requests could not name them.
void FixtureAnnotations::addPaper(std::int64_t paperId, const std::string& projectId, const json& listing) {
  std::lock_guard lock(_mutex);
  Paper& paper = _papers[paperId];
  paper.projectId = projectId;
  const json& marks = listing.is_object() ? listing.value("annotations", json::array()) : json::array();
  for (const json& mark : marks) {
    if (mark.is_object() && !textOf(mark, "id").empty()) paper.marks.push_back(mark);
  }
  // Recorded even when the listing held no marks. keepIn() uses this set to tell a paper newly
  // added to the script from one the kept file has already dealt with.
  _scripted.insert(paperId);
}

// Restores in two phases under the lock: the saved state is read into locals, where at() and get()
// throw on a missing or mistyped field, and then swapped in. This call writes nothing to the file
// itself.
void FixtureAnnotations::keepIn(std::string file) {
  std::lock_guard lock(_mutex);
  restoreKeptFile(file, [this](const json& saved) {
    // Everything read before anything changes: a file of the wrong shape
    // leaves the marks as scripted.
    const auto knewScripted = saved.at("scripted").get<std::set<std::int64_t>>();
    // Built apart from _papers so that an exception halfway through the list cannot leave some
    // papers restored and others not.
    std::map<std::int64_t, Paper> papers;
    for (const json& was : saved.at("papers")) {
      Paper paper;
      paper.projectId = was.at("project_id").get<std::string>();
      for (const json& mark : was.at("marks")) {
        if (textOf(mark, "id").empty()) throw std::invalid_argument("a mark without its id");
        paper.marks.push_back(mark);
      }
      paper.removed = was.at("removed").get<std::vector<std::string>>();
      papers[was.at("paper_id").get<std::int64_t>()] = std::move(paper);
    }
    // Carries over a scripted paper the file knows nothing about. If the file was saved when just
    // paper 5 was scripted and the script now has 5 and 7, paper 5 comes from the file and paper 7
    // keeps its scripted marks. Without this step the move into _papers below would drop paper 7.
    for (const auto& [id, paper] : _papers)
      if (_scripted.count(id) && !knewScripted.count(id) && !papers.count(id)) papers[id] = paper;
    const auto met = saved.at("elsewhere_met").get<std::set<std::string>>();
    const auto nextMark = saved.at("next_mark").get<std::int64_t>();
    const auto nextReply = saved.at("next_reply").get<std::int64_t>();
    const auto posted = saved.at("replies_posted").get<std::size_t>();
    _papers = std::move(papers);
    // Another device's edit, and the busy service's refusals, were met
    // before the restart: they are not met again.
    for (const std::string& id : met) _elsewhere.erase(id);
    _elsewhereMet.insert(met.begin(), met.end());
    // The counters never go backwards, so ids handed out before the restart are not given again:
    // with a saved next_mark of 4 the next new mark is "demo-mark-new-4".
    _nextMark = std::max(_nextMark, nextMark);
    _nextReply = std::max(_nextReply, nextReply);
    // Refusals are picked by this count. With one scripted refusal and a saved count of 1, the
    // next reply is taken at once.
    _repliesPosted = posted;
  });
  // Setting the name is what turns saving on, as save() returns early while it is empty. It comes
  // after the restore, so an exception that escapes the restore leaves saving as it was.
  _keptFile = std::move(file);
}

// Rewrites the whole store on each call. The keys written here are the ones keepIn() reads back
// with at(), so a key renamed or dropped on one side must change on the other too.
void FixtureAnnotations::save() const {
  if (_keptFile.empty()) return;
  json papers = json::array();
  for (const auto& [id, paper] : _papers)
    papers.push_back(json{{"paper_id", id},
                          {"project_id", paper.projectId},
                          {"marks", paper.marks},
                          {"removed", paper.removed}});
  writeKeptFile(_keptFile, json{{"next_mark", _nextMark},
                                {"next_reply", _nextReply},
                                {"replies_posted", _repliesPosted},
                                {"elsewhere_met", _elsewhereMet},
                                {"scripted", _scripted},
                                {"papers", std::move(papers)}});
}

// Lists the routes for the papers held at the time of the call; a paper that answerForPaper() adds
// later is not in a list returned before.
std::vector<std::pair<std::string, std::string>> FixtureAnnotations::routes(
    const std::string& apiBase) const {
  std::lock_guard lock(_mutex);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [id, paper] : _papers) {
    const std::string papers = apiBase + "/papers/" + std::to_string(id);
    out.emplace_back("GET", papers + "/annotations");
    out.emplace_back("POST", papers + "/annotations/sync");
    out.emplace_back("POST", papers + "/annotations");
  }
  // A mark's or reply's id is not known in advance, so these paths end in a wildcard and route()
  // sorts out what follows it.
  out.emplace_back("PATCH", apiBase + "/annotations/*");
  out.emplace_back("DELETE", apiBase + "/annotations/*");
  // The exact routes of the annotations' export stay theirs: the service
  // prefers an exact path to a prefix.
  out.emplace_back("POST", apiBase + "/annotations/*");
  out.emplace_back("PATCH", apiBase + "/annotation-replies/*");
  out.emplace_back("DELETE", apiBase + "/annotation-replies/*");
  return out;
}

// Runs one request from start to finish. A wrong prefix or an unreadable body is answered before
// the lock is taken and without a save, since nothing can have changed by then.
FixtureReply FixtureAnnotations::answer(const std::string& apiBase, const RecordedRequest& request) {
  if (request.path.compare(0, apiBase.size(), apiBase) != 0) return noMark();
  json body;
  if (request.method == "POST" || request.method == "PATCH") {
    // Parsing with exceptions off yields a discarded value for bad JSON, which is not an object
    // and so gets the 400. An empty body on a POST or PATCH ends the same way. For GET and DELETE
    // the body stays null.
    body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) return refusal(400, "bad_request", "The request body is not a JSON object.");
  }
  std::lock_guard lock(_mutex);
  FixtureReply answered = route(apiBase, request, body);
  // Every write is kept, a refused one too: it may have used up one of
  // the service's scripted refusals.
  if (request.method != "GET") save();
  return answered;
}

// Matches on the number of path segments as well as their names, and anything that fits no branch
// falls through to the 404 at the end. The caller holds _mutex.
FixtureReply FixtureAnnotations::route(const std::string& apiBase, const RecordedRequest& request,
                                       const json& body) {
  const std::vector<std::string> parts = pathSegments(request.path.substr(apiBase.size()));
  if (parts.size() >= 3 && parts[0] == "papers" && parts[2] == "annotations") {
    const std::optional<std::int64_t> paperId = idOf(parts[1]);
    if (!paperId || !_papers.count(*paperId)) return noMark();
    if (parts.size() == 3 && request.method == "GET") return list(*paperId);
    if (parts.size() == 4 && parts[3] == "sync" && request.method == "POST") return sync(*paperId, body);
    // The whole request body serves as the new mark's data. The client id is lifted out beside it
    // because apply() looks for it on the op; when it is absent the null reads as an empty string.
    if (parts.size() == 3 && request.method == "POST")
      return single(_papers.at(*paperId), *paperId,
                    json{{"op", "create"}, {"client_id", body.value("client_id", json())}, {"data", body}});
  }
  // One mark changed or deleted on its own: the sync's op for it, answered
  // as a write of one record is.
  if (parts.size() == 2 && parts[0] == "annotations" &&
      (request.method == "PATCH" || request.method == "DELETE")) {
    // The path names a mark but not its paper, so the papers are searched for the one that holds
    // it. apply() needs that paper to edit or erase from its list.
    for (auto& [paperId, paper] : _papers) {
      const bool holds = std::any_of(paper.marks.begin(), paper.marks.end(),
                                     [&](const json& mark) { return textOf(mark, "id") == parts[1]; });
      if (!holds) continue;
      json op{{"op", request.method == "PATCH" ? "update" : "delete"}, {"annotation_id", parts[1]}};
      if (request.method == "PATCH") {
        json data = body;
        // base_version steers the write and is not part of the mark. Left in the data, it would be
        // stored as a field when apply() copies the data over.
        data.erase("base_version");
        op["data"] = std::move(data);
        if (body.contains("base_version")) op["base_version"] = body["base_version"];
      } else if (const auto base = request.paramValues("base_version"); !base.empty()) {
        // A base version that does not read as a number is left out of the op, and the delete then
        // goes ahead without a version check.
        if (const auto version = idOf(base.front())) op["base_version"] = *version;
      }
      return single(paper, paperId, op);
    }
    return noMark();
  }
  if (parts.size() == 3 && parts[0] == "annotations" && request.method == "POST") {
    if (parts[2] == "replies") return reply(parts[1], body);
    if (parts[2] == "resolve") return resolve(parts[1], body);
    if (parts[2] == "conflict") return settle(parts[1], body);
  }
  if (parts.size() == 2 && parts[0] == "annotation-replies") {
    // changeReply() tells an edit from a delete by whether it gets a body or nullptr.
    if (request.method == "PATCH") return changeReply(parts[1], &body);
    if (request.method == "DELETE") return changeReply(parts[1], nullptr);
  }
  return noMark();
}

// Registers the paper if it is unknown, then handles the request as usual. A known paper keeps its
// project id and marks. The new paper is not added to _scripted, which holds just those given to
// addPaper().
FixtureReply FixtureAnnotations::answerForPaper(const std::string& apiBase, std::int64_t paperId,
                                                const std::string& projectId,
                                                const RecordedRequest& request) {
  {
    // The lock sits in its own block because answer() takes the same mutex, and std::mutex cannot
    // be locked twice by one thread.
    std::lock_guard lock(_mutex);
    if (!_papers.count(paperId)) _papers[paperId].projectId = projectId;
  }
  return answer(apiBase, request);
}

// Translates a result of apply() into the status of a one-record write: 409 for a conflict with
// the stored mark under "details", 403 for a rejected delete, 422 for other rejections, 201 for a
// create and 200 for an update.
FixtureReply FixtureAnnotations::single(Paper& paper, std::int64_t paperId, const json& op) {
  const json result = apply(paper, paperId, op);
  const std::string status = textOf(result, "status");
  if (status == "conflict")
    return FixtureReply::json(409, json{{"error",
                                         {{"code", "conflict"},
                                          {"message", "This mark changed on another device."},
                                          {"details", {{"current", result["annotation"]}}}}}}
                                       .dump());
  if (status != "applied")
    return refusal(textOf(op, "op") == "delete" ? 403 : 422, "rejected", textOf(result, "error"));
  // A successful delete is the applied result with a null annotation, and it is answered with 204
  // and no body.
  if (result["annotation"].is_null()) return FixtureReply::json(204, "");
  return FixtureReply::json(textOf(op, "op") == "create" ? 201 : 200, result["annotation"].dump());
}

std::pair<std::int64_t, std::int64_t> FixtureAnnotations::countMarks(const json& marks) {
  std::int64_t highlights = 0, comments = 0;
  if (!marks.is_array()) return {0, 0};
  for (const json& mark : marks) {
    // A mark with no kind counts as a highlight. A note with text and two replies gives {0, 3}; a
    // highlight without text and with one reply gives {1, 1}.
    if (mark.value("kind", std::string()) != "note") ++highlights;
    if (!mark.value("body", std::string()).empty()) ++comments;
    comments += std::int64_t(mark.value("replies", json::array()).size());
  }
  return {highlights, comments};
}

std::optional<std::pair<std::int64_t, std::int64_t>> FixtureAnnotations::counts(std::int64_t paperId) const {
  std::lock_guard lock(_mutex);
  const auto found = _papers.find(paperId);
  if (found == _papers.end()) return std::nullopt;
  return countMarks(json(found->second.marks));
}

// The caller must know the paper exists, as at() throws for an unknown id; route() checks this
// first.
FixtureReply FixtureAnnotations::list(std::int64_t paperId) const {
  const Paper& paper = _papers.at(paperId);
  json out{{"annotations", paper.marks}, {"removed", paper.removed}};
  return FixtureReply::json(200, out.dump());
}

FixtureReply FixtureAnnotations::sync(std::int64_t paperId, const json& body) {
  const json ops = body.value("ops", json());
  if (!ops.is_array()) return refusal(422, "validation_error", "The sync needs a list of ops.");
  Paper& paper = _papers.at(paperId);
  json results = json::array();
  // Ops run in order on the same paper, so a later one sees what an earlier one did. Two updates
  // with base version 2 on a mark at version 2 give "applied", which makes it 3, and then
  // "conflict". A failed op does not stop the rest, and the reply is 200 either way.
  for (const json& op : ops) results.push_back(apply(paper, paperId, op));
  return FixtureReply::json(200, json{{"results", results}}.dump());
}

// Carries out one create, update or delete and reports it as {"status", "annotation" or "error"}.
// For an existing mark the order matters: another device's waiting edit lands, then the base
// version is compared, and then the write itself is tried.
json FixtureAnnotations::apply(Paper& paper, std::int64_t paperId, const json& op) {
  const std::string kind = textOf(op, "op");
  const std::string clientId = textOf(op, "client_id");
  const json data = op.is_object() ? op.value("data", json::object()) : json::object();
  if (kind == "create") {
    if (!data.is_object()) return json{{"status", "rejected"}, {"error", "A new mark needs its data."}};
    // The same client id sent again is the same mark (the request repeated).
    for (const json& mark : paper.marks) {
      // An empty client id matches nothing, so creates sent without one each make a new mark.
      // Deleted marks are no longer in the list, so repeating a create after its mark was deleted
      // makes a new one.
      if (!clientId.empty() && textOf(mark, "client_id") == clientId)
        return json{{"status", "applied"}, {"annotation", mark}};
    }
    // Starts from the data sent and lays the service's own fields over it, so an id, version or
    // creation time in the data does not survive. Replies sent with the data are kept.
    json mark = data;
    const std::string at = utcNow();
    mark["id"] = "demo-mark-new-" + std::to_string(_nextMark++);
    if (!clientId.empty()) mark["client_id"] = clientId;
    mark["paper_id"] = paperId;
    mark["project_id"] = paper.projectId;
    mark.update(_author);
    mark["is_mine"] = true;
    mark["version"] = 1;
    if (!mark.contains("replies")) mark["replies"] = json::array();
    mark["created_at"] = at;
    mark["updated_at"] = at;
    paper.marks.push_back(std::move(mark));
    return json{{"status", "applied"}, {"annotation", paper.marks.back()}};
  }
  const std::string markId = textOf(op, "annotation_id");
  const auto found = std::find_if(paper.marks.begin(), paper.marks.end(),
                                  [&](const json& mark) { return textOf(mark, "id") == markId; });
  if (found == paper.marks.end()) return json{{"status", "rejected"}, {"error", "That mark is gone."}};
  // Raises the version before the check below, which is what turns the request into a conflict: a
  // mark at version 2 becomes 3, and a write based on 2 is stale. Erasing the entry makes the edit
  // land once, and _elsewhereMet lets a restart remember that.
  if (const auto other = _elsewhere.find(markId); other != _elsewhere.end()) {
    // The other device's change lands first.
    for (const auto& [key, value] : other->second.items()) (*found)[key] = value;
    (*found)["version"] = versionOf(*found) + 1;
    if (!other->second.contains("updated_at")) (*found)["updated_at"] = utcNow();
    _elsewhereMet.insert(markId);
    _elsewhere.erase(other);
  }
  // An op without an integer base version skips the comparison and is applied to the mark as it
  // stands.
  const json& base = op.value("base_version", json());
  if (base.is_number_integer() && base.get<std::int64_t>() != versionOf(*found))
    return json{{"status", "conflict"}, {"annotation", *found}};
  if (kind == "update") {
    if (!data.is_object()) return json{{"status", "rejected"}, {"error", "A change needs its data."}};
    for (const auto& [key, value] : data.items()) (*found)[key] = value;
    (*found)["version"] = versionOf(*found) + 1;
    (*found)["updated_at"] = utcNow();
    return json{{"status", "applied"}, {"annotation", *found}};
  }
  if (kind == "delete") {
    // Reached after the version check, so a stale delete of a kept mark is a conflict and a
    // current one is rejected with the scripted reason.
    if (const auto kept = _keptMarks.find(markId); kept != _keptMarks.end())
      return json{{"status", "rejected"}, {"error", kept->second}};
    paper.removed.push_back(markId);
    paper.marks.erase(found);
    return json{{"status", "applied"}, {"annotation", nullptr}};
  }
  return json{{"status", "rejected"}, {"error", "Unknown op."}};
}

// Returns a pointer into a paper's vector. It stays valid until marks are added to or removed from
// that vector, so callers must finish with it before then.
json* FixtureAnnotations::find(const std::string& markId) {
  for (auto& [id, paper] : _papers) {
    for (json& mark : paper.marks) {
      if (textOf(mark, "id") == markId) return &mark;
    }
  }
  return nullptr;
}

FixtureReply FixtureAnnotations::reply(const std::string& markId, const json& body) {
  json* mark = find(markId);
  if (!mark) return noMark();
  // Scripted refusals come before the text is checked, so a blank reply uses one up too, while a
  // reply to an unknown mark does not. With one refusal scripted, the first post gets it and
  // raises the count to 1, and the second goes on to be stored.
  if (_repliesPosted < _refusedReplies.size()) return _refusedReplies[_repliesPosted++];
  ++_repliesPosted;
  std::string text = textOf(body, "body");
  if (text.find_first_not_of(" \t\r\n") == std::string::npos)
    return refusal(422, "validation_error", "A reply needs some text.");
  const std::string at = utcNow();
  // Begins with the author's fields and sets the reply's own after them, so the latter win if a
  // name is in both.
  json added = _author;
  added["id"] = "demo-reply-new-" + std::to_string(_nextReply++);
  added["is_mine"] = true;
  added["body"] = std::move(text);
  added["created_at"] = at;
  added["updated_at"] = at;
  // A mark may lack a list of replies or hold something else there; the reference lets it be
  // replaced with an empty array inside the stored mark.
  json& replies = (*mark)["replies"];
  if (!replies.is_array()) replies = json::array();
  replies.push_back(added);
  return FixtureReply::json(201, added.dump());
}

// Sets or clears the time of resolving and leaves the version alone, so a client's base version
// stays good afterwards. A body without "resolved" clears it, and clearing a mark that was never
// resolved changes nothing.
FixtureReply FixtureAnnotations::resolve(const std::string& markId, const json& body) {
  json* mark = find(markId);
  if (!mark) return noMark();
  if (body.value("resolved", false)) {
    (*mark)["resolved_at"] = utcNow();
  } else {
    mark->erase("resolved_at");
  }
  return FixtureReply::json(200, mark->dump());
}

// Settles a conflict by writing without a base version check, since the client has already been
// shown the stored mark. The answer is an array in both strategies: one mark for keep_newest, two
// for keep_both.
FixtureReply FixtureAnnotations::settle(const std::string& markId, const json& body) {
  json* mark = find(markId);
  if (!mark) return noMark();
  const std::string strategy = textOf(body, "strategy");
  const json data = body.value("data", json::object());
  if (!data.is_object()) return refusal(422, "validation_error", "The conflict needs the edit's data.");
  const std::string editedAt = textOf(body, "edited_at");
  const std::string at = utcNow();
  if (strategy == "keep_newest") {
    // The edit sent wins when it was made after the stored version's own edit.
    const std::string stored = timeKey(textOf(*mark, "edited_at").empty() ? textOf(*mark, "updated_at")
                                                                          : textOf(*mark, "edited_at"));
    const std::string sent = timeKey(editedAt);
    if (sent.empty()) return refusal(422, "validation_error", "The edit has no readable time.");
    // A tie keeps the stored mark. If the stored mark has no readable time its key is empty, which
    // sorts before any key, so the edit sent wins.
    if (sent > stored) {
      for (const auto& [key, value] : data.items()) (*mark)[key] = value;
      (*mark)["version"] = versionOf(*mark) + 1;
      (*mark)["edited_at"] = editedAt;
      (*mark)["updated_at"] = at;
    }
    return FixtureReply::json(200, json::array({*mark}).dump());
  }
  if (strategy == "keep_both") {
    // The stored mark stays; the edit sent becomes a mark of its own over
    // the same place.
    const auto paper = std::find_if(_papers.begin(), _papers.end(), [&](const auto& entry) {
      // Compares addresses, not contents, to find which paper owns the mark that find() returned;
      // find() gives back no paper id.
      return std::any_of(entry.second.marks.begin(), entry.second.marks.end(),
                         [&](const json& each) { return &each == mark; });
    });
    if (paper == _papers.end()) return noMark();
    // Copying the stored mark first gives the new one its place on the page. The edit's fields go
    // over that, then the author and a fresh identity, so the copy does not keep the stored mark's
    // id, version or replies.
    json copy = *mark;
    copy["paper_id"] = paper->first;
    copy["project_id"] = paper->second.projectId;
    for (const auto& [key, value] : data.items()) copy[key] = value;
    copy.update(_author);
    copy["id"] = "demo-mark-new-" + std::to_string(_nextMark++);
    copy["client_id"] = textOf(body, "client_id");
    copy["is_mine"] = true;
    copy["version"] = 1;
    copy["replies"] = json::array();
    copy["created_at"] = at;
    copy["updated_at"] = at;
    if (!editedAt.empty()) copy["edited_at"] = editedAt;
    const json kept = *mark;  // the push may move the marks
    paper->second.marks.push_back(copy);
    return FixtureReply::json(200, json::array({kept, copy}).dump());
  }
  return refusal(422, "validation_error", "Choose keep_newest or keep_both.");
}

// Searches the replies of the marks paper by paper, since the path gives just the reply's id. A
// null body deletes the reply; otherwise its text is replaced. The mark's version is not raised.
FixtureReply FixtureAnnotations::changeReply(const std::string& replyId, const json* body) {
  for (auto& [id, paper] : _papers) {
    for (json& mark : paper.marks) {
      json& replies = mark["replies"];
      if (!replies.is_array()) replies = json::array();
      for (auto reply = replies.begin(); reply != replies.end(); ++reply) {
        if (textOf(*reply, "id") != replyId) continue;
        // A reply without "is_mine" counts as someone else's and is refused.
        if (reply->value("is_mine", false) != true)
          return refusal(403, "forbidden", "Only its author can change a reply.");
        if (body) {
          const std::string text = textOf(*body, "body");
          if (text.find_first_not_of(" \t\r\n") == std::string::npos)
            return refusal(422, "validation_error", "A reply needs some text.");
          (*reply)["body"] = text;
          (*reply)["updated_at"] = utcNow();
        } else {
          // Erasing invalidates the loop's iterator, which is harmless just because the method
          // returns below before the loop moves on.
          replies.erase(reply);
        }
        return FixtureReply::json(200, mark.dump());
      }
    }
  }
  return refusal(404, "not_found", "That reply is gone.");
}

}  // namespace quorvel::test
