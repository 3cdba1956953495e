// The projects home over a real application controller, desktop services and
// an encrypted store, against the scripted service on loopback with seeded
// projects and invitations.

#include "desktop/pages/projects/projects_page.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "design/kit_test_support.h"
#include "desktop/chrome/credit_meter.h"
#include "desktop/chrome/notification_bell.h"
#include "desktop/chrome/user_menu.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/native/scriptable_desktop_platform.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/projects/low_balance_banner.h"
#include "desktop/pages/projects/project_card.h"
#include "desktop/pages/projects/projects_empty.h"
#include "desktop/pages/projects/projects_home_parts.h"
#include "desktop/pages/projects/projects_section.h"
#include "desktop/shell/account_chrome.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/projects/low_balance_controller.h"
#include "features/projects/projects_controller.h"
#include "features/projects/received_invitations_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/guide/welcome_guide_test_answers.h"
#include "state/platform_gates_controller.h"
#include "state/toasts.h"
#include "widgets/modal_route.h"
#include "widgets/native_plan_details.h"
#include "widgets/text_label.h"
#include "widgets/welcome_guide.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Alpha (owner, shared with two others), Beta (an editor's) and Gamma, with
// one archived project counted but not on this tab.
const char* const kPage = R"({
  "projects": [
    {"id": "alpha", "name": "Alpha", "role": "owner", "paper_count": 12, "member_count": 3,
     "description": "Graph neural networks for molecules.", "updated_at": "2026-01-04T09:00:00Z",
     "members": [{"user_id": "u1", "name": "Ada Lovelace"}, {"user_id": "u2", "name": "Bea Lin"},
                 {"user_id": "u3", "name": "Cy Moss"}]},
    {"id": "beta", "name": "Beta", "role": "editor", "paper_count": 1,
     "permissions": ["project.edit", "project.archive"], "updated_at": "2026-01-05T08:30:00Z"},
    {"id": "gamma", "name": "Gamma", "role": "owner", "paper_count": 0, "updated_at": "2025-12-01T09:00:00Z"}
  ],
  "counts": {"active": 3, "archived": 1, "deleted": 0}, "active_paper_count": 13,
  "resume": {"id": "alpha", "name": "Alpha", "role": "owner", "paper_count": 12},
  "total": 3, "page": 1, "cursor": ""})";

// Two shapes of invitation. Number 7 is an ordinary one, with the inviter's name, a padded message
// and an expiry. Number 8 has the role "owner", a masked address in place of a name, and no
// expiry. SetUp answers with an empty list, so just the tests that script this one get an
// invitations panel.
const char* const kInvitations = R"([
  {"id": 7, "project_name": "Owls", "role": "editor", "invited_by_name": "Bea Lin",
   "message": "  Come help  ", "expires_at": "2026-01-06T15:00:00Z"},
  {"id": 8, "project_name": "Thesis", "role": "owner", "masked_email": "c***@example.com",
   "message": "Yours now"}])";

// Holds the whole application around one page. The answers are scripted and the user signed in
// during SetUp, but the page itself is built by showPage(), so a test can change answers,
// preferences, theme or route before the first load. Scripting the same method and path again
// takes effect from the next request on, which is how the tests change the service's mind between
// two loads.
class ProjectsPageTest : public test::KitTest {
 protected:
  // The same prefix as the client's base address. Paths given to the service, for scripting or for
  // looking up requests, need it in full.
  static std::string api(const std::string& path) { return "/api/v1" + path; }

