/*
 * Drives the note templates dialog through real button presses against canned service replies, and
 * checks what is shown, what is sent and what is left in the offline queue. The fixture gives the
 * service one built-in and one custom template, and open() builds a fresh session, controller,
 * window and dialog for each case. Cards are replaced whenever the panel changes, so the tests
 * look them up by template name each time they need one and wait on conditions instead of fixed
 * times. Each test must end with its dialogs closed, before the controller they refer to is
 * disposed.
 */
#include "desktop/pages/paper_detail/paper_note_templates.h"

#include <QLineEdit>
#include <QTest>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/paper_detail/note_paper_picker.h"
#include "desktop/pages/paper_detail/paper_content_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/notes/notes_controller.h"
#include "models/project.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// A missing description and one of blanks both fall back to the general line; any other loses only
// its outer blanks. The last check pins the two blanks before the line end, which Markdown needs
// to break the line there.
TEST(NoteTemplateTexts, ABlankDescriptionReadsAsTheGeneralLine) {
  NoteTemplate shown;
  EXPECT_EQ(noteTemplateDescription(shown), "A reusable Markdown note structure for this project.");
  shown.description = QStringLiteral("   ");
  EXPECT_EQ(noteTemplateDescription(shown), "A reusable Markdown note structure for this project.");
  shown.description = QStringLiteral("  Claims first ");
  EXPECT_EQ(noteTemplateDescription(shown), "Claims first");
  EXPECT_EQ(newNoteTemplateBody().split(u'\n').first(), "# {{title}}");
  EXPECT_TRUE(newNoteTemplateBody().contains(QStringLiteral("**Authors:** {{authors}}  \n")));
}

TEST(NoteTemplateTexts, TheListIsTheWindowLessItsMarginHeldBetweenLimits) {
  // 700 less 220 is 480 and lies within the limits; 400 gives 180 and is raised to 240; 1200 gives
  // 980 and is cut to 720. 460 and 940 land exactly on the lower and the upper limit.
  const struct { int window, list; } cases[] = {{700, 480}, {400, 240}, {1200, 720}, {460, 240}, {940, 720}};
  for (const auto& c : cases) EXPECT_EQ(noteTemplatesHeight(c.window), c.list) << c.window;
}

