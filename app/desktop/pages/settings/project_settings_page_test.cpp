/*
 * Drives a real settings page, with its session and controllers, against a scripted HTTP service
 * and a clock that the tests move by hand. Replies are registered first; open() then builds the
 * session, sets the route, makes the page and waits for the first load. After that a test acts
 * through widgets, window input or the tabs' own methods, and checks what is shown against the
 * requests the service recorded. Work crosses threads and coroutines, so the checks pump Qt events
 * and wait on a condition instead of sleeping. The page has to go before the session it was built
 * from.
 */
#include "desktop/pages/settings/project_settings_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/settings/settings_controls.h"
#include "desktop/pages/settings/settings_danger_zone.h"
#include "desktop/pages/settings/settings_general_tab.h"
#include "desktop/pages/settings/settings_tabs.h"
#include "desktop/pages/settings/summary_presets_section.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "features/notifications/notifications_controller.h"
#include "features/projects/autosaved_settings_text.h"
#include "features/projects/project_settings_controller.h"
#include "models/wire/notifications_wire.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The paper count is what the deletion dialog turns into "Its 3 papers", and the description is
// the brief that the offline test extends from "Sleep" to "Sleep offline".
const char* kOwner = R"({"id":"p1","name":"Thesis","description":"Sleep","role":"owner","paper_count":3})";
// The permissions hold a view right and no edit right, which makes the page read-only. The owner's
// name ends up in the notice as "ask Grace Hopper".
const char* kViewer =
    R"({"id":"p1","name":"Thesis","role":"viewer","permissions":["library.view"],"owner_name":"Grace Hopper"})";
// An owner's role with the archived flag set: editing is off although the role would allow it,
// while the danger zone still lists its actions.
const char* kArchivedOwner = R"({"id":"p1","name":"Thesis","role":"owner","is_archived":true})";

// Builds the settings record the service answers with. The version is sent back by the next write:
// open() serves 4, so a first PATCH carries 4 and its reply here carries 5. Two members rule out
// the "Only me" card, and the single keyword makes a count of 2 mean that one was added. The
// settings argument is pasted in as raw JSON, so it must be a complete object.
std::string stateBody(int version, const std::string& settings = "{}") {
  return R"({"version": )" + std::to_string(version) +
         R"(, "visibility": "team", "member_count": 2, "settings": )" + settings +
         R"(, "keywords": [{"id": "k1", "keyword": "sleep"}]})";
}

// A reply that sends nothing until service.release().
FixtureReply stalledReply(int status, std::string body) {
  // The status and body are fixed now and only their sending is held back, so a test can act on a
  // dialog while its request is still running. TearDown waits for the client to have no exchange
  // under way, so a test that uses this calls service.release() before it ends.
  FixtureReply reply = FixtureReply::json(status, std::move(body));
  reply.stallBeforeHeaders = true;
  return reply;
}

// Holds one session and one page at a time. Tests that loop over cases drop both at the end of
// each round and call open() again, while the service, the toasts, the navigator and the clock
// carry over from round to round.
class ProjectSettingsPageTest : public test::ShellServicesTest {
 protected:
  // The theme is applied before any page exists, so widgets are built with their final colours.
  // The progress and credit catalogue replies do not depend on the case and are registered here;
  // open() adds the two that do, the project and its settings.
  void SetUp() override {
    test::useTestAssets();
    kit.SetUp();
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
    signIn();
    service.on("GET", api("/projects/p1/progress"),
               FixtureReply::json(200, R"({"summary": {}, "goals": []})"));
    service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, R"({"actions": {}})"));
  }
  void TearDown() override {
    // Requests are let finish first, so that no reply arrives for a page or session that is being
    // taken down.
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    // Dialogs are closed while the page they were opened over still exists. The page then goes
    // before the session, because it was constructed with a reference to it.
    for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
    page.reset();
    QCoreApplication::processEvents();
    // A test that loops over cases has already dropped its session by now, so null is an ordinary
    // state here.
    if (session) session->dispose();
    session.reset();
    kit.TearDown();
  }
  // The same project text is served by the service and parsed into the session, so both start from
  // one record. The settings argument goes into the settings reply at version 4. A test that needs
  // another answer for a later write registers it after this returns.
  void open(const char* project = kOwner, std::optional<QString> place = std::nullopt,
            const std::string& settings = "{}") {
    service.on("GET", api("/projects/p1"), FixtureReply::json(200, project));
    service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, stateBody(4, settings)));
    session =
        std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(project)), "p1");
    // Comes before the page is made: the page is handed only the services and the session, and the
    // settings controller is found in that session afterwards.
    session->setControllerInputs(*app, *locator);
    // The route has to be current before the page is constructed, since the first tab comes from
    // its place: "goals" opens Goals, and no place opens General.
    WorkspaceRoute route;
    route.projectId = "p1";
    route.mode = WorkspaceMode::settings;
    route.place = std::move(place);
    navigator.reset(route);
    page = std::make_unique<ProjectSettingsPage>(*locator, *session);
    locator->provideTo(page.get());
    page->resize(1280, 900);
    // Showing the page gives it a native window. Several tests send keys and clicks to
    // page->windowHandle(), which is null before that.
    page->show();
    settle();
  }
  void settle() {
    // Three conditions, because none is enough alone. Before the first request starts there is no
    // exchange under way either, so the loaded state is asked for too, and loading() covers a read
    // that is still being taken in. It also works offline, where the state comes from the kept
    // copy and no exchange runs.
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return client.exchangesUnderWay() == 0 && controller().state() && !controller().loading();
    }));
    // One more round of events, so the page can react to the state that has just arrived before a
    // test looks at its widgets.
    QCoreApplication::processEvents();
  }
  // Dereferences what the session already holds, so it may be called only between open() and the
  // reset of the session.
  ProjectSettingsController& controller() const {
    return *session->existingFeature<ProjectSettingsController>();
  }
  // Returns an empty string both when the chip does not exist and when it is hidden, which is how
  // a test states that there is no chip. Visibility is asked relative to the page, so the result
  // does not depend on whether the page's window is itself visible.
  QString chip() const {
    auto* chip = page->findChild<QWidget*>(QStringLiteral("settings-save-state"));
    if (!chip || !chip->isVisibleTo(page.get())) return {};
    return chip->findChild<TextLabel*>()->text();
  }
  // The requests the service has read whole: it records each one as it
  // arrives, before its body is read on the server's thread.
  std::vector<test::RecordedRequest> sent(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& request : service.requests()) {
      // The path is compared whole, so a rename sent to /projects/p1 is not counted among the
      // writes to /projects/p1/settings, or the other way round. Leaving out requests whose body
      // is still being read lets callers parse the body as soon as the list is not empty.
      if (request.method == method && request.path == api(path) && request.bodyRead) out.push_back(request);
    }
    return out;
  }
  // Messages only, of the toasts held at this moment: a dismissed toast is gone from the list, and
  // a title has to be read from the toast itself.
  QStringList toastTexts() const {
    QStringList out;
    for (const ToastMessage& t : toasts.toasts()) out << t.message;
    return out;
  }
  // Reads the banner's accessible name instead of a label, so a match also shows that a screen
  // reader is given the full wording. Empty when the banner is missing or hidden.
  QString notice() const {
    auto* banner = page->findChild<QWidget*>(QStringLiteral("settings-read-only"));
    return banner && banner->isVisibleTo(page.get()) ? banner->accessibleName() : QString();
  }
  void typeName(const QString& text) {
    // As the user types: the field reports edits, not texts it is given.
    QLineEdit* line = page->findChild<SettingsGeneralTab*>()->nameField()->lineEdit();
    // Selecting everything makes the first key replace the stored name. For an empty text there is
    // no key to type, so Backspace deletes the selection; without it "Thesis" would stay.
    line->selectAll();
    if (text.isEmpty()) {
      QTest::keyClick(line, Qt::Key_Backspace);
    } else {
      QTest::keyClicks(line, text);
    }
  }

  test::KitSetup kit;
  // Members are destroyed in reverse order, so with the page declared after the session it also
  // goes first if TearDown stops early.
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<ProjectSettingsPage> page;
};

