#include "features/projects/project_settings_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class ProjectSettingsControllerTest : public test::ServiceTest {
 protected:
  static std::string state(int version, const char* style) {
    return R"({"version": )" + std::to_string(version) + R"(, "settings": {"citationStyle": ")" + style +
           R"(", "summaryDepth": "deep"}})";
  }
  std::vector<Json> patchBodies() const {
    std::vector<Json> bodies;
    for (const auto& request : service.requests()) {
      if (request.method == "PATCH") bodies.push_back(Json::parse(request.body));
    }
    return bodies;
  }

  QuorvelApi quorvelApi{client};
  ProjectSettingsController settings{quorvelApi, QStringLiteral("p1")};
};

TEST_F(ProjectSettingsControllerTest, TheStyleIsUnknownUntilLoadedAndApaWhenTheSettingsHoldNone) {
  EXPECT_FALSE(settings.citationStyle());
  service.on("GET", api("/projects/p1/settings"),
             FixtureReply::json(200, R"({"version": 3, "settings": {}})"));
  test::await(settings.loadIfNeeded());
  EXPECT_EQ(settings.citationStyle(), "apa");
  test::await(settings.loadIfNeeded());
  EXPECT_EQ(service.requests().size(), 1u) << "loaded settings are not loaded again";
}

TEST_F(ProjectSettingsControllerTest, AFailedLoadLeavesNothingLoadedSoTheNextTriesAgain) {
  service.onSequence(
      "GET", api("/projects/p1/settings"),
      {FixtureReply::json(500, R"({"detail": "down"})"), FixtureReply::json(200, state(2, "ieee"))});
  test::await(settings.loadIfNeeded());
  EXPECT_FALSE(settings.citationStyle());
  EXPECT_FALSE(settings.loading());
  test::await(settings.loadIfNeeded());
  EXPECT_EQ(settings.citationStyle(), "ieee");
}

TEST_F(ProjectSettingsControllerTest, AWriteQueuedBehindAnotherCarriesTheVersionTheFirstCameBackWith) {
  service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, state(4, "apa")));
  test::await(settings.loadIfNeeded());
  FixtureReply slow = FixtureReply::json(200, state(5, "mla"));
  slow.delay = std::chrono::milliseconds(50);
  service.onSequence("PATCH", api("/projects/p1/settings"),
                     {slow, FixtureReply::json(200, state(6, "nature"))});
  auto first = settings.patchSettingsKey(QStringLiteral("citationStyle"), Json("mla"));
  auto second = settings.patchSettingsKey(QStringLiteral("citationStyle"), Json("nature"));
  EXPECT_EQ(settings.citationStyle(), "mla") << "the first change shows at once";
  test::await(std::move(first));
  test::await(std::move(second));
  const std::vector<Json> bodies = patchBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]["version"], 4);
  EXPECT_EQ(bodies[0]["settings"], Json({{"citationStyle", "mla"}}));
  EXPECT_EQ(bodies[1]["version"], 5);
  EXPECT_EQ(settings.citationStyle(), "nature");
  EXPECT_EQ(settings.settings()->version, 6);
}

TEST_F(ProjectSettingsControllerTest, ARefusedWriteRestoresTheStyleAndFails) {
  service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, state(4, "apa")));
  test::await(settings.loadIfNeeded());
  service.on("PATCH", api("/projects/p1/settings"),
             FixtureReply::json(409, R"({"detail": "Settings changed."})"));
  EXPECT_ANY_THROW(test::await(settings.patchSettingsKey(QStringLiteral("citationStyle"), Json("acm"))));
  EXPECT_EQ(settings.citationStyle(), "apa");
  EXPECT_EQ(settings.settings()->values.summaryDepth(), "deep") << "the other settings are kept";
}

}  // namespace
}  // namespace quorvel
