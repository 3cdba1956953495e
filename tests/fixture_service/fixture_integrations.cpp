/*
 * Plays the Zotero and Notion side of the demo service: every reply is made from one JSON store
 * plus the previews and runs kept in memory. An import goes from a preview to a run under the same
 * id, while a send to Zotero or Notion becomes a run at once. No thread or timer moves a run
 * forward; each request works out from the time elapsed how many items have settled. Imported
 * papers therefore join the library when a run is started or polled, and not in between. The
 * private methods rely on the lock that answer takes.
 */
#include "fixture_integrations.h"

#include <httplib.h>

#include <algorithm>
#include <set>

namespace quorvel::test {

using json = nlohmann::json;

namespace {

FixtureReply jsonReply(int status, const json& body) { return FixtureReply::json(status, body.dump()); }

FixtureReply refusal(int status, const std::string& code, const std::string& message) {
  return jsonReply(status, {{"error", {{"code", code}, {"message", message}}}});
}

// Tells whether `key` is `ancestor` or lies somewhere below it, by climbing from parent to parent.
// The number of steps is bounded by the number of collections, so parents that form a loop end in
// false instead of running forever.
bool under(const json& collections, const std::string& key, const std::string& ancestor) {
  std::string at = key;
  for (std::size_t steps = 0; steps <= collections.size() && !at.empty(); ++steps) {
    if (at == ancestor) return true;
    // Stays empty for a top collection and for a key the list does not hold, and either ends the
    // climb.
    std::string parent;
    for (const json& c : collections)
      if (c.value("key", "") == at) parent = c.value("parent", "");
    at = parent;
  }
  return false;
}

// Makes twelve hex digits that look random but are the same for the same value, so a paper keeps
// its URL from one send to the next. The product wraps at 32 bits, and each digit takes four bits,
// starting two bits further up than the one before: 1 gives digits beginning "1cb6".
std::string hexOf(int value) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 12; ++i) out += digits[(value * 2654435761u >> (i * 2)) & 15];
  return out;
}

}  // namespace

FixtureIntegrations::FixtureIntegrations(json store) : _store(std::move(store)) {}

// The project routes come from "project_ids" in the store, so a project missing there gets none;
// answer itself does not check the project. One POST pattern under imports covers both "preview"
// and the start of an import.
std::vector<std::pair<std::string, std::string>> FixtureIntegrations::routes(
    const std::string& apiBase) const {
  std::vector<std::pair<std::string, std::string>> out{{"GET", apiBase + "/me/zotero"},
                                                       {"GET", apiBase + "/me/zotero/collections"},
                                                       {"GET", apiBase + "/me/zotero/exports/*"},
                                                       {"GET", apiBase + "/me/notion"},
                                                       {"GET", apiBase + "/me/notion/data-sources"},
                                                       {"GET", apiBase + "/me/notion/exports/*"}};
  for (const auto& project : _store.value("project_ids", json::array())) {
    const std::string base = apiBase + "/projects/" + project.get<std::string>();
    out.emplace_back("POST", base + "/zotero/imports/*");
    out.emplace_back("GET", base + "/zotero/imports/*");
    out.emplace_back("POST", base + "/zotero/exports");
    out.emplace_back("POST", base + "/notion/exports");
  }
  return out;
}

