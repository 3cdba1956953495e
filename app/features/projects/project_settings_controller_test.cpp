/*
 * Drives a ProjectSettingsController against a scripted service and a hand-moved clock, checking
 * both what the controller shows and which requests reached the service. A test registers the
 * replies, starts a write or load, waits for it with test::await, then compares the state with the
 * recorded requests. The first fixture holds one online controller without a kept copy and covers
 * the write queues, refusals, version conflicts and notices. The second adds the app and its
 * store, and builds controllers on demand, so that a later one can open from what an earlier one
 * kept. Replies carry distinct version numbers, which is how a test tells the answer a shown state
 * came from.
 */
#include "features/projects/project_settings_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/request_failure.h"
#include "data/service_test_fixture.h"
#include "features/projects/kept_project_settings.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Body of a settings answer. `version` is the number the next write has to carry; `settings`
// replaces the whole settings object, so stateBody(5, {"ocr": true}) holds no citation style. The
// keyword k1 is in every such body, whatever settings are passed.
std::string stateBody(int version, const std::string& settings = R"({"citationStyle": "apa"})") {
  return R"({"version": )" + std::to_string(version) + R"(, "settings": )" + settings +
         R"(, "keywords": [{"id": "k1", "keyword": "sleep"}]})";
}

// Body of a project record. `extra` is pasted in raw before the closing brace, so it must start
// with its own comma, as in `, "permissions": [...]`. The test of unchanged fields relies on the
// fixed name and description.
std::string projectBody(const std::string& role, bool archived = false, const std::string& extra = "") {
  return R"({"id": "p1", "name": "Thesis", "description": "Sleep and memory", "role": ")" + role +
         R"(", "is_archived": )" + (archived ? "true" : "false") + extra + "}";
}

class ProjectSettingsControllerTest : public test::ServiceTest {
 protected:
  // Registers the three replies a load needs and loads at version 4. It may be called again in the
  // same test to turn the loaded user into another role.
  void loadAs(const std::string& role, bool archived = false, const std::string& extra = "") {
    service.on("GET", api("/projects/p1"), FixtureReply::json(200, projectBody(role, archived, extra)));
    service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, stateBody(4)));
    service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, R"({"actions": {}})"));
    test::await(settings.load());
    // load() ends normally even when it failed, so only the state shows that the replies were
    // taken. A failed assert leaves this helper but not the test that called it.
    ASSERT_TRUE(settings.state());
    // The catalogue follows in the background; counts of requests start after it.
    ASSERT_TRUE(test::advanceUntil(clock, [&] { return settings.catalogue().has_value(); }));
  }
  // The path has to match exactly, so asking for "/projects/p1" does not count the requests to
  // "/projects/p1/settings".
  std::vector<test::RecordedRequest> sent(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& request : service.requests()) {
      if (request.method == method && request.path == api(path)) out.push_back(request);
    }
    return out;
  }
  // One body for each settings PATCH that reached the service, in order, including those answered
  // with an error. Its size is therefore the number of attempts, not of successes.
  std::vector<Json> patchBodies() const {
    std::vector<Json> bodies;
    for (const auto& request : sent("PATCH", "/projects/p1/settings"))
      bodies.push_back(Json::parse(request.body));
    return bodies;
  }
  void conflict(int repeatStatus);
  // Holds a reply back for 60 ms, so that a write asked for right after finds the one before it
  // still unanswered and has to queue.
  static FixtureReply slow(FixtureReply reply) {
    reply.delay = std::chrono::milliseconds(60);
    return reply;
  }

  // The order of these members matters: `settings` keeps a reference to `quorvelApi` and its
  // callback appends to `handedOn`, so it is built after both and destroyed before them.
  QuorvelApi quorvelApi{client};
  QList<Project> handedOn;
  ProjectSettingsController settings{quorvelApi, [this](const Project& project) { handedOn.append(project); },
                                     QStringLiteral("p1")};
};

TEST_F(ProjectSettingsControllerTest, LoadTakesTheProjectAndSettingsTogetherThenTheCatalogue) {
  loadAs("editor");
  EXPECT_EQ(settings.project()->name(), "Thesis");
  EXPECT_EQ(settings.state()->version, 4);
  EXPECT_FALSE(settings.loading());
  EXPECT_TRUE(handedOn.isEmpty()) << "a load does not hand the record on";
  EXPECT_TRUE(settings.catalogue());
}

