// The tablet notes page over the notes of the scripted service: the list and
// its tag chips, the open note with its save status, and the quick-note pane
// with and without a connection, walked through the navigator's routes.

#include "ui/notes/notes_screen.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/notes/notes_controller.h"
#include "features/projects/project_controllers.h"
#include "fixture_notes.h"
#include "models/queued_write.h"
#include "services/note_text_drafts.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "widgets/display.h"
#include "widgets/markdown_view.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using namespace mobile;
using test::FixtureReply;

class NotesScreenTest : public test::ServiceTest, public test::AppStack {
 protected:
  NotesScreenTest() : AppStack(service, client, clock) {}
  void SetUp() override {
    kit.SetUp();
    service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
    storeSignIn();
    test::await(app->initialize());
    test::await(app->settleAuthentication());
    ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
    test::FixtureNotes::serve(notesStore, service);
    service.on("GET", api("/projects/p1/note-link-targets"), FixtureReply::json(200, "[]"));
    makeSession();
  }
  // The services and the project's session over the application as it is.
  void makeSession() {
    captures = std::make_unique<CaptureController>(*app, share);
    services = std::make_unique<MobileServices>(quorvelApi, *captures, *app, navigator, toasts, platform);
    const Project project = Project::fromJson(
        Json{{"id", "p1"}, {"name", "Thesis"}, {"role", "editor"}, {"permissions", {"comment"}}});
    session = std::make_unique<ProjectSession>(quorvelApi, *app, project, "p1");
    session->setControllerInputs(*app, *services);
    navigator.adaptTo(FormFactor::tablet);
    navigator.selectProject(QStringLiteral("p1"));
  }
  void TearDown() override {
    window.reset();
    if (session) {
      // The save the notes controller starts at dispose lands before it goes.
      QPointer<NotesController> notes(&ProjectControllers(*session).notes());
      session->dispose();
      EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return notes.isNull();
      }));
    }
    session.reset();
    services.reset();
    captures.reset();
    toasts.dispose();
    service.release();
    kit.TearDown();
  }
  void note(const char* id, const char* title, Json tags, std::optional<qint64> fileId = std::nullopt,
            const char* body = "Body text") {
    Json record{{"id", id},
                {"title", title},
                {"body_md", body},
                {"version", 1},
                {"is_mine", true},
                {"tags", std::move(tags)},
                {"updated_at", "2026-01-05T08:00:00Z"}};
    if (fileId) record["file_id"] = *fileId;
    notesStore->addNote("p1", record);
  }
  // The page the navigator shows now, as the shell would make it.
  [[nodiscard]] MobilePage currentPage() const {
    return pagesFor(navigator.stack(navigator.currentTab()), FormFactor::tablet).last();
  }
  NotesScreen& open(const MobileRoute& route = NotesRoute{}) {
    navigator.showDetail(route);
    window = std::make_unique<QWidget>();
    window->resize(1366, 1024);
    screen = new NotesScreen(*services, *session, currentPage(), window.get());
    screen->resize(window->size());
    window->show();
    settle();
    return *screen;
  }
  // Moves to the route through the navigator, and the page follows it.
  void go(const MobileRoute& route) {
    navigator.showDetail(route);
    screen->pageChanged(currentPage());
    settle();
  }
  void follow() {
    screen->pageChanged(currentPage());
    settle();
  }
  void settle() {
    EXPECT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return client.exchangesUnderWay() == 0 && !screen->controller().loading() &&
             screen->controller().opening() == 0;
    }));
    QCoreApplication::processEvents();
  }
  QStringList rowTitles() const {
    QStringList titles;
    for (const ProjectNote& shown : screen->model().notes()) titles << shown.displayTitle();
    return titles;
  }
  // Taps the pane's "Cancel" once it is laid out on screen.
  void cancelCompose() {
    ASSERT_NE(screen->composePane(), nullptr);
    QPointer<TButton> cancel;
    for (TButton* button : screen->composePane()->findChildren<TButton*>())
      if (button->label() == "Cancel") cancel = button;
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return cancel && cancel->isVisibleTo(window.get()) && !cancel->size().isEmpty();
    }));
    test::click(cancel);
    follow();
  }
  bool rightShows(const QString& text) const { return screen->rightTexts().contains(text); }

  test::KitSetup kit;
  QuorvelApi quorvelApi{client};
  MobileNavigator navigator;
  ToastController toasts{clock, MobileServices::toastDefaultDuration};
  test::FakeMobilePlatform platform;
  std::shared_ptr<test::FixtureNotes> notesStore = std::make_shared<test::FixtureNotes>();
  std::unique_ptr<CaptureController> captures;
  std::unique_ptr<MobileServices> services;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<QWidget> window;
  NotesScreen* screen = nullptr;
};

