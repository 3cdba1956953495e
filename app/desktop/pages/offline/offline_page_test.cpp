// The "Offline and sync" page over a real application controller and an
// encrypted store, against the scripted service on loopback.

#include "desktop/pages/offline/offline_page.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "features/offline/offline_controller.h"
#include "features/offline/offline_format.h"
#include "models/offline_scope.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Fixture that runs a real application stack against the scripted service. The page is driven
// through its buttons and read back through its text lists, while the service's request counts and
// the store's contents show what really happened behind it. A test scripts the replies it needs
// before the step that asks for them.
class OfflinePageTest : public test::KitTest {
 protected:
  // Puts the API prefix on a path, so "/users/me" becomes "/api/v1/users/me", the address the
  // client requests. The health check is scripted without it, because it lives outside that
  // prefix.
  static std::string api(const std::string& path) { return "/api/v1" + path; }

  // Signs in before each test. The reply for the signed-in user has to be scripted before
  // initialize() runs, and a fatal failure here keeps the test body from running.
  void SetUp() override {
    KitTest::SetUp();
    service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
    stack.storeSignIn();
    test::await(stack.app->initialize());
    test::await(stack.app->settleAuthentication());
    // The sync started by signing in must be over first, or it could overlap with what a test then
    // seeds and counts.
    ASSERT_TRUE(test::waitUntil([&] { return !stack.app->syncing(); }));
  }

  // The window goes first because it owns the page, and the page holds references to the toasts
  // and the application, which have to outlive it.
  void TearDown() override {
    window.reset();
    toasts.dispose();
    KitTest::TearDown();
  }

  // A kept project with its record, one queued write and one conflict whose
  // edit on this computer is the newer.
  void seed() {
    // Everything is written straight to the store, so seeding sends nothing to the service. Call
    // it before showPage() so the page finds the rows when it opens.
    LocalStore& store = *stack.store;
    RecordOptions ofProject;
    ofProject.projectId = "p1";
    test::await(store.upsertRecord("project", "p1", Json{{"id", "p1"}, {"name", "Thesis"}}, ofProject));
    test::await(store.addScope(OfflineScope::project("p1")));
    QueuedWrite write;
    // A fixed id, so that a test can later mark this very write as failed.
    write.id = "desktop-write-1";
    write.kind = QueuedWrite::kApi;
    write.projectId = "p1";
    // The path leaves out the API prefix, which the client adds when sending. The last argument is
    // the text the waiting row shows for this write.
    write.payload = QueuedWrite::apiPayload("PUT", "/papers/5/star", std::nullopt, Json{{"starred", true}},
                                            "Star a paper");
    test::await(store.enqueue(write));
    // The queued edit is from 08:30 and the server's version from 08:00, so this computer's side
    // is the newest by half an hour.
    test::await(store.saveConflict(
        "c1", "annotation",
        {{"server", {{"id", "a1"}, {"body", "Server words"}, {"edited_at", "2026-01-05T08:00:00Z"}}},
         {"queued",
          {{"client_id", "k1"}, {"edited_at", "2026-01-05T08:30:00Z"}, {"data", {{"body", "My words"}}}}}}));
  }

  // Opens the page in a window of its own and waits until it is idle. A second call replaces the
  // window and destroys the earlier page with it, so pointers to that page or its buttons must not
  // be kept across calls.
  OfflinePage* showPage(QSize size = QSize(1120, 900)) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    page = new OfflinePage(*stack.app, toasts, clock, {}, window.get());
    // The window has no layout, so the page would not take its size unless told.
    page->resize(window->size());
    window->show();
    EXPECT_TRUE(settled());
    return page;
  }

  // Waits until no request is under way and the page's controller is neither syncing nor
  // resolving. It returns false on a timeout instead of failing, so callers have to check the
  // result. It reads `page`, which must be set.
  bool settled() {
    const bool done = test::waitUntil([&] {
      return client.exchangesUnderWay() == 0 && !page->controller().syncing() &&
             !page->controller().resolving();
    });
    // Delivers what was posted while waiting, so the page has caught up before a test reads it.
    QCoreApplication::processEvents();
    return done;
  }

  // Cuts the connection and makes the application notice at once, since the recheck has to answer
  // false. A failed assertion here leaves only this helper, not the calling test.
  void goOffline() {
    stack.goOffline();
    ASSERT_FALSE(test::await(stack.app->recheckOnline()));
    QCoreApplication::processEvents();
  }

  // The order of these members matters: the client's address is read from the running service, and
  // the stack is built from both.
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  test::AppStack stack{service, client, clock};
  ToastController toasts{clock, std::chrono::milliseconds(4200)};
  std::unique_ptr<QWidget> window;
  // Owned by `window`, so it dangles once the window is reset.
  OfflinePage* page = nullptr;
};