FixtureReply FixtureIntegrations::answer(const std::string& apiBase, const RecordedRequest& request) {
  if (request.path.compare(0, apiBase.size(), apiBase) != 0) return refusal(404, "not_found", "Not found.");
  const std::vector<std::string> parts = pathSegments(request.path.substr(apiBase.size()));
  // An empty body counts as an empty object, so the lookups with defaults below work. Text that is
  // not JSON gives a discarded value instead of an exception.
  const json body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  // Held until the reply is built, including while a send asks its paper source for ids. A source
  // that sent a request back to these routes would wait for the very request it is serving.
  std::lock_guard lock(_mutex);
  if (parts.size() >= 2 && parts[0] == "me") {
    const json& zotero = _store.at("zotero");
    const json& notion = _store.at("notion");
    if (parts.size() == 2 && parts[1] == "zotero")
      return jsonReply(200, {{"connected", zotero.value("connected", false)},
                             {"canWriteFiles", zotero.value("canWriteFiles", false)},
                             {"username", zotero.value("user", "")}});
    if (parts.size() == 3 && parts[1] == "zotero" && parts[2] == "collections")
      return jsonReply(200, {{"collections", zotero.value("collections", json::array())}});
    if (parts.size() == 2 && parts[1] == "notion") {
      // The account is sent as the store has it, less its data sources, so a field added to
      // "notion" in the store shows up in this reply. The Zotero reply above picks its fields one
      // by one instead.
      json answer = notion;
      answer.erase("dataSources");
      return jsonReply(200, answer);
    }
    if (parts.size() == 3 && parts[1] == "notion" && parts[2] == "data-sources")
      return jsonReply(200, {{"dataSources", notion.value("dataSources", json::array())}});
    if (parts.size() == 4 && parts[2] == "exports") {
      // Sends of both kinds and imports share one map. Comparing the kind with the path keeps a
      // Notion send from being answered as a Zotero one, and an import, whose kind is
      // "zotero-import", from being answered as a send.
      const auto found = _runs.find(parts[3]);
      if (found == _runs.end() || found->second.kind != parts[1])
        return refusal(404, "not_found", "That send is not known.");
      return jsonReply(200, sendState(parts[3], found->second));
    }
    return refusal(404, "not_found", "Not found.");
  }
  if (parts.size() >= 4 && parts[0] == "projects") {
    const std::string& projectId = parts[1];
    if (parts[2] == "zotero" && parts[3] == "imports" && parts.size() == 5) {
      // Has to come before the start below, which would take the word "preview" for a preview's
      // id.
      if (request.method == "POST" && parts[4] == "preview") return preview(projectId, request, body);
      if (request.method == "POST") return startImport(parts[4], body);
      const auto found = _runs.find(parts[4]);
      if (found == _runs.end()) return refusal(404, "not_found", "That import is not known.");
      // Adds what has settled since the last poll before replying, so a client that sees the run
      // finished can load the papers straight away.
      addSettled(found->second);
      return jsonReply(200, importState(found->second));
    }
    if (parts.size() == 4 && parts[3] == "exports" && request.method == "POST")
      return startSend(parts[2], projectId, body);
  }
  return refusal(404, "not_found", "Not found.");
}

// A request with multipart parts is taken as an uploaded library file and skips the key checks.
// Either way the snapshot comes from the store: neither the key nor the file changes what is
// shown.
FixtureReply FixtureIntegrations::preview(const std::string& projectId, const RecordedRequest& request,
                                          const json& body) {
  if (request.parts.empty()) {
    if (!body.is_object() || body.value("api_key", "").empty())
      return refusal(422, "invalid", "Paste a Zotero API key.");
    const std::string webdav = body.value("webdav_url", "");
    // The WebDAV address may be left out; rfind from position 0 tests only the beginning of the
    // text.
    if (!webdav.empty() && webdav.rfind("https://", 0) != 0)
      return refusal(422, "invalid", "The WebDAV address must begin with https://.");
  }
  const json& library = _store.at("library");
  json items = json::array();
  for (const json& item : library.at("items")) {
    json shown{{"title", item.value("title", "")}, {"duplicate", item.value("duplicate", false)}};
    // The item is not in the list yet, so the size is its own index: a PDF on the third item is
    // "files/2.pdf".
    if (item.value("pdf", false)) shown["pdfPath"] = "files/" + std::to_string(items.size()) + ".pdf";
    items.push_back(shown);
  }
  // Previews and sends draw from the same counter, so a number is not used twice between them.
  const std::string id = "zpv-" + std::to_string(_next++);
  // Kept so that the start can file its papers in the project previewed; the start is not given
  // the project of its own path.
  _previews[id] = json{{"project_id", projectId}};
  return jsonReply(201, {{"id", id},
                         {"source", request.parts.empty() ? "zotero" : "rdf"},
                         {"snapshot",
                          {{"notes", library.value("notes", 0)},
                           {"collections", library.at("collections")},
                           {"items", items}}}});
}

// The preview's id becomes the run's id. That is why an unknown preview gives 404 and a second
// start of the same one gives 409.
FixtureReply FixtureIntegrations::startImport(const std::string& previewId, const json& body) {
  if (!_previews.count(previewId)) return refusal(404, "not_found", "Preview the library again.");
  if (_runs.count(previewId)) return refusal(409, "conflict", "This import has already started.");
  const json& library = _store.at("library");
  const json keys = body.value("collection_keys", json::array());
  json chosen = json::array();
  for (const json& item : library.at("items")) {
    // With no collections chosen the whole library is taken. Otherwise an item needs one of its
    // collections to be, or lie below, a chosen one; an item in several is still taken once, and
    // an item in none is left out.
    bool taken = keys.empty();
    for (const json& in : item.value("collections", json::array()))
      for (const json& key : keys)
        taken = taken || under(library.at("collections"), in.get<std::string>(), key.get<std::string>());
    if (taken) chosen.push_back(item);
  }
  _runs[previewId] =
      Run{"zotero-import", Clock::now(), chosen, previewId, _previews[previewId].value("project_id", "")};
  // With no queue or step time everything settles at once, so even this first reply can report a
  // completed import.
  addSettled(_runs[previewId]);
  return jsonReply(200, importState(_runs[previewId]));
}