TEST_F(ProjectSettingsControllerTest, AFailedLoadKeepsWhatWasLoadedAndSaysWhy) {
  loadAs("editor");
  // Only the settings reply is replaced; the project read still answers 200. One failed half is
  // enough to fail the load, and the service's own detail text becomes the error.
  service.on("GET", api("/projects/p1/settings"),
             FixtureReply::json(500, R"({"detail": "Settings are down."})"));
  test::await(settings.load());
  EXPECT_EQ(settings.error(), "Settings are down.");
  ASSERT_TRUE(settings.state());
  EXPECT_EQ(settings.state()->version, 4);
  EXPECT_FALSE(settings.loading());
}

TEST_F(ProjectSettingsControllerTest,
       TwoWritesBackToBackCarryEachOthersVersionAndChangeNothingBeforeTheAnswer) {
  loadAs("editor");
  // The versions run as a chain: the first write sends 4 and is answered with 5, the second sends
  // 5 and is answered with 6.
  service.onSequence("PATCH", api("/projects/p1/settings"),
                     {slow(FixtureReply::json(200, stateBody(5, R"({"citationStyle": "mla"})"))),
                      FixtureReply::json(200, stateBody(6, R"({"citationStyle": "ieee"})"))});
  // Both writes are asked for before either is awaited, while the loaded version is still 4. A
  // version taken at the call instead of at the start would make the second send 4 as well.
  auto first = settings.patchSettingsKey(QStringLiteral("citationStyle"), Json("mla"));
  auto second = settings.patchSettingsKey(QStringLiteral("citationStyle"), Json("ieee"));
  EXPECT_EQ(settings.citationStyle(), "apa") << "nothing changes before the service answers";
  // A write counts as pending from the moment it is asked for, so the queued one is included.
  EXPECT_EQ(settings.pendingWrites(), 2);
  test::await(std::move(first));
  test::await(std::move(second));
  const std::vector<Json> bodies = patchBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]["version"], 4);
  // The body carries just the changed key, not the whole settings object.
  EXPECT_EQ(bodies[0]["settings"], Json({{"citationStyle", "mla"}}));
  EXPECT_EQ(bodies[1]["version"], 5);
  EXPECT_EQ(settings.citationStyle(), "ieee");
  EXPECT_EQ(settings.pendingWrites(), 0);
}

// Plays one version conflict: loaded at 4, the PATCH with 4 gets a 409, the read gives 9, and the
// PATCH with 9 gets `repeatStatus`. With 200 the state moves to 10; with anything else the write
// fails and the state stays at 4, so the 9 read in between is not shown.
void ProjectSettingsControllerTest::conflict(int repeatStatus) {
  loadAs("editor");
  // Set after the load, so version 9 can only come from the read that follows the conflict.
  service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, stateBody(9)));
  const bool fails = repeatStatus != 200;
  service.onSequence("PATCH", api("/projects/p1/settings"),
                     {FixtureReply::json(409, R"({"detail": "Settings changed."})"),
                      FixtureReply::json(repeatStatus, fails ? R"({"detail": "Settings changed."})"
                                                             : stateBody(10, R"({"ocr": true})"))});
  // Counted after loadAs, which leaves the load's own requests and the catalogue's out of the
  // three expected below.
  const auto before = service.requests().size();
  auto run = [&] { test::await(settings.patchSettingsKey(QStringLiteral("ocr"), Json(true))); };
  if (fails) {
    EXPECT_ANY_THROW(run());
    EXPECT_EQ(settings.state()->version, 4) << "a failed write keeps the last good state";
  } else {
    run();
    EXPECT_EQ(settings.state()->version, 10);
    EXPECT_TRUE(settings.state()->values.ocr());
  }
  const std::vector<Json> bodies = patchBodies();
  ASSERT_EQ(bodies.size(), 2u) << "no third attempt";
  EXPECT_EQ(bodies[1]["version"], 9);
  EXPECT_EQ(service.requests().size() - before, 3u) << "one PATCH, one GET, one PATCH";
  EXPECT_EQ(settings.pendingWrites(), 0);
}

