/*
 * Tests the rich note editor from its pure link helpers up to the whole widget. The fixture tests
 * build an editor with make(), wait for its document with waitOpened(), edit it and then call
 * frame(), because a changed note is written out from a zero timer and not during the edit itself.
 * What the editor reports lands in the fixture's two lists, which the tests read back. The bridge
 * loader passed to make() decides how opening goes: with the real engine, after a turn of the
 * event loop, or with an exception.
 */
#include "desktop/pages/notes/note_rich_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <QCoroTimer>

#include "design/kit_test_assets.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

QList<Json> blocksOf(const char* text) {
  QList<Json> out;
  for (const Json& block : Json::parse(text)) out << block;
  return out;
}

TEST(NoteLinkQueryBefore, FollowsTheOpenBracketsUpToTheCaret) {
  // An empty query differs from no query: "[[" alone gives an empty string. Sixty characters after
  // the brackets still count and 61 do not, while a single "]" or a line break ends the query.
  const struct {
    QString before;
    std::optional<QString> query;
  } cases[] = {
      {"see [[abc", QString("abc")},
      {"[[", QString("")},
      {"[[a]] and [[b", QString("b")},
      {"[[" + QString(60, u'x'), QString(60, u'x')},
      {"[[" + QString(61, u'x'), std::nullopt},
      {"[[ab]", std::nullopt},
      {"[[ab\ncd", std::nullopt},
      {"no brackets", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(noteLinkQueryBefore(c.before), c.query) << c.before.toStdString();
}

// "ab [[gra" has 8 characters starting at position 1, so the caret after it is at 9. The query and
// its brackets take 5, which gives the range 4 to 9. In the cited paragraph the chip fills
// position 1 and " [[gra" runs from 2 to 8, so the range is 3 to 8 however long the label reads.
TEST(NoteRichLinkRange, IsCheckedAgainstTheTextblocksOwnText) {
  // Position 0 opens the paragraph; its text starts at 1. A citation counts
  // one position but reads as its whole label in plain text.
  const PlainLayout plain = PlainLayout::of(blocksOf(R"([
    {"type": "paragraph", "content": [{"type": "text", "text": "ab [[gra"}]}])"));
  const PlainLayout cited = PlainLayout::of(blocksOf(R"([
    {"type": "paragraph", "content": [
      {"type": "citation", "attrs": {"paperIds": "7", "keys": "smith2020", "label": "Smith et al. 2020"}},
      {"type": "text", "text": " [[gra"}]}])"));
  const struct {
    const PlainLayout* layout;
    qint64 head;
    QString query;
    std::optional<NoteRichRange> range;
  } cases[] = {
      {&plain, 9, "gra", NoteRichRange{4, 9}},
      {&plain, 9, "", std::nullopt},            // the query does not end at the caret
      {&plain, 8, "gra", std::nullopt},         // the caret is not after the query
      {&plain, 9, "grab", std::nullopt},        // more query than text
      {&plain, 0, "", std::nullopt},            // before the paragraph's text
      {&cited, 8, "gra", NoteRichRange{3, 8}},  // the chip is one position
  };
  int row = 0;
  for (const auto& c : cases) {
    // The row number names the failing case, counted from 0.
    EXPECT_EQ(noteRichLinkRange(*c.layout, c.head, c.query), c.range) << "case " << row;
    ++row;
  }
}

TEST(NoteRichLinkChain, ReplacesTheRangeWithALinkedTitleAndASpace) {
  const Json chain =
      noteRichLinkChain(NoteRichRange{3, 8}, NoteLinkTarget{"paper", "42", "Graph methods", {}});
  // Parsed JSON is compared by value, so spacing and key order in the literal do not matter. The
  // closing space is a text node of its own without marks, which keeps it out of the link.
  EXPECT_EQ(chain, Json::parse(R"([
    ["deleteRange", {"from": 3, "to": 8}],
    ["insertContent", [{"type": "text", "text": "Graph methods",
                        "marks": [{"type": "link", "attrs": {"href": "quorvel://paper/42"}}]},
                       {"type": "text", "text": " "}]]])"));
}

QCoro::Task<std::shared_ptr<YjsBridge>> realBridge() {
  co_return co_await YjsBridge::shared(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
}

// A bridge that answers only after the event loop has turned, so that
// reopens can overtake each other.
QCoro::Task<std::shared_ptr<YjsBridge>> slowBridge() {
  // The timer lives in the coroutine's frame, so it survives the suspension until its timeout
  // resumes the function.
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(1);
  co_await timer;
  co_return co_await realBridge();
}

QCoro::Task<std::shared_ptr<YjsBridge>> brokenBridge() {
  throw YjsBridgeException(QStringLiteral("the engine did not start"));
  // This line is not reached, but its co_return makes the function a coroutine: the exception is
  // kept in the task and thrown again where the task is awaited, not by the call itself.
  co_return std::shared_ptr<YjsBridge>();
}

class NoteRichEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { test::useTestAssets(); }
  // Members are destroyed in reverse order, so without this reset the two lists would go before
  // the editor whose callbacks append to them.
  void TearDown() override { editor.reset(); }

  // The callback for selection changes stays unset, so the query list is filled by edits alone.
  NoteRichEditor& make(const QString& markdown, NoteRichEditor::BridgeLoader loader = realBridge) {
    NoteRichEditor::Actions actions;
    actions.changed = [this](const QString& text) { writes << text; };
    actions.linkQuery = [this](std::optional<QString> query) { queries << query; };
    editor = std::make_unique<NoteRichEditor>("n1", markdown, QList<NoteLink>{}, &controller,
                                              std::move(actions), std::move(loader));
    editor->resize(640, 480);
    editor->show();
    return *editor;
  }
  // Stops at either outcome, opened or failed. After 5 seconds it returns without failing the
  // test, so a test must check the outcome itself.
  void waitOpened() {
    QElapsedTimer waited;
    waited.start();
    while ((!editor->opened() && !editor->failed()) && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    frame();
  }
  // Paints, runs the editor's frame jobs, then processes events so that the queued write's zero
  // timer can fire. The inner editor is fetched on each call because a reopened note replaces it.
  void frame() {
    if (PlainEditor* shown = editor->editor()) {
      shown->viewport()->repaint();
      shown->runFrameJobs();
    }
    QCoreApplication::processEvents();
  }

  PlainEditorController controller;
  std::unique_ptr<NoteRichEditor> editor;
  QStringList writes;
  // A closed query is stored as an empty optional, which keeps "no query" apart from "nothing
  // reported".
  QList<std::optional<QString>> queries;
};

TEST_F(NoteRichEditorTest, OpeningWritesNothingAndAnEditWritesTheWholeNoteOnce) {
  // The engine is loaded once a process: an earlier test that loaded it would
  // open this note at once, so the bridge answers after a turn of the loop.
  make("# Plan\n\nfirst *text*", slowBridge);
  EXPECT_FALSE(editor->opened()) << "read-only until the document has opened";
  ASSERT_NE(editor->editor(), nullptr);
  EXPECT_FALSE(editor->editor()->editable());
  waitOpened();
  ASSERT_TRUE(editor->opened());
  // The last part of the id is the generation, which counts opens from 1.
  EXPECT_EQ(editor->documentId(), "note:n1:1");
  EXPECT_TRUE(editor->editor()->editable());
  frame();
  EXPECT_TRUE(writes.isEmpty());

  // The layout's size includes the end of the last paragraph, so one less puts the caret right
  // after "text".
  editor->editor()->setSelection(PlainSelection::caret(editor->editor()->layout().size() - 1));
  ASSERT_TRUE(controller.insertText(" more"));
  ASSERT_TRUE(controller.insertText("!"));
  EXPECT_TRUE(writes.isEmpty()) << "the write waits for the frame to end";
  frame();
  ASSERT_EQ(writes.size(), 1) << "two edits of one frame write once";
  EXPECT_EQ(writes[0], "# Plan\n\nfirst *text* more!");
  EXPECT_EQ(editor->written(), writes[0]);

  // The pane shows back what was just written: same document, caret kept.
  const qint64 head = editor->editor()->selection().head;
  // This text equals the last one written, so setInputs() returns before reopening and the
  // generation stays 1.
  editor->setInputs("n1", writes[0], {});
  EXPECT_EQ(editor->generation(), 1);
  EXPECT_EQ(editor->editor()->selection().head, head);
}

TEST_F(NoteRichEditorTest, AnEditUndoneBeforeTheFrameEndsWritesNothing) {
  make("first text");
  waitOpened();
  // "first text" has 10 characters starting at position 1, so 11 is its end.
  editor->editor()->setSelection(PlainSelection::caret(11));
  ASSERT_TRUE(controller.insertText("x"));
  QTest::keyClick(editor->editor(), Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(editor->editor()->layout().textBetween(0, editor->editor()->layout().size()), "first text");
  // Even if a write is queued, writeOut() compares the text with the last one written and reports
  // nothing when they are equal.
  frame();
  EXPECT_TRUE(writes.isEmpty());
}

TEST_F(NoteRichEditorTest, ABodyReplacedFromOutsideReopensUnderANewId) {
  make("first text");
  waitOpened();
  editor->setInputs("n1", "first text", {});
  EXPECT_EQ(editor->generation(), 1) << "the same body keeps the document";
  // This body matches neither the last input nor the last written text, so the document is
  // rebuilt. The new text also counts as already written, which is why no write follows.
  editor->setInputs("n1", "the service's text", {});
  waitOpened();
  EXPECT_EQ(editor->generation(), 2);
  EXPECT_EQ(editor->documentId(), "note:n1:2");
  EXPECT_EQ(editor->editor()->layout().textBetween(0, editor->editor()->layout().size()),
            "the service's text");
  EXPECT_TRUE(writes.isEmpty());
}

// Each input starts another open while the earlier ones still wait for their bridge. Those wake to
// find a newer generation and return without making a document, so the id ends in 3.
TEST_F(NoteRichEditorTest, OnlyTheNewestOfOverlappingOpensMakesADocument) {
  make("one", slowBridge);
  editor->setInputs("n1", "two", {});
  editor->setInputs("n1", "three", {});
  waitOpened();
  ASSERT_TRUE(editor->opened());
  EXPECT_EQ(editor->documentId(), "note:n1:3");
  EXPECT_EQ(editor->editor()->layout().textBetween(0, editor->editor()->layout().size()), "three");
}

TEST_F(NoteRichEditorTest, AnEngineThatCannotStartShowsTheNoteReadOnlyUnderTheBanner) {
  make("first **text**", brokenBridge);
  waitOpened();
  ASSERT_TRUE(editor->failed());
  ASSERT_NE(editor->failureBanner(), nullptr);
  EXPECT_EQ(editor->failureBanner()->objectName(), "note-rich-failure");
  QStringList texts;
  for (TextLabel* label : editor->failureBanner()->findChildren<TextLabel*>()) texts << label->text();
  EXPECT_TRUE(
      texts.contains("The rich editor could not start on this computer, so the note is shown as it "
                     "reads. Write it in Markdown instead."))
      << texts.join('|').toStdString();
  ASSERT_NE(editor->editor(), nullptr);
  EXPECT_FALSE(editor->editor()->editable());
  // The asterisks are gone because the static view shows the parsed blocks and not the Markdown
  // source.
  EXPECT_EQ(editor->editor()->layout().textBetween(0, editor->editor()->layout().size()), "first text");
  EXPECT_FALSE(controller.command("toggleBold"));
  EXPECT_TRUE(writes.isEmpty());
}

TEST_F(NoteRichEditorTest, TypingReportsTheOpenLinkQuery) {
  make("see");
  waitOpened();
  // "see" fills positions 1 to 4, so typing goes on at its end.
  editor->editor()->setSelection(PlainSelection::caret(4));
  frame();
  editor->editor()->setFocus();
  QTest::keyClicks(editor->editor(), " [[gra");
  frame();
  frame();
  // last() needs a non-empty list, so this has to stop the test first.
  ASSERT_FALSE(queries.isEmpty());
  EXPECT_EQ(queries.last(), std::optional<QString>("gra"));
  // A single "]" already ends the query, so the last report turns to none before the link is
  // closed.
  QTest::keyClicks(editor->editor(), "]");
  frame();
  frame();
  EXPECT_EQ(queries.last(), std::nullopt);
}

}  // namespace
}  // namespace quorvel
