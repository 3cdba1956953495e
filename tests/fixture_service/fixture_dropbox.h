#pragma once

// The account's Dropbox for the demo: a folder tree with a number of PDFs in
// each folder, a connection made through a demo approval page, and per-project
// imports that go from queued to running to done within seconds (or fail, for
// a folder marked so), optionally keeping a watch that picks up one more PDF
// now and then until it is stopped or Dropbox is disconnected.
//
// It answers GET "/projects/{p}/integrations/dropbox", POST
// ".../integrations/dropbox/imports" (replaying a start whose
// "Idempotency-Key" it has seen), DELETE ".../imports/{id}", GET
// "/integrations/dropbox/folders", DELETE "/integrations/dropbox" and the
// approval page GET and POST "/integrations/dropbox/start".

#include <nlohmann/json.hpp>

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

class FixtureDropbox {
 public:
  // `store`: {"projects": [project ids], "connected": bool, "folders": {path:
  // [sub-folder names]}, "pdfs": {path: PDFs directly in it}, "failing":
  // [paths whose import fails], "seconds_per_pdf", "queued_seconds" (1),
  // "files": [PDFs on disk
  // the imported PDFs are, in turn]}.
  explicit FixtureDropbox(nlohmann::json store);
  // Where each PDF an import brings in becomes a paper, with its file.
  void importInto(std::shared_ptr<FixturePapers> papers) {
    std::lock_guard lock(_mutex);
    _library = std::move(papers);
  }

  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& apiBase) const;

 private:
  struct Import {
    nlohmann::json record;
    std::string projectId;
    std::chrono::steady_clock::time_point started;
    // The PDFs the folder and its subfolders hold when it started.
    int total = 0;
    bool failing = false;
    int added = 0;  // the PDFs already given to the library
  };
  // Gives the library the PDFs the import counts as imported since the last look.
  void addImported(Import& import);

  FixtureReply status(const std::string& projectId);
  FixtureReply folders(const RecordedRequest& request) const;
  FixtureReply start(const std::string& projectId, const RecordedRequest& request);
  FixtureReply stop(const std::string& projectId, const std::string& importId);
  FixtureReply approvalPage(const RecordedRequest& request) const;
  void advance();
  [[nodiscard]] int pdfsUnder(const std::string& path) const;

  std::mutex _mutex;
  std::vector<std::string> _projects;
  bool _connected = false;
  nlohmann::json _folders;
  nlohmann::json _pdfs;
  std::vector<std::string> _failing;
  double _secondsPerPdf = 1.5;
  double _queuedSeconds = 1.0;  // before an import starts to run
  std::vector<std::string> _files;
  std::size_t _nextFile = 0;
  std::shared_ptr<FixturePapers> _library;
  std::vector<Import> _imports;
  // Idempotency key → the import it started.
  std::map<std::string, std::string> _started;
  int _nextId = 1;
};

}  // namespace quorvel::test
