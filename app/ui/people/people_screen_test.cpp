// The tablet's people page over a scripted service: members, presence,
// activity, the invite box and the invitations the user received.

#include "ui/people/people_screen.h"

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>

#include <QLineEdit>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/sse_event.h"
#include "design/kit_test_support.h"
#include "features/people/people_controller.h"
#include "state/app_host.h"
#include "state/project_session.h"
#include "state/session_host.h"
#include "ui/kit/columns.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/shell/tablet_chrome.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Signs in as u1, the same id that kPeopleMembers marks as is_you and that comes first in the
// scripted presence list. Keep the three in step, or the page is given two different ideas of who
// the user is.
class PeopleTestState final : public SessionHost {
 public:
  [[nodiscard]] bool isOnline() const override { return true; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return QStringLiteral("u1"); }
};

// Records what the page asks of the app so that tests can read it afterwards. Links and messages
// are kept in call order, while the other calls are accepted and leave no trace.
class PeopleTestHost final : public AppHost {
 public:
  void open(const LinkTarget& target) override { opened << target; }
  bool openWeb(const QUrl&) override { return true; }
  // The error flag picks the list, so a test that finds its text in `errors` also proves that the
  // page reported it as a failure.
  void showMessage(const QString& text, const MessageOptions& options) override {
    (options.error ? errors : messages) << text;
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QStringList messages;
  QStringList errors;
  QList<LinkTarget> opened;
};

// Bo's name is blank on purpose, which makes the member row fall back to the e-mail address. Two
// entries here are what "Members · 2" counts.
const char* kPeopleMembers = R"({"members":[
  {"id":"m1","user_id":"u1","email":"ada@uni.edu","name":"Ada","role":"owner","is_owner":true,"is_you":true},
  {"id":"m2","user_id":"u2","email":"bo@uni.edu","name":"","role":"editor","colour":"#C2410C"}],
  "assignable_roles":["viewer","commenter","editor"],"your_role":"owner","your_permissions":[]})";

// The number ends up in the visible text, as in "Grace did 3", so order checks can tell events
// apart. The default time is one hour before the fixture clock's 09:00 and therefore reads "1 h".
Json peopleEvent(int n, const char* at = "2026-01-05T08:00:00Z") {
  return Json{{"actor_name", "Grace"}, {"what", "did " + std::to_string(n)}, {"created_at", at}};
}

// Texts come grouped by widget kind, first labels, then section labels, then row titles, and not
// in screen order. Comparing two positions therefore means something only for texts of the same
// kind. Hidden widgets, or those under a hidden parent, are left out.
QStringList peopleTexts(const QWidget* root) {
  QStringList texts;
  for (const TextLabel* label : root->findChildren<TextLabel*>())
    if (label->isVisibleTo(root)) texts << label->text();
  for (const TSectionLabel* label : root->findChildren<TSectionLabel*>())
    if (label->isVisibleTo(root)) texts << label->accessibleFallbackName();
  for (const TListRow* row : root->findChildren<TListRow*>())
    if (row->isVisibleTo(root)) texts << row->title();
  return texts;
}

// Gives null when no visible button has the label, so it also serves as a wait condition for a
// page that has yet to rebuild.
TButton* peopleButton(const QWidget* root, const QString& label) {
  for (TButton* button : root->findChildren<TButton*>())
    if (button->label() == label && button->isVisibleTo(root)) return button;
  return nullptr;
}

