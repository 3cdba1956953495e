/*
 * Drives a real overview page against a scripted service and checks what the page shows, what it
 * sends and where it navigates. A page test calls open(), which builds a session and a page over
 * canned replies and waits for loading to end; it then presses controls, lets the page settle
 * again and reads the widgets, the recorded requests and the navigator. The other tests run helper
 * functions over tables of cases without a page. A test that needs a different answer registers it
 * before the action that sends the request, and the page has to be destroyed before the session it
 * refers to.
 */
#include "desktop/pages/overview/overview_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/overview/coverage_panel.h"
#include "desktop/pages/overview/goals_panel.h"
#include "desktop/pages/overview/library_shape_charts.h"
#include "desktop/pages/overview/milestone_checklist.h"
#include "desktop/pages/overview/overview_feed.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/discover/discover_controller.h"
#include "models/library_place.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Starts a task and lets it run on by itself; the test watches its effects instead.
template <class T>
void startDetached(QCoro::Task<T> task) {
  (void)task;
}

// The picker that is showing now; one that just closed may linger until its deferred deletion.
QCalendarWidget* openCalendar(QWidget* window) {
  for (QCalendarWidget* calendar :
       window->findChildren<QCalendarWidget*>(QStringLiteral("datePickerCalendar")))
    if (calendar->isVisible()) return calendar;
  // Null is a normal answer here: callers poll this until the picker has appeared.
  return nullptr;
}

const char* kOwner = R"({"id":"p1","name":"Thesis","role":"owner"})";
// A viewer whose only listed permission is to see the library, used to check that the goal
// controls disappear while the goals stay readable.
const char* kReader = R"({"id":"p1","name":"Thesis","role":"viewer","permissions":["library.view"]})";

// Each row takes a different branch. The first attention item has a key and a target, the second
// has no key and an action that leads nowhere. The events go from complete, to an actor without a
// name, to no actor with an unreadable time. The dismissed count of 1 is what makes the restore
// link show.
const char* kFeed = R"({"attention":[
  {"kind":"thin_area","key":"k1","title":"Thin area","detail":"Few papers",
   "action":{"label":"Find","target":{"kind":"discover","q":"graphs"}}},
  {"kind":"overdue_goal","title":"No key","action":{"label":"Nowhere"}}],
  "dismissed_count":1,
  "since_last_visit":{"last_visit_at":"2026-12-16T09:00:00Z","events":[
    {"actor":{"initials":"GH","name":"Grace Hopper"},"summary":"added a paper","at":"2026-12-17T08:00:00Z",
     "target":{"kind":"paper","paper_id":5}},
    {"actor":{"initials":"AT"},"summary":"asked a question"},
    {"summary":"Summaries finished","at":"not a time"}]}})";

// The paper count adds up from its parts, 12000 dated and 345 of unknown year, and is large enough
// that a thousands separator would show in the stats.
const char* kAnalytics = R"({"summary":{"papers":12345,"dated_papers":12000,"unknown_year_papers":345,
  "authors":40,"venues":3},"publication_years":[{"year":2020,"count":3}]})";

// Holds one goal per display state: g1 counts 4 of 10, g2 is an overdue checklist with 1 of 3
// steps done, and g3 is completed and so starts folded. In the coverage, both thin areas differ in
// one point: the first has a suggestion, whose topic is spelled in lower case, and the second has
// none.
const char* kProgress = R"({"summary":{"papers_summarized":17,"papers_read":12},"group_by":"topic",
  "goals":[
    {"id":"g1","title":"Summarise","kind":"papers_summarized","target_count":10,"target":10,"current":4,
     "status":"active","due_date":"2027-03-05"},
    {"id":"g2","title":"Chapter","kind":"milestones","status":"overdue","milestones":[
      {"id":"m1","title":"Outline","completed":true},{"id":"m2","title":"Draft","completed":false},
      {"id":"m3","title":"Review","completed":false}]},
    {"id":"g3","title":"Done one","kind":"papers_added","target":5,"current":5,"status":"completed"}],
  "coverage":[
    {"name":"Graph Neural Networks","count":1,"read_count":0,"unread_count":1,"thin":true},
    {"name":"Optimisation","count":0,"read_count":0,"unread_count":0,"thin":true},
    {"name":"Vision","count":20,"read_count":5,"unread_count":15}],
  "suggestions":[{"topic":"graph neural networks","items":[{"work_id":"W1","title":"GCN","cited_by":1234}]}]})";

// Gives each test a signed-in client with default replies, but no page: a test calls open()
// itself, so it can first replace a reply that the initial load will meet.
class OverviewPageTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    test::useTestAssets();
    kit.SetUp();
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
    signIn();
    // These five replies describe a healthy project. A later registration for the same method and
    // path takes over from the one made here, which is how the failure tests work.
    service.on("GET", api("/projects/p1/overview"), FixtureReply::json(200, kFeed));
    service.on("GET", api("/projects/p1/analytics"), FixtureReply::json(200, kAnalytics));
    service.on("GET", api("/projects/p1/folders/tree"),
               FixtureReply::json(200, R"([{"id":7,"name":"Methods","children":[{"id":8,"name":"Deep"}]}])"));
    service.on("GET", api("/projects/p1/library/counts"),
               FixtureReply::json(200, R"({"tags":[{"name":"methods"},{"name":"review"}]})"));
    service.on("GET", api("/projects/p1/progress"), FixtureReply::json(200, kProgress));
  }
  void TearDown() override {
    // No exchange may still be under way when the page and session go, so a test that stalls a
    // reply has to release it before it ends.
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    // The page was built on a reference to the session, so it goes first. The session may already
    // be null, because tests that open several pages dispose of it themselves.
    page.reset();
    if (session) session->dispose();
    session.reset();
    kit.TearDown();
  }
  // Takes the scope as the route's own text, such as "folder=7&tag=methods"; without one the page
  // covers the whole project. Both this and settle() return void because the ASSERT macros leave a
  // function without a value.
  void open(std::optional<QString> place = std::nullopt, const char* project = kOwner) {
    session =
        std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(project)), "p1");
    session->setControllerInputs(*app, *locator);
    WorkspaceRoute route;
    route.projectId = "p1";
    route.mode = WorkspaceMode::overview;
    route.place = std::move(place);
    // The page's constructor receives only the locator and the session, no scope, so the route
    // must be current before the page is built.
    navigator.reset(route);
    page = std::make_unique<OverviewPage>(*locator, *session);
    locator->provideTo(page.get());
    page->resize(1280, 900);
    page->show();
    settle();
  }
  // Waits for the network and for the page's controllers, since an exchange can be over while a
  // controller is still working through the reply. Events are processed inside the condition so
  // that replies and coroutines can advance at all. The last call lets updates queued by the final
  // change run before the test looks at widgets.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return client.exchangesUnderWay() == 0 && !page->feed()->loading() && !page->analytics()->loading() &&
             !page->progress()->loading() && !page->progress()->saving();
    }));
    QCoreApplication::processEvents();
  }
  // Keeps the order in which the service recorded the requests, so back() is the latest one. The
  // list may be empty, and back() must not be called then; a test uses it only after a step that
  // sends such a request. Requests pile up over the whole test, including those of pages opened
  // earlier in it.
  std::vector<test::RecordedRequest> sent(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& request : service.requests()) {
      if (request.method == method && request.path == api(path)) out.push_back(request);
    }
    return out;
  }
  QStringList toastTexts() const {
    QStringList out;
    for (const ToastMessage& t : toasts.toasts()) out << t.message;
    return out;
  }
  QStringList statCaptions() const {
    QStringList out;
    for (StatCard* card : page->statsSection()->findChildren<StatCard*>()) out << card->accessibleName();
    return out;
  }
  // findChildren also returns hidden widgets, and the page keeps some sections hidden rather than
  // deleting them. Filtering by visibility relative to the page leaves what a user could scroll
  // to, whatever the window's own state.
  template <class T>
  QList<T*> shown(QWidget* root) const {
    QList<T*> out;
    for (T* widget : root->findChildren<T*>()) {
      if (widget->isVisibleTo(page.get())) out.append(widget);
    }
    return out;
  }

  test::KitSetup kit;
  // Declared before the page so that, even without TearDown, members destroyed in reverse order
  // would take the page first.
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<OverviewPage> page;
};

