// The phone and tablet Discover screens over the application controller,
// the mobile services and the scripted service: the list's header, rows and
// bar as the controller changes, its writes behind the offline gate, the
// question box and a route's question, and the roads between the list and a
// result's detail inside the shell on both forms.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "design/kit_test_support.h"
#include "features/capture/capture_controller.h"
#include "features/device/dev_biometric.h"
#include "features/discover/discover_actions.h"
#include "features/discover/discover_list_plan.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/projects/project_controllers.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "ui/discover/discover_card_list.h"
#include "ui/discover/discover_detail.h"
#include "ui/discover/discover_list.h"
#include "ui/discover/discover_screen.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/phone/discover_phone_screens.h"
#include "ui/shell/shell_screen.h"
#include "widgets/modal_route.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel::mobile {
namespace {

using test::FixtureReply;

// Five new results, three of them on the shortlist, one dismissed, one in the library.
Json discoverScreensView() {
  return Json::parse(R"({
    "seed":{"kind":"brief"},"seed_key":"brief",
    "seeds":[{"kind":"brief","label":"The project brief","sub":"From the brief"},
             {"kind":"words","label":"A question","sub":"Describe what you look for"}],
    "sources":[{"id":"openalex","name":"OpenAlex","size":"250M","watched":true}],
    "summary":"sources for the review","digest":false,"add_cost":40,"scan_cost":1,
    "scan":{"status":"done","progress":100,"scanned":1200,"sources":["openalex"]},
    "candidates":[
      {"work_id":"a","title":"Alpha","score":90},
      {"work_id":"b","title":"Beta","score":70},
      {"work_id":"c","title":"Gamma","score":65,"triage":{"state":"shortlisted"}},
      {"work_id":"f","title":"Phi","score":64,"triage":{"state":"shortlisted"}},
      {"work_id":"g","title":"Psi","score":63,"triage":{"state":"shortlisted"}},
      {"work_id":"d","title":"Delta","score":61,"triage":{"state":"dismissed"}},
      {"work_id":"e","title":"Epsilon","score":85,"in_library":{"paper_id":9}}]})");
}

// The project as its owner sees it: every Discover control is offered.
Project discoverScreensOwner() {
  return Project::fromJson(Json{{"id", "p1"}, {"name", "Thesis background"}, {"role", "owner"}});
}

QStringList discoverScreensTexts(const QWidget* root) {
  QStringList texts;
  for (const TextLabel* label : root->findChildren<TextLabel*>())
    if (label->isVisibleTo(root) && !label->text().isEmpty()) texts << label->text();
  return texts;
}

template <class T>
T* discoverScreensNamed(const QWidget* root, const QString& name) {
  for (T* pressable : root->findChildren<T*>()) {
    if (!pressable->isVisibleTo(root)) continue;
    if (pressable->semanticLabel() == name || pressable->toolTip() == name) return pressable;
    if constexpr (std::is_same_v<T, TButton>) {
      if (pressable->label() == name) return pressable;
    }
  }
  return nullptr;
}

// The kit's fonts, theme and animation clock, with its settle open to the fixture.
struct DiscoverScreensKit final : test::KitTest {
  void TestBody() override {}
  using KitTest::advance;
  using KitTest::settle;
  using KitTest::SetUp;
  using KitTest::TearDown;
  using KitTest::tokens;
  using KitTest::useTheme;
};

