/*
 * Tests the people page against a scripted service: each test sets the answers it needs, opens the
 * page, then acts through widgets or the page's own methods. The fixture signs in, gives default
 * answers for an owner, and takes the page down before the session. Further tests cover presence
 * and layout within a single turn, a service that keeps its own store, and the plain functions for
 * matrix headers and chip placement. Answers must be in place before open(), because the page
 * starts loading in its constructor.
 */
#include "desktop/pages/people/people_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/chrome/member_face.h"
#include "desktop/pages/people/people_sections.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_overlays.h"
#include "features/people/people_controller.h"
#include "fixture_people.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The projects that open() parses. Their id matches the p1 in the scripted paths; the role here
// and the one in the members answer are set separately and should agree.
const char* kOwnerProject = R"({"id":"p1","name":"Thesis","role":"owner"})";
const char* kViewerProject = R"({"id":"p1","name":"Seminar","role":"viewer"})";
const char* kArchivedProject = R"({"id":"p1","name":"Old","role":"viewer","is_archived":true})";

// The members answer for a given role. With "owner" the user is Ada (u1), with any other role it
// is Cy (u3). Bo has one permission override, and the three invitations cover a pending, an
// expired and an accepted state.
std::string members(const std::string& role) {
  return R"({"members":[
    {"id":"m1","user_id":"u1","email":"ada@uni.edu","name":"Ada Demo","role":"owner","is_owner":true,"is_you":)" +
         std::string(role == "owner" ? "true" : "false") + R"(},
    {"id":"m2","user_id":"u2","email":"bo@uni.edu","name":"Bo Brant","role":"editor","override_count":1},
    {"id":"m3","user_id":"u3","email":"cy@uni.edu","name":"Cy","role":"viewer","is_you":)" +
         std::string(role == "owner" ? "false" : "true") + R"(}],
    "invitations":[{"id":7,"email":"dee@uni.edu","status":"pending","role":"commenter"},
                   {"id":8,"email":"old@uni.edu","status":"expired"},
                   {"id":9,"email":"gone@uni.edu","status":"accepted"}],
    "assignable_roles":["viewer","commenter","editor","admin"],
    "your_role":")" +
         role + R"(","your_permissions":[]})";
}

class PeoplePageTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    test::useTestAssets();
    kit.SetUp();
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
    signIn();
    // Called from SetUp and not from a constructor, so a derived fixture's override is the one
    // that runs.
    script();
  }
  // The service's answers; a test of the kept store gives its own.
  virtual void script() {
    // Defaults for an owner. A test that needs another answer sets the same method and path again
    // before open().
    service.on("GET", api("/projects/p1/members"), FixtureReply::json(200, members("owner")));
    service.on("GET", api("/roles"),
               FixtureReply::json(200, R"({"roles":["viewer","commenter","editor","admin","owner"],"groups":[
                 {"group":"Papers","rows":[{"label":"Read","roles":["viewer","commenter","editor","admin","owner"]},
                   {"label":"Delete the project","roles":["owner"],"note":"OWNER ONLY"}]}]})"));
    service.on("GET", api("/projects/p1/credits"),
               FixtureReply::json(200, R"({"balance":{"available":5},"owner_pro":true})"));
    service.on("GET", api("/projects/p1/invite-link"),
               FixtureReply::json(200, R"({"enabled":true,"role":"viewer","url":"https://q.example/j/1"})"));
    // The actor is the signed-in owner, which is why the card is expected to say "You".
    service.on(
        "GET", api("/projects/p1/activity"),
        FixtureReply::json(200, R"([{"actor_user_id":"u1","actor_name":"Ada Demo","what":"invited Dee"}])"));
    service.on("GET", api("/invitations"), FixtureReply::json(200, "[]"));
  }
  // The order matters: dialogs are closed so their coroutines can end, requests finish while their
  // objects exist, and the page goes before the session. Disposing the session first would make
  // the page react to losing its controller.
  void TearDown() override {
    for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    page.reset();
    if (session) session->dispose();
    session.reset();
    kit.TearDown();
  }
  // The session gets its inputs and the navigator its route before the page is made, since the
  // page's constructor reads both.
  void open(const char* project = kOwnerProject, std::optional<QString> place = std::nullopt) {
    session =
        std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(project)), "p1");
    session->setControllerInputs(*app, *locator);
    WorkspaceRoute route;
    route.projectId = "p1";
    route.mode = WorkspaceMode::people;
    route.place = std::move(place);
    navigator.reset(route);
    page = std::make_unique<PeoplePage>(*locator, *session);
    locator->provideTo(page.get());
    page->resize(1280, 900);
    page->show();
    settle();
  }
  // Waits until no request is running and the members are there. A test that expects the load to
  // fail cannot use it.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return client.exchangesUnderWay() == 0 && page->controller() && !page->controller()->loading() &&
             page->controller()->members();
    }));
    // One more turn for queued work, such as the scroll position that a rebuild puts back.
    QCoreApplication::processEvents();
  }
  // The cards' titles from top to bottom.
  QStringList sectionTitles() const {
    // Found by class name and filtered by visibility, so a section the page has hidden is not
    // counted.
    QList<QWidget*> sections;
    for (auto* section : page->findChildren<QWidget*>()) {
      if (section->inherits("quorvel::PeopleSection") && section->isVisibleTo(page.get()))
        sections << section;
    }
    // findChildren() follows the object tree, not the screen, so the sections are sorted by their
    // position in the page.
    std::sort(sections.begin(), sections.end(), [this](QWidget* a, QWidget* b) {
      return a->mapTo(page.get(), QPoint()).y() < b->mapTo(page.get(), QPoint()).y();
    });
    QStringList titles;
    for (QWidget* section : sections) titles << section->accessibleName();
    return titles;
  }
  // The text must match in full; a label that merely contains it does not count.
  bool shows(const QString& text) const {
    for (TextLabel* label : page->findChildren<TextLabel*>())
      if (label->isVisibleTo(page.get()) && label->text() == text) return true;
    return false;
  }
  QStringList toastTexts() const {
    QStringList out;
    for (const ToastMessage& t : toasts.toasts()) out << t.message;
    return out;
  }
  void leaveRunningRemoval(const ProjectMemberRow& member);
  // Searches the open dialogs only. It gives null while the dialog is not there yet, so waitUntil
  // can poll it.
  template <class T>
  T* inRoute(const QString& name) const {
    for (ModalRoute* route : ModalRoute::openRoutes())
      if (T* found = route->findChild<T*>(name)) return found;
    return nullptr;
  }

  test::KitSetup kit;
  // Declared before the page, so the page is destroyed first even when the assertion in TearDown
  // returns early.
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<PeoplePage> page;
};

