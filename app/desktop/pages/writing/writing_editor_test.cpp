// The source editor over live sessions of the scripted service's shared
// state (tests/fixture_service/fixture_collab.h), a peer's own bundle for
// the other member's edits, and fixed text; with its handle, find strip,
// ghost hint and the block editor's side of the handle.

#include "desktop/pages/writing/writing_editor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include "data/api/writing_api.h"
#include "data/api_client.h"
#include "data/store/local_store_test_fixture.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/writing/find_strip.h"
#include "desktop/pages/writing/ghost_hint.h"
#include "desktop/pages/writing/plain_editor_surface.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/plain_editor/plain_editor_host.h"
#include "fixture_collab.h"
#include "fixture_service.h"
#include "services/writing_collab_session.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureCollab;

// Reads the script once and keeps it for the whole run, since each session and the peer build a
// bridge of their own from it. The check inside the lambda is an EXPECT because an ASSERT cannot
// return from a function with a result; if the file does not open, the failure is recorded and the
// tests go on with an empty source.
const QString& bundleSource() {
  static const QString source = [] {
    QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  }();
  return source;
}

// Twelve short lines, each with a citation and the word "here", for the
// tests of what a key lays out, repaints and keeps.
QString citedLines() {
  QString text;
  for (int i = 0; i < 12; ++i) text += QStringLiteral("line %1 cites \\citep{key} here\n").arg(i);
  return text;
}

// Joins real sessions and editors to a scripted service in one process. Sessions post their edits
// to the service; announce then tells them that the shared state has moved, and a separate bridge
// plays the other member. Editors made here share one handle and count their callbacks in the
// members at the bottom, so a test that opens two editors has to keep in mind which one the handle
// drives.
class EditorTest : public test::LocalStoreTest {
 protected:
  void SetUp() override {
    LocalStoreTest::SetUp();
    // Installed before a session can open, because open already talks to the service.
    collab.install(service);
    peer = YjsBridge::fromSource(bundleSource());
  }
  void TearDown() override {
    // Editors hold plain pointers to sessions, and sessions hold one to the base fixture's store,
    // so they are taken down in that order, with the base last.
    editors.clear();
    sessions.clear();
    LocalStoreTest::TearDown();
  }

  WritingCollabSession& openSession(const QString& userName = QStringLiteral("Ada")) {
    WritingCollabSession::Inputs in;
    in.accountId = QStringLiteral("u1");
    in.api = &api;
    in.bridge = YjsBridge::fromSource(bundleSource());
    in.store = store.get();
    // The callbacks capture the slot number instead of a reference, since a second session grows
    // the vector and may move its elements. One entry is added per session, so the slot is also
    // the session's index in sessions.
    const std::size_t slot = delivers.size();
    delivers.emplace_back();
    in.events = [this, slot](QObject* context, std::function<void(const SseEvent&)> onEvent,
                             std::function<void()>) {
      delivers[slot] = std::move(onEvent);
      // Once the session's context object is gone its slot is emptied, so announce passes over it
      // instead of calling into a destroyed session.
      QObject::connect(context, &QObject::destroyed, [this, slot] { delivers[slot] = nullptr; });
    };
    in.writingId = QStringLiteral("w1");
    in.fileId = QStringLiteral("f1");
    in.userName = userName;
    in.clock = &clock;
    // One member id has a name here; other ids get none.
    in.memberName = [](const QString& id) -> std::optional<QString> {
      if (id == QStringLiteral("u2")) return QStringLiteral("Grace Hopper");
      return std::nullopt;
    };
    sessions.push_back(std::make_unique<WritingCollabSession>(std::move(in)));
    // Returns after the session has opened, so a test can type into an editor over it straight
    // away.
    test::await(sessions.back()->open());
    return *sessions.back();
  }

  // Builds an editor over a session, or over fixed text when session is null, and shows it with
  // the keyboard focus in its view. The new editor is given the shared handle, so after a second
  // call the handle's operations reach the second editor.
  WritingEditor& makeEditor(WritingCollabSession* session, QString staticText = {},
                            WritingFormat format = WritingFormat::latex, QSize size = {640, 360}) {
    WritingEditor::Inputs in;
    in.format = format;
    in.handle = &handle;
    in.session = session;
    in.staticText = std::move(staticText);
    in.onEdited = [this] { ++edited; };
    in.onFind = [this] { ++finds; };
    in.onReplace = [this] { ++replaces; };
    in.onGhostDropped = [this] { ++ghostDrops; };
    in.onCursorLine = [this](int line) { cursorLines << line; };
    // Held by pointer, so the returned reference stays good when a later editor makes the vector
    // grow.
    editors.push_back(std::make_unique<WritingEditor>(std::move(in)));
    WritingEditor& editor = *editors.back();
    editor.resize(size);
    editor.show();
    editor.view()->setFocus();
    // Lets the events queued by showing the editor run, so that the test starts from an editor
    // that has settled.
    QCoreApplication::processEvents();
    return editor;
  }

  // Tells every open session that the shared state has new updates.
  void announce() {
    // The event names the file and carries no edit; a session has to fetch the updates itself. An
    // edit that has not reached the service yet is therefore not delivered by this call.
    for (auto& deliver : delivers) {
      if (deliver)
        deliver(SseEvent{QStringLiteral("writing.collab"),
                         QStringLiteral(R"({"writing_id":"w1","file_id":"f1","epoch":"e1"})")});
    }
  }

  // The other member's copy of the shared state as the service holds it.
  void openPeer() {
    // Done once per test. Updates that sessions post after this point are not applied to the peer,
    // so its offsets refer to the text as it was at the first opening plus its own edits.
    if (peerOpen) return;
    peer->open(QStringLiteral("peer"), 424242);
    // The snapshot is the base and the updates posted since are applied on top of it; leaving them
    // out would put the peer's next edit at a wrong place in the text.
    peer->applyUpdate(QStringLiteral("peer"), QString::fromStdString(collab.snapshot()));
    for (const auto& update : collab.updatePayloads()) {
      peer->applyUpdate(QStringLiteral("peer"), QString::fromStdString(update));
    }
    peerOpen = true;
  }

  // Another member's edit, posted to the service and announced.
  void peerEdits(qint64 index, qint64 remove, const QString& text) {
    openPeer();
    // localEdit changes the peer's copy and returns the update for the service, so the index
    // counts in the peer's copy, with its earlier edits included.
    collab.addUpdate(peer->localEdit(QStringLiteral("peer"), index, remove, text).toStdString());
    announce();
  }

  // The other member's cursor, as its awareness reaches the session.
  void peerCursor(WritingCollabSession& session, const QString& userId, CursorRange range,
                  const QString& colour = QStringLiteral("#AA0000")) {
    openPeer();
    AwarenessUser user{userId, QStringLiteral("Someone"), colour, {}};
    const QString payload = peer->encodeAwareness(QStringLiteral("peer"), user, range);
    // Sessions and delivery slots are added in pairs, so the position found in one vector is valid
    // in the other.
    const std::size_t index =
        std::find_if(sessions.begin(), sessions.end(), [&](const auto& s) { return s.get() == &session; }) -
        sessions.begin();
    // A failed ASSERT leaves this helper alone; the test that called it runs on.
    ASSERT_TRUE(delivers[index]);
    delivers[index](SseEvent{
        QStringLiteral("writing.awareness"),
        QString::fromStdString(
            Json{{"writing_id", "w1"}, {"file_id", "f1"}, {"payload", payload.toStdString()}}.dump())});
  }

  // Where the other member places the caret this client last published.
  std::optional<CursorRange> publishedCaret() {
    std::string payload;
    for (const auto& request : service.requestsTo(collab.path())) {
      if (request.method != "POST") continue;
      // Parsed without exceptions: a body that is not JSON comes back as a discarded value, fails
      // is_object and is skipped. The loop runs on to the end, so the last awareness request wins.
      const Json body = Json::parse(request.body, nullptr, false);
      if (body.is_object() && body.value("action", "") == "awareness") payload = body.value("payload", "");
    }
    if (payload.empty()) return std::nullopt;
    openPeer();
    // A published caret is tied to the shared text, and the peer turns it back into offsets in its
    // own copy. The numbers match the editor's only while the peer holds the same text, which is
    // why the peer is opened first.
    for (const RemoteCursor& cursor :
         peer->applyAwareness(QStringLiteral("peer"), QString::fromStdString(payload))) {
      if (cursor.anchor && cursor.head) return CursorRange{*cursor.anchor, *cursor.head};
    }
    return std::nullopt;
  }
  bool publishes(qint64 caret) {
    // Moves the test clock forward between checks, because a delay measured on that clock would
    // not run out by itself. It gives up after 5000 on that clock and returns false.
    return test::advanceUntil(
        clock,
        [&] {
          const auto published = publishedCaret();
          return published && published->anchor == caret && published->head == caret;
        },
        5000);
  }

