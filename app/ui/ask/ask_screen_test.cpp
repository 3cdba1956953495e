// The tablet's Ask screen over a scripted service: its layout at the compact
// breakpoint, sending with the composer's text kept or given back, offline,
// citations of older answers, and the answer and source views.

#include "ui/ask/ask_screen.h"

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_support.h"
#include "features/ask/ask_controller.h"
#include "features/mobile/mobile_pages.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"
#include "ui/ask/ask_answer_views.h"
#include "ui/ask/ask_thread_rail.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/pressable.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Keeps opened targets, messages and shared texts in lists instead of acting on them, so a test
// can tap something and then read what was asked of the host. The other calls do nothing, openWeb
// reports success, and saveFile finishes with no file.
class AskTestHost : public AppHost {
 public:
  void open(const LinkTarget& target) override { opened.append(target); }
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString& text, const MessageOptions&) override { messages.append(text); }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString& text) override { shared.append(text); }
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QList<LinkTarget> opened;
  QStringList messages;
  QStringList shared;
};

// Frames one server-sent event: an event line, a data line and the blank line that ends it. dump()
// escapes line breaks inside strings, so a delta holding "\n\n" stays on the one data line and
// cannot end the event early.
std::string askEvent(const std::string& name, const nlohmann::json& data) {
  return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

// Builds an answer whose citations cover just `markers`. A number that stands in the text but not
// in `markers` gives a chip without a source: "New [1] and [7]." with {1} leaves 7 uncited.
nlohmann::json askAnswer(const std::string& id, const std::string& status, const std::string& text,
                         std::vector<int> markers) {
  nlohmann::json citations = nlohmann::json::array();
  for (int marker : markers)
    citations.push_back(
        {{"marker", marker}, {"paper_id", 2001}, {"passage_id", 5}, {"page", 3}, {"paper_title", "Paper"}});
  return {{"id", id}, {"status", status}, {"text", text}, {"citations", citations}};
}

// Collects the texts of the labels that would show if `root` did. isVisibleTo ignores whether
// `root` itself is on screen but leaves out labels under a hidden parent, so text put away for
// reuse is not counted. Answer words are looked up through AskParagraphRun::plainText instead.
QStringList askTexts(const QWidget* root) {
  QStringList texts;
  for (const TextLabel* label : root->findChildren<TextLabel*>())
    if (label->isVisibleTo(root)) texts << label->text();
  return texts;
}

// Runs a real AskController and ProjectSession over scripted replies. ServiceTest is the first
// base because AppStack's constructor is handed the service, client and clock, which must exist by
// then.
class AskScreenTest : public test::ServiceTest, public test::AppStack {
 protected:
  AskScreenTest() : AppStack(service, client, clock) {}
  // The order matters: the sign-in is stored before the app initializes, and the replies are
  // registered before the controller is made, so whatever it or the screen requests first finds
  // its answer.
  void SetUp() override {
    kit.SetUp();
    storeSignIn();
    test::await(app->initialize());
    ASSERT_TRUE(app->online());
    service.on("GET", api("/projects/p1/ask/quote"), FixtureReply::json(200, R"({"credits": 3})"));
    service.on("GET", api("/projects/p1/ask/scopes"),
               FixtureReply::json(200, R"({"papers": 4, "folders": []})"));
    service.on("GET", api("/projects/p1/ask/scope"), FixtureReply::json(200, R"({"label": "Preview"})"));
    nlohmann::json threads{
        {"data", {{{"id", "t1"}, {"title", "Thread t1"}, {"last_used_at", "2026-01-05T08:00:00Z"}}}},
        {"total", 1}};
    service.on("GET", api("/projects/p1/ask/conversations"), FixtureReply::json(200, threads.dump()));
    // Both answers cite a marker 1, so a test can tell whether a chip leads to its own answer's
    // source or to the latest answer's. In page order the chips are a1's [1], a2's [1] and a2's
    // uncited [7].
    nlohmann::json questions =
        nlohmann::json::array({{{"id", "q1"},
                                {"ordinal", 1},
                                {"text", "First?"},
                                {"answer", askAnswer("a1", "complete", "Old [1].", {1})}},
                               {{"id", "q2"},
                                {"ordinal", 2},
                                {"text", "Second?"},
                                {"answer", askAnswer("a2", "complete", "New [1] and [7].", {1})}}});
    nlohmann::json thread{{"id", "t1"},
                          {"title", "Thread t1"},
                          {"questions", questions},
                          {"scope", {{"kind", "library"}}},
                          {"scope_label", "Whole library"}};
    service.on("GET", api("/ask/conversations/t1"), FixtureReply::json(200, thread.dump()));
    // The detail's title names its answer and differs from the "Paper" of the citation list, so
    // seeing "Detail of a1" proves that the detail was fetched, and for which answer.
    for (const char* id : {"a1", "a2"})
      service.on("GET", api(std::string("/ask/answers/") + id + "/citations/1"),
                 FixtureReply::json(200, nlohmann::json{{"answer_id", id},
                                                        {"marker", 1},
                                                        {"paper_id", 2001},
                                                        {"paper_title", std::string("Detail of ") + id},
                                                        {"score", 0.5}}
                                             .dump()));
    service.on("GET", api("/ask/answers/a2/retrieval"), FixtureReply::json(200, R"({"answer_id": "a2"})"));
    service.on("GET", api("/ask/answers/a1/retrieval"), FixtureReply::json(200, R"({"answer_id": "a1"})"));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    ask = std::make_unique<AskController>(quorvelApi, *app, host, *session);
  }
  // Takes things down against the order they were built in: the screen, which shows the
  // controller's state, goes first, then the controller is disposed while the session it refers to
  // still exists. Replies held open are released before the controller is destroyed.
  void TearDown() override {
    screen.reset();
    if (ask) ask->dispose();
    service.release();
    // The condition is never met, so this simply runs for the whole limit, giving released replies
    // and cancelled work time to finish while the controller object still exists.
    test::waitUntil([] { return false; }, 50);
    ask.reset();
    session->dispose();
    kit.TearDown();
  }
  // Shows a new screen on the fixture's one controller and returns once the threads are loaded and
  // either a conversation or the new-thread state is there. The default width of 1024 is above the
  // compact breakpoint. The size is set before show(), so the first layout already has the width
  // under test.
  AskScreen& open(std::optional<QString> item, int width = 1024) {
    screen = std::make_unique<AskScreen>(*ask, *app, host, std::move(item));
    screen->resize(width, 1366);
    screen->show();
    EXPECT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return !ask->state().threadsLoading && (ask->state().conversation || ask->state().isNew);
    }));
    settle();
    return *screen;
  }
  // Runs several passes because one pass can post work for the next: a state change queues a
  // rebuild, and the rebuilt widgets then post their own layout and paint events.
  void settle() {
    for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
  }
  QList<TCitationChip*> chips() const { return screen->conversation()->findChildren<TCitationChip*>(); }
  // Replaces the field's text rather than adding to it, and works on the line edit directly, so
  // the field needs no keyboard focus.
  void type(const QString& text) {
    screen->composerField()->lineEdit()->selectAll();
    screen->composerField()->lineEdit()->insert(text);
  }

  // Members are destroyed in reverse order, so the screen goes before the controller, the
  // controller before the session, and all of them before the host and the API object they were
  // given.
  test::KitSetup kit;
  QuorvelApi quorvelApi{client};
  AskTestHost host;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<AskController> ask;
  std::unique_ptr<AskScreen> screen;
};

