/*
 * Saves quick notes through a whole app stack and looks at both ends: the writes pending in the
 * local library and the requests the fixture service received. Offline tests show what is queued,
 * online ones what is sent and what stays after a refusal. Each test sets up its connection and
 * replies before initialize(), then saves.
 */
#include "features/notes/quick_note.h"

#include <gtest/gtest.h>

#include "data/service_test_fixture.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// ServiceTest comes first among the bases, so its service and client are already built when
// AppStack's constructor takes them.
class QuickNoteTest : public test::ServiceTest, public test::AppStack {
 protected:
  QuickNoteTest() : AppStack(service, client, clock) {}
  void SetUp() override { storeSignIn(); }

  // Answers a copy of the pending write with this id, or none once it has left the queue.
  [[nodiscard]] std::optional<QueuedWrite> queued(const QString& id) const {
    for (const QueuedWrite& write : app->library().pendingWrites())
      if (write.id == id) return write;
    return std::nullopt;
  }
};

TEST_F(QuickNoteTest, OfflineTheNoteWaitsLabelledByItsHeadingWithTheWholeBody) {
  goOffline();
  test::await(app->initialize());
  // Outer spaces and the last line break are trimmed away while the inner one stays, so "  ##
  // Method notes\nbody  \n" is stored as "## Method notes\nbody". The label also drops the heading
  // marks.
  const auto id = test::await(
      saveQuickNote(*app, QStringLiteral("p1"), QStringLiteral("  ## Method notes\nbody  \n"), qint64{12}));
  ASSERT_TRUE(id.has_value());
  const auto write = queued(*id);
  ASSERT_TRUE(write.has_value());
  EXPECT_EQ(write->payload["label"], "Note · Method notes");
  EXPECT_EQ(write->payload["method"], "POST");
  EXPECT_EQ(write->payload["path"], "/projects/p1/notes");
  EXPECT_EQ(write->paperId, 12);
  // Compared as dumped text, so the order of the keys counts as well as their values.
  EXPECT_EQ(write->payload["body"].dump(),
            R"({"title":null,"body_md":"## Method notes\nbody","file_id":12,"visibility":"private",)"
            R"("is_pinned":false,"citations":[],"tags":[]})");
  EXPECT_TRUE(service.requestsTo(api("/projects/p1/notes")).empty());
}

TEST_F(QuickNoteTest, BlankTextSavesNothing) {
  goOffline();
  test::await(app->initialize());
  // Compared with the count from before, so the test does not rely on the queue starting empty.
  const qsizetype before = app->library().pendingCount();
  for (const char* text : {"", "   ", "\n\n  \n"})
    EXPECT_FALSE(
        test::await(saveQuickNote(*app, QStringLiteral("p1"), QString::fromUtf8(text), std::nullopt)))
        << text;
  EXPECT_EQ(app->library().pendingCount(), before);
}

TEST_F(QuickNoteTest, OnlineTheQueueSendsItAtOnceAndAnInboxNoteHasNoFile) {
  service.on("POST", api("/projects/p1/notes"), FixtureReply::json(201, R"({"id":"n1"})"));
  test::await(app->initialize());
  const auto id =
      test::await(saveQuickNote(*app, QStringLiteral("p1"), QStringLiteral("Idea"), std::nullopt));
  ASSERT_TRUE(id.has_value());
  // saveQuickNote answers once the write is queued, and the request may follow later, hence the
  // wait before reading it.
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/projects/p1/notes")).empty(); }));
  const Json sent = Json::parse(service.requestsTo(api("/projects/p1/notes")).front().body);
  EXPECT_TRUE(sent["file_id"].is_null());
  EXPECT_EQ(sent["body_md"], "Idea");
}

TEST_F(QuickNoteTest, ARefusedRequestStaysInTheQueue) {
  service.on("POST", api("/projects/p1/notes"), FixtureReply::json(500, R"({"error":{"code":"boom"}})"));
  test::await(app->initialize());
  const auto id =
      test::await(saveQuickNote(*app, QStringLiteral("p1"), QStringLiteral("Keep me"), std::nullopt));
  ASSERT_TRUE(id.has_value());
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/projects/p1/notes")).empty(); }));
  // Brings the app's view of the queue up to date after the failed send, before the note is looked
  // up in it.
  test::await(app->refreshOfflineState());
  EXPECT_TRUE(queued(*id).has_value()) << "a failed send is kept for the next try";
}

}  // namespace
}  // namespace quorvel
