/*
 * Drives a LibraryPage against a scripted service and checks what a user would meet: the panes,
 * the window chrome, the menus, the dialogs, the toasts and the requests that go out. The fixture
 * scripts the answers first, then builds a session and a page over it and waits for the first
 * load. A test replaces the answers it needs, acts through the page's state, its controllers or
 * its widgets, and polls with waitUntil, since answers and route changes arrive through the event
 * loop. The parameterised suites inherit the same fixture, so their tables rely on the ids, names
 * and versions it scripts.
 */
#include "desktop/pages/library/library_page.h"

#include "desktop/pages/library/graph/graph_canvas_pane.h"
#include "desktop/pages/library/graph/graph_display_panel.h"
#include "desktop/pages/library/paper_list_model.h"
#include "desktop/pages/paper_detail/paper_detail_pane.h"
#include "features/graph/graph_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <functional>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/library/folder_pane.h"
#include "desktop/pages/library/library_detail_slots.h"
#include "desktop/pages/library/library_menus.h"
#include "desktop/pages/library/paper_list_header.h"
#include "desktop/pages/library/paper_list_view.h"
#include "desktop/pages/library/rail_tags.h"
#include "desktop/pages/library/selection_bar.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/workspace_chrome.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/d_sheet.h"
#include "desktop/widgets/tag_chip.h"
#include "features/library/library_citation.h"
#include "features/library/library_controller.h"
#include "features/library/library_page_state.h"
#include "features/library/library_paper_actions.h"
#include "features/library/library_selection.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/guide/welcome_guide_test_answers.h"
#include "state/platform_gates_controller.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"
#include "widgets/welcome_guide.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The session starts from this text and the citation style test serves it again as the answer for
// the project, so both tell of the same project. Its name is what the detail pane is expected to
// show when no paper or note is open.
const char* kProject = R"({"id":"p1","name":"Thesis background","description":"Sources for the review.",
  "role":"owner","member_count":3})";

// The scripted data is shared by the expectations below: folder 1 is “Typesetting” and holds
// folder 3, tag 7 is “maths” at version 3, and papers 1 and 2 make up the list. The page works on
// a reference to the session, so it has to go first; the order of the two members and the order in
// TearDown both see to that.
class LibraryPageTest : public test::ShellServicesTest {
 protected:
  // The order matters: the answers are scripted before the session and the page exist, because the
  // page starts loading by itself. A test that scripts a route again afterwards changes only what
  // later requests get, and has to cause such a request to see the new answer.
  void SetUp() override {
    test::useTestAssets();
    signIn();
    service.on(
        "GET", api("/projects/p1/folders/tree"),
        FixtureReply::json(200, R"([{"id":1,"name":"Typesetting","children":[{"id":3,"name":"Algorithms",
                 "parent_id":1}]},{"id":2,"name":"Units"}])"));
    // Tag 7 carries a version and tag 8 carries none. The rail tag dialogs send the version back
    // as the base of their change, so the 3 given here returns in their expected requests.
    service.on(
        "GET", api("/projects/p1/library/counts"),
        FixtureReply::json(200, R"({"all":3,"favourites":1,"tags":[{"id":7,"name":"maths","color":"blue",
                 "count":2,"version":3},{"id":8,"name":"algebra","color":"green","count":1}]})"));
    service.on("GET", api("/projects/p1/smart-folders"),
               FixtureReply::json(200, R"([{"id":5,"name":"Unread maths","paper_count":2}])"));
    service.on("GET", api("/projects/p1/papers/duplicates"),
               FixtureReply::json(200, R"({"total":1,"pairs":[]})"));
    service.on("GET", api("/projects/p1/keywords"),
               FixtureReply::json(200, R"([{"id":"k","keyword":"typesetting"}])"));
    // Paper 9 is left out on purpose of the tests that open it: a paper missing from this list has
    // to be fetched by its own id, which leads to the waiting and failed states of the detail
    // pane.
    service.on(
        "GET", api("/papers"),
        FixtureReply::json(200, R"({"papers":[{"id":1,"project_id":"p1","title":"Alpha graphs","version":1},
                 {"id":2,"project_id":"p1","title":"Beta","version":1}],"pagination":{"total":2}})"));
    // Opening a paper also asks for its summary. Answering 404 for every id lets that request end
    // without each test having to script a summary.
    service.on("GET", api("/papers/*/summary"), FixtureReply::json(404, "{}"));
    session =
        std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(kProject)), "p1");
    session->setControllerInputs(*app, *locator);
    // The route is set before the page is built, so the page starts in the library of p1 with
    // neither a paper nor a note open, and its detail pane shows the project.
    navigator.reset(WorkspaceRoute::library("p1"));
    page = std::make_unique<LibraryPage>(*app, *locator, *session);
    // A fatal failure here makes GoogleTest skip the test body, so a test may count on a booted
    // page with its list loaded. The wait does not cover the other answers, such as the counts,
    // the smart folders or the duplicates; tests that need those wait for them on their own.
    ASSERT_TRUE(test::waitUntil([&] { return page->state().booted() && !page->library().loading(); }));
  }
  void TearDown() override {
    // Requests still under way must end before the page and the session they report to are torn
    // down. A test that stalls a reply therefore has to release it before it returns, or this wait
    // runs out.
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    // This does nothing when the test has already reset or released the page. In the test that
    // ends the session itself, the dispose that follows runs for the second time, so it has to
    // bear being repeated.
    page.reset();
    session->dispose();
    session.reset();
  }
  // Matches the method and the whole path, with the prefix added by api(), and returns copies in
  // the order in which the service recorded them. The query string is kept in a field of its own,
  // so a request for /tags/7 with a query still matches "/tags/7".
  [[nodiscard]] std::vector<test::RecordedRequest> sent(const std::string& method,
                                                        const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& request : service.requests()) {
      if (request.method == method && request.path == api(path)) out.push_back(request);
    }
    return out;
  }
  // Waits for the update to finish, so a caller can look at the folds directly afterwards.
  void togglePreference() {
    test::await(preferences->update([](PreferencesController& p) { p.sidePanelOpen = !p.sidePanelOpen; }));
  }

  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryPage> page;
};

// The preference and the folds drive each other, but not evenly: the preference moves both panes
// at once, while the panes turn it off only when both are folded and on again as soon as one is
// unfolded.
TEST_F(LibraryPageTest, TheSidePanelPreferenceFoldsAndUnfoldsBothPanes) {
  page->resize(1400, 800);
  page->show();
  togglePreference();
  EXPECT_TRUE(page->folds().railFolded() && page->folds().listFolded());
  togglePreference();
  EXPECT_FALSE(page->folds().railFolded() || page->folds().listFolded());
  // A false argument leaves that pane as it is instead of unfolding it. This call folds the rail,
  // the next one adds the list, and only then are both folded and the preference turns off.
  page->fold(true, false);
  EXPECT_TRUE(preferences->sidePanelOpen) << "one folded pane leaves the preference on";
  page->fold(false, true);
  ASSERT_TRUE(test::waitUntil([&] { return !preferences->sidePanelOpen; }));
  // Unfolding the list turns the preference back on, and that change comes back to the page like
  // any other. It must not be taken as an order to unfold both panes, which would undo the user's
  // fold of the rail.
  page->unfold(false, true);
  ASSERT_TRUE(test::waitUntil([&] { return preferences->sidePanelOpen; }));
  EXPECT_TRUE(page->folds().railFolded()) << "the rail stays as the user left it";
}

TEST_F(LibraryPageTest, TheSessionEndingTakesThePageWithIt) {
  // The page deletes itself when the session ends, so the unique_ptr has to give it up first;
  // otherwise it would be deleted twice. The holder becomes its parent and frees it at the end if
  // it should still be there.
  auto* raw = page.release();
  const QPointer<LibraryPage> guard(raw);
  auto* holder = new QWidget;
  raw->setParent(holder);
  session->dispose();
  EXPECT_FALSE(raw->attached()) << "nothing on the page reads the session any more";
  // Qt holds back deferred deletions until control returns to an event loop, and a test body has
  // no running loop to return to. Sending the DeferredDelete events by hand carries them out now,
  // after which the QPointer reads null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull()) << "the page goes once the event loop is back";
  delete holder;
}