// Adds the papers of the items settled since the last call. `run.added` marks how far it has come,
// so polling again adds nothing twice. Without a library only the mark moves.
void FixtureIntegrations::addSettled(Run& run) {
  std::string status;
  const std::size_t done = settled(run, status);
  if (!_library) {
    run.added = done;
    return;
  }
  const json& collections = _store.at("library").at("collections");
  // A collection's path from the top ("TeX Live documentation/Foundations").
  const auto pathOf = [&](std::string key) {
    std::string path;
    for (int depth = 0; !key.empty() && depth < 32; ++depth) {
      std::string parent;
      for (const json& each : collections)
        if (each.value("key", "") == key) {
          path = path.empty() ? each.value("name", "") : each.value("name", "") + "/" + path;
          parent = each.value("parent", "");
        }
      key = parent;
    }
    return path;
  };
  for (; run.added < done; ++run.added) {
    const json& item = run.items[run.added];
    // Failed and duplicate items add no paper, but the loop still moves the mark past them, so
    // they are not looked at again.
    if (item.value("fails", false) || item.value("duplicate", false)) continue;
    json authors = json::array();
    for (const json& name : item.value("authors", json::array())) authors.push_back({{"full_name", name}});
    json paper{{"project_id", run.projectId},
               {"title", item.value("title", "")},
               {"authors", std::move(authors)},
               {"source", "zotero"},
               {"folder_ids", json::array()}};
    if (item.contains("year")) paper["year"] = item["year"];
    const json inCollections = item.value("collections", json::array());
    // An item in several collections is filed under the first only. If that path gives no folder,
    // the paper is still added, with no folder.
    if (!inCollections.empty())
      if (const auto folder = _library->folderAt(run.projectId, pathOf(inCollections[0].get<std::string>())))
        paper["folder_ids"] = json::array({*folder});
    _library->add(std::move(paper));
  }
}

// Gives a source that reads paper ids over HTTP from the service at `origin`. The strings are
// moved into the function returned, which outlives this call.
FixtureIntegrations::PaperSource FixtureIntegrations::libraryPapers(std::string origin, std::string apiBase) {
  return [origin = std::move(origin), apiBase = std::move(apiBase)](const std::string& projectId,
                                                                    std::optional<long long> folderId) {
    std::vector<long long> ids;
    httplib::Client client(origin);
    // At 200 papers a page, the 99 pages allowed reach 19,800 papers. A failed request or an
    // unreadable body ends the loop, and the ids gathered so far are returned as if they were all;
    // a reply without "has_more" counts as the last page.
    for (int page = 1; page < 100; ++page) {
      httplib::Params params{{"project_id", projectId}, {"page", std::to_string(page)}, {"page_size", "200"}};
      if (folderId) params.emplace("folder_id", std::to_string(*folderId));
      const auto reply = client.Get(apiBase + "/papers", params, httplib::Headers{});
      if (!reply || reply->status != 200) break;
      const json body = json::parse(reply->body, nullptr, false);
      if (!body.is_object()) break;
      for (const json& paper : body.value("papers", json::array()))
        if (paper.contains("id") && paper["id"].is_number_integer())
          ids.push_back(paper["id"].get<long long>());
      if (!body.value("pagination", json::object()).value("has_more", false)) break;
    }
    return ids;
  };
}

