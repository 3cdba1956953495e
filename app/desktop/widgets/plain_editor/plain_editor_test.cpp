/*
 * Drives whole editors with synthetic keys, clicks, input method events and clipboard contents,
 * and checks the resulting document, selection and pixels. The fixture pairs each editor with a
 * CountingHost over a real local document, so expectations can read the document behind the editor
 * and count the edits sent to it. Typed text waits in its field until frame() or turns() lets a
 * frame end, which is why most tests call one of them before they look at the host. Positions
 * count block boundaries too: the first paragraph's text starts at 1, and after "abc" the next
 * one's starts at 6.
 */
#include "desktop/widgets/plain_editor/plain_editor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>

#include "design/kit_test_support.h"
#include "desktop/widgets/plain_editor/plain_context_menu.h"
#include "desktop/widgets/plain_editor/plain_styles.h"
#include "engine/core/binary_messenger.h"
#include "engine/core/method_channel.h"
#include "fake_clock.h"
#include "test_support.h"

namespace quorvel {

namespace {

// Read once per test program. The check inside is an EXPECT, since the fatal ASSERT macros can't
// be used in a function that returns a value.
const QString& realBundle() {
  static const QString source = [] {
    QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  }();
  return source;
}

// One script bridge serves all hosts of the program, so it is loaded once; the documents stay
// apart by the id each host gives its own.
std::shared_ptr<YjsBridge> bridge() {
  static const auto shared = YjsBridge::fromSource(realBundle());
  return shared;
}

// Leaves the marks key out when there are none, so the node equals what a document holds for plain
// text.
Json text(const std::string& value, const std::vector<std::string>& marks = {}) {
  Json node{{"type", "text"}, {"text", value}};
  if (!marks.empty()) {
    Json list = Json::array();
    for (const auto& mark : marks) list.push_back(Json{{"type", mark}});
    node["marks"] = list;
  }
  return node;
}

Json paragraph(const std::string& value) {
  // An empty paragraph has no content key at all, rather than a text node holding an empty string.
  if (value.empty()) return Json{{"type", "paragraph"}};
  return Json{{"type", "paragraph"}, {"content", Json::array({text(value)})}};
}

// The default attrs is a JSON null, which means no attrs key in the node.
Json withContent(const std::string& type, Json content, Json attrs = nullptr) {
  Json node{{"type", type}, {"content", std::move(content)}};
  if (!attrs.is_null()) node["attrs"] = std::move(attrs);
  return node;
}

// Wraps each item in a listItem of its own. Since an item may be another list, nested calls build
// deeper levels.
Json list(const std::string& type, const std::vector<Json>& items, Json attrs = nullptr) {
  Json content = Json::array();
  for (const Json& item : items) content.push_back(withContent("listItem", Json::array({item})));
  return withContent(type, content, std::move(attrs));
}

// The whole block as JSON, for searches by substring. A search for a mark's name also hits the
// same word in the text, so the text has to be chosen with that in mind.
std::string blockText(const Json& block) { return block.dump(); }

// The texts of a document's top-level blocks.
QStringList textsOf(const QList<Json>& blocks) {
  // Gives one string per top-level block: the texts of nested nodes are joined in document order
  // without a separator, and a block without text, such as a rule, gives an empty string.
  QStringList out;
  for (const Json& block : blocks) {
    std::string joined;
    const std::function<void(const Json&)> walk = [&](const Json& node) {
      if (node.value("type", "") == "text") joined += node.value("text", "");
      if (node.contains("content"))
        for (const Json& child : node["content"]) walk(child);
    };
    walk(block);
    out << QString::fromStdString(joined);
  }
  return out;
}

// A local host that counts the edits it runs and can pretend its document
// was replaced or collaborators are present.
class CountingHost final : public PlainEditorHost {
 public:
  explicit CountingHost(const QList<Json>& blocks)
      : _local(PlainLocalDocument::open(bridge(), QStringLiteral("t%1").arg(++_next), blocks), {}) {}
  [[nodiscard]] const QList<Json>& blocks() const override { return _local.blocks(); }
  [[nodiscard]] PlainActive active() const override { return _local.active(); }
  [[nodiscard]] bool editable() const override { return writable; }
  [[nodiscard]] qint64 generation() const override { return generationValue; }
  [[nodiscard]] QList<RemoteCursor> cursors() const override { return remote; }
  std::optional<PlainChangeResult> edit(const Change& change) override {
    // Counted before the refusal, so a refused edit counts as an attempt.
    ++edits;
    if (refuse) return std::nullopt;  // as a failed bridge call, or a session that is closing
    return _local.edit(change);
  }
  // Selections go through to the document even while refuse is set; that flag stops edits alone.
  std::optional<PlainSelection> select(const PlainSelection& s) override { return _local.select(s); }
  std::optional<PlainClip> copy(qint64 from, qint64 to) override {
    // With giveClips off the editor gets no clip and has to build the clipboard text from its own
    // layout.
    if (!giveClips) return std::nullopt;
    return _local.copy(from, to);
  }
  void reportSelection(const std::optional<PlainSelection>& s) override { reported << s; }
  PlainLocalDocument& document() { return _local.document(); }
  // Raises the signal by hand. The public fields can be changed without it, which lets a test
  // choose when the editor hears of the change.
  void notify() { emit changed(); }

  int edits = 0;
  bool writable = true;
  bool refuse = false;
  bool giveClips = true;
  qint64 generationValue = 3;
  QList<RemoteCursor> remote;
  QList<std::optional<PlainSelection>> reported;

 private:
  static inline int _next = 0;
  PlainLocalHost _local;
};

// Reports each occurrence of the words in wrong and records the texts it was asked about. It
// matches plain substrings, not whole words, and lists the finds word by word, so with one wrong
// word they come in text order.
class FakeChecker final : public PlainSpellChecker {
 public:
  QCoro::Task<std::optional<QList<PlainMisspelling>>> check(QString text) override {
    ++checks;
    checked << text;
    QList<PlainMisspelling> out;
    for (const QString& word : wrong) {
      qsizetype at = 0;
      while ((at = text.indexOf(word, at)) >= 0) {
        out << PlainMisspelling{at, suggestions, at + word.size()};
        at += word.size();
      }
    }
    co_return out;
  }
  QCoro::Task<> learn(QString word) override {
    learned << word;
    // The word leaves the list before the revision is raised, so the new check that the revision
    // sets off no longer finds it.
    wrong.removeAll(word);
    raiseRevision();
    co_return;
  }
  QCoro::Task<> ignore(QString word) override {
    ignored << word;
    co_return;
  }
  QStringList wrong;
  QStringList suggestions;
  QStringList learned, ignored, checked;
  int checks = 0;
};

class PlainEditorTest : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    PlainSpellChecker::setPlatformForTesting(&checker);
  }
  void TearDown() override {
    // Editors go first because they hold plain pointers to their hosts and still report to them
    // while being destroyed. The platform checker and the last clip are shared by the whole
    // program and are cleared so that the next test starts without them.
    editors.clear();
    hosts.clear();
    PlainSpellChecker::setPlatformForTesting(nullptr);
    PlainEditor::lastClip().reset();
    KitTest::TearDown();
  }

  // Opens a focused editor on a new host and waits until its window is exposed. The editor and its
  // host get the same index, and the returned reference stays good when more are opened, since the
  // vectors hold pointers. An onEdited given in the options replaces the counter behind edited.
  PlainEditor& open(const QList<Json>& blocks, PlainEditorOptions options = {}, QSize size = {760, 560}) {
    hosts.push_back(std::make_unique<CountingHost>(blocks));
    if (!options.onEdited) options.onEdited = [this] { ++edited; };
    auto editor = std::make_unique<PlainEditor>(hosts.back().get(), &controller, std::move(options));
    editor->resize(size);
    editor->show();
    QApplication::setActiveWindow(editor.get());
    editor->setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    editors.push_back(std::move(editor));
    frame();
    frame();  // the scroll bar has come and the width settled
    return *editors.back();
  }
  CountingHost& host(int i = 0) { return *hosts[i]; }
  // Lets one frame be painted and its end-of-frame jobs run.
  void frame() {
    for (auto& editor : editors) {
      // Repaints at once instead of waiting for the loop, then runs the jobs that send waiting
      // text, and last lets the events these posted be handled. All open editors take part, so
      // tests with two editors move both on by one frame.
      editor->viewport()->repaint();
      editor->runFrameJobs();
    }
    QCoreApplication::processEvents();
  }
  void type(PlainEditor& editor, const QString& keys) { QTest::keyClicks(&editor, keys); }
  void key(PlainEditor& editor, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(&editor, key, mods);
  }
  // Ends with a frame, so the selection has been drawn and its jobs have run before the test goes
  // on. Tests that must stay inside one frame use this beforehand.
  void caretAt(PlainEditor& editor, qint64 position) {
    editor.setSelection(PlainSelection::caret(position));
    frame();
  }
  // A point inside the field of the textblock at the offset.
  QPoint pointAt(PlainEditor& editor, qint64 position) {
    PlainField* f = editor.fieldFor(position);
    EXPECT_NE(f, nullptr);
    const auto rect = editor.fieldViewportRect(f);
    EXPECT_TRUE(rect.has_value());
    // The caret's rect counts from the field's corner and its offset from the textblock's start.
    // The centre of the caret is used, so a click there falls on the boundary at the position
    // itself.
    const auto caret = f->caretRect(position - f->textblock().start());
    return (caret->center() + rect->topLeft()).toPoint();
  }

  // Declared before the editors and hosts, so the checker and the controller outlive them.
  FakeChecker checker;
  PlainEditorController controller;
  std::vector<std::unique_ptr<CountingHost>> hosts;
  std::vector<std::unique_ptr<PlainEditor>> editors;
  int edited = 0;
};

// --- hosts and controller -----------------------------------------------------------

TEST_F(PlainEditorTest, TheControllerAnswersWithoutAnEditorAndFollowsTheLastAttached) {
  // With no editor attached each question gets an empty answer and each command returns false, so
  // a page may call the controller before its editor exists.
  PlainEditorController lone;
  EXPECT_FALSE(lone.hasSelection());
  EXPECT_EQ(lone.selectedText(), "");
  EXPECT_EQ(lone.beforeCursor(10), "");
  EXPECT_FALSE(lone.command(QStringLiteral("toggleBold")));
  EXPECT_FALSE(lone.chain(Json::array()));
  EXPECT_FALSE(lone.insertText(QStringLiteral("x")));
  EXPECT_FALSE(lone.setGhost(QStringLiteral("x")));
  EXPECT_FALSE(lone.caretPoint());
  EXPECT_FALSE(lone.blockAnchor(1));
  EXPECT_EQ(lone.active(), PlainActive{});

  // The hosts are children of the controller, which frees them. It is declared first, so it is
  // destroyed after both editors that use it.
  auto first = std::make_unique<PlainEditor>(new PlainStaticHost({paragraph("a")}, &lone), &lone,
                                             PlainEditorOptions{.readOnly = true});
  PlainEditor second(new PlainStaticHost({paragraph("b")}, &lone), &lone,
                     PlainEditorOptions{.readOnly = true});
  EXPECT_EQ(lone.editor(), &second);
  first.reset();  // the first going away leaves the second attached
  EXPECT_EQ(lone.editor(), &second);
}

// The generation tells a replaced document from a changed one. With the same number a changed
// signal keeps the block ids, and with them whatever is tied to a block; a new number makes all
// ids new even though the texts are equal.
TEST_F(PlainEditorTest, AGenerationChangeReplacesEveryBlockIdAndTheSameOneOnlyRedraws) {
  PlainEditor& editor = open({paragraph("one"), paragraph("two")});
  const QList<int> ids = editor.blockIds();
  host().notify();
  EXPECT_EQ(editor.blockIds(), ids);
  editor.setHost(&host());  // the same host and generation: nothing
  EXPECT_EQ(editor.blockIds(), ids);
  host().generationValue = 4;
  host().notify();
  EXPECT_EQ(editor.blockIds().size(), 2);
  EXPECT_NE(editor.blockIds()[0], ids[0]);
  EXPECT_NE(editor.blockIds()[1], ids[1]);
}

TEST_F(PlainEditorTest, ARefusedEditReloadsAndKeepsTheTextUnsent) {
  PlainEditor& editor = open({paragraph("abc")});
  caretAt(editor, 4);
  // The host turns read-only without a signal, so the editor still has the caret in the field when
  // the key arrives. Position 4 is the end of "abc".
  host().writable = false;
  type(editor, QStringLiteral("x"));  // a read-only editor puts the field back
  EXPECT_EQ(editor.fieldFor(1)->text(), "abc");
}

