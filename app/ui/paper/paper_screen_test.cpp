// The phone and tablet paper screen over the offline copy and the scripted
// service: what it shows without a project or a paper, the comment counts
// and the anchor, the composer following the draft, the offline button's
// three states and a refused toggle, another paper on the same screen, the
// tablet's regeneration footer and sheet, and where its taps lead.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "data/store/local_store_faults.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "features/capture/capture_controller.h"
#include "features/comments/paper_discussion_controller.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_route_test_printer.h"
#include "features/mobile/mobile_services.h"
#include "features/paper/paper_regeneration.h"
#include "models/offline_scope.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/kit/sheets.h"
#include "ui/paper/paper_screen.h"
#include "ui/paper/regenerate_sheet.h"

namespace quorvel {
namespace {

using test::FixtureReply;
using namespace mobile;

// Runs the paper screen against a local store seeded with two papers, a folder and two annotations
// of project p1, and by default offline, so what a screen shows comes from that store. open()
// pushes a route, builds the screen in window and waits for its discussion to load; a test then
// drives it with keys, clicks or setRoute and reads the shown texts, the toasts, the navigator or
// the service's requests. Tests that need the service answer /health and recheck the connection
// first. The screen, services and session refer to one another, so SetUp builds them in dependency
// order and TearDown takes them down again, screen first.
class PaperScreenTest : public test::ServiceTest, public test::AppStack {
 protected:
  // ServiceTest is the first base, so it is fully constructed before AppStack's constructor is
  // handed these arguments.
  PaperScreenTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    // The sign-in is stored before initialize(), so the application finds it when it starts.
    storeSignIn();
    test::await(app->initialize());
    put("paper", "7",
        {{"id", 7},
         {"project_id", "p1"},
         {"title", "Graphs"},
         {"folder_ids", {3}},
         {"page_count", 12},
         {"year", 2024},
         {"authors", {{{"full_name", "Ada Byron"}}, {{"full_name", "Bo Berg"}}}},
         {"added_by", {{"name", "Ada"}}},
         {"created_at", "2025-03-04T10:00:00Z"}});
    put("paper", "8", {{"id", 8}, {"project_id", "p1"}, {"title", "Trees"}});
    put("folder", "3", {{"id", 3}, {"project_id", "p1"}, {"name", "Methods"}});
    // Seeded out of time order: a2 goes in before the older a1, and its reply of 3 February stands
    // before the one of 2 February. The second reply has neither an id nor an author, so the
    // screen must cope with a reply that lacks both.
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
    // This one is a highlight that also has a body: it is counted with the comments and has a card
    // on the highlights tab as well.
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
    // MobileServices is built from *captures, so the capture controller has to exist first; the
    // session in turn receives the services through setControllerInputs.
    captures = std::make_unique<CaptureController>(*app, share);
    services = std::make_unique<MobileServices>(quorvelApi, *captures, *app, navigator, toasts, platform);
    navigator.selectProject(QStringLiteral("p1"));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    session->setControllerInputs(*app, *services);
    // Goes offline last, once the application has started and the records are stored. The
    // assertion inside returns only from the helper, but gtest skips a test's body after a fatal
    // failure in SetUp.
    offline();
  }
  // The screen goes first because it holds a reference to the services and its session source
  // returns the raw session pointer. One pass of the event loop then runs what its deletion left
  // queued. The session is disposed before it is deleted, and the services go before the capture
  // controller they were built from.
  void TearDown() override {
    window.reset();
    QCoreApplication::processEvents();
    session->dispose();
    session.reset();
    services.reset();
    captures.reset();
    toasts.dispose();
    service.release();
  }