FixtureReply FixtureIntegrations::startSend(const std::string& kind, const std::string& projectId,
                                            const json& body) {
  if (kind != "zotero" && kind != "notion") return refusal(404, "not_found", "Not found.");
  const json& account = _store.at(kind);
  if (!account.value("connected", false))
    return refusal(409, "not_connected",
                   kind == "zotero" ? "Zotero is not connected." : "Notion is not connected.");
  if (kind == "zotero" && body.value("collectionKey", "").empty())
    return refusal(422, "invalid", "Choose a collection.");
  // The papers are chosen in this order: the ids sent, then the live paper source if one is set,
  // then the store's list for the folder, then all the store's papers. A folder the store does not
  // know gives an empty send, which is still a run.
  json papers = _store.value("papers", json::array());
  if (body.contains("paperIds")) {
    papers = body.at("paperIds");
  } else if (_papers) {
    const std::optional<long long> folder =
        body.contains("folderId") ? std::optional<long long>(body.at("folderId").get<long long>())
                                  : std::nullopt;
    papers = _papers(projectId, folder);
  } else if (body.contains("folderId")) {
    papers = _store.value("folders", json::object())
                 .value(std::to_string(body.at("folderId").get<long long>()), json::array());
  }
  const std::set<long long> withoutPdf = _store.value("without_pdf", std::set<long long>{});
  const bool pdfs = body.value("includePdfs", false);
  json items = json::array();
  for (const json& paper : papers) {
    const long long id = paper.get<long long>();
    json item{{"paperId", std::to_string(id)}, {"status", "done"}};
    if (kind == "zotero") {
      // Q and seven digits make the item's key. Those digits use the low 16 bits of the product,
      // so ids 65536 apart share a URL.
      item["itemUrl"] = "https://www.zotero.org/" + account.value("user", std::string("ada-demo")) +
                        "/items/Q" + hexOf(int(id)).substr(0, 7);
      // A paper without a PDF is still sent: the warning goes with the status "done".
      if (pdfs && withoutPdf.count(id)) item["warning"] = "No PDF attached";
    } else {
      item["pageUrl"] = "https://www.notion.so/" + hexOf(int(id) + 17) + hexOf(int(id) + 29);
    }
    items.push_back(item);
  }
  const std::string id = kind + "-send-" + std::to_string(_next++);
  // The finished items, URLs included, are stored from the start; sendState holds them back until
  // their time has come.
  _runs[id] = Run{kind, Clock::now(), items, projectId};
  return jsonReply(201, sendState(id, _runs[id]));
}

// Gives how many items have settled by now and sets the run's status. With the default times, 3600
// ms after the start is 2100 ms past the queue, which makes three steps of 700, so three items. An
// empty run is queued first too, and then done.
std::size_t FixtureIntegrations::settled(const Run& run, std::string& status) const {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - run.started).count();
  const long long queued = _store.value("queued_ms", 1500);
  const long long step = _store.value("step_ms", 700);
  if (elapsed < queued) {
    status = "queued";
    return 0;
  }
  // No step time: every item settles at once.
  const std::size_t done =
      step <= 0 ? run.items.size()
                : std::min<std::size_t>(run.items.size(), std::size_t((elapsed - queued) / step));
  status = done >= run.items.size() ? "done" : "running";
  return done;
}

// Counts afresh from the settled items at each call, so no totals are stored. An item marked both
// failed and duplicate counts as failed, which keeps imported, reused and failed adding up to
// processed.
json FixtureIntegrations::importState(const Run& run) const {
  std::string status;
  const std::size_t done = settled(run, status);
  json state{{"status", status},  {"total", run.items.size()},
             {"processed", done}, {"imported", 0},
             {"reused", 0},       {"failed", 0},
             {"notesSkipped", 0}, {"errors", json::array()}};
  for (std::size_t i = 0; i < done; ++i) {
    const json& item = run.items[i];
    if (item.value("fails", false)) {
      state["failed"] = state["failed"].get<int>() + 1;
      state["errors"].push_back({{"title", item.value("title", "")}, {"message", item.value("reason", "")}});
    } else if (item.value("duplicate", false)) {
      state["reused"] = state["reused"].get<int>() + 1;
    } else {
      state["imported"] = state["imported"].get<int>() + 1;
    }
    state["notesSkipped"] = state["notesSkipped"].get<int>() + item.value("notes_skipped", 0);
  }
  // Only the end state is renamed; "queued" and "running" pass through. Five items with one failed
  // and one duplicate end as 3 imported, 1 reused, 1 failed and "partial"; duplicates alone still
  // give "completed".
  if (status == "done") state["status"] = state["failed"].get<int>() > 0 ? "partial" : "completed";
  return state;
}

// Lists every paper from the first reply on, in the order sent, so a client can show the whole
// list while it fills in. Items here do not fail, so those settled all count as succeeded,
// warnings included.
json FixtureIntegrations::sendState(const std::string& id, const Run& run) const {
  std::string status;
  const std::size_t done = settled(run, status);
  json items = json::array();
  for (std::size_t i = 0; i < run.items.size(); ++i) {
    if (i < done) {
      items.push_back(run.items[i]);
    } else {
      // Only the id is shown before an item settles; its URL and warning would give away a result
      // not reached yet.
      items.push_back({{"paperId", run.items[i].at("paperId")}, {"status", "pending"}});
    }
  }
  return {{"id", id},
          {"status", status == "done" ? "completed" : status},
          {"total", run.items.size()},
          {"succeeded", done},
          {"failed", 0},
          {"items", items}};
}

}  // namespace quorvel::test