// Nothing is seeded here. The size is tested before the index in the wait, because the figures may
// not be filled in yet when it first runs.
TEST_F(OfflinePageTest, WithNothingKeptEveryCardSaysSo) {
  showPage();
  ASSERT_TRUE(test::waitUntil(
      [&] { return page->stats().size() == 4 && page->stats()[1] == "Saved scopes|0|Nothing saved yet"; }));
  EXPECT_EQ(page->stats()[0], QString("PDF storage|0.0 MB|0 PDFs on this disk"));
  EXPECT_EQ(page->stats()[2], QString("Waiting|0|Nothing to send"));
  EXPECT_EQ(page->scopeTexts(), QStringList());
  EXPECT_EQ(page->waitingTexts(), QStringList());
  // An empty conflicts card still reports one text, unlike the other two lists. A count of one
  // therefore doesn't prove there is a conflict, which is why later waits also look for the "|"
  // that separates a conflict's parts.
  EXPECT_EQ(page->conflictTexts(), QStringList{"No conflicts."});
  EXPECT_EQ(page->buttonsLabelled("Remove").size(), 0);
}

// A note typed into after its conflict: this computer's side shows when it
// was last changed here, not the time of the version the edit was made over.
TEST_F(OfflinePageTest, ANoteConflictShowsWhenThisComputerLastChangedTheNote) {
  // Three different times, so that a mix-up shows: 09:30 for the last edit here, 07:00 for the
  // version that edit was made over and 08:00 for the server's version.
  test::await(stack.store->saveConflict(
      "c2", "note",
      {{"note_id", "n1"},
       {"local_edited_at", "2026-01-05T09:30:00Z"},
       {"local",
        {{"id", "n1"}, {"title", "Plan"}, {"body_md", "mine"}, {"updated_at", "2026-01-05T07:00:00Z"}}},
       {"server",
        {{"id", "n1"}, {"title", "Plan"}, {"body_md", "theirs"}, {"updated_at", "2026-01-05T08:00:00Z"}}}}));
  showPage();
  ASSERT_TRUE(test::waitUntil([&] {
    return page->conflictTexts().size() == 1 && page->conflictTexts()[0].startsWith(u"Project note · Plan");
  })) << page->conflictTexts().join(u'/').toStdString();
  // A conflict's text has five parts: its title, this computer's header and words, then the
  // server's header and words.
  const QStringList conflict = page->conflictTexts()[0].split('|');
  ASSERT_EQ(conflict.size(), 5);
  const auto at = [](const char* text) {
    return std::optional<QDateTime>(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
  };
  // The expected header comes from the page's own formatter, so the check doesn't depend on how a
  // time is written.
  EXPECT_EQ(conflict[1],
            offlineConflictSideHeader(QStringLiteral("This computer"), at("2026-01-05T09:30:00Z"), false));
  // Proves that the 07:00 and 09:30 headers differ. If they read the same, the check above would
  // pass with the wrong time.
  EXPECT_NE(conflict[1],
            offlineConflictSideHeader(QStringLiteral("This computer"), at("2026-01-05T07:00:00Z"), false));
  EXPECT_EQ(conflict[3],
            offlineConflictSideHeader(QStringLiteral("Server"), at("2026-01-05T08:00:00Z"), false));
}

// Follows one seeded conflict from offline, where it can only be looked at here, to online, where
// a button settles it, and then stops keeping the project.
TEST_F(OfflinePageTest, OfflineItShowsTheQueueAndTheConflictAndBackOnlineTheConflictIsResolved) {
  seed();
  showPage();
  goOffline();
  ASSERT_TRUE(
      test::waitUntil([&] { return page->waitingTexts().size() == 1 && page->conflictTexts().size() == 1; }));

  EXPECT_FALSE(page->syncButton()->isActionable()) << "syncing needs a connection";
  EXPECT_FALSE(page->rebuildButton()->isActionable());
  // The figures have fixed places: 0 is PDF storage, 1 saved scopes, 2 waiting and 3 the last
  // sync.
  EXPECT_EQ(page->stats()[1], QString("Saved scopes|1|1 project"));
  EXPECT_EQ(page->stats()[2], QString("Waiting|1|Waiting to sync"));
  EXPECT_TRUE(page->stats()[3] == QString("Last sync|—|Not yet synced") ||
              page->stats()[3].startsWith("Last sync|"))
      << page->stats()[3].toStdString();
  ASSERT_EQ(page->scopeTexts().size(), 1);
  // Only the start is compared, so whatever follows the counts is left open.
  EXPECT_TRUE(page->scopeTexts()[0].startsWith("Thesis|Whole project · 0 papers, drafts and notes"))
      << page->scopeTexts()[0].toStdString();
  EXPECT_TRUE(page->waitingTexts()[0].startsWith("Star a paper|Queued"))
      << page->waitingTexts()[0].toStdString();
  const QStringList conflict = page->conflictTexts()[0].split('|');
  ASSERT_EQ(conflict.size(), 5);
  EXPECT_TRUE(conflict[1].startsWith("THIS COMPUTER · ")) << conflict[1].toStdString();
  EXPECT_TRUE(conflict[1].endsWith(" · NEWEST")) << "this computer's edit is the newer";
  EXPECT_EQ(conflict[2], QString("My words"));
  EXPECT_FALSE(conflict[3].endsWith("NEWEST"));
  EXPECT_EQ(conflict[4], QString("Server words"));
  test::saveScreen(window.get(), QStringLiteral("offline_page_waiting"));

  // Back online, keep the newest version.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  // The recheck has to succeed before the click, and the health reply before the recheck, because
  // the page takes its online state from the application.
  ASSERT_TRUE(test::await(stack.app->recheckOnline()));
  service.on("POST", api("/annotations/a1/conflict"),
             FixtureReply::json(200, R"([{"id":"a1","paper_id":5,"project_id":"p1","body":"My words"}])"));
  QCoreApplication::processEvents();
  // Looked up only now, after the events have run, because a rebuilt card has new buttons and
  // older pointers would be stale.
  const auto newest = page->buttonsLabelled("Keep newest");
  ASSERT_EQ(newest.size(), 1);
  EXPECT_EQ(page->buttonsLabelled("Keep both").size(), 1);
  test::click(newest.first());
  // The empty card also says how the last conflict was settled, which tells this outcome from a
  // page that had no conflict at all.
  ASSERT_TRUE(test::waitUntil([&] {
    return page->conflictTexts() == QStringList{"No conflicts. The newest version was kept."};
  })) << page->conflictTexts().join("\n").toStdString();
  EXPECT_EQ(service.requestsTo(api("/annotations/a1/conflict")).size(), 1u);

  // Stop keeping the project.
  test::click(page->buttonsLabelled("Remove").first());
  // Removing a scope takes a single click, while discarding a write asks first.
  ASSERT_TRUE(test::waitUntil([&] { return page->scopeTexts().isEmpty(); }));
  EXPECT_EQ(page->stats()[1], QString("Saved scopes|0|Nothing saved yet"));
}

// The service answers the resolution with a 500. The conflict must survive with both its text and
// its button, so the user can try again.
TEST_F(OfflinePageTest, ARefusedResolutionLeavesTheConflict) {
  seed();
  showPage();
  ASSERT_TRUE(test::waitUntil(
      [&] { return page->conflictTexts().size() == 1 && page->conflictTexts()[0].contains('|'); }));
  service.on("POST", api("/annotations/a1/conflict"),
             FixtureReply::json(500, R"({"error":{"code":"boom","message":"Resolving failed."}})"));
  // A new row's buttons are shown by a call the layout posts, which can come
  // after the conflict's text is already there.
  ASSERT_TRUE(test::waitUntil([&] { return page->buttonsLabelled("Keep newest").size() == 1; }));
  test::click(page->buttonsLabelled("Keep newest").first());
  // Waits for the refusal to come back. Without it the checks below could pass merely because the
  // request was still on its way.
  ASSERT_TRUE(settled());
  ASSERT_EQ(page->conflictTexts().size(), 1);
  EXPECT_TRUE(page->conflictTexts()[0].contains("My words")) << "the conflict stays";
  EXPECT_EQ(page->buttonsLabelled("Keep newest").size(), 1);
}

// Flattens each toast to one string: "! " in front when it is an error, then the title and ": " if
// it has one, then the message. An untitled error reads "! 1 paper is still not downloaded.".
QStringList toastTexts(const ToastController& toasts) {
  QStringList texts;
  for (const ToastMessage& toast : toasts.toasts())
    texts << (toast.danger ? QStringLiteral("! ") : QString()) +
                 (toast.title ? *toast.title + QStringLiteral(": ") : QString()) + toast.message;
  return texts;
}

// Paper 7 has a file the service refuses at first. Its summary answers 404 throughout, yet the
// paper counts as kept once the file arrives, so a missing summary is no failed download.
TEST_F(OfflinePageTest, AKeptPaperThatCouldNotBeDownloadedIsNamedWithWhyAndRetriedUntilKept) {
  RecordOptions ofProject;
  ofProject.projectId = "p1";
  test::await(stack.store->upsertRecord("project", "p1", Json{{"id", "p1"}, {"name", "Thesis"}}, ofProject));
  RecordOptions ofPaper = ofProject;
  ofPaper.paperId = 7;
  test::await(stack.store->upsertRecord(
      "paper", "7",
      Json{{"id", 7}, {"project_id", "p1"}, {"title", "Lost Paper"}, {"has_file", true}, {"version", 1}},
      ofPaper));
  service.on("GET", api("/papers/7/summary"), FixtureReply::json(404, R"({"error":{"message":"none"}})"));
  service.on("GET", api("/papers/7/annotations"), FixtureReply::json(200, R"({"annotations":[]})"));
  service.on("GET", api("/papers/7/file"),
             FixtureReply::json(503, R"({"error":{"message":"The file store is busy."}})"));
  // Keeping the project makes the first download attempt, which is over before the page exists.
  test::await(stack.app->toggleScope(OfflineScope::project("p1")));
  ASSERT_EQ(stack.app->library().failedPapers().size(), 1);
  // The reason is taken from the library, so the row is checked against what was recorded and not
  // against fixed wording.
  const QString reason = stack.app->library().failedPapers().first().reason;

  showPage(QSize(1120, 1600));
  ASSERT_TRUE(test::waitUntil([&] { return page->notDownloadedTexts().size() == 1; }));
  EXPECT_EQ(page->notDownloadedTexts().first(), "Lost Paper|Not downloaded — " + reason);
  ASSERT_TRUE(test::waitUntil([&] { return page->buttonsLabelled("Retry").size() == 1; }));
  test::saveScreen(window.get(), QStringLiteral("offline_page_not_downloaded"));

  // Still refused: the row stays and an error toast says so.
  test::clickInWindow(page->buttonsLabelled("Retry").first());
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.toasts().isEmpty(); }));
  EXPECT_EQ(toastTexts(toasts), QStringList{"! 1 paper is still not downloaded."});
  // One request came from keeping the project and one from Retry.
  EXPECT_EQ(service.requestsTo(api("/papers/7/file")).size(), 2U);
  EXPECT_EQ(page->notDownloadedTexts().size(), 1);
  // Dismissed so that the next wait for a toast can't be met by this one.
  toasts.dismiss(toasts.toasts().first().id);

  // Scripting the same method and path again replaces the 503, so the next Retry gets the file.
  service.on("GET", api("/papers/7/file"), FixtureReply::bytes(200, "%PDF-1.4 kept", "application/pdf"));
  ASSERT_TRUE(test::waitUntil([&] { return page->buttonsLabelled("Retry").size() == 1; }));
  test::clickInWindow(page->buttonsLabelled("Retry").first());
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.toasts().isEmpty(); }));
  EXPECT_EQ(toastTexts(toasts), QStringList{"Downloaded: Every kept paper is on this computer now."});
  EXPECT_TRUE(page->notDownloadedTexts().isEmpty());
  EXPECT_EQ(page->buttonsLabelled("Retry").size(), 0) << "the card goes with the last missing paper";
  // The row going away is not enough: the store must really hold the document.
  EXPECT_TRUE(test::await(stack.store->documentPath(7)));
}