  // Writes straight to the local store, with no request to the service. It is an upsert, so a
  // second call with the same kind and id replaces the seeded record, as the download test does
  // with paper 7. The project comes from the options, which matters for summaries and annotations,
  // whose JSON names none.
  void put(const QString& kind, const QString& id, Json json) {
    RecordOptions options;
    options.projectId = "p1";
    test::await(store->upsertRecord(kind, id, std::move(json), options));
  }
  // Cutting the connection is not enough: the application reports the state of its last check, so
  // it has to check again before online() turns false.
  void offline() {
    goOffline();
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }
  // Each call replaces the screen of the call before, so a reference returned earlier must not be
  // used afterwards. It also waits for a discussion to load, which a screen without a session does
  // not have; the test without a project therefore builds its own screen.
  PaperScreen& open(PaperRoute route, bool tablet = false, bool withSession = true) {
    // The route goes to the navigator as well as to the screen, because the back label and the
    // taps work on the navigator's stack.
    navigator.push(route);
    ProjectSession* shown = withSession ? session.get() : nullptr;
    auto* screen = new PaperScreen(
        *services, [shown] { return shown; }, route, false, tablet, clock);
    // window owns the screen from here on, and the reset deletes the previous one after the new
    // one has been constructed.
    window.reset(screen);
    screen->resize(tablet ? QSize(1024, 1366) : QSize(390, 844));
    screen->show();
    settle(*screen);
    return *screen;
  }
  // First waits for the discussion's load to end, then pumps the event loop a few more times so
  // that updates queued by that load reach the widgets before a test reads them.
  static void settle(PaperScreen& screen) {
    EXPECT_TRUE(test::waitUntil([&] { return screen.discussion() && !screen.discussion()->loading(); }));
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  // Flattens a toast to one comparable string: title, a bar, the message, and " !" at the end for
  // an error. For example, title "Downloaded" with message "Done" reads "Downloaded | Done", and a
  // toast without a title starts with " | ".
  QStringList toastTexts() const {
    QStringList texts;
    for (const ToastMessage& toast : toasts.toasts())
      texts << (toast.title.value_or(QString()) + " | " + toast.message + (toast.danger ? " !" : ""));
    return texts;
  }
  // Reads the label through the bar's accessible items and gives an empty string when the screen
  // has no tab bar. Index 1 is the comments tab and 2 the highlights tab.
  static QString segmentLabel(PaperScreen& screen, int index) {
    auto* bar = screen.findChild<TSegmentedBase*>();
    return bar ? bar->accessibleItem(index).name : QString();
  }

  // The API, navigator, toasts and platform are declared before the services that are built from
  // them, so they are also destroyed after them.
  QuorvelApi quorvelApi{client};
  MobileNavigator navigator;
  ToastController toasts{clock, MobileServices::toastDefaultDuration};
  test::FakeMobilePlatform platform;
  std::unique_ptr<CaptureController> captures;
  std::unique_ptr<MobileServices> services;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<QWidget> window;
};

TEST_F(PaperScreenTest, WithoutAProjectOnlyTheNoProjectStateShows) {
  // The screen is neither shown nor given a turn of the event loop, so its constructor alone must
  // have built this state.
  navigator.push(PaperRoute{7, PaperTab::summary, MobileTab::library, {}});
  PaperScreen screen(
      *services, [] { return nullptr; }, PaperRoute{7, PaperTab::summary, MobileTab::library, {}}, false,
      false, clock);
  EXPECT_EQ(screen.discussion(), nullptr);
  EXPECT_NE(screen.findChild<TNoProject*>(), nullptr);
  EXPECT_EQ(screen.readButton(), nullptr);
  EXPECT_EQ(screen.offlineButton(), nullptr);
}

TEST_F(PaperScreenTest, OfflineAPaperMissingFromTheCopySaysSoWithNoTabsAndNoBottomArea) {
  // Paper 99 was never stored, and offline it cannot be fetched. The route asks for the comments
  // tab, where the composer would normally show.
  PaperScreen& screen = open(PaperRoute{99, PaperTab::comments, MobileTab::library, {}});
  EXPECT_EQ(screen.shownTexts().filter("This paper is not available offline.").size(), 1);
  EXPECT_EQ(screen.findChild<TSegmentedBase*>(), nullptr);
  EXPECT_EQ(screen.readButton(), nullptr);
  // Unlike the read button, the composer exists in every state, so here it is checked for being
  // hidden and not for being null.
  EXPECT_FALSE(screen.composer()->isVisible());
  EXPECT_FALSE(screen.offlineButton()->tapEnabled()) << "no paper, no toggle";
}

TEST_F(PaperScreenTest, TheHeaderAndTabsShowThePaperWithRepliesCounted) {
  PaperScreen& screen = open(PaperRoute{7, PaperTab::summary, MobileTab::library, {}});
  const QStringList texts = screen.shownTexts();
  // The folder's name comes from the separate folder record, found through the paper's folder_ids,
  // and is shown in capitals.
  EXPECT_TRUE(texts.contains("GRAPHS · METHODS") || texts.filter("METHODS").size() == 1)
      << texts.join('\n').toStdString();
  EXPECT_TRUE(texts.contains("Graphs"));
  EXPECT_TRUE(texts.contains("Ada Byron, Bo Berg"));
  EXPECT_TRUE(texts.contains("2024"));
  // Either text passes: the seeded paper has no summary and its record does not say that it has a
  // file.
  EXPECT_TRUE(texts.contains("No summary yet.") ||
              texts.contains("No PDF for this paper. It is kept as a reference."));
  // a1 and a2 make two, and a2's replies bring it to four; the reply without an id counts too.
  EXPECT_EQ(segmentLabel(screen, 1), "Comments · 4") << "two threads' roots and their two replies";
  EXPECT_EQ(segmentLabel(screen, 2),
            "Highlights · " + QString::number(screen.discussion()->highlights().size()));
  // Nothing was pushed before the paper here. With a search beneath it the same label reads
  // "Search", as the reader test shows.
  EXPECT_EQ(screen.backLabel(), "Library");
  ASSERT_NE(screen.readButton(), nullptr);
}

TEST_F(PaperScreenTest, AnAnchorOnAReplyOpensTheCommentsTabOnce) {
  // r2 is a reply inside a2 and not an annotation of its own, so finding it means looking into the
  // threads. The route asks for the summary, so only the anchor can move the screen to the
  // comments.
  PaperScreen& screen = open(PaperRoute{7, PaperTab::summary, MobileTab::library, QStringLiteral("r2")});
  EXPECT_TRUE(test::waitUntil([&] { return screen.view() == PaperTab::comments; }));
  EXPECT_NE(screen.itemFor("r2"), nullptr);
  // The anchor is acted on once: the user may leave the tab again.
  screen.setView(PaperTab::highlights);
  // Gives a second handling of the anchor the chance to run; if it did, the view would jump back
  // to the comments.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(screen.view(), PaperTab::highlights);
}

TEST_F(PaperScreenTest, AnAnchorNotAmongTheLoadedRowsIsTriedAgainAfterTheNextLoad) {
  PaperScreen& screen = open(PaperRoute{7, PaperTab::summary, MobileTab::library, QStringLiteral("a9")});
  // open() has already waited for the load, so the anchor has been looked for and missed. A miss
  // must not count as handled, or the wait further down would never end in the highlights.
  EXPECT_EQ(screen.view(), PaperTab::summary);
  put("annotation", "a9",
      {{"id", "a9"},
       {"paper_id", 7},
       {"page", 5},
       {"kind", "highlight"},
       {"colour_key", "1"},
       {"quote", "late"}});
  // The new annotation is in the store only; the controller learns of it when it reads the marks
  // again. As a highlight it leads to the highlights tab, where the reply of the test before led
  // to the comments.
  test::await(screen.discussion()->refreshMarks());
  EXPECT_TRUE(test::waitUntil([&] { return screen.view() == PaperTab::highlights; }));
  EXPECT_NE(screen.itemFor("a9"), nullptr);
}

TEST_F(PaperScreenTest, TheComposerFollowsTheDraftAndAnOfflineCommentIsListedAtOnce) {
  PaperScreen& screen = open(PaperRoute{7, PaperTab::comments, MobileTab::library, {}});
  ASSERT_TRUE(screen.composer()->isVisible());
  QLineEdit* field = screen.composer()->lineEdit();
  EXPECT_EQ(field->placeholderText(), "Add a comment");

  QTest::keyClicks(field, "   ");
  // The draft keeps the spaces exactly as typed; only the send button treats such a draft as
  // empty.
  EXPECT_EQ(screen.discussion()->draft(), "   ");
  EXPECT_FALSE(screen.sendButton()->tapEnabled()) << "a draft of spaces sends nothing";

  field->clear();
  QTest::keyClicks(field, "Nice point");
  ASSERT_TRUE(screen.sendButton()->tapEnabled());
  QTest::mouseClick(screen.sendButton(), Qt::LeftButton);
  // An empty draft alone is not the end of sending, so both are awaited. The list has a wait of
  // its own because it fills from the local copy.
  EXPECT_TRUE(test::waitUntil(
      [&] { return screen.discussion()->draft().isEmpty() && !screen.discussion()->sending(); }));
  EXPECT_TRUE(test::waitUntil([&] { return screen.shownTexts().contains("Nice point"); }))
      << "queued offline and listed from the local copy";
  EXPECT_EQ(field->text(), "") << "the field empties with the draft";
  // The four seeded entries and the new comment.
  EXPECT_EQ(segmentLabel(screen, 1), "Comments · 5");
}

TEST_F(PaperScreenTest, AReplyPrefillsTheFieldAndOfflineKeepsItWithTheError) {
  PaperScreen& screen = open(PaperRoute{7, PaperTab::comments, MobileTab::library, {}});
  // The button belongs to the reply's row, yet the answer goes to the thread: the target is a2,
  // while the placeholder takes the first name of r2's author, Cy Ng.
  QWidget* reply = screen.replyButtonFor("r2");
  ASSERT_NE(reply, nullptr);
  QTest::mouseClick(reply, Qt::LeftButton);
  QCoreApplication::processEvents();
  QLineEdit* field = screen.composer()->lineEdit();
  EXPECT_EQ(field->text(), screen.discussion()->draft());
  EXPECT_FALSE(field->text().isEmpty()) << "the mention reaches the field";
  EXPECT_EQ(field->placeholderText(), "Reply to Cy");
  EXPECT_EQ(screen.discussion()->replyTarget(), "a2") << "a reply answers the thread's root";
  QTest::keyClicks(field, "agreed");
  QTest::mouseClick(screen.sendButton(), Qt::LeftButton);
  // Offline a new comment is queued, but a reply is refused with this toast.
  EXPECT_TRUE(test::waitUntil([&] {
    return toastTexts().filter("Replying needs a connection.").size() == 1;
  })) << toastTexts().join('\n').toStdString();
  // The mention stands in front of the typed word, so only the end of the text is compared.
  EXPECT_TRUE(field->text().endsWith("agreed")) << "the draft stays";
}

// One state of the offline button: what keeps the paper before the tap, the label this gives, and
// the toast and scope that follow. The toast is written in the form toastTexts() produces.
struct OfflineButtonCase {
  const char* name;
  const char* keptBy;  // "", "paper" or "folder"
  const char* label;
  const char* toast;
  // False has two readings: the paper's own scope was removed by the tap, or, for a paper kept by
  // its folder, it never existed and the tap must not add it.
  bool paperScopeAfter;
};

class PaperScreenOfflineButton : public PaperScreenTest,
                                 public ::testing::WithParamInterface<OfflineButtonCase> {};

TEST_P(PaperScreenOfflineButton, TogglesOnlyItsOwnScopeAndSaysWhatChanged) {
  const OfflineButtonCase& c = GetParam();
  const QString keptBy = QString::fromUtf8(c.keptBy);
  // The folder case works because seeded paper 7 lists folder 3, the folder whose scope is stored.
  // With an empty keptBy neither scope is added.
  if (keptBy == "paper") test::await(store->addScope({"paper", "7", "p1"}));
  if (keptBy == "folder") test::await(store->addScope(OfflineScope::folder("p1", 3)));
  // The scopes were written to the store behind the application's back, so it has to read them
  // again before the screen asks for them.
  test::await(app->refreshOfflineState());
  PaperScreen& screen = open(PaperRoute{7, PaperTab::summary, MobileTab::library, {}});
  ASSERT_EQ(screen.offlineButton()->semanticLabel(), QString::fromUtf8(c.label));
  // Drops whatever was raised so far, so the exact comparison below sees the tap's toast alone.
  toasts.dispose();
  QTest::mouseClick(screen.offlineButton(), Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return !toastTexts().isEmpty(); }));
  EXPECT_EQ(toastTexts(), QStringList{QString::fromUtf8(c.toast)});
  EXPECT_EQ(app->hasScope("paper", "7"), c.paperScopeAfter);
}