TEST_F(AskScreenTest, WithoutAnItemOpensTheLatestThreadAndAnOlderAnswersChipShowsThatAnswersSource) {
  open(std::nullopt);
  EXPECT_EQ(ask->state().openItem, QString("t1"));
  EXPECT_EQ(screen->titleText(), QString("First?"));
  EXPECT_FALSE(screen->panelShown()) << "the panel waits for a tap";
  const QList<TCitationChip*> shown = chips();
  // One chip from "Old [1]." and two from "New [1] and [7]."; a marker without a citation still
  // gets a chip, but one that cannot be tapped.
  ASSERT_EQ(shown.size(), 3);
  EXPECT_TRUE(shown.at(0)->tappable());
  EXPECT_TRUE(shown.at(1)->tappable());
  EXPECT_FALSE(shown.at(2)->tappable()) << "7 is not among the answer's citations";
  EXPECT_EQ(shown.at(0)->accessibleFallbackName(), QString("Citation 1"));

  // Taps the chip of the older answer a1 while a2 is the latest. The wait covers both the loaded
  // detail and the panel, since the panel may appear while the detail is still loading.
  shown.at(0)->tap();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return ask->state().citation && !ask->state().citationLoading && screen->panel();
  }));
  settle();
  EXPECT_EQ(ask->state().citation->paperTitle(), QString("Detail of a1"));
  const QStringList panel = askTexts(screen->panel());
  EXPECT_TRUE(panel.contains("Source [1]")) << panel.join('|').toStdString();
  EXPECT_TRUE(panel.contains("[1] SUPPORTS THIS CLAIM · MATCH 0.50"));
  EXPECT_TRUE(panel.contains("Detail of a1"));
}

