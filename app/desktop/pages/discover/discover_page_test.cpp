/*
 * Drives a real DiscoverPage against canned service replies and checks what comes out of it:
 * requests sent, toasts, the chrome claim, and the widgets and names that the user meets. A test
 * shapes the JSON of one Discover view, and open() serves it, builds the session and the page on
 * it and waits for the first load. From there the test acts through the page's coroutines, the
 * controller, or synthetic keys and clicks, and registers the reply to an action before taking
 * that action. Most waiting is on a condition, because answers arrive through the event loop. The
 * fixture ends in a fixed order: requests first, then the page, then the session.
 */
#include "desktop/pages/discover/discover_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/discover/discover_add_split_part.h"
#include "desktop/pages/discover/discover_candidate_detail.h"
#include "desktop/pages/discover/discover_candidate_list.h"
#include "desktop/pages/discover/discover_card.h"
#include "desktop/pages/discover/discover_seeds_pane.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/workspace_chrome.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/discover/discover_controller.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// No permissions are listed here, yet the tests expect this role to add, spend and delete.
// Projects that test narrower rights name a lesser role, list permissions, or are archived.
const char* kOwner = R"({"id":"p1","name":"Thesis","role":"owner"})";

// Without a "triage" entry the candidate is in no special state, and callers add one where they
// need it. Three authors is a chosen number: the card folds them behind "Show all 3 authors",
// while the detail pane, with its limit of three, shows them plainly.
Json candidate(const std::string& id, int score, const std::string& title) {
  return {{"work_id", id},
          {"title", title},
          {"score", score},
          {"cited_by", 120},
          {"band", "Strong"},
          {"band_color", "#2F6B4F"},
          {"source_name", "OpenAlex"},
          {"authors", Json::array({"Ada Lovelace", "Charles Babbage", "Mary Somerville"})},
          {"year", 2019},
          {"venue", "TUGboat"},
          {"why", "Cites two papers of the brief."},
          {"factors", Json::parse(R"([{"label":"Match","weight":0.5,"points":80,"detail":"Close."}])")}};
}

// A null scan becomes a finished one, so passing nothing cannot stand for "never scanned"; tests
// that want that state erase the "scan" key from the result. Many expectations rest on these
// values, for instance add_cost 40 together with the suggested folder gives the action name "Add
// to Methods · 40 credits".
Json view(Json scan = nullptr) {
  Json v = Json::parse(R"({"seed_key":"brief","seed":{},"summary":"The thesis brief",
    "seeds":[{"kind":"brief","label":"Project brief","sub":"What the project is about"},
             {"kind":"words","label":"A question"}],
    "sources":[{"id":"openalex","name":"OpenAlex","size":"250M","watched":true}],
    "folders":[{"id":"10","name":"Methods"}],"library_count":12,"scan_cost":1,"add_cost":40})");
  v["candidates"] = Json::array(
      {candidate("a", 90, "Typesetting tables with LaTeX"), candidate("b", 80, "Hyphenation by computer")});
  // Candidate b starts on the shortlist but is still listed among the results, which is why the
  // chrome counts "2 CANDIDATES" and row 1 of the list is b.
  v["candidates"][1]["triage"] = {{"state", "shortlisted"}};
  // The suggestion carries the id as the number 10 while the folder list has it as the string
  // "10"; the folder menu test relies on the two being matched, since it expects Methods to be
  // marked as suggested and ticked.
  v["candidates"][0]["suggested_folder"] = {{"id", 10}, {"name", "Methods"}};
  v["scan"] = scan.is_null() ? Json{{"status", "done"}, {"scanned", 1200}} : scan;
  return v;
}

class DiscoverPageTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    test::useTestAssets();
    signIn();
  }
  // Requests still under way are let finish before the objects they may report to are destroyed.
  // The page goes before the session because it works on the session's controller. The session may
  // already be null here, as when a test ends it to see how the page reacts.
  void TearDown() override {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    page.reset();
    if (session) session->dispose();
    session.reset();
  }
  // Registering the same method and path again changes the answer from then on. Tests use this to
  // give one URL a second reply later, such as a running scan after a finished one.
  void serve(const Json& body) {
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, body.dump()));
  }
  // The order matters. The reply has to be registered before the page exists, because building the
  // page starts the load; the controller inputs must be set before the page asks the session for
  // its controller; and the route must be in the navigator by then, since the page takes its seed
  // from it. A test that opens twice must drop the old page first, as the assignment to session
  // destroys the previous session.
  void open(const Json& body, const char* project = kOwner, std::optional<QString> place = std::nullopt) {
    serve(body);
    session =
        std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(project)), "p1");
    session->setControllerInputs(*app, *locator);
    WorkspaceRoute route;
    route.projectId = "p1";
    route.mode = WorkspaceMode::discover;
    route.place = place;
    navigator.reset(route);
    page = std::make_unique<DiscoverPage>(*locator, *session);
    page->resize(1280, 800);
    // This condition needs a view, so it is met only after a load that succeeded. A test of a
    // failing first load therefore has to build the page by itself and wait for the error instead.
    ASSERT_TRUE(
        test::waitUntil([&] { return page->controller()->view() && !page->controller()->loading(); }));
    QCoreApplication::processEvents();
  }
  DiscoverController& controller() const { return *page->controller(); }
  // Returns copies in the order sent, so back() is the latest request. The path is compared
  // without the query, whose values are read with paramValues().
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
  // Matches the whole message and returns a copy, so the toast's action can still be run after the
  // list of toasts has changed. The first match wins, so a test that expects the same words twice
  // has to clear the toasts in between.
  std::optional<ToastMessage> toastSaying(const QString& text) const {
    for (const ToastMessage& t : toasts.toasts()) {
      if (t.message == text) return t;
    }
    return std::nullopt;
  }
  // Reads the view as it is now. Call it again after a triage change: the page's toggles take the
  // candidate by value and go by the state it carries, so an old copy would ask for the wrong
  // change. An unknown id throws, which fails the test with a message instead of acting on an
  // empty candidate.
  Candidate candidateById(const QString& id) const {
    for (const Candidate& c : controller().view()->candidates()) {
      if (c.workId() == id) return c;
    }
    throw std::logic_error("no such candidate");
  }

  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<DiscoverPage> page;
};

// The place is what the route carries, and the other fields are the seed expected from it. An
// absent paperId or q is an expectation too: the seed must not have one.
struct RouteCase {
  const char* place;
  const char* kind;
  std::optional<qint64> paperId;
  std::optional<QString> q;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would be shown as raw bytes.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.place; }

class DiscoverRouteSeeds : public DiscoverPageTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(DiscoverRouteSeeds, TheRouteSeedsTheControllerOnce) {
  const RouteCase& c = GetParam();
  open(view(), kOwner, QString::fromUtf8(c.place));
  // The view that open() waited for may belong to a load from before the route's seed took hold,
  // so the seed is waited for separately.
  ASSERT_TRUE(test::waitUntil([&] { return controller().seed().seed == QString::fromUtf8(c.kind); }));
  EXPECT_EQ(controller().seed().paperId, c.paperId);
  EXPECT_EQ(controller().seed().q, c.q);
  // The route's seed reaches the controller before its load is sent: wait
  // for the load itself, not for a pause in loading that may come first.
  const auto lastSeed = [&] {
    const auto gets = sent("GET", "/projects/p1/discover");
    return gets.empty() ? std::vector<std::string>{} : gets.back().paramValues("seed");
  };
  EXPECT_TRUE(test::waitUntil([&] { return lastSeed() == std::vector<std::string>{c.kind}; }))
      << "the last view asked for: " << (lastSeed().empty() ? std::string("none") : lastSeed().front());
  EXPECT_TRUE(test::waitUntil([&] { return !controller().loading(); }));
}

// "paper:17" gives a paper seed with id 17. Text without that prefix becomes a words seed with the
// outer spaces trimmed, so "  deep stacks  " asks for "deep stacks". "paper:abc" has the prefix
// but no number, and falls back to the brief instead of being searched as words.
INSTANTIATE_TEST_SUITE_P(Places, DiscoverRouteSeeds,
                         ::testing::Values(RouteCase{"paper:17", "paper", 17, std::nullopt},
                                           RouteCase{"  deep stacks  ", "words", std::nullopt,
                                                     QString("deep stacks")},
                                           RouteCase{"paper:abc", "brief", std::nullopt, std::nullopt}));

TEST_F(DiscoverPageTest, AnArchivedProjectGivesNoRightsAndNoAutoScan) {
  // The role is still owner, so this shows that archiving overrides the role. With canSpend gone,
  // auto-scan has to be off as well.
  open(view(), R"({"id":"p1","name":"Thesis","role":"owner","is_archived":true})");
  EXPECT_FALSE(page->rights().canAdd || page->rights().canEdit || page->rights().canDelete ||
               page->rights().canSpend);
  EXPECT_FALSE(controller().autoScan());
  // The page is never shown here, so isVisible() would be false for any widget. isVisibleTo() asks
  // whether the button would appear if the page did, which is the real question.
  EXPECT_FALSE(page->seedsPane()->searchButton()->isVisibleTo(page.get()));
}

TEST_F(DiscoverPageTest, TheScanCostLineCountsCreditsAsTheServiceAnswers) {
  // One credit and six credits cover the singular and the plural. Only the start of the line is
  // compared because more text may follow the cost.
  for (const auto& [cost, line] : {std::pair{1, "1 credit per scan"}, std::pair{6, "6 credits per scan"}}) {
    Json body = view();
    body["scan_cost"] = cost;
    open(body);
    QStringList lines;
    for (const TextLabel* label : page->findChildren<TextLabel*>()) {
      if (label->text().contains(QStringLiteral(" per scan"))) lines << label->text();
    }
    ASSERT_EQ(lines.size(), 1) << cost;
    EXPECT_TRUE(lines.front().startsWith(QString::fromUtf8(line))) << lines.front().toStdString();
    // The second round opens a new page in the same test, so the first is taken down here in the
    // same order as in TearDown().
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    page.reset();
    session->dispose();
    session.reset();
  }
}