TEST_F(LibraryPageTest, OpeningAPaperShowsItsPaneAndClosingItShowsTheProject) {
  EXPECT_EQ(page->detailCase(), LibraryDetailCase::about);
  page->state().go(page->state().currentPlace().withPaper(QString("2")));
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() == LibraryDetailCase::paper; }));
  auto* pane = qobject_cast<PaperDetailPane*>(page->detail());
  ASSERT_NE(pane, nullptr) << "the paper's own detail pane";
  // The place carries the paper id as text and the pane holds a number, so this also shows that
  // "2" was turned into the paper with id 2 from the loaded list.
  EXPECT_EQ(pane->inputs().paper.id(), 2);
  // Another tab of the same paper keeps the pane and tells it.
  page->state().go(page->state().currentPlace().withPaper(QString("2"), std::nullopt, QString("metadata")));
  ASSERT_TRUE(test::waitUntil([&] { return pane->inputs().tab == PaperTab::metadata; }));
  // Comparing the pointers shows that a change of tab went into the existing pane. A rebuilt pane
  // would show the same tab but lose whatever state its widgets held.
  EXPECT_EQ(page->detail(), pane);
  page->state().go(page->state().currentPlace().withPaper(std::nullopt));
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() == LibraryDetailCase::about; }));
}

// The welcome guide points at the sample project's first paper: its row in
// the list, and its pane once it is open; no other paper's pane.
TEST_F(LibraryPageTest, TheGuidesSamplePaperIsItsRowAndItsOpenPane) {
  // The guide's state is served and the gates are read again before the guide starts. The first
  // check then finds no anchor, which shows that a row becomes a target because of the sample
  // paper and not merely because it is visible.
  test::serveAnOpenWelcomeGuide(service);
  service.on("POST", api("/me/welcome-guide"), FixtureReply::json(204, ""));
  test::await(app->gates().refresh());
  page->resize(1400, 800);
  page->show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(GuideAnchor::rectIn(GuideAnchorId::paperRow, page.get())) << "no sample paper, no target";
  WelcomeGuideController& guide = app->welcomeGuide();
  // Only a project marked as a sample has a sample paper to point at. The paper is the first one
  // in the scripted list, hence the 1 that loadSamplePaper returns.
  test::await(guide.startFirstRun(
      {Project::fromJson(Json{{"id", "p1"}, {"name", "Thesis background"}, {"is_sample", true}})}, false));
  ASSERT_TRUE(guide.isOpen());
  ASSERT_EQ(test::await(guide.loadSamplePaper()), 1);
  auto* list = page->findChild<PaperListView*>();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(test::waitUntil(
      [&] { return GuideAnchor::rectIn(GuideAnchorId::paperRow, list->viewport()).has_value(); }));
  // rowOf turns the paper id into a row, and visualRect answers in the coordinates of the
  // viewport. The anchor is therefore asked for relative to the viewport too; relative to the page
  // the two rectangles would differ by the position of the list.
  const QRect row = list->visualRect(list->model()->index(list->paperModel().rowOf(1), 0));
  EXPECT_EQ(*GuideAnchor::rectIn(GuideAnchorId::paperRow, list->viewport()), QRectF(row));
  EXPECT_FALSE(GuideAnchor::rectIn(GuideAnchorId::paperDetail, page.get()));

  page->state().go(page->state().currentPlace().withPaper(QString("1")));
  ASSERT_TRUE(test::waitUntil(
      [&] { return GuideAnchor::rectIn(GuideAnchorId::paperDetail, page.get()).has_value(); }));
  // Here the anchor is relative to the page, so the pane's own corner is mapped up to the page
  // before the two are compared.
  EXPECT_EQ(*GuideAnchor::rectIn(GuideAnchorId::paperDetail, page.get()),
            QRectF(QRect(page->detail()->mapTo(page.get(), QPoint(0, 0)), page->detail()->size())));
  page->state().go(page->state().currentPlace().withPaper(QString("2")));
  // Waiting for the paper case would not be enough, since paper 1 already shows it. The wait asks
  // for the pane of paper 2, so that the missing anchor is checked on the new pane and not on the
  // one being replaced.
  ASSERT_TRUE(test::waitUntil([&] {
    auto* pane = qobject_cast<PaperDetailPane*>(page->detail());
    return pane && pane->inputs().paper.id() == 2;
  }));
  EXPECT_FALSE(GuideAnchor::rectIn(GuideAnchorId::paperDetail, page.get())) << "another paper is not ringed";
  // Finishing the guide sends a report to the service. Awaiting it keeps that request from running
  // on into the teardown.
  guide.finish(GuideOutcome::dismissed);
  test::await(guide.reported());
}

// The chrome's search pill shows the page's own list filter field.
QLineEdit* chromeSearchField(DesktopServices& services) {
  // Reads the claim afresh on each call, because a new page or a change between list and graph can
  // put another field there. It returns null when nobody claims the search or the field no longer
  // exists, so a stored result should not be kept across such a change.
  const ChromeClaim& claim = services.workspaceChrome().current();
  return claim.search ? claim.search->field.data() : nullptr;
}

// The session keeps the list's query when the library is left; the page made
// on the way back shows that text in its field, so the list is never filtered
// by a text the user cannot see.
TEST_F(LibraryPageTest, TheFilterFieldShowsTheQueryTheListIsFilteredBy) {
  QLineEdit* field = chromeSearchField(*locator);
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, "alpha");
  EXPECT_EQ(page->library().query(), "alpha");
  // The old page is destroyed before the next one is made. A plain assignment would construct the
  // second page while the first was still alive and holding its claim on the chrome.
  page.reset();
  page = std::make_unique<LibraryPage>(*app, *locator, *session);
  ASSERT_TRUE(test::waitUntil([&] { return page->state().booted() && !page->library().loading(); }));
  field = chromeSearchField(*locator);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "alpha");
  EXPECT_EQ(page->library().query(), "alpha");
  // A route that carries a query puts it in the field as in the controller.
  LibraryPlace place = page->state().currentPlace();
  // Only the query of the current place is changed, so the route differs in nothing else. The
  // controller is waited for first; the field is then expected to hold the same text without a
  // further wait.
  place.query = QStringLiteral("graphs");
  page->state().go(place);
  ASSERT_TRUE(test::waitUntil([&] { return page->library().query() == "graphs"; }));
  EXPECT_EQ(chromeSearchField(*locator)->text(), "graphs");
}