  // The order counts: the answers and the stored sign-in have to be there before initialize()
  // runs, and the sync has to be over before a page is built, so that a test starts with a
  // signed-in user and no exchange left from the start-up.
  void SetUp() override {
    KitTest::SetUp();
    service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada Lovelace"})"));
    service.on("GET", api("/projects/page"), FixtureReply::json(200, kPage));
    service.on("GET", api("/invitations"), FixtureReply::json(200, "[]"));
    stack.storeSignIn();
    test::await(stack.app->initialize());
    test::await(stack.app->settleAuthentication());
    ASSERT_TRUE(test::waitUntil([&] { return !stack.app->syncing(); }));
    // Reading finds nothing stored and writing drops the value, so each test starts from the
    // default preferences. A value a test sets lives in this object, and so outlasts a window that
    // is closed and opened again.
    preferences = std::make_unique<PreferencesController>(PreferencesController::Storage{
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        [](QString) -> QCoro::Task<> { co_return; }});
    // Made after the preferences because it is given a reference to them, and to the navigator,
    // platform, toasts and clock, all of which are members that outlive it.
    locator = std::make_unique<DesktopServices>(quorvelApi, *stack.app, navigator, &platform, *preferences,
                                                toasts, clock);
    navigator.reset(ProjectsRoute{});
  }

  // Takes things down from the outside in: the open dialogs first, then the window with its page,
  // then the services the page was built on. The page holds a reference to the services, so
  // resetting the locator before the window would leave it pointing at a destroyed object.
  void TearDown() override {
    for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
    window.reset();
    locator.reset();
    toasts.dispose();
    KitTest::TearDown();
  }

  // Builds a new window and page and returns once the first load has ended. The window owns the
  // page as its Qt child, so after window.reset() the page pointer must not be used until
  // showPage() has run again. The services are provided to the window before the page is made
  // inside it.
  ProjectsPage* showPage(QSize size = QSize(1120, 860)) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    locator->provideTo(window.get());
    page = new ProjectsPage(*locator, window.get());
    page->resize(size);
    window->show();
    // Qt gives keyboard focus only to widgets of the active window, and the tests that send keys
    // depend on it.
    QApplication::setActiveWindow(window.get());
    // An EXPECT because ASSERT returns without a value, which a function returning a pointer can't
    // do.
    EXPECT_TRUE(settled());
    return page;
  }

  // The page's loads have ended and their answers are shown.
  bool settled() {
    // Both sides have to be quiet: the client must have no request under way, whichever part of
    // the app sent it, and the controller must be neither loading nor searching. The events are
    // then run once more so that widgets queued for an update have taken the answer. The result is
    // false when the wait runs out, which callers turn into a failure.
    const bool done = test::waitUntil([&] {
      return client.exchangesUnderWay() == 0 && !page->controller().loading() &&
             !page->controller().searching();
    });
    QCoreApplication::processEvents();
    return done;
  }

  // The last open route counts as the top one; null means that no dialog is open.
  static ModalRoute* topRoute() {
    const auto routes = ModalRoute::openRoutes();
    return routes.isEmpty() ? nullptr : routes.last();
  }
  // Matches the whole label, including an ellipsis, and returns the first hit or null.
  static DButton* buttonIn(QWidget* root, const QString& label) {
    for (DButton* button : root->findChildren<DButton*>()) {
      if (button->label() == label) return button;
    }
    return nullptr;
  }
  // Looks among the cards shown now. A reload may replace them, so the tests look a card up again
  // after a change instead of keeping the pointer.
  ProjectCard* card(const QString& name) const {
    for (ProjectCard* shown : page->cards()) {
      if (shown->project().name() == name) return shown;
    }
    return nullptr;
  }
  // A divider becomes "—", so one list comparison covers the rows, their order and the place of
  // the dividers.
  static QStringList menuLabels(ProjectCard* card) {
    QStringList labels;
    for (const DMenuItem& item : card->menu()->items()) labels << (item.divider ? QString("—") : item.label);
    return labels;
  }
  // Opens the card's menu and chooses the row by its label.
  static void choose(ProjectCard* card, const QString& label) {
    card->openMenu();
    DMenuPanel* panel = card->menu()->panel();
    ASSERT_NE(panel, nullptr);
    // Rows are reached through the panel's accessible items, so no row position has to be worked
    // out. The function returns right after the activation and doesn't touch the panel again,
    // since choosing a row may close it. A failure here ends just this helper, not the test that
    // called it.
    for (int i = 0; i < panel->accessibleItemCount(); ++i) {
      if (panel->accessibleItem(i).name == label) {
        panel->activateAccessibleItem(i);
        return;
      }
    }
    FAIL() << "no menu row " << label.toStdString();
  }
  // An error toast gets a leading "!", so a comparison checks the kind together with the text:
  // "!Could not archive." is the danger toast, the same words without the mark an ordinary one.
  QStringList toastTexts() const {
    QStringList texts;
    for (const ToastMessage& toast : toasts.toasts()) texts << (toast.danger ? "!" : "") + toast.message;
    return texts;
  }
  // Replaces the field's text as typing would, so its change handler runs.
  static void type(DTextField* field, const QString& text) {
    // With everything selected, the first key replaces the old text. An empty text would send no
    // key at all and leave the old one standing, so that case presses Backspace on the selection
    // instead.
    field->lineEdit()->selectAll();
    if (text.isEmpty()) {
      QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    } else {
      QTest::keyClicks(field->lineEdit(), text);
    }
  }
  // The updates to the path whose bodies the service has read in full (a
  // request is recorded as it arrives, before its body).
  std::vector<test::RecordedRequest> patchesTo(const std::string& path) const {
    // Returned by value. An expression such as bodyOf(patchesTo(path).back()) is sound because the
    // temporary list lives until the whole expression has been evaluated; a reference kept beyond
    // it would dangle.
    std::vector<test::RecordedRequest> out;
    for (const auto& request : service.requestsTo(path)) {
      if (request.method == "PATCH" && request.bodyRead) out.push_back(request);
    }
    return out;
  }
  static Json bodyOf(const test::RecordedRequest& request) {
    // The last argument turns exceptions off: a body that isn't JSON gives a discarded value, and
    // the check below then reports the method, path and raw body instead of ending the test with a
    // parse error.
    Json body = Json::parse(request.body, nullptr, false);
    EXPECT_FALSE(body.is_discarded()) << request.method << " " << request.path << " [" << request.body << "]";
    return body;
  }

  // The order of declaration matters. The client reads the service's origin, and the stack and the
  // API are built on the client, so each needs the ones above it. Destruction runs the other way,
  // so the service goes last of these. The clock comes from the base class.
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  test::AppStack stack{service, client, clock};
  QuorvelApi quorvelApi{client};
  DesktopNavigator navigator;
  // The preferences and the services are pointers because they can be made only in SetUp, after
  // the application has been initialised, and because TearDown has to end the services at a chosen
  // moment.
  std::unique_ptr<PreferencesController> preferences;
  ToastController toasts{clock, std::chrono::milliseconds(4200)};
  test::ScriptableDesktopPlatform platform;
  std::unique_ptr<DesktopServices> locator;
  std::unique_ptr<QWidget> window;
  ProjectsPage* page = nullptr;
};