// An editable host that refuses an edit makes the editor reload, which
// replaces every field while the edit's caller still holds the field it came
// from: sending typed text, leaving a field by a click, and a key the field
// takes after the document refused it.
TEST_F(PlainEditorTest, AnEditTheHostRefusesReloadsEveryFieldUnderItsCaller) {
  // One way to make the editor send its waiting text; each runs after an "x" has been typed and
  // the host set to refuse.
  struct Road {
    const char* name;
    std::function<void(PlainEditor&)> after;
  };
  const QList<Road> roads{
      {"flush at the frame's end", [this](PlainEditor&) { frame(); }},
      {"click into another block",
       [this](PlainEditor& editor) {
         QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, pointAt(editor, 7));
       }},
      {"a Backspace the document refuses", [this](PlainEditor& editor) { key(editor, Qt::Key_Backspace); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    PlainEditor& editor = open({paragraph("abc"), paragraph("def")});
    caretAt(editor, 4);
    const QList<int> ids = editor.blockIds();
    type(editor, QStringLiteral("x"));
    // Set after the key and before any frame: the "x" is still waiting, so the first edit to be
    // refused is the one that the road itself sets off.
    host(int(hosts.size()) - 1).refuse = true;
    road.after(editor);
    frame();
    CountingHost& refusing = host(int(hosts.size()) - 1);
    // A reload gives new ids, so different ids show that it ran; the ids were taken before the
    // key.
    EXPECT_NE(editor.blockIds(), ids) << "reloaded";
    EXPECT_EQ(textsOf(refusing.blocks()), (QStringList{"abc", "def"}));
    // The editor goes on with the document as it is, the caret in its field.
    refusing.refuse = false;
    caretAt(editor, 4);
    type(editor, QStringLiteral("y"));
    frame();
    EXPECT_EQ(textsOf(refusing.blocks()), (QStringList{"abcy", "def"}));
    // Only the editor is removed. Its host stays in the list, which is why the newest host is
    // always looked up from the end.
    editors.pop_back();
  }
}

// Text typed into one field waits for the frame's end; when the keyboard has
// meanwhile gone to another field (the page focusing a selection that spans
// both), the next change in that field sends the waiting text first. The
// document refusing it reloads every field, the one an input method's commit
// came into among them; a typed key and a click go the same way.
TEST_F(PlainEditorTest, AChangeThatSendsAnotherFieldsRefusedTextOutlivesItsField) {
  // Delivers committed text as an input method does. sendEvent returns after the editor has
  // handled it, and no frame passes meanwhile.
  const auto commit = [](PlainEditor& editor, const QString& text) {
    QInputMethodEvent event(QString(), {});
    event.setCommitString(text);
    QApplication::sendEvent(&editor, &event);
  };
  struct Road {
    const char* name;
    std::function<void(PlainEditor&, QPoint)> change;
  };
  const QList<Road> roads{
      {"an input method's commit", [&](PlainEditor& editor, QPoint) { commit(editor, QStringLiteral("y")); }},
      {"a typed key", [this](PlainEditor& editor, QPoint) { type(editor, QStringLiteral("y")); }},
      {"a click",
       [](PlainEditor& editor, QPoint at) { QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, at); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    PlainEditor& editor = open({paragraph("abc"), paragraph("def")});
    CountingHost& refusing = host(int(hosts.size()) - 1);
    caretAt(editor, 4);
    const qint64 defStart = editor.layout().textblocks()[1]->start();
    commit(editor, QStringLiteral("x"));
    // Shift+click makes a range from the first field into the second without a frame in between,
    // so the "x" stays unsent. The focus call below then moves the keyboard to the second field,
    // which sets up one field with waiting text and another that takes the next change.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::ShiftModifier, pointAt(editor, defStart + 2));
    controller.focus();  // the keyboard goes to the field of the selection's head
    ASSERT_EQ(editor.focusedField(), editor.fieldFor(defStart + 2));
    ASSERT_EQ(textsOf(refusing.blocks()), (QStringList{"abc", "def"})) << "the x is still unsent";
    // Worked out now, since it needs the laid out fields and the refused edit replaces them all.
    const QPoint inDef = pointAt(editor, defStart + 3);
    const QList<int> ids = editor.blockIds();
    refusing.refuse = true;
    road.change(editor, inDef);
    frame();
    EXPECT_NE(editor.blockIds(), ids) << "reloaded";
    EXPECT_EQ(textsOf(refusing.blocks()), (QStringList{"abc", "def"}));
    refusing.refuse = false;
    caretAt(editor, 4);
    commit(editor, QStringLiteral("z"));
    frame();
    EXPECT_EQ(textsOf(refusing.blocks()), (QStringList{"abcz", "def"}));
    editors.pop_back();
  }
}

// --- input ------------------------------------------------------------------------

TEST_F(PlainEditorTest, ThreeCharactersInOneFrameMakeOneEdit) {
  // "Hello" ends at 6, so three characters typed there leave the caret at 9.
  PlainEditor& editor = open({paragraph("Hello"), paragraph("world")});
  caretAt(editor, 6);
  const int before = host().edits;
  type(editor, QStringLiteral("abc"));
  EXPECT_EQ(host().edits, before);  // nothing sent before the frame ends
  frame();
  EXPECT_EQ(host().edits, before + 1);
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{"Helloabc", "world"}));
  EXPECT_EQ(editor.selection(), PlainSelection::caret(9));
  EXPECT_GE(edited, 1);
  caretAt(editor, 12);
  frame();
  EXPECT_EQ(controller.cursor().line, 2);  // the block that holds the head
  EXPECT_GT(controller.geometry(), 0);
  // The field keeps its identity: a changed block keeps its id.
  EXPECT_EQ(editor.blockIds().size(), 2);
}

TEST_F(PlainEditorTest, EnterSplitsAndBackspaceJoinsThroughTheDocument) {
  PlainEditor& editor = open({paragraph("Hello"), paragraph("world")});
  // Kept to show that a split elsewhere leaves this block alone: it moves from index 1 to index 2
  // with the same id.
  const int secondId = editor.blockIds()[1];
  caretAt(editor, 4);  // "Hel|lo"
  key(editor, Qt::Key_Return);
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{"Hel", "lo", "world"}));
  EXPECT_EQ(editor.blockIds()[2], secondId);  // untouched blocks keep their ids
  // After the split "Hel" covers 1 to 4 and "lo" starts at 6, which is where the caret goes.
  // Backspace there is at a block's start, so it joins the two again.
  EXPECT_EQ(editor.selection(), PlainSelection::caret(6));
  key(editor, Qt::Key_Backspace);
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{"Hello", "world"}));
  // Backspace inside a paragraph: the document leaves it, the field deletes.
  caretAt(editor, 3);
  key(editor, Qt::Key_Backspace);
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{"Hllo", "world"}));
}

// A fast typist's keys arrive before the frame that follows Enter or a
// joining Backspace ends: each goes where the caret then is.
TEST_F(PlainEditorTest, KeysBeforeTheFrameEndsAfterEnterOrBackspaceGoWhereTheCaretIs) {
  PlainEditor& editor = open({paragraph("abcd"), paragraph("gh")});
  caretAt(editor, 5);  // "abcd|"
  type(editor, QStringLiteral("e"));
  key(editor, Qt::Key_Return);
  type(editor, QStringLiteral("f"));
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{"abcde", "f", "gh"}));
  // "abcde" ends at 6, so the new paragraph starts at 8 and the caret after "f" is at 9. "gh" then
  // starts at 11, the position used below.
  EXPECT_EQ(editor.selection(), PlainSelection::caret(9));
  // Backspace at the start of "gh" joins it to "f"; the field of "gh" goes.
  caretAt(editor, 11);
  key(editor, Qt::Key_Backspace);
  type(editor, QStringLiteral("X"));
  key(editor, Qt::Key_Return);
  type(editor, QStringLiteral("YZ"));
  frame();
  // The join gives "fgh" with the caret after "f"; "X" goes there, Enter splits before "gh", and
  // "YZ" lands at the start of the second half. A key sent to the vanished field of "gh" would
  // break this order.
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{"abcde", "fX", "YZgh"}));
}

// Block 1000 of 2000 is far from both ends, so the keys need the layout of blocks that follow and
// precede it to stay right between frames. Two Enters add two blocks, hence 2002.
TEST_F(PlainEditorTest, TypingFastAfterEnterInALongNoteKeepsEveryKeyInOrder) {
  QList<Json> blocks;
  for (int i = 0; i < 2000; ++i) blocks << paragraph("line " + std::to_string(i));
  PlainEditor& editor = open(blocks);
  const qint64 end = editor.layout().textblocks()[1000]->start() + 9;  // after "line 1000"
  caretAt(editor, end);
  type(editor, QStringLiteral("a"));
  key(editor, Qt::Key_Return);
  type(editor, QStringLiteral("bc"));
  key(editor, Qt::Key_Return);
  type(editor, QStringLiteral("d"));
  frame();
  const QStringList texts = textsOf(host().blocks());
  ASSERT_EQ(texts.size(), 2002);
  EXPECT_EQ(texts.mid(999, 5), (QStringList{"line 999", "line 1000a", "bc", "d", "line 1001"}));
}

// AltGr arrives as Ctrl+Alt; the character it gives is typed.
TEST_F(PlainEditorTest, AltGrCharactersAreTypedNotTakenAsCommands) {
  PlainEditor& editor = open({paragraph("ab"), paragraph("cd")});
  caretAt(editor, 2);
  // Built by hand so that the key, the modifiers and the produced text can be given separately, as
  // a keyboard layout gives them. The text is what must be typed, whatever the key code says.
  const auto altGr = [&editor](Qt::Key k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::ControlModifier | Qt::AltModifier, text);
    QApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::ControlModifier | Qt::AltModifier, text);
    QApplication::sendEvent(&editor, &release);
  };
  altGr(Qt::Key_Q, QStringLiteral("@"));
  altGr(Qt::Key_L, QStringLiteral("\u0142"));       // Polish ł
  altGr(Qt::Key_BracketLeft, QStringLiteral("["));  // German AltGr+8, a key the document knows
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{QStringLiteral("a@\u0142[b"), "cd"}));
  // Over a selection across blocks it replaces the selection like any character.
  editor.setSelection(PlainSelection::text(2, 9));  // from after "a" to after "c"
  frame();
  altGr(Qt::Key_E, QStringLiteral("\u20ac"));
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{QStringLiteral("a\u20acd")}));
  // Ctrl+Alt with no character types nothing.
  altGr(Qt::Key_Z, QString());
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{QStringLiteral("a\u20acd")}));
}