// In graph view the list column holds the graph's display panel and the
// chrome's search finds papers in the graph; the list's filter is untouched.
TEST_F(LibraryPageTest, TheGraphViewShowsItsPanelAndSearchesTheGraph) {
  // The edges join nodes by their graph ids "a", "b" and "c", while paper_id ties a node to a
  // paper of the library. The route is scripted before the view changes, because entering graph
  // view is what asks for it.
  service.on("GET", api("/projects/p1/graph"), FixtureReply::json(200, R"({"status":"ready","nodes":[
    {"id":"a","paper_id":1,"in_library":true,"title":"Alpha graphs","cited_by":40},
    {"id":"b","paper_id":2,"in_library":true,"title":"Beta","cited_by":12},
    {"id":"c","paper_id":3,"in_library":true,"title":"Gamma","cited_by":3}],
    "edges":[{"a":"a","b":"b","w":0.7},{"a":"b","b":"c","w":0.4}]})"));
  // The list gets a query of its own before the graph opens. Later "graphs" is typed into the same
  // place in the chrome, and "alp" must still stand in the list's controller, which proves that
  // the two searches keep separate texts.
  QTest::keyClicks(chromeSearchField(*locator), "alp");
  ASSERT_EQ(page->library().query(), "alp");
  LibraryPlace place = page->state().currentPlace();
  place.graph = true;
  page->state().go(place);
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() == LibraryDetailCase::graph; }));
  // A QPointer, because leaving the graph may either hide the panel or delete it. The wait near
  // the end accepts both, and with a plain pointer it could read a deleted widget.
  QPointer<GraphDisplayPanel> panel = page->findChild<GraphDisplayPanel*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisibleTo(page.get())) << "in the list column";
  page->resize(1400, 800);
  page->show();
  auto* pane = qobject_cast<GraphCanvasPane*>(page->detail());
  ASSERT_NE(pane, nullptr);
  test::waitUntil([&] { return pane->stageCase() != "laying-out" && !panel->ranked()->entries().isEmpty(); });
  test::saveScreen(page.get(), QStringLiteral("library_graph_view"));
  EXPECT_FALSE(page->list().isVisibleTo(page.get()));
  const ChromeClaim& claim = locator->workspaceChrome().current();
  ASSERT_TRUE(claim.search.has_value());
  EXPECT_EQ(claim.search->placeholder, "Find a paper in the graph…");
  QLineEdit* field = chromeSearchField(*locator);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->text().isEmpty()) << "the graph's own search text";
  QTest::keyClicks(field, "graphs");
  // This asks for a controller the session already has, so it is looked up only after the graph
  // view is open. It is the same object the page uses, which lets the test check the typed text
  // and also set one from outside the field.
  GraphController* graph = session->existingFeature<GraphController>();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->query(), "graphs");
  EXPECT_EQ(page->library().query(), "alp");
  // The controller's text comes back into the field (the panel's reset empties it).
  graph->setQuery(QStringLiteral("beta"));
  EXPECT_EQ(chromeSearchField(*locator)->text(), "beta");

  // The place is read again before the flag is cleared, so the step back changes the view alone
  // and carries along whatever else has changed in the meantime.
  place = page->state().currentPlace();
  place.graph = false;
  page->state().go(place);
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() != LibraryDetailCase::graph; }));
  ASSERT_TRUE(test::waitUntil([&] { return !panel || !panel->isVisibleTo(page.get()); }));
  EXPECT_EQ(chromeSearchField(*locator)->text(), "alp");
  EXPECT_TRUE(page->list().isVisibleTo(page.get()));
}

// The chrome's Edit and View menus and its open paper come from the page.
TEST_F(LibraryPageTest, TheChromeCarriesThePagesMenuEntriesAndOpenPaper) {
  // Returns a copy of the current claim's entries on every call. The page replaces its claim as
  // its state changes, so a copy taken once would go on showing the old menu.
  const auto extras = [&] { return locator->workspaceChrome().current().menuExtras; };
  ASSERT_TRUE(extras().has_value());
  ASSERT_TRUE(extras()->viewItems && extras()->editItems);
  EXPECT_EQ(menuOutline(extras()->viewItems()), menuOutline(libraryViewMenuItems(page->library())));
  EXPECT_TRUE(menuOutline(extras()->viewItems()).contains("Tag rail ✓"));
  const QList<DMenuItem> edit = extras()->editItems();
  EXPECT_EQ(menuOutline(edit), (QStringList{"Select papers [CTRL ⇧S]", "Select all in this folder [CTRL A]",
                                            "—", "Add tag to selection… (off)",
                                            "Move selection to folder… (off)", "Delete selection (off)"}));
  // The list in edit is a snapshot: running its first entry turns selection mode on, but the label
  // in the snapshot stays the same. The next check therefore builds the menu again and finds the
  // entry that leaves the mode.
  edit.first().onSelected();
  EXPECT_TRUE(page->selection().active());
  EXPECT_EQ(menuOutline(extras()->editItems()).first(), "Leave selection mode [CTRL ⇧S]");
  EXPECT_EQ(locator->workspaceChrome().current().openPaperId, std::nullopt);
  page->state().go(page->state().currentPlace().withPaper(QString("2")));
  ASSERT_TRUE(test::waitUntil([&] { return locator->workspaceChrome().current().openPaperId == 2; }));
  ASSERT_TRUE(locator->workspaceChrome().current().onNewNote);
  // Destroying the page has to withdraw its entries. Their callbacks work on the page, so a menu
  // that kept them would call into a destroyed object.
  page.reset();
  EXPECT_FALSE(locator->workspaceChrome().current().menuExtras) << "the page's entries go with it";
}

// The folded rail still offers "Add folder", but only while the service can
// be reached; offline it shows disabled instead of doing nothing.
TEST_F(LibraryPageTest, TheFoldedRailsAddFolderFollowsTheConnection) {
  page->resize(1400, 800);
  page->show();
  page->fold(true, false);
  RoundGhostButton* add = nullptr;
  for (auto* strip : page->findChildren<FoldedStrip*>()) {
    // The list has a strip too, which is hidden while the list is unfolded. Skipping hidden strips
    // makes sure that the button found is the one a user could press on the folded rail.
    if (!strip->isVisible()) continue;
    for (auto* button : strip->buttons()) {
      if (button->toolTip() == "Add folder") add = button;
    }
  }
  ASSERT_NE(add, nullptr);
  // The online state is settled first and the button seen to be actionable. Without this starting
  // point, a button that was disabled for another reason would pass the offline check as well.
  test::await(app->recheckOnline());
  ASSERT_TRUE(app->online());
  ASSERT_TRUE(test::waitUntil([&] { return add->isActionable(); }));
  goOffline();
  test::await(app->recheckOnline());
  ASSERT_TRUE(test::waitUntil([&] { return !add->isActionable(); }));
  EXPECT_TRUE(add->accessibleState().disabled);
  EXPECT_TRUE(page->findChildren<FoldedStrip*>().first()->buttons().first()->isActionable())
      << "unfolding needs no connection";
}

// Closing the export dialog while the export is on its way still saves the
// file; only the toast is left out.
TEST_F(LibraryPageTest, ClosingTheExportDialogDuringAnExportStillSavesTheFile) {
  FixtureReply held = FixtureReply::text(200, "@article{alpha}");
  held.headers.push_back({"content-disposition", "attachment; filename=\"Alpha.bib\""});
  // The reply is held back until service.release() is called, which gives the test time to close
  // the dialog in the middle of the export.
  held.stallBeforeHeaders = true;
  service.on("POST", api("/projects/p1/citations/export"), held);
  platform.savePath = QStringLiteral("/tmp/Alpha.bib");
  page->resize(1400, 800);
  page->show();
  page->actions().exportPapers({1});
  // Searches the widgets of the whole application, since the dialog need not be a child of the
  // page. It returns null for a button that is missing or hidden, which serves both to wait for
  // the dialog and to show that the copy button is not offered.
  const auto visible = [](const QString& name) -> DButton* {
    for (QWidget* widget : QApplication::allWidgets()) {
      if (widget->objectName() == name && widget->isVisible()) return qobject_cast<DButton*>(widget);
    }
    return nullptr;
  };
  ASSERT_TRUE(test::waitUntil([&] { return visible("cite-export-submit") != nullptr; }));
  EXPECT_EQ(visible("cite-export-copy"), nullptr) << "the second copy button is Markdown's alone";
  test::click(visible("cite-export-submit"));
  // The dialog posts its previews to the same route, so requests are told apart by their body: one
  // with "preview" set to true is passed over, and one without the key counts as an export.
  // Parsing is told not to throw, so a body that is not yet whole JSON is left out of the count.
  const auto exports = [&] {
    int n = 0;
    for (const auto& request : sent("POST", "/projects/p1/citations/export")) {
      const Json body = Json::parse(request.body, nullptr, false);
      if (!body.is_discarded() && !body.value("preview", false)) ++n;
    }
    return n;
  };
  ASSERT_TRUE(test::waitUntil([&] { return exports() == 1; }));
  for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
  // The dialog's own work ends with it: give it every turn it needs.
  ASSERT_TRUE(test::waitUntil([&] { return ModalRoute::openRoutes().isEmpty(); }));
  // Plain event processing does not carry out deferred deletions here, so each turn also sends
  // them. After that the dialog and what belongs to it are gone, and the save that follows cannot
  // be the dialog's own doing.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Counted after the dialog has closed and before the reply is released, so any difference at the
  // end could only come from the finished export.
  const qsizetype toastsBefore = toasts.toasts().size();
  service.release();
  ASSERT_TRUE(test::waitUntil([&] { return platform.calls.contains("saveFile:Alpha.bib"); }));
  EXPECT_EQ(platform.savedBytes, "@article{alpha}");
  QCoreApplication::processEvents();
  EXPECT_EQ(toasts.toasts().size(), toastsBefore) << "the dialog has gone, and so has its toast";
}

