/*
 * Drives an AskPage against scripted HTTP replies and checks the route, the rail, menus, toasts,
 * requests sent and the path of the keyboard focus. SetUp registers default replies, which a test
 * may replace before the request that needs them. Then open() builds a session and a page on a
 * given route and waits for the lists to load. Waits on replies poll with waitUntil, while
 * settle() only runs events already due. The page is built on the session, so it goes first
 * whenever both are replaced. The last tests check the naming helpers without a page.
 */
#include "desktop/pages/ask/ask_page.h"

#include <gtest/gtest.h>

#include <tuple>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/ask/source_panel.h"
#include "desktop/pages/ask/thread_view.h"
#include "desktop/pages/ask/threads_rail.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/ask/ask_controller.h"
#include "features/compare/compare_controller.h"
#include "services/local_error_log.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// A thread as the list endpoint gives it. The extra fields are merged last and replace defaults of
// the same key: passing question_count 0 overrides the 1 set here.
Json threadSummary(const std::string& id, const std::string& title, const std::string& used,
                   Json extra = Json::object()) {
  Json s{{"id", id},
         {"title", title},
         {"scope", {{"kind", "library"}}},
         {"question_count", 1},
         {"last_used_at", used}};
  s.update(extra);
  return s;
}

// Comparisons carry updated_at where threads carry last_used_at; the rail orders both kinds
// together by these dates.
Json comparisonSummary(const std::string& id, const std::string& title, const std::string& updated) {
  return {{"id", id}, {"title", title}, {"paper_count", 2}, {"updated_at", updated}};
}

// The full record that opening a comparison fetches: two papers, 2001 and 2002, and no analyses.
Json comparisonDetail(const std::string& id) {
  return {{"id", id},
          {"title", "Comparison " + id},
          {"papers", {{{"id", 2001}, {"title", "isomath"}}, {{"id", 2002}, {"title", "mismath"}}}},
          {"analyses", Json::array()}};
}

// The project open() uses by default. It is not archived and the user owns it, so the menu tests
// expect their longest lists from it.
const char* kOwner = R"({"id":"p1","name":"Thesis","role":"owner"})";

// Holds one session and one page at a time. Tests that need another project or a page made anew
// replace them by hand, the page before the session.
class AskPageTest : public test::ShellServicesTest {
 protected:
  // These replies must stand before a page is built, since it starts loading at once. Registering
  // the same method and path again later takes the place of the reply given here.
  void SetUp() override {
    test::useTestAssets();
    signIn();
    service.on("GET", api("/projects/p1/ask/quote"), FixtureReply::json(200, R"({"credits": 2})"));
    service.on(
        "GET", api("/projects/p1/ask/scopes"),
        FixtureReply::json(200, R"({"papers": 3, "paper_options": [{"id": 2001, "title": "isomath"}]})"));
    service.on("GET", api("/projects/p1/ask/scope"),
               FixtureReply::json(200, R"({"label": "Whole library"})"));
    // The dates interleave the two kinds on purpose: a on the 10th, c1 on the 9th, b on the 8th
    // and c2 on the 1st, so the rail alternates between thread and comparison.
    threads({threadSummary("a", "Smoothing", "2026-12-10T10:00:00Z"),
             threadSummary("b", "Coarse grids", "2026-12-08T10:00:00Z")});
    comparisons(Json::array({comparisonSummary("c1", "Loss landscapes", "2026-12-09T10:00:00Z"),
                             comparisonSummary("c2", "Optimisers", "2026-12-01T10:00:00Z")}));
    service.on("GET", api("/comparisons/c1"), FixtureReply::json(200, comparisonDetail("c1").dump()));
    service.on("GET", api("/comparisons/c2"), FixtureReply::json(200, comparisonDetail("c2").dump()));
    thread("a");
    thread("b");
  }
  void TearDown() override {
    // Exchanges must end first, so that no reply arrives while its receivers are being destroyed.
    // The session may be null here: one test never opens a page and another drops its session
    // itself.
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    page.reset();
    if (session) session->dispose();
    session.reset();
  }

  void threads(std::vector<Json> list) {
    service.on("GET", api("/projects/p1/ask/conversations"),
               FixtureReply::json(200, Json{{"data", list}, {"total", list.size()}}.dump()));
  }
  void comparisons(Json list) {
    service.on("GET", api("/projects/p1/comparisons"), FixtureReply::json(200, list.dump()));
  }
  // The thread's own record, fetched when it is opened. Its default title, "Thread a", differs
  // from the list's "Smoothing"; a test that looks at the title on screen has to make the two
  // agree.
  void thread(const std::string& id, Json extra = Json::object()) {
    Json body{{"id", id},
              {"title", "Thread " + id},
              {"scope", {{"kind", "library"}}},
              {"scope_label", "Whole library"},
              {"questions", Json::array()}};
    body.update(extra);
    service.on("GET", api("/ask/conversations/" + id), FixtureReply::json(200, body.dump()));
  }

  // The place separates the kinds: none for a thread, "compare" for a comparison, and
  // "compare:2001,2002" with the item "new" for a draft of those papers.
  WorkspaceRoute askRoute(std::optional<QString> item, std::optional<QString> place = std::nullopt) {
    WorkspaceRoute route;
    route.projectId = "p1";
    route.mode = WorkspaceMode::ask;
    route.item = std::move(item);
    route.place = std::move(place);
    return route;
  }

  // Returns once both lists have loaded and the rail has a row. A test whose rail stays empty
  // would time out here, and the item named by the route may still be loading on return.
  void open(WorkspaceRoute route, const char* project = kOwner) {
    session =
        std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(project)), "p1");
    session->setControllerInputs(*app, *locator);
    // The route is set before the page is built, so the page starts on it instead of seeing a
    // later change.
    navigator.reset(route);
    page = std::make_unique<AskPage>(*locator, *session);
    page->resize(1280, 800);
    page->show();
    // Idle loading flags alone do not prove that a list has arrived, hence the wait for a rail row
    // as well.
    ASSERT_TRUE(test::waitUntil([&] {
      return !page->ask()->state().threadsLoading && !page->compare()->loading() &&
             page->rail()->inputs().items.size() > 0;
    }));
    settle();
  }
  void settle() {
    // Handling one event can post another, so a single pass may leave work behind. Nothing here
    // waits for a timer or a delayed reply.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  std::size_t requestsTo(const std::string& path) const { return sent("GET", path).size(); }
  // Matches the method and the path exactly. A search still counts under the bare path, since its
  // text is a parameter, read through paramValues.
  std::vector<test::RecordedRequest> sent(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& request : service.requests()) {
      if (request.method == method && request.path == api(path)) out.push_back(request);
    }
    return out;
  }
  QStringList railKeys() const {
    QStringList keys;
    for (const RailItem& item : page->rail()->inputs().items) keys << item.key();
    return keys;
  }
  bool toastShown(const QString& text) const {
    for (const ToastMessage& t : toasts.toasts()) {
      if (t.message == text) return true;
    }
    return false;
  }

  // Declared before the page, so that members destroyed in reverse order also take the page down
  // first.
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<AskPage> page;
};