TEST_F(DiscoverPageTest, PartialRightsShapeTheCardsAndTheDetail) {
  // May add and edit, may not spend or delete.
  open(view(), R"({"id":"p1","name":"Thesis","role":"editor","permissions":["library.add","library.edit"]})");
  EXPECT_TRUE(page->rights().canAdd);
  EXPECT_FALSE(page->rights().canSpend);
  EXPECT_FALSE(controller().autoScan()) << "auto-scan needs the right to spend as well";
  const DiscoverCardList& list = page->listPane()->list();
  const DiscoverCardLayout layout = list.delegate().layoutFor(0, 404, &list);
  // Add keeps its place on the card although this user may not spend; it is disabled and its label
  // gives the reason in place of the cost. The width of 404 is that of the list pane.
  EXPECT_TRUE(layout.add && layout.dismiss && layout.shortlist);
  EXPECT_EQ(discoverAddLabel("Methods", 40, false),
            "Adding processes the paper on the owner’s credits, which your role cannot spend");
  // A click on the disabled Add does nothing.
  const QRect row = list.visualRect(list.model()->index(0, 0));
  // The layout's rectangles are relative to the card, so the card's own top left is added to reach
  // viewport coordinates. The const_cast is needed because the pane hands out its list as const.
  const_cast<DiscoverCardList&>(list).clickAt(row.topLeft() + layout.add->center().toPoint());
  QCoreApplication::processEvents();
  EXPECT_TRUE(sent("POST", "/projects/p1/discover/works/a/add").empty());
}

TEST_F(DiscoverPageTest, DismissingAShortlistedCandidateAndUndoingPutsItBackOnTheShortlist) {
  open(view());
  service.on("PUT", api("/projects/p1/discover/works/b/triage"),
             FixtureReply::json(200, R"({"state":"dismissed"})"));
  // The candidate handed over is still shortlisted, and that earlier state is what Undo must bring
  // back. Returning it to "none" would lose the user's shortlist entry, so the body of the second
  // PUT is checked for "shortlisted".
  test::await(page->toggleDismiss(candidateById("b")));
  const auto dismissed = toastSaying("Dismissed Hyphenation by computer");
  ASSERT_TRUE(dismissed) << toastTexts().join(" | ").toStdString();
  EXPECT_EQ(dismissed->actionLabel, QString("Undo"));
  service.on("PUT", api("/projects/p1/discover/works/b/triage"),
             FixtureReply::json(200, R"({"state":"shortlisted"})"));
  // The action returns nothing to await, so the test waits for its effect on the view. Two PUTs
  // are then expected: the dismissal and its undoing.
  dismissed->action();
  // Once the answer is in, the request and its body are too.
  ASSERT_TRUE(test::waitUntil([&] { return discoverIsShortlisted(candidateById("b")); }));
  ASSERT_EQ(sent("PUT", "/projects/p1/discover/works/b/triage").size(), 2u);
  EXPECT_EQ(Json::parse(sent("PUT", "/projects/p1/discover/works/b/triage").back().body)["state"],
            "shortlisted");

  // Shortlisting shows a toast; taking it off the shortlist shows none.
  service.on("PUT", api("/projects/p1/discover/works/a/triage"),
             FixtureReply::json(200, R"({"state":"shortlisted"})"));
  test::await(page->toggleShortlist(candidateById("a")));
  EXPECT_TRUE(toastSaying("Shortlisted Typesetting tables with LaTeX"));
  // Clearing the toasts first lets the check for an empty list below prove that taking a candidate
  // off the shortlist adds none.
  dismissToasts();
  service.on("PUT", api("/projects/p1/discover/works/a/triage"),
             FixtureReply::json(200, R"({"state":"none"})"));
  test::await(page->toggleShortlist(candidateById("a")));
  EXPECT_TRUE(toasts.toasts().isEmpty());
}

