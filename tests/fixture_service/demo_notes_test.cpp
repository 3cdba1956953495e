// The demo world's notes as each account reads them: a private note is its
// owner's alone, a shared one is everyone's but says whose it is.

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <string>
#include <utility>

#include "fixture_script.h"

namespace quorvel {
namespace {

using json = nlohmann::json;

// Both accounts talk to one service, and the token passed to send() is what tells them apart, so a
// note written by one can be looked for at once as the other.
class DemoNotesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::loadScript(service, test::readScript(QUORVEL_DEMO_SCRIPT)); }

  // The status and body of a request sent with `token`.
  std::pair<int, json> send(const std::string& token, const std::string& method, const std::string& path,
                            const json& body = json::object()) {
    httplib::Client client(service.origin());
    const httplib::Headers headers{{"Authorization", "Bearer " + token}};
    // Whatever is not GET, DELETE or PATCH goes out as POST. GET and DELETE drop the body, so
    // their parameters have to be in the path.
    httplib::Result reply = method == "GET"      ? client.Get(path, headers)
                            : method == "DELETE" ? client.Delete(path, headers)
                            : method == "PATCH" ? client.Patch(path, headers, body.dump(), "application/json")
                                                : client.Post(path, headers, body.dump(), "application/json");
    EXPECT_TRUE(reply) << method << " " << path;
    // Status 0 matches no HTTP status, so a request without an answer also fails the caller's own
    // check.
    if (!reply) return {0, json()};
    return {reply->status, json::parse(reply->body, nullptr, false)};
  }

  // The thesis' notes as `token`'s account is listed them, by title.
  std::map<std::string, json> listed(const std::string& token) {
    std::map<std::string, json> out;
    const auto [status, notes] = send(token, "GET", thesis + "/notes");
    EXPECT_EQ(status, 200);
    // Titles are the keys, so of two notes with the same title only the later one would be kept.
    for (const json& note : notes) out[note.value("title", "")] = note;
    return out;
  }

  test::FixtureService service;
  const std::string ada = "demo-access-token";
  const std::string grace = "demo-grace-token";
  const std::string thesis = "/api/v1/projects/demo-thesis";
};

TEST_F(DemoNotesTest, APrivateNoteIsItsOwnersAloneAndASharedOneNamesItsOwner) {
  const auto [madeStatus, made] =
      send(ada, "POST", thesis + "/notes", json{{"title", "Ada's draft"}, {"visibility", "private"}});
  ASSERT_EQ(madeStatus, 201);
  EXPECT_TRUE(made.value("is_mine", false));
  // Kept for the requests below: Grace is refused with the id of a note that exists, not with an
  // invented one.
  const std::string id = made.value("id", "");
  send(ada, "POST", thesis + "/notes", json{{"title", "Ada's shared"}, {"visibility", "project"}});
  send(grace, "POST", thesis + "/notes", json{{"title", "Grace's draft"}, {"visibility", "private"}});

  // Listed only after the three notes are made, so each row of the table is checked against the
  // same two snapshots.
  const auto forAda = listed(ada);
  const auto forGrace = listed(grace);
  struct Case {
    const char* title;
    bool adaSees, adaOwns, graceSees, graceOwns;
  } cases[] = {
      {"Ada's draft", true, true, false, false},
      {"Ada's shared", true, true, true, false},
      {"Grace's draft", false, false, true, true},
      // Scripted for the demo user: a private one and a shared one.
      {"Poster figure", true, true, false, false},
      {"Reading plan", true, true, true, false},
      {"Pseudocode conventions", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Asserted rather than expected, because at() in the checks below would throw on a missing
    // title.
    ASSERT_EQ(forAda.count(c.title), c.adaSees ? 1u : 0u);
    ASSERT_EQ(forGrace.count(c.title), c.graceSees ? 1u : 0u);
    if (c.adaSees) {
      // The default is the opposite of the expected value, so a note without is_mine fails. For a
      // note Ada owns, the default is false and true is expected.
      EXPECT_EQ(forAda.at(c.title).value("is_mine", !c.adaOwns), c.adaOwns);
    }
    if (c.graceSees) {
      EXPECT_EQ(forGrace.at(c.title).value("is_mine", !c.graceOwns), c.graceOwns);
    }
  }
  EXPECT_EQ(forGrace.at("Ada's shared").value("author_name", ""), "Ada Demo");
  EXPECT_EQ(forGrace.at("Reading plan").value("author_name", ""), "Ada Demo");

  // Another's private note is not there at all: not read, changed, pinned,
  // deleted nor exported.
  EXPECT_EQ(send(grace, "GET", "/api/v1/notes/" + id).first, 404);
  // Version 1 is the note's current version, as the last check confirms, so the 404 cannot be put
  // down to a stale version.
  EXPECT_EQ(send(grace, "PATCH", "/api/v1/notes/" + id, json{{"base_version", 1}, {"title", "x"}}).first,
            404);
  EXPECT_EQ(
      send(grace, "POST", "/api/v1/notes/" + id + "/pin", json{{"base_version", 1}, {"pinned", true}}).first,
      404);
  EXPECT_EQ(send(grace, "DELETE", "/api/v1/notes/" + id + "?base_version=1").first, 404);
  httplib::Client client(service.origin());
  // Requested directly because send() parses answers as JSON and this one is Markdown.
  const auto exported =
      client.Get(thesis + "/notes/export?format=markdown", {{"Authorization", "Bearer " + grace}});
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->body.find("Ada's draft"), std::string::npos);
  // Finding the shared note shows that the export has content; an empty body would pass the check
  // above as well.
  EXPECT_NE(exported->body.find("Ada's shared"), std::string::npos);
  // Still Ada's, unchanged.
  const auto [status, kept] = send(ada, "GET", "/api/v1/notes/" + id);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(kept.value("title", ""), "Ada's draft");
  // Still version 1, so neither the refused edit nor the refused pin was counted as a change.
  EXPECT_EQ(kept.value("version", 0), 1);
}

}  // namespace
}  // namespace quorvel