TEST_F(ProjectSettingsPageTest, TheTabLivesInTheRouteAndChoosingOneAddsNoHistory) {
  open(kOwner, QStringLiteral("goals"));
  EXPECT_EQ(page->tab(), "goals");
  // Taken once the page is open, so that both switches below have to leave it as it is: a pushed
  // route would make it grow.
  const auto depth = navigator.history().size();
  page->chooseTab(QStringLiteral("citations"));
  EXPECT_EQ(navigator.workspace()->place, QStringLiteral("citations"));
  EXPECT_TRUE(page->findChild<CitationsTab*>());
  page->chooseTab(QStringLiteral("general"));
  EXPECT_FALSE(navigator.workspace()->place.has_value()) << "General leaves the route without a place";
  EXPECT_EQ(navigator.history().size(), depth);
  EXPECT_TRUE(page->findChild<SettingsGeneralTab*>());
}

// One table for two different reasons to be read-only: a missing right and an archived project.
// The expected danger buttons tell them apart: a viewer gets none, while the archived project's
// owner keeps three, with the transfer shown but disabled.
TEST_F(ProjectSettingsPageTest, WhoMayNotEditSeesTheNoticeAndControlsThatDoNotReact) {
  struct Case {
    const char* name;
    const char* project;
    const char* notice;
    QStringList dangerButtons;
  };
  const Case cases[] = {
      {"viewer",
       kViewer,
       "These settings are shared by everyone in the project. Changing them needs permission to edit the "
       "project; ask Grace Hopper.",
       {}},
      {"archived owner",
       kArchivedOwner,
       "This project is archived, so its settings are read-only until it is restored.",
       {QStringLiteral("restore"), QStringLiteral("transfer"), QStringLiteral("delete")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.project);
    EXPECT_EQ(notice(), c.notice);
    EXPECT_EQ(chip(), QString()) << "no save-state chip without edit rights";
    auto* general = page->findChild<SettingsGeneralTab*>();
    EXPECT_FALSE(general->nameField()->isFieldEnabled());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("settings-add-keyword")));
    auto* visibility = page->findChild<SettingsRadioCards*>(QStringLiteral("settings-visibility"));
    for (int i = 0; i < visibility->count(); ++i) EXPECT_FALSE(visibility->card(i)->isTappable());
    QStringList buttons;
    for (DButton* button : page->findChildren<DButton*>()) {
      if (!button->objectName().startsWith(QStringLiteral("settings-danger-"))) continue;
      // Cuts off the 16 characters of "settings-danger-", so "settings-danger-restore" is listed
      // as "restore". The comparison below checks the order of the buttons as well as their names.
      buttons << button->objectName().mid(16);
      if (button->objectName().endsWith(QStringLiteral("transfer"))) {
        EXPECT_FALSE(button->isEnabled()) << "an archived project is not offered";
      }
    }
    EXPECT_EQ(buttons, c.dangerButtons);
    // Done in this order before the next round because open() replaces the session first: a page
    // left from this round would otherwise outlive the session it refers to.
    page.reset();
    session->dispose();
    session.reset();
  }
}