// The last function turns the case's name into the test's name, so a name must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    States, PaperScreenOfflineButton,
    ::testing::Values(
        OfflineButtonCase{
            "NotKept", "", "Keep offline",
            "Kept offline | It downloads on Wi‑Fi, then reads and searches without a connection.", true},
        OfflineButtonCase{"KeptDirectly", "paper", "Kept offline",
                          "Removed from this phone | The PDF will download again when you open it.", false},
        OfflineButtonCase{
            "KeptThroughItsFolder", "folder", "Kept offline",
            "Kept offline | Its project or folder keeps it on this phone. Change that in Offline and sync.",
            false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PaperScreenTest, ARefusedToggleShowsTheApplicationsMessageAsAnError) {
  PaperScreen& screen = open(PaperRoute{7, PaperTab::summary, MobileTab::library, {}});
  // The failure is set up after the screen has opened, so it is the tap that meets it and not the
  // screen's own loading.
  test::loseOfflineScopes(*store);
  QTest::mouseClick(screen.offlineButton(), Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return !toastTexts().isEmpty(); }));
  const QStringList shown = toastTexts();
  ASSERT_EQ(shown.size(), 1);
  // The trailing mark is what toastTexts() adds for an error toast.
  EXPECT_TRUE(shown[0].endsWith(" !")) << shown[0].toStdString();
  EXPECT_FALSE(shown[0].contains("Kept offline |")) << "nothing was kept";
  ASSERT_TRUE(app->message().has_value());
  EXPECT_TRUE(shown[0].contains(*app->message()));
}

