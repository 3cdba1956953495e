// The thesis overview's word on papers without a year and its year charts
// count the one library, as it stands after the user's edits.

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "fixture_script.h"

namespace quorvel {
namespace {

using json = nlohmann::json;

class DemoLibraryYearsTest : public ::testing::Test {
 protected:
  void SetUp() override { test::loadScript(service, test::readScript(QUORVEL_DEMO_SCRIPT)); }

  // Methods other than GET and DELETE are sent as PATCH, and only PATCH carries the body. Parsing
  // does not throw: an empty or malformed answer becomes a discarded value, which matters for
  // replies the caller ignores.
  json call(const std::string& method, const std::string& path, const json& body = json::object()) {
    httplib::Client client(service.origin());
    const httplib::Headers headers{{"Authorization", "Bearer demo-access-token"}};
    httplib::Result reply = method == "GET" ? client.Get(path, headers)
                            : method == "DELETE"
                                ? client.Delete(path, headers)
                                : client.Patch(path, headers, body.dump(), "application/json");
    EXPECT_TRUE(reply) << method << " " << path;
    if (!reply) return json();
    EXPECT_LT(reply->status, 300) << method << " " << path << ": " << reply->body;
    return json::parse(reply->body, nullptr, false);
  }

  // The feed's title for papers without a year; empty when it says nothing.
  std::string undatedTitle() {
    const json overview = call("GET", thesis + "/overview");
    for (const json& item : overview.value("attention", json::array()))
      if (item.value("kind", "") == "missing_year") return item.value("title", "");
    return {};
  }

  test::FixtureService service;
  const std::string thesis = "/api/v1/projects/demo-thesis";
};

// The steps build on each other in one service, so their order matters. Papers without a year go
// from 2 to 1 when 2012 gets a year, to 0 when 2023 is deleted, and back to 1 when 2004 loses its
// year.
TEST_F(DemoLibraryYearsTest, TheFeedAndTheChartsCountTheSamePapersWithoutAYear) {
  struct Step {
    const char* method;
    const char* path;
    json body;
    const char* title;
    int undated;
  } steps[] = {
      // As scripted: numerica and includernw carry no year.
      {"GET", "/api/v1/users/me", json::object(), "2 papers have no publication year", 2},
      {"PATCH", "/api/v1/papers/2012", json{{"year", 2021}}, "1 paper has no publication year", 1},
      {"DELETE", "/api/v1/papers/2023", json::object(), "", 0},
      {"PATCH", "/api/v1/papers/2004", json{{"year", nullptr}}, "1 paper has no publication year", 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.method) + " " + step.path);
    call(step.method, step.path, step.body);
    EXPECT_EQ(undatedTitle(), step.title);
    const json analytics = call("GET", thesis + "/analytics");
    const json& summary = analytics.at("summary");
    // The default of -1 makes a missing field fail, even in the step that expects 0.
    EXPECT_EQ(summary.value("unknown_year_papers", -1), step.undated);
    std::int64_t bucketed = 0;
    for (const json& bucket : analytics.at("publication_years")) bucketed += bucket.value("count", 0);
    EXPECT_EQ(summary.value("dated_papers", -1), bucketed);
    // Each paper is counted once, either in a year's bucket or as undated. Deleting 2023 therefore
    // has to lower the total too, while clearing 2004's year moves that paper from one side to the
    // other.
    EXPECT_EQ(summary.value("papers", -1), bucketed + step.undated);
  }
}

}  // namespace
}  // namespace quorvel