// Follows a single edit through all its states: unsaved at the first key, still unsent at 899 ms,
// sent at 900 ms, and saved once the reply is taken in.
TEST_F(ProjectSettingsPageTest, ANameIsSentNineHundredMsAfterTheLastKeyAndTheChipFollows) {
  open();
  EXPECT_EQ(chip(), "ALL CHANGES SAVED");
  service.on("PATCH", api("/projects/p1"),
             FixtureReply::json(200, R"({"id":"p1","name":"Thesis 2","role":"owner"})"));
  // The trailing space is deliberate. The body sent must hold "Thesis 2" without it, and the field
  // must show that same form after the save.
  typeName(QStringLiteral("Thesis 2 "));
  EXPECT_EQ(chip(), "UNSAVED CHANGES") << "at once";
  clock.advance(std::chrono::milliseconds(899));
  QCoreApplication::processEvents();
  EXPECT_TRUE(sent("PATCH", "/projects/p1").empty());
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    // The request arriving is not the end of the save: pendingWrites() returns to 0 only after the
    // reply has been handled, and the field, the chip and the session are checked after that.
    return !sent("PATCH", "/projects/p1").empty() && controller().pendingWrites() == 0;
  }));
  // The whole body is compared, so a save that also sent the description or another unchanged
  // field would fail here.
  EXPECT_EQ(Json::parse(sent("PATCH", "/projects/p1")[0].body), Json({{"name", "Thesis 2"}}));
  QCoreApplication::processEvents();
  EXPECT_EQ(page->findChild<SettingsGeneralTab*>()->nameField()->text(), "Thesis 2") << "the stored form";
  EXPECT_EQ(chip(), "ALL CHANGES SAVED");
  EXPECT_EQ(session->project()->name(), "Thesis 2") << "the session took the new record";
}

// The account's notifications name the project as it is called now, not
// as it was until their next minute's poll.
TEST_F(ProjectSettingsPageTest, ARenameTypedInTheWindowRenamesTheProjectsNotificationsAtOnce) {
  // One row of this project, one of another project and one of none, so the rename can be seen to
  // change the first and leave the other two alone.
  service.on("GET", api("/notifications"), FixtureReply::json(200, R"({"items": [
      {"id": 1, "title": "Grace replied", "project_id": "p1", "project_name": "Thesis", "is_read": false},
      {"id": 2, "title": "A paper is ready", "project_id": "p2", "project_name": "Grant", "is_read": false},
      {"id": 3, "title": "You were invited", "is_read": false}], "unread_count": 3})"));
  // Knows only the API and the app state, which the session is given as well, and has no link to
  // the page. The new name therefore has to reach it through what they share.
  NotificationsController notifications(quorvelApi, *app);
  test::await(notifications.start());
  ASSERT_EQ(notifications.items().size(), 3);
  const auto names = [&] {
    QStringList out;
    for (const JsonPtr& item : notifications.items())
      out << NotificationWire(item).projectName().value_or(QStringLiteral("-"));
    return out;
  };
  EXPECT_EQ(names(), QStringList({"Thesis", "Grant", "-"}));

  open();
  service.on("PATCH", api("/projects/p1"),
             FixtureReply::json(200, R"({"id":"p1","name":"Thesis 2","role":"owner"})"));
  QLineEdit* line = page->findChild<SettingsGeneralTab*>()->nameField()->lineEdit();
  // Typed through the window, so the click has to give the field the focus. End puts the cursor
  // after "Thesis", and " 2" makes it "Thesis 2".
  test::clickInWindow(line);
  test::windowKey(page.get(), Qt::Key_End);
  test::typeInWindow(page.get(), QStringLiteral(" 2"));
  clock.advance(std::chrono::milliseconds(900));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !sent("PATCH", "/projects/p1").empty() && controller().pendingWrites() == 0;
  }));
  QCoreApplication::processEvents();
  EXPECT_EQ(names(), QStringList({"Thesis 2", "Grant", "-"})) << "only the renamed project's rows";
  // The single request is the one start() made.
  EXPECT_EQ(service.requestsTo(api("/notifications")).size(), 1u) << "no poll was needed";
  // The controller is local to this test and is destroyed before TearDown runs, so it is closed
  // down here.
  notifications.dispose();
}

TEST_F(ProjectSettingsPageTest, AnEmptiedNameSaysSoAndSendsNothing) {
  open();
  // Three spaces are text in the field but no name once trimmed, so this covers a blank name and
  // not just an empty field. The second that passes is longer than the 900 ms autosave delay, so a
  // save would have been sent by now.
  typeName(QStringLiteral("   "));
  clock.advance(std::chrono::seconds(1));
  QCoreApplication::processEvents();
  auto* general = page->findChild<SettingsGeneralTab*>();
  bool shown = false;
  for (TextLabel* label : general->findChildren<TextLabel*>())
    shown |= label->text() == u"A project needs a name." && label->isVisibleTo(page.get());
  EXPECT_TRUE(shown);
  EXPECT_TRUE(sent("PATCH", "/projects/p1").empty());
}

// Leaving a tab with an edit whose save fails, or failed before, keeps the
// unsaved mark: the chip never says saved after a lost edit, on any tab of
// autosaved texts. Shown again, the tab starts from the stored value.
TEST_F(ProjectSettingsPageTest, LeavingATabWhoseLastSaveFailsKeepsTheUnsavedMark) {
  // Two fields that are written to different paths, each with two moments of failure: the save
  // that leaving the tab sets off, and one that failed while the tab was still shown.
  struct Case {
    const char* name;
    const char* tab;
    std::string method, path;
    // A lookup and not a pointer: the page is new in each round, and the field read after coming
    // back to a tab need not be the widget that was typed in.
    std::function<QLineEdit*()> field;
    bool failBeforeLeaving;
  };
  const auto nameField = [this] { return page->findChild<SettingsGeneralTab*>()->nameField()->lineEdit(); };
  const auto fileField = [this] { return page->findChild<CitationsTab*>()->fileNameField()->lineEdit(); };
  const Case cases[] = {
      {"the name, sent as the tab goes", "general", "PATCH", "/projects/p1", nameField, false},
      {"the name, failed before", "general", "PATCH", "/projects/p1", nameField, true},
      {"the export file name, sent as the tab goes", "citations", "PATCH", "/projects/p1/settings", fileField,
       false},
      {"the export file name, failed before", "citations", "PATCH", "/projects/p1/settings", fileField, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    // Registered after open(), so the page loads normally and only the write fails. The reply's
    // detail, "Not saved.", is the text the toast shows, and the waits below look for it.
    service.on(c.method, api(c.path), FixtureReply::json(500, R"({"detail": "Not saved."})"));
    page->chooseTab(QString::fromLatin1(c.tab));
    QCoreApplication::processEvents();
    QLineEdit* line = c.field();
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("Lost"));
    if (c.failBeforeLeaving) {
      // One second is past the autosave delay, so the save goes out and fails while the field is
      // still on screen.
      clock.advance(std::chrono::seconds(1));
      ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return toastTexts().contains(QStringLiteral("Not saved."));
      }));
    }
    EXPECT_EQ(chip(), "UNSAVED CHANGES");
    page->chooseTab(QStringLiteral("sources"));
    // If the save failed earlier, the toast is already there, and it is the second condition that
    // waits for anything that leaving the tab has sent.
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return toastTexts().contains(QStringLiteral("Not saved.")) && client.exchangesUnderWay() == 0;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(chip(), "UNSAVED CHANGES");
    page->chooseTab(QString::fromLatin1(c.tab));
    QCoreApplication::processEvents();
    // Shown again, the tab starts from the stored value, or from the text
    // this computer kept of the lost edit; the chip says which.
    const bool showsKeptText = c.field()->text() == QStringLiteral("Lost");
    EXPECT_EQ(chip(), showsKeptText ? "UNSAVED CHANGES" : "ALL CHANGES SAVED")
        << c.field()->text().toStdString();
    page.reset();
    session->dispose();
    session.reset();
    // The toasts outlive the page. A "Not saved." left from this round would satisfy the next
    // round's wait at once, before its own save had failed.
    for (const ToastMessage& t : toasts.toasts()) toasts.dismiss(t.id);
  }
}