TEST_F(ProjectsPageTest, ShowsTheGreetingTheResumeCardAndTheCardsOfTheServicePage) {
  showPage();
  EXPECT_EQ(page->greeting(), QString("Good morning, Ada"));
  // The 3 is the answer's active count and the 13 its active_paper_count, which the cards' 12, 1
  // and 0 also add up to.
  EXPECT_EQ(page->summary(), QString("You have 3 active projects holding 13 papers."));
  EXPECT_EQ(page->shownNames(), (QStringList{"Alpha", "Beta", "Gamma"}));
  ASSERT_NE(page->resumeCard(), nullptr);
  EXPECT_EQ(page->resumeCard()->project().id(), QString("alpha"));
  EXPECT_EQ(page->section()->heading()->text(), QString("All projects"));
  EXPECT_EQ(page->invitationsPanel(), nullptr) << "no invitations, no panel";

  // Each tab is written as label, count and a star when selected. The order checked here is relied
  // on by other tests, which pick a tab by index: 0 is Active and 2 is Recently deleted. The
  // counts come from the answer's "counts", so Archived reads 1 although no archived card is on
  // the page.
  QStringList tabs;
  for (const ProjectFilterTab* tab : page->section()->tabs())
    tabs << QStringLiteral("%1 %2%3").arg(tab->label()).arg(tab->count()).arg(tab->isSelected() ? " *" : "");
  EXPECT_EQ(tabs, (QStringList{"Active 3 *", "Archived 1", "Recently deleted 0"}));

  ProjectCard* alpha = card("Alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->aboutText(), QString("Graph neural networks for molecules."));
  EXPECT_EQ(alpha->footerText(), QString("12 papers · Edited 1 day ago"));
  // The signed-in user is u1, so Ada is called "You", and the other two go by their first names.
  EXPECT_EQ(alpha->faces()->people().label, QString("You, Bea and Cy"));
  EXPECT_TRUE(alpha->showsArrow());
  EXPECT_FALSE(alpha->showsOffline());
  EXPECT_EQ(card("Beta")->aboutText(), QString("No description yet — add one to rank papers better."));
  // Beta's user is an editor whose listed permissions allow editing and archiving. The menu
  // therefore has those two rows, and ends with leaving the project where the owner of Alpha has a
  // row for deleting it.
  EXPECT_EQ(menuLabels(card("Beta")),
            (QStringList{"Open workspace", "Rename & describe", "Archive", "—", "Leave project…"}));
  EXPECT_NE(page->section()->newProjectTile(), nullptr);
  // isVisibleTo() asks whether the row would show if the page did, so the answer doesn't depend on
  // the state of the window around it.
  EXPECT_TRUE(page->section()->pagingRow()->isVisibleTo(page));
  EXPECT_EQ(page->section()->pagingText(), QString("Page 1 · 3 projects"));
  EXPECT_EQ(page->newProjectButton()->isActionable(), true);

  test::saveScreen(window.get(), QStringLiteral("projects_home_grid"));
}

// A theme switched while the page shows: the cards' borders take the new
// theme's colour at once, not the old theme's line faded later.
TEST_F(ProjectsPageTest, TheCardsBordersFollowASwitchedTheme) {
  useTheme(Brightness::light);
  showPage();
  ASSERT_NE(card("Alpha"), nullptr);
  ASSERT_NE(page->resumeCard(), nullptr);
  useTheme(Brightness::dark);
  // One round of events and no step of the clock: a border that faded towards the new colour would
  // still be near the light theme's here.
  QCoreApplication::processEvents();
  for (QWidget* shown : {static_cast<QWidget*>(card("Alpha")), static_cast<QWidget*>(page->resumeCard())}) {
    SCOPED_TRACE(shown->metaObject()->className());
    // The middle of the topmost pixel row lies on the border line and well away from the corners.
    const QColor top = test::pixelAt(shown, QPoint(shown->width() / 2, 0));
    EXPECT_TRUE(test::near(top, tokens().border, 12)) << top.name().toStdString();
  }
}

TEST_F(ProjectsPageTest, ASearchShowsTheMatchLineAndHidesTheResumeCardAndTheNewTile) {
  showPage();
  // Scripted after the first load, so the page opens with its three projects and only the search
  // gets the single match.
  service.on("GET", api("/projects/page"),
             FixtureReply::json(200, R"({"projects":[{"id":"alpha","name":"Alpha","role":"owner"}],
               "counts":{"active":3},"total":1,"page":1,"cursor":""})"));
  // Typed with spaces around it, but the service has to receive "alp", and the match line quotes
  // the trimmed text too.
  type(page->searchField(), QStringLiteral(" alp "));
  // The controller holds a query back for queryDelay on the test clock. That clock moves only when
  // told to, so the request isn't sent until this step.
  clock.advance(ProjectsController::queryDelay);
  ASSERT_TRUE(settled());
  const auto sent = service.requestsTo(api("/projects/page")).back().paramValues("search");
  EXPECT_EQ(sent, std::vector<std::string>{"alp"});
  EXPECT_EQ(page->section()->matchText(), QString("1 project matches “alp”"));
  EXPECT_EQ(page->resumeCard(), nullptr);
  EXPECT_EQ(page->section()->newProjectTile(), nullptr);
  EXPECT_EQ(page->section()->heading()->text(), QString("Projects"));

  // The service still answers with the single match, so only the match line is checked after the
  // clearing, not the cards.
  page->clearSearch();
  ASSERT_TRUE(settled());
  EXPECT_EQ(page->section()->matchText(), QString());
}

TEST_F(ProjectsPageTest, NewProjectRefusesABlankNameThenCreatesTrimmedAndOpensIt) {
  service.on("POST", api("/projects"),
             FixtureReply::json(201, R"({"id":"p-new","name":"Thesis","role":"owner"})"));
  showPage();
  test::click(page->newProjectButton());
  ModalRoute* route = topRoute();
  ASSERT_NE(route, nullptr);
  auto* name = route->findChild<DTextField*>("newProjectName");
  ASSERT_NE(name, nullptr);
  // Three spaces are blank once trimmed. Return submits the form, which refuses the name itself
  // and sends nothing.
  name->setText(QStringLiteral("   "));
  test::key(name->editor(), Qt::Key_Return);
  auto* form = route->findChild<DFormField*>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->error(), QString("Give the project a name."));
  // Requests are matched by their whole path: the loads of the projects page that have already
  // been made don't count here.
  EXPECT_TRUE(service.requestsTo(api("/projects")).empty());

  name->setText(QStringLiteral("  Thesis "));
  test::click(buttonIn(route, "Create project"));
  ASSERT_TRUE(test::waitUntil([&] { return ModalRoute::openRoutes().isEmpty(); }));
  const auto posts = service.requestsTo(api("/projects"));
  ASSERT_EQ(posts.size(), 1u);
  // The name goes out trimmed, and the description is sent as an empty string rather than left
  // out.
  EXPECT_EQ(bodyOf(posts.front()), Json::parse(R"({"name":"Thesis","description":""})"));
  // The clock is moved inside the condition, on each poll. The wait for the landing may begin only
  // some event rounds after the answer, and a single step taken before that would not count
  // towards it.
  ASSERT_TRUE(test::waitUntil([&] {
    clock.advance(DesktopServices::landingTimeout);
    return holds<WorkspaceRoute>(navigator.current());
  }));
  EXPECT_EQ(std::get<WorkspaceRoute>(navigator.current()).projectId, QString("p-new"));
}

TEST_F(ProjectsPageTest, ACreateThatFailsKeepsTheDialogOpenWithTheMessage) {
  service.on("POST", api("/projects"),
             FixtureReply::json(422, R"({"error":{"code":"invalid","message":"That name is taken."}})"));
  showPage();
  test::click(page->newProjectButton());
  ModalRoute* route = topRoute();
  ASSERT_NE(route, nullptr);
  route->findChild<DTextField*>("newProjectName")->setText(QStringLiteral("Alpha"));
  test::click(buttonIn(route, "Create project"));
  // The form is the same object before and after the answer. Its error starts empty and takes the
  // message of the service's reply once the 422 arrives.
  auto* form = route->findChild<DFormField*>();
  ASSERT_TRUE(test::waitUntil([&] { return !form->error().isEmpty(); }));
  EXPECT_EQ(form->error(), QString("That name is taken."));
  // Comparing the pointer shows that it is the very same dialog, not one closed and opened again,
  // and the next check that the typed name is still in it.
  EXPECT_EQ(topRoute(), route) << "the dialog stays open";
  EXPECT_EQ(route->findChild<DTextField*>("newProjectName")->text(), QString("Alpha"));
}