TEST_F(AskScreenTest, BelowNineHundredTheRailNarrowsAndGivesWayToAnOpenPanel) {
  struct Case {
    int width;
    int rail;
    int panel;
    bool railWithPanel;
  };
  // The two widths lie on either side of the breakpoint: compact() is width() < 900, so 899 is
  // compact and 900 is not. The compact case has the narrower rail and panel, and just there the
  // open panel takes the rail's place.
  for (const Case c : {Case{899, 240, 280, false}, Case{900, 270, 290, true}}) {
    open(QStringLiteral("t1"), c.width);
    ASSERT_NE(screen->rail(), nullptr) << c.width;
    EXPECT_EQ(screen->compact(), c.width < 900);
    EXPECT_EQ(screen->rail()->width(), c.rail) << c.width;
    chips().at(1)->tap();
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return screen->panel() != nullptr;
    })) << c.width;
    settle();
    EXPECT_EQ(screen->panel()->width(), c.panel) << c.width;
    // rail() is also none for a rail that exists but is hidden, so this asks whether the rail is
    // shown, not whether it was destroyed.
    EXPECT_EQ(screen->rail() != nullptr, c.railWithPanel) << c.width;
    screen->closePanel();
    settle();
    EXPECT_EQ(screen->panel(), nullptr);
    EXPECT_NE(screen->rail(), nullptr) << "closing the panel brings the rail back";
    // Without this, open() would build the next screen while the old one was still alive on the
    // same controller, because the old one is let go only when the new pointer is assigned.
    screen.reset();
  }
}