// Undoing an added reference means deleting a paper, so the offer depends on the right to delete.
// The editor in the first half may add, edit and spend but gets a toast without an action; the
// owner in the second half gets Undo.
TEST_F(DiscoverPageTest, AReferenceOnlyAddOffersUndoOnlyWithTheRightToDelete) {
  service.on("POST", api("/projects/p1/discover/works/a/add"),
             FixtureReply::json(200, R"({"work_id":"a","paper_id":41,"triage":{"state":"reference_only"}})"));
  open(
      view(),
      R"({"id":"p1","name":"Thesis","role":"editor","permissions":["library.add","library.edit","credits.spend"]})");
  test::await(page->add(candidateById("a"), true));
  auto saved = toastSaying("Reference saved to Methods");
  ASSERT_TRUE(saved) << toastTexts().join(" | ").toStdString();
  EXPECT_FALSE(saved->actionLabel);
  page.reset();
  session->dispose();
  // The second half expects the same message again. A toast left from the first half would be
  // found before it and would have no Undo.
  dismissToasts();

  service.on("POST", api("/projects/p1/discover/works/a/add"),
             FixtureReply::json(200, R"({"work_id":"a","paper_id":41,"triage":{"state":"reference_only"}})"));
  open(view());
  test::await(page->add(candidateById("a"), true));
  saved = toastSaying("Reference saved to Methods");
  ASSERT_TRUE(saved && saved->actionLabel == QString("Undo"));
  // The undo deletes the paper by the paper_id of the add reply, 41, and not by the work id "a".
  // The deletion is made to fail to show that an error during an undo also reaches the user, with
  // the service's own message in a danger toast.
  service.on("DELETE", api("/papers/41"),
             FixtureReply::json(500, R"({"error":{"message":"Could not delete."}})"));
  saved->action();
  ASSERT_TRUE(test::waitUntil([&] { return toastSaying("Could not delete.").has_value(); }));
  EXPECT_TRUE(toastSaying("Could not delete.")->danger);
}

TEST_F(DiscoverPageTest, AddAllSaysHowManyWereAddedAndProcessingAndSwitchesToTheAddedTab) {
  // Candidate b is shortlisted already, so c, d and e bring the shortlist to four, while a stays
  // outside it. The reply marks b and c as processing, which gives "4 papers added · 2 processing
  // full text".
  Json v = view();
  for (const char* id : {"c", "d", "e"}) {
    Json extra = candidate(id, 70, std::string("Work ") + id);
    extra["triage"] = {{"state", "shortlisted"}};
    v["candidates"].push_back(extra);
  }
  open(v);
  service.on("POST", api("/projects/p1/discover/add-all"), FixtureReply::json(200, R"({"added":[
               {"work_id":"b","processing":true,"triage":{"state":"added"}},
               {"work_id":"c","processing":true,"triage":{"state":"added"}},
               {"work_id":"d","triage":{"state":"added"}},{"work_id":"e","triage":{"state":"added"}}]})"));
  test::await(page->addAll());
  EXPECT_TRUE(toastSaying("4 papers added · 2 processing full text"))
      << toastTexts().join(" | ").toStdString();
  EXPECT_EQ(controller().tab(), DiscoverTab::added);
}

TEST_F(DiscoverPageTest, TheDigestNeedsASourceAndTheSameWordsAskForTheCost) {
  Json v = view();
  // With its one source unwatched, the view leaves the digest nothing to draw on. The page must
  // refuse before sending, hence the check that no PUT went out.
  v["sources"][0]["watched"] = false;
  open(v);
  test::await(page->toggleDigest());
  EXPECT_TRUE(toastSaying("Choose at least one source for the digest"));
  EXPECT_TRUE(sent("PUT", "/projects/p1/discover/digest").empty());

  test::await(page->searchWords("graph kernels"));
  EXPECT_EQ(controller().seed().q, QString("graph kernels"));
  // Counted after the first search has loaded its seed, so any later GET would mean that repeating
  // the words had reloaded the view.
  const std::size_t loads = sent("GET", "/projects/p1/discover").size();
  // The same words again: a rescan, which asks for the cost first (and needs a source).
  test::await(controller().toggleSource("openalex"));
  // Not awaited here: the coroutine stays suspended until the cost dialog is answered, and
  // awaiting it now would never return. The dialog is closed without a choice, which counts as a
  // refusal, and then the coroutine is awaited so that the checks see its final outcome.
  auto again = page->searchWords("graph kernels");
  ASSERT_TRUE(test::waitUntil([&] { return !ModalRoute::openRoutes().isEmpty(); }));
  ModalRoute::openRoutes().last()->close();
  test::await(std::move(again));
  EXPECT_EQ(sent("GET", "/projects/p1/discover").size(), loads) << "no reload of the seed";
  EXPECT_TRUE(sent("POST", "/projects/p1/discover/scans").empty()) << "cancelled";
}

TEST_F(DiscoverPageTest, EscapeClearsTheSelectionOnlyWhileOneIsSelected) {
  open(view());
  page->show();
  // Nothing was clicked: the first candidate, a, is selected once the view has loaded. Escape
  // tests and the screenshots both rely on that.
  ASSERT_TRUE(controller().selected());
  const ChromeClaim& claim = locator->workspaceChrome().current();
  ASSERT_TRUE(claim.onEscape);
  EXPECT_EQ(claim.status->label, "2 CANDIDATES");
  EXPECT_EQ(page->detailPane()->inputs().candidate->workId(), "a");
  claim.onEscape();
  QCoreApplication::processEvents();
  EXPECT_FALSE(controller().selected());
  EXPECT_FALSE(page->detailPane()->inputs().candidate) << "the detail shows how Discover ranks";
  // The current claim is asked for again, since the page publishes a new one after the change.
  // Without a selection it must carry no Escape handler, so that the page does not hold on to a
  // key it has no use for.
  EXPECT_FALSE(locator->workspaceChrome().current().onEscape);
}

