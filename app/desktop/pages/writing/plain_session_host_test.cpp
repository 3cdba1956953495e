// The block editor's host over a live session of a Plain file, against the
// scripted service's shared state (tests/fixture_service/fixture_collab.h),
// with a peer's own bundle playing the other member.

#include "desktop/pages/writing/plain_session_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>

#include "data/api/writing_api.h"
#include "data/api_client.h"
#include "data/store/local_store_test_fixture.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/plain_editor/plain_field.h"
#include "fixture_collab.h"
#include "fixture_rich_updates.h"
#include "fixture_service.h"
#include "services/writing_collab_session.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FixtureCollab;

// Read once and kept for the whole test run. The session's bridge and the peer's are both made
// from this text, but as separate instances. A failed open is recorded as a test failure without
// stopping the test.
const QString& bundleSource() {
  static const QString source = [] {
    QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  }();
  return source;
}

// A heading "Notes" (positions 0 to 7) and a paragraph "ab" (7 to 11).
constexpr const char* kNotes =
    R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Notes"}]},)"
    R"({"type":"paragraph","content":[{"type":"text","text":"ab"}]}]})";

// Sets up one member's live session and host against the fixture service, plus a second member who
// works on a document of their own. Tests stand in for the service's event stream by calling
// event() themselves.
class PlainSessionHostTest : public test::LocalStoreTest {
 protected:
  void SetUp() override {
    LocalStoreTest::SetUp();
    collab.install(service);
    peer = YjsBridge::fromSource(bundleSource());
  }
  void TearDown() override {
    // Taken down from the user to the used: the editor points to the host, the host to the
    // session, and the session to the store that the base class tears down last.
    editor.reset();
    host.reset();
    session.reset();
    LocalStoreTest::TearDown();
  }

  WritingCollabSession& openSession() {
    WritingCollabSession::Inputs in;
    in.accountId = QStringLiteral("u1");
    in.api = &api;
    in.bridge = YjsBridge::fromSource(bundleSource());
    in.store = store.get();
    in.events = [this](QObject* context, std::function<void(const SseEvent&)> onEvent,
                       std::function<void()>) {
      // Keeps the session's event handler so that tests can call it directly. It is cleared when
      // the session's context object is destroyed, so a late event() fails its assertion and does
      // not call into a dead session.
      deliver = std::move(onEvent);
      QObject::connect(context, &QObject::destroyed, [this] { deliver = nullptr; });
    };
    in.writingId = QStringLiteral("w1");
    in.fileId = QStringLiteral("f1");
    in.plain = true;
    in.clock = &clock;
    session = std::make_unique<WritingCollabSession>(std::move(in));
    test::await(session->open());
    // Made after opening, so its first snapshot already holds the opened document, and `notified`
    // counts only what comes later.
    host = std::make_unique<PlainSessionHost>(session.get());
    QObject::connect(host.get(), &PlainEditorHost::changed, [this] { ++notified; });
    return *session;
  }
  void event(const char* name, Json data) {
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(deliver) << "the session is not listening";
    deliver(SseEvent{QString::fromLatin1(name), QString::fromStdString(data.dump())});
  }
  // The other member's document over the shared state as the service holds it.
  PlainYjsDocument& theirs() {
    // Built on first use from the snapshot plus the updates stored up to then, and reused
    // afterwards. Updates added later are not merged in, so the moment of the first call matters.
    if (!peerDocument) {
      QList<QString> updates{QString::fromStdString(collab.snapshot())};
      for (const auto& update : collab.updatePayloads()) updates << QString::fromStdString(update);
      peerDocument = PlainYjsDocument::open(peer, QStringLiteral("peer"), 5150, updates);
    }
    return *peerDocument;
  }
  void announce() {
    // The event names the file and epoch but carries no content, so the session has to fetch the
    // update itself.
    event("writing.collab", {{"writing_id", "w1"}, {"file_id", "f1"}, {"epoch", collab.epoch()}});
  }

  FixtureCollab collab{"w1", "f1", kNotes};
  test::FixtureService service;
  // Members are initialised in order of declaration: the client needs the service's address, and
  // the API needs the client.
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  WritingApi api{client};
  std::shared_ptr<YjsBridge> peer;
  std::unique_ptr<PlainYjsDocument> peerDocument;
  std::function<void(const SseEvent&)> deliver;
  std::unique_ptr<WritingCollabSession> session;
  std::unique_ptr<PlainSessionHost> host;
  std::unique_ptr<PlainEditor> editor;
  PlainEditorController controller;
  int notified = 0;
};

// The session is constructed but never opened, so the host has a session without a document. That
// is a different path from having no session at all.
TEST_F(PlainSessionHostTest, WithoutADocumentEveryMemberAnswersTheEmptyForm) {
  WritingCollabSession::Inputs in;
  in.api = &api;
  in.bridge = peer;
  in.store = store.get();
  in.plain = true;
  in.clock = &clock;
  WritingCollabSession unopened(std::move(in));
  PlainSessionHost lone(&unopened);
  EXPECT_TRUE(lone.blocks().isEmpty());
  EXPECT_EQ(lone.active(), PlainActive{});
  EXPECT_FALSE(lone.editable());
  EXPECT_FALSE(lone.copy(0, 1));
  EXPECT_FALSE(lone.select(PlainSelection::caret(1)));
  EXPECT_FALSE(lone.edit([](PlainEditingDocument& doc) { return doc.undo(); }));
}