TEST_F(ProjectSettingsControllerTest, AStaleVersionIsReadOnceAndTheWriteRepeatedOnce) { conflict(200); }

TEST_F(ProjectSettingsControllerTest, ASecondConflictFailsWithoutAThirdAttempt) { conflict(409); }

TEST_F(ProjectSettingsControllerTest, AFailedWriteDoesNotBlockTheNext) {
  loadAs("editor");
  service.onSequence("PATCH", api("/projects/p1/settings"),
                     {slow(FixtureReply::json(500, R"({"detail": "Down."})")),
                      FixtureReply::json(200, stateBody(5, R"({"ocr": true})"))});
  auto first = settings.patchSettingsKey(QStringLiteral("ocr"), Json(false));
  auto second = settings.patchSettingsKey(QStringLiteral("ocr"), Json(true));
  // The error comes out of the first task only. The second write waits for the first to end,
  // whether well or badly, and then runs as usual.
  EXPECT_ANY_THROW(test::await(std::move(first)));
  test::await(std::move(second));
  const std::vector<Json> bodies = patchBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[1]["version"], 4) << "the failed write consumed no version";
  EXPECT_TRUE(settings.state()->values.ocr());
}

// A write the user may not make must fail: a caller that took a skipped write
// for a success would report a delete that never happened.
TEST_F(ProjectSettingsControllerTest, RefusedWritesFailWithTheAccessMessageAndSendNothing) {
  // A named write, so that a failure in the loop below says which entry it belongs to. The
  // controller is passed in when the write runs, so building the table sends nothing.
  struct Write {
    const char* name;
    std::function<QCoro::Task<>(ProjectSettingsController&)> run;
  };
  // The name and the archive flag differ from the loaded ones ("Other" against "Thesis", true
  // against false). An unchanged value would be skipped and succeed, which would prove nothing
  // about the refusal.
  const std::vector<Write> writes{
      {"settings key", [](auto& c) { return c.patchSettingsKey(QStringLiteral("ocr"), Json(true)); }},
      {"credit cap", [](auto& c) { return c.setCreditCap(100); }},
      {"visibility", [](auto& c) { return c.setVisibility(QStringLiteral("link")); }},
      {"name", [](auto& c) { return c.saveName(QStringLiteral("Other")); }},
      {"keyword", [](auto& c) { return c.addKeyword(QStringLiteral("rem")); }},
      {"remove keyword",
       [](auto& c) {
         // k1 is in the loaded list, so the refusal comes from the role and not from an unknown
         // keyword.
         return c.removeKeyword(ProjectKeyword{QStringLiteral("k1"), {}});
       }},
      {"delete", [](auto& c) { return c.deleteProject(); }},
      {"archive", [](auto& c) { return c.setArchived(true); }},
      {"transfer", [](auto& c) { return c.transferOwnership(QStringLiteral("u2")); }},
  };
  loadAs("viewer");
  const auto before = service.requests().size();
  for (const Write& write : writes) {
    SCOPED_TRACE(write.name);
    try {
      test::await(write.run(settings));
      // Reached only when the write ended without an error. It records the failure and lets the
      // loop go on to the remaining writes.
      ADD_FAILURE() << "the write completed";
    } catch (const ApiException& error) {
      EXPECT_EQ(error.message(), "Project access changed. This action is no longer allowed.");
      EXPECT_EQ(error.statusCode(), 403);
    }
  }
  EXPECT_EQ(service.requests().size(), before) << "nothing was sent";
  EXPECT_EQ(settings.pendingWrites(), 0);
}

TEST_F(ProjectSettingsControllerTest, AnArchivedProjectRefusesSettingsWritesEvenToItsOwnerButMayBeRestored) {
  loadAs("owner", true);
  EXPECT_FALSE(settings.canEdit());
  EXPECT_FALSE(settings.canTransfer());
  EXPECT_TRUE(settings.canArchive());
  // The archive flag takes away the right to edit even from the owner, while changing the flag
  // itself stays allowed; otherwise an archived project could never be restored.
  EXPECT_ANY_THROW(test::await(settings.patchSettingsKey(QStringLiteral("ocr"), Json(true))));
  // The answer's record is what changes the project here: it replaces the archived one, goes to
  // the callback, and gives the right to edit back without another load.
  service.on("PATCH", api("/projects/p1"), FixtureReply::json(200, projectBody("owner", false)));
  test::await(settings.setArchived(false));
  EXPECT_FALSE(settings.project()->isArchived());
  ASSERT_EQ(handedOn.size(), 1);
  EXPECT_FALSE(handedOn[0].isArchived()) << "the session hears of the restored record";
  EXPECT_TRUE(settings.canEdit());
}

