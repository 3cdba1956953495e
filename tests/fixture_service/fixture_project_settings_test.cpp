/*
 * Runs the project settings store mostly as a client meets it: a small JSON script is loaded into
 * a real fixture service, and requests go to it over HTTP on the loopback address. Writes are
 * followed by reads of the settings, the project or the projects list, so a test sees the kept
 * state as well as the status answered. The last test leaves the service out and calls the store
 * directly, because it has to build the store twice over one kept file.
 */
#include "fixture_project_settings.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>
#include <string>

#include "fixture_script.h"
#include "fixture_utc_time.h"

namespace quorvel::test {
namespace {

using nlohmann::json;

// One project owned by the user and one shared to read, over a scripted list.
json script() {
  // loadScript builds each kept project from these routes: the record, then the settings, then the
  // keywords laid into the settings as "keywords". "read" has neither a settings nor a keywords
  // route, so its state starts as an empty object. A record is required: without one loadScript
  // throws.
  return json::parse(R"({
    "routes": [
      {"method": "GET", "path": "/api/v1/projects/own", "body": {"id": "own", "name": "Own", "role": "owner",
        "permissions": [], "is_archived": false}},
      {"method": "GET", "path": "/api/v1/projects/own/settings", "body": {"version": 3, "visibility": "team",
        "settings": {"exportInclude": {"dois": true}}}},
      {"method": "GET", "path": "/api/v1/projects/own/keywords", "body": [{"id": "k1", "keyword": "sleep"}]},
      {"method": "GET", "path": "/api/v1/projects/read", "body": {"id": "read", "name": "Read", "role": "viewer",
        "permissions": ["library.view"], "is_archived": false}},
      {"method": "GET", "path": "/api/v1/projects/page", "body": {"projects": [
        {"id": "own", "name": "Own", "is_archived": false}, {"id": "read", "name": "Read"}], "total": 2}},
      {"method": "GET", "path": "/api/v1/projects/page?tab=archived", "body": {"projects": [], "total": 0}}
    ],
    "project_settings_store": {"projects": {"own": {}, "read": {}}}
  })");
}

class FixtureProjectSettingsTest : public ::testing::Test {
 protected:
  // The members below are already constructed when this body runs, so the script is loaded into a
  // service that has its port.
  FixtureProjectSettingsTest() { loadScript(service, script()); }
  httplib::Result patch(const std::string& path, const json& body) {
    return client.Patch("/api/v1/projects/" + path, body.dump(), "application/json");
  }
  // Parses whatever body comes back without looking at the status, so use it only where an answer
  // with JSON is expected.
  json get(const std::string& path) { return json::parse(client.Get("/api/v1/projects/" + path)->body); }