TEST_F(OverviewPageTest, TheRouteScopesTheFeedTheAnalyticsAndBothSelects) {
  struct Case {
    const char* place;
    std::vector<std::string> folder;
    std::vector<std::string> tag;
    QString folderLabel;
    QString tagLabel;
  };
  // The second folder is not a number, so it is dropped: no folder_id goes out and the select
  // reads "All", just as if the route had named no folder.
  const Case cases[] = {
      {"folder=7&tag=methods", {"7"}, {"methods"}, "Folder · Methods", "Tag · methods"},
      {"folder=abc", {}, {}, "Folder · All", "Tag · All"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.place);
    open(QString::fromLatin1(item.place));
    // Requests of the earlier case are still recorded, so only the last one belongs to the page
    // just opened.
    const auto feed = sent("GET", "/projects/p1/overview").back();
    const auto analytics = sent("GET", "/projects/p1/analytics").back();
    EXPECT_EQ(feed.paramValues("folder_id"), item.folder);
    EXPECT_EQ(feed.paramValues("tag"), item.tag);
    EXPECT_EQ(analytics.paramValues("folder_id"), item.folder);
    EXPECT_EQ(analytics.paramValues("tag"), item.tag);
    EXPECT_EQ(page->folderSelect()->label(), item.folderLabel);
    EXPECT_EQ(page->tagSelect()->label(), item.tagLabel);
    // open() assigns the new session before the new page. Without this step the old session would
    // be destroyed while the old page still referred to it.
    page.reset();
    session->dispose();
    session.reset();
  }
}

TEST_F(OverviewPageTest, ScopeChangesReplaceTheRouteAndKeepTheOtherPart) {
  open(QStringLiteral("folder=7&tag=methods"));
  // Taken after opening, so that the later comparison shows only whether a scope change added an
  // entry.
  const qsizetype entries = navigator.history().size();
  // The list starts with the entry that clears the folder and then goes down the tree depth first:
  // Methods at the top level, then its child Deep, indented by one level.
  const QList<DMenuItem> folders = page->folderMenu()->items();
  ASSERT_GE(folders.size(), 3);
  EXPECT_EQ(folders[0].label, "All folders");
  EXPECT_EQ(folders[1].label, "Methods");
  EXPECT_EQ(folders[2].label, "  Deep") << "two spaces per level";
  // Calls the item's handler directly, as choosing it would, without opening the menu; the
  // keyboard test covers the menu itself.
  folders[0].onSelected();
  settle();
  EXPECT_EQ(navigator.history().size(), entries) << "no history entry for a scope change";
  // Clearing the folder must leave the tag alone: the scope goes from folder 7 with "methods" to
  // "methods" only, in the route, the analytics and the next feed request.
  EXPECT_EQ(navigator.current(),
            DesktopRoute(WorkspaceRoute::overview("p1", std::nullopt, QString("methods"))));
  EXPECT_EQ(page->analytics()->tag(), QString("methods"));
  EXPECT_EQ(sent("GET", "/projects/p1/overview").back().paramValues("tag"),
            std::vector<std::string>{"methods"});
  EXPECT_TRUE(sent("GET", "/projects/p1/overview").back().paramValues("folder_id").empty());
  const QList<DMenuItem> tags = page->tagMenu()->items();
  // One entry for all tags plus the two from the library counts, so index 2 is "review".
  ASSERT_EQ(tags.size(), 3);
  tags[2].onSelected();
  settle();
  EXPECT_EQ(navigator.current(),
            DesktopRoute(WorkspaceRoute::overview("p1", std::nullopt, QString("review"))));
  EXPECT_EQ(page->tagSelect()->label(), "Tag · review");
}

TEST_F(OverviewPageTest, TheStatsArePlainNumbersAndSayWhenTheyCoverTheWholeProject) {
  // In order: papers, dated papers, papers of unknown year, authors and venues. The figures match
  // the canned analytics reply.
  const AnalyticsSummary analytics{12345, 12000, 345, 40, 3};
  const ResearchProgressSummary progress{17, 12};
  const QList<OverviewStat> whole = overviewStats(analytics, progress, false);
  ASSERT_EQ(whole.size(), 5);
  // No digit grouping here, unlike the citation counts in the coverage panel, which are written as
  // "1,234".
  EXPECT_EQ(whole[0].value, "12345");
  EXPECT_EQ(whole[0].caption, "12000 dated · 345 unknown year");
  EXPECT_EQ(whole[1].caption, "Ready to review");
  // The last argument says whether the page is scoped. Summaries and read papers come from the
  // progress data, which covers the whole project in any scope, so only such cards need the
  // suffix. Counts from the analytics already follow the scope.
  const QList<OverviewStat> scoped = overviewStats(analytics, progress, true);
  EXPECT_EQ(scoped[1].caption, "Ready to review · whole project");
  EXPECT_EQ(scoped[2].caption, "Marked read by an active member · whole project");
  EXPECT_EQ(scoped[3].caption, "People may repeat") << "the analytics follow the scope";

  open();
  EXPECT_EQ(page->title()->text(), "Thesis at a glance");
  EXPECT_EQ(page->statsSection()->findChildren<StatCard*>().size(), 5);
}

TEST_F(OverviewPageTest, AFeedReloadRebuildsNoOtherSection) {
  open();
  // These parts exist only once the progress has loaded; after a failed load goals() is null.
  // Checking here keeps the lines below from dereferencing null.
  ASSERT_TRUE(page->goals() && page->coverage() && page->charts());
  // The counters are read once open() has settled, so builds from the first load do not count.
  // After a feed reload, only the feed row's counter may differ from its value here.
  const int stats = page->statsBuilds();
  const int progress = page->progressBuilds();
  const int shape = page->shapeBuilds();
  const int goals = page->goals()->builds();
  const int coverage = page->coverage()->builds();
  const int collaboration = page->charts()->collaboration()->builds();
  const int feed = page->feedRow()->builds();
  test::await(page->feed()->load());
  QCoreApplication::processEvents();
  EXPECT_GT(page->feedRow()->builds(), feed);
  EXPECT_EQ(page->statsBuilds(), stats);
  EXPECT_EQ(page->progressBuilds(), progress);
  EXPECT_EQ(page->shapeBuilds(), shape);
  EXPECT_EQ(page->goals()->builds(), goals);
  EXPECT_EQ(page->coverage()->builds(), coverage);
  EXPECT_EQ(page->charts()->collaboration()->builds(), collaboration);
}

TEST_F(OverviewPageTest, AScopeWithoutPapersOffersTheWholeProject) {
  // Replaces the default reply before open(), so the very first load finds an empty scope.
  service.on("GET", api("/projects/p1/analytics"), FixtureReply::json(200, R"({"summary":{"papers":0}})"));
  open(QStringLiteral("folder=7&tag=methods"));
  // Both the empty state and the charts belong to the page, so the test asks which of them is
  // visible rather than which exists.
  const QList<EmptyState*> states = shown<EmptyState>(page->shapeSection());
  ASSERT_EQ(states.size(), 1);
  EmptyState* empty = states.first();
  EXPECT_EQ(empty->titleLabel()->text(), "No papers in this scope");
  EXPECT_FALSE(page->charts()->isVisibleTo(page.get()));
  DLink* whole = nullptr;
  for (DLink* link : empty->findChildren<DLink*>()) whole = link;
  ASSERT_TRUE(whole);
  // Pressing the link drops folder and tag together, so the route ends as the plain overview with
  // no place at all.
  whole->doAccessibleAction(QStringLiteral("Press"));
  settle();
  EXPECT_FALSE(page->scoped());
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute::overview("p1")));
}

