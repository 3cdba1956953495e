// The paper store's writes over many papers at once: the bulk actions,
// merging two papers, the waiting papers sent to processing, the project's
// tags and its smart folders. Each changes the same kept records the list,
// the counts and a paper's pages read, so every page agrees afterwards.

#include <algorithm>
#include <cctype>
#include <set>

#include "fixture_citation_export.h"
#include "fixture_paper_list.h"
#include "fixture_papers.h"

namespace quorvel::test {

namespace {

using nlohmann::json;

// Builds the error shape shared by the refusals below: an "error" object with a code for programs
// and a message for people.
FixtureReply refused(int status, const std::string& code, const std::string& message) {
  return FixtureReply::json(status, json{{"error", {{"code", code}, {"message", message}}}}.dump());
}

// Reads an id from path or query text. Signs, spaces and letters fail the digit test, and empty
// text is turned away first because it would pass that test and then make stoll throw. At most 18
// digits are taken, since 999999999999999999 still fits in 64 bits while some 19-digit numbers do
// not.
std::optional<std::int64_t> idIn(const std::string& text) {
  if (text.empty() || text.size() > 18 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return std::stoll(text);
}

// Gives 0 for anything without an id, so callers compare ids without checking the shape first. New
// tag ids are counted from 1, which keeps 0 free to mean none.
std::int64_t idOf(const json& value) {
  return value.is_object() ? value.value("id", std::int64_t{0}) : std::int64_t{0};
}

// A key holding null counts as unset, the same as an absent one. The contains test has to come
// first, because reading a missing key from a const json object is not allowed.
bool isSet(const json& paper, const char* key) { return paper.contains(key) && !paper[key].is_null(); }

// A stale base version is refused as the service refuses it: the change was
// made from an older copy of the tag.
std::optional<FixtureReply> staleVersion(const json& tag, const std::optional<std::int64_t>& base) {
  // Without a base version the change goes through unchecked, and a tag that has no version counts
  // as version 1. With a tag at version 3, base 3 passes while base 2 gets the 409.
  if (!base || *base == tag.value("version", std::int64_t{1})) return std::nullopt;
  // The refusal carries the tag as it stands now, so the client can show or retry from the current
  // copy without another request.
  return FixtureReply::json(409,
                            json{{"error",
                                  {{"code", "version_conflict"},
                                   {"message", "This tag was changed elsewhere. Reload it and try again."},
                                   {"details", {{"current", tag}}}}}}
                                .dump());
}

// The body's version wins over the one in the query, which serves requests sent without a body,
// such as a DELETE. A body that failed to parse is not an object and so falls through to the query
// as well.
std::optional<std::int64_t> baseVersionOf(const json& body, const RecordedRequest& request) {
  if (body.is_object() && body.value("base_version", json()).is_number_integer())
    return body["base_version"].get<std::int64_t>();
  const auto query = request.paramValues("base_version");
  return query.empty() ? std::nullopt : idIn(query.front());
}

// The steps a paper waits in before it can be read whole.
bool waitsForProcessing(const json& paper) {
  // A missing status becomes the empty string, which matches none of the three states, so such a
  // paper is not waiting. A failed paper is, which lets processing be tried again on it.
  const std::string parsing = paper.value("parsing_status", std::string());
  return paper.value("has_file", false) && (parsing == "none" || parsing == "waiting" || parsing == "failed");
}

}  // namespace

// Appends to what the project already holds, so a second call with the same list would list its
// folders twice.
void FixturePapers::keepSmartFolders(const std::string& projectId, const json& listed) {
  std::lock_guard lock(_mutex);
  // Makes the project's entry even when the list turns out empty. That entry is what opens the
  // smart folder routes for the project in libraryRoutes and libraryWrite.
  auto& kept = _smartFolders[projectId];
  for (const json& folder : listed.is_array() ? listed : json::array()) {
    if (!folder.is_object()) continue;
    kept.push_back(folder);
    // One counter serves all projects and stays above the highest id seen: after folders 4 and 9
    // the next one made is 10.
    _nextSmartFolder = std::max(_nextSmartFolder, idOf(folder) + 1);
  }
}

// Lists what libraryWrite answers, so a path added there needs its line here too. Paper actions
// exist per project in _counts, smart folders per project in _smartFolders, and tag paths name no
// project at all.
std::vector<std::pair<std::string, std::string>> FixturePapers::libraryRoutes() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [projectId, counts] : _counts) {
    const std::string base = _apiBase + "/projects/" + projectId + "/papers/";
    for (const char* tail : {"bulk", "merge", "process-waiting"}) out.emplace_back("POST", base + tail);
    out.emplace_back("POST", _apiBase + "/projects/" + projectId + "/citations/export");
  }
  for (const auto& [projectId, folders] : _smartFolders) {
    const std::string base = _apiBase + "/projects/" + projectId + "/smart-folders";
    out.emplace_back("GET", base);
    out.emplace_back("POST", base);
    out.emplace_back("PATCH", base + "/{}");
    out.emplace_back("DELETE", base + "/{}");
  }
  const std::string tags = _apiBase + "/tags/{}";
  out.emplace_back("PATCH", tags);
  out.emplace_back("PATCH", tags + "/color");
  out.emplace_back("POST", tags + "/merge");
  out.emplace_back("DELETE", tags);
  return out;
}