// A kept paper whose offline copy could not be made says so where it is
// read, with why and a retry, and wears no kept check.
TEST_F(PaperScreenTest, AKeptPaperThatCouldNotBeDownloadedSaysWhyAndItsRetryKeepsIt) {
  // With /health answered, the recheck finds the service and the application goes online; the
  // download needs that.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  ASSERT_TRUE(app->online());
  // Replaces the seeded paper 7 with one that has a file, so there is something to download.
  put("paper", "7",
      {{"id", 7}, {"project_id", "p1"}, {"title", "Graphs"}, {"has_file", true}, {"version", 1}});
  // The missing summary and the empty annotation list are ordinary answers; the 503 for the file
  // is what makes the copy fail.
  service.on("GET", api("/papers/7/summary"), FixtureReply::json(404, R"({"error":{"message":"none"}})"));
  service.on("GET", api("/papers/7/annotations"), FixtureReply::json(200, R"({"annotations":[]})"));
  service.on("GET", api("/papers/7/file"),
             FixtureReply::json(503, R"({"error":{"message":"The file store is busy."}})"));
  test::await(app->toggleScope(OfflineScope::paper("p1", 7)));
  ASSERT_EQ(app->library().failedPapers().size(), 1);
  // The reason is taken from the library's own record, so the check below ties the screen to what
  // the download reported and not to a wording repeated here.
  const QString reason = app->library().failedPapers().first().reason;
  toasts.dispose();

  PaperScreen& screen = open(PaperRoute{7, PaperTab::summary, MobileTab::library, {}});
  EXPECT_EQ(screen.offlineButton()->semanticLabel(), "Not downloaded");
  EXPECT_TRUE(screen.shownTexts().contains("Not downloaded for offline reading — " + reason))
      << screen.shownTexts().join(" | ").toStdString();
  test::saveScreen(&screen, QStringLiteral("mobile_paper_phone_not_downloaded"));

  // From here the same address answers with a document, so the retry succeeds where the first
  // attempt failed.
  service.on("GET", api("/papers/7/file"), FixtureReply::bytes(200, "%PDF-1.4 kept", "application/pdf"));
  auto* retry = screen.findChild<TButton*>("retryDownload");
  ASSERT_NE(retry, nullptr);
  // The retry button sits in the scrolled content, and a click through the window only reaches it
  // when it lies within the visible part.
  screen.findChild<QScrollArea*>()->ensureWidgetVisible(retry);
  QCoreApplication::processEvents();
  test::clickInWindow(retry);
  ASSERT_TRUE(test::waitUntil([&] { return !toastTexts().isEmpty(); }));
  EXPECT_EQ(toastTexts(), QStringList{"Downloaded | This paper opens without a connection now."});
  ASSERT_TRUE(test::waitUntil([&] { return screen.offlineButton()->semanticLabel() == "Kept offline"; }));
  EXPECT_FALSE(screen.shownTexts().contains("Not downloaded for offline reading — " + reason));
  // The toast and the label could change without a file, so the store itself is asked for the
  // document.
  EXPECT_TRUE(test::await(store->documentPath(7)));
}