TEST_F(OverviewPageTest, AFailedProgressLoadShowsRetryInBothColumnsAndTheStatsBanner) {
  service.on("GET", api("/projects/p1/progress"),
             FixtureReply::json(503, R"({"detail":"Progress is down"})"));
  open();
  EXPECT_FALSE(page->goals());
  // Goals and coverage both live on the progress reply, so one failed request leaves a banner in
  // each column. The stats take two of their figures from it and show a banner of their own.
  const QList<DBanner*> banners = shown<DBanner>(page->progressSection());
  EXPECT_EQ(banners.size(), 2);
  EXPECT_EQ(shown<DBanner>(page->statsSection()).size(), 1);
  // Must be registered before the press, because the retry sends its request straight away.
  service.on("GET", api("/projects/p1/progress"), FixtureReply::json(200, kProgress));
  // Pressing the link in one banner is enough: the progress is loaded once for all three places,
  // so goals, coverage and stats recover together.
  for (DLink* link : banners.first()->findChildren<DLink*>())
    link->doAccessibleAction(QStringLiteral("Press"));
  settle();
  EXPECT_TRUE(page->goals());
  EXPECT_EQ(page->statsSection()->findChildren<StatCard*>().size(), 5);
}

TEST_F(OverviewPageTest, Screens) {
  // Two widths, two themes and three situations give twelve pictures, each named after its
  // situation, width and theme, such as overview_whole_1280_light.
  for (const int width : {1280, 1600}) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      const QString suffix =
          QStringLiteral("_%1_%2").arg(width).arg(brightness == Brightness::dark ? "dark" : "light");
      // Applied before the page is opened, so the widgets are built under the theme that the
      // picture is named for.
      applyApplicationTheme(buildDesktopTheme(brightness, {}));
      struct Shot {
        const char* name;
        std::optional<QString> place;
        bool failing;
      };
      // In the failing situation only the feed and the progress break; the analytics still answer,
      // so the picture shows error banners next to working charts.
      for (const Shot& shot : {Shot{"overview_whole", std::nullopt, false},
                               Shot{"overview_scoped", QString("folder=7&tag=methods"), false},
                               Shot{"overview_errors", QString("tag=methods"), true}}) {
        // Registered again for every shot, failing or not, because a reply stays in force until
        // replaced and would otherwise carry over from the shot before.
        service.on("GET", api("/projects/p1/overview"),
                   shot.failing
                       ? FixtureReply::json(503, R"({"detail":"The service did not answer in time."})")
                       : FixtureReply::json(200, kFeed));
        service.on("GET", api("/projects/p1/progress"),
                   shot.failing
                       ? FixtureReply::json(503, R"({"detail":"Research goals could not be loaded."})")
                       : FixtureReply::json(200, kProgress));
        open(shot.place);
        // The page gets 240 less than the width in the picture's name: 1040 for 1280 and 1360 for
        // 1600.
        page->resize(width - 240, 900);
        QWidget* content = page->scrollArea()->widget();
        // The content is stretched to its full height so that the picture also holds what would
        // normally be scrolled out of view. heightForWidth() returns -1 for a widget whose height
        // does not depend on its width, and the size hint is used then.
        content->resize(page->scrollArea()->viewport()->width(), content->heightForWidth(width - 240) > 0
                                                                     ? content->heightForWidth(width - 240)
                                                                     : content->sizeHint().height());
        QCoreApplication::processEvents();
        OverviewFeedRow* feed = page->feedRow();
        // The two cards share the row 27 to 20, a ratio of 1.35; the tolerance leaves room for
        // whole pixels and the gap. The cast avoids integer division.
        EXPECT_NEAR(double(feed->attentionCard()->width()) / feed->eventsCard()->width(), 27.0 / 20, 0.03);
        // After a failed progress load there are no goals or coverage panels to measure.
        if (!shot.failing) {
          EXPECT_NEAR(double(page->goals()->width()) / page->coverage()->width(), 27.0 / 23, 0.03);
          page->goals()->completedLink()->doAccessibleAction(QStringLiteral("Press"));
          if (shot.place) {
            GoalCard* card = page->goals()->card("g1");
            // Only the scoped shot gets an open editor. 30 February does not exist, so save()
            // stops at the check and the picture shows the field's error message.
            card->edit();
            card->dueField()->setText(QStringLiteral("2026-02-30"));
            test::await(card->save());
          }
          QCoreApplication::processEvents();
          // Unfolding the completed goals and opening the editor change the height, so the content
          // is measured again before it is saved.
          content->resize(content->width(), content->sizeHint().height());
          QCoreApplication::processEvents();
        }
        EXPECT_FALSE(test::saveScreen(content, QString::fromLatin1(shot.name) + suffix).isEmpty());
        page.reset();
        session->dispose();
        session.reset();
      }
    }
  }
}

// --- the feed -------------------------------------------------------------------------------------