TEST_F(ProjectsPageTest, RenameAndArchiveFromTheCardMenuSendTheirUpdatesAndReload) {
  service.on("PATCH", api("/projects/beta"), FixtureReply::json(200, R"({"id":"beta","name":"Beta 2"})"));
  showPage();
  // Counted after the first load, so the later comparison is about the two changes alone.
  const std::size_t loadsBefore = service.requestsTo(api("/projects/page")).size();

  choose(card("Beta"), "Rename & describe");
  ModalRoute* route = topRoute();
  ASSERT_NE(route, nullptr);
  auto* field = route->findChild<DTextField*>("renameProject");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QString("Beta"));
  field->setText(QStringLiteral("  Beta 2 "));
  test::key(field->editor(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return patchesTo(api("/projects/beta")).size() == 1; }));
  // Only the name is in the body: the description wasn't touched in the dialog and isn't sent.
  EXPECT_EQ(bodyOf(patchesTo(api("/projects/beta")).back()), Json::parse(R"({"name":"Beta 2"})"));

  // The rename reloads the list, so the next card is looked up only when that load is over. It is
  // still called "Beta" because the service goes on answering with the same page, whatever the
  // update's reply said.
  ASSERT_TRUE(settled());
  choose(card("Beta"), "Archive");
  ASSERT_TRUE(test::waitUntil([&] { return patchesTo(api("/projects/beta")).size() == 2; }));
  EXPECT_EQ(bodyOf(patchesTo(api("/projects/beta")).back()), Json::parse(R"({"is_archived":true})"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(service.requestsTo(api("/projects/page")).size(), loadsBefore + 2)
      << "each change reloads page 1";
  EXPECT_TRUE(toastTexts().isEmpty()) << "no toast on success";

  // A blank new name sends nothing.
  choose(card("Beta"), "Rename & describe");
  // Unlike the New project dialog, which stays open and shows an error, this one closes on a blank
  // name and leaves the project alone, so the number of updates stays at 2.
  topRoute()->findChild<DTextField*>("renameProject")->setText(QStringLiteral("  "));
  test::click(buttonIn(topRoute(), "Rename"));
  ASSERT_TRUE(test::waitUntil([&] { return ModalRoute::openRoutes().isEmpty(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(patchesTo(api("/projects/beta")).size(), 2u);

  // The same path now fails. The card's own menu is used again, and the service's message has to
  // reach the user as a danger toast, since no dialog is open to show it.
  service.on("PATCH", api("/projects/beta"),
             FixtureReply::json(500, R"({"error":{"code":"boom","message":"Could not archive."}})"));
  choose(card("Beta"), "Archive");
  ASSERT_TRUE(test::waitUntil([&] { return !toastTexts().isEmpty(); }));
  EXPECT_EQ(toastTexts(), QStringList{"!Could not archive."});
}

TEST_F(ProjectsPageTest, DeletingAsksWithTheCountsThenMovesTheProjectToRecentlyDeleted) {
  service.on("DELETE", api("/projects/alpha"), FixtureReply::json(204, ""));
  showPage();
  choose(card("Alpha"), "Delete…");
  ModalRoute* route = topRoute();
  ASSERT_NE(route, nullptr);
  QStringList texts;
  for (const TextLabel* label : route->findChildren<TextLabel*>()) texts << label->text();
  // The numbers come from the card's project: 12 is its paper_count, and 2 is its member_count of
  // 3 less the user. The 30 days are what the page uses when the answer names no purge_after_days,
  // as this one doesn't; the test of the empty tabs covers an answer that gives 14.
  EXPECT_TRUE(
      texts.contains("Delete Alpha and its 12 papers? It moves to Recently deleted for 30 days. Its 2 "
                     "other members lose access until you restore it."))
      << texts.join("\n").toStdString();
  test::click(buttonIn(route, "Delete project"));
  ASSERT_TRUE(test::waitUntil([&] { return !toastTexts().isEmpty(); }));
  EXPECT_EQ(toastTexts(), QStringList{"Alpha moved to Recently deleted"});
  // One request to the project's path in all. Without the "permanent" parameter the deletion can
  // still be undone from the Recently deleted tab.
  const auto deletes = service.requestsTo(api("/projects/alpha"));
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_TRUE(deletes.front().paramValues("permanent").empty()) << "not for good";
}

TEST_F(ProjectsPageTest, TheRecentlyDeletedTabOffersRestoreAndATypedPermanentDelete) {
  const char* deleted = R"({"projects":[{"id":"old","name":"Old Notes","role":"owner","paper_count":2,
      "deleted_at":"2026-01-02T09:00:00Z","purge_at":"2026-02-01T09:00:00Z"}],
      "counts":{"active":3,"archived":1,"deleted":1},"total":1,"page":1,"cursor":""})";
  service.on("DELETE", api("/projects/old"), FixtureReply::json(204, ""));
  service.on("POST", api("/projects/old/restore"),
             FixtureReply::json(200, R"({"id":"old","name":"Old Notes"})"));
  showPage();
  // Set after the page is up, so the first load shows the active projects and only the change of
  // tab gets the deleted one.
  service.on("GET", api("/projects/page"), FixtureReply::json(200, deleted));
  test::click(page->section()->tabs().at(2));
  ASSERT_TRUE(settled());
  EXPECT_EQ(service.requestsTo(api("/projects/page")).back().paramValues("tab"),
            std::vector<std::string>{"deleted"});
  ProjectCard* old = card("Old Notes");
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(old->isDeleted());
  EXPECT_FALSE(old->showsArrow());
  // The days are counted from the test clock, not the machine's. The two times in the answer lie
  // 30 days apart, and the text splits them into 3 gone and 27 to go.
  EXPECT_EQ(old->aboutText(), QString("Deleted 3 days ago. Permanently deleted in 27 days."));
  EXPECT_EQ(page->resumeCard(), nullptr);
  EXPECT_EQ(page->section()->newProjectTile(), nullptr);
  EXPECT_EQ(menuLabels(old), (QStringList{"Restore project", "—", "Delete permanently…"}));
  // A click on a card normally opens its workspace. The events are run so that a navigation, had
  // one been started, would have had its chance before the check.
  test::click(old);
  QCoreApplication::processEvents();
  EXPECT_TRUE(holds<ProjectsRoute>(navigator.current())) << "a deleted card opens nothing";

  choose(old, "Delete permanently…");
  ModalRoute* route = topRoute();
  ASSERT_NE(route, nullptr);
  auto* field = route->findChild<DTextField*>("confirmProjectName");
  auto* confirm = route->findChild<DButton*>("deletePermanently");
  // The button stays off until the typed name matches. "old notes" differs in case and is refused;
  // "  Old Notes  " matches because the text is trimmed before it is compared.
  EXPECT_FALSE(confirm->isActionable());
  type(field, QStringLiteral("old notes"));
  EXPECT_FALSE(confirm->isActionable()) << "letter case counts";
  type(field, QStringLiteral("  Old Notes  "));
  EXPECT_TRUE(confirm->isActionable()) << "spaces around the name do not";
  test::click(confirm);
  ASSERT_TRUE(test::waitUntil([&] { return !toastTexts().isEmpty(); }));
  EXPECT_EQ(toastTexts(), QStringList{"Old Notes deleted permanently"});
  EXPECT_EQ(service.requestsTo(api("/projects/old")).front().paramValues("permanent"),
            std::vector<std::string>{"true"});

  // The service keeps listing Old Notes after the deletion, so its card is back after the reload
  // and can be used to check the restore as well.
  ASSERT_TRUE(settled());
  choose(card("Old Notes"), "Restore project");
  // The toast of the deletion is still listed, so the wait is for a second one; waiting for any
  // toast would end at once.
  ASSERT_TRUE(test::waitUntil([&] { return toastTexts().size() == 2; }));
  EXPECT_EQ(toastTexts().last(), QString("Old Notes restored"));
}

TEST_F(ProjectsPageTest, AcceptingAnInvitationOpensItsProjectAndAnOwnershipOfferStaysHome) {
  // The first load gets both invitations and the next one only number 7, as if number 8 had been
  // taken up in between. This replaces the empty list from SetUp.
  service.onSequence("GET", api("/invitations"),
                     {FixtureReply::json(200, kInvitations),
                      FixtureReply::json(200, R"([{"id":7,"project_name":"Owls","role":"editor"}])")});
  service.on("POST", api("/invitations/8/accept"), FixtureReply::json(200, R"({"project_id":"thesis"})"));
  service.on("POST", api("/invitations/7/decline"),
             FixtureReply::json(503, R"({"error":{"code":"down","message":"Declining is down."}})"));
  service.on("POST", api("/invitations/7/accept"), FixtureReply::json(200, R"({"project_id":"owls"})"));
  showPage();
  ASSERT_TRUE(test::waitUntil([&] { return page->invitationsPanel() != nullptr; }));
  const auto rows = page->invitationsPanel()->rows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]->sentence(), QString("Bea Lin invited you to \"Owls\" as an Editor."));
  // The message is trimmed and put in quotes.
  EXPECT_EQ(rows[0]->note(), QString("\"Come help\""));
  EXPECT_EQ(rows[0]->expiry(), QString("Expires in 2 days"));
  EXPECT_EQ(rows[1]->sentence(), QString("c***@example.com wants to make you the owner of \"Thesis\"."));
  // An offer of ownership shows what it would cost the user instead of the sender's message,
  // "Yours now". Without an expires_at the expiry text is empty.
  EXPECT_EQ(rows[1]->note(), QString("You would pay for its credit-costing tasks."));
  EXPECT_EQ(rows[1]->expiry(), QString());

  // A failed decline keeps the row, gives its buttons back and says why.
  test::click(rows[0]->declineButton());
  // Checked straight after the click, before any events are run: the row has to lock its buttons
  // at once, so that a second answer can't be sent while the first is under way.
  EXPECT_TRUE(rows[0]->isBusy());
  EXPECT_FALSE(rows[0]->acceptButton()->isActionable());
  ASSERT_TRUE(test::waitUntil([&] { return !toastTexts().isEmpty(); }));
  EXPECT_EQ(toastTexts(), QStringList{"!Declining is down."});
  EXPECT_FALSE(rows[0]->isBusy());
  // This also shows that the failure didn't reload the list, since the second scripted answer
  // would have left one row.
  EXPECT_EQ(page->invitationsPanel()->count(), 2);

  test::click(rows[1]->acceptButton());
  // The panel may be absent while the list changes, so it is tested for null before its rows are
  // counted.
  ASSERT_TRUE(
      test::waitUntil([&] { return page->invitationsPanel() && page->invitationsPanel()->count() == 1; }));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(holds<ProjectsRoute>(navigator.current())) << "an ownership offer keeps the user home";

  // The rows are fetched anew because the list has been loaded again since the first ones were
  // taken.
  test::click(page->invitationsPanel()->rows().first()->acceptButton());
  ASSERT_TRUE(test::waitUntil([&] {
    clock.advance(DesktopServices::landingTimeout);
    return holds<WorkspaceRoute>(navigator.current());
  }));
  EXPECT_EQ(std::get<WorkspaceRoute>(navigator.current()).projectId, QString("owls"));
}