class DiscoverScreensTest : public test::ServiceTest, public test::AppStack {
 protected:
  DiscoverScreensTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    kit.SetUp();
    storeSignIn();
    service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada Demo"})"));
    service.on("GET", api("/notifications"), FixtureReply::json(200, R"({"items":[],"unread_count":0})"));
    service.on("GET", api("/me/events"),
               FixtureReply::events({"event: connected\ndata: {}\n\n"}, FixtureReply::End::hold));
    service.on("GET", api("/projects/p1/events"),
               FixtureReply::events({"event: connected\ndata: {}\n\n"}, FixtureReply::End::hold));
    test::await(app->initialize());
    ASSERT_TRUE(app->signedIn());
    ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
    RecordOptions options;
    options.projectId = QStringLiteral("p1");
    test::await(store->upsertRecord(QStringLiteral("project"), QStringLiteral("p1"),
                                    Json{{"id", "p1"}, {"name", "Thesis background"}, {"role", "owner"}},
                                    options));
    test::await(app->loadCachedLibrary());
    ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
    navigator = std::make_unique<MobileNavigator>();
    captures = std::make_unique<CaptureController>(*app, share);
    mobile = std::make_unique<MobileServices>(quorvelApi, *captures, *app, *navigator, toasts, platform);
    QObject::connect(&toasts, &ChangeNotifier::changed, [this] {
      for (const ToastMessage& toast : toasts.toasts()) {
        if (seenToasts.contains(toast.id)) continue;
        seenToasts.insert(toast.id);
        shown << (toast.title ? *toast.title + QStringLiteral(": ") : QString()) + toast.message +
                     (toast.danger ? QStringLiteral(" (error)") : QString());
      }
    });
  }
  void TearDown() override {
    window.reset();
    if (session) session->dispose();
    session.reset();
    mobile.reset();
    captures->dispose();
    captures.reset();
    navigator.reset();
    toasts.dispose();
    service.release();
    app.reset();
    kit.TearDown();
  }

  void serve(const Json& view) {
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, view.dump()));
  }

  // The list alone, over a session of its own.
  DiscoverList& showList(const Json& view = discoverScreensView(), QSize size = {390, 844},
                         const Project& project = discoverScreensOwner()) {
    serve(view);
    session = std::make_unique<ProjectSession>(quorvelApi, *app, project, QStringLiteral("p1"));
    controller = &discoverControllerFor(ProjectControllers(*session), std::nullopt);
    window = std::make_unique<QWidget>();
    window->resize(size);
    auto* list = new DiscoverList(*controller,
                                  discoverMobileActions(*controller, *mobile, window.get(), session.get()),
                                  *mobile, QStringLiteral("Thesis background"), window.get());
    list->resize(size);
    window->show();
    EXPECT_TRUE(test::waitUntil([&] { return controller->view().has_value(); }));
    settle();
    return *list;
  }

  // The shell on a phone at its Discover tab, once the tab's list has loaded
  // the view served; nullptr when it did not.
  PhoneDiscoverScreen* openPhoneDiscover(ShellTabPages*& pages) {
    serve(discoverScreensView());
    ShellScreen* shell = showShell(QSize(390, 844));
    navigator->selectTab(MobileTab::discover);
    settle();
    pages = shell->tabPages(MobileTab::discover);
    auto* phone = qobject_cast<PhoneDiscoverScreen*>(pages->pageWidget(pages->keys().constLast()));
    if (phone == nullptr || !test::waitUntil([&] { return phone->list().plan().loaded; })) return nullptr;
    settle();
    return phone;
  }

  ShellScreen* showShell(QSize size) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    mobile->provideTo(window.get());
    auto* shell = new ShellScreen(*mobile, fingerprint, window.get());
    shell->resize(size);
    window->show();
    QApplication::setActiveWindow(window.get());
    settle();
    return shell;
  }

  void settle() {
    QCoreApplication::processEvents();
    kit.settle();
    QCoreApplication::processEvents();
  }

  void offline() {
    goOffline();
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->isOnline());
  }

  // The writes sent to Discover so far.
  std::size_t discoverWrites() const {
    std::size_t writes = 0;
    for (const test::RecordedRequest& request : service.requests())
      if (request.method != "GET" && request.path.find("/discover") != std::string::npos) ++writes;
    return writes;
  }

  std::vector<test::RecordedRequest> viewLoads() const {
    return service.requestsTo(api("/projects/p1/discover"));
  }

  // Taps a part of the card of a work in the list.
  static void tapCard(DiscoverList& list, const QString& workId,
                      DiscoverCardPart part = DiscoverCardPart::card) {
    DiscoverCardList& cards = *list.cards();
    const int row = cards.cardModel().rowOf(workId);
    ASSERT_GE(row, 0) << workId.toStdString();
    const QRect card = cards.cardRect(row);
    const DiscoverCardGeometry& geometry = cards.delegate().geometry(row, card.width(), &cards);
    QPointF at(card.width() / 2.0, geometry.byline.center().y());
    if (part == DiscoverCardPart::add) at = geometry.add->center();
    cards.tapAt(card.topLeft() + at.toPoint());
  }

  // The confirmation of a scan, answered.
  static bool answerScanQuestion(bool scan) {
    if (ModalRoute::openRoutes().isEmpty()) return false;
    ModalRoute* route = ModalRoute::openRoutes().last();
    for (auto* button : route->findChildren<StandardButton*>()) {
      if (button->label().startsWith(scan ? QStringLiteral("Scan") : QStringLiteral("Cancel"))) {
        test::click(button);
        return true;
      }
    }
    return false;
  }

  DiscoverScreensKit kit;
  QuorvelApi quorvelApi{client};
  ToastController toasts{clock};
  test::FakeMobilePlatform platform;
  SimulatedBiometricAuthenticator fingerprint{true};
  std::unique_ptr<MobileNavigator> navigator;
  std::unique_ptr<CaptureController> captures;
  std::unique_ptr<MobileServices> mobile;
  std::unique_ptr<ProjectSession> session;
  DiscoverController* controller = nullptr;
  std::unique_ptr<QWidget> window;
  QSet<qint64> seenToasts;
  QStringList shown;
};

TEST_F(DiscoverScreensTest, TheCostLineCountsCreditsOnePerScanAndMoreInThePlural) {
  struct Case {
    std::optional<int> cost;
    const char* line;
  };
  const Case cases[] = {
      {1, "1 credit per scan · project owner pays. Weekly searches use your credits."},
      {2, "2 credits per scan · project owner pays. Weekly searches use your credits."},
      {std::nullopt, "1 credit per scan · project owner pays. Weekly searches use your credits."},
  };
  for (const Case& c : cases) {
    Json view = discoverScreensView();
    if (c.cost) {
      view["scan_cost"] = *c.cost;
    } else {
      view.erase("scan_cost");
    }
    DiscoverList& list = showList(view);
    EXPECT_TRUE(discoverScreensTexts(&list).contains(QString::fromUtf8(c.line))) << c.line;
    window.reset();
    session->dispose();
    session.reset();
  }
}

