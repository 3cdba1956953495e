/*
 * Runs a PaperDiscussionController against scripted service replies and a seeded local store, and
 * checks the threads, highlights, palette and composer it exposes. The fixture signs in, stores a
 * paper with its folder and annotations, and opens a project session. A test then goes offline or
 * scripts its replies, and calls open(), which builds the controller and waits for its load; both
 * must come first because the load runs inside open(). Messages for the user land in
 * RecordingHost, where the tests read how a failed send() was told.
 */
#include "features/comments/paper_discussion_controller.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/sse_event.h"
#include "data/store/local_store.h"
#include "data/store/local_store_faults.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Stands in for the app's shell. Each showMessage call appends to both lists, so the entries at
// one index belong to the same message; the remaining calls leave no trace.
class RecordingHost : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString& text, const MessageOptions& options) override {
    messages.append(text);
    errors.append(options.error);
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QStringList messages;
  QList<bool> errors;
};

// ServiceTest has to stay the first base: bases are constructed in the order they are listed, and
// AppStack is handed service, client and clock in its constructor call.
class PaperDiscussionTest : public test::ServiceTest, public test::AppStack {
 protected:
  PaperDiscussionTest() : AppStack(service, client, clock) {}

  // The sign-in is stored before the app initializes, and the session comes last because it is
  // built on the initialized app.
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    put("paper", "7",
        {{"id", 7},
         {"project_id", "p1"},
         {"title", "Graphs"},
         {"folder_ids", {3}},
         {"page_count", 12},
         {"added_by", {{"name", "Ada"}}},
         {"created_at", "2025-03-04T10:00:00Z"}});
    put("folder", "3", {{"id", 3}, {"project_id", "p1"}, {"name", "Methods"}});
    // Two project comments (one with replies), a private note, a blank
    // project comment that is still a highlight, and a mark of another paper.
    put("annotation", "a2",
        {{"id", "a2"},
         {"paper_id", 7},
         {"page", 2},
         {"kind", "note"},
         {"body", "Second"},
         {"visibility", "project"},
         {"author_name", "Bo Berg"},
         {"created_at", "2026-02-02T10:00:00Z"},
         {"replies",
          {{{"id", "r2"},
            {"body", "later"},
            {"author_name", "Cy Ng"},
            {"created_at", "2026-02-03T10:00:00Z"}},
           {{"body", "earlier"}, {"created_at", "2026-02-02T11:00:00Z"}}}}});
    // Stored after a2 but created a day earlier, so the order the tests expect cannot come from
    // the order of insertion.
    put("annotation", "a1",
        {{"id", "a1"},
         {"paper_id", 7},
         {"page", 2},
         {"kind", "highlight"},
         {"colour_key", "2"},
         {"body", "First"},
         {"visibility", "project"},
         {"quote", "q"},
         {"created_at", "2026-02-01T10:00:00Z"}});
    // Has no visibility field, which must count as private: it appears among the marks but not in
    // the discussion.
    put("annotation", "a3", {{"id", "a3"}, {"paper_id", 7}, {"page", 1}, {"kind", "note"}, {"body", "Mine"}});
    // The body is only spaces and the colour key is in no default label, so this one record covers
    // both the missing note and the fallback label.
    put("annotation", "a4",
        {{"id", "a4"},
         {"paper_id", 7},
         {"page", 4},
         {"kind", "underline"},
         {"colour_key", "9"},
         {"body", "  "},
         {"visibility", "project"}});
    // Lies in the same project as the others, so paper_id alone must keep it out of paper 7's
    // lists.
    put("annotation", "b1", {{"id", "b1"}, {"paper_id", 8}, {"body", "x"}, {"visibility", "project"}});
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
  }

  // The controller holds references to the session and goes first. A test may have disposed it
  // already, so dispose() has to bear a second call.
  void TearDown() override {
    if (controller) controller->dispose();
    controller.reset();
    session->dispose();
    service.release();
  }

  void put(const QString& kind, const QString& id, Json json) {
    RecordOptions options;
    options.projectId = "p1";
    test::await(store->upsertRecord(kind, id, std::move(json), options));
  }
  // The app learns of the lost connection through recheckOnline(), so that is awaited before the
  // check. A failed ASSERT here returns from this helper, not from the calling test.
  void offline() {
    goOffline();
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }
  void open(qint64 paperId = 7) {
    controller = std::make_unique<PaperDiscussionController>(quorvelApi, *app, host, paperId, *session);
    test::await(controller->load());
  }
  QStringList ids() const {
    QStringList out;
    for (const DiscussionRow& row : controller->discussion()) out << row.id;
    return out;
  }

  // Members are destroyed in reverse order, so the API and host outlive the session and controller
  // that refer to them.
  QuorvelApi quorvelApi{client};
  RecordingHost host;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<PaperDiscussionController> controller;
};

