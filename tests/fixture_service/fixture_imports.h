#pragma once

// The library imports of one demo project, following what is sent to them: a
// preview reads the bibliography sent (BibTeX, RIS or CSL JSON) and the names
// of the PDFs in the ZIP sent, and reports each reference as ready,
// duplicate (its title is already in the library or earlier in the file) or
// error (no title), with the PDF it matched (a file field naming a PDF of the
// ZIP, or a PDF named after its key); a start runs over "run_ms", after which
// its ready references join the project's paper list.
//
// It answers POST "/projects/{p}/papers/library-import" (mode "preview" or
// "start"; one run per Idempotency-Key), GET
// "/projects/{p}/papers/library-imports/{run}" and, when the script has one,
// GET "/papers": that route's scripted list with the imported papers added,
// narrowed, ordered and paged as the request asks (fixture_paper_list.h).
// A run's id carries its start and counts, so a run started before the demo
// service restarted is still answered (without adding its papers again).

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fixture_paper_list.h"
#include "fixture_service.h"

namespace quorvel::test {

class FixtureImports {
 public:
  // `store`: {"project_id", "run_ms", "first_paper_id"}; `papers`: the
  // scripted body of GET "/papers" (null when the script has none).
  FixtureImports(const nlohmann::json& store, nlohmann::json papers);

  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& apiBase) const;
  // Where a project's folder tree stands, for "include_child_folders" (a
  // project without one has no subfolders).
  void setFolderParents(std::function<FolderParents(const std::string& projectId)> parents);

  // The references of a bibliography as the preview reports them, without
  // statuses: {"key", "title", "file"} each.
  static nlohmann::json readReferences(const std::string& format, const std::string& text);
  // The base names of the files a ZIP holds, read from its local headers.
  static std::vector<std::string> zipNames(const std::string& bytes);

 private:
  struct Run {
    std::int64_t startedMs = 0;
    nlohmann::json entries;
    bool added = false;
  };

  nlohmann::json report(const RecordedRequest& request) const;
  FixtureReply start(const RecordedRequest& request);
  FixtureReply runReply(const std::string& id);
  FixtureReply papersReply(const RecordedRequest& request) const;

  std::mutex _mutex;
  std::string _projectId;
  std::int64_t _runMs = 10000;
  std::int64_t _nextPaperId = 5000;
  nlohmann::json _papers;
  nlohmann::json _imported = nlohmann::json::array();
  std::map<std::string, Run> _runs;
  std::map<std::string, std::string> _byKey;
  std::function<FolderParents(const std::string&)> _folderParents;
};

}  // namespace quorvel::test