TEST_F(AskScreenTest, TheRailKeepsItsRowsAndScrollWhenAThreadOpensOrTheListReloads) {
  // Registers a list of sixty threads in which at most one title differs. Calling it again with
  // another id changes that row's title and nothing else, so any other row that is remade is
  // remade needlessly.
  const auto serveThreads = [&](const std::string& renamed) {
    nlohmann::json data = nlohmann::json::array();
    for (int i = 1; i <= 60; ++i) {
      const std::string id = "t" + std::to_string(i);
      char when[32];
      // Times fall by a minute per thread within one day, so the newest-first order is fixed: t1
      // is 23:58, t59 is 23:00, and t60 is 22:59 as 60 / 60 takes one off the hour.
      std::snprintf(when, sizeof when, "2026-01-05T%02d:%02d:00Z", 23 - i / 60, 59 - i % 60);
      data.push_back(
          {{"id", id}, {"title", id == renamed ? "Renamed" : "Thread " + id}, {"last_used_at", when}});
    }
    service.on("GET", api("/projects/p1/ask/conversations"),
               FixtureReply::json(200, nlohmann::json{{"data", data}, {"total", 60}}.dump()));
  };
  serveThreads("");
  service.on("GET", api("/ask/conversations/t50"),
             FixtureReply::json(200, R"({"id": "t50", "title": "Thread t50", "questions": [],
                                         "scope": {"kind": "library"}})"));
  open(QStringLiteral("t1"));
  AskThreadRail* rail = screen->rail();
  ASSERT_NE(rail, nullptr);
  // open() returns when the controller has the threads, but the rail gets its rows in a rebuild
  // that may still be queued, so wait for the last row before measuring the scroll range.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return rail->rowFor("t60") != nullptr;
  }));
  settle();
  QScrollBar* bar = rail->scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "sixty threads are taller than the rail";
  bar->setValue(bar->maximum());
  const int scrolled = bar->value();
  // t2 takes no part in the change of selection from t1 to t50, so its row staying the same object
  // shows that the rail was updated rather than built again. A QPointer turns null if the row is
  // destroyed, where a plain pointer would dangle.
  const QPointer<TPressable> other = rail->rowFor("t2");
  const QPointer<TPressable> tapped = rail->rowFor("t50");
  EXPECT_EQ(rail->rowFor("t1")->selected(), std::optional(true));

  type("Half a question");
  // The tap only asks the host to open the thread. The test host records the target and goes
  // nowhere, so the test has to hand the screen its new page itself.
  test::click(tapped);
  ASSERT_FALSE(host.opened.isEmpty());
  EXPECT_EQ(host.opened.last(),
            LinkTarget(ProjectTarget{"p1", ProjectArea::ask, QStringLiteral("t50"), std::nullopt}));
  // The shell hands the same screen its new page, as it does for Ask.
  screen->pageChanged(mobile::MobilePage{
      mobile::MobileScreen::ask, mobile::AskRoute{QStringLiteral("t50")}, std::nullopt, {}});
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return ask->state().conversation && ask->state().conversation->id() == QString("t50");
  }));
  settle();
  ASSERT_EQ(screen->rail(), rail);
  EXPECT_EQ(rail->rowFor("t2"), other.data()) << "opening a thread makes no row again";
  ASSERT_FALSE(tapped.isNull());
  EXPECT_EQ(tapped->selected(), std::optional(true));
  EXPECT_EQ(rail->rowFor("t1")->selected(), std::optional(false));
  EXPECT_EQ(bar->value(), scrolled) << "the tapped row stays under the finger";
  EXPECT_EQ(screen->composerField()->text(), QString()) << "another thread starts with an empty composer";

  // Same ids and times, one new title: t30's row must show "Renamed" while t2's row and the scroll
  // position stay as they were.
  serveThreads("t30");
  test::await(ask->loadThreads());
  settle();
  EXPECT_EQ(rail->rowFor("t2"), other.data()) << "a reload keeps the rows that did not change";
  ASSERT_NE(rail->rowFor("t30"), nullptr);
  EXPECT_EQ(rail->rowFor("t30")->semanticLabel(), QString("Renamed"));
  EXPECT_TRUE(askTexts(rail).contains("Renamed"));
  EXPECT_FALSE(askTexts(rail).contains("Thread t30"));
  EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(AskScreenTest, ThreadsBeyondTheFirstPageAreReachedByMoreThreadsAndBySearch) {
  // 201 threads: the first page holds 200, the second the oldest; a search
  // for "oldest" answers that one alone.
  service.onRequest("GET", api("/projects/p1/ask/conversations"), [](const test::RecordedRequest& request) {
    // Dates go back a day per thread and stay valid in any month, since the day runs from 28 down
    // to 1: thread 1 is 12-27, 27 is 12-01, 28 is 11-28 and 201 is 05-23. Thread 201 is therefore
    // the oldest.
    const auto thread = [](int i) {
      char when[32];
      std::snprintf(when, sizeof when, "2025-%02d-%02dT08:00:00Z", 12 - i / 28 % 12, 28 - i % 28);
      return nlohmann::json{
          {"id", "t" + std::to_string(i)}, {"title", "Thread " + std::to_string(i)}, {"last_used_at", when}};
    };
    nlohmann::json data = nlohmann::json::array();
    // A search is answered whole, whatever page is asked for, and matches the exact word alone.
    // The total equals the rows returned, so a search result never offers more threads.
    if (!request.paramValues("query").empty()) {
      if (request.paramValues("query").front() == "oldest") data.push_back(thread(201));
      return FixtureReply::json(200, nlohmann::json{{"data", data}, {"total", data.size()}}.dump());
    }
    // A request without a page counts as the first one. Both pages report a total of 201, which is
    // how the rail can know after 200 rows that one more exists.
    const bool second = request.paramValues("page") == std::vector<std::string>{"2"};
    for (int i = second ? 201 : 1; i <= (second ? 201 : 200); ++i) data.push_back(thread(i));
    return FixtureReply::json(200, nlohmann::json{{"data", data}, {"total", 201}}.dump());
  });
  open(QStringLiteral("t1"));
  AskThreadRail* rail = screen->rail();
  ASSERT_NE(rail, nullptr);
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return rail->rowFor("t200") != nullptr;
  }));
  settle();
  EXPECT_EQ(rail->rowFor("t201"), nullptr);
  // Below the rows the rail's surface and its edge go on to the bottom.
  const QuorvelTokens& tokens = QuorvelTokens::of(rail);
  rail->scrollArea()->verticalScrollBar()->setValue(rail->scrollArea()->verticalScrollBar()->maximum());
  settle();
  // Samples the rail's middle just above its lower edge, and then the last pixel column at the
  // same height, which must have the border's colour. The tolerance of 3 allows for small
  // differences in rendering.
  const QPoint low(rail->width() / 2, rail->height() - 4);
  EXPECT_TRUE(test::near(test::pixelAt(rail, low), tokens.surface, 3))
      << test::pixelAt(rail, low).name().toStdString();
  EXPECT_TRUE(
      test::near(test::pixelAt(rail, QPoint(rail->width() - 1, rail->height() - 4)), tokens.border, 3));
  rail->scrollArea()->verticalScrollBar()->setValue(0);
  ASSERT_NE(rail->moreButton(), nullptr) << "the service lists one thread more than the first page";
  EXPECT_EQ(rail->moreButton()->label(), QString("More threads"));

  // The click is sent through the window at the button's position, so the button, which comes
  // after two hundred rows, must be scrolled into view first.
  rail->scrollArea()->ensureWidgetVisible(rail->moreButton());
  settle();
  test::clickInWindow(rail->moreButton());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return rail->rowFor("t201") != nullptr;
  }));
  settle();
  EXPECT_EQ(rail->moreButton(), nullptr) << "every thread is loaded";
  EXPECT_NE(rail->rowFor("t1"), nullptr) << "the next page is added, not put in place of the first";

  // Typing in the rail's field searches the service once typing pauses.
  test::clickInWindow(rail->searchField());
  ASSERT_TRUE(rail->searchField()->lineEdit()->hasFocus());
  // Counted before typing, so the later comparison with before + 1 proves that six typed letters
  // led to a single request, not one per letter.
  const std::size_t before = service.requestsTo(api("/projects/p1/ask/conversations")).size();
  test::typeInWindow(screen.get(), QStringLiteral("oldest"));
  EXPECT_EQ(rail->searchField()->text(), QString("oldest"));
  // The clock is the test's own: one millisecond short of the delay nothing may be sent, and the
  // next millisecond starts the search.
  clock.advance(AskController::searchDelay - std::chrono::milliseconds(1));
  settle();
  EXPECT_EQ(service.requestsTo(api("/projects/p1/ask/conversations")).size(), before);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    // threadsLoading alone is not enough, as it is also false before the search has begun; the
    // disappearance of t200 shows that the result has replaced the list.
    return !ask->state().threadsLoading && rail->rowFor("t200") == nullptr;
  }));
  settle();
  EXPECT_NE(rail->rowFor("t201"), nullptr);
  EXPECT_EQ(service.requestsTo(api("/projects/p1/ask/conversations")).size(), before + 1);
  EXPECT_EQ(service.requestsTo(api("/projects/p1/ask/conversations")).back().paramValues("query"),
            std::vector<std::string>{"oldest"});

  // A search that finds nothing says so, not that there are no threads.
  test::typeInWindow(screen.get(), QStringLiteral("x"));
  clock.advance(AskController::searchDelay);
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !ask->state().threadsLoading && rail->rowFor("t201") == nullptr;
  }));
  settle();
  EXPECT_TRUE(askTexts(rail).contains("Nothing matches that.")) << askTexts(rail).join('|').toStdString();
  EXPECT_FALSE(askTexts(rail).contains("No threads yet"));
}