TEST_F(PeoplePageTest, AnOwnerSeesEveryCardAndOnlyListedInvitationStates) {
  open();
  EXPECT_EQ(sectionTitles(), (QStringList{"Here now", "Invite by email", "Members", "Pending invitations",
                                          "Invite link", "What each role can do", "Recent activity"}));
  EXPECT_TRUE(shows("The project owner’s Pro plan has no people limit."));
  EXPECT_TRUE(shows("dee@uni.edu"));
  EXPECT_TRUE(shows("old@uni.edu"));
  EXPECT_FALSE(shows("gone@uni.edu")) << "an accepted invitation is not listed";
  EXPECT_TRUE(shows("You")) << "the user's own activity";
  EXPECT_TRUE(shows("Only you are in this project"));
  EXPECT_FALSE(page->findChild<QWidget*>("viewerBanner"));
  // The owner's row and the user's own row have no role picker; Bo's and Cy's do.
  QStringList names;
  for (DButton* button : page->membersSection()->roleButtons()) names << button->accessibleName();
  // The names use the first name alone and the role's title, so "Bo Brant" as editor reads "Role
  // for Bo: Editor".
  EXPECT_EQ(names, (QStringList{"Role for Bo: Editor", "Role for Cy: Viewer"}));
  EXPECT_FALSE(page->findChild<QWidget*>("leaveProjectButton")) << "the owner cannot leave";
  // The controller announces several changes during loading, yet the page asks for the activity
  // once.
  EXPECT_EQ(service.requestsTo(api("/projects/p1/activity")).size(), 1u);
}

TEST_F(PeoplePageTest, AViewerSeesTheBannerAndNoWaysToChangeAnything) {
  // Replaces the owner's answer set in SetUp; the user is now Cy.
  service.on("GET", api("/projects/p1/members"), FixtureReply::json(200, members("viewer")));
  open(kViewerProject);
  EXPECT_TRUE(shows("You are a Viewer on this project"));
  EXPECT_FALSE(page->inviteSection());
  EXPECT_FALSE(page->linkSection());
  EXPECT_TRUE(page->membersSection()->roleButtons().isEmpty());
  EXPECT_TRUE(page->findChildren<DButton*>("invitationResend").isEmpty());
  EXPECT_TRUE(page->findChild<QWidget*>("leaveProjectButton")) << "anyone but the owner may leave";
  // The viewer's page does not even ask for what it cannot show, so neither the link nor the
  // activity was requested.
  EXPECT_EQ(service.requestsTo(api("/projects/p1/invite-link")).size(), 0u);
  EXPECT_EQ(service.requestsTo(api("/projects/p1/activity")).size(), 0u);
}

TEST_F(PeoplePageTest, AnArchivedProjectSaysSoToAViewer) {
  // The user is a viewer here too, so both banner texts would apply and the archive must win.
  service.on("GET", api("/projects/p1/members"), FixtureReply::json(200, members("viewer")));
  open(kArchivedProject);
  EXPECT_TRUE(shows("This project is archived"));
}

TEST_F(PeoplePageTest, ARefusedRemovalKeepsTheDialogOpenUntilCancelled) {
  service.on("DELETE", api("/projects/p1/members/m2"),
             FixtureReply::json(403, R"({"error":{"message":"You may not remove members."}})"));
  open();
  // A copy, because the controller may replace its list while the removal runs.
  const ProjectMemberRow bo = page->controller()->members()->members[1];
  auto removing = page->remove(bo);
  // The coroutine opens the dialog; the button can be clicked only once it exists.
  ASSERT_TRUE(test::waitUntil([&] { return inRoute<DButton>("runDialogConfirm") != nullptr; }));
  QTest::mouseClick(inRoute<DButton>("runDialogConfirm"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return toastTexts().contains("You may not remove members."); }));
  ASSERT_EQ(ModalRoute::openRoutes().size(), 1) << "the dialog stays";
  EXPECT_TRUE(ModalRoute::openRoutes().first()->isDismissible()) << "not busy any more";
  QTest::mouseClick(inRoute<DButton>("runDialogCancel"), Qt::LeftButton);
  // remove() ends when its dialog closes, so awaiting it before the click on Cancel would not
  // return.
  test::await(std::move(removing));
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());
  EXPECT_FALSE(toastTexts().contains("Bo Brant no longer has access"));
}

