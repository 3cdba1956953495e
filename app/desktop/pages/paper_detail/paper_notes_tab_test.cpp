/*
 * Checks the cards and the tab first on their own, with callbacks that record what was pressed,
 * and then inside a whole detail pane that talks to a scripted service. The pane tests script the
 * replies, show the pane, wait until the loads have settled, press something, and look at the
 * requests sent, the notes opened and the toasts raised. Because a rebuild replaces the tab's
 * buttons and cards, widgets are looked up again after a state change. Most waits poll a
 * condition, so the order of replies does not need to be known.
 */
#include "desktop/pages/paper_detail/paper_notes_tab.h"

#include <QPointer>

#include <gtest/gtest.h>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/library/library_menus.h"
#include "desktop/pages/paper_detail/paper_detail_pane.h"
#include "desktop/shell/shell_test_fixture.h"
#include "features/library/library_controller.h"
#include "features/notes/notes_controller.h"
#include "features/paper/paper_detail_controller.h"
#include "models/project.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Takes raw JSON so that a case can tell a missing key from an empty value.
PaperNoteSummary noteOf(const std::string& json) { return PaperNoteSummary(shareJson(Json::parse(json))); }

NoteTemplate templateOf(const char* id, const char* name) {
  return NoteTemplate::fromJson(shareJson(Json{{"id", id}, {"name", name}, {"body_md", "# {{title}}"}}));
}

TEST(PaperNoteCard, TitleExcerptAndMetaFallBackWhenEmpty) {
  struct Case {
    std::string note;
    QString folder;
    QString title, excerpt, meta;
  };
  // The first case shows markdown marks stripped from the excerpt. The second has a title of
  // spaces only, and the third has no title or excerpt at all; both must end in the same
  // fallbacks. None has an update time, so the meta line is the folder alone.
  const QList<Case> cases{
      {R"({"id":"n1","title":"Reading notes","excerpt":"Units are **upright**."})", "Thesis", "Reading notes",
       "Units are upright.", "THESIS"},
      {R"({"id":"n2","title":"   ","excerpt":""})", "All papers", "Untitled note", "Empty note",
       "ALL PAPERS"},
      {R"({"id":"n3"})", "All papers", "Untitled note", "Empty note", "ALL PAPERS"},
  };
  for (const Case& c : cases) {
    PaperNoteCard card(noteOf(c.note), c.folder, {});
    EXPECT_EQ(card.title(), c.title) << c.note;
    EXPECT_EQ(card.excerpt(), c.excerpt) << c.note;
    EXPECT_EQ(card.meta(), c.meta) << c.note;
  }
  const QDateTime now = QDateTime::currentDateTime();
  // The same now is used for both times, so the age is exactly 180 seconds however slowly the test
  // runs.
  EXPECT_EQ(noteCardMeta(QStringLiteral("All papers"), now.addSecs(-180), now),
            "ALL PAPERS \u00B7 3 MIN AGO");
}

// The callbacks write into this fixture's members, so a test reads its result from opened, used,
// created and managed.
class PaperNotesTabTest : public ::testing::Test {
 protected:
  // Leaves folderLabel unset, which makes the tab fall back to "All papers", and templates empty,
  // which tests fill in where they matter.
  PaperNotesTabInputs inputs(bool canWrite, QList<PaperNoteSummary> notes = {}, bool loading = false,
                             bool busy = false) {
    PaperNotesTabInputs in;
    in.linkedNotes = std::move(notes);
    in.notesLoading = loading;
    in.canWrite = canWrite;
    in.busy = busy;
    in.onOpenNote = [this](const QString& id) { opened.append(id); };
    in.onNewLinkedNote = [this] { ++created; };
    in.onUseTemplate = [this](const NoteTemplate& t) { used.append(t.id); };
    in.onManageTemplates = [this] { ++managed; };
    return in;
  }
  // Gives null when nothing has that name, which the tests also use to prove that a widget is
  // absent.
  template <class T = QWidget>
  T* named(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
  }
  QStringList opened, used;
  int created = 0, managed = 0;
};