TEST_F(AskScreenTest, ASentQuestionLeavesTheFieldAtOnceAndItsAnswerStreamsIntoTheScreen) {
  service.on("POST", api("/ask/conversations/t1/questions"),
             FixtureReply::json(200, R"({"answer_id": "a3", "conversation_id": "t1",
                                         "question": {"id": "q3", "ordinal": 3, "text": "Why?"}})"));
  // The stream is held open after its first delta, so the answer stays in its streaming state
  // while the screen is looked at.
  service.on("GET", api("/ask/answers/a3/events"),
             FixtureReply::events(
                 {askEvent("connected", nlohmann::json::object()), askEvent("delta", {{"text", "Because"}})},
                 FixtureReply::End::hold));
  open(QStringLiteral("t1"));
  type("  ");
  test::await(screen->send());
  EXPECT_TRUE(service.requestsTo(api("/ask/conversations/t1/questions")).empty()) << "spaces send nothing";

  type("Why?");
  // The task is kept instead of awaited at once: send() runs up to its first suspension, and the
  // field must already be empty at that point, before any reply has been handled.
  QCoro::Task<> sending = screen->send();
  EXPECT_EQ(screen->composerField()->text(), QString()) << "emptied before the service answers";
  test::await(std::move(sending));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return askTexts(screen->conversation()).contains("READING PASSAGES…") &&
           ask->state().streamingText == QString("Because");
  }));
  settle();
  bool streamedShown = false;
  for (const AskParagraphRun* run : screen->conversation()->findChildren<AskParagraphRun*>())
    streamedShown |= run->plainText() == QString("Because");
  EXPECT_TRUE(streamedShown);
  EXPECT_EQ(screen->composerField()->text(), QString());
}