// Leaves the removal dialog by Escape, through the window, while the service
// holds the removal.
void PeoplePageTest::leaveRunningRemoval(const ProjectMemberRow& member) {
  // The answer is held back before its headers, so the removal stays on its way until
  // service.release().
  FixtureReply slow = FixtureReply::json(204, "");
  slow.stallBeforeHeaders = true;
  // The path is built from the member's id: for Bo, whose id is m2, it ends in /members/m2.
  service.on("DELETE", api("/projects/p1/members/" + member.id.value_or(QString()).toStdString()), slow);
  // The user's window is the active one: keys reach what has the focus there.
  QApplication::setActiveWindow(page.get());
  auto removing = page->remove(member);
  ASSERT_TRUE(test::waitUntil([&] { return inRoute<DButton>("runDialogConfirm") != nullptr; }));
  QTest::mouseClick(inRoute<DButton>("runDialogConfirm"), Qt::LeftButton);
  // Escape must come while the request is out and its timers are set; pressed earlier, it would
  // test a dialog that has nothing running.
  ASSERT_TRUE(test::waitUntil([&] { return client.requestsTimed() == 1 && clock.activeTimers() >= 2; }));
  // Sent to the window and not to a widget, so the key takes the route a real one takes.
  QTest::keyClick(page->windowHandle(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty()) << "Escape leaves while the removal runs";
  // The page's coroutine ends with the dialog although the service has not answered yet.
  test::await(std::move(removing));
}

TEST_F(PeoplePageTest, ARemovalLeftWhileItRunsStillSaysWhenItIsDone) {
  open();
  const ProjectMemberRow bo = page->controller()->members()->members[1];
  leaveRunningRemoval(bo);
  // The dialog is gone by now, so the toast can only come from the closure that went on running.
  service.release();
  ASSERT_TRUE(test::waitUntil([&] { return toastTexts().contains("Bo Brant no longer has access"); }));
}

TEST_F(PeoplePageTest, ARemovalLeftWhileTheServiceNeverAnswersEndsInAToast) {
  open();
  const ProjectMemberRow bo = page->controller()->members()->members[1];
  leaveRunningRemoval(bo);
  // Moves the test's clock, not real time, far enough for the unanswered removal to be given up.
  clock.advance(std::chrono::seconds(20));
  // The removal went out and heard nothing: it is told as one that may
  // still be made, not as one that could not be sent.
  ASSERT_TRUE(test::waitUntil([&] {
    for (const QString& text : toastTexts())
      if (text.contains(QStringLiteral("The change may still go through"))) return true;
    return false;
  }));
  EXPECT_FALSE(toastTexts().contains("Bo Brant no longer has access"));
  // Lets the held answer go before TearDown waits for the requests to end.
  service.release();
}

// The link's role picker offers Viewer and Commenter; a link given another
// role elsewhere selects neither, as its title names the role it gives.
TEST_F(PeoplePageTest, TheLinksRolePickerSelectsOnlyTheRoleTheLinkGives) {
  // A selected index of -1 means that neither segment is chosen, which the editor case expects.
  const struct {
    const char* role;
    const char* title;
    int selected;
  } cases[] = {
      {"viewer", "Anyone with the link can join as Viewer", 0},
      {"commenter", "Anyone with the link can join as Commenter", 1},
      {"editor", "Anyone with the link can join as Editor", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    service.on("GET", api("/projects/p1/invite-link"),
               FixtureReply::json(200, std::string(R"({"enabled":true,"role":")") + c.role +
                                           R"(","url":"https://q.example/j/1"})"));
    open();
    auto* picker = page->findChild<DSegmentedBase*>(QStringLiteral("inviteLinkRole"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selectedIndex(), c.selected);
    EXPECT_TRUE(shows(QString::fromUtf8(c.title)));
    // The next open() replaces the session first, which would leave the old page without one. So
    // each round takes down its page, then its session.
    page.reset();
    session->dispose();
    session.reset();
  }
}

TEST_F(PeoplePageTest, ChipKeysMakeChipsOnceIgnoringCaseAndBackspaceTakesTheLast) {
  open();
  InviteByEmailSection* invite = page->inviteSection();
  ASSERT_TRUE(invite);
  QLineEdit* input = invite->input();
  input->setFocus();
  // The comma ends the first address and the last space ends the second, which differs from it
  // only in case and is dropped.
  QTest::keyClicks(input, "Eve@Uni.edu, eve@uni.EDU ");
  EXPECT_EQ(invite->draft(), QStringList{"Eve@Uni.edu"}) << "the first spelling stays";
  // Bo is already a member, yet the address still becomes a chip; it is only left out of the count
  // on the button.
  QTest::keyClicks(input, "bo@uni.edu");
  QTest::keyClick(input, Qt::Key_Tab);
  EXPECT_EQ(invite->draft(), (QStringList{"Eve@Uni.edu", "bo@uni.edu"}));
  EXPECT_TRUE(input->hasFocus()) << "Tab with text keeps the focus";
  QTest::keyClicks(input, "nodot@host");
  QTest::keyClick(input, Qt::Key_Enter);  // the keypad's Enter
  EXPECT_EQ(invite->draft().size(), 3);
  // Three chips but one that counts: Bo is a member and nodot@host is not valid, which leaves Eve
  // and the singular label.
  EXPECT_EQ(invite->sendButton()->label(), QString("Send invite"))
      << "a member's and a bad address do not count";
  // The input is empty after Enter, so Backspace takes the last chip, nodot@host.
  QTest::keyClick(input, Qt::Key_Backspace);
  EXPECT_EQ(invite->draft(), (QStringList{"Eve@Uni.edu", "bo@uni.edu"}));
  QTest::keyClicks(input, "x");
  QTest::keyClick(input, Qt::Key_Backspace);
  EXPECT_EQ(invite->draft().size(), 2) << "with text in the input Backspace deletes text";
}

TEST_F(PeoplePageTest, OnlySentAddressesLeaveAndTheNoteGoesWithThem) {
  // One address succeeds and one fails within the same 200 answer, so the result has to be read
  // for each address.
  service.on("POST", api("/projects/p1/invitations"),
             FixtureReply::json(200, R"({"outcomes":[{"email":"eve@uni.edu","result":"sent"},
                                                     {"email":"fay@uni.edu","result":"failed"}]})"));
  open();
  InviteByEmailSection* invite = page->inviteSection();
  invite->commit("Eve@uni.edu fay@uni.edu");
  invite->setNoteOpen(true);
  // 200 characters over the limit, to show that the note is cut and not refused.
  invite->setNoteText(QString(1200, u'n'));
  EXPECT_EQ(invite->sendButton()->label(), QString("Send 2 invites"));
  test::await(invite->send());
  const Json body = Json::parse(service.requestsTo(api("/projects/p1/invitations")).back().body);
  EXPECT_EQ(body["emails"], Json::parse(R"(["Eve@uni.edu","fay@uni.edu"])"));
  // No role was picked in this test, so this is the section's default.
  EXPECT_EQ(body["role"], "editor");
  EXPECT_EQ(body["message"].get<std::string>().size(), 1000u) << "the note is cut at 1,000 characters";
  EXPECT_EQ(invite->draft(), QStringList{"fay@uni.edu"});
  EXPECT_TRUE(toastTexts().contains("Invitation sent"));
}

TEST_F(PeoplePageTest, TheLinkSwitchTurnsTheLinkOffFromItsOwnClickWithoutMovingThePage) {
  service.on("PUT", api("/projects/p1/invite-link"),
             FixtureReply::json(200, R"({"enabled":false,"role":"viewer"})"));
  open();
  auto* toggle = page->linkSection()->findChild<DToggle*>("inviteLinkToggle");
  ASSERT_TRUE(toggle);
  page->scrollArea()->verticalScrollBar()->setValue(400);
  // Read back because the scroll bar limits the value to its range, which may end before 400.
  const int scrolled = page->scrollArea()->verticalScrollBar()->value();
  toggle->setFocus();
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return shows("Invite link is off"); }));
  // The rebuild puts the scroll position back in a queued call, which has to run before the
  // comparison.
  QCoreApplication::processEvents();
  // Only the changed setting is sent; the role is not repeated in the request.
  EXPECT_EQ(Json::parse(service.requestsTo(api("/projects/p1/invite-link")).back().body),
            Json::parse(R"({"enabled":false})"));
  EXPECT_EQ(page->scrollArea()->verticalScrollBar()->value(), scrolled);
}

