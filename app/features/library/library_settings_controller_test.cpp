/*
 * Checks the settings controller against a scripted service: what it sends, what it takes over
 * from the answer, and when it refuses to write. The base fixture supplies the session, the
 * library controller and the recorded requests, and the controller under test is built on top of
 * them for each test. A test queues the answers, awaits load() or save(), then looks at both the
 * controller's getters and the requests that went out. The rights cases run the same steps over
 * several projects, online and offline.
 */
#include "features/library/library_settings_controller.h"

#include <gtest/gtest.h>

#include "features/library/library_test_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Pastes the settings in as raw JSON text, so settingsAnswer(4, "{}") gives
// {"version":4,"settings":{}}.
std::string settingsAnswer(qint64 version, const std::string& settings) {
  return R"({"version":)" + std::to_string(version) + R"(,"settings":)" + settings + "}";
}

class LibrarySettingsTest : public LibraryControllerTest {
 protected:
  void SetUp() override {
    LibraryControllerTest::SetUp();
    useProject(R"({"id":"p1","name":"P","role":"owner","settings":{"showChildPapers":true}})");
    controller = std::make_unique<LibrarySettingsController>(quorvelApi, *app, *session, *library);
  }
  void TearDown() override {
    // A save can leave a list reload running behind it, so the exchanges must come to rest before
    // the objects they report to are taken down.
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    // The controller holds references to the session and the library, so it has to go before the
    // base TearDown releases them.
    controller->dispose();
    controller.reset();
    LibraryControllerTest::TearDown();
  }
  void useProject(const std::string& json) { session->setProject(Project::fromJson(Json::parse(json))); }
  size_t paperLoads() const { return sent("GET", "/papers").size(); }

  std::unique_ptr<LibrarySettingsController> controller;
};

TEST_F(LibrarySettingsTest, AWriteCarriesTheVersionReadJustBeforeIt) {
  // The two reads answer with different versions, 4 for load() and 7 for the read inside save(),
  // so the version in the PATCH shows which of them was used.
  service.onSequence(
      "GET", api("/projects/p1/settings"),
      {FixtureReply::json(200, settingsAnswer(4, "{}")), FixtureReply::json(200, settingsAnswer(7, "{}"))});
  service.on("PATCH", api("/projects/p1/settings"),
             FixtureReply::json(200, settingsAnswer(8, R"({"autoProcess":false})")));
  service.on("GET", api("/papers"), FixtureReply::json(200, page({})));
  test::await(controller->load());
  ASSERT_TRUE(controller->loaded());
  // Counted after load(), so list requests already made by then are not put down to the save.
  const size_t loadsBefore = paperLoads();
  test::await(controller->save("autoProcess", false));
  const auto patches = sent("PATCH", "/projects/p1/settings");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(Json::parse(patches[0].body), Json::parse(R"({"version":7,"settings":{"autoProcess":false}})"))
      << "the version of the read made for this write, not the one loaded earlier";
  EXPECT_FALSE(controller->autoProcess());
  // The default of 0 makes the check fail if the version from the PATCH answer (8) was not written
  // into the session's project record.
  EXPECT_EQ(session->project()->raw()->value("settings_version", 0), 8);
  EXPECT_FALSE(controller->error());
  EXPECT_EQ(paperLoads(), loadsBefore) << "summaries on upload do not change the list";
}