// Offline the page opens from what this computer kept of an earlier open, says
// why nothing can be changed, and keeps the brief typed then until the service
// is back, when it is saved once; a keyword typed and not added is back in its
// field on the next open.
TEST_F(ProjectSettingsPageTest, OfflineTheKeptSettingsOpenReadOnlyAndTypedTextIsKeptUntilOnline) {
  open();
  // The kept copy's write is on the store's thread, which runs in order.
  (void)test::await(store->writingDraftCount());
  // With the page and the session gone, nothing is left in memory: what the next open shows has to
  // come from the store on this computer.
  page.reset();
  session->dispose();
  session.reset();
  goOffline();
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  // The baseline for the offline open, which must add no settings read to it, although open()
  // registers a reply that would answer one.
  const std::size_t readsBefore = sent("GET", "/projects/p1/settings").size();

  open();
  EXPECT_EQ(sent("GET", "/projects/p1/settings").size(), readsBefore);
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("settings-load-error")));
  EXPECT_EQ(notice(),
            "You are offline: these are the settings as this computer last saw them, and changes wait until "
            "Quorvel is reachable. The brief and the file-name pattern are kept as you type and saved then.");
  auto* general = page->findChild<SettingsGeneralTab*>();
  ASSERT_NE(general, nullptr);
  EXPECT_FALSE(general->nameField()->isFieldEnabled());
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("settings-add-keyword")));
  auto* visibility = page->findChild<SettingsRadioCards*>(QStringLiteral("settings-visibility"));
  for (int i = 0; i < visibility->count(); ++i) EXPECT_FALSE(visibility->card(i)->isTappable());
  // The brief stays open for typing while the name beside it is locked, as the notice says: its
  // text can be kept on this computer and sent later.
  ASSERT_TRUE(general->briefField()->isFieldEnabled());

  service.on(
      "PATCH", api("/projects/p1"),
      FixtureReply::json(200, R"({"id":"p1","name":"Thesis","description":"Sleep offline","role":"owner"})"));
  // The helper makes its own assertions, and a fatal one inside it would return only from the
  // helper. The wrapper stops this test as well, before keys go to a field without the focus.
  ASSERT_NO_FATAL_FAILURE(test::clickInWindow(general->briefField()->editor()));
  // Ctrl+End goes to the end of the whole text, not just of the line, so the keys turn "Sleep"
  // into "Sleep offline".
  test::windowKey(page.get(), Qt::Key_End, Qt::ControlModifier);
  for (const QChar c : QStringLiteral(" offline")) QTest::keyClick(page->windowHandle(), c.toLatin1());
  clock.advance(std::chrono::seconds(2));
  QCoreApplication::processEvents();
  EXPECT_TRUE(sent("PATCH", "/projects/p1").empty()) << "nothing is sent offline";

  // Both replies are in place before the recheck. The project still has "Sleep" as its
  // description, so the service has not seen the offline text and the page has something left to
  // send.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  service.on("GET", api("/projects/p1"),
             FixtureReply::json(200, R"({"id":"p1","name":"Thesis","description":"Sleep","role":"owner"})"));
  test::await(app->recheckOnline());
  // The clock is moved along while waiting, because the kept text may go out on a timer and not in
  // the moment the connection returns.
  ASSERT_TRUE(test::advanceUntil(clock, [&] { return !sent("PATCH", "/projects/p1").empty(); }))
      << "the brief kept offline goes once the service is back";
  settle();
  // Gives a second autosave time to show itself, so that the count of one means sent once and not
  // merely sent once so far.
  clock.advance(std::chrono::seconds(2));
  QCoreApplication::processEvents();
  const auto patches = sent("PATCH", "/projects/p1");
  ASSERT_EQ(patches.size(), 1u) << "and only once";
  EXPECT_EQ(Json::parse(patches[0].body)["description"], "Sleep offline");
  EXPECT_EQ(notice(), QString());
  EXPECT_TRUE(general->nameField()->isFieldEnabled());

  // A keyword typed and not added survives the page going.
  ASSERT_NO_FATAL_FAILURE(
      test::clickInWindow(page->findChild<QWidget*>(QStringLiteral("settings-add-keyword"))));
  auto* keyword = page->findChild<DTextField*>(QStringLiteral("settings-new-keyword"));
  ASSERT_NE(keyword, nullptr);
  for (const QChar c : QStringLiteral("memory")) QTest::keyClick(page->windowHandle(), c.toLatin1());
  ASSERT_EQ(keyword->text(), "memory");
  (void)test::await(store->writingDraftCount());
  page.reset();
  session->dispose();
  session.reset();
  open();
  // The kept keyword is read back from the store asynchronously, so the field may appear, or get
  // its text, only after open() has returned.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    auto* field = page->findChild<DTextField*>(QStringLiteral("settings-new-keyword"));
    return field && field->text() == QStringLiteral("memory");
  })) << "the next open finds it in its field";
  EXPECT_TRUE(toastTexts().contains(
      "Recovered the keyword typed on this computer that Quorvel had not added. Press Enter to add it."));
  service.on("POST", api("/projects/p1/keywords"),
             FixtureReply::json(201, R"({"id": "k2", "keyword": "memory"})"));
  // No click comes before this key, so the recovered field has to hold the focus as well as the
  // text. That is what makes the toast's "Press Enter to add it" true.
  test::windowKey(page.get(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    // The stored keyword k1 and the added k2 make two.
    return controller().state()->keywords.size() == 2;
  }));
  (void)test::await(store->writingDraftCount());
  EXPECT_EQ(test::await(controller().keptNewKeyword()), std::nullopt) << "added: nothing is kept";
}

