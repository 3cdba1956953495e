#pragma once

// The comparisons of one demo project, following what is sent to them, so a
// comparison made, renamed, pinned, archived, re-papered or deleted stays so,
// a cell corrected keeps its text, and an analysis started goes from queued to
// running to complete within seconds while its event stream says so.
//
// It answers the project's list (GET and POST "/projects/{p}/comparisons",
// the list filtered by "view"), one comparison (GET, PATCH, DELETE
// "/comparisons/{id}", POST ".../analyses/quote" and ".../analyses") and one
// analysis (POST "/analyses/{id}/rerun", PATCH ".../cells/{paper}/{column}",
// GET ".../export" and ".../events").
//
// A run takes the store's "results" of its kind once it is complete; an
// evidence table's rows are laid out for the comparison's papers from the
// template's rows of the same paper (empty cells for any other). Prices are
// the store's "prices" (credits per paper for each kind) plus
// "summary_credits" for each paper without a summary.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture_credits.h"
#include "fixture_service.h"

namespace quorvel::test {

class FixtureCompare {
 public:
  // `store`: {"project_id", "comparisons": [comparison records with their
  // analyses], "papers": {paper id: the paper as a comparison lists it},
  // "results": {kind: result}, "prices": {kind: credits per paper},
  // "summary_credits", "balance", "payer_name", "queued_ms", "running_ms"}.
  explicit FixtureCompare(nlohmann::json store);

  // The account's one ledger and catalogue: quotes are priced from the
  // catalogue ("analysis.{kind}" a paper, "paper.summarize" a missing
  // summary) against the ledger's balance, and each run is charged to it,
  // titled by the comparison, in place of the store's own prices and balance.
  void chargeTo(std::shared_ptr<FixtureCredits> credits, std::function<std::string()> projectName) {
    std::lock_guard lock(_mutex);
    _credits = std::move(credits);
    _projectName = std::move(projectName);
  }

  // Keeps the comparisons of another project too (one made while the
  // service runs), with none at first; its runs are charged to the same
  // ledger, named after the project as `projectName` calls it at the time.
  void addProject(const std::string& projectId, std::function<std::string()> projectName) {
    std::lock_guard lock(_mutex);
    _otherProjects[projectId] = std::move(projectName);
  }
  // Whether the comparisons of `projectId` are kept here.
  [[nodiscard]] bool keeps(const std::string& projectId) {
    std::lock_guard lock(_mutex);
    return projectId == _projectId || _otherProjects.count(projectId) > 0;
  }
  // Where a paper the store's own table does not list is read (the one
  // paper store), so a comparison names the library's papers.
  void setPaperSource(std::function<std::optional<nlohmann::json>(std::int64_t)> source) {
    std::lock_guard lock(_mutex);
    _paperSource = std::move(source);
  }

  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& apiBase) const;

 private:
  struct Run {
    std::string analysisId;
    std::chrono::steady_clock::time_point started;
  };

  FixtureReply list(const std::string& projectId, const RecordedRequest& request);
  FixtureReply create(const std::string& projectId, const nlohmann::json& body);
  // The project a comparison belongs to (the first project's when it names none).
  [[nodiscard]] std::string projectOf(const nlohmann::json& comparison) const;
  // A project's name now, for the ledger's rows.
  [[nodiscard]] std::string nameOf(const std::string& projectId) const;
  FixtureReply comparisonRoute(const std::vector<std::string>& parts, const RecordedRequest& request,
                               const nlohmann::json& body);
  FixtureReply analysisRoute(const std::vector<std::string>& parts, const RecordedRequest& request,
                             const nlohmann::json& body);
  nlohmann::json quoteFor(const nlohmann::json& comparison, const std::string& kind) const;
  nlohmann::json& startRun(nlohmann::json& comparison, const std::string& kind, nlohmann::json parameters,
                           std::int64_t charged);
  // Moves every run on to the state its age gives it.
  void advance();
  nlohmann::json* findComparison(const std::string& id);
  std::pair<nlohmann::json*, nlohmann::json*> findAnalysis(const std::string& id);
  [[nodiscard]] nlohmann::json tableFor(const nlohmann::json& comparison) const;
  [[nodiscard]] nlohmann::json papersFor(const std::vector<std::int64_t>& ids) const;
  [[nodiscard]] static std::string exportOf(const nlohmann::json& comparison, const nlohmann::json& analysis,
                                            const std::string& format);
  [[nodiscard]] static nlohmann::json summaryOf(const nlohmann::json& comparison);

  std::mutex _mutex;
  std::string _projectId;
  std::vector<nlohmann::json> _comparisons;
  nlohmann::json _papers;
  nlohmann::json _results;
  nlohmann::json _prices;
  std::int64_t _summaryCredits = 0;
  std::int64_t _balance = 0;
  std::string _payer;
  std::chrono::milliseconds _queued{1500};
  std::chrono::milliseconds _running{4500};
  std::vector<Run> _runs;
  std::shared_ptr<FixtureCredits> _credits;
  std::function<std::string()> _projectName;  // the project's name now
  std::map<std::string, std::function<std::string()>> _otherProjects;
  std::function<std::optional<nlohmann::json>(std::int64_t)> _paperSource;
  std::int64_t _next = 1;
};

}  // namespace quorvel::test
