/*
 * Answers the progress, goal and overview requests of a single project from JSON held in memory,
 * which the goal writes change in place. A request enters through answer(), which takes the lock,
 * checks the path and the body, and hands on to the helper for progress, the feed or the goals.
 * Those helpers take no lock themselves and rely on the one held there. Writes that can move a
 * goal's count, target or due date end in settle(), so a stored goal already carries the status
 * that the next read returns.
 */
#include "fixture_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace quorvel::test {

namespace {

using nlohmann::json;

FixtureReply progressRefusal(int status, const std::string& message) {
  return FixtureReply::json(status, json{{"detail", message}}.dump());
}

// Today's date in UTC as YYYY-MM-DD.
std::string progressToday() {
  const std::chrono::year_month_day day{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  char text[16];
  // The zero padding matters: settle() compares dates as text, and that follows the calendar only
  // while month and day keep two digits.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()),
                unsigned(day.day()));
  return text;
}

}  // namespace

// Only project_id is required, and at() throws without it; the other parts fall back to empty
// objects. The date is taken once here and stays the same for the life of the object.
FixtureProgress::FixtureProgress(const json& kept)
    : _projectId(kept.at("project_id").get<std::string>()),
      _progress(kept.value("progress", json::object())),
      _coverage(kept.value("coverage", json::object())),
      _overview(kept.value("overview", json::object())),
      _today(kept.value("today", progressToday())) {
  // Later code walks this array and appends to it, so it must exist. Settling each goal now means
  // the first read shows worked-out statuses even before a write.
  if (!_progress.contains("goals")) _progress["goals"] = json::array();
  for (json& goal : _progress["goals"]) settle(goal);
}

std::vector<std::pair<std::string, std::string>> FixtureProgress::routes(const std::string& apiBase) const {
  const std::string project = apiBase + "/projects/" + _projectId;
  std::vector<std::pair<std::string, std::string>> out{{"GET", project + "/progress"},
                                                       {"GET", project + "/overview"},
                                                       {"POST", project + "/overview/dismissals"},
                                                       {"DELETE", project + "/overview/dismissals"}};
  // One pattern per method covers goals and milestones alike; goals() tells them apart by the
  // number of path segments.
  for (const char* method : {"POST", "PATCH", "DELETE", "PUT"}) out.emplace_back(method, project + "/goals*");
  return out;
}

void FixtureProgress::settle(json& goal) const {
  // What the service works out itself: the counts of a checklist and the
  // status of every goal.
  const bool milestones = goal.value("kind", std::string()) == "milestones";
  if (!goal.contains("milestones")) goal["milestones"] = json::array();
  bool done = false;
  // Only a goal of the kind "milestones" is measured by its checklist. With 2 of 3 ticked it gets
  // current 2, target 3 and stays open; the third tick completes it. An empty list never counts as
  // done, though 0 equals 0.
  if (milestones) {
    const auto& list = goal["milestones"];
    const auto ticked = std::count_if(list.begin(), list.end(),
                                      [](const json& m) { return m.value("completed", false) == true; });
    goal["current"] = ticked;
    goal["target"] = list.size();
    done = !list.empty() && ticked == static_cast<std::ptrdiff_t>(list.size());
  } else {
    // An integer target_count wins; otherwise the goal keeps the target it already has, or 0. A
    // target of 0 means there is nothing to reach, so such a goal is not completed by a current of
    // 0.
    const std::int64_t target = goal.value("target_count", json()).is_number_integer()
                                    ? goal["target_count"].get<std::int64_t>()
                                    : goal.value("target", std::int64_t{0});
    goal["target"] = target;
    done = target > 0 && goal.value("current", std::int64_t{0}) >= target;
  }
  const json& due = goal.value("due_date", json());
  // Cutting to ten characters drops a time of day, so text order is date order. A goal due today
  // is not late yet, and one without a due date cannot be.
  const bool late = due.is_string() && due.get<std::string>().substr(0, 10) < _today;
  // Done is tested first, so a goal that reached its target stays completed after its due date has
  // passed.
  goal["status"] = done ? "completed" : late ? "overdue" : "active";
}

// The pointer leads into the goals array, so it holds only until a goal is added or removed. Null
// means no goal has that id.
json* FixtureProgress::goal(const std::string& id) {
  for (json& goal : _progress["goals"]) {
    if (goal.value("id", std::string()) == id) return &goal;
  }
  return nullptr;
}

FixtureReply FixtureProgress::answer(const std::string& apiBase, const RecordedRequest& request) {
  std::lock_guard lock(_mutex);
  const std::string project = apiBase + "/projects/" + _projectId;
  if (request.path.compare(0, project.size(), project) != 0) return progressRefusal(404, "Not found.");
  const std::vector<std::string> parts = pathSegments(request.path.substr(project.size()));
  if (parts.empty()) return progressRefusal(404, "Not found.");
  json body;
  if (request.method == "POST" || request.method == "PATCH" || request.method == "PUT") {
    // With exceptions off, broken JSON comes back as a discarded value, which is not an object and
    // so gets the same 400 as an array or a number would.
    body = json::parse(request.body, nullptr, false);
    if (!body.is_object() && !(parts[0] == "overview" && request.method == "DELETE"))
      return progressRefusal(400, "The request body is not a JSON object.");
  }
  if (parts[0] == "progress") return progress(request);
  if (parts[0] == "overview") {
    if (parts.size() == 1) return overview();
    if (request.method == "POST") {
      const json& key = body.value("key", json());
      if (!key.is_string()) return progressRefusal(422, "A dismissal needs the item's key.");
      _dismissed.insert(key.get<std::string>());
    } else {
      // Clearing brings every dismissed item back at once; there is no way here to restore a
      // single key.
      _dismissed.clear();
    }
    return FixtureReply::json(204, "");
  }
  if (parts[0] == "goals") return goals(request.method, parts, body);
  return progressRefusal(404, "Not found.");
}