// ---- route following --------------------------------------------------------------------

TEST_F(AskPageTest, AComparisonRouteWithoutAnItemOpensTheFirstListedComparisonOnce) {
  open(askRoute(std::nullopt, QStringLiteral("compare")));
  ASSERT_TRUE(test::waitUntil([&] { return page->compare()->current().has_value(); }));
  EXPECT_EQ(page->compare()->current()->id(), "c1");
  // Further route notifications ask for nothing more.
  navigator.replace(askRoute(std::nullopt, QStringLiteral("compare")));
  settle();
  EXPECT_EQ(requestsTo("/comparisons/c1"), 1u);
  // The route names no item, so this key can only come from the comparison that was opened for it.
  EXPECT_EQ(page->currentKey(page->route()), "comparison:c1");
}

TEST_F(AskPageTest, AComparisonRouteWithAnEmptyListShowsTheDraft) {
  // The empty reply has to be in place before the page is built, or the page would load the two
  // default comparisons and open c1.
  comparisons(Json::array());
  session = std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(kOwner)), "p1");
  session->setControllerInputs(*app, *locator);
  navigator.reset(askRoute(std::nullopt, QStringLiteral("compare")));
  page = std::make_unique<AskPage>(*locator, *session);
  ASSERT_TRUE(test::waitUntil([&] { return page->draftView() != nullptr; }));
  EXPECT_FALSE(page->compare()->current());
}

TEST_F(AskPageTest, AComparisonThatFailsToOpenWaitsThenSaysItIsNotAvailableAndIsAskedForOnce) {
  FixtureReply gone = FixtureReply::json(404, R"({"error": {"code": "not_found", "message": "Not found"}})");
  // The delay keeps the request under way after open() returns, so that the waiting text can be
  // seen before the failure replaces it.
  gone.delay = std::chrono::milliseconds(200);
  service.on("GET", api("/comparisons/gone"), gone);
  open(askRoute(QStringLiteral("gone"), QStringLiteral("compare")));
  EXPECT_EQ(page->comparisonAreaState(), "Opening comparison…");
  ASSERT_TRUE(
      test::waitUntil([&] { return page->comparisonAreaState() == "This comparison is not available"; }));
  navigator.replace(askRoute(QStringLiteral("gone"), QStringLiteral("compare")));
  settle();
  // The failure is remembered for this id. Otherwise each notification of the same route would ask
  // again for a comparison that is not there.
  EXPECT_EQ(requestsTo("/comparisons/gone"), 1u);
  EXPECT_EQ(page->comparisonAreaState(), "This comparison is not available");
}

TEST_F(AskPageTest, SavingADraftReplacesItsHistoryEntrySoBackSkipsIt) {
  open(askRoute(QStringLiteral("a")));
  // The history now holds a, then the draft. Saving turns the draft's entry into c2, so one step
  // back lands on a and not on a draft that no longer exists.
  navigator.go(askRoute(QStringLiteral("new"), QStringLiteral("compare:2001,2002")));
  settle();
  ASSERT_TRUE(test::waitUntil([&] { return page->draftView() != nullptr; }));
  // Called directly in place of a save in the draft view, so no reply for creating a comparison is
  // needed.
  page->draftSaved(QStringLiteral("c2"));
  EXPECT_EQ(navigator.workspace(), askRoute(QStringLiteral("c2"), QStringLiteral("compare")));
  ASSERT_TRUE(test::waitUntil([&] { return page->comparisonView() != nullptr; }));
  ASSERT_TRUE(navigator.back());
  EXPECT_EQ(navigator.workspace(), askRoute(QStringLiteral("a")));
}

// ---- leaving the item on screen ---------------------------------------------------------

TEST_F(AskPageTest, DeletingTheThreadOnScreenOpensTheNextRailItemAndOneElsewhereChangesNothing) {
  service.on("DELETE", api("/ask/conversations/a"), FixtureReply::json(200, "{}"));
  service.on("DELETE", api("/ask/conversations/b"), FixtureReply::json(200, "{}"));
  open(askRoute(QStringLiteral("a")));
  // The thread must have loaded before its summary can be taken from the state further down.
  ASSERT_TRUE(test::waitUntil([&] { return page->ask()->state().conversation.has_value(); }));
  // The rail by recency: a (10th), c1 (9th), b (8th), c2.
  EXPECT_EQ(railKeys(), (QStringList{"thread:a", "comparison:c1", "thread:b", "comparison:c2"}));

  test::await(
      page->ask()->deleteThread(ConversationSummary::fromJson(threadSummary("b", "Coarse grids", "x"))));
  settle();
  EXPECT_EQ(navigator.workspace(), askRoute(QStringLiteral("a")));

  // With a gone, c1 heads the rail. The next item is of the other kind, so the route has to gain
  // the "compare" place and not just a new id.
  test::await(page->ask()->deleteThread(page->summaryOf(*page->ask()->state().conversation)));
  settle();
  EXPECT_EQ(navigator.workspace(), askRoute(QStringLiteral("c1"), QStringLiteral("compare")));
}

TEST_F(AskPageTest, ArchivingTheComparisonOnScreenOpensTheNextItemAndUndoBringsItBack) {
  service.on("PATCH", api("/comparisons/c1"), FixtureReply::json(200, comparisonDetail("c1").dump()));
  open(askRoute(QStringLiteral("c1"), QStringLiteral("compare")));
  ASSERT_TRUE(test::waitUntil([&] { return page->comparisonView() != nullptr; }));
  const ComparisonSummary summary =
      ComparisonSummary::fromJson(comparisonSummary("c1", "Loss landscapes", "2026-12-09T10:00:00Z"));
  // Archiving takes c1 out of the rail, which leaves a at its head, and that is the item opened.
  test::await(page->archiveComparison(summary));
  settle();
  EXPECT_EQ(navigator.workspace(), askRoute(QStringLiteral("a")));
  // An assertion that stops the test, because last() must not be called on an empty list.
  ASSERT_FALSE(toasts.toasts().isEmpty());
  const ToastMessage archived = toasts.toasts().last();
  EXPECT_EQ(archived.message, "Comparison archived — find it under Archived");
  ASSERT_TRUE(archived.action);
  // Undo has two effects, bringing the comparison back and returning to it. It finishes after this
  // call, so the route is polled for.
  archived.action();
  ASSERT_TRUE(test::waitUntil(
      [&] { return navigator.workspace() == askRoute(QStringLiteral("c1"), QStringLiteral("compare")); }));
}