TEST_F(PaperNotesTabTest, ButtonsOnlyForWritersAndBothWaitWhileANoteIsMade) {
  // A reader gets neither button, not disabled ones.
  PaperNotesTab reader(inputs(false));
  EXPECT_EQ(named(&reader, "paper-new-linked-note"), nullptr);
  EXPECT_EQ(named(&reader, "paper-note-templates"), nullptr);

  PaperNotesTab writer(inputs(true));
  writer.show();
  test::click(named<DButton>(&writer, "paper-new-linked-note"));
  EXPECT_EQ(created, 1);
  // The last argument is busy. This rebuilds the tab, so the button pressed above is no longer the
  // current one and is looked up again.
  writer.setInputs(inputs(true, {}, false, true));
  auto* create = named<DButton>(&writer, "paper-new-linked-note");
  test::click(create);
  test::click(named<DButton>(&writer, "paper-note-templates"));
  // The count stays at the 1 from the first press, which shows that the busy press reached no
  // callback.
  EXPECT_EQ(created, 1) << "busy: no second note";
  EXPECT_FALSE(writer.templatesMenu().isOpen());
  EXPECT_TRUE(create->isBusy());
}

TEST_F(PaperNotesTabTest, TheTemplateMenuListsTemplatesThenManage) {
  PaperNotesTabInputs none = inputs(true);
  PaperNotesTab tab(none);
  EXPECT_EQ(menuOutline(tab.templateItems()), QStringList{"Manage templates…"})
      << "no divider without templates";
  PaperNotesTabInputs some = inputs(true);
  some.templates = {templateOf("t1", "Reading log"), templateOf("t2", "Critique")};
  tab.setInputs(some);
  // The divider takes a place of its own in the list, which the indexes below have to count.
  EXPECT_EQ(menuOutline(tab.templateItems()),
            (QStringList{"Reading log", "Critique", "—", "Manage templates…"}));
  // Index 1 is "Critique" with id t2, index 2 is the divider and index 3 the manage entry.
  // Reaching t2 rather than t1 shows that each item carries its own template.
  tab.templateItems()[1].onSelected();
  tab.templateItems()[3].onSelected();
  EXPECT_EQ(used, QStringList{"t2"});
  EXPECT_EQ(managed, 1);
}

TEST_F(PaperNotesTabTest, CardsSpinnerOrTheEmptyLine) {
  const QList<PaperNoteSummary> two{noteOf(R"({"id":"n1","title":"One"})"),
                                    noteOf(R"({"id":"n2","title":"Two"})")};
  struct Case {
    QList<PaperNoteSummary> notes;
    bool loading;
    int cards;
    bool spinner, none;
  };
  // Covers the four combinations of notes and loading. The second row is the telling one: with
  // notes present, loading must show cards and no spinner.
  for (const Case& c : QList<Case>{{{}, true, 0, true, false},
                                   {two, true, 2, false, false},
                                   {{}, false, 0, false, true},
                                   {two, false, 2, false, false}}) {
    PaperNotesTab tab(inputs(false, c.notes, c.loading));
    EXPECT_EQ(tab.cards().size(), c.cards);
    EXPECT_EQ(tab.findChild<DSpinner*>() != nullptr, c.spinner);
    EXPECT_EQ(named(&tab, "paper-notes-none") != nullptr, c.none);
  }
  // A separate tab that is sized and shown, since the cards are now pressed and not just counted.
  PaperNotesTab tab(inputs(false, two));
  tab.resize(600, 400);
  tab.show();
  // One card is pressed with the mouse and the other with the keyboard, in reverse list order, so
  // the recorded ids prove both the route and the right note.
  test::click(named(&tab, "paper-note-n2"));
  test::key(named(&tab, "paper-note-n1"), Qt::Key_Return);
  EXPECT_EQ(opened, (QStringList{"n2", "n1"}));
}