TEST(OverviewFeed, TargetsLeadToTheirPlaces) {
  struct Case {
    const char* target;
    // Empty means that the target leads nowhere, and a row with such a target gets nothing to
    // open.
    std::optional<DesktopRoute> route;
  };
  // The paper id is a number in the JSON and text in the library place, so 9 has to arrive as "9".
  LibraryPlace folderPaper;
  folderPaper.folderId = 3;
  folderPaper.paperId = QStringLiteral("9");
  folderPaper.query = QStringLiteral("x");
  LibraryPlace note;
  note.noteId = QStringLiteral("n1");
  // A missing id is treated by kind. A paper without one has no route, whereas Discover without a
  // query and a thread without an id still open their mode. A comparison opens in the ask mode,
  // marked by "compare". An unknown kind, or none, has no route.
  const Case cases[] = {
      {R"({"kind":"paper","paper_id":5})", DesktopRoute(ReaderRoute{"p1", 5, {}, {}, {}})},
      {R"({"kind":"paper"})", std::nullopt},
      {R"({"kind":"library","folder_id":3,"paper_id":9,"note_id":"n1","q":"x"})",
       DesktopRoute(WorkspaceRoute::library("p1", folderPaper))},
      {R"({"kind":"library","note_id":"n1"})", DesktopRoute(WorkspaceRoute::library("p1", note))},
      {R"({"kind":"discover","q":"graphs"})",
       DesktopRoute(WorkspaceRoute{"p1", WorkspaceMode::discover, std::nullopt, QString("graphs")})},
      {R"({"kind":"discover"})", DesktopRoute(WorkspaceRoute{"p1", WorkspaceMode::discover, {}, {}})},
      {R"({"kind":"writing","writing_id":"w1"})",
       DesktopRoute(WorkspaceRoute{"p1", WorkspaceMode::writing, QString("w1"), {}})},
      {R"({"kind":"thread"})", DesktopRoute(WorkspaceRoute{"p1", WorkspaceMode::ask, {}, {}})},
      {R"({"kind":"thread","thread_id":"t1"})",
       DesktopRoute(WorkspaceRoute{"p1", WorkspaceMode::ask, QString("t1"), {}})},
      {R"({"kind":"comparison","comparison_id":"c1"})",
       DesktopRoute(WorkspaceRoute{"p1", WorkspaceMode::ask, QString("c1"), QString("compare")})},
      {R"({"kind":"overview"})", DesktopRoute(WorkspaceRoute::overview("p1"))},
      {R"({"kind":"settings"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.target);
    const auto route = overviewTargetRoute("p1", OverviewTargetWire(shareJson(Json::parse(item.target))));
    EXPECT_EQ(route.has_value(), item.route.has_value());
    // Guards the dereference when just one side has a route; the line above has already reported
    // that mismatch.
    if (route && item.route) {
      EXPECT_EQ(routeText(*route), routeText(*item.route));
    }
  }
  EXPECT_FALSE(overviewTargetRoute("p1", std::nullopt));
}

TEST(OverviewFeed, TheLastVisitStampCountsLocalCalendarDays) {
  const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
  // Writes a local time together with its offset from UTC, as in "2026-12-16T23:00:00+02:00". The
  // cases then mean the same calendar days in whatever time zone the test runs.
  const auto local = [](QDate date, QTime time) {
    return std::optional<QString>(
        QDateTime(date, time).toOffsetFromUtc(QDateTime(date, time).offsetFromUtc()).toString(Qt::ISODate));
  };
  struct Case {
    std::optional<QString> visit;
    QString stamp;
  };
  // Dates are compared, not hours: 23:00 on the 16th is only 11 hours before now, 10:00 on the
  // 17th, yet it is yesterday. A visit in the future, as from a clock that runs ahead, counts as
  // today. No visit and an unreadable one give the same general stamp.
  const Case cases[] = {
      {std::nullopt, "LAST 7 DAYS"},
      {QString("yesterday"), "LAST 7 DAYS"},
      {local(QDate(2026, 12, 16), QTime(23, 0)), "YESTERDAY"},
      {local(QDate(2026, 12, 17), QTime(0, 30)), "TODAY"},
      {local(QDate(2026, 12, 14), QTime(12, 0)), "3 DAYS AGO"},
      {local(QDate(2026, 12, 20), QTime(12, 0)), "TODAY"},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(lastVisitStamp(item.visit, now), item.stamp) << item.visit.value_or("none").toStdString();
  }
}

TEST_F(OverviewPageTest, TheFeedShowsItsRowsAndDismissesOnlyWhatHasAKey) {
  open();
  OverviewFeedRow* feed = page->feedRow();
  const QList<AttentionRow*> rows = feed->attentionRows();
  ASSERT_EQ(rows.size(), 2);
  ASSERT_TRUE(rows[0]->actionButton());
  EXPECT_EQ(rows[0]->actionButton()->label(), "Find");
  EXPECT_FALSE(rows[1]->actionButton()) << "an action without a target has no button";
  // The name may be set on the widget or supplied by the button itself as a fallback; the explicit
  // one takes precedence.
  EXPECT_EQ(rows[0]->dismissButton()->accessibleName().isEmpty()
                ? rows[0]->dismissButton()->accessibleFallbackName()
                : rows[0]->dismissButton()->accessibleName(),
            "Dismiss Thin area");
  EXPECT_TRUE(feed->restoreLink()->isVisibleTo(page.get()));

  const QList<EventRow*> events = feed->eventRows();
  ASSERT_EQ(events.size(), 3);
  EXPECT_EQ(events[0]->text(), "Grace Hopper added a paper");
  EXPECT_TRUE(events[0]->opens());
  EXPECT_FALSE(events[0]->when().isEmpty());
  // An actor without a name becomes "A teammate", while an event with no actor at all shows its
  // summary alone.
  EXPECT_EQ(events[1]->text(), "A teammate asked a question");
  EXPECT_FALSE(events[1]->opens());
  EXPECT_EQ(events[2]->text(), "Summaries finished");
  EXPECT_TRUE(events[2]->when().isEmpty()) << "an unreadable time has no line";

  rows[0]->actionButton()->doAccessibleAction(QStringLiteral("Press"));
  EXPECT_EQ(navigator.current(),
            DesktopRoute(WorkspaceRoute{"p1", WorkspaceMode::discover, std::nullopt, QString("graphs")}));
  // Returns to the overview, so that the rest of the test works from the route it started on.
  navigator.back();

  // A working reply is in place before the keyless row is dismissed, so the empty list of requests
  // below shows that the page sent nothing, not that a request failed.
  service.on("POST", api("/projects/p1/overview/dismissals"), FixtureReply::json(204, ""));
  feed->attentionRows()[1]->dismissButton()->doAccessibleAction(QStringLiteral("Press"));
  settle();
  EXPECT_TRUE(sent("POST", "/projects/p1/overview/dismissals").empty()) << "no key, nothing to send";
  // The feed is fetched again after a successful dismissal, so its new content must be ready
  // beforehand. It leaves out the visit section, which is why no events remain afterwards.
  service.on("GET", api("/projects/p1/overview"),
             FixtureReply::json(200, R"({"attention":[{"title":"No key"}],"dismissed_count":2})"));
  feed->attentionRows()[0]->dismissButton()->doAccessibleAction(QStringLiteral("Press"));
  settle();
  // Counts the whole test, so the one request is for the row with a key and the earlier press on
  // the keyless row added none.
  ASSERT_EQ(sent("POST", "/projects/p1/overview/dismissals").size(), 1u);
  EXPECT_EQ(feed->attentionRows().size(), 1);
  EXPECT_EQ(feed->eventRows().size(), 0);
}

TEST_F(OverviewPageTest, FailedDismissalsAndRestoresBecomeErrorToasts) {
  open();
  service.on("POST", api("/projects/p1/overview/dismissals"),
             FixtureReply::json(503, R"({"detail":"The service is busy."})"));
  service.on("DELETE", api("/projects/p1/overview/dismissals"),
             FixtureReply::json(500, R"({"detail":"Could not restore."})"));
  page->feedRow()->attentionRows()[0]->dismissButton()->doAccessibleAction(QStringLiteral("Press"));
  settle();
  page->feedRow()->restoreLink()->doAccessibleAction(QStringLiteral("Press"));
  settle();
  // One message for each refused request: the dismissal and the restore.
  EXPECT_EQ(toastTexts().size(), 2);
  EXPECT_EQ(page->feedRow()->attentionRows().size(), 2) << "the feed stays as it was";
}

TEST_F(OverviewPageTest, AFeedErrorShowsOnlyInACardWithNothingToShow) {
  service.on("GET", api("/projects/p1/overview"), FixtureReply::json(500, R"({"detail":"Feed down"})"));
  // Opened with a scope on purpose: the way back to the whole project is checked below next to the
  // retry.
  open(QStringLiteral("tag=methods"));
  EXPECT_EQ(shown<DBanner>(page->feedRow()->attentionCard()).size(), 1);
  EXPECT_EQ(shown<DBanner>(page->feedRow()->eventsCard()).size(), 1);
  QStringList links;
  for (DLink* link : shown<DLink>(page->feedRow()->attentionCard())) links << link->accessibleFallbackName();
  EXPECT_TRUE(links.contains("Show the whole project")) << links.join(", ").toStdString();
  EXPECT_TRUE(links.contains("Retry"));
}

// --- goals and milestones -------------------------------------------------------------------------

TEST(GoalEditCheck, RefusesWhatCannotBeSavedAsTyped) {
  using Field = GoalEditCheck::Field;
  struct Case {
    GoalKind kind;
    const char* title;
    const char* target;
    const char* due;
    Field field;
  };
  // The checks run title, target, due date, and the first failure is the one reported: a blank
  // title wins over a bad target and a bad date. Targets must be whole numbers from 1 to 100000,
  // so 100000 passes and its row fails on the date instead. Dates need the full YYYY-MM-DD form
  // and must exist. A checklist ignores the target text, and spaces around a value are trimmed.
  const Case cases[] = {
      {GoalKind::papersRead, "Read", "0", "", Field::target},
      {GoalKind::papersRead, "Read", "100001", "", Field::target},
      {GoalKind::papersRead, "Read", "12.5", "", Field::target},
      {GoalKind::papersRead, "Read", "", "", Field::target},
      {GoalKind::papersRead, "Read", "100000", "2026-02-30", Field::due},
      {GoalKind::papersRead, "Read", "1", "2026-3-5", Field::due},
      {GoalKind::papersRead, "Read", "1", "20260305", Field::due},
      {GoalKind::papersRead, "  ", "0", "bad", Field::title},
      {GoalKind::milestones, "Steps", "abc", "", Field::none},
      {GoalKind::papersRead, " Read ", " 12 ", " 2026-03-05 ", Field::none},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(std::string(item.title) + "|" + item.target + "|" + item.due);
    const GoalEditCheck check = checkGoalEdit(item.kind, item.title, item.target, item.due);
    EXPECT_EQ(check.field, item.field);
    // An error text is present exactly when a field is named.
    EXPECT_EQ(check.error.has_value(), item.field != Field::none);
  }
  const GoalEditCheck ok = checkGoalEdit(GoalKind::papersRead, " Read ", " 12 ", " 2026-03-05 ");
  EXPECT_EQ(ok.title, "Read");
  EXPECT_EQ(ok.target, 12);
  EXPECT_EQ(ok.due.change, GoalDueEdit::Change::set);
  EXPECT_EQ(ok.due.date, QDate(2026, 3, 5));
  // An empty date is a decision to remove the due date, not a sign that it was left unchanged.
  EXPECT_EQ(checkGoalEdit(GoalKind::papersRead, "Read", "3", "").due.change, GoalDueEdit::Change::clear);
  EXPECT_FALSE(checkGoalEdit(GoalKind::milestones, "Steps", "7", "").target) << "a checklist has no target";
  EXPECT_EQ(*checkGoalEdit(GoalKind::papersRead, "", "0", "").error, "Enter a goal title.");
  EXPECT_EQ(goalShortDate(QDate(2026, 3, 5)), "5 MAR");
}

TEST_F(OverviewPageTest, GoalCardsShowTheirStateAndKeepEditingAcrossReloads) {
  open();
  GoalsPanel* goals = page->goals();
  ASSERT_EQ(goals->cards().size(), 2) << "completed goals stay folded";
  EXPECT_EQ(goals->completedLink()->accessibleFallbackName(), "Completed goals (1)");
  // These pointers are kept through the reloads below; the test relies on the panel reusing a card
  // for the same goal id.
  GoalCard* counted = goals->card("g1");
  GoalCard* overdue = goals->card("g2");
  ASSERT_TRUE(counted && overdue);
  EXPECT_EQ(counted->dueLabel()->text(), "DUE 5 MAR");
  EXPECT_TRUE(overdue->overdueChip());
  EXPECT_EQ(counted->countLabel()->text(), "4 / 10");
  ASSERT_TRUE(overdue->checklist()->isVisibleTo(page.get()));
  EXPECT_EQ(overdue->checklist()->counter()->text(), "MILESTONES 1 / 3");

  counted->edit();
  ASSERT_TRUE(counted->editing());
  EXPECT_EQ(counted->targetField()->text(), "10");
  // The editor starts with the stored values, the date in the exact form that saving requires.
  EXPECT_EQ(counted->dueField()->text(), "2027-03-05");
  // Typing rebuilds the card being edited and nothing else.
  const int others = overdue->builds();
  const int panel = goals->builds();
  const int own = counted->builds();
  // The caret goes to the end first, so Backspace removes the last digit and leaves the unfinished
  // date "2027-03-0", which the later steps depend on.
  counted->dueField()->lineEdit()->end(false);
  QTest::keyClick(counted->dueField()->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(counted->dueField()->text(), "2027-03-0");
  EXPECT_GT(counted->builds(), own);
  EXPECT_EQ(overdue->builds(), others);
  EXPECT_EQ(goals->builds(), panel);

  // A reload during an edit brings g1 again with its stored date; the unfinished text must survive
  // it.
  test::await(page->progress()->load());
  settle();
  EXPECT_EQ(goals->card("g1"), counted) << "the card is kept by goal id";
  EXPECT_TRUE(counted->editing());
  EXPECT_EQ(counted->dueField()->text(), "2027-03-0");

  // "2027-03-0" fails the check, so the error appears in the card and nothing is sent.
  test::await(counted->save());
  EXPECT_EQ(counted->errorLabel()->text(), "Enter a valid due date as YYYY-MM-DD, or leave it empty.");
  EXPECT_TRUE(sent("PATCH", "/projects/p1/goals/g1").empty());
  counted->dueField()->setText(QString());
  service.on("PATCH", api("/projects/p1/goals/g1"), FixtureReply::json(200, "{}"));
  test::await(counted->save());
  settle();
  const auto patched = sent("PATCH", "/projects/p1/goals/g1");
  ASSERT_EQ(patched.size(), 1u);
  // Compared as parsed JSON, so the order of keys does not matter. The emptied date goes out as an
  // explicit null, which tells the service to clear it rather than keep it.
  EXPECT_EQ(Json::parse(patched[0].body),
            Json::parse(R"({"title":"Summarise","target_count":10,"due_date":null})"));
  EXPECT_FALSE(counted->editing());

  goals->completedLink()->doAccessibleAction(QStringLiteral("Press"));
  ASSERT_EQ(goals->cards().size(), 3);
  EXPECT_EQ(goals->card("g3")->titleLabel()->text(), "Done one · Complete");
  // A completed goal keeps its progress bar as a widget but hides it.
  EXPECT_FALSE(goals->card("g3")->bar()->isVisibleTo(page.get()));
}

TEST_F(OverviewPageTest, TheNewGoalFormCreatesAChecklistGoalAndKeepsWhatWasTypedWhenRefused) {
  open();
  GoalsPanel* goals = page->goals();
  goals->newGoalButton()->doAccessibleAction(QStringLiteral("Press"));
  settle();
  NewGoalForm* form = goals->form();
  ASSERT_TRUE(form && form->isVisibleTo(page.get()));
  EXPECT_EQ(goals->newGoalButton()->label(), "Cancel");
  EXPECT_EQ(form->targetField()->text(), "20");
  EXPECT_EQ(form->dueLink()->accessibleFallbackName(), "DUE · SET DATE");

  // The spaces are typed on purpose: the form keeps the text as it is, and only the request has it
  // trimmed.
  QTest::keyClicks(form->titleField()->lineEdit(), QStringLiteral("  Chapter  "));
  form->targetField()->setText(QStringLiteral("35"));
  form->checklistMode()->doAccessibleAction(QStringLiteral("Press"));
  EXPECT_FALSE(form->targetField()->isVisibleTo(page.get()));
  ASSERT_TRUE(form->milestoneField()->isVisibleTo(page.get()));
  QTest::keyClicks(form->milestoneField()->lineEdit(), QStringLiteral("Outline"));
  // Each mode keeps its own text.
  form->targetMode()->doAccessibleAction(QStringLiteral("Press"));
  EXPECT_EQ(form->targetField()->text(), "35");
  form->checklistMode()->doAccessibleAction(QStringLiteral("Press"));
  EXPECT_EQ(form->milestoneField()->text(), "Outline");

  service.on("POST", api("/projects/p1/goals"),
             FixtureReply::json(503, R"({"detail":"Goals are read-only."})"));
  // Return in the title field submits just like the create button.
  QTest::keyClick(form->titleField()->lineEdit(), Qt::Key_Return);
  settle();
  EXPECT_EQ(toastTexts(), QStringList{"Goals are read-only."});
  ASSERT_EQ(goals->form(), form) << "a refused goal keeps the form open with what was typed";
  EXPECT_EQ(form->titleField()->text(), "  Chapter  ");
  EXPECT_EQ(form->milestoneField()->text(), "Outline");
  // The first step was to create the goal; as that was refused, its milestone must not be sent on
  // its own.
  EXPECT_TRUE(sent("POST", "/projects/p1/goals/g4/milestones").empty());

  // The reloaded list has two checklists named "Chapter": the milestone goes to the newer one.
  Json progress = Json::parse(kProgress);
  progress["goals"].push_back(Json::parse(R"({"id":"g4","title":"Chapter","kind":"milestones",
    "status":"active","milestones":[]})"));
  // Ready before the second attempt, because the page needs the reloaded list to learn which goal
  // the milestone belongs to.
  service.on("GET", api("/projects/p1/progress"), FixtureReply::json(200, progress.dump()));
  service.on("POST", api("/projects/p1/goals"), FixtureReply::json(201, R"({"id":"g4"})"));
  service.on("POST", api("/projects/p1/goals/g4/milestones"), FixtureReply::json(201, R"({"id":"m9"})"));
  form->createButton()->doAccessibleAction(QStringLiteral("Press"));
  settle();
  const auto created = sent("POST", "/projects/p1/goals");
  // The refused attempt is the first of the two, so index 1 is the one that succeeded.
  ASSERT_EQ(created.size(), 2u);
  // The target typed earlier, 35, is not sent: the form is in checklist mode, so the count is
  // null.
  EXPECT_EQ(Json::parse(created[1].body),
            Json::parse(R"({"title":"Chapter","kind":"milestones","target_count":null,"due_date":null})"));
  const auto milestones = sent("POST", "/projects/p1/goals/g4/milestones");
  ASSERT_EQ(milestones.size(), 1u);
  EXPECT_EQ(Json::parse(milestones[0].body), Json::parse(R"({"title":"Outline"})"));
  EXPECT_TRUE(sent("POST", "/projects/p1/goals/g2/milestones").empty());
  // The form may be gone or only hidden; either counts as closed, and the null check comes first.
  EXPECT_FALSE(goals->form() && goals->form()->isVisibleTo(page.get())) << "success closes the form";
  EXPECT_EQ(goals->newGoalButton()->label(), "New goal");
  EXPECT_TRUE(goals->card("g4"));

  goals->newGoalButton()->doAccessibleAction(QStringLiteral("Press"));
  settle();
  ASSERT_TRUE(goals->form());
  EXPECT_TRUE(goals->form()->titleField()->text().isEmpty()) << "a later form starts afresh";
  // Back to the starting value of 20 rather than the 35 typed before.
  EXPECT_EQ(goals->form()->targetField()->text(), "20");
}

TEST_F(OverviewPageTest, WithoutTheRightToEditGoalsTheCardsOnlyShow) {
  open(std::nullopt, kReader);
  GoalsPanel* goals = page->goals();
  EXPECT_FALSE(goals->canEdit());
  EXPECT_FALSE(goals->newGoalButton()->isVisibleTo(page.get()));
  GoalCard* card = goals->card("g2");
  EXPECT_FALSE(card->menuButton()->isVisibleTo(page.get()));
  // Reading stays possible without the right to edit: all three steps and the counter are there,
  // but the boxes are disabled and the link for adding a step is hidden.
  const QList<MilestoneRow*> rows = card->checklist()->rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_FALSE(rows[0]->checkbox()->isEnabled());
  EXPECT_FALSE(card->checklist()->addLink()->isVisibleTo(page.get()));
  EXPECT_EQ(card->checklist()->counter()->text(), "MILESTONES 1 / 3");

  // Gaining the right shows the controls; losing it while editing ends the edit.
  session->setProject(Project::fromJson(Json::parse(kOwner)));
  EXPECT_TRUE(goals->canEdit());
  goals->card("g1")->edit();
  ASSERT_TRUE(goals->card("g1")->editing());
  // The role is still owner here; being archived is enough to take the right away, and the open
  // edit must end with it.
  session->setProject(
      Project::fromJson(Json::parse(R"({"id":"p1","name":"Thesis","role":"owner","is_archived":true})")));
  EXPECT_FALSE(goals->card("g1")->editing());
}

TEST_F(OverviewPageTest, ATickShowsAtOnceAndSpringsBackWhenRefused) {
  open();
  // Draft is the middle one of three, so it can move both ways; the first and last rows are used
  // for the limits.
  MilestoneRow* row = page->goals()->card("g2")->checklist()->rows()[1];
  EXPECT_EQ(row->checkbox()->accessibleName(), "Complete Draft");
  EXPECT_EQ(row->upButton()->accessibleFallbackName(), "Move Draft up");
  EXPECT_EQ(row->downButton()->accessibleFallbackName(), "Move Draft down");
  const QList<MilestoneRow*> rows = page->goals()->card("g2")->checklist()->rows();
  EXPECT_FALSE(rows.front()->upButton()->isActionable()) << "the first cannot move up";
  EXPECT_FALSE(rows.back()->downButton()->isActionable()) << "the last cannot move down";
  EXPECT_TRUE(rows.front()->downButton()->isActionable());

  // The answer is held back so that the test can look at the page between the tick and the
  // refusal.
  FixtureReply slow = FixtureReply::json(409, R"({"detail":"Someone else changed it."})");
  slow.stallBeforeHeaders = true;
  service.on("PATCH", api("/projects/p1/goals/g2/milestones/m2"), slow);
  row->checkbox()->doAccessibleAction(QStringLiteral("Toggle"));
  QCoreApplication::processEvents();
  // Rows are asked for again, since a change may have rebuilt the checklist.
  MilestoneRow* now = page->goals()->card("g2")->checklist()->rows()[1];
  EXPECT_TRUE(now->checkbox()->value()) << "shown before the service answers";
  // The counter follows the tick at once, from 1 / 3 to 2 / 3, although the service has not
  // answered.
  EXPECT_EQ(page->goals()->card("g2")->checklist()->counter()->text(), "MILESTONES 2 / 3");
  EXPECT_FALSE(rows[2]->checkbox()->isEnabled()) << "one change at a time";
  // Lets the refusal through. The page then shows a message and loads the progress again, where
  // Draft is still open, so the tick disappears.
  service.release();
  settle();
  EXPECT_FALSE(page->goals()->card("g2")->checklist()->rows()[1]->checkbox()->value())
      << "the reload has the service's value";
  EXPECT_EQ(toastTexts().size(), 1);

  service.on("PUT", api("/projects/p1/goals/g2/milestones/order"), FixtureReply::json(204, ""));
  // Moving the first step down by one turns m1, m2, m3 into m2, m1, m3. The request carries the
  // complete new order, not just the step that moved.
  test::await(page->goals()->card("g2")->checklist()->rows()[0]->move(+1));
  settle();
  const auto order = sent("PUT", "/projects/p1/goals/g2/milestones/order");
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(Json::parse(order[0].body), Json::parse(R"({"milestone_ids":["m2","m1","m3"]})"));
}

TEST_F(OverviewPageTest, TheScopeSelectsWorkFromTheKeyboard) {
  open();
  test::keyboardFocus(page->folderSelect());
  test::key(page->folderSelect(), Qt::Key_Return);
  ASSERT_TRUE(page->folderMenu()->isOpen());
  DMenuPanel* panel = page->folderMenu()->panel();
  const int rows = page->folderMenu()->items().size();
  // Bounded by the number of rows, so a missing entry ends in the failed assertion below instead
  // of an endless loop. value() gives an empty item for an index outside the list, so a panel with
  // nothing focused is harmless here.
  for (int i = 0; i < rows && page->folderMenu()->items().value(panel->focusIndex()).label != "Methods"; ++i)
    test::key(panel, Qt::Key_Down);
  ASSERT_EQ(page->folderMenu()->items().value(panel->focusIndex()).label, "Methods");
  test::key(panel, Qt::Key_Return);
  settle();
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute::overview("p1", 7)));
  EXPECT_EQ(page->folderSelect()->label(), "Folder · Methods");
}