// Nothing is loaded, so no role allows a write and both queues refuse. The empty request list also
// shows that a write does not start a load by itself.
TEST_F(ProjectSettingsControllerTest, WritesBeforeTheSettingsLoadFailAndSendNothing) {
  EXPECT_ANY_THROW(test::await(settings.patchSettingsKey(QStringLiteral("ocr"), Json(true))));
  EXPECT_ANY_THROW(test::await(settings.saveName(QStringLiteral("New"))));
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(settings.pendingWrites(), 0);
}

TEST_F(ProjectSettingsControllerTest, UnchangedProjectFieldsAreSkippedQuietly) {
  // An owner is loaded, so a missing request means the value was found unchanged, not that the
  // write was refused.
  loadAs("owner");
  int notices = 0;
  QObject::connect(&settings, &ChangeNotifier::changed, [&] { ++notices; });
  test::await(settings.saveName(QStringLiteral("  Thesis ")));
  // A name that is empty after trimming is treated like an unchanged one: it is neither sent nor
  // reported as an error.
  test::await(settings.saveName(QStringLiteral("   ")));
  test::await(settings.saveBrief(QStringLiteral("Sleep and memory ")));
  test::await(settings.setArchived(false));
  EXPECT_TRUE(sent("PATCH", "/projects/p1").empty());
  EXPECT_EQ(settings.pendingWrites(), 0);
  // Moves the clock to where a saved notice would be due. The count stays at four writes times two
  // notices, one as the pending count rises and one as it falls.
  clock.advance(ProjectSettingsController::savedNoticeDelay);
  EXPECT_EQ(notices, 8) << "each skipped write notified as it rose and fell, and no saved notice came";
}

TEST_F(ProjectSettingsControllerTest, ANameQueuedBehindAnArchiveFailsWhenItsRightIsGoneAtTheStart) {
  loadAs("owner");
  service.on("PATCH", api("/projects/p1"), slow(FixtureReply::json(200, projectBody("owner", true))));
  auto archive = settings.setArchived(true);
  // Asked for while the project is still live, so a check at the call alone would let it through.
  // The archive's answer arrives first, and the right is looked at again when the rename starts.
  auto rename = settings.saveName(QStringLiteral("Renamed"));
  test::await(std::move(archive));
  try {
    test::await(std::move(rename));
    ADD_FAILURE() << "the name was saved on an archived project";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.statusCode(), 403);
  }
  // The single PATCH is the archive; the refused rename never reached the service.
  ASSERT_EQ(sent("PATCH", "/projects/p1").size(), 1u);
  EXPECT_EQ(Json::parse(sent("PATCH", "/projects/p1")[0].body), Json({{"is_archived", true}}));
}

TEST_F(ProjectSettingsControllerTest, KeywordsAreSentTrimmedAndJoinTheListOnlyWithTheAnswer) {
  loadAs("editor");
  // Blank text ends without an error and without a request.
  test::await(settings.addKeyword(QStringLiteral("   ")));
  EXPECT_TRUE(sent("POST", "/projects/p1/keywords").empty());
  service.on("POST", api("/projects/p1/keywords"),
             FixtureReply::json(201, R"({"id": "k2", "keyword": "REM"})"));
  test::await(settings.addKeyword(QStringLiteral("  REM ")));
  EXPECT_EQ(Json::parse(sent("POST", "/projects/p1/keywords")[0].body), Json({{"keyword", "REM"}}));
  // k1 from the load plus the k2 just answered. The new keyword goes to the end and shows the
  // service's text.
  ASSERT_EQ(settings.state()->keywords.size(), 2);
  EXPECT_EQ(settings.state()->keywords[1].keyword, "REM");
  service.on("DELETE", api("/projects/p1/keywords/k1"), FixtureReply::json(500, R"({"detail": "No."})"));
  EXPECT_ANY_THROW(test::await(settings.removeKeyword(settings.state()->keywords[0])));
  EXPECT_EQ(settings.state()->keywords.size(), 2) << "a failed removal keeps the keyword";
  EXPECT_EQ(settings.pendingWrites(), 0);
}

