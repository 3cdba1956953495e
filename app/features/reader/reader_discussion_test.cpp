// The reader's discussion (replies and resolving, straight to the service)
// and its settling of sync conflicts.

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/api_exception.h"
#include "data/store/cache_protection_exception.h"
#include "features/reader/reader_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;
using test::ReaderControllerTest;

// The failure's message as a caller shows it; "<none>" when it succeeded.
template <class Task>
QString failureOf(Task task) {
  // The handler catches everything, so a refusal by the service, a lost connection and a plain
  // std::exception all come back as text to compare. std::current_exception has to be read inside
  // the handler, where it still holds the failure.
  try {
    test::await(std::move(task));
  } catch (...) {
    return apiErrorMessage(std::current_exception());
  }
  return QStringLiteral("<none>");
}

// Adds an opened paper with two marks, and ways to read back what was sent, listed and stored.
// Answers are registered before the call that needs them, and a later listMarks has to take the
// place of the earlier one for the reloads that follow.
class ReaderDiscussionTest : public ReaderControllerTest {
 protected:
  // Paper 7 online with mark s1 (and its replies) stored and listed.
  void openWithMark(const char* replies = "[]") {
    // The replies text is pasted in as it is, so it must be a valid JSON array. With the default
    // "[]" the mark ends in "replies":[]. One string feeds both the store and the listing, so s1
    // reads the same before and after the service has answered.
    const std::string mark =
        std::string(R"({"id":"s1","paper_id":7,"page":1,"kind":"note","is_mine":true,)") + R"("replies":)" +
        replies + "}";
    putMark("s1", Json::parse(mark));
    putMark("s2", {{"page", 2}});
    service.on("GET", api("/papers/7"), FixtureReply::json(200, R"({"id":7,"project_id":"p1"})"));
    listMarks(R"([)" + mark + R"(,{"id":"s2","paper_id":7,"page":2,"kind":"highlight"}])");
    open();
    settle();
    // The order matters as well as the ids, because first() stands for s1 in the tests. A fatal
    // assertion leaves only this helper, not the test that called it.
    ASSERT_EQ(markIds(), QStringList({"s1", "s2"}));
  }
  void listMarks(const std::string& list) {
    service.on("GET", api("/papers/7/annotations"),
               FixtureReply::json(200, R"({"annotations":)" + list + "}"));
  }
  std::size_t listings() const { return service.requestsTo(api("/papers/7/annotations")).size(); }
  // Reads the first request to the path only, and at(0) throws when none was sent. A test that
  // sends twice to one path has to go through requestsTo itself.
  Json bodyOf(const std::string& path) const { return Json::parse(service.requestsTo(api(path)).at(0).body); }
  // Fetches the mark anew on each call, so a check after a reload sees the new state and not the
  // mark passed to the action. The list must not be empty.
  AnnotationMark first() const { return controller->marks().first(); }
  // A missing record becomes a null Json, which lets a test ask for absence with is_null.
  Json stored(const QString& id) {
    const JsonPtr record = test::await(store->record("annotation", id));
    return record ? *record : Json();
  }
};

