/*
 * Holds a demo service's notes and note templates in memory and answers the HTTP requests made on
 * them. A handler set up by serve() calls answer(), which passes the request to route(); that
 * parses the body, works out who asks, takes _mutex and picks the handler by path segments.
 * Handlers change the maps and reply with the note as shown() gives it, and answer() then writes
 * the store to its kept file after a successful write. Each map has a vector of ids beside it that
 * holds the order, and the two must list the same ids. The handlers and their helpers expect
 * _mutex to be held already, while askerOf() locks it itself and so has to run first.
 */
#include "fixture_notes.h"

#include <set>

#include "fixture_kept_file.h"
#include "fixture_utc_time.h"
#include "fixture_writings.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

namespace quorvel::test {

namespace {

using nlohmann::json;

// Wraps the refusal as {"error": {"code", "message"}} and adds "details" only when some were
// given, so a reply without them has no null field.
FixtureReply notesRefusal(int status, const std::string& code, const std::string& message,
                          json details = json()) {
  json error{{"code", code}, {"message", message}};
  if (!details.is_null()) error["details"] = std::move(details);
  return FixtureReply::json(status, json{{"error", std::move(error)}}.dump());
}

FixtureReply noNote() { return notesRefusal(404, "not_found", "That note does not exist."); }

// A missing or non-integer version counts as 1, the same number addNote() gives a note that comes
// without one.
std::int64_t notesVersion(const json& note) {
  const json& version = note.value("version", json());
  return version.is_number_integer() ? version.get<std::int64_t>() : 1;
}

// Works byte by byte. The lambda takes an unsigned char because std::tolower is undefined for
// negative values, which bytes above 127 would be where char is signed.
std::string notesLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// Adding an id again replaces the note but keeps its old place in _order, so the listing order
// stays and no id is listed twice. The id also goes into _scripted, which keepIn() later uses to
// tell the script's notes from those made by requests. Nothing is written to the kept file here.
void FixtureNotes::addNote(const std::string& projectId, json note) {
  std::lock_guard lock(_mutex);
  const std::string id = note.value("id", std::string());
  note["project_id"] = projectId;
  if (!note.contains("version")) note["version"] = 1;
  if (!_notes.count(id)) _order.push_back(id);
  _scripted.insert(id);
  _notes[id] = std::move(note);
}

// Everything is read from the save into locals first, and the members are assigned only
// afterwards, so a missing key or wrong type that throws midway leaves the store as it was.
void FixtureNotes::keepIn(std::string file) {
  std::lock_guard lock(_mutex);
  restoreKeptFile(file, [this](const json& saved) {
    // The ids the script had when the save was written. A scripted id in this set but not among
    // the saved notes was deleted by a request, and so it stays deleted instead of coming back at
    // each start.
    const auto knewScripted = saved.at("scripted").get<std::set<std::string>>();
    // Each kind read whole, then the script's ones the save did not know of.
    const auto read = [&](const json& listed, const std::map<std::string, json>& had,
                          const std::vector<std::string>& hadOrder) {
      std::pair<std::map<std::string, json>, std::vector<std::string>> out;
      for (const json& kept : listed) {
        const std::string id = kept.at("id").get<std::string>();
        // An id listed twice keeps its first place and takes the later content, so the order never
        // holds it twice.
        if (!out.first.count(id)) out.second.push_back(id);
        out.first[id] = kept;
      }
      // Scripted ids that are new to the save go to the end, which makes them the newest in
      // listings. Going through hadOrder keeps notes and templates apart, as _scripted mixes the
      // ids of both.
      for (const std::string& id : hadOrder)
        if (_scripted.count(id) && !knewScripted.count(id) && !out.first.count(id)) {
          out.first[id] = had.at(id);
          out.second.push_back(id);
        }
      return out;
    };
    auto notes = read(saved.at("notes"), _notes, _order);
    auto templates = read(saved.at("templates"), _templates, _templateOrder);
    const auto waiting = saved.at("edited_elsewhere").get<std::set<std::string>>();
    // The larger counter wins, so that new ids clash neither with saved ones nor with those
    // already given out in this run: with 1003 here and 1010 in the save, the next id is 1010.
    const std::int64_t nextId = std::max(_nextId, saved.at("next_id").get<std::int64_t>());
    const std::int64_t tick = std::max(_tick, saved.at("tick").get<std::int64_t>());
    std::tie(_notes, _order) = std::move(notes);
    std::tie(_templates, _templateOrder) = std::move(templates);
    // An edit from another device already met before the restart is not met again.
    for (auto it = _elsewhere.begin(); it != _elsewhere.end();)
      it = knewScripted.count(it->first) && !waiting.count(it->first) ? _elsewhere.erase(it) : std::next(it);
    _nextId = nextId;
    _tick = tick;
  });
  _keptFile = std::move(file);
}

// Writes the whole store each time, not just the change. Notes and templates go out as arrays in
// their listing order, from which keepIn() rebuilds the order vectors. Of the waiting edits only
// the ids are written, since their fields come from editElsewhere() again at the next start.
// Papers and accounts are not written.
void FixtureNotes::save() const {
  if (_keptFile.empty()) return;
  json notes = json::array();
  for (const std::string& id : _order) notes.push_back(_notes.at(id));
  json templates = json::array();
  for (const std::string& id : _templateOrder) templates.push_back(_templates.at(id));
  json waiting = json::array();
  for (const auto& [id, fields] : _elsewhere) waiting.push_back(id);
  writeKeptFile(_keptFile, {{"next_id", _nextId},
                            {"tick", _tick},
                            {"scripted", _scripted},
                            {"edited_elsewhere", std::move(waiting)},
                            {"notes", std::move(notes)},
                            {"templates", std::move(templates)}});
}

// Gives the stored form, with "owner_id" and "owner_name" still in it and no check of who asks,
// unlike notesOf().
json FixtureNotes::note(const std::string& id) const {
  std::lock_guard lock(_mutex);
  const auto it = _notes.find(id);
  return it == _notes.end() ? json() : it->second;
}

// Works as addNote() does, but sets no version, because template changes are not checked against
// one.
void FixtureNotes::addTemplate(const std::string& projectId, json noteTemplate) {
  std::lock_guard lock(_mutex);
  const std::string id = noteTemplate.value("id", std::string());
  noteTemplate["project_id"] = projectId;
  if (!_templates.count(id)) _templateOrder.push_back(id);
  _scripted.insert(id);
  _templates[id] = std::move(noteTemplate);
}

std::vector<json> FixtureNotes::notesOf(const std::string& projectId, const RecordedRequest& request) const {
  // Must come before the lock: askerOf() locks the same non-recursive mutex, and locking it twice
  // on one thread would hang.
  const Asker asker = askerOf(request);
  std::lock_guard lock(_mutex);
  std::vector<json> out;
  // Ids are added at the end as notes are made, so walking backwards gives the newest first.
  for (auto id = _order.rbegin(); id != _order.rend(); ++id)
    if (const auto it = _notes.find(*id); it != _notes.end() &&
                                          it->second.value("project_id", std::string()) == projectId &&
                                          visible(it->second, asker))
      out.push_back(shown(it->second, asker));
  return out;
}

void FixtureNotes::setCurrentUser(CurrentUser user) {
  // The scripted user is the one a request without a token reads.
  const json scripted = user ? user(RecordedRequest{}) : json();
  // The callback above has already run by now, so it is not called with the lock held. Its answer
  // is kept in _scriptedUser, which ownerOf() reads without calling back again.
  std::lock_guard lock(_mutex);
  _user = std::move(user);
  _scriptedUser = {};
  if (scripted.is_object()) {
    if (scripted.value("id", json()).is_string()) _scriptedUser.id = scripted["id"].get<std::string>();
    if (scripted.value("name", json()).is_string()) _scriptedUser.name = scripted["name"].get<std::string>();
  }
}

// Copies the callback under the lock and calls it after letting go, so the callback may itself use
// this store. An answer that is no object, or an id that is no text, leaves the asker's id empty.
FixtureNotes::Asker FixtureNotes::askerOf(const RecordedRequest& request) const {
  CurrentUser user;
  {
    std::lock_guard lock(_mutex);
    user = _user;
  }
  if (!user) return {};
  const json found = user(request);
  Asker asker;
  if (found.is_object()) {
    if (found.value("id", json()).is_string()) asker.id = found["id"].get<std::string>();
    if (found.value("name", json()).is_string()) asker.name = found["name"].get<std::string>();
  }
  return asker;
}

// Tries a stored owner first, then the "is_mine" mark, then the author's name. The "is_mine" mark
// counts only for notes without "owner_id", since every note made by create() carries it as true,
// whoever made it.
std::string FixtureNotes::ownerOf(const json& note) const {
  if (note.value("owner_id", json()).is_string()) return note["owner_id"].get<std::string>();
  if (note.value("is_mine", false)) return _scriptedUser.id;
  // Someone else's, by name: never an account's id.
  return "author:" + note.value("author_name", std::string());
}

bool FixtureNotes::mine(const json& note, const Asker& asker) const {
  if (!_user) return note.value("is_mine", false);
  // An asker with an empty id owns nothing. Without that check, it would match the scripted notes
  // whenever the scripted user's id is empty too.
  return !asker.id.empty() && ownerOf(note) == asker.id;
}

// A note without a "visibility" counts as private. Any value other than "private" opens it to
// every account.
bool FixtureNotes::visible(const json& note, const Asker& asker) const {
  return !_user || note.value("visibility", std::string("private")) != "private" || mine(note, asker);
}

// Works on a copy, so the stored note keeps the owner fields that are taken out of the answer.
json FixtureNotes::shown(const json& note, const Asker& asker) const {
  json out = note;
  out.erase("owner_id");
  out.erase("owner_name");
  if (!_user) return out;
  out["is_mine"] = mine(note, asker);
  // Another's note says whose it is.
  if (!out["is_mine"].get<bool>() && !out.value("author_name", json()).is_string()) {
    // Uses the owner's name stored at creation, then the scripted user's name for that user's
    // notes. If neither is known, the answer carries no "author_name" at all.
    const std::string name = note.value("owner_name", json()).is_string()
                                 ? note["owner_name"].get<std::string>()
                             : ownerOf(note) == _scriptedUser.id ? _scriptedUser.name
                                                                 : std::string();
    if (!name.empty()) out["author_name"] = name;
  }
  return out;
}

// Gathers the built-in templates first and adds the copies in a second loop, because adding to
// _templateOrder while walking it would invalidate the iteration. Other projects each hold their
// own copy of the same template, so the set of names lets only the first of each name through:
// three templates held by two projects give three copies, not six. The copies are not put in
// _scripted, so a later keepIn() that finds a save keeps only the copies saved there.
void FixtureNotes::startProject(const std::string& projectId) {
  std::lock_guard lock(_mutex);
  std::set<std::string> names;
  std::vector<json> builtIn;
  for (const std::string& id : _templateOrder) {
    const json& kept = _templates.at(id);
    const std::string name = kept.value("name", std::string());
    if (kept.value("built_in", false) && kept.value("project_id", std::string()) != projectId &&
        names.insert(name).second)
      builtIn.push_back(kept);
  }
  for (json copy : builtIn) {
    // Notes and templates draw on one counter, and the prefix tells them apart: after
    // "template-1000" the next note is "1001".
    const std::string id = "template-" + std::to_string(_nextId++);
    copy["id"] = id;
    copy["project_id"] = projectId;
    _templateOrder.push_back(id);
    _templates[id] = std::move(copy);
  }
}

json FixtureNotes::noteTemplate(const std::string& id) const {
  std::lock_guard lock(_mutex);
  const auto it = _templates.find(id);
  return it == _templates.end() ? json() : it->second;
}

// A paper whose id is not an integer is ignored, and one with a known id replaces the earlier
// paper.
void FixtureNotes::addPaper(json paper) {
  std::lock_guard lock(_mutex);
  // value() returns a copy that this reference keeps alive, so id is still valid while paper is
  // moved into the map.
  const json& id = paper.value("id", json());
  if (id.is_number_integer()) _papers[id.get<std::int64_t>()] = std::move(paper);
}

// The patterns are broad, and route() tells the endpoints under each one apart.
std::vector<std::pair<std::string, std::string>> FixtureNotes::routes(const std::string& apiBase) {
  return {{"GET", apiBase + "/projects/*"},
          {"POST", apiBase + "/projects/*"},
          {"GET", apiBase + "/notes/*"},
          {"PATCH", apiBase + "/notes/*"},
          {"DELETE", apiBase + "/notes/*"},
          {"POST", apiBase + "/notes/*"},
          {"PATCH", apiBase + "/note-templates/*"},
          {"DELETE", apiBase + "/note-templates/*"}};
}

void FixtureNotes::serve(const std::shared_ptr<FixtureNotes>& notes, FixtureService& service,
                         const std::string& apiBase) {
  for (const auto& [method, path] : routes(apiBase)) {
    // The handler holds its own copy of the shared pointer and of the base path, so both outlive
    // this call.
    service.onRequest(method, path, [notes, apiBase](const RecordedRequest& request) {
      return notes->answer(apiBase, request);
    });
  }
}

std::string FixtureNotes::now() {
  // Today's time, as a service stamps a save, and one that only grows, so
  // the newest note lists first even when two saves share a second.
  const std::int64_t clock =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // With the clock at 500 and _tick at 500 this gives 501, and another save in that second gives
  // 502; once the clock reaches 600 it gives 600. A _tick restored from the kept file carries on
  // in the same way. The caller holds _mutex.
  _tick = std::max(clock, _tick + 1);
  return utcTimestamp(static_cast<std::time_t>(_tick));
}

// route() has released _mutex by the time it returns, so it can be locked again here for save(). A
// GET, or a reply with a status of 300 or more, writes no file.
FixtureReply FixtureNotes::answer(const std::string& apiBase, const RecordedRequest& request) {
  FixtureReply reply = route(apiBase, request);
  if (request.method != "GET" && reply.status < 300) {
    std::lock_guard lock(_mutex);
    save();
  }
  return reply;
}

FixtureReply FixtureNotes::route(const std::string& apiBase, const RecordedRequest& request) {
  if (request.path.compare(0, apiBase.size(), apiBase) != 0) return noNote();
  // Leaves only what follows the base: "/api/v1/notes/7/pin" becomes "notes", "7" and "pin", and
  // the checks below go by the number of parts and their places.
  const std::vector<std::string> parts = pathSegments(request.path.substr(apiBase.size()));
  json body;
  if (request.method == "POST" || request.method == "PATCH") {
    // With exceptions turned off, broken JSON gives a discarded value, which is no object either,
    // so both cases end in the same 400. This comes before the path is looked at. A DELETE has no
    // body read and passes its version in the query.
    body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) return notesRefusal(400, "bad_request", "The request body is not a JSON object.");
  }
  const Asker asker = askerOf(request);
  // Held until the reply is built, so checking a version and changing the note are one step for
  // other threads. Nothing called below may lock it again.
  std::lock_guard lock(_mutex);
  if (parts.size() == 3 && parts[0] == "projects" && parts[2] == "notes") {
    if (request.method == "GET") return list(parts[1], request, asker);
    if (request.method == "POST") return create(parts[1], body, asker);
  }
  if (parts.size() == 3 && parts[0] == "projects" && parts[2] == "note-templates") {
    if (request.method == "GET") return templates(parts[1]);
    if (request.method == "POST") return createTemplate(parts[1], body);
  }
  if (parts.size() == 5 && parts[0] == "projects" && parts[2] == "note-templates" &&
      parts[4] == "instantiate" && request.method == "POST")
    return instantiate(parts[1], parts[3], body, asker);
  if (parts.size() == 2 && parts[0] == "note-templates") {
    if (request.method == "PATCH") return changeTemplate(parts[1], body, false);
    if (request.method == "DELETE") return changeTemplate(parts[1], body, true);
  }
  // Only digits and at most 17 of them get through, which always fits 64 bits, so std::stoll
  // cannot throw.
  if (parts.size() == 4 && parts[0] == "papers" && parts[2] == "notes" && parts[3] == "append" &&
      request.method == "POST" && !parts[1].empty() &&
      parts[1].find_first_not_of("0123456789") == std::string::npos && parts[1].size() < 18)
    return appendQuote(std::stoll(parts[1]), body, asker);
  if (parts.size() == 4 && parts[0] == "projects" && parts[2] == "notes" && parts[3] == "export" &&
      request.method == "GET")
    return exported(parts[1], request, asker);
  if (parts.size() >= 2 && parts[0] == "notes") {
    // This lookup also guards the handlers below, as change() and remove() use _notes.at() and
    // rely on the note being there.
    const auto it = _notes.find(parts[1]);
    // Another account's private note is not there for this one.
    if (it == _notes.end() || !visible(it->second, asker)) return noNote();
    if (parts.size() == 2 && request.method == "GET")
      return FixtureReply::json(200, shown(it->second, asker).dump());
    if (parts.size() == 2 && request.method == "PATCH") return change(parts[1], body, false, asker);
    if (parts.size() == 2 && request.method == "DELETE") return remove(parts[1], request);
    if (parts.size() == 3 && parts[2] == "pin" && request.method == "POST")
      return change(parts[1], body, true, asker);
  }
  return noNote();
}

FixtureReply FixtureNotes::list(const std::string& projectId, const RecordedRequest& request,
                                const Asker& asker) const {
  // Only the first "q" counts, and an empty one lists everything.
  const std::vector<std::string> asked = request.paramValues("q");
  const std::string query = asked.empty() ? std::string() : notesLower(asked.front());
  json out = json::array();
  for (auto id = _order.rbegin(); id != _order.rend(); ++id) {
    const auto it = _notes.find(*id);
    if (it == _notes.end() || it->second.value("project_id", std::string()) != projectId ||
        !visible(it->second, asker))
      continue;
    const json& note = it->second;
    // Title and body are searched as one text with a space between, ignoring case. With the title
    // "Plan" and the body "Next steps", the query "plan next" matches across the two.
    const std::string text =
        notesLower((note.value("title", json()).is_string() ? note["title"].get<std::string>() : "") + " " +
                   note.value("body_md", std::string()));
    if (!query.empty() && text.find(query) == std::string::npos) continue;
    out.push_back(shown(note, asker));
  }
  return FixtureReply::json(200, out.dump());
}

// Also the last step of appendQuote() and instantiate(), which pass a body they built themselves.
// Only the fields named here are taken from the body, so a request cannot choose the id, project,
// version or owner.
FixtureReply FixtureNotes::create(const std::string& projectId, const json& body, const Asker& asker) {
  const std::string id = std::to_string(_nextId++);
  json note{{"id", id},
            {"project_id", projectId},
            {"title", body.value("title", json())},
            {"body_md", body.value("body_md", std::string())},
            {"file_id", body.value("file_id", json())},
            {"folder_id", body.value("folder_id", json())},
            {"visibility", body.value("visibility", std::string("private"))},
            {"is_pinned", body.value("is_pinned", false)},
            {"tags", body.value("tags", json::array())},
            {"citations", body.value("citations", json::array())},
            {"links", json::array()},
            {"is_mine", true},
            {"version", 1},
            {"updated_at", now()}};
  // Without an asker id no owner is stored, and the "is_mine" mark above then makes ownerOf() give
  // the note to the scripted user.
  if (!asker.id.empty()) {
    note["owner_id"] = asker.id;
    note["owner_name"] = asker.name;
  }
  _order.push_back(id);
  _notes[id] = note;
  return FixtureReply::json(201, shown(note, asker).dump());
}

FixtureReply FixtureNotes::appendQuote(std::int64_t paperId, const json& body, const Asker& asker) {
  const std::string quote = body.value("quote", json()).is_string() ? body["quote"].get<std::string>() : "";
  // A quote of nothing but spaces, tabs and line breaks is refused before the paper is looked up.
  if (quote.find_first_not_of(" \t\n") == std::string::npos)
    return notesRefusal(422, "validation_error", "A quote to append is needed.");
  // Runs with _mutex held, so the paper source must not call back into a method of this store that
  // locks.
  const std::optional<json> paper = _paperSource ? _paperSource(paperId) : std::nullopt;
  if (!paper) return notesRefusal(404, "not_found", "This paper is not in the library.");
  // As a Markdown quote, with the page it came from.
  std::string block;
  // Puts "> " before each line. For "ab\ncd" the first round ends at 2 and writes "> ab", the
  // second starts at 3, finds no further break, ends at 5 and writes "> cd"; then 6 is past the
  // size and the loop stops. A quote ending in a line break gets one more empty quoted line.
  for (std::size_t at = 0; at <= quote.size();) {
    const std::size_t end = std::min(quote.find('\n', at), quote.size());
    block += "> " + quote.substr(at, end - at) + "\n";
    at = end + 1;
  }
  // The bare ">" line keeps the page inside the quote but as a paragraph of its own.
  if (body.value("page", json()).is_number_integer())
    block += ">\n> (p. " + std::to_string(body["page"].get<std::int64_t>()) + ")\n";
  for (const std::string& id : _order) {
    json& note = _notes.at(id);
    // Takes the oldest note on this paper that the asker owns, whichever project it is in. Another
    // account's note is passed over even when it is visible.
    if (note.value("file_id", json()) != json(paperId) || !mine(note, asker)) continue;
    std::string text = note.value("body_md", std::string());
    if (!text.empty() && text.back() != '\n') text += '\n';
    // Leaves a blank line between the old text and the quote, so that Markdown does not join them:
    // "Intro" becomes "Intro", an empty line, then the quote. An empty note starts with the quote
    // itself.
    note["body_md"] = text + (text.empty() ? "" : "\n") + block;
    note["version"] = notesVersion(note) + 1;
    note["updated_at"] = now();
    return FixtureReply::json(200, shown(note, asker).dump());
  }
  // The "file_id" given here is what the loop above looks for when the next quote arrives.
  return create(
      paper->value("project_id", std::string()),
      json{{"title", paper->value("title", std::string())}, {"body_md", block}, {"file_id", paperId}}, asker);
}

// Goes from oldest to newest, the reverse of list(), and gathers both the joined text and the
// separate files in one pass before the format is looked at.
FixtureReply FixtureNotes::exported(const std::string& projectId, const RecordedRequest& request,
                                    const Asker& asker) const {
  const auto asked = request.paramValues("format");
  const std::string format = asked.empty() ? std::string("markdown") : asked.front();
  std::string all;
  std::vector<std::pair<std::string, std::string>> files;
  std::set<std::string> names;
  for (const std::string& id : _order) {
    const json& note = _notes.at(id);
    if (note.value("project_id", std::string()) != projectId || !visible(note, asker)) continue;
    const std::string title = note.value("title", json()).is_string() ? note["title"].get<std::string>()
                                                                      : std::string("Untitled note");
    const std::string text = note.value("body_md", std::string());
    // Ends each body with a line break and adds an empty line, so the next heading stands apart:
    // the title "T" with the text "body" gives "# T", an empty line, "body" and an empty line.
    all += "# " + title + "\n\n" + text + (text.empty() || text.back() == '\n' ? "" : "\n") + "\n";
    // One file a note, named after it, each name once.
    std::string name;
    // Slashes and colons cannot stand in file names everywhere, so "A/B: C" becomes "A-B- C".
    for (const char c : title) name += (c == '/' || c == '\\' || c == ':') ? '-' : c;
    if (name.empty()) name = "Untitled note";
    std::string unique = name;
    // Tries numbers until the name is new: three notes called "Plan" become "Plan.md", "Plan 2.md"
    // and "Plan 3.md". The check has to run on the replaced name, as "A/B" and "A-B" end up the
    // same.
    for (int n = 2; !names.insert(unique).second; ++n) unique = name + " " + std::to_string(n);
    files.emplace_back(unique + ".md", text);
  }
  if (format == "markdown") return FixtureReply::bytes(200, all, "text/markdown; charset=utf-8");
  if (format == "docx")
    return FixtureReply::bytes(200, docxOf(all),
                               "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  if (format == "obsidian") return FixtureReply::bytes(200, FixtureWritings::zipOf(files), "application/zip");
  return notesRefusal(422, "validation_error", "Export as markdown, docx or obsidian.");
}

// Nothing happens to the note yet: change() applies the fields. A second call for the same id
// before then replaces the first.
void FixtureNotes::editElsewhere(const std::string& id, json fields) {
  std::lock_guard lock(_mutex);
  _elsewhere[id] = std::move(fields);
}

// Serves both PATCH and pin, which differ only in the fields they set. Say the note is at version
// 3 with an edit waiting: the edit makes it 4, a request based on 3 gets 409 with
// "current_version" 4, and a retry based on 4 succeeds and makes it 5.
FixtureReply FixtureNotes::change(const std::string& id, const json& body, bool pin, const Asker& asker) {
  json& note = _notes.at(id);
  if (const auto other = _elsewhere.find(id); other != _elsewhere.end()) {
    // The other device's save lands first.
    for (const auto& [key, value] : other->second.items()) note[key] = value;
    note["version"] = notesVersion(note) + 1;
    if (!other->second.contains("updated_at")) note["updated_at"] = now();
    _elsewhere.erase(other);
  }
  const json& base = body.value("base_version", json());
  // A missing or non-integer base version is refused like a stale one, so no write goes through
  // without naming the version it builds on.
  if (!base.is_number_integer() || base.get<std::int64_t>() != notesVersion(note))
    return notesRefusal(409, "conflict", "The note changed since that version.",
                        json{{"current_version", notesVersion(note)}});
  if (pin) {
    note["is_pinned"] = body.value("pinned", false);
  } else {
    // Only these fields can be changed, which keeps the id, project, owner and version out of a
    // request's reach.
    for (const char* key : {"title", "body_md", "tags", "folder_id", "file_id", "visibility", "is_pinned"}) {
      // Goes by whether the key is there, not by its value, so a null is stored and can clear a
      // folder or file.
      if (body.contains(key)) note[key] = body[key];
    }
    // The new list replaces all links, so an empty one removes them. Paper 44 is stored with the
    // id as text, "44".
    if (body.contains("paper_links")) {
      json links = json::array();
      for (const json& paper : body["paper_links"]) {
        links.push_back(
            json{{"kind", "paper"}, {"id", std::to_string(paper.get<std::int64_t>())}, {"origin", "manual"}});
      }
      note["links"] = std::move(links);
    }
  }
  // Goes up by one for the whole request, however many fields it set.
  note["version"] = notesVersion(note) + 1;
  note["updated_at"] = now();
  return FixtureReply::json(200, shown(note, asker).dump());
}

FixtureReply FixtureNotes::remove(const std::string& id, const RecordedRequest& request) {
  const std::vector<std::string> base = request.paramValues("base_version");
  const json& note = _notes.at(id);
  // Compared as text because the query holds text, so "04" does not match version 4.
  if (base.empty() || base.front() != std::to_string(notesVersion(note)))
    return notesRefusal(409, "conflict", "The note changed since that version.",
                        json{{"current_version", notesVersion(note)}});
  _notes.erase(id);
  // The id must leave _order as well, since save() and exported() call _notes.at() for every id in
  // it and would throw on one that is gone.
  _order.erase(std::remove(_order.begin(), _order.end(), id), _order.end());
  return FixtureReply::json(204, "");
}

// Takes no asker, as templates belong to a project and not to an account.
FixtureReply FixtureNotes::templates(const std::string& projectId) const {
  json out = json::array();
  for (const std::string& id : _templateOrder) {
    const json& kept = _templates.at(id);
    if (kept.value("project_id", std::string()) == projectId) out.push_back(kept);
  }
  return FixtureReply::json(200, out.dump());
}

// A name of only spaces and tabs is refused. "built_in" is always false here whatever the body
// says, so the template can be changed later and startProject() does not copy it.
FixtureReply FixtureNotes::createTemplate(const std::string& projectId, const json& body) {
  const std::string name = body.value("name", json()).is_string() ? body["name"].get<std::string>() : "";
  if (name.find_first_not_of(" \t") == std::string::npos)
    return notesRefusal(422, "validation_error", "A template needs a name.");
  const std::string id = "template-" + std::to_string(_nextId++);
  json made{{"id", id},
            {"project_id", projectId},
            {"name", name},
            {"description", body.value("description", json())},
            {"body_md", body.value("body_md", std::string())},
            {"built_in", false}};
  _templateOrder.push_back(id);
  _templates[id] = made;
  return FixtureReply::json(201, made.dump());
}

FixtureReply FixtureNotes::changeTemplate(const std::string& id, const json& body, bool remove) {
  const auto it = _templates.find(id);
  if (it == _templates.end()) return notesRefusal(404, "not_found", "That template does not exist.");
  // Checked before the two cases part, so it covers both changing and deleting.
  if (it->second.value("built_in", false))
    return notesRefusal(403, "forbidden", "Built-in templates cannot be changed.");
  if (remove) {
    _templates.erase(it);
    _templateOrder.erase(std::remove(_templateOrder.begin(), _templateOrder.end(), id), _templateOrder.end());
    return FixtureReply::json(204, "");
  }
  for (const char* key : {"name", "description", "body_md"})
    if (body.contains(key)) it->second[key] = body[key];
  return FixtureReply::json(200, it->second.dump());
}

FixtureReply FixtureNotes::instantiate(const std::string& projectId, const std::string& templateId,
                                       const json& body, const Asker& asker) {
  const auto it = _templates.find(templateId);
  // A template of another project is answered as missing, even though ids are unique across
  // projects.
  if (it == _templates.end() || it->second.value("project_id", std::string()) != projectId)
    return notesRefusal(404, "not_found", "That template does not exist.");
  const json& fileId = body.value("file_id", json());
  // Papers given to addPaper() come first. If the paper source does not have it either, the object
  // stays empty, the paper's placeholders are filled with nothing and the note is still made.
  json paper = fileId.is_number_integer() && _papers.count(fileId.get<std::int64_t>())
                   ? _papers.at(fileId.get<std::int64_t>())
                   : json::object();
  // A paper added since the start is read where the library keeps it.
  if (paper.empty() && fileId.is_number_integer() && _paperSource)
    if (const auto held = _paperSource(fileId.get<std::int64_t>())) paper = *held;
  const std::string title = paper.value("title", std::string());
  std::string authors;
  for (const json& author : paper.value("authors", json::array())) {
    if (!authors.empty()) authors += ", ";
    authors += author.value("full_name", std::string());
  }
  const json& year = paper.value("year", json());
  // The service fills the paper's facts in; this store keeps no summaries.
  std::string text = it->second.value("body_md", std::string());
  std::string filled;
  // Copies plain text and swaps each placeholder in one pass. For "T: {{title}}!" and the title
  // "Maps", open is 3 and close is 10, so "T: " is copied, the five characters from 5 are the
  // name, "Maps" is added and at moves to 12; the "!" then follows as the rest. Filled-in text is
  // not scanned again, so braces inside a title stay as they are.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t open = text.find("{{", at);
    const std::size_t close = open == std::string::npos ? open : text.find("}}", open + 2);
    // Without another complete pair of braces the rest is copied unchanged, including an opening
    // pair that is never closed.
    if (close == std::string::npos) {
      filled += text.substr(at);
      break;
    }
    filled += text.substr(at, open - at);
    // The name must match exactly: "{{ title }}" with spaces is unknown and stays in the text with
    // its braces, like any other unknown name.
    const std::string name = text.substr(open + 2, close - open - 2);
    if (name == "title")
      filled += title;
    else if (name == "authors")
      filled += authors;
    else if (name == "year")
      filled += year.is_number_integer() ? std::to_string(year.get<std::int64_t>()) : "";
    else if (name.rfind("summary.", 0) == 0)
      filled += "_No summary is available for this section yet._";
    else
      filled += text.substr(open, close + 2 - open);
    at = close + 2;
  }
  const std::string name = it->second.value("name", std::string());
  // The title falls back to the template's name when the paper has none. create() stores the file
  // id as given, so later quotes from that paper can land in this note.
  return create(
      projectId,
      json{{"title", title.empty() ? name : title + " — " + name}, {"body_md", filled}, {"file_id", fileId}},
      asker);
}

}  // namespace quorvel::test