// A window shortcut fires over the editor unless the editor uses its key.
TEST_F(PlainEditorTest, WindowShortcutsFireOverTheEditorExceptItsOwnKeys) {
  PlainEditor& editor = open({paragraph("abc")});
  caretAt(editor, 2);
  // Counts how often each shortcut fired. Shortcuts are registered for the editor's own keys as
  // well, since the second half has to show that these stay silent. Qt offers a key to the focused
  // widget with a ShortcutOverride event before it fires a shortcut, and a widget that accepts it
  // gets the key as a normal press.
  QMap<QString, int> fired;
  for (const QString& keys :
       {QStringLiteral("Ctrl+K"), QStringLiteral("Ctrl+Shift+P"), QStringLiteral("Ctrl+R"),
        QStringLiteral("Ctrl+["), QStringLiteral("Ctrl+Shift+N"), QStringLiteral("Ctrl+Shift+C"),
        QStringLiteral("Ctrl+B"), QStringLiteral("Ctrl+Z"), QStringLiteral("Ctrl+Left")}) {
    auto* shortcut = new QShortcut(QKeySequence(keys), &editor);
    QObject::connect(shortcut, &QShortcut::activated, &editor, [&fired, keys] { ++fired[keys]; });
  }
  key(editor, Qt::Key_K, Qt::ControlModifier);
  key(editor, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  key(editor, Qt::Key_R, Qt::ControlModifier);
  key(editor, Qt::Key_BracketLeft, Qt::ControlModifier);
  key(editor, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  key(editor, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(fired, (QMap<QString, int>{{"Ctrl+K", 1},
                                       {"Ctrl+Shift+P", 1},
                                       {"Ctrl+R", 1},
                                       {"Ctrl+[", 1},
                                       {"Ctrl+Shift+N", 1},
                                       {"Ctrl+Shift+C", 1}}));
  // The editor's own keys stay its own: bold, undo, moving by words.
  fired.clear();
  editor.setSelection(PlainSelection::text(1, 4));
  frame();
  key(editor, Qt::Key_B, Qt::ControlModifier);
  frame();
  EXPECT_THAT(blockText(host().blocks()[0]), ::testing::HasSubstr("bold"));
  // Undo shows that Ctrl+Z reached the editor: the mark that Ctrl+B has just set is gone again.
  key(editor, Qt::Key_Z, Qt::ControlModifier);
  frame();
  EXPECT_THAT(blockText(host().blocks()[0]), ::testing::Not(::testing::HasSubstr("bold")));
  key(editor, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_TRUE(fired.isEmpty());
}

TEST_F(PlainEditorTest, ALineBreakIsPastedInAParagraphAndTypedInCode) {
  PlainEditor& editor =
      open({paragraph("ab"), Json{{"type", "codeBlock"}, {"content", Json::array({text("cd")})}}});
  caretAt(editor, 2);
  // A commit can carry a line break that no key press would give. In a paragraph it has to become
  // separate blocks, as a text node there must not hold one; in code the break is plain text and
  // stays in the one block.
  QInputMethodEvent commit(QString(), {});
  commit.setCommitString(QStringLiteral("1\n2"));
  QApplication::sendEvent(&editor, &commit);
  frame();
  // The document's paste made paragraphs of the lines.
  const QStringList texts = textsOf(host().blocks());
  EXPECT_GT(texts.size(), 2);
  EXPECT_FALSE(texts.join(QString()).contains(QChar('\n')));
  EXPECT_EQ(texts.last(), "cd");
  const qint64 codeStart = editor.layout().textblocks().back()->start();
  caretAt(editor, codeStart + 1);
  QInputMethodEvent inCode(QString(), {});
  inCode.setCommitString(QStringLiteral("x\ny"));
  QApplication::sendEvent(&editor, &inCode);
  frame();
  EXPECT_EQ(textsOf(host().blocks()).last(), "cx\nyd");
  // The same number of blocks as before the second commit: the break in code split nothing.
  EXPECT_EQ(host().blocks().size(), texts.size());
}

TEST_F(PlainEditorTest, ReadOnlyEditorsCopyAndSelectAllButChangeNothing) {
  PlainEditor& editor = open({paragraph("one"), paragraph("two")}, PlainEditorOptions{.readOnly = true});
  key(editor, Qt::Key_A, Qt::ControlModifier);
  // Select all runs from 0 to the layout's size, outside the first and last text positions, so
  // blocks without text at either end would be included.
  EXPECT_EQ(editor.selection(), PlainSelection::text(0, editor.layout().size()));
  host().giveClips = false;  // as the static host: the editor's own text
  key(editor, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "one\n\ntwo");
  type(editor, QStringLiteral("x"));
  frame();
  // The typed character did not even reach the host as an attempt, since attempts are counted
  // before they are refused.
  EXPECT_EQ(host().edits, 0);
}

// --- selection -------------------------------------------------------------------------

TEST_F(PlainEditorTest, UpAndDownMoveAcrossFieldsAndOntoAtoms) {
  PlainEditor& editor = open({paragraph("first"), Json{{"type", "horizontalRule"}}, paragraph("second")});
  // "first" covers 1 to 6 and its block ends at 7, where the rule stands; "second" starts at 9. So
  // the Down keys lead from 3 to the node 7 to 8, then to 9, and then to 15, the end of the text.
  const qint64 ruleAt = editor.layout().atoms()[0].pos;
  const qint64 secondStart = editor.layout().textblocks()[1]->start();
  caretAt(editor, 3);
  key(editor, Qt::Key_Down);
  frame();
  EXPECT_EQ(editor.selection(), (PlainSelection{QStringLiteral("node"), ruleAt, ruleAt + 1}));
  // A selected node counts as spanning, which is what makes the next arrow leave it for the
  // neighbouring textblock.
  EXPECT_TRUE(editor.spansFields());
  key(editor, Qt::Key_Down);
  frame();
  EXPECT_EQ(editor.selection(), PlainSelection::caret(secondStart));
  key(editor, Qt::Key_Down);  // the last line of the last field: to its end
  frame();
  EXPECT_EQ(editor.selection(), PlainSelection::caret(secondStart + 6));
  key(editor, Qt::Key_Down);  // again: used without moving
  frame();
  EXPECT_EQ(editor.selection(), PlainSelection::caret(secondStart + 6));
  key(editor, Qt::Key_Up);  // up from the second: the rule lies between
  frame();
  EXPECT_EQ(editor.selection().type, "node");
  key(editor, Qt::Key_Up);
  frame();
  // Going up from a node puts the caret at the end of the text before it, not in the column the
  // caret once had.
  EXPECT_EQ(editor.selection(), PlainSelection::caret(6));
  // ArrowLeft at the very start with Shift is used, nothing moves.
  caretAt(editor, 1);
  key(editor, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(editor.selection(), PlainSelection::caret(1));
}

// Ctrl+Home and Ctrl+End go to the document's start and end from any
// paragraph, Shift selecting to there, editable or read-only; keys given to
// the window as a hand gives them.
TEST_F(PlainEditorTest, CtrlHomeAndCtrlEndReachTheDocumentsEnds) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "editable");
    PlainEditorOptions options;
    options.readOnly = readOnly;
    PlainEditor& editor = open({paragraph("first"), paragraph("middle"), paragraph("last")}, options);
    editor.activateWindow();
    editor.setFocus();
    // A reference into the layout; the positions are taken from it before any key is pressed.
    const auto& blocks = editor.layout().textblocks();
    const qint64 start = blocks.front()->start();
    const qint64 end = blocks.back()->start() + blocks.back()->length();
    const qint64 middle = blocks[1]->start() + 2;
    const auto press = [&](Qt::Key k, Qt::KeyboardModifiers mods) {
      // Given to the window rather than to the widget, so Qt has to find the focus widget and run
      // its shortcut handling first.
      QTest::keyClick(editor.window()->windowHandle(), k, mods);
      frame();
    };
    caretAt(editor, middle);
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(editor.selection(), PlainSelection::caret(end));
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(editor.selection(), PlainSelection::caret(start));
    caretAt(editor, middle);
    press(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.selection(), PlainSelection::text(middle, end));
    caretAt(editor, middle);
    press(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    // The head comes after the anchor in the arguments, so a range made backwards keeps its
    // direction: the anchor stays at the middle.
    EXPECT_EQ(editor.selection(), PlainSelection::text(middle, start));
  }
}

TEST_F(PlainEditorTest, ShiftClickInAnotherParagraphSelectsAcrossAndTypingReplacesIt) {
  PlainEditor& editor = open({paragraph("alpha"), paragraph("beta")});
  caretAt(editor, 3);  // "al|pha"
  // "alpha" covers 1 to 6 and "beta" starts at 8, so the click lands at 10. The range 3 to 10
  // holds "pha" and "be", and typing over it leaves "al", the new "Z" and "ta" in one block.
  const qint64 betaStart = editor.layout().textblocks()[1]->start();
  QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::ShiftModifier, pointAt(editor, betaStart + 2));
  frame();
  EXPECT_EQ(editor.selection(), PlainSelection::text(3, betaStart + 2));
  EXPECT_TRUE(editor.spansFields());
  EXPECT_EQ(editor.selectedText(), "pha\nbe");
  type(editor, QStringLiteral("Z"));
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{"alZta"}));
}

