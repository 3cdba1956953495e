/*
 * Drives TabletWritings against a scripted service and a signed-in application controller,
 * checking both what it shows and how many requests it sends. The tests set the replies, call
 * showProject and wait for the load to end or the writings to arrive. They cover a plain load, a
 * switch during a load, a return from offline and a retry.
 */
#include "features/mobile_shell/tablet_writings.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The first writing has no update time or name, which leaves its meta line at the file count. The
// second claims to be read-only although it is Plain, to show that the claim is ignored.
const std::string kThesisWritings = R"([{"id":"w1","title":"Thesis","format":"latex","file_count":3},)"
                                    R"({"id":"w2","title":"Notes","format":"plain","read_only":true}])";

class TabletWritingsTest : public test::ServiceTest, public test::AppStack {
 protected:
  TabletWritingsTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    writings = std::make_unique<TabletWritings>(quorvelApi, *app);
  }
  // The object holds references to quorvelApi and app, so it goes before the fixtures are torn
  // down.
  void TearDown() override { writings.reset(); }

  [[nodiscard]] std::size_t asked(const std::string& project) const {
    return service.requestsTo(api("/projects/" + project + "/writings")).size();
  }
  // A failed assertion here leaves only this helper; the calling test goes on to its own checks.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] { return !writings->loading(); }));
  }

  QuorvelApi quorvelApi{client};
  std::unique_ptr<TabletWritings> writings;
};

TEST_F(TabletWritingsTest, AProjectLoadsItsWritingsInTheServicesOrder) {
  service.on("GET", api("/projects/p1/writings"), FixtureReply::json(200, kThesisWritings));
  writings->showProject(QStringLiteral("p1"));
  EXPECT_EQ(writings->body(), TabletWritingsBody::loading);
  settle();
  ASSERT_TRUE(writings->writings());
  ASSERT_EQ(writings->writings()->size(), 2);
  EXPECT_EQ(writings->body(), TabletWritingsBody::list);
  const WritingSummary& thesis = writings->writings()->at(0);
  const WritingSummary& notes = writings->writings()->at(1);
  EXPECT_EQ(writingFormatLabel(thesis), QStringLiteral("LaTeX"));
  EXPECT_EQ(writingPlanBadge(thesis), QStringLiteral("Pro"));
  EXPECT_EQ(writingMetaLine(thesis, clock.now()), QStringLiteral("3 files"));
  // Plain is never read-only and carries no plan badge.
  EXPECT_FALSE(writingReadOnly(notes));
  EXPECT_EQ(writingPlanBadge(notes), std::nullopt);
  EXPECT_EQ(writingsCountLabel(2), QStringLiteral("2 drafts"));
  EXPECT_EQ(writingsCountLabel(1), QStringLiteral("1 draft"));

  // The same project again asks nothing.
  writings->showProject(QStringLiteral("p1"));
  settle();
  EXPECT_EQ(asked("p1"), 1u);
}

TEST_F(TabletWritingsTest, AProjectChangedDuringALoadLoadsTheNewOneAndDropsTheOldAnswer) {
  FixtureReply slow = FixtureReply::json(200, R"([{"id":"old","title":"Old"}])");
  // Holds the reply back until release(), so the first load stays open across the change of
  // project.
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/projects/p1/writings"), slow);
  service.on("GET", api("/projects/p2/writings"), FixtureReply::json(200, R"([{"id":"new","title":"New"}])"));

  writings->showProject(QStringLiteral("p1"));
  // Waits until the request has arrived; switching sooner might test no load in flight.
  ASSERT_TRUE(test::waitUntil([&] { return asked("p1") == 1u; }));
  writings->showProject(QStringLiteral("p2"));
  ASSERT_TRUE(test::waitUntil([&] { return writings->writings().has_value(); }));
  EXPECT_EQ(writings->writings()->at(0).id(), QStringLiteral("new"));
  EXPECT_FALSE(writings->loading());

  service.release();
  // The condition never holds, so this only lets time pass for the late answer to arrive; nothing
  // should happen, so there is no event to wait for.
  test::waitUntil([] { return false; }, 200);
  ASSERT_EQ(writings->writings()->size(), 1);
  EXPECT_EQ(writings->writings()->at(0).id(), QStringLiteral("new"));
  EXPECT_EQ(writings->projectId(), QStringLiteral("p2"));
  EXPECT_FALSE(writings->loading());
}

TEST_F(TabletWritingsTest, OfflineShowsTheNoticeAndComingBackLoadsOnce) {
  service.on("GET", api("/projects/p1/writings"), FixtureReply::json(200, kThesisWritings));
  goOffline();
  // The controller has to notice the loss first, or showProject would still send a request.
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  writings->showProject(QStringLiteral("p1"));
  EXPECT_EQ(writings->body(), TabletWritingsBody::offline);
  EXPECT_EQ(asked("p1"), 0u);

  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  // No second showProject call: the change signal from this recheck starts the load.
  test::await(app->recheckOnline());
  ASSERT_TRUE(app->online());
  ASSERT_TRUE(test::waitUntil([&] { return writings->writings().has_value(); }));
  EXPECT_EQ(asked("p1"), 1u);
  // Later changes of the controller ask nothing more.
  test::await(app->recheckOnline());
  settle();
  EXPECT_EQ(asked("p1"), 1u);
}

TEST_F(TabletWritingsTest, AFailedLoadShowsWhyAndTryAgainLoads) {
  service.onSequence("GET", api("/projects/p1/writings"),
                     {FixtureReply::json(500, R"({"error":{"message":"Writings are resting."}})"),
                      FixtureReply::json(200, "[]")});
  writings->showProject(QStringLiteral("p1"));
  settle();
  EXPECT_EQ(writings->body(), TabletWritingsBody::failed);
  EXPECT_EQ(writings->error(), QStringLiteral("Writings are resting."));
  // Calls load() directly, as showProject with the same project would return early. The empty
  // array counts as loaded, so the body is empty rather than loading.
  test::await(writings->load());
  EXPECT_EQ(writings->body(), TabletWritingsBody::empty);
  EXPECT_EQ(writings->error(), std::nullopt);
}

}  // namespace
}  // namespace quorvel