// Runs the pane against a signed-in session and scripted service replies. Each test makes its own
// pane, after it has scripted the replies that the pane will ask for.
class PaperNotesPaneTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    signIn();
    // The session comes before the library because the library is built on it.
    session = std::make_unique<ProjectSession>(
        quorvelApi, *app,
        Project::fromJson(
            Json{{"id", "p1"}, {"name", "P"}, {"role", "member"}, {"permissions", {"comment"}}}),
        "p1");
    session->setControllerInputs(*app, *locator);
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    // Scripted here because every test in this fixture opens paper 7.
    service.on("GET", api("/papers/7/record"), FixtureReply::json(200, R"({"id":7,"title":"Attention"})"));
  }
  // Goes in the reverse order of use: the pane holds on to the library and the session, and the
  // library to the session.
  void TearDown() override {
    pane.reset();
    library->dispose();
    session->dispose();
  }
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  std::unique_ptr<PaperDetailPane> pane;
  QStringList opened;
};

TEST_F(PaperNotesPaneTest, ANewLinkedNoteIsMadeForThePaperAndOpened) {
  // One note already linked gives the test something to wait for, and makes the badge count 1
  // before anything is created.
  service.on("GET", api("/papers/7/notes"),
             FixtureReply::json(
                 200, R"([{"id":"n1","title":"Old","excerpt":"x","updated_at":"2026-01-01T00:00:00Z"}])"));
  service.on("GET", api("/projects/p1/note-templates"),
             FixtureReply::json(200, R"([{"id":"t1","name":"Reading log","body_md":"# x"}])"));
  service.on("POST", api("/projects/p1/notes"),
             FixtureReply::json(200, R"({"id":"n9","body_md":"","version":1})"));
  PaperDetailInputs in{.paper = Paper::fromJson(Json{{"id", 7}, {"title", "Attention"}}),
                       .tab = PaperTab::notes};
  in.onOpenNote = [this](const QString& id) { opened.append(id); };
  pane = std::make_unique<PaperDetailPane>(*app, *locator, *library, *session, std::move(in));
  pane->resize(800, 700);
  pane->show();
  // The tab may not exist yet on the first polls, so the condition checks for it before asking for
  // cards.
  ASSERT_TRUE(test::waitUntil([&] {
    auto* tab = pane->findChild<PaperNotesTab*>();
    return tab && tab->cards().size() == 1;
  }));
  EXPECT_EQ(pane->badge(PaperTab::notes).count, 1);
  auto* create = pane->findChild<DButton*>(QStringLiteral("paper-new-linked-note"));
  ASSERT_NE(create, nullptr);
  test::click(create);
  // Opening follows the service's answer, so it has to be waited for after the click.
  ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
  // The id is the one in the POST reply, not that of the note already listed.
  EXPECT_EQ(opened, QStringList{"n9"});
  bool linked = false;
  for (const auto& request : service.requests())
    if (request.method == "POST") linked = Json::parse(request.body).value("file_id", Json()) == 7;
  EXPECT_TRUE(linked) << "the note links the paper";
  ASSERT_TRUE(test::waitUntil([&] { return !pane->notes().templates().isEmpty(); }));
  // Lets the last requests finish, so none is still running when TearDown takes the pane and
  // session apart.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

TEST_F(PaperNotesPaneTest, ARefusedNoteSaysSoOpensNothingAndCanBeAskedAgain) {
  service.on("GET", api("/papers/7/notes"), FixtureReply::json(200, "[]"));
  // The template list fails as well, to tell a failure that stays silent from the refused note
  // below, which must be reported.
  service.on("GET", api("/projects/p1/note-templates"), FixtureReply::json(500, R"({"detail":"down"})"));
  service.on("POST", api("/projects/p1/notes"), FixtureReply::json(500, R"({"detail":"Server down"})"));
  pane = std::make_unique<PaperDetailPane>(
      *app, *locator, *library, *session,
      PaperDetailInputs{.paper = Paper::fromJson(Json{{"id", 7}, {"title", "Attention"}}),
                        .tab = PaperTab::notes,
                        .onOpenNote = [this](const QString& id) { opened.append(id); }});
  pane->resize(800, 700);
  pane->show();
  // Both loads have to be over before the toast check, or it could pass simply because the failure
  // had not arrived yet.
  ASSERT_TRUE(
      test::waitUntil([&] { return !pane->notes().templatesLoading() && client.exchangesUnderWay() == 0; }));
  EXPECT_TRUE(toasts.toasts().isEmpty()) << "the tab's templates fail quietly";
  auto* create = pane->findChild<DButton*>(QStringLiteral("paper-new-linked-note"));
  ASSERT_NE(create, nullptr);
  test::click(create);
  // Checked straight after the click, with no wait between, to catch the state while the request
  // is still under way.
  EXPECT_TRUE(pane->creatingNote());
  // Going busy redraws the tab, so the button has to be found again, and once more after the
  // refusal.
  create = pane->findChild<DButton*>(QStringLiteral("paper-new-linked-note"));
  EXPECT_TRUE(create->isBusy()) << "the button shows the note being made";
  EXPECT_FALSE(create->isActionable());
  ASSERT_TRUE(test::waitUntil([&] { return !pane->creatingNote(); }));
  // Exactly one toast: the refused note raises it, and the earlier template failure has added
  // none.
  ASSERT_EQ(toasts.toasts().size(), 1);
  EXPECT_TRUE(toasts.toasts().last().message.contains("Server down")) << toasts.toasts().last().message;
  EXPECT_TRUE(opened.isEmpty());
  create = pane->findChild<DButton*>(QStringLiteral("paper-new-linked-note"));
  EXPECT_FALSE(create->isBusy());
  // The busy state must end on failure too, otherwise the button would stay dead after one
  // refusal.
  EXPECT_TRUE(create->isActionable()) << "a refused note can be asked for again";
}

TEST_F(PaperNotesPaneTest, OfflineANewLinkedNoteIsQueuedAndOpened) {
  service.on("GET", api("/papers/7/notes"), FixtureReply::json(200, "[]"));
  service.on("GET", api("/projects/p1/note-templates"), FixtureReply::json(200, "[]"));
  pane = std::make_unique<PaperDetailPane>(
      *app, *locator, *library, *session,
      PaperDetailInputs{.paper = Paper::fromJson(Json{{"id", 7}, {"title", "Attention: all you need"}}),
                        .tab = PaperTab::notes,
                        .onOpenNote = [this](const QString& id) { opened.append(id); }});
  pane->resize(800, 700);
  pane->show();
  // The first loads finish while still online, so they cannot be mistaken for effects of the lost
  // connection.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  goOffline();
  // The app learns of the lost connection through this check; the assertion below makes sure that
  // it has before the note is asked for.
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  // Counts every POST, whatever its path, by adding 1 for each match.
  const auto sentToNotes = [&] {
    std::size_t n = 0;
    for (const auto& request : service.requests()) n += request.method == "POST";
    return n;
  };
  // A baseline, so that any POST made earlier does not count against the offline click.
  const std::size_t sent = sentToNotes();
  test::click(pane->findChild<DButton*>(QStringLiteral("paper-new-linked-note")));
  ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
  // The note opens at once under an id made on this computer, since no service has given it one.
  EXPECT_TRUE(opened.first().startsWith("local-")) << opened.first().toStdString();
  const QList<QueuedWrite> waiting = test::await(store->outbox());
  ASSERT_EQ(waiting.size(), 1);
  // The paper's title is "Attention: all you need", and the label keeps only the part before the
  // colon.
  EXPECT_EQ(waiting[0].payload["label"], "New note · Notes on Attention");
  EXPECT_EQ(waiting[0].payload["body"]["file_id"], 7) << "the note links the paper";
  EXPECT_EQ(sentToNotes(), sent) << "nothing was posted while offline";
  EXPECT_TRUE(toasts.toasts().isEmpty()) << "a queued note is no failure";
  // The service cannot list it yet: the tab shows it, waiting to be sent.
  ASSERT_TRUE(test::waitUntil([&] {
    auto* tab = pane->findChild<PaperNotesTab*>();
    return tab && tab->cards().size() == 1;
  }));
  PaperNoteCard* card = pane->findChild<PaperNotesTab*>()->cards().first();
  // The service answered with an empty list, so this card can only come from the queued write.
  EXPECT_EQ(card->title(), "Notes on Attention");
  // The waiting text stands where the age would otherwise be.
  EXPECT_EQ(card->meta(), "ALL PAPERS · WAITING TO SEND");
  EXPECT_EQ(pane->badge(PaperTab::notes).count, 1) << "the tab counts the note it shows";
}

TEST_F(PaperNotesPaneTest, ManageTemplatesOpensTheTemplatesAndTheirNoteOpensInTheLibrary) {
  service.on("GET", api("/papers/7/notes"), FixtureReply::json(200, "[]"));
  service.on(
      "GET", api("/projects/p1/note-templates"),
      FixtureReply::json(200, R"([{"id":"t1","name":"Reading log","body_md":"# x","built_in":true}])"));
  // The reply has an id of its own, n7, so the check on opened below shows that the new note is
  // opened and not the template t1.
  service.on("POST", api("/projects/p1/note-templates/t1/instantiate"),
             FixtureReply::json(201, R"({"id":"n7","body_md":"# Attention","version":1})"));
  PaperDetailInputs in{.paper = Paper::fromJson(Json{{"id", 7}, {"title", "Attention"}}),
                       .tab = PaperTab::notes};
  in.onOpenNote = [this](const QString& id) { opened.append(id); };
  pane = std::make_unique<PaperDetailPane>(*app, *locator, *library, *session, std::move(in));
  pane->resize(1100, 800);
  pane->show();
  ASSERT_TRUE(test::waitUntil([&] { return !pane->notes().templates().isEmpty(); }));
  auto* tab = pane->findChild<PaperNotesTab*>();
  ASSERT_NE(tab, nullptr);
  // Kept in a local list, so the callback taken from it lives through the call below.
  const QList<DMenuItem> items = tab->templateItems();
  ASSERT_EQ(items.last().label, "Manage templates\u2026");
  ASSERT_TRUE(items.last().choosable()) << "the entry opens the dialog";
  // Calls the entry directly, without opening the menu on screen first.
  items.last().onSelected();
  // The dialog is looked up among the open modal routes, not under the pane. It gives null until
  // the card has been made, which lets the wait below poll it.
  const auto card = [&]() -> QWidget* {
    for (ModalRoute* route : ModalRoute::openRoutes())
      if (auto* found = route->findChild<QWidget*>(QStringLiteral("note-template-card"))) return found;
    return nullptr;
  };
  ASSERT_TRUE(test::waitUntil([&] { return card() != nullptr; }));
  test::click(card()->findChild<DButton*>(QStringLiteral("note-template-create")));
  ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened, QStringList{"n7"});
  // Creating the note must close the dialog as well, or it would lie over the note just opened.
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

TEST_F(PaperNotesPaneTest, TheCardsStayWhileTheRestOfThePaperChanges) {
  service.on("GET", api("/papers/7/notes"),
             FixtureReply::json(
                 200, R"([{"id":"n1","title":"Old","excerpt":"x","updated_at":"2026-01-01T00:00:00Z"}])"));
  service.on("GET", api("/projects/p1/note-templates"),
             FixtureReply::json(200, R"([{"id":"t1","name":"Reading log","body_md":"# x"}])"));
  // Scripted for the file and citation reloads further down.
  service.on("GET", api("/papers/7/attachments"), FixtureReply::json(200, R"({"attachments": []})"));
  service.on("GET", api("/papers/7/citation-stats"), FixtureReply::json(200, R"({})"));
  pane = std::make_unique<PaperDetailPane>(
      *app, *locator, *library, *session,
      PaperDetailInputs{.paper = Paper::fromJson(Json{{"id", 7}, {"title", "Attention"}}),
                        .tab = PaperTab::notes});
  pane->resize(800, 700);
  pane->show();
  const auto cards = [&] {
    auto* tab = pane->findChild<PaperNotesTab*>();
    return tab ? tab->cards() : QList<PaperNoteCard*>();
  };
  ASSERT_TRUE(test::waitUntil([&] { return cards().size() == 1; }));
  // The templates load once the tab is made and redraw its menu.
  ASSERT_TRUE(test::waitUntil([&] { return !pane->notes().templates().isEmpty(); }));
  // Everything has to settle before the first card is remembered, because a late redraw from the
  // opening loads would replace it and look like a fault of the change under test.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  QCoreApplication::processEvents();
  PaperDetailController& c = pane->controller();
  // Each entry pairs a name for the failure message with a function that starts the load. The load
  // starts only when the loop calls it, so the changes happen one at a time.
  const std::pair<const char*, std::function<QCoro::Task<>()>> changes[] = {
      {"the record", [&] { return c.loadRecord(true); }},
      {"the files", [&] { return c.loadFiles(true); }},
      {"the citation figures", [&] { return c.loadCitations(true); }},
  };
  for (const auto& [change, load] : changes) {
    // A guarded pointer turns null if the card is deleted, so a new card that happens to reuse the
    // old address cannot pass as the same one.
    const QPointer<PaperNoteCard> card = cards().first();
    test::await(load());
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    // Runs redraws that are still queued, so that a card replaced late is caught in this round.
    QCoreApplication::processEvents();
    // Has to stop the test when the list is empty, since first() needs at least one card.
    ASSERT_EQ(cards().size(), 1) << change;
    EXPECT_EQ(cards().first(), card.data()) << change;
  }
}

TEST_F(PaperNotesPaneTest, ScreensOfTheNotesTabUnderAVersionedPaperAtTheBreakpoints) {
  test::useTestAssets();
  // The second note has a blank title and excerpt, so the screens also show the fallback texts.
  service.on(
      "GET", api("/papers/7/notes"),
      FixtureReply::json(
          200,
          R"([{"id":"n1","title":"What the preprint changed","excerpt":"The published version adds a proof of the second lemma and drops the appendix.",
               "updated_at":"2026-01-01T00:00:00Z"},{"id":"n2","title":"   ","excerpt":""}])"));
  service.on("GET", api("/projects/p1/note-templates"), FixtureReply::json(200, "[]"));
  // Two versions make the pane show its versions row, whose right edge is measured below.
  const Json paper = Json::parse(R"({"id":7,"title":"The algorithms bundle: floating algorithm environments",
      "year":2009,"has_file":true,"authors":[{"full_name":"Rogério Brito"},{"full_name":"Peter Williams"}],
      "version_count":2,"versions":[{"paper_id":7,"label":"Published","is_primary":true,"has_file":true},
                                    {"paper_id":8,"label":"Preprint","has_file":true}]})");
  test::useTestAssets();
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    // Each pair straddles a width limit by one pixel, at 640, 780 and 1040. With two brightness
    // settings that makes 12 screens.
    for (int width : {639, 640, 779, 780, 1039, 1040}) {
      // Removes the previous pane before the next is built; assignment alone would keep both alive
      // while the new one is constructed.
      pane.reset();
      pane = std::make_unique<PaperDetailPane>(
          *app, *locator, *library, *session,
          PaperDetailInputs{.paper = Paper::fromJson(paper), .tab = PaperTab::notes});
      pane->resize(width, 760);
      pane->show();
      // The screen is taken once the cards are laid out in the body, not
      // merely made: a grab before that shows an empty body.
      ASSERT_TRUE(test::waitUntil([&] {
        auto* tab = pane->findChild<PaperNotesTab*>();
        if (!tab || tab->cards().size() != 2) return false;
        PaperNoteCard* first = tab->cards().first();
        return first->isVisible() && first->width() > 0 && first->mapTo(pane.get(), QPoint(0, 0)).y() > 0;
      }));
      QCoreApplication::processEvents();
      auto* versions = pane->findChild<QWidget*>(QStringLiteral("paper-versions"));
      ASSERT_NE(versions, nullptr);
      // The row's right edge, in the pane's coordinates, must not pass the pane's width, so
      // nothing is cut off at the narrow sizes.
      EXPECT_LE(versions->mapTo(pane.get(), QPoint(versions->width(), 0)).x(), width) << width;
      // The width and brightness go into the name, as in paper_notes_639_light, so no screen
      // overwrites another.
      test::saveScreen(pane.get(), QStringLiteral("paper_notes_%1_%2")
                                       .arg(width)
                                       .arg(brightness == Brightness::dark ? "dark" : "light"));
      // Ends this pane's requests before the next pass destroys it.
      ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    }
  }
  // The theme applies to the whole application, so the light one is put back for the tests that
  // run afterwards.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

}  // namespace
}  // namespace quorvel