// No load() comes first here: the first GET is the one save() makes for its version (3), the PATCH
// meets a 409, and the second GET brings version 5 with "OR". That is why two reads are expected,
// and why "AND", the value the user chose, is not in force afterwards.
TEST_F(LibrarySettingsTest, AConflictReloadsTheOtherEditorsValuesAndAsksAgain) {
  service.onSequence("GET", api("/projects/p1/settings"),
                     {FixtureReply::json(200, settingsAnswer(3, "{}")),
                      FixtureReply::json(200, settingsAnswer(5, R"({"tagFilterMode":"OR"})"))});
  service.on("PATCH", api("/projects/p1/settings"),
             FixtureReply::json(409, R"({"error":{"code":"conflict"}})"));
  service.on("GET", api("/papers"), FixtureReply::json(200, page({})));
  ASSERT_TRUE(controller->matchAllTags());
  test::await(controller->save("tagFilterMode", "AND"));
  EXPECT_EQ(sent("GET", "/projects/p1/settings").size(), 2u);
  EXPECT_FALSE(controller->matchAllTags()) << "the values someone else saved are shown";
  EXPECT_EQ(controller->error(), LibrarySettingsController::kConflictMessage);
  EXPECT_FALSE(controller->saving());
  // The reload of the list is not finished when save() returns, so the test waits for the request
  // instead of checking at once.
  EXPECT_TRUE(test::waitUntil([&] { return paperLoads() >= 1; }))
      << "the tag mode changed, so the list reloads";
}

// The project's settings as the record carries them: only a boolean false
// turns processing off, and only "OR" matches any tag.
TEST_F(LibrarySettingsTest, TheProjectsSettingsAreReadAsTheServiceWritesThem) {
  struct Case {
    const char* settings;
    bool matchAllTags, autoProcess;
  };
  const Case cases[] = {
      {"none", true, true},
      {R"("broken")", true, true},
      {R"({"autoProcess":false,"tagFilterMode":"OR"})", false, false},
      {R"({"autoProcess":true,"tagFilterMode":"AND"})", true, true},
      {R"({"autoProcess":"false","tagFilterMode":"or"})", true, true},
      {R"({"autoProcess":0,"tagFilterMode":1})", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // "none" leaves the settings key out of the project altogether, while "broken" in quotes puts
    // a text where an object belongs; both must read as the defaults, true and true.
    const std::string settings =
        c.settings == std::string("none") ? "" : std::string(R"(,"settings":)") + c.settings;
    useProject(R"({"id":"p1","name":"P","role":"owner")" + settings + "}");
    EXPECT_EQ(controller->matchAllTags(), c.matchAllTags);
    EXPECT_EQ(controller->autoProcess(), c.autoProcess);
  }
}

struct EditRightsCase {
  const char* name;
  std::string project;
  bool offline;
  bool canEdit, enabled, loaded;
};

class LibrarySettingsRights : public LibrarySettingsTest,
                              public ::testing::WithParamInterface<EditRightsCase> {};

// Nothing has been loaded in these cases, so loaded() is true only where the app is offline. An
// owner offline therefore has canEdit() true but enabled() false, and the viewer online has all
// three false.
TEST_P(LibrarySettingsRights, WhoMayChangeTheSettings) {
  const EditRightsCase& c = GetParam();
  // The controller was built in SetUp() with another project; swapping the session's project shows
  // that the rights are worked out at each call and not kept.
  useProject(c.project);
  if (c.offline) offline();
  EXPECT_EQ(controller->canEdit(), c.canEdit);
  EXPECT_EQ(controller->enabled(), c.enabled);
  EXPECT_EQ(controller->loaded(), c.loaded);
  test::await(controller->save("autoProcess", false));
  EXPECT_TRUE(sent("PATCH", "/projects/p1/settings").empty()) << "disabled or not loaded: nothing is written";
  test::await(controller->load());
  if (c.offline) {
    EXPECT_TRUE(sent("GET", "/projects/p1/settings").empty()) << "offline opens without a request";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibrarySettingsRights,
    ::testing::Values(
        EditRightsCase{"OwnerOffline", R"({"id":"p1","role":"owner"})", true, true, false, true},
        EditRightsCase{"Archived", R"({"id":"p1","role":"owner","is_archived":true})", true, false, false,
                       true},
        EditRightsCase{"ViewerOnline", R"({"id":"p1","role":"viewer","permissions":["library.add"]})", false,
                       false, false, false}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