struct CopyLinkCase {
  const char* name;
  bool clipboardWorks;
  QString toast;
};

class LibraryPageCopyLink : public LibraryPageTest, public ::testing::WithParamInterface<CopyLinkCase> {};

// The folder menu's link copy tells the outcome either way; a clipboard that
// refuses never escapes the menu entry.
TEST_P(LibraryPageCopyLink, TheToastTellsWhetherTheLinkCopied) {
  QStringList copied;
  const bool works = GetParam().clipboardWorks;
  // Replaces the clipboard with a function that either records the text or throws. The throw has
  // to be caught inside the menu entry, which must turn it into a toast; the later EXPECT_NO_THROW
  // would catch one that got out.
  locator->setTextCopier([&copied, works](const QString& text) {
    if (!works) throw std::runtime_error("The clipboard is not available.");
    copied << text;
  });
  const FolderNode* folder = page->library().folder(1);
  ASSERT_NE(folder, nullptr);
  const QList<DMenuItem> items = page->rail()->folderMenu(*folder);
  const auto entry = std::find_if(items.begin(), items.end(),
                                  [](const DMenuItem& item) { return item.label == "Copy folder link"; });
  ASSERT_NE(entry, items.end());
  EXPECT_NO_THROW(entry->onSelected());
  ASSERT_FALSE(toasts.toasts().isEmpty());
  EXPECT_EQ(toasts.toasts().last().message, GetParam().toast);
  EXPECT_FALSE(toasts.toasts().last().danger) << "an ordinary toast";
  EXPECT_EQ(copied.size(), works ? 1 : 0);
  if (works) {
    // Only the end of the link is compared, since the address before it depends on the setup. The
    // folder is named by its id, 1, and the toast by its name, “Typesetting”.
    EXPECT_TRUE(copied.first().endsWith("/workspace/p1/library?folder=1")) << copied.first().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Clipboard, LibraryPageCopyLink,
                         ::testing::Values(CopyLinkCase{"Works", true, "Link to “Typesetting” copied"},
                                           CopyLinkCase{"Refuses", false,
                                                        "The link did not copy. Try again."}),
                         test::CaseName());

// The texts the detail pane shows now.
QStringList detailTexts(QWidget* detail) {
  // Collects the labels and button texts at any depth, including hidden ones, in no order a test
  // should lean on. Callers therefore ask whether a text is contained instead of comparing the
  // lists. A null pane gives an empty list.
  QStringList out;
  if (detail == nullptr) return out;
  for (auto* label : detail->findChildren<TextLabel*>()) out << label->text();
  for (auto* button : detail->findChildren<DButton*>()) out << button->label();
  return out;
}

// The place is given as a function because it has to be derived from where the page stands, which
// is known only once the fixture has built it. An empty list of texts means that only the kind of
// pane is checked.
struct DetailCase {
  const char* name;
  std::function<LibraryPlace(const LibraryPlace&)> place;
  LibraryDetailCase shown;
  QStringList texts;  // among the pane's texts
};

class LibraryDetailCases : public LibraryPageTest, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(LibraryDetailCases, ThePlaceDecidesWhatTheDetailPaneShows) {
  // Paper 9 is unknown to the service as well as missing from the list, which leads to the failed
  // case. The rows that do not open paper 9 leave this answer unused.
  service.on("GET", api("/papers/9"), FixtureReply::json(404, "{}"));
  page->state().go(GetParam().place(page->state().currentPlace()));
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() == GetParam().shown; }))
      << "shows " << int(page->detailCase().value_or(LibraryDetailCase::about));
  if (GetParam().shown == LibraryDetailCase::graph) {
    EXPECT_NE(qobject_cast<GraphCanvasPane*>(page->detail()), nullptr) << "the graph's pane";
  }
  const QStringList texts = detailTexts(page->detail());
  for (const QString& text : GetParam().texts) EXPECT_TRUE(texts.contains(text)) << text.toStdString();
}

// Sets both a paper and the graph flag, so the place would suit two panes. The graph is expected
// to win.
LibraryPlace graphOver(const LibraryPlace& place) {
  LibraryPlace next = place.withPaper(QString("2"));
  next.graph = true;
  return next;
}

// Two rows differ only in the paper id: "9" is a number, so it is fetched and ends as paperFailed,
// while "x9" cannot be an id at all and is treated as if no paper were open, with the project
// shown and no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryDetailCases,
    ::testing::Values(DetailCase{"TheGraphEvenOverAPaper", graphOver, LibraryDetailCase::graph, {}},
                      DetailCase{"ANewNote",
                                 [](const LibraryPlace& p) { return p.withNote(QString("new")); },
                                 LibraryDetailCase::newNote,
                                 {"Opening note…", "Close note"}},
                      DetailCase{"ANote",
                                 [](const LibraryPlace& p) { return p.withNote(QString("n1")); },
                                 LibraryDetailCase::note,
                                 {"Close note"}},
                      DetailCase{"APaperOfTheList",
                                 [](const LibraryPlace& p) { return p.withPaper(QString("2")); },
                                 LibraryDetailCase::paper,
                                 {}},
                      DetailCase{"APaperTheServiceDoesNotKnow",
                                 [](const LibraryPlace& p) { return p.withPaper(QString("9")); },
                                 LibraryDetailCase::paperFailed,
                                 {"This paper could not be loaded", "Try again", "Close paper"}},
                      DetailCase{"APaperIdThatIsNoNumber",
                                 [](const LibraryPlace& p) { return p.withPaper(QString("x9")); },
                                 LibraryDetailCase::about,
                                 {"Thesis background"}}),
    test::CaseName());

// Checks the choice directly on libraryDetailCase, without a page. A missing note counts only when
// it is the one the place names: with "n1" open, a missing "n1" gives missingNote and a missing
// "n2" still gives the note. The id "new" is tested before either, so it gives newNote even when
// it is reported missing.
TEST(LibraryDetailOrder, AMissingNoteComesBeforeTheEditorAndAfterANewNote) {
  LibraryPlace place;
  place.noteId = "n1";
  EXPECT_EQ(libraryDetailCase(place, {.missingNote = QString("n1")}), LibraryDetailCase::missingNote);
  EXPECT_EQ(libraryDetailCase(place, {.missingNote = QString("n2")}), LibraryDetailCase::note);
  place.noteId = "new";
  EXPECT_EQ(libraryDetailCase(place, {.missingNote = QString("new")}), LibraryDetailCase::newNote);
}

// A paper not in the list is fetched on its own: the pane waits with
// "Opening paper…" and shows the paper once the answer is in.
TEST_F(LibraryPageTest, AnUnloadedPaperShowsOpeningPaperAndThenOpens) {
  FixtureReply slow = FixtureReply::json(200, R"({"id":9,"project_id":"p1","title":"Far away","version":1})");
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/papers/9"), slow);
  page->state().go(page->state().currentPlace().withPaper(QString("9")));
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() == LibraryDetailCase::paperWaiting; }));
  EXPECT_TRUE(detailTexts(page->detail()).contains("Opening paper…"));
  // The waiting pane can appear before the request has reached the service. Waiting for the
  // request first makes sure that there is a held reply to let go.
  ASSERT_TRUE(test::waitUntil([&] { return !sent("GET", "/papers/9").empty(); }));
  service.release();
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() == LibraryDetailCase::paper; }));
  auto* pane = qobject_cast<PaperDetailPane*>(page->detail());
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->inputs().paper.title(), "Far away");
}

