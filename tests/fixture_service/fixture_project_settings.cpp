/*
 * Keeps the records, settings, keywords and bin state of projects, applies the writes sent to
 * them, and lays the result over scripted list answers. A request enters through answer(), which
 * holds the lock while route() changes the store, saves after a successful write, and then tells
 * the creation callback about a new project with the lock released. Lists take another path:
 * overlayList() and overlayNames() parse a finished reply and replace what has changed since it
 * was written. When a file is named, the whole state is written to it and laid over the scripted
 * projects at the next start. Callbacks need care, since some run under the lock and others must
 * not.
 */
#include "fixture_project_settings.h"

#include "fixture_utc_time.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "fixture_kept_file.h"

namespace quorvel::test {

namespace {

using nlohmann::json;

FixtureReply refused(int status, const std::string& message) {
  return FixtureReply::json(status, json{{"detail", message}}.dump());
}

FixtureReply answered(const json& body, int status = 200) { return FixtureReply::json(status, body.dump()); }

// Empty pieces are skipped, so doubled or trailing slashes make no difference: "/projects//a/"
// gives "projects" and "a".
std::vector<std::string> partsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Sets "a.b.c" inside the nested object.
void setDotted(json& object, const std::string& key, const json& value) {
  // For "a.b.c" the loop steps into "a", then "b", and the last line sets "c" there. A step that
  // is missing or holds a plain value is replaced by an object, since indexing a number or string
  // by key would throw.
  json* at = &object;
  std::size_t start = 0;
  for (std::size_t dot = key.find('.'); dot != std::string::npos; dot = key.find('.', start)) {
    json& next = (*at)[key.substr(start, dot - start)];
    if (!next.is_object()) next = json::object();
    at = &next;
    start = dot + 1;
  }
  (*at)[key.substr(start)] = value;
}

}  // namespace

FixtureProjectSettings::FixtureProjectSettings(const json& store, std::string keptFile)
    : _keptFile(std::move(keptFile)) {
  // Each project must have a record; the rest gets defaults, so that later code can index settings
  // and keywords without testing for them.
  for (const auto& [id, kept] : store.at("projects").items()) {
    Kept project;
    project.record = kept.at("record");
    project.state = kept.value("state", json::object());
    if (!project.state.contains("settings")) project.state["settings"] = json::object();
    if (!project.state.contains("version")) project.state["version"] = 1;
    if (!project.state.contains("keywords")) project.state["keywords"] = json::array();
    project.members = kept.value("members", json::array());
    // Remembers the tab whose scripted list should already show this project, with the empty
    // string for the active one. overlayList() compares it with the present tab to find projects
    // that have moved.
    project.scriptedTab = project.record.value("is_archived", false) ? "archived" : "";
    _projects.emplace(id, std::move(project));
  }
  // The saved state comes last because restore() lays it over the scripted projects loaded above.
  restoreKeptFile(_keptFile, [this](const json& saved) { restore(saved); });
}

// Works in two passes: the first recreates projects that exist only in the saved state, the second
// lays saved values over all projects. A value of the wrong type throws before the members are
// touched.
void FixtureProjectSettings::restore(const json& saved) {
  // Read into copies, put in place once all of it was read.
  auto projects = _projects;
  auto madeHere = _madeHere;
  int nextProject = _nextProject;
  std::int64_t visits = _visits;
  std::string lastVisit = _lastVisit;
  // The projects made before the restart come back as they were left.
  for (const auto& [id, was] : saved.items()) {
    // Scripted projects are left to the second pass. A saved entry that is neither scripted nor
    // marked as made here is dropped, as is one whose record is not an object.
    if (projects.count(id) || !was.value("made", false) || !was.value("record", json()).is_object()) continue;
    Kept project;
    project.record = was.at("record");
    project.made = true;
    project.scriptedTab = "none";
    projects.emplace(id, std::move(project));
    madeHere.insert(id);
  }
  while (projects.count("project-" + std::to_string(nextProject))) ++nextProject;
  for (auto& [id, project] : projects) {
    // A scripted project that the saved state does not know keeps its scripted values.
    if (!saved.contains(id)) continue;
    const json& was = saved.at(id);
    project.record = was.value("record", project.record);
    project.state = was.value("state", project.state);
    project.members = was.value("members", project.members);
    project.deleted = was.value("deleted", false);
    // A purged project stays in the map with this flag, so that it remains gone after a restart
    // although the script still lists it.
    project.purged = was.value("purged", false);
    project.nextKeyword = was.value("next_keyword", project.nextKeyword);
    project.visitOrder = was.value("visit_order", std::int64_t{0});
    // The counter resumes from the highest saved order: with 3 and 5 saved, the next visit gets 6
    // and so ranks as the latest.
    visits = std::max(visits, project.visitOrder);
    // Only visits made here count; a scripted last_opened_at does not move the time that the next
    // visit is compared with.
    if (project.visitOrder > 0) lastVisit = std::max(lastVisit, project.record.value("last_opened_at", ""));
  }
  _projects = std::move(projects);
  _madeHere = std::move(madeHere);
  _nextProject = nextProject;
  _visits = visits;
  _lastVisit = std::move(lastVisit);
}

// Writes every project in full each time, and does nothing when no file was named. The caller
// holds the lock.
void FixtureProjectSettings::save() const {
  if (_keptFile.empty()) return;
  json saved = json::object();
  for (const auto& [id, project] : _projects) {
    saved[id] = {{"record", project.record},   {"state", project.state},
                 {"members", project.members}, {"deleted", project.deleted},
                 {"purged", project.purged},   {"next_keyword", project.nextKeyword},
                 {"made", project.made},       {"visit_order", project.visitOrder}};
  }
  writeKeptFile(_keptFile, saved);
}

// Lists the projects held at the time of the call, including restored ones; a project made later
// is not in the result.
std::vector<std::pair<std::string, std::string>> FixtureProjectSettings::routes(
    const std::string& apiBase, const std::set<std::string>& peopleKept) const {
  std::vector<std::pair<std::string, std::string>> out{{"POST", apiBase + "/projects"}};
  for (const auto& [id, kept] : _projects) {
    const std::string base = apiBase + "/projects/" + id;
    for (const char* method : {"GET", "PATCH", "DELETE"}) out.emplace_back(method, base);
    out.emplace_back("POST", base + "/restore");
    for (const char* method : {"GET", "PATCH"}) out.emplace_back(method, base + "/settings");
    out.emplace_back("PUT", base + "/visibility");
    out.emplace_back("POST", base + "/visit");
    for (const char* method : {"GET", "POST"}) out.emplace_back(method, base + "/keywords");
    out.emplace_back("DELETE", base + "/keywords/*");
    // For the ids in peopleKept, members and ownership are left out here so that another store can
    // answer them.
    if (peopleKept.contains(id)) continue;
    out.emplace_back("GET", base + "/members");
    out.emplace_back("POST", base + "/transfer-ownership");
  }
  return out;
}

// The owner passes every check whatever the list says; anyone else needs the permission by name.
bool FixtureProjectSettings::can(const json& record, const std::string& permission) {
  if (record.value("role", std::string()) == "owner") return true;
  const json permissions = record.value("permissions", json::array());
  for (const auto& granted : permissions)
    if (granted == permission) return true;
  return false;
}

// An archived project is read-only even for its owner. The role decides only when no permissions
// are listed at all: an editor with an empty list may edit, but one whose list lacks
// "project.edit" may not.
bool FixtureProjectSettings::canEdit(const json& record) {
  if (record.value("is_archived", false)) return false;
  if (can(record, "project.edit")) return true;
  const json permissions = record.value("permissions", json::array());
  const std::string role = record.value("role", std::string());
  return permissions.empty() && (role == "admin" || role == "editor");
}

FixtureReply FixtureProjectSettings::settingsWrite(Kept& kept, const json& body) {
  if (!canEdit(kept.record)) return refused(403, "You can't change this project's settings.");
  // The write must name the version it was based on. If two clients both read version 3, the first
  // write makes it 4 and the second is refused with 409 instead of overwriting the first.
  if (body.value("version", -1) != kept.state.value("version", 1))
    return refused(409, "These settings changed since you opened them. Reload and try again.");
  if (body.contains("settings")) {
    if (!body.at("settings").is_object()) return refused(422, "The settings must be an object.");
    for (const auto& [key, value] : body.at("settings").items())
      setDotted(kept.state["settings"], key, value);
  }
  if (body.contains("monthly_credit_cap")) {
    const json& cap = body.at("monthly_credit_cap");
    if (!cap.is_number_integer() || cap.get<std::int64_t>() < 0)
      return refused(422, "The cap must be a whole number.");
    // A cap of 0 is stored as null, so readers see either a positive number or null after a write.
    kept.state["monthly_credit_cap"] = cap.get<std::int64_t>() == 0 ? json(nullptr) : cap;
  }
  kept.state["version"] = kept.state.value("version", 1) + 1;
  return answered(kept.state);
}

FixtureReply FixtureProjectSettings::answer(const std::string& apiBase, const RecordedRequest& request) {
  std::function<void(const std::string&, const json&)> created;
  std::string madeId;
  json madeRecord;
  FixtureReply reply;
  {
    std::lock_guard lock(_mutex);
    reply = route(apiBase, request);
    // Reads and refused requests are not saved.
    if (request.method != "GET" && reply.status < 300) save();
    // create() leaves the new id in _justMade. Taking it out under the same lock means each new
    // project is announced by the request that made it, and once only.
    if (!_justMade.empty()) {
      madeId = std::exchange(_justMade, std::string());
      madeRecord = _projects.at(madeId).record;
      created = _created;
    }
  }
  // The other stores start the project's pages before its maker hears of it.
  if (created) created(madeId, madeRecord);
  return reply;
}

// Projects restored from the file existed before anyone could listen, so they are announced now.
// Setting the callback and copying the list under one lock means a project made meanwhile is
// either in the list or announced by answer(). Purged ones are skipped; those in the bin are not.
void FixtureProjectSettings::onCreated(std::function<void(const std::string&, const json&)> created) {
  std::vector<std::pair<std::string, json>> before;
  {
    std::lock_guard lock(_mutex);
    _created = created;
    for (const std::string& id : _madeHere)
      if (const auto found = _projects.find(id); found != _projects.end() && !found->second.purged)
        before.emplace_back(id, found->second.record);
  }
  for (const auto& [id, record] : before) created(id, record);
}

// Stays true after a project is deleted or purged, since ids are not taken out of the set.
bool FixtureProjectSettings::madeHere(const std::string& projectId) {
  std::lock_guard lock(_mutex);
  return _madeHere.count(projectId) > 0;
}

FixtureReply FixtureProjectSettings::create(const json& body) {
  const std::string name = body.is_object() ? body.value("name", std::string()) : std::string();
  // A body that is not an object yields an empty name and is refused here too, so the code below
  // can read fields from it.
  if (name.find_first_not_of(" \t") == std::string::npos) return refused(422, "A project needs a name.");
  std::string id;
  // Ids in use are passed over: if project-4 is taken, the next is project-5. Purged projects stay
  // in the map, so their ids are not given out again.
  do id = "project-" + std::to_string(_nextProject++);
  while (_projects.count(id));
  // The user's own project, as the service makes it: an owner of it alone.
  Kept made;
  made.record = {{"id", id},
                 {"name", name},
                 {"description", body.value("description", std::string())},
                 {"role", "owner"},
                 {"paper_count", 0},
                 {"member_count", 1},
                 {"members", json::array()},
                 {"permissions", json::array()},
                 {"is_archived", false},
                 {"is_sample", false},
                 {"updated_at", utcNow()},
                 {"last_opened_at", nullptr}};
  made.state = {{"settings", json::object()},
                {"version", 1},
                {"keywords", json::array()},
                {"visibility", "private"},
                {"member_count", 1}};
  made.scriptedTab = "none";  // on no scripted tab: it joins the active one
  // Without this mark restore() would drop the project, as the script does not know it.
  made.made = true;
  _projects.emplace(id, made);
  _madeHere.insert(id);
  _justMade = id;
  return answered(made.record, 201);
}

// Expects the lock to be held and the path to begin with apiBase. The order of the checks matters:
// purged projects answer nothing, binned ones only a restore, and the rest everything below.
FixtureReply FixtureProjectSettings::route(const std::string& apiBase, const RecordedRequest& request) {
  const std::vector<std::string> parts = partsOf(request.path.substr(apiBase.size()));
  // An empty body counts as an empty object, so requests such as a visit or a restore need not
  // send one.
  const json body = request.body.empty() ? json::object() : json::parse(request.body, nullptr, false);
  if (body.is_discarded()) return refused(400, "The body is not JSON.");
  if (parts.size() == 1 && parts[0] == "projects" && request.method == "POST") return create(body);
  if (parts.size() < 2 || parts[0] != "projects") return refused(404, "Not found.");
  const auto found = _projects.find(parts[1]);
  if (found == _projects.end() || found->second.purged) return refused(404, "This project is gone.");
  Kept& kept = found->second;
  const std::string& method = request.method;
  const std::string what = parts.size() > 2 ? parts[2] : std::string();
  // Must come before the test for deleted projects, which would otherwise turn the restore away
  // with 404.
  if (what == "restore" && method == "POST") {
    if (!kept.deleted) return refused(409, "This project is not in the bin.");
    if (!can(kept.record, "project.delete")) return refused(403, "Only the owner can restore this project.");
    kept.deleted = false;
    kept.record.erase("deleted_at");
    return answered(counted(parts[1], kept.record));
  }
  if (kept.deleted) return refused(404, "This project is gone.");

  if (what.empty()) {
    if (method == "GET") return answered(counted(parts[1], kept.record));
    if (method == "DELETE") {
      if (!can(kept.record, "project.delete")) return refused(403, "Only the owner can delete this project.");
      kept.deleted = true;
      kept.record["deleted_at"] = utcNow();
      const auto permanent = request.paramValues("permanent");
      // Only permanent=true purges; any other value, or none, leaves the project in the bin, from
      // where it can be restored.
      kept.purged = !permanent.empty() && permanent.front() == "true";
      return FixtureReply::json(204, "");
    }
    // PATCH: the name and the brief need the edit right, the archive flag its
    // own, both judged on the record as it was before this write.
    const bool fields = body.contains("name") || body.contains("description");
    // Reopening an archived project and renaming it in one request is refused, because the name
    // needs the edit right and the record still says archived. The archive flag has to be sent
    // alone first.
    if (body.contains("is_archived") && !can(kept.record, "project.archive"))
      return refused(403, "You can't archive this project.");
    if (fields && !canEdit(kept.record)) return refused(403, "You can't edit this project.");
    if (body.contains("name") && body.at("name").get<std::string>().empty())
      return refused(422, "A project needs a name.");
    if (body.contains("name")) kept.record["name"] = body.at("name");
    if (body.contains("description")) kept.record["description"] = body.at("description");
    if (body.contains("is_archived")) kept.record["is_archived"] = body.at("is_archived").get<bool>();
    return answered(kept.record);
  }
  if (what == "visit" && method == "POST") {
    // The projects home offers the project opened last to pick up again.
    // Two visits within the same second keep their order.
    std::string at = utcNow();
    // Times are compared as text and never go back, even if the clock does. Two visits in one
    // second share a time, and the visit order tells them apart.
    if (at <= _lastVisit) at = _lastVisit;
    _lastVisit = at;
    kept.record["last_opened_at"] = at;
    kept.visitOrder = ++_visits;
    return answered(json::object());
  }
  if (what == "settings") {
    if (method == "GET") return answered(counted(parts[1], kept.state));
    return settingsWrite(kept, body);
  }
  if (what == "visibility") {
    if (!canEdit(kept.record)) return refused(403, "You can't change who can reach this project.");
    const std::string value = body.value("visibility", std::string());
    if (value != "private" && value != "team" && value != "link") return refused(422, "Unknown visibility.");
    // Going private needs a project with no second member and no pending invitation; counts that
    // are absent are taken as 1 and 0.
    if (value == "private" &&
        (kept.state.value("member_count", 1) >= 2 || kept.state.value("pending_invitations", 0) > 0))
      return refused(422, "Others are in this project, so it can't be private.");
    kept.state["visibility"] = value;
    // The address is made once and stays when the visibility changes, so switching to "link" again
    // gives the same one.
    if (value == "link" && !kept.state.contains("share_url"))
      kept.state["share_url"] = "https://quorvel.example/s/" + parts[1];
    // Visibility shares its version with the settings, so a settings write based on the older
    // version now gets 409.
    kept.state["version"] = kept.state.value("version", 1) + 1;
    return answered(kept.state);
  }
  if (what == "keywords") {
    // Reading comes before the rights check, so keywords stay visible in an archived project.
    if (method == "GET") return answered(kept.state["keywords"]);
    if (!canEdit(kept.record)) return refused(403, "You can't change this project's keywords.");
    if (method == "POST") {
      // The counter is saved with the project, so the id of a removed keyword is not used again
      // after a restart.
      const json keyword{{"id", "k" + std::to_string(kept.nextKeyword++)},
                         {"keyword", body.value("keyword", std::string())}};
      kept.state["keywords"].push_back(keyword);
      return answered(keyword, 201);
    }
    if (parts.size() < 4) return refused(404, "Not found.");
    json& list = kept.state["keywords"];
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->value("id", std::string()) == parts[3]) {
        // Erasing invalidates the iterator, so the loop must end here.
        list.erase(it);
        return FixtureReply::json(204, "");
      }
    }
    return refused(404, "That keyword is gone.");
  }
  if (what == "members") return answered(json{{"members", kept.members}});
  if (what == "transfer-ownership") {
    if (kept.record.value("role", std::string()) != "owner" || kept.record.value("is_archived", false))
      return refused(403, "Only the owner of an active project can hand it on.");
    const std::string userId = body.value("user_id", std::string());
    for (auto& member : kept.members) {
      if (member.value("user_id", std::string()) == userId && !member.value("is_owner", false)) {
        // This only records an offer; the roles and the present owner stay as they are.
        member["ownership_offered"] = true;
        return answered(json{{"offered_to", userId}});
      }
    }
    return refused(422, "That person is not a member of this project.");
  }
  return refused(404, "Not found.");
}