TEST_F(PeoplePageTest, TheInvitePlaceFocusesTheInputOnce) {
  open(kOwnerProject, QStringLiteral("invite"));
  // The input exists only after the members have loaded and the card is built, so the focus is
  // waited for.
  ASSERT_TRUE(test::waitUntil([&] { return page->inviteSection()->input()->hasFocus(); }));
}

TEST_F(PeoplePageTest, ARosterChangeUpdatesPresenceWithoutRebuildingThePage) {
  open();
  const int builds = page->builds();
  // Raised by hand with the roster unchanged, which separates the presence path from the rebuild
  // path.
  emit session->changed();
  QCoreApplication::processEvents();
  EXPECT_EQ(page->builds(), builds);
  EXPECT_EQ(page->hereNow()->trailingText(), QString("live"));
  EXPECT_FALSE(locator->workspaceChrome().current().presenceLabel) << "only the user is here";
  EXPECT_FALSE(locator->workspaceChrome().current().showSearch);
}

// The user's own row keeps its leave button out of sight until the row is
// hovered or the button has the focus, and fades it in; the row takes the
// hover colour; a member in the roster wears the live dot on the face.
TEST_F(PeoplePageTest, AMemberRowRevealsLeaveOnHoverOrFocusAndMarksWhoIsOnline) {
  // As a viewer the user is Cy, whose row has the leave button; an owner's page has none.
  service.on("GET", api("/projects/p1/members"), FixtureReply::json(200, members("viewer")));
  open(kViewerProject);
  QApplication::setActiveWindow(page.get());
  auto* leave = page->findChild<DIconButton*>("leaveProjectButton");
  auto* own = page->findChild<QWidget*>("memberRow-u3");
  auto* owner = page->findChild<QWidget*>("memberRow-u1");
  ASSERT_TRUE(leave && own && owner);
  // The hover and the sampled pixels need the row inside the visible part of the page.
  page->scrollArea()->ensureWidgetVisible(own);
  QCoreApplication::processEvents();
  EXPECT_FALSE(leave->isRevealed());
  EXPECT_EQ(leave->revealOpacity(), 0.0);
  const QColor hoverFill = QuorvelTokens::of(page.get()).rowHover;
  const QPoint edge(3, own->height() / 2);  // left of the face, inside the row
  // Checked before the hover, so the later match proves a change and not a colour that was there
  // all along.
  EXPECT_FALSE(test::near(test::pixelAt(own, edge), hoverFill));

  test::hoverInWindow(own);
  EXPECT_TRUE(leave->isRevealed());
  // 50 ms falls inside the fade, and the 60 ms added below bring it to 110 ms, when it must be
  // complete.
  kit.advance(Millis(50));
  EXPECT_GT(leave->revealOpacity(), 0.0);
  EXPECT_LT(leave->revealOpacity(), 1.0) << "it fades in";
  kit.advance(Millis(60));
  EXPECT_EQ(leave->revealOpacity(), 1.0);
  EXPECT_TRUE(test::near(test::pixelAt(own, edge), hoverFill));

  test::hoverInWindow(owner);
  EXPECT_FALSE(leave->isRevealed()) << "another row's hover is not its own";
  kit.settle();
  EXPECT_EQ(leave->revealOpacity(), 0.0);
  EXPECT_FALSE(test::near(test::pixelAt(own, edge), hoverFill));
  EXPECT_TRUE(test::near(test::pixelAt(owner, edge), hoverFill));

  // The button is transparent but not hidden, since a hidden widget could not take the focus.
  EXPECT_EQ(test::tabUntil(page.get(), [&](QWidget* w) { return w == leave; }), leave)
      << "the faded button stays in the keyboard's reach";
  EXPECT_TRUE(leave->isRevealed()) << "focus shows it without a hover";

  // Gives null for a missing dot and for one that exists but is hidden, so the checks do not
  // depend on how a row hides it.
  const auto dotOf = [&](QWidget* row) {
    QWidget* dot = row->findChild<MemberFace*>()->findChild<QWidget*>("memberFaceOnline");
    return dot && dot->isVisibleTo(row) ? dot : nullptr;
  };
  EXPECT_FALSE(dotOf(owner));
  // The roster goes straight to the section, without the session, and holds Ada alone although the
  // user is Cy.
  page->membersSection()->updatePresence(
      {PresenceMember(shareJson(Json::parse(R"({"user_id":"u1","name":"Ada","view":"library"})")), "u3")});
  ASSERT_TRUE(dotOf(owner));
  EXPECT_EQ(dotOf(owner)->toolTip(), QString("Online now"));
  EXPECT_FALSE(dotOf(own)) << "only who is in the roster";
  page->membersSection()->updatePresence({});
  EXPECT_FALSE(dotOf(owner)) << "gone when they leave";
}