// A paper that could not be loaded offers another try, which asks again.
TEST_F(LibraryPageTest, TryAgainFetchesTheFailedPaperOnceMore) {
  service.on("GET", api("/papers/9"), FixtureReply::json(404, "{}"));
  page->state().go(page->state().currentPlace().withPaper(QString("9")));
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() == LibraryDetailCase::paperFailed; }));
  // The count is taken before the retry because the first load has already asked at least once.
  // Comparing with asked + 1 at the end shows that one press sends exactly one more request.
  const std::size_t asked = sent("GET", "/papers/9").size();
  // Scripting the route again replaces the 404, so the same request now succeeds. Only the press
  // of the button can bring this answer in.
  service.on("GET", api("/papers/9"),
             FixtureReply::json(200, R"({"id":9,"project_id":"p1","title":"Found again","version":1})"));
  DButton* again = nullptr;
  for (auto* button : page->detail()->findChildren<DButton*>()) {
    if (button->label() == "Try again") again = button;
  }
  ASSERT_NE(again, nullptr);
  test::keyboardFocus(again);
  test::key(again, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() == LibraryDetailCase::paper; }));
  EXPECT_EQ(sent("GET", "/papers/9").size(), asked + 1);
}

// The visible text labels of every window now, for dialogs the page opens.
QStringList visibleTexts() {
  // Looks through all windows, not just the page, and takes only visible labels, so the text of a
  // dialog that is closed but not yet deleted is not found.
  QStringList out;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* label = qobject_cast<TextLabel*>(widget); label && label->isVisible()) out << label->text();
  }
  return out;
}

TEST_F(LibraryPageTest, ProcessingFromARowQuotesThePriceCatalogueNotNothing) {
  service.on("GET", api("/billing/credit-catalogue"),
             FixtureReply::json(200, R"({"actions":{"paper.extract_text":2,"paper.references":3,
               "paper.summarize":5,"paper.index":1}})"));
  service.on("GET", api("/papers"),
             FixtureReply::json(200, R"({"papers":[{"id":5,"project_id":"p1","title":"Waiting","version":1,
               "has_file":true,"parsing_status":"needs_credits"}],"pagination":{"total":1}})"));
  // SetUp has already loaded the two usual papers, so the list is read again to replace them with
  // the single paper that waits for credits. It then sits in row 0, which the calls below rely on.
  test::await(page->library().loadPapers());
  page->resize(1400, 800);
  page->show();
  QCoreApplication::processEvents();
  const Paper* waiting = page->list().paperModel().paperAt(0);
  ASSERT_NE(waiting, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return page->list().flagsFor(*waiting, 0).process.cost.has_value(); }))
      << "the row's button shows the price once the catalogue is in";
  // The price is the sum over the four stages of the catalogue: 2 + 3 + 5 + 1 = 11. The same 11
  // has to appear in the text of the confirmation.
  EXPECT_EQ(page->list().flagsFor(*waiting, 0).process.cost, 11);
  EXPECT_TRUE(page->list().flagsFor(*waiting, 0).process.pressable);
  const PaperRowLayout layout = page->list().layoutFor(0);
  ASSERT_TRUE(layout.waitingForCredits);
  QWidget* viewport = page->list().viewport();
  // The press goes to the viewport at the centre of the rectangle that the row's layout gives for
  // the process control. A change in the layout therefore moves the press along with it.
  const QPoint at = layout.process.center().toPoint();
  test::click(viewport, at);
  EXPECT_TRUE(page->list().flagsFor(*waiting, 0).process.busy) << "busy while the press runs";
  const QString expected = processConfirmText("Waiting", 11, "your credits");
  ASSERT_TRUE(test::waitUntil([&] { return visibleTexts().contains(expected); }))
      << "the four stages of the catalogue cost 2 + 3 + 5 + 1";
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* button = qobject_cast<DButton*>(widget);
        button && button->isVisible() && button->accessibleFallbackName() == "Cancel") {
      // The loop ends with the press. The list of widgets was taken before it, and going on could
      // touch widgets that closing the dialog has destroyed.
      test::click(button);
      break;
    }
  }
  // Cancelling has to clear the busy state, or the row could not be pressed again. Only after that
  // is it certain that no request will follow, so the check for an empty list comes last.
  ASSERT_TRUE(test::waitUntil([&] { return !page->actions().isProcessing(5); }));
  EXPECT_TRUE(service.requestsTo(api("/papers/5/process")).empty()) << "cancelled, nothing is sent";
}

TEST_F(LibraryPageTest, AStylePickedInTheExportDialogBecomesTheProjectsStyle) {
  service.on("GET", api("/projects/p1"), FixtureReply::json(200, kProject));
  service.on("GET", api("/projects/p1/settings"),
             FixtureReply::json(200, R"({"version":4,"settings":{"citationStyle":"apa"}})"));
  service.on("PATCH", api("/projects/p1/settings"),
             FixtureReply::json(200, R"({"version":5,"settings":{"citationStyle":"ieee"}})"));
  service.on("POST", api("/projects/p1/citations/export"), FixtureReply::json(200, R"({"text":""})"));
  page->resize(1400, 800);
  page->show();
  page->actions().exportPapers({1});
  DButton* ieee = nullptr;
  // The dialog is built after the call returns, so the wait looks for the button anew on each turn
  // and keeps it in ieee. Hidden widgets with the same name are passed over.
  ASSERT_TRUE(test::waitUntil([&] {
    for (QWidget* widget : QApplication::allWidgets()) {
      if (widget->objectName() == "cite-export-style-ieee" && widget->isVisible())
        ieee = qobject_cast<DButton*>(widget);
    }
    return ieee != nullptr;
  }));
  test::click(ieee);
  ASSERT_TRUE(test::waitUntil([&] { return libraryCitationStyle(session->project()) == "ieee"; }));
  // requestsTo returns requests of any method, and the settings may be read as well as written, so
  // the loop looks at PATCH alone. The flag makes the test fail if there was none, since the check
  // inside the loop would then never run.
  const auto patches = service.requestsTo(api("/projects/p1/settings"));
  bool patched = false;
  for (const auto& request : patches) {
    if (request.method == "PATCH") {
      patched = true;
      EXPECT_EQ(Json::parse(request.body)["settings"]["citationStyle"], "ieee");
    }
  }
  EXPECT_TRUE(patched);
  EXPECT_EQ(libraryCitationStyleShort(session->project()), "IEEE") << "the quick copy follows";
  QWidget* focused = QApplication::focusWidget();
  if (focused != nullptr) test::key(focused, Qt::Key_Escape);
}

// The visible dialog of that title, or null.
DDialog* dialogTitled(const QString& title) {
  // Finds a dialog by the text of its child label named "title" and skips hidden ones. A dialog
  // that has closed but still waits for deletion thus counts as gone, so tests also use a null
  // result to see that it closed.
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* dialog = qobject_cast<DDialog*>(widget);
    if (dialog == nullptr || !dialog->isVisible()) continue;
    auto* label = dialog->findChild<TextLabel*>(QStringLiteral("title"));
    if (label != nullptr && label->text() == title) return dialog;
  }
  return nullptr;
}

DButton* buttonLabelled(QWidget* root, const QString& label) {
  // Returns the first visible button whose label is exactly the given text, or null. The root
  // decides which dialog is searched, which matters where two open dialogs have a button with the
  // same label.
  for (auto* button : root->findChildren<DButton*>()) {
    if (button->isVisible() && button->label() == label) return button;
  }
  return nullptr;
}

TEST_F(LibraryPageTest, TheRailsTagChipsShowTheCountsOfTheCountsAnswer) {
  page->resize(1400, 800);
  page->show();
  ASSERT_TRUE(test::waitUntil(
      [&] { return page->rail()->findChild<DTagChip*>(QStringLiteral("rail-tag-8")) != nullptr; }));
  auto* maths = page->rail()->findChild<DTagChip*>(QStringLiteral("rail-tag-7"));
  auto* algebra = page->rail()->findChild<DTagChip*>(QStringLiteral("rail-tag-8"));
  ASSERT_NE(maths, nullptr);
  ASSERT_NE(algebra, nullptr);
  EXPECT_EQ(maths->count(), 2);
  EXPECT_EQ(algebra->count(), 1);
  EXPECT_EQ(maths->accessibleValue(), "2");
}