  // Counts the posted updates, not the edits inside them, so tests compare the count before and
  // after an operation.
  std::size_t updatePosts() const {
    std::size_t count = 0;
    for (const auto& request : service.requestsTo(collab.path())) {
      if (request.method != "POST") continue;
      const Json body = Json::parse(request.body, nullptr, false);
      if (body.is_object() && body.value("action", "") == "update") ++count;
    }
    return count;
  }

  // A negative extent means a bare caret at base. With an extent given, base is the anchor and
  // extent the moving end, so a backwards selection can be made as well.
  static void placeCaret(WritingEditor& editor, int base, int extent = -1) {
    QTextCursor cursor(editor.view()->document());
    cursor.setPosition(base);
    cursor.setPosition(extent < 0 ? base : extent, QTextCursor::KeepAnchor);
    editor.view()->setTextCursor(cursor);
  }
  static int caret(const WritingEditor& editor) { return editor.view()->textCursor().position(); }
  static QString viewText(const WritingEditor& editor) { return editor.view()->toPlainText(); }
  // A find answers later through a callback. Until it has finished, the handle still shows the
  // state of the previous query, so tests wait here before they read it.
  static bool waitFind(const WritingEditor& editor) {
    return test::waitUntil([&] { return !editor.findRunning(); });
  }

  // The text is 11 code units long, so offset 11 is its end and offset 5 lies right after the
  // first word. Tests that need another text seed it before they open a session.
  FixtureCollab collab{"w1", "f1", "Hello world"};
  test::FixtureService service;
  // The order of these members matters: the client is built from the service's address and the API
  // from the client, and members are constructed in the order they are declared.
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  WritingApi api{client};
  std::shared_ptr<YjsBridge> peer;
  bool peerOpen = false;
  std::vector<std::function<void(const SseEvent&)>> delivers;
  std::vector<std::unique_ptr<WritingCollabSession>> sessions;
  // Declared before the editors, so it is destroyed after them; they hold a pointer to it.
  WritingEditorHandle handle;
  std::vector<std::unique_ptr<WritingEditor>> editors;
  int edited = 0;
  int finds = 0;
  int replaces = 0;
  int ghostDrops = 0;
  QList<int> cursorLines;
};

TEST_F(EditorTest, TypingReachesTheOtherMembersEditor) {
  auto& mine = openSession();
  auto& theirs = openSession(QStringLiteral("Grace"));
  auto& a = makeEditor(&mine);
  auto& b = makeEditor(&theirs);
  placeCaret(a, 5);
  QTest::keyClicks(a.view(), QStringLiteral(","));
  EXPECT_EQ(mine.text(), QStringLiteral("Hello, world"));
  EXPECT_EQ(a.mirror(), mine.text());
  EXPECT_EQ(edited, 1);
  // The update has to be at the service before the announcement, or the second session would fetch
  // a state without the comma and would not be told again.
  ASSERT_TRUE(test::waitUntil([&] { return mine.pendingCount() == 0; }));
  announce();
  ASSERT_TRUE(test::waitUntil([&] { return viewText(b) == QStringLiteral("Hello, world"); }));
  EXPECT_EQ(b.mirror(), QStringLiteral("Hello, world"));
}

TEST_F(EditorTest, MovingTheCaretReportsItWithoutAnEdit) {
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  placeCaret(editor, 3);
  ASSERT_TRUE(test::waitUntil([&] { return handle.cursor() == CursorPosition{4, 1}; }));
  EXPECT_EQ(edited, 0);
  EXPECT_EQ(session.text(), QStringLiteral("Hello world"));
  // Over fixed text the caret and its line are still reported.
  auto& fixed = makeEditor(nullptr, QStringLiteral("a\r\nbc"));
  EXPECT_EQ(viewText(fixed), QStringLiteral("a\nbc"));
  placeCaret(fixed, 3);
  ASSERT_TRUE(test::waitUntil([&] { return handle.cursor() == CursorPosition{2, 2}; }));
  EXPECT_TRUE(cursorLines.contains(1));
}

// One edit by the other member, given as index, removed length and inserted text, with the caret's
// offset before it and the offset expected after it.
struct RemoteCase {
  const char* name;
  qint64 index;
  qint64 remove;
  QString insert;
  int caretBefore;
  int caretAfter;
};

class RemoteEdits : public EditorTest, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(RemoteEdits, CarryTheCaret) {
  const RemoteCase& c = GetParam();
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  placeCaret(editor, c.caretBefore);
  const QTextBlock first = editor.view()->document()->firstBlock();
  peerEdits(c.index, c.remove, c.insert);
  // The expected text comes from the same splice on a plain string, so the table needs to hold
  // offsets and no whole texts.
  QString expected = QStringLiteral("Hello world");
  expected.replace(c.index, c.remove, c.insert);
  ASSERT_TRUE(test::waitUntil([&] { return viewText(editor) == expected; }));
  EXPECT_EQ(caret(editor), c.caretAfter);
  EXPECT_EQ(editor.mirror(), expected);
  // Applied as edits of the document, not by replacing its text.
  EXPECT_TRUE(first.isValid());
  // onEdited stands for this user's own changes; one that arrives from the session must not count
  // as such.
  EXPECT_EQ(edited, 0);
  // The other member sees the caret where it went, and a move back to where
  // it stood before the edit is a move it sees too.
  EXPECT_TRUE(publishes(c.caretAfter))
      << "published: " << publishedCaret().value_or(CursorRange{-1, -1}).head;
  placeCaret(editor, c.caretBefore);
  EXPECT_TRUE(publishes(c.caretBefore))
      << "published: " << publishedCaret().value_or(CursorRange{-1, -1}).head;
}

// The caret stands at 6 in each case. Three characters put in at 2 push it to 9, while the same
// three put in at 6 or 8 leave it, so text inserted exactly at the caret ends up to its right.
// Removing 4 to 8 takes the ground from under it and it falls back to 4.
INSTANTIATE_TEST_SUITE_P(Table, RemoteEdits,
                         ::testing::Values(RemoteCase{"InsertBeforeMovesIt", 2, 0, "abc", 6, 9},
                                           RemoteCase{"InsertAtItLeavesIt", 6, 0, "abc", 6, 6},
                                           RemoteCase{"InsertAfterLeavesIt", 8, 0, "abc", 6, 6},
                                           RemoteCase{"DeletionAroundItGoesToItsStart", 4, 4, "", 6, 4},
                                           RemoteCase{"NewLineBeforeMovesIt", 0, 0, "\n", 6, 7}),
                         test::CaseName());

