#pragma once

// The account's Zotero and Notion connections in the demo world, following
// what is sent to them: a Zotero library to preview (by any API key or an
// uploaded RDF ZIP) and import by collection, and sends of a project's papers
// to a Zotero collection or the Notion database. Every run goes from queued
// to running to its end over seconds, one item at a time.
//
// It answers GET "/me/zotero", "/me/zotero/collections", "/me/notion" and
// "/me/notion/data-sources"; POST "/projects/{p}/zotero/imports/preview",
// POST and GET "/projects/{p}/zotero/imports/{id}"; POST
// "/projects/{p}/zotero/exports" and "/projects/{p}/notion/exports"; GET
// "/me/zotero/exports/{id}" and "/me/notion/exports/{id}".
//
// Given the paper store, each Zotero item an import settles (not a duplicate,
// not failed) joins the library whole: its title, authors and year, filed in
// the folder of its first collection's path, made when absent.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fixture_papers.h"
#include "fixture_service.h"

namespace quorvel::test {

class FixtureIntegrations {
 public:
  // `store`: {"project_ids", "zotero": {"connected", "canWriteFiles",
  // "user", "collections": [{key, name, parentKey}]}, "notion":
  // {"configured", "connected", "dataSourceId", "dataSourceName",
  // "dataSources": [{id, name}]}, "library": {"notes", "collections": [{key,
  // name, parent}], "items": [{title, collections, duplicate, pdf, fails}]},
  // "papers": [every paper id], "folders": {folder id: [paper ids under it]},
  // "without_pdf": [paper ids], "queued_ms", "step_ms"}.
  explicit FixtureIntegrations(nlohmann::json store);

  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& apiBase) const;

  // The ids of a project's papers as its library lists them now, or of one
  // folder's (none: the whole project). Given one, a send reads the papers
  // from the library in place of the store's own "papers" and "folders".
  using PaperSource =
      std::function<std::vector<long long>(const std::string& projectId, std::optional<long long> folderId)>;
  void setPaperSource(PaperSource source) { _papers = std::move(source); }
  // Where the imported items become papers.
  void importInto(std::shared_ptr<FixturePapers> papers) {
    std::lock_guard lock(_mutex);
    _library = std::move(papers);
  }
  // The library's own answer: GET "/papers" of the service at `origin`, a
  // folder's without its subfolders, as the library lists that folder.
  static PaperSource libraryPapers(std::string origin, std::string apiBase);

 private:
  using Clock = std::chrono::steady_clock;
  PaperSource _papers;
  struct Run {
    std::string kind;  // "zotero-import", "zotero", "notion"
    Clock::time_point started;
    nlohmann::json items;  // what each settled item becomes
    std::string extra;     // the collection or the import's preview id
    std::string projectId;
    std::size_t added = 0;  // the settled items already given to the library
  };
  // Adds the import's items settled since the last look to the library.
  void addSettled(Run& run);

  FixtureReply preview(const std::string& projectId, const RecordedRequest& request,
                       const nlohmann::json& body);
  FixtureReply startImport(const std::string& previewId, const nlohmann::json& body);
  FixtureReply startSend(const std::string& kind, const std::string& projectId, const nlohmann::json& body);
  [[nodiscard]] nlohmann::json importState(const Run& run) const;
  [[nodiscard]] nlohmann::json sendState(const std::string& id, const Run& run) const;
  // How many items of the run have settled by now.
  [[nodiscard]] std::size_t settled(const Run& run, std::string& status) const;

  nlohmann::json _store;
  std::mutex _mutex;
  std::map<std::string, Run> _runs;
  std::shared_ptr<FixturePapers> _library;
  std::map<std::string, nlohmann::json> _previews;
  int _next = 1;
};

}  // namespace quorvel::test
