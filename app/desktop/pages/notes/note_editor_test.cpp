/*
 * Drives the note pane against a fixture service and a clock that moves only when a test advances
 * it, then checks the controller's draft, the recorded requests and the stored note. The plain
 * tests cover the pure helpers for the count, the status line, re-seeding and the note list. The
 * fixture tests share one signed-in project with note n1; an edit is followed by a clock advance,
 * which lets the delayed work start, and by settle(), which waits for it. Panes from openEditor()
 * refresh on the controller's signal, while tests that build an unconnected pane call refresh()
 * themselves. The last suite repeats its tests in both themes.
 */
#include "desktop/pages/notes/note_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/notes/note_rich_editor.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/notes/notes_controller.h"
#include "fixture_notes.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"
#include "widgets/markdown_view.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using nlohmann::json;
using test::FixtureReply;

// The singular is for exactly one; zero takes the plural.
TEST(NoteWordCount, ShowsTheCountInCapitals) {
  EXPECT_EQ(noteWordCountText(0), "0 WORDS");
  EXPECT_EQ(noteWordCountText(1), "1 WORD");
  EXPECT_EQ(noteWordCountText(4), "4 WORDS");
}

TEST(NoteStatusText, SharedNotesNameTheirAuthorBeforeAnySaveState) {
  // One instant serves both the note's stamp and the call, so 300 seconds back reads as 5 minutes
  // however slowly the test runs.
  const QDateTime now = QDateTime::currentDateTime();
  const ProjectNote others =
      ProjectNote::fromJson(json{{"id", "n"}, {"is_mine", false}, {"author_name", "Alan"}});
  EXPECT_EQ(noteStatusText(others, "SAVING", now).text, "SHARED BY ALAN");
  // This record has no is_mine key and still gets the save states, so a note counts as the user's
  // own unless the service says otherwise.
  const ProjectNote mine = ProjectNote::fromJson(
      json{{"id", "n"}, {"updated_at", now.addSecs(-300).toUTC().toString(Qt::ISODate).toStdString()}});
  EXPECT_EQ(noteStatusText(mine, "SAVING", now).text, "SAVING…");
  EXPECT_EQ(noteStatusText(mine, "UNSAVED", now).tone, NoteStatusText::Tone::warning);
  EXPECT_EQ(noteStatusText(mine, "SAVED", now).text, "SAVED · 5 MIN AGO");
  // Without an updated_at the age is left blank, and the separator stays.
  EXPECT_EQ(noteStatusText(ProjectNote::fromJson(json{{"id", "n"}}), "SAVED", now).text, "SAVED · ");
  // Text only the send queue holds never reads as saved on the service.
  const NoteStatusText queued = noteStatusText(mine, "SAVED", now, true);
  EXPECT_EQ(queued.text, "SAVED ON THIS COMPUTER · SENDS WHEN ONLINE");
  EXPECT_EQ(queued.tone, NoteStatusText::Tone::warning);
  // A save in progress outranks the queue flag: the same flag that changed the SAVED text above
  // leaves SAVING as it is.
  EXPECT_EQ(noteStatusText(mine, "SAVING", now, true).text, "SAVING…");
  // Held by a conflict, online or not, it names the conflict and where to settle it.
  const NoteStatusText held = noteStatusText(mine, "SAVED", now, true, true);
  EXPECT_EQ(held.text, "HELD BY A CONFLICT · RESOLVE IT IN OFFLINE AND SYNC");
  EXPECT_EQ(held.tone, NoteStatusText::Tone::warning);
}

// Gives the controllers a host with no desktop behind it: messages are collected, web links report
// success, and saving a file answers as if no file was chosen.
class NotesViewHost final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString& text, const MessageOptions&) override { messages.append(text); }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QStringList messages;
};

class NoteEditorTest : public test::ServiceTest, public test::AppStack {
 protected:
  // Bases are constructed in the order they are listed, so the service, client and clock exist
  // before AppStack is given them.
  NoteEditorTest() : AppStack(service, client, clock) {}