TEST_F(PlainSessionHostTest, NotifiesOnlyForCursorsEditableAndANewGeneration) {
  WritingCollabSession& live = openSession();
  ASSERT_TRUE(host->editable()) << live.error().value_or("-").toStdString();
  EXPECT_EQ(host->blocks().size(), 2);
  EXPECT_EQ(host->generation(), 1);
  // Waits for a sync that succeeds, so that notifications left over from opening are not counted
  // after the reset below.
  ASSERT_TRUE(test::waitUntil([&] { return collab.headSeq() >= 0 && test::await(live.sync()); }));
  notified = 0;

  // A save changes the session's state twice and nothing the editor reads.
  ASSERT_TRUE(test::await(live.saveNow()));
  EXPECT_EQ(notified, 0);

  // A collaborator's cursor comes: once; the same awareness again: nothing.
  const QString payload = theirs().encodeAwareness(QStringLiteral("Grace"), QStringLiteral("#AA0000"),
                                                   CursorRange{8, 9}, QStringLiteral("u2"));
  event("writing.awareness", {{"writing_id", "w1"}, {"file_id", "f1"}, {"payload", payload.toStdString()}});
  EXPECT_EQ(notified, 1);
  ASSERT_EQ(host->cursors().size(), 1);
  // The paragraph opens at 7, so its text starts at 8. The range from 8 to 9 covers the "a", with
  // the head at its end.
  EXPECT_EQ(host->cursors().first().head, 9);
  event("writing.awareness", {{"writing_id", "w1"}, {"file_id", "f1"}, {"payload", payload.toStdString()}});
  EXPECT_EQ(notified, 1);

  // A reopened document has a new generation.
  notified = 0;
  test::await(live.reload());
  // At least one, not exactly one: the reload may pass through several states the host can tell
  // apart. The generation then shows that it was a single reopening, from 1 to 2.
  EXPECT_GE(notified, 1);
  EXPECT_EQ(host->generation(), 2);
  EXPECT_TRUE(host->editable());

  // Formatting this version cannot edit makes the file read-only.
  notified = 0;
  collab.addUpdate(test::unknownElementUpdate());
  // The sync reports failure, and the loss of `editable` reaches the editor as a single
  // notification.
  EXPECT_FALSE(test::await(live.sync()));
  EXPECT_FALSE(host->editable());
  EXPECT_EQ(notified, 1);
}

TEST_F(PlainSessionHostTest, TypingInTheEditorReachesThePeerAndTheirEditIsShown) {
  openSession();
  editor = std::make_unique<PlainEditor>(host.get(), &controller, PlainEditorOptions{});
  editor->resize(640, 360);
  editor->show();
  QApplication::setActiveWindow(editor.get());
  editor->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  // "a" starts at 8 and "b" at 9, so 10 is the end of the text and typing "cd" there gives "abcd".
  editor->setSelection(PlainSelection::caret(10));
  QCoreApplication::processEvents();

  QTest::keyClicks(editor.get(), QStringLiteral("cd"));
  // Runs the editor's frame work by hand, so the test does not depend on a real frame arriving.
  editor->runFrameJobs();
  QCoreApplication::processEvents();
  // First the typing must show up as pending, or the later wait for zero could succeed before
  // anything was queued. Only then is the test clock moved on, and the second wait also asks for a
  // stored update on the service.
  ASSERT_TRUE(test::waitUntil([&] { return session->pendingCount() > 0; }));
  clock.advance(200ms);
  ASSERT_TRUE(test::waitUntil([&] { return session->pendingCount() == 0 && collab.headSeq() >= 1; }));
  // The first call in this test, placed here on purpose: the peer's document is built with the
  // typed text already among the stored updates.
  theirs();
  EXPECT_TRUE(peerDocument->materialize().contains(QStringLiteral("abcd")))
      << peerDocument->materialize().toStdString();

  // Their edit at the start of the paragraph shows in the editor's field.
  const auto typed = peerDocument->textInput(8, 8, QStringLiteral(">> "), PlainSelection::caret(11));
  // The peer put three characters in at 8, which leaves their caret at 11. The update is stored
  // before it is announced, so it is there when the session comes to fetch it.
  collab.addUpdate(typed.update.toStdString());
  announce();
  ASSERT_TRUE(test::waitUntil([&] {
    // Looked up afresh on each try, and null is allowed for, since the field may be missing or
    // still hold the old text until the edit arrives.
    const PlainField* field = editor->fieldFor(8);
    return field && field->text() == QStringLiteral(">> abcd");
  }));
}

}  // namespace
}  // namespace quorvel