// Runs the page against a real session and controller over scripted replies. A test changes a
// reply by registering the same route again, which has to happen before the request it is meant
// for.
class PeopleScreenTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    kit.SetUp();
    service.on("GET", api("/projects/p1/members"), FixtureReply::json(200, kPeopleMembers));
    service.on("GET", api("/roles"), FixtureReply::json(200, R"({"roles":["viewer"],"groups":[]})"));
    service.on("GET", api("/projects/p1/credits"),
               FixtureReply::json(200, R"({"balance":{"available":10},"owner_pro":true})"));
    service.on("GET", api("/invitations"), FixtureReply::json(200, "[]"));
    Json activity = Json::array();
    // Counts down so that the reply is newest first, "did 3" before "did 1", which is the order
    // the page is expected to show.
    for (int n = 3; n >= 1; --n) activity.push_back(peopleEvent(n));
    service.on("GET", api("/projects/p1/activity"), FixtureReply::json(200, activity.dump()));
  }
  // Taken down in order of dependence: the page uses the session and the session's controller, and
  // all widgets use the kit.
  void TearDown() override {
    screen.reset();
    session->dispose();
    kit.TearDown();
  }

  // Waits for the members, for at least one activity entry and for the built columns, since these
  // arrive separately. With an empty activity list or a failing members request the wait can't
  // succeed, so those tests build the page themselves.
  PeopleScreen& open(int width = 1024) {
    screen = std::make_unique<PeopleScreen>(*session, controller(), host, clock);
    screen->resize(width, 1366);
    screen->show();
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return controller().members().has_value() && !screen->activity().isEmpty() && screen->columns();
    }));
    settle();
    return *screen;
  }
  // Rebuilds are queued, and one turn of the loop may queue work for the next, so a single pass
  // might still show the old widgets.
  void settle() {
    for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
  }
  // The session keeps the controller, so the page and the checks look at the same one. The id has
  // to match the "p1" in the scripted routes.
  PeopleController& controller() {
    return session->feature<PeopleController>(
        [this] { return std::make_unique<PeopleController>(quorvelApi, QStringLiteral("p1")); });
  }
  void type(const QString& text) {
    // As typed: the field tells only of edits, not of texts set from code.
    screen->inviteField()->lineEdit()->selectAll();
    // Replaces the whole text, because everything was selected just before. Calling type() twice
    // doesn't append.
    screen->inviteField()->lineEdit()->insert(text);
    QCoreApplication::processEvents();
  }
  // Gives an empty value when no invite was sent, and otherwise the body of the latest one.
  Json lastInvite() const {
    const auto requests = service.requestsTo(api("/projects/p1/invitations"));
    return requests.empty() ? Json() : Json::parse(requests.back().body);
  }

  // Order matters from here on: members are built top to bottom, and the session's initialiser
  // needs `state` and `quorvelApi` ready. Destruction runs the other way, so the page would go
  // before the session.
  test::KitSetup kit;
  PeopleTestState state;
  PeopleTestHost host;
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session =
      std::make_unique<ProjectSession>(quorvelApi, state, std::nullopt, QStringLiteral("p1"));
  std::unique_ptr<PeopleScreen> screen;
};

TEST_F(PeopleScreenTest, ShowsMembersPresenceAndActivityNewestFirst) {
  // Each entry covers one case: the user, a given location with detail, a padded name with a known
  // view, a blank name, and an unknown view.
  service.on("POST", api("/projects/p1/presence"), FixtureReply::json(200, R"({"members":[
    {"user_id":"u1","name":"Ada"},{"user_id":"u2","name":"Bo","location":"Reader","detail":"p. 4"},
    {"user_id":"u3","name":"  Cy  ","view":"ask"},{"user_id":"u4","name":"  ","view":"reader"},
    {"user_id":"u5","name":"Di","view":"somewhere"}]})"));
  // Opening the session is what brings in the roster. The other page tests skip it and so run with
  // nobody present.
  session->open();
  ASSERT_TRUE(test::waitUntil([&] { return session->roster().size() == 5; }));
  open();
  // The Pro flag comes with the credits reply, which open() doesn't wait for.
  ASSERT_TRUE(test::waitUntil([&] { return controller().ownerPro().has_value(); }));
  // The page rebuilds a turn or more after the controller's change.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return peopleTexts(screen.get()).contains("The project owner’s Pro plan has no people limit.");
  }));
  const QStringList texts = peopleTexts(screen.get());
  EXPECT_TRUE(texts.contains("Who is in Project, who is here now and what they are doing."))
      << texts.join('|');
  EXPECT_TRUE(texts.contains("The project owner’s Pro plan has no people limit."));
  EXPECT_TRUE(texts.contains("Here now · 5"));
  EXPECT_TRUE(texts.contains("You"));
  EXPECT_TRUE(texts.contains("This tablet"));
  EXPECT_TRUE(texts.contains("Bo"));
  EXPECT_TRUE(texts.contains("Reader · p. 4"));
  // Where a member is reads in words, never as the view's name.
  EXPECT_TRUE(texts.contains("Cy"));
  EXPECT_TRUE(texts.contains("In Ask"));
  EXPECT_FALSE(texts.contains("ask"));
  EXPECT_TRUE(texts.contains("Someone")) << "a blank name";
  EXPECT_TRUE(texts.contains("In the reader"));
  EXPECT_TRUE(texts.contains("In the project")) << "a view this version does not know";
  EXPECT_TRUE(texts.contains("Members · 2"));
  EXPECT_TRUE(texts.contains("Ada (you)"));
  EXPECT_TRUE(texts.contains("bo@uni.edu"));  // a blank name shows the address
  EXPECT_TRUE(texts.contains("Invite by email · as Commenter"));
  const qsizetype first = texts.indexOf("Grace did 3");
  // A missing text has index -1, which would pass the "less than" check below, so its presence is
  // settled first. If "did 1" were missing instead, the comparison would fail by itself.
  ASSERT_GE(first, 0);
  EXPECT_LT(first, texts.indexOf("Grace did 1"));
  EXPECT_TRUE(texts.contains("1 h"));  // an hour before the fake clock's 09:00
}