TEST_F(ReaderDiscussionTest, AReplyAndAResolutionAreSentThenTheMarksReload) {
  openWithMark();
  service.on("POST", api("/annotations/s1/replies"), FixtureReply::json(201, R"({"id":"r1"})"));
  // The new listing has to be in place before the reply is sent, because the reload happens within
  // the awaited call. The answer to the POST carries only the id r1, not a mark that could be
  // shown.
  listMarks(R"([{"id":"s1","paper_id":7,"page":1,"kind":"note","replies":[{"id":"r1","body":"Agreed"}]}])");
  test::await(controller->reply(first(), "Agreed"));
  EXPECT_EQ(bodyOf("/annotations/s1/replies"), (Json{{"body", "Agreed"}}));
  EXPECT_EQ(first().reply(), "Agreed") << "the marks are the service's after the reply";

  service.on("POST", api("/annotations/s1/resolve"), FixtureReply::json(200, "{}"));
  listMarks(R"([{"id":"s1","paper_id":7,"page":1,"kind":"note","resolved_at":"2026-01-05T09:00:00Z"}])");
  test::await(controller->resolve(first(), true));
  EXPECT_EQ(first().raw()->value("resolved_at", ""), "2026-01-05T09:00:00Z");
  // The listing still holds the resolved mark at this point, so for reopening only the request
  // body is checked, not the mark.
  test::await(controller->resolve(first(), false));
  const auto sent = service.requestsTo(api("/annotations/s1/resolve"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Json::parse(sent[0].body), (Json{{"resolved", true}}));
  EXPECT_EQ(Json::parse(sent[1].body), (Json{{"resolved", false}})) << "reopening sends false";
  EXPECT_TRUE(test::await(store->outbox()).isEmpty()) << "the discussion never goes through the outbox";
}

TEST_F(ReaderDiscussionTest, ARefusedReplyOrResolutionFailsWithTheRefusalAndReloadsNothing) {
  openWithMark();
  service.on("POST", api("/annotations/s1/replies"), FixtureReply::json(403, R"({"detail":"Not allowed"})"));
  service.on("POST", api("/annotations/s1/resolve"), FixtureReply::json(409, R"({"detail":"Changed"})"));
  // Taken after openWithMark has settled, so the listing made by opening is already in the number
  // and any rise comes from the two refused calls.
  const std::size_t before = listings();
  EXPECT_EQ(failureOf(controller->reply(first(), "Agreed")), "Not allowed");
  EXPECT_EQ(failureOf(controller->resolve(first(), true)), "Changed");
  // Gives a reload started in the background time to reach the service. Without it the count could
  // be compared too early and a stray listing missed.
  settle();
  EXPECT_EQ(listings(), before);
  EXPECT_FALSE(first().reply().has_value());
}

TEST_F(ReaderDiscussionTest, OfflineAReplyAndAResolutionFailWithTheConnectionMessageAndQueueNothing) {
  openWithMark();
  offline();
  // Offline the requests still go out and break on the way: the discussion is
  // not a mark, so nothing waits in the outbox to be sent later.
  FixtureReply broken = FixtureReply::json(200, R"({"id":"r1"})");
  // Cutting at zero bytes loses the whole answer while the request itself still arrives. That is
  // why the service counts one request for each call although the caller sees a connection
  // failure.
  broken.cutAfterBytes = 0;
  service.on("POST", api("/annotations/s1/replies"), broken);
  service.on("POST", api("/annotations/s1/resolve"), broken);
  const std::size_t before = listings();
  const QString unreachable = QStringLiteral("Could not reach Quorvel. Check your connection and try again.");
  EXPECT_EQ(failureOf(controller->reply(first(), "Agreed")), unreachable);
  EXPECT_EQ(failureOf(controller->resolve(first(), true)), unreachable);
  settle();
  EXPECT_EQ(service.requestsTo(api("/annotations/s1/replies")).size(), 1u) << "sent straight to the service";
  EXPECT_EQ(service.requestsTo(api("/annotations/s1/resolve")).size(), 1u);
  EXPECT_EQ(listings(), before) << "a failed request reloads nothing";
  EXPECT_TRUE(test::await(store->outbox()).isEmpty()) << "nothing is queued for later";
  EXPECT_FALSE(first().reply().has_value());
  EXPECT_FALSE(first().raw()->contains("resolved_at"));
  EXPECT_FALSE(stored("s1").contains("resolved_at")) << "the stored mark is unchanged";
}

TEST_F(ReaderDiscussionTest, OfflineDeletingAReplyIsRefusedBeforeAnyRequest) {
  // The extra pair of braces round the reply makes "replies" an array with one object in it. The
  // paper is opened after going offline, so this stored mark is what the reader shows.
  putMark("s1", {{"kind", "note"}, {"replies", {{{"id", "r1"}, {"body", "Old"}}}}});
  offline();
  open();
  // Caught by type here instead of through failureOf, since the kind of exception is part of what
  // is checked: a std::logic_error raised by the app, not an error from a request. Any other type
  // would escape and fail the test.
  try {
    test::await(controller->deleteReply("r1"));
    FAIL() << "no failure";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Changing a reply needs a connection.");
  }
  EXPECT_EQ(service.requestsTo(api("/annotation-replies/r1")).size(), 0u);
  EXPECT_EQ(first().reply(), "Old");
}

TEST_F(ReaderDiscussionTest, EditingAndDeletingAReplyKeepTheServicesMarkWithoutAListing) {
  openWithMark(R"([{"id":"r1","body":"Old","is_mine":true}])");
  const std::size_t before = listings();
  // A reply change is answered with the whole parent mark, so s1 can be replaced in the reader and
  // in the store from the answer alone. The registered listing still says "Old", so a reload here
  // would also undo the text that the checks below expect.
  service.on("PATCH", api("/annotation-replies/r1"),
             FixtureReply::json(200, R"({"id":"s1","paper_id":7,"project_id":"p1","page":1,"kind":"note",
                                         "replies":[{"id":"r1","body":"New","is_mine":true}]})"));
  test::await(controller->editReply("r1", "  New \n"));
  EXPECT_EQ(bodyOf("/annotation-replies/r1"), (Json{{"body", "New"}})) << "the text is trimmed";
  EXPECT_EQ(first().reply(), "New");
  EXPECT_EQ(stored("s1")["replies"][0]["body"], "New");
  EXPECT_EQ(markIds(), QStringList({"s1", "s2"})) << "the other marks stay";

  service.on("DELETE", api("/annotation-replies/r1"),
             FixtureReply::json(200, R"({"id":"s1","paper_id":7,"project_id":"p1","page":1,"kind":"note",
                                         "replies":[]})"));
  test::await(controller->deleteReply("r1"));
  EXPECT_TRUE(first().replies().isEmpty());
  // The stored mark keeps an empty array and does not lose the key.
  EXPECT_EQ(stored("s1")["replies"], Json::array());
  EXPECT_EQ(markIds(), QStringList({"s1", "s2"}));
  EXPECT_EQ(listings(), before) << "the answer is the mark: no listing is asked for";
}

TEST_F(ReaderDiscussionTest, ARefusedReplyChangeKeepsTheStoredMark) {
  openWithMark(R"([{"id":"r1","body":"Old","is_mine":true}])");
  service.on("PATCH", api("/annotation-replies/r1"), FixtureReply::json(403, R"({"detail":"Not yours"})"));
  // The edit must leave no trace in either place, so the shown mark and the stored record are both
  // compared with the old text.
  EXPECT_EQ(failureOf(controller->editReply("r1", "New")), "Not yours");
  EXPECT_EQ(first().reply(), "Old");
  EXPECT_EQ(stored("s1")["replies"][0]["body"], "Old");
}

TEST_F(ReaderDiscussionTest, AnAnswerForTheAccountThatLeftIsNotStored) {
  openWithMark(R"([{"id":"r1","body":"Old","is_mine":true}])");
  FixtureReply held = FixtureReply::json(200, R"({"id":"s1","paper_id":7,"project_id":"p1","page":1,
                                                  "kind":"note","replies":[{"id":"r1","body":"New"}]})");
  // Holds the answer back until release(), which opens a gap between sending the edit and
  // receiving its result.
  held.stallBeforeHeaders = true;
  service.on("PATCH", api("/annotation-replies/r1"), held);
  auto editing = controller->editReply("r1", "New");
  // The store may be cleared only once the request is known to have gone out. Cleared sooner, the
  // edit could start after the change of account and the test would no longer cover an answer that
  // arrives late.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/annotation-replies/r1")).size() == 1; }));
  test::await(store->clearAccountData());
  service.release();
  ASSERT_TRUE(test::waitUntil([&] { return editing.isReady(); }));
  // The service did answer 200, yet the call has to end in an exception, because the data the edit
  // was started on has been cleared in the meantime.
  EXPECT_THROW(test::await(std::move(editing)), CacheProtectionException);
  EXPECT_TRUE(stored("s1").is_null()) << "the old account's mark must not come back into the cleared store";
}