TEST_F(ProjectsPageTest, TheKeyboardOpensACardAndTheNewProjectTile) {
  showPage();
  ProjectCard* gamma = card("Gamma");
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(gamma->focusPolicy(), Qt::StrongFocus);
  auto* tile = page->section()->newProjectTile();
  ASSERT_NE(tile, nullptr);
  test::keyboardFocus(tile);
  test::key(tile, Qt::Key_Space);
  ASSERT_NE(topRoute(), nullptr) << "the tile opens the New project dialog";
  topRoute()->close();
  // Lets the closing of the dialog finish before the next widget is given the focus.
  QCoreApplication::processEvents();

  test::keyboardFocus(gamma);
  test::key(gamma, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] {
    clock.advance(DesktopServices::landingTimeout);
    return holds<WorkspaceRoute>(navigator.current());
  }));
  EXPECT_EQ(std::get<WorkspaceRoute>(navigator.current()).projectId, QString("gamma"));
}

TEST_F(ProjectsPageTest, ARequestForANewProjectOpensTheDialogOnceAndIsUsedUp) {
  showPage();
  // The route carries the request for the dialog. The page answers it and puts the plain route in
  // its place, so neither closing the dialog nor coming back to the home opens it again.
  navigator.go(ProjectsRoute{QStringLiteral("new")});
  ASSERT_TRUE(test::waitUntil([&] { return topRoute() != nullptr; }));
  EXPECT_EQ(navigator.current(), DesktopRoute(ProjectsRoute{}));
  EXPECT_NE(topRoute()->findChild<DTextField*>("newProjectName"), nullptr);
  topRoute()->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());
}