// A toast's Undo and a menu's entries are kept by others and may be chosen
// after the page went: they must then do nothing, while the project's
// controllers, which outlive the page, would still carry out what they ask.
TEST_F(AskPageTest, CallbacksKeptByOthersDoNothingOnceThePageIsGone) {
  service.on("PATCH", api("/comparisons/c1"), FixtureReply::json(200, comparisonDetail("c1").dump()));
  open(askRoute(QStringLiteral("c1"), QStringLiteral("compare")));
  ASSERT_TRUE(test::waitUntil([&] { return page->comparisonView() != nullptr; }));
  const ComparisonSummary comparison =
      ComparisonSummary::fromJson(comparisonSummary("c1", "Loss landscapes", "2026-12-09T10:00:00Z"));
  test::await(page->archiveComparison(comparison));
  settle();
  ASSERT_FALSE(toasts.toasts().isEmpty());
  // A copy of the function, so it can still be called whatever becomes of the toast and the page.
  const std::function<void()> undo = toasts.toasts().last().action;
  ASSERT_TRUE(undo);
  QList<DMenuItem> entries = page->comparisonMenu(comparison);
  // The thread menu's other entries act through the controller alone, on purpose.
  const QStringList pageEntries{"Rename…", "Change what it reads…", "Copy link to thread"};
  const QList<DMenuItem> threadEntries = page->threadMenu(
      ConversationSummary::fromJson(threadSummary("b", "Coarse grids", "2026-12-08T10:00:00Z")));
  // Counting the matches keeps the test honest: if a label changed, its entry would drop out of
  // the loop unnoticed and the test would pass without trying it.
  qsizetype found = 0;
  for (const DMenuItem& item : threadEntries) {
    if (!pageEntries.contains(item.label)) continue;
    entries << item;
    ++found;
  }
  ASSERT_EQ(found, pageEntries.size());
  QStringList copied;
  // Copying a link makes no request and leaves the route alone, so the checks on those would miss
  // it; this copier records it.
  locator->setTextCopier([&](const QString& text) { copied << text; });

  page.reset();
  settle();
  // The count below is taken only when nothing is under way, so that a request of the page's own
  // is not blamed on a callback.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  const auto route = navigator.workspace();
  const std::size_t requests = service.requests().size();
  undo();
  for (const DMenuItem& item : entries) {
    // Dividers have no handler, and calling an empty std::function throws.
    if (item.onSelected) item.onSelected();
  }
  settle();
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  EXPECT_EQ(service.requests().size(), requests);
  EXPECT_EQ(navigator.workspace(), route);
  EXPECT_TRUE(copied.isEmpty());
}

TEST_F(AskPageTest, DeletingAComparisonAsksFirstAndACancelChangesNothing) {
  service.on("DELETE", api("/comparisons/c1"), FixtureReply::json(200, "{}"));
  open(askRoute(QStringLiteral("c1"), QStringLiteral("compare")));
  bool answer = false;
  QStringList asked;
  page->confirm = [&](QString title, QString, QString) -> QCoro::Task<bool> {
    asked << title;
    co_return answer;
  };
  const ComparisonSummary summary =
      ComparisonSummary::fromJson(comparisonSummary("c1", "Loss landscapes", "2026-12-09T10:00:00Z"));
  test::await(page->deleteComparison(summary));
  EXPECT_EQ(asked, QStringList{"Delete comparison?"});
  // The cancel is checked before the second call. A request sent in spite of it would otherwise be
  // hidden by the one that is meant to go out.
  EXPECT_TRUE(sent("DELETE", "/comparisons/c1").empty());
  answer = true;
  test::await(page->deleteComparison(summary));
  settle();
  EXPECT_EQ(sent("DELETE", "/comparisons/c1").size(), 1u);
  EXPECT_TRUE(toastShown("Comparison deleted"));
  EXPECT_NE(navigator.workspace(), askRoute(QStringLiteral("c1"), QStringLiteral("compare")));
}

// ---- search -----------------------------------------------------------------------------

TEST_F(AskPageTest, SearchFiltersComparisonsAtOnceAndAsksForThreadsOnlyAfterAPauseWhenTheTextChanged) {
  open(askRoute(QStringLiteral("new")));
  // Opening the page has already fetched the thread list, so requests are counted from here and
  // not from zero.
  const std::size_t before = requestsTo("/projects/p1/ask/conversations");
  // Two edits in a row must lead to one request, carrying the later text: the second edit starts
  // the pause over.
  page->searchField()->setText(QStringLiteral("lo"));
  page->searchField()->setText(QStringLiteral("loss"));
  // Checked without waiting, because comparisons are filtered from the list already held: "Loss
  // landscapes" matches and "Optimisers" does not.
  EXPECT_EQ(railKeys().filter(QStringLiteral("comparison:")), QStringList{"comparison:c1"});
  EXPECT_EQ(page->rail()->searchField()->text(), "loss");
  // The clock moves only when told to. Nothing is sent at 200 ms and one request has gone at 200 +
  // 60 = 260 ms, so the pause must end between the two.
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(requestsTo("/projects/p1/ask/conversations"), before);
  clock.advance(std::chrono::milliseconds(60));
  ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/projects/p1/ask/conversations") == before + 1; }));
  const auto last = sent("GET", "/projects/p1/ask/conversations").back();
  EXPECT_EQ(last.paramValues("query"), std::vector<std::string>{"loss"});
  // A trailing space is the same search.
  page->searchField()->setText(QStringLiteral("loss "));
  // Well past the pause, so a request would have gone out by now if the added blank counted as a
  // change.
  clock.advance(std::chrono::milliseconds(300));
  settle();
  EXPECT_EQ(requestsTo("/projects/p1/ask/conversations"), before + 1);
}

// ---- menus ------------------------------------------------------------------------------

QStringList labels(const QList<DMenuItem>& items) {
  QStringList out;
  // Dividers are written as a dash, so the expected lists fix the grouping of the entries as well
  // as their order.
  for (const DMenuItem& item : items) out << (item.divider ? QStringLiteral("—") : item.label);
  return out;
}

TEST_F(AskPageTest, TheThreadMenuFollowsOwnershipDeletionAndAnArchivedProject) {
  struct Case {
    const char* name;
    const char* project;
    Json extra;
    QStringList expected;
  };
  // The longest list, for one's own live thread with questions in an active project. The other
  // cases show what each condition takes away.
  const QStringList own{"Open thread",
                        "Rename…",
                        "Pin to top",
                        "—",
                        "Change what it reads…",
                        "Duplicate as new thread",
                        "Save answers as notes",
                        "Export as Markdown",
                        "Copy link to thread",
                        "—",
                        "Archive thread",
                        "Delete thread"};
  const char* archivedProject = R"({"id":"p1","name":"Thesis","role":"owner","is_archived":true})";
  // Ownership is decided before deletion: another's thread offers export and link even when
  // deleted, while one's own then offers only the restore. An archived project removes the entries
  // that change content but keeps pin, archive and delete. Without questions there are no answers
  // to save as notes.
  const std::vector<Case> cases{
      {"own", kOwner, Json::object(), own},
      {"another's", kOwner, {{"is_mine", false}}, {"Export as Markdown", "Copy link to thread"}},
      {"another's deleted",
       kOwner,
       {{"is_mine", false}, {"deleted_at", "2026-12-11T10:00:00Z"}},
       {"Export as Markdown", "Copy link to thread"}},
      {"own deleted", kOwner, {{"deleted_at", "2026-12-11T10:00:00Z"}}, {"Restore thread"}},
      {"own pinned, archived project",
       archivedProject,
       {{"pinned", true}},
       {"Open thread", "Unpin from top", "—", "Export as Markdown", "Copy link to thread", "—",
        "Archive thread", "Delete thread"}},
      {"own without questions",
       kOwner,
       {{"question_count", 0}},
       {"Open thread", "Rename…", "Pin to top", "—", "Change what it reads…", "Duplicate as new thread",
        "Export as Markdown", "Copy link to thread", "—", "Archive thread", "Delete thread"}},
  };
  open(askRoute(QStringLiteral("new")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rights come from the project, which is given to the session when it is built, so each case
    // needs a new session and a new page on it.
    page.reset();
    session->dispose();
    session =
        std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(c.project)), "p1");
    session->setControllerInputs(*app, *locator);
    page = std::make_unique<AskPage>(*locator, *session);
    // Thread t is not in the rail's list: the menu is built from the summary handed in and the
    // rights of the project.
    Json raw = threadSummary("t", "T", "2026-12-10T10:00:00Z", c.extra);
    EXPECT_EQ(labels(page->threadMenu(ConversationSummary::fromJson(raw))), c.expected);
    // The next turn destroys this page and its session, so their loading has to end first.
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }
}