// The write is marked failed in the store before the page opens, and the service refuses it again
// on Retry. Both answers of the discard question are then tried, "Keep" first because it has to
// leave the write in place for the second.
TEST_F(OfflinePageTest, AFailedWriteOffersRetryAndADiscardThatAsksFirst) {
  seed();
  test::await(stack.store->failWrite("desktop-write-1", "Bad star."));
  service.on("PUT", api("/papers/5/star"), FixtureReply::json(422, R"({"error":{"message":"Bad star."}})"));
  showPage(QSize(1120, 1600));
  ASSERT_TRUE(test::waitUntil([&] { return page->buttonsLabelled("Discard").size() == 1; }));
  EXPECT_EQ(page->waitingTexts(), QStringList{"Star a paper|Last retry — Bad star."});
  EXPECT_TRUE(page->stats()[3].endsWith("|1 write failed"))
      << page->stats()[3].toStdString() << ": never up to date beside a write that failed";

  // Retry sends the write again; refused again, it stays with its error.
  test::clickInWindow(page->buttonsLabelled("Retry").first());
  ASSERT_TRUE(settled());
  // Exactly one request, so opening the page did not resend the failed write; only Retry did.
  EXPECT_EQ(service.requestsTo(api("/papers/5/star")).size(), 1U);
  EXPECT_EQ(test::await(stack.store->outbox()).size(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return page->buttonsLabelled("Discard").size() == 1; }));

  // The discard asks first; "Keep" leaves the write.
  test::clickInWindow(page->buttonsLabelled("Discard").first());
  ASSERT_TRUE(test::waitUntil([&] { return page->buttonsLabelled("Discard change").size() == 1; }));
  test::saveScreen(window.get(), QStringLiteral("offline_page_discard_question"));
  test::clickInWindow(page->buttonsLabelled("Keep").first());
  // The plain Discard button coming back shows that the question was closed.
  ASSERT_TRUE(test::waitUntil([&] { return page->buttonsLabelled("Discard").size() == 1; }));
  EXPECT_EQ(test::await(stack.store->outbox()).size(), 1);

  while (!toasts.toasts().isEmpty()) toasts.dismiss(toasts.toasts().first().id);
  test::clickInWindow(page->buttonsLabelled("Discard").first());
  ASSERT_TRUE(test::waitUntil([&] { return page->buttonsLabelled("Discard change").size() == 1; }));
  test::clickInWindow(page->buttonsLabelled("Discard change").first());
  ASSERT_TRUE(test::waitUntil([&] { return page->waitingTexts().isEmpty(); }));
  EXPECT_TRUE(test::await(stack.store->outbox()).isEmpty());
  // The toast can come after the row has gone, so it gets a wait of its own.
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.toasts().isEmpty(); }));
  EXPECT_TRUE(page->stats()[3].endsWith("|Change feed up to date")) << page->stats()[3].toStdString();
  // The list holds this toast alone because earlier ones were dismissed just before the discard.
  EXPECT_EQ(toastTexts(toasts), QStringList{"Discarded: The change was taken off this computer unsent."});
  // The one request is still the earlier Retry.
  EXPECT_EQ(service.requestsTo(api("/papers/5/star")).size(), 1U) << "never sent again";
}