// The deletion is a coroutine that outlives its dialog. Cancel takes the dialog away while the
// request runs, and the outcome is still carried through to the toast and the change of route.
TEST_F(ProjectSettingsPageTest, ADeletionLeftByCancelWhileItRunsStillGoesHomeWithItsToast) {
  open();
  service.on("DELETE", api("/projects/p1"), stalledReply(204, ""));
  auto* zone = page->findChild<SettingsDangerZone*>();
  // Started without waiting, since the call ends only after the dialog has been answered, and
  // awaiting it here would keep the test from pressing anything.
  startDetached(zone->open(LifecycleAction::deleteProject));
  startDetached(zone->open(LifecycleAction::deleteProject));
  QCoreApplication::processEvents();
  ASSERT_EQ(ModalRoute::openRoutes().size(), 1) << "a second click opens nothing";
  auto* dialog = ModalRoute::openRoutes().first()->findChild<LifecycleDialog*>();
  ASSERT_TRUE(dialog);
  bool bodyShown = false;
  // The sentence is put together from the project's own paper count, so it is searched for by its
  // beginning and by the "30 days" it has to mention.
  for (TextLabel* label : dialog->findChildren<TextLabel*>())
    bodyShown |=
        label->text().startsWith(u"Its 3 papers and every note") && label->text().contains(u"30 days");
  EXPECT_TRUE(bodyShown);
  test::saveScreen(dialog, QStringLiteral("project-settings-delete-dialog"));
  dialog->confirm();
  // Cancel is pressed only once the service has read the request, so this is a deletion already on
  // its way and not one stopped before it was sent.
  ASSERT_TRUE(test::waitUntil([&] { return !sent("DELETE", "/projects/p1").empty(); }));
  ASSERT_TRUE(dialog->busy());
  DButton* cancel = nullptr;
  for (DButton* button : dialog->findChildren<DButton*>())
    if (button->label() == QStringLiteral("Cancel")) cancel = button;
  ASSERT_TRUE(cancel);
  EXPECT_TRUE(cancel->isEnabled()) << "Cancel stays live while the deletion runs";
  // Clicked at its place in the page's window, so the press goes through normal hit testing and
  // would miss a button that something covers.
  QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {},
                    cancel->mapTo(page.get(), cancel->rect().center()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty()) << "Cancel leaves the dialog at once";
  // The service has not answered yet, so there is no outcome to report.
  EXPECT_TRUE(toastTexts().isEmpty());

  service.release();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return toastTexts().contains(QStringLiteral("Thesis moved to Recently deleted"));
  }));
  // Home is the list of projects, since the page of a deleted project has nothing left to show.
  EXPECT_TRUE(std::holds_alternative<ProjectsRoute>(navigator.current()));
}

TEST_F(ProjectSettingsPageTest, ARestoreTheServiceNeverAnswersIsLeftByEscapeAndEndsInAToast) {
  open(kArchivedOwner);
  // The held reply is the project without its archived flag, which is what a restore that went
  // through would return.
  service.on("PATCH", api("/projects/p1"), stalledReply(200, kOwner));
  startDetached(page->findChild<SettingsDangerZone*>()->open(LifecycleAction::restore));
  QCoreApplication::processEvents();
  ASSERT_EQ(ModalRoute::openRoutes().size(), 1);
  auto* dialog = ModalRoute::openRoutes().first()->findChild<LifecycleDialog*>();
  ASSERT_TRUE(dialog);
  dialog->confirm();
  // The clock moves only when told to, so the request's timeout has to be running before the jump
  // of 20 seconds below. A timer started after the jump would still have its whole wait ahead.
  ASSERT_TRUE(test::waitUntil([&] { return client.requestsTimed() == 1 && clock.activeTimers() >= 2; }));
  ASSERT_TRUE(dialog->busy());
  // As the user's key does: to the active window, where the route holds the focus.
  QApplication::setActiveWindow(page.get());
  QTest::keyClick(page->windowHandle(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty()) << "Escape leaves the dialog while the restore waits";

  // The service never answers: the request gives up within seconds and says so.
  clock.advance(std::chrono::seconds(20));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !toasts.toasts().isEmpty();
  }));
  // The request went out, so the service may still restore it: the toast
  // says so instead of "not restored".
  const ToastMessage toast = toasts.toasts().last();
  EXPECT_TRUE(toast.danger);
  EXPECT_EQ(toast.title, QStringLiteral("Restoring is not confirmed yet"));
  EXPECT_TRUE(toast.message.contains(QStringLiteral("The change may still go through")))
      << toast.message.toStdString();
  // Leaving by Escape and the later timeout are two events of one restore, and only the timeout is
  // reported.
  EXPECT_EQ(toasts.toasts().size(), 1) << "one outcome";
  ASSERT_TRUE(test::waitUntil([&] { return !app->online(); })) << "the silence counts as offline";

  // It did go through: once the service answers again, the page reads the
  // project again and offers Archive, not a stale Restore.
  service.release();
  // Registered before the refresh, so the first read after coming back already finds the project
  // active. The page has to drop Restore because of this record, not because of the held reply.
  service.on("GET", api("/projects/p1"), FixtureReply::json(200, kOwner));
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  test::await(app->refreshPlatformState());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page->findChild<DButton*>(QStringLiteral("settings-danger-archive")) != nullptr;
  })) << "the page shows the project as the service has it";
  EXPECT_EQ(page->findChild<DButton*>(QStringLiteral("settings-danger-restore")), nullptr);
  EXPECT_EQ(toasts.toasts().size(), 1) << "nothing more is said";
}

