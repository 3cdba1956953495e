// The demo world served on a later day: moved to that day, every page shows
// the world as it was on the day the script was written (what was two days
// old still is, what was due tomorrow still is, an overdue goal stays
// overdue), while what a paper's publication says stays put and what the
// demo kept across a restart in real time is read back as it was written.

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixture_script.h"
#include "fixture_script_days.h"
#include "fixture_service.h"

namespace quorvel::test {
namespace {

using nlohmann::json;

// Days from `from` to `to`, each a string that starts with a day.
int daysFrom(const std::string& from, const std::string& to) {
  const auto a = scriptDay(from);
  const auto b = scriptDay(to);
  EXPECT_TRUE(a && b) << from << " / " << to;
  return a && b ? static_cast<int>((*b - *a).count()) : 0;
}

// One demo service over `script`, read as the client reads it.
struct Served {
  explicit Served(const json& script) { loadScript(service, script); }
  json get(const std::string& path) {
    const auto answer = client.Get(path);
    EXPECT_TRUE(answer) << path;
    if (!answer) return nullptr;
    EXPECT_EQ(answer->status, 200) << path << ": " << answer->body.substr(0, 300);
    return json::parse(answer->body, nullptr, false);
  }
  FixtureService service;
  httplib::Client client{"127.0.0.1", service.port()};
};

// Walks one page as served on the script's day (`was`) and on a day `days`
// later (`now`): every time in it, and every day that changed, moved by
// exactly those days, its form kept, and nothing else changed. A time that
// stayed put is a date the service works out from something that does not
// move; a publication day stays put.
void expectMovedBy(const json& was, const json& now, int days, const std::string& where, std::string_view key,
                   int& moved) {
  ASSERT_EQ(was.type(), now.type()) << where;
  if (was.is_object()) {
    ASSERT_EQ(was.size(), now.size()) << where;
    for (const auto& [name, value] : was.items()) {
      ASSERT_TRUE(now.contains(name)) << where << "." << name;
      expectMovedBy(value, now.at(name), days, where + "." + name, name, moved);
    }
  } else if (was.is_array()) {
    ASSERT_EQ(was.size(), now.size()) << where;
    for (std::size_t i = 0; i < was.size(); ++i)
      expectMovedBy(was[i], now[i], days, where + "[" + std::to_string(i) + "]", {}, moved);
  } else if (was.is_string() && scriptDay(was.get<std::string>()) && key != "published" &&
             (isScriptTimestamp(was.get<std::string>()) || was != now)) {
    const std::string before = was.get<std::string>();
    const std::string after = now.get<std::string>();
    EXPECT_EQ(daysFrom(before, after), days) << where << ": " << before << " became " << after;
    EXPECT_EQ(before.substr(10), after.substr(10)) << where << ": its time and zone are kept";
    ++moved;
  } else {
    EXPECT_EQ(was, now) << where;
  }
}

class DemoDates : public ::testing::Test {
 protected:
  const json script = readScript(QUORVEL_DEMO_SCRIPT);
  const std::string asOf = script.value("as_of", std::string());
};

// A year after it was written, the world looks as it did on the day: the
// allowance still resets the next day, each project was edited as many days
// before today as it was before then, the goals due and overdue are the
// same goals, and the pages the stores work out (the ledger, its export, the
// summary's burn, the overview) move with it.
TEST_F(DemoDates, AYearLaterEveryPageShowsTheWorldAsOnTheDayItWasWritten) {
  ASSERT_EQ(asOf.size(), 10u) << "the script names the day it was written on";
  const std::string today = "2027-12-31";
  const int days = daysFrom(asOf, today);
  ASSERT_EQ(days, 365);
  json moved = script;
  EXPECT_EQ(moveScriptToToday(moved, today), days);
  // The goals' statuses as the service works them out on each day.
  json original = script;
  original["progress_store"]["today"] = asOf;
  moved["progress_store"]["today"] = today;
  Served then(original);
  Served later(moved);

  const json summary = later.get("/api/v1/billing/credits/summary");
  const std::string reset = summary.value("reset_date", std::string());
  EXPECT_EQ(daysFrom(today, reset),
            daysFrom(asOf, then.get("/api/v1/billing/credits/summary").value("reset_date", std::string())));
  EXPECT_EQ(daysFrom(today, reset), 1) << "the allowance resets the next day: " << reset;

  const json project = later.get("/api/v1/projects/demo-proteins");
  const json projectThen = then.get("/api/v1/projects/demo-proteins");
  EXPECT_EQ(daysFrom(project.value("updated_at", std::string()), today),
            daysFrom(projectThen.value("updated_at", std::string()), asOf));
  EXPECT_EQ(later.get("/api/v1/papers/2002/record")["published"], "2007-03-12")
      << "when a paper was published does not move";

  std::vector<std::string> statuses;
  const json progress = later.get("/api/v1/projects/demo-thesis/progress");
  for (const json& goal : progress["goals"]) statuses.push_back(goal.value("status", std::string()));
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "overdue"), statuses.end());
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "active"), statuses.end());

  const auto csvThen = then.client.Get("/api/v1/billing/credits/usage.csv");
  const auto csvLater = later.client.Get("/api/v1/billing/credits/usage.csv");
  ASSERT_TRUE(csvThen && csvLater);
  const std::string newestThen = csvThen->body.substr(csvThen->body.find('\n') + 1, 10);
  const std::string newestLater = csvLater->body.substr(csvLater->body.find('\n') + 1, 10);
  EXPECT_EQ(daysFrom(newestThen, newestLater), days) << "the export is the moved ledger's";

  int movedTimes = 0;
  for (const std::string path :
       {"/api/v1/billing/credits/summary", "/api/v1/billing/credits/ledger?limit=200",
        "/api/v1/billing/credits", "/api/v1/billing/organization", "/api/v1/projects/page",
        "/api/v1/projects/page?tab=archived", "/api/v1/projects/demo-thesis/overview",
        "/api/v1/projects/demo-thesis/progress", "/api/v1/projects/demo-proteins/overview",
        "/api/v1/notifications", "/api/v1/papers?project_id=demo-thesis&page_size=100&page=1",
        "/api/v1/papers/2002/record", "/api/v1/papers/2001/annotations", "/api/v1/me/tokens",
        "/api/v1/projects/demo-thesis/members"}) {
    SCOPED_TRACE(path);
    expectMovedBy(then.get(path), later.get(path), days, path, {}, movedTimes);
  }
  EXPECT_GT(movedTimes, 100) << "the pages hold the world's times";
}