TEST_F(AskPageTest, TheComparisonMenuFollowsRightsAndAnArchivedProject) {
  const char* archivedProject = R"({"id":"p1","name":"Thesis","role":"owner","is_archived":true})";
  struct Case {
    const char* name;
    const char* project;
    QStringList expected;
  };
  // In an archived project only opening and copying are left. Unlike a thread, a comparison loses
  // pin, archive and delete there too.
  const std::vector<Case> cases{
      {"owner",
       kOwner,
       {"Open comparison", "Rename…", "Pin to top", "—", "Change papers…", "Rerun analyses…",
        "Ask a question of these papers", "Copy link to comparison", "—", "Archive comparison",
        "Delete comparison"}},
      {"archived project", archivedProject, {"Open comparison", "—", "Copy link to comparison"}},
  };
  open(askRoute(QStringLiteral("new")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.reset();
    session->dispose();
    session =
        std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(c.project)), "p1");
    session->setControllerInputs(*app, *locator);
    page = std::make_unique<AskPage>(*locator, *session);
    const ComparisonSummary summary =
        ComparisonSummary::fromJson(comparisonSummary("c1", "Loss landscapes", "2026-12-09T10:00:00Z"));
    EXPECT_EQ(labels(page->comparisonMenu(summary)), c.expected);
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }
}

TEST_F(AskPageTest, AFailedPostGivesTheTextBackWithoutDroppingWhatWasTypedSince) {
  // The reply fails after 150 ms, which leaves time to type into the field while the post is under
  // way.
  FixtureReply refused = FixtureReply::json(500, R"({"error": {"code": "server", "message": "Down"}})");
  refused.delay = std::chrono::milliseconds(150);
  service.on("POST", api("/ask/conversations/a/questions"), refused);
  open(askRoute(QStringLiteral("a")));
  ASSERT_TRUE(test::waitUntil([&] { return page->ask()->state().conversation.has_value(); }));
  struct Case {
    const char* name;
    QString typedMeanwhile;
    QString expected;
  };
  // With the field still empty the refused text returns alone. With "Something new" typed
  // meanwhile it goes in front, parted by a blank line, so neither text is lost.
  for (const Case& c :
       std::vector<Case>{{"empty field", QString(), "Why smooth?"},
                         {"typed meanwhile", "Something new", "Why smooth?\n\nSomething new"}}) {
    SCOPED_TRACE(c.name);
    page->composerText()->setPlainText(QStringLiteral("Why smooth?"));
    bool done = false;
    // The page and the flag are passed as parameters, not captured. A coroutine keeps its
    // parameters in its own frame, whereas captures live in the lambda object, which here is a
    // temporary gone at the end of the statement, before the post is done.
    startDetached([](AskPage* target, bool* finished) -> QCoro::Task<> {
      co_await target->send();
      *finished = true;
    }(page.get(), &done));
    // The field empties as soon as the text is sent, not when the reply comes; the second case
    // depends on that to type something new.
    EXPECT_TRUE(page->composerText()->isEmpty());
    if (!c.typedMeanwhile.isEmpty()) page->composerText()->setPlainText(c.typedMeanwhile);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(page->composerText()->toPlainText(), c.expected);
    // The toast joins the controller's fixed opening with the message taken from the server's
    // error.
    EXPECT_TRUE(toastShown(AskController::kNotSent + QStringLiteral("Down")));
  }
  // A text of blanks is not posted and stays.
  const std::size_t posts = sent("POST", "/ask/conversations/a/questions").size();
  page->composerText()->setPlainText(QStringLiteral("   "));
  test::await(page->send());
  EXPECT_EQ(page->composerText()->toPlainText(), "   ");
  EXPECT_EQ(sent("POST", "/ask/conversations/a/questions").size(), posts);
}

TEST_F(AskPageTest, ACopiedLinkEncodesTheIdAsOnePathSegment) {
  // The slash becomes %2F, the question mark %3F and the hash %23. Left as they are, they would
  // add a path segment, begin a query and begin a fragment, and the link would lead elsewhere.
  EXPECT_EQ(askWebPath("p1", "ask", "a/b?c#d"), "/workspace/p1/ask/a%2Fb%3Fc%23d");
  // The project id is encoded as well: its space becomes %20.
  EXPECT_EQ(askWebPath("p 1", "compare", "c1"), "/workspace/p%201/compare/c1");
}

// ---- item commands ----------------------------------------------------------------------

TEST_F(AskPageTest, AnOpenRailMenusItemIsTheShortcutTargetAndTheOpenThreadAfterIt) {
  service.on("PATCH", api("/ask/conversations/b"),
             FixtureReply::json(
                 200, threadSummary("b", "Coarse grids", "2026-12-08T10:00:00Z", {{"pinned", true}}).dump()));
  open(askRoute(QStringLiteral("a")));
  // There is no target until thread a has loaded, even though the route already names it.
  ASSERT_TRUE(test::waitUntil([&] { return page->shortcutTarget().has_value(); }));
  EXPECT_EQ(page->shortcutTarget()->key(), "thread:a");
  // The labels reach the shell through the page's claim on the chrome, which may come later than
  // the target itself.
  ASSERT_TRUE(test::waitUntil(
      [&] { return locator->workspaceChrome().current().itemActions.count(DesktopItemAction::pin) > 0; }));
  EXPECT_EQ(locator->workspaceChrome().current().itemActions.at(DesktopItemAction::pin).label, "Pin to top");

  AskRailRow* row = page->rail()->row(QStringLiteral("thread:b"));
  ASSERT_NE(row, nullptr);
  // The menu opens on b while a stays on screen, so the two possible targets differ and the test
  // can tell which one is used.
  row->openMenuFromButton();
  settle();
  ASSERT_TRUE(page->menuTarget().has_value());
  EXPECT_EQ(page->shortcutTarget()->key(), "thread:b");
  page->performItemAction(DesktopItemAction::pin);
  ASSERT_TRUE(test::waitUntil([&] { return !sent("PATCH", "/ask/conversations/b").empty(); }));
  settle();
  // The command also ends the menu. With the menu's item cleared, the target falls back to the
  // open thread.
  EXPECT_FALSE(row->menuOpen());
  EXPECT_EQ(page->shortcutTarget()->key(), "thread:a");
  // The pin went to b alone; a request for a would mean that the target was read after the menu's
  // item had been cleared.
  EXPECT_TRUE(sent("PATCH", "/ask/conversations/a").empty());
}