// A member row's role button sits at the row's right end: its menu hangs
// from the button's right edge even where there is room to its right.
TEST_F(PeoplePageTest, TheRoleMenuOfARowHangsFromItsButtonsRightEdge) {
  open();
  // Far wider than the column may grow, so there is free space to its right and the menu's side is
  // a choice, not a necessity.
  page->resize(1600, 900);
  QCoreApplication::processEvents();
  DButton* role = page->membersSection()->roleButtons().first();
  page->scrollArea()->ensureWidgetVisible(role);
  QCoreApplication::processEvents();
  test::clickInWindow(role);
  ASSERT_EQ(ModalRoute::openRoutes().size(), 1);
  QWidget* panel = nullptr;
  for (QWidget* child : ModalRoute::openRoutes().first()->findChildren<QWidget*>())
    if (child->inherits("quorvel::DMenuPanel")) panel = child;
  ASSERT_TRUE(panel);
  // Both right edges are measured in the page's coordinates, because the button and the menu have
  // different parents.
  const int buttonRight = role->mapTo(page.get(), QPoint(role->width(), 0)).x();
  EXPECT_EQ(panel->mapTo(page.get(), QPoint(panel->width(), 0)).x(), buttonRight);
  EXPECT_LT(buttonRight + 300, page->width()) << "there was room to the right";
}