// Tab from the folder select round the page: every stop lies in a section
// at or after the previous stop's, and the goal cards are visited in order.
TEST_F(OverviewPageTest, TabWalksThePageInReadingOrderAlsoAfterAReload) {
  open();
  // Turns a widget into a pair of section and card, which compare in reading order: a control in
  // the second goal card gives {3, 2} and one in the coverage panel {4, 0}. A first number of -1
  // marks a widget outside all the sections.
  const auto place = [&](QWidget* widget) -> std::pair<int, int> {
    if (widget == page->folderSelect() || widget == page->tagSelect()) return {0, 0};
    if (page->feedRow()->isAncestorOf(widget)) return {1, 0};
    if (page->statsSection()->isAncestorOf(widget)) return {2, 0};
    if (page->goals()->isAncestorOf(widget)) {
      const QList<GoalCard*> cards = page->goals()->cards();
      for (int i = 0; i < cards.size(); ++i)
        if (cards[i]->isAncestorOf(widget)) return {3, i + 1};
      return {3, 0};
    }
    if (page->coverage()->isAncestorOf(widget)) return {4, 0};
    if (page->charts()->isAncestorOf(widget)) return {5, 0};
    return {-1, 0};
  };
  // Presses Tab until the focus is back on the folder select, where it began, or is nowhere. The
  // limit of 400 ends the walk if the focus gets caught in a loop that leaves the select out.
  const auto walk = [&] {
    QList<QWidget*> stops;
    test::keyboardFocus(page->folderSelect());
    for (int i = 0; i < 400; ++i) {
      QWidget* now = QApplication::focusWidget();
      if (!now || (i > 0 && now == page->folderSelect())) break;
      stops.append(now);
      QTest::keyClick(now, Qt::Key_Tab);
    }
    return stops;
  };
  const auto check = [&](const char* when) {
    const QList<QWidget*> stops = walk();
    std::pair<int, int> last{0, 0};
    QStringList trail;
    for (QWidget* stop : stops) {
      auto at = place(stop);
      // Collects the path so far, so that a failure shows how the focus got to the wrong place.
      trail << QStringLiteral("%1.%2 %3").arg(at.first).arg(at.second).arg(stop->metaObject()->className());
      // Stops outside the sections have no place in the order and are passed over.
      if (at.first < 0) continue;
      // A control of the goals outside the cards (the completed goals' link
      // between the active and the completed cards) keeps to the section.
      if (at == std::pair{3, 0} && last.first == 3) at = last;
      EXPECT_GE(at, last) << when << ": " << trail.join(" > ").toStdString();
      // Keeps the furthest place reached, so that one stop out of order does not lower the bar for
      // the stops after it.
      last = std::max(last, at);
    }
    // Looked up on each check, because the reload in between makes new rows and a pointer from the
    // first check would be out of date.
    MilestoneRow* row = page->goals()->card("g2")->checklist()->rows()[1];
    EXPECT_TRUE(stops.contains(page->feedRow()->attentionRows()[0]->dismissButton())) << when;
    EXPECT_TRUE(stops.contains(row->checkbox())) << when;
    EXPECT_TRUE(stops.contains(row->upButton())) << when << ": a row's hidden actions stay reachable";
    // Also shows that the walk went through the whole page and did not end early.
    EXPECT_EQ(last.first, 5) << when << ": the charts come last";
  };
  check("first load");

  // A reload makes the feed's rows and the checklists anew, after everything else.
  test::await(page->feed()->load());
  test::await(page->progress()->load());
  settle();
  check("after reloads");

  // Focus on a row's action shows the actions, which a pointer could not see.
  MilestoneRow* row = page->goals()->card("g2")->checklist()->rows()[1];
  EXPECT_FALSE(row->actionsShown());
  test::keyboardFocus(row->checkbox());
  QTest::keyClick(row->checkbox(), Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), row->upButton());
  EXPECT_TRUE(row->actionsShown());

  // Space ticks the box; the focus is back on it once the change is saved,
  // not wherever Qt passed it while the box was disabled.
  service.on("PATCH", api("/projects/p1/goals/g2/milestones/m2"), FixtureReply::json(200, "{}"));
  test::keyboardFocus(row->checkbox());
  test::key(row->checkbox(), Qt::Key_Space);
  settle();
  const auto ticked = sent("PATCH", "/projects/p1/goals/g2/milestones/m2");
  ASSERT_EQ(ticked.size(), 1u);
  EXPECT_EQ(Json::parse(ticked[0].body), Json::parse(R"({"completed":true})"));
  // The row is looked up again since saving reloads the progress; the focus has to be on the box
  // that now stands for Draft.
  EXPECT_EQ(QApplication::focusWidget(), page->goals()->card("g2")->checklist()->rows()[1]->checkbox());
}