TEST_F(ProjectSettingsControllerTest, ABurstOfSavesGivesOneLateNoticeAndNoneAfterDispose) {
  loadAs("editor");
  service.on("PATCH", api("/projects/p1/settings"), FixtureReply::json(200, stateBody(5)));
  int notices = 0;
  QObject::connect(&settings, &ChangeNotifier::changed, [&] { ++notices; });
  test::await(settings.patchSettingsKey(QStringLiteral("ocr"), Json(true)));
  clock.advance(std::chrono::milliseconds(1000));
  // Restarts the wait. Counting the clock steps made here, the first save's notice was due at 1600
  // ms; the second save at 1000 ms moves it to 2600 ms. The next step ends at 2599 ms, past the
  // first due time, and still no notice may have come.
  test::await(settings.patchSettingsKey(QStringLiteral("ocr"), Json(false)));
  const int afterSaves = notices;
  clock.advance(std::chrono::milliseconds(1599));
  EXPECT_EQ(notices, afterSaves) << "the notice waits 1600 ms after the last save";
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(notices, afterSaves + 1);
  test::await(settings.patchSettingsKey(QStringLiteral("ocr"), Json(true)));
  const int beforeDispose = notices;
  // The save just above has left a notice waiting, so dispose has to drop it: the five seconds
  // that follow go well past the 1600 ms delay.
  settings.dispose();
  clock.advance(std::chrono::seconds(5));
  // A write asked for after dispose still ends without an error, but its pending count and result
  // are announced to nobody.
  test::await(settings.patchSettingsKey(QStringLiteral("ocr"), Json(true)));
  EXPECT_EQ(notices, beforeDispose) << "nobody hears of anything after dispose";
}

TEST_F(ProjectSettingsControllerTest, OnlyAnOwnerOfALiveProjectMayOfferItAndTheOfferChangesNothing) {
  // The permissions listed grant editing and deleting to an admin. Offering the project depends on
  // being its owner, so the list does not help there.
  loadAs("admin", false, R"(, "permissions": ["project.edit", "project.archive", "project.delete"])");
  EXPECT_TRUE(settings.canEdit());
  EXPECT_TRUE(settings.canDelete());
  EXPECT_FALSE(settings.canTransfer());
  // load() reads again even when something is loaded, unlike loadIfNeeded(), so the same
  // controller goes from admin to owner.
  loadAs("owner");
  service.on("POST", api("/projects/p1/transfer-ownership"), FixtureReply::json(200, R"({"ok": true})"));
  test::await(settings.transferOwnership(QStringLiteral("u2")));
  EXPECT_EQ(Json::parse(sent("POST", "/projects/p1/transfer-ownership")[0].body), Json({{"user_id", "u2"}}));
  // The offer's answer holds no project record, and the user stays the owner after making it.
  EXPECT_EQ(settings.project()->role(), "owner");
}

// A preset change carries the change, not the list as the page last saw it:
// a delete queued behind a create keeps the new preset, and a conflict applies
// the change to the other member's list.
TEST_F(ProjectSettingsControllerTest, PresetChangesApplyToTheListAsItIsWhenTheyStart) {
  loadAs("editor");
  // The create is answered with a preset "a" that was never loaded here and is the default. The
  // delete can only do its work if it starts from this answer.
  const std::string withAB =
      R"({"summaryPresets": [{"id": "a", "name": "A", "text": "x"}, {"id": "b", "name": "B", "text": "y"}],)"
      R"( "summaryPreset": "a"})";
  service.onSequence("PATCH", api("/projects/p1/settings"),
                     {slow(FixtureReply::json(200, stateBody(5, withAB))),
                      FixtureReply::json(200, stateBody(6, R"({"summaryPresets": []})"))});
  // The page's list is the one loaded (none of its own) when both are asked for.
  auto create = settings.changeSummaryPresets(SummaryPresetChange::save({"b", "B", "y"}));
  // Worked out at the call, over the empty loaded list, this would send an empty list and lose
  // "b". Worked out when it starts, it removes "a" from [a, b] and sends [b].
  auto remove = settings.changeSummaryPresets(SummaryPresetChange::remove(QStringLiteral("a")));
  test::await(std::move(create));
  test::await(std::move(remove));
  const std::vector<Json> bodies = patchBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]["settings"]["summaryPresets"],
            Json::parse(R"([{"id": "b", "name": "B", "text": "y"}])"));
  EXPECT_EQ(bodies[1]["settings"]["summaryPresets"],
            Json::parse(R"([{"id": "b", "name": "B", "text": "y"}])"))
      << "the delete applies to the answer of the create";
  EXPECT_EQ(bodies[1]["settings"]["summaryPreset"], "builtin") << "the removed default falls back";
}