// ---- Conflicts

class ReaderConflictTest : public ReaderDiscussionTest {
 protected:
  // The queued text must be a JSON object, as it is pasted in unescaped. The key is the same on
  // each call, so saving again replaces the conflict and the count stays at 1. The refresh is what
  // brings the saved conflict into the controller's view.
  void saveConflict(const char* queued) {
    const std::string conflict = std::string(R"({"paper_id":7,"queued":)") + queued +
                                 R"(,"server":{"id":"s1","paper_id":7,"body":"theirs"}})";
    test::await(store->saveConflict("annotation-edit-1", "annotation", Json::parse(conflict)));
    test::await(app->refreshOfflineState());
  }
};

TEST_F(ReaderConflictTest, KeepingBothStoresBothMarksAndClearsTheConflict) {
  openWithMark();
  saveConflict(R"({"client_id":"c1","edited_at":"2026-01-01T10:00:00.000Z","data":{"body":"mine"}})");
  ASSERT_EQ(controller->syncPart().conflicts().size(), 1);
  EXPECT_EQ(controller->syncPart().syncView().state, ReaderSyncState::conflict);
  // Keeping both is answered with two marks: s1 with the service's text and a new s3 with the
  // queued one. The listing below has to hold s3 too, or the reload would drop it from the reader.
  service.on("POST", api("/annotations/s1/conflict"),
             FixtureReply::json(200, R"([{"id":"s1","paper_id":7,"project_id":"p1","body":"theirs"},
                                         {"id":"s3","paper_id":7,"project_id":"p1","body":"mine"}])"));
  listMarks(
      R"([{"id":"s1","paper_id":7,"page":1,"body":"theirs"},{"id":"s3","paper_id":7,"page":1,"body":"mine"}])");
  test::await(controller->syncPart().settleConflict(controller->syncPart().conflicts().first(), "keep_both"));
  EXPECT_EQ(bodyOf("/annotations/s1/conflict")["strategy"], "keep_both");
  EXPECT_TRUE(controller->syncPart().conflicts().isEmpty()) << "the offline state was reloaded";
  EXPECT_NE(controller->syncPart().syncView().state, ReaderSyncState::conflict);
  EXPECT_TRUE(markIds().contains("s3")) << "the marks were reloaded";
  EXPECT_EQ(stored("s3")["body"], "mine");
}