TEST_F(PaperScreenTest, AnotherPaperReplacesTheDiscussionAndKeepsTheTab) {
  PaperScreen& screen = open(PaperRoute{7, PaperTab::comments, MobileTab::library, {}});
  // A QPointer turns null when its object is deleted. Right after setRoute the old controller is
  // expected to be disposed but still alive, so the pointer must still hold.
  QPointer<PaperDiscussionController> before = screen.discussion();
  // The route names the summary while the comments are shown; for another paper that does not move
  // the view, whereas a route naming the comments or highlights does, as the next test shows.
  screen.setRoute(PaperRoute{8, PaperTab::summary, MobileTab::library, {}});
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->disposed());
  EXPECT_NE(screen.discussion(), before.data());
  EXPECT_EQ(screen.discussion()->paperId(), 8);
  settle(screen);
  EXPECT_EQ(screen.view(), PaperTab::comments) << "a list tap on another paper keeps the tab";
  EXPECT_TRUE(screen.shownTexts().contains("Trees"));
  EXPECT_TRUE(screen.shownTexts().contains("No comments yet. Start the discussion below."));
  // The same paper on another tab takes that tab.
  screen.setRoute(PaperRoute{8, PaperTab::highlights, MobileTab::library, {}});
  EXPECT_EQ(screen.view(), PaperTab::highlights);
}