// What the demo keeps in its state folder was written in real time and is
// read back as written at the next start on a later day; the script's own
// dates that its stores wrote beside it (they write their records whole)
// move on with the script, so the first change kept does not stop the
// world from following the clock. A folder kept by a service that served
// the script as written counts as written on the script's own day.
TEST_F(DemoDates, AtTheNextStartTheKeptScriptDatesMoveOnAndWhatWasWrittenStays) {
  const std::string dir = ::testing::TempDir() + "/demo-state-dates";
  struct Case {
    const char* what;
    std::optional<std::string> firstDay;  // none: served as written, by a service that did not move it
  };
  const Case cases[] = {{"kept while moved", "2027-01-10"}, {"kept as written", std::nullopt}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(::setenv("QUORVEL_DEMO_STATE_DIR", dir.c_str(), 1), 0);
    const auto startedOn = [&](const std::optional<std::string>& today) {
      json served = script;
      if (today) moveDemoToToday(served, *today, keptStateDir());
      return served;
    };
    const std::string addedAsWritten =
        Served(script).get("/api/v1/papers/2002").value("created_at", std::string());
    std::string visited;
    std::string noteSaved;
    {
      Served first(startedOn(each.firstDay));
      // A change to the library keeps the whole library, a visit every
      // project's record, a note its project's notes.
      const auto read =
          first.client.Post("/api/v1/projects/demo-thesis/papers/bulk",
                            R"({"paper_ids": [2001], "action": "mark_read"})", "application/json");
      ASSERT_TRUE(read && read->status == 200);
      ASSERT_TRUE(first.client.Post("/api/v1/projects/demo-thesis/visit", "{}", "application/json"));
      visited = first.get("/api/v1/projects/demo-thesis").value("last_opened_at", std::string());
      const auto note =
          first.client.Post("/api/v1/projects/demo-thesis/notes",
                            R"({"title": "Kept", "body_md": "Written today."})", "application/json");
      ASSERT_TRUE(note && note->status == 201) << (note ? note->body : "");
      noteSaved = json::parse(note->body).value("updated_at", std::string());
    }
    ASSERT_TRUE(std::filesystem::exists(dir + "/papers.json"));
    ASSERT_TRUE(std::filesystem::exists(dir + "/project-settings.json"));
    ASSERT_FALSE(visited.empty());
    ASSERT_FALSE(noteSaved.empty());
    for (const char* today : {"2027-02-09", "2027-02-09", "2027-03-01"}) {
      SCOPED_TRACE(today);
      Served next(startedOn(std::string(today)));
      const int days = daysFrom(asOf, today);
      EXPECT_EQ(daysFrom(addedAsWritten, next.get("/api/v1/papers/2002").value("created_at", std::string())),
                days)
          << "a scripted paper's date, kept beside a change, is the script's own";
      EXPECT_EQ(next.get("/api/v1/papers/2001")["read_state"], "read") << "the change kept";
      EXPECT_EQ(next.get("/api/v1/projects/demo-thesis").value("last_opened_at", std::string()), visited)
          << "a visit was made in real time";
      const json notes = next.get("/api/v1/projects/demo-thesis/notes");
      const std::string listed = notes.dump();
      EXPECT_NE(listed.find(noteSaved), std::string::npos) << "a note saved in real time: " << noteSaved;
      EXPECT_EQ(
          daysFrom(asOf, next.get("/api/v1/billing/credits/summary").value("reset_date", std::string())),
          daysFrom(asOf, script["credit_store"]["plan"].value("reset_date", std::string())) + days);
    }
    ::unsetenv("QUORVEL_DEMO_STATE_DIR");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvel::test