// A row's menu that is open when the page goes closes as the row is deleted:
// its close reaches neither the rail's actions nor the page, both already
// taken apart by then (a use after free, which the sanitizers report).
TEST_F(AskPageTest, ThePageGoesWithARowMenuOpen) {
  open(askRoute(QStringLiteral("a")));
  AskRailRow* row = page->rail()->row(QStringLiteral("thread:b"));
  ASSERT_NE(row, nullptr);
  row->openMenuFromButton();
  settle();
  ASSERT_TRUE(row->menuOpen());
  ASSERT_TRUE(page->menuTarget().has_value());
  // A QPointer turns null when its object is deleted, so the menu can be asked about after the
  // page has gone without touching freed memory.
  QPointer<DMenu> menu = row->menu();
  ASSERT_TRUE(menu && menu->isOpen());
  page.reset();
  EXPECT_TRUE(menu.isNull());
  // Runs what the deletion may have left in the event queue, where a late call into the page would
  // show.
  settle();
}

TEST_F(AskPageTest, DeleteAndRenameWaitWhileATextEditorHasTheFocus) {
  service.on("PATCH", api("/ask/conversations/a"),
             FixtureReply::json(
                 200, threadSummary("a", "Smoothing", "2026-12-10T10:00:00Z", {{"pinned", true}}).dump()));
  open(askRoute(QStringLiteral("a")));
  ASSERT_TRUE(test::waitUntil([&] { return page->shortcutTarget().has_value(); }));
  // A widget has the focus only in the active window, so the page's window is activated before the
  // field is focused.
  page->activateWindow();
  page->rail()->searchField()->lineEdit()->setFocus();
  ASSERT_TRUE(test::waitUntil([&] { return page->rail()->searchField()->lineEdit()->hasFocus(); }));
  for (const DesktopItemAction command : {DesktopItemAction::deleteItem, DesktopItemAction::rename}) {
    page->performItemAction(command);
  }
  settle();
  // Each command would leave its own trace: rename sets this key at once, delete sends a request.
  EXPECT_FALSE(page->renamingKey().has_value());
  EXPECT_TRUE(sent("DELETE", "/ask/conversations/a").empty());
  // The focus has not moved, yet pin goes through. That also proves there was a valid target, so
  // the two commands above were held back by the focus and not for want of an item.
  page->performItemAction(DesktopItemAction::pin);
  ASSERT_TRUE(test::waitUntil([&] { return !sent("PATCH", "/ask/conversations/a").empty(); }));
}

TEST_F(AskPageTest, TheRenameFieldFinishesOnceWhenEnterIsFollowedByTheFocusLeaving) {
  // Declared before the window, so it is still there should the field call back while the window
  // is being destroyed.
  std::vector<std::optional<QString>> done;
  QWidget window;
  auto* field = new AskRenameField(
      QStringLiteral("Smoothing"), QStringLiteral("Thread title"), 300,
      [&](std::optional<QString> title) { done.push_back(title); }, &window);
  auto* other = new QLineEdit(&window);
  other->move(0, 60);
  window.show();
  // The field takes the focus by itself when shown, and the rest depends on it: only a field that
  // has the focus can lose it.
  ASSERT_TRUE(test::waitUntil([&] { return field->field()->lineEdit()->hasFocus(); }));
  field->field()->lineEdit()->setText(QStringLiteral("  Smoothers  "));
  // sendEvent delivers the key before it returns, so the rename has finished by the time the focus
  // moves on.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(field->field()->lineEdit(), &enter);
  other->setFocus();
  settle();
  // Enter and the loss of focus would each finish the rename on their own; the second is ignored,
  // or the title would be sent twice.
  ASSERT_EQ(done.size(), 1u);
  // The blanks around the typed title are trimmed before it is handed on.
  EXPECT_EQ(done.front(), "Smoothers");
}

// ---- sources ----------------------------------------------------------------------------

TEST_F(AskPageTest, OpeningACitedPassageEndsOnTheReaderAtItsPageAndPassage) {
  // The marker ties the parts together: [1] in the text, marker 1 in the citations and the 1 in
  // the address of the passage reply below.
  Json answer{{"id", "an1"},
              {"status", "complete"},
              {"text", "Smoothing damps the error [1]."},
              {"citations", {{{"marker", 1}, {"paper_id", 2001}, {"passage_id", 7}, {"page", 4}}}}};
  // Replaces the thread without questions from SetUp, and has to come before open() fetches it.
  thread("a", {{"questions", {{{"id", "q1"}, {"text", "Why smooth?"}, {"answer", answer}}}}});
  service.on(
      "GET", api("/ask/answers/an1/citations/1"),
      FixtureReply::json(
          200,
          R"({"answer_id": "an1", "marker": 1, "paper_id": 2001, "passage_id": 7, "paper_title": "isomath",
               "hit": "The smoother damps it.", "locus": {"page": 4}})"));
  open(askRoute(QStringLiteral("a")));
  ASSERT_TRUE(
      test::waitUntil([&] { return page->threadView() && !page->threadView()->answerViews().isEmpty(); }));
  // Picks by answer and marker, which fetches the passage. The source panel is looked for only
  // once that reply is in the state.
  page->pick(*page->ask()->state().conversation->questions().first().answer(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return page->ask()->state().citation.has_value(); }));
  settle();
  ASSERT_NE(page->sourcePanel(), nullptr);
  DButton* openAt = nullptr;
  // The button is found by its label, whose page number comes from the passage's locus, page 4.
  for (DButton* button : page->sourcePanel()->findChildren<DButton*>()) {
    if (button->label() == "Open at p. 4") openAt = button;
  }
  ASSERT_NE(openAt, nullptr);
  // Pressed through its accessible action, so the test needs no position on screen and covers that
  // way in as well.
  openAt->doAccessibleAction(QAccessibleActionInterface::pressAction());
  settle();
  // The current route is a variant; the pointer is null if the navigator is anywhere but in the
  // reader.
  const auto* reader = std::get_if<ReaderRoute>(&navigator.current());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->paperId, 2001);
  EXPECT_EQ(reader->page, 4);
  // The passage id is the number 7 in the reply and a string in the route.
  EXPECT_EQ(reader->passageId, "7");
}

