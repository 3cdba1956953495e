#pragma once

// The advanced search of the demo projects: GET "/projects/{p}/search" over
// the papers' metadata and the text of their PDFs, page by page. The text is
// read once, at the first search, with poppler's pdftotext (pages split at
// its form feeds). Words in the query must all appear; a quoted phrase must
// appear as written; a word after NOT must not; AND and OR are read as plain
// joins. Filters: "scope" (all, text, meta), "folder_id" (with its
// subfolders), "tags" (every one), "year_from" and "year_to".

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureSearch {
 public:
  // `store`: {"projects": {project id: {"papers": [{"paper_id", "title",
  // "year", "authors": [names], "tags": [names], "folder_ids": [ids],
  // "abstract", "pdf": path}], "folders": {child id: parent id}}}}.
  explicit FixtureSearch(nlohmann::json store);

  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& apiBase) const;

 private:
  const std::vector<std::string>& pagesOf(const std::string& pdf);

  std::mutex _mutex;
  nlohmann::json _projects;
  std::map<std::string, std::vector<std::string>> _pages;
};

// The pages of a PDF as pdftotext reads them; empty when it cannot.
std::vector<std::string> pdfPageTexts(const std::string& path);

}  // namespace quorvel::test