// The folder menu opens from the add button's folder half and lives with the
// detail pane: picking from it rebuilds the pane that holds it, and a menu
// left open goes with its pane when another candidate is chosen.
TEST_F(DiscoverPageTest, TheFolderMenuPicksTheTargetAndGoesWithItsPane) {
  Json v = view();
  v["folders"].push_back({{"id", "11"}, {"name", "Reading"}});
  open(v);
  page->show();
  // Key focus goes to widgets of the active window, so the page is made active before any menu or
  // key is used.
  QApplication::setActiveWindow(page.get());
  // Looked up afresh on each call because choosing a folder or a candidate replaces the detail
  // pane and the button in it.
  const auto folderHalf = [&]() -> QWidget* {
    for (auto* part : page->detailPane()->findChildren<DiscoverAddSplitPart*>()) {
      if (part->accessibleName() == "Choose a folder") return part;
    }
    return nullptr;
  };
  ASSERT_TRUE(folderHalf());
  // The QPointer turns null when the menu is destroyed, which is how the test sees that the old
  // pane really went. A plain pointer could not tell.
  QPointer<DMenu> menu = page->detailPane()->folderMenu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->items().size(), 2);
  EXPECT_EQ(menu->items()[0].label, "Methods");
  EXPECT_EQ(menu->items()[0].trailing, "SUGGESTED");
  EXPECT_TRUE(menu->items()[0].checked) << "the suggestion is the target until another is picked";
  EXPECT_FALSE(menu->items()[1].checked);
  test::click(folderHalf());
  ASSERT_TRUE(menu->isOpen());
  // Pressing Down stops at "Reading", wherever the focus starts, and after two presses at most, so
  // a missing entry fails the next assertion instead of looping forever. value() yields an empty
  // item when no entry has the focus yet and the index is out of range.
  for (int i = 0; i < 2 && menu->items().value(menu->panel()->focusIndex()).label != "Reading"; ++i)
    test::key(menu->panel(), Qt::Key_Down);
  ASSERT_EQ(menu->items().value(menu->panel()->focusIndex()).label, "Reading");
  test::key(menu->panel(), Qt::Key_Return);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  // processEvents() alone does not carry out deleteLater() for objects released at this loop
  // level, so the deferred deletions are sent explicitly. Without this the old menu could still
  // exist when the next line checks that it is gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(menu) << "picking rebuilt the pane, and its menu with it";
  EXPECT_EQ(page->detailPane()->inputs().targetFolderId, std::optional<qint64>(11));
  ASSERT_TRUE(page->detailPane()->folderMenu());
  EXPECT_TRUE(page->detailPane()->folderMenu()->items()[1].checked) << "the new pane ticks the folder picked";
  EXPECT_TRUE(page->detailPane()->findChild<DiscoverAddSplitPart*>()->accessibleDescription().startsWith(
      "Add to Reading"));

  // The same QPointer now follows the new pane's menu, this time opened from the keyboard and left
  // open while another candidate is selected.
  menu = page->detailPane()->folderMenu();
  test::keyboardFocus(folderHalf());
  test::key(folderHalf(), Qt::Key_Return);
  ASSERT_TRUE(menu && menu->isOpen());
  controller().select("b");
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(menu) << "the open menu went with the pane it was opened from";
  EXPECT_EQ(page->detailPane()->inputs().candidate->workId(), "b");
}

TEST_F(DiscoverPageTest, ARunningScanShowsInTheChromeAndInPlaceOfTheList) {
  // The view still holds two candidates, yet the scanning display has to take the place of the
  // list. Progress 40 becomes "SCANNING 40%", and the single entry under sources gives "1 source".
  open(view(Json{{"status", "running"}, {"progress", 40}, {"stage", "RANKING"}, {"sources", {"openalex"}}}));
  EXPECT_EQ(locator->workspaceChrome().current().status->label, "SCANNING 40%");
  EXPECT_TRUE(page->listPane()->showsScanning());
  EXPECT_EQ(discoverScanningLine(controller()), "Re-scanning 1 source");
}

// The change edits the JSON before it is served; the tab and filters are applied after loading. A
// case with an empty title expects the list itself, with no empty state in its place.
struct EmptyCase {
  const char* name;
  std::function<void(Json&)> change;
  DiscoverTab tab;
  std::optional<DiscoverFilters> filters;
  const char* title;
};