// The shell deletes the page on every trip out of Ask: a follow-up typed
// before checking a passage in the reader is there on coming back, and each
// thread and the new question keep their own.
TEST_F(AskPageTest, UnsentTextOfEachThreadSurvivesATripToTheReader) {
  // The id alone is not enough: loading has to be over too, or text could be typed before the page
  // has finished changing threads.
  const auto showing = [&](const char* id) {
    return test::waitUntil([&] {
      const AskState& s = page->ask()->state();
      return s.conversation && s.conversation->id() == id && !s.conversationLoading;
    });
  };
  open(askRoute(QStringLiteral("new")));
  // Three texts are typed in turn, under the new question, b and a, and each is looked for again
  // after the page has been replaced.
  page->composerText()->setPlainText(QStringLiteral("A new question"));
  navigator.go(askRoute(QStringLiteral("b")));
  ASSERT_TRUE(showing("b"));
  settle();
  EXPECT_TRUE(page->composerText()->isEmpty()) << "b has nothing typed";
  page->composerText()->setPlainText(QStringLiteral("About b"));
  navigator.go(askRoute(QStringLiteral("a")));
  ASSERT_TRUE(showing("a"));
  settle();
  page->composerText()->setPlainText(QStringLiteral("And the coarse grid?"));

  // To the reader and back: the page is made anew.
  navigator.go(ReaderRoute{"p1", 2001, 4});
  // Only the page is destroyed, the session stays. The texts can come back only if they are kept
  // outside the page.
  page.reset();
  navigator.go(askRoute(QStringLiteral("a")));
  page = std::make_unique<AskPage>(*locator, *session);
  page->show();
  ASSERT_TRUE(showing("a"));
  settle();
  EXPECT_EQ(page->composerText()->toPlainText(), "And the coarse grid?");
  navigator.go(askRoute(QStringLiteral("b")));
  ASSERT_TRUE(showing("b"));
  settle();
  EXPECT_EQ(page->composerText()->toPlainText(), "About b");
  // The new question is checked last, after two threads have been opened in the new page, so
  // neither may have overwritten its text.
  navigator.go(askRoute(QStringLiteral("new")));
  ASSERT_TRUE(test::waitUntil([&] { return page->ask()->state().isNew; }));
  settle();
  EXPECT_EQ(page->composerText()->toPlainText(), "A new question");
}

// ---- keyboard ---------------------------------------------------------------------------

// Tab from the page walks the rail, the main area, the sources panel, then
// the composer, each stop named for assistive technology; Shift+Tab walks it
// back; nothing the keyboard can take is left out of the walk.
TEST_F(AskPageTest, TabWalksRailMainAreaSourcesThenComposerAndEveryStopHasAName) {
  // The follow-up and the citation are there to put more kinds of stop on the page for Tab to
  // pass.
  Json answer{{"id", "an1"},
              {"status", "complete"},
              {"text", "Smoothing damps the error [1]."},
              {"follow_ups", {"What smoother works best?"}},
              {"citations", {{{"marker", 1}, {"paper_id", 2001}, {"passage_id", 7}, {"page", 4}}}}};
  thread("a", {{"questions", {{{"id", "q1"}, {"text", "Why smooth?"}, {"answer", answer}}}}});
  service.on("GET", api("/ask/answers/an1/citations/1"),
             FixtureReply::json(200, R"({"answer_id": "an1", "marker": 1, "paper_id": 2001, "passage_id": 7,
               "paper_title": "isomath", "hit": "The smoother damps it.", "locus": {"page": 4}})"));
  enum Region { rail, main, sources, composer, elsewhere };
  // The composer and the sources are asked before the main area, so that a widget inside two of
  // them counts for the narrower one.
  const auto regionOf = [&](QWidget* widget) {
    if (page->rail()->isAncestorOf(widget)) return rail;
    if (page->threadView() && page->threadView()->composerArea()->isAncestorOf(widget)) return composer;
    if (page->sourcePanel() && page->sourcePanel()->isAncestorOf(widget)) return sources;
    if (page->mainArea() && page->mainArea()->isAncestorOf(widget)) return main;
    return elsewhere;
  };
  // A widget without an accessible interface gives an empty name, which the check on names below
  // then reports.
  const auto nameOf = [](QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
  };
  // Presses the key from one widget on and lists the stops until the focus is back where it began.
  // The cap of 200 presses ends a walk that never closes.
  const auto walk = [&](Qt::Key key, QWidget* from) {
    QList<QWidget*> stops;
    test::keyboardFocus(from);
    for (int i = 0; i < 200; ++i) {
      QWidget* now = QApplication::focusWidget();
      // The start is recorded on the first turn; from the second on, meeting it again means the
      // round is complete.
      if (!now || now == page.get() || (i > 0 && now == from)) break;
      // A label's links take a Tab each: one stop.
      if (!stops.isEmpty() && stops.last() == now) {
        QTest::keyClick(now, key);
        continue;
      }
      // Coming back to a later stop means a loop that leaves out the first one. Without this the
      // walk would run to its cap and say nothing about the cause.
      if (stops.contains(now)) {
        QStringList names;
        for (QWidget* stop : stops) names << nameOf(stop).left(30);
        ADD_FAILURE() << "Tab goes round without the first stop, back to " << now->metaObject()->className()
                      << " \"" << nameOf(now).toStdString() << "\" after " << names.join(" > ").toStdString();
        break;
      }
      stops.append(now);
      QTest::keyClick(now, key);
    }
    return stops;
  };
  const struct {
    const char* name;
    WorkspaceRoute route;
    bool picked;
    // The regions expected in order of first entry. A new question has no thread view, so its text
    // field counts as part of the main area and not as the composer.
    QList<Region> regions;
  } cases[] = {
      {"an answered thread with its sources",
       askRoute(QStringLiteral("a")),
       true,
       {rail, main, sources, composer}},
      {"a new question", askRoute(QStringLiteral("new")), false, {rail, main}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.route);
    if (c.picked) {
      ASSERT_TRUE(test::waitUntil(
          [&] { return page->threadView() && !page->threadView()->answerViews().isEmpty(); }));
      page->pick(*page->ask()->state().conversation->questions().first().answer(), 1);
      ASSERT_TRUE(test::waitUntil([&] { return page->sourcePanel() && page->ask()->state().citation; }));
    }
    settle();
    // Starting from the page itself lets Tab choose the first stop, so the test does not have to
    // assume which widget it is.
    test::keyboardFocus(page.get());
    QTest::keyClick(page.get(), Qt::Key_Tab);
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, page.get());
    const QList<QWidget*> stops = walk(Qt::Key_Tab, first);
    QStringList trail;
    QList<Region> regions;
    for (QWidget* stop : stops) {
      const Region region = regionOf(stop);
      trail << QStringLiteral("%1 %2 \"%3\"")
                   .arg(int(region))
                   .arg(stop->metaObject()->className(), nameOf(stop));
      // Neighbouring stops in one region count once: rail, rail, main, sources gives rail, main,
      // sources. A region entered a second time is listed again and fails the comparison.
      if (regions.isEmpty() || regions.last() != region) regions << region;
      EXPECT_FALSE(nameOf(stop).trimmed().isEmpty())
          << stop->metaObject()->className() << " " << stop->objectName().toStdString();
    }
    EXPECT_EQ(regions, c.regions) << trail.join(" > ").toStdString();

    // Back again from the first: round to the last, then the same stops the
    // other way round.
    QList<QWidget*> back = walk(Qt::Key_Backtab, first);
    // For stops A, B, C, D the way back from A should read A, D, C, B: the first is set aside, the
    // rest reversed, and the first put in front again.
    QList<QWidget*> expected = stops.mid(1);
    std::reverse(expected.begin(), expected.end());
    expected.prepend(first);
    EXPECT_EQ(back, expected);

    // The check from the other side: each visible, enabled widget that accepts Tab must have been
    // a stop. One with a focus proxy is passed over, as the proxy takes the focus for it, and so
    // is one in a window of its own.
    for (QWidget* widget : page->findChildren<QWidget*>()) {
      if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isVisible() &&
          widget->isEnabled() && widget->window() == page.get()) {
        EXPECT_TRUE(stops.contains(widget)) << widget->metaObject()->className() << " \""
                                            << nameOf(widget).toStdString() << "\" is not reached";
      }
    }
    // The next case calls open() again, which makes a new session, so the old page has to be gone
    // before the session it was built on.
    page.reset();
    session->dispose();
    session.reset();
  }
}