TEST_F(AskScreenTest, AStreamedAnswerKeepsItsParagraphThroughAReconnectionAndSettlesWithChipsThatLead) {
  const std::string events = api("/ask/answers/a3/events");
  service.on("POST", api("/ask/conversations/t1/questions"),
             FixtureReply::json(200, R"({"answer_id": "a3", "conversation_id": "t1",
                                         "question": {"id": "q3", "ordinal": 3, "text": "Why?"}})"));
  service.on("GET", events,
             FixtureReply::events({askEvent("connected", nlohmann::json::object()),
                                   askEvent("delta", {{"text", "Because [1] it"}})},
                                  FixtureReply::End::hold));
  service.on("GET", api("/ask/answers/a3/citations/1"),
             FixtureReply::json(200, R"({"answer_id": "a3", "marker": 1, "paper_id": 2001,
                                         "paper_title": "Detail of a3"})"));
  open(QStringLiteral("t1"));
  type("Why?");
  test::await(screen->send());
  // Finds a run by its exact text and accepts it only if it is visible within the screen, so
  // paragraphs kept hidden between two builds are not mistaken for those on the page.
  const auto streamedRun = [&](const QString& text) -> AskParagraphRun* {
    for (AskParagraphRun* run : screen->conversation()->findChildren<AskParagraphRun*>())
      if (run->plainText() == text && run->isVisibleTo(screen.get())) return run;
    return nullptr;
  };
  const auto waitForRun = [&](const QString& text) {
    return test::waitUntil([&] {
      QCoreApplication::processEvents();
      return streamedRun(text) != nullptr;
    });
  };
  ASSERT_TRUE(waitForRun("Because [1] it"));
  // Held for the rest of the test: each later lookup must return this same object, through growth,
  // reconnection and the settled answer. Were it destroyed, the pointer would be null and the
  // comparisons would fail.
  const QPointer<AskParagraphRun> run = streamedRun("Because [1] it");
  ASSERT_EQ(run->chips().size(), 1);
  EXPECT_FALSE(run->chips().at(0)->tappable()) << "a streaming answer's chips lead nowhere yet";

  service.push(events, askEvent("delta", {{"text", " grows"}}));
  ASSERT_TRUE(waitForRun("Because [1] it grows"));
  EXPECT_EQ(streamedRun("Because [1] it grows"), run.data()) << "grown in place";

  // A reconnection empties the text until the service resends it.
  service.push(events, askEvent("connected", nlohmann::json::object()));
  // After "connected" the service sends the text from its start, so this delta holds all of it.
  // Added to the old text instead, it would show the words twice.
  service.push(events, askEvent("delta", {{"text", "Because [1] it grows"}}));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return ask->state().streamingText == QString("Because [1] it grows");
  }));
  settle();
  EXPECT_EQ(streamedRun("Because [1] it grows"), run.data());

  // The final text differs from the streamed one by its full stop, so the kept run has to grow
  // once more. The event also brings the citation for marker 1, which is what makes the chip
  // tappable.
  service.push(events,
               askEvent("answer", {{"answer", askAnswer("a3", "complete", "Because [1] it grows.", {1})}}));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !askTexts(screen->conversation()).contains("READING PASSAGES…") &&
           streamedRun("Because [1] it grows.");
  }));
  settle();
  EXPECT_EQ(streamedRun("Because [1] it grows."), run.data())
      << "the settled answer keeps the streamed words";
  ASSERT_EQ(run->chips().size(), 1);
  ASSERT_TRUE(run->chips().at(0)->tappable());
  run->chips().at(0)->tap();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return ask->state().citation && !ask->state().citationLoading && screen->panel();
  }));
  settle();
  EXPECT_TRUE(askTexts(screen->panel()).contains("Detail of a3"));
}

// What a streamed delta paints is what a full repaint shows: the words
// gained on a line, a line gained, a new paragraph and a text resent after a
// reconnection leave nothing stale on screen.
TEST_F(AskScreenTest, WhatEachStreamedDeltaPaintsMatchesTheAnswerDrawnAfresh) {
  const std::string events = api("/ask/answers/a3/events");
  service.on("POST", api("/ask/conversations/t1/questions"),
             FixtureReply::json(200, R"({"answer_id": "a3", "conversation_id": "t1",
                                         "question": {"id": "q3", "ordinal": 3, "text": "Why?"}})"));
  service.on("GET", events,
             FixtureReply::events({askEvent("connected", nlohmann::json::object()),
                                   askEvent("delta", {{"text", "Smoothing [1] damps"}})},
                                  FixtureReply::End::hold));
  open(QStringLiteral("t1"));
  type("Why?");
  test::await(screen->send());
  QString sent = QStringLiteral("Smoothing [1] damps");
  // Finds the view by its last paragraph: whatever follows the last blank line in `sent`, trimmed.
  // With no blank line that is the whole text; after the third step it is "Then [3] again".
  const auto liveParagraphs = [&]() -> AskAnswerParagraphs* {
    for (AskAnswerParagraphs* view : screen->conversation()->findChildren<AskAnswerParagraphs*>())
      if (!view->runs().isEmpty() &&
          view->runs().last()->plainText() == sent.section(QStringLiteral("\n\n"), -1).trimmed())
        return view;
    return nullptr;
  };
  const auto shown = [&](const std::string& why) {
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return ask->state().streamingText == sent && liveParagraphs();
    })) << why;
    settle();
    AskAnswerParagraphs* view = liveParagraphs();
    // The last words may sit below the fold: only the part in view counts.
    const QRect area =
        QRect(view->mapTo(screen.get(), QPoint(0, 0)), view->size())
            .intersected(QRect(screen->conversation()->parentWidget()->mapTo(screen.get(), QPoint(0, 0)),
                               screen->conversation()->parentWidget()->size()))
            .intersected(screen->rect());
    ASSERT_FALSE(area.isEmpty()) << why;
    // grabWindow reads the pixels already on display, built up by partial repaints, while grab()
    // has the widgets paint anew. A region that a delta failed to update therefore differs between
    // the two images. Both are converted to one format so that just the pixels are compared.
    const QImage onScreen = screen->screen()
                                ->grabWindow(screen->winId(), area.x(), area.y(), area.width(), area.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    const QImage afresh = screen->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(onScreen.size(), afresh.size()) << why;
    EXPECT_TRUE(onScreen == afresh) << why;
  };
  shown("the first words");
  const std::vector<std::pair<std::string, QString>> steps{
      {"a word on the same line", QStringLiteral(" the")},
      {"words wrapping to new lines",
       QStringLiteral(
           " error on each grid and corrects it while the coarse grid [2] takes the rest of it away")},
      {"a new paragraph", QStringLiteral("\n\nThen [3] again")}};
  for (const auto& [why, words] : steps) {
    // `sent` grows before the push because shown() waits until the controller's text equals it in
    // full, although the event carries the new words alone.
    sent += words;
    service.push(events, askEvent("delta", {{"text", words.toStdString()}}));
    shown(why);
  }
  service.push(events, askEvent("connected", nlohmann::json::object()));
  service.push(events, askEvent("delta", {{"text", sent.toStdString()}}));
  shown("the text resent after a reconnection");
}