TEST_F(DiscoverScreensTest, BeforeTheFirstViewTheHeadingIsOffAndAFailedLoadOffersTryAgain) {
  FixtureReply stalled = FixtureReply::json(500, R"({"error":{"message":"Discover is resting."}})");
  stalled.stallBeforeHeaders = true;
  service.on("GET", api("/projects/p1/discover"), stalled);
  session = std::make_unique<ProjectSession>(quorvelApi, *app, discoverScreensOwner(), QStringLiteral("p1"));
  controller = &discoverControllerFor(ProjectControllers(*session), std::nullopt);
  window = std::make_unique<QWidget>();
  auto* list =
      new DiscoverList(*controller, discoverMobileActions(*controller, *mobile, window.get(), session.get()),
                       *mobile, QStringLiteral("Thesis background"), window.get());
  list->resize(390, 844);
  window->show();
  settle();
  // Waiting: the heading with both buttons off, nothing else.
  EXPECT_FALSE(list->plan().loaded);
  EXPECT_FALSE(discoverScreensNamed<TIconButton>(list, "Alert me to new matches")->tapEnabled());
  EXPECT_FALSE(discoverScreensNamed<TIconButton>(list, "Run the search again")->tapEnabled());
  EXPECT_EQ(discoverScreensTexts(list), (QStringList{"Discover", "Thesis background"}));

  service.release();
  ASSERT_TRUE(test::waitUntil([&] { return !controller->loading(); }));
  settle();
  EXPECT_TRUE(discoverScreensTexts(list).contains("Discover could not load"));
  EXPECT_TRUE(discoverScreensTexts(list).contains("Discover is resting."));
  serve(discoverScreensView());
  TButton* retry = discoverScreensNamed<TButton>(list, "Try again");
  ASSERT_NE(retry, nullptr);
  test::click(retry);
  ASSERT_TRUE(test::waitUntil([&] { return controller->view().has_value(); }));
  settle();
  EXPECT_TRUE(list->plan().loaded);
  EXPECT_TRUE(discoverScreensNamed<TIconButton>(list, "Run the search again")->tapEnabled());
  EXPECT_EQ(list->cards()->cardModel().rowCount(), 5);
}

// The list offers only what the project lets the user do, by the same rule as
// the desktop: a reader of a shared project, a role without library rights
// and an archived project see no add, triage, scan, alert or search, and
// before the first scan are told who runs it.
TEST_F(DiscoverScreensTest, TheListOffersOnlyWhatTheProjectsRightsAllow) {
  struct Case {
    const char* name;
    Json project;
    bool add;    // Add on the cards, the first search
    bool edit;   // triage on the cards, the alert
    bool spend;  // the add-all bar
  };
  const Case cases[] = {
      {"owner", {{"role", "owner"}}, true, true, true},
      {"viewer", {{"role", "viewer"}}, false, false, false},
      {"no library rights",
       {{"role", "editor"}, {"permissions", Json::array({"project.view", "comments.add"})}},
       false,
       false,
       false},
      {"archived", {{"role", "owner"}, {"is_archived", true}}, false, false, false},
      {"no credits",
       {{"role", "editor"}, {"permissions", Json::array({"library.add", "library.edit"})}},
       true,
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json record = c.project;
    record["id"] = "p1";
    record["name"] = "Thesis background";
    Json view = discoverScreensView();
    view.erase("scan");
    window.reset();
    if (session) session->dispose();
    DiscoverList& list = showList(view, {390, 844}, Project::fromJson(record));
    EXPECT_EQ(discoverScreensNamed<TIconButton>(&list, "Run the search again") != nullptr, c.add);
    EXPECT_EQ(discoverScreensNamed<TIconButton>(&list, "Alert me to new matches") != nullptr, c.edit);
    ASSERT_TRUE(list.plan().empty);
    EXPECT_EQ(list.plan().empty->title, "Nothing scanned yet");
    const QStringList texts = discoverScreensTexts(&list);
    EXPECT_EQ(texts.contains("Someone who can add papers runs the first search for this."), !c.add);
    EXPECT_EQ(texts.contains("Run the search to find papers for this project."), c.add);
    EXPECT_EQ(discoverScreensNamed<TButton>(&list, "Run the search") != nullptr, c.add);

    // Scanned, on the shortlist: the cards' buttons and the add-all bar.
    view = discoverScreensView();
    window.reset();
    session->dispose();
    DiscoverList& scanned = showList(view, {390, 844}, Project::fromJson(record));
    controller->setTab(DiscoverTab::shortlisted);
    settle();
    EXPECT_EQ(scanned.plan().bulk.has_value(), c.add && c.spend);
    EXPECT_EQ(discoverScreensNamed<TButton>(&scanned, "Add all 3") != nullptr, c.add && c.spend);
    DiscoverCardList& cards = *scanned.cards();
    ASSERT_GT(cards.cardModel().rowCount(), 0);
    const DiscoverCardGeometry& g = cards.delegate().geometry(0, cards.cardRect(0).width(), &cards);
    EXPECT_EQ(g.add.has_value(), c.add);
    EXPECT_EQ(g.shortlist.has_value(), c.edit);
    EXPECT_EQ(g.dismiss.has_value(), c.edit);
    EXPECT_EQ(cards.cardModel().addEnabled(), c.spend);
  }
}

TEST_F(DiscoverScreensTest, TheTabsCountTheirBucketsAndTheShortlistHasItsAddAllBar) {
  DiscoverList& list = showList();
  QStringList tabs;
  for (TPressable* segment : list.findChildren<TPressable*>())
    if (segment->selected().has_value())
      tabs << segment->semanticLabel() + (*segment->selected() ? " *" : "");
  EXPECT_EQ(tabs, (QStringList{"New, 5 *", "In library, 1", "Shortlist, 3", "Dismissed, 1"}));
  EXPECT_EQ(list.cards()->cardModel().candidate(0).workId(), "a");
  EXPECT_TRUE(discoverScreensTexts(&list).contains("SCANNED 1,200 · KEPT 8"));
  EXPECT_FALSE(discoverScreensTexts(&list).contains("3 SHORTLISTED · 120 CR TO PROCESS"));

  // The raised pill slides from New to Shortlist over 120 ms, across In library.
  const auto raisedUnder = [&](const char* name) {
    TPressable* segment = discoverScreensNamed<TPressable>(&list, name);
    return test::near(test::pixelAt(segment->parentWidget(), segment->geometry().topLeft() + QPoint(6, 24)),
                      kit.tokens().surface, 3);
  };
  EXPECT_TRUE(raisedUnder("New, 5"));
  test::click(discoverScreensNamed<TPressable>(&list, "Shortlist, 3"));
  QCoreApplication::processEvents();
  kit.advance(Millis(60));
  EXPECT_TRUE(raisedUnder("In library, 1"));
  EXPECT_FALSE(raisedUnder("New, 5"));
  settle();
  EXPECT_TRUE(raisedUnder("Shortlist, 3"));
  EXPECT_FALSE(raisedUnder("In library, 1"));
  EXPECT_EQ(controller->tab(), DiscoverTab::shortlisted);
  EXPECT_EQ(list.cards()->cardModel().rowCount(), 3);
  EXPECT_TRUE(discoverScreensTexts(&list).contains("3 SHORTLISTED · 120 CR TO PROCESS"));
  ASSERT_NE(discoverScreensNamed<TButton>(&list, "Add all 3"), nullptr);

  // Adding them all lands on the added tab with its toast.
  service.on(
      "POST", api("/projects/p1/discover/add-all"),
      FixtureReply::json(
          200,
          R"({"added":[{"work_id":"c","triage":{"state":"added"}},{"work_id":"f","triage":{"state":"added"}},
                                         {"work_id":"g","triage":{"state":"added"}}],"failed":[]})"));
  test::click(discoverScreensNamed<TButton>(&list, "Add all 3"));
  ASSERT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }));
  settle();
  EXPECT_EQ(shown, QStringList{"3 papers added: Processing the full text · 120 credits."});
  EXPECT_EQ(controller->tab(), DiscoverTab::added);
}