class NoteTemplatesDialogTest : public test::PaperContentTest {
 protected:
  void SetUp() override {
    test::useTestAssets();
    PaperContentTest::SetUp();
    // The replies must be in place before open(), because the panel asks for the template list as
    // soon as its event loop runs. "Claims" has no built_in key and counts as custom; "Reading
    // notes" has no description and shows the general line.
    service.on("GET", api("/papers/1/notes"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/projects/p1/note-templates"), FixtureReply::json(200, R"([
        {"id":"t-reading","name":"Reading notes","body_md":"# {{title}}","built_in":true},
        {"id":"t-mine","name":"Claims","body_md":"## Claims","description":"What it claims"}])"));
  }
  // The controller holds a reference to the session, so it is disposed and destroyed first, and
  // the base fixture's app and service go last.
  void TearDown() override {
    if (notes) notes->dispose();
    notes.reset();
    if (notesSession) notesSession->dispose();
    PaperContentTest::TearDown();
  }
  // May be called several times in one test, so it first clears the last controller and session in
  // the same order as TearDown. The dialogs of the earlier call must be closed by then.
  void open(bool canWrite, int width = 1280, std::optional<qint64> folderId = std::nullopt) {
    if (notes) notes->dispose();
    notes.reset();
    if (notesSession) notesSession->dispose();
    // The "comment" permission is what makes the controller writable here; an empty list gives a
    // member who can only read.
    const Json permissions = canWrite ? Json::array({"comment"}) : Json::array();
    notesSession = std::make_unique<ProjectSession>(
        quorvelApi, *app,
        Project::fromJson(
            Json{{"id", "p1"}, {"name", "P"}, {"role", "member"}, {"permissions", permissions}}),
        "p1");
    notes = std::make_unique<NotesController>(quorvelApi, *app, host, *notesSession);
    window = std::make_unique<QWidget>();
    window->resize(width, 900);
    window->show();
    // The coroutine runs at once up to its first wait and goes on after this local task is gone,
    // so the note's id reaches `created` long after open() has returned.
    auto run = showNoteTemplatesDialog(
        window.get(), *notes, folderId, [this](const ProjectNote& note) { created.append(note.id()); }, 1,
        QStringLiteral("Alpha"));
    // Two cards mean that the list reply has arrived and been laid out. A failed ASSERT leaves
    // only this helper, not the test that called it.
    ASSERT_TRUE(test::waitUntil([&] {
      return panel() && panel()->findChildren<QWidget*>(QStringLiteral("note-template-card")).size() == 2;
    }));
    QCoreApplication::processEvents();
  }
  // Searches every open route, as the panel's dialog is not the last one while the template editor
  // stands over it.
  NoteTemplatesPanel* panel() const {
    for (ModalRoute* route : ModalRoute::openRoutes())
      if (auto* found = route->findChild<NoteTemplatesPanel*>()) return found;
    return nullptr;
  }
  // Gives null for an unknown name, which in() passes on as null. The result is good only until
  // the next rebuild.
  QWidget* card(const QString& name) const {
    for (QWidget* c : panel()->findChildren<QWidget*>(QStringLiteral("note-template-card")))
      if (c->accessibleName() == name) return c;
    return nullptr;
  }
  template <class T>
  static T* in(QWidget* parent, const char* name) {
    return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  // Closes from the top down, so the editor goes before the dialog under it. The events are
  // processed each time to let the closed route leave the list this loop waits on.
  void closeAll() {
    while (!ModalRoute::openRoutes().isEmpty()) {
      ModalRoute::openRoutes().last()->close();
      QCoreApplication::processEvents();
    }
    settle();
  }

  std::unique_ptr<ProjectSession> notesSession;
  std::unique_ptr<NotesController> notes;
  QStringList created;
};

// The whole plain path: the paper handed to the dialog is used without picking one, and the
// callback comes after the route has closed.
TEST_F(NoteTemplatesDialogTest, ACardMakesANoteForThePaperAndClosesTheDialog) {
  service.on("POST", api("/projects/p1/note-templates/t-mine/instantiate"),
             FixtureReply::json(201, R"({"id":"note-9","title":"Alpha","body_md":"## Claims"})"));
  open(true);
  EXPECT_EQ(panel()->columns(), 3) << "the dialog is wide enough for three columns";
  EXPECT_EQ(panel()->paperButton()->label(), "Alpha") << "the paper on screen is chosen first";
  EXPECT_EQ(in<DIconButton>(card("Reading notes"), "note-template-edit"), nullptr) << "built-in: no edit";
  EXPECT_EQ(in<DIconButton>(card("Reading notes"), "note-template-delete"), nullptr);
  EXPECT_EQ(in<TextLabel>(card("Reading notes"), "note-template-kind")->text(), "Built in");
  EXPECT_EQ(in<TextLabel>(card("Claims"), "note-template-kind")->text(), "Custom");
  EXPECT_NE(in<DIconButton>(card("Claims"), "note-template-edit"), nullptr);
  EXPECT_EQ(in<DIconButton>(card("Claims"), "note-template-delete")->toolTip(), "Delete Claims");
  test::saveScreen(ModalRoute::openRoutes().last()->findChild<DDialog*>(),
                   QStringLiteral("note_templates_light"));

  auto* create = in<DButton>(card("Claims"), "note-template-create");
  // Pressed by keyboard, which also shows that the button can take the focus and answers the space
  // key.
  create->setFocus(Qt::TabFocusReason);
  QTest::keyClick(create, Qt::Key_Space);
  // The id is added only once the dialog's coroutine resumes, so the check for no open routes
  // below proves the order of closing and handing over.
  ASSERT_TRUE(test::waitUntil([&] { return !created.isEmpty(); }));
  EXPECT_EQ(created, QStringList{"note-9"});
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty()) << "the dialog closes before the note opens";
  const auto made = service.requestsTo(api("/projects/p1/note-templates/t-mine/instantiate"));
  ASSERT_EQ(made.size(), 1U);
  // The body names only the paper: open() was given no folder, and none is sent.
  EXPECT_EQ(Json::parse(made[0].body), Json::parse(R"({"file_id":1})"));
  settle();
}

// The service makes the note without a folder, so the controller follows up with a second request
// that moves it. The canned note has version 3, and the move must send that number back as its
// base version along with folder 5.
TEST_F(NoteTemplatesDialogTest, APickedPaperGetsTheNoteAndTheNoteGoesInThePanesFolder) {
  service.on("GET", api("/projects/p1/note-link-targets"), FixtureReply::json(200, R"([
      {"kind":"paper","id":"42","title":"Beta","detail":"Ng, 2021"},
      {"kind":"note","id":"n-1","title":"A note"},
      {"kind":"paper","id":"x9","title":"Gamma"}])"));
  service.on("POST", api("/projects/p1/note-templates/t-mine/instantiate"),
             FixtureReply::json(201, R"({"id":"note-9","title":"Beta","body_md":"x","version":3})"));
  service.on(
      "PATCH", api("/notes/note-9"),
      FixtureReply::json(200, R"({"id":"note-9","title":"Beta","body_md":"x","version":4,"folder_id":5})"));
  open(true, 1280, 5);
  auto* paper = panel()->paperButton();
  paper->setFocus(Qt::TabFocusReason);
  QTest::keyClick(paper, Qt::Key_Space);
  ASSERT_TRUE(test::waitUntil([&] { return panel()->paperPicker()->panel() != nullptr; }));
  NotePaperPickerPanel* picker = panel()->paperPicker()->panel();
  EXPECT_TRUE(paper->isPressed() || panel()->paperPicker()->isOpen());
  // Three targets are served but one is a note, so two rows are expected.
  ASSERT_TRUE(test::waitUntil([&] { return picker->rowTitles().size() == 2; }));
  EXPECT_EQ(picker->rowTitles(), (QStringList{"Beta", "Gamma"})) << "only papers are offered";
  test::saveScreen(picker, QStringLiteral("note_template_paper_picker_light"));
  QWidget* beta = picker->findChildren<QWidget*>(QStringLiteral("note-paper-row")).first();
  // Picking closes the popover, relabels the button and parses "42" to the number that must turn
  // up as file_id below.
  test::click(beta);
  ASSERT_TRUE(test::waitUntil([&] { return !panel()->paperPicker()->isOpen(); }));
  EXPECT_EQ(paper->label(), "Beta");
  EXPECT_EQ(panel()->paperId(), 42);

  test::click(in<DButton>(card("Claims"), "note-template-create"));
  ASSERT_TRUE(test::waitUntil([&] { return !created.isEmpty(); }));
  const auto made = service.requestsTo(api("/projects/p1/note-templates/t-mine/instantiate"));
  ASSERT_EQ(made.size(), 1U);
  EXPECT_EQ(Json::parse(made[0].body), Json::parse(R"({"file_id":42})"));
  const auto moved = service.requestsTo(api("/notes/note-9"));
  ASSERT_EQ(moved.size(), 1U) << "the service's note was moved into the folder";
  EXPECT_EQ(Json::parse(moved[0].body), Json::parse(R"({"base_version":3,"folder_id":5})"));
  settle();
}

// The id "x9" cannot be read as a number: the title is still shown as chosen, but the panel has no
// paper to send and keeps "Create note" off.
TEST_F(NoteTemplatesDialogTest, APaperWithoutANumberCannotGetANote) {
  service.on("GET", api("/projects/p1/note-link-targets"),
             FixtureReply::json(200, R"([{"kind":"paper","id":"x9","title":"Gamma"}])"));
  open(true);
  test::click(panel()->paperButton());
  ASSERT_TRUE(test::waitUntil([&] {
    auto* picker = panel()->paperPicker()->panel();
    return picker && picker->rowTitles() == QStringList{"Gamma"};
  }));
  test::click(panel()->paperPicker()->panel()->findChild<QWidget*>(QStringLiteral("note-paper-row")));
  ASSERT_TRUE(test::waitUntil([&] { return !panel()->paperPicker()->isOpen(); }));
  EXPECT_EQ(panel()->paperButton()->label(), "Gamma");
  EXPECT_EQ(panel()->paperId(), std::nullopt);
  // The pick has remade the cards, so the card is awaited and looked up anew before its button is
  // checked.
  ASSERT_TRUE(test::waitUntil([&] { return card("Claims") != nullptr; }));
  EXPECT_FALSE(in<DButton>(card("Claims"), "note-template-create")->isActionable());
  closeAll();
}

// The controls stay in place and are only not actionable, so each lookup here must find its
// button; a missing one would be a null pointer, not a passed check.
TEST_F(NoteTemplatesDialogTest, WithoutTheRightToWriteEveryControlIsOff) {
  open(false, 900);
  EXPECT_FALSE(in<DButton>(panel(), "note-template-custom")->isActionable());
  for (const char* name : {"Reading notes", "Claims"})
    EXPECT_FALSE(in<DButton>(card(name), "note-template-create")->isActionable()) << name;
  EXPECT_FALSE(in<DIconButton>(card("Claims"), "note-template-edit")->isActionable());
  EXPECT_FALSE(in<DIconButton>(card("Claims"), "note-template-delete")->isActionable());
  closeAll();
}

TEST_F(NoteTemplatesDialogTest, TheEditorSavesANewTemplateOnceItHasAName) {
  service.on("POST", api("/projects/p1/note-templates"),
             FixtureReply::json(201, R"({"id":"t-new","name":"Methods","body_md":"x"})"));
  open(true);
  // Listing and creating share one path, so the requests are told apart by their method.
  const auto gets = [&] {
    std::size_t n = 0;
    for (const auto& request : service.requestsTo(api("/projects/p1/note-templates")))
      n += request.method == "GET";
    return n;
  };
  // Taken before the editor opens, so that exactly one further load can be put down to the save.
  const std::size_t listed = gets();
  test::click(in<DButton>(panel(), "note-template-custom"));
  // The editor is a second route over the templates dialog, which stays open below it.
  ASSERT_TRUE(test::waitUntil([&] { return ModalRoute::openRoutes().size() == 2; }));
  QWidget* editor = ModalRoute::openRoutes().last();
  auto* save = in<DButton>(editor, "note-template-save");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->isActionable()) << "no name, no save";
  // The named widget is the field's outer part; the keys have to go to the line edit inside it.
  auto* name = in<QWidget>(editor, "note-template-name")->findChild<QLineEdit*>();
  ASSERT_NE(name, nullptr);
  name->setFocus(Qt::OtherFocusReason);
  // The blanks around the name show that it is trimmed before it is sent.
  QTest::keyClicks(name, QStringLiteral("  Methods "));
  EXPECT_TRUE(save->isActionable());
  test::saveScreen(editor->findChild<DDialog*>(), QStringLiteral("note_template_editor_light"));
  test::click(save);
  ASSERT_TRUE(test::waitUntil([&] { return ModalRoute::openRoutes().size() == 1; }))
      << "the editor closes once the service took the template";
  // The last POST to this path is kept; the listing requests among them are passed over.
  Json body;
  for (const auto& request : service.requestsTo(api("/projects/p1/note-templates")))
    if (request.method == "POST") body = Json::parse(request.body);
  EXPECT_EQ(body["name"], "Methods") << "the name is trimmed";
  // Holds for a null value and for a missing key alike, since looking up a missing key in a Json
  // that isn't const adds it as null.
  EXPECT_TRUE(body["description"].is_null()) << "a blank description is not sent";
  // The Markdown field was not touched, so the starting text must arrive unchanged, with its
  // blanks and line ends.
  EXPECT_EQ(QString::fromStdString(body["body_md"].get<std::string>()), newNoteTemplateBody());
  EXPECT_EQ(gets(), listed + 1) << "the list is loaded again after the save";
  EXPECT_TRUE(host.messages.contains("Template saved"));
  closeAll();
}

TEST_F(NoteTemplatesDialogTest, ScreensOfTheDialogInBothThemes) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    // Set before open(), so the window and the dialog are built with the theme they are shown in.
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    // From the window's smallest width up the dialog has room for three columns.
    for (int width : {1120, 1440}) {
      open(true, width);
      QCoreApplication::processEvents();
      EXPECT_EQ(panel()->columns(), 3) << width;
      test::saveScreen(window.get(), QStringLiteral("note_templates_dialog_%1_%2")
                                         .arg(width)
                                         .arg(brightness == Brightness::dark ? "dark" : "light"));
      // The next round disposes the controller and replaces the window, so no dialog may still be
      // using them.
      closeAll();
    }
  }
  // The theme belongs to the whole application and would otherwise stay dark for the tests that
  // run after this one.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

// The dialog is opened online so that the templates are loaded, and only then does the connection
// go. The first press is refused because the paper isn't stored here; after it is stored, the same
// button succeeds.
TEST_F(NoteTemplatesDialogTest, OfflineANoteIsFilledInHereForAKeptPaperAndQueued) {
  open(true);
  goOffline();
  // The app has to find out that it is offline before the press, or it would try the service
  // first.
  test::await(app->recheckOnline());
  ASSERT_FALSE(app->online());
  // Looks the button up at each call, because starting and ending a creation both replace the
  // cards.
  const auto create = [&] { return in<DButton>(card("Claims"), "note-template-create"); };

  // Not kept on this computer: the controller says so and the dialog stays.
  test::click(create());
  ASSERT_TRUE(test::waitUntil([&] { return !host.errors.isEmpty(); }));
  EXPECT_EQ(host.errors.last(), "Keep this paper on this computer before using a template offline.");
  // The refusal must clear the busy state: if it stayed set, no card could be used until the
  // dialog was opened again.
  ASSERT_TRUE(test::waitUntil([&] { return card("Claims") && create()->isActionable(); }))
      << "every card can be used again";
  EXPECT_TRUE(in<DButton>(card("Reading notes"), "note-template-create")->isActionable());
  EXPECT_EQ(ModalRoute::openRoutes().size(), 1);
  EXPECT_TRUE(created.isEmpty());

  // Stores the paper under the id the dialog was opened with, which gives the controller the title
  // and year it needs to fill in the template itself.
  test::await(store->upsertRecords(
      {RecordWrite{"paper", "1", Json{{"id", 1}, {"project_id", "p1"}, {"title", "Alpha"}, {"year", 2024}},
                   QString("p1"), 1}}));
  // Counts the POST requests to every path, so the comparison below would catch any kind of
  // creation sent to the service.
  const auto sentToNotes = [&] {
    std::size_t n = 0;
    for (const auto& request : service.requests()) n += request.method == "POST";
    return n;
  };
  const std::size_t sent = sentToNotes();
  test::click(create());
  ASSERT_TRUE(test::waitUntil([&] { return !created.isEmpty(); }));
  // The service has given no id yet, so the note carries one made on this computer, told by its
  // prefix.
  EXPECT_TRUE(created.first().startsWith("local-")) << created.first().toStdString();
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());
  const QList<QueuedWrite> waiting = test::await(store->outbox());
  // A single queued write is enough: it creates a finished note at the notes path instead of
  // asking the service to fill in the template later.
  ASSERT_EQ(waiting.size(), 1);
  EXPECT_EQ(waiting[0].payload["method"], "POST");
  EXPECT_EQ(waiting[0].payload["path"], "/projects/p1/notes");
  EXPECT_EQ(waiting[0].payload["label"], "New note · Alpha — Claims");
  EXPECT_EQ(sentToNotes(), sent) << "nothing was posted while offline";
  ASSERT_FALSE(notes->notes().isEmpty());
  EXPECT_EQ(notes->notes().first().id(), created.first()) << "the new note heads the project's notes";
}

}  // namespace
}  // namespace quorvel