TEST_F(AskScreenTest, ARefusedSendGivesTheQuestionBackWithTheReason) {
  service.on("POST", api("/ask/conversations/t1/questions"),
             FixtureReply::json(402, R"({"error": {"code": "credits", "message": "Not enough credits."}})"));
  open(QStringLiteral("t1"));
  type("Why?");
  // The field is emptied when sending starts, so finding "Why?" in it afterwards means that the
  // refusal put it back.
  test::await(screen->send());
  settle();
  EXPECT_EQ(screen->composerField()->text(), QString("Why?"));
  EXPECT_TRUE(askTexts(screen->composerBox()).contains("Not enough credits."));
}

TEST_F(AskScreenTest, OfflineTheComposerKeepsTheTextAndSendsNothing) {
  open(QStringLiteral("t1"));
  type("Kept?");
  goOffline();
  // The app notices the lost connection through this check, and the composer follows the app's
  // online state, not the network itself.
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  settle();
  EXPECT_TRUE(askTexts(screen->composerBox()).contains(AskScreen::kOfflineNotice));
  EXPECT_FALSE(screen->sendButton()->tapEnabled());
  // Calls send() directly, past the disabled button, to show that send() itself also refuses while
  // offline and leaves the text alone.
  test::await(screen->send());
  EXPECT_EQ(screen->composerField()->text(), QString("Kept?"));
  EXPECT_TRUE(service.requestsTo(api("/ask/conversations/t1/questions")).empty());
}