TEST_F(PaperDiscussionTest, OfflineTheCachedPaperListsItsThreadsAndHighlights) {
  offline();
  open();
  ASSERT_EQ(controller->error(), std::nullopt);
  EXPECT_FALSE(controller->loading());
  QStringList marks;
  for (const AnnotationMark& mark : controller->marks()) marks << mark.id();
  // a3 is on page 1, a1 and a2 share page 2 and are split by their creation times, and a4 is on
  // page 4.
  EXPECT_EQ(marks, QStringList({"a3", "a1", "a2", "a4"})) << "by page, then by creation text";

  // The reply without an id is second in the stored array but first by time. Its made-up id ends
  // in 0, so the number counts positions after sorting.
  EXPECT_EQ(ids(), QStringList({"a1", "a2", "a2-reply-0", "r2"}))
      << "private and blank comments are no threads; replies by time";
  const QList<DiscussionRow> rows = controller->discussion();
  EXPECT_EQ(rows[1].authorName, "Bo Berg");
  EXPECT_EQ(rows[2].authorName, "Someone");
  EXPECT_EQ(rows[2].threadId, "a2");
  EXPECT_EQ(rows[0].quote, QString("q"));

  const QList<HighlightRow> highlights = controller->highlights();
  // a2 and a3 are plain notes, which leaves the highlight a1 and the underline a4.
  ASSERT_EQ(highlights.size(), 2);
  EXPECT_EQ(highlights[0].label(), "METHOD · P. 2");
  EXPECT_EQ(highlights[1].label(), "KEY CLAIM · P. 4") << "an unknown key takes the first label";
  EXPECT_EQ(highlights[1].note(), std::nullopt);
  EXPECT_EQ(highlights[0].note(), QString("First"));

  EXPECT_EQ(controller->folderName(), QString("Methods"));
  EXPECT_EQ(controller->location(), "Methods");
  EXPECT_EQ(controller->addedByName(), QString("Ada"));
  EXPECT_EQ(controller->pageCount(), 12);
}

TEST_F(PaperDiscussionTest, APaperThatIsNotCachedFailsTheLoadOffline) {
  offline();
  open(99);
  EXPECT_EQ(controller->error(), PaperDiscussionController::kNotOffline);
  EXPECT_FALSE(controller->loading());
}

TEST_F(PaperDiscussionTest, OnlineAPaperThatCannotBeFetchedSaysTheServicesReason) {
  service.on("GET", api("/papers/99"),
             FixtureReply::json(404, R"({"error":{"message":"This paper was deleted."}})"));
  open(99);
  // Online, the reason in the service's reply must reach the user instead of the fixed offline
  // text.
  EXPECT_NE(controller->error(), PaperDiscussionController::kNotOffline);
  EXPECT_TRUE(controller->error().value_or(QString()).contains("deleted"))
      << controller->error().value_or(QString()).toStdString();
  EXPECT_FALSE(controller->loading());
}

TEST_F(PaperDiscussionTest, AReplyGoesToTheThreadAndNeedsAConnection) {
  offline();
  open();
  // Row 3 is r2 by Cy Ng, a reply inside thread a2. The target becomes the thread's id, and the
  // mention takes the first word of the name.
  const DiscussionRow reply = controller->discussion()[3];
  controller->startReply(reply);
  EXPECT_EQ(controller->replyTarget(), QString("a2")) << "a reply to a reply answers the thread";
  EXPECT_EQ(controller->draft(), "@Cy ");
  EXPECT_EQ(controller->draftPlaceholder(), "Reply to Cy");
  controller->setDraft("@Cy agreed");
  // Unlike a new comment, a reply is not queued offline: send() answers false, and draft and
  // target stay so that the user can try again.
  EXPECT_FALSE(test::await(controller->send()));
  EXPECT_EQ(host.messages, QStringList{PaperDiscussionController::kReplyNeedsConnection});
  EXPECT_EQ(controller->draft(), "@Cy agreed");
  EXPECT_EQ(controller->replyTarget(), QString("a2"));

  // A name of only spaces gives no first word, so neither the mention nor the "Reply to"
  // placeholder is built.
  DiscussionRow blank = reply;
  blank.authorName = "   ";
  controller->startReply(blank);
  EXPECT_EQ(controller->draft(), "");
  EXPECT_EQ(controller->draftPlaceholder(), "Add a comment");
}

TEST_F(PaperDiscussionTest, AnOnlineReplyIsPostedAndClearsTheComposer) {
  service.on("GET", api("/papers/7"),
             FixtureReply::json(200, R"({"id":7,"project_id":"p1","title":"Graphs"})"));
  service.on("POST", api("/annotations/a2/replies"), FixtureReply::json(200, R"({"id":"r9"})"));
  open();
  controller->startReply(controller->discussion()[1]);
  controller->setDraft("  @Bo yes  ");
  EXPECT_TRUE(test::await(controller->send()));
  const auto posts = service.requestsTo(api("/annotations/a2/replies"));
  ASSERT_EQ(posts.size(), 1u);
  // The surrounding spaces of the draft are trimmed before posting, while the mention stays part
  // of the body.
  EXPECT_EQ(Json::parse(posts[0].body), Json::parse(R"({"body":"@Bo yes"})"));
  EXPECT_EQ(controller->draft(), "");
  EXPECT_EQ(controller->replyTarget(), std::nullopt);
  EXPECT_FALSE(controller->sending());

  // Registering the route again makes the second post fail, which shows that a refused reply keeps
  // its draft and still clears the sending flag.
  service.on("POST", api("/annotations/a2/replies"),
             FixtureReply::json(403, R"({"error":{"message":"Not yours."}})"));
  controller->startReply(controller->discussion()[1]);
  controller->setDraft("again");
  EXPECT_FALSE(test::await(controller->send()));
  EXPECT_EQ(host.messages.last(), "Not yours.");
  EXPECT_EQ(controller->draft(), "again");
  EXPECT_FALSE(controller->sending());
}