  // Must stay declared before the client, whose initializer asks the service for its port.
  FixtureService service;
  httplib::Client client{"127.0.0.1", service.port()};
};

TEST_F(FixtureProjectSettingsTest, SettingsAreVersionedAndDottedKeysMergeIntoTheNestedObject) {
  // Version 3 is the scripted one, so the write is accepted and the stored version becomes 4. The
  // dotted key lands beside the scripted "dois" instead of replacing the whole "exportInclude"
  // object.
  const auto written = patch("own/settings", {{"version", 3}, {"settings", {{"exportInclude.notes", true}}}});
  ASSERT_EQ(written->status, 200);
  const json state = get("own/settings");
  EXPECT_EQ(state["version"], 4);
  EXPECT_EQ(state["settings"]["exportInclude"], json({{"dois", true}, {"notes", true}}));
  EXPECT_EQ(state["keywords"][0]["keyword"], "sleep");
  // The same version 3 is now one behind the stored 4.
  EXPECT_EQ(patch("own/settings", {{"version", 3}, {"settings", {{"ocr", true}}}})->status, 409)
      << "a stale version is refused";
  EXPECT_FALSE(get("own/settings")["settings"].contains("ocr"));
}

TEST_F(FixtureProjectSettingsTest, WritesAreRefusedByRole) {
  struct Case {
    const char* name;
    std::function<httplib::Result()> send;
  };
  // The requests are held as callables and sent in the loop below, so a failure can be reported
  // under its case's name.
  const std::vector<Case> cases{
      {"settings",
       [&] {
         return patch("read/settings", {{"version", 1}, {"settings", {{"ocr", true}}}});
       }},
      {"name",
       [&] {
         return patch("read", {{"name", "Mine now"}});
       }},
      {"archive",
       [&] {
         return patch("read", {{"is_archived", true}});
       }},
      {"keyword",
       [&] {
         return client.Post("/api/v1/projects/read/keywords", R"({"keyword": "x"})", "application/json");
       }},
      {"visibility",
       [&] {
         return client.Put("/api/v1/projects/read/visibility", R"({"visibility": "link"})",
                           "application/json");
       }},
      {"delete", [&] { return client.Delete("/api/v1/projects/read"); }},
      {"transfer",
       [&] {
         return client.Post("/api/v1/projects/read/transfer-ownership", R"({"user_id": "u"})",
                            "application/json");
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.send()->status, 403) << c.name;
  EXPECT_EQ(get("read")["name"], "Read");
}

TEST_F(FixtureProjectSettingsTest, TheProjectsListFollowsRenamesArchiveAndDelete) {
  // Both changes go in one request: once the project is archived, a rename is refused, as checked
  // further down.
  ASSERT_EQ(patch("own", {{"name", "Renamed"}, {"is_archived", true}})->status, 200);
  const json active = json::parse(client.Get("/api/v1/projects/page")->body);
  ASSERT_EQ(active["projects"].size(), 1u);
  EXPECT_EQ(active["projects"][0]["id"], "read");
  // The scripted archived tab is empty, so this entry can only come from the store laying its kept
  // projects over the list.
  const json archived = json::parse(client.Get("/api/v1/projects/page?tab=archived")->body);
  ASSERT_EQ(archived["projects"].size(), 1u);
  EXPECT_EQ(archived["projects"][0]["name"], "Renamed");
  EXPECT_EQ(patch("own", {{"name", "Again"}})->status, 403) << "an archived project refuses edits";
  EXPECT_EQ(client.Delete("/api/v1/projects/own")->status, 204);
  EXPECT_EQ(client.Get("/api/v1/projects/own")->status, 404);
  EXPECT_TRUE(json::parse(client.Get("/api/v1/projects/page?tab=archived")->body)["projects"].empty());
}

// A project made or deleted here is stamped with the time it happened, as
// the service stamps it: the projects home reads "Edited" and "Deleted" ages
// off these, so a fixed day would age with the calendar.
TEST(FixtureProjectSettingsTimes, AProjectMadeOrDeletedIsStampedNow) {
  // Only list tabs that the script holds get the store's overlay, so the deleted tab has to be
  // added before the script is loaded.
  json withBin = script();
  withBin["routes"].push_back(json::parse(
      R"({"method": "GET", "path": "/api/v1/projects/page?tab=deleted", "body": {"projects": [], "total": 0}})"));
  FixtureService service;
  loadScript(service, withBin);
  httplib::Client client("127.0.0.1", service.port());
  // Only the date part is compared, so the seconds between the request and the check don't matter.
  const auto today = [] { return utcNow().substr(0, 10); };
  const auto made = client.Post("/api/v1/projects", R"({"name": "Ponds"})", "application/json");
  ASSERT_TRUE(made && made->status == 201);
  const json record = json::parse(made->body);
  EXPECT_EQ(record.value("updated_at", std::string()).substr(0, 10), today()) << made->body;
  const std::string id = record["id"];
  ASSERT_EQ(client.Delete("/api/v1/projects/" + id)->status, 204);
  const json bin = json::parse(client.Get("/api/v1/projects/page?tab=deleted")->body);
  ASSERT_EQ(bin["projects"].size(), 1u) << bin.dump();
  EXPECT_EQ(bin["projects"][0].value("deleted_at", std::string()).substr(0, 10), today()) << bin.dump();
}

TEST(FixtureProjectSettingsKept, WhatWasWrittenOutlivesTheService) {
  const std::string file = ::testing::TempDir() + "/kept-project-settings.json";
  // A file left by an interrupted run would already hold the new name, and the test would pass
  // without anything being saved.
  std::remove(file.c_str());
  const json store =
      json::parse(R"({"projects": {"own": {"record": {"id": "own", "name": "Own", "role": "owner"},
    "state": {"version": 1, "settings": {}}}}})");
  RecordedRequest rename;
  rename.method = "PATCH";
  rename.path = "/api/v1/projects/own";
  rename.body = R"({"name": "Kept"})";
  {
    // The first store is gone before the second is built, so the two share nothing but the file.
    FixtureProjectSettings first(store, file);
    ASSERT_EQ(first.answer("/api/v1", rename).status, 200);
  }
  // Built from the same store JSON, which still says "Own"; "Kept" has to come from the file.
  FixtureProjectSettings again(store, file);
  RecordedRequest read;
  read.method = "GET";
  read.path = "/api/v1/projects/own";
  EXPECT_EQ(json::parse(again.answer("/api/v1", read).body)["name"], "Kept");
  std::remove(file.c_str());
}

}  // namespace
}  // namespace quorvel::test