// A line of activity too long for its column wraps and is given the height
// of all its lines, side by side and stacked.
TEST_F(PeopleScreenTest, ALongActivityLineWrapsWithoutBeingCut) {
  Json activity = Json::array();
  activity.push_back(Json{{"actor_name", "Ada Demo"},
                          {"what",
                           "invited donald.knuth@demo.quorvel.test to the project as Commenter, "
                           "with a note about the reading group"},
                          {"created_at", "2026-01-05T08:00:00Z"}});
  service.on("GET", api("/projects/p1/activity"), FixtureReply::json(200, activity.dump()));
  // The first width puts the columns side by side, the second stacks them.
  for (const int width : {1024, 600}) {
    open(width);
    // Looked up afresh on each use, because a rebuild replaces the labels and a kept pointer could
    // dangle.
    const auto line = [&]() -> TextLabel* {
      for (TextLabel* label : screen->findChildren<TextLabel*>())
        if (label->text().startsWith("Ada Demo invited") && label->isVisibleTo(screen.get())) return label;
      return nullptr;
    };
    ASSERT_NE(line(), nullptr) << width;
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      TextLabel* shown = line();
      // The height needed at the label's present width; anything less would cut off lines.
      return shown && shown->height() >= shown->heightForWidth(shown->width());
    })) << width;
    // At a width of 100000 the text fits on one line, so a label taller than that must have
    // wrapped.
    EXPECT_GT(line()->height(), line()->heightForWidth(100000)) << width << ": the line wraps";
    // Without this, open() would create the next page while the old one still exists, since the
    // assignment destroys the old one only after the new one is built.
    screen.reset();
  }
}

TEST_F(PeopleScreenTest, AnEmptyRosterAndActivityShowNoPresenceAndNothingYet) {
  service.on("GET", api("/projects/p1/activity"), FixtureReply::json(200, "[]"));
  screen = std::make_unique<PeopleScreen>(*session, controller(), host, clock);
  screen->resize(1024, 1366);
  screen->show();
  // A recorded request shows only that the activity was asked for; settle() then gives the page
  // time to show the result.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return screen->columns() != nullptr && !service.requestsTo(api("/projects/p1/activity")).empty();
  }));
  settle();
  const QStringList texts = peopleTexts(screen.get());
  EXPECT_TRUE(texts.contains(PeopleScreen::kNothingYet)) << texts.join('|');
  // Matches on the beginning, so a heading with any count fails, "Here now · 0" included.
  for (const QString& text : texts) EXPECT_FALSE(text.startsWith("Here now")) << text;
}

TEST_F(PeopleScreenTest, LiveEventsKeepTheNewestTwentyAndRecoveryReloadsEverything) {
  open();
  // The size is checked right after the loop without running the event loop, so live events must
  // enter the list at once and not with the queued rebuild.
  for (int n = 4; n <= 21; ++n)
    emit session->eventArrived(SseEvent{"activity", QString::fromStdString(peopleEvent(n).dump())});
  ASSERT_EQ(screen->activity().size(), 20);  // 3 loaded + 18 live: the 21st pushes the oldest out
  EXPECT_EQ(screen->activity().first().what, QString("did 21"));
  EXPECT_EQ(screen->activity().last().what, QString("did 2"));
  // Events of other names pass by.
  emit session->eventArrived(SseEvent{"comment", QString::fromStdString(peopleEvent(99).dump())});
  EXPECT_EQ(screen->activity().first().what, QString("did 21"));

  // Two entries against the twenty held show that recovery replaces the list; merging would leave
  // more than two.
  Json latest = Json::array({peopleEvent(50), peopleEvent(49)});
  service.on("GET", api("/projects/p1/activity"), FixtureReply::json(200, latest.dump()));
  // open() has already loaded the members, so only the difference counts: exactly one more
  // request.
  const std::size_t membersBefore = service.requestsTo(api("/projects/p1/members")).size();
  emit session->eventArrived(SseEvent{"recovery", "{}"});
  ASSERT_TRUE(test::waitUntil([&] { return screen->activity().size() == 2; }));
  EXPECT_EQ(screen->activity().first().what, QString("did 50"));
  EXPECT_TRUE(test::waitUntil(
      [&] { return service.requestsTo(api("/projects/p1/members")).size() == membersBefore + 1; }));
}

