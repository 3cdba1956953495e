#pragma once

// A fixture service script read from JSON, shared by the server program and
// the tests that check the demo script.
//
// A script is {"routes": [{"method": "GET", "path": "/api/v1/users/me",
// "status": 200, "content_type": "application/json", "headers": {"etag": "\"1\""},
// "body": {...} or "text"}, ...]}. A route's "events" (a list of texts) makes it
// an event stream that stays open; its "replies" (a list of such answers, each
// without "method" and "path") makes it a sequence whose last answer repeats.
// A "body_file" (a path; a relative one from the script's folder) answers with
// the bytes of that file, for PDFs.
// "merge_request": true answers the body with the request's JSON fields laid
// over it (a record edit that sticks; see FixtureReply::mergeRequestBody).
// A path may end in "?key=value&..." to answer only requests whose query holds
// those entries; such a route wins over the same path without a query.
// A GET ".../folders/tree" route with "folder_tree": {"next_id": N, "counts":
// the path of the project's library counts route} makes its body the first
// state of a folder tree that follows the folder writes sent to the project
// (fixture_folder_tree.h); it then answers the tree, those counts and the
// writes in place of their scripted routes.
// A top-level "account_store" (fixture_accounts.h) lets the approval page
// choose which of several accounts the next connect signs in.
// A top-level "annotation_store": {"papers": [{"paper_id": N, "project_id":
// "..."}, ...], "author": the fields a mark or reply written takes,
// "refused_replies": answers the first reply posts get, "kept_marks": {mark
// id: the error its delete is rejected with}, "edited_elsewhere": {mark id:
// the fields another device changed it to just before its first change here
// (a conflict)}} keeps those papers' marks, first as their scripted GET ".../papers/N/annotations" lists
// them, and follows the syncs, replies and resolves sent to them (fixture_annotations.h) in place of their
// scripted routes. A top-level "credit_store" (fixture_credits.h) keeps the account's plan, ledger and
// price catalogue, and answers every credit figure from them; the "ask_store"'s answers are charged to it.
// A route's "delay_ms" waits that long before it answers (a draft being
// written). A route's "chunk_gap_ms" waits that long before each streamed chunk after
// the first (FixtureReply::chunkGap), so events arrive seconds apart.
// A GET ".../discover" route with "discover_store": {"events": the path of the
// project's scripted event stream, "seeds": {kind: fields laid over the view},
// "next_paper_id": N, "scan_ms": M, "works": [works other views suggest, each
// with its "work_id"]} makes its body the view of a project's
// Discover that keeps the triage, adds and digests sent to it and runs the
// scans started (fixture_discover.h), in place of their scripted routes; its
// "refused": {"status": 403, "message": "..."} answers every change with that
// refusal (a project the user may only read).
// A top-level "ask_store" (fixture_ask.h) keeps a project's Ask threads and
// answers them in place of scripted routes. A stream route's "end" ("hold",
// the default, "drop" or "complete") says how it ends.
// A route's "search": {"param": "search", "list": "projects", "fields":
// ["name", "description"], "total": "total"} answers a request that carries
// the param with its body's list narrowed to the items whose fields hold the
// param's text in any case (searchedReply), and the total counted again.
// A top-level "compare_store" (fixture_compare.h) keeps a project's
// comparisons and runs their analyses in place of scripted routes.
// The papers of the GET "/api/v1/papers" routes (the list and its
// per-project lists) make the one paper store (fixture_papers.h): it answers
// those lists narrowed, ordered and paged as each request asks
// (fixture_paper_list.h, a folder's subfolders read from the project's kept
// folder tree), the projects' library counts, each paper's own routes that no
// exact scripted route answers, and the POST ".../papers", ".../papers/import"
// and ".../papers/upload" of Add paper, whose scripted answer says what the
// service made of the input and whose paper joins the store.
// A top-level "imports_store" (fixture_imports.h) keeps a project's library
// imports: previews of the bibliography sent, and runs that finish after
// "run_ms" and add their papers to the paper store.
// A top-level "note_store": {"projects": {project id: [note records]},
// "templates": {project id: [template records]}, "papers": [{"id", "title",
// "authors", "year"}], "edited_elsewhere": {note id: the fields another device
// saved just before its first write here (a conflict)}} keeps
// those projects' notes (fixture_notes.h): their listing and creating, and
// every "/notes/..." route no exact scripted route answers.
// A top-level "progress_store" (fixture_progress.h) keeps a project's research
// goals with their milestones and its overview feed's dismissals, in place of
// scripted routes.
// A top-level "people_store" (fixture_people.h) keeps the projects'
// members, invitations, invite links and activity, with role enforcement, in
// place of scripted routes.
// A top-level "writing_store": {"lists": [paths of projects' scripted
// writings lists], "refused_lists": {list path: why it takes no new writing},
// "compile_seconds": how long one compile may run (60)}
// keeps those writings, from their scripted GET "/writings/{id}", and follows
// the deletes, restores and file writes sent to them; it answers their
// exports from the files as they are now, and compiles their LaTeX and Typst
// files for real (fixture_writings.h). A binary file's bytes are those of its
// scripted ".../files/{id}/raw" route.
// A top-level "collab_files": [{"writing_id", "file_id", "content"}, ...]
// keeps the shared co-editing state of those writing files (fixture_collab.h):
// their collaboration endpoint and the file itself. A file's "events" (a list
// of stream paths) names the project event streams it announces new updates
// and awareness on; those streams must hold open.
// A top-level "as_of" ("2026-12-31") names the day the script's dates were
// written on; a server started with a today moves them by the days between
// (fixture_script_days.h) before they are loaded.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture_account_gates.h"
#include "fixture_account_pages.h"
#include "fixture_accounts.h"
#include "fixture_annotations.h"
#include "fixture_ask.h"
#include "fixture_collab.h"
#include "fixture_compare.h"
#include "fixture_discover.h"
#include "fixture_dropbox.h"
#include "fixture_folder_tree.h"
#include "fixture_imports.h"
#include "fixture_integrations.h"
#include "fixture_kept_file.h"
#include "fixture_notes.h"
#include "fixture_papers.h"
#include "fixture_people.h"
#include "fixture_progress.h"
#include "fixture_project_settings.h"
#include "fixture_search.h"
#include "fixture_service.h"
#include "fixture_writings.h"