TEST_F(DiscoverScreensTest, TheFiltersButtonCountsChangedFiltersAndLooseningRestoresThemAll) {
  Json view = discoverScreensView();
  // Nothing above 60: the closest matches show under their note.
  for (Json& candidate : view["candidates"]) candidate["score"] = 40;
  DiscoverList& list = showList(view);
  EXPECT_NE(discoverScreensNamed<TPressable>(&list, "Filters"), nullptr);
  EXPECT_TRUE(
      discoverScreensTexts(&list).contains("Nothing cleared a 60 match yet · showing the closest matches"));
  EXPECT_TRUE(list.cards()->isVisibleTo(&list));

  DiscoverFilters filters = controller->filters();
  filters.threshold = 75;
  filters.hideLibrary = false;
  controller->setFilters(filters);
  settle();
  EXPECT_NE(discoverScreensNamed<TPressable>(&list, "Filters, 1 on"), nullptr);
  EXPECT_TRUE(discoverScreensTexts(&list).contains("No candidate clears these filters"));
  EXPECT_FALSE(list.cards()->isVisibleTo(&list));
  EXPECT_FALSE(
      discoverScreensTexts(&list).contains("Nothing cleared a 60 match yet · showing the closest matches"));

  // Loosening turns hiding library papers back on too.
  test::click(discoverScreensNamed<TButton>(&list, "Loosen the filters"));
  settle();
  EXPECT_EQ(controller->filters(), DiscoverFilters{});
  EXPECT_NE(discoverScreensNamed<TPressable>(&list, "Filters"), nullptr);
  EXPECT_TRUE(list.cards()->isVisibleTo(&list));
}

TEST_F(DiscoverScreensTest, WhileAScanRunsOnlyItsCardShowsAndTheTabsStayUsable) {
  Json view = discoverScreensView();
  view["scan"] = Json{{"status", "running"}, {"progress", 40}, {"sources", Json::array({"openalex"})}};
  view["seed"] = {{"kind", "draft"}};
  view["claims"] = Json::array({Json{{"text", "Stacks train."}, {"section", "2"}}});
  DiscoverList& list = showList(view);
  ASSERT_TRUE(list.plan().busy);
  QStringList texts = discoverScreensTexts(&list);
  EXPECT_TRUE(texts.contains("Re-scanning 1 source"));
  EXPECT_TRUE(texts.contains("QUEUED · 40%"));
  // The bar fills to the scan's progress: its first fifth is drawn in the
  // fill, its last third in the track.
  auto* bar = list.findChild<QWidget*>(QStringLiteral("scanBar"));
  ASSERT_NE(bar, nullptr);
  ASSERT_GT(bar->width(), 100);
  const QImage barImage = bar->grab().toImage();
  const int middle = barImage.height() / 2;
  EXPECT_NE(barImage.pixelColor(barImage.width() / 5, middle),
            barImage.pixelColor(barImage.width() * 2 / 3, middle));
  EXPECT_FALSE(texts.contains("Stacks train."));
  EXPECT_FALSE(list.cards()->isVisibleTo(&list));
  EXPECT_FALSE(discoverScreensNamed<TIconButton>(&list, "Run the search again")->tapEnabled());

  test::click(discoverScreensNamed<TPressable>(&list, "Shortlist, 3"));
  settle();
  EXPECT_EQ(controller->tab(), DiscoverTab::shortlisted);
  EXPECT_FALSE(list.cards()->isVisibleTo(&list));
  EXPECT_EQ(discoverScreensNamed<TButton>(&list, "Add all 3"), nullptr);
  for (const QString& text : discoverScreensTexts(&list)) EXPECT_FALSE(text.startsWith("SCANNED")) << text;
}