TEST_F(NotesScreenTest, WithoutNotesTheListSaysSoAndASearchThatMissesSaysOtherwise) {
  NotesScreen& page = open();
  EXPECT_EQ(page.listTexts(),
            (QStringList{"No notes yet", "Save an answer from Ask, or write one from scratch."}));
  EXPECT_TRUE(rightShows("Select a note"));
  QTest::keyClicks(page.searchField()->lineEdit(), QStringLiteral("zebra"));
  EXPECT_EQ(page.controller().query(), QString("zebra"));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page.listTexts() == QStringList{"No matching notes"};
  })) << page.listTexts().join(" / ").toStdString();
}

TEST_F(NotesScreenTest, TagChipsMatchIgnoringCaseAndShowOnlyTheChosenSpelling) {
  note("n1", "Units", Json::array({"Theory", "units"}));
  note("n2", "Proofs", Json::array({"theory"}));
  note("n3", "Loose", Json::array());
  NotesScreen& page = open();
  EXPECT_EQ(page.chipLabels(), (QStringList{"All", "Theory", "units"}));
  EXPECT_EQ(page.selectedChips(), QStringList{"All"});
  EXPECT_EQ(rowTitles().size(), 3);

  page.chooseTag(QStringLiteral("Theory"));
  const QStringList chosen = rowTitles();
  EXPECT_EQ(QSet<QString>(chosen.begin(), chosen.end()), (QSet<QString>{"Units", "Proofs"}));
  EXPECT_EQ(page.selectedChips(), QStringList{"Theory"});
  // Another spelling filters the same notes but draws no chip chosen.
  page.chooseTag(QStringLiteral("THEORY"));
  EXPECT_EQ(rowTitles().size(), 2);
  EXPECT_TRUE(page.selectedChips().isEmpty());
  page.chooseTag(std::nullopt);
  EXPECT_EQ(rowTitles().size(), 3);
}

TEST_F(NotesScreenTest, OpeningARowShowsTheNoteEscapedWithItsPaperAndRealSaveStatus) {
  note("n1", "Attention notes", Json::array({"reading"}), 2001, "Plain <b>bold</b> text");
  note("n2", "Inbox thought", Json::array());
  NotesScreen& page = open();
  ASSERT_EQ(page.model().rowCount(), 2);
  const int inboxRow = rowTitles().indexOf("Inbox thought");
  EXPECT_EQ(page.model().index(inboxRow).data(NoteListModel::PaperRole).toString(), QString("Inbox"));
  EXPECT_EQ(page.model().index(inboxRow).data(NoteListModel::TagRole).toString(), QString("MANUAL"));

  page.openRow(rowTitles().indexOf("Attention notes"));
  follow();
  ASSERT_TRUE(test::waitUntil([&] {
    follow();
    return rightShows("Attention notes");
  }));
  EXPECT_TRUE(
      page.model().index(rowTitles().indexOf("Attention notes")).data(NoteListModel::SelectedRole).toBool());
  EXPECT_TRUE(rightShows("READING"));
  EXPECT_TRUE(rightShows("SYNCED"));
  EXPECT_TRUE(rightShows("Paper #2001")) << "the paper pill";
  const auto bodies = page.rightPane()->findChildren<QuorvelMarkdown*>();
  ASSERT_EQ(bodies.size(), 1);
  // Markup a member wrote shows as its text, never as markup.
  EXPECT_TRUE(bodies.first()->plainText().contains("<b>bold</b>"))
      << bodies.first()->plainText().toStdString();
  test::saveScreen(window.get(), QStringLiteral("mobile_notes_tablet"));
  applyApplicationTheme(buildDesktopTheme(Brightness::dark, {}));
  QCoreApplication::processEvents();
  test::saveScreen(window.get(), QStringLiteral("mobile_notes_tablet_dark"));
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));

  // A note without a paper has no pill; the status follows the controller.
  go(NoteRoute{QStringLiteral("n2")});
  ASSERT_TRUE(test::waitUntil([&] {
    follow();
    return rightShows("Inbox thought");
  }));
  EXPECT_TRUE(page.rightPane()->findChildren<TChip*>("note-paper").isEmpty());
  screen->controller().setBody(QStringLiteral("Changed text"));
  follow();
  const auto statuses = page.rightPane()->findChildren<TextLabel*>("note-save-status");
  ASSERT_EQ(statuses.size(), 1);
  EXPECT_NE(statuses.first()->text(), QString("SYNCED")) << "an edit not yet sent never reads as synced";
}