// While a goal is edited its menu is gone: Edit… again would throw away
// what was typed. Leaving the edit from the keyboard puts the focus on it.
TEST_F(OverviewPageTest, AGoalBeingEditedOffersNoMenuAndEscapeReturnsToIt) {
  open();
  GoalCard* card = page->goals()->card("g1");
  EXPECT_TRUE(card->menuButton()->isVisibleTo(page.get()));
  // Measured before the edit begins, to show later that hiding the menu button does not shift the
  // header.
  const QRect due = card->dueLabel()->geometry();
  const QRect title = card->titleLabel()->geometry();
  test::keyboardFocus(card->menuButton());
  test::key(card->menuButton(), Qt::Key_Return);
  ASSERT_TRUE(card->menu()->isOpen());
  // The first entry starts the edit; it is activated through the panel, as assistive technology
  // would do it.
  card->menu()->panel()->activateAccessibleItem(0);
  QCoreApplication::processEvents();
  ASSERT_TRUE(card->editing());
  EXPECT_FALSE(card->menu()->isOpen());
  EXPECT_FALSE(card->menuButton()->isVisibleTo(page.get()));
  EXPECT_EQ(card->dueLabel()->geometry(), due) << "the header keeps its place";
  EXPECT_EQ(card->titleLabel()->geometry(), title);
  // Typed at the end of the existing title, giving "Summarise draft", which the reload below must
  // not undo.
  QTest::keyClicks(card->titleField()->lineEdit(), QStringLiteral(" draft"));
  test::await(page->progress()->load());
  settle();
  EXPECT_FALSE(card->menuButton()->isVisibleTo(page.get())) << "a reload keeps the edit and hides the menu";
  EXPECT_EQ(card->titleField()->text(), "Summarise draft");

  // The focus starts inside the editor, which disappears with Escape, so it has to be handed to a
  // widget that remains.
  card->titleField()->lineEdit()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(card->titleField()->lineEdit(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(card->editing());
  EXPECT_TRUE(card->menuButton()->isVisibleTo(page.get()));
  EXPECT_EQ(QApplication::focusWidget(), card->menuButton());
}

TEST_F(OverviewPageTest, TheDueDatePickerWritesTheExactFormUnlessAChangeStartedMeanwhile) {
  open();
  GoalCard* card = page->goals()->card("g1");
  card->edit();
  // The picking task ends only after a date is chosen, so waiting for it here would block the test
  // before it could choose. It is started on its own and the calendar is polled for instead. The
  // field must hold 2027-03-05 beforehand, as the check on the opening date expects it.
  const auto pickIn = [&](QDate date) {
    startDetached(card->pickDueDate());
    QCalendarWidget* calendar = nullptr;
    EXPECT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      calendar = openCalendar(page->window());
      return calendar != nullptr;
    }));
    // A failed EXPECT does not leave the function, so the null case has to return by itself.
    if (!calendar) return;
    EXPECT_EQ(calendar->selectedDate(), QDate(2027, 3, 5)) << "opens on the typed date";
    EXPECT_EQ(calendar->minimumDate(), QDate(1, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(9999, 12, 31));
    calendar->setSelectedDate(date);
    // Setting the date only selects it; the activated signal is what Qt sends when a user confirms
    // a day, so the test sends it by hand.
    emit calendar->activated(date);
    QCoreApplication::processEvents();
  };
  pickIn(QDate(2027, 4, 9));
  EXPECT_EQ(card->dueField()->text(), "2027-04-09");
  EXPECT_TRUE(card->clearDueButton()->isVisibleTo(page.get()));

  // A change that starts while the picker is open wins: the pick is dropped.
  card->dueField()->setText(QStringLiteral("2027-03-05"));
  // The held-back deletion of another goal keeps the progress in its saving state for as long as
  // the test needs.
  FixtureReply slow = FixtureReply::json(200, "{}");
  slow.stallBeforeHeaders = true;
  service.on("DELETE", api("/projects/p1/goals/g3"), slow);
  startDetached(card->pickDueDate());
  QCalendarWidget* calendar = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    calendar = openCalendar(page->window());
    return calendar != nullptr;
  }));
  startDetached(page->progress()->deleteGoal("g3"));
  ASSERT_TRUE(page->progress()->saving());
  // Confirms 1 June while the deletion is still under way; the field must keep 5 March.
  emit calendar->activated(QDate(2027, 6, 1));
  QCoreApplication::processEvents();
  EXPECT_EQ(card->dueField()->text(), "2027-03-05");
  // The stalled request has to finish before the test ends, as TearDown waits for all exchanges.
  service.release();
  settle();
}