// Another member's edits in lines above the screen move nothing on it: the
// view asks for no frame of its lines, which stay where they were, and the
// lines changed show their new text once scrolled to.
TEST_F(EditorTest, AnotherMembersEditsAboveTheScreenRepaintNothingOnIt) {
  QString text;
  for (int i = 0; i < 60; ++i) text += QStringLiteral("line %1 of the draft\n").arg(i);
  collab.seed(peer->seedState(text).toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session, {}, WritingFormat::latex, QSize(420, 240));
  QScrollBar* bar = editor.view()->verticalScrollBar();
  bar->setValue(30);
  placeCaret(editor, editor.view()->document()->findBlockByNumber(34).position());
  // Lays the lines out and draws them now; otherwise that first frame would be counted among the
  // requests recorded below.
  editor.repaint();
  const VisibleLines before = editor.view()->visible();
  ASSERT_FALSE(before.lines.isEmpty());
  ASSERT_GE(before.lines.first().index, 30);
  QList<QRect> requests;
  QObject::connect(editor.view(), &QPlainTextEdit::updateRequest, &editor, [&](const QRect& rect, int dy) {
    // A request with a non-zero dy scrolls the viewport, so it is recorded as if the whole of it
    // had been asked for.
    requests << (dy != 0 ? editor.view()->viewport()->rect() : rect);
  });
  // Two edits in one read: one change of lines 2 to 5 in the view.
  openPeer();
  const qint64 second = text.indexOf(QStringLiteral("line 2 "));
  const qint64 fifth = text.indexOf(QStringLiteral("line 5 ")) + 3;
  collab.addUpdate(peer->localEdit(QStringLiteral("peer"), fifth, 0, QStringLiteral("!")).toStdString());
  collab.addUpdate(peer->localEdit(QStringLiteral("peer"), second, 0, QStringLiteral(">> ")).toStdString());
  announce();
  ASSERT_TRUE(test::waitUntil([&] { return editor.mirror().contains(QStringLiteral(">> line 2")); }));
  QCoreApplication::processEvents();
  // The caret keeps its place on screen; Qt repaints the few pixels of its
  // rectangle and nothing more.
  const QRect caretBox = editor.view()->cursorRect().adjusted(-8, -4, 8, 4);
  const QRect port = editor.view()->viewport()->rect();
  for (const QRect& rect : requests) {
    EXPECT_TRUE(!rect.intersects(port) || caretBox.contains(rect))
        << "a change above the screen asked for a frame of " << rect.width() << "x" << rect.height();
  }
  editor.repaint();
  // Compares index, offset and visual line count of the lines on screen as well as the caret's
  // line, so a shift by a single line would show.
  EXPECT_EQ(editor.view()->visible(), before);
  bar->setValue(0);
  editor.repaint();
  // Finds a line among those on screen. A line that is not shown gives an empty string, so the
  // checks below also fail when scrolling did not bring it into view.
  const auto shown = [&](int line) {
    for (const VisibleLine& visible : editor.view()->visible().lines)
      if (visible.index == line) return visible.block.text();
    return QString();
  };
  EXPECT_EQ(shown(2), QStringLiteral(">> line 2 of the draft"));
  EXPECT_EQ(shown(5), QStringLiteral("lin!e 5 of the draft"));
}

TEST_F(EditorTest, ARemoteCarriageReturnStaysInItsLineAndInTheSharedText) {
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  // A bare carriage return between the two words. If the view took it for a line break, its block
  // count and its offsets would part from the shared text.
  peerEdits(5, 0, QStringLiteral("\r"));
  ASSERT_TRUE(test::waitUntil([&] { return editor.mirror() == QStringLiteral("Hello\r world"); }));
  // One line in the view as in the shared text.
  EXPECT_EQ(editor.view()->document()->blockCount(), 1);
  // The text has 12 code units now, the return included, so this is its end.
  placeCaret(editor, 12);
  QTest::keyClicks(editor.view(), QStringLiteral("!"));
  // The edit is the one character: the co-editor's return is kept.
  EXPECT_EQ(session.text(), QStringLiteral("Hello\r world!"));
}