// ---- screens ----------------------------------------------------------------------------

class AskPageScreens : public AskPageTest, public ::testing::WithParamInterface<std::pair<int, bool>> {};

// Runs once for each pair of width and theme. It walks one page through its views, saves a picture
// of each and checks the measures that depend on the width.
TEST_P(AskPageScreens, ThreadWithSourcesNewQuestionDraftAndComparison) {
  const auto [width, dark] = GetParam();
  // The theme belongs to the whole application. It is set before the page is built and put back to
  // light at the end, so that later tests do not inherit the dark one.
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  const QString suffix = QStringLiteral("%1_%2").arg(width).arg(dark ? "dark" : "light");
  Json answer{{"id", "an1"},
              {"status", "complete"},
              {"text",
               "Multigrid smooths the error on each grid and corrects it on a coarser one [1].\n\n"
               "Whether this holds for anisotropic operators is not settled [No source]."},
              {"follow_ups", {"What smoother works best?", "How coarse can the grid be?"}},
              {"scope_paper_count", 3},
              {"citations",
               {{{"marker", 1},
                 {"paper_id", 2001},
                 {"passage_id", 7},
                 {"page", 4},
                 {"paper_title", "A multigrid tutorial"}}}}};
  thread(
      "a",
      {{"title", "Smoothing on coarse grids"},
       {"created_at", "2026-12-10T09:00:00Z"},
       {"credits_spent", 4},
       {"questions",
        {{{"id", "q1"}, {"text", "Why does multigrid smooth before it restricts?"}, {"answer", answer}}}}});
  // The list tells the same thread as its own record does: which of the two
  // lands last under load is not fixed, and the header shows the later.
  threads({threadSummary("a", "Smoothing on coarse grids", "2026-12-10T10:00:00Z", {{"credits_spent", 4}}),
           threadSummary("b", "Coarse grids", "2026-12-08T10:00:00Z")});
  service.on("GET", api("/ask/answers/an1/citations/1"),
             FixtureReply::json(200, R"({"answer_id": "an1", "marker": 1, "paper_id": 2001, "passage_id": 7,
               "paper_title": "A multigrid tutorial", "authors": ["Briggs", "Henson", "McCormick"],
               "venue": "SIAM", "year": 2000, "before": "On the fine grid ", "hit": "the smoother damps the high-frequency error", "after": " that the coarse grid cannot see.", "score": 0.82,
               "locus": {"page": 4, "section": "Smoothing"}, "cite_key": "briggs2000",
               "also": [{"locus": {"page": 6}, "text": "Relaxation alone stalls on smooth error.", "score": 0.61}]})"));
  open(askRoute(QStringLiteral("a")));
  // open() always makes the page 1280 wide, so the width under test is applied afterwards.
  page->resize(width, 820);
  ASSERT_TRUE(
      test::waitUntil([&] { return page->threadView() && !page->threadView()->answerViews().isEmpty(); }));
  page->pick(*page->ask()->state().conversation->questions().first().answer(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return page->ask()->state().citation.has_value(); }));
  settle();
  test::saveScreen(page.get(), "ask_thread_" + suffix);
  EXPECT_EQ(page->rail()->width(), ThreadsRail::kWidth);
  ASSERT_NE(page->sourcePanel(), nullptr);
  EXPECT_EQ(page->sourcePanel()->width(), SourcePanel::kWidth);
  // The rail and the source panel have fixed widths and the thread view gets what is left, with 60
  // pixels allowed for whatever lies between them.
  EXPECT_GT(page->threadView()->width(), width - ThreadsRail::kWidth - SourcePanel::kWidth - 60);
  {
    // The header's controls keep their width and leave the rest to the
    // title, which has room for all of this one at either width.
    // The header shows the thread's title once the thread's own record has
    // landed, which may be a turn after its answers under load.
    QWidget* header = nullptr;
    const TextLabel* title = nullptr;
    const TextLabel* caption = nullptr;
    // Describes the header for the failure message below. GoogleTest evaluates the streamed text
    // only when the assertion fails, so a passing run does not pay for it.
    const auto headerState = [&] {
      std::string out = "thread view: ";
      out += page->threadView() ? "yes" : "no";
      if (page->threadView()) {
        out += ", placeholder \"" + page->threadView()->placeholder().toStdString() + "\"";
        const QWidget* h = page->threadView()->findChild<QWidget*>(QStringLiteral("thread-header"));
        out += h ? ", header" : ", no header";
        if (h) {
          out += h->isVisible() ? " shown:" : " hidden:";
          for (const TextLabel* label : h->findChildren<TextLabel*>())
            out += " [" + label->text().toStdString() + "]";
        }
      }
      return out;
    };
    // The header is looked up anew on each try and the labels are cleared first, so a pointer from
    // an earlier try is never kept if the header was rebuilt in between.
    ASSERT_TRUE(test::waitUntil([&] {
      header = page->threadView()->findChild<QWidget*>(QStringLiteral("thread-header"));
      title = caption = nullptr;
      if (!header) return false;
      for (const TextLabel* label : header->findChildren<TextLabel*>()) {
        if (label->text() == QStringLiteral("Smoothing on coarse grids")) title = label;
        if (label->text() == QStringLiteral("Reads")) caption = label;
      }
      return title && caption;
    })) << headerState();
    ASSERT_NE(caption, nullptr);
    // At the wide width the caption has its room too.
    if (width == 1600) {
      EXPECT_TRUE(caption->isVisible());
    }
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->isElided()) << title->width();
    EXPECT_TRUE(title->toolTip().isEmpty());
    const QWidget* reads = header->findChild<QWidget*>(QStringLiteral("thread-reads"));
    ASSERT_NE(reads, nullptr);
    EXPECT_GE(reads->width(), reads->sizeHint().width());
    // With truly no room the title elides and tells itself whole as a tooltip.
    page->resize(900, 820);
    settle();
    EXPECT_TRUE(title->isElided());
    EXPECT_EQ(title->toolTip(), QStringLiteral("Smoothing on coarse grids"));
    EXPECT_GE(reads->width(), reads->sizeHint().width());
    // Back to the width under test, because the pictures that follow are named after it.
    page->resize(width, 820);
    settle();
  }
  {
    // A comparison row that cannot show "Comparison · 2 papers" whole shows
    // the paper count whole rather than cut.
    AskRailRow* row = page->rail()->row(QStringLiteral("comparison:c1"));
    ASSERT_NE(row, nullptr);
    const QString shown = row->shownScopeText();
    // Two texts are acceptable: the full one, or the paper count alone where the full one does not
    // fit.
    EXPECT_TRUE(shown == row->facts().scopeText || shown == QStringLiteral("2 papers"))
        << shown.toStdString();
    const QuorvelTextStyle mono = QuorvelType::of(row).mono(10, {.height = 1.5});
    // The room for the text is the row's width less the meta text and the fixed gaps, 8 + 5 + 8 +
    // 15 = 36 pixels in all.
    const double room = row->width() - 8 - textWidth(row->facts().meta, mono) - 5 - 8 - 15;
    EXPECT_LE(textWidth(shown, mono), room) << shown.toStdString();
  }

  navigator.go(askRoute(QStringLiteral("new")));
  ASSERT_TRUE(test::waitUntil([&] { return page->newQuestionView() != nullptr; }));
  settle();
  test::saveScreen(page.get(), "ask_new_" + suffix);
  // The panel belongs to the passage picked in thread a and must not stay open beside a new
  // question.
  EXPECT_EQ(page->sourcePanel(), nullptr);

  // A draft can start from a single paper; the place lists the ids after the colon.
  navigator.go(askRoute(QStringLiteral("new"), QStringLiteral("compare:2001")));
  ASSERT_TRUE(test::waitUntil([&] { return page->draftView() != nullptr; }));
  settle();
  test::saveScreen(page.get(), "ask_draft_" + suffix);

  navigator.go(askRoute(QStringLiteral("c1"), QStringLiteral("compare")));
  ASSERT_TRUE(test::waitUntil([&] { return page->comparisonView() != nullptr; }));
  settle();
  test::saveScreen(page.get(), "ask_comparison_" + suffix);

  // The archived and the recently deleted views, each with a thread.
  service.on("GET", api("/projects/p1/ask/conversations?view=archived"),
             FixtureReply::json(200, Json{{"data",
                                           {{{"id", "z1"},
                                             {"title", "Restriction operators for anisotropic grids"},
                                             {"question_count", 3},
                                             {"archived", true},
                                             {"last_used_at", "2026-11-02T10:00:00Z"}}}},
                                          {"total", 1}}
                                         .dump()));
  // The view is part of the address these two replies are registered under, so each view gets its
  // own list and not the default one.
  service.on("GET", api("/projects/p1/ask/conversations?view=deleted"),
             FixtureReply::json(200, Json{{"data",
                                           {{{"id", "d1"},
                                             {"title", "Coarse-grid correction, step by step"},
                                             {"question_count", 1},
                                             {"deleted_at", "2026-12-12T10:00:00Z"}}}},
                                          {"total", 1}}
                                         .dump()));
  for (const auto& [view, name, key] : {std::tuple{RailView::archived, "ask_archived_", "thread:z1"},
                                        std::tuple{RailView::deleted, "ask_deleted_", "thread:d1"}}) {
    page->setView(view);
    // The row exists only in this view's reply, so finding it proves that the right list has
    // loaded. The binding is copied by key = key because C++17 does not let a lambda capture a
    // structured binding directly.
    ASSERT_TRUE(
        test::waitUntil([&, key = key] { return page->rail()->row(QString::fromLatin1(key)) != nullptr; }));
    settle();
    ASSERT_NE(page->rail()->backRow(), nullptr);
    test::saveScreen(page.get(), name + suffix);
  }
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