TEST_F(DiscoverScreensTest, TheKeyboardReachesEveryControlOfTheHeaderAndSpaceSelectsATab) {
  DiscoverList& list = showList();
  QApplication::setActiveWindow(window.get());
  list.findChildren<TIconButton*>().constFirst()->setFocus(Qt::TabFocusReason);
  QStringList reached;
  for (int i = 0; i < 12; ++i) {
    QWidget* focused = QApplication::focusWidget();
    if (auto* pressable = qobject_cast<TPressable*>(focused)) {
      const QString name =
          pressable->semanticLabel().isEmpty() ? pressable->toolTip() : pressable->semanticLabel();
      if (reached.contains(name)) break;
      reached << name;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(reached, (QStringList{"Alert me to new matches", "Run the search again",
                                  "Look for papers like, The project brief, From the brief", "Filters",
                                  "New, 5", "In library, 1", "Shortlist, 3", "Dismissed, 1"}));

  TPressable* shortlist = discoverScreensNamed<TPressable>(&list, "Shortlist, 3");
  shortlist->setFocus(Qt::TabFocusReason);
  QTest::keyClick(shortlist, Qt::Key_Space);
  settle();
  EXPECT_EQ(controller->tab(), DiscoverTab::shortlisted);
  EXPECT_EQ(shortlist->selected(), std::optional<bool>(true));
}

TEST_F(DiscoverScreensTest, OfflineTheListsWritesShowOnlyTheOfflineMessageAndAScanAsksFirst) {
  DiscoverList& list = showList();
  offline();
  const QString refused = DiscoverActions::kOffline;

  test::click(discoverScreensNamed<TIconButton>(&list, "Alert me to new matches"));
  ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 1; }));
  tapCard(list, "a", DiscoverCardPart::add);
  ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 2; }));
  test::click(discoverScreensNamed<TPressable>(&list, "Shortlist, 3"));
  settle();
  test::click(discoverScreensNamed<TButton>(&list, "Add all 3"));
  ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 3; }));
  EXPECT_EQ(shown, (QStringList{refused, refused, refused}));

  // A scan asks before the gate refuses it; a declined one says nothing.
  test::click(discoverScreensNamed<TIconButton>(&list, "Run the search again"));
  settle();
  ASSERT_TRUE(answerScanQuestion(false));
  settle();
  EXPECT_EQ(shown.size(), 3);
  test::click(discoverScreensNamed<TIconButton>(&list, "Run the search again"));
  settle();
  ASSERT_TRUE(answerScanQuestion(true));
  ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 4; }));
  EXPECT_EQ(shown.last(), refused);
  EXPECT_EQ(discoverWrites(), 0U);
}

TEST_F(DiscoverScreensTest, TheQuestionBoxFollowsTheTypingAndTheSameQuestionAgainAsksToScan) {
  service.onRequest("GET", api("/projects/p1/discover"), [](const test::RecordedRequest& request) {
    Json view = discoverScreensView();
    const auto q = request.params.find("q");
    if (q != request.params.end()) {
      view["seed"] = {{"kind", "words"}, {"q", q->second}};
      view["seed_key"] = "words:" + q->second;
    }
    return FixtureReply::json(200, view.dump());
  });
  session = std::make_unique<ProjectSession>(quorvelApi, *app, discoverScreensOwner(), QStringLiteral("p1"));
  controller = &discoverControllerFor(ProjectControllers(*session), QStringLiteral("deep stacks"));
  window = std::make_unique<QWidget>();
  window->resize(390, 844);
  auto* list =
      new DiscoverList(*controller, discoverMobileActions(*controller, *mobile, window.get(), session.get()),
                       *mobile, QStringLiteral("Thesis background"), window.get());
  list->resize(390, 844);
  window->show();
  ASSERT_TRUE(test::waitUntil([&] { return controller->view().has_value(); }));
  settle();
  QPlainTextEdit* box = list->wordsBox();
  ASSERT_TRUE(box->isVisibleTo(list));
  EXPECT_EQ(box->toPlainText(), "deep stacks");

  TButton* search = discoverScreensNamed<TButton>(list, "Search the literature");
  box->clear();
  settle();
  EXPECT_FALSE(search->buttonEnabled());
  EXPECT_TRUE(discoverScreensTexts(list).contains("Describe what you look for"));
  box->setFocus();
  QTest::keyClicks(box, "  residual nets ");
  EXPECT_TRUE(search->buttonEnabled());
  EXPECT_TRUE(discoverScreensTexts(list).contains(QString::fromUtf8("“residual nets”")));

  // A new question reloads without asking.
  const std::size_t before = viewLoads().size();
  test::click(search);
  ASSERT_TRUE(test::waitUntil([&] { return viewLoads().size() == before + 1 && !controller->loading(); }));
  settle();
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());
  EXPECT_EQ(controller->seed().q, QStringLiteral("residual nets"));

  // The same question again is a scan, asked first.
  test::click(search);
  settle();
  EXPECT_TRUE(answerScanQuestion(false));
  settle();
  EXPECT_EQ(viewLoads().size(), before + 1);
  EXPECT_EQ(discoverWrites(), 0U);
}