TEST_F(EditorTest, UndoActsOnTheSharedHistoryAndNeverOverFixedText) {
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  placeCaret(editor, 11);
  QTest::keyClicks(editor.view(), QStringLiteral("!"));
  ASSERT_EQ(session.text(), QStringLiteral("Hello world!"));
  // The key must undo in the session's history: the session's text is checked as well as the
  // view's, and a view that undid on its own would leave the two apart.
  QTest::keyClick(editor.view(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(session.text(), QStringLiteral("Hello world"));
  EXPECT_EQ(viewText(editor), QStringLiteral("Hello world"));
  QTest::keyClick(editor.view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(viewText(editor), QStringLiteral("Hello world!"));

  // The editor over fixed text has no session. Both the letter and the undo key must leave its
  // text as it was.
  auto& fixed = makeEditor(nullptr, QStringLiteral("fixed"));
  fixed.view()->setFocus();
  QTest::keyClicks(fixed.view(), QStringLiteral("x"));
  QTest::keyClick(fixed.view(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(viewText(fixed), QStringLiteral("fixed"));
}

// A key with its modifiers and the number of times onFind and onReplace are expected to be called
// for it, which is 0 or 1.
struct KeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  int finds;
  int replaces;
};

class FindKeys : public EditorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(FindKeys, AreTakenOnlyWhenTheySay) {
  const KeyCase& c = GetParam();
  // Fixed text is used on purpose: the find keys have to work where typing does not, and a key
  // that is not taken must not end up in the text either.
  auto& editor = makeEditor(nullptr, QStringLiteral("read only"));
  QTest::keyClick(editor.view(), Qt::Key(c.key), c.modifiers);
  EXPECT_EQ(finds, c.finds);
  EXPECT_EQ(replaces, c.replaces);
  EXPECT_EQ(viewText(editor), QStringLiteral("read only"));
}

// The modifiers have to match exactly. F with Control or Meta opens find, but the same key with
// Shift or Alt added is left alone; H with Control asks for replace and with Shift added does
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, FindKeys,
    ::testing::Values(KeyCase{"CtrlF", Qt::Key_F, Qt::ControlModifier, 1, 0},
                      KeyCase{"MetaF", Qt::Key_F, Qt::MetaModifier, 1, 0},
                      KeyCase{"CtrlShiftF", Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, 0, 0},
                      KeyCase{"CtrlAltF", Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, 0, 0},
                      KeyCase{"CtrlH", Qt::Key_H, Qt::ControlModifier, 0, 1},
                      KeyCase{"CtrlShiftH", Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier, 0, 0}),
    test::CaseName());

TEST_F(EditorTest, AGhostShowsOnlyAtALineEndAndWalksAsItIsTyped) {
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  placeCaret(editor, 3);
  // Offset 3 is in the middle of the line, so the ghost is refused and false is returned.
  EXPECT_FALSE(handle.setGhost(QStringLiteral(" again")));
  placeCaret(editor, 11);
  ASSERT_TRUE(handle.setGhost(QStringLiteral(" again")));
  EXPECT_EQ(handle.ghostLine(), 1);
  // The typed space equals the first character of the ghost, so the ghost is shortened instead of
  // dropped: from offset 11 with " again" to offset 12 with "again". No drop is reported for it.
  QTest::keyClicks(editor.view(), QStringLiteral(" "));
  ASSERT_TRUE(editor.ghost());
  EXPECT_EQ(*editor.ghost(), (GhostSuggestion{12, QStringLiteral("again")}));
  QCoreApplication::processEvents();
  EXPECT_EQ(ghostDrops, 0);
  // The next character of the ghost is "a", so an "x" drops it. The callback is deferred, which is
  // why events are processed before the count is read.
  QTest::keyClicks(editor.view(), QStringLiteral("x"));
  EXPECT_FALSE(editor.ghost());
  QCoreApplication::processEvents();
  EXPECT_EQ(ghostDrops, 1);
  // Over fixed text there is no ghost.
  auto& fixed = makeEditor(nullptr, QStringLiteral("x"));
  placeCaret(fixed, 1);
  EXPECT_FALSE(handle.setGhost(QStringLiteral("y")));
}

TEST_F(EditorTest, AnAcceptedGhostIsOneUndoStep) {
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  placeCaret(editor, 11);
  // Typed right before the ghost is accepted. If the accepted text joined this typing in one undo
  // group, the undo below would take the exclamation mark away too.
  QTest::keyClicks(editor.view(), QStringLiteral("!"));
  ASSERT_TRUE(handle.setGhost(QStringLiteral(" Bye.")));
  QTest::keyClick(editor.view(), Qt::Key_Tab);
  EXPECT_EQ(session.text(), QStringLiteral("Hello world! Bye."));
  EXPECT_FALSE(editor.ghost());
  QTest::keyClick(editor.view(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(session.text(), QStringLiteral("Hello world!"));
  // Escape drops a ghost and Tab without one is the view's.
  ASSERT_TRUE(handle.setGhost(QStringLiteral("?")));
  // Escape removes the suggestion and leaves the text alone.
  QTest::keyClick(editor.view(), Qt::Key_Escape);
  EXPECT_FALSE(editor.ghost());
  EXPECT_EQ(session.text(), QStringLiteral("Hello world!"));
}

TEST_F(EditorTest, ARemoteEditDropsTheGhost) {
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  placeCaret(editor, 11);
  ASSERT_TRUE(handle.setGhost(QStringLiteral("!")));
  // The insertion is at the start of the text, far from the ghost at its end. The ghost goes all
  // the same, since the offset it was made for no longer fits.
  peerEdits(0, 0, QStringLiteral(">"));
  ASSERT_TRUE(test::waitUntil([&] { return editor.mirror() == QStringLiteral(">Hello world"); }));
  EXPECT_FALSE(editor.ghost());
  ASSERT_TRUE(test::waitUntil([&] { return ghostDrops == 1; }));
}

TEST_F(EditorTest, FindStepsAndWrapsBothWays) {
  // The five matches start at 0, 8, 16, 24 and 32.
  collab.seed(peer->seedState(QStringLiteral("cat dog cat dog cat dog cat dog cat")).toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  handle.find(QStringLiteral("cat"));
  ASSERT_TRUE(waitFind(editor));
  EXPECT_EQ(handle.findState(), (FindState{5, 0}));
  // Going back from the first match wraps to the last, index 4, which starts at 32; the step
  // forward wraps to the first again.
  handle.findNext(true);
  EXPECT_EQ(handle.findState(), (FindState{5, 4}));
  EXPECT_EQ(handle.selection(), QStringLiteral("cat"));
  EXPECT_EQ(editor.view()->textCursor().selectionStart(), 32);
  handle.findNext(false);
  EXPECT_EQ(handle.findState(), (FindState{5, 0}));
  // An unclosed group is no valid expression. The handle then shows the error together with a
  // count of 0 and index -1: there is a query, so the state is set, but it has no match.
  handle.find(QStringLiteral("("), WritingSearchOptions{.regexp = true});
  ASSERT_TRUE(waitFind(editor));
  EXPECT_EQ(handle.findError(), QStringLiteral("Invalid regular expression"));
  EXPECT_EQ(handle.findState(), (FindState{0, -1}));
}

// Keystrokes with the find strip open: the matches follow on the lines each
// keystroke touched, at once and with no search of the whole text, and the
// line index that go-to-line reads follows every keystroke, line breaks
// typed and removed among them.
TEST_F(EditorTest, TypingWithFindOpenFollowsTheMatchesAndTheLinesAtOnce) {
  collab.seed(peer->seedState(QStringLiteral("cat dog\ncat\ndog cat")).toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  handle.find(QStringLiteral("cat"));
  ASSERT_TRUE(waitFind(editor));
  // Matches start at 0, 8 and 16. The step selects the second, so the edits below have a current
  // match whose place can be followed.
  handle.findNext(false);
  ASSERT_EQ(handle.findState(), (FindState{3, 1}));
  // Checks the editor against values worked out from scratch: a new search over the session's text
  // gives the expected number of matches, and adding up line lengths gives the expected start of
  // each line. It does not wait, because a running search would mean that the whole text is being
  // scanned again. goToLine moves the caret, so each step below has to place it anew.
  const auto expectInStep = [&](const std::string& after) {
    const QString text = session.text();
    EXPECT_EQ(editor.mirror(), text) << after;
    EXPECT_FALSE(editor.findRunning()) << after << ": the whole text was searched again";
    ASSERT_TRUE(handle.findState()) << after;
    EXPECT_EQ(handle.findState()->count, WritingSearch(QStringLiteral("cat"), {}).matches(text).size())
        << after;
    const QStringList lines = text.split(u'\n');
    qint64 start = 0;
    for (int line = 0; line < lines.size(); ++line) {
      handle.goToLine(line + 1);
      EXPECT_EQ(caret(editor), start) << after << ", line " << line + 1;
      start += lines[line].size() + 1;
    }
  };
  // Offset 11 is the end of the second line: 8 for "cat dog" with its line feed and 3 for "cat".
  // The new match comes after the current one, so the count grows to 4 and the index stays 1.
  placeCaret(editor, 11);
  QTest::keyClicks(editor.view(), QStringLiteral(" cat"));
  EXPECT_EQ(session.text(), QStringLiteral("cat dog\ncat cat\ndog cat"));
  EXPECT_EQ(handle.findState(), (FindState{4, 1})) << "the current match moved";
  expectInStep("a match typed");

  // Between the "c" and the "a" of the current match, so the line break destroys a match that both
  // resulting lines touched.
  placeCaret(editor, 9);
  QTest::keyClick(editor.view(), Qt::Key_Return);
  EXPECT_EQ(session.text(), QStringLiteral("cat dog\nc\nat cat\ndog cat"));
  expectInStep("a line broken inside a match");

  // The start of the line just made, since the "c" is at 8 and the line feed at 9. Backspace
  // removes the line feed and the match has to come back.
  placeCaret(editor, 10);
  QTest::keyClick(editor.view(), Qt::Key_Backspace);
  EXPECT_EQ(session.text(), QStringLiteral("cat dog\ncat cat\ndog cat"));
  expectInStep("the lines joined again");

  // Selects the first line with its line feed, 8 code units, so a single key removes a match,
  // removes a line and changes the start of what follows.
  placeCaret(editor, 0, 8);
  QTest::keyClicks(editor.view(), QStringLiteral("x"));
  EXPECT_EQ(session.text(), QStringLiteral("xcat cat\ndog cat"));
  expectInStep("the first line replaced");

  // The end of the text: 8 for "xcat cat", 1 for the line feed and 7 for "dog cat".
  placeCaret(editor, 16);
  QTest::keyClick(editor.view(), Qt::Key_Return);
  QTest::keyClicks(editor.view(), QStringLiteral("cat"));
  EXPECT_EQ(session.text(), QStringLiteral("xcat cat\ndog cat\ncat"));
  expectInStep("a line typed at the end");
}

TEST_F(EditorTest, ReplaceSelectsFirstThenReplacesAndMovesOn) {
  collab.seed(peer->seedState(QStringLiteral("cat dog cat")).toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  handle.find(QStringLiteral("cat"));
  ASSERT_TRUE(waitFind(editor));
  placeCaret(editor, 5);
  // The caret at 5 selects nothing, so the first call just selects the match that starts at 8 and
  // returns false. The same call again finds that match selected and replaces it.
  EXPECT_FALSE(handle.replaceMatch(QStringLiteral("cow")));
  EXPECT_EQ(handle.selection(), QStringLiteral("cat"));
  EXPECT_EQ(handle.findState(), (FindState{2, 1}));
  EXPECT_TRUE(handle.replaceMatch(QStringLiteral("cow")));
  EXPECT_EQ(session.text(), QStringLiteral("cat dog cow"));
  // The search wraps to the first match, selected at once.
  EXPECT_EQ(handle.selection(), QStringLiteral("cat"));
  EXPECT_EQ(editor.view()->textCursor().selectionStart(), 0);
}

TEST_F(EditorTest, ReplaceAllIsOneChangeAndOneUndoStep) {
  collab.seed(peer->seedState(QStringLiteral("cat dog cat dog cat")).toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  handle.find(QStringLiteral("(c)at"), WritingSearchOptions{.regexp = true});
  ASSERT_TRUE(waitFind(editor));
  // Inside the second match, which covers 8 to 11. Replace-all has to find a new place for a caret
  // whose text goes away; it ends at 11, behind the replacement.
  placeCaret(editor, 9);
  const std::size_t postsBefore = updatePosts();
  // $1 stands for the captured "c", so each "cat" becomes "cow". The return value is the number of
  // matches replaced.
  EXPECT_EQ(handle.replaceAllMatches(QStringLiteral("$1ow")), 3);
  EXPECT_EQ(session.text(), QStringLiteral("cow dog cow dog cow"));
  EXPECT_EQ(viewText(editor), session.text());
  EXPECT_EQ(caret(editor), 11);
  ASSERT_TRUE(test::waitUntil([&] { return session.pendingCount() == 0; }));
  // One update went out for the three replacements.
  EXPECT_EQ(updatePosts(), postsBefore + 1);
  // One undo brings back the three words, which shows that the replacements were one group in the
  // session.
  QTest::keyClick(editor.view(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(session.text(), QStringLiteral("cat dog cat dog cat"));
  // Nothing is replaced over fixed text.
  auto& fixed = makeEditor(nullptr, QStringLiteral("cat"));
  // Find itself works over fixed text, so there is a match to replace; the refusal comes from the
  // editor not being editable.
  handle.find(QStringLiteral("cat"));
  ASSERT_TRUE(waitFind(fixed));
  EXPECT_EQ(handle.replaceAllMatches(QStringLiteral("x")), 0);
  EXPECT_FALSE(handle.replaceMatch(QStringLiteral("x")));
  EXPECT_FALSE(handle.canReplace());
}

// A line of 280,000 code units is coloured around the part on screen, and
// scrolling to its end colours the citations and matches shown there.
TEST_F(EditorTest, ALongLineIsColouredWhereItShows) {
  QString text;
  while (text.size() < 280000) text += QStringLiteral("word \\cite{k} ");
  auto& editor = makeEditor(nullptr, text);
  handle.find(QStringLiteral("word"));
  ASSERT_TRUE(waitFind(editor));
  // True when a format with a background covers the column. It repaints first, because the colours
  // of a long line follow the part being shown and are looked up after that part was drawn.
  const auto colouredAt = [&](qsizetype at) {
    editor.repaint();
    editor.view()->viewport()->repaint();
    const QTextBlock block = editor.view()->document()->firstBlock();
    const auto formats = block.layout()->formats();
    return std::any_of(formats.begin(), formats.end(), [&](const QTextLayout::FormatRange& range) {
      return range.start <= at && at < range.start + range.length &&
             range.format.hasProperty(QTextFormat::BackgroundBrush);
    });
  };
  // The piece of text has 14 code units, so it is repeated 20,000 times and fills 280,000 exactly.
  // The first key is at 11, the last one close to the end, far outside the first screen.
  const qsizetype firstKey = text.indexOf(QStringLiteral("{k}")) + 1;
  const qsizetype lastKey = text.lastIndexOf(QStringLiteral("{k}")) + 1;
  const qsizetype lastWord = text.lastIndexOf(QStringLiteral("word"));
  EXPECT_TRUE(colouredAt(firstKey));
  EXPECT_TRUE(colouredAt(0));
  // The negative checks matter as much as the others: without them a line coloured from end to end
  // would pass, and that is the work the test is there to rule out.
  EXPECT_FALSE(colouredAt(lastKey));
  placeCaret(editor, int(text.size()));
  editor.view()->ensureCursorVisible();
  EXPECT_TRUE(colouredAt(lastKey));
  EXPECT_TRUE(colouredAt(lastWord));
  EXPECT_FALSE(colouredAt(firstKey));
}

// A pattern that runs into the engine's match limit finds the first "ab" but
// not the one after the runaway stretch: the scan is reported as too slow and
// replace-all, which would leave the later match, changes nothing.
TEST_F(EditorTest, ReplaceAllRefusesAScanThatDidNotFinish) {
  // The nested repeats can split the 30 letters in an exponential number of ways, and since a "c"
  // follows instead of a "b", the engine would have to try them before it gives up.
  const QString text = QStringLiteral("ab ") + QString(30, u'a') + QStringLiteral("c ab");
  collab.seed(peer->seedState(text).toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  handle.find(QStringLiteral("(a+)+b"), WritingSearchOptions{.regexp = true});
  ASSERT_TRUE(waitFind(editor));
  EXPECT_TRUE(editor.findUnfinished());
  EXPECT_EQ(handle.findError(), WritingSearchRun::tooSlowMessage);
  EXPECT_EQ(handle.replaceAllMatches(QStringLiteral("X")), 0);
  EXPECT_EQ(session.text(), text);
  // A pattern that finishes replaces every match again.
  handle.find(QStringLiteral("c ab"), WritingSearchOptions{.regexp = true});
  ASSERT_TRUE(waitFind(editor));
  EXPECT_FALSE(editor.findUnfinished());
  EXPECT_FALSE(handle.findError());
  EXPECT_EQ(handle.replaceAllMatches(QStringLiteral("X")), 1);
}

TEST_F(EditorTest, ACoEditorsInsertionKeepsTheCurrentMatch) {
  collab.seed(peer->seedState(QStringLiteral("one cat two cat three cat")).toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  // The matches start at 4, 12 and 22. From offset 10 the next one is at 12, so index 1 becomes
  // current.
  placeCaret(editor, 10);
  handle.find(QStringLiteral("cat"));
  ASSERT_TRUE(waitFind(editor));
  ASSERT_EQ(handle.findState(), (FindState{3, 1}));
  peerEdits(0, 0, QStringLiteral("a cat "));
  // The six inserted characters contain a match of their own in front of the others. The current
  // match moves from 12 to 18 and is now the third of four: the index changes so that the match
  // can stay the same.
  ASSERT_TRUE(test::waitUntil([&] { return handle.findState() == FindState{4, 2}; }));
}

TEST_F(EditorTest, InsertOperationsAreOneStepEach) {
  collab.seed(peer->seedState(QStringLiteral("\t\tindented\n")).toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  placeCaret(editor, 4);
  // The new line takes over the two tabs of the line below it. The caret ends behind the inserted
  // word: two tabs and five letters make 7.
  ASSERT_TRUE(handle.insertLineAbove(QStringLiteral("above")));
  EXPECT_EQ(session.text(), QStringLiteral("\t\tabove\n\t\tindented\n"));
  EXPECT_EQ(caret(editor), 7);
  // The end of the indented line: 8 for the first line with its line feed, then 10. The line has
  // text, so the block is set off by an empty line, and the two spaces at the block's end are cut.
  placeCaret(editor, 18);
  ASSERT_TRUE(handle.insertBlock(QStringLiteral("Block  ")));
  EXPECT_EQ(session.text(), QStringLiteral("\t\tabove\n\t\tindented\n\nBlock\n\n"));
  // An end before the start is refused and the text stays as it is.
  EXPECT_FALSE(handle.replaceRange(5, 2, QStringLiteral("x")));
  EXPECT_TRUE(handle.replaceRange(2, 7, QStringLiteral("over")));
  EXPECT_EQ(session.text(), QStringLiteral("\t\tover\n\t\tindented\n\nBlock\n\n"));
  // Takes back the replacement and leaves the two insertions before it in place, so they did not
  // share its undo step.
  QTest::keyClick(editor.view(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(session.text(), QStringLiteral("\t\tabove\n\t\tindented\n\nBlock\n\n"));
  // Targets outside the text are brought to its first and last line. The text has six lines by
  // now, and cursorLine counts from 0, hence 5.
  handle.goToLine(-3);
  EXPECT_EQ(handle.cursorLine(), 0);
  handle.goToLine(99);
  EXPECT_EQ(handle.cursorLine(), 5);
}

// A wrapped line and a co-editor whose selection spans three lines.
// Each laid-out line carries its colours as formats; setting them must not
// leave the line marked changed, or the next key reports every line laid
// out since as changed with it and all of them are laid out again.
TEST_F(EditorTest, AKeyChangesAndRepaintsItsOwnLineUnlessItWrapsAnew) {
  const QString text = citedLines();
  collab.seed(peer->seedState(text).toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session, {}, WritingFormat::latex, QSize(420, 400));
  handle.find(QStringLiteral("here"));
  ASSERT_TRUE(waitFind(editor));
  editor.repaint();
  QList<std::pair<int, int>> changes;  // from, to in the new text
  // Qt reports the position, the number of characters removed and the number added. Position and
  // position plus added bound the part of the new text that the document regards as changed.
  QObject::connect(editor.view()->document(), &QTextDocument::contentsChange, &editor,
                   [&](int from, int, int added) {
                     changes << std::pair{from, from + added};
                   });
  QList<QRect> requests;
  QObject::connect(editor.view(), &QPlainTextEdit::updateRequest, &editor, [&](const QRect& rect, int dy) {
    requests << (dy != 0 ? editor.view()->viewport()->rect() : rect);
  });
  const QRect port = editor.view()->viewport()->rect();
  const QTextBlock fifth = editor.view()->document()->findBlockByNumber(4);
  const int lineStart = fifth.position();
  // Column 6 of the fifth line is right behind its number, outside both the citation and the
  // match, so typing there leaves them whole.
  placeCaret(editor, lineStart + 6);
  // The first key after lines were first laid out takes their marks along.
  QTest::keyClicks(editor.view(), QStringLiteral("a"));
  editor.repaint();
  // The records start here, so that the two keys that follow are judged without the effects of the
  // first layout.
  changes.clear();
  requests.clear();
  QTest::keyClicks(editor.view(), QStringLiteral("b"));
  editor.repaint();
  QTest::keyClicks(editor.view(), QStringLiteral("c"));
  ASSERT_EQ(changes.size(), 2);
  for (const auto& [from, to] : changes) {
    EXPECT_GE(from, lineStart);
    // The block's length counts its separator, so a change may reach the end of the line but not
    // the line after it.
    EXPECT_LE(to, lineStart + fifth.length()) << "a line laid out before the key was reported with it";
  }
  ASSERT_FALSE(requests.isEmpty());
  for (const QRect& rect : requests)
    EXPECT_FALSE(rect.contains(port)) << "a key on one line repainted the view";
  // The other lines keep their highlights, the typed line has its own.
  ASSERT_EQ(session.text(), QString(text).insert(lineStart + 6, QStringLiteral("abc")));
  // Counts the shaded ranges of a line's layout. Each line has a citation and the word searched
  // for, so an intact line has at least 2.
  const auto highlighted = [&](int line) {
    int shaded = 0;
    for (const auto& range : editor.view()->document()->findBlockByNumber(line).layout()->formats())
      shaded += range.format.hasProperty(QTextFormat::BackgroundBrush) ? 1 : 0;
    return shaded;
  };
  editor.repaint();
  EXPECT_GE(highlighted(4), 2) << "the typed line's citation and match";
  EXPECT_GE(highlighted(7), 2) << "a line the key never touched";

  // Typing the line past the width wraps it: what follows moves down, so
  // the whole view is asked for, and the next line sits below both slots.
  requests.clear();
  // Sixty more letters do not fit beside the existing text in an editor 420 wide, so the line
  // needs a further visual line.
  QTest::keyClicks(editor.view(), QString(60, u'w'));
  QCoreApplication::processEvents();
  EXPECT_TRUE(
      std::any_of(requests.begin(), requests.end(), [&](const QRect& r) { return r.contains(port); }));
  editor.repaint();
  const VisibleLines& visible = editor.view()->visible();
  const auto wrapped = std::find_if(visible.lines.begin(), visible.lines.end(),
                                    [](const VisibleLine& line) { return line.index == 4; });
  ASSERT_NE(wrapped, visible.lines.end());
  ASSERT_GT(wrapped->visualLines, 1);
  ASSERT_NE(wrapped + 1, visible.lines.end());
  // Each visual line takes a slot of 24 pixels, so the next line starts that many slots further
  // down.
  EXPECT_EQ((wrapped + 1)->offset.y(), wrapped->offset.y() + 24 * wrapped->visualLines);
}

// The lines laid out and styled as they showed are no change of the text:
// once the loop was idle, the first key reports its own line alone, and the
// other lines keep their layouts and highlights.
TEST_F(EditorTest, TheFirstKeyAfterTheLinesShowedReportsItsOwnLine) {
  const QString text = citedLines();
  collab.seed(peer->seedState(text).toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session, {}, WritingFormat::latex, QSize(420, 400));
  editor.repaint();
  const QTextBlock fifth = editor.view()->document()->findBlockByNumber(4);
  const int lineStart = fifth.position();
  placeCaret(editor, lineStart + 6);
  editor.repaint();
  // This is the idle moment the test is about: work that the editor put off while drawing can run
  // before the first key arrives.
  QCoreApplication::processEvents();
  QList<std::pair<int, int>> changes;  // from, to in the new text
  QObject::connect(editor.view()->document(), &QTextDocument::contentsChange, &editor,
                   [&](int from, int, int added) {
                     changes << std::pair{from, from + added};
                   });
  // Three lines below the one typed into, and laid out already. Its line count would drop to 0 if
  // the key made Qt throw the layout away.
  const QTextBlock eighth = editor.view()->document()->findBlockByNumber(7);
  ASSERT_GT(eighth.layout()->lineCount(), 0);
  QTest::keyClicks(editor.view(), QStringLiteral("a"));
  ASSERT_EQ(changes.size(), 1);
  EXPECT_GE(changes[0].first, lineStart) << "lines styled before the key were reported with it";
  EXPECT_LE(changes[0].second, lineStart + fifth.length());
  EXPECT_EQ(session.text(), QString(text).insert(lineStart + 6, QStringLiteral("a")));
  EXPECT_GT(eighth.layout()->lineCount(), 0) << "a line the key never touched was dropped";
  editor.repaint();
  // No search is open in this test, so the citation is the one shaded part to expect.
  int citations = 0;
  for (const auto& range : eighth.layout()->formats())
    citations += range.format.hasProperty(QTextFormat::BackgroundBrush);
  EXPECT_GE(citations, 1) << "a line the key never touched lost its highlight";
}

// The lines on screen keep the glyphs they were shaped with, so that the
// next frame (after a key, or the whole editor again) draws them without
// shaping them again; lines that leave the screen let them go once the loop
// is idle, so a screen's worth is held, not one for every line shown.
TEST_F(EditorTest, OnlyTheLinesOnScreenKeepTheirShapedGlyphs) {
  QString text;
  for (int i = 0; i < 60; ++i) text += QStringLiteral("line %1 cites \\citep{key} here\n").arg(i);
  collab.seed(peer->seedState(text).toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session, {}, WritingFormat::latex, QSize(420, 400));
  editor.repaint();
  QCoreApplication::processEvents();
  // The layout's cache flag shows whether a line holds on to its shaped glyphs, so the checks
  // below read it for lines on and off the screen.
  const auto layoutOf = [&](int line) { return editor.view()->document()->findBlockByNumber(line).layout(); };
  const auto onScreen = [&](int line) {
    const VisibleLines& visible = editor.view()->visible();
    return std::any_of(visible.lines.cbegin(), visible.lines.cend(),
                       [line](const VisibleLine& shown) { return shown.index == line; });
  };
  ASSERT_TRUE(onScreen(3));
  ASSERT_FALSE(onScreen(50));
  const int fourth = editor.view()->document()->findBlockByNumber(3).position();
  placeCaret(editor, fourth + 4);
  QTest::keyClicks(editor.view(), QStringLiteral("ab"));
  editor.repaint();
  QCoreApplication::processEvents();
  // The first line, the line typed into and one further down, which the key did not touch; the
  // three are on screen together.
  for (const int line : {0, 3, 10}) EXPECT_TRUE(layoutOf(line)->cacheEnabled()) << line;
  EXPECT_FALSE(layoutOf(50)->cacheEnabled());
  // A new line moves every line below it one down: the one pushed off the
  // screen lets go too.
  const int last = editor.view()->visible().lines.last().index;
  placeCaret(editor, editor.view()->document()->findBlockByNumber(1).position());
  QTest::keyClick(editor.view(), Qt::Key_Return);
  editor.repaint();
  QCoreApplication::processEvents();
  ASSERT_FALSE(onScreen(last + 1));
  EXPECT_FALSE(layoutOf(last + 1)->cacheEnabled());
  QScrollBar* bar = editor.view()->verticalScrollBar();
  bar->setValue(bar->maximum());
  editor.repaint();
  // Scrolling alone does not release the glyphs at once; that is left until the loop has run.
  QCoreApplication::processEvents();
  ASSERT_FALSE(onScreen(3));
  ASSERT_TRUE(onScreen(55));
  EXPECT_FALSE(layoutOf(3)->cacheEnabled());
  EXPECT_TRUE(layoutOf(55)->cacheEnabled());
  // Both are laid out in the editor's slots, the one left as well.
  for (const int line : {3, 55}) {
    ASSERT_GT(layoutOf(line)->lineCount(), 0);
    EXPECT_GT(layoutOf(line)->lineAt(0).y(), 0.5) << line;
  }
  // The later insertion is applied first, so the position of the first line feed, taken from the
  // original text, is still right for the second one.
  EXPECT_EQ(session.text(),
            QString(text).insert(fourth + 4, QStringLiteral("ab")).insert(text.indexOf(u'\n') + 1, u'\n'));
}

// Lines laid out as they are typed in (each key's line alone, the caret's
// line keeping its glyphs, a line wrapping anew, the caret moving on) draw
// exactly as the same text opened anew does, with its find highlights.
TEST_F(EditorTest, TypedLinesDrawAsTheSameTextOpenedAnew) {
  const QString text = citedLines();
  collab.seed(peer->seedState(text).toStdString());
  auto& session = openSession();
  auto& typed = makeEditor(&session, {}, WritingFormat::latex, QSize(420, 400));
  typed.find(QStringLiteral("here"), {});
  ASSERT_TRUE(waitFind(typed));
  typed.repaint();
  // Sends one key at a time, with events and a repaint in between. Sent together, the keys could
  // share one layout pass, and the line by line updates would not be tested.
  const auto typeAt = [&](int line, int column, const QString& keys) {
    placeCaret(typed, typed.view()->document()->findBlockByNumber(line).position() + column);
    for (const QChar key : keys) {
      QTest::keyClicks(typed.view(), QString(key));
      QCoreApplication::processEvents();
      typed.repaint();
    }
  };
  typeAt(3, 6, QStringLiteral("abc"));
  // Column 9 follows the three letters just typed. Forty more make the line wrap, which moves the
  // lines below it.
  typeAt(3, 9, QString(40, u'w'));
  typeAt(7, 0, QStringLiteral("here "));
  ASSERT_GT(typed.view()->document()->findBlockByNumber(3).lineCount(), 1) << "the typed line wraps";
  const int caretAt = caret(typed);
  // Without the focus no blinking caret is drawn, which could be in one image and not in the
  // other. The second editor is treated the same way.
  typed.view()->clearFocus();

  // Same text, size, search and caret, but no session: its lines are laid out in one go, which
  // makes it the reference for the editor that was typed into.
  auto& opened = makeEditor(nullptr, session.text(), WritingFormat::latex, QSize(420, 400));
  opened.find(QStringLiteral("here"), {});
  ASSERT_TRUE(waitFind(opened));
  ASSERT_EQ(opened.findMatches().size(), typed.findMatches().size());
  placeCaret(opened, caretAt);
  opened.view()->clearFocus();
  QCoreApplication::processEvents();
  const QImage before = typed.grab().toImage();
  const QImage after = opened.grab().toImage();
  ASSERT_EQ(before.size(), after.size());
  int differing = 0;
  // Counts the pixels that differ. The sizes were asserted to be equal first, so reading the same
  // coordinates in both images stays within bounds.
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) differing += before.pixel(x, y) != after.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

TEST_F(EditorTest, PaintsOneNumberAndOneBandPerWrappedLineAndTheCoEditors) {
  const QString longLine = QString(QStringLiteral("wrap ")).repeated(40);
  collab.seed(peer->seedState(QStringLiteral("first\n") + longLine + QStringLiteral("\nthird\nfourth"))
                  .toStdString());
  auto& session = openSession();
  auto& editor = makeEditor(&session, {}, WritingFormat::latex, QSize(420, 400));
  placeCaret(editor, 7);
  // The selection runs from column 2 of the first line to column 3 of the third: 6 for "first"
  // with its line feed, 200 for the long line, 1 for its line feed and 3 more make 210.
  peerCursor(session, QStringLiteral("u2"), CursorRange{2, qint64(6 + longLine.size() + 1 + 3)});
  ASSERT_EQ(session.cursors().size(), 1);
  editor.update();
  const QImage image = editor.grab().toImage();
  ASSERT_TRUE(test::waitUntil([&] { return handle.visibleLines().has_value(); }));
  const VisibleLines& visible = editor.view()->visible();
  ASSERT_GE(visible.lines.size(), 4);
  const VisibleLine& wrapped = visible.lines[1];
  ASSERT_GT(wrapped.visualLines, 1);
  EXPECT_EQ(visible.lines[2].offset.y(), wrapped.offset.y() + 24 * wrapped.visualLines);
  // The band covers every visual line of the caret's line, gutter included.
  const QColor band = QuorvelTokens::of(&editor).canvas;
  const QColor surface = QuorvelTokens::of(&editor).surface;
  // Two pixels into the last slot of the wrapped line. A band drawn for the first visual line
  // alone would miss this point.
  const int lastSlot = int(wrapped.offset.y() + 24 * (wrapped.visualLines - 1) + 2);
  EXPECT_EQ(image.pixelColor(2, lastSlot), band);
  // The line after it shows the plain surface colour, so the band ends where the caret's line
  // ends.
  EXPECT_EQ(image.pixelColor(2, int(visible.lines[2].offset.y() + 2)), surface);
  // The co-editor's caret on the third line, in its colour, with a label.
  const QPointF head = visible.lines[2].offset + visible.lines[2].caretOffset(3) + QPointF(44, 0);
  EXPECT_EQ(image.pixelColor(int(head.x()) + 1, int(head.y() + 12)), QColor(QStringLiteral("#AA0000")));
  // Four pixels above the line's top, so this point belongs to the label and not to the caret.
  EXPECT_EQ(image.pixelColor(int(head.x()) + 3, int(head.y()) - 4), QColor(QStringLiteral("#AA0000")));
}

// A text in one of the two formats with the one citation it holds. Start and end of the citation
// count in the whole text, not in its line.
struct HoverCase {
  const char* name;
  WritingFormat format;
  QString text;
  CitationPosition citation;
};

class CitationHover : public EditorTest, public ::testing::WithParamInterface<HoverCase> {};

// The pointer over a citation key reports the key once, with its place in
// the whole text; over other text nothing is reported, and coming back to
// the key reports it again.
TEST_P(CitationHover, ReportsTheKeyUnderThePointerOnce) {
  const HoverCase& c = GetParam();
  // Declared before the editor, because the hover callback writes to it through a reference and
  // the editor goes first at the end of the test.
  QList<std::pair<CitationPosition, QPointF>> reported;
  WritingEditor::Inputs in;
  in.format = c.format;
  in.handle = &handle;
  in.staticText = c.text;
  in.onCitationHover = [&](const CitationPosition& citation, QPointF at) {
    reported << std::pair{citation, at};
  };
  WritingEditor editor(std::move(in));
  editor.resize(640, 360);
  editor.show();
  // Waits until both lines are laid out; the second one's geometry is copied below to aim the
  // pointer.
  ASSERT_TRUE(test::waitUntil([&] { return editor.view()->visible().lines.size() == 2; }));
  const VisibleLine line = editor.view()->visible().lines[1];
  QWidget* viewport = editor.view()->viewport();
  // The middle of a column of the second line, in the viewport.
  const auto pointAt = [&](int column) {
    const QPointF corner = line.offset + line.caretOffset(column);
    // Line offsets count from the top of the editor while mouse events count from the viewport, so
    // the top margin is taken off. The 3 and 12 pixels move the point from the caret's corner into
    // the character.
    return QPoint(int(corner.x()) + 3, int(corner.y() - WritingSourceView::kTop + 12));
  };
  const auto moveTo = [&](QPoint point) {
    QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Delivered directly, so the report has been made when the call returns and the count can be
    // read without a wait.
    QCoreApplication::sendEvent(viewport, &move);
  };
  // Column of the key within the second line, which starts behind the first line feed: 21 - 11 =
  // 10 for LaTeX and 16 - 11 = 5 for Typst.
  const int keyColumn = int(c.citation.start - (c.text.indexOf(QLatin1Char('\n')) + 1));
  moveTo(pointAt(keyColumn + 1));
  ASSERT_EQ(reported.size(), 1);
  EXPECT_EQ(reported[0].first, c.citation);
  // The callback gets the point in the editor's coordinates, so the gutter and the top margin are
  // added back to the viewport point.
  EXPECT_EQ(reported[0].second.toPoint(),
            pointAt(keyColumn + 1) + QPoint(WritingSourceView::kGutter, WritingSourceView::kTop));
  moveTo(pointAt(keyColumn + 3));
  EXPECT_EQ(reported.size(), 1) << "the same key was reported again";
  // Leaving the key makes no report, but it ends the hover: the move back onto the same key counts
  // as a new one.
  moveTo(pointAt(1));
  EXPECT_EQ(reported.size(), 1);
  moveTo(pointAt(keyColumn + 2));
  ASSERT_EQ(reported.size(), 2);
  EXPECT_EQ(reported[1].first, c.citation);
}

// In the LaTeX text the second line starts at 11, "See " takes 4 and the command with its brace 6,
// so the key covers 21 to 28. In Typst one sign stands before it, which gives 16 to 23.
INSTANTIATE_TEST_SUITE_P(Table, CitationHover,
                         ::testing::Values(HoverCase{"Latex", WritingFormat::latex,
                                                     QStringLiteral("first line\nSee \\cite{knuth84} now"),
                                                     CitationPosition{QStringLiteral("knuth84"), 21, 28}},
                                           HoverCase{"Typst", WritingFormat::typst,
                                                     QStringLiteral("first line\nSee @knuth84 now"),
                                                     CitationPosition{QStringLiteral("knuth84"), 16, 23}}),
                         test::CaseName());

// A ghost left on screen when the session stops taking edits: Tab neither
// accepts it nor types into the text.
TEST_F(EditorTest, TabAfterTheSessionStopsBeingEditableChangesNothing) {
  auto& session = openSession();
  auto& editor = makeEditor(&session);
  placeCaret(editor, 11);
  ASSERT_TRUE(handle.setGhost(QStringLiteral(" again")));
  test::await(session.close());
  ASSERT_FALSE(session.editable());
  // The view follows the session with a delay, and a key sent before it is read-only would test
  // the ordinary case.
  ASSERT_TRUE(test::waitUntil([&] { return editor.view()->isReadOnly(); }));
  const int editsBefore = edited;
  QTest::keyClick(editor.view(), Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(viewText(editor), QStringLiteral("Hello world"));
  EXPECT_EQ(session.text(), QStringLiteral("Hello world"));
  EXPECT_EQ(editor.mirror(), QStringLiteral("Hello world"));
  EXPECT_EQ(edited, editsBefore);
  // Nor without a ghost.
  editor.setGhost(std::nullopt);
  QTest::keyClick(editor.view(), Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(viewText(editor), QStringLiteral("Hello world"));
}

// The wrapper of the block editor attaches its surface only once shown, hands
// over to a new surface, and detaches when it goes.
TEST(PlainEditorAttachment, AttachesWhileShownAndHandsOverToANewSurface) {
  WritingEditorHandle handle;
  PlainEditorController controller;
  PlainEditorSurface first(controller, handle);
  PlainEditorSurface second(controller, handle);
  // The attachment becomes its parent, so the child is deleted with it and needs no owner here.
  auto* child = new QWidget;
  auto attachment = std::make_unique<PlainEditorAttachment>(&first, child);
  EXPECT_EQ(child->parentWidget(), attachment.get());
  EXPECT_EQ(handle.surface(), nullptr) << "attached before it was shown";

  attachment->resize(300, 200);
  attachment->show();
  EXPECT_TRUE(handle.isAttached(&first));
  EXPECT_EQ(child->geometry(), QRect(0, 0, 300, 200));
  // The child has to follow each new size of the wrapper, not just the one it was first shown
  // with.
  attachment->resize(320, 150);
  EXPECT_EQ(child->geometry(), QRect(0, 0, 320, 150));
  // Hidden and shown again, it stays the one surface attached.
  attachment->hide();
  attachment->show();
  EXPECT_TRUE(handle.isAttached(&first));

  // The wrapper is visible, so the new surface is attached at once, and the old one must stop
  // listening or both would report to the same handle.
  attachment->setSurface(&second);
  EXPECT_TRUE(handle.isAttached(&second));
  EXPECT_FALSE(first.listening());
  // Destroying the wrapper detaches its surface, so the handle is not left with one whose editor
  // is gone.
  attachment.reset();
  EXPECT_EQ(handle.surface(), nullptr);
  EXPECT_FALSE(second.listening());

  // A surface given before the first showing waits for it.
  PlainEditorAttachment hidden(nullptr, nullptr);
  hidden.setSurface(&first);
  EXPECT_EQ(handle.surface(), nullptr);
  hidden.show();
  EXPECT_TRUE(handle.isAttached(&first));
}

TEST(EditorHandle, AnswersNeutrallyWithoutASurfaceAndTheLastToAttachWins) {
  WritingEditorHandle handle;
  // The cursor is kept in the handle itself, so it can be set and read while no surface is
  // attached, unlike the values that are asked of the surface.
  handle.setCursor({3, 4});
  EXPECT_FALSE(handle.insertAtCursor(QStringLiteral("x")));
  EXPECT_EQ(handle.replaceAllMatches(QStringLiteral("x")), 0);
  EXPECT_EQ(handle.selection(), QString());
  EXPECT_EQ(handle.cursorLine(), 0);
  EXPECT_FALSE(handle.canReplace());
  EXPECT_EQ(handle.cursor(), (CursorPosition{3, 4}));

  PlainEditorController controller;
  PlainEditorSurface plain(controller, handle);
  plain.attach();
  // Attached twice on purpose. If the second call connected the surface again, one geometry signal
  // would raise the tick by 2, which the check further down would catch.
  plain.attach();
  EXPECT_TRUE(handle.isAttached(&plain));
  // No block editor on the controller yet.
  EXPECT_FALSE(handle.insertAtCursor(QStringLiteral("x")));
  EXPECT_EQ(handle.beforeCursor(3), QString());
  EXPECT_FALSE(handle.supportsFindOptions());
  EXPECT_FALSE(handle.canReplace());
  controller.setCursor({3, 2});
  EXPECT_EQ(handle.cursorLine(), 2);
  EXPECT_EQ(handle.cursor(), (CursorPosition{2, 3}));
  const int tick = handle.geometryTick();
  controller.raiseGeometry();
  EXPECT_EQ(handle.geometryTick(), tick + 1);
  plain.detach();
  EXPECT_FALSE(plain.listening());
  EXPECT_EQ(handle.surface(), nullptr);

  // Another surface attached later: the plain one reaches the handle no
  // more, and its detach leaves the other attached.
  PlainEditorController other;
  PlainEditorSurface second(other, handle);
  plain.attach();
  second.attach();
  controller.setCursor({9, 1});
  controller.raiseGeometry();
  EXPECT_EQ(handle.cursor(), (CursorPosition{1, 1}));
  EXPECT_EQ(handle.geometryTick(), tick + 1);
  // detach compares the surface with the attached one, so a late detach from a surface that was
  // replaced does not clear its successor.
  plain.detach();
  EXPECT_TRUE(handle.isAttached(&second));
}

TEST(GhostHint, LabelsTheGrounding) {
  // Three wordings: none, the singular for 1 and the plural from there on. The label on screen
  // shows the same words in capitals.
  EXPECT_EQ(GhostHint::labelFor(0), QStringLiteral("Suggested from your text"));
  EXPECT_EQ(GhostHint::labelFor(1), QStringLiteral("Grounded in 1 library paper"));
  EXPECT_EQ(GhostHint::labelFor(2), QStringLiteral("Grounded in 2 library papers"));
  GhostHint hint(2);
  EXPECT_EQ(hint.label()->text(), QStringLiteral("GROUNDED IN 2 LIBRARY PAPERS"));
  // Made from a count alone, with nothing to open, the hint keeps its button hidden.
  EXPECT_FALSE(hint.openButton()->isVisibleTo(&hint));
}

TEST(FindStrip, CountsAndEnablesWhatTheStateAllows) {
  // The index counts from 0 and the label from 1, so index 4 of 5 reads as 5 of 5. The flag for an
  // invalid expression takes precedence over the count of 0, which would otherwise read as no
  // matches.
  EXPECT_EQ(FindStrip::countLabel(4, 5, false), QStringLiteral("5 OF 5"));
  EXPECT_EQ(FindStrip::countLabel(-1, 0, false), QStringLiteral("NO MATCHES"));
  EXPECT_EQ(FindStrip::countLabel(0, 0, true), QStringLiteral("INVALID REGEXP"));
  FindStrip strip;
  std::optional<WritingSearchOptions> chosen;
  int replaced = 0;
  strip.setInputs({.index = 0,
                   .count = 1,
                   .previous = [] {},
                   .next = [] {},
                   .close = [] {},
                   .replaceShown = true,
                   .toggleReplace = [] {},
                   .replace = [&] { ++replaced; },
                   .replaceAll = [] {},
                   .options = {},
                   .setOptions = [&](WritingSearchOptions o) { chosen = o; },
                   .error = std::nullopt});
  strip.show();
  EXPECT_EQ(strip.count()->text(), QStringLiteral("1 OF 1"));
  // The buttons are looked up once and used again after the second setInputs, so the strip has to
  // keep its button objects when its inputs change.
  const auto buttons = strip.findChildren<DButton*>();
  const auto byLabel = [&](const QString& label) {
    for (auto* b : buttons) {
      if (b->label() == label) return b;
    }
    // The cast gives both returns of the lambda the same type, which its deduced return type
    // requires.
    return static_cast<DButton*>(nullptr);
  };
  ASSERT_TRUE(byLabel(QStringLiteral("Regexp")));
  QTest::mouseClick(byLabel(QStringLiteral("Regexp")), Qt::LeftButton);
  // The strip hands over a full set of options with the one clicked turned on; the others keep the
  // values they were given.
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->regexp);
  EXPECT_FALSE(chosen->matchCase);
  ASSERT_TRUE(byLabel(QStringLiteral("Replace"))->isActionable());
  QTest::mouseClick(byLabel(QStringLiteral("Replace")), Qt::LeftButton);
  EXPECT_EQ(replaced, 1);
  // Without a way to replace there is no replace row.
  strip.setInputs({.index = -1, .count = 0, .replaceShown = true});
  EXPECT_FALSE(byLabel(QStringLiteral("Replace"))->isVisibleTo(&strip));
  EXPECT_EQ(strip.count()->text(), QStringLiteral("NO MATCHES"));
}

}  // namespace
}  // namespace quorvel