namespace quorvel::test {

// One route of a script as the service was given it.
struct ScriptRoute {
  std::string method;
  std::string path;
};

inline FixtureReply scriptReply(const nlohmann::json& answer) {
  FixtureReply reply;
  reply.status = answer.value("status", 200);
  reply.contentType = answer.value("content_type", std::string("application/json"));
  if (answer.contains("body")) {
    const auto& body = answer["body"];
    reply.body = body.is_string() ? body.get<std::string>() : body.dump();
  }
  reply.mergeRequestBody = answer.value("merge_request", false);
  if (answer.contains("body_file") && answer["body_file"].is_string()) {
    std::ifstream file(answer["body_file"].get<std::string>(), std::ios::binary);
    if (!file)
      throw std::runtime_error("cannot read the body file " + answer["body_file"].get<std::string>());
    reply.body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  if (answer.contains("headers") && answer["headers"].is_object()) {
    for (const auto& [name, value] : answer["headers"].items()) {
      reply.headers.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
    }
  }
  reply.chunkGap = std::chrono::milliseconds(answer.value("chunk_gap_ms", 0));
  reply.delay = std::chrono::milliseconds(answer.value("delay_ms", 0));
  if (answer.contains("events") && answer["events"].is_array()) {
    reply.contentType = "text/event-stream";
    for (const auto& event : answer["events"]) reply.chunks.push_back(event.get<std::string>());
    reply.end = FixtureReply::End::hold;
  }
  // How a stream ends: "hold" (the default), "drop" or "complete".
  if (answer.contains("end")) {
    const std::string end = answer["end"].get<std::string>();
    if (end != "hold" && end != "drop" && end != "complete")
      throw std::invalid_argument("a stream ends with hold, drop or complete: " + end);
    reply.end = end == "drop"       ? FixtureReply::End::drop
                : end == "complete" ? FixtureReply::End::complete
                                    : FixtureReply::End::hold;
  }
  return reply;
}

inline std::string foldedCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// `reply` as a service that searches its list answers `request`: without the
// search param (or with a blank one) as scripted, else with the items of
// `search`'s list whose fields hold the trimmed text, in any case.
inline FixtureReply searchedReply(FixtureReply reply, const nlohmann::json& search,
                                  const RecordedRequest& request) {
  const auto values = request.paramValues(search.value("param", std::string("search")));
  std::string wanted = values.empty() ? std::string() : values.front();
  const auto first = wanted.find_first_not_of(" \t");
  wanted = first == std::string::npos ? std::string()
                                      : wanted.substr(first, wanted.find_last_not_of(" \t") - first + 1);
  if (wanted.empty()) return reply;
  nlohmann::json body = nlohmann::json::parse(reply.body);
  const std::string listKey = search.at("list").get<std::string>();
  const std::string needle = foldedCase(wanted);
  nlohmann::json kept = nlohmann::json::array();
  for (const auto& item : body.value(listKey, nlohmann::json::array())) {
    for (const auto& field : search.at("fields")) {
      const auto value = item.find(field.get<std::string>());
      if (value != item.end() && value->is_string() &&
          foldedCase(value->get<std::string>()).find(needle) != std::string::npos) {
        kept.push_back(item);
        break;
      }
    }
  }
  if (search.contains("total")) body[search.at("total").get<std::string>()] = kept.size();
  body[listKey] = std::move(kept);
  reply.body = body.dump();
  return reply;
}

// The answer of a road that adds one paper (Add paper by hand, by DOI or
// link, by upload): the scripted answer says what the service made of the
// input; the paper joins the store with the fields the request chose and the
// PDF it sent, and the answer is the paper as kept.
inline FixtureReply addedPaper(FixturePapers& papers, const std::string& projectId,
                               const FixtureReply& scripted, const RecordedRequest& request) {
  if (scripted.status < 200 || scripted.status >= 300) return scripted;
  nlohmann::json paper = nlohmann::json::parse(scripted.body, nullptr, false);
  if (!paper.is_object()) paper = nlohmann::json::object();
  paper.erase("id");
  paper["project_id"] = projectId;
  const nlohmann::json sent = nlohmann::json::parse(request.body, nullptr, false);
  if (sent.is_object()) {
    for (const char* key : {"title", "abstract", "year", "doi", "source_url", "folder_ids"})
      if (sent.contains(key) && !sent[key].is_null()) paper[key] = sent[key];
  }
  std::string pdf;
  for (const auto& part : request.parts) {
    if (part.name == "file") pdf = part.content;
    if (part.name == "folder_ids" && !part.content.empty() &&
        part.content.find_first_not_of("0123456789") == std::string::npos)
      paper["folder_ids"] = nlohmann::json::array({std::stoll(part.content)});
  }
  if (pdf.empty()) paper["has_file"] = false;
  FixtureReply reply = scripted;
  reply.body = papers.add(std::move(paper), std::move(pdf)).dump();
  return reply;
}

// The roads that add one paper to a project.
inline bool addsOnePaper(const std::string& tail) {
  return tail == "/papers" || tail == "/papers/import" || tail == "/papers/upload";
}

// What the service makes of a paper sent to a project no scripted answer
// covers (a capture or a share into any project): a paper titled by what was
// sent (the title given, the file's own name, or the identifier or link to
// import), with its PDF.
inline FixtureReply addedPaperFromInput(FixturePapers& papers, const std::string& projectId,
                                        const RecordedRequest& request) {
  std::string title;
  const nlohmann::json sent = nlohmann::json::parse(request.body, nullptr, false);
  if (sent.is_object()) title = sent.value("title", sent.value("input", std::string()));
  for (const auto& part : request.parts) {
    if (part.name == "input" && title.empty()) title = part.content;
    if (part.name == "file" && title.empty() && !part.filename.empty() && part.filename != "paper.pdf") {
      title = part.filename.substr(part.filename.find_last_of("/\\") + 1);
      if (title.size() > 4 && title.ends_with(".pdf")) title.resize(title.size() - 4);
    }
  }
  const auto blank = title.find_first_not_of(" \t\n") == std::string::npos;
  const bool hasFile = std::any_of(request.parts.begin(), request.parts.end(),
                                   [](const RecordedPart& part) { return part.name == "file"; });
  if (blank && !hasFile)
    return FixtureReply::json(
        422,
        R"({"error":{"code":"validation_error","message":"A paper needs a file, an identifier or a title."}})");
  FixtureReply reply = FixtureReply::json(201, "{}");
  if (!blank) reply.body = nlohmann::json{{"title", title}}.dump();
  return addedPaper(papers, projectId, reply, request);
}

// The store of every paper the script lists (GET "/api/v1/papers" and its
// per-project lists), answering those lists, the papers' own routes that no
// exact scripted route answers, the projects' library counts and the roads
// that add a paper; null when the script lists no papers.
inline std::shared_ptr<FixturePapers> paperStore(
    FixtureService& service, const nlohmann::json& script,
    const std::shared_ptr<std::map<std::string, std::shared_ptr<FixtureFolderTree>>>& trees,
    std::vector<ScriptRoute>& routes) {
  const std::string apiBase = "/api/v1";
  const std::string listPath = apiBase + "/papers";
  const auto scriptedBody = [&](const std::string& path) -> nlohmann::json {
    for (const auto& route : script.at("routes"))
      if (route.at("method") == "GET" && route.at("path") == path)
        return route.value("body", nlohmann::json());
    return nullptr;
  };
  std::vector<std::string> lists;
  for (const auto& route : script.at("routes")) {
    const std::string path = route.at("path").get<std::string>();
    if (route.at("method") == "GET" && (path == listPath || path.starts_with(listPath + "?")))
      lists.push_back(path);
  }
  if (lists.empty()) return nullptr;
  // The papers' adder on the user's roads, and who added the scripted ones.
  std::string you;
  // Named: the range of items() refers to the object, which must outlive the loop.
  const nlohmann::json people =
      script.value("people_store", nlohmann::json::object()).value("projects", nlohmann::json::object());
  for (const auto& [id, project] : people.items())
    if (you.empty()) you = project.value("you_name", std::string());
  auto papers = std::make_shared<FixturePapers>(apiBase, you);
  for (const auto& [id, project] : people.items()) {
    std::vector<std::string> adders;
    for (const auto& member : project.value("members", nlohmann::json::array())) {
      const std::string role = member.value("role", std::string());
      const bool adds = role == "owner" || role == "admin" || role == "editor" ||
                        member.value("overrides", nlohmann::json::object()).value("papers.add", false);
      if (adds) adders.push_back(member.value("name", std::string()));
    }
    papers->setMembers(id, std::move(adders));
  }
  for (const std::string& path : lists) {
    const nlohmann::json body = scriptedBody(path);
    if (!body.is_object()) continue;
    for (const auto& paper : body.value("papers", nlohmann::json::array())) {
      if (!paper.contains("id") || !paper["id"].is_number_integer()) continue;
      const std::string base = apiBase + "/papers/" + std::to_string(paper["id"].get<std::int64_t>());
      papers->addScripted(paper, scriptedBody(base + "/record"), scriptedBody(base + "/annotations"));
    }
  }
  // A scripted paper's own page, files and summaries are the store's, seeded
  // from their scripted answers, so the writes to the paper show on them.
  std::vector<std::pair<std::string, std::string>> seeded;
  {
    const auto served = papers->routes();
    const std::string papersBase = apiBase + "/papers/";
    for (const auto& route : script.at("routes")) {
      const std::string path = route.at("path").get<std::string>();
      const std::string method = route.at("method").get<std::string>();
      if (!path.starts_with(papersBase)) continue;
      const std::string tail = path.substr(papersBase.size());
      const std::size_t slash = tail.find('/');
      const std::string idText = tail.substr(0, slash);
      if (idText.empty() || idText.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string page = slash == std::string::npos ? std::string() : tail.substr(slash);
      const auto& pages = FixturePapers::seededPages();
      if (std::find(pages.begin(), pages.end(), page) == pages.end() || !papers->paper(std::stoll(idText)))
        continue;
      if (method == "GET") papers->seedPage(std::stoll(idText), page, route.value("body", nlohmann::json()));
      if (std::find(served.begin(), served.end(), std::pair(method, apiBase + "/papers/{}" + page)) !=
          served.end())
        seeded.emplace_back(method, path);
    }
  }
  // Every project whose counts are scripted is counted from the store.
  const std::string projects = apiBase + "/projects/";
  for (const auto& route : script.at("routes")) {
    const std::string path = route.at("path").get<std::string>();
    if (route.at("method") == "GET" && path.starts_with(projects) && path.ends_with("/library/counts"))
      papers->countProject(path.substr(projects.size(), path.size() - projects.size() - 15),
                           route.value("body", nlohmann::json::object()));
  }
  for (const auto& route : script.at("routes")) {
    const std::string path = route.at("path").get<std::string>();
    if (route.at("method") == "GET" && path.starts_with(projects) && path.ends_with("/smart-folders"))
      papers->keepSmartFolders(path.substr(projects.size(), path.size() - projects.size() - 14),
                               route.value("body", nlohmann::json::array()));
  }
  papers->setFolders(
      [trees, projects](const std::string& projectId) {
        const auto found = trees->find(projects + projectId);
        return found == trees->end() ? FolderLayout() : found->second->layout();
      },
      [trees, projects](const std::string& projectId,
                        const std::string& path) -> std::optional<std::int64_t> {
        const auto found = trees->find(projects + projectId);
        if (found == trees->end()) return std::nullopt;
        return found->second->folderAt(path);
      });
  const auto serve = [&](const std::string& method, const std::string& path) {
    // A route with an id segment is served by the prefix before it.
    const std::size_t any = path.find("{}");
    service.onRequest(method, any == std::string::npos ? path : path.substr(0, any) + "*",
                      [papers](const RecordedRequest& request) { return papers->answer(request); });
    routes.push_back({method, path});
  };
  for (const auto& [method, path] : papers->routes()) serve(method, path);
  for (const std::string& path : lists) serve("GET", path);
  for (const auto& [method, path] : seeded) serve(method, path);
  // The roads that add one paper.
  for (const auto& route : script.at("routes")) {
    const std::string path = route.at("path").get<std::string>();
    if (route.at("method") != "POST" || !path.starts_with(projects)) continue;
    const std::string rest = path.substr(projects.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) continue;
    const std::string tail = rest.substr(slash);
    if (!addsOnePaper(tail)) continue;
    service.onRequest(
        "POST", path,
        [papers, projectId = rest.substr(0, slash), reply = scriptReply(route)](
            const RecordedRequest& request) { return addedPaper(*papers, projectId, reply, request); });
  }
  // Every other project whose library the store keeps takes a paper by each
  // road too, unless the user may not add papers there.
  std::set<std::string> scriptedAdds;
  for (const auto& route : script.at("routes"))
    if (route.at("method") == "POST") scriptedAdds.insert(route.at("path").get<std::string>());
  const nlohmann::json refused = script.value("paper_adds_refused", nlohmann::json::object());
  for (const auto& route : script.at("routes")) {
    const std::string path = route.at("path").get<std::string>();
    if (route.at("method") != "GET" || !path.starts_with(projects) || !path.ends_with("/library/counts"))
      continue;
    const std::string projectId = path.substr(projects.size(), path.size() - projects.size() - 15);
    for (const char* tail : {"/papers", "/papers/import", "/papers/upload"}) {
      const std::string add = projects + projectId + tail;
      if (scriptedAdds.count(add)) continue;
      const std::string message = refused.value(projectId, std::string());
      service.onRequest("POST", add, [papers, projectId, message](const RecordedRequest& request) {
        if (!message.empty())
          return FixtureReply::json(
              403, nlohmann::json{{"error", {{"code", "forbidden"}, {"message", message}}}}.dump());
        return addedPaperFromInput(*papers, projectId, request);
      });
      routes.push_back({"POST", add});
    }
  }
  return papers;
}

// A project's mark colours as first scripted (GET ".../annotations/palette"),
// renamed by the PUT of the same path: each label names a colour the palette
// holds; the counts stay the marks'.
inline void keepPalettes(FixtureService& service, const nlohmann::json& script,
                         std::vector<ScriptRoute>& routes) {
  for (const auto& route : script.at("routes")) {
    const std::string path = route.at("path").get<std::string>();
    if (route.at("method") != "GET" || !path.ends_with("/annotations/palette") || !route.contains("body"))
      continue;
    struct Kept {
      std::mutex mutex;
      nlohmann::json palette;
    };
    auto kept = std::make_shared<Kept>();
    kept->palette = route.at("body");
    service.onRequest("GET", path, [kept](const RecordedRequest&) {
      std::lock_guard lock(kept->mutex);
      return FixtureReply::json(200, kept->palette.dump());
    });
    service.onRequest("PUT", path, [kept](const RecordedRequest& request) {
      const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
      const auto refused = [](const std::string& message) {
        return FixtureReply::json(
            422, nlohmann::json{{"error", {{"code", "validation_error"}, {"message", message}}}}.dump());
      };
      if (!body.is_object() || !body.value("labels", nlohmann::json()).is_array())
        return refused("A list of colour names is needed.");
      std::lock_guard lock(kept->mutex);
      nlohmann::json palette = kept->palette;
      for (const auto& label : body["labels"]) {
        const std::string key = label.is_object() ? label.value("key", std::string()) : std::string();
        const std::string name = label.is_object() ? label.value("name", std::string()) : std::string();
        if (name.find_first_not_of(" \t") == std::string::npos) return refused("A colour needs a name.");
        bool found = false;
        for (auto& entry : palette["entries"])
          if (entry.value("key", std::string()) == key) {
            entry["name"] = name;
            found = true;
          }
        if (!found) return refused("There is no colour " + key + ".");
      }
      kept->palette = std::move(palette);
      return FixtureReply::json(200, kept->palette.dump());
    });
    routes.push_back({"PUT", path});
  }
}

// The pages of the projects made in the demo that a store keeps one project
// at a time (their folder trees, goals and overview, Discover, mark
// colours): each made project gets its own, of the class that keeps the
// scripted projects' pages of that kind. They are made while the server
// answers, so they are looked up under a lock.
struct MadeProjectPages {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<FixtureFolderTree>> trees;
  std::map<std::string, std::shared_ptr<FixtureProgress>> progress;
  std::map<std::string, std::shared_ptr<FixtureDiscover>> discover;
  std::map<std::string, nlohmann::json> palettes;

  template <typename Store>
  std::shared_ptr<Store> of(const std::map<std::string, std::shared_ptr<Store>>& kept,
                            const std::string& id) {
    std::lock_guard lock(mutex);
    const auto found = kept.find(id);
    return found == kept.end() ? nullptr : found->second;
  }
  std::vector<std::shared_ptr<FixtureDiscover>> discovers() {
    std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<FixtureDiscover>> all;
    for (const auto& [id, kept] : discover) all.push_back(kept);
    return all;
  }
};

// A library's analytics as the service works them out from its papers: the
// counts, the years, the venues and their kinds, and the authors with the
// pairs who wrote together more than once.
inline nlohmann::json libraryAnalytics(const std::vector<nlohmann::json>& papers) {
  using nlohmann::json;
  std::map<std::int64_t, std::int64_t> years;
  std::map<std::string, std::pair<std::string, std::int64_t>> venues;  // by name: type, count
  std::map<std::string, std::int64_t> venueTypes;
  std::map<std::string, std::int64_t> authors;
  std::vector<std::string> authorOrder;
  std::map<std::pair<std::string, std::string>, std::int64_t> pairs;
  std::int64_t dated = 0;
  for (const json& paper : papers) {
    const json& year = paper.value("year", json());
    if (year.is_number_integer()) {
      ++dated;
      ++years[year.get<std::int64_t>()];
    }
    const json venue = paper.value("venue", json());
    const std::string venueName = venue.is_object() ? venue.value("name", std::string()) : std::string();
    const std::string type = venue.is_object() ? venue.value("type", std::string("other")) : "unknown";
    ++venueTypes[venueName.empty() ? std::string("unknown") : type];
    if (!venueName.empty()) {
      auto& [venueType, count] = venues[venueName];
      venueType = type;
      ++count;
    }
    std::vector<std::string> names;
    for (const json& author : paper.value("authors", json::array())) {
      const std::string name =
          author.is_object() ? author.value("full_name", author.value("name", std::string())) : std::string();
      if (name.empty()) continue;
      if (!authors.count(name)) authorOrder.push_back(name);
      ++authors[name];
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (std::size_t a = 0; a < names.size(); ++a)
      for (std::size_t b = a + 1; b < names.size(); ++b) ++pairs[{names[a], names[b]}];
  }
  std::map<std::string, std::string> authorIds;
  for (std::size_t i = 0; i < authorOrder.size(); ++i)
    authorIds[authorOrder[i]] = "author-" + std::to_string(i + 1);
  json out{{"summary",
            {{"papers", papers.size()},
             {"dated_papers", dated},
             {"unknown_year_papers", static_cast<std::int64_t>(papers.size()) - dated},
             {"authors", authors.size()},
             {"venues", venues.size()}}},
           {"publication_years", json::array()},
           {"venues", json::array()},
           {"venue_types", json::array()},
           {"authors", json::array()},
           {"collaborations", json::array()},
           {"topic_trends", json::array()}};
  for (const auto& [year, count] : years)
    out["publication_years"].push_back({{"year", year}, {"count", count}});
  std::int64_t venueId = 1;
  for (const auto& [name, kept] : venues)
    out["venues"].push_back(
        {{"id", venueId++}, {"name", name}, {"type", kept.first}, {"count", kept.second}});
  for (const auto& [type, count] : venueTypes)
    out["venue_types"].push_back({{"type", type}, {"count", count}});
  for (const std::string& name : authorOrder)
    out["authors"].push_back({{"id", authorIds[name]}, {"name", name}, {"paper_count", authors[name]}});
  for (const auto& [pair, count] : pairs)
    if (count > 1)
      out["collaborations"].push_back(
          {{"source", authorIds[pair.first]}, {"target", authorIds[pair.second]}, {"paper_count", count}});
  return out;
}

// The likely duplicates of a library as the service finds them: papers of
// the same DOI, or of the same title in any case.
inline nlohmann::json libraryDuplicates(const std::vector<nlohmann::json>& papers) {
  using nlohmann::json;
  json pairs = json::array();
  for (std::size_t a = 0; a < papers.size(); ++a)
    for (std::size_t b = a + 1; b < papers.size(); ++b) {
      const std::string doiA =
          papers[a].value("doi", json()).is_string() ? papers[a]["doi"].get<std::string>() : "";
      const std::string doiB =
          papers[b].value("doi", json()).is_string() ? papers[b]["doi"].get<std::string>() : "";
      const bool sameDoi = !doiA.empty() && foldedCase(doiA) == foldedCase(doiB);
      const bool sameTitle = foldedCase(papers[a].value("title", std::string())) ==
                             foldedCase(papers[b].value("title", std::string()));
      if (!sameDoi && !sameTitle) continue;
      pairs.push_back({{"id", "pair-" + std::to_string(papers[a].value("id", std::int64_t{0})) + "-" +
                                  std::to_string(papers[b].value("id", std::int64_t{0}))},
                       {"reason", sameDoi ? "doi" : "title"},
                       {"recommended_paper_id", papers[a].value("id", json())},
                       {"version_candidate", false},
                       {"papers", json::array({papers[a], papers[b]})}});
    }
  return json{{"total", pairs.size()}, {"pairs", pairs}};
}

// The names of a paper's authors, in their order.
inline std::vector<std::string> authorNames(const nlohmann::json& paper) {
  std::vector<std::string> names;
  for (const auto& author : paper.value("authors", nlohmann::json::array())) {
    const std::string name =
        author.is_object() ? author.value("full_name", author.value("name", std::string())) : std::string();
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// A project's citation graph as the service lays it out from its library:
// a node a paper, each paper in the cluster of its first tag, an edge
// between two papers that share an author (the stronger tie) or a tag.
// Under three papers there is too little to draw.
inline nlohmann::json libraryGraph(const std::vector<nlohmann::json>& papers, std::int64_t addCost) {
  using nlohmann::json;
  json clusters = json::array();
  std::map<std::string, std::int64_t> clusterOf;  // by tag name
  const auto clusterFor = [&](const std::string& name) {
    const auto found = clusterOf.find(name);
    if (found != clusterOf.end()) return found->second;
    const auto id = static_cast<std::int64_t>(clusters.size());
    clusters.push_back({{"id", id}, {"name", name}});
    clusterOf.emplace(name, id);
    return id;
  };
  std::vector<std::set<std::string>> authors(papers.size()), tags(papers.size());
  json nodes = json::array();
  for (std::size_t i = 0; i < papers.size(); ++i) {
    const json& paper = papers[i];
    const std::vector<std::string> names = authorNames(paper);
    authors[i].insert(names.begin(), names.end());
    std::string firstTag;
    for (const auto& tag : paper.value("tags", json::array())) {
      const std::string name = tag.is_object() ? tag.value("name", std::string()) : std::string();
      if (name.empty()) continue;
      if (firstTag.empty()) firstTag = name;
      tags[i].insert(name);
    }
    const std::string title = paper.value("title", std::string());
    const std::string surname =
        names.empty() ? std::string() : names.front().substr(names.front().rfind(' ') + 1);
    const json venue = paper.value("venue", json());
    const std::string state = paper.value("read_state", std::string());
    json node{
        {"id", "p" + std::to_string(paper.value("id", std::int64_t{0}))},
        {"paper_id", paper.value("id", json())},
        {"in_library", true},
        {"title", title},
        {"short", surname.empty() ? title.substr(0, 24) : surname},
        {"authors", names.empty() ? std::string() : names.front() + (names.size() > 1 ? " et al." : "")},
        {"venue", venue.is_object() ? venue.value("name", std::string()) : std::string()},
        {"status", state == "read" || state == "skimmed" ? state : std::string("unread")},
        {"cluster", clusterFor(firstTag.empty() ? std::string("Not tagged") : firstTag)},
        {"cited_by", 0},
        {"relevance", 0},
        {"significance", paper.value("significance", json(0))},
        {"draft_cites", 0},
        {"links_in", 0}};
    if (paper.value("year", json()).is_number_integer()) node["year"] = paper["year"];
    nodes.push_back(std::move(node));
  }
  const auto shares = [](const std::set<std::string>& a, const std::set<std::string>& b) {
    return std::any_of(a.begin(), a.end(), [&b](const std::string& x) { return b.count(x) > 0; });
  };
  json edges = json::array();
  for (std::size_t a = 0; a < papers.size(); ++a)
    for (std::size_t b = a + 1; b < papers.size(); ++b) {
      const double weight = shares(authors[a], authors[b]) ? 0.8 : shares(tags[a], tags[b]) ? 0.5 : 0.0;
      if (weight == 0.0) continue;
      edges.push_back({{"a", nodes[a]["id"]}, {"b", nodes[b]["id"]}, {"w", weight}});
      nodes[b]["links_in"] = nodes[b]["links_in"].get<std::int64_t>() + 1;
    }
  return json{{"status", papers.size() < 3 ? "too_few" : "ready"},
              {"stale", false},
              {"papers", papers.size()},
              {"processed", papers.size()},
              {"add_cost", addCost},
              {"clusters", std::move(clusters)},
              {"nodes", std::move(nodes)},
              {"edges", std::move(edges)}};
}

// What a note of the project can link to: its papers (by title or author)
// and its other notes (by title or first line) holding `query` in any case,
// papers first, at most `limit`.
inline nlohmann::json noteLinkTargets(const std::vector<nlohmann::json>& papers,
                                      const std::vector<nlohmann::json>& notes, const std::string& query,
                                      std::size_t limit) {
  using nlohmann::json;
  const std::string wanted = foldedCase(query);
  const auto holds = [&wanted](const std::string& text) {
    return wanted.empty() || foldedCase(text).find(wanted) != std::string::npos;
  };
  json targets = json::array();
  for (const json& paper : papers) {
    if (targets.size() >= limit) break;
    const std::vector<std::string> names = authorNames(paper);
    std::string byline;
    for (const std::string& name : names) byline += (byline.empty() ? "" : ", ") + name;
    const std::string title = paper.value("title", std::string());
    if (!holds(title) && !holds(byline)) continue;
    if (paper.value("year", json()).is_number_integer())
      byline += (byline.empty() ? "" : " ") + std::to_string(paper["year"].get<std::int64_t>());
    targets.push_back({{"kind", "paper"},
                       {"id", std::to_string(paper.value("id", std::int64_t{0}))},
                       {"title", title},
                       {"detail", byline}});
  }
  for (const json& note : notes) {
    if (targets.size() >= limit) break;
    std::string title = note.value("title", json()).is_string() ? note["title"].get<std::string>() : "";
    if (title.empty()) {
      // An untitled note is known by its first line, its heading marks dropped.
      const std::string body = note.value("body_md", std::string());
      std::string line = body.substr(0, body.find('\n'));
      line.erase(0, line.find_first_not_of("# \t"));
      title = line.empty() ? std::string("Untitled note") : line;
    }
    if (!holds(title)) continue;
    targets.push_back(
        {{"kind", "note"}, {"id", note.value("id", std::string())}, {"title", title}, {"detail", "Note"}});
  }
  return targets;
}

// The folders of a folder tree answer as Ask's scope picker lists them:
// each with its path of names and the papers it holds.
inline void scopeFolders(const nlohmann::json& nodes, const std::string& parentPath, nlohmann::json& out) {
  if (!nodes.is_array()) return;
  for (const auto& node : nodes) {
    if (!node.is_object()) continue;
    const std::string name = node.value("name", std::string());
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    out.push_back({{"id", node.value("id", nlohmann::json())},
                   {"name", name},
                   {"path", path},
                   {"papers", node.value("paper_count", std::int64_t{0})}});
    scopeFolders(node.value("children", nlohmann::json::array()), path, out);
  }
}

// The stores a project made in the demo is answered from: the same ones that
// answer the scripted projects (any may be absent from a script).
struct MadeProjectStores {
  std::shared_ptr<FixtureProjectSettings> settings;
  std::shared_ptr<FixturePapers> papers;
  std::shared_ptr<FixtureCredits> credits;
  std::shared_ptr<FixtureAsk> ask;
  std::shared_ptr<FixtureCompare> compare;
  std::shared_ptr<FixtureNotes> notes;
  std::shared_ptr<FixturePeople> people;
  std::shared_ptr<FixtureWritings> writings;
  std::shared_ptr<MadeProjectPages> pages;
  nlohmann::json discoverSources = nlohmann::json::array();
  // The works the scripted Discovers know, for a made project's scans.
  nlohmann::json discoverWorks = nlohmann::json::array();
  nlohmann::json palette = nlohmann::json::object();
  FixtureCredits::CurrentUser currentUser;
  std::string stateDir;  // where the made projects' pages are kept; none: not kept
};

// The pages a project's service works out from its library and notes as
// they stand (its citation graph, what a note can link to), for a made
// project and for a scripted one whose script holds none of them.
inline std::optional<FixtureReply> libraryDerivedAnswer(const MadeProjectStores& stores,
                                                        const std::string& id, const std::string& tail,
                                                        const RecordedRequest& request) {
  using nlohmann::json;
  const auto held = [&] { return stores.papers ? stores.papers->libraryPapers(id) : std::vector<json>(); };
  if (tail == "/graph" && request.method == "GET")
    return FixtureReply::json(
        200, libraryGraph(held(), stores.credits ? stores.credits->fullPaperPrice() : 0).dump());
  if (tail == "/graph/recompute" && request.method == "POST")
    return FixtureReply::json(202, json{{"job_id", 1}}.dump());
  if (tail == "/note-link-targets" && request.method == "GET") {
    const auto asked = request.paramValues("q");
    const auto limits = request.paramValues("limit");
    std::size_t limit = 20;
    if (!limits.empty() && !limits.front().empty() &&
        std::all_of(limits.front().begin(), limits.front().end(), ::isdigit) && limits.front().size() < 5)
      limit = std::stoul(limits.front());
    const std::vector<json> notes = stores.notes ? stores.notes->notesOf(id, request) : std::vector<json>();
    return FixtureReply::json(
        200, noteLinkTargets(held(), notes, asked.empty() ? std::string() : asked.front(), limit).dump());
  }
  return std::nullopt;
}

// A scripted analytics answer with its year figures (papers, dated and
// undated, the publication years) worked out from the library as it stands,
// so that a paper added or changed shows in the charts as in the feed.
inline FixtureReply withLibraryYears(FixtureReply reply, const std::vector<nlohmann::json>& papers) {
  nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
  if (!body.is_object()) return reply;
  const nlohmann::json worked = libraryAnalytics(papers);
  for (const char* figure : {"papers", "dated_papers", "unknown_year_papers"})
    body["summary"][figure] = worked.at("summary").at(figure);
  body["publication_years"] = worked.at("publication_years");
  reply.body = body.dump();
  return reply;
}

// Starts the pages of project `id`, just made: every store that keeps a
// kind of page for the scripted projects starts an empty one for it, with
// its maker as its owner.
inline void startMadeProject(const MadeProjectStores& stores, const std::string& apiBase,
                             const std::string& id, const nlohmann::json& record) {
  using nlohmann::json;
  const std::string base = apiBase + "/projects/" + id;
  // The project's name as it stands, held weakly: the settings store holds
  // this hook, and the hook's stores would hold it back.
  const auto nameNow = [weak = std::weak_ptr<FixtureProjectSettings>(stores.settings), id] {
    const auto settings = weak.lock();
    return settings ? settings->nameOf(id).value_or(id) : id;
  };
  const std::string brief = record.is_object() ? record.value("description", std::string()) : std::string();
  const FixtureReply stream = FixtureReply::events({": project stream\n\n", "event: connected\ndata: {}\n\n"},
                                                   FixtureReply::End::hold);
  const auto seed = [](const char* kind, const char* label, const std::string& sub, bool available) {
    json made{{"kind", kind}, {"label", label}, {"sub", sub}};
    if (!available) made["available"] = false;
    return made;
  };
  json view{{"seeds",
             json::array(
                 {seed("brief", "The project brief", brief.empty() ? "No brief yet" : brief, !brief.empty()),
                  seed("paper", "A paper", "No papers yet", false),
                  seed("folder", "A folder", "No folders yet", false),
                  seed("draft", "A draft", "No writings yet", false),
                  seed("reading", "What I read", "Nothing starred or read yet", false),
                  seed("citing", "Cited together", "Work that cites your papers together", false),
                  seed("trending", "Trending", "Active areas of this project", false),
                  seed("words", "A question", "Describe what you look for", true)})},
            {"sources", stores.discoverSources},
            {"papers", json::array()},
            {"folders", json::array()},
            {"writings", json::array()},
            {"claims", json::array()},
            {"summary", brief},
            {"digest", false},
            {"can_auto_scan", false},
            {"library_count", 0},
            {"candidates", stores.discoverWorks}};
  if (stores.credits) {
    view["scan_cost"] = stores.credits->price("discover.scan");
    view["add_cost"] = stores.credits->fullPaperPrice();
  }
  // Its folders count their papers as the library holds them, as the
  // scripted trees do; the paper store held weakly, as it holds the trees.
  auto tree = std::make_shared<FixtureFolderTree>(json::array(), json{{"folders", json::object()}}, 1);
  tree->keepIn(keptFileIn(stores.stateDir, "folders-" + id + ".json"));
  if (stores.papers)
    tree->setPaperTotals([weak = std::weak_ptr<FixturePapers>(stores.papers), id]() {
      const auto held = weak.lock();
      return held ? held->folderTotals(id) : std::map<std::int64_t, std::int64_t>();
    });
  auto discover = std::make_shared<FixtureDiscover>(std::move(view), json::object(), stream, 1,
                                                    std::chrono::milliseconds(12000));
  discover->keepIn(keptFileIn(stores.stateDir, "discover-" + id + ".json"));
  // Its seeds and folder choices follow the library and the folder tree.
  discover->followLibrary([weakPapers = std::weak_ptr<FixturePapers>(stores.papers),
                           weakTree = std::weak_ptr<FixtureFolderTree>(tree), base, seed, id, brief]() {
    const auto papers = weakPapers.lock();
    const std::vector<json> held = papers ? papers->libraryPapers(id) : std::vector<json>();
    json folders = json::array();
    if (const auto kept = weakTree.lock()) {
      RecordedRequest listing;
      listing.method = "GET";
      listing.path = base + "/folders/tree";
      scopeFolders(json::parse(kept->answer(base, listing).body, nullptr, false), "", folders);
    }
    json fields{{"papers", json::array()}, {"folders", json::array()}, {"library_count", held.size()}};
    for (const json& paper : held)
      fields["papers"].push_back({{"id", std::to_string(paper.value("id", std::int64_t{0}))},
                                  {"name", paper.value("title", std::string())},
                                  {"detail", ""}});
    for (const json& folder : folders)
      fields["folders"].push_back(
          {{"id", std::to_string(folder.value("id", std::int64_t{0}))}, {"name", folder.value("path", "")}});
    fields["seeds"] = json::array(
        {seed("brief", "The project brief", brief.empty() ? "No brief yet" : brief, !brief.empty()),
         seed("paper", "A paper", held.empty() ? "No papers yet" : "Pick one of the library", !held.empty()),
         seed("folder", "A folder",
              folders.empty() ? "No folders yet" : "Pick one of " + std::to_string(folders.size()),
              !folders.empty()),
         seed("draft", "A draft", "No writings yet", false),
         seed("reading", "What I read", "Nothing starred or read yet", false),
         seed("citing", "Cited together", "Work that cites your papers together", false),
         seed("trending", "Trending", "Active areas of this project", false),
         seed("words", "A question", "Describe what you look for", true)});
    return fields;
  });
  if (stores.papers)
    discover->addPapersTo(
        [weak = std::weak_ptr<FixturePapers>(stores.papers), id](json paper) -> std::int64_t {
          const auto held = weak.lock();
          if (!held) return 0;
          paper["project_id"] = id;
          return held->add(std::move(paper))["id"].get<std::int64_t>();
        },
        [weak = std::weak_ptr<FixturePapers>(stores.papers)](std::int64_t paperId) {
          if (const auto held = weak.lock()) held->remove(paperId);
        });
  auto progress = std::make_shared<FixtureProgress>(
      json{{"project_id", id},
           {"progress",
            {{"summary",
              {{"papers_added", 0},
               {"papers_summarized", 0},
               {"papers_read", 0},
               {"goal_count", 0},
               {"completed_goals", 0},
               {"overdue_goals", 0},
               {"percent", 0}}},
             {"goals", json::array()},
             {"suggestions", json::array()},
             {"coverage", json::array()}}},
           {"overview",
            {{"attention", json::array()},
             {"since_last_visit",
              {{"events", json::array()}, {"last_visit_at", record.value("updated_at", json())}}}}}});
  json palette = stores.palette;
  for (auto& entry : palette["entries"]) entry["count"] = 0;
  {
    std::lock_guard lock(stores.pages->mutex);
    stores.pages->trees[id] = tree;
    stores.pages->progress[id] = progress;
    stores.pages->discover[id] = discover;
    stores.pages->palettes[id] = palette;
  }
  if (stores.papers) {
    stores.papers->countProject(id, {{"tags", json::array()}, {"folders", json::object()}});
    stores.papers->keepSmartFolders(id, json::array());
  }
  if (stores.writings) stores.writings->addList(base + "/writings", json::array());
  if (stores.ask) stores.ask->addProject(id, nameNow);
  if (stores.compare) stores.compare->addProject(id, nameNow);
  if (stores.notes) stores.notes->startProject(id);
  if (stores.people) stores.people->addProject(id, base + "/events");
}

// Answers a request to a project made in the demo (`id`; `tail` is the
// path after "/projects/{id}") from the store that answers that page for
// the scripted projects.
inline FixtureReply madeProjectAnswer(const MadeProjectStores& stores, const std::string& apiBase,
                                      const std::string& id, const std::string& tail,
                                      const RecordedRequest& request) {
  using nlohmann::json;
  const std::string base = apiBase + "/projects/" + id;
  const std::string& method = request.method;
  const auto page = [&](const std::string& name) {
    return tail == name || tail.starts_with(name + "/") || tail.starts_with(name + "?");
  };
  if (page("/folders") || tail == "/folders")
    if (const auto tree = stores.pages->of(stores.pages->trees, id)) return tree->answer(base, request);
  if (page("/overview") || tail == "/progress" || page("/goals") || page("/milestones"))
    if (const auto progress = stores.pages->of(stores.pages->progress, id))
      return progress->answer(apiBase, request);
  if (page("/discover") || (tail == "/events" && method == "GET"))
    if (const auto discover = stores.pages->of(stores.pages->discover, id))
      return discover->answer(base, request);
  if (tail == "/annotations/palette") {
    std::lock_guard lock(stores.pages->mutex);
    json& palette = stores.pages->palettes[id];
    if (method == "PUT") {
      const json body = json::parse(request.body, nullptr, false);
      for (const auto& label : body.is_object() ? body.value("labels", json::array()) : json::array())
        for (auto& entry : palette["entries"])
          if (label.is_object() && entry.value("key", std::string()) == label.value("key", std::string()) &&
              label.value("name", json()).is_string())
            entry["name"] = label["name"];
    }
    return FixtureReply::json(200, palette.dump());
  }
  if (stores.papers) {
    if (page("/smart-folders")) return stores.papers->answer(request);
    if (method == "POST" && addsOnePaper(tail)) return addedPaperFromInput(*stores.papers, id, request);
    if (tail == "/analytics" && method == "GET")
      return FixtureReply::json(200, libraryAnalytics(stores.papers->libraryPapers(id)).dump());
    if (tail == "/papers/duplicates" && method == "GET")
      return FixtureReply::json(200, libraryDuplicates(stores.papers->libraryPapers(id)).dump());
    if (tail == "/library/counts" || tail.starts_with("/papers/")) return stores.papers->answer(request);
  }
  if (stores.ask && (page("/ask/conversations"))) return stores.ask->answer(apiBase, request);
  if (page("/ask") && method == "GET") {
    // What a question costs and what it reads: the catalogue's price
    // against the account's balance, over the library as it stands.
    const std::vector<json> held = stores.papers ? stores.papers->libraryPapers(id) : std::vector<json>();
    if (tail == "/ask/quote") {
      const std::int64_t price = stores.credits ? stores.credits->price("ask.question") : 0;
      const std::int64_t balance = stores.credits ? stores.credits->available() : 0;
      const json user = stores.currentUser ? stores.currentUser(request) : json::object();
      return FixtureReply::json(200, json{{"credits", price},
                                          {"balance", balance},
                                          {"payer_name", user.is_object() ? user.value("name", "") : ""},
                                          {"can_afford", balance >= price},
                                          {"can_spend", true}}
                                         .dump());
    }
    if (tail == "/ask/scope") {
      json titles = json::array();
      for (std::size_t i = 0; i < held.size() && i < 2; ++i)
        titles.push_back({{"title", held[i].value("title", "")}});
      return FixtureReply::json(200, json{{"label", "Whole library"},
                                          {"scope",
                                           {{"kind", "library"},
                                            {"folder_id", nullptr},
                                            {"include_subfolders", false},
                                            {"file_ids", json::array()}}},
                                          {"papers", titles},
                                          {"total", held.size()}}
                                         .dump());
    }
    if (tail == "/ask/scopes") {
      json options = json::array();
      for (const json& paper : held)
        options.push_back(
            {{"id", paper.value("id", json())}, {"title", paper.value("title", "")}, {"passages", 0}});
      // The folders as the project's folder tree answers them now.
      json folders = json::array();
      if (const auto tree = stores.pages->of(stores.pages->trees, id)) {
        RecordedRequest listing;
        listing.method = "GET";
        listing.path = base + "/folders/tree";
        scopeFolders(json::parse(tree->answer(base, listing).body, nullptr, false), "", folders);
      }
      return FixtureReply::json(
          200,
          json{{"papers", held.size()}, {"passages", 0}, {"folders", folders}, {"paper_options", options}}
              .dump());
    }
  }
  if (stores.compare && tail == "/comparisons") return stores.compare->answer(apiBase, request);
  if (stores.notes && (page("/notes") || page("/note-templates")))
    return stores.notes->answer(apiBase, request);
  if (stores.people && (page("/members") || tail == "/invitations" || page("/invite-link") ||
                        tail == "/activity" || tail == "/transfer-ownership" || tail == "/leave"))
    return stores.people->answer(apiBase, request);
  if (tail == "/presence" && method == "POST")
    return FixtureReply::json(
        200, stores.people ? stores.people->presenceOfMade(id, request).dump() : R"({"members":[]})");
  if (tail.starts_with("/presence/") && method == "DELETE") return FixtureReply::json(204, "");
  if (auto derived = libraryDerivedAnswer(stores, id, tail, request)) return std::move(*derived);
  if (stores.writings && tail == "/writings") return stores.writings->answer(request);
  if (stores.credits && tail == "/credits" && method == "GET")
    return stores.credits->answer(apiBase, request);
  if (tail == "/events" && method == "GET")
    return FixtureReply::events({": project stream\n\n", "event: connected\ndata: {}\n\n"},
                                FixtureReply::End::hold);
  return stores.settings->answer(apiBase, request);
}

// Scripts every route of `script` on `service`; throws nlohmann::json's
// exceptions for a script that is not of the form above.
inline std::vector<ScriptRoute> loadScript(FixtureService& service, const nlohmann::json& script) {
  std::vector<ScriptRoute> routes;
  // A demo service given a state folder keeps what is made in it across its
  // restarts (fixture_kept_file.h); without one it starts from the script.
  const std::string stateDir = keptStateDir();
  for (const auto& route : script.at("routes")) {
    ScriptRoute loaded{route.at("method").get<std::string>(), route.at("path").get<std::string>()};
    if (route.contains("replies")) {
      std::vector<FixtureReply> replies;
      for (const auto& answer : route.at("replies")) replies.push_back(scriptReply(answer));
      if (replies.empty()) throw std::invalid_argument("a route's replies are empty: " + loaded.path);
      service.onSequence(loaded.method, loaded.path, std::move(replies));
    } else if (route.contains("search")) {
      service.onRequest(
          loaded.method, loaded.path,
          [reply = scriptReply(route), search = route.at("search")](const RecordedRequest& request) {
            return searchedReply(reply, search, request);
          });
    } else {
      service.on(loaded.method, loaded.path, scriptReply(route));
    }
    routes.push_back(std::move(loaded));
  }
  keepPalettes(service, script, routes);
  // The account's gates and notices, from their scripted first answers.
  {
    const std::string apiBase = "/api/v1";
    const auto first = [&](const std::string& path) -> nlohmann::json {
      for (const auto& route : script.at("routes"))
        if (route.at("method") == "GET" && route.at("path") == apiBase + path && route.contains("body"))
          return route.at("body");
      return nullptr;
    };
    const nlohmann::json terms = first("/me/terms");
    const nlohmann::json reverification = first("/me/reverification");
    const nlohmann::json announcements = first("/me/announcements");
    if (terms.is_object() && reverification.is_object() && announcements.is_object()) {
      auto gates = std::make_shared<FixtureAccountGates>(terms, reverification, announcements);
      for (const auto& [method, served] : FixtureAccountGates::routes(apiBase)) {
        service.onRequest(method, served, [gates, apiBase](const RecordedRequest& request) {
          return gates->answer(apiBase, request);
        });
        routes.push_back({method, served});
      }
    }
  }
  // The kept folder trees by their project's path, for the paper list's subfolders.
  auto trees = std::make_shared<std::map<std::string, std::shared_ptr<FixtureFolderTree>>>();
  for (const auto& route : script.at("routes")) {
    if (!route.contains("folder_tree")) continue;
    const std::string path = route.at("path").get<std::string>();
    const std::string tail = "/folders/tree";
    if (route.at("method") != "GET" || !path.ends_with(tail))
      throw std::invalid_argument("a folder tree is kept only by a GET of a folder tree: " + path);
    const auto& kept = route.at("folder_tree");
    nlohmann::json counts;
    if (kept.contains("counts")) {
      const std::string countsPath = kept.at("counts").get<std::string>();
      for (const auto& other : script.at("routes")) {
        if (other.at("method") == "GET" && other.at("path") == countsPath) counts = other.at("body");
      }
      if (counts.is_null())
        throw std::invalid_argument("a folder tree's counts are not scripted: " + countsPath);
    }
    const std::string base = path.substr(0, path.size() - tail.size());
    auto tree = std::make_shared<FixtureFolderTree>(route.value("body", nlohmann::json::array()), counts,
                                                    kept.value("next_id", std::int64_t{1}));
    tree->keepIn(keptFileIn(stateDir, "folders-" + base.substr(base.rfind('/') + 1) + ".json"));
    (*trees)[base] = tree;
    for (const auto& [method, served] : tree->routes(base)) {
      service.onRequest(method, served,
                        [tree, base](const RecordedRequest& request) { return tree->answer(base, request); });
      routes.push_back({method, served});
    }
  }
  // The one paper store, when the script lists papers: every scripted
  // project's list, and the papers every road adds after.
  std::shared_ptr<FixturePapers> papers = paperStore(service, script, trees, routes);
  // The trees count each folder's papers as the library holds them; held
  // weakly, as the paper store holds the trees.
  if (papers) {
    for (const auto& [base, tree] : *trees) {
      const std::string projectId = base.substr(base.rfind('/') + 1);
      tree->setPaperTotals([weak = std::weak_ptr<FixturePapers>(papers), projectId]() {
        const auto store = weak.lock();
        return store ? store->folderTotals(projectId) : std::map<std::int64_t, std::int64_t>();
      });
    }
  }
  std::shared_ptr<FixtureCredits> credits;
  if (script.contains("credit_store")) {
    const auto& kept = script.at("credit_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    const auto scripted = [&](const std::string& path) {
      for (const auto& route : script.at("routes"))
        if (route.at("path") == path && route.contains("body")) return route.at("body");
      return nlohmann::json();
    };
    credits = std::make_shared<FixtureCredits>(kept, scripted);
    credits->keepIn(keptFileIn(stateDir, "credits.json"));
    for (const auto& [method, served] : credits->routes(apiBase)) {
      service.onRequest(method, served, [credits, apiBase](const RecordedRequest& request) {
        return credits->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
  }
  std::vector<std::pair<std::string, std::shared_ptr<FixtureDiscover>>> discovers;
  // The pages of the projects made in the demo, and the sources a Discover
  // made for one of them watches (the scripted Discovers' own).
  auto madePages = std::make_shared<MadeProjectPages>();
  nlohmann::json discoverSources = nlohmann::json::array();
  nlohmann::json discoverWorks = nlohmann::json::array();
  for (const auto& route : script.at("routes")) {
    if (!route.contains("discover_store")) continue;
    const std::string path = route.at("path").get<std::string>();
    const std::string tail = "/discover";
    if (route.at("method") != "GET" || !path.ends_with(tail))
      throw std::invalid_argument("a Discover store is kept only by a GET of a Discover view: " + path);
    const auto& kept = route.at("discover_store");
    const std::string streamPath = kept.at("events").get<std::string>();
    FixtureReply stream;
    bool found = false;
    for (const auto& other : script.at("routes")) {
      if (other.at("method") == "GET" && other.at("path") == streamPath) {
        stream = scriptReply(other);
        found = true;
      }
    }
    if (!found) throw std::invalid_argument("a Discover store's event stream is not scripted: " + streamPath);
    const std::string base = path.substr(0, path.size() - tail.size());
    // What a scan and an add cost is the catalogue's.
    nlohmann::json view = route.value("body", nlohmann::json::object());
    if (discoverSources.empty()) discoverSources = view.value("sources", nlohmann::json::array());
    // The works this Discover knows join the catalogue a made project's
    // scans find, once each, without what ties them to this library.
    const nlohmann::json suggested = view.value("candidates", nlohmann::json::array());
    const nlohmann::json alsoKnown = kept.value("works", nlohmann::json::array());
    for (const auto* works : {&suggested, &alsoKnown})
      for (nlohmann::json work : works->is_array() ? *works : nlohmann::json::array()) {
        const std::string workId = work.value("work_id", std::string());
        const bool catalogued = std::any_of(
            discoverWorks.begin(), discoverWorks.end(),
            [&workId](const nlohmann::json& each) { return each.value("work_id", std::string()) == workId; });
        if (workId.empty() || catalogued) continue;
        for (const char* tie : {"in_library", "links", "triage", "after_scan"}) work.erase(tie);
        // A new library holds nothing the work is cited with.
        if (work.contains("factors") && work["factors"].is_array())
          for (auto& factor : work["factors"])
            if (factor.is_object() && factor.value("label", std::string()) == "Links into your library")
              factor["points"] = 0;
        discoverWorks.push_back(std::move(work));
      }
    if (credits) {
      view["scan_cost"] = credits->price("discover.scan");
      view["add_cost"] = credits->fullPaperPrice();
    }
    auto discover =
        std::make_shared<FixtureDiscover>(std::move(view), kept.value("seeds", nlohmann::json::object()),
                                          std::move(stream), kept.value("next_paper_id", std::int64_t{1}),
                                          std::chrono::milliseconds(kept.value("scan_ms", 20000)));
    discover->alsoKnow(kept.value("works", nlohmann::json::array()));
    if (kept.contains("refused")) {
      const auto& refused = kept.at("refused");
      discover->refuseChanges(refused.value("status", 403), refused.at("message").get<std::string>());
    }
    for (const auto& [method, served] : discover->routes(base, streamPath)) {
      if (method == "DELETE") continue;  // one paper route for every project, below
      service.onRequest(method, served, [discover, base](const RecordedRequest& request) {
        return discover->answer(base, request);
      });
      routes.push_back({method, served});
    }
    discover->keepIn(keptFileIn(stateDir, "discover-" + base.substr(base.rfind('/') + 1) + ".json"));
    // The works added become papers of the library, as every road's do.
    if (papers) {
      const std::string projectId = base.substr(base.rfind('/') + 1);
      discover->addPapersTo(
          [papers, projectId](nlohmann::json paper) {
            paper["project_id"] = projectId;
            return papers->add(std::move(paper))["id"].get<std::int64_t>();
          },
          [papers](std::int64_t id) { papers->remove(id); });
    }
    discovers.emplace_back(base, discover);
  }
  // A paper delete carries no project: each project's Discover is asked in
  // turn (an add undone takes its paper back), then the library's bin.
  if (!discovers.empty() || papers) {
    service.onRequest("DELETE", "/api/v1/papers/*",
                      [discovers, papers, madePages](const RecordedRequest& request) {
                        FixtureReply reply = FixtureReply::json(404, R"({"error":{"code":"not_found"}})");
                        for (const auto& [base, discover] : discovers) {
                          reply = discover->answer(base, request);
                          if (reply.status != 404) return reply;
                        }
                        for (const auto& discover : madePages->discovers()) {
                          reply = discover->answer("", request);
                          if (reply.status != 404) return reply;
                        }
                        return papers ? papers->answer(request) : reply;
                      });
    routes.push_back({"DELETE", "/api/v1/papers/*"});
  }
  // The signed-in user as the user route answers now, for the stores that
  // name the user (so a rename shows there too).
  FixtureCredits::CurrentUser currentUser;
  if (script.contains("account_store")) {
    const auto& kept = script.at("account_store");
    const std::string page = kept.at("approval_page").get<std::string>();
    const std::string exchangePath = kept.at("exchange").get<std::string>();
    const std::string userPath = kept.at("user").get<std::string>();
    std::optional<FixtureReply> exchange;
    std::optional<FixtureReply> user;
    for (const auto& other : script.at("routes")) {
      if (other.at("method") == "POST" && other.at("path") == exchangePath) exchange = scriptReply(other);
      if (other.at("method") == "GET" && other.at("path") == userPath) user = scriptReply(other);
    }
    if (!exchange || !user)
      throw std::invalid_argument("an account store's exchange or user route is not scripted");
    auto accounts = std::make_shared<FixtureAccounts>(kept.at("accounts"), *exchange, *user);
    service.onRequest("GET", page,
                      [accounts](const RecordedRequest& request) { return accounts->approvalPage(request); });
    service.onRequest("POST", exchangePath,
                      [accounts](const RecordedRequest& request) { return accounts->exchange(request); });
    service.onRequest("GET", userPath,
                      [accounts](const RecordedRequest& request) { return accounts->user(request); });
    routes.push_back({"GET", page});
    // What the account pages change is kept, and laid over the account's user.
    if (script.contains("account_pages_store")) {
      const auto& pagesKept = script.at("account_pages_store");
      const std::string apiBase = pagesKept.value("api_base", std::string("/api/v1"));
      auto pages = std::make_shared<FixtureAccountPages>(pagesKept);
      currentUser = [accounts, pages](const RecordedRequest& request) {
        return nlohmann::json::parse(pages->user(accounts->user(request)).body, nullptr, false);
      };
      service.onRequest("GET", userPath, [accounts, pages](const RecordedRequest& request) {
        return pages->user(accounts->user(request));
      });
      for (const auto& [method, served] : FixtureAccountPages::routes(apiBase)) {
        service.onRequest(method, served, [accounts, pages, apiBase](const RecordedRequest& request) {
          return pages->answer(apiBase, request, accounts->user(request));
        });
        routes.push_back({method, served});
      }
    }
  }
  if (credits && currentUser) credits->setCurrentUser(currentUser);
  if (script.contains("annotation_store")) {
    const auto& kept = script.at("annotation_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    std::vector<FixtureReply> refused;
    for (const auto& answer : kept.value("refused_replies", nlohmann::json::array()))
      refused.push_back(scriptReply(answer));
    std::map<std::string, std::string> keptMarks;
    // Named: the range of items() refers to the object, which must outlive the loop.
    const nlohmann::json keptObject = kept.value("kept_marks", nlohmann::json::object());
    for (const auto& [id, error] : keptObject.items()) keptMarks.emplace(id, error.get<std::string>());
    auto marks = std::make_shared<FixtureAnnotations>(kept.value("author", nlohmann::json::object()),
                                                      std::move(refused), std::move(keptMarks));
    std::set<std::int64_t> listedIds;
    for (const auto& paper : kept.at("papers")) {
      const std::int64_t paperId = paper.at("paper_id").get<std::int64_t>();
      const std::string listingPath = apiBase + "/papers/" + std::to_string(paperId) + "/annotations";
      nlohmann::json listing;
      for (const auto& other : script.at("routes")) {
        if (other.at("method") == "GET" && other.at("path") == listingPath) listing = other.at("body");
      }
      if (listing.is_null())
        throw std::invalid_argument("a kept paper's marks are not scripted: " + listingPath);
      marks->addPaper(paperId, paper.at("project_id").get<std::string>(), listing);
      listedIds.insert(paperId);
    }
    // The other papers whose marks are scripted start from that listing and
    // take new marks too, so what is drawn on them is listed again.
    if (papers) {
      const std::string prefix = apiBase + "/papers/";
      const std::string suffix = "/annotations";
      for (const auto& other : script.at("routes")) {
        const std::string path = other.value("path", std::string());
        if (other.value("method", std::string()) != "GET" || !path.starts_with(prefix) ||
            !path.ends_with(suffix) || path.size() <= prefix.size() + suffix.size())
          continue;
        const std::string idText = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
        if (!std::all_of(idText.begin(), idText.end(), [](unsigned char c) { return std::isdigit(c); }))
          continue;
        const std::int64_t paperId = std::stoll(idText);
        if (listedIds.count(paperId)) continue;
        const std::optional<nlohmann::json> paper = papers->paper(paperId);
        if (!paper) continue;
        marks->addPaper(paperId, paper->value("project_id", std::string()),
                        other.value("body", nlohmann::json()));
        listedIds.insert(paperId);
      }
    }
    const nlohmann::json marksElsewhere = kept.value("edited_elsewhere", nlohmann::json::object());
    for (const auto& [id, fields] : marksElsewhere.items()) marks->editElsewhere(id, fields);
    marks->keepIn(keptFileIn(stateDir, "annotations.json"));
    for (const auto& [method, served] : marks->routes(apiBase)) {
      service.onRequest(method, served, [marks, apiBase](const RecordedRequest& request) {
        return marks->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
    if (papers) {
      papers->setMarkCounts([marks](std::int64_t id) { return marks->counts(id); });
      papers->setMarkAnswer(
          [marks, apiBase](std::int64_t id, const std::string& projectId, const RecordedRequest& request) {
            return marks->answerForPaper(apiBase, id, projectId, request);
          });
    }
  }
  // The projects' names as they stand, once the project store is made: the
  // stores that name a project ask it, so a rename shows in what they write.
  auto projectNames = std::make_shared<std::function<std::optional<std::string>(const std::string&)>>();
  const auto nameNow = [projectNames](std::string projectId, std::string scripted) {
    return [projectNames, projectId = std::move(projectId), scripted = std::move(scripted)]() {
      const std::optional<std::string> name = *projectNames ? (*projectNames)(projectId) : std::nullopt;
      return name.value_or(scripted);
    };
  };
  // Held weakly: the paper store holds the credit store for its charges.
  if (papers && credits)
    credits->setPaperPages([weak = std::weak_ptr<FixturePapers>(papers)](std::int64_t id) {
      const auto store = weak.lock();
      return store ? store->pages(id) : std::nullopt;
    });
  // A paper translation started is charged what its quote said.
  if (papers && credits) {
    std::set<std::int64_t> quoted;
    for (const auto& quote : script.at("credit_store").value("quotes", nlohmann::json::array()))
      if (quote.value("action", std::string()) == "paper.translate" && quote.contains("paper"))
        quoted.insert(quote.at("paper").get<std::int64_t>());
    for (const auto& route : script.at("routes")) {
      const std::string path = route.at("path").get<std::string>();
      const std::string papersBase = "/api/v1/papers/";
      if (route.at("method") != "POST" || !path.starts_with(papersBase) || !path.ends_with("/translations"))
        continue;
      const std::string idText = path.substr(papersBase.size(), path.size() - papersBase.size() - 13);
      if (idText.empty() || idText.find_first_not_of("0123456789") != std::string::npos ||
          !quoted.count(std::stoll(idText)))
        continue;
      service.onRequest("POST", path,
                        [weak = std::weak_ptr<FixturePapers>(papers), credits, projectNames,
                         id = std::stoll(idText), reply = scriptReply(route)](const RecordedRequest&) {
                          const auto store = weak.lock();
                          const auto paper = store ? store->paper(id) : std::nullopt;
                          if (!paper) return FixtureReply::json(404, R"({"error":{"code":"not_found"}})");
                          const std::int64_t price =
                              credits->lengthPrice("paper.translate", store->pages(id));
                          if (price > credits->available())
                            return FixtureReply::json(
                                402, nlohmann::json{{"error",
                                                     {{"code", "insufficient_credits"},
                                                      {"message", "Translating this paper needs " +
                                                                      std::to_string(price) + " credits."}}}}
                                         .dump());
                          const std::string projectId = paper->value("project_id", std::string());
                          const auto name = *projectNames ? (*projectNames)(projectId) : std::nullopt;
                          credits->charge(price, "Translation", paper->value("title", std::string()),
                                          name.value_or(projectId), "languages");
                          return reply;
                        });
    }
  }
  if (papers && credits)
    papers->setCredits(credits, [projectNames](const std::string& projectId) {
      const std::optional<std::string> name = *projectNames ? (*projectNames)(projectId) : std::nullopt;
      return name.value_or(projectId);
    });
  std::shared_ptr<FixtureAsk> ask;
  if (script.contains("ask_store")) {
    const auto& kept = script.at("ask_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    ask = std::make_shared<FixtureAsk>(kept);
    ask->keepIn(keptFileIn(stateDir, "ask.json"));
    for (const auto& [method, served] : ask->routes(apiBase)) {
      service.onRequest(method, served, [ask, apiBase](const RecordedRequest& request) {
        return ask->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
    // The account's ledger takes what its answers are charged.
    if (credits) {
      std::string projectName;
      for (const auto& route : script.at("routes"))
        if (route.at("method") == "GET" && route.at("path") == apiBase + "/projects/" + ask->projectId() &&
            route.contains("body"))
          projectName = route.at("body").value("name", std::string());
      ask->chargeTo(credits, nameNow(ask->projectId(), projectName));
    }
  }
  std::shared_ptr<FixtureCompare> compare;
  if (script.contains("compare_store")) {
    const auto& kept = script.at("compare_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    compare = std::make_shared<FixtureCompare>(kept);
    if (papers)
      compare->setPaperSource([weak = std::weak_ptr<FixturePapers>(papers)](std::int64_t id) {
        const auto store = weak.lock();
        return store ? store->paper(id) : std::nullopt;
      });
    if (credits) {
      std::string projectName;
      for (const auto& route : script.at("routes"))
        if (route.at("method") == "GET" &&
            route.at("path") == apiBase + "/projects/" + kept.value("project_id", std::string()) &&
            route.contains("body"))
          projectName = route.at("body").value("name", std::string());
      compare->chargeTo(credits, nameNow(kept.value("project_id", std::string()), projectName));
    }
    for (const auto& [method, served] : compare->routes(apiBase)) {
      service.onRequest(method, served, [compare, apiBase](const RecordedRequest& request) {
        return compare->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
  }
  if (script.contains("imports_store")) {
    const auto& kept = script.at("imports_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    if (!papers) papers = std::make_shared<FixturePapers>(apiBase, std::string());
    auto imports = std::make_shared<FixtureImports>(kept, papers);
    for (const auto& [method, served] : imports->routes(apiBase)) {
      service.onRequest(method, served, [imports, apiBase](const RecordedRequest& request) {
        return imports->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
  }
  if (script.contains("dropbox_store")) {
    const auto& kept = script.at("dropbox_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    auto dropbox = std::make_shared<FixtureDropbox>(kept);
    if (papers) dropbox->importInto(papers);
    for (const auto& [method, served] : dropbox->routes(apiBase)) {
      service.onRequest(method, served, [dropbox, apiBase](const RecordedRequest& request) {
        return dropbox->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
  }
  if (script.contains("search_store")) {
    const auto& kept = script.at("search_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    auto search = std::make_shared<FixtureSearch>(kept);
    for (const auto& [method, served] : search->routes(apiBase)) {
      service.onRequest(method, served, [search, apiBase](const RecordedRequest& request) {
        return search->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
  }
  std::shared_ptr<FixtureProjectSettings> settings;
  if (script.contains("project_settings_store")) {
    // The kept projects start from their scripted record, settings and
    // keywords; the projects list follows what is written to them.
    const auto& kept = script.at("project_settings_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    const auto scripted = [&](const std::string& method, const std::string& path) -> nlohmann::json {
      for (const auto& route : script.at("routes"))
        if (route.at("method") == method && route.at("path") == path)
          return route.value("body", nlohmann::json());
      return nullptr;
    };
    nlohmann::json store{{"projects", nlohmann::json::object()}};
    for (const auto& [id, extra] : kept.at("projects").items()) {
      const std::string base = apiBase + "/projects/" + id;
      nlohmann::json record = scripted("GET", base);
      if (!record.is_object()) throw std::invalid_argument("a kept project has no scripted record: " + id);
      nlohmann::json state = scripted("GET", base + "/settings");
      if (!state.is_object()) state = nlohmann::json::object();
      state.update(extra.value("state", nlohmann::json::object()));
      const nlohmann::json keywords = scripted("GET", base + "/keywords");
      if (keywords.is_array()) state["keywords"] = keywords;
      store["projects"][id] = {
          {"record", record}, {"state", state}, {"members", extra.value("members", nlohmann::json::array())}};
    }
    settings = std::make_shared<FixtureProjectSettings>(store, keptFileIn(stateDir, "project-settings.json"));
    *projectNames = [settings](const std::string& id) { return settings->nameOf(id); };
    // Where the people store keeps a project's members, it alone answers them.
    std::set<std::string> peopleKept;
    if (script.contains("people_store") && script.at("people_store").contains("projects"))
      for (const auto& project : script.at("people_store").at("projects").items())
        peopleKept.insert(project.key());
    for (const auto& [method, served] : settings->routes(apiBase, peopleKept)) {
      service.onRequest(method, served, [settings, apiBase](const RecordedRequest& request) {
        return settings->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
    // The folder trees of the projects made here, kept apart from the
    // scripted ones: they are made while the server answers.
    if (papers)
      papers->setFolders(
          [trees, madePages, projects = apiBase + "/projects/"](const std::string& projectId) {
            const auto found = trees->find(projects + projectId);
            if (found != trees->end()) return found->second->layout();
            const auto made = madePages->of(madePages->trees, projectId);
            return made ? made->layout() : FolderLayout();
          },
          [trees, madePages, projects = apiBase + "/projects/"](
              const std::string& projectId, const std::string& path) -> std::optional<std::int64_t> {
            const auto found = trees->find(projects + projectId);
            if (found != trees->end()) return found->second->folderAt(path);
            const auto made = madePages->of(madePages->trees, projectId);
            return made ? made->folderAt(path) : std::nullopt;
          });
    for (const auto& route : script.at("routes")) {
      const std::string path = route.at("path").get<std::string>();
      if (route.at("method") != "GET" || !path.starts_with(apiBase + "/projects/page")) continue;
      const std::string tab = path.ends_with("?tab=archived")  ? "archived"
                              : path.ends_with("?tab=deleted") ? "deleted"
                                                               : "";
      const nlohmann::json search = route.value("search", nlohmann::json());
      // The search narrows the list as it stands (a project renamed is
      // found by its new name); the header's figures stay the account's.
      service.onRequest(
          "GET", path, [settings, tab, search, reply = scriptReply(route)](const RecordedRequest& request) {
            FixtureReply listed = settings->overlayList(reply, tab);
            return search.is_null() ? listed : searchedReply(std::move(listed), search, request);
          });
    }
    // Notifications name projects as they are called now.
    for (const auto& route : script.at("routes")) {
      const std::string path = route.at("path").get<std::string>();
      if (route.at("method") != "GET" || !path.starts_with(apiBase + "/notifications") ||
          route.contains("replies"))
        continue;
      service.onRequest("GET", path, [settings, reply = scriptReply(route)](const RecordedRequest&) {
        return settings->overlayNames(reply);
      });
    }
  }
  std::shared_ptr<FixtureNotes> notes;
  if (script.contains("note_store")) {
    const auto& kept = script.at("note_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    notes = std::make_shared<FixtureNotes>();
    // Each account is answered its own private notes and the shared ones.
    if (currentUser) notes->setCurrentUser(currentUser);
    if (papers) notes->setPaperSource([papers](std::int64_t id) { return papers->paper(id); });
    // Named: the range of items() refers to the object, which must outlive the loop.
    const nlohmann::json projects = kept.value("projects", nlohmann::json::object());
    const nlohmann::json templates = kept.value("templates", nlohmann::json::object());
    for (const auto& [projectId, listed] : templates.items())
      for (const auto& each : listed) notes->addTemplate(projectId, each);
    for (const auto& paper : kept.value("papers", nlohmann::json::array())) notes->addPaper(paper);
    const nlohmann::json notesElsewhere = kept.value("edited_elsewhere", nlohmann::json::object());
    for (const auto& [id, fields] : notesElsewhere.items()) notes->editElsewhere(id, fields);
    for (const auto& [projectId, listed] : projects.items()) {
      for (const auto& note : listed) notes->addNote(projectId, note);
      for (const char* method : {"GET", "POST"}) {
        const std::string served = apiBase + "/projects/" + projectId + "/note-templates";
        service.onRequest(method, served, [notes, apiBase](const RecordedRequest& request) {
          return notes->answer(apiBase, request);
        });
        routes.push_back({method, served});
      }
      const std::string made = apiBase + "/projects/" + projectId + "/note-templates/*";
      service.onRequest("POST", made, [notes, apiBase](const RecordedRequest& request) {
        return notes->answer(apiBase, request);
      });
      routes.push_back({"POST", made});
      // Only the listing of the kept projects: a prefix over "/projects/"
      // would answer every other project route the script leaves out.
      for (const char* method : {"GET", "POST"}) {
        const std::string served = apiBase + "/projects/" + projectId + "/notes";
        service.onRequest(method, served, [notes, apiBase](const RecordedRequest& request) {
          return notes->answer(apiBase, request);
        });
        routes.push_back({method, served});
      }
    }
    for (const auto& [projectId, listed] : projects.items()) {
      const std::string served = apiBase + "/projects/" + projectId + "/notes/export";
      service.onRequest("GET", served, [notes, apiBase](const RecordedRequest& request) {
        return notes->answer(apiBase, request);
      });
      routes.push_back({"GET", served});
    }
    // Quotes appended from the reader reach the notes through the paper
    // store's route of every paper.
    // The paper store holds the appender and the notes hold the paper store
    // (for the papers' titles): the appender holds the notes weakly, so the
    // two do not keep each other alive once the service is gone.
    if (papers) {
      papers->setNoteAppender(
          [kept = std::weak_ptr<FixtureNotes>(notes), apiBase](const RecordedRequest& request) {
            if (const auto alive = kept.lock()) return alive->answer(apiBase, request);
            return FixtureReply::json(404, R"({"error":{"code":"not_found"}})");
          });
      routes.push_back({"POST", apiBase + "/papers/{}/notes/append"});
    }
    for (const char* method : {"PATCH", "DELETE"}) {
      const std::string served = apiBase + "/note-templates/*";
      service.onRequest(method, served, [notes, apiBase](const RecordedRequest& request) {
        return notes->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
    for (const char* method : {"GET", "PATCH", "DELETE", "POST"}) {
      const std::string served = apiBase + "/notes/*";
      service.onRequest(method, served, [notes, apiBase](const RecordedRequest& request) {
        return notes->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
  }
  if (script.contains("integrations_store")) {
    const auto& kept = script.at("integrations_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    auto integrations = std::make_shared<FixtureIntegrations>(kept);
    // A send reads the papers the library holds now, not a list of its own.
    integrations->setPaperSource(FixtureIntegrations::libraryPapers(service.origin(), apiBase));
    if (papers) integrations->importInto(papers);
    for (const auto& [method, served] : integrations->routes(apiBase)) {
      service.onRequest(method, served, [integrations, apiBase](const RecordedRequest& request) {
        return integrations->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
  }
  if (script.contains("progress_store")) {
    const auto& kept = script.at("progress_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    auto progress = std::make_shared<FixtureProgress>(kept);
    const std::string projectId = kept.value("project_id", std::string());
    if (papers) {
      // The feed's papers without a year and the year charts are counted
      // from the one library.
      progress->countUndatedWith([weak = std::weak_ptr<FixturePapers>(papers), projectId]() -> std::int64_t {
        const auto held = weak.lock();
        if (!held) return 0;
        const nlohmann::json summary = libraryAnalytics(held->libraryPapers(projectId)).at("summary");
        return summary.value("unknown_year_papers", std::int64_t{0});
      });
      for (const auto& route : script.at("routes")) {
        if (route.at("method") != "GET" ||
            route.at("path") != apiBase + "/projects/" + projectId + "/analytics" || !route.contains("body"))
          continue;
        service.onRequest("GET", route.at("path").get<std::string>(),
                          [weak = std::weak_ptr<FixturePapers>(papers), projectId,
                           reply = scriptReply(route)](const RecordedRequest&) {
                            const auto held = weak.lock();
                            return held ? withLibraryYears(reply, held->libraryPapers(projectId)) : reply;
                          });
      }
    }
    for (const auto& [method, served] : progress->routes(apiBase)) {
      service.onRequest(method, served, [progress, apiBase](const RecordedRequest& request) {
        return progress->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
  }
  std::shared_ptr<FixturePeople> people;
  if (script.contains("people_store")) {
    const auto& kept = script.at("people_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    people = std::make_shared<FixturePeople>(service, kept);
    if (currentUser) people->setCurrentUser(currentUser);
    for (const auto& [method, served] : people->routes(apiBase)) {
      service.onRequest(method, served, [people, apiBase](const RecordedRequest& request) {
        return people->answer(apiBase, request);
      });
      routes.push_back({method, served});
    }
    // Who is present follows the roster: a member removed is no longer
    // shown as present, and names are the roster's.
    for (const auto& route : script.at("routes")) {
      const std::string path = route.at("path").get<std::string>();
      const std::string prefix = apiBase + "/projects/";
      const std::string tail = "/presence";
      if (route.at("method") != "POST" || !path.starts_with(prefix) || !path.ends_with(tail)) continue;
      const std::string id = path.substr(prefix.size(), path.size() - prefix.size() - tail.size());
      if (!people->keeps(id)) continue;
      service.onRequest(
          "POST", path,
          [people, id, body = route.value("body", nlohmann::json::object())](const RecordedRequest& request) {
            return FixtureReply::json(200, people->presence(id, body, request).dump());
          });
    }
    if (settings)
      settings->setMemberCount([people](const std::string& id) { return people->memberCount(id); });
  }
  // The project list counts each library as the paper store holds it. Held
  // weakly: the paper store holds this store (for the projects' names).
  if (settings && papers)
    settings->setPaperCount([weak = std::weak_ptr<FixturePapers>(papers)](const std::string& id) {
      const auto held = weak.lock();
      return held ? held->libraryCount(id) : std::nullopt;
    });
  std::shared_ptr<FixtureWritings> writings;
  if (script.contains("writing_store")) {
    const auto& kept = script.at("writing_store");
    const std::string apiBase = kept.value("api_base", std::string("/api/v1"));
    CompilerSetup compilers = CompilerSetup::installed();
    compilers.timeLimit = std::chrono::seconds(kept.value("compile_seconds", 60));
    writings = std::make_shared<FixtureWritings>(service, apiBase, std::move(compilers));
    const auto route = [&](const std::string& path) -> const nlohmann::json* {
      for (const auto& other : script.at("routes"))
        if (other.at("method") == "GET" && other.at("path") == path) return &other;
      return nullptr;
    };
    const auto scripted = [&](const std::string& path) -> const nlohmann::json* {
      const nlohmann::json* found = route(path);
      return found && found->contains("body") ? &found->at("body") : nullptr;
    };
    // Named: the range of items() refers to the object, which must outlive the loop.
    const nlohmann::json refusedLists = kept.value("refused_lists", nlohmann::json::object());
    for (const auto& [listPath, message] : refusedLists.items())
      writings->refuseCreates(listPath, message.get<std::string>());
    for (const auto& listPath : kept.at("lists")) {
      const nlohmann::json* listed = scripted(listPath.get<std::string>());
      if (!listed) throw std::invalid_argument("a kept writings list is not scripted: " + listPath.dump());
      writings->addList(listPath.get<std::string>(), *listed);
      for (const auto& item : *listed) {
        const std::string id = item.at("id").get<std::string>();
        const nlohmann::json* detail = scripted(apiBase + "/writings/" + id);
        if (!detail) throw std::invalid_argument("a kept writing is not scripted: " + id);
        writings->addWriting(*detail);
        for (const auto& node : detail->value("files", nlohmann::json::array())) {
          const std::string fileId = node.value("id", std::string());
          const nlohmann::json* file = scripted(apiBase + "/writings/" + id + "/files/" + fileId);
          if (file && file->is_object() && file->contains("content") && file->at("content").is_string())
            writings->addSource(id, fileId, [text = file->at("content").get<std::string>()] { return text; });
          const nlohmann::json* raw = route(apiBase + "/writings/" + id + "/files/" + fileId + "/raw");
          if (node.value("kind", std::string()) == "binary" && raw && raw->contains("body_file"))
            writings->addBinary(id, fileId, scriptReply(*raw).body);
        }
      }
    }
    // The versions the script keeps: their paths from the version lists, their texts.
    for (const auto& other : script.at("routes")) {
      const std::string path = other.at("path").get<std::string>();
      const std::string writingsBase = apiBase + "/writings/";
      if (other.at("method") != "GET" || !path.starts_with(writingsBase) || !other.contains("body")) continue;
      const auto parts = pathSegments(path.substr(writingsBase.size()));
      const nlohmann::json& body = other.at("body");
      const bool listed = (parts.size() == 2 && parts[1] == "versions") ||
                          (parts.size() == 4 && parts[1] == "files" && parts[3] == "versions");
      if (listed && body.is_array())
        for (const auto& version : body)
          writings->addVersion(parts[0], version.value("id", std::string()),
                               version.value("path", std::string()), "");
      if (parts.size() == 3 && parts[1] == "versions" && body.is_object() &&
          body.value("content", nlohmann::json()).is_string())
        writings->addVersion(parts[0], parts[2], "", body.at("content").get<std::string>());
    }
    for (const auto& [method, served] : writings->routes()) {
      service.onRequest(method, served,
                        [writings](const RecordedRequest& request) { return writings->answer(request); });
      routes.push_back({method, served});
    }
    // The writings made or copied here are answered by the store too.
    for (const char* method : {"GET", "PATCH", "DELETE", "POST"})
      service.onRequest(method, apiBase + "/writings/*",
                        [writings](const RecordedRequest& request) { return writings->answer(request); });
  }
  for (const auto& file : script.value("collab_files", nlohmann::json::array())) {
    const std::string apiBase = file.value("api_base", std::string("/api/v1"));
    auto collab = std::make_shared<FixtureCollab>(file.at("writing_id").get<std::string>(),
                                                  file.at("file_id").get<std::string>(),
                                                  file.value("content", std::string()));
    FixtureCollab::serve(collab, service, apiBase);
    std::vector<std::string> streams;
    for (const auto& stream : file.value("events", nlohmann::json::array())) {
      const std::string streamPath = stream.get<std::string>();
      const auto held =
          std::find_if(script.at("routes").begin(), script.at("routes").end(), [&](const auto& route) {
            return route.at("method") == "GET" && route.at("path") == streamPath &&
                   route.contains("events") && route.value("end", std::string("hold")) == "hold";
          });
      if (held == script.at("routes").end())
        throw std::invalid_argument("a co-edited file announces on a stream that is not held open: " +
                                    streamPath);
      streams.push_back(streamPath);
    }
    if (!streams.empty()) collab->announceOn(service, std::move(streams));
    if (writings) {
      writings->addSource(file.at("writing_id").get<std::string>(), file.at("file_id").get<std::string>(),
                          [collab] { return collab->content(); });
      writings->addWriter(file.at("writing_id").get<std::string>(), file.at("file_id").get<std::string>(),
                          [collab](const std::string& text) { collab->replaceFile(text); });
    }
    // Applied suggestions rewrite the file where the editor reads it, under
    // the path its writing lists it at.
    if (ask) {
      std::string filePath;
      for (const auto& other : script.at("routes")) {
        if (other.at("method") != "GET" ||
            other.at("path") != apiBase + "/writings/" + file.at("writing_id").get<std::string>() ||
            !other.contains("body"))
          continue;
        for (const auto& node : other.at("body").value("files", nlohmann::json::array()))
          if (node.value("id", std::string()) == file.at("file_id").get<std::string>())
            filePath = node.value("path", std::string());
      }
      ask->keepFile(file.at("writing_id").get<std::string>(), file.at("file_id").get<std::string>(), filePath,
                    collab);
    }
    routes.push_back({"GET", collab->path(apiBase)});
    routes.push_back({"POST", collab->path(apiBase)});
    // The file itself is served by its store too.
    const std::string filePath = apiBase + "/writings/" + file.at("writing_id").get<std::string>() +
                                 "/files/" + file.at("file_id").get<std::string>();
    routes.push_back({"GET", filePath});
    routes.push_back({"PUT", filePath});
    // The file that text inserted into its writing (a quoted passage) lands
    // at the end of, stored as a change made outside the shared editor.
    if (file.value("takes_inserts", false)) {
      const std::string insertPath =
          apiBase + "/writings/" + file.at("writing_id").get<std::string>() + "/insert";
      const std::string fileId = file.at("file_id").get<std::string>();
      service.onRequest("POST", insertPath, [collab, fileId](const RecordedRequest& request) {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("text") || !body["text"].is_string())
          return FixtureReply::json(
              422, R"({"error":{"code":"invalid","message":"A text to insert is needed."}})");
        std::string content = collab->content();
        if (!content.empty() && content.back() != '\n') content += '\n';
        collab->replaceFile(content + "\n" + body["text"].get<std::string>() + "\n");
        return FixtureReply::json(200,
                                  nlohmann::json{{"file_id", fileId}, {"version", collab->version()}}.dump());
      });
      routes.push_back({"POST", insertPath});
    }
  }
  // A writing's scripted checkpoints hold its files as the world starts,
  // their co-edited texts included, so they are kept once those are served.
  if (writings) {
    const std::string writingsBase =
        script.at("writing_store").value("api_base", std::string("/api/v1")) + "/writings/";
    for (const auto& other : script.at("routes")) {
      const std::string path = other.at("path").get<std::string>();
      if (other.at("method") != "GET" || !path.starts_with(writingsBase) || !other.contains("body")) continue;
      const auto parts = pathSegments(path.substr(writingsBase.size()));
      if (parts.size() == 2 && parts[1] == "checkpoints")
        writings->addCheckpoints(parts[0], other.at("body"));
    }
  }
  // A project made in the demo opens like the others, each page from the
  // store that keeps that page for the scripted projects.
  if (settings) {
    const std::string apiBase = script.at("project_settings_store").value("api_base", std::string("/api/v1"));
    MadeProjectStores stores{settings, papers, credits, ask, compare, notes, people, writings, madePages};
    stores.discoverSources = discoverSources;
    stores.discoverWorks = discoverWorks;
    stores.currentUser = currentUser;
    stores.stateDir = stateDir;
    for (const auto& route : script.at("routes"))
      if (route.at("method") == "GET" &&
          route.at("path").get<std::string>().ends_with("/annotations/palette") && route.contains("body")) {
        stores.palette = route.at("body");
        break;
      }
    // The hook the settings store holds takes every store weakly: several
    // hold the settings store back (for the projects' names), and a cycle
    // would keep them all alive after the service ends.
    struct Weak {
      std::weak_ptr<FixtureProjectSettings> settings;
      std::weak_ptr<FixturePapers> papers;
      std::weak_ptr<FixtureCredits> credits;
      std::weak_ptr<FixtureAsk> ask;
      std::weak_ptr<FixtureCompare> compare;
      std::weak_ptr<FixtureNotes> notes;
      std::weak_ptr<FixturePeople> people;
      std::weak_ptr<FixtureWritings> writings;
      std::weak_ptr<MadeProjectPages> pages;
    };
    const Weak weak{settings, papers, credits, ask, compare, notes, people, writings, madePages};
    MadeProjectStores shape = stores;  // the fixed parts: sources, palette, user
    shape.settings = nullptr;
    shape.papers = nullptr;
    shape.credits = nullptr;
    shape.ask = nullptr;
    shape.compare = nullptr;
    shape.notes = nullptr;
    shape.people = nullptr;
    shape.writings = nullptr;
    shape.pages = nullptr;
    settings->onCreated([weak, shape, apiBase](const std::string& id, const nlohmann::json& record) {
      MadeProjectStores held = shape;
      held.settings = weak.settings.lock();
      held.papers = weak.papers.lock();
      held.credits = weak.credits.lock();
      held.ask = weak.ask.lock();
      held.compare = weak.compare.lock();
      held.notes = weak.notes.lock();
      held.people = weak.people.lock();
      held.writings = weak.writings.lock();
      held.pages = weak.pages.lock();
      if (held.settings && held.pages) startMadeProject(held, apiBase, id, record);
    });
    for (const char* method : {"GET", "PATCH", "DELETE", "POST", "PUT"}) {
      service.onRequest(method, apiBase + "/projects/*", [stores, apiBase](const RecordedRequest& request) {
        const std::string rest = request.path.substr(apiBase.size() + 10);
        const std::string id = rest.substr(0, rest.find('/'));
        const std::string tail = rest.substr(id.size());
        if (stores.settings->madeHere(id)) return madeProjectAnswer(stores, apiBase, id, tail, request);
        if (stores.settings->nameOf(id))
          if (auto derived = libraryDerivedAnswer(stores, id, tail, request)) return std::move(*derived);
        return FixtureReply::json(404, R"({"error":"not scripted"})");
      });
    }
  }
  // The library and the notes are kept once every project's are in: the
  // scripted ones and those made before a restart, started just above.
  if (papers) papers->keepIn(keptFileIn(stateDir, "papers.json"));
  if (notes) notes->keepIn(keptFileIn(stateDir, "notes.json"));
  return routes;
}

// A relative "body_file" names a file kept beside the script (a PDF made for
// the demo), wherever the server is started from.
inline void resolveBodyFiles(nlohmann::json& node, const std::filesystem::path& base) {
  if (node.is_object()) {
    for (auto& [key, value] : node.items()) {
      if (key == "body_file" && value.is_string()) {
        const std::filesystem::path path(value.get<std::string>());
        if (path.is_relative()) value = (base / path).lexically_normal().string();
      } else {
        resolveBodyFiles(value, base);
      }
    }
  } else if (node.is_array()) {
    for (auto& value : node) resolveBodyFiles(value, base);
  }
}

inline nlohmann::json readScript(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read the script " + file);
  nlohmann::json script = nlohmann::json::parse(in);
  resolveBodyFiles(script, std::filesystem::absolute(file).parent_path());
  return script;
}

// Every `from` in the script's texts becomes `to`. The demo's addresses name
// the default port; a server on another one (a work tree with a port of its
// own) must answer with its own, or the client refuses the approval address
// and cannot sign in.
inline void moveScriptAddresses(nlohmann::json& value, const std::string& from, const std::string& to) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    value = text;
  } else if (value.is_structured()) {
    for (auto& element : value) moveScriptAddresses(element, from, to);
  }
}

// Whether a request to `method` and `path` (decoded, no query) meets a route
// of the script, by the service's own rule: a path ending in "*" is a prefix;
// a route's own query part is not compared. A "{}" segment of a kept store's
// route stands for any one segment (an id).
inline bool scripted(const std::vector<ScriptRoute>& routes, const std::string& method,
                     const std::string& path) {
  for (const auto& route : routes) {
    if (route.method != method) continue;
    const std::string pattern = route.path.substr(0, route.path.find('?'));
    if (pattern.find("{}") != std::string::npos) {
      const auto want = pathSegments(pattern);
      const auto got = pathSegments(path);
      if (want.size() == got.size() &&
          std::equal(want.begin(), want.end(), got.begin(),
                     [](const std::string& a, const std::string& b) { return a == "{}" || a == b; }))
        return true;
      continue;
    }
    if (!pattern.empty() && pattern.back() == '*') {
      if (path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0) return true;
    } else if (pattern == path) {
      return true;
    }
  }
  return false;
}

}  // namespace quorvel::test
