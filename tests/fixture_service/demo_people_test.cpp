// The demo world's people, as the pages that name them read them: one
// roster for the project's settings, People, presence and the header, which
// follows removals and the user's own renames.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <string>

#include "fixture_script.h"

namespace quorvel {
namespace {

using json = nlohmann::json;

// Runs the demo service from its script and checks over HTTP that pages naming the same people or
// project agree with each other. Requests go through one helper, which fails the test on a
// transport error or an error status and hands back the parsed reply. The tests read a page, write
// a removal or a rename, then read again, so the order of the calls matters. googletest builds a
// new fixture, and so a new service, for each test, and the script is loaded before its body runs.
class DemoPeopleTest : public ::testing::Test {
 protected:
  void SetUp() override { test::loadScript(service, test::readScript(QUORVEL_DEMO_SCRIPT)); }

  // Only GET, DELETE and PATCH are matched by name; another method goes out as POST. The body is
  // dropped for GET and DELETE.
  json call(const std::string& method, const std::string& path, const json& body = json::object()) {
    httplib::Client client(service.origin());
    const httplib::Headers headers{{"Authorization", "Bearer demo-token"}};
    httplib::Result reply = method == "GET"      ? client.Get(path, headers)
                            : method == "DELETE" ? client.Delete(path, headers)
                            : method == "PATCH" ? client.Patch(path, headers, body.dump(), "application/json")
                                                : client.Post(path, headers, body.dump(), "application/json");
    EXPECT_TRUE(reply) << method << " " << path;
    if (!reply) return json();
    EXPECT_LT(reply->status, 300) << method << " " << path << ": " << reply->body;
    // With exceptions off, a body that is not JSON, such as an empty one, gives a discarded value
    // instead of throwing, so a DELETE may answer with nothing.
    return json::parse(reply->body, nullptr, false);
  }

  // A member without a name still adds an empty string, so the result's size is the number of
  // members.
  static std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const json& member : list.value("members", json::array())) out.push_back(member.value("name", ""));
    return out;
  }

  test::FixtureService service;
  const std::string thesis = "/api/v1/projects/demo-thesis";
};

TEST_F(DemoPeopleTest, SettingsPeopleAndPresenceCountOneRosterThatFollowsARemoval) {
  const json members = call("GET", thesis + "/members");
  const std::size_t count = members.at("members").size();
  ASSERT_GE(count, 3u);
  EXPECT_EQ(call("GET", thesis + "/settings").value("member_count", 0), count);
  EXPECT_EQ(call("GET", thesis).value("member_count", 0), count);
  const json present = call("POST", thesis + "/presence", json{{"view", "library"}});
  const auto before = names(present);
  // She must be present first, or her absence after the removal would prove nothing.
  ASSERT_NE(std::find(before.begin(), before.end(), "Grace Hopper"), before.end());

  call("DELETE", thesis + "/members/ms-grace");
  EXPECT_EQ(call("GET", thesis + "/members").at("members").size(), count - 1);
  EXPECT_EQ(call("GET", thesis + "/settings").value("member_count", 0), count - 1);
  const auto after = names(call("POST", thesis + "/presence", json{{"view", "library"}}));
  EXPECT_EQ(std::find(after.begin(), after.end(), "Grace Hopper"), after.end())
      << "a removed member is not online";
  // Exactly one fewer: the removal took nobody else offline.
  EXPECT_EQ(after.size(), before.size() - 1);
  // Without this flag the loop would pass unseen if the project were not on the page.
  bool listed = false;
  const json projects = call("GET", "/api/v1/projects/page");
  for (const json& project : projects.value("projects", json::array()))
    if (project.value("id", "") == "demo-thesis") {
      listed = true;
      EXPECT_EQ(project.value("member_count", 0), count - 1) << "the projects list counts the same roster";
    }
  EXPECT_TRUE(listed);
}

TEST_F(DemoPeopleTest, TheUsersOwnRowIsTheAccountsNameAndEmailAfterARename) {
  const json user = call("GET", "/api/v1/users/me");
  // Fetches the members anew at each call, so the same lambda shows the row before and after the
  // rename; with no own row it gives an empty object.
  const auto own = [&]() {
    // Held: a range over a member of a temporary would outlive it.
    const json members = call("GET", thesis + "/members");
    for (const json& member : members.at("members"))
      if (member.value("is_you", false)) return member;
    return json::object();
  };
  EXPECT_EQ(own().value("email", ""), user.value("email", "")) << "the account menu and People agree";

  call("PATCH", "/api/v1/users/me", json{{"name", "Ada Lovelace"}});
  EXPECT_EQ(own().value("name", ""), "Ada Lovelace");
  const auto present = names(call("POST", thesis + "/presence", json{{"view", "library"}}));
  EXPECT_NE(std::find(present.begin(), present.end(), "Ada Lovelace"), present.end());
  // The old name must be gone too, so the rename did not add a second person.
  EXPECT_EQ(std::find(present.begin(), present.end(), "Ada Demo"), present.end());
}

TEST_F(DemoPeopleTest, ARenamedProjectIsNamedSoInItsNotifications) {
  call("PATCH", thesis, json{{"name", "Flow in narrow channels"}});
  for (const char* path : {"/api/v1/notifications", "/api/v1/notifications?unread_only=true"}) {
    // Counts the project's items, since an empty list would otherwise pass.
    int named = 0;
    const json notifications = call("GET", path);
    for (const json& item : notifications.value("items", json::array())) {
      if (item.value("project_id", "") != "demo-thesis") continue;
      EXPECT_EQ(item.value("project_name", ""), "Flow in narrow channels") << path;
      ++named;
    }
    EXPECT_GT(named, 0) << path;
  }
}

}  // namespace
}  // namespace quorvel