TEST_F(ProjectsPageTest, DroppedFoldersBecomeProjectsOneAfterAnotherEachReloadingTheList) {
  QTemporaryDir files;
  // "Empty" gets no file and is dropped between the other two, so the test also shows that a
  // folder without PDFs doesn't stop the ones after it.
  for (const char* name : {"Thesis", "Reading", "Empty"}) QDir(files.path()).mkpath(QString::fromUtf8(name));
  for (const char* name : {"Thesis/a.pdf", "Reading/b.pdf"}) {
    QFile out(QDir(files.path()).filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A PDF header and end mark are all these files have of the format. The name is written in as
    // a comment line, so the two don't have the same bytes.
    out.write(QByteArray("%PDF-1.7\n%") + name + "\n%%EOF\n");
  }
  // The answers are handed out in order, so the first folder's project becomes p8 and the second's
  // p9.
  service.onSequence("POST", api("/projects"),
                     {FixtureReply::json(201, R"({"id":"p8","name":"Thesis"})"),
                      FixtureReply::json(201, R"({"id":"p9","name":"Reading"})")});
  showPage();
  // The coordinator is registered with the services before anything is dropped, as the page works
  // from those services.
  auto imports = std::make_shared<ImportCoordinator>(*locator);
  locator->registerAs(imports);
  const std::size_t reloads = service.requestsTo(api("/projects/page")).size();
  // Only the newest toasts stay on screen; every one shown is kept here.
  QStringList texts;
  QObject::connect(&toasts, &ChangeNotifier::changed, [&] {
    for (const ToastMessage& toast : toasts.toasts()) {
      if (!texts.contains(toast.message)) texts << toast.message;
    }
  });

  const QString root = files.path() + QStringLiteral("/");
  test::await(page->dropped({root + "Thesis", root + "Empty", root + "Reading"}));

  EXPECT_EQ(service.requestsTo(api("/projects")).size(), 2u) << "the folder without PDFs made nothing";
  // At least two, not exactly two: the rule is one reload for each project made, and further loads
  // do no harm.
  EXPECT_GE(service.requestsTo(api("/projects/page")).size(), reloads + 2)
      << "a reload after each new project";
  EXPECT_TRUE(texts.contains(QStringLiteral("Started a project from Thesis")))
      << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Started a project from Reading")));
  EXPECT_FALSE(texts.contains(QStringLiteral("Started a project from Empty")));
  EXPECT_TRUE(texts.contains(QStringLiteral("“Empty” has no PDFs in it.")));
  EXPECT_EQ(navigator.current(), DesktopRoute(ProjectsRoute{})) << "the page opens none of them";
}

TEST_F(ProjectsPageTest, OfflineTheCachedProjectsShowAndNewProjectIsDisabled) {
  showPage();
  stack.goOffline();
  // The recheck makes the app notice the lost connection at once. It has to answer false, or the
  // checks below would be made on a page that still counts as online.
  ASSERT_FALSE(test::await(stack.app->recheckOnline()));
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->newProjectButton()->isActionable());
  EXPECT_FALSE(page->section()->pagingRow()->isVisibleTo(page)) << "no paging offline";
  // The cards loaded before the loss stay up, neither replaced by an error nor by the empty view.
  EXPECT_EQ(page->section()->bodyKind(), ProjectsBodyKind::projects);
  test::saveScreen(window.get(), QStringLiteral("projects_home_offline"));
}

TEST_F(ProjectsPageTest, TheListLayoutAndTheEmptyTabs) {
  // Set before the page is built, so its first layout is already the list.
  preferences->projectsLayout = QStringLiteral("list");
  showPage();
  ASSERT_FALSE(page->cards().isEmpty());
  EXPECT_FALSE(page->cards().first()->isGrid());
  EXPECT_EQ(page->section()->newProjectTile(), nullptr) << "the list has no new-project row";
  test::saveScreen(window.get(), QStringLiteral("projects_home_list"));

  // No projects, and a purge_after_days of 14, which has to turn up in the text of the empty tab.
  service.on("GET", api("/projects/page"),
             FixtureReply::json(200, R"({"projects":[],"counts":{"active":3},"total":0,"page":1,"cursor":"",
               "purge_after_days":14})"));
  test::click(page->section()->tabs().at(2));
  ASSERT_TRUE(settled());
  EXPECT_EQ(page->section()->bodyKind(), ProjectsBodyKind::empty);
  auto* empty = qobject_cast<EmptyProjectsView*>(page->section()->body());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->texts().text,
            QString("Deleted projects wait here for 14 days before they are removed for good."));
  // Nothing can be added to the deleted projects, so this empty view comes without a button.
  EXPECT_EQ(empty->actionButton(), nullptr);

  service.on("GET", api("/projects/page"),
             FixtureReply::json(500, R"({"error":{"code":"boom","message":"The list is unavailable."}})"));
  test::click(page->section()->tabs().at(0));
  ASSERT_TRUE(settled());
  EXPECT_EQ(page->section()->bodyKind(), ProjectsBodyKind::error);
  auto* error = qobject_cast<ProjectsErrorView*>(page->section()->body());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message(), QString("The list is unavailable."));
}