TEST_F(ReaderConflictTest, AConflictThatCannotBeSettledStays) {
  struct Case {
    const char* name;
    const char* queued;
    const char* strategy;
    const char* failure;
  };
  const Case cases[] = {
      {"keep newest without an edit time", R"({"client_id":"c1","data":{"body":"mine"}})", "keep_newest",
       "This saved edit has no reliable time. Choose Keep both to preserve both versions."},
      {"no client id", R"({"data":{"body":"mine"}})", "keep_both",
       "This conflict no longer has enough information to resolve."},
      {"refused by the service", R"({"client_id":"c1","edited_at":"2026-01-01T10:00:00.000Z"})", "keep_both",
       "Try again"},
  };
  openWithMark();
  // Every conflict request would be answered with "Try again". The first two cases expect other
  // messages, so they must be stopped by the app's own checks: one lacks edited_at, which
  // keep_newest needs, the other lacks client_id. Only the third is complete enough to get the
  // service's refusal.
  service.on("POST", api("/annotations/s1/conflict"), FixtureReply::json(409, R"({"detail":"Try again"})"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saveConflict(c.queued);
    ASSERT_EQ(controller->syncPart().conflicts().size(), 1);
    EXPECT_EQ(failureOf(controller->syncPart().settleConflict(controller->syncPart().conflicts().first(),
                                                              c.strategy)),
              QString(c.failure))
        << "the refusal reaches the caller";
    // Reads the state from the store again, so the conflict is shown to be still saved and not
    // merely left over in the controller's list.
    test::await(app->refreshOfflineState());
    EXPECT_EQ(controller->syncPart().conflicts().size(), 1) << "the conflict stays";
    EXPECT_EQ(controller->syncPart().syncView().state, ReaderSyncState::conflict);
  }
}

}  // namespace
}  // namespace quorvel