void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class DiscoverEmptyStates : public DiscoverPageTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(DiscoverEmptyStates, TheFirstMatchingStateReplacesTheList) {
  const EmptyCase& c = GetParam();
  Json v = view();
  c.change(v);
  open(v);
  controller().setTab(c.tab);
  if (c.filters) controller().setFilters(*c.filters);
  QCoreApplication::processEvents();
  const auto shown = page->listPane()->shownEmptyState();
  if (std::string(c.title).empty()) {
    EXPECT_FALSE(shown);
  } else {
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, QString::fromUtf8(c.title));
  }
}

// The cases also fix which state wins. Unavailable and NeverScanned keep both candidates in the
// view and are still not listed. NothingNew has a finished scan and no candidates, while
// FilteredOut has candidates scoring 90 and 80 that both fall below the threshold of 95, so the
// user is told about the filters and not that nothing was found.
INSTANTIATE_TEST_SUITE_P(
    States, DiscoverEmptyStates,
    ::testing::Values(
        EmptyCase{"Unavailable",
                  [](Json& v) { v["unavailable"] = "Soon."; },
                  DiscoverTab::results,
                  {},
                  "Not available yet"},
        EmptyCase{"NeverScanned",
                  [](Json& v) { v.erase("scan"); },
                  DiscoverTab::results,
                  {},
                  "Nothing scanned yet"},
        EmptyCase{"Failed",
                  [](Json& v) {
                    // Tried on the shortlist tab on purpose: b would be listed there, so the
                    // failure has to take precedence over a tab that has content.
                    v["scan"] = {{"status", "failed"}};
                  },
                  DiscoverTab::shortlisted,
                  {},
                  "The last scan failed"},
        EmptyCase{"Listed", [](Json&) {}, DiscoverTab::results, {}, ""},
        EmptyCase{"NothingDismissed", [](Json&) {}, DiscoverTab::dismissed, {}, "Nothing dismissed"},
        EmptyCase{"NothingNew",
                  [](Json& v) { v["candidates"] = Json::array(); },
                  DiscoverTab::results,
                  {},
                  "Nothing new right now"},
        EmptyCase{"FilteredOut", [](Json&) {}, DiscoverTab::results,
                  DiscoverFilters().copyWith({.threshold = 95}), "No candidate clears these filters"}),
    [](const auto& each) { return std::string(each.param.name); });

TEST_F(DiscoverPageTest, AFailedFirstLoadOffersARetry) {
  service.on("GET", api("/projects/p1/discover"),
             FixtureReply::json(500, R"({"error":{"message":"Down."}})"));
  // Built by hand because open() waits for a view, and this load never produces one. The page must
  // show the service's own "Down." under its title.
  session = std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(kOwner)), "p1");
  session->setControllerInputs(*app, *locator);
  page = std::make_unique<DiscoverPage>(*locator, *session);
  ASSERT_TRUE(test::waitUntil([&] { return page->controller()->error().has_value(); }));
  QCoreApplication::processEvents();
  auto* empty = qobject_cast<EmptyState*>(page->shownState());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->titleLabel()->text(), "Discover could not load");
  EXPECT_EQ(empty->messageLabel()->text(), "Down.");
}