// Each dialog of a rail tag's menu, driven as a person would, sends one
// request with the tag's version and says what happened.
struct RailTagDialogCase {
  // One row for a rail tag's dialog: start opens it, title finds it, drive acts on it as a user,
  // and the rest is what must come out. A null body means that the version is expected in the
  // query string instead, and an empty toast means that none may appear.
  const char* name;
  std::function<QCoro::Task<>(RailTags&, TagCount)> start;
  QString title;
  std::function<void(DDialog*)> drive;
  std::string method;
  std::string path;
  const char* body;  // the request body, or none
  QString toast;     // empty: none
};

class RailTagDialogs : public LibraryPageTest, public ::testing::WithParamInterface<RailTagDialogCase> {};

TEST_P(RailTagDialogs, SendTheChangeOnceWithTheTagsVersion) {
  const RailTagDialogCase& c = GetParam();
  service.on(c.method, api(c.path), FixtureReply::json(200, R"({"id":7,"name":"algebra"})"));
  page->resize(1400, 800);
  page->show();
  // The tag is taken from the loaded counts, as the menu would take it, so its version comes from
  // the service's answer. The check for version 3 guards the expected requests, which have that
  // number written into them.
  ASSERT_TRUE(test::waitUntil([&] { return page->library().counts().tags.size() == 2; }));
  auto* tags = page->rail()->findChild<RailTags*>();
  ASSERT_NE(tags, nullptr);
  TagCount maths;
  for (const TagCount& tag : page->library().counts().tags) {
    if (tag.id == 7) maths = tag;
  }
  ASSERT_EQ(maths.version, 3);
  // The action is started but not awaited. It finishes only once its dialog is answered, so
  // awaiting it here would stop the test before it could drive the dialog.
  auto run = c.start(*tags, maths);
  DDialog* dialog = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (dialog = dialogTitled(c.title)) != nullptr; }))
      << c.title.toStdString();
  c.drive(dialog);
  // The request can be recorded before its body has arrived. Where a body is expected the wait
  // therefore asks for that too, so that the comparison below does not parse an empty text.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto requests = sent(c.method, c.path);
    return !requests.empty() && (c.body == nullptr || !requests[0].body.empty());
  }));
  // Waits for all traffic to end before counting, so a second request sent by mistake would be in
  // the list and make the size differ from 1.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  const auto requests = sent(c.method, c.path);
  ASSERT_EQ(requests.size(), 1u);
  if (c.body != nullptr) {
    // Both sides are parsed first, so the order of the keys and the spacing do not matter; the
    // keys and values have to be the same.
    EXPECT_EQ(Json::parse(requests[0].body), Json::parse(c.body));
  } else {
    EXPECT_EQ(requests[0].query, "base_version=3");
  }
  if (c.toast.isEmpty()) {
    EXPECT_TRUE(toasts.toasts().isEmpty());
  } else {
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.toasts().isEmpty(); }));
    EXPECT_EQ(toasts.toasts().last().message, c.toast);
  }
}

// The rows rest on the two tags of the fixture. With tag 7 being changed, tag 8, “algebra”, is the
// only candidate for the merge, so its id is the expected target without the test choosing it.
// Three rows expect base_version in the body; the deletion has no body and expects it in the
// query.
INSTANTIATE_TEST_SUITE_P(
    Cases, RailTagDialogs,
    ::testing::Values(
        RailTagDialogCase{"RenameByTypingAndReturn",
                          [](RailTags& tags, TagCount tag) { return tags.renameTag(tag); }, "Rename “maths”",
                          [](DDialog* dialog) {
                            auto* field = dialog->findChild<DTextField*>();
                            ASSERT_NE(field, nullptr);
                            // The spaces around the name are there to be trimmed: the expected
                            // body and the toast both say "algebra2" without them.
                            field->setText(" algebra2 ");
                            test::key(field->editor(), Qt::Key_Return);
                          },
                          "PATCH", "/tags/7", R"({"name":"algebra2","base_version":3})",
                          "Renamed maths to algebra2"},
        RailTagDialogCase{
            "MergeIntoTheFirstCandidate", [](RailTags& tags, TagCount tag) { return tags.mergeTag(tag); },
            "Merge “maths”", [](DDialog* dialog) { test::click(buttonLabelled(dialog, "Merge tags")); },
            "POST", "/tags/7/merge", R"({"target_tag_id":8,"base_version":3})", "Merged maths into algebra"},
        RailTagDialogCase{"RecolourByTheSwatchesPlainName",
                          [](RailTags& tags, TagCount tag) { return tags.recolourTag(tag); },
                          "Colour for “maths”",
                          [](DDialog* dialog) {
                            DTagChip* green = nullptr;
                            for (auto* swatch : dialog->findChildren<DTagChip*>()) {
                              if (swatch->accessibleName() == "green") green = swatch;
                            }
                            ASSERT_NE(green, nullptr);
                            EXPECT_EQ(green->colour(), TagColour::green) << "each swatch in its own colour";
                            test::click(green);
                          },
                          "PATCH", "/tags/7/color", R"({"color":"green","base_version":3})", ""},
        RailTagDialogCase{"DeleteAfterTheConfirmation",
                          [](RailTags& tags, TagCount tag) { return tags.deleteTag(tag); }, "Delete “maths”?",
                          [](DDialog* dialog) { test::click(buttonLabelled(dialog, "Delete tag")); },
                          "DELETE", "/tags/7", nullptr, "Deleted maths"}),
    test::CaseName());

TEST_F(LibraryPageTest, TheRailsTagsFollowThePagesHeightAndKeepClearOfTheFooter) {
  // So short a page leaves the tags less room than they need: they scroll.
  page->resize(1280, 120);
  // At a height of 120 the tags get far less room than they need. The page is then made 760 high,
  // and the test checks that the limits set for the short page do not linger.
  page->show();
  ASSERT_TRUE(test::waitUntil([&] {
    auto* shown = page->rail()->findChild<RailTags*>();
    return shown && !shown->findChildren<DTagChip*>().isEmpty();
  }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  auto* tags = page->rail()->findChild<RailTags*>();
  ASSERT_NE(tags, nullptr);
  auto* scroll = tags->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // Tall again, they have all the room they need and nothing else changed.
  page->resize(1280, 760);
  // The rail lays itself out again over a few turns of the event loop.
  const auto settled = [&] {
    const QRect footer = page->rail()->footerBox()->geometry();
    if (tags->geometry().bottom() > footer.top() - 1 || scroll->verticalScrollBar()->isVisible())
      return false;
    for (auto* chip : tags->findChildren<DTagChip*>())
      if (QRect(chip->mapTo(page->rail(), QPoint(0, 0)), chip->size()).bottom() > footer.top() - 1)
        return false;
    return true;
  };
  test::waitUntil(settled);
  // The limit follows the current height of the page: 0.4 × 760 = 304. A limit left over from the
  // height of 120 would be 48.
  EXPECT_EQ(tags->maximumHeight(), 304) << "0.4 of the page's height";
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  const QRect footer = page->rail()->footerBox()->geometry();
  EXPECT_LE(tags->geometry().bottom(), footer.top() - 1);
  // Repeats the conditions of the wait one chip at a time, so a failure names the chip. It adds
  // that each chip lies wholly within the viewport, as a chip above the footer could still be cut
  // by the scroll area.
  for (auto* chip : tags->findChildren<DTagChip*>()) {
    const QRect box(chip->mapTo(page->rail(), QPoint(0, 0)), chip->size());
    EXPECT_LE(box.bottom(), footer.top() - 1) << chip->objectName().toStdString() << " is under the footer";
    EXPECT_TRUE(QRect(scroll->viewport()->mapTo(page->rail(), QPoint(0, 0)), scroll->viewport()->size())
                    .contains(box))
        << chip->objectName().toStdString() << " is cut";
  }
}

TEST_F(LibraryPageTest, TheRailsHeadingsStartAtOneInset) {
  page->resize(1280, 760);
  page->show();
  // Gives the left edge of the visible label with that accessible name, in the rail's coordinates,
  // or -1 if there is none. The wait asks for more than 0 because a label that is not yet laid out
  // can still sit at 0.
  const auto leftOf = [&](const QString& name) {
    for (auto* label : page->rail()->findChildren<TextLabel*>()) {
      if (label->isVisible() && label->accessibleName() == name)
        return label->mapTo(page->rail(), QPoint()).x();
    }
    return -1;
  };
  // The rail's sections are laid out once the first answers have come in.
  ASSERT_TRUE(test::waitUntil(
      [&] { return leftOf(QStringLiteral("Folders")) > 0 && leftOf(QStringLiteral("Smart folders")) > 0; }));
  const int folders = leftOf(QStringLiteral("Folders"));
  // The smart folders' heading row starts with its icon at the same inset.
  QWidget* smart = nullptr;
  for (auto* box : page->rail()->findChildren<QWidget*>(QStringLiteral("smart-heading"))) {
    if (box->isVisible()) smart = box;
  }
  ASSERT_NE(smart, nullptr);
  // The headings are compared by different parts: the folders by their label, the smart folders by
  // the whole heading row, since that row begins with an icon. Comparing the two labels would find
  // the second further to the right.
  EXPECT_EQ(smart->mapTo(page->rail(), QPoint()).x(), folders);
  EXPECT_GT(leftOf(QStringLiteral("Smart folders")), folders) << "its label follows the icon";
}

TEST_F(LibraryPageTest, DismissingARailTagDialogSendsNothing) {
  page->resize(1400, 800);
  page->show();
  ASSERT_TRUE(test::waitUntil([&] { return !page->library().counts().tags.isEmpty(); }));
  auto* tags = page->rail()->findChild<RailTags*>();
  ASSERT_NE(tags, nullptr);
  // The tags keep the order of the service's answer, so the first one is “maths”, the name that
  // the dialog's title is expected to carry.
  const TagCount maths = page->library().counts().tags.first();
  auto run = tags->renameTag(maths);
  DDialog* dialog = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (dialog = dialogTitled("Rename “maths”")) != nullptr; }));
  EXPECT_EQ(buttonLabelled(dialog, "Rename tag")->isActionable(), false)
      << "the unchanged name cannot be sent";
  // Escape goes to the widget with the focus, as a real key press would, and to the dialog itself
  // if no widget has it.
  test::key(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return dialogTitled("Rename “maths”") == nullptr; }));
  EXPECT_TRUE(sent("PATCH", "/tags/7").empty());
}