// --- coverage ---------------------------------------------------------------------------------------

TEST(CoverageSuggestions, MatchTheAreaIgnoringCaseAndNeverInTheTagGrouping) {
  ResearchProgress progress = ResearchProgress::fromJson(Json::parse(kProgress));
  // The area is written with capitals and the suggestion's topic in lower case, so this match
  // depends on ignoring case.
  ASSERT_EQ(coverageSuggestionsFor(progress, "Graph Neural Networks").size(), 1);
  EXPECT_TRUE(coverageSuggestionsFor(progress, "Vision").isEmpty());
  // The same area now finds nothing, since suggestions belong to topics and an area in this
  // grouping is a tag, even if the names agree.
  progress.groupBy = QStringLiteral("tag");
  EXPECT_TRUE(coverageSuggestionsFor(progress, "Graph Neural Networks").isEmpty());
  // The grouping decides which library filter the name goes into: a tag for "tag", a topic for
  // "subfield", and never both.
  EXPECT_EQ(coverageLibraryPlace("tag", "x").tag, QString("x"));
  EXPECT_EQ(coverageLibraryPlace("subfield", "x").topic, QString("x"));
  EXPECT_FALSE(coverageLibraryPlace("subfield", "x").tag);
}

TEST_F(OverviewPageTest, CoverageRowsLeadIntoTheLibraryAndDiscover) {
  open();
  CoveragePanel* coverage = page->coverage();
  const QList<CoverageLink*> links = coverage->links();
  ASSERT_EQ(links.size(), 3);
  // The wording follows the count: "1 paper" but "20 papers".
  EXPECT_EQ(links[0]->accessibleFallbackName(), "Show 1 paper in Graph Neural Networks");
  EXPECT_EQ(links[2]->accessibleFallbackName(), "Show 20 papers in Vision");
  test::key(links[2], Qt::Key_Return);
  LibraryPlace topic;
  topic.topic = QStringLiteral("Vision");
  EXPECT_EQ(navigator.current(), DesktopRoute(WorkspaceRoute::library("p1", topic)));
  navigator.back();
  // A thin area without suggestions explores Discover; one with them lists them.
  const QList<DLink*> explore = coverage->exploreLinks();
  // Two areas are thin, but Graph Neural Networks has a suggestion to list, so only Optimisation
  // offers to explore.
  ASSERT_EQ(explore.size(), 1);
  explore[0]->doAccessibleAction(QStringLiteral("Press"));
  EXPECT_EQ(navigator.workspace()->mode, WorkspaceMode::discover);
  EXPECT_EQ(navigator.workspace()->discoverQuery(), QString("Optimisation"));
  ASSERT_EQ(coverage->addButtons().size(), 1);
  bool citations = false;
  // Looks through all labels and is satisfied if one has the text; the 1234 citations are shown
  // with a separator.
  for (TextLabel* label : coverage->findChildren<TextLabel*>())
    citations |= label->text() == "GCN · 1,234 citations";
  EXPECT_TRUE(citations);
}