TEST_F(PlainEditorTest, ADragAcrossFieldsSelectsAcrossAndComingBackHandsItToTheField) {
  PlainEditor& editor = open({paragraph("alpha"), paragraph("beta")});
  const qint64 betaStart = editor.layout().textblocks()[1]->start();
  const QPoint from = pointAt(editor, 2);
  QTest::mousePress(editor.viewport(), Qt::LeftButton, Qt::NoModifier, from);
  // A move with the left button in its held buttons is what the editor takes as a drag. The event
  // is sent directly, so the selection can be checked before any frame.
  QMouseEvent across(QEvent::MouseMove, QPointF(pointAt(editor, betaStart + 3)), QPointF(), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editor.viewport(), &across);
  EXPECT_EQ(editor.selection(), PlainSelection::text(2, betaStart + 3));
  EXPECT_TRUE(editor.spansFields());
  QMouseEvent back(QEvent::MouseMove, QPointF(pointAt(editor, 4)), QPointF(), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(editor.viewport(), &back);
  EXPECT_FALSE(editor.spansFields());
  // Counted from the field's start at 1, document positions 2 and 4 become 1 and 3. The spanning
  // selection had to be handed back to this field for them to be right.
  EXPECT_EQ(editor.fieldFor(1)->selectionBase(), 1);
  EXPECT_EQ(editor.fieldFor(1)->selectionExtent(), 3);
  QTest::mouseRelease(editor.viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(editor, 4));
  frame();
  EXPECT_EQ(editor.selection(), PlainSelection::text(2, 4));
}

TEST_F(PlainEditorTest, EscapeCollapsesASpanningSelectionAndUndoTakesBackACommand) {
  bool escapeTaken = false;
  PlainEditorOptions options;
  options.onEscape = [&escapeTaken] { return escapeTaken; };
  PlainEditor& editor = open({paragraph("one"), paragraph("two")}, std::move(options));
  // "one" covers 1 to 4 and "two" starts at 6, so 2 to 7 spans both fields and Escape collapses it
  // to the later end.
  editor.setSelection(PlainSelection::text(2, 7));
  key(editor, Qt::Key_Escape);
  EXPECT_EQ(editor.selection(), PlainSelection::caret(7));
  editor.setSelection(PlainSelection::text(2, 7));
  escapeTaken = true;  // the page's own Escape comes first
  key(editor, Qt::Key_Escape);
  EXPECT_EQ(editor.selection(), PlainSelection::text(2, 7));
  editor.setSelection(PlainSelection::text(1, 4));
  // A command is sent at once and not at the end of the frame, so the document can be read on the
  // next line.
  EXPECT_TRUE(controller.command(QStringLiteral("toggleBold")));
  EXPECT_THAT(blockText(host().blocks()[0]), ::testing::HasSubstr("bold"));
  key(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_THAT(blockText(host().blocks()[0]), ::testing::Not(::testing::HasSubstr("bold")));
}

TEST_F(PlainEditorTest, TheEditorReportsNoSelectionWhenItGoesAway) {
  PlainEditor& editor = open({paragraph("one")});
  caretAt(editor, 2);
  frame();
  ASSERT_FALSE(host().reported.isEmpty());
  // Destroys the editor while its host stays in the fixture's list, so what the editor reported
  // last can still be read.
  editors.clear();
  EXPECT_EQ(host().reported.last(), std::nullopt);
  EXPECT_EQ(controller.editor(), nullptr);
}

TEST_F(PlainEditorTest, ACaretOnScreenDoesNotScrollAndOneBelowIt) {
  QList<Json> blocks;
  for (int i = 0; i < 60; ++i) blocks << paragraph("Paragraph " + std::to_string(i));
  PlainEditor& editor = open(blocks);
  caretAt(editor, 2);
  EXPECT_FALSE(editor.scrollTarget().has_value());
  // Sixty paragraphs don't fit in the window, so block 50 is below it and its caret needs a
  // scroll; the caret at 2 above was on screen and set no target.
  editor.goToBlock(50);
  frame();
  ASSERT_TRUE(editor.scrollTarget().has_value());
  EXPECT_GT(*editor.scrollTarget(), 0);
  // Only the fields on screen are laid out.
  EXPECT_LT(editor.laidOutFieldCount(), 60);
}

TEST_F(PlainEditorTest, ARemoteChangeToOneBlockLaysOutOnlyThatBlock) {
  QList<Json> blocks;
  for (int i = 0; i < 200; ++i) blocks << paragraph("Paragraph number " + std::to_string(i));
  PlainEditor& editor = open(blocks);
  const auto remoteEdit = [&](int block) {
    const qint64 at = editor.layout().textblocks()[block]->start() + 2;
    // The editor hears of an outside change twice: before it, while its positions still fit the
    // document, and after it with the result. The tests keep that order.
    host().beforeExternalChange();
    host().onExternalChange(
        host().document().textInput(at, at, QStringLiteral("zz"), PlainSelection::caret(at)));
    frame();
  };
  const QList<int> ids = editor.blockIds();
  for (int block : {150, 1}) {  // off screen, then on screen
    const int before = PlainEditorTestAccess::blockLayouts(editor);
    remoteEdit(block);
    // Counts layouts rather than looking at pixels: exactly one for the changed block, whether it
    // is on screen or not.
    EXPECT_EQ(PlainEditorTestAccess::blockLayouts(editor) - before, 1) << block;
  }
  EXPECT_EQ(editor.blockIds(), ids);
  // Two characters into "Paragraph" the text becomes "Pazz" and the rest.
  EXPECT_THAT(textsOf(host().blocks())[150].toStdString(), ::testing::StartsWith("Pazz"));
  EXPECT_EQ(edited, 0);  // outside changes are not this editor's edits
}

// --- frames -------------------------------------------------------------------------

// The parts of the viewport each of its paint events covered.
class PaintedRegions final : public QObject {
 public:
  // Watches the viewport from outside without owning it. Qt drops a destroyed filter object from
  // the widget, so one can live on the stack for a single key.
  explicit PaintedRegions(QWidget* viewport) : _viewport(viewport) { viewport->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      frames << static_cast<QPaintEvent*>(event)->region();
      painted += frames.last();
    }
    // False lets the event go on, so the viewport still paints.
    return false;
  }
  [[nodiscard]] bool whole(const QRegion& region) const {
    // Covered means that nothing of the viewport's rect is left once the region is taken away;
    // this also holds for a region made of several rects.
    return QRegion(_viewport->rect()).subtracted(region).isEmpty();
  }
  QList<QRegion> frames;
  QRegion painted;

 private:
  QWidget* _viewport;
};

// The loop's turns, as the program's: frames come when the editor asks.
void turns() {
  // Several rounds, since work done in one can ask for a frame that comes in the next. In contrast
  // to frame(), nothing is painted or sent by force, so a missing update request shows up as a
  // missing paint.
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

// What the window shows of the viewport (the frames painted so far), and
// what one frame of all of it paints now.
QImage shown(PlainEditor& editor) {
  // grabWindow reads what is on screen, so an area that should have been repainted and was not
  // keeps its old pixels here. Both helpers convert to one format, so that the images can be
  // compared directly.
  const QRect area(editor.viewport()->mapTo(editor.window(), QPoint()), editor.viewport()->size());
  return editor.screen()
      ->grabWindow(editor.window()->winId(), area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}
QImage wholeFrame(PlainEditor& editor) {
  // grab() renders the widget anew, whatever was painted before, which makes it the reference for
  // shown().
  return editor.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A key repaints the stripe of its block while the blocks keep their places,
// the whole viewport once the block grows a line, and what the window shows
// is each time what a frame of the whole viewport paints.
TEST_F(PlainEditorTest, TypingRepaintsItsBlockUntilItGrowsAndLeavesTheWindowAsAWholeFrame) {
  PlainEditor& editor =
      open({withContent("heading", Json::array({text("Notes")}), {{"level", 2}}), paragraph("Short one."),
            list("bulletList", {paragraph("an item")}), paragraph("The last paragraph, with "),
            withContent("paragraph", Json::array({text("bold", {"bold"})}))});
  // The second block, "Short one.", after its first word. Other kinds of block stand around it so
  // that a wrong place or a wrong repaint of a neighbour would show.
  const qint64 at = editor.layout().textblocks()[1]->start() + 5;
  caretAt(editor, at);
  turns();
  const double height = editor.blockRect(1).height();
  bool grew = false;
  // Types until the paragraph wraps to another line; the bound ends the loop if that should not
  // happen, and the check after it then fails.
  for (int typed = 0; typed < 200 && !grew; ++typed) {
    // A new recorder for each key, so the regions belong to that key alone.
    PaintedRegions frames(editor.viewport());
    type(editor, QStringLiteral("w"));
    turns();
    ASSERT_FALSE(frames.frames.isEmpty()) << typed;
    grew = editor.blockRect(1).height() > height;
    if (grew) {
      // In the frame that shows the key, not one after it.
      EXPECT_TRUE(frames.whole(frames.frames.first())) << "a grown block moves the ones after it";
    } else {
      EXPECT_FALSE(frames.whole(frames.painted)) << typed;
      // blockRect is in content coordinates, while painted regions are in those of the viewport.
      const QRectF block = editor.blockRect(1).translated(0, -editor.verticalScrollBar()->value());
      EXPECT_TRUE(
          frames.painted.boundingRect().contains(QRect(0, int(block.top()) + 1, 1, int(block.height()) - 2)))
          << typed;
      // The union of the painted parts may exceed the block by less than 10 pixels, so a repaint
      // reaching far into the neighbours fails.
      EXPECT_LT(frames.painted.boundingRect().height(), block.height() + 10) << typed;
    }
    ASSERT_EQ(shown(editor), wholeFrame(editor)) << typed;
  }
  EXPECT_TRUE(grew);
  // The block tops after all the single steps must equal those of an editor that laid out the
  // final document in one go. The index 0 of host() still names the first editor's document after
  // the second has opened.
  EXPECT_EQ(PlainEditorTestAccess::blockTops(editor), [&] {
    PlainEditor& fresh = open(host().blocks());
    return PlainEditorTestAccess::blockTops(fresh);
  }());
}

// The document's answer to a key may show the typed text otherwise than the
// field guessed (marks set at a caret apply to what is typed next): the
// field shows the document's, as an editor opened on it does.
TEST_F(PlainEditorTest, TypedTextShowsTheMarksTheDocumentGaveIt) {
  PlainEditor& editor = open({paragraph("plain words"), paragraph("after")});
  caretAt(editor, 6);
  // With an empty selection Ctrl+B changes no text. It sets the marks for what is typed next, so
  // the field can't tell from its own text that "BOLD" will be bold.
  key(editor, Qt::Key_B, Qt::ControlModifier);
  turns();
  type(editor, QStringLiteral("BOLD"));
  turns();
  ASSERT_EQ(textsOf(host().blocks()), (QStringList{"plainBOLD words", "after"}));
  ASSERT_NE(host().blocks()[0].dump().find("bold"), std::string::npos);
  // Both editors lose the focus before they are compared, so that no caret is drawn in one of the
  // images.
  editor.clearFocus();
  turns();
  PlainEditor& fresh = open(host().blocks());
  fresh.clearFocus();
  turns();
  EXPECT_EQ(wholeFrame(editor), wholeFrame(fresh));
}

// Typing edits the field's shown document where it changed instead of
// building it again (which lays a long paragraph out whole for every key):
// after each edit the editor shows what an editor opened on the resulting
// document shows, and plain typing builds nothing whole.
struct FieldEditCase {
  const char* name;
  qint64 anchor;  // in the first paragraph's text, "plain bold tail"
  qint64 head;
  // Run a second time after the collaborator's change when remoteBetween is set.
  std::function<void(PlainEditor&)> keys;
  bool remoteBetween = false;  // a collaborator types at the block's start halfway
  // Set where the keys stay inside one run of equal marks; the number of whole builds must then
  // not rise. Cases without it are compared by their result alone.
  bool editsInPlace = false;
};

TEST_F(PlainEditorTest, TypingEditsTheShownDocumentAndShowsWhatAFreshEditorShows) {
  // Returns an action that types the given keys. The literals it is called with live as long as
  // the program, so keeping the pointer is enough.
  const auto typeText = [](const char* keys) {
    return [keys](PlainEditor& e) { QTest::keyClicks(&e, QString::fromUtf8(keys)); };
  };
  const auto press = [](Qt::Key k, int times) {
    return [k, times](PlainEditor& e) {
      for (int i = 0; i < times; ++i) QTest::keyClick(&e, k);
    };
  };
  // The text is three runs: "plain " at 0 to 6, the bold word at 6 to 10 and " tail" at 10 to 15.
  // So 10 is the end of the bold run, two Backspaces from 11 delete on both sides of that end, and
  // 4 to 12 touches all three runs.
  const std::vector<FieldEditCase> cases = {
      {"inside plain text", 2, 2, typeText("xyz"), false, true},
      {"at the end of a bold run", 10, 10, typeText("Q")},
      {"backspace across a mark's end", 11, 11, press(Qt::Key_Backspace, 2)},
      {"a selection across marks replaced", 4, 12, typeText("Z")},
      {"at the block's start", 0, 0, typeText("A")},
      {"at the block's end and back", 15, 15,
       [](PlainEditor& e) {
         QTest::keyClicks(&e, QStringLiteral("!?"));
         for (int i = 0; i < 4; ++i) QTest::keyClick(&e, Qt::Key_Backspace);
       }},
      {"everything deleted, then typed", 0, 15,
       [](PlainEditor& e) {
         QTest::keyClick(&e, Qt::Key_Backspace);
         QTest::keyClicks(&e, QStringLiteral("new"));
       }},
      {"with a collaborator's change between", 3, 3, typeText("ab"), true, true},
  };
  for (const FieldEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlainEditor& editor =
        open({withContent("paragraph", Json::array({text("plain "), text("bold", {"bold"}), text(" tail")})),
              paragraph("after")});
    const qint64 start = editor.layout().textblocks()[0]->start();
    editor.setSelection(PlainSelection::text(start + c.anchor, start + c.head));
    frame();
    turns();
    PlainField* field = editor.fieldFor(start);
    ASSERT_NE(field, nullptr);
    // Taken after the first frames, so the builds that opening the editor needed don't count.
    const int builds = field->wholeBuilds();
    c.keys(editor);
    frame();
    turns();
    if (c.remoteBetween) {
      // The insertion at the block's start moves the caret and the text behind it, and the keys
      // that follow must still edit in place. The editor's current selection goes in with the
      // change.
      host(int(hosts.size()) - 1).beforeExternalChange();
      host(int(hosts.size()) - 1)
          .onExternalChange(host(int(hosts.size()) - 1)
                                .document()
                                .textInput(start, start, QStringLiteral("RR"), editor.selection()));
      frame();
      c.keys(editor);
      frame();
      turns();
    }
    // Compared as pointers: the field object itself must survive, since a replaced one would start
    // again with its own count of builds.
    ASSERT_EQ(editor.fieldFor(start), field) << "the field stays";
    if (c.editsInPlace) {
      EXPECT_EQ(field->wholeBuilds(), builds);
    }
    const QList<Json> blocks = host(int(hosts.size()) - 1).blocks();
    editor.clearFocus();
    turns();
    PlainEditor& fresh = open(blocks);
    fresh.clearFocus();
    turns();
    EXPECT_EQ(wholeFrame(editor), wholeFrame(fresh)) << textsOf(blocks).join(u'|').toStdString();
    ASSERT_NE(fresh.fieldFor(start), nullptr);
    // Equal pixels could hide a different division of the text, so the formatted pieces are
    // compared as well.
    EXPECT_EQ(field->pieces(), fresh.fieldFor(start)->pieces());
  }
}

// Marks chosen before typing all apply, and bold italic text is drawn in a
// bold italic face.
TEST_F(PlainEditorTest, BoldThenItalicBeforeTypingGivesBothAndDrawsBoth) {
  PlainEditor& editor = open({paragraph("plain words"), paragraph("after")});
  // Caret after "plain", with the loop turned between the two shortcuts: the second mark has to
  // join the first that is still waiting for text, not replace it.
  caretAt(editor, 6);
  key(editor, Qt::Key_B, Qt::ControlModifier);
  turns();
  key(editor, Qt::Key_I, Qt::ControlModifier);
  turns();
  type(editor, QStringLiteral("X"));
  frame();
  turns();
  ASSERT_EQ(textsOf(host().blocks()), (QStringList{"plainX words", "after"}));
  const std::string first = host().blocks()[0].dump();
  // Matches the serialized node, so it also requires that the two marks stand in this order and
  // that "X" is a text node of its own.
  EXPECT_THAT(first, ::testing::HasSubstr(R"("text":"X","marks":[{"type":"bold"},{"type":"italic"}])"));
  PlainField* field = editor.fieldFor(1);
  ASSERT_NE(field, nullptr);
  bool found = false;
  for (const PlainField::Piece& piece : field->pieces()) {
    // In the field's own offsets the "X" is the character from 5 to 6, so one piece must cover
    // exactly that.
    if (piece.start != 5 || piece.end != 6) continue;
    found = true;
    // QFontInfo tells which face was really found for the font, where QFont would just repeat the
    // request. A weight of 600 or more accepts a semibold face as bold.
    const QFontInfo drawn(piece.format.font());
    EXPECT_TRUE(drawn.italic());
    EXPECT_GE(drawn.weight(), 600);
  }
  EXPECT_TRUE(found);
}

// Typing in another block, after a click or after a pause starts a new undo
// step; typing on without any of these joins the step.
TEST_F(PlainEditorTest, UndoStepsEndAtAnotherBlockAClickOrAPause) {
  // The pause is made by moving this clock on, so the test does not have to wait for it.
  test::FakeClock clock;
  PlainEditorOptions options;
  options.clock = &clock;
  PlainEditor& editor = open({paragraph("one"), paragraph("two"), paragraph("three")}, std::move(options));
  // Looked up again for each use, because text typed in an earlier block moves the starts of the
  // later ones.
  const auto startOf = [&editor](int block) { return editor.layout().textblocks()[block]->start(); };
  caretAt(editor, startOf(0) + 3);
  type(editor, QStringLiteral("A"));
  frame();
  type(editor, QStringLiteral("B"));  // the same step
  frame();
  // A click into the second paragraph, a pause, then the third.
  QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(editor, startOf(1) + 3));
  frame();
  type(editor, QStringLiteral("C"));
  frame();
  // The caret does not move here, so the pause alone has to end the step between "C" and "D".
  clock.advance(std::chrono::milliseconds(2500));
  type(editor, QStringLiteral("D"));
  frame();
  key(editor, Qt::Key_Down);
  frame();
  type(editor, QStringLiteral("E"));
  frame();
  ASSERT_EQ(textsOf(host().blocks()), (QStringList{"oneAB", "twoCD", "threeE"}));
  // Four undos take the steps back in reverse: "E", typed in another block, then "D", then "C",
  // and last "AB" together, since nothing came between those two keys but a frame.
  key(editor, Qt::Key_Z, Qt::ControlModifier);
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{"oneAB", "twoCD", "three"}));
  key(editor, Qt::Key_Z, Qt::ControlModifier);
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{"oneAB", "twoC", "three"}));
  key(editor, Qt::Key_Z, Qt::ControlModifier);
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{"oneAB", "two", "three"}));
  key(editor, Qt::Key_Z, Qt::ControlModifier);
  frame();
  EXPECT_EQ(textsOf(host().blocks()), (QStringList{"one", "two", "three"}));
}