TEST_F(DiscoverScreensTest, ARoutesQuestionIsSearchedOnceAndNotWhenTheControllerAlreadyAsksIt) {
  service.onRequest("GET", api("/projects/p1/discover"), [](const test::RecordedRequest& request) {
    Json view = discoverScreensView();
    const auto q = request.params.find("q");
    if (q != request.params.end()) {
      view["seed"] = {{"kind", "words"}, {"q", q->second}};
      view["seed_key"] = "words:" + q->second;
    }
    return FixtureReply::json(200, view.dump());
  });
  DiscoverList& list = showList(discoverScreensView());
  const auto asked = [&](const std::string& q) {
    std::size_t n = 0;
    for (const test::RecordedRequest& request : viewLoads())
      if (request.paramValues("q") == std::vector<std::string>{q}) ++n;
    return n;
  };
  list.setQuery(QStringLiteral(" pseudocode "));
  ASSERT_TRUE(test::waitUntil([&] { return asked("pseudocode") == 1 && !controller->loading(); }));
  settle();
  EXPECT_EQ(list.wordsBox()->toPlainText(), "pseudocode");
  list.setQuery(QStringLiteral("pseudocode"));
  settle();
  EXPECT_EQ(asked("pseudocode"), 1U);

  // A second list over the same controller, handed the question it asks already.
  auto* again =
      new DiscoverList(*controller, discoverMobileActions(*controller, *mobile, window.get(), session.get()),
                       *mobile, QString(), window.get());
  again->setQuery(QStringLiteral("pseudocode"));
  settle();
  EXPECT_EQ(asked("pseudocode"), 1U);
  EXPECT_EQ(again->wordsBox()->toPlainText(), "pseudocode");
}

TEST_F(DiscoverScreensTest, EveryScanResultIsOneToastWhileTheListIsShown) {
  showList();
  emit controller->scanFinished(DiscoverScanResult{3, std::nullopt, false});
  emit controller->scanFinished(DiscoverScanResult{0, std::nullopt, true});
  settle();
  EXPECT_EQ(shown, (QStringList{
                       "Discover: 3 new candidates",
                       "Discover: The scan could not reach its sources. Run it again in a moment. (error)"}));
  window.reset();
  emit controller->scanFinished(DiscoverScanResult{1, std::nullopt, false});
  settle();
  EXPECT_EQ(shown.size(), 2);
}

// ---- The screens inside the shell

TEST_F(DiscoverScreensTest, OnAPhoneACardOpensItsPageAndADismissalThereLeavesTheListBehind) {
  ShellTabPages* pages = nullptr;
  PhoneDiscoverScreen* phone = openPhoneDiscover(pages);
  ASSERT_NE(phone, nullptr);
  EXPECT_TRUE(discoverScreensTexts(phone).contains("Thesis background"));

  tapCard(phone->list(), "a");
  settle();
  EXPECT_EQ(navigator->stack(MobileTab::discover).constLast(), MobileRoute(DiscoverWorkRoute{"a"}));
  auto* work = qobject_cast<DiscoverWorkScreen*>(pages->pageWidget(pages->keys().constLast()));
  ASSERT_NE(work, nullptr);
  ASSERT_NE(work->detail(), nullptr);
  EXPECT_EQ(work->detail()->candidate().workId(), "a");

  service.on("PUT", api("/projects/p1/discover/works/a/triage"),
             FixtureReply::json(200, R"({"state":"dismissed"})"));
  test::click(discoverScreensNamed<TIconButton>(work, "Not relevant"));
  ASSERT_TRUE(test::waitUntil([&] { return navigator->stack(MobileTab::discover).size() == 1; }));
  settle();
  EXPECT_EQ(pages->keys().size(), 1);
  EXPECT_EQ(shown, (QStringList{"Dismissed: Hidden from this project and future scans."}));
  EXPECT_EQ(phone->list().plan().count(DiscoverTab::dismissed), 2);
  EXPECT_EQ(phone->list().cards()->cardModel().rowOf("a"), -1);
}

// A drag that starts on a card scrolls the list under the hand; the card it
// started on, which moves with the hand, opens nothing, whether the drag
// starts on the card's face or on its Add button.
TEST_F(DiscoverScreensTest, ADragThroughTheListScrollsItAndOpensNoCard) {
  ShellTabPages* pages = nullptr;
  PhoneDiscoverScreen* phone = openPhoneDiscover(pages);
  ASSERT_NE(phone, nullptr);
  DiscoverCardList& cards = *phone->list().cards();
  for (const test::Hand hand : {test::Hand::mouse, test::Hand::finger}) {
    for (const DiscoverCardPart part : {DiscoverCardPart::card, DiscoverCardPart::add}) {
      cards.verticalScrollBar()->setValue(0);
      settle();
      const int row = cards.cardModel().rowOf("a");
      ASSERT_GE(row, 0);
      // Low on the card, so the hand ends on the same card however far the
      // list trails it.
      const QRect card = cards.cardRect(row);
      const DiscoverCardGeometry& geometry = cards.delegate().geometry(row, card.width(), &cards);
      const QPoint from =
          card.topLeft() + (part == DiscoverCardPart::add ? geometry.add->center()
                                                          : QPointF(card.width() * 0.75, card.height() * 0.6))
                               .toPoint();
      test::dragInWindow(cards.viewport(), from, from - QPoint(0, 160), hand);
      settle();
      EXPECT_GT(cards.verticalScrollBar()->value(), 60) << "the list scrolled under the hand";
      EXPECT_EQ(navigator->stack(MobileTab::discover).size(), 1) << "the card under the drag opened";
      EXPECT_EQ(discoverWrites(), 0u) << "the Add under the drag ran";
    }
  }
}