TEST_F(DiscoverPageTest, TheCardsAndTheirActionsAreNamedForAssistiveTechnology) {
  open(view());
  page->show();
  const DiscoverCardList& list = page->listPane()->list();
  EXPECT_EQ(list.model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
            "View evidence for Typesetting tables with LaTeX");
  QWidget* detail = page->detailPane();
  EXPECT_TRUE(test::findAccessible(detail, QAccessible::Button, "Add"));
  EXPECT_TRUE(test::findAccessible(detail, QAccessible::Button, "Choose a folder"));
  EXPECT_TRUE(test::findAccessible(detail, QAccessible::Button, "Reference only"));
  EXPECT_TRUE(test::findAccessible(detail, QAccessible::Button, "Not relevant"));
  EXPECT_TRUE(test::findAccessible(detail, QAccessible::Button,
                                   "Show all 3 authors: Ada Lovelace, Charles Babbage, Mary Somerville") ==
              nullptr)
      << "three authors with a limit of three show plainly";
  // Enter on the current card selects it.
  auto& cards = const_cast<DiscoverCardList&>(list);
  // The results list holds a and b, so row 1 is b. Moving the current row is not enough to select
  // it; Return does that, and the selection in the controller is what counts.
  cards.setFocus();
  cards.setCurrentIndex(cards.model()->index(1, 0));
  test::key(&cards, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(controller().selected()->workId(), "b");
}

// Tab goes into the current card: its author line, then each of its actions
// with its name; Space opens the author line, Enter runs an action. A click
// on the author line opens it too.
TEST_F(DiscoverPageTest, TabGoesIntoTheCardThroughItsAuthorsAndActions) {
  open(view());
  page->show();
  QApplication::setActiveWindow(page.get());
  auto& cards = const_cast<DiscoverCardList&>(page->listPane()->list());
  ASSERT_TRUE(test::tabUntil(page.get(), [&](QWidget* w) { return w == &cards; })) << "Tab reaches the list";
  QCoreApplication::processEvents();
  QStringList reached;
  // Four stops are expected in the current card: the author line and three actions. Checking that
  // the focus is still inside the list at each step makes a stop that is missing fail at the Tab
  // that left the card.
  for (int i = 0; i < 4; ++i) {
    test::windowKey(page.get(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && cards.isAncestorOf(focus))
        << "Tab " << i << " left the card after " << reached.join(" | ").toStdString();
    reached << QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name);
  }
  EXPECT_EQ(reached,
            QStringList({"Show all 3 authors: Ada Lovelace, Charles Babbage, Mary Somerville",
                         "Shortlist for later", "Add to Methods · 40 credits", "Not relevant — hide it"}));
  EXPECT_EQ(test::unnamedControls(&cards), QStringList());

  // Back to the author line: Space shows every name.
  for (int i = 0; i < 3; ++i) test::windowKey(page.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(cards.stops().value(0), QApplication::focusWidget());
  // Taken before Space so that the check below can tell opening the author line from selecting a
  // card.
  const std::optional<QString> selectedBefore =
      controller().selected() ? std::optional(controller().selected()->workId()) : std::nullopt;
  test::windowKey(page.get(), Qt::Key_Space);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(cards.cardModel().authorsExpanded(0));
  EXPECT_EQ(discoverCardMeta(cards.cardModel().row(0).candidate, true).value(0),
            "Ada Lovelace, Charles Babbage, Mary Somerville");
  // The focus must stay on the author line after the card is laid out again, and its name must now
  // offer the opposite action.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name),
            "Show fewer authors: Ada Lovelace, Charles Babbage, Mary Somerville");
  EXPECT_EQ(controller().selected() ? std::optional(controller().selected()->workId()) : std::nullopt,
            selectedBefore)
      << "the author line does not open another card";

  // Enter on the shortlist stop shortlists the candidate.
  service.on("PUT", api("/projects/p1/discover/works/a/triage"),
             FixtureReply::json(200, R"({"state":"shortlisted"})"));
  test::windowKey(page.get(), Qt::Key_Tab);
  test::windowKey(page.get(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return !sent("PUT", "/projects/p1/discover/works/a/triage").empty(); }));

  // A click on the authors closes them again.
  const DiscoverCardLayout layout = cards.delegate().layoutFor(0, cards.viewport()->width(), &cards);
  ASSERT_TRUE(layout.authors);
  const QRect row = cards.visualRect(cards.model()->index(0, 0));
  const QPoint at = cards.viewport()->mapTo(page.get(), row.topLeft() + layout.authors->center().toPoint());
  QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
  EXPECT_FALSE(cards.cardModel().authorsExpanded(0));
}

TEST_F(DiscoverPageTest, ThePageLetsGoWhenTheSessionEnds) {
  open(view());
  page->show();
  // The session ends while the page is still alive, the reverse of TearDown(). The page must drop
  // its controller, hide and give up the chrome, and the actions awaited at the end must still
  // finish with no controller to call.
  session->dispose();
  session.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->controller()) << "the session's controller went with it";
  EXPECT_FALSE(page->isVisible());
  EXPECT_FALSE(locator->workspaceChrome().holds(page.get()));
  test::await(page->toggleDigest());
  test::await(page->rescan());
}

TEST_F(DiscoverPageTest, AChipChosenFromTheKeyboardKeepsTheFocusAcrossTheRebuild) {
  open(view());
  page->show();
  QApplication::setActiveWindow(page.get());
  QWidget* chip = nullptr;
  for (QWidget* each : page->seedsPane()->findChildren<QWidget*>()) {
    if (each->accessibleName() == "75" && each->isVisible()) chip = each;
  }
  ASSERT_TRUE(chip);
  test::keyboardFocus(chip);
  ASSERT_EQ(QApplication::focusWidget(), chip);
  // Choosing the chip changes the threshold, which rebuilds the pane and replaces the chip that
  // had the focus. The wait therefore looks for a different widget with the same name "75"; if the
  // focus were lost, keyboard users would have to start again from the top.
  test::key(chip, Qt::Key_Space);
  QCoreApplication::processEvents();
  EXPECT_EQ(controller().filters().threshold, 75);
  ASSERT_TRUE(test::waitUntil(
      [&] {
        QWidget* focused = QApplication::focusWidget();
        return focused && focused != chip && focused->accessibleName() == "75";
      },
      2000))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() + " " +
                                            QApplication::focusWidget()->metaObject()->className()
                                      : std::string("none"));
}