TEST_F(PaperDiscussionTest, ANewCommentIsQueuedAndListedAtOnceOffline) {
  offline();
  open();
  controller->setDraft("  A new thought ");
  EXPECT_TRUE(test::await(controller->send()));
  EXPECT_EQ(controller->draft(), "");
  const QList<DiscussionRow> rows = controller->discussion();
  const auto added = std::find_if(rows.begin(), rows.end(),
                                  [](const DiscussionRow& r) { return r.body == "A new thought"; });
  ASSERT_NE(added, rows.end());
  EXPECT_EQ(added->authorName, "You");
  // The comment is listed from local data while its upload waits as a single outbox entry.
  const auto outbox = test::await(store->outbox());
  ASSERT_EQ(outbox.size(), 1);
  EXPECT_EQ(outbox[0].kind, "annotation");
}

TEST_F(PaperDiscussionTest, ACommentThatCannotBeQueuedKeepsItsText) {
  offline();
  open();
  // The outbox is broken after open(), so the load succeeds and the failure hits send() alone.
  test::loseOutbox(*store);
  controller->setDraft("Keep me");
  EXPECT_FALSE(test::await(controller->send()));
  EXPECT_EQ(controller->draft(), "Keep me");
  ASSERT_EQ(host.errors, QList<bool>{true});
  // The four rows are a1, a2 and the two replies of a2 from SetUp.
  EXPECT_EQ(controller->discussion().size(), 4) << "nothing was stored";
}

TEST_F(PaperDiscussionTest, TheProjectPaletteTakesWhatItLacksFromTheDefaults) {
  service.on("GET", api("/papers/7"),
             FixtureReply::json(200, R"({"id":7,"project_id":"p1","title":"Graphs"})"));
  service.on("GET", api("/projects/p1/annotations/palette"),
             FixtureReply::json(200, R"({"entries":[{"key":"2","name":"","dot":"#112233","tint":"bad"},
                                                     {"key":"x9"}]})"));
  open();
  // The palette may arrive after load() has finished, so the test waits for its size instead of
  // reading it at once.
  ASSERT_TRUE(test::waitUntil([&] { return controller->palette().size() == 2; }));
  // Fallback works field by field: the empty name and the unreadable tint come from the default
  // for key 2, while the valid dot is kept and gains full opacity. Key x9 has no default of its
  // own and borrows from the first one.
  EXPECT_EQ(controller->palette()[0], (HighlightLabel{"2", "Method", 0xFF112233, 0xFFCFE9D8}));
  EXPECT_EQ(controller->palette()[1], (HighlightLabel{"x9", "Key claim", 0xFFEFD469, 0xFFFBEFB6}));
  EXPECT_EQ(controller->colourFor("none").key, "2") << "the first entry of the project's palette";
}

TEST_F(PaperDiscussionTest, AnEmptyPaletteKeepsTheDefaults) {
  service.on("GET", api("/papers/7"), FixtureReply::json(200, R"({"id":7,"project_id":"p1"})"));
  service.on("GET", api("/projects/p1/annotations/palette"), FixtureReply::json(200, R"({"entries":[]})"));
  open();
  ASSERT_TRUE(
      test::waitUntil([&] { return !service.requestsTo(api("/projects/p1/annotations/palette")).empty(); }));
  // Seeing the request is not enough to prove that nothing changed; the answer must have been
  // received too, so this waits until no exchange is open.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  EXPECT_EQ(controller->palette(), defaultHighlightLabels());
}

TEST_F(PaperDiscussionTest, AnAnnotationEventOfThisPaperReloadsTheMarks) {
  offline();
  open();
  put("annotation", "a5", {{"id", "a5"}, {"paper_id", 7}, {"page", 9}});
  // The event for paper 8 goes first; the one for paper 7 must then bring in a5, raising the marks
  // from four to five.
  emit session->eventArrived(SseEvent{"annotation", R"({"paper_id":8})"});
  QCoreApplication::processEvents();
  emit session->eventArrived(SseEvent{"annotation", R"({"paper_id":7})"});
  ASSERT_TRUE(test::waitUntil([&] { return controller->marks().size() == 5; }));

  controller->dispose();
  // a6 is already in the store, so a reload after dispose() would show up as a sixth mark.
  put("annotation", "a6", {{"id", "a6"}, {"paper_id", 7}, {"page", 9}});
  emit session->eventArrived(SseEvent{"recovery", "{}"});
  QCoreApplication::processEvents();
  EXPECT_EQ(controller->marks().size(), 5) << "a disposed controller follows no events";
}

}  // namespace
}  // namespace quorvel