// Shift+Down into the next block keeps the column, as Shift+Up does, on
// the first press and on the next.
TEST_F(PlainEditorTest, ShiftDownAcrossBlocksKeepsTheColumn) {
  // The same letters in each, so the column lies at the same width.
  PlainEditor& editor = open({paragraph("abcdef"), paragraph("abcdef"), paragraph("abcdef")});
  // The texts start at 1, 9 and 17. From 4 the head goes to 12, then to 20, and back to 12 on
  // Shift+Up, while the anchor stays at 4. From the second press on the head lies in another field
  // than the anchor.
  const qint64 second = editor.layout().textblocks()[1]->start();
  const qint64 third = editor.layout().textblocks()[2]->start();
  caretAt(editor, 1 + 3);  // "abc|def"
  key(editor, Qt::Key_Down, Qt::ShiftModifier);
  frame();
  EXPECT_EQ(editor.selection(), PlainSelection::text(4, second + 3));
  key(editor, Qt::Key_Down, Qt::ShiftModifier);
  frame();
  EXPECT_EQ(editor.selection(), PlainSelection::text(4, third + 3));
  key(editor, Qt::Key_Up, Qt::ShiftModifier);
  frame();
  EXPECT_EQ(editor.selection(), PlainSelection::text(4, second + 3));
}

// Typing at the end of a link or a comment is plain text: the mark ends
// where the user ended it.
TEST_F(PlainEditorTest, TypingAtTheEndOfALinkOrACommentDoesNotExtendIt) {
  const Json link{{"type", "link"}, {"attrs", {{"href", "https://e.org"}}}};
  const Json comment{{"type", "writingComment"}, {"attrs", {{"id", "c1"}, {"body", "note"}}}};
  const Json linked{{"type", "text"}, {"text", "site"}, {"marks", Json::array({link})}};
  const Json commented{{"type", "text"}, {"text", "word"}, {"marks", Json::array({comment})}};
  PlainEditor& editor =
      open({Json{{"type", "paragraph"}, {"content", Json::array({text("see "), linked})}},
            Json{{"type", "paragraph"}, {"content", Json::array({text("a "), commented})}}});
  // "see site" has 8 characters and the text starts at 1. The caret stands at the mark's last
  // edge, where a typed character could belong to either side.
  caretAt(editor, 1 + 8);  // after "site"
  type(editor, QStringLiteral("X"));
  frame();
  const qint64 second = editor.layout().textblocks()[1]->start();
  caretAt(editor, second + 6);  // after "word"
  type(editor, QStringLiteral("Y"));
  frame();
  ASSERT_EQ(textsOf(host().blocks()), (QStringList{"see siteX", "a wordY"}));
  // The braces close right after the text, so the match fails if the new node has any marks.
  EXPECT_THAT(host().blocks()[0].dump(), ::testing::HasSubstr(R"({"type":"text","text":"X"})"));
  EXPECT_THAT(host().blocks()[1].dump(), ::testing::HasSubstr(R"({"type":"text","text":"Y"})"));
}

// Changes that come while the editor is hidden wait for it to be shown, many
// more of them than it has blocks: shown and scrolled through, it stands as
// an editor opened on the document does, blocks it had laid out before
// (those on screen when it opened) laid out again.
TEST_F(PlainEditorTest, ManyChangesWhileHiddenAreAllShownWhenItComesBack) {
  QList<Json> blocks;
  for (int i = 0; i < 60; ++i) blocks << paragraph("Block " + std::to_string(i));
  PlainEditor& editor = open(blocks);
  editor.hide();
  const QString words =
      QStringLiteral("a piece of text long enough that a few of them wrap onto more lines ");
  for (int change = 0; change < 150; ++change) {
    // A step of 7 shares no factor with 60, so the first 60 changes reach each block once, and 150
    // reach each two or three times. The layout is asked anew each time because every insertion
    // moves the positions after it.
    const qint64 at = editor.layout().textblocks()[(change * 7) % 60]->start() + 1;
    host().beforeExternalChange();
    host().onExternalChange(host().document().textInput(at, at, words, PlainSelection::caret(at)));
  }
  // Counted after the last change and before showing, so the difference below holds the layouts
  // made on the way back on screen.
  const int layouts = PlainEditorTestAccess::blockLayouts(editor);
  editor.show();
  frame();
  EXPECT_GE(PlainEditorTestAccess::blockLayouts(editor) - layouts, 60)
      << "every block changed is laid out again";
  EXPECT_EQ(shown(editor), wholeFrame(editor));
  // Blocks never on screen stand at estimated heights until they come on
  // screen: both editors are scrolled through, so that every block is laid out.
  const auto layOutAll = [this](PlainEditor& e) {
    QScrollBar* bar = e.verticalScrollBar();
    // The maximum is read again on each round, since real heights replace estimates while
    // scrolling. Steps of 200 are smaller than the viewport, so each block comes into view at
    // least once.
    for (int value = 0; value <= bar->maximum(); value += 200) {
      bar->setValue(value);
      frame();
    }
    bar->setValue(0);
    frame();
    return PlainEditorTestAccess::blockTops(e);
  };
  const QList<double> tops = layOutAll(editor);
  // Opened on the final document, it never saw the changes one by one, so equal block tops mean
  // that none was missed.
  PlainEditor& fresh = open(host().blocks());
  EXPECT_EQ(tops, layOutAll(fresh));
}

// --- clipboard ----------------------------------------------------------------------

TEST_F(PlainEditorTest, ACopyAcrossFieldsPastesWithItsFormattingInAnotherEditor) {
  PlainEditor& source = open(
      {Json{{"type", "paragraph"}, {"content", Json::array({text("bold", {"bold"})})}}, paragraph("plain")});
  // "bold" covers 1 to 5 and "plain" starts at 7, so 2 to 9 holds "old" and "pl".
  source.setSelection(PlainSelection::text(2, 9));
  frame();
  QCoro::waitFor(source.copy());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "old\npl");
  PlainEditor& target = open({paragraph("")});
  caretAt(target, 1);
  QCoro::waitFor(target.paste());
  frame();
  EXPECT_EQ(textsOf(host(1).blocks()), (QStringList{"old", "pl"}));
  // The copied text is "old", so the word "bold" in the block's JSON can come from the mark alone.
  // That shows the paste used the kept clip and not the clipboard's plain text.
  EXPECT_THAT(blockText(host(1).blocks()[0]), ::testing::HasSubstr("bold"));

  // The clipboard changed outside: plain text.
  QGuiApplication::clipboard()->setText(QStringLiteral("other"));
  caretAt(target, 1);
  QCoro::waitFor(target.paste());
  EXPECT_EQ(textsOf(host(1).blocks()).first(), "otherold");
}

TEST_F(PlainEditorTest, CopyWithoutAClipSeparatesParagraphsByAnEmptyLine) {
  PlainEditor& editor = open({paragraph("Hello"), paragraph("world")});
  host().giveClips = false;
  // "Hello" gives "llo" from 3 to 6 and "world", which starts at 8, gives "wor" up to 11.
  editor.setSelection(PlainSelection::text(3, 11));
  QCoro::waitFor(editor.copy());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "llo\n\nwor");
  // The copy is still remembered but without a slice, as the host returned no clip.
  EXPECT_FALSE(PlainEditor::lastClip()->slice.has_value());
}

TEST_F(PlainEditorTest, PasteTakesTheHtmlFirstAndPlainTextForBlankHtml) {
  QString html = QStringLiteral("<p><b>strong</b> words</p>");
  PlainEditorOptions options;
  // Captures html by reference, so the test can change what the next paste reads. The plain text
  // on the clipboard differs from it, which shows which of the two was taken.
  options.readClipboardHtml = [&html]() -> QCoro::Task<std::optional<QString>> { co_return html; };
  PlainEditor& editor = open({paragraph("")}, std::move(options));
  QGuiApplication::clipboard()->setText(QStringLiteral("ignored"));
  caretAt(editor, 1);
  QCoro::waitFor(editor.paste());
  EXPECT_EQ(textsOf(host().blocks()).first(), "strong words");
  EXPECT_THAT(blockText(host().blocks()[0]), ::testing::HasSubstr("bold"));
  // HTML of nothing but white space counts as none, and the paste falls back to the plain text.
  html = QStringLiteral("  \n ");
  QCoro::waitFor(editor.paste());
  EXPECT_THAT(textsOf(host().blocks()).first().toStdString(), ::testing::HasSubstr("ignored"));
}

TEST_F(PlainEditorTest, APasteWhoseDocumentWasReplacedMeanwhileIsDropped) {
  PlainEditorOptions options;
  CountingHost* target = nullptr;
  // Raises the generation inside the read, which is the moment when the paste is waiting. The
  // positions it started from belong to the old document, so the text must go nowhere.
  options.readClipboardHtml = [&target]() -> QCoro::Task<std::optional<QString>> {
    target->generationValue += 1;  // replaced while the clipboard was read
    co_return std::nullopt;
  };
  PlainEditor& editor = open({paragraph("")}, std::move(options));
  // The host exists once open() has returned, so the pointer that the callback uses is filled in
  // afterwards and before the paste.
  target = &host();
  QGuiApplication::clipboard()->setText(QStringLiteral("late"));
  QCoro::waitFor(editor.paste());
  EXPECT_EQ(textsOf(host().blocks()).first(), "");
}