TEST_F(ProjectSettingsControllerTest, APresetChangeAfterAConflictKeepsTheOtherMembersPresets) {
  loadAs("editor");
  const std::string withA =
      R"({"summaryPresets": [{"id": "a", "name": "A", "text": "x"}], "summaryPreset": "a"})";
  // Set after the load, so the first attempt still builds its list from no presets and sends [c].
  // After the 409 this read gives [a], and the change is applied again to send [a, c].
  service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, stateBody(8, withA)));
  service.onSequence(
      "PATCH", api("/projects/p1/settings"),
      {FixtureReply::json(409, R"({"detail": "Changed."})"), FixtureReply::json(200, stateBody(9))});
  test::await(settings.changeSummaryPresets(SummaryPresetChange::save({"c", "C", "z"})));
  const std::vector<Json> bodies = patchBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[1]["settings"]["summaryPresets"].size(), 2u) << "the other member's preset is kept";
  EXPECT_FALSE(bodies[1]["settings"].contains("summaryPreset")) << "saving a preset leaves the default alone";
}

// The settings as an earlier run read them stand in while the service cannot
// be reached: shown, never written, and read again once it is back.
class ProjectSettingsOfflineTest : public test::ServiceTest, public test::AppStack {
 protected:
  // ServiceTest is the first base, so its service, client and clock exist by the time AppStack is
  // given them.
  ProjectSettingsOfflineTest() : AppStack(service, client, clock) {}
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    service.on("GET", api("/projects/p1"), FixtureReply::json(200, projectBody("editor")));
    // Version 4 marks what a kept copy holds. Later replies use 5 or 6, so the version shown tells
    // the copy from a fresh answer.
    service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, stateBody(4)));
    service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, R"({"actions": {}})"));
  }
  // Makes a new controller for the same project from the current store and app, so one made after
  // a restart works with the new run's objects. It has no project callback and no text drafts.
  std::unique_ptr<ProjectSettingsController> controller() {
    return std::make_unique<ProjectSettingsController>(
        quorvelApi, nullptr, QStringLiteral("p1"), nullptr,
        ProjectSettingsController::Offline{KeptProjectSettings::of(*store, QStringLiteral("p1")), app.get()});
  }
  // An online open keeps what it read; then the program stops and starts
  // again with the service gone.
  void keepACopyThenRestartOffline() {
    auto first = controller();
    test::await(first->load());
    ASSERT_TRUE(first->canEdit());
    // The kept copy's write is on the store's thread, which runs in order.
    (void)test::await(store->writingDraftCount());
    // The controller holds a bare pointer to the app and follows its online flag, so it has to go
    // before the stack is restarted.
    first.reset();
    restart();
    // Comes before initialize(), so the new run meets an unreachable service from its start.
    goOffline();
    test::await(app->initialize());
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }
  std::size_t settingsReads() const { return service.requestsTo(api("/projects/p1/settings")).size(); }

  QuorvelApi quorvelApi{client};
};