TEST(AskAnswerViews, ParagraphsChipsAndNoSourceMarkers) {
  test::KitSetup kit;
  kit.SetUp();
  QList<qint64> picked;
  // A line of spaces counts as blank, so the text splits into two trimmed paragraphs. "[No
  // source]" and "[a b]" hold no number and stay plain words, while [1] and [2] become chips. Only
  // 1 is cited, so tapping both reports just 1.
  AskAnswerParagraphs view(QStringLiteral("  A [1] B  \n \n\n[No source] C [a b] [2]\n"), {1},
                           [&](qint64 number) { picked << number; });
  ASSERT_EQ(view.runs().size(), 2);
  EXPECT_EQ(view.runs().at(0)->plainText(), QString("A [1] B"));
  EXPECT_EQ(view.runs().at(1)->plainText(), QString("[No source] C [a b] [2]"));
  ASSERT_EQ(view.chips().size(), 2);
  view.chips().at(0)->tap();
  view.chips().at(1)->tap();
  EXPECT_EQ(picked, QList<qint64>{1});
  EXPECT_EQ(view.chips().at(1)->accessibleRole(), QAccessible::StaticText);

  // A text growing at its end keeps the runs of the paragraphs it had, the
  // one that grew included, with its chips; a chip changed within a
  // paragraph is made anew, and the citations given later reach every chip.
  AskAnswerParagraphs growing(QStringLiteral("One [1].\n\nTwo [2] tw"), {}, {});
  AskParagraphRun* first = growing.runs().at(0);
  AskParagraphRun* second = growing.runs().at(1);
  const QPointer<TCitationChip> two = growing.runs().at(1)->chips().at(0);
  // "Two [2] tw" is the start of the new second paragraph, so its run and chip are kept and
  // extended, and "Three [3]" gets a run of its own.
  growing.setText(QStringLiteral("One [1].\n\nTwo [2] two more\n\nThree [3]"));
  ASSERT_EQ(growing.runs().size(), 3);
  EXPECT_EQ(growing.runs().at(0), first);
  EXPECT_EQ(growing.runs().at(1), second);
  EXPECT_EQ(growing.runs().at(1)->plainText(), QString("Two [2] two more"));
  ASSERT_EQ(growing.runs().at(1)->chips().size(), 1);
  EXPECT_EQ(growing.runs().at(1)->chips().at(0), two.data());
  growing.setText(QStringLiteral("One [1].\n\nTwo [5] two more\n\nThree [3]"));
  // No events are processed in between, so the replaced chip must be gone by the time setText
  // returns.
  EXPECT_TRUE(two.isNull());
  EXPECT_EQ(growing.runs().at(1)->plainText(), QString("Two [5] two more"));
  EXPECT_EQ(growing.runs().at(2)->plainText(), QString("Three [3]"));
  QList<qint64> later;
  // The chips are now 1, 5 and 3. The two cited ones report their taps and the third of them can
  // be reached by Tab, while 5 neither reports nor takes focus.
  growing.setCitations({1, 3}, [&](qint64 number) { later << number; });
  for (TCitationChip* chip : growing.chips()) chip->tap();
  EXPECT_EQ(later, (QList<qint64>{1, 3}));
  ASSERT_EQ(growing.chips().size(), 3);
  EXPECT_EQ(growing.chips().at(1)->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(growing.chips().at(2)->focusPolicy(), Qt::TabFocus);
  // This text continues nothing that was there, so the surplus runs go. Its chip is made from the
  // citations the view remembers, without another setCitations call.
  growing.setText(QStringLiteral("Other [3]"));
  ASSERT_EQ(growing.runs().size(), 1);
  EXPECT_EQ(growing.runs().at(0)->plainText(), QString("Other [3]"));
  growing.runs().at(0)->chips().at(0)->tap();
  EXPECT_EQ(later, (QList<qint64>{1, 3, 3})) << "a chip made after the citations were given";

  EXPECT_EQ(AskSourceContent::capsLine(2, 0.5), QString("[2] SUPPORTS THIS CLAIM · MATCH 0.50"));
  EXPECT_EQ(AskSourceContent::capsLine(2, std::nullopt), QString("[2] SUPPORTS THIS CLAIM"));
  EXPECT_EQ(AskSourceContent::openLabel(std::nullopt), QString("Open at p. ?"));
  AskSourceContent loading({.number = 1, .loading = true});
  EXPECT_TRUE(loading.showsSpinner());
  // Loading is set here as well; what ends the spinner is that a title was given at all, even an
  // empty one.
  AskSourceContent loaded({.number = 1, .loading = true, .title = QString()});
  EXPECT_FALSE(loaded.showsSpinner()) << "a detail with an empty title shows its content";
  EXPECT_FALSE(loaded.openButton()->buttonEnabled()) << "no action: disabled";
  kit.TearDown();
}

// At every width the stop after a closing chip stays on the chip's line:
// the chip moves down with it rather than leaving it alone on a line.
TEST(AskAnswerViews, PunctuationAfterAChipNeverStartsALine) {
  test::KitSetup kit;
  kit.SetUp();
  AskAnswerParagraphs view(QStringLiteral("so a thesis can check its fonts against it [1]."), {1}, {});
  AskParagraphRun* run = view.runs().at(0);
  TCitationChip* chip = run->chips().at(0);
  // At a width of 4000 the sentence fits on one line, which gives the height of a single line to
  // measure against.
  const int oneLine = run->heightForWidth(4000);
  view.show();
  bool wrapped = false;
  for (int width = 120; width <= 420; ++width) {
    view.resize(width, view.heightForWidth(width));
    // Applies the new width at once, as the geometry read below would otherwise still belong to
    // the previous width.
    if (view.layout()) view.layout()->activate();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(run->width(), width);
    wrapped |= run->height() > oneLine;
    // The stop ends the text, so it is on the last line, and the chip's top must lie there too. If
    // a line were 20 high and the run 40, a chip at 20 or lower down would pass and one at 0 would
    // have left the stop alone.
    EXPECT_GE(chip->geometry().top(), run->height() - oneLine) << "width " << width << ": the stop is alone";
  }
  // On a single line the check above compares with 0 and holds trivially, so at least one width
  // has to wrap for the loop to prove anything.
  EXPECT_TRUE(wrapped) << "the widths tried make the text wrap";
  kit.TearDown();
}

}  // namespace
}  // namespace quorvel
