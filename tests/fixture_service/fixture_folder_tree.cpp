/*
 * Keeps a library's folders in memory and answers requests to list, create, rename, move and
 * delete them. Folders sit in a flat map by id, each with a link to its parent, and the nested
 * JSON is rebuilt from those links for each reply. Public calls that touch the folders take the
 * mutex, and the private helpers expect it to be held. A change names the version it was based on
 * and is refused if the folder has moved on since. Successful writes are saved to the kept file
 * once one is set.
 */
#include "fixture_folder_tree.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "fixture_kept_file.h"

namespace quorvel::test {

namespace {

using nlohmann::json;

// Builds the error body {"error": {"code", "message"}}. A "details" object with the reason is
// added only when a reason is given.
FixtureReply refusal(int status, const std::string& code, const std::string& message,
                     const std::string& reason = {}) {
  json error{{"code", code}, {"message", message}};
  if (!reason.empty()) error["details"] = json{{"reason", reason}};
  return FixtureReply::json(status, json{{"error", error}}.dump());
}

FixtureReply notFound() { return refusal(404, "not_found", "That folder is not in this library."); }

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of nothing but whitespace must leave here, because substr() throws for a start of npos.
  // Otherwise "  a b " keeps positions 2 to 4, a length of 4 - 2 + 1 = 3.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The form in which folder names are compared, so "Maths " and "maths" are the same name. It
// lowers byte by byte; the unsigned char matters because tolower() is undefined for negative
// values.
std::string folded(const std::string& text) {
  std::string out = trimmed(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A folder id in a path segment: decimal digits only.
std::optional<std::int64_t> idOf(const std::string& segment) {
  // Up to 18 digits fit in a signed 64-bit integer, so stoll() below cannot overflow. A longer id
  // is treated as no id.
  if (segment.empty() || segment.size() > 18 ||
      !std::all_of(segment.begin(), segment.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return std::stoll(segment);
}

// Gives nothing for null, text and numbers such as 3.0. Callers can therefore pass value(key,
// json()) and handle a missing and a wrongly typed field alike.
std::optional<std::int64_t> integerOf(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Writes each listed folder's paper count, and its subfolders', into a tree
// as GET ".../folders/tree" lists it; a folder the totals miss holds none.
void fillPaperCounts(json& nodes, const std::map<std::int64_t, std::int64_t>& totals) {
  if (!nodes.is_array()) return;
  for (json& node : nodes) {
    if (const std::optional<std::int64_t> id = integerOf(node.value("id", json()))) {
      const auto found = totals.find(*id);
      node["paper_count"] = found == totals.end() ? 0 : found->second;
    }
    if (node.contains("children")) fillPaperCounts(node["children"], totals);
  }
}

}  // namespace

// nextId is only a lower bound: add() raises it past each id it meets. A tree that is not an array
// gives an empty library.
FixtureFolderTree::FixtureFolderTree(const json& tree, json counts, std::int64_t nextId)
    : _counts(std::move(counts)), _nextId(nextId) {
  if (tree.is_array()) {
    for (const auto& folder : tree) add(folder, std::nullopt);
  }
}

// Flattens a nested folder into the map, parent before children. An entry without an integer id is
// dropped together with everything below it.
void FixtureFolderTree::add(const json& folder, std::optional<std::int64_t> parent) {
  if (!folder.is_object() || !integerOf(folder.value("id", json()))) return;
  Folder entry;
  entry.id = folder["id"].get<std::int64_t>();
  entry.parent = parent;
  entry.name = folder.value("name", std::string());
  entry.version = integerOf(folder.value("version", json())).value_or(1);
  // The counts are keyed by the id as text. Only "direct" is taken over; totals are worked out
  // from the tree when asked for.
  if (_counts.is_object() && _counts.contains("folders")) {
    const json& counted = _counts["folders"].value(std::to_string(entry.id), json());
    if (counted.is_object()) entry.direct = integerOf(counted.value("direct", json())).value_or(0);
  }
  // Unknown fields are kept so that replies can carry them. The erased ones live in members of
  // their own; a parent_id left behind would still show after a move to the top level.
  entry.extra = folder;
  for (const char* key : {"id", "name", "version", "parent_id", "children"}) entry.extra.erase(key);
  _folders[entry.id] = entry;
  _nextId = std::max(_nextId, entry.id + 1);
  // The parent comes from the nesting, whatever a child's own "parent_id" says.
  for (const auto& child : folder.value("children", json::array())) add(child, entry.id);
}

void FixtureFolderTree::setPaperTotals(std::function<std::map<std::int64_t, std::int64_t>()> totals) {
  std::lock_guard lock(_mutex);
  _paperTotals = std::move(totals);
}

// The saved state is read into local variables and takes effect only at the end, so a missing
// field or a lost parent, which throw, leave the present tree as it was.
void FixtureFolderTree::keepIn(std::string file) {
  std::lock_guard lock(_mutex);
  restoreKeptFile(file, [this](const json& saved) {
    std::map<std::int64_t, Folder> folders;
    // Takes the larger of the present and the saved counter, then goes past each restored id, so a
    // new folder cannot overwrite an old one.
    std::int64_t nextId = std::max(_nextId, saved.at("next_id").get<std::int64_t>());
    for (const json& was : saved.at("folders")) {
      Folder folder;
      folder.id = was.at("id").get<std::int64_t>();
      if (!was.at("parent").is_null()) folder.parent = was.at("parent").get<std::int64_t>();
      folder.name = was.at("name").get<std::string>();
      folder.version = was.at("version").get<std::int64_t>();
      folder.direct = was.at("direct").get<std::int64_t>();
      folder.extra = was.at("extra");
      nextId = std::max(nextId, folder.id + 1);
      folders[folder.id] = std::move(folder);
    }
    // A folder whose parent is not kept would hang under nothing.
    for (const auto& [id, folder] : folders)
      if (folder.parent && !folders.count(*folder.parent))
        throw std::invalid_argument("folder " + std::to_string(id) + " has no parent");
    _folders = std::move(folders);
    _nextId = nextId;
  });
  _keptFile = std::move(file);
}

// Does nothing until keepIn() has set a file. Field names and the null parent of a top-level
// folder must match what keepIn() reads back.
void FixtureFolderTree::save() const {
  if (_keptFile.empty()) return;
  json folders = json::array();
  for (const auto& [id, folder] : _folders)
    folders.push_back({{"id", id},
                       {"parent", folder.parent ? json(*folder.parent) : json()},
                       {"name", folder.name},
                       {"version", folder.version},
                       {"direct", folder.direct},
                       {"extra", folder.extra}});
  writeKeptFile(_keptFile, {{"next_id", _nextId}, {"folders", std::move(folders)}});
}

json FixtureFolderTree::node(const Folder& folder) const {
  // The extra fields go in first so that the live id, name and version replace them on a clash. A
  // top-level folder gets no parent_id at all.
  json out = folder.extra;
  out["id"] = folder.id;
  out["name"] = folder.name;
  if (folder.parent) out["parent_id"] = *folder.parent;
  out["version"] = folder.version;
  json children = json::array();
  // Scans the whole map at every level, in id order, so children are listed by id. A top-level
  // folder has an empty parent, which equals no id.
  for (const auto& [id, child] : _folders) {
    if (child.parent == folder.id) children.push_back(node(child));
  }
  out["children"] = std::move(children);
  return out;
}

json FixtureFolderTree::tree() const {
  json top = json::array();
  for (const auto& [id, folder] : _folders) {
    if (!folder.parent) top.push_back(node(folder));
  }
  return top;
}

std::map<std::int64_t, std::int64_t> FixtureFolderTree::parents() const {
  std::lock_guard lock(_mutex);
  std::map<std::int64_t, std::int64_t> out;
  for (const auto& [id, folder] : _folders)
    if (folder.parent) out.emplace(id, *folder.parent);
  return out;
}

// Unlike parents(), this also lists the top-level folders, with an empty parent.
std::map<std::int64_t, std::optional<std::int64_t>> FixtureFolderTree::layout() const {
  std::lock_guard lock(_mutex);
  std::map<std::int64_t, std::optional<std::int64_t>> out;
  for (const auto& [id, folder] : _folders) out.emplace(id, folder.parent);
  return out;
}

// Walks the path from the top and creates the folders it lacks: with "Maths" present,
// "maths/Algebra" reuses it and adds only "Algebra". Gives nothing for a path with no names in it.
std::optional<std::int64_t> FixtureFolderTree::folderAt(const std::string& path) {
  std::lock_guard lock(_mutex);
  std::optional<std::int64_t> parent;
  std::optional<std::int64_t> at;
  bool madeAny = false;
  for (std::size_t start = 0; start <= path.size();) {
    // The last part has no slash after it, so its end is capped at the path's length. For "A/B"
    // start goes 0, 2, 4, and 4 is beyond the length of 3, which ends the loop.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string name = trimmed(path.substr(start, end - start));
    start = end + 1;
    if (name.empty()) continue;
    // Compares names as nameTaken() does, so this cannot create a sibling that create() would
    // refuse as a duplicate.
    const auto found = std::find_if(_folders.begin(), _folders.end(), [&](const auto& entry) {
      return entry.second.parent == parent && folded(entry.second.name) == folded(name);
    });
    if (found != _folders.end()) {
      at = found->first;
    } else {
      at = made(parent, name).id;
      madeAny = true;
    }
    parent = at;
  }
  // Saved once for the whole path, and not at all if every folder was there.
  if (madeAny) save();
  return at;
}

// The folder's own papers plus those of all folders below: 2 direct with children of 3 and 1 gives
// 6. The id must exist, as at() throws otherwise.
std::int64_t FixtureFolderTree::total(std::int64_t id) const {
  std::int64_t sum = _folders.at(id).direct;
  for (const auto& [childId, child] : _folders) {
    if (child.parent == id) sum += total(childId);
  }
  return sum;
}

// Keeps the other scripted counts and rebuilds "folders" from the present tree, so deleted folders
// vanish and moved ones count under their new parent.
json FixtureFolderTree::counts() const {
  json out = _counts;
  json folders = json::object();
  for (const auto& [id, folder] : _folders)
    folders[std::to_string(id)] = json{{"direct", folder.direct}, {"total", total(id)}};
  out["folders"] = std::move(folders);
  return out;
}

// Climbs from the folder through its parents; a folder counts as within itself. The climb ends
// only if the parent links form no loop, which is why move() asks here before it relinks.
bool FixtureFolderTree::within(std::int64_t id, std::int64_t ancestor) const {
  for (std::optional<std::int64_t> at = id; at;) {
    if (*at == ancestor) return true;
    const auto found = _folders.find(*at);
    at = found == _folders.end() ? std::nullopt : found->second.parent;
  }
  return false;
}

// Looks among the siblings only. "except" leaves out the folder being changed, so "maths" can
// become "Maths"; an empty one leaves out none.
bool FixtureFolderTree::nameTaken(std::optional<std::int64_t> parent, const std::string& name,
                                  std::optional<std::int64_t> except) const {
  const std::string wanted = folded(name);
  return std::any_of(_folders.begin(), _folders.end(), [&](const auto& entry) {
    const Folder& folder = entry.second;
    return folder.parent == parent && folder.id != except && folded(folder.name) == wanted;
  });
}

std::vector<std::pair<std::string, std::string>> FixtureFolderTree::routes(const std::string& base) const {
  std::vector<std::pair<std::string, std::string>> out{{"GET", base + "/folders/tree"},
                                                       {"POST", base + "/folders"},
                                                       {"PATCH", base + "/folders/*"},
                                                       {"DELETE", base + "/folders/*"}};
  if (!_counts.is_null()) out.emplace_back("GET", base + "/library/counts");
  return out;
}

// The tree listing manages the lock by itself; everything after it runs with the lock held to the
// end.
FixtureReply FixtureFolderTree::answer(const std::string& base, const RecordedRequest& request) {
  if (request.path.compare(0, base.size(), base) != 0) return notFound();
  const std::string rest = request.path.substr(base.size());
  if (request.method == "GET" && rest == "/folders/tree") {
    json listed;
    std::function<std::map<std::int64_t, std::int64_t>()> totals;
    {
      std::lock_guard lock(_mutex);
      listed = tree();
      totals = _paperTotals;
    }
    // Called after the lock is released, because a callback that asks this object for parents() or
    // layout() would otherwise deadlock. Without a callback the listing keeps the paper counts
    // stored with the folders.
    if (totals) fillPaperCounts(listed, totals());
    return FixtureReply::json(200, listed.dump());
  }
  std::lock_guard lock(_mutex);
  if (request.method == "GET" && rest == "/library/counts" && !_counts.is_null())
    return FixtureReply::json(200, counts().dump());
  FixtureReply reply = write(rest, request);
  // Refusals are 400 and above and change nothing, so only successful writes reach the file.
  if (reply.status < 300) save();
  return reply;
}

FixtureReply FixtureFolderTree::write(const std::string& rest, const RecordedRequest& request) {
  json body;
  if (request.method == "POST" || request.method == "PATCH") {
    // Malformed JSON becomes a discarded value instead of an exception and fails the object check.
    // This comes before the path is looked at, so a bad body gets 400 even for an unknown folder.
    body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) return refusal(400, "bad_request", "The request body is not a JSON object.");
  }
  if (request.method == "POST" && rest == "/folders") return create(body);

  const std::string prefix = "/folders/";
  if (rest.compare(0, prefix.size(), prefix) != 0) return notFound();
  // Separates the id from what follows: "12/move" gives id 12 and action "/move", while "12"
  // leaves the action empty.
  const std::string tail = rest.substr(prefix.size());
  const auto slash = tail.find('/');
  const std::optional<std::int64_t> id = idOf(tail.substr(0, slash));
  if (!id) return notFound();
  const std::string action = slash == std::string::npos ? std::string() : tail.substr(slash);
  if (request.method == "PATCH" && action.empty()) return rename(*id, body);
  if (request.method == "PATCH" && action == "/move") return move(*id, body);
  if (request.method == "DELETE" && action.empty()) {
    // A DELETE carries its version in the query. A missing one becomes empty text, which matches
    // no version, so remove() refuses it with 409.
    const auto version = request.params.find("base_version");
    return remove(*id, version == request.params.end() ? std::string() : version->second);
  }
  return notFound();
}

// Adds the folder without any checks; callers must have settled the name and the parent first. The
// counter only goes up, so the id of a deleted folder is not handed out again.
FixtureFolderTree::Folder& FixtureFolderTree::made(std::optional<std::int64_t> parent,
                                                   const std::string& name) {
  Folder folder;
  folder.id = _nextId++;
  folder.parent = parent;
  folder.name = name;
  folder.extra = json::object();
  if (!_folders.empty()) {
    // The scripted folders' fixed fields (the project's id) hold for new ones too.
    const json& first = _folders.begin()->second.extra;
    if (first.contains("project_id")) folder.extra["project_id"] = first["project_id"];
  }
  folder.extra["paper_count"] = 0;
  // The reference points into the map, and std::map entries stay in place when others are added,
  // so callers can use it until that folder is erased.
  return _folders[folder.id] = folder;
}

FixtureReply FixtureFolderTree::create(const json& body) {
  const std::string name = trimmed(body.value("name", std::string()));
  if (name.empty()) return refusal(422, "validation_error", "A folder needs a name.");
  std::optional<std::int64_t> parent;
  // A missing or null parent_id means the top level. One that is not an integer gets the same 404
  // as an unknown folder.
  if (body.contains("parent_id") && !body["parent_id"].is_null()) {
    parent = integerOf(body["parent_id"]);
    if (!parent || !_folders.count(*parent)) return notFound();
  }
  if (nameTaken(parent, name, std::nullopt))
    return refusal(409, "conflict", "A folder of that name is here already.", "folder_name_taken");
  const Folder& folder = made(parent, name);
  return FixtureReply::json(201, node(folder).dump());
}

FixtureReply FixtureFolderTree::rename(std::int64_t id, const json& body) {
  const auto found = _folders.find(id);
  if (found == _folders.end()) return notFound();
  Folder& folder = found->second;
  // A missing base_version is an empty optional, which differs from every version, so it is
  // refused like an outdated one.
  if (integerOf(body.value("base_version", json())) != folder.version)
    return refusal(409, "version_conflict", "This folder changed since it was loaded.");
  const std::string name = trimmed(body.value("name", std::string()));
  if (name.empty()) return refusal(422, "validation_error", "A folder needs a name.");
  if (nameTaken(folder.parent, name, id))
    return refusal(409, "conflict", "A folder of that name is here already.", "folder_name_taken");
  folder.name = name;
  // Makes older copies out of date: after a rename based on version 3 the folder is at 4, and a
  // second change based on 3 gets 409.
  ++folder.version;
  return FixtureReply::json(200, node(folder).dump());
}

FixtureReply FixtureFolderTree::move(std::int64_t id, const json& body) {
  const auto found = _folders.find(id);
  if (found == _folders.end()) return notFound();
  Folder& folder = found->second;
  if (integerOf(body.value("base_version", json())) != folder.version)
    return refusal(409, "version_conflict", "This folder changed since it was loaded.");
  std::optional<std::int64_t> parent;
  // A request without parent_id reads as null and moves the folder to the top level.
  const json wanted = body.value("parent_id", json());
  if (!wanted.is_null()) {
    parent = integerOf(wanted);
    if (!parent || !_folders.count(*parent)) return notFound();
    // Covers the folder itself as well as those below it. Such a link would close a loop: the
    // branch would drop out of tree(), and within() could climb it without end.
    if (within(*parent, id)) return refusal(422, "validation_error", "A folder cannot go inside itself.");
  }
  // The name is checked at the destination. Leaving out the folder itself lets a move to its
  // present parent succeed.
  if (nameTaken(parent, folder.name, id))
    return refusal(409, "conflict", "A folder of that name is there already.", "folder_name_taken");
  folder.parent = parent;
  ++folder.version;
  return FixtureReply::json(200, node(folder).dump());
}

// Deletes the folder with everything below it. The version is compared as text, so "03" does not
// match version 3.
FixtureReply FixtureFolderTree::remove(std::int64_t id, const std::string& baseVersion) {
  const auto found = _folders.find(id);
  if (found == _folders.end()) return notFound();
  if (baseVersion != std::to_string(found->second.version))
    return refusal(409, "version_conflict", "This folder changed since it was loaded.");
  // Found before any goes: within() walks up through the parents.
  std::vector<std::int64_t> gone;
  // If folder 5 holds 6 and 6 holds 7, erasing 6 along the way would break the climb from 7 and
  // leave it behind without a parent.
  for (const auto& [each, folder] : _folders) {
    if (within(each, id)) gone.push_back(each);
  }
  for (const std::int64_t each : gone) _folders.erase(each);
  return FixtureReply::text(204, "");
}

}  // namespace quorvel::test