// A note made offline whose creation was on its way when the program stopped,
// with words typed after it that the program kept but never queued: the note
// shows those words, said to be recovered and not sent yet.
TEST_F(NotesScreenTest, ANoteLeftUnsentByAStoppedProgramShowsItsLastWordsAndSaysSo) {
  goOffline();
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  NotesScreen& page = open();
  NotesController& notes = page.controller();
  const std::optional<ProjectNote> made = test::await(notes.createNote(std::nullopt));
  ASSERT_TRUE(made);
  const QString id = made->id();
  test::await(notes.open(id));
  notes.setBody(QStringLiteral("new, queued"));
  clock.advance(NotesController::autosaveDelay);
  settle();
  const std::optional<ProjectNote> queuedNote = notes.openNote();
  ASSERT_TRUE(queuedNote);
  window.reset();
  QPointer<NotesController> left(&notes);
  session->dispose();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return left.isNull();
  }));
  session.reset();

  // What a program killed then leaves: the creation sent and not answered,
  // and the words typed after it kept on this computer.
  for (const QueuedWrite& row : test::await(store->outbox()))
    (void)test::await(store->beginWriteAttempt(row.id));
  const auto drafts = NoteTextDrafts::of(*store);
  drafts->keep(NoteTextDrafts::make(
      QStringLiteral("u1"), QStringLiteral("p1"), id, {std::nullopt, QStringLiteral("new, typed last"), {}},
      queuedNote->version(), *queuedNote->raw(), QStringLiteral("2026-01-05T09:00:00Z")));
  ASSERT_TRUE(test::await(drafts->stored()));

  makeSession();
  open(NoteRoute{id});
  ASSERT_TRUE(test::waitUntil([&] {
    follow();
    return screen->rightPane() && screen->rightPane()->findChild<QWidget*>("note-recovered-banner");
  })) << "the note says its words are recovered and not sent";
  EXPECT_TRUE(rightShows(NotesController::recoveredNoticeText()));
  const auto bodies = screen->rightPane()->findChildren<QuorvelMarkdown*>();
  ASSERT_EQ(bodies.size(), 1);
  EXPECT_EQ(bodies.first()->plainText().trimmed(), QString("new, typed last"));
}

// A note about a paper of the library names it by its title, in the list and
// on the open note; only a paper this device knows nothing of reads by number.
TEST_F(NotesScreenTest, ANoteNamesItsPaperByItsLibraryTitle) {
  RecordOptions options;
  options.projectId = "p1";
  options.paperId = 2002;
  test::await(store->upsertRecord(
      "paper", "2002", Json{{"id", 2002}, {"project_id", "p1"}, {"title", "Attention in Graphs"}}, options));
  note("n1", "Reading log", Json::array(), 2002);
  note("n2", "Unknown source", Json::array(), 2003);
  NotesScreen& page = open();
  const auto paperOf = [&](const char* title) {
    return page.model().index(rowTitles().indexOf(title)).data(NoteListModel::PaperRole).toString();
  };
  ASSERT_TRUE(test::waitUntil([&] {
    follow();
    return paperOf("Reading log") == "Attention in Graphs";
  })) << paperOf("Reading log").toStdString();
  EXPECT_EQ(paperOf("Unknown source"), "Paper #2003");

  page.openRow(rowTitles().indexOf("Reading log"));
  ASSERT_TRUE(test::waitUntil([&] {
    follow();
    return rightShows("Reading log");
  }));
  EXPECT_TRUE(rightShows("Attention in Graphs")) << "the paper pill";
  EXPECT_FALSE(rightShows("Paper #2002"));
}