TEST_F(PeopleScreenTest, InviteSendsTheWholeAddressesListsEachOutcomeAndKeepsLaterTyping) {
  service.on("POST", api("/projects/p1/invitations"),
             FixtureReply::json(200, R"({"outcomes":[{"email":"a@x.io","result":"sent"},
               {"email":"b@y.org","result":"already_member"}]})"));
  open();
  // Mixes semicolon, commas and blanks, with empty pieces between them. "word" has no @ and
  // "c@nodot" no dot in its domain, so two addresses remain to be sent.
  type("a@x.io;,,b@y.org word c@nodot");
  // The task runs up to its first suspension before this call returns, which is why the button is
  // already disabled on the next line.
  QCoro::Task<> sending = screen->sendInvite();
  EXPECT_FALSE(screen->inviteButton()->buttonEnabled());  // busy while it runs
  type("a@x.io;,,b@y.org word c@nodot d@later.io");
  test::await(std::move(sending));
  settle();
  EXPECT_EQ(lastInvite()["emails"], Json::parse(R"(["a@x.io","b@y.org"])"));
  EXPECT_EQ(screen->inviteField()->text(), QString("d@later.io"));
  EXPECT_EQ(screen->outcomeLines(),
            QStringList({"Invitation sent to a@x.io", "b@y.org is already a member"}));
  QStringList texts = peopleTexts(screen.get());
  EXPECT_TRUE(texts.contains("Invitation sent to a@x.io"));
  // An address that was already a member gets its own wording and must not be reported as sent.
  EXPECT_FALSE(texts.contains("Invitation sent to b@y.org"));

  // A second send adds its lines under the first.
  service.on("POST", api("/projects/p1/invitations"),
             FixtureReply::json(200, R"({"outcomes":[{"email":"d@later.io","result":"sent"}]})"));
  // Nothing is typed here: the address left over from the first round is sent, which takes the
  // lines from two to three and empties the field.
  test::await(screen->sendInvite());
  settle();
  EXPECT_EQ(screen->outcomeLines().size(), 3);
  EXPECT_EQ(screen->inviteField()->text(), QString());

  // Only invalid text: nothing is sent and nothing is said.
  const std::size_t sends = service.requestsTo(api("/projects/p1/invitations")).size();
  type("nobody, x@nodot");
  test::await(screen->sendInvite());
  EXPECT_EQ(service.requestsTo(api("/projects/p1/invitations")).size(), sends);
  EXPECT_EQ(screen->outcomeLines().size(), 3);
  EXPECT_TRUE(host.errors.isEmpty());
}

// The service's own message reaches the user, and the address stays in the field so that it can be
// sent again.
TEST_F(PeopleScreenTest, ARefusedInviteSaysWhyAndKeepsTheText) {
  service.on("POST", api("/projects/p1/invitations"),
             FixtureReply::json(403, R"({"error":{"message":"You may not invite."}})"));
  open();
  type("a@x.io");
  test::await(screen->sendInvite());
  settle();
  EXPECT_EQ(host.errors, QStringList{"You may not invite."});
  EXPECT_EQ(screen->inviteField()->text(), QString("a@x.io"));
  EXPECT_TRUE(screen->outcomeLines().isEmpty());
}