TEST_F(OverviewPageTest, AddingASuggestionTellsAnOpenDiscoverOnly) {
  open();
  service.on(
      "POST", api("/projects/p1/discover/works/W1/add"),
      FixtureReply::json(200, R"({"work_id":"W1","paper_id":77,"triage":{"state":"added","paper_id":77}})"));
  // Nothing has opened Discover in this session yet, which the check after adding relies on.
  ASSERT_FALSE(session->existingFeature<DiscoverController>());
  test::await(page->coverage()->add("W1"));
  settle();
  EXPECT_FALSE(session->existingFeature<DiscoverController>()) << "no Discover controller is made for it";
  ASSERT_EQ(sent("POST", "/projects/p1/discover/works/W1/add").size(), 1u);

  // The open Discover state is told, and then refreshes from the service.
  service.onSequence(
      "GET", api("/projects/p1/discover"),
      {FixtureReply::json(200, R"({"seed_key":"brief","candidates":[{"work_id":"W1","title":"GCN"}]})"),
       FixtureReply::json(200, R"({"seed_key":"brief","candidates":[{"work_id":"W1","title":"GCN",
                        "triage":{"state":"added","paper_id":77}}]})")});
  // Creates the controller in the session, so from here on the session has a Discover state that
  // the panel can find and tell.
  DiscoverController& discover = DiscoverController::of(*session, quorvelApi);
  test::await(discover.load());
  ASSERT_TRUE(discover.view()) << discover.error().value_or(QString()).toStdString();
  // Counted before adding, so that a higher number afterwards means a refresh, not the first load.
  const std::size_t viewsBefore = sent("GET", "/projects/p1/discover").size();
  test::await(page->coverage()->add("W1"));
  // settle() does not know about the Discover controller, so its refresh is awaited here, both the
  // request and the loading state.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return sent("GET", "/projects/p1/discover").size() > viewsBefore && !discover.loading();
  }));
  settle();
  ASSERT_TRUE(discover.view());
  const QList<Candidate> shown = discover.view()->candidates();
  ASSERT_FALSE(shown.isEmpty());
  // The first Discover reply had no triage for W1, so its presence here shows that the open state
  // did change.
  ASSERT_TRUE(shown.first().triage());
  EXPECT_TRUE(shown.first().triage()->isAdded());

  service.on("POST", api("/projects/p1/discover/works/W1/add"),
             FixtureReply::json(402, R"({"detail":"No credits."})"));
  test::await(page->coverage()->add("W1"));
  settle();
  // Both successful additions were silent, so the only message is the refusal.
  EXPECT_EQ(toastTexts().size(), 1);
  // A refusal must also end the adding state, or the buttons would stay blocked and the user could
  // not try again.
  EXPECT_FALSE(page->progress()->addingSuggestion());
  for (DButton* add : page->coverage()->addButtons()) EXPECT_TRUE(add->isActionable());
}

}  // namespace
}  // namespace quorvel