// The rail's "Possible duplicates" row opens the dialog over the page; a
// confirmed merge of the open paper moves the page to the paper kept.
TEST_F(LibraryPageTest, TheDuplicatesRowOpensTheDialogAndAMergeFollowsTheOpenPaper) {
  // The fixture's answer counts one duplicate but lists no pair. This one brings the pair, with
  // paper 1 as the one recommended to keep, so that the dialog has something to merge.
  service.on(
      "GET", api("/projects/p1/papers/duplicates"),
      FixtureReply::json(200, R"json({"total":1,"pairs":[{"id":"p-1","reason":"doi","recommended_paper_id":1,
               "papers":[{"id":1,"title":"Alpha graphs","version":3},{"id":2,"title":"Beta","version":1}]}]})json"));
  service.on("POST", api("/projects/p1/papers/merge"),
             FixtureReply::json(
                 200, R"({"kept_paper_id":1,"merged_paper_id":2,"paper":{"id":1,"title":"Alpha graphs"}})"));
  page->resize(1400, 800);
  page->show();
  // Paper 2 is opened because it is the one that the merge removes. Left alone, the page would go
  // on pointing at a paper that no longer exists.
  page->state().go(page->state().currentPlace().withPaper(QString("2")));
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() == LibraryDetailCase::paper; }));
  KitWidget* row = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    for (auto* each : page->rail()->findChildren<KitWidget*>()) {
      if (each->isVisible() && each->accessibleName() == "Possible duplicates") row = each;
    }
    return row != nullptr;
  }));
  test::click(row);
  DDialog* dialog = nullptr;
  // The dialog can be open before its pairs have arrived, so the wait also asks for the merge
  // button. The dialog is looked up on each turn and the last one found is kept.
  ASSERT_TRUE(test::waitUntil([&] {
    dialog = dialogTitled("Possible duplicates");
    return dialog != nullptr && buttonLabelled(dialog, "Merge copies") != nullptr;
  }));
  test::click(buttonLabelled(dialog, "Merge copies"));
  DDialog* confirm = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (confirm = dialogTitled("Merge these copies?")) != nullptr; }));
  EXPECT_TRUE(sent("POST", "/projects/p1/papers/merge").empty()) << "nothing before the confirmation";
  // Both dialogs have a button labelled "Merge copies". The search starts from the confirmation,
  // since the button in the first dialog only opens the question and sends nothing.
  test::click(buttonLabelled(confirm, "Merge copies"));
  ASSERT_TRUE(test::waitUntil([&] { return !sent("POST", "/projects/p1/papers/merge").empty(); }));
  ASSERT_TRUE(test::waitUntil([&] { return page->state().currentPlace().paperId == QString("1"); }));
  // The duplicates dialog stays open after the merge and is closed here by hand.
  test::click(buttonLabelled(dialogTitled("Possible duplicates"), "Close"));
  ASSERT_TRUE(test::waitUntil([&] { return dialogTitled("Possible duplicates") == nullptr; }));
}

