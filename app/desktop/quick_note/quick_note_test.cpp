/*
 * Tests the quick note from title to outbox: the title derived from the text, the hot key
 * following the preferences, the dialog opened over a hidden window, and notes saved from
 * different routes. The fixture signs in and puts the project "p1" into the local store and the
 * app's library before each of its tests. Platform calls are recorded, so hot key tests compare
 * the list of calls, while dialog tests read labels, button states and outbox rows. Much of the
 * work runs in detached coroutines, so the tests wait for a condition with waitUntil() before
 * checking results.
 */
#include <QPlainTextEdit>
#include <QSignalSpy>

#include "data/store/local_store.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/coordinators/coordinators_test_fixture.h"
#include "desktop/quick_note/quick_capture_coordinator.h"
#include "desktop/quick_note/quick_capture_dialog.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "models/queued_write.h"

namespace quorvel {
namespace {

using test::FixtureReply;

TEST(QuickNoteTitle, TakesTheFirstNonEmptyLineAndCutsLongOnes) {
  // 75 + 10 + 15 = 100 characters. The first 80 are the 75 letters and 5 of the 10 spaces, so the
  // cut falls inside the gap and the title ends right after the letters.
  const QString hundred = QString(75, u'a') + QString(10, u' ') + QString(15, u'b');
  struct Case {
    QString text;
    QString title;
  };
  const QList<Case> cases{
      {QString(), QStringLiteral("Quick note")},
      {QStringLiteral(" \n\t\n"), QStringLiteral("Quick note")},
      {QStringLiteral("\n  Read Smith 2021  \nmore"), QStringLiteral("Read Smith 2021")},
      {QString(100, u'x'), QString(80, u'x') + QStringLiteral("…")},
      // Cut at 80, then the trailing spaces of the cut go.
      {hundred, QString(75, u'a') + QStringLiteral("…")},
  };
  for (const Case& each : cases) EXPECT_EQ(deriveNoteTitle(each.text), each.title) << each.text.toStdString();
  // 80 characters of text plus the single ellipsis character.
  EXPECT_EQ(deriveNoteTitle(QString(100, u'x')).size(), 81);
}

TEST(QuickNoteShortcut, TheUnavailableMessageNamesWaylandOnlyThere) {
  // Written with a capital on purpose: the function compares in lower case.
  EXPECT_TRUE(shortcutUnavailableMessage(QStringLiteral("Wayland"))
                  .startsWith(QStringLiteral("Global shortcuts need an X11")));
  EXPECT_TRUE(
      shortcutUnavailableMessage(QStringLiteral("x11")).startsWith(QStringLiteral("Another app is using")));
}

class QuickNoteTest : public test::CoordinatorTest {
 protected:
  // The project is stored first and then loaded, because the dialog reads the app's library and
  // not the store.
  void SetUp() override {
    signIn();
    putProject("p1", "Thesis");
    test::await(app->loadCachedLibrary());
  }
  // Writes to the local store only; a test that adds a project after SetUp() has to call
  // loadCachedLibrary() again before the dialog can offer it.
  void putProject(const std::string& id, const std::string& name) {
    RecordOptions options;
    options.projectId = QString::fromStdString(id);
    test::await(store->upsertRecord(QStringLiteral("project"), QString::fromStdString(id),
                                    Json{{"id", id}, {"name", name}, {"permissions", {"library.add"}}},
                                    options));
  }
  // Cuts the connection and has the app check at once, so the test does not go on with an outdated
  // online state.
  void offline() {
    goOffline();
    test::await(app->recheckOnline());
  }
  [[nodiscard]] QStringList hotKeyCalls() const {
    QStringList out;
    for (const QString& call : platform.calls) {
      // Matches both registerGlobalShortcut and unregisterGlobalShortcuts and keeps their order,
      // which the tests compare.
      if (call.contains(QStringLiteral("GlobalShortcut"))) out << call;
    }
    return out;
  }
};

TEST_F(QuickNoteTest, TheHotKeyFollowsThePreferences) {
  // Registering does not need a host; only opening the dialog asks for one.
  QuickCaptureCoordinator quick(*locator, [] { return nullptr; });
  test::await(quick.start());
  EXPECT_EQ(hotKeyCalls(), QStringList{QStringLiteral("registerGlobalShortcut:PS:110")});

  test::await(preferences->update([](PreferencesController& p) { p.quickCapture = false; }));
  // update() returning does not mean the key is gone: the change signal starts configure()
  // detached, so the test waits for its result.
  ASSERT_TRUE(test::waitUntil([&] { return !quick.registered().has_value(); }));
  EXPECT_TRUE(platform.shortcuts.isEmpty());

  // Clears the first registration and its removal, so the list below starts with switching the key
  // on again.
  platform.calls.clear();
  test::await(preferences->update([](PreferencesController& p) { p.quickCapture = true; }));
  ASSERT_TRUE(test::waitUntil([&] { return quick.registered().has_value(); }));
  const GlobalShortcut other{Qt::Key_M, true, false, true};
  test::await(preferences->update([other](PreferencesController& p) { p.captureShortcut = other; }));
  ASSERT_TRUE(test::waitUntil([&] { return quick.registered() == other; }));
  // Equal storage values make configure() skip the platform, so this update must add no call.
  test::await(preferences->update([other](PreferencesController& p) { p.captureShortcut = other; }));
  // Switching on needs one register, as nothing was registered; the change to the other key then
  // unregisters the old one before registering the new one. That makes three calls.
  EXPECT_EQ(hotKeyCalls(), (QStringList{QStringLiteral("registerGlobalShortcut:PS:110"),
                                        QStringLiteral("unregisterGlobalShortcuts"),
                                        QStringLiteral("registerGlobalShortcut:") + other.storageValue()}))
      << "the same combination again changes nothing";

  // Called explicitly because the destructor only disconnects from the preferences; unregistering
  // happens in dispose().
  quick.dispose();
  ASSERT_TRUE(test::waitUntil([&] { return platform.shortcuts.isEmpty(); }));
}

TEST_F(QuickNoteTest, ATakenHotKeyIsSaidOncePerSignIn) {
  // The platform now refuses each registration, so _registered stays empty throughout this test.
  platform.hotKeysWork = false;
  QuickCaptureCoordinator quick(*locator, [] { return nullptr; });
  test::await(quick.start());
  test::await(preferences->update([](PreferencesController& p) {
    p.captureShortcut = GlobalShortcut{Qt::Key_K, true, true, false};
  }));
  // Both calls are registrations: after the first refusal there is nothing to unregister before
  // the second try.
  ASSERT_TRUE(test::waitUntil([&] { return hotKeyCalls().size() == 2; }));
  // Which message appears depends on XDG_SESSION_TYPE where the test runs, so both texts are
  // counted and the sum must be 1.
  EXPECT_EQ(toastTexts().filter(QStringLiteral("quick note shortcut")).size() +
                toastTexts().filter(QStringLiteral("Global shortcuts need")).size(),
            1);
}

TEST_F(QuickNoteTest, TheHotKeyOverAHiddenWindowShowsItAndHidesItAgain) {
  // Declared before the coordinator, so it is destroyed after it and the host callback stays
  // valid.
  QWidget host;
  QuickCaptureCoordinator quick(*locator, [&host] { return &host; });
  test::await(quick.start());
  test::await(platform.showTray({}, QStringLiteral("Quorvel")));  // the window can hide in the tray
  platform.hide();
  ASSERT_FALSE(platform.isVisible());
  // A QPointer, since the dialog deletes itself once closed.
  QPointer<QWidget> opened;
  QObject::connect(&quick, &QuickCaptureCoordinator::dialogOpened, &quick,
                   [&](QWidget* dialog) { opened = dialog; });
  // Runs the callback given at registration, so the test covers the whole path from key press to
  // dialog.
  ASSERT_TRUE(platform.pressShortcut(GlobalShortcut::quickCapture()));
  ASSERT_TRUE(test::waitUntil([&] { return !opened.isNull(); }));
  EXPECT_TRUE(platform.isVisible()) << "shown for the dialog";
  // Rejecting emits finished, which ends the wait in open() and lets it hide the window it had
  // shown.
  qobject_cast<QDialog*>(opened.data())->reject();
  ASSERT_TRUE(test::waitUntil([&] { return !platform.isVisible(); }))
      << "hidden again afterwards: " << platform.calls.join(u',').toStdString();
}

TEST_F(QuickNoteTest, FromTheReaderTheNoteCarriesThePaperAndGoesThroughTheOutbox) {
  // Answers the request for the paper's title; paper 4 is the one in the reader route below.
  service.on("GET", api("/papers/4"),
             FixtureReply::json(200, R"({"id":4,"title":"Spin glasses","project_id":"p1"})"));
  navigator.reset(ReaderRoute{QStringLiteral("p1"), 4, std::nullopt, std::nullopt, std::nullopt});
  QuickCaptureDialog dialog(*locator);
  // The title has not arrived yet, so the fallback text is shown.
  EXPECT_EQ(dialog.targetLabel(), QStringLiteral("Save to: this paper"));
  ASSERT_TRUE(
      test::waitUntil([&] { return dialog.targetLabel() == QStringLiteral("Save to: Spin glasses"); }));
  // The title request has to be over before the connection is cut, so that going offline touches
  // nothing but the note.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  offline();
  dialog.editor()->setPlainText(QStringLiteral("  Check eq. 4\nagainst the appendix  "));
  dialog.save();
  ASSERT_TRUE(test::waitUntil([&] { return dialog.result() == QDialog::Accepted; }));
  // Offline, the dialog still accepts: it waits for the note to be queued, not for it to be sent.
  const auto rows = test::await(store->outbox());
  ASSERT_EQ(rows.size(), 1);
  const Json payload = rows[0].payload;
  EXPECT_EQ(payload["path"], "/projects/p1/notes");
  EXPECT_EQ(payload["label"], "Note · Check eq. 4");
  // The outer spaces are trimmed before the title is taken, so the first line "Check eq. 4"
  // becomes the title, the whole trimmed text the body, and the paper id 4 the file_id.
  EXPECT_EQ(
      payload["body"],
      Json::parse(R"({"title":"Check eq. 4","body_md":"Check eq. 4\nagainst the appendix","file_id":4})"));
}

TEST_F(QuickNoteTest, OutsideAProjectTheKitButtonsPickTheProjectAndSaveByKeyboard) {
  putProject("p2", "Side");
  // Brings "p2" from the store into the library the menu is built from.
  test::await(app->loadCachedLibrary());
  navigator.reset(ProjectsRoute{});
  QuickCaptureDialog dialog(*locator);
  dialog.show();
  ASSERT_NE(dialog.projectButton(), nullptr);
  // In pick mode the button itself shows the target, so its label must match targetLabel().
  EXPECT_EQ(dialog.projectButton()->label(), dialog.targetLabel());

  test::keyboardFocus(dialog.projectButton());
  // Items are set when the button is pressed, so the panel can only be looked up after this key.
  test::key(dialog.projectButton(), Qt::Key_Space);
  DMenuPanel* panel = dialog.projectMenu()->panel();
  ASSERT_NE(panel, nullptr) << "the project menu opens from the keyboard";
  // Found by name, so the test does not depend on the order of the projects; -1 means it is not in
  // the menu.
  int side = -1;
  for (int i = 0; i < panel->accessibleItemCount(); ++i) {
    if (panel->accessibleItem(i).name == QStringLiteral("Side")) side = i;
  }
  ASSERT_GE(side, 0);
  panel->activateAccessibleItem(side);
  EXPECT_EQ(dialog.projectId(), QString("p2"));
  EXPECT_EQ(dialog.projectButton()->label(), QStringLiteral("Save to: Notes Inbox of Side"));

  dialog.editor()->setPlainText(QStringLiteral("an idea"));
  // With the focus on Save, Return without Control presses the button, which is a different path
  // from the Ctrl+Enter shortcut.
  test::keyboardFocus(dialog.saveButton());
  test::key(dialog.saveButton(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return dialog.result() == QDialog::Accepted; }));
  const auto rows = test::await(store->outbox());
  ASSERT_EQ(rows.size(), 1);
  // The "p2" in the path shows that the menu choice reached the queued note and not just the
  // label.
  EXPECT_EQ(rows[0].payload["path"], "/projects/p2/notes");
}

TEST_F(QuickNoteTest, WhileSavingTheButtonsTakeNoPress) {
  navigator.reset(WorkspaceRoute{QStringLiteral("p1")});
  QuickCaptureDialog dialog(*locator);
  dialog.editor()->setPlainText(QStringLiteral("an idea"));
  dialog.save();
  // Checked right after save(), which sets the flag and refreshes the buttons before it starts the
  // queueing.
  EXPECT_TRUE(dialog.saving());
  EXPECT_EQ(dialog.saveButton()->label(), QStringLiteral("Save")) << "busy, with its own text";
  EXPECT_TRUE(dialog.saveButton()->isBusy());
  // The two buttons are blocked in different ways: Save keeps its handler but is busy, while
  // Cancel has lost its action.
  EXPECT_FALSE(dialog.saveButton()->isActionable());
  EXPECT_FALSE(dialog.cancelButton()->isActionable());
  // Lets the save finish while the dialog is still alive.
  ASSERT_TRUE(test::waitUntil([&] { return dialog.result() == QDialog::Accepted; }));
}

TEST_F(QuickNoteTest, OutsideAProjectWithNoProjectsThereIsNothingToSaveInto) {
  // Removes the project SetUp() added; the reload then leaves the library empty, so the
  // constructor has nothing to preselect.
  test::await(store->removeProjectData(QStringLiteral("p1")));
  test::await(app->loadCachedLibrary());
  navigator.reset(ProjectsRoute{});
  QuickCaptureDialog dialog(*locator);
  EXPECT_TRUE(dialog.pickMode());
  EXPECT_EQ(dialog.targetLabel(), QStringLiteral("Save to: choose a project"));
  dialog.editor()->setPlainText(QStringLiteral("an idea"));
  dialog.save();
  // save() returns before setting the flag when there is no project, even though there is text.
  EXPECT_FALSE(dialog.saving());
  EXPECT_TRUE(test::await(store->outbox()).isEmpty());

  // choose() takes the id and name as given and does not look them up, so "p7" works without being
  // in the library.
  dialog.choose(QStringLiteral("p7"), QStringLiteral("Side"));
  EXPECT_EQ(dialog.targetLabel(), QStringLiteral("Save to: Notes Inbox of Side"));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The quick note in both themes, at rest and while it saves: the buttons sit
// inside the dialog on one line, and the busy Save keeps its width and text.
TEST_F(QuickNoteTest, TheDialogHasAScreenInBothThemesAtRestAndWhileSaving) {
  // KitSetup is set up and torn down by hand because this test already runs on the QuickNoteTest
  // fixture. Each theme gets a new dialog, built after the theme is applied.
  test::KitSetup kit;
  kit.SetUp();
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    const QString tone = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    navigator.reset(WorkspaceRoute{QStringLiteral("p1")});
    QuickCaptureDialog dialog(*locator);
    dialog.show();
    dialog.editor()->setPlainText(
        QStringLiteral("Check whether the 2019 survey counts the same benchmarks."));
    // Lets pending layout and paint events run, so the geometry read below is final.
    QCoreApplication::processEvents();
    const QRect inside = dialog.rect();
    // Both buttons are mapped to the dialog's coordinates, so they can be compared with its
    // rectangle and with each other.
    const QRect save(dialog.saveButton()->mapTo(&dialog, QPoint()), dialog.saveButton()->size());
    const QRect cancel(dialog.cancelButton()->mapTo(&dialog, QPoint()), dialog.cancelButton()->size());
    EXPECT_TRUE(inside.contains(save)) << tone.toStdString();
    EXPECT_EQ(save.center().y(), cancel.center().y());
    EXPECT_LT(cancel.right(), save.left()) << "Cancel before Save";
    test::saveScreen(&dialog, QStringLiteral("quick_note_%1").arg(tone));
    // Measured before saving. The constructor reserved the busy width as a minimum, so the spinner
    // must not widen the button.
    const int width = dialog.saveButton()->width();
    dialog.save();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.saveButton()->width(), width) << "the busy button keeps its size";
    test::saveScreen(&dialog, QStringLiteral("quick_note_saving_%1").arg(tone));
    // The save has to end before this round's dialog is destroyed and the next theme starts.
    ASSERT_TRUE(test::waitUntil([&] { return dialog.result() == QDialog::Accepted; }));
  }
  kit.TearDown();
}

}  // namespace
}  // namespace quorvel