TEST(PlainPasteGroups, GroupsWholeLinesAndStartsWithTwo) {
  using Groups = QList<QStringList>;
  struct Case {
    const char* name;
    QString text;
    // The most characters in a group. A single longer line still makes a group of its own, and the
    // first group takes two lines whatever their length.
    qsizetype most;
    Groups groups;
  };
  // With a limit of 4, "a" and "b" go together while "c" starts the next group, since the three
  // with their breaks would be 5 characters. A break at the end of the text shows up as an empty
  // last line.
  const std::vector<Case> cases = {
      {"short text stays whole",
       QStringLiteral("one\ntwo\nthree"),
       40,
       {{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}}},
      {"two lines never part",
       QStringLiteral("a long first line\nsecond"),
       2,
       {{QStringLiteral("a long first line"), QStringLiteral("second")}}},
      {"the first group holds two lines however long",
       QStringLiteral("first line\nsecond line\nthird\nfourth"),
       6,
       {{QStringLiteral("first line"), QStringLiteral("second line")},
        {QStringLiteral("third")},
        {QStringLiteral("fourth")}}},
      {"lines fill a group to the limit",
       QStringLiteral("a\nb\nc\nd\ne\n"),
       4,
       {{QStringLiteral("a"), QStringLiteral("b")},
        {QStringLiteral("c"), QStringLiteral("d")},
        {QStringLiteral("e"), QString()}}},
      {"blank lines are lines",
       QStringLiteral("a\n\n\nb"),
       1,
       {{QStringLiteral("a"), QString()}, {QString()}, {QStringLiteral("b")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Groups groups = plainPasteGroups(c.text, c.most);
    EXPECT_EQ(groups, c.groups);
    QStringList lines;
    for (const QStringList& group : groups) lines += group;
    // Joined again, the groups give back the text exactly, so no line or break was lost or doubled
    // on the way.
    EXPECT_EQ(lines.join(u'\n'), c.text);
  }
}

// A long plain paste goes in pieces, one per turn of the loop: the document
// it leaves, its caret and its one undo step are those of the same text
// pasted whole, wherever the caret stands, and a key pressed while it runs
// lands nowhere inside it.
TEST_F(PlainEditorTest, APasteInPiecesMakesTheDocumentOfTheWholePaste) {
  const Json bold = Json{{"type", "paragraph"},
                         {"content", Json::array({text("be"), text("fore", {"bold"}), text(" after")})}};
  const Json code = Json{{"type", "codeBlock"}, {"content", Json::array({text("let x")})}};
  const QList<Json> start = {paragraph("first paragraph"), bold, list("bulletList", {paragraph("item text")}),
                             code, paragraph("last")};
  struct Case {
    const char* name;
    // Counts textblocks, not top-level blocks; in this document the two agree, the list's one
    // paragraph being number 2 and the code number 3.
    int textblock;
    qint64 from;
    qint64 to;  // in the same or a later textblock, counted from its start
    int toTextblock;
    QString text;
    bool keyMeanwhile;
    // False for text that is pasted whole whatever the limit: a single line, and anything that
    // goes into code.
    bool inPieces = true;
  };
  const QString lines = QStringLiteral("line one\nline two\n\nline four after a blank\nfive\n");
  const QString longLine = QStringLiteral("a long line of words without any end ").repeated(3);
  const std::vector<Case> cases = {
      {"lines into the middle of a paragraph", 0, 5, 5, 0, lines, false},
      {"windows line ends", 0, 5, 5, 0, QStringLiteral("one\r\ntwo\r\n\r\nthree\rfour"), false},
      {"one line pastes whole", 0, 5, 5, 0, longLine, false, false},
      {"a long first line inside bold text", 1, 4, 4, 1, longLine + QStringLiteral("\n") + lines, false},
      {"lines into a list item", 2, 4, 4, 2, lines, false},
      {"code takes the text whole", 3, 3, 3, 3, lines, false, false},
      {"over a selection across blocks", 0, 6, 2, 4, lines + longLine, false},
      {"a key pressed between the pieces", 0, 5, 5, 0, lines + lines, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainEditorOptions pieces;
    // So small that the short sample texts already need many pieces; the other editor keeps the
    // default and takes them whole.
    pieces.pastePieceChars = 7;
    PlainEditor& inPieces = open(start, std::move(pieces));
    PlainEditor& whole = open(start);
    // The editor with pieces was opened first, so its host is the last but one.
    CountingHost& piecesHost = host(int(hosts.size()) - 2);
    CountingHost& wholeHost = host(int(hosts.size()) - 1);
    for (PlainEditor* editor : {&inPieces, &whole}) {
      const qint64 from = editor->layout().textblocks()[c.textblock]->start() + c.from;
      const qint64 to = editor->layout().textblocks()[c.toTextblock]->start() + c.to;
      editor->setSelection(PlainSelection::text(from, to));
    }
    frame();
    QGuiApplication::clipboard()->setText(c.text);
    for (PlainEditor* editor : {&whole, &inPieces}) {
      QApplication::setActiveWindow(editor);
      editor->setFocus();
      key(*editor, Qt::Key_V, Qt::ControlModifier);
    }
    // "Z" goes to the editor with pieces alone. Equal documents below therefore mean that it left
    // no trace in the pasted text.
    if (c.keyMeanwhile) type(inPieces, QStringLiteral("Z"));
    // Each frame lets one more piece in. The loop ends as soon as the documents agree, and the
    // bound keeps a paste that stops early from hanging the test.
    for (int turn = 0; turn < 400 && piecesHost.blocks() != wholeHost.blocks(); ++turn) frame();
    if (c.inPieces) {
      // At least two more edits than the whole paste, so it really went in pieces and the equal
      // result is not that of two whole ones.
      EXPECT_GT(piecesHost.edits, wholeHost.edits + 1);
    }
    EXPECT_EQ(piecesHost.blocks(), wholeHost.blocks());
    EXPECT_EQ(inPieces.selection(), whole.selection());
    // The user's key waits for the paste: typed afterwards it goes where
    // the caret is then.
    type(inPieces, QStringLiteral("Q"));
    type(whole, QStringLiteral("Q"));
    frame();
    EXPECT_EQ(piecesHost.blocks(), wholeHost.blocks());
    // One undo takes the key back, a second the whole paste.
    for (PlainEditor* editor : {&inPieces, &whole}) {
      // The first undo takes back the "Q" and the second the paste, even though that was many
      // edits in one of the editors. A step left over from a piece would make the documents
      // differ.
      QApplication::setActiveWindow(editor);
      editor->setFocus();
      key(*editor, Qt::Key_Z, Qt::ControlModifier);
      frame();
      key(*editor, Qt::Key_Z, Qt::ControlModifier);
      frame();
    }
    EXPECT_EQ(piecesHost.blocks(), wholeHost.blocks());
    EXPECT_EQ(textsOf(piecesHost.blocks()), textsOf(start));
    // Again the editors before their hosts, so that each case starts with empty lists.
    editors.clear();
    hosts.clear();
  }
}

// Leaving the page while a paste is going in pieces: a hidden editor stops
// after the piece it pasted and says how much went in; one destroyed
// meanwhile leaves nothing behind to run.
TEST_F(PlainEditorTest, APasteInPiecesStopsWhenItsEditorGoesAwayAndSaysSo) {
  QStringList messages;
  PlainEditorOptions options;
  // The first group holds two lines although "one" and "two" exceed four characters, so one piece
  // of two lines is in the document when the key press returns.
  options.pastePieceChars = 4;
  options.showMessage = [&messages](const QString& message) { messages << message; };
  PlainEditor& hidden = open({paragraph("ab")}, std::move(options));
  caretAt(hidden, 2);
  QGuiApplication::clipboard()->setText(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"));
  key(hidden, Qt::Key_V, Qt::ControlModifier);
  const QStringList first = textsOf(host().blocks());
  // The caret split "ab", so the pasted lines stand as paragraphs between the halves.
  EXPECT_EQ(first, (QStringList{"a", "one", "two", "b"}));
  hidden.hide();
  // Far more frames than the remaining lines would need, so an unchanged document means that the
  // paste has stopped and is not merely slow.
  for (int turn = 0; turn < 20; ++turn) frame();
  EXPECT_EQ(textsOf(host().blocks()), first);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.first().contains(QStringLiteral("2 of 6 lines"))) << messages.first().toStdString();
  // Shown again, it takes keys and pastes again.
  hidden.show();
  frame();
  caretAt(hidden, 1);
  type(hidden, QStringLiteral("x"));
  frame();
  EXPECT_EQ(textsOf(host().blocks()).first(), "xa");

  PlainEditorOptions again;
  again.pastePieceChars = 4;
  PlainEditor& going = open({paragraph("cd")}, std::move(again));
  caretAt(going, 2);
  key(going, Qt::Key_V, Qt::ControlModifier);
  // Destroys the editor while the rest of its paste is still due; its host, host(1), stays and can
  // be read. The frames below would run anything left behind.
  editors.pop_back();  // the page closed its editor between two pieces
  for (int turn = 0; turn < 20; ++turn) frame();
  EXPECT_EQ(textsOf(host(1).blocks()), (QStringList{"c", "one", "two", "d"}));
}

// Pasted HTML that nests deeper than the document takes is flattened below
// the limit and pasted, with a word to the user; a paste the document
// refuses says so too.
TEST_F(PlainEditorTest, ADeeplyNestedPasteIsFlattenedAndARefusedOneSaysSo) {
  QString html;
  QStringList messages;
  PlainEditorOptions options;
  options.readClipboardHtml = [&html]() -> QCoro::Task<std::optional<QString>> { co_return html; };
  options.showMessage = [&messages](const QString& message) { messages << message; };
  PlainEditor& editor = open({paragraph("")}, std::move(options));
  caretAt(editor, 1);
  QGuiApplication::clipboard()->setText(QStringLiteral("deep"));
  // One kind of nesting, with the tags of a single level and how often they are repeated around
  // the paragraph.
  struct Nest {
    const char* name;
    const char* open;
    const char* close;
    int levels;
  };
  int pasted = 0;
  for (const Nest& c :
       {Nest{"quotes", "<blockquote>", "</blockquote>", 100}, Nest{"lists", "<ul><li>", "</li></ul>", 60},
        Nest{"tables", "<table><tr><td>", "</td></tr></table>", 20}}) {
    SCOPED_TRACE(c.name);
    html = QString::fromLatin1(c.open).repeated(c.levels) + QStringLiteral("<p>deep</p>") +
           QString::fromLatin1(c.close).repeated(c.levels);
    QCoro::waitFor(editor.paste());
    frame();
    // Each paste adds the word once more. The count goes up within this check, and the line below
    // relies on the new value for the number of messages.
    EXPECT_EQ(textsOf(host().blocks()).join(QString()).count(QStringLiteral("deep")), ++pasted);
    ASSERT_EQ(messages.size(), pasted);
    EXPECT_THAT(messages.last().toStdString(), ::testing::HasSubstr("nested too deeply"));
  }
  host().refuse = true;
  html = QStringLiteral("<p>more</p>");
  // A refused paste must not fail silently: it adds exactly one message and no text.
  QCoro::waitFor(editor.paste());
  ASSERT_EQ(messages.size(), pasted + 1);
  EXPECT_EQ(messages.last(), "Nothing was pasted: the document could not take the pasted content.");
}

TEST_F(PlainEditorTest, InsertsGoInlineOrAsParagraphsAndBlocksGoAfterATable) {
  const Json table = withContent(
      "table", Json::array({withContent(
                   "tableRow", Json::array({withContent("tableCell", Json::array({paragraph("c")}))}))}));
  PlainEditor& editor = open({paragraph("ab"), table});
  caretAt(editor, 2);
  // Text without a break goes into the paragraph at the caret; with one it makes blocks, which is
  // why the next check counts them.
  EXPECT_TRUE(controller.insertText(QStringLiteral("X")));
  EXPECT_EQ(textsOf(host().blocks()).first(), "aXb");
  EXPECT_TRUE(controller.insertText(QStringLiteral("1\n2")));
  EXPECT_GT(host().blocks().size(), 2);
  // The last textblock is the one inside the table's cell. A block inserted from there goes after
  // the table as a whole and becomes the last block of the document.
  const qint64 cell = editor.layout().textblocks().back()->start();
  caretAt(editor, cell + 1);
  EXPECT_TRUE(controller.insertBlock(QStringLiteral("<p>after</p>")));
  EXPECT_EQ(textsOf(host().blocks()).last(), "after");
  EXPECT_FALSE(controller.insertHtml(QStringLiteral("")));
  EXPECT_EQ(controller.beforeCursor(3).size(), 3);
}

// --- find and ghost -------------------------------------------------------------------

TEST_F(PlainEditorTest, FindIsLiteralCaselessWithinOneBlockAndWraps) {
  // "th" and "e" end and begin neighbouring blocks, so a search that ran across the boundary would
  // report a third match.
  PlainEditor& editor = open({paragraph("The theme"), paragraph("aaa"), paragraph("end th"), paragraph("e")});
  controller.find(QStringLiteral("the"));
  frame();
  // "The theme" starts at 1: the capital "The" is found at 1 to 4, and the start of "theme" at 5
  // to 8.
  EXPECT_EQ(editor.findMatches(), (QList<PlainMatch>{{1, 4}, {5, 8}}));
  // The pair is the number of matches and the index of the current one, from 0. Two steps forward
  // go to 1 and back round to 0, and a step back from 0 goes to 1.
  EXPECT_EQ(controller.findStatus(), (PlainFindStatus{2, 0}));
  controller.findStep(1);
  controller.findStep(1);  // wraps to the first
  EXPECT_EQ(controller.findStatus(), (PlainFindStatus{2, 0}));
  controller.findStep(-1);
  EXPECT_EQ(controller.findStatus(), (PlainFindStatus{2, 1}));
  frame();
  EXPECT_EQ(editor.selection(), PlainSelection::text(5, 8));
  controller.find(QStringLiteral("aa"));
  // "aaa" holds "aa" at two overlapping places; matches don't overlap, so one is counted.
  EXPECT_EQ(editor.findMatches().size(), 1);
  controller.find(QStringLiteral("zz"));
  frame();
  // A search without a hit has a status with the index -1, while an empty search text ends the
  // search and leaves no status.
  EXPECT_EQ(controller.findStatus(), (PlainFindStatus{0, -1}));
  controller.find(QString());
  frame();
  EXPECT_FALSE(controller.findStatus().has_value());
}

TEST_F(PlainEditorTest, TabAcceptsAGhostAndAfterTypingItsStartOnlyTheRest) {
  PlainEditor& editor = open({paragraph("We found")});
  caretAt(editor, 3);
  // A ghost is taken at the end of the text alone: "We found" ends at 9, and 3 lies within it.
  EXPECT_FALSE(controller.setGhost(QStringLiteral(" that")));  // not at the end
  caretAt(editor, 9);
  ASSERT_TRUE(controller.setGhost(QStringLiteral(" that it works")));
  frame();
  EXPECT_TRUE(controller.ghostVisible());
  EXPECT_EQ(controller.ghostBlock(), 1);
  // Typing what the ghost begins with uses it up instead of dropping it: " that it works" without
  // " th" leaves "at it works", and Tab inserts just that.
  type(editor, QStringLiteral(" th"));
  frame();
  EXPECT_EQ(editor.ghostText(), "at it works");
  key(editor, Qt::Key_Tab);
  frame();
  EXPECT_EQ(textsOf(host().blocks()).first(), "We found that it works");
  EXPECT_FALSE(editor.ghostText().has_value());

  // The text now has 22 characters, so its end is at 23.
  caretAt(editor, 23);
  ASSERT_TRUE(controller.setGhost(QStringLiteral(" well")));
  key(editor, Qt::Key_Tab);
  EXPECT_EQ(textsOf(host().blocks()).first(), "We found that it works well");
  ASSERT_TRUE(controller.setGhost(QStringLiteral(" x")));
  type(editor, QStringLiteral("q"));  // anything else drops it
  EXPECT_FALSE(editor.ghostText().has_value());
}

TEST_F(PlainEditorTest, CollaboratorsShowUnderTheirFirstWordCappedWithAFallbackColour) {
  PlainEditor& editor = open({paragraph("Hello"), paragraph("world")});
  RemoteCursor ada;
  ada.clientId = 2;
  ada.name = QStringLiteral("Ada Lovelace");
  ada.color = QStringLiteral("not a colour");
  // The range runs from inside "Hello" into "world", which starts at 8. The first block therefore
  // shows a highlight from 2 to 5 and no caret, and the second shows the caret at offset 2.
  ada.anchor = 3;
  ada.head = 10;
  RemoteCursor guest;
  guest.clientId = 3;
  guest.name = QStringLiteral("<b>Averyveryverylongnamethatgoesonandon</b> x (guest)");
  guest.guest = true;
  guest.color = QStringLiteral("#ff0000");
  guest.head = 6;
  // Set without a signal: the decorations asked for below read the host's cursors at that moment.
  host().remote = {ada, guest};
  const auto first = editor.decorationsFor(*editor.layout().textblocks()[0]);
  const auto second = editor.decorationsFor(*editor.layout().textblocks()[1]);
  ASSERT_EQ(first.highlights.size(), 1);
  EXPECT_EQ(first.highlights[0].from, 2);
  EXPECT_EQ(first.highlights[0].to, 5);
  // The name given as this cursor's colour can't be parsed, so the theme's focus ring colour
  // stands in, with the highlight's own alpha.
  EXPECT_EQ(first.highlights[0].color.rgb(), tokens().focusRing.rgb());
  EXPECT_EQ(first.highlights[0].color.alpha(), 112);
  ASSERT_EQ(first.cursors.size(), 1);  // the guest's caret at the end of "Hello"
  // Just the first word of the name is used, cut to 24 characters, and the guest suffix is added
  // after the cut. The tags in the name are plain characters and count like others.
  EXPECT_EQ(first.cursors[0].name.size(), 24 + QStringLiteral(" (guest)").size());
  EXPECT_TRUE(first.cursors[0].name.endsWith(QStringLiteral("(guest)")));
  ASSERT_EQ(second.cursors.size(), 1);
  EXPECT_EQ(second.cursors[0].name, "Ada");
  EXPECT_EQ(second.cursors[0].offset, 2);
}

TEST_F(PlainEditorTest, ACitationPeeksWhenThePointerEntersItAndATapSelectsIt) {
  QStringList peekedIds, peekedKeys;
  int peeks = 0;
  PlainEditorOptions options;
  options.onCitationPeek = [&](QStringList ids, QStringList keys, QPointF) {
    ++peeks;
    peekedIds = ids;
    peekedKeys = keys;
  };
  const Json cited{
      {"type", "paragraph"},
      {"content",
       Json::array(
           {text("See "),
            Json{{"type", "citation"},
                 {"attrs", {{"label", "Vaswani 2017"}, {"paperIds", "12, 15,"}, {"keys", "vaswani2017"}}}},
            text(" here")})}};
  PlainEditor& editor = open({cited}, std::move(options));
  PlainField* f = editor.fieldFor(1);
  const auto rect = editor.fieldViewportRect(f);
  // "See " has four characters and the citation takes one position, so offsets 4 and 5 are its two
  // sides and the point halfway between them lies on the chip.
  const auto left = f->caretRect(4);
  const auto right = f->caretRect(5);
  ASSERT_TRUE(rect && left && right);
  const QPoint chip =
      (QPointF((left->left() + right->left()) / 2, left->center().y()) + rect->topLeft()).toPoint();
  QTest::mouseMove(editor.viewport(), chip);
  EXPECT_EQ(peeks, 1);
  // The attribute ends in a comma, which must not give a third, empty id.
  EXPECT_EQ(peekedIds, (QStringList{"12", "15"}));
  EXPECT_EQ(peekedKeys, QStringList{"vaswani2017"});
  QTest::mouseMove(editor.viewport(), chip + QPoint(1, 0));
  EXPECT_EQ(peeks, 1);  // still on the same chip
  QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, chip);
  // Offset 4 in a block that starts at 1 is position 5. The decoration names the same chip by its
  // offset in the block, hence the 4 below.
  EXPECT_EQ(editor.selection(), PlainSelection::text(5, 6));
  EXPECT_EQ(editor.decorationsFor(f->textblock()).selectedAtom, 4);
}

// --- composition ----------------------------------------------------------------------

TEST_F(PlainEditorTest, ACompositionSurvivesARemoteChangeBeforeIt) {
  PlainEditor& editor = open({paragraph("world")});
  caretAt(editor, 6);
  // Text being composed is shown in the field but is not yet part of its text. The attribute puts
  // the input method's cursor after both letters.
  QInputMethodEvent compose(QStringLiteral("xy"),
                            {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
  QApplication::sendEvent(&editor, &compose);
  PlainField* f = editor.fieldFor(1);
  ASSERT_TRUE(f->composing());
  frame();
  EXPECT_EQ(host().edits, 0);  // nothing sent while composing
  // A collaborator types at the block's start.
  host().beforeExternalChange();
  PlainChangeResult remote =
      host().document().textInput(1, 1, QStringLiteral("AB"), PlainSelection::caret(1));
  remote.selection = PlainSelection::caret(8);  // this user's caret, moved by the change
  host().onExternalChange(remote);
  frame();
  // The same field object must be kept: the composition lives in it, and a new field would have
  // lost it.
  EXPECT_EQ(editor.fieldFor(1), f);
  EXPECT_EQ(f->text(), "ABworld");
  EXPECT_TRUE(f->composing());
  EXPECT_EQ(f->preedit(), "xy");
  // Position 8 less the block's start of 1, which is the end of "ABworld" without the uncommitted
  // letters.
  EXPECT_EQ(f->selectionExtent(), 7);
  // The commit clears the composed text and inserts its own at the moved caret, after "world" and
  // not two letters earlier.
  QInputMethodEvent commit(QString(), {});
  commit.setCommitString(QStringLiteral("xy"));
  QApplication::sendEvent(&editor, &commit);
  frame();
  EXPECT_EQ(textsOf(host().blocks()).first(), "ABworldxy");
}

// --- rendering and styles -----------------------------------------------------------

TEST_F(PlainEditorTest, BulletsFollowDepthAndOrderedListsTheirStart) {
  const Json deep =
      list("bulletList", {list("bulletList", {list("bulletList", {list("bulletList", {paragraph("4")})})})});
  PlainEditor& editor =
      open({deep, list("orderedList", {paragraph("a"), paragraph("b")}, Json{{"start", 3}}),
            withContent("blockquote", Json::array({list("bulletList", {paragraph("q")})}))});
  // The four nested lists give the first four markers: three signs, then the first again. The
  // ordered list counts from its start attribute. The last list stands in a quote, which counts as
  // a level, so it begins with the second sign.
  EXPECT_EQ(PlainEditorTestAccess::markers(editor), (QStringList{"•", "◦", "▪", "•", "3.", "4.", "◦"}));
}

TEST_F(PlainEditorTest, RaggedTablesTakeTheWidestRowAndSpacesCombineByMaximum) {
  const auto cell = [](const std::string& t) {
    return withContent("tableCell", Json::array({paragraph(t)}));
  };
  const Json table = withContent(
      "table", Json::array({withContent("tableRow", Json::array({cell("a"), cell("b")})),
                            withContent("tableRow", Json::array({cell("c"), cell("d"), cell("e")}))}));
  const Json h2{{"type", "heading"}, {"attrs", {{"level", 2}}}, {"content", Json::array({text("Title")})}};
  PlainEditor& editor = open({h2, paragraph("p"), h2, table});
  // The rows have two and three cells, and the grid takes three columns, so the shorter row ends
  // with an empty place.
  EXPECT_EQ(PlainEditorTestAccess::gridColumns(editor), 3);
  const QList<double> tops = PlainEditorTestAccess::blockTops(editor);
  EXPECT_DOUBLE_EQ(tops[0], 42);  // a first heading has no space above
  const QRectF paragraphRect = editor.blockRect(1);
  // The larger of the two spaces is used and not their sum of 44.
  EXPECT_DOUBLE_EQ(tops[2] - paragraphRect.bottom(), 28);  // 16 after the paragraph, 28 before the heading
  // Selecting across the whole table paints its background.
  EXPECT_FALSE(PlainEditorTestAccess::tableBackground(editor).has_value());
  editor.setSelection(PlainSelection::text(0, editor.layout().size()));
  EXPECT_TRUE(PlainEditorTestAccess::tableBackground(editor).has_value());
}

TEST_F(PlainEditorTest, ImagesLoadOncePerKeyOnlyThroughTheHost) {
  int loads = 0;
  PlainEditorOptions options;
  options.loadImage = [&loads](Json) -> QCoro::Task<std::optional<QByteArray>> {
    ++loads;
    co_return std::nullopt;
  };
  const Json image{{"type", "writingImage"},
                   {"attrs", {{"fileId", "f1"}, {"src", "http://x/a.png"}, {"alt", "A"}}}};
  // The same file id with other attributes: the id alone decides what counts as the same image, so
  // the second block must not load again.
  const Json again{{"type", "writingImage"}, {"attrs", {{"fileId", "f1"}, {"width", 5}}}};
  open({image, paragraph("x"), again}, std::move(options));
  frame();
  // Still one although the load returned nothing, so a failed load is not tried again for the
  // second block or the later frame.
  EXPECT_EQ(loads, 1);
}

TEST_F(PlainEditorTest, TheFocusedFieldDrawsItsCaretInTheAccentColour) {
  PlainEditor& editor = open({paragraph("Hello world")});
  caretAt(editor, 6);
  ASSERT_TRUE(editor.hasFocus());
  PlainField* f = editor.fieldFor(1);
  const auto caret = f->caretRect(5);
  const auto rect = editor.fieldViewportRect(f);
  ASSERT_TRUE(caret && rect);
  const QImage image = editor.viewport()->grab().toImage();
  const QPoint at = (caret->center() + rect->topLeft()).toPoint();
  bool found = false;
  // The caret can fall between two pixels and blend with the background, so its neighbours are
  // tried too and the colour may be off by some amount.
  for (int dx = -1; dx <= 1; ++dx)
    found |= test::near(image.pixelColor(at + QPoint(dx, 0)), tokens().accent, 40);
  EXPECT_TRUE(found) << image.pixelColor(at).name().toStdString();
}

// One block as JSON, whether it is the first, whether the setting is compact, and the margins
// expected: the space after the block and then the space before it.
struct MarginCase {
  const char* node;
  bool first;
  bool compact;
  PlainBlockMargins margins;
};

TEST(PlainEditorStyles, MarginsByBlockType) {
  // The same heading appears as a first and as a later block: being first takes away the space
  // before it and leaves the space after. The compact setting takes both away.
  const MarginCase cases[] = {
      {R"({"type":"heading","attrs":{"level":2}})", false, false, {12, 28}},
      {R"({"type":"heading","attrs":{"level":2}})", true, false, {12, 0}},
      {R"({"type":"heading","attrs":{"level":1}})", false, false, {16, 0}},
      {R"({"type":"table"})", false, false, {20, 8}},
      {R"({"type":"writingImage"})", false, false, {20, 20}},
      {R"({"type":"paragraph"})", false, false, {16, 0}},
      {R"({"type":"heading","attrs":{"level":3}})", false, true, {0, 0}},
  };
  for (const MarginCase& c : cases)
    EXPECT_EQ(plainBlockMargins(Json::parse(c.node), c.first, c.compact), c.margins) << c.node;
}

TEST(PlainEditorStyles, HeadingsCodeMarksAndUnknownMarks) {
  const PlainEditorStyles styles(QuorvelTokens::light());
  // A level beyond the known headings still gets a style, so a document with an odd level stays
  // readable.
  EXPECT_EQ(styles.heading(7, Qt::black).size, 16);
  EXPECT_EQ(styles.heading(7, Qt::black).height, 1.4);
  EXPECT_EQ(styles.heading(1, Qt::black).size, 26);
  EXPECT_EQ(styles.heading(2, Qt::black).weight, 600);
  // Inline code is drawn at 0.875 of the surrounding size: 13.5 gives 11.8125. A size of 0 means
  // none is known, and 14 is used.
  EXPECT_DOUBLE_EQ(PlainEditorStyles::codeMarkSize(13.5), 11.8125);
  EXPECT_DOUBLE_EQ(PlainEditorStyles::codeMarkSize(0), 14);
  // An unknown mark adds no formatting and is no error, so text with marks this editor does not
  // know still shows.
  EXPECT_TRUE(styles.mark(QStringLiteral("sparkle"), styles.body()).properties().isEmpty());
  EXPECT_TRUE(styles.mark(QStringLiteral("link"), styles.body()).fontUnderline());
  EXPECT_EQ(styles.selection().alphaF(), withAlpha(QColor(Qt::red), 0.22).alphaF());
}

// --- menu -----------------------------------------------------------------------------

TEST(PlainMenuKeysTest, ArrowsSkipEmptySlotsWrapAndEnterRunsTheHighlight) {
  PlainMenuKeys keys;
  int ran = -1;
  // The middle slot is an empty function and stands for an entry that can't be run. The list is
  // shared, and the pointer to it also tells one menu from another when detaching.
  auto actions = std::make_shared<const QList<std::function<void()>>>(
      QList<std::function<void()>>{[&] { ran = 0; }, std::function<void()>(), [&] { ran = 2; }});
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  EXPECT_FALSE(keys.key(&down));  // no menu open
  keys.attach(actions);
  EXPECT_FALSE(keys.key(&enter));  // nothing highlighted
  EXPECT_TRUE(keys.key(&up));
  EXPECT_EQ(keys.highlighted(), 2);  // up from nothing: the last
  EXPECT_TRUE(keys.key(&down));
  EXPECT_EQ(keys.highlighted(), 0);  // wrapped
  EXPECT_TRUE(keys.key(&down));
  EXPECT_EQ(keys.highlighted(), 2);  // the empty slot is skipped
  EXPECT_TRUE(keys.key(&enter));
  EXPECT_EQ(ran, 2);
  // An equal but different list changes nothing. A menu that is destroyed late can thus not detach
  // the one opened after it.
  keys.detach(std::make_shared<const QList<std::function<void()>>>());  // not the attached list
  EXPECT_TRUE(keys.open());
  keys.detach(actions);
  EXPECT_FALSE(keys.open());
}

TEST_F(PlainEditorTest, TheContextMenuOffersAtMostFiveSuggestionsOnlyWhenEditable) {
  checker.wrong = {QStringLiteral("teh")};
  // Six suggestions, one more than the menu shows, so "tex" must be missing from the labels below.
  checker.suggestions = {"the", "ten", "tea", "tech", "tee", "tex"};
  PlainEditor& editor = open({paragraph("so teh end")});
  QTest::qWait(400);
  PlainField* f = editor.fieldFor(1);
  ASSERT_EQ(f->spelling().misspellings().size(), 1);
  // Position 5 is inside "teh", which covers 4 to 7. The click selects the word, which is why the
  // menu also offers to cut and copy it.
  QTest::mouseClick(editor.viewport(), Qt::RightButton, Qt::NoModifier, pointAt(editor, 5));
  ASSERT_NE(editor.contextMenuWidget(), nullptr);
  EXPECT_EQ(editor.contextMenuWidget()->labels(),
            (QStringList{"the", "ten", "tea", "tech", "tee", "Ignore spelling", "Learn spelling", "Cut",
                         "Copy", "Paste", "Select all"}));
  // The keys go to the editor, which passes them on to the open menu: Down highlights the first
  // entry and Return runs it, replacing the word and not splitting the paragraph.
  key(editor, Qt::Key_Down);
  key(editor, Qt::Key_Return);
  frame();
  EXPECT_EQ(textsOf(host().blocks()).first(), "so the end");

  PlainEditor& readOnly = open({paragraph("so teh end")}, PlainEditorOptions{.readOnly = true});
  QTest::mouseClick(readOnly.viewport(), Qt::RightButton, Qt::NoModifier, pointAt(readOnly, 5));
  ASSERT_NE(readOnly.contextMenuWidget(), nullptr);
  // A read-only editor offers nothing that changes the document. Copy is there because the click
  // has selected the word.
  EXPECT_EQ(readOnly.contextMenuWidget()->labels(), (QStringList{"Copy", "Select all"}));
}

// --- spelling -------------------------------------------------------------------------

TEST(PlainSpellingTest, MisspellingsMoveOverEditsAndGoWhenTouched) {
  // Each misspelling is written as its start, its suggestions and its exclusive end, here "teh" at
  // 2 to 5.
  const PlainSpelling spelling(QStringLiteral("a teh b"), {{2, {}, 5}});
  // The number is the offset just after the edit. A letter put in front of the word moves the word
  // by one, one that touches either end drops it because the word is no longer the one checked,
  // and one behind it changes nothing.
  EXPECT_EQ(spelling.over(QStringLiteral("xa teh b"), 1), (QList<PlainMisspelling>{{3, {}, 6}}));
  EXPECT_TRUE(spelling.over(QStringLiteral("a tehx b"), 6).isEmpty());  // right after the word
  EXPECT_TRUE(spelling.over(QStringLiteral("a xteh b"), 3).isEmpty());  // right before it
  EXPECT_EQ(spelling.over(QStringLiteral("a teh bb"), 8), (QList<PlainMisspelling>{{2, {}, 5}}));
  EXPECT_EQ(spelling.over(QStringLiteral("a teh b"), std::nullopt), spelling.misspellings());
}

// after is the new text, from and to are the range that has to be checked again in it, and kept
// holds the old finds at their new places.
struct SpellingRangeCase {
  const char* name;
  const char* after;
  qint64 from;
  qint64 to;
  QList<PlainMisspelling> kept;
};

// After a check, the next covers the words an edit touched: both ends of the
// change widened to whole words, the earlier misspellings outside them kept.
TEST(PlainSpellingTest, ARecheckCoversTheChangedWordsAndKeepsTheRest) {
  const QString before = QStringLiteral("so teh end of teh day and then some more words");
  // Both "teh" are known, one on each side of most of the edits, so a case shows both what stays
  // in place and what moves.
  const PlainSpelling checked(before, {{3, {}, 6}, {14, {}, 17}});
  const std::vector<SpellingRangeCase> cases = {
      {"a letter typed into a word",
       "so teh end xof teh day and then some more words",
       11,
       14,
       {{3, {}, 6}, {15, {}, 18}}},
      {"a removed space joins two words",
       "so tehend of teh day and then some more words",
       3,
       9,
       {{13, {}, 16}}},
      {"a word typed after a space",
       "so teh end of teh day and then teh some more words",
       31,
       39,
       {{3, {}, 6}, {14, {}, 17}}},
      {"at the very start",
       "xso teh end of teh day and then some more words",
       0,
       3,
       {{4, {}, 7}, {15, {}, 18}}},
      {"at the very end",
       "so teh end of teh day and then some more wordsz",
       41,
       47,
       {{3, {}, 6}, {14, {}, 17}}},
      {"most of the text removed", "so other words", 3, 8, {}},
      {"all of it replaced", "xx yy zz", 0, 8, {}},
  };
  for (const SpellingRangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // In the first case the "x" turns "of" into "xof" at 11 to 14, and the "teh" after it moves
    // from 14 to 15. Where the space goes, "tehend" is new as a word, so the old find inside it is
    // dropped.
    const PlainSpellingRange range = plainSpellingRange(checked, QString::fromUtf8(c.after), std::nullopt);
    EXPECT_EQ(range.from, c.from);
    EXPECT_EQ(range.to, c.to);
    EXPECT_EQ(range.kept, c.kept);
  }
  const PlainSpellingRange first = plainSpellingRange(PlainSpelling(), before, std::nullopt);
  EXPECT_EQ(first.from, 0);  // nothing checked yet: all of it
  EXPECT_EQ(first.to, before.size());
}

// Typing in a long paragraph after its first check sends only the touched
// words to the checker, and finds what a check of the whole text finds.
TEST_F(PlainEditorTest, ARecheckAfterTypingSendsTheTouchedWordsAndFindsWhatAWholeCheckFinds) {
  checker.wrong = {QStringLiteral("teh")};
  std::string words;
  // Indexes 3, 10, 17, 24, 31 and 38 become "teh" and the others numbered words, so wrong words
  // stand on both sides of the place typed at.
  for (int i = 0; i < 40; ++i) words += i % 7 == 3 ? "teh " : "word" + std::to_string(i) + " ";
  PlainEditor& editor = open({paragraph(words + "end")});
  PlainField* f = editor.fieldFor(1);
  ASSERT_NE(f, nullptr);
  QTest::qWait(450);
  ASSERT_EQ(checker.checks, 1);
  // The added 1 is the block's start. The caret goes right before "word11", so the typed word and
  // its space touch that one too, and both are sent.
  const qint64 at = 1 + QString::fromStdString(words).indexOf(QStringLiteral("word11 "));
  caretAt(editor, at);
  type(editor, QStringLiteral("teh "));
  frame();
  QTest::qWait(450);
  ASSERT_EQ(checker.checks, 2);
  EXPECT_EQ(checker.checked.last(), QStringLiteral("teh word11"));
  // A second checker with the same wrong words looks at the whole text. It is not installed as the
  // platform's, so asking it leaves the first one's counts alone.
  FakeChecker whole;
  whole.wrong = checker.wrong;
  const auto all = QCoro::waitFor(whole.check(f->text()));
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(f->spelling().text(), f->text());
  EXPECT_EQ(f->spelling().misspellings(), *all);
  // A learned word checks the whole text again.
  QCoro::waitFor(checker.learn(QStringLiteral("word5")));
  QTest::qWait(50);
  EXPECT_EQ(checker.checked.last(), f->text());
}

TEST_F(PlainEditorTest, FieldsCheckAfterTheDebounceNeverInCodeAndCarryMisspellingsOverTyping) {
  checker.wrong = {QStringLiteral("teh")};
  PlainEditor& editor =
      open({paragraph("so teh end"), Json{{"type", "codeBlock"}, {"content", Json::array({text("teh")})}}});
  PlainField* f = editor.fieldFor(1);
  // Opening a field starts the wait and not the check itself, so nothing has been asked yet.
  EXPECT_EQ(checker.checks, 0);
  QTest::qWait(450);
  EXPECT_EQ(checker.checks, 1);  // the code block is never checked
  ASSERT_EQ(f->shownMisspellings().size(), 1);
  caretAt(editor, 1);
  type(editor, QStringLiteral("x"));  // earlier in the text: the underline moves right
  ASSERT_EQ(f->shownMisspellings().size(), 1);
  // No new check has run since the key: the find made at 3 was carried over the inserted letter to
  // 4.
  EXPECT_EQ(f->shownMisspellings()[0].from, 4);
  // Learning re-checks every field at once.
  f->acceptSpelling(f->shownMisspellings()[0], false);
  QTest::qWait(50);
  EXPECT_EQ(checker.learned, QStringList{"teh"});
  EXPECT_TRUE(f->spelling().misspellings().isEmpty());
}

TEST_F(PlainEditorTest, TheWordBeingTypedIsNotMarkedUntilTheCaretLeavesIt) {
  checker.wrong = {QStringLiteral("teh")};
  PlainEditor& editor = open({paragraph("so ")});
  caretAt(editor, 4);
  type(editor, QStringLiteral("teh"));
  frame();
  QTest::qWait(450);
  PlainField* f = editor.fieldFor(1);
  // The check has found the word, so the empty list below is due to the caret and not to a missing
  // result.
  ASSERT_EQ(f->spelling().misspellings().size(), 1);
  EXPECT_TRUE(f->shownMisspellings().isEmpty());  // the caret is still at its end
  // The caret now stands between "e" and "h", still within the word: a caret at the word's end is
  // what hides it.
  key(editor, Qt::Key_Left);
  EXPECT_EQ(f->shownMisspellings().size(), 1);        // shown without a new check
  EXPECT_EQ(checker.checked, QStringList{"so teh"});  // the typing restarted the wait
}

TEST_F(PlainEditorTest, BlockAnchorsAndTheCaretPointAreInTheEditorsCoordinates) {
  PlainEditor& editor = open({paragraph("first"), Json{{"type", "horizontalRule"}}, paragraph("second")});
  caretAt(editor, 3);
  const auto point = controller.caretPoint();
  ASSERT_TRUE(point.has_value());
  EXPECT_GT(point->x(), 44);
  const auto first = controller.blockAnchor(1);
  const auto last = controller.blockAnchor(99);  // clamped to the last block
  ASSERT_TRUE(first && last);
  EXPECT_LT(first->top, last->top);
  EXPECT_GT(first->height, 0);
  // The right padding is 44 and the anchor stands 40 in from its outer edge, so 4 to the right of
  // the block.
  EXPECT_DOUBLE_EQ(first->x, editor.blockRect(0).right() + 44 - 40);
  controller.goToBlock(2);  // a rule: the nearest following textblock
  EXPECT_EQ(editor.selection(), PlainSelection::caret(editor.layout().textblocks()[1]->start()));
  // Numbers start at 1, and 0 is clamped to the first block, whose text starts at 1.
  controller.goToBlock(0);
  EXPECT_EQ(editor.selection(), PlainSelection::caret(1));
}

// The real channel: the host program's Hunspell handler over a direct messenger.
TEST(PlainSpellCheckerChannel, ChecksThroughTheChannelAndTurnsOffWithoutAHandler) {
  engine::DirectMessenger messenger;
  NativePlainSpellChecker checker;
  checker.setMessenger(&messenger);
  // No handler yet: quietly off for good.
  EXPECT_FALSE(QCoro::waitFor(checker.check(QStringLiteral("helo"))).has_value());
  EXPECT_TRUE(checker.unavailable());

  NativePlainSpellChecker answered;
  answered.setMessenger(&messenger);
  // Blank text gives an empty list rather than none. There is still no handler, so the checker
  // must have answered by itself without asking.
  EXPECT_EQ(QCoro::waitFor(answered.check(QStringLiteral("   "))), QList<PlainMisspelling>{});
  {
    engine::MethodChannel fake(messenger, "quorvel/spellcheck");
    fake.setMethodCallHandler([](const engine::MethodCall& call, engine::MethodResult& result) {
      if (call.method == "check") {
        using engine::MessageList;
        using engine::MessageMap;
        // The first five entries are broken in different ways: an empty range, a negative start,
        // an end beyond the text's four characters, a start given as a string, and something that
        // is no map. Each is to be left out without spoiling the one valid entry, whose
        // suggestions lose the empty string and the number.
        result.success(MessageList{
            MessageMap{{"from", 0}, {"to", 0}}, MessageMap{{"from", -1}, {"to", 2}},
            MessageMap{{"from", 1}, {"to", 99}}, MessageMap{{"from", "1"}, {"to", 2}}, "not a map",
            MessageMap{{"from", 0}, {"to", 4}, {"suggestions", MessageList{"hello", "", 5, "help"}}}});
      } else {
        result.error("spellcheck", "Could not update the spelling dictionary.");
      }
    });
    const auto answer = QCoro::waitFor(answered.check(QStringLiteral("helo")));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, (QList<PlainMisspelling>{{0, {"hello", "help"}, 4}}));
    QCoro::waitFor(answered.learn(QStringLiteral("helo")));
    // Learning failed on the other side, so the rules are the same as before and fields have no
    // reason to check their text again.
    EXPECT_EQ(answered.rulesRevision(), 0);  // an error: no revision
  }
}

}  // namespace
}  // namespace quorvel
