// A live file's unsent edits across a kill: the next start of the program
// sends them as soon as the service answers, without the file being opened.

#include <gtest/gtest.h>

#include <QFile>

#include "data/api/writing_api.h"
#include "data/service_test_fixture.h"
#include "fixture_collab.h"
#include "services/writing_collab_session.h"
#include "services/yjs_bridge.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FixtureReply;

std::shared_ptr<YjsBridge> bundle() {
  QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return YjsBridge::fromSource(QString::fromUtf8(file.readAll()));
}

FixtureReply busy() {
  return FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Busy."}})");
}

class WritingDraftsRestartTest : public test::ServiceTest, public test::AppStack {
 protected:
  WritingDraftsRestartTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    // The service keeps the store alive: the program above it may still be
    // sending while the test object goes.
    test::FixtureCollab::serve(collab, service);
    service.on(
        "GET", api("/writings/w1"),
        FixtureReply::json(200, R"({"id": "w1", "project_id": "p1", "title": "Thesis", "format": "latex"})"));
  }
  void TearDown() override { collab->settle(); }

  // The program before the kill: the file open, an edit typed while the
  // service refuses updates, kept in a draft, and the process gone.
  void editAndKill(const QString& typed) {
    WritingApi writing(client);
    WritingCollabSession::Inputs in;
    in.accountId = QStringLiteral("u1");
    in.api = &writing;
    in.bridge = bundle();
    in.store = store.get();
    in.writingId = QStringLiteral("w1");
    in.fileId = QStringLiteral("f1");
    in.clock = &clock;
    auto session = std::make_unique<WritingCollabSession>(std::move(in));
    test::await(session->open());
    ASSERT_EQ(session->state(), CollabState::saved);
    collab->fail("update", {busy()});
    session->localEdit(session->text().size(), 0, typed);
    ASSERT_TRUE(test::await(session->persistNow()));
    ASSERT_TRUE(test::waitUntil([&] { return session->state() == CollabState::offline; }));
    // No close, no flush: what a kill leaves.
    session.reset();
  }

  QList<Json> drafts() {
    return test::await(
        store->writingDrafts(QStringLiteral("u1"), QStringLiteral("w1"), QStringLiteral("f1")));
  }

  std::shared_ptr<test::FixtureCollab> collab = std::make_shared<test::FixtureCollab>("w1", "f1", "Hello");
};

TEST_F(WritingDraftsRestartTest, TheNextStartSendsTheDraftWithoutOpeningTheFile) {
  test::await(app->initialize());
  editAndKill(QStringLiteral(" world"));
  ASSERT_EQ(drafts().size(), 1);
  ASSERT_EQ(collab->content(), "Hello");

  restart();
  app->writingDrafts().setBridgeLoader(
      []() -> QCoro::Task<std::shared_ptr<YjsBridge>> { co_return bundle(); });
  test::await(app->initialize());
  test::await(app->syncNow(true));
  ASSERT_TRUE(test::waitUntil([&] { return collab->content() == "Hello world" && drafts().isEmpty(); }))
      << collab->content();
  ASSERT_TRUE(test::waitUntil([&] { return app->notice().value().has_value(); }));
  EXPECT_EQ(app->notice().value(),
            QStringLiteral("Edits of 1 file kept on this computer were saved to the service."));
}

TEST_F(WritingDraftsRestartTest, ADraftOnAStateTheServiceLostWaitsForTheUser) {
  test::await(app->initialize());
  // One edit stored, then one unsent; the service then starts over.
  {
    WritingApi writing(client);
    WritingCollabSession::Inputs in;
    in.accountId = QStringLiteral("u1");
    in.api = &writing;
    in.bridge = bundle();
    in.store = store.get();
    in.writingId = QStringLiteral("w1");
    in.fileId = QStringLiteral("f1");
    in.clock = &clock;
    WritingCollabSession session(std::move(in));
    test::await(session.open());
    session.localEdit(5, 0, QStringLiteral(" world"));
    ASSERT_TRUE(test::await(session.saveNow()));
    test::await(session.close());
  }
  editAndKill(QStringLiteral("!"));
  collab->restart();

  restart();
  app->writingDrafts().setBridgeLoader(
      []() -> QCoro::Task<std::shared_ptr<YjsBridge>> { co_return bundle(); });
  WritingDraftSender::Result result;
  QCoro::Task<WritingDraftSender::Result> sending = app->writingDrafts().sendWaiting(QStringLiteral("u1"));
  result = test::await(std::move(sending));
  EXPECT_EQ(result.sent, 0);
  EXPECT_EQ(result.kept, 1);
  EXPECT_EQ(drafts().size(), 1) << "kept for the file's next opening";
  EXPECT_EQ(collab->content(), "Hello world") << "nothing doubled, nothing sent";
  EXPECT_EQ(WritingDraftSender::outcomeText(result),
            QStringLiteral("1 file still has edits kept on this computer: open it to save or recover them."));
}

}  // namespace
}  // namespace quorvel
