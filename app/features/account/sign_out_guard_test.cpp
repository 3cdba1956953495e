// The question before signing out, over a real application controller and
// store against the scripted service: what it counts, that no sync runs
// while it is asked, and what "Sync first" does.

#include "features/account/sign_out_guard.h"

#include <gtest/gtest.h>

#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The values in each row are queued, conflicts, afterSync and writingDrafts. The last row, {1, 1,
// false, 2}, has 2 drafts and 1 + 1 = 2 other changes, so it covers both plural draft wording and
// the extra sentence.
TEST(SignOutWaitingTest, TheWarningNamesWhatWouldBeLost) {
  const struct {
    SignOutWaiting waiting;
    std::optional<QString> warning;
  } cases[] = {
      {{0, 0, false, 0}, std::nullopt},
      {{2, 0, false, 0}, "2 changes waiting here haven't been sent and will be lost."},
      {{0, 1, false, 0},
       "1 change waiting here hasn't been sent and will be lost. Offline and sync shows why."},
      {{1, 0, true, 0}, "1 change still hasn't been sent and will be lost. Offline and sync shows why."},
      {{0, 0, false, 1},
       "1 writing draft is kept on this device and will be lost. Open their writing files to sync or recover "
       "them before signing out."},
      {{1, 1, false, 2},
       "2 writing drafts are kept on this device and will be lost. 2 other pending changes will also be "
       "lost. "
       "Open their writing files to sync or recover them before signing out."},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(each.waiting.warning(), each.warning)
        << each.waiting.queued << "/" << each.waiting.conflicts << "/" << each.waiting.afterSync << "/"
        << each.waiting.writingDrafts;
  }
}

// Gives each test a signed-in controller and records every question put to it. A test scripts the
// user's choices through answering() and reads asked and heldWhileAsked afterwards.
class SignOutGuardTest : public test::ServiceTest, public test::AppStack {
 protected:
  SignOutGuardTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
    storeSignIn();
    test::await(app->initialize());
    test::await(app->settleAuthentication());
    // A sync still running from start-up could send a write that a test queues next, and the
    // counts would then depend on timing.
    ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
    ASSERT_TRUE(app->signedIn());
  }

  // Answers each question with the next choice and keeps what it was shown
  // and whether syncs were held meanwhile.
  SignOutAsk answering(QList<std::optional<SignOutChoice>> choices) {
    // The choices are captured by value and the lambda is mutable, so each question takes the next
    // one off the list. When the list is empty the answer is none, which counts as cancel, so a
    // guard that asks too often still comes to an end.
    return [this, choices](SignOutWaiting waiting) mutable -> QCoro::Task<std::optional<SignOutChoice>> {
      asked << waiting;
      heldWhileAsked << app->syncHeld();
      co_return choices.isEmpty() ? std::nullopt : choices.takeFirst();
    };
  }

  QList<SignOutWaiting> asked;
  QList<bool> heldWhileAsked;
};

TEST_F(SignOutGuardTest, CountsWhatWaitsAndHoldsSyncsOnlyWhileAsking) {
  // One item of each kind is set up, so that a count read from the wrong place or left out shows
  // in the comparison below.
  queueTagWrite();
  test::await(store->saveConflict("c1", "note", {{"server", Json::object()}}));
  test::await(
      store->putWritingDraft({{"id", "d1"}, {"account_id", "u1"}, {"writing_id", "w"}, {"file_id", "f"}},
                             store->accountGeneration()));
  EXPECT_FALSE(test::await(askBeforeSignOut(*app, answering({SignOutChoice::cancel}))));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0], (SignOutWaiting{1, 1, false, 1}));
  // The list has one entry per question, so this also proves that the guard asked just once.
  EXPECT_EQ(heldWhileAsked, QList<bool>{true});
  EXPECT_FALSE(app->syncHeld()) << "syncs run again after the question";
  EXPECT_TRUE(app->signedIn()) << "the guard never signs out";

  // No answer (dismissed, or not shown) is a cancel; "Sign out" lets the caller go on.
  EXPECT_FALSE(test::await(askBeforeSignOut(*app, answering({std::nullopt}))));
  // The same work is still waiting here: the counts warn the user but do not block the choice to
  // sign out.
  EXPECT_TRUE(test::await(askBeforeSignOut(*app, answering({SignOutChoice::signOut}))));
  EXPECT_TRUE(app->signedIn());
}

// The scripted 200 lets the queued write go out between two questions. The first shows it as
// queued, the second shows zeros with afterSync set.
TEST_F(SignOutGuardTest, SyncFirstSendsTheQueuedWriteAndAsksAgain) {
  service.on("POST", api("/papers/1/tags"), FixtureReply::json(200, R"({"id": 1, "name": "t"})"));
  queueTagWrite();
  EXPECT_TRUE(
      test::await(askBeforeSignOut(*app, answering({SignOutChoice::syncFirst, SignOutChoice::signOut}))));
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[0].queued, 1);
  EXPECT_FALSE(asked[0].afterSync);
  EXPECT_EQ(service.requestsTo(api("/papers/1/tags")).size(), 1u)
      << "the write went out between the questions";
  // Zero counts do not skip the second question; the user still has to confirm the sign-out.
  EXPECT_EQ(asked[1], (SignOutWaiting{0, 0, true, 0}));
  EXPECT_FALSE(asked[1].warning()) << "with everything sent there is nothing to warn about";
}

// The 503 leaves the write in the queue, so the loop comes round with queued still 1 and afterSync
// true, which selects the other wording.
TEST_F(SignOutGuardTest, AFailedSyncAsksAgainWithTheStillWording) {
  service.on("POST", api("/papers/1/tags"), FixtureReply::json(503, R"({"error":{"message":"busy"}})"));
  queueTagWrite();
  EXPECT_FALSE(
      test::await(askBeforeSignOut(*app, answering({SignOutChoice::syncFirst, SignOutChoice::cancel}))));
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[1].queued, 1);
  EXPECT_EQ(asked[1].warning(),
            QString("1 change still hasn't been sent and will be lost. Offline and sync shows why."));
}

TEST_F(SignOutGuardTest, UnstoredWritingEditsStopItBeforeAnyQuestion) {
  // One flusher that reports false is enough for the edits to count as not stored. The scripted
  // signOut must stay unused, which the empty list of questions proves.
  app->editFlushers().add([]() -> QCoro::Task<bool> { co_return false; });
  EXPECT_FALSE(test::await(askBeforeSignOut(*app, answering({SignOutChoice::signOut}))));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(app->notice().value(), kUnstoredEditsNotice);
}

}  // namespace
}  // namespace quorvel
