/*
 * Runs the preferences against a scripted service and a real app stack, checking both what a call
 * returns and what is left in the local store and the outbox. The fixture signs in and initialises
 * the app before it builds the object under test for project "p1" and view "views". Tests that
 * look at queued writes go offline first, so the entries stay in the outbox to be inspected.
 */
#include "features/library/project_view_preferences.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

const QString kKey = QStringLiteral("library_view:p1");

class ProjectViewPreferencesTest : public test::ServiceTest, public test::AppStack {
 protected:
  ProjectViewPreferencesTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    preferences = std::make_unique<ProjectViewPreferences>(quorvelApi, kKey, *app, "p1", "views");
  }

  // The recheck makes the app notice the lost connection; load asks app->online() before it
  // requests the account's copy.
  void offline() {
    goOffline();
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }

  // Puts a write straight into the outbox with the path that load looks for, as if an earlier save
  // had left it there.
  void queuePreferences(const std::string& id, Json body) {
    QueuedWrite write;
    write.id = QString::fromStdString(id);
    write.kind = QueuedWrite::kApi;
    write.payload =
        QueuedWrite::apiPayload("PATCH", "/me/preferences", std::move(body), std::nullopt, "View");
    test::await(store->enqueue(write));
  }

  static Json views(const std::string& project, Json settings) {
    return Json{{"library", {{"views", {{project, std::move(settings)}}}}}};
  }

  // A null Json means that nothing is stored, which differs from a stored empty object.
  Json local() {
    const auto text = test::await(store->value(kKey));
    return text ? Json::parse(text->toStdString()) : Json();
  }

  QuorvelApi quorvelApi{client};
  // Declared after quorvelApi, to which it holds a reference, so it is destroyed first.
  std::unique_ptr<ProjectViewPreferences> preferences;
};

TEST_F(ProjectViewPreferencesTest, LocalThenAccountThenQueuedChanges) {
  struct Case {
    const char* name;
    Json account;
    Json expected;
  };
  const std::vector<Case> cases{
      {"the account wins over this computer",
       views("p1", {{"sort", "added"}, {"direction", "desc"}}),
       {{"sort", "added"}, {"dense", true}, {"direction", "asc"}}},
      {"another project's settings change nothing",
       views("p2", {{"sort", "added"}}),
       {{"sort", "title"}, {"dense", true}, {"direction", "asc"}}},
      {"a malformed answer is left out",
       Json{{"library", {{"views", "grid"}}}},
       {{"sort", "title"}, {"dense", true}, {"direction", "asc"}}},
  };
  // These stay queued for all the cases. The first turns the account's "desc" into "asc"; the
  // second belongs to "p2" and must never show.
  queuePreferences("desktop-write-1", views("p1", {{"direction", "asc"}}));
  queuePreferences("desktop-write-2", views("p2", {{"direction", "desc"}}));
  for (const Case& c : cases) {
    // Reset for each case, because a load writes its merge back and would carry one case's values
    // into the next.
    test::await(store->setValue(kKey, R"({"sort":"title","dense":true})"));
    service.on("GET", api("/me/preferences"), FixtureReply::json(200, c.account.dump()));
    const auto loaded = test::await(preferences->load());
    ASSERT_TRUE(loaded) << c.name;
    EXPECT_EQ(*loaded, c.expected) << c.name;
    EXPECT_EQ(local(), c.expected) << c.name << ": the merge is kept on this computer";
  }

  offline();
  test::await(store->setValue(kKey, "not json"));
  EXPECT_EQ(test::await(preferences->load()), (Json{{"direction", "asc"}}))
      << "offline, an unreadable local value leaves the queued change";
}

TEST_F(ProjectViewPreferencesTest, SavesQueueOnlyTheChangedKeys) {
  offline();
  test::await(store->setValue(kKey, R"({"sort":"title"})"));
  // Fills the known values with {"sort":"title"}. Without this load, the save below would count
  // "sort" as changed and queue it.
  ASSERT_TRUE(test::await(preferences->load()));

  test::await(preferences->save({{"sort", "title"}, {"meta_hide_empty", true}}, {{"sort", "title"}}));
  EXPECT_TRUE(test::await(store->outbox()).isEmpty()) << "nothing changed for the account";
  EXPECT_EQ(local(), (Json{{"sort", "title"}, {"meta_hide_empty", true}}));

  // Both account keys are queued: "sort" differs from "title" and "show_scores" was unknown. The
  // local text is the first argument alone, so "show_scores" is absent from it until the next load
  // merges the outbox.
  test::await(preferences->save({{"sort", "year"}}, {{"sort", "year"}, {"show_scores", false}}));
  const QList<QueuedWrite> queued = test::await(store->outbox());
  ASSERT_EQ(queued.size(), 1);
  EXPECT_EQ(queued[0].payload["method"], "PATCH");
  EXPECT_EQ(queued[0].payload["path"], "/me/preferences");
  EXPECT_EQ(queued[0].payload["body"], views("p1", {{"sort", "year"}, {"show_scores", false}}));
  EXPECT_EQ(queued[0].payload["label"], "Library view settings");
  EXPECT_EQ(local(), (Json{{"sort", "year"}}));
  EXPECT_EQ(test::await(preferences->load()), (Json{{"sort", "year"}, {"show_scores", false}}))
      << "the queued change is part of the next load";
}

TEST_F(ProjectViewPreferencesTest, ALoadThatASaveOvertookGivesNone) {
  offline();
  // The order of these three calls is the test. The load notes a save count of 1 and waits for the
  // first save; the second save raises the count to 2, so the load finds itself overtaken and
  // gives none. Each call runs up to its first wait before the next one is made.
  auto first = preferences->save({{"sort", "title"}}, {{"sort", "title"}});
  auto loading = preferences->load();
  auto second = preferences->save({{"sort", "year"}}, {{"sort", "year"}});
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(test::await(std::move(loading)), std::nullopt);
  EXPECT_EQ(local(), (Json{{"sort", "year"}})) << "the saves ran in order";
}

TEST_F(ProjectViewPreferencesTest, NothingIsWrittenAfterDispose) {
  offline();
  preferences->dispose();
  // Returns before it touches the chain, the store or the outbox.
  test::await(preferences->save({{"sort", "year"}}, {{"sort", "year"}}));
  EXPECT_FALSE(test::await(store->value(kKey)));
  EXPECT_TRUE(test::await(store->outbox()).isEmpty());
  // The load still reads its sources, but the disposed flag makes its final check fail.
  EXPECT_EQ(test::await(preferences->load()), std::nullopt);
}

}  // namespace
}  // namespace quorvel