// People arriving grow the Here now card; the cards under it are in their new
// places by the end of the change's own turn, before any posted layout work,
// and nothing is left for that work to move.
TEST_F(PeoplePageTest, ARosterChangeIsLaidOutInTheTurnOfTheChange) {
  // Set before open() but asked for by the presence update further down, which brings the roster
  // to three people.
  service.on("POST", api("/projects/p1/presence"), FixtureReply::json(200, R"({"members":[
    {"user_id":"u1","name":"Ada Demo","view":"people"},
    {"user_id":"u2","name":"Bo Brant","view":"writing","detail":"Editing ch. 2"},
    {"user_id":"u3","name":"Cy","view":"reader"}]})"));
  open();
  ASSERT_TRUE(session->isLive());
  QWidget* members = page->membersSection();
  ASSERT_NE(members, nullptr);
  const auto top = [&](QWidget* widget) { return widget->mapTo(page.get(), QPoint()).y(); };
  const int before = top(members);
  // Stays empty until a change with three people has been seen, which is also what the wait below
  // looks for.
  std::optional<int> inTurn;
  int rowsInTurn = 0;
  // Connected after the page, so it sees the page as the change left it.
  QObject::connect(session.get(), &ChangeNotifier::changed, page.get(), [&] {
    // The session announces other changes too, and those are passed over.
    if (session->roster().size() != 3) return;
    inTurn = top(members);
    // A face counts only if it is visible and has a height, so a row that was made but not yet
    // laid out does not.
    for (auto* face : page->hereNow()->findChildren<MemberFace*>())
      rowsInTurn += face->isVisible() && face->height() > 0;
  });
  session->updatePresence(Json{{"view", "people"}});
  ASSERT_TRUE(test::waitUntil([&] { return inTurn.has_value(); }));
  // A layout request can post another to the parent above it, so several rounds are run to let
  // them all climb. Position and sizes must be unchanged after them.
  for (int round = 0; round < 8; ++round) QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(page->hereNow()->rowCount(), 3);
  EXPECT_EQ(rowsInTurn, 3) << "the new rows are shown and sized in the change's turn";
  EXPECT_GT(*inTurn, before) << "the members moved down under the grown card at once";
  EXPECT_EQ(top(members), *inTurn) << "the posted layout work moved nothing further";
  // The scroll range and the content's height are those a fresh sizing of
  // the content gives.
  QScrollArea* scroll = page->scrollArea();
  // Taken before another request is sent to the scroll area. If the page had dropped a request
  // that was still needed, the repeated sizing would change these numbers.
  const int range = scroll->verticalScrollBar()->maximum();
  const int height = scroll->widget()->height();
  EXPECT_GT(range, 0);
  QEvent again(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(scroll, &again);
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), range);
  EXPECT_EQ(scroll->widget()->height(), height);
}

// The kept store of the demo service: the seminar's viewer is refused by the
// service itself, and the page says so.
class PeoplePageStoreTest : public PeoplePageTest {
 protected:
  void script() override {
    // The store's user is u1, here the viewer Ada, while Olive (u9) owns the project.
    const Json kept = Json::parse(R"({"projects":{"p1":{"your_role":"viewer","you":"u1","members":[
      {"id":"m1","user_id":"u9","email":"own@uni.edu","name":"Olive","role":"owner"},
      {"id":"m2","user_id":"u1","email":"a@b.c","name":"Ada","role":"viewer"},
      {"id":"m3","user_id":"u3","email":"cy@uni.edu","name":"Cy","role":"commenter"}]}}})");
    people = std::make_shared<test::FixturePeople>(service, kept);
    // Each route's handler holds its own shared pointer to the store, so the store lives as long
    // as a handler can be called.
    for (const auto& [method, served] : people->routes("/api/v1"))
      service.onRequest(method, served, [kept = people](const test::RecordedRequest& request) {
        return kept->answer("/api/v1", request);
      });
    // An empty object, so the owner's plan is not given.
    service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/invitations"), FixtureReply::json(200, "[]"));
  }
  std::shared_ptr<test::FixturePeople> people;
};

TEST_F(PeoplePageStoreTest, TheServiceRefusesAViewersChangeAndThePageSaysWhy) {
  open(kViewerProject);
  EXPECT_TRUE(shows("You are a Viewer on this project"));
  EXPECT_TRUE(shows("Olive"));
  // Called directly because a viewer's page offers no role picker. Cy has no overrides in this
  // store, so no confirmation opens and the request goes out at once.
  test::await(page->setRole(page->controller()->members()->members[2], "editor"));
  EXPECT_TRUE(toastTexts().contains("Your role in this project does not allow this change."));
  // One request did go out, so the refusal is the service's answer and not a check made in the
  // page.
  EXPECT_EQ(service.requestsTo(api("/projects/p1/members/m3")).size(), 1u);
  EXPECT_EQ(page->controller()->members()->members[2].role, QString("commenter"));
}

// The Here now card's rows, top to bottom, and what each shows in reading
// order (line by line, the editing chip on the row's middle last): every
// visible text of the row, its face dimmed or not.
struct HereNowRow {
  // Kept so that tests can compare identity: the same pointer after a change means that the row
  // was not made again.
  QWidget* widget = nullptr;
  QStringList words;
  bool dimmed = false;
};