// The tablet's pane shows one paper and is handed the next one's route: an
// activity row or a notification opens another paper at its comments or
// highlights while the pane shows another section.
TEST_F(PaperScreenTest, AnotherPaperAtASectionShowsThatSection) {
  struct Case {
    PaperTab shown;
    PaperTab opened;
    const char* text;
  };
  // Each case starts on one tab and opens paper 8 at another. A null text means that only the view
  // and the bar are checked.
  const Case cases[] = {
      {PaperTab::summary, PaperTab::comments, "No comments yet. Start the discussion below."},
      {PaperTab::summary, PaperTab::highlights, nullptr},
      {PaperTab::highlights, PaperTab::comments, "No comments yet. Start the discussion below."},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(int(each.opened));
    PaperScreen& screen = open(PaperRoute{7, each.shown, MobileTab::library, {}}, true);
    screen.setView(each.shown);
    screen.setRoute(PaperRoute{8, each.opened, MobileTab::library, {}});
    settle(screen);
    EXPECT_EQ(screen.view(), each.opened);
    if (each.text) {
      EXPECT_TRUE(screen.shownTexts().contains(each.text));
    }
    // The search can return more than one bar, so the visible one is taken; another could report
    // the selection of an earlier state.
    TSegmentedBase* bar = nullptr;
    for (TSegmentedBase* shownBar : screen.findChildren<TSegmentedBase*>())
      if (shownBar->isVisible()) bar = shownBar;
    ASSERT_NE(bar, nullptr);
    // Comparing the index with the enum's number holds only while PaperTab lists the tabs in the
    // order of the segments.
    EXPECT_EQ(bar->selectedIndex(), int(each.opened)) << "the segmented bar marks the section shown";
  }
}

TEST_F(PaperScreenTest, TapsLeadToTheReaderAndBack) {
  // Puts a page beneath the paper, which gives the back link its label and, at the end, its
  // destination.
  navigator.push(SearchRoute{SearchScope::all, MobileTab::library});
  PaperScreen& screen = open(PaperRoute{7, PaperTab::highlights, MobileTab::library, {}});
  EXPECT_EQ(screen.backLabel(), "Search");
  QWidget* card = screen.itemFor("a1");
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card, Qt::LeftButton);
  // The card carries its annotation along: a1 lies on page 2, so the reader opens there with a1
  // named. The read button below passes neither page nor annotation.
  EXPECT_EQ(navigator.current(), MobileRoute(ReaderRoute{7, MobileTab::library, 2, QStringLiteral("a1")}));
  navigator.pop();
  QTest::mouseClick(screen.readButton(), Qt::LeftButton);
  EXPECT_EQ(navigator.current(), MobileRoute(ReaderRoute{7, MobileTab::library, std::nullopt, std::nullopt}));
  navigator.pop();
  TBackLink* back = nullptr;
  for (TBackLink* link : screen.findChildren<TBackLink*>())
    if (link->isVisible()) back = link;
  ASSERT_NE(back, nullptr);
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(navigator.current(), MobileRoute(SearchRoute{SearchScope::all, MobileTab::library}));
}