// The dialog was opened online and the connection went before its button was
// pressed: the press says why nothing was sent.
TEST_F(ProjectSettingsPageTest, AnArchivePressedAfterTheConnectionWentSaysWhy) {
  open();
  // Opened while online, so the offline check has to be made again at the press: the state at the
  // time of opening is out of date by then.
  startDetached(page->findChild<SettingsDangerZone*>()->open(LifecycleAction::archive));
  QCoreApplication::processEvents();
  ASSERT_EQ(ModalRoute::openRoutes().size(), 1);
  auto* dialog = ModalRoute::openRoutes().first()->findChild<LifecycleDialog*>();
  ASSERT_TRUE(dialog);
  goOffline();
  ASSERT_FALSE(test::await(app->recheckOnline()));
  QCoreApplication::processEvents();
  QApplication::setActiveWindow(page.get());
  test::clickInWindow(dialog->confirmButton());
  QCoreApplication::processEvents();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    auto* error = dialog->findChild<TextLabel*>(QStringLiteral("lifecycle-error"));
    return error && error->text() ==
                        QStringLiteral("You are offline. This change can be made once Quorvel is reachable.");
  }));
  // The dialog is idle again and not stuck in its running state, so the user can cancel, or press
  // once more when the connection is back.
  EXPECT_FALSE(dialog->busy());
  EXPECT_EQ(ModalRoute::openRoutes().size(), 1) << "the dialog stays, with its reason";
  EXPECT_TRUE(sent("PATCH", "/projects/p1").empty());
}

TEST_F(ProjectSettingsPageTest, ATransferListsNobodyWhoOwnsOrWasAlreadyOffered) {
  open();
  // Of the two members, Ada is the owner and Grace already has an offer, so both are filtered out
  // and none is left to choose, although the list from the service is not empty.
  service.on("GET", api("/projects/p1/members"),
             FixtureReply::json(200, R"({"members": [{"user_id": "u1", "name": "Ada", "is_owner": true},
               {"user_id": "u2", "name": "Grace", "ownership_offered": true}]})"));
  startDetached(page->findChild<SettingsDangerZone*>()->open(LifecycleAction::transfer));
  // The members are read for the dialog, so the wait covers both that request and the route being
  // open before its labels are searched.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return client.exchangesUnderWay() == 0 && !ModalRoute::openRoutes().isEmpty();
  }));
  QCoreApplication::processEvents();
  auto* dialog = ModalRoute::openRoutes().first()->findChild<LifecycleDialog*>();
  bool nobody = false;
  for (TextLabel* label : dialog->findChildren<TextLabel*>())
    nobody |= label->text().startsWith(u"There is nobody to hand it to yet.");
  EXPECT_TRUE(nobody);
  EXPECT_FALSE(dialog->confirmButton()->isEnabled());
  test::saveScreen(dialog, QStringLiteral("project-settings-transfer-nobody-dialog"));
  test::key(dialog, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty()) << "Escape cancels while nothing runs";
}

// Dragging moves only the ceiling's own figure and note: nothing is written
// and no other part of the tab is made again until the thumb is let go.
TEST_F(ProjectSettingsPageTest, TheCeilingSliderDraftsWhileDraggedAndWritesOnceWhenLetGo) {
  open(kOwner, QStringLiteral("processing"));
  auto* tab = page->findChild<ProcessingTab*>();
  ASSERT_TRUE(tab);
  // The row pointers are kept so that they can be compared after the drag: equal pointers show
  // that the rows were left in place and not built again with the same content.
  const QList<SettingsToggleRow*> rows = tab->findChildren<SettingsToggleRow*>();
  int notices = 0;
  QObject::connect(&controller(), &ChangeNotifier::changed, [&] { ++notices; });
  // A project without a ceiling has the slider at 0, and the figure says so in words instead of
  // showing a zero.
  EXPECT_EQ(tab->capFigure()->text(), "No cap");
  EXPECT_EQ(tab->capSlider()->value(), 0);
  // The slider yields fractions while it moves. The draft is shown as a whole number with a
  // thousands separator, so 3120.4 reads "3,120".
  tab->dragCap(3120.4);
  EXPECT_EQ(tab->capFigure()->text(), "3,120");
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(tab->findChildren<SettingsToggleRow*>(), rows);
  service.on("PATCH", api("/projects/p1/settings"),
             FixtureReply::json(200, R"({"version": 5, "monthly_credit_cap": 3100, "settings": {}})"));
  tab->commitCap(3100);
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    // The draft is dropped when the write has settled. From then on the figure comes from the
    // stored cap, which is why "3,100" is checked only after this.
    return !tab->draftCap().has_value();
  }));
  const auto patches = sent("PATCH", "/projects/p1/settings");
  ASSERT_EQ(patches.size(), 1u);
  // Version 4 is the one open() served. The body names the version the change is based on and the
  // one value that changed.
  EXPECT_EQ(Json::parse(patches[0].body), Json({{"version", 4}, {"monthly_credit_cap", 3100}}));
  EXPECT_EQ(tab->capFigure()->text(), "3,100");
  tab->commitCap(3100);
  QCoreApplication::processEvents();
  EXPECT_EQ(sent("PATCH", "/projects/p1/settings").size(), 1u)
      << "letting go at the stored cap writes nothing";
}

