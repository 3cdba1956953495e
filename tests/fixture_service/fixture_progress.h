#pragma once

// The research goals and the overview feed of one demo project, following
// the writes sent to them, so that goals, milestones and dismissals made in
// the program stick as they do against the service.
//
// It answers GET "/projects/{id}/progress" (the kept goals, the "group_by"
// of the query and that grouping's coverage), the goal writes (POST
// ".../goals", PATCH and DELETE ".../goals/{goal}") and the milestone writes
// (POST ".../milestones", PATCH and DELETE ".../milestones/{milestone}", PUT
// ".../milestones/order"), with each goal's status worked out again after
// every write; and GET "/projects/{id}/overview" (the attention items not
// dismissed, with the dismissed count) with POST and DELETE
// ".../overview/dismissals".

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureProgress {
 public:
  // `kept`: {"project_id", "progress": the first answer of the progress
  // request, "coverage": {grouping: rows}, "overview": the feed, "today":
  // "YYYY-MM-DD" that due dates are compared with, this day when absent}.
  explicit FixtureProgress(const nlohmann::json& kept);

  // Where the feed reads how many of the project's papers have no year: the
  // "missing_year" item then says that count of the library as it stands,
  // and is left out while every paper has one.
  void countUndatedWith(std::function<std::int64_t()> count) {
    std::lock_guard lock(_mutex);
    _undated = std::move(count);
  }

  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& apiBase) const;

 private:
  FixtureReply progress(const RecordedRequest& request) const;
  FixtureReply overview() const;
  FixtureReply goals(const std::string& method, const std::vector<std::string>& parts,
                     const nlohmann::json& body);
  nlohmann::json* goal(const std::string& id);
  void settle(nlohmann::json& goal) const;

  mutable std::mutex _mutex;
  std::string _projectId;
  nlohmann::json _progress;
  nlohmann::json _coverage;
  nlohmann::json _overview;
  std::string _today;
  std::set<std::string> _dismissed;
  std::int64_t _nextId = 1;
  std::function<std::int64_t()> _undated;
};

}  // namespace quorvel::test