QList<HereNowRow> hereNowRows(HereNowSection* card) {
  QList<QWidget*> rows;
  for (QWidget* row : card->findChildren<QWidget*>())
    if (row->inherits("quorvel::PeopleSectionRow") && row->isVisibleTo(card)) rows << row;
  const auto top = [card](QWidget* w) { return w->mapTo(card, QPoint()).y(); };
  std::sort(rows.begin(), rows.end(), [&](QWidget* a, QWidget* b) { return top(a) < top(b); });
  QList<HereNowRow> out;
  for (QWidget* row : rows) {
    QList<TextLabel*> labels;
    // Labels that are hidden or have no width are left out, as a reader would not see them.
    for (TextLabel* label : row->findChildren<TextLabel*>())
      if (label->isVisibleTo(row) && label->width() > 0) labels << label;
    const auto at = [row](QWidget* w) { return w->mapTo(row, QPoint()); };
    // Labels are grouped into bands 12 pixels high and read left to right within a band. Tops at
    // 13 and 20 both fall in band 1 and are ordered by x; 13 and 25 fall in bands 1 and 2.
    std::sort(labels.begin(), labels.end(), [&](TextLabel* a, TextLabel* b) {
      return at(a).y() / 12 != at(b).y() / 12 ? at(a).y() < at(b).y() : at(a).x() < at(b).x();
    });
    HereNowRow shown{row, {}, false};
    for (TextLabel* label : labels) shown.words << label->shownText();
    // A dimmed face is recognised by having a graphics effect at all, not by how strong the effect
    // is.
    if (auto* face = row->findChild<MemberFace*>()) shown.dimmed = face->graphicsEffect() != nullptr;
    out << shown;
  }
  return out;
}

// People come, go and change what they do: each change shows the roster in
// its order with each person's name, role, "you", what they do and the
// editing mark, as a row made for that change would; a person who stays
// keeps their row, and a change of what people do makes no widget.
TEST_F(PeoplePageTest, HereNowFollowsTheRosterKeepingTheRowsOfThoseWhoStay) {
  // Sets the next presence answer, asks for it, waits for the session's change and returns the
  // rows then on show. On every call it also checks that no card was rebuilt.
  const auto presence = [this](const char* members) {
    service.on("POST", api("/projects/p1/presence"),
               FixtureReply::json(200, std::string(R"({"members":)") + members + "}"));
    const int builds = page->builds();
    bool seen = false;
    const QMetaObject::Connection once =
        QObject::connect(session.get(), &ChangeNotifier::changed, page.get(), [&] { seen = true; });
    session->updatePresence(Json{{"view", "people"}});
    EXPECT_TRUE(test::waitUntil([&] { return seen; }));
    // The connected lambda refers to a local variable, so it must be cut off before this function
    // returns.
    QObject::disconnect(once);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->builds(), builds) << "a roster change builds no card";
    return hereNowRows(page->hereNow());
  };
  const auto widgetsOf = [](QWidget* row) {
    QList<QWidget*> all = row->findChildren<QWidget*>();
    all << row;
    // Sorted by address, so two lists are equal exactly when they hold the same widgets, whatever
    // their order.
    std::sort(all.begin(), all.end());
    return all;
  };
  open();
  ASSERT_TRUE(session->isLive());

  QList<HereNowRow> rows = presence(R"([
    {"user_id":"u1","name":"Ada Demo","view":"library"},
    {"user_id":"u2","name":"Bo Brant","view":"writing","detail":"Editing ch. 2"},
    {"user_id":"u3","name":"Cy","idle":true,"idle_for_seconds":150}])");
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].words, QStringList({"Ada Demo", "Owner", "you", "library"}));
  // The detail is shown in place of the view's name, and the writing view adds the editing mark.
  EXPECT_EQ(rows[1].words, QStringList({"Bo Brant", "Editor", "Editing ch. 2", "EDITING"}));
  // 150 seconds are two and a half minutes, which the card shows as 3.
  EXPECT_EQ(rows[2].words, QStringList({"Cy", "Viewer", "Idle for 3 min"}));
  EXPECT_EQ(QList<bool>({rows[0].dimmed, rows[1].dimmed, rows[2].dimmed}), QList<bool>({false, false, true}));
  EXPECT_EQ(page->hereNow()->trailingText(), QString("live · updated just now"));
  // Remembered to show later that these two rows are the same objects after the roster was
  // reordered.
  QWidget* ada = rows[0].widget;
  QWidget* cy = rows[2].widget;
  const QList<QWidget*> adaParts = widgetsOf(ada);

  // Bo leaves, Cy comes back first, a guest who is no member arrives last.
  rows = presence(R"([
    {"user_id":"u3","name":"Cy","view":"reader","location":"Reading"},
    {"user_id":"u1","name":"Ada Demo","view":"library"},
    {"user_id":"u9","name":"Guest","view":"writing","detail":"Editing ch. 3"}])");
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].words, QStringList({"Cy", "Viewer", "Reading"}));
  EXPECT_EQ(rows[1].words, QStringList({"Ada Demo", "Owner", "you", "library"}));
  // No role appears between the name and the activity, because u9 is not among the project's
  // members.
  EXPECT_EQ(rows[2].words, QStringList({"Guest", "Editing ch. 3", "EDITING"}));
  EXPECT_FALSE(rows[0].dimmed) << "Cy back from idle is drawn at full strength";
  EXPECT_EQ(rows[0].widget, cy) << "Cy stays, and so does the row";
  EXPECT_EQ(rows[1].widget, ada);
  EXPECT_EQ(widgetsOf(ada), adaParts) << "an unchanged person's row is left as it was";
  EXPECT_EQ(page->hereNow()->findChildren<MemberFace*>().size(), 3) << "Bo's row went with him";
  const QRect cyTop = rows[0].widget->geometry();
  const QRect adaSecond = rows[1].widget->geometry();
  EXPECT_EQ(cyTop.top(), 0);
  // QRect::bottom() is the last row of pixels inside the rectangle, so adding 1 means that the
  // rows touch without a gap.
  EXPECT_EQ(adaSecond.top(), cyTop.bottom() + 1) << "laid out in the roster's order";

  // The same people doing something else: no widget is made or taken away.
  QList<QWidget*> before;
  // All widgets of all rows are pooled, so one made or removed in any row makes the comparison
  // below fail.
  for (const HereNowRow& row : rows) before << widgetsOf(row.widget);
  std::sort(before.begin(), before.end());
  rows = presence(R"([
    {"user_id":"u3","name":"Cy","view":"writing","detail":"Editing ch. 4"},
    {"user_id":"u1","name":"Ada Demo","idle":true},
    {"user_id":"u9","name":"Guest","view":"ask"}])");
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].words, QStringList({"Cy", "Viewer", "Editing ch. 4", "EDITING"}));
  // Idle without a number of seconds gives the general wording instead of minutes.
  EXPECT_EQ(rows[1].words, QStringList({"Ada Demo", "Owner", "you", "Idle in the project"}));
  EXPECT_EQ(rows[2].words, QStringList({"Guest", "ask"}));
  EXPECT_TRUE(rows[1].dimmed);
  QList<QWidget*> after;
  for (const HereNowRow& row : rows) after << widgetsOf(row.widget);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);

  // Alone again, then the stream lost: the card says so and shows nobody.
  rows = presence(R"([{"user_id":"u1","name":"Ada Demo","view":"people"}])");
  ASSERT_EQ(rows.size(), 1);
  // The message stands in a row of the same class, so one row is found here while the card counts
  // no people.
  EXPECT_EQ(rows[0].words.value(0), QString("Only you are in this project"));
  EXPECT_EQ(page->hereNow()->rowCount(), 0);
  EXPECT_TRUE(page->hereNow()->findChildren<MemberFace*>().isEmpty());
  rows = presence(R"([{"user_id":"u2","name":"Bo Brant","view":"library"},
                      {"user_id":"u1","name":"Ada Demo","view":"people"}])");
  ASSERT_EQ(rows.size(), 2);
  // Bo comes first because the roster lists him first; the user is not moved to the top.
  EXPECT_EQ(rows[0].words, QStringList({"Bo Brant", "Editor", "library"}));
  EXPECT_EQ(page->hereNow()->trailingText(), QString("live · updated just now"));
}