// Sorts a request by its path and hands it to the method that does the work. Returning nullopt
// means the path or method is not one handled here, which differs from a refusal: that is a
// finished answer.
std::optional<FixtureReply> FixturePapers::libraryWrite(const RecordedRequest& request) {
  const std::string tags = _apiBase + "/tags/";
  if (request.path.starts_with(tags)) {
    const std::string rest = request.path.substr(tags.size());
    const std::size_t slash = rest.find('/');
    // Without a slash, substr takes the whole rest. "/tags/12/color" gives id 12 and "/color" for
    // tagWrite, while "/tags/12" gives id 12 and an empty rest.
    const auto id = idIn(rest.substr(0, slash));
    if (!id) return refused(404, "not_found", "There is no such tag.");
    return tagWrite(*id, slash == std::string::npos ? std::string() : rest.substr(slash), request);
  }
  const std::string projects = _apiBase + "/projects/";
  if (!request.path.starts_with(projects)) return std::nullopt;
  const std::string rest = request.path.substr(projects.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string projectId = rest.substr(0, slash);
  const std::string tail = rest.substr(slash);
  // Tested before the POST check below because smart folders also take GET, PATCH and DELETE. The
  // 14 is the length of "/smart-folders", so what is passed on is empty for the list itself or
  // "/7" for folder 7.
  if (tail.starts_with("/smart-folders") && _smartFolders.count(projectId))
    return smartFolders(projectId, tail.substr(14), request);
  if (request.method != "POST" || !_counts.count(projectId)) return std::nullopt;
  // Parsing without exceptions turns bad JSON into a discarded value that is not an object, and
  // the handlers that read the body refuse that with a 422.
  const json body = json::parse(request.body, nullptr, false);
  if (tail == "/papers/bulk") return bulk(projectId, body);
  if (tail == "/papers/merge") return merge(projectId, body);
  if (tail == "/papers/process-waiting") return processWaiting(projectId);
  if (tail == "/citations/export") return exportCitations(projectId, body);
  return std::nullopt;
}

// Refuses the whole request only for a bad shape, an unknown action or a nameless tag, before any
// paper is touched. After that each paper stands alone: with papers 5 and 6 present and 9 unknown,
// the answer is done 2 and one entry in failed.
FixtureReply FixturePapers::bulk(const std::string& projectId, const json& body) {
  if (!body.is_object() || !body.value("paper_ids", json()).is_array() || !body.contains("action"))
    return refused(422, "validation_error", "A bulk change needs its papers and an action.");
  const std::string action = body.value("action", std::string());
  static const std::set<std::string> known = {"move",    "tag",       "mark_read", "mark_unread",
                                              "archive", "unarchive", "delete",    "restore"};
  if (!known.count(action)) return refused(422, "validation_error", "Unknown bulk action: " + action);
  json tag;
  if (action == "tag") {
    // The tag is found by its exact name in the project's list, or made and listed there, so the
    // papers changed in one request share a single id.
    const std::string name = body.value("tag", json::object()).value("name", std::string());
    if (name.empty()) return refused(422, "validation_error", "A tag needs a name.");
    json& listed = projectTags(projectId);
    for (const json& each : listed)
      if (each.value("name", std::string()) == name) tag = each;
    if (tag.is_null()) {
      // The new id is one above the highest listed in any project, not just this one, because tag
      // paths carry no project and findTag must tell tags apart by id alone.
      std::int64_t next = 1;
      for (const auto& [id, counts] : _counts)
        for (const json& each : counts.value("tags", json::array())) next = std::max(next, idOf(each) + 1);
      tag = {{"id", next}, {"name", name}, {"color", "gray"}, {"version", 1}};
      listed.push_back(tag);
    }
    // This is a copy, so the listed tag keeps both fields. The count and version belong to the
    // project's list, and a copy of them on each paper would go out of date.
    tag.erase("count");
    tag.erase("version");
  }
  std::int64_t done = 0;
  json failed = json::array();
  for (const json& idValue : body["paper_ids"]) {
    // A value that is not an integer becomes id 0 and is reported in failed rather than ending the
    // run.
    const std::int64_t id = idValue.is_number_integer() ? idValue.get<std::int64_t>() : 0;
    const auto found = _papers.find(id);
    // A paper of another project is treated as absent. Deleted papers are still found, since
    // delete only marks them; restore depends on that.
    if (found == _papers.end() || found->second.paper.value("project_id", std::string()) != projectId) {
      failed.push_back({{"paper_id", id}, {"reason", "This paper is not in the library."}});
      continue;
    }
    json& paper = found->second.paper;
    if (action == "move") {
      // A move replaces all the folders a paper was in with the one given. Without an integer
      // folder_id the paper ends up in no folder.
      const json folder = body.value("folder_id", json());
      paper["folder_ids"] = folder.is_number_integer() ? json::array({folder}) : json::array();
    } else if (action == "tag") {
      // Compared by id, so tagging a paper twice leaves one copy of the tag.
      const bool has = std::any_of(paper["tags"].begin(), paper["tags"].end(),
                                   [&](const json& each) { return idOf(each) == idOf(tag); });
      if (!has) paper["tags"].push_back(tag);
    } else if (action == "mark_read" || action == "mark_unread") {
      paper["read_state"] = action == "mark_read" ? "read" : "unread";
    } else if (action == "archive") {
      // The mark reuses the paper's own updated_at, or a fixed date, instead of the clock, so the
      // same requests give the same answers in each run. What the code here tests is only whether
      // the mark is set.
      paper["archived_at"] = paper.value("updated_at", std::string("2026-01-01T00:00:00Z"));
    } else if (action == "unarchive") {
      paper.erase("archived_at");
    } else if (action == "delete") {
      paper["deleted_at"] = paper.value("updated_at", std::string("2026-01-01T00:00:00Z"));
    } else if (action == "restore") {
      paper.erase("deleted_at");
    }
    // Raised for each paper found, even when the action left it as it was, for example one already
    // read.
    paper["version"] = paper.value("version", 1) + 1;
    ++done;
  }
  return FixtureReply::json(200, json{{"done", done}, {"failed", failed}}.dump());
}

// The first id is the paper kept and the second is the one that goes, so the order of paper_ids
// matters. All checks come before the first change, and a refused merge leaves both papers
// untouched.
FixtureReply FixturePapers::merge(const std::string& projectId, const json& body) {
  const json ids = body.is_object() ? body.value("paper_ids", json()) : json();
  if (!ids.is_array() || ids.size() != 2 || !ids[0].is_number_integer() || !ids[1].is_number_integer() ||
      ids[0] == ids[1])
    return refused(422, "validation_error", "Two different papers are merged.");
  const auto kept = _papers.find(ids[0].get<std::int64_t>());
  const auto merged = _papers.find(ids[1].get<std::int64_t>());
  for (const auto& found : {kept, merged})
    if (found == _papers.end() || found->second.paper.value("project_id", std::string()) != projectId ||
        isSet(found->second.paper, "deleted_at"))
      return refused(404, "not_found", "This paper is not in the library.");
  // The kept paper takes what only the other had: its folders, tags, file
  // and marks, so nothing filed under either is lost.
  json& into = kept->second.paper;
  const json& from = merged->second.paper;
  for (const char* list : {"folder_ids", "tags"}) {
    for (const json& each : from.value(list, json::array())) {
      // Tags are objects and match by id, whatever their name or colour says; folder ids are plain
      // numbers and match by value.
      const bool has = std::any_of(into[list].begin(), into[list].end(), [&](const json& other) {
        return each.is_object() ? idOf(each) == idOf(other) : each == other;
      });
      if (!has) into[list].push_back(each);
    }
  }
  for (const char* key : {"abstract", "doi", "year", "venue"})
    if (!isSet(into, key) && isSet(from, key)) into[key] = from[key];
  // The kept paper's own file wins. Only when it has none do the other's PDF and its page count
  // come over, together, since the count describes that file.
  if (!into.value("has_file", false) && from.value("has_file", false)) {
    into["has_file"] = true;
    kept->second.pdf = merged->second.pdf;
    kept->second.pdfPath = merged->second.pdfPath;
    if (from.contains("page_count")) into["page_count"] = from["page_count"];
  }
  // The counts add up: 3 highlights on one and 2 on the other give 5.
  for (const char* count : {"highlight_count", "comment_count", "note_count"})
    into[count] = into.value(count, std::int64_t{0}) + from.value(count, std::int64_t{0});
  into["is_starred"] = into.value("is_starred", false) || from.value("is_starred", false);
  into["version"] = into.value("version", 1) + 1;
  // The id is read before the erase, which leaves both merged and from unusable. The kept paper's
  // entry is not affected by it and is still read for the answer.
  const std::int64_t mergedId = merged->first;
  _papers.erase(merged);
  // The id must leave _order along with the paper, since exportCitations looks up each id there
  // with at(), which throws on one that is gone.
  _order.erase(std::remove(_order.begin(), _order.end(), mergedId), _order.end());
  return FixtureReply::json(
      200, json{{"kept_paper_id", kept->first}, {"merged_paper_id", mergedId}, {"paper", into}}.dump());
}

// Moves the project's waiting papers to "processing" and reports how many. That state is not a
// waiting one, so a second call straight after answers 0.
FixtureReply FixturePapers::processWaiting(const std::string& projectId) {
  std::int64_t queued = 0;
  for (auto& [id, kept] : _papers) {
    json& paper = kept.paper;
    if (paper.value("project_id", std::string()) != projectId || isSet(paper, "deleted_at") ||
        !waitsForProcessing(paper))
      continue;
    paper["parsing_status"] = "processing";
    paper["version"] = paper.value("version", 1) + 1;
    ++queued;
  }
  return FixtureReply::json(202, json{{"status", "queued"}, {"queued", queued}}.dump());
}

// Works in two steps: the scope is turned into a set of folder or paper ids, then the project's
// papers are passed through it and handed to citationExport.
FixtureReply FixturePapers::exportCitations(const std::string& projectId, const json& body) {
  if (!body.is_object() || !body.value("scope", json()).is_object())
    return refused(422, "validation_error", "An export needs its scope.");
  const json& scope = body["scope"];
  const std::string kind = scope.value("kind", std::string("project"));
  std::set<std::int64_t> folders;
  std::set<std::int64_t> chosen;
  if (kind == "folder") {
    const std::int64_t folder = scope.value("folder_id", std::int64_t{0});
    folders.insert(folder);
    // With its subfolders: every folder whose chain of parents meets it.
    if (scope.value("include_subfolders", false) && _layout) {
      const FolderLayout layout = _layout(projectId);
      // Walks up from each folder until it meets the wanted one or runs out of parents. With 8
      // inside 5 inside 3 and folder 3 wanted, the walk 8, 5, 3 adds folder 8. A folder missing
      // from the layout ends the walk, and the layout must hold no loop of parents or it would not
      // end.
      for (const auto& [id, parent] : layout)
        for (std::optional<std::int64_t> at = id; at;) {
          if (*at == folder) {
            folders.insert(id);
            break;
          }
          const auto up = layout.find(*at);
          at = up == layout.end() ? std::nullopt : up->second;
        }
    }
  } else if (kind == "papers") {
    for (const json& id : scope.value("paper_ids", json::array()))
      if (id.is_number_integer()) chosen.insert(id.get<std::int64_t>());
  } else if (kind != "project") {
    return refused(422, "validation_error", "Unknown export scope: " + kind);
  }
  std::vector<json> papers;
  // Going by _order rather than by the chosen ids gives the export the library's order, and an id
  // chosen twice appears once.
  for (const std::int64_t id : _order) {
    const json& paper = _papers.at(id).paper;
    if (paper.value("project_id", std::string()) != projectId || isSet(paper, "deleted_at")) continue;
    if (kind == "papers" && !chosen.count(id)) continue;
    // Archived papers are left out only of a whole-project export; naming a paper or its folder
    // still brings it in.
    if (kind == "project" && isSet(paper, "archived_at")) continue;
    if (kind == "folder") {
      // One matching folder is enough, and a paper filed in several of them is still exported
      // once.
      const json filed = paper.value("folder_ids", json::array());
      if (std::none_of(filed.begin(), filed.end(), [&](const json& folder) {
            return folder.is_number_integer() && folders.count(folder.get<std::int64_t>());
          }))
        continue;
    }
    papers.push_back(paper);
  }
  return citationExport(papers, body, projectId);
}

// Returns a reference into _counts, so what callers push or erase changes the kept list itself. A
// missing or wrongly shaped entry is first made into an empty array, which lets them loop over it
// without checks.
json& FixturePapers::projectTags(const std::string& projectId) {
  json& counts = _counts[projectId];
  if (!counts.is_object()) counts = json::object();
  if (!counts.value("tags", json()).is_array()) counts["tags"] = json::array();
  return counts["tags"];
}

// Looks in the projects' lists first, as these hold the version that counts. The result is a copy,
// so it stays valid when the list changes afterwards.
std::optional<FixturePapers::ProjectTag> FixturePapers::findTag(std::int64_t tagId) const {
  for (const auto& [projectId, counts] : _counts)
    for (const json& tag : counts.value("tags", json::array()))
      if (idOf(tag) == tagId) return ProjectTag{tag, projectId};
  // A tag only papers carry (one added before the counts knew it).
  for (const auto& [id, kept] : _papers)
    for (const json& tag : kept.paper.value("tags", json::array()))
      if (idOf(tag) == tagId) {
        json known = tag;
        // A paper's copy carries no version, so it starts at 1, the same default staleVersion
        // uses.
        known["version"] = known.value("version", std::int64_t{1});
        return ProjectTag{known, kept.paper.value("project_id", std::string())};
      }
  return std::nullopt;
}

// Takes the tag off the project's papers, putting `by` in its place when given; a delete passes
// nullopt.
void FixturePapers::replaceTag(const std::string& projectId, std::int64_t tagId,
                               const std::optional<json>& by) {
  for (auto& [id, kept] : _papers) {
    json& paper = kept.paper;
    if (paper.value("project_id", std::string()) != projectId) continue;
    json& tags = paper["tags"];
    const auto carries = [&](std::int64_t wanted) {
      return std::any_of(tags.begin(), tags.end(), [&](const json& tag) { return idOf(tag) == wanted; });
    };
    // Papers without the tag are skipped here and keep their version.
    if (!carries(tagId)) continue;
    // The old tag goes before the new one is looked for. Merging 4 into 7 turns tags 4 and 7 into
    // just 7, and a lone 4 into 7.
    tags.erase(std::remove_if(tags.begin(), tags.end(), [&](const json& tag) { return idOf(tag) == tagId; }),
               tags.end());
    // A merge leaves the paper under the tag it went into, once.
    if (by && !carries(idOf(*by)))
      tags.push_back({{"id", (*by)["id"]}, {"name", (*by)["name"]}, {"color", by->value("color", json())}});
    paper["version"] = paper.value("version", 1) + 1;
  }
}

// Existence and version are checked ahead of the method, so a stale rename, merge or delete is
// refused before anything changes.
FixtureReply FixturePapers::tagWrite(std::int64_t tagId, const std::string& rest,
                                     const RecordedRequest& request) {
  const auto found = findTag(tagId);
  if (!found) return refused(404, "not_found", "There is no such tag.");
  const json body = json::parse(request.body, nullptr, false);
  if (auto stale = staleVersion(found->tag, baseVersionOf(body, request))) return *stale;
  json& listed = projectTags(found->projectId);
  auto entry =
      std::find_if(listed.begin(), listed.end(), [&](const json& tag) { return idOf(tag) == tagId; });
  // A tag known only from papers joins the list first, so the branches below can edit or erase it
  // through entry. The push may move the array's storage, which is why entry is taken again.
  if (entry == listed.end()) {
    listed.push_back(found->tag);
    entry = listed.end() - 1;
  }
  const auto answered = [&](json& tag) {
    json out = tag;
    out.erase("count");
    return FixtureReply::json(200, out.dump());
  };
  if (request.method == "DELETE" && rest.empty()) {
    listed.erase(entry);
    replaceTag(found->projectId, tagId, std::nullopt);
    return FixtureReply::json(204, "");
  }
  if (request.method == "POST" && rest == "/merge") {
    const std::int64_t targetId = body.is_object() ? body.value("target_tag_id", std::int64_t{0}) : 0;
    // findTag hands back a copy of the target, so it outlives the erase below, which shifts the
    // list and makes entry unusable.
    const auto target = findTag(targetId);
    if (!target || target->projectId != found->projectId || targetId == tagId)
      return refused(422, "validation_error", "A tag is merged into another tag of its project.");
    listed.erase(entry);
    replaceTag(found->projectId, tagId, target->tag);
    // The target's version goes up because its set of papers changed. If the target was known only
    // from papers the loop finds nothing, and it is listed now.
    for (json& tag : listed)
      if (idOf(tag) == targetId) {
        tag["version"] = tag.value("version", std::int64_t{1}) + 1;
        return answered(tag);
      }
    return answered(listed.emplace_back(target->tag));
  }
  if (request.method != "PATCH" || (!rest.empty() && rest != "/color"))
    return refused(405, "method_not_allowed", "This tag does not take that change.");
  // The path decides the field: "/tags/12" renames and "/tags/12/color" recolours, and both then
  // share the same steps.
  const char* key = rest.empty() ? "name" : "color";
  const std::string value = body.is_object() ? body.value(key, std::string()) : std::string();
  if (value.empty())
    return refused(422, "validation_error", rest.empty() ? "A tag needs a name." : "A tag needs a colour.");
  if (rest.empty())
    for (const json& other : listed)
      if (idOf(other) != tagId && other.value("name", std::string()) == value)
        return refused(409, "tag_name_taken", "Another tag is called " + value + ".");
  json& tag = *entry;
  tag[key] = value;
  tag["version"] = tag.value("version", std::int64_t{1}) + 1;
  // Papers hold their own copies of a tag's name and colour, so the change is written into each
  // copy or their pages would show the old value.
  for (auto& [id, kept] : _papers) {
    if (kept.paper.value("project_id", std::string()) != found->projectId) continue;
    for (json& each : kept.paper["tags"])
      if (idOf(each) == tagId) each[key] = value;
  }
  return answered(tag);
}

// Works on a copy of the folder and counts afresh for each answer, so paper_count is never stored
// and cannot fall behind the papers. Deleted and archived papers do not count, even if the filter
// fits them.
json FixturePapers::withCount(json folder, const std::string& projectId) const {
  const json filter = folder.value("filter", json::object());
  std::int64_t count = 0;
  for (const auto& [id, kept] : _papers) {
    const json& paper = kept.paper;
    if (paper.value("project_id", std::string()) == projectId && !isSet(paper, "deleted_at") &&
        !isSet(paper, "archived_at") && filterHolds(paper, filter))
      ++count;
  }
  folder["paper_count"] = count;
  return folder;
}

FixtureReply FixturePapers::smartFolders(const std::string& projectId, const std::string& rest,
                                         const RecordedRequest& request) {
  auto& folders = _smartFolders[projectId];
  if (rest.empty() && request.method == "GET") {
    json listed = json::array();
    for (const json& folder : folders) listed.push_back(withCount(folder, projectId));
    return FixtureReply::json(200, listed.dump());
  }
  const json body = json::parse(request.body, nullptr, false);
  if (rest.empty() && request.method == "POST") {
    const std::string name = body.is_object() ? body.value("name", std::string()) : std::string();
    // A body that is not an object leaves the name empty, which ends the test before body.value is
    // called; that call would throw on it.
    if (name.empty() || !body.value("filter", json()).is_object())
      return refused(422, "validation_error", "A smart folder needs a name and its rules.");
    // The counter only goes up, so the id of a deleted folder is not given out again.
    json folder{{"id", _nextSmartFolder++},
                {"name", name},
                {"filter", body["filter"]},
                {"sort", body.value("sort", json::object())}};
    folders.push_back(folder);
    return FixtureReply::json(201, withCount(folder, projectId).dump());
  }
  const auto id = rest.starts_with("/") ? idIn(rest.substr(1)) : std::nullopt;
  if (!id) return refused(404, "not_found", "There is no such smart folder.");
  const auto wanted = *id;
  const auto found = std::find_if(folders.begin(), folders.end(),
                                  [&](const json& folder) { return idOf(folder) == wanted; });
  if (found == folders.end()) return refused(404, "not_found", "There is no such smart folder.");
  if (request.method == "DELETE") {
    folders.erase(found);
    return FixtureReply::json(204, "");
  }
  if (request.method != "PATCH" || !body.is_object())
    return refused(405, "method_not_allowed", "This smart folder does not take that change.");
  // The name is checked before any field is written, so a refused change leaves the folder as it
  // was. Fields absent from the body keep their value.
  if (body.contains("name")) {
    if (!body["name"].is_string() || body["name"].get<std::string>().empty())
      return refused(422, "validation_error", "A smart folder needs a name.");
    (*found)["name"] = body["name"];
  }
  // A new filter or sort replaces the old one whole instead of being merged into it, so the client
  // sends the complete rules. A value that is not an object is passed over.
  for (const char* key : {"filter", "sort"})
    if (body.contains(key) && body[key].is_object()) (*found)[key] = body[key];
  return FixtureReply::json(200, withCount(*found, projectId).dump());
}

}  // namespace quorvel::test