TEST_F(DiscoverScreensTest, AnotherProjectGivesDiscoverThatProjectsList) {
  RecordOptions options;
  options.projectId = QStringLiteral("p2");
  test::await(store->upsertRecord(QStringLiteral("project"), QStringLiteral("p2"),
                                  Json{{"id", "p2"}, {"name", "Reading list"}, {"role", "owner"}}, options));
  test::await(app->loadCachedLibrary());
  ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
  serve(discoverScreensView());
  Json other = discoverScreensView();
  other["candidates"] = Json::array({Json{{"work_id", "z"}, {"title", "Zeta"}, {"score", 88}}});
  service.on("GET", api("/projects/p2/discover"), FixtureReply::json(200, other.dump()));
  service.on("GET", api("/projects/p2/events"),
             FixtureReply::events({"event: connected\ndata: {}\n\n"}, FixtureReply::End::hold));
  ShellScreen* shell = showShell(QSize(390, 844));
  navigator->selectProject(QStringLiteral("p1"));
  navigator->selectTab(MobileTab::discover);
  settle();
  ShellTabPages* pages = shell->tabPages(MobileTab::discover);
  const auto shownList = [&] {
    auto* phone = qobject_cast<PhoneDiscoverScreen*>(pages->pageWidget(pages->keys().constLast()));
    return phone ? &phone->list() : nullptr;
  };
  ASSERT_NE(shownList(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return shownList()->plan().loaded; }));

  navigator->selectProject(QStringLiteral("p2"));
  settle();
  ASSERT_TRUE(test::waitUntil([&] {
    settle();
    DiscoverList* list = shownList();
    return list && list->plan().loaded && list->cards()->cardModel().rowOf("z") >= 0;
  })) << "the list still shows the first project";
  EXPECT_TRUE(discoverScreensTexts(shownList()).contains("Reading list"));
}

TEST_F(DiscoverScreensTest, APhonePageOfAWorkNoLongerListedWaitsForTheFirstLoadThenSaysSo) {
  // A view without the work, and a failed load: both end in the same state.
  // (A released service stalls nothing more: the failure's wait is not seen.)
  struct Case {
    FixtureReply answer;
    bool watchTheWait;
  };
  const Case cases[] = {{FixtureReply::json(200, discoverScreensView().dump()), true},
                        {FixtureReply::json(500, R"({"error":{"message":"Discover is resting."}})"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.status);
    FixtureReply stalled = c.answer;
    stalled.stallBeforeHeaders = c.watchTheWait;
    service.on("GET", api("/projects/p1/discover"), stalled);
    navigator = std::make_unique<MobileNavigator>();
    mobile = std::make_unique<MobileServices>(quorvelApi, *captures, *app, *navigator, toasts, platform);
    ShellScreen* shell = showShell(QSize(390, 844));
    navigator->selectTab(MobileTab::discover);
    navigator->push(DiscoverWorkRoute{"gone"});
    settle();
    ShellTabPages* pages = shell->tabPages(MobileTab::discover);
    auto* work = qobject_cast<DiscoverWorkScreen*>(pages->pageWidget(pages->keys().constLast()));
    ASSERT_NE(work, nullptr);
    if (c.watchTheWait) {
      EXPECT_TRUE(work->waiting());
      EXPECT_FALSE(discoverScreensTexts(work).contains(DiscoverWorkScreen::kGoneTitle));
      service.release();
    }
    ASSERT_TRUE(test::waitUntil([&] { return !work->waiting(); }));
    settle();
    EXPECT_EQ(work->detail(), nullptr);
    EXPECT_TRUE(discoverScreensTexts(work).contains(DiscoverWorkScreen::kGoneTitle));
    EXPECT_TRUE(discoverScreensTexts(work).contains(DiscoverWorkScreen::kGoneMessage));

    auto* back = work->findChild<TBackLink*>();
    ASSERT_NE(back, nullptr);
    test::click(back);
    settle();
    EXPECT_EQ(navigator->stack(MobileTab::discover).size(), 1);
    window.reset();
  }
}

TEST_F(DiscoverScreensTest, ATabletShowsTheLinkedWorkOnceListedAndASecondCardReplacesTheFirst) {
  FixtureReply stalled = FixtureReply::json(200, discoverScreensView().dump());
  stalled.stallBeforeHeaders = true;
  service.on("GET", api("/projects/p1/discover"), stalled);
  navigator->adaptTo(FormFactor::tablet);
  ShellScreen* shell = showShell(QSize(1366, 1024));
  // A link to a dismissed work alone: hidden from the tab, still shown.
  navigator->showDetail(DiscoverWorkRoute{"d"});
  settle();
  ShellTabPages* pages = shell->tabPages(MobileTab::discover);
  ASSERT_EQ(pages->keys(), QStringList{"discover"});
  auto* screen = qobject_cast<DiscoverScreen*>(pages->pageWidget("discover"));
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->list().width(), kDiscoverListColumn);
  EXPECT_EQ(screen->detail(), nullptr);
  EXPECT_TRUE(discoverScreensTexts(screen).contains(DiscoverScreen::kPickTitle));

  service.release();
  ASSERT_TRUE(test::waitUntil([&] { return screen->detail() != nullptr; }));
  settle();
  EXPECT_EQ(screen->detail()->candidate().workId(), "d");
  EXPECT_EQ(screen->list().cards()->cardModel().rowOf("d"), -1);

  const auto workRoutes = [&] {
    QStringList ids;
    for (const MobileRoute& route : navigator->stack(MobileTab::discover))
      if (const auto* work = route.as<DiscoverWorkRoute>()) ids << work->workId;
    return ids;
  };
  for (const char* id : {"a", "b"}) {
    tapCard(screen->list(), id);
    settle();
    EXPECT_EQ(workRoutes(), QStringList{id});
    // The same page follows: the list is not made again.
    EXPECT_EQ(pages->pageWidget("discover"), screen);
    ASSERT_NE(screen->detail(), nullptr);
    EXPECT_EQ(screen->detail()->candidate().workId(), id);
    EXPECT_EQ(screen->list().cards()->cardModel().selected(), id);
  }
}