// Puts present names into a reply whose items refer to projects, so a rename shows there too. A
// reply that is not JSON or has no items array is returned unchanged, and items of unknown
// projects keep their names.
FixtureReply FixtureProjectSettings::overlayNames(FixtureReply reply) {
  std::lock_guard lock(_mutex);
  json body = json::parse(reply.body, nullptr, false);
  if (!body.is_object() || !body.contains("items") || !body.at("items").is_array()) return reply;
  for (auto& item : body["items"]) {
    const auto found = _projects.find(item.value("project_id", std::string()));
    if (found != _projects.end() && item.contains("project_name") && found->second.record.contains("name"))
      item["project_name"] = found->second.record.at("name");
  }
  reply.body = body.dump();
  return reply;
}

// Runs under the lock, so the member count callback must not call back into this store. Without a
// callback, or when it has no count for the project, the body keeps the number it had.
json FixtureProjectSettings::counted(const std::string& projectId, json body) const {
  if (!_memberCount) return body;
  if (const auto count = _memberCount(projectId)) body["member_count"] = *count;
  return body;
}

FixtureReply FixtureProjectSettings::overlayList(FixtureReply reply, const std::string& tab) {
  json body = json::parse(reply.body, nullptr, false);
  if (body.is_discarded() || !body.contains("projects") || !body.at("projects").is_array()) return reply;
  // The paper store is asked before this store's lock is taken: it asks
  // this store for names while it holds its own.
  std::map<std::string, std::int64_t> paperCounts;
  {
    std::function<std::optional<std::int64_t>(const std::string&)> count;
    std::set<std::string> ids;
    {
      std::lock_guard lock(_mutex);
      count = _paperCount;
      // Own projects are asked about as well as listed ones, because a project that moved may join
      // this list further down.
      for (const auto& [id, now] : _projects) ids.insert(id);
    }
    for (const json& project : body.at("projects")) ids.insert(project.value("id", std::string()));
    if (count)
      for (const std::string& id : ids)
        if (const auto papers = count(id)) paperCounts[id] = *papers;
  }
  const auto withPapers = [&paperCounts](json project) {
    if (const auto found = paperCounts.find(project.value("id", std::string())); found != paperCounts.end())
      project["paper_count"] = found->second;
    return project;
  };
  // The lock was free while papers were counted. A project made in between has no entry in
  // paperCounts and shows the paper_count of its record.
  std::lock_guard lock(_mutex);
  json kept = json::array();
  for (auto project : body.at("projects")) {
    const auto found = _projects.find(project.value("id", std::string()));
    if (found == _projects.end()) {
      // A project this store does not keep stays on whichever tab the script put it.
      kept.push_back(withPapers(std::move(project)));
      continue;
    }
    const Kept& now = found->second;
    if (now.purged) continue;
    for (const char* key : {"name", "description", "is_archived", "last_opened_at"})
      if (now.record.contains(key)) project[key] = now.record.at(key);
    project = withPapers(counted(found->first, std::move(project)));
    const bool archived = now.record.value("is_archived", false);
    // The bin wins over the archive: a project that is both archived and deleted shows only on the
    // deleted tab.
    const std::string belongs = now.deleted ? "deleted" : (archived ? "archived" : "");
    if (belongs == tab) kept.push_back(project);
  }
  // A project moved to this tab since the script was written joins it.
  for (const auto& [id, now] : _projects) {
    const bool archived = now.record.value("is_archived", false);
    const std::string belongs = now.deleted ? "deleted" : (archived ? "archived" : "");
    // An active project archived here has an empty scriptedTab and now belongs to "archived", so
    // it joins that list. Once reopened, the two agree again and the scripted list shows it as
    // before. A project made here has "none", which matches no tab, so it can join any.
    if (now.purged || belongs != tab || belongs == now.scriptedTab) continue;
    // The scripted list may already hold the project, which would then appear twice.
    const bool listed =
        std::any_of(kept.begin(), kept.end(), [&](const json& p) { return p.value("id", "") == id; });
    if (!listed) kept.push_back(withPapers(now.record));
  }
  if (body.contains("total")) body["total"] = kept.size();
  // The project to pick up again is the active one visited last (the
  // scripted one until a visit is made here).
  if (body.contains("resume") && tab.empty()) {
    const json* latest = nullptr;
    // Starting from 0 passes over projects not visited here, so the scripted choice stands until a
    // first visit.
    std::int64_t latestOrder = 0;
    for (const json& project : kept) {
      const auto found = _projects.find(project.value("id", std::string()));
      if (found == _projects.end() || found->second.visitOrder <= latestOrder) continue;
      latest = &project;
      latestOrder = found->second.visitOrder;
    }
    // The pointer leads into the kept list, so the copy must be made before that list is moved
    // into the body.
    if (latest) body["resume"] = *latest;
  }
  // The header's sum is that of every active project, whatever a search
  // leaves of the cards (the search narrows the list after this).
  if (body.contains("active_paper_count") && tab.empty()) {
    std::int64_t papers = 0;
    for (const json& project : kept) papers += project.value("paper_count", std::int64_t{0});
    body["active_paper_count"] = papers;
  }
  body["projects"] = std::move(kept);
  // The tabs' counts are those of the projects as they stand now.
  if (body.contains("counts") && body["counts"].is_object()) {
    std::int64_t active = 0, archived = 0, deleted = 0;
    for (const auto& [id, now] : _projects) {
      if (now.purged) continue;
      // Counts only the projects of this store, each on one tab, by the same rule as the lists:
      // deleted first, then archived, otherwise active.
      ++(now.deleted ? deleted : now.record.value("is_archived", false) ? archived : active);
    }
    body["counts"] = {{"active", active}, {"archived", archived}, {"deleted", deleted}};
  }
  reply.body = body.dump();
  return reply;
}

}  // namespace quorvel::test