class DiscoverPageScreens : public DiscoverPageTest,
                            public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(DiscoverPageScreens, RunningResultsDismissedAndDetail) {
  const auto [width, dark] = GetParam();
  // Set before the page is built, so that it is drawn in the theme under test. The theme belongs
  // to the whole application, so the light one is put back at the end for the tests that follow.
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  const QString suffix = QStringLiteral("%1_%2").arg(width).arg(dark ? "dark" : "light");
  Json v = view();
  // Gives the dismissed tab something to show; a and b are not dismissed and would leave it empty.
  Json gone = candidate("g", 75, "A dismissed paper on kerning");
  gone["triage"] = {{"state", "dismissed"}};
  v["candidates"].push_back(gone);
  open(v);
  page->resize(width, 800);
  page->show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  test::saveScreen(page.get(), "discover_results_" + suffix);
  // The two left panes keep their widths at any window size and the detail takes the rest: more
  // than 584 at a width of 1280, more than 904 at 1600.
  EXPECT_EQ(page->seedsPane()->width(), 272);
  EXPECT_EQ(page->listPane()->width(), 404);
  EXPECT_GT(page->detailPane()->width(), width - 272 - 404 - 20);
  // The selected card is drawn on the hover colour with the accent bar.
  const QImage picture = test::render(page.get());
  const QuorvelTokens& t = QuorvelTokens::builtIn(dark ? Brightness::dark : Brightness::light);
  // One pixel in from the left edge lies on the accent bar of the first card, which is selected
  // after loading. The colour may differ by a small tolerance.
  const QPoint card = page->listPane()->list().viewport()->mapTo(page.get(), QPoint(1, 20));
  EXPECT_TRUE(test::near(picture.pixelColor(card), t.accent, 8)) << picture.pixelColor(card);

  controller().setTab(DiscoverTab::dismissed);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  test::saveScreen(page.get(), "discover_dismissed_" + suffix);
  controller().setTab(DiscoverTab::results);
  controller().clearSelection();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  test::saveScreen(page.get(), "discover_how_it_ranks_" + suffix);

  // The same page is kept and its controller loads again, so this also covers the change from a
  // list to a running scan, not only a page opened during one.
  serve(view(Json{{"status", "running"}, {"progress", 40}, {"stage", "RANKING"}, {"sources", {"openalex"}}}));
  test::await(controller().load());
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  test::saveScreen(page.get(), "discover_scanning_" + suffix);
  EXPECT_TRUE(page->listPane()->showsScanning());
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

INSTANTIATE_TEST_SUITE_P(Widths, DiscoverPageScreens,
                         ::testing::Values(std::pair{1280, false}, std::pair{1280, true},
                                           std::pair{1600, false}, std::pair{1600, true}));

// Before the first scan the one who may add is offered the search; a viewer
// is told who runs it and gets no button.
struct FirstScanCase {
  // The body is the message expected in the empty state, and offered tells whether the search
  // button must be there.
  const char* name;
  const char* project;
  const char* body;
  bool offered;
};

void PrintTo(const FirstScanCase& c, std::ostream* os) { *os << c.name; }

class DiscoverFirstScan : public DiscoverPageTest, public ::testing::WithParamInterface<FirstScanCase> {};

TEST_P(DiscoverFirstScan, OnlyTheUserWhoMayAddIsOfferedTheFirstSearch) {
  const FirstScanCase& c = GetParam();
  Json v = view();
  v.erase("scan");
  open(v, c.project);
  page->show();
  QCoreApplication::processEvents();
  auto* empty = page->findChild<EmptyState*>();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->titleLabel()->text(), "Nothing scanned yet");
  EXPECT_EQ(empty->messageLabel()->text(), QString::fromUtf8(c.body));
  // Searched for through the accessibility tree, so the button must also be named for assistive
  // technology to be found.
  QAccessibleInterface* button =
      test::findAccessible(page->listPane(), QAccessible::Button, "Run the search");
  ASSERT_EQ(button != nullptr, c.offered);
  if (!c.offered) return;
  // The button asks for the scan's cost before anything is spent.
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(test::waitUntil([&] { return !ModalRoute::openRoutes().isEmpty(); }));
  ModalRoute::openRoutes().last()->close();
  // The dialog must be gone before the test ends, and by then the refusal has been given, so the
  // absence of a POST means something.
  ASSERT_TRUE(test::waitUntil([&] { return ModalRoute::openRoutes().isEmpty(); }));
  EXPECT_TRUE(sent("POST", "/projects/p1/discover/scans").empty()) << "cancelled";
}

// The right to add is enough to be offered the search, even without the right to spend. An
// archived project treats its owner like a viewer: the same message and no button.
INSTANTIATE_TEST_SUITE_P(
    Rights, DiscoverFirstScan,
    ::testing::Values(
        FirstScanCase{"MayAdd",
                      R"({"id":"p1","name":"Thesis","role":"editor","permissions":["library.add"]})",
                      "Run the search to find papers for this project.", true},
        FirstScanCase{"Viewer", R"({"id":"p1","name":"Thesis","role":"viewer"})",
                      "Someone who can add papers runs the first search for this.", false},
        FirstScanCase{"Archived", R"({"id":"p1","name":"Thesis","role":"owner","is_archived":true})",
                      "Someone who can add papers runs the first search for this.", false}),
    [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace quorvel