TEST_F(DiscoverScreensTest, TheScreensDrawTheirStatesInBothThemesAtEachSize) {
  struct Form {
    const char* name;
    QSize size;
    bool tablet;
  };
  const Form forms[] = {{"phone", {390, 844}, false},
                        {"tablet-portrait", {1024, 1366}, true},
                        {"tablet-landscape", {1366, 1024}, true}};
  Json running = discoverScreensView();
  running["scan"] = Json{{"status", "running"},
                         {"progress", 50},
                         {"stage", "Reading abstracts"},
                         {"sources", Json::array({"openalex"})}};
  Json closest = discoverScreensView();
  for (Json& candidate : closest["candidates"]) candidate["score"] = 40;
  struct State {
    const char* name;
    Json view;
    DiscoverTab tab;
  };
  const State states[] = {{"scanning", running, DiscoverTab::results},
                          {"results", discoverScreensView(), DiscoverTab::results},
                          {"dismissed", discoverScreensView(), DiscoverTab::dismissed},
                          {"closest", closest, DiscoverTab::results}};
  for (const Form& form : forms) {
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
      for (const State& state : states) {
        const QString name = QStringLiteral("discover_%1_%2_%3")
                                 .arg(QString::fromLatin1(form.name),
                                      QString::fromLatin1(brightness == Brightness::dark ? "dark" : "light"),
                                      QString::fromLatin1(state.name));
        SCOPED_TRACE(name.toStdString());
        kit.useTheme(brightness);
        const QuorvelTokens& t = QuorvelTokens::builtIn(brightness);
        serve(state.view);
        // The last case's shell goes before the services it uses, and the
        // service lets go of the streams it held for it (its account events
        // and announcements), so the cases do not use up its connections.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.release();
        navigator = std::make_unique<MobileNavigator>();
        mobile = std::make_unique<MobileServices>(quorvelApi, *captures, *app, *navigator, toasts, platform);
        if (form.tablet) navigator->adaptTo(FormFactor::tablet);
        ShellScreen* shell = showShell(form.size);
        if (form.tablet) {
          navigator->showDetail(DiscoverWorkRoute{"a"});
        } else {
          navigator->selectTab(MobileTab::discover);
        }
        settle();
        ShellTabPages* pages = shell->tabPages(MobileTab::discover);
        QWidget* page = pages->pageWidget(pages->keys().constLast());
        DiscoverList* list = page->findChild<DiscoverList*>();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return list->plan().loaded; }));
        ProjectSession* open = shell->session();
        ASSERT_NE(open, nullptr);
        ProjectControllers(*open).discover().setTab(state.tab);
        settle();
        test::saveScreen(window.get(), name);
        const QImage image = test::render(window.get());
        const double ratio = image.devicePixelRatio();
        const auto at = [&](QWidget* widget, QPoint p) {
          const QPoint q = widget->mapTo(window.get(), p);
          return image.pixelColor(int(q.x() * ratio), int(q.y() * ratio));
        };
        // The current tab is raised on the track's fill.
        TPressable* current = discoverScreensNamed<TPressable>(list, state.tab == DiscoverTab::results
                                                                         ? QStringLiteral("New, 5")
                                                                         : QStringLiteral("Dismissed, 1"));
        ASSERT_NE(current, nullptr);
        EXPECT_TRUE(test::near(at(current, QPoint(6, current->height() / 2)), t.surface, 3));
        EXPECT_EQ(list->cards()->isVisibleTo(list), std::string(state.name) != "scanning");
        if (form.tablet) {
          auto* screen = qobject_cast<DiscoverScreen*>(page);
          ASSERT_NE(screen, nullptr);
          EXPECT_EQ(list->width(), kDiscoverListColumn);
          // The divider, then the detail on the surface.
          EXPECT_TRUE(
              test::near(at(screen, QPoint(kDiscoverListColumn, form.size.height() / 2)), t.border, 3));
          ASSERT_NE(screen->detail(), nullptr);
          EXPECT_TRUE(
              test::near(at(screen->detail(), QPoint(screen->detail()->width() - 4, 200)), t.surface, 3));
        }
        window.reset();
        mobile.reset();
        navigator.reset();
      }
    }
  }
  navigator = std::make_unique<MobileNavigator>();
  mobile = std::make_unique<MobileServices>(quorvelApi, *captures, *app, *navigator, toasts, platform);
}

}  // namespace
}  // namespace quorvel::mobile