TEST_F(ProjectSettingsPageTest, SourcesAreNamedForAssistiveTechnologyAndWriteDottedKeys) {
  open(kOwner, QStringLiteral("sources"));
  auto* tab = page->findChild<SourcesTab*>();
  ASSERT_TRUE(tab);
  // The toggle may be reported as a check box or as a button depending on its role, so both are
  // tried: what matters here is that it can be found by its name.
  QAccessibleInterface* arxiv =
      test::findAccessible(tab, QAccessible::CheckBox, QStringLiteral("Watch arXiv"));
  if (!arxiv) arxiv = test::findAccessible(tab, QAccessible::Button, QStringLiteral("Watch arXiv"));
  ASSERT_TRUE(arxiv) << test::accessibleParts(tab).join(u", ").toStdString();
  service.on("PATCH", api("/projects/p1/settings"), FixtureReply::json(200, stateBody(5)));
  DToggle* toggle = nullptr;
  for (DToggle* each : tab->findChildren<DToggle*>())
    if (each->accessibleName() == u"Watch arXiv") toggle = each;
  ASSERT_TRUE(toggle);
  test::click(toggle);
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !sent("PATCH", "/projects/p1/settings").empty();
  }));
  // The stored settings are empty, so arXiv is watched by default and one click turns it off. The
  // key names that one source, so the write does not have to carry the other sources along.
  EXPECT_EQ(Json::parse(sent("PATCH", "/projects/p1/settings")[0].body)["settings"],
            Json({{"watchedSources.arxiv", false}}));
}

TEST_F(ProjectSettingsPageTest, TheRadioCardsAreOneGroupOfSelectableButtons) {
  open();
  auto* cards = page->findChild<SettingsRadioCards*>(QStringLiteral("settings-visibility"));
  // Asked through the accessibility interface and not through the widgets, since this is what a
  // screen reader receives: one named group, with each choice as a radio button that carries its
  // own checked and disabled state.
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(cards);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name), "Who can reach it");
  QAccessibleInterface* team = QAccessible::queryAccessibleInterface(cards->card(1));
  // Card 1 is the checked one because the served visibility is "team".
  EXPECT_EQ(team->role(), QAccessible::RadioButton);
  EXPECT_EQ(team->text(QAccessible::Name), "People I invite");
  EXPECT_TRUE(team->state().checked);
  // Two members: "Only me" cannot be chosen.
  EXPECT_FALSE(cards->card(0)->isTappable());
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(cards->card(0))->state().disabled);
}

TEST_F(ProjectSettingsPageTest, AFormatReSuffixesTheFileNameInTheSamePatch) {
  open(kOwner, QStringLiteral("citations"), R"({"exportFileName": "Thesis refs.bib"})");
  auto* tab = page->findChild<CitationsTab*>();
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->fileNameField()->text(), "Thesis refs.bib");
  // Returns the new format and the new file name together, so the state after the save agrees with
  // what the field already shows.
  service.on("PATCH", api("/projects/p1/settings"),
             FixtureReply::json(
                 200, stateBody(5, R"({"exportFileName": "Thesis refs.ris", "exportFormat": "ris"})")));
  tab->pickFormat(QStringLiteral("ris"));
  // Checked before any reply has come: the new ending is put into the field at once, and the name
  // in front of it is kept.
  EXPECT_EQ(tab->fileNameField()->text(), "Thesis refs.ris");
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return controller().pendingWrites() == 0 && !sent("PATCH", "/projects/p1/settings").empty();
  }));
  const auto patches = sent("PATCH", "/projects/p1/settings");
  ASSERT_EQ(patches.size(), 1u) << "one write, not the format and then the name";
  EXPECT_EQ(Json::parse(patches[0].body)["settings"],
            Json({{"exportFormat", "ris"}, {"exportFileName", "Thesis refs.ris"}}));
  // Longer than an autosave would wait. The field was changed by the code and not by typing, so no
  // edit of its own may follow the combined write.
  clock.advance(std::chrono::seconds(2));
  QCoreApplication::processEvents();
  EXPECT_EQ(sent("PATCH", "/projects/p1/settings").size(), 1u) << "the field's own autosave did not start";
  EXPECT_EQ(chip(), "ALL CHANGES SAVED");
}

TEST_F(ProjectSettingsPageTest, APresetIsHeldToItsLimitsAndSavedTrimmedAsItsOneChange) {
  // Starts with one preset that is also the default, so the test can see that adding another
  // neither drops the first nor changes which one is the default.
  open(kOwner, QStringLiteral("processing"),
       R"({"summaryPresets": [{"id": "sp1", "name": "Old", "text": "x"}], "summaryPreset": "sp1"})");
  auto* section = page->findChild<SummaryPresetsSection*>();
  ASSERT_TRUE(section);
  section->startNew();
  QCoreApplication::processEvents();
  QLineEdit* name = section->nameField()->lineEdit();
  // Typed key by key, 45 characters stop at 40. The instructions below are inserted in one piece
  // instead, since a paste must be cut as well: 1,200 characters leave 1,000.
  QTest::keyClicks(name, QString(45, u'n'));
  EXPECT_EQ(section->nameField()->text().size(), 40) << "a name holds 40 characters";
  name->selectAll();
  // Spaces on both sides, to be trimmed on saving: the 16 characters typed are stored as the 13 of
  // "Methods first".
  QTest::keyClicks(name, QStringLiteral("  Methods first "));
  auto* submit = page->findChild<DButton*>(QStringLiteral("summary-preset-submit"));
  EXPECT_FALSE(submit->isEnabled()) << "no instructions yet";
  section->textField()->textEdit()->insertPlainText(QString(1200, u't'));  // a paste
  QCoreApplication::processEvents();
  EXPECT_EQ(section->textField()->text().size(), 1000);
  EXPECT_EQ(page->findChild<TextLabel*>(QStringLiteral("summary-preset-counter"))->text(), "1,000 / 1,000");
  EXPECT_TRUE(submit->isEnabled());
  service.on("PATCH", api("/projects/p1/settings"), FixtureReply::json(200, stateBody(5)));
  // Awaited, so the write has been answered by the time the request, the toast and the closed form
  // are checked.
  test::await(section->submit());
  const auto patches = sent("PATCH", "/projects/p1/settings");
  ASSERT_EQ(patches.size(), 1u);
  const Json presets = Json::parse(patches[0].body)["settings"]["summaryPresets"];
  // The list is written whole, so the old preset must be in it or it would be lost. The new one is
  // appended after it, at index 1.
  ASSERT_EQ(presets.size(), 2u) << "the project's own preset is kept";
  EXPECT_EQ(presets[1]["name"], "Methods first");
  EXPECT_FALSE(Json::parse(patches[0].body)["settings"].contains("summaryPreset")) << "the default stays";
  EXPECT_TRUE(toastTexts().contains(QStringLiteral("Preset “Methods first” created")));
  // Nothing is being edited any more, so the form closes after a successful save.
  EXPECT_FALSE(section->editing().has_value());
}

// The managed list marks no card under the pointer; the dashed "New preset"
// box and the example chips take stronger colours under it and work by the
// mouse, each announced as a button, the chips at their full width.
TEST_F(ProjectSettingsPageTest, TheDashedAddControlsAnswerThePointerAndTheListCardsStayCalm) {
  open(kOwner, QStringLiteral("processing"),
       R"({"summaryPresets": [{"id": "sp1", "name": "Old", "text": "x"}], "summaryPreset": "sp1"})");
  QApplication::setActiveWindow(page.get());
  auto* section = page->findChild<SummaryPresetsSection*>();
  auto* scroll = page->findChild<QScrollArea*>();
  ASSERT_TRUE(section && scroll);
  const QuorvelTokens& t = QuorvelTokens::of(page.get());
  auto* builtin = page->findChild<SummaryPresetCard*>(QStringLiteral("summary-preset-builtin"));
  // The pointer helpers act at a position in the window, so a widget further down has to be
  // scrolled into view first. The events are processed so that the new position is in effect
  // before the pointer moves.
  scroll->ensureWidgetVisible(builtin);
  QCoreApplication::processEvents();
  test::hoverInWindow(builtin);
  EXPECT_EQ(builtin->borderColour(), t.border);

  auto* add = page->findChild<DDashedButton*>(QStringLiteral("settings-new-preset"));
  ASSERT_TRUE(add);
  scroll->ensureWidgetVisible(add, 50, 200);
  QCoreApplication::processEvents();
  // The resting colour is checked before the pointer arrives, so the darker one afterwards is
  // known to come from the hover.
  EXPECT_EQ(add->outlineColour(), t.borderHeavy);
  test::hoverInWindow(add);
  EXPECT_EQ(add->outlineColour(), t.inkFaint);
  EXPECT_TRUE(test::findAccessible(page.get(), QAccessible::Button, QStringLiteral("New preset")));
  test::clickInWindow(add);
  ASSERT_EQ(section->editing(), QString("new"));

  const QList<DDashedButton*> chips =
      page->findChildren<DDashedButton*>(QStringLiteral("summary-preset-example"));
  ASSERT_EQ(chips.size(), 4);
  scroll->ensureWidgetVisible(chips.first(), 50, 100);
  QCoreApplication::processEvents();
  for (DDashedButton* chip : chips) {
    // A chip narrower than its size hint would cut off its label.
    EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->label().toStdString();
    EXPECT_TRUE(test::findAccessible(page.get(), QAccessible::Button, chip->label()));
  }
  test::hoverInWindow(chips[0]);
  EXPECT_EQ(chips[0]->outlineColour(), t.inkFaint);
  // The first and the last chip are clicked in turn. The second click adds its sentence after the
  // first one with a space between them, instead of replacing the text.
  test::clickInWindow(chips[0]);
  test::clickInWindow(chips[3]);
  EXPECT_EQ(section->textField()->text(),
            "Write for a reader new to this field and explain specialist terms. Keep every point to one "
            "sentence.");
}

// Each tab as the owner, a viewer and on an archived project, in both
// themes at two widths, for looking at.
TEST_F(ProjectSettingsPageTest, GrabsOfEveryTab) {
  struct Who {
    const char* name;
    const char* project;
  };
  // A custom preset as the default and one export option switched on, so the Processing and
  // Citations tabs have more to show than their defaults.
  const std::string settings =
      R"({"summaryPresets": [{"id": "sp1", "name": "Methods first", "text": "Lead with the method."}],)"
      R"( "summaryPreset": "sp1", "exportInclude": {"dois": true}})";
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // The page is made under the theme it is seen in, as the program makes it.
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    for (const Who who : {Who{"owner", kOwner}, Who{"viewer", kViewer}, Who{"archived", kArchivedOwner}}) {
      open(who.project, std::nullopt, settings);
      setWidgetTheme(page.get(), buildDesktopTheme(brightness, {}));
      for (const char* tab : {"general", "goals", "processing", "sources", "citations"}) {
        page->chooseTab(QString::fromLatin1(tab));
        QCoreApplication::processEvents();
        for (const int width : {1280, 1600}) {
          // Much taller than a real window, so that more of a long tab fits into one image without
          // scrolling.
          page->resize(width, 2400);
          QCoreApplication::processEvents();
          const QString name =
              QStringLiteral("project-settings-%1-%2-%3-%4")
                  .arg(QString::fromLatin1(who.name), QString::fromLatin1(tab),
                       brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))
                  .arg(width);
          // The column stays at most 760 wide, centred.
          auto* tabs = page->findChild<QWidget*>(QStringLiteral("settings-tabs"));
          EXPECT_LE(tabs->width(), 760) << name.toStdString();
          // The middle of the tab bar may be at most 40 pixels from the middle of the page: near
          // 640 at a width of 1280, and near 800 at 1600. The allowance leaves room for a scroll
          // bar or uneven margins.
          EXPECT_NEAR(tabs->mapTo(page.get(), QPoint(tabs->width() / 2, 0)).x(), width / 2, 40)
              << name.toStdString();
          test::saveScreen(page.get(), name);
        }
      }
      page.reset();
      session->dispose();
      session.reset();
    }
  }
  // The theme belongs to the whole application and outlives this test, so the light one from SetUp
  // is put back after the dark round.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

}  // namespace
}  // namespace quorvel