TEST_F(PaperScreenTest, OfflineTheTabletFooterTellsWhyItCannotRegenerate) {
  // The summary is stored locally, so both forms can show it offline; only regenerating needs the
  // connection.
  put("summary", "7", {{"overview", "Graphs grow."}, {"key_findings", {"One", "Two"}}});
  PaperScreen& phone = open(PaperRoute{7, PaperTab::summary, MobileTab::library, {}}, false);
  EXPECT_EQ(phone.regenerateButton(), nullptr) << "phones have no footer";
  EXPECT_TRUE(phone.shownTexts().contains("Graphs grow."));

  // This second open deletes the phone's screen, so phone must not be used from here on.
  PaperScreen& tablet = open(PaperRoute{7, PaperTab::summary, MobileTab::library, {}}, true);
  ASSERT_NE(tablet.regenerateButton(), nullptr);
  EXPECT_EQ(tablet.regenerateButton()->label(), "Regenerate");
  EXPECT_FALSE(tablet.regenerateButton()->buttonEnabled());
  EXPECT_TRUE(tablet.shownTexts().contains("Regenerating a summary needs a connection."));
  const QStringList texts = tablet.shownTexts();
  EXPECT_LT(texts.indexOf("One"), texts.indexOf("Two")) << "findings in the summary's order";
}

TEST_F(PaperScreenTest, OfflineTheSheetHasNoPriceOffersRetryAndCancelAnswersNothing) {
  put("summary", "7", {{"overview", "Graphs grow."}});
  PaperScreen& screen = open(PaperRoute{7, PaperTab::summary, MobileTab::library, {}}, true);
  ASSERT_NE(screen.regeneration(), nullptr);
  // The two levels tell apart no answer yet (outer empty) from an answer without a preset (outer
  // set, inner empty). Cancelling must give the second.
  std::optional<std::optional<SummaryPreset>> answer;
  TSheetLayer* layer =
      RegenerateSheet::confirm(&screen, *screen.regeneration(), *app, *services, std::nullopt,
                               [&](std::optional<SummaryPreset> preset) { answer = preset; });
  auto* sheet = layer->findChild<RegenerateSheet*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(test::waitUntil([&] { return !sheet->loading(); }));
  const QStringList texts = sheet->shownTexts();
  EXPECT_TRUE(texts.contains("Price unavailable")) << texts.join('\n').toStdString();
  EXPECT_FALSE(texts.contains("Depth"));
  EXPECT_TRUE(texts.contains("The regeneration price could not be loaded. This summary is unchanged."));
  ASSERT_NE(sheet->retryButton(), nullptr);
  EXPECT_EQ(sheet->confirmButton()->label(), "Regenerate");
  EXPECT_FALSE(sheet->confirmButton()->buttonEnabled());
  EXPECT_EQ(sheet->managePresetsButton(), nullptr) << "no presets without the settings";
  layer->dismiss();
  // The answer is awaited because it need not arrive within the call to dismiss().
  EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::nullopt);
}

// Each tab of the paper scrolls under a finger and under a mouse drag.
TEST_F(PaperScreenTest, ThePapersTabsScrollByFingerAndByMouseDrag) {
  Json findings = Json::array();
  // Thirty findings make the page much taller than the phone's 844 pixels; the check on the scroll
  // range makes sure there is room for the drag.
  for (int i = 0; i < 30; ++i) findings.push_back("Finding " + std::to_string(i) + " holds for every graph.");
  put("summary", "7", {{"overview", "Graphs grow."}, {"key_findings", findings}});
  PaperScreen& screen = open(PaperRoute{7, PaperTab::summary, MobileTab::library, {}});
  auto* scroll = screen.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 200);
  for (const test::Hand hand : {test::Hand::mouse, test::Hand::finger}) {
    SCOPED_TRACE(int(hand));
    // Back to the top for each hand, or the second drag would pass on the distance the first one
    // scrolled.
    scroll->verticalScrollBar()->setValue(0);
    QWidget* viewport = scroll->viewport();
    const QPoint from(viewport->width() / 2, viewport->height() * 3 / 4);
    test::dragInWindow(viewport, from, from - QPoint(0, 300), hand);
    // The drag covers 300 pixels, but half of that is enough, since the start of a drag may be
    // spent on recognising it. The value is polled because scrolling can go on after the release.
    EXPECT_TRUE(test::waitUntil([&] { return scroll->verticalScrollBar()->value() >= 150; }, 2000))
        << scroll->verticalScrollBar()->value();
  }
}