TEST_F(ProjectsPageTest, TheLowBalanceBannerLeadsToTheCreditsAndADismissalHidesItForGood) {
  // 40 of 1,000 is under 5 %: critical, in the danger tint.
  service.on("GET", api("/billing/credits"),
             FixtureReply::json(200, R"({"available":40,"tier":"pro","topup_eligible":false,
                                         "monthly_allowance":0,"low_balance_base":1000})"));
  // Each theme gets a page of its own, built after the switch and closed at the end of the round.
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    useTheme(brightness);
    showPage();
    LowBalanceBanner* banner = page->banner();
    ASSERT_TRUE(test::waitUntil([&] { return banner->isVisible(); }));
    EXPECT_EQ(banner->text(), QString("Low balance — 40 credits left. 4% of your credits."));
    EXPECT_EQ(banner->accessibleRole(), QAccessible::AlertMessage);
    // A point close to the corner, clear of the icon and the text, shows the bare background.
    EXPECT_TRUE(test::near(test::pixelAt(banner, QPoint(4, 4)), tokens().dangerTint, 3));
    // The title's ink sits on the banner's middle line, as the icon and the button do.
    QCoreApplication::processEvents();
    const QImage image = banner->grab().toImage();
    // The image is in device pixels while the geometry is in logical ones, so each coordinate is
    // multiplied by the ratio before a pixel is read.
    const double ratio = image.devicePixelRatio();
    const QRect title = banner->findChild<QWidget*>(QStringLiteral("lowBalanceTitle"))->geometry();
    // Finds the first and last pixel row that holds ink of the title. A pixel counts as ink when
    // it is further than 60 from the background colour, and one is enough for its row. -1 means
    // none was found. With ink from row 14 to row 25, for example, the middle is 19.5, which
    // passes on a banner 40 high.
    int inkTop = -1, inkBottom = -1;
    for (int y = 0; y < banner->height() - 1; ++y) {  // above the bottom rule
      for (int x = title.left(); x <= title.right(); ++x) {
        if (!test::near(image.pixelColor(int(x * ratio), int(y * ratio)), tokens().dangerTint, 60)) {
          if (inkTop < 0) inkTop = y;
          inkBottom = y;
          break;
        }
      }
    }
    ASSERT_GE(inkTop, 0);
    EXPECT_NEAR((inkTop + inkBottom) / 2.0, banner->height() / 2.0, 2.0) << inkTop << "–" << inkBottom;
    test::saveScreen(window.get(), QStringLiteral("projects_home_low_balance_%1")
                                       .arg(brightness == Brightness::dark ? "dark" : "light"));
    window.reset();
  }

  showPage();
  LowBalanceBanner* banner = page->banner();
  ASSERT_TRUE(test::waitUntil([&] { return banner->isVisible(); }));
  // Focus and Return rather than a click, so the way to the credits is shown to work from the
  // keyboard. The route is then put back for the rest of the test.
  test::keyboardFocus(banner->creditsButton());
  test::key(banner->creditsButton(), Qt::Key_Return);
  EXPECT_EQ(navigator.current(), DesktopRoute(AccountRoute{AccountTab::credits, std::nullopt}));
  navigator.reset(ProjectsRoute{});

  QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
  EXPECT_FALSE(banner->isVisible()) << "a dismissed notice goes at once";
  // The banner hides before the dismissal is stored. The wait is for the stored value under this
  // user's key, as a page opened too early could read the store before it is there.
  ASSERT_TRUE(test::waitUntil(
      [&] { return test::await(stack.store->value(LowBalanceController::storeKey("u1"))).has_value(); }));
  window.reset();
  showPage();
  // Waits until the balance is known. Before that the banner would be hidden in any case, and the
  // check would say nothing about the dismissal.
  ASSERT_TRUE(test::waitUntil([&] { return page->balance().balance().has_value(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->banner()->isVisible()) << "and stays away on the next opening of the home";
}

TEST_F(ProjectsPageTest, WithoutALowBalanceOrWithAFailedLoadTheBannerTakesNoSpace) {
  // Two ways to have no banner: 900 of 1,000 credits is 90 %, far from low, and a failed load
  // gives no balance to judge.
  for (const FixtureReply& reply :
       {FixtureReply::json(200, R"({"available":900,"tier":"pro","topup_eligible":false,
                                     "monthly_allowance":0,"low_balance_base":1000})"),
        FixtureReply::json(503, R"({"error":{"code":"down","message":"Down"}})")}) {
    service.on("GET", api("/billing/credits"), reply);
    showPage();
    // The balance is asked for after the dismissed keys are read.
    ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/billing/credits")).empty(); }));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(page->banner()->isVisible());
    window.reset();
  }
}

TEST_F(ProjectsPageTest, MemberFacesShowTheirPhotosFetchedOncePerMember) {
  // Alpha's Bea has a photo; Ada (the user) and Cy have none and are never asked for.
  std::string page(kPage);
  const std::string bea = R"({"user_id": "u2", "name": "Bea Lin"})";
  // The text searched for has to match the page's JSON to the letter, spaces included; replace()
  // throws when find() comes back with nothing.
  page.replace(page.find(bea), bea.size(), R"({"user_id": "u2", "name": "Bea Lin", "has_avatar": true})");
  service.on("GET", api("/projects/page"), FixtureReply::json(200, page));
  // One flat colour, so a pixel near the middle of the face tells the photo from the initials
  // however the photo is scaled.
  QImage photo(32, 32, QImage::Format_ARGB32);
  photo.fill(QColor(0x20, 0xC0, 0x40));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  photo.save(&buffer, "PNG");
  service.on("GET", api("/projects/alpha/members/u2/avatar"),
             FixtureReply::bytes(200, png.toStdString(), "image/png"));
  showPage();
  ProjectFaces* faces = card("Alpha")->faces();
  ASSERT_TRUE(test::waitUntil([&] { return faces->photosShown() == 1; }));
  QCoreApplication::processEvents();
  // The second face (Bea) starts s − 4 = 20 after the first; its centre is
  // covered by nothing.
  const QColor centre = test::pixelAt(faces, QPoint(20 + 14 + 4, 14));
  EXPECT_TRUE(test::near(centre, QColor(0x20, 0xC0, 0x40), 6)) << "the photo, not the initials";
  EXPECT_EQ(card("Beta")->faces()->photosShown(), 0);

  // The home opened again, in the list layout, builds new faces: the shared
  // cache answers, nothing is fetched twice.
  window.reset();
  preferences->projectsLayout = QStringLiteral("list");
  showPage();
  // The card is looked up on each poll and tested for null first, since the list may not have been
  // built yet.
  ASSERT_TRUE(test::waitUntil([&] { return card("Alpha") && card("Alpha")->faces()->photosShown() == 1; }));
  // One request over both openings of the page.
  EXPECT_EQ(service.requestsTo(api("/projects/alpha/members/u2/avatar")).size(), 1u);
  EXPECT_TRUE(service.requestsTo(api("/projects/alpha/members/u1/avatar")).empty());
}

TEST_F(ProjectsPageTest, TheFirstRunWelcomeGuideStartsOnTheSampleProjectOnlyWhileTheHomeIsOnTop) {
  test::serveAnOpenWelcomeGuide(service);
  service.on("GET", api("/projects/page"),
             FixtureReply::json(200, R"({"projects": [{"id": "mine", "name": "Mine", "role": "owner"},
                 {"id": "sample", "name": "Sample", "role": "owner", "is_sample": true}],
                 "counts": {"active": 2}, "total": 2, "page": 1, "cursor": ""})"));
  // The app was initialised in SetUp, before the guide's answers were scripted, so its gates have
  // to be read again to learn of the open guide.
  test::await(stack.app->gates().refresh());
  WelcomeGuideController& guide = stack.app->welcomeGuide();

  // Another route lies over the home: the guide waits.
  navigator.go(AccountRoute{AccountTab::credits, std::nullopt});
  showPage();
  // With the load over, a guide that is still closed is being held back by the route on top, not
  // by missing data.
  ASSERT_TRUE(settled());
  EXPECT_FALSE(guide.isOpen());
  window.reset();

  navigator.reset(ProjectsRoute{});
  showPage();
  ASSERT_TRUE(test::waitUntil([&] { return guide.isOpen(); }));
  EXPECT_EQ(guide.entry(), GuideEntry::first);
  EXPECT_EQ(guide.sampleProjectId(), QString("sample"));
  // The sample project's card is what the guide rings first; the other card is no target.
  const auto target = GuideAnchor::rectIn(GuideAnchorId::exploreCard, page);
  ASSERT_TRUE(target.has_value());
  ProjectCard* sample = card("Sample");
  EXPECT_EQ(target->toRect(), QRect(sample->mapTo(page, QPoint(0, 0)), sample->size()));
}

// The account's credits and prices, as the account chrome's meter reads them.
void scriptAccount(test::FixtureService& service) {
  service.on("GET", "/api/v1/billing/credits/summary",
             FixtureReply::json(200, R"({"balance": 1240, "tier": "pro", "grant": 2000, "grant_left": 1240,
                                         "topup_eligible": true, "reset_date": "2026-02-01T09:00:00"})"));
  // The four prices add up to 10 + 5 + 20 + 5 = 40 credits for a full paper, so the balance of
  // 1,240 makes the "About 31 papers" on the meter.
  service.on("GET", "/api/v1/billing/credit-catalogue",
             FixtureReply::json(200, R"({"actions": {"paper.extract_text": {"credits": 10},
               "paper.references": {"credits": 5}, "paper.summarize": {"credits": 20},
               "paper.index": {"credits": 5}}, "low_balance_share": 0.2})"));
}