TEST_F(NotesScreenTest, ANoteStillOpeningShowsASpinnerAndAFailureItsError) {
  NotesScreen& page = open();
  service.on("GET", api("/notes/n404"), FixtureReply::json(404, R"({"error":{"message":"Not found."}})"));
  go(NoteRoute{QStringLiteral("n404")});
  ASSERT_TRUE(test::waitUntil([&] {
    follow();
    return !page.rightPane()->findChildren<DBanner*>().isEmpty();
  }));
  EXPECT_FALSE(screen->controller().error().value_or(QString()).isEmpty());
}

TEST_F(NotesScreenTest, ComposingThenCancellingReturnsToWhereTheUserWas) {
  note("n1", "Units", Json::array());
  NotesScreen& page = open();
  // Nothing opened before: the compose route is popped.
  page.composeQuickNote();
  follow();
  ASSERT_NE(page.composePane(), nullptr);
  EXPECT_EQ(page.composePane()->contextLabel(), QString("Inbox · Thesis"));
  cancelCompose();
  EXPECT_EQ(page.composePane(), nullptr);
  EXPECT_TRUE(navigator.current().is<NotesRoute>()) << navigator.current().name().toStdString();

  // A note opened before comes back.
  go(NoteRoute{QStringLiteral("n1")});
  page.composeQuickNote();
  follow();
  cancelCompose();
  const NoteRoute* back = navigator.current().as<NoteRoute>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->noteId, QString("n1"));
}

TEST_F(NotesScreenTest, AQuickNoteForTheLibrarysPaperIsQueuedOfflineAndKept) {
  // The library tab has paper 40 open.
  navigator.selectTab(MobileTab::library);
  navigator.push(PaperRoute{40, PaperTab::summary, MobileTab::library, {}});
  service.on("GET", api("/papers/40"), FixtureReply::json(200, R"({"id":40,"title":"Deep Nets"})"));
  NotesScreen& page = open();
  page.composeQuickNote();
  follow();
  QuickNotePane* pane = page.composePane();
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return pane->contextLabel() == "Deep Nets";
  })) << pane->contextLabel().toStdString();
  // The title sits on the bar's line, centred with its buttons.
  const auto* title = pane->findChild<TextLabel*>("quick-note-title");
  ASSERT_NE(title, nullptr);
  const QWidget* bar = title->parentWidget();
  // A label draws from its top: one taller than its text shows it above the
  // buttons' line.
  EXPECT_LE(title->height(), title->sizeHint().height() + 1);
  EXPECT_LE(std::abs(title->geometry().center().y() - bar->rect().center().y()), 1)
      << title->geometry().y() << "+" << title->height() << " in " << bar->height();
  // So does the paper's name beside its icon.
  const TextLabel* context = nullptr;
  for (const TextLabel* label : pane->findChildren<TextLabel*>())
    if (label->text() == "Deep Nets") context = label;
  ASSERT_NE(context, nullptr);
  EXPECT_LE(context->height(), context->sizeHint().height() + 1);
  EXPECT_LE(std::abs(context->geometry().center().y() - context->parentWidget()->rect().center().y()), 1);

  goOffline();
  ASSERT_FALSE(test::await(app->recheckOnline()));
  pane->textArea()->editor()->setPlainText(QStringLiteral("# Heading idea\nmore"));
  pane->save();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !app->library().pendingWrites().isEmpty();
  }));
  const QueuedWrite write = app->library().pendingWrites().first();
  EXPECT_EQ(write.payload.value("path", Json()), Json("/projects/p1/notes"));
  EXPECT_EQ(write.payload.value("label", Json()), Json("Note · Heading idea"));
  follow();
  EXPECT_EQ(page.composePane(), nullptr) << "the pane leaves after saving";
  ASSERT_FALSE(toasts.toasts().isEmpty());
  EXPECT_FALSE(toasts.toasts().first().danger);
}