// Seeded once for four passes, two widths in two themes. The theme is set before the page is
// built, and each pass drops its window before the next begins.
TEST_F(OfflinePageTest, TheCardsStandInACentredColumnAtBothWidthsAndThemes) {
  seed();
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    useTheme(brightness);
    for (const int width : {1120, 1920}) {
      showPage(QSize(width, 1200));
      ASSERT_TRUE(test::waitUntil(
          [&] { return page->conflictTexts().size() == 1 && page->conflictTexts()[0].contains('|'); }));
      settle();
      QCoreApplication::processEvents();
      DButton* sync = page->syncButton();
      const QPoint at = sync->mapTo(page, QPoint(0, 0));
      // Half of 880 is 440, so the right edge may reach 560 + 440 = 1000 in the narrow window and
      // 960 + 440 = 1400 in the wide one, with 2 pixels to spare for rounding.
      EXPECT_LE(at.x() + sync->width(), width / 2 + 440 + 2) << "the column is at most 880 wide";
      EXPECT_GE(at.x(), width / 2) << "the sync buttons end the card's header";
      test::saveScreen(window.get(), QStringLiteral("offline_page_%1_%2")
                                         .arg(width)
                                         .arg(brightness == Brightness::dark ? "dark" : "light"));
      window.reset();
    }
  }
}

}  // namespace
}  // namespace quorvel