FixtureReply FixtureProgress::progress(const RecordedRequest& request) const {
  json answer = _progress;
  const auto grouping = request.paramValues("group_by");
  const std::string group = grouping.empty() ? "topic" : grouping.front();
  answer["group_by"] = group;
  // A grouping without kept rows leaves the coverage of the first answer in place, while group_by
  // still names what was asked for.
  if (_coverage.contains(group)) answer["coverage"] = _coverage.at(group);
  return FixtureReply::json(200, answer.dump());
}

FixtureReply FixtureProgress::overview() const {
  json answer = _overview;
  json shown = json::array();
  std::int64_t dismissed = 0;
  // This callback runs while the lock is held, so it must not call back into this object: the
  // mutex is not recursive.
  const std::int64_t undated = _undated ? _undated() : 0;
  // Each item is a copy, so the rewritten title stays in this answer and the kept feed is
  // unchanged.
  for (json item : _overview.value("attention", json::array())) {
    if (_undated && item.value("kind", std::string()) == "missing_year") {
      // Counted from the library, as the year charts are: nothing to say
      // while every paper has its year.
      if (undated == 0) continue;
      item["title"] = undated == 1 ? std::string("1 paper has no publication year")
                                   : std::to_string(undated) + " papers have no publication year";
    }
    // Only items still in the feed add to the count, so a dismissed key that matches nothing is
    // not counted. An item without a key cannot be dismissed.
    if (item.contains("key") && _dismissed.count(item.value("key", std::string()))) {
      ++dismissed;
    } else {
      shown.push_back(std::move(item));
    }
  }
  answer["attention"] = shown;
  answer["dismissed_count"] = dismissed;
  return FixtureReply::json(200, answer.dump());
}

FixtureReply FixtureProgress::goals(const std::string& method, const std::vector<std::string>& parts,
                                    const json& body) {
  json& list = _progress["goals"];
  if (parts.size() == 1 && method == "POST") {
    // Goals and milestones draw on the same counter, so a first goal gets demo-goal-1 and a
    // milestone made next gets demo-ms-2.
    json made{{"id", "demo-goal-" + std::to_string(_nextId++)},
              {"title", body.value("title", std::string("Untitled goal"))},
              {"kind", body.value("kind", std::string("papers_summarized"))},
              {"target_count", body.value("target_count", json())},
              {"due_date", body.value("due_date", json())},
              {"current", 0},
              {"milestones", json::array()}};
    settle(made);
    list.push_back(made);
    return FixtureReply::json(201, made.dump());
  }
  if (parts.size() < 2) return progressRefusal(404, "Not found.");
  json* kept = goal(parts[1]);
  if (!kept) return progressRefusal(404, "That goal does not exist.");
  if (parts.size() == 2) {
    if (method == "DELETE") {
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const json& g) { return g.value("id", std::string()) == parts[1]; }),
                 list.end());
      return FixtureReply::json(204, "");
    }
    if (method != "PATCH") return progressRefusal(405, "Not allowed.");
    // Other fields in the body are ignored, so a client cannot set the status or the current count
    // directly.
    for (const char* field : {"title", "target_count", "due_date"}) {
      if (body.contains(field)) (*kept)[field] = body.at(field);
    }
    settle(*kept);
    return FixtureReply::json(200, kept->dump());
  }
  if (parts[2] != "milestones") return progressRefusal(404, "Not found.");
  json& milestones = (*kept)["milestones"];
  if (parts.size() == 3 && method == "POST") {
    json made{{"id", "demo-ms-" + std::to_string(_nextId++)},
              {"title", body.value("title", std::string())},
              {"completed", false}};
    milestones.push_back(made);
    settle(*kept);
    return FixtureReply::json(201, made.dump());
  }
  if (parts.size() == 4 && parts[3] == "order" && method == "PUT") {
    json ordered = json::array();
    for (const json& id : body.value("milestone_ids", json::array())) {
      for (const json& milestone : milestones) {
        if (milestone.value("id", std::string()) == id) ordered.push_back(milestone);
      }
    }
    // Unknown ids add nothing to the new list, so naming one in place of a real milestone makes it
    // too short. The check comes before the assignment, and a refused order leaves the old one
    // standing.
    if (ordered.size() != milestones.size())
      return progressRefusal(422, "The order must name every milestone.");
    milestones = ordered;
    return FixtureReply::json(204, "");
  }
  if (parts.size() != 4) return progressRefusal(404, "Not found.");
  const auto found = std::find_if(milestones.begin(), milestones.end(),
                                  [&](const json& m) { return m.value("id", std::string()) == parts[3]; });
  if (found == milestones.end()) return progressRefusal(404, "That milestone does not exist.");
  if (method == "DELETE") {
    milestones.erase(found);
  } else if (method == "PATCH") {
    for (const char* field : {"title", "completed"}) {
      if (body.contains(field)) (*found)[field] = body.at(field);
    }
  } else {
    return progressRefusal(405, "Not allowed.");
  }
  settle(*kept);
  // After a DELETE the iterator no longer points at a milestone; the conditional reads it only for
  // a PATCH.
  return FixtureReply::json(method == "DELETE" ? 204 : 200, method == "DELETE" ? "" : found->dump());
}

}  // namespace quorvel::test