// A quick note saved online goes through the send queue, which the list is
// not read from: the page reads the list again and opens the new note, so the
// save shows where the user looks for it (it used to go back to the old note
// with the new one nowhere in the list).
TEST_F(NotesScreenTest, AQuickNoteSavedOnlineIsListedAndOpened) {
  note("n1", "Units", Json::array());
  NotesScreen& page = open();
  go(NoteRoute{QStringLiteral("n1")});
  page.composeQuickNote();
  follow();
  QuickNotePane* pane = page.composePane();
  ASSERT_NE(pane, nullptr);
  QWidget* editor = pane->textArea()->editor();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return editor->isVisibleTo(window.get()) && !editor->size().isEmpty();
  }));
  test::clickInWindow(editor);
  test::typeInWindow(editor, QStringLiteral("Numbering to check"));
  ASSERT_EQ(pane->textArea()->editor()->toPlainText(), QStringLiteral("Numbering to check"));
  test::clickInWindow(pane->saveChip());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return navigator.current().is<NoteRoute>() &&
           navigator.current().as<NoteRoute>()->noteId != QStringLiteral("n1");
  })) << navigator.current().name().toStdString();
  follow();
  EXPECT_EQ(page.composePane(), nullptr);
  EXPECT_TRUE(rowTitles().contains(QStringLiteral("Numbering to check")))
      << rowTitles().join(", ").toStdString();
  EXPECT_TRUE(rightShows(QStringLiteral("Numbering to check"))) << page.rightTexts().join(", ").toStdString();
  EXPECT_EQ(page.model().notes().size(), 2);
}

// A quick note kept offline is listed and opened once the send queue has sent
// it, as its toast promises: the list is not read from the queue, so it
// stayed out of the list after the sync that sent it.
TEST_F(NotesScreenTest, AQuickNoteKeptOfflineIsListedOnceTheQueueHasSentIt) {
  NotesScreen& page = open();
  page.composeQuickNote();
  follow();
  QuickNotePane* pane = page.composePane();
  ASSERT_NE(pane, nullptr);
  goOffline();
  ASSERT_FALSE(test::await(app->recheckOnline()));
  QWidget* editor = pane->textArea()->editor();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return editor->isVisibleTo(window.get()) && !editor->size().isEmpty();
  }));
  test::clickInWindow(editor);
  test::typeInWindow(editor, QStringLiteral("Kept for later"));
  test::clickInWindow(pane->saveChip());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !app->library().pendingWrites().isEmpty();
  }));
  follow();
  EXPECT_FALSE(rowTitles().contains(QStringLiteral("Kept for later")));

  // The service answers again and the queue sends the note.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  ASSERT_TRUE(test::await(app->recheckOnline()));
  test::await(app->syncNow(true));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return navigator.current().is<NoteRoute>();
  })) << navigator.current().name().toStdString();
  follow();
  EXPECT_TRUE(app->library().pendingWrites().isEmpty());
  EXPECT_TRUE(rowTitles().contains(QStringLiteral("Kept for later"))) << rowTitles().join(", ").toStdString();
  EXPECT_TRUE(rightShows(QStringLiteral("Kept for later"))) << page.rightTexts().join(", ").toStdString();
}

TEST_F(NotesScreenTest, ABlankQuickNoteSavesNothingAndLeaves) {
  NotesScreen& page = open();
  page.composeQuickNote();
  follow();
  ASSERT_NE(page.composePane(), nullptr);
  page.composePane()->textArea()->editor()->setPlainText(QStringLiteral("   \n  "));
  page.composePane()->save();
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  follow();
  EXPECT_EQ(page.composePane(), nullptr);
  EXPECT_TRUE(app->library().pendingWrites().isEmpty());
  const auto requests = service.requestsTo(api("/projects/p1/notes"));
  EXPECT_TRUE(std::none_of(requests.begin(), requests.end(),
                           [](const auto& request) { return request.method == "POST"; }));
}

}  // namespace
}  // namespace quorvel
