#pragma once

// The library imports of one demo project, following what is sent to them: a
// preview reads the bibliography sent (BibTeX, BibLaTeX, RIS or CSL JSON, see
// fixture_bibliography.h) and the PDFs of the ZIP sent, and reports each
// reference as ready, duplicate (its title is already in the library or
// earlier in the file) or error (an entry that cannot be read, or one without
// a title or a year, with its line), with the PDF it matched (a file field
// naming a PDF of the ZIP, or a PDF named after its key); a start runs over
// "run_ms", after which its ready references join the paper store as whole
// papers (authors, year, venue, the PDF matched) filed in the folder chosen,
// which is made when the project has none at that path.
//
// It answers POST "/projects/{p}/papers/library-import" (mode "preview" or
// "start"; one run per Idempotency-Key) and GET
// "/projects/{p}/papers/library-imports/{run}". A run's id carries its start
// and counts, so a run started before the demo service restarted is still
// answered (without adding its papers again).

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fixture_bibliography.h"
#include "fixture_papers.h"
#include "fixture_service.h"

namespace quorvel::test {

class FixtureImports {
 public:
  // `store`: {"project_id", "run_ms"}; `papers`: the world's paper store.
  FixtureImports(const nlohmann::json& store, std::shared_ptr<FixturePapers> papers);

  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& apiBase) const;

  // The references of a bibliography as readBibliography reads them.
  static nlohmann::json readReferences(const std::string& format, const std::string& text);
  // The base names of the files a ZIP holds, read from its local headers.
  static std::vector<std::string> zipNames(const std::string& bytes);
  // The files of a ZIP by base name, with their bytes (empty for an entry of
  // another compression).
  static std::vector<std::pair<std::string, std::string>> zipFiles(const std::string& bytes);
  // Every entry of a ZIP archive under the path it is stored at, folders
  // (ending in "/") too.
  static std::vector<std::pair<std::string, std::string>> zipEntries(const std::string& bytes);

 private:
  // A ready reference of a run, as read, with the bytes of the PDF it matched.
  struct Reference {
    nlohmann::json read;
    std::string pdf;
  };
  struct Run {
    std::int64_t startedMs = 0;
    nlohmann::json entries;
    bool added = false;
    std::string folder;
    std::vector<Reference> ready;
  };

  // The preview's report; with `kept`, the ready references too.
  nlohmann::json report(const RecordedRequest& request, std::vector<Reference>* kept = nullptr) const;
  FixtureReply start(const RecordedRequest& request);
  FixtureReply runReply(const std::string& id);

  std::mutex _mutex;
  std::string _projectId;
  std::int64_t _runMs = 10000;
  std::shared_ptr<FixturePapers> _papers;
  std::map<std::string, Run> _runs;
  std::map<std::string, std::string> _byKey;
};

}  // namespace quorvel::test