TEST_F(ProjectSettingsOfflineTest, OpensFromTheKeptCopyRefusesWritesWithTheReasonAndReadsAgainOnline) {
  // An assert that fails inside the helper only leaves the helper; this wrapper stops the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(keepACopyThenRestartOffline());
  // The earlier online run has already read the settings, so the test compares with this count
  // instead of with zero.
  const std::size_t readsBefore = settingsReads();
  auto settings = controller();
  test::await(settings->load());
  EXPECT_EQ(settings->error(), std::nullopt) << "no failure page offline";
  ASSERT_TRUE(settings->state());
  EXPECT_EQ(settings->state()->version, 4);
  ASSERT_TRUE(settings->project());
  EXPECT_EQ(settings->project()->description(), "Sleep and memory");
  EXPECT_TRUE(settings->offline());
  EXPECT_FALSE(settings->canEdit());
  EXPECT_FALSE(settings->canDelete());
  EXPECT_TRUE(settings->canEditTexts()) << "the brief is still typed into, and kept";
  EXPECT_EQ(settingsReads(), readsBefore) << "nothing asked of a service known to be gone";

  try {
    test::await(settings->setVisibility(QStringLiteral("private")));
    ADD_FAILURE() << "a write offline was not refused";
  } catch (const ApiException& refused) {
    // The refusal gives being offline as its reason, not the access-changed message, since the
    // user's rights are not what stands in the way.
    EXPECT_EQ(refused.message(), "You are offline. This change can be made once Quorvel is reachable.");
  }
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/settings/visibility")).empty());

  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  // Version 6 differs from the kept 4, so the wait below can see that the service was really read
  // again.
  service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, stateBody(6)));
  test::await(app->recheckOnline());
  // The test does not call load() again: the controller notices the app coming back online and
  // reads by itself. That read runs in the background, so the clock has to be moved until it has
  // ended.
  ASSERT_TRUE(test::advanceUntil(clock, [&] {
    return !settings->offline() && settings->state()->version == 6;
  })) << "back online, the service's settings replace the kept copy";
  EXPECT_TRUE(settings->canEdit());
}

TEST_F(ProjectSettingsOfflineTest, OfflineWithNothingKeptSaysSoAndOpensOnceOnline) {
  // SetUp signs in but opens no project, so the store holds no copy for the controller to fall
  // back on.
  goOffline();
  test::await(app->recheckOnline());
  auto settings = controller();
  test::await(settings->load());
  EXPECT_FALSE(settings->state());
  ASSERT_TRUE(settings->error());
  EXPECT_TRUE(settings->error()->startsWith("You are offline")) << settings->error()->toStdString();
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  // A load that failed for want of a connection is repeated without being asked once the service
  // is back, and its success clears the error.
  ASSERT_TRUE(test::advanceUntil(clock, [&] { return settings->state().has_value(); }));
  EXPECT_EQ(settings->error(), std::nullopt);
}

TEST_F(ProjectSettingsOfflineTest, AServiceThatNeverAnswersGivesTheKeptCopyNotAFailure) {
  {
    auto first = controller();
    test::await(first->load());
    (void)test::await(store->writingDraftCount());
  }
  // If this reply were ever used, version 5 would show; seeing 4 at the end proves the settings
  // came from the copy.
  FixtureReply silent = FixtureReply::json(200, stateBody(5));
  silent.stallBeforeHeaders = true;
  service.on("GET", api("/projects/p1/settings"), silent);
  auto settings = controller();
  const std::size_t readsBefore = service.requestsTo(api("/projects/p1/settings")).size();
  // Kept as a task instead of awaited, because the test has to move the clock while the load is
  // still running.
  auto loading = settings->load();
  // The clock may only move once the request has reached the service, so that the wait for the
  // first byte has begun. Processing events by hand lets the load make progress meanwhile.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return service.requestsTo(api("/projects/p1/settings")).size() > readsBefore;
  }));
  // One second past the client's limit for the first byte, which ends the silent request as
  // unanswered.
  clock.advance(client.timeouts().firstByte + std::chrono::seconds(1));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !settings->loading();
  }));
  // Released only after the load has ended, so the held reply cannot be what ended it.
  service.release();
  EXPECT_EQ(settings->error(), std::nullopt);
  ASSERT_TRUE(settings->state());
  EXPECT_EQ(settings->state()->version, 4);
  // Here the app was never taken offline; showing the copy is enough by itself to forbid editing.
  EXPECT_TRUE(settings->fromKeptCopy());
  EXPECT_FALSE(settings->canEdit());
}

}  // namespace
}  // namespace quorvel