TEST_F(ProjectsPageTest, TheAccountChromeTakesThePlaceOfThePagesOwnBar) {
  scriptAccount(service);
  showPage();
  AccountChrome* chrome = page->chrome();
  ASSERT_NE(chrome, nullptr);
  EXPECT_EQ(chrome->tabs(), nullptr) << "no account group on the home";
  EXPECT_TRUE(chrome->isAncestorOf(page->searchField()));
  EXPECT_EQ(chrome->actionButton(), page->newProjectButton());
  ASSERT_NE(chrome->bell(), nullptr);
  ASSERT_NE(chrome->userMenu(), nullptr);
  for (const DButton* button : page->findChildren<DButton*>())
    EXPECT_NE(button->label(), QString("Sign out")) << "signing out goes through the user menu";
  // The meter follows the account's summary, then its prices.
  ASSERT_TRUE(test::waitUntil([&] { return chrome->creditMeter()->text() == QString("About 31 papers"); }))
      << chrome->creditMeter()->text().toStdString();
  EXPECT_EQ(chrome->creditMeter()->title(),
            QString("Pro · About 31 full papers · Allowance resets 1 February 2026"));
  ASSERT_TRUE(test::waitUntil([&] { return chrome->userMenu()->model().credits == 1240; }));
  EXPECT_EQ(chrome->userMenu()->model().name, QString("Ada Lovelace"));

  // The page claims its search, so the find shortcut focuses it.
  const ChromeClaim& claim = locator->workspaceChrome().current();
  // Checked before it is read: without a claim there would be no field to compare.
  ASSERT_TRUE(claim.search);
  EXPECT_EQ(claim.search->field.data(), page->searchField()->lineEdit());

  // The meter opens the plan details; "View balance" goes to the credits.
  test::click(chrome->creditMeter());
  ASSERT_TRUE(chrome->creditMeter()->popover()->isOpen());
  QWidget* panel = chrome->creditMeter()->popover()->panel();
  ASSERT_NE(panel->findChild<NativePlanDetails*>("creditPlanDetails"), nullptr);
  test::click(buttonIn(panel, "View balance"));
  // The popover has to be closed as well as the route changed, or it would stay open over the
  // credits page.
  EXPECT_FALSE(chrome->creditMeter()->popover()->isOpen());
  EXPECT_EQ(navigator.current(), DesktopRoute(AccountRoute{AccountTab::credits, std::nullopt}));
}

TEST_F(ProjectsPageTest, SigningOutFromTheUserMenuAsksFirst) {
  // Leaves a write that hasn't been sent yet. It is what makes the sign-out dialog offer "Sync
  // first".
  stack.queueTagWrite();
  showPage();
  UserMenu* menu = page->chrome()->userMenu();
  test::click(menu);
  ASSERT_TRUE(menu->popover()->isOpen());
  ChromeMenuRow* signOut = nullptr;
  for (ChromeMenuRow* row : menu->popover()->panel()->findChildren<ChromeMenuRow*>())
    if (row->accessibleFallbackName() == QString("Sign out")) signOut = row;
  ASSERT_NE(signOut, nullptr);
  test::click(signOut);
  ASSERT_TRUE(test::waitUntil([&] { return topRoute() != nullptr; }));
  EXPECT_NE(buttonIn(topRoute(), "Sync first"), nullptr) << "a queued write is offered to be sent first";
  topRoute()->close();
  // Syncing is held while the question is open. Closing the dialog counts as a no: the hold ends,
  // the user stays signed in and no request to end the session has gone out.
  ASSERT_TRUE(test::waitUntil([&] { return !stack.app->syncHeld(); }));
  EXPECT_TRUE(stack.app->signedIn());
  EXPECT_TRUE(service.requestsTo(api("/me/tokens/current")).empty());
}

TEST_F(ProjectsPageTest, TheColumnIsCentredAtMostColumnWideWithThreeEqualCardsAtBothWidthsAndThemes) {
  // With the invitations panel showing, the measurements cover the page at its fullest.
  service.on("GET", api("/invitations"), FixtureReply::json(200, kInvitations));
  scriptAccount(service);
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    useTheme(brightness);
    for (const int width : {1120, 1920}) {
      showPage(QSize(width, 1100));
      ASSERT_TRUE(test::waitUntil([&] { return page->invitationsPanel() != nullptr; }));
      settle();
      QCoreApplication::processEvents();
      const QRect section(page->section()->mapTo(page, QPoint(0, 0)), page->section()->size());
      EXPECT_LE(section.width(), 1120) << width;
      // At 1,120 the centre should be near 560 and at 1,920 near 960; the 12 pixels leave room for
      // small offsets such as rounding.
      EXPECT_NEAR(section.center().x(), width / 2, 12) << "the column is centred at " << width;
      const auto cards = page->cards();
      ASSERT_EQ(cards.size(), 3);
      EXPECT_EQ(cards[0]->width(), cards[2]->width());
      EXPECT_EQ(cards[0]->y(), cards[2]->y()) << "one row of three";
      EXPECT_GE(cards[0]->height(), 196);
      // Qt's right() is the last pixel inside the card, one less than left plus width. A card at 0
      // that is 360 wide ends at 359, and with the next one at 376 the gap is 376 - 359 - 1 = 16.
      EXPECT_EQ(cards[1]->x() - cards[0]->geometry().right() - 1, 16) << "16 between columns";
      // Six pixels down is past the border and above the card's content, so the fill colour is
      // what gets read.
      const QColor card = test::pixelAt(cards[0], QPoint(cards[0]->width() / 2, 6));
      EXPECT_TRUE(test::near(card, tokens().surface, 3)) << "cards are drawn on the surface colour";
      test::saveScreen(window.get(), QStringLiteral("projects_home_%1_%2")
                                         .arg(width)
                                         .arg(brightness == Brightness::dark ? "dark" : "light"));
      const QString name = brightness == Brightness::dark ? "dark" : "light";
      // The account chrome's bar and its popovers.
      test::saveScreen(page->chrome(), QStringLiteral("projects_home_bar_%1_%2").arg(width).arg(name));
      UserMenu* menu = page->chrome()->userMenu();
      test::click(menu);
      settle();
      test::saveScreen(window.get(), QStringLiteral("projects_home_user_menu_%1_%2").arg(width).arg(name));
      // Closed before the meter is opened, so each picture shows one popover.
      menu->popover()->close();
      // A hidden meter can't be clicked, so its picture is taken only where the bar shows it.
      if (page->chrome()->creditMeter()->isVisible()) {
        test::click(page->chrome()->creditMeter());
        settle();
        test::saveScreen(window.get(),
                         QStringLiteral("projects_home_credit_popover_%1_%2").arg(width).arg(name));
        if (auto* popover = page->chrome()->creditMeter()->popover()) popover->close();
      }
      window.reset();
    }
  }
}

}  // namespace
}  // namespace quorvel