// A change rebuilds only the parts of the page that show it: the rail's rows
// and tag chips stay the same widgets through a change the rail does not
// show, and are built again when the folders change.
TEST_F(LibraryPageTest, AChangeRebuildsOnlyThePartsThatShowIt) {
  ASSERT_TRUE(test::waitUntil([&] { return page->rail()->findChild<DTagChip*>() != nullptr; }));
  // The first load's answers are all in: the folders, the counts and, after
  // the list, the duplicates.
  ASSERT_TRUE(test::waitUntil([&] {
    const LibraryController& library = page->library();
    return !library.folders().isEmpty() && !library.smartFolders().isEmpty() &&
           library.duplicateCount().has_value() && client.exchangesUnderWay() == 0;
  }));
  QCoreApplication::sendPostedEvents();
  struct Case {
    const char* what;
    std::function<void()> act;
    bool railRebuilt;
  };
  // The cases run one after another on the same page, each on the state that the one before it
  // left behind. Selection mode stays on from the third case, which the check after the loop
  // relies on. Loading the duplicates or the folders again counts as a change of the rail even
  // though the scripted answers are the same as before.
  const Case cases[] = {
      {"a paper's summary", [&] { test::await(page->library().selectPaper(2)); }, false},
      {"the duplicates counted", [&] { test::await(page->library().loadDuplicates()); }, true},
      {"selection mode", [&] { page->selection().toggleMode(); }, false},
      {"the folder tree", [&] { test::await(page->library().loadFolders()); }, true},
      // The display toggles of the list and of the paper's details leave the rail alone.
      {"scores hidden", [&] { page->library().setShowScores(!page->library().showScores()); }, false},
      {"abstracts hidden", [&] { page->library().setShowAbstracts(!page->library().showAbstracts()); },
       false},
      {"empty fields hidden", [&] { page->library().setMetaHideEmpty(!page->library().metaHideEmpty()); },
       false},
      {"the rail's tags folded", [&] { page->library().setTagsFolded(!page->library().tagsFolded()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A QPointer turns null when its widget is deleted, so rebuilding is seen by the old widgets
    // disappearing and not by comparing what the rail shows.
    QList<QPointer<QWidget>> rail;
    for (RailRow* row : page->rail()->rows()) rail.append(row);
    for (DTagChip* chip : page->rail()->findChildren<DTagChip*>()) rail.append(chip);
    // Both chips and several rows must have been collected. With an empty list no widget could
    // vanish, and the cases that expect no rebuild would pass without testing anything.
    ASSERT_GT(rail.size(), 4);
    const QPointer<QWidget> detail = page->detail();
    c.act();
    QCoreApplication::sendPostedEvents();
    // Replaced widgets are deleted later, so the deferred deletions are carried out before the
    // pointers are looked at; otherwise a rebuilt rail would still seem untouched.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool rebuilt = std::any_of(rail.begin(), rail.end(), [](const QPointer<QWidget>& w) { return !w; });
    EXPECT_EQ(rebuilt, c.railRebuilt);
    EXPECT_EQ(page->detail(), detail.data()) << "the project's pane stays";
    // Needed next to the comparison above: if the pane were deleted and the page had none, two
    // null pointers would compare as equal.
    EXPECT_FALSE(detail.isNull());
  }
  EXPECT_TRUE(page->findChild<LibrarySelectionBar*>()) << "the selection's bar did follow";
}

// Tags that grow while the page is hidden (another project's paper open in
// the reader, the library's counts read again meanwhile) are whole when the
// page is shown again, not one row under a scroll bar.
TEST_F(LibraryPageTest, TagsThatGrewWhileThePageWasHiddenAreWholeWhenItIsShownAgain) {
  page->resize(1400, 800);
  page->show();
  auto* tags = page->rail()->findChild<RailTags*>();
  ASSERT_NE(tags, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return tags->isVisible(); }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // The height with the fixture's two tags, which fit on one row, taken after a few turns of the
  // event loop so that the layout has settled.
  const int oneRow = tags->height();

  page->hide();
  service.on("GET", api("/projects/p1/library/counts"),
             FixtureReply::json(200, R"({"all":3,"favourites":1,"tags":[
                 {"id":7,"name":"maths","color":"blue","count":2},{"id":8,"name":"algebra","color":"green","count":1},
                 {"id":9,"name":"geometry","color":"red","count":1},{"id":10,"name":"topology","color":"violet","count":1},
                 {"id":11,"name":"analysis","color":"yellow","count":1},{"id":12,"name":"to read","color":"orange","count":1}]})"));
  // Reading the folders again brings the counts with it, and so the six tags scripted above. This
  // happens while the page is hidden, when Qt does not lay it out as it would a visible page.
  test::await(page->library().loadFolders());
  ASSERT_TRUE(test::waitUntil([&] { return page->library().counts().tags.size() == 6; }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Shows that the section already asks for more room while hidden. The checks after show() then
  // test whether that room is really given to it.
  ASSERT_GT(tags->minimumHeight(), oneRow) << "the chips wrap to more rows";

  page->show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  auto* scroll = tags->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_GE(tags->height(), tags->sizeHint().height());
  EXPECT_EQ(scroll->geometry(), tags->rect()) << "the chips' scroll area fills the section";
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "every chip in view";
}

// The parameter is the window's width and whether the theme is dark.
class LibraryPageScreens : public LibraryPageTest,
                           public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(LibraryPageScreens, RailListAndDetailSideBySide) {
  const auto [width, dark] = GetParam();
  // The theme belongs to the whole application and not to the page, so it is set before the page
  // is shown and taken back at the end, where later tests would otherwise inherit it.
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  page->resize(width, 760);
  page->show();
  // The rail's tags come with the library's answers, which may land after the
  // first frames on a busy machine.
  RailTags* tags = nullptr;
  // The section is looked up again on each turn, because the rail rebuilds its parts as answers
  // come in and a pointer kept from an earlier turn could be to a deleted widget.
  ASSERT_TRUE(test::waitUntil([&] {
    tags = page->rail()->findChild<RailTags*>();
    return tags != nullptr && tags->isVisible();
  }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  test::saveScreen(page.get(), QStringLiteral("library_page_%1_%2").arg(width).arg(dark ? "dark" : "light"));
  EXPECT_EQ(page->railWidth(), 272);
  // For the width of 1120 the share is 0.3 × 1120 = 336. From 1280 on the list has its full
  // default width of 404.
  EXPECT_EQ(page->listWidth(), width >= 1280 ? 404 : 336) << "below 1280 the list stops at 0.3 of the window";
  EXPECT_EQ(page->rail()->width(), 272);
  // The detail pane takes what is left, with up to 40 allowed for gaps and borders. At 1280 that
  // means more than 1280 - 272 - 404 - 40 = 564.
  EXPECT_GT(page->detail()->width(), width - 272 - page->listWidth() - 40);
  EXPECT_GE(tags->height(), tags->sizeHint().height()) << "the rail's tags are not cut off";
  // The header's icons are drawn: the hide button holds more than its fill.
  const QImage hide = test::render(page->header().hideButton());
  // The corner pixel stands for the background. The loops stop at the first pixel that differs
  // from it by more than the tolerance of 40, so slight shading does not pass for an icon.
  const QColor fill = hide.pixelColor(0, 0);
  bool drawn = false;
  for (int y = 0; y < hide.height() && !drawn; ++y) {
    for (int x = 0; x < hide.width() && !drawn; ++x) drawn = !test::near(hide.pixelColor(x, y), fill, 40);
  }
  EXPECT_TRUE(drawn);
  applyApplicationTheme(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Widths, LibraryPageScreens,
                         ::testing::Values(std::pair{1120, false}, std::pair{1280, false},
                                           std::pair{1920, false}, std::pair{1120, true},
                                           std::pair{1280, true}, std::pair{1920, true}));

// The selection bar in the page's list at its default width of 404, in both
// themes: every control whole and apart, the bar as tall as its lines.
class LibrarySelectionBarScreens : public LibraryPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LibrarySelectionBarScreens, TheBarWrapsInsideTheDefaultList) {
  const bool dark = GetParam();
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  page->resize(1280, 760);
  page->show();
  // Selection mode is entered first and one paper is then selected, so the bar is drawn for a
  // count of one.
  page->selection().enter();
  page->selection().toggle(1, page->library().papers().first());
  QWidget* bar = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    bar = nullptr;
    // A bar drawn for an earlier count waits, hidden, for its deletion.
    for (auto* shown : page->findChildren<QWidget*>(QStringLiteral("selection-bar"))) {
      if (shown->isVisible()) bar = shown;
    }
    return bar != nullptr;
  }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(page->listWidth(), 404);
  const QString path =
      test::saveScreen(bar, QStringLiteral("selection_bar_404_%1").arg(dark ? "dark" : "light"));
  QDir().mkpath(QStringLiteral("/tmp/shots49"));
  // QFile::copy does not overwrite an existing file, so a picture from an earlier run is removed
  // first.
  QFile::remove(QStringLiteral("/tmp/shots49/") + QFileInfo(path).fileName());
  QFile::copy(path, QStringLiteral("/tmp/shots49/") + QFileInfo(path).fileName());
  EXPECT_LE(bar->width(), 404);
  // The bar wraps its controls, so the height it needs depends on its width. Asking for the height
  // at the actual width shows that no line is cut off.
  EXPECT_GE(bar->height(), bar->heightForWidth(bar->width()));
  QList<QRect> taken;
  // Only direct children are taken, because their geometry is in the bar's own coordinates and can
  // be compared with the bar and with each other. Controls with an empty geometry are not shown
  // and are skipped.
  for (QWidget* control : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control->geometry().isEmpty()) continue;
    // The width a control needs is its size hint, held within its own limits: with a hint of 90
    // and a maximum of 60, a width of 60 is enough.
    const int natural =
        std::clamp(control->sizeHint().width(), control->minimumWidth(), control->maximumWidth());
    EXPECT_GE(control->width(), natural) << control->accessibleName().toStdString();
    EXPECT_TRUE(bar->rect().contains(control->geometry())) << control->accessibleName().toStdString();
    // Each control is compared with those before it and then joins them, so every pair is tested
    // once and a control is never compared with itself.
    for (const QRect& other : taken) EXPECT_FALSE(other.intersects(control->geometry()));
    taken << control->geometry();
  }
  // The bar's fill is the theme's: a light bar is light, a dark one dark.
  const QImage picture = test::render(bar);
  // The pixel lies two in from the left edge and near the bottom, where the bar's fill shows. A
  // lightness below 128 counts as dark, and this has to agree with the theme in both directions.
  EXPECT_EQ(picture.pixelColor(2, picture.height() - 2).lightness() < 128, dark);
  applyApplicationTheme(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Themes, LibrarySelectionBarScreens, ::testing::Values(false, true));

}  // namespace
}  // namespace quorvel