// Regenerate as a hand gives it on both tablet sizes: a click on the footer's
// button through the window opens the sheet, and its confirm asks the
// service to write the summary again.
TEST_F(PaperScreenTest, OnTheTabletAClickOnRegenerateOpensTheSheetAndItsConfirmStartsTheRun) {
  put("summary", "7", {{"overview", "Graphs grow."}});
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  ASSERT_TRUE(app->online());
  // The sheet's confirm stays disabled without a price, as the offline sheet test shows, so the
  // price and the project's settings are answered here.
  service.on("GET", api("/billing/credit-catalogue"),
             FixtureReply::json(200, R"({"actions":{"paper.summarize":{"credits":4}}})"));
  service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, R"({"version":1,"settings":{}})"));
  service.on("POST", api("/papers/7/summarize"), FixtureReply::json(200, "{}"));
  service.on("GET", api("/papers/7/summary"), FixtureReply::json(200, R"({"overview":"Graphs grow."})"));
  for (const QSize size : {QSize(1024, 1366), QSize(1366, 1024)}) {
    SCOPED_TRACE(size.width());
    // The service keeps its requests across both sizes. If the first run leaves one, the second
    // must bring the count above one, so the earlier request cannot pass for it.
    const std::size_t before = service.requestsTo(api("/papers/7/summarize")).size();
    PaperScreen& screen = open(PaperRoute{7, PaperTab::summary, MobileTab::library, {}}, true);
    screen.resize(size);
    QCoreApplication::processEvents();
    ASSERT_NE(screen.regenerateButton(), nullptr) << screen.shownTexts().join(" | ").toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return screen.regenerateButton()->buttonEnabled(); }))
        << screen.shownTexts().join(" | ").toStdString();
    screen.findChild<QScrollArea*>()->ensureWidgetVisible(screen.regenerateButton());
    QCoreApplication::processEvents();
    test::clickInWindow(screen.regenerateButton());
    ASSERT_TRUE(test::waitUntil([&] { return screen.findChild<RegenerateSheet*>() != nullptr; }))
        << "the click opens the sheet";
    auto* sheet = screen.findChild<RegenerateSheet*>();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->loading() && sheet->confirmButton()->buttonEnabled(); }))
        << sheet->shownTexts().join(" | ").toStdString();
    // Lets pending events of the opening sheet run, because the click below goes to the place in
    // the window where the button is at that moment.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    test::clickInWindow(sheet->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] {
      return service.requestsTo(api("/papers/7/summarize")).size() > before;
    })) << "the confirm starts the run";
  }
}

// Each tab at the phone and both tablet sizes, in both themes: the page is
// drawn on the theme's canvas (a grab of each is kept for looking at).
TEST_F(PaperScreenTest, EveryTabDrawsOnTheThemesCanvasAtEachSize) {
  put("summary", "7", {{"overview", "Graphs grow."}, {"key_findings", {"One", "Two"}}});
  const struct {
    const char* name;
    QSize size;
    bool tablet;
  } forms[] = {
      {"phone", {390, 844}, false}, {"tablet", {1024, 1366}, true}, {"landscape", {1366, 1024}, true}};
  // Two themes, three forms and three tabs give eighteen screens, each opened afresh.
  for (const bool dark : {false, true}) {
    const QuorvelTokens tokens = dark ? QuorvelTokens::dark() : QuorvelTokens::light();
    // The theme is applied before open(), so each screen is built under it and does not have to
    // follow a change.
    applyApplicationTheme(buildQuorvelTheme(tokens, true));
    for (const auto& form : forms) {
      for (const PaperTab tab : {PaperTab::summary, PaperTab::comments, PaperTab::highlights}) {
        PaperScreen& screen = open(PaperRoute{7, tab, MobileTab::library, {}}, form.tablet);
        screen.resize(form.size);
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("paper-%1-%2-%3")
                                 .arg(form.name)
                                 .arg(int(tab))
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        test::saveScreen(&screen, name);
        // The point lies two pixels from the left edge at half height, for instance (2, 422) on
        // the phone, so it should show the page's background and not its content.
        EXPECT_EQ(test::pixelAt(&screen, QPoint(2, form.size.height() / 2)), tokens.canvas)
            << name.toStdString();
      }
    }
  }
  // The theme belongs to the whole application, so it is taken off again to keep the last dark one
  // out of later tests.
  applyApplicationTheme(nullptr);
}

}  // namespace
}  // namespace quorvel