  // The order matters. The bundle path is set before any rich editor asks for its engine, the
  // sign-in is stored before the app initializes, and the routes and n1 are in place before load()
  // fetches the notes.
  void SetUp() override {
    test::useTestAssets();
    YjsBridge::setBundlePath(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    storeSignIn();
    test::await(app->initialize());
    test::FixtureNotes::serve(store_, service);
    // No link targets are offered, so the picker tests hand a NoteLinkTarget of their own to the
    // insert methods instead of choosing a row.
    service.on("GET", api("/projects/p1/note-link-targets"), FixtureReply::json(200, "[]"));
    const Project project = Project::fromJson(json{
        {"id", "p1"}, {"name", "P"}, {"role", "editor"}, {"permissions", {"comment", "annotations.share"}}});
    session = std::make_unique<ProjectSession>(quorvelApi, *app, project, "p1");
    session->setControllerInputs(*app, host);
    notes = std::make_unique<NotesController>(quorvelApi, *app, host, *session);
    // The note most tests start from: two words, version 1, the user's own. Adding a note with the
    // same id again replaces it, which is how tests play a second device.
    store_->addNote("p1", json{{"id", "n1"},
                               {"title", "One"},
                               {"body_md", "first text"},
                               {"version", 1},
                               {"is_mine", true},
                               {"tags", json::array({"units"})}});
    test::await(notes->load());
  }
  void TearDown() override {
    // The pane goes first because it holds a reference to the controller, and dropping its rich
    // editor may still hand over last edits. The controller in turn was built on the session, so
    // the session is disposed last.
    editor.reset();
    notes->dispose();
    notes.reset();
    session->dispose();
  }
  void openEditor(const QString& mode = "markdown", const QString& id = "n1") {
    // A second call builds the new pane before the old one is destroyed, so for a moment both
    // exist on the same controller.
    editor = std::make_unique<NoteEditor>(*notes, id, "All papers", NoteEditor::Actions{});
    // Connected before open(), so the pane also follows the changes that opening itself makes.
    QObject::connect(notes.get(), &ChangeNotifier::changed, editor.get(), &NoteEditor::refresh);
    editor->resize(720, 800);
    // Tests that ask isVisible() need a window that is really shown; isVisibleTo() would do
    // without.
    editor->show();
    test::await(notes->open(id, mode));
    QCoreApplication::processEvents();
  }
  // Opens the note in rich mode and waits for its document.
  PlainEditor& openRich(const QString& id = "n1") {
    openEditor("rich", id);
    QElapsedTimer waited;
    waited.start();
    // The document opens through the event loop, so events are pumped in slices of up to 20 ms.
    // The 5 second limit ends the loop if the document never opens, and the check below then
    // reports it.
    while ((!editor->richEditor() || !editor->richEditor()->opened()) && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(editor->richEditor() && editor->richEditor()->opened());
    PlainEditor* shown = editor->richEditor()->editor();
    // Keyboard focus takes effect only in the active window, so the window is activated before the
    // editor asks for focus.
    QApplication::setActiveWindow(editor.get());
    shown->setFocus();
    frame();
    // The reference is good only while this rich editor lives: a switch to Markdown mode or
    // another openEditor() destroys it.
    return *shown;
  }
  // One painted frame of the rich editor and what follows it.
  void frame() {
    if (editor->richEditor() && editor->richEditor()->editor()) {
      PlainEditor* shown = editor->richEditor()->editor();
      // repaint() paints at once, where update() would wait for the event loop, so the frame jobs
      // run after a finished paint.
      shown->viewport()->repaint();
      shown->runFrameJobs();
    }
    QCoreApplication::processEvents();
  }
  void typeRich(const QString& keys) {
    PlainEditor* shown = editor->richEditor()->editor();
    // Puts the caret at the end of the document's text, so " more" typed into "first text" gives
    // "first text more".
    shown->setSelection(PlainSelection::caret(shown->layout().size() - 1));
    frame();
    QTest::keyClicks(shown, keys);
    // Two frames follow the keys because callers read the draft or the picker state straight
    // afterwards.
    frame();
    frame();
  }
  QTextEdit* body() const { return editor->bodyField()->textEdit(); }
  void type(const QString& text) {
    // The field's own caret may be anywhere, so it is moved to the end first. The text then goes
    // in as one insertion, not key by key, and the caret ends up after it, where the "[[" query is
    // looked for.
    QTextCursor cursor = body()->textCursor();
    cursor.movePosition(QTextCursor::End);
    body()->setTextCursor(cursor);
    body()->insertPlainText(text);
  }
  void settle() {
    // Delivering events can start further work, so waiting and delivering are repeated; a single
    // round could return with a request still running.
    for (int i = 0; i < 3; ++i) {
      test::await(notes->settled());
      QCoreApplication::processEvents();
    }
  }
  std::vector<test::RecordedRequest> patches() const {
    std::vector<test::RecordedRequest> out;
    // Reading the note uses the same address as saving it, so only the PATCH requests are kept:
    // their number is the number of saves sent.
    for (const auto& request : service.requestsTo(api("/notes/n1")))
      if (request.method == "PATCH") out.push_back(request);
    return out;
  }

  // Declaration order is construction order: the session takes the API, the controller takes the
  // API, the host and the session, and the pane takes the controller. A new member belongs after
  // everything it refers to, since destruction runs the other way.
  std::shared_ptr<test::FixtureNotes> store_ = std::make_shared<test::FixtureNotes>();
  QuorvelApi quorvelApi{client};
  NotesViewHost host;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<NotesController> notes;
  std::unique_ptr<NoteEditor> editor;
};

TEST_F(NoteEditorTest, ShowsTheOpeningPlaceholderUntilTheNoteIsOpenThenItsText) {
  editor = std::make_unique<NoteEditor>(*notes, "n1", "All papers", NoteEditor::Actions{});
  EXPECT_FALSE(editor->showsNote());
  test::await(notes->open("n1", "markdown"));
  // This pane is not connected to the controller's signal, so it leaves the placeholder only when
  // told to refresh.
  editor->refresh();
  ASSERT_TRUE(editor->showsNote());
  EXPECT_EQ(editor->bodyField()->text(), "first text");
  EXPECT_EQ(editor->titleField()->text(), "One");
  EXPECT_EQ(editor->wordCountText(), "2 WORDS");
  EXPECT_TRUE(editor->statusText().startsWith("SAVED · "));
}

TEST_F(NoteEditorTest, TypedTextAutosavesAndAFreshCopyNeverReplacesIt) {
  openEditor();
  type(" more");
  // The draft follows each edit at once; only the request to the service waits for the delay.
  EXPECT_EQ(notes->draftBody(), "first text more");
  EXPECT_EQ(editor->statusText(), "UNSAVED");
  // A copy of the same note arriving while the text is unsaved (a sync, a
  // reload) must leave what is being typed alone.
  const QString typed = editor->bodyField()->text();
  test::await(notes->load());
  editor->refresh();
  EXPECT_EQ(editor->bodyField()->text(), typed);

  // Advancing by exactly the delay is enough to start the autosave. settle() then waits for the
  // answer, and only after it can the request, the stored text and the SAVED line be checked.
  clock.advance(NotesController::autosaveDelay);
  settle();
  ASSERT_EQ(patches().size(), 1u);
  EXPECT_EQ(json::parse(patches()[0].body).at("body_md"), "first text more");
  EXPECT_EQ(store_->note("n1")["body_md"], "first text more");
  EXPECT_TRUE(editor->statusText().startsWith("SAVED · "));
  EXPECT_EQ(editor->bodyField()->text(), "first text more");
}

TEST_F(NoteEditorTest, TitleEditsReachTheControllerAndAreCappedAt240) {
  openEditor();
  QLineEdit* title = editor->titleField()->lineEdit();
  ASSERT_NE(title, nullptr);
  // With everything selected the insertion replaces "One", so 300 new characters arrive and the
  // draft keeps 240 of them.
  title->selectAll();
  title->insert(QString(300, u'x'));
  EXPECT_EQ(notes->draftTitle().size(), 240);
}

TEST_F(NoteEditorTest, TypingDoubleBracketsOpensThePickerAndEscapeClosesItOnce) {
  openEditor();
  type(" [[gra");
  EXPECT_TRUE(notes->linkPickerOpen());
  EXPECT_EQ(notes->linkQuery(), "gra");
  // Sent to the pane itself, so the event's accepted flag tells whether the pane used the key or
  // left it for others.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(editor.get(), &escape);
  EXPECT_TRUE(escape.isAccepted());
  EXPECT_FALSE(notes->linkPickerOpen());
  // A fresh event is needed because the first one still carries its accepted flag.
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(editor.get(), &again);
  EXPECT_FALSE(again.isAccepted()) << "without a picker Escape passes on";
}

TEST_F(NoteEditorTest, APickedTargetReplacesTheBracketsAndQueryAndLeavesTheCaretAfterIt) {
  openEditor();
  type(" [[grap");
  ASSERT_TRUE(notes->linkPickerOpen());
  ASSERT_TRUE(editor->linkPicker()->isVisibleTo(editor.get()));
  // "first text " is 11 characters and stays; the 6 of "[[grap" give way to the 26 of the finished
  // link. The caret therefore belongs at 37, the end of the draft, ready for more typing.
  editor->insertLink(NoteLinkTarget{"paper", "42", "Graph methods", {}});
  EXPECT_EQ(notes->draftBody(), "first text [[paper:42|Graph methods]]");
  EXPECT_EQ(editor->bodyField()->text(), notes->draftBody());
  EXPECT_EQ(body()->textCursor().position(), notes->draftBody().size());
  EXPECT_FALSE(notes->linkPickerOpen());
  EXPECT_FALSE(editor->linkPicker()->isVisibleTo(editor.get()));
  // With no "[[" open nothing is inserted.
  editor->insertLink(NoteLinkTarget{"note", "n9", "Other", {}});
  EXPECT_EQ(notes->draftBody(), "first text [[paper:42|Graph methods]]");
}

TEST_F(NoteEditorTest, PreviewShowsTheBodyAndTheModeSwitchKeepsTheText) {
  openEditor();
  type(" **bold**");
  editor->setPreviewTab(true);
  EXPECT_FALSE(editor->bodyField()->isVisible());
  ASSERT_TRUE(editor->preview()->isVisible());
  EXPECT_TRUE(editor->preview()->plainText().contains("bold"));
  // No events are delivered between the two mode switches, so the text must survive a rich editor
  // that is dropped right after it was asked for.
  editor->setMode("rich");
  EXPECT_EQ(notes->mode(), "rich");
  editor->setMode("markdown");
  EXPECT_EQ(editor->bodyField()->text(), "first text **bold**");
}

TEST_F(NoteEditorTest, RichEditsBecomeTheMarkdownBodyThatMarkdownModeShows) {
  openRich();
  EXPECT_EQ(editor->statusText().left(5), "SAVED") << "opening writes nothing";
  typeRich(" more");
  EXPECT_EQ(notes->draftBody(), "first text more");
  EXPECT_EQ(editor->statusText(), "UNSAVED");
  // The draft changes with the edit, but the count waits for its own delay, so the clock has to
  // move before three words show.
  clock.advance(NotesController::wordCountDelay);
  EXPECT_EQ(editor->wordCountText(), "3 WORDS");
  // Leaving rich mode drops the rich editor, which hands over its last edits first; the Markdown
  // field must show them without a save in between.
  editor->setMode("markdown");
  EXPECT_EQ(editor->richEditor(), nullptr);
  EXPECT_EQ(editor->bodyField()->text(), "first text more");
  type(" again");
  editor->setMode("rich");
  ASSERT_NE(editor->richEditor(), nullptr);
  // The new rich editor starts from the Markdown text as just edited, not from the copy that the
  // service holds.
  EXPECT_EQ(editor->richEditor()->written(), "first text more again");
  clock.advance(NotesController::autosaveDelay);
  settle();
  // How many saves were sent is left open, since edits came from both modes; what counts is the
  // final stored text.
  ASSERT_FALSE(patches().empty());
  EXPECT_EQ(store_->note("n1")["body_md"], "first text more again");
}

TEST_F(NoteEditorTest, DoubleBracketsInRichModeOpenThePickerWhichEscapeClosesAndAPickLinks) {
  PlainEditor& shown = openRich();
  typeRich(" [[on");
  ASSERT_TRUE(notes->linkPickerOpen());
  EXPECT_EQ(notes->linkQuery(), "on");
  EXPECT_TRUE(editor->linkPicker()->isVisibleTo(editor.get()));
  // Sent to the rich editor, where a user's key would land, and not to the pane as in the Markdown
  // test.
  QTest::keyClick(&shown, Qt::Key_Escape);
  EXPECT_FALSE(notes->linkPickerOpen());
  // Typing on opens it again; a pick replaces the brackets and the query.
  QTest::keyClicks(&shown, "e");
  frame();
  frame();
  ASSERT_TRUE(notes->linkPickerOpen());
  EXPECT_EQ(notes->linkQuery(), "one");
  editor->insertRichLink(NoteLinkTarget{"paper", "42", "Graph [draft] methods", {}});
  frame();
  EXPECT_FALSE(notes->linkPickerOpen());
  // A wiki label cannot hold the title's "]": the link is written inline,
  // with the brackets escaped, so the title is kept as it is.
  EXPECT_EQ(notes->draftBody(), "first text [Graph \\[draft\\] methods](quorvel://paper/42)");
  // Typing after the link is not linked.
  QTest::keyClicks(&shown, "ok");
  frame();
  frame();
  // Only "ok" was typed, yet a space stands before it: it parts the link from the next word, and
  // the earlier check, with nothing after the link, did not show it.
  EXPECT_EQ(notes->draftBody(), "first text [Graph \\[draft\\] methods](quorvel://paper/42) ok");
}

TEST_F(NoteEditorTest, ARichPickWithoutTheQueryBeforeTheCaretInsertsNothing) {
  PlainEditor& shown = openRich();
  typeRich(" [[gr");
  ASSERT_TRUE(notes->linkPickerOpen());
  // The caret moved off the query without closing the picker.
  shown.setSelection(PlainSelection::caret(3));
  frame();
  editor->insertRichLink(NoteLinkTarget{"paper", "42", "Graph methods", {}});
  frame();
  EXPECT_FALSE(notes->linkPickerOpen());
  // Nothing inserted: the typed brackets stay as literal text.
  EXPECT_EQ(notes->draftBody(), "first text \\[[gr");
}

TEST_F(NoteEditorTest, TheToolbarOffersFormattingOnlyWhereRichEditingRuns) {
  store_->addNote("p1",
                  json{{"id", "img"},
                       {"title", "Figure"},
                       {"body_md", "![plot](quorvel://note-asset/3f0c8a52-1f7e-4a57-9c4e-0d5b1c2a7e91)"},
                       {"version", 1},
                       {"is_mine", true}});
  // The controller read its list in SetUp, before this note was added, so it has to load again to
  // know it.
  test::await(notes->load());
  openRich();
  // isVisibleTo() asks whether the row would show along with the pane, so the answer does not
  // depend on the state of the window itself.
  EXPECT_TRUE(editor->formatting()->isVisibleTo(editor.get()));
  editor->setMode("markdown");
  EXPECT_FALSE(editor->formatting()->isVisibleTo(editor.get()));

  // The mode asked for is still "rich". The image in the body alone keeps the editor from being
  // made, so the preview and the hidden formatting row have to stand in for it.
  openEditor("rich", "img");
  EXPECT_FALSE(editor->formatting()->isVisibleTo(editor.get()));
  EXPECT_EQ(editor->richEditor(), nullptr) << "a note with inline images is shown rendered";
  EXPECT_TRUE(editor->preview()->isVisibleTo(editor.get()));
}

// Typing in Markdown mode neither counts the body nor looks for inline
// images at every key: the count catches up once typing pauses, and an
// image typed in keeps the note from rich editing once the mode changes.
TEST_F(NoteEditorTest, MarkdownTypingCountsWordsOncePausedAndImagesOnceTheModeChanges) {
  openEditor();
  ASSERT_EQ(editor->wordCountText(), "2 WORDS");
  type(" and more");
  // Half the delay passes between the two insertions, so the count must still be the one from
  // opening.
  clock.advance(NotesController::wordCountDelay / 2);
  type(" words");
  EXPECT_EQ(editor->wordCountText(), "2 WORDS") << "still typing";
  clock.advance(NotesController::wordCountDelay);
  // The count now covers both insertions at once: "first text and more words".
  EXPECT_EQ(editor->wordCountText(), "5 WORDS");
  type("\n\n![plot](quorvel://note-asset/3f0c8a52-1f7e-4a57-9c4e-0d5b1c2a7e91)");
  editor->setMode("rich");
  EXPECT_EQ(editor->richEditor(), nullptr) << "a note with inline images is shown rendered";
  EXPECT_TRUE(editor->preview()->isVisibleTo(editor.get()));
  clock.advance(NotesController::wordCountDelay);
  // The image's whole Markdown counts as one word, which takes 5 to 6, and the count catches up in
  // rich mode as well.
  EXPECT_EQ(editor->wordCountText(), "6 WORDS");
}

TEST_F(NoteEditorTest, TheHeadingButtonIsPressedInsideALevelTwoHeading) {
  PlainEditor& shown = openRich();
  shown.setSelection(PlainSelection::caret(3));
  frame();
  // The button is found by its tooltip anew at each use, so the checks hold even if the row
  // replaces its buttons after a click.
  const auto heading = [&] {
    for (DIconButton* button : editor->formatting()->findChildren<DIconButton*>())
      if (button->toolTip() == "Heading") return button;
    // The cast gives both returns one type; a bare nullptr would make the lambda's return type
    // ambiguous.
    return static_cast<DIconButton*>(nullptr);
  };
  ASSERT_NE(heading(), nullptr);
  // The pressed state is read from the accessible description, which is "on" for a pressed button,
  // so no pixels need comparing.
  EXPECT_NE(heading()->accessibleDescription(), "on");
  QTest::mouseClick(heading(), Qt::LeftButton);
  frame();
  EXPECT_EQ(editor->editorController().active().heading, 2);
  EXPECT_EQ(heading()->accessibleDescription(), "on");
  // The active format is known after one frame, while the Markdown is read only after a second.
  frame();
  EXPECT_EQ(notes->draftBody(), "## first text");
}

TEST_F(NoteEditorTest, AConflictShowsTheBannerUntilItIsResolved) {
  openEditor();
  EXPECT_FALSE(editor->conflictBanner()->isVisibleTo(editor.get()));
  // The other device saves first.
  json other = store_->note("n1");
  other["body_md"] = "their text";
  // The pane still holds version 1. With version 2 in the store, its next save is out of date and
  // comes back as a conflict instead of overwriting the other text.
  other["version"] = 2;
  store_->addNote("p1", other);
  type(" mine");
  clock.advance(NotesController::autosaveDelay);
  settle();
  ASSERT_TRUE(notes->conflict().has_value());
  EXPECT_TRUE(editor->conflictBanner()->isVisibleTo(editor.get()));
  // Here keeping the newest means the text typed in this pane: the store ends with "first text
  // mine", and "their text" is replaced.
  test::await(notes->keepNewest());
  settle();
  EXPECT_FALSE(editor->conflictBanner()->isVisibleTo(editor.get()));
  EXPECT_EQ(store_->note("n1")["body_md"], "first text mine");
}

TEST_F(NoteEditorTest, AFailedOpenShowsTheMissingState) {
  editor = std::make_unique<NoteEditor>(*notes, "gone", "All papers", NoteEditor::Actions{});
  editor->show();
  QStringList shown;
  // Only labels that would show are gathered, because the placeholder keeps its explanation label
  // hidden while the note is still opening.
  const auto texts = [&] {
    shown.clear();
    for (TextLabel* label : editor->placeholder()->findChildren<TextLabel*>())
      if (label->isVisibleTo(editor.get())) shown << label->text();
  };
  // The opening text is there from construction, before anything has asked the controller to open
  // the note.
  texts();
  EXPECT_TRUE(shown.contains("Opening note…"));
  // No note with this id was ever added, so opening it fails and leaves an error on the
  // controller.
  test::await(notes->open("gone", "markdown"));
  QCoreApplication::processEvents();
  editor->refresh();
  ASSERT_TRUE(notes->error().has_value());
  EXPECT_FALSE(editor->showsNote());
  texts();
  EXPECT_TRUE(shown.contains("This note is no longer available")) << shown.join('|').toStdString();
}

TEST(NoteSeed, ARefreshedCopyOfTheSameNoteReseedsOnlyWhenSavedAndNothingOpens) {
  const ProjectNote first = ProjectNote::fromJson(json{{"id", "n1"}, {"version", 1}});
  const ProjectNote refreshed = ProjectNote::fromJson(json{{"id", "n1"}, {"version", 2}});
  const ProjectNote other = ProjectNote::fromJson(json{{"id", "n2"}});
  // Each row is one call. With nothing seeded, or with another note's id, the fields are filled
  // even while text is unsaved or a note is opening. For the same id a newer version, here 1 to 2,
  // is copied only when the status is SAVED and opening is 0; an unchanged copy is not copied
  // again.
  const struct {
    std::optional<ProjectNote> seeded;
    const ProjectNote* note;
    int opening;
    const char* status;
    bool wanted;
  } cases[] = {
      {std::nullopt, &first, 0, "UNSAVED", true}, {first, &first, 0, "SAVED", false},
      {first, &refreshed, 0, "SAVED", true},      {first, &refreshed, 0, "UNSAVED", false},
      {first, &refreshed, 0, "SAVING", false},    {first, &refreshed, 1, "SAVED", false},
      {first, &other, 1, "UNSAVED", true},
  };
  int row = 0;
  for (const auto& c : cases) {
    // The row number, counted from 0, names the failing case, since every case fails on this same
    // line.
    EXPECT_EQ(noteSeedWanted(c.seeded, *c.note, c.opening, c.status), c.wanted) << "case " << row;
    ++row;
  }
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Builds a note as the service would send it. A folder or time that is not given leaves its key
// out of the record altogether, so the parser meets a missing key and not a null.
ProjectNote listed(const char* id, std::optional<qint64> folder, bool pinned, const char* updated,
                   const char* title = "T", const char* body = "") {
  json record{{"id", id}, {"title", title}, {"body_md", body}, {"is_pinned", pinned}};
  if (folder) record["folder_id"] = *folder;
  if (*updated) record["updated_at"] = updated;
  return ProjectNote::fromJson(record);
}

QStringList ids(const QList<ProjectNote>& notes) {
  QStringList out;
  for (const ProjectNote& note : notes) out << note.id();
  return out;
}

TEST(NotesInView, AFolderListsItsOwnNotesPinnedFirstThenNewest) {
  const QList<ProjectNote> notes{
      listed("old", std::nullopt, false, "2026-01-01T00:00:00Z"),
      listed("new", std::nullopt, false, "2026-02-01T00:00:00Z"),
      listed("timeless", std::nullopt, false, ""),
      listed("pinned", std::nullopt, true, ""),
      listed("in7", 7, false, "2026-03-01T00:00:00Z"),
  };
  // No folder id asks for the notes outside every folder, so "in7" is left out although it is the
  // newest. "pinned" leads whatever its time, February comes before January, and "timeless" closes
  // the list.
  EXPECT_EQ(ids(notesInView(notes, std::nullopt, true, false, "")),
            QStringList({"pinned", "new", "old", "timeless"}));
  EXPECT_EQ(ids(notesInView(notes, 7, true, false, "")), QStringList({"in7"}));
  // Either flag empties the list by itself: the view has to be a plain folder, and no filter on
  // papers may be active.
  EXPECT_TRUE(notesInView(notes, std::nullopt, false, false, "").isEmpty()) << "a shelf or smart folder";
  EXPECT_TRUE(notesInView(notes, std::nullopt, true, true, "").isEmpty()) << "papers filtered";
}

TEST(NotesInView, TheSearchIsATrimmedCaselessSubstringOfTitleAndBody) {
  const QList<ProjectNote> notes{
      listed("a", std::nullopt, false, "", "Graph methods", "body"),
      listed("b", std::nullopt, false, "", "  ", "# Untitled heading\nmore"),
      listed("c", std::nullopt, false, "", "Other", "mentions GRAPHS"),
  };
  // The blanks around "graph" are dropped before matching. It is then found in the title of "a"
  // and, as part of "GRAPHS", in the body of "c".
  EXPECT_EQ(ids(notesInView(notes, std::nullopt, true, false, "  graph ")), QStringList({"a", "c"}));
  // The title of "b" is only blanks, so the heading in its body is what matches.
  EXPECT_EQ(ids(notesInView(notes, std::nullopt, true, false, "untitled head")), QStringList({"b"}));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The pane in both themes, writing and previewing a note with tags, paper
// links and a wiki link, and with the conflict banner.
class NoteEditorScreens : public NoteEditorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoteEditorScreens, ThePaneFollowsTheTheme) {
  const bool dark = GetParam();
  // The theme is applied before the pane is built, so every part takes its colours from it at
  // construction.
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  const QuorvelTokens& tokens = dark ? QuorvelTokens::dark() : QuorvelTokens::light();
  // Takes the place of the fixture's n1. The 7 in file_id, the citation, the link record and the
  // "[[paper:7" text all point at the same paper.
  store_->addNote("p1", json{{"id", "n1"},
                             {"title", "Units in the methods chapter"},
                             {"body_md",
                              "Use **SI units** everywhere.\n\n[[paper:7|The siunits manual]] is older.\n"
                              "\n- metre per second\n- kelvin\n"},
                             {"version", 1},
                             {"is_mine", true},
                             {"file_id", 7},
                             {"citations", json::array({json{{"file_id", 7}, {"page", 2}, {"quote", "SI"}}})},
                             {"links", json::array({json{{"kind", "paper"},
                                                         {"id", "7"},
                                                         {"title", "A comprehensive SI units package"},
                                                         {"origin", "wiki"}}})},
                             {"tags", json::array({"units", "methods"})}});
  test::await(notes->load());
  openEditor();
  const QString suffix = dark ? "dark" : "light";
  test::saveScreen(editor.get(), "note_editor_write_" + suffix);
  EXPECT_TRUE(test::containsColour(test::render(editor.get()), tokens.success)) << "the SAVED line";
  editor->setPreviewTab(true);
  QCoreApplication::processEvents();
  test::saveScreen(editor.get(), "note_editor_preview_" + suffix);
  ASSERT_TRUE(editor->preview()->isVisibleTo(editor.get())) << "the preview stands in for the source";
  // The wiki link reads as a link, drawn in this theme's accent and never in
  // the other theme's.
  const QImage preview = test::render(editor->preview());
  const QuorvelTokens& otherTheme = dark ? QuorvelTokens::light() : QuorvelTokens::dark();
  EXPECT_TRUE(test::containsColour(preview, tokens.accent)) << "the link";
  EXPECT_FALSE(test::containsColour(preview, otherTheme.accent)) << "the other theme";
  // The other device saves first: the banner shows.
  json other = store_->note("n1");
  // Only the version moves on, the text stays the same: a newer version alone is enough to cause
  // the conflict.
  other["version"] = 2;
  store_->addNote("p1", other);
  editor->setPreviewTab(false);
  type(" mine");
  clock.advance(NotesController::autosaveDelay);
  settle();
  ASSERT_TRUE(editor->conflictBanner()->isVisibleTo(editor.get()));
  test::saveScreen(editor.get(), "note_editor_conflict_" + suffix);
  EXPECT_TRUE(test::containsColour(test::render(editor.get()), tokens.dangerTint));
}

QCoro::Task<std::shared_ptr<YjsBridge>> engineThatCannotStart() {
  throw YjsBridgeException(QStringLiteral("the engine did not start"));
  // Never reached, but it makes the function a coroutine: the exception is kept in the task and
  // reaches whoever awaits it, instead of leaving the call itself.
  co_return std::shared_ptr<YjsBridge>();
}

TEST_P(NoteEditorScreens, TheRichPaneFollowsTheTheme) {
  const bool dark = GetParam();
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  const QuorvelTokens& tokens = dark ? QuorvelTokens::dark() : QuorvelTokens::light();
  store_->addNote("p1", json{{"id", "n1"},
                             {"title", "Units in the methods chapter"},
                             {"body_md",
                              "## Units\n\nUse **SI units** everywhere, and *never* degrees.\n\n"
                              "[[paper:7|The siunits manual]] is older.\n\n- metre per second\n- kelvin\n\n"
                              "1. check each macro\n2. write the table\n\n> Quoted from the style guide."},
                             {"version", 1},
                             {"is_mine", true},
                             {"visibility", "project"},
                             {"tags", json::array({"units", "methods"})}});
  test::await(notes->load());
  openRich();
  const QString suffix = dark ? "dark" : "light";
  test::saveScreen(editor.get(), "note_editor_rich_" + suffix);
  const QImage wide = test::render(editor.get());
  EXPECT_TRUE(test::containsColour(wide, tokens.surface));
  ASSERT_NE(editor->visibilityControl(), nullptr);
  EXPECT_EQ(editor->visibilityControl()->objectName(), "note-visibility");
  EXPECT_TRUE(qobject_cast<DButton*>(editor->visibilityControl())) << "the labelled form at 720";
  // Narrowing the pane must swap the labelled button for the icon one without a refresh. The
  // control is asked for again afterwards because the other form is a different widget.
  editor->resize(380, 800);
  QCoreApplication::processEvents();
  EXPECT_TRUE(qobject_cast<DIconButton*>(editor->visibilityControl())) << "the icon form below 380 inside";
  test::saveScreen(editor.get(), "note_editor_rich_narrow_" + suffix);

  // The engine cannot start: the note reads under the banner.
  NoteEditor::Actions actions;
  actions.loadBridge = engineThatCannotStart;
  // The controller still has n1 open in rich mode from openRich(), so the new pane needs no open()
  // of its own; a refresh is enough.
  editor = std::make_unique<NoteEditor>(*notes, "n1", "Methods", std::move(actions));
  QObject::connect(notes.get(), &ChangeNotifier::changed, editor.get(), &NoteEditor::refresh);
  editor->resize(720, 800);
  editor->show();
  editor->refresh();
  QCoreApplication::processEvents();
  // Unlike a note with inline images, a failed engine leaves the rich editor in place, because it
  // is the one that reports the failure.
  ASSERT_NE(editor->richEditor(), nullptr);
  ASSERT_TRUE(editor->richEditor()->failed());
  test::saveScreen(editor.get(), "note_editor_rich_failed_" + suffix);
  EXPECT_TRUE(test::containsColour(test::render(editor.get()), tokens.dangerTint));
}

// Runs each screen test once per theme. The generated names keep the two runs apart, and the
// framework accepts only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(Themes, NoteEditorScreens, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel
