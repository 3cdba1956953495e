// The live session against an independent editor: another member played by
// Node (collab_peer.mjs) on the pinned yjs and y-protocols of the script
// packages, not the client's bundle, edits the same file through the fixture
// service's collaboration endpoint and hears the project's event stream, as
// the client does. Its own executable, so that Node is started before any
// other thread exists (the thread checker cannot follow threads started
// after a fork). Without Node or the packages the tests fail.

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>

#include "data/api/writing_api.h"
#include "data/api_client.h"
#include "data/sse_client.h"
#include "data/store/local_store_test_fixture.h"
#include "fixture_collab.h"
#include "fixture_service.h"
#include "services/plain_yjs.h"
#include "services/writing_collab_session.h"

namespace quorvel {
namespace {

using test::FixtureCollab;
using test::FixtureReply;

const std::string kClientEvents = "/api/v1/projects/p1/events";
const std::string kPeerEvents = "/peer/api/v1/projects/p1/events";

// The Node process and its line protocol: a command a line in, one answer a
// line out with the command's id.
class NodePeer {
 public:
  // Empty when the peer is ready, else why it is not.
  QString start() {
    _process.setProgram(QStringLiteral(QUORVEL_NODE_PROGRAM));
    _process.setArguments(
        {QStringLiteral(QUORVEL_COLLAB_PEER_SCRIPT), QStringLiteral(QUORVEL_SCRIPT_PACKAGES)});
    QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] { takeLines(); });
    _process.start();
    if (!_process.waitForStarted(30000))
      return QStringLiteral("Node did not start: ") + _process.errorString();
    const bool ready = test::waitUntil(
        [this] { return !_answers.isEmpty() || _process.state() == QProcess::NotRunning; }, 60000);
    if (!ready || _answers.isEmpty() || !_answers.front().value("ready", false))
      return QStringLiteral("The Node peer is not ready: ") +
             QString::fromUtf8(_process.readAllStandardError());
    _answers.clear();
    return {};
  }

  void stop() {
    _process.closeWriteChannel();
    if (!_process.waitForFinished(10000)) _process.kill();
  }

  // Runs the event loop until the answer comes; a failed command fails the test.
  Json call(Json command) {
    const qint64 id = ++_next;
    command["id"] = id;
    _process.write(QByteArray::fromStdString(command.dump() + "\n"));
    Json answer;
    const bool answered = test::waitUntil([&] {
      for (qsizetype i = 0; i < _answers.size(); ++i) {
        if (_answers[i].value("id", qint64{0}) == id) {
          answer = _answers.takeAt(i);
          return true;
        }
      }
      return _process.state() == QProcess::NotRunning;
    });
    const QByteArray errors = _process.readAllStandardError();
    if (!errors.isEmpty()) std::cerr << "peer: " << errors.toStdString();
    EXPECT_TRUE(answered && !answer.is_null()) << "the peer did not answer " << command.dump();
    if (answer.contains("error")) ADD_FAILURE() << "peer " << command.dump() << ": " << answer["error"];
    return answer;
  }

  Json state() { return call({{"cmd", "state"}}); }
  std::string text() { return state().value("text", std::string("<no answer>")); }

 private:
  void takeLines() {
    _buffer += _process.readAllStandardOutput();
    for (qsizetype end = _buffer.indexOf('\n'); end >= 0; end = _buffer.indexOf('\n')) {
      Json answer = Json::parse(_buffer.left(end).toStdString(), nullptr, false);
      if (answer.is_object()) _answers.append(std::move(answer));
      _buffer.remove(0, end + 1);
    }
  }

  QProcess _process;
  QByteArray _buffer;
  QList<Json> _answers;
  qint64 _next = 0;
};

NodePeer* node = nullptr;
QString nodeFailure;

const QString& bundleSource() {
  static const QString source = [] {
    QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  }();
  return source;
}

FixtureReply unreachable() {
  return FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Unreachable."}})");
}

class CollabPeerTest : public test::LocalStoreTest {
 protected:
  static void SetUpTestSuite() {
    node = new NodePeer;
    nodeFailure = node->start();
  }
  static void TearDownTestSuite() {
    node->stop();
    delete node;
    node = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(nodeFailure.isEmpty()) << nodeFailure.toStdString();
    LocalStoreTest::SetUp();
    // The client reaches the file through routes it can be cut off from;
    // the peer through its own, always.
    const auto served = [this](const test::RecordedRequest& request) {
      return clientOffline ? unreachable() : collab.answer(request);
    };
    service.onRequest("GET", collab.path(), served);
    service.onRequest("POST", collab.path(), served);
    collab.install(service, "/peer/api/v1");
    for (const auto& path : {kClientEvents, kPeerEvents})
      service.on("GET", path, FixtureReply::events({": project stream\n\n"}, FixtureReply::End::hold));
    collab.announceOn(service, {kClientEvents, kPeerEvents});
  }

  void TearDown() override {
    if (node) node->call({{"cmd", "close"}});
    if (session) session->dispose();
    session.reset();
    stream.reset();
    collab.settle();
    LocalStoreTest::TearDown();
  }

  // The client's session, open on the shared state and hearing the stream.
  WritingCollabSession& openClient(bool plain = false) {
    WritingCollabSession::Inputs in;
    in.plain = plain;
    in.accountId = QStringLiteral("u1");
    in.api = &api;
    in.bridge = YjsBridge::fromSource(bundleSource());
    in.store = store.get();
    stream = std::make_unique<SseStream>(apiClient, QString::fromStdString("/projects/p1/events"),
                                         QSet<QString>{QStringLiteral("closed")});
    in.events = [this](QObject* context, std::function<void(const SseEvent&)> onEvent,
                       std::function<void()> onEnded) {
      QObject::connect(stream.get(), &SseStream::eventReceived, context, std::move(onEvent));
      QObject::connect(stream.get(), &SseStream::ended, context, std::move(onEnded));
      stream->listen();
    };
    in.writingId = QStringLiteral("w1");
    in.fileId = QStringLiteral("f1");
    in.userName = QStringLiteral("Ada");
    in.memberName = [](const QString& id) -> std::optional<QString> {
      if (id == QStringLiteral("u2")) return QStringLiteral("Grace Hopper");
      return std::nullopt;
    };
    session = std::make_unique<WritingCollabSession>(std::move(in));
    test::await(session->open());
    EXPECT_EQ(session->state(), CollabState::saved);
    EXPECT_TRUE(test::waitUntil([this] { return session->streamHeard(); }))
        << "the client never heard its stream";
    return *session;
  }

  // `account`: whom the peer signs in as, when not the member its state names.
  void connectPeer(std::optional<std::string> account = std::nullopt, bool plain = false) {
    Json command = {{"cmd", "connect"},
                    {"plain", plain},
                    {"origin", service.origin()},
                    {"api", "/peer/api/v1"},
                    {"events", kPeerEvents},
                    {"writing", "w1"},
                    {"file", "f1"},
                    // The name a member's own editor gives is not the one shown.
                    {"user", {{"id", "u2"}, {"name", "Admiral H."}, {"color", "#aa3377"}}}};
    if (account) command["account"] = *account;
    node->call(command);
  }

  // Both sides hold `text`, within the wait of a loaded machine.
  bool bothHold(const QString& text) {
    return test::waitUntil([&] { return session->text() == text && node->text() == text.toStdString(); },
                           30000);
  }

  // The awareness payloads the client posted, oldest first.
  std::vector<std::string> clientAwareness() const {
    std::vector<std::string> out;
    for (const auto& request : service.requestsTo(collab.path())) {
      if (request.method != "POST") continue;
      const Json body = Json::parse(request.body, nullptr, false);
      if (body.is_object() && body.value("action", "") == "awareness")
        out.push_back(body.value("payload", ""));
    }
    return out;
  }

  // The client's own cursor as the peer reads it from `payload`.
  Json clientCursorIn(const std::string& payload) {
    node->call({{"cmd", "hear"}, {"payload", payload}});
    const Json cursors = node->state()["cursors"];
    return cursors.size() == 1 ? cursors[0] : Json();
  }

  QList<Json> drafts() {
    return test::await(
        store->writingDrafts(QStringLiteral("u1"), QStringLiteral("w1"), QStringLiteral("f1")));
  }

  // Made before the service, so the service's thread has stopped before the
  // store it answers from goes.
  FixtureCollab collab{"w1", "f1", "Hello world"};
  std::atomic<bool> clientOffline = false;
  test::FixtureService service;
  ApiClient apiClient{QString::fromStdString(service.origin() + "/api/v1")};
  WritingApi api{apiClient};
  std::unique_ptr<SseStream> stream;
  std::unique_ptr<WritingCollabSession> session;
};

TEST_F(CollabPeerTest, ConcurrentTypingAtOnePlaceConverges) {
  auto& client = openClient();
  connectPeer();
  ASSERT_EQ(node->text(), "Hello world");

  // Both type at the same place before either has heard of the other.
  client.localEdit(5, 0, QStringLiteral(", Ada"));
  node->call({{"cmd", "type"}, {"index", 5}, {"text", ", Grace"}});

  ASSERT_TRUE(test::waitUntil([&] {
    const std::string peerText = node->text();
    return peerText == client.text().toStdString() &&
           peerText.size() == std::string("Hello, Ada, Grace world").size();
  })) << "client: "
      << client.text().toStdString() << "\npeer: " << node->text();
  // One order for both, each insertion whole.
  EXPECT_TRUE(client.text() == QStringLiteral("Hello, Ada, Grace world") ||
              client.text() == QStringLiteral("Hello, Grace, Ada world"))
      << client.text().toStdString();

  // And typing goes on from the merged text on both sides.
  // The peer's erase may reach the client before or after its own edit; the
  // merged text is the same either way.
  const QString merged = client.text().mid(5) + u'!';
  node->call({{"cmd", "erase"}, {"index", 0}, {"length", 5}});
  client.localEdit(client.text().size(), 0, QStringLiteral("!"));
  EXPECT_TRUE(bothHold(merged)) << "client: " << client.text().toStdString() << "\npeer: " << node->text();
}

TEST_F(CollabPeerTest, CursorsReachBothWaysUnderTheMembersName) {
  auto& client = openClient();
  connectPeer();

  // The peer writes its cursor as the CodeMirror binding does, then as a
  // client released before that form did.
  for (const bool base64 : {false, true}) {
    SCOPED_TRACE(base64 ? "base64" : "json");
    node->call({{"cmd", "cursor"}, {"anchor", base64 ? 1 : 0}, {"head", base64 ? 4 : 5}, {"base64", base64}});
    ASSERT_TRUE(test::waitUntil([&] {
      return client.cursors().size() == 1 && client.cursors().front().head == (base64 ? 4 : 5);
    })) << "the peer's cursor never reached the client";
    const RemoteCursor seen = client.cursors().front();
    EXPECT_EQ(seen.userId, QStringLiteral("u2"));
    EXPECT_EQ(seen.name, QStringLiteral("Grace Hopper"));
    EXPECT_EQ(seen.color, QStringLiteral("#aa3377"));
    EXPECT_EQ(seen.anchor, base64 ? 1 : 0);
  }
  node->call({{"cmd", "cursor"}, {"anchor", 0}, {"head", 5}});
  ASSERT_TRUE(test::waitUntil([&] { return client.cursors().front().head == 5; }));

  client.setSelection(6, 11);
  Json cursors;
  ASSERT_TRUE(test::waitUntil([&] {
    cursors = node->state()["cursors"];
    return cursors.size() == 1 && cursors[0]["head"] == 11;
  })) << "the client's cursor never reached the peer: "
      << cursors.dump();
  EXPECT_EQ(cursors[0]["id"], "u1");
  EXPECT_EQ(cursors[0]["name"], "Ada");
  EXPECT_EQ(cursors[0]["anchor"], 6);
  EXPECT_EQ(cursors[0]["form"], "json");

  // The peer's cursor keeps to its text as the client types before it.
  client.localEdit(0, 0, QStringLiteral(">> "));
  EXPECT_TRUE(test::waitUntil([&] {
    return client.cursors().size() == 1 && client.cursors().front().anchor == 3 &&
           client.cursors().front().head == 8;
  }));
}

TEST_F(CollabPeerTest, TheCaretWePublishMovesWithTextInsertedBeforeIt) {
  auto& client = openClient();
  connectPeer();
  client.setSelection(6, 11);  // "world"
  ASSERT_TRUE(test::waitUntil([&] {
    const Json cursors = node->state()["cursors"];
    return cursors.size() == 1 && cursors[0]["head"] == 11;
  }));

  const std::size_t before = clientAwareness().size();
  node->call({{"cmd", "type"}, {"index", 0}, {"text", "Dear all, "}});
  ASSERT_TRUE(test::waitUntil([&] { return client.text() == QStringLiteral("Dear all, Hello world"); }))
      << client.text().toStdString();
  // Whatever the client posts from now on (the moved caret, a heartbeat)
  // names the same characters.
  ASSERT_TRUE(test::waitUntil([&] { return clientAwareness().size() > before; }, 8000))
      << "the client posted no awareness after the peer's edit";
  const Json seen = clientCursorIn(clientAwareness().back());
  EXPECT_EQ(seen.value("anchor", Json()), 16) << seen.dump();
  EXPECT_EQ(seen.value("head", Json()), 21) << seen.dump();

  // Back at the old offsets is a move of its own, and is published.
  client.setSelection(6, 11);
  ASSERT_TRUE(test::waitUntil([&] {
    const Json cursor = clientCursorIn(clientAwareness().back());
    return cursor.value("anchor", Json()) == 6 && cursor.value("head", Json()) == 11;
  })) << "the move back to the old offsets was not published";
}

// Top-level blocks as one line: each block's type, then its text with bold
// runs in [*…*].
std::string outline(const Json& blocks) {
  std::string out;
  for (const Json& block : blocks) {
    out += block.value("type", std::string("?")) + ":";
    for (const Json& inline_ : block.value("content", Json::array())) {
      const std::string text = inline_.value("text", std::string());
      bool bold = false;
      for (const Json& mark : inline_.value("marks", Json::array()))
        bold = bold || mark.value("type", "") == "bold";
      out += bold ? "[*" + text + "*]" : text;
    }
    out += "|";
  }
  return out;
}

Json blocksOf(const WritingCollabSession& session) {
  Json out = Json::array();
  if (const PlainYjsDocument* document = session.plainDocument()) {
    for (const Json& block : document->blocks()) out.push_back(block);
  }
  return out;
}

TEST_F(CollabPeerTest, APlainFileCoEditsWithAProseMirrorPeer) {
  collab.replaceFile(
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Hello world"}]}]})");
  auto& client = openClient(true);
  ASSERT_NE(client.plainDocument(), nullptr);
  connectPeer(std::nullopt, true);
  ASSERT_EQ(outline(node->state()["blocks"]), "paragraph:Hello world|");

  // The peer adds a paragraph and bold text, as its editor would.
  node->call({{"cmd", "insertParagraph"}, {"at", 1}, {"text", "Second line"}});
  node->call({{"cmd", "insertText"}, {"block", 0}, {"offset", 6}, {"text", "bold "}, {"bold", true}});
  const std::string merged = "paragraph:Hello [*bold *]world|paragraph:Second line|";
  ASSERT_TRUE(test::waitUntil([&] { return outline(blocksOf(client)) == merged; }, 30000))
      << outline(blocksOf(client));

  // And the client's edit reaches the peer's fragment.
  const auto typed = client.plainEdit([](PlainEditingDocument& document) {
    return document.textInput(17, 17, QStringLiteral("!"), PlainSelection::caret(17));
  });
  ASSERT_TRUE(typed.has_value());
  const std::string both = "paragraph:Hello [*bold *]world!|paragraph:Second line|";
  EXPECT_TRUE(test::waitUntil(
      [&] { return outline(node->state()["blocks"]) == both && outline(blocksOf(client)) == both; }, 30000))
      << "peer: " << outline(node->state()["blocks"]) << "\nclient: " << outline(blocksOf(client));

  // Its caret from "bold" into the second paragraph, counted as ProseMirror
  // counts, lands on the same characters here.
  node->call({{"cmd", "cursor"}, {"anchor", 7}, {"head", 24}});
  ASSERT_TRUE(test::waitUntil([&] {
    return client.cursors().size() == 1 && client.cursors().front().head == 24;
  })) << "the peer's cursor never reached the client";
  EXPECT_EQ(client.cursors().front().anchor, 7);
  EXPECT_EQ(client.cursors().front().name, QStringLiteral("Grace Hopper"));

  // Ours, on "llo", in its document; then text it types before our caret
  // moves what we publish.
  const PlainSelection ours = PlainSelection::text(3, 6);
  ASSERT_TRUE(client.plainSelect(ours).has_value());
  client.setPlainSelection(ours);
  Json cursors;
  ASSERT_TRUE(test::waitUntil([&] {
    cursors = node->state()["cursors"];
    return cursors.size() == 1 && cursors[0]["head"] == 6;
  })) << cursors.dump();
  EXPECT_EQ(cursors[0]["anchor"], 3);
  EXPECT_EQ(cursors[0]["form"], "json");

  const std::size_t before = clientAwareness().size();
  node->call({{"cmd", "insertText"}, {"block", 0}, {"offset", 0}, {"text", "Oh, "}});
  ASSERT_TRUE(test::waitUntil(
      [&] {
        return outline(blocksOf(client)) == "paragraph:Oh, Hello [*bold *]world!|paragraph:Second line|";
      },
      30000))
      << outline(blocksOf(client));
  ASSERT_TRUE(test::waitUntil([&] { return clientAwareness().size() > before; }, 8000))
      << "the client posted no awareness after the peer's edit";
  const Json seen = clientCursorIn(clientAwareness().back());
  EXPECT_EQ(seen.value("anchor", Json()), 7) << seen.dump();
  EXPECT_EQ(seen.value("head", Json()), 10) << seen.dump();
}

TEST_F(CollabPeerTest, APeerThatClaimsAMembersIdShowsAsAGuest) {
  auto& client = openClient();
  // Signed in as u9, whose awareness state says it is u2.
  connectPeer("u9");
  node->call({{"cmd", "cursor"}, {"anchor", 0}, {"head", 5}});
  ASSERT_TRUE(test::waitUntil([&] {
    return client.cursors().size() == 1 && client.cursors().front().head == 5;
  })) << "the peer's cursor never reached the client";
  const RemoteCursor seen = client.cursors().front();
  EXPECT_EQ(seen.name, QStringLiteral("Admiral H. (guest)"));
  EXPECT_TRUE(seen.guest);
  EXPECT_EQ(seen.userId, QStringLiteral("u9"));
  EXPECT_EQ(cursorTag(seen), QStringLiteral("Admiral (guest)"));
}

TEST_F(CollabPeerTest, OfflineEditsOnBothSidesMergeAndTheDraftGoesAfterASnapshot) {
  auto& client = openClient();
  connectPeer();

  clientOffline = true;
  node->call({{"cmd", "offline"}});
  client.localEdit(0, 0, QStringLiteral("Dear "));
  node->call({{"cmd", "type"}, {"index", 11}, {"text", ", again"}});
  ASSERT_TRUE(test::waitUntil([&] { return client.state() == CollabState::offline; }))
      << collabStateName(client.state()).toStdString();
  // What the service has not got is kept on this computer meanwhile.
  ASSERT_TRUE(test::waitUntil([&] { return !drafts().isEmpty(); }));
  EXPECT_EQ(client.text(), QStringLiteral("Dear Hello world"));
  EXPECT_EQ(node->text(), "Hello world, again");

  node->call({{"cmd", "online"}});
  clientOffline = false;
  EXPECT_TRUE(bothHold(QStringLiteral("Dear Hello world, again")))
      << "client: " << client.text().toStdString() << "\npeer: " << node->text();
  ASSERT_TRUE(test::waitUntil([&] { return client.state() == CollabState::saved; }))
      << collabStateName(client.state()).toStdString();
  EXPECT_EQ(collab.content(), "Dear Hello world, again");
  EXPECT_GE(collab.snapshotSeq(), collab.headSeq());
  EXPECT_TRUE(test::waitUntil([&] { return drafts().isEmpty(); })) << "the draft outlived the snapshot";
}

TEST_F(CollabPeerTest, ABrokenUpdateAndAnAwarenessFloodLeaveTheFileEditable) {
  auto& client = openClient();
  connectPeer();
  // A damaged update, then collaborators past the size and past the count a
  // member sends, then the member's real cursor and edit.
  node->call({{"cmd", "post"}, {"payload", "this is not base64!"}});
  node->call({{"cmd", "flood"}, {"clients", 10000}});
  node->call({{"cmd", "flood"}, {"clients", 40}});
  node->call({{"cmd", "cursor"}, {"anchor", 0}, {"head", 5}});
  node->call({{"cmd", "type"}, {"index", 11}, {"text", "!"}});

  ASSERT_TRUE(test::waitUntil([&] { return client.text() == QStringLiteral("Hello world!"); }, 30000))
      << client.text().toStdString() << " " << collabStateName(client.state()).toStdString() << " "
      << client.error().value_or("-").toStdString();
  ASSERT_TRUE(client.skippedEdit());
  EXPECT_TRUE(client.skippedEdit()->startsWith(QStringLiteral("An edit by Grace Hopper at ")))
      << client.skippedEdit()->toStdString();
  ASSERT_TRUE(test::waitUntil([&] {
    return client.cursors().size() == 1 && client.cursors().front().head == 5;
  })) << client.cursors().size()
      << " cursors";
  EXPECT_EQ(client.cursors().front().name, QStringLiteral("Grace Hopper"));

  // Typing goes on, and both sides hold it.
  ASSERT_TRUE(client.editable());
  client.localEdit(0, 0, QStringLiteral("Oh, "));
  EXPECT_TRUE(bothHold(QStringLiteral("Oh, Hello world!")))
      << "client: " << client.text().toStdString() << "\npeer: " << node->text();
  EXPECT_TRUE(test::waitUntil([&] { return client.state() == CollabState::saved; }, 30000))
      << collabStateName(client.state()).toStdString();
  EXPECT_EQ(collab.content(), "Oh, Hello world!");
}

}  // namespace
}  // namespace quorvel