// The first number is the width and the flag selects the dark theme, which makes four runs: 1120
// and 1600, each light and dark.
INSTANTIATE_TEST_SUITE_P(Widths, AskPageScreens,
                         ::testing::Values(std::pair{1120, false}, std::pair{1120, true},
                                           std::pair{1600, false}, std::pair{1600, true}));

// ---- names ------------------------------------------------------------------------------

TEST(AskPageNames, ExportNamesAndColumnKeys) {
  struct Case {
    QString title;
    QString file;
  };
  // Letters are lowered and a run of other characters becomes one dash, with none left at the
  // ends: the colon and blank in "Learning: A" give a single dash and the final mark gives
  // nothing. A title with nothing usable falls back to "comparison".
  for (const Case& c : std::vector<Case>{{"Deep Learning: A Survey!", "deep-learning-a-survey"},
                                         {"?!…", "comparison"},
                                         {"--Already--dashed--", "already-dashed"}}) {
    EXPECT_EQ(exportFilename(c.title), c.file) << c.title.toStdString();
  }
  struct Key {
    QString label;
    QString key;
  };
  // A key may not begin with a digit, so "2nd result" gains the prefix "c_". A label with nothing
  // usable becomes "custom", and 40 letters are cut to 35.
  for (const Key& c : std::vector<Key>{{"2nd result", "c_2nd_result"},
                                       {"!!!", "custom"},
                                       {"Headline result", "headline_result"},
                                       {QString(40, QLatin1Char('a')), QString(35, QLatin1Char('a'))}}) {
    EXPECT_EQ(columnKey(c.label), c.key) << c.label.toStdString();
  }
}

TEST(AskPageNames, AnAddedColumnExtendsTheDefaultsWithAUniqueKey) {
  // The defaults make five columns with "task" first, so the added one is the sixth, at index 5.
  Json columns = withAddedColumn(defaultEvidenceColumns(), "2nd result", "What came second.");
  ASSERT_EQ(columns.size(), 6u);
  EXPECT_EQ(columns[0]["key"], "task");
  EXPECT_EQ(columns[5]["key"], "c_2nd_result");
  EXPECT_EQ(columns[5]["description"], "What came second.");
  // The label decides the key and the description plays no part: the second column of the same
  // label ends in _2 and the third in _3.
  columns = withAddedColumn(columns, "2nd result", "Again.");
  columns = withAddedColumn(columns, "2nd result", "Once more.");
  EXPECT_EQ(columns[6]["key"], "c_2nd_result_2");
  EXPECT_EQ(columns[7]["key"], "c_2nd_result_3");
  // The cut comes before the suffix.
  columns = withAddedColumn(columns, QString(40, QLatin1Char('b')), "");
  // Both labels of 40 letters are cut to the same 35, so the second needs a suffix and its key is
  // 37 long. Cutting after adding it would remove the suffix and leave two equal keys.
  columns = withAddedColumn(columns, QString(40, QLatin1Char('b')), "");
  EXPECT_EQ(columns[9]["key"], std::string(35, 'b') + "_2");
}

}  // namespace
}  // namespace quorvel