TEST_F(PeopleScreenTest, AcceptingJoinsAndOpensTheProjectUnlessNoneCameBack) {
  // The second invitation names no inviter, so the masked address takes that place in the
  // sentence, and it has no role either.
  service.on("GET", api("/invitations"), FixtureReply::json(200, R"([
    {"id":41,"project_name":"Reading group","role":"editor","invited_by_name":"Grace"},
    {"id":42,"project_name":"Old group","masked_email":"a***@uni.edu"}])"));
  service.on("POST", api("/invitations/41/accept"), FixtureReply::json(200, R"({"project_id":"p9"})"));
  service.on("POST", api("/invitations/42/accept"), FixtureReply::json(200, "{}"));
  open();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return controller().received().size() == 2 && peopleButton(screen.get(), "Accept");
  }));
  settle();
  const QStringList texts = peopleTexts(screen.get());
  EXPECT_TRUE(texts.contains("Grace invited you to Reading group")) << texts.join('|');
  EXPECT_TRUE(texts.contains("a***@uni.edu invited you to Old group"));
  EXPECT_TRUE(texts.contains("As Editor"));

  // accept() takes its invitation by value, so the entry stays valid for the task even if the
  // received list changes meanwhile.
  test::await(screen->accept(controller().received().at(0)));
  EXPECT_EQ(host.messages, QStringList{"Joined Reading group"});
  ASSERT_EQ(host.opened.size(), 1);
  EXPECT_EQ(std::get<ProjectTarget>(host.opened.at(0)), (ProjectTarget{"p9", ProjectArea::library}));

  // Built by hand, so it doesn't depend on what the received list holds after the first accept.
  // The reply has no project id: the user is told of joining, but the count of opened links stays
  // at one.
  test::await(screen->accept(ReceivedInvitation{.id = 42, .projectName = "Old group"}));
  EXPECT_EQ(host.messages.last(), QString("Joined Old group"));
  EXPECT_EQ(host.opened.size(), 1);
}

TEST_F(PeopleScreenTest, ARefusedDeclineSaysWhy) {
  service.on("POST", api("/invitations/7/decline"),
             FixtureReply::json(410, R"({"error":{"message":"This invitation has expired."}})"));
  open();
  // The id alone picks the route; the received list is empty in this test.
  test::await(screen->decline(ReceivedInvitation{.id = 7}));
  EXPECT_EQ(host.errors, QStringList{"This invitation has expired."});
}

TEST_F(PeopleScreenTest, AFailedFirstLoadOffersRetry) {
  service.on("GET", api("/projects/p1/members"),
             FixtureReply::json(500, R"({"error":{"message":"Members are resting."}})"));
  screen = std::make_unique<PeopleScreen>(*session, controller(), host, clock);
  screen->resize(1024, 1366);
  screen->show();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !controller().loading() && peopleButton(screen.get(), "Retry");
  }));
  EXPECT_TRUE(peopleTexts(screen.get()).contains("People could not load"));
  EXPECT_EQ(screen->columns(), nullptr);
  // The good reply has to be in place before Retry is pressed, or the second load would fail like
  // the first.
  service.on("GET", api("/projects/p1/members"), FixtureReply::json(200, kPeopleMembers));
  peopleButton(screen.get(), "Retry")->doAccessibleAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return screen->columns() != nullptr;
  }));
}

// Checks the breakpoint from both sides: 640 is already side by side and 639 still stacked.
TEST(TwoColumns, SideBySideFromTheBreakpointElseStacked) {
  test::KitSetup kit;
  kit.SetUp();
  struct Case {
    int width;
    bool sideBySide;
  };
  for (const Case c : {Case{640, true}, Case{639, false}, Case{1120, true}}) {
    auto* first = new QWidget;
    first->setMinimumHeight(100);
    auto* second = new QWidget;
    second->setMinimumHeight(50);
    TTwoColumns columns(first, second, {.breakpoint = 640, .columnGap = 24, .stackGap = 24});
    // Takes the height the frame asks for at this width, so the positions below are those of an
    // exact fit.
    columns.resize(c.width, columns.heightForWidth(c.width));
    columns.show();
    QCoreApplication::processEvents();
    if (c.sideBySide) {
      EXPECT_EQ(second->geometry().top(), 0) << c.width;
      // The gap comes off before halving: (640 - 24) / 2 = 308, and 548 at width 1120.
      EXPECT_EQ(first->width(), (c.width - 24) / 2) << c.width;
      // QRect::right() is the last pixel inside, one less than left plus width. At 640 that is
      // 307, so the bound is 331 and a second column starting at 332 meets it.
      EXPECT_GE(second->geometry().left(), first->geometry().right() + 24) << c.width;
      // Side by side, the taller child sets the height.
      EXPECT_EQ(columns.heightForWidth(c.width), 100) << c.width;
    } else {
      EXPECT_EQ(second->geometry().left(), 0) << c.width;
      // Below the first child's 100 and the stack gap of 24; with the second child's 50 the total
      // becomes 174.
      EXPECT_EQ(second->geometry().top(), 124) << c.width;
      EXPECT_EQ(first->width(), c.width) << c.width;
      EXPECT_EQ(columns.heightForWidth(c.width), 174) << c.width;
    }
  }
  kit.TearDown();
}

}  // namespace
}  // namespace quorvel