TEST_F(PeoplePageTest, HereNowShowsNobodyWhileReconnecting) {
  const QList<ProjectMemberRow> people{
      ProjectMemberRow::fromJson(Json::parse(R"({"user_id":"u2","role":"editor"})"))};
  // The section is used alone, without a page or session, so the live flag can be set directly.
  HereNowSection card(*locator, "p1");
  const QList<PresenceMember> two{
      PresenceMember(shareJson(Json::parse(R"({"user_id":"u1","name":"Ada","view":"library"})")), "u1"),
      PresenceMember(shareJson(Json::parse(R"({"user_id":"u2","name":"Bo","view":"ask"})")), "u1")};
  card.update(two, people, true);
  EXPECT_EQ(card.rowCount(), 2);
  // The roster still names two people. Only the flag differs, and it alone must empty the card.
  card.update(two, people, false);
  EXPECT_EQ(card.rowCount(), 0);
  EXPECT_EQ(card.trailingText(), QString("reconnecting…"));
  EXPECT_TRUE(card.findChildren<MemberFace*>().isEmpty());
}

TEST(RoleMatrixHeader, KnownKeysAndOthersInCapitals) {
  // The commenter key has a short form of its own; a key that is not known, such as guest, is put
  // in capitals.
  EXPECT_EQ(roleMatrixHeader("commenter"), QString("COMM."));
  EXPECT_EQ(roleMatrixHeader("admin"), QString("ADMIN"));
  EXPECT_EQ(roleMatrixHeader("guest"), QString("GUEST"));
}

TEST(ChipPlacement, WrapsChipsAndGivesTheInputItsOwnLineWhenNarrow) {
  // Chips are set 7 apart: 100 + 7 puts the second at 107, and another 107 puts the input at 214.
  // The width of 285 is what remains of 500, less 1.
  const ChipPlacement wide = placeChips({100, 100}, 500);
  EXPECT_EQ(wide.chips[1], QPointF(107, 0));
  EXPECT_EQ(wide.input, QRectF(214, 0, 285, 24));
  // The two chips with their gaps take 314 of 320. The 6 left are too few, so the input moves down
  // by 29, a line of 24 and a gap of 5.
  const ChipPlacement narrow = placeChips({150, 150}, 320);
  EXPECT_EQ(narrow.chips[1], QPointF(157, 0));
  EXPECT_EQ(narrow.input.top(), 29) << "less than 180 left: a line of its own";
  EXPECT_EQ(narrow.input.width(), 319);
  // The second chip would reach from 207 to 407, past the width of 300, so it starts the next
  // line.
  const ChipPlacement wrapped = placeChips({200, 200}, 300);
  EXPECT_EQ(wrapped.chips[1], QPointF(0, 29));
}

}  // namespace
}  // namespace quorvel
