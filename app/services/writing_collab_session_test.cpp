// The live session of one text file against the scripted service's shared
// state (tests/fixture_service/fixture_collab.h), a real bundle for the
// session and another for a peer, a real encrypted store for drafts and time
// on the fake clock.

#include "services/writing_collab_session.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>

#include "data/api/writing_api.h"
#include "data/api_client.h"
#include "data/store/local_store_test_fixture.h"
#include "data/store/sql_database.h"
#include "fixture_collab.h"
#include "fixture_rich_updates.h"
#include "fixture_service.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FixtureCollab;
using test::FixtureReply;

const QString& bundleSource() {
  static const QString source = [] {
    QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  }();
  return source;
}

FixtureReply busy() {
  return FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Busy."}})");
}

class CollabSessionTest : public test::LocalStoreTest {
 protected:
  void SetUp() override {
    LocalStoreTest::SetUp();
    collab.install(service);
    peer = YjsBridge::fromSource(bundleSource());
  }
  void TearDown() override {
    sessions.clear();
    LocalStoreTest::TearDown();
  }

  WritingCollabSession& makeSession(std::optional<QString> account = QStringLiteral("u1"),
                                    QString userName = QStringLiteral("Ada")) {
    WritingCollabSession::Inputs in;
    in.accountId = std::move(account);
    in.api = &api;
    in.bridge = YjsBridge::fromSource(bundleSource());
    bridge = in.bridge;
    in.store = store.get();
    in.drafts = draftStore;
    in.events = [this](QObject* context, std::function<void(const SseEvent&)> onEvent,
                       std::function<void()>) {
      deliver = std::move(onEvent);
      QObject::connect(context, &QObject::destroyed, [this] { deliver = nullptr; });
    };
    in.writingId = QStringLiteral("w1");
    in.fileId = QStringLiteral("f1");
    in.plain = plainFile;
    in.userName = std::move(userName);
    in.clock = &clock;
    in.keptCopy = keptCopy;
    in.plainHtmlImport = plainHtmlImport;
    in.memberName = [](const QString& id) -> std::optional<QString> {
      if (id == QStringLiteral("u2")) return QStringLiteral("Grace Hopper");
      return std::nullopt;
    };
    sessions.push_back(std::make_unique<WritingCollabSession>(std::move(in)));
    return *sessions.back();
  }

  WritingCollabSession& opened() {
    auto& session = makeSession();
    test::await(session.open());
    return session;
  }

  // Another member's edit of the shared state, posted to the service.
  void peerTypes(qint64 index, const QString& text) {
    openPeer();
    collab.addUpdate(peer->localEdit(QStringLiteral("peer"), index, 0, text).toStdString());
  }
  // The peer's copy of the shared state as the service holds it now.
  void openPeer() {
    if (!peerOpen) {
      peer->open(QStringLiteral("peer"), 424242);
      peer->applyUpdate(QStringLiteral("peer"), QString::fromStdString(collab.snapshot()));
      for (const auto& update : collab.updatePayloads()) {
        peer->applyUpdate(QStringLiteral("peer"), QString::fromStdString(update));
      }
      peerOpen = true;
    }
  }

  void event(const char* name, Json data) {
    ASSERT_TRUE(deliver) << "the session is not listening";
    deliver(SseEvent{QString::fromLatin1(name), QString::fromStdString(data.dump())});
  }

  std::vector<test::RecordedRequest> reads() const { return service.requestsTo(collab.path()); }
  std::size_t postsOf(const std::string& action) const {
    std::size_t count = 0;
    for (const auto& request : service.requestsTo(collab.path())) {
      if (request.method != "POST") continue;
      // A request still being read has no body yet.
      const Json body = Json::parse(request.body, nullptr, false);
      if (body.is_object() && body.value("action", "") == action) ++count;
    }
    return count;
  }
  std::size_t getCount() const {
    std::size_t count = 0;
    for (const auto& request : service.requestsTo(collab.path())) count += request.method == "GET";
    return count;
  }
  QList<Json> drafts(const QString& account = QStringLiteral("u1")) {
    return test::await(store->writingDrafts(account, QStringLiteral("w1"), QStringLiteral("f1")));
  }
  // The session offline, its edits refused, and their draft stored once its
  // batch window ended.
  bool offlineWithADraft(WritingCollabSession& session) {
    if (!test::waitUntil([&] { return session.state() == CollabState::offline; })) return false;
    clock.advance(CollabDraftKeeper::kBatchWindow);
    return test::waitUntil([&] { return !drafts().isEmpty(); });
  }

  // Made before the service, so the service's thread has stopped before the
  // store it answers from goes.
  FixtureCollab collab{"w1", "f1", "Hello"};
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  WritingApi api{client};
  std::shared_ptr<YjsBridge> peer;
  // The bridge of the session made last.
  std::shared_ptr<YjsBridge> bridge;
  bool peerOpen = false;
  std::function<void(const SseEvent&)> deliver;
  std::vector<std::unique_ptr<WritingCollabSession>> sessions;
  bool plainFile = false;
  // Where the sessions made next keep their drafts instead of the store.
  std::shared_ptr<WritingDraftStore> draftStore;
  // The copy kept on this computer that the sessions made next are given.
  std::optional<Json> keptCopy;
  std::function<std::optional<QString>(const QString&)> plainHtmlImport;
};

TEST_F(CollabSessionTest, OpeningSeedsAFileWithoutSharedState) {
  auto& session = opened();
  EXPECT_EQ(session.state(), CollabState::saved);
  EXPECT_EQ(session.text(), QStringLiteral("Hello"));
  EXPECT_EQ(session.generation(), 1);
  EXPECT_TRUE(session.editable());
  EXPECT_EQ(session.colour(), QStringLiteral("#3366CC"));
  EXPECT_TRUE(collab.initialized());
  const auto requests = reads();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].query, "");
  const Json seed = Json::parse(requests[1].body);
  EXPECT_EQ(seed.value("action", ""), "seed");
  EXPECT_EQ(seed.value("base_version", 0), 1);
  EXPECT_EQ(requests[2].query, "");
}

TEST_F(CollabSessionTest, ASecondSeedIsIgnoredAndTheirStateIsRead) {
  peer->open(QStringLiteral("theirs"), 7);
  peer->applyUpdate(QStringLiteral("theirs"), peer->seedState(QStringLiteral("Theirs")));
  collab.seed(peer->encodeState(QStringLiteral("theirs")).toStdString());
  // The first read still saw no shared state: someone seeded just after it.
  collab.fail("read",
              {FixtureReply::json(200, R"({"initialized": false, "content": "Hello", "version": 1})")});
  auto& session = opened();
  EXPECT_EQ(session.state(), CollabState::saved) << session.error().value_or("-").toStdString();
  EXPECT_EQ(session.text(), QStringLiteral("Theirs"));
  EXPECT_EQ(postsOf("seed"), 1u);
}

TEST_F(CollabSessionTest, ASeedRefusedOtherwiseFailsTheOpening) {
  collab.fail("seed", {busy()});
  auto& session = opened();
  EXPECT_EQ(session.state(), CollabState::failed);
  EXPECT_EQ(session.error(), QStringLiteral("Busy."));
  EXPECT_FALSE(session.editable());
}

TEST_F(CollabSessionTest, OpeningWithoutConnectionOrDraftsFails) {
  collab.fail("read", {busy()});
  auto& session = opened();
  EXPECT_EQ(session.state(), CollabState::failed);
  EXPECT_TRUE(session.error().has_value());
}

TEST_F(CollabSessionTest, LocalEditsAreSentAtOnceAndStoredLater) {
  auto& session = opened();
  session.localEdit(5, 0, QStringLiteral(" world"));
  EXPECT_EQ(session.text(), QStringLiteral("Hello world"));
  EXPECT_EQ(session.state(), CollabState::dirty);
  ASSERT_TRUE(test::waitUntil([&] { return collab.headSeq() == 1 && session.pendingCount() == 0; }));
  EXPECT_EQ(session.headSeq(), 1);
  EXPECT_EQ(postsOf("snapshot"), 0u);
  clock.advance(1200ms);
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::saved; }));
  EXPECT_EQ(collab.content(), "Hello world");
  EXPECT_EQ(collab.snapshotSeq(), 1);
  EXPECT_EQ(session.checkpointSeq(), 1);
  EXPECT_EQ(session.version(), 2);
  // Once the snapshot holds the edits, no draft is left.
  ASSERT_TRUE(test::waitUntil([&] { return drafts().isEmpty(); }));
  EXPECT_FALSE(session.dirty());
}

// Once an opened file has shown, the bridge runs its edit path on a scratch
// document of its own: the session's text, what it sends and what the
// others receive stay exactly the user's. A session closed before then
// leaves the bridge as it was.
TEST_F(CollabSessionTest, TheEditPathRunsOnAScratchDocumentOnceTheFileShows) {
  auto& session = opened();
  EXPECT_FALSE(bridge->textEditsWarm()) << "not on the opening's own turn";
  clock.advance(1s);
  EXPECT_TRUE(bridge->textEditsWarm());
  EXPECT_EQ(session.text(), QStringLiteral("Hello"));
  EXPECT_EQ(session.pendingCount(), 0);
  EXPECT_FALSE(session.dirty());

  session.localEdit(5, 0, QStringLiteral("!"));
  ASSERT_TRUE(test::waitUntil([&] { return collab.headSeq() == 1 && session.pendingCount() == 0; }));
  EXPECT_EQ(postsOf("update"), 1u);
  openPeer();
  EXPECT_EQ(peer->text(QStringLiteral("peer")), QStringLiteral("Hello!"));

  auto& closed = opened();
  const std::shared_ptr<YjsBridge> closedBridge = bridge;
  test::await(closed.close());
  clock.advance(1s);
  EXPECT_FALSE(closedBridge->textEditsWarm());
}

// Every change of the text says so; changed() comes with it only when it
// also moved what the session shows. The first key of a saved file makes it
// dirty; the keys after it, an undo among them, move the text alone, so
// that what shows no text (the save chip, the banners) is not told of them.
// The save that follows moves the state and leaves the text.
TEST_F(CollabSessionTest, AKeyThatMovesOnlyTheTextSaysOnlyThat) {
  auto& session = opened();
  ASSERT_EQ(session.state(), CollabState::saved);
  int changes = 0;
  int texts = 0;
  QObject::connect(&session, &WritingCollabSession::changed, [&] { ++changes; });
  QObject::connect(&session, &WritingCollabSession::textChanged, [&] { ++texts; });
  session.localEdit(5, 0, QStringLiteral(" w"));
  EXPECT_EQ(texts, 1);
  EXPECT_GE(changes, 1);
  EXPECT_EQ(session.state(), CollabState::dirty);
  changes = 0;
  session.localEdit(7, 0, QStringLiteral("o"));
  session.localEdits({TextEdit{8, 0, QStringLiteral("r")}, TextEdit{9, 0, QStringLiteral("ld")}});
  EXPECT_EQ(texts, 3);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(session.text(), QStringLiteral("Hello world"));
  session.breakUndoGroup();
  ASSERT_TRUE(session.undo());
  EXPECT_EQ(texts, 4);
  EXPECT_EQ(changes, 0);
  // Another member's change arrives the same way.
  ASSERT_TRUE(test::waitUntil([&] { return getCount() >= 3 && session.pendingCount() == 0; }));
  peerTypes(0, QStringLiteral(">> "));
  event("writing.collab", {{"writing_id", "w1"}, {"file_id", "f1"}, {"epoch", "e1"}});
  ASSERT_TRUE(test::waitUntil([&] { return session.text().startsWith(QStringLiteral(">> ")); }));
  EXPECT_EQ(texts, 5);
  const int textsBeforeSave = texts;
  changes = 0;
  clock.advance(1200ms);
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::saved; }));
  EXPECT_GE(changes, 1);
  EXPECT_EQ(texts, textsBeforeSave);
}

// Opens the store's database so that its commits are counted: a draft write
// is one transaction.
class CountedCommits final : public DatabaseFactory {
 public:
  QCoro::Task<std::unique_ptr<Database>> open(QString path, DatabaseSchema schema) override {
    schema.configure = [this, configure = std::move(schema.configure)](SqlConnection& connection) {
      if (configure) configure(connection);
      connection.observeCommits([this] { ++commits; });
    };
    return DatabaseFactory::open(std::move(path), std::move(schema));
  }
  std::atomic<int> commits{0};
};

class CollabDraftWriteTest : public CollabSessionTest {
 protected:
  void SetUp() override {
    // Kept for the whole run: the store, which the base class owns, goes
    // after this fixture's own members.
    static CountedCommits counted;
    factory = &counted;
    commits = &counted.commits;
    CollabSessionTest::SetUp();
  }
  std::atomic<int>* commits = nullptr;
};

TEST_F(CollabDraftWriteTest, EditsOfOneBatchWindowMakeOneDraftWrite) {
  auto& session = opened();
  ASSERT_TRUE(test::waitUntil([&] { return !session.dirty() || session.storedLocally(); }));
  QCoreApplication::processEvents();
  const int before = commits->load();
  // Three keystrokes, each in a turn of its own, within one window: each
  // goes out at once, and one record holds them all.
  for (const auto& [at, key] : {std::pair{5, ","}, {6, " "}, {7, "you"}}) {
    session.localEdit(at, 0, QString::fromLatin1(key));
    QCoreApplication::processEvents();
    clock.advance(CollabDraftKeeper::kBatchWindow / 4);
  }
  ASSERT_TRUE(test::waitUntil([&] { return collab.headSeq() == 3 && session.pendingCount() == 0; }));
  EXPECT_EQ(commits->load(), before) << "no key waits for a draft write";
  clock.advance(CollabDraftKeeper::kBatchWindow);
  ASSERT_TRUE(test::waitUntil([&] { return session.storedLocally(); }));
  EXPECT_EQ(commits->load(), before + 1);
  const QList<Json> stored = drafts();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.front().value("content", std::string()), "Hello, you");

  // An edit of a later window is a write of its own.
  session.localEdit(10, 0, QStringLiteral("!"));
  clock.advance(CollabDraftKeeper::kBatchWindow);
  ASSERT_TRUE(test::waitUntil([&] { return session.storedLocally(); }));
  EXPECT_EQ(commits->load(), before + 2);
}

// Keys typed, the service refusing them, and the file closed (or the
// session disposed, as quitting does once its guard has asked) before their
// batch window ends: the draft holds the last key's text all the same.
class CollabDraftWindowCut : public CollabSessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CollabDraftWindowCut, KeepsTheLastKeysText) {
  const bool closing = GetParam();
  auto& session = opened();
  collab.fail("update", {busy(), busy(), busy(), busy()});
  for (const char* key : {" a", "b", "c"}) {
    session.localEdit(session.text().size(), 0, QString::fromLatin1(key));
    QCoreApplication::processEvents();
  }
  EXPECT_FALSE(session.storedLocally()) << "the window has not ended";
  if (closing) {
    test::await(session.close());
  } else {
    session.dispose();
  }
  ASSERT_TRUE(test::waitUntil([&] {
    const QList<Json> stored = drafts();
    return stored.size() == 1 && stored.front().value("content", std::string()) == "Hello abc";
  }));
  // The next opening restores it.
  collab.fail("read", {busy()});
  auto& next = opened();
  EXPECT_EQ(next.text(), QStringLiteral("Hello abc"));
}

INSTANTIATE_TEST_SUITE_P(CloseOrDispose, CollabDraftWindowCut, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Close" : "Dispose";
                         });

TEST_F(CollabSessionTest, APeerEditArrivesThroughItsEvent) {
  auto& session = opened();
  ASSERT_TRUE(test::waitUntil([&] { return getCount() >= 3; }));
  QList<QList<TextDeltaOp>> seen;
  session.onExternal = [&](const QList<QList<TextDeltaOp>>& deltas) { seen += deltas; };
  peerTypes(0, QStringLiteral(">> "));
  const std::size_t before = getCount();
  // Another epoch's event is not ours to follow.
  event("writing.collab", {{"writing_id", "w1"}, {"file_id", "f1"}, {"epoch", "e9"}});
  event("writing.collab", {{"writing_id", "w1"}, {"file_id", "other"}, {"epoch", "e1"}});
  EXPECT_EQ(getCount(), before);
  event("writing.collab", {{"writing_id", "w1"}, {"file_id", "f1"}, {"epoch", "e1"}});
  ASSERT_TRUE(test::waitUntil([&] { return session.text() == QStringLiteral(">> Hello"); }));
  // The event's read asks after what was applied, in its epoch; a later read
  // of the session's own can come after it, so it is looked for, not taken last.
  bool followed = false;
  for (const auto& read : reads()) {
    followed = followed || (read.paramValues("after") == std::vector<std::string>{"0"} &&
                            read.paramValues("epoch") == std::vector<std::string>{"e1"});
  }
  EXPECT_TRUE(followed);
  EXPECT_FALSE(seen.isEmpty());
  EXPECT_EQ(session.appliedSeq(), 1);
  EXPECT_EQ(session.state(), CollabState::dirty);
  // A remote change alone is stored as a snapshot after the pause.
  clock.advance(1200ms);
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::saved; }));
  EXPECT_EQ(collab.content(), ">> Hello");
}

// A read of many updates is applied a slice at a time: the changes the
// editor is told, replayed in order over the text it had, make the peer's
// text, and the session's own copy is that text too.
TEST_F(CollabSessionTest, ALongReadToldInSlicesMakesThePeersText) {
  auto& session = opened();
  ASSERT_TRUE(test::waitUntil([&] { return getCount() >= 3; }));
  QString shown = session.text();
  int told = 0;
  session.onExternal = [&](const QList<QList<TextDeltaOp>>& deltas) {
    ++told;
    for (const QList<TextDeltaOp>& delta : deltas) {
      QString next;
      qsizetype at = 0;
      for (const TextDeltaOp& op : delta) {
        if (op.insert) next += *op.insert;
        if (op.remove) at += qsizetype(*op.remove);
        if (op.retain) {
          next += shown.mid(at, qsizetype(*op.retain));
          at += qsizetype(*op.retain);
        }
      }
      shown = next + shown.mid(at);
    }
  };
  openPeer();
  for (int i = 0; i < 120; ++i) {
    const QString typed = peer->text(QStringLiteral("peer"));
    // Inserts spread over the text, and now and then a character removed.
    const qint64 at = (qint64(i) * 7) % (typed.size() + 1);
    const QString update = i % 9 == 8 && at < typed.size()
                               ? peer->localEdit(QStringLiteral("peer"), at, 1, QString())
                               : peer->localEdit(QStringLiteral("peer"), at, 0, QString(QChar('a' + i % 26)));
    collab.addUpdate(update.toStdString());
  }
  const QString expected = peer->text(QStringLiteral("peer"));
  event("writing.collab", {{"writing_id", "w1"}, {"file_id", "f1"}, {"epoch", "e1"}});
  ASSERT_TRUE(test::waitUntil([&] { return session.appliedSeq() == 120; }));
  EXPECT_GE(told, 1);
  EXPECT_EQ(session.text(), expected);
  EXPECT_EQ(shown, expected);
}

TEST_F(CollabSessionTest, AHeadAboveTheSnapshotAtOpeningIsStoredSoon) {
  collab.seed(peer->seedState(QStringLiteral("Base")).toStdString());
  peerTypes(4, QStringLiteral("!"));
  auto& session = opened();
  EXPECT_EQ(session.text(), QStringLiteral("Base!"));
  EXPECT_EQ(session.state(), CollabState::dirty);
  clock.advance(1200ms);
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::saved; }));
  EXPECT_EQ(collab.snapshotSeq(), 1);
  EXPECT_EQ(collab.content(), "Base!");
}

TEST_F(CollabSessionTest, AwarenessIsThrottledAndBeatsEvery5Seconds) {
  auto& session = opened();
  ASSERT_TRUE(test::waitUntil([&] { return postsOf("awareness") == 1; }));
  session.setSelection(1, 3);
  session.setSelection(2, 3);
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(postsOf("awareness"), 1u);
  clock.advance(120ms);
  ASSERT_TRUE(test::waitUntil([&] { return postsOf("awareness") == 2; }));
  // The same selection again sends nothing.
  clock.advance(200ms);
  session.setSelection(2, 3);
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(postsOf("awareness"), 2u);
  clock.advance(5s);
  ASSERT_TRUE(test::waitUntil([&] { return postsOf("awareness") == 3; }));
}

// The co-editors see the own caret go when the file closes and when the
// session goes with its owner (the program quits), not 30 s later.
TEST_F(CollabSessionTest, ClosingOrDestroyingTheSessionTellsTheCoEditorsItLeft) {
  const auto lastAwareness = [this] {
    std::string payload;
    for (const auto& request : service.requestsTo(collab.path())) {
      const Json body = Json::parse(request.body, nullptr, false);
      if (body.is_object() && body.value("action", "") == "awareness") payload = body.value("payload", "");
    }
    return QString::fromStdString(payload);
  };
  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "closed");
    const std::size_t before = postsOf("awareness");
    auto& session = opened();
    session.setSelection(1, 2);
    ASSERT_TRUE(test::waitUntil([&] { return postsOf("awareness") > before; }));
    openPeer();
    ASSERT_EQ(peer->applyAwareness(QStringLiteral("peer"), lastAwareness()).size(), 1) << "the caret is seen";
    const std::size_t shown = postsOf("awareness");
    if (destroyed) {
      sessions.clear();
    } else {
      test::await(session.close(false));
    }
    ASSERT_TRUE(test::waitUntil([&] { return postsOf("awareness") == shown + 1; }));
    EXPECT_TRUE(peer->applyAwareness(QStringLiteral("peer"), lastAwareness()).isEmpty()) << "and gone";
    sessions.clear();
    clock.advance(1s);
  }
}

TEST_F(CollabSessionTest, AnAwarenessAboveTheLimitGoesOutWithoutTheCursor) {
  // A name long enough that the awareness with a cursor is just above the
  // limit and without it is not.
  peer->open(QStringLiteral("probe"), 5);
  const auto decoded = [&](const QString& name, std::optional<CursorRange> cursor) {
    const AwarenessUser user{QStringLiteral("u1"), name, QStringLiteral("#3366CC"),
                             QStringLiteral("#3366CC33")};
    return QByteArray::fromBase64(peer->encodeAwareness(QStringLiteral("probe"), user, cursor).toLatin1())
        .size();
  };
  QString name;
  for (int length = 1900; length < 2100 && name.isEmpty(); ++length) {
    const QString candidate(length, QLatin1Char('n'));
    if (decoded(candidate, CursorRange{1, 2}) > 2048 && decoded(candidate, std::nullopt) <= 2048)
      name = candidate;
  }
  ASSERT_FALSE(name.isEmpty());
  auto& session = makeSession(QStringLiteral("u1"), name);
  test::await(session.open());
  clock.advance(1s);
  session.setSelection(1, 2);
  ASSERT_TRUE(test::waitUntil([&] { return postsOf("awareness") >= 2; }));
  for (const auto& request : service.requestsTo(collab.path())) {
    const Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || body.value("action", "") != "awareness") continue;
    const QString payload = QString::fromStdString(body.value("payload", ""));
    EXPECT_LE(QByteArray::fromBase64(payload.toLatin1()).size(), 2048);
    const auto seen = peer->applyAwareness(QStringLiteral("probe"), payload);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_FALSE(seen.last().head.has_value());
  }
}

TEST_F(CollabSessionTest, APeersCursorShowsUnderTheMembersName) {
  auto& session = opened();
  openPeer();
  AwarenessUser user{QStringLiteral("u2"), QStringLiteral("Not Grace"), QStringLiteral("#AA0000"), {}};
  const QString payload = peer->encodeAwareness(QStringLiteral("peer"), user, CursorRange{1, 2});
  int notified = 0;
  QObject::connect(&session, &WritingCollabSession::changed, [&] { ++notified; });
  const Json sent = {
      {"writing_id", "w1"}, {"file_id", "f1"}, {"payload", payload.toStdString()}, {"user_id", "u2"}};
  event("writing.awareness", sent);
  ASSERT_EQ(session.cursors().size(), 1);
  EXPECT_EQ(session.cursors().first().name, QStringLiteral("Grace Hopper"));
  EXPECT_EQ(session.cursors().first().color, QStringLiteral("#AA0000"));
  EXPECT_EQ(session.cursors().first().head, 2);
  EXPECT_EQ(notified, 1);
  // The same awareness again leaves the list as it is.
  event("writing.awareness", sent);
  EXPECT_EQ(notified, 1);
}

TEST_F(CollabSessionTest, APayloadThatClaimsAnotherMembersIdShowsAGuest) {
  auto& session = opened();
  openPeer();
  // Sent by account u9, whose payload says it is u2.
  AwarenessUser user{QStringLiteral("u2"), QStringLiteral("Grace Hopper"), QStringLiteral("#AA0000"), {}};
  const QString payload = peer->encodeAwareness(QStringLiteral("peer"), user, CursorRange{1, 2});
  const auto shown = [&](const std::optional<std::string>& sender) {
    Json data = {{"writing_id", "w1"}, {"file_id", "f1"}, {"payload", payload.toStdString()}};
    if (sender) data["user_id"] = *sender;
    event("writing.awareness", data);
    return session.cursors().value(0);
  };
  EXPECT_EQ(shown("u9").name, QStringLiteral("Grace Hopper (guest)"));
  EXPECT_TRUE(session.cursors().value(0).guest);
  // An event that names nobody vouches for nobody, and replaces what the
  // last one said of that client.
  EXPECT_EQ(shown("u2").name, QStringLiteral("Grace Hopper"));
  EXPECT_EQ(shown(std::nullopt).name, QStringLiteral("Grace Hopper (guest)"));
}

TEST_F(CollabSessionTest, PollsEvery3SecondsUntilTheStreamIsHeard) {
  auto& session = opened();
  EXPECT_EQ(session.pollInterval(), 3s);
  event("connected", Json::object());
  EXPECT_TRUE(session.streamHeard());
  EXPECT_EQ(session.pollInterval(), 20s);
  clock.advance(25s);
  EXPECT_FALSE(session.streamHeard());
  EXPECT_EQ(session.pollInterval(), 3s);
  const std::size_t before = getCount();
  clock.advance(3s);
  ASSERT_TRUE(test::waitUntil([&] { return getCount() > before; }));
}

TEST_F(CollabSessionTest, ASyncAskedForDuringASyncRunsOneMorePass) {
  auto& session = opened();
  // The sync the opening started is over once a sync joined to it ends.
  EXPECT_TRUE(test::await(session.sync()));
  const std::size_t before = getCount();
  collab.readDelay = 150ms;
  auto first = session.sync();
  auto second = session.sync();
  auto third = session.sync();
  auto fourth = session.sync();
  EXPECT_TRUE(test::await(std::move(first)));
  EXPECT_TRUE(test::await(std::move(second)));
  EXPECT_TRUE(test::await(std::move(third)));
  EXPECT_TRUE(test::await(std::move(fourth)));
  EXPECT_EQ(getCount(), before + 2);
}

// A failure of an update's POST: where the session ends and whether it tries again.
struct UpdateFailureCase {
  const char* name;
  FixtureReply reply;
  CollabState state;
  bool blocked;
  bool retried;
  const char* error;
};

class CollabUpdateFailure : public CollabSessionTest,
                            public ::testing::WithParamInterface<UpdateFailureCase> {};

TEST_P(CollabUpdateFailure, EndsAsTheFailureSays) {
  const UpdateFailureCase& c = GetParam();
  auto& session = opened();
  collab.fail("update", {c.reply});
  session.localEdit(0, 0, QStringLiteral("X"));
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == c.state; }))
      << collabStateName(session.state()).toStdString();
  EXPECT_EQ(session.blocked(), c.blocked);
  if (c.error) {
    EXPECT_EQ(session.error(), QString::fromUtf8(c.error));
  }
  // The edit is kept on this computer either way, at the latest once its
  // batch window ends.
  clock.advance(CollabDraftKeeper::kBatchWindow);
  ASSERT_TRUE(test::waitUntil([&] { return !drafts().isEmpty(); }));
  EXPECT_EQ(drafts().first().value("content", ""), "XHello");
  const std::size_t posts = postsOf("update");
  clock.advance(3s);
  if (c.retried) {
    ASSERT_TRUE(test::waitUntil([&] { return collab.headSeq() == 1; }));
    EXPECT_EQ(postsOf("update"), posts + 1);
  } else {
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(postsOf("update"), posts);
    EXPECT_EQ(collab.headSeq(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CollabUpdateFailure,
    ::testing::Values(
        UpdateFailureCase{"busy", busy(), CollabState::offline, false, true, "Busy."},
        UpdateFailureCase{"forbidden", FixtureReply::json(403, R"({"error": {"code": "forbidden"}})"),
                          CollabState::failed, true, false,
                          "You no longer have access to this file. Your edits are kept on this computer."},
        UpdateFailureCase{"gone", FixtureReply::json(404, R"({"error": {"code": "not_found"}})"),
                          CollabState::failed, true, false,
                          "This file no longer exists on the service. Your edits are kept on this computer."},
        UpdateFailureCase{
            "infected",
            FixtureReply::json(409, R"({"error": {"code": "blocked", "message": "The file is infected.",
                                                      "details": {"scan_state": "infected"}}})"),
            CollabState::failed, true, false, "The file is infected."},
        UpdateFailureCase{"scanStateIsNoConflict",
                          FixtureReply::json(409, R"({"error": {"code": "conflict", "message": "Scanning.",
                                                      "details": {"scan_state": "pending"}}})"),
                          CollabState::offline, false, true, "Scanning."}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CollabSessionTest, AnInfectedDraftKeepsTheFileBlockedAtTheNextOpening) {
  auto& session = opened();
  collab.fail("update",
              {FixtureReply::json(
                  409, R"({"error": {"message": "Infected.", "details": {"scan_state": "infected"}}})")});
  session.localEdit(0, 0, QStringLiteral("X"));
  ASSERT_TRUE(test::waitUntil([&] { return session.blocked() && !drafts().isEmpty(); }));
  ASSERT_TRUE(test::waitUntil([&] { return drafts().first().value("inspection_blocked", false); }));
  test::await(session.close());
  collab.fail("read", {busy()});
  auto& next = opened();
  EXPECT_EQ(next.state(), CollabState::failed);
  EXPECT_TRUE(next.blocked());
  EXPECT_EQ(next.text(), QStringLiteral("XHello"));
}

TEST_F(CollabSessionTest, ClosingOfflineKeepsTheEditsForTheNextOpening) {
  auto& session = opened();
  collab.fail("update", {busy(), busy(), busy(), busy()});
  session.localEdit(5, 0, QStringLiteral("!"));
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::offline; }));
  test::await(session.close());
  EXPECT_EQ(session.state(), CollabState::closed);
  ASSERT_EQ(drafts().size(), 1);
  // Drafts are the signed-in account's alone.
  EXPECT_TRUE(drafts(QStringLiteral("u2")).isEmpty());

  // Offline at the next opening: the draft's text, polled every 3 s.
  collab.fail("read", {busy()});
  auto& next = opened();
  // The restored draft's save starts at once and meets the service still down.
  ASSERT_TRUE(
      test::waitUntil([&] { return next.state() == CollabState::offline && postsOf("update") == 3; }));
  EXPECT_EQ(next.text(), QStringLiteral("Hello!"));
  EXPECT_EQ(next.pollInterval(), 3s);
  // Back online, the draft goes out whole and its snapshot removes it.
  for (int tick = 0; tick < 6 && collab.content() != "Hello!"; ++tick) {
    clock.advance(3s);
    test::waitUntil([&] { return collab.content() == "Hello!"; }, 500);
    clock.advance(1200ms);
    test::waitUntil([&] { return collab.content() == "Hello!"; }, 500);
  }
  EXPECT_EQ(collab.content(), "Hello!");
  ASSERT_TRUE(test::waitUntil([&] { return drafts().isEmpty(); }));
}

TEST_F(CollabSessionTest, ADraftOfAnotherEpochOpensInConflict) {
  auto& session = opened();
  collab.fail("update", {busy(), busy(), busy(), busy()});
  session.localEdit(5, 0, QStringLiteral(" mine"));
  ASSERT_TRUE(offlineWithADraft(session));
  test::await(session.close(false));
  collab.replaceFile("Replaced");

  auto& next = opened();
  EXPECT_EQ(next.state(), CollabState::conflict);
  EXPECT_EQ(next.text(), QStringLiteral("Hello mine"));
  EXPECT_EQ(next.serverCopy(), QStringLiteral("Replaced"));
  EXPECT_EQ(next.epoch(), QStringLiteral("e1"));
  // Nothing is sent while the conflict stands.
  EXPECT_FALSE(test::await(next.flush()));
  EXPECT_FALSE(test::await(next.saveNow()));
}

class CollabConflictTest : public CollabSessionTest {
 protected:
  // A session reopened in conflict: its draft of the first epoch against a
  // file replaced outside the shared editor.
  WritingCollabSession& inConflict() {
    auto& session = opened();
    collab.fail("update", {busy(), busy(), busy(), busy()});
    session.localEdit(5, 0, QStringLiteral(" mine"));
    EXPECT_TRUE(offlineWithADraft(session));
    test::await(session.close(false));
    collab.replaceFile("Replaced");
    // The read the session makes on its own when it opens in conflict, marked
    // by its editor's name so that the tests start once its answer is shown.
    collab.fail(
        "file",
        {FixtureReply::json(
            200, Json{{"content", "Replaced"}, {"version", collab.version()}, {"updated_by_name", "Ada"}}
                     .dump())});
    auto& next = opened();
    EXPECT_EQ(next.state(), CollabState::conflict);
    EXPECT_TRUE(test::waitUntil([&] { return next.serverEditorName() == QStringLiteral("Ada"); }));
    EXPECT_EQ(next.serverVersion(), collab.version());
    return next;
  }
};

TEST_F(CollabConflictTest, KeepMineReplacesTheFileAndReopensWithoutDrafts) {
  auto& session = inConflict();
  int reloaded = 0;
  session.onReloaded = [&] { ++reloaded; };
  test::await(session.keepMine());
  EXPECT_EQ(reloaded, 0) << "the file reopened on this computer's own draft, not on a change made elsewhere";
  EXPECT_EQ(session.state(), CollabState::saved);
  EXPECT_EQ(session.text(), QStringLiteral("Hello mine"));
  EXPECT_EQ(session.epoch(), QStringLiteral("e3"));
  EXPECT_EQ(collab.content(), "Hello mine");
  EXPECT_TRUE(drafts().isEmpty());
}

TEST_F(CollabConflictTest, KeepMineAfterAFurtherChangeShowsTheNewerCopy) {
  auto& session = inConflict();
  // The file changed again after the copy was shown.
  const FixtureReply newer =
      FixtureReply::json(200, R"({"content": "Newer", "version": 9, "updated_by_name": "Grace"})");
  collab.fail("file", {newer, newer, newer, newer});
  test::await(session.keepMine());
  EXPECT_EQ(session.state(), CollabState::conflict);
  EXPECT_EQ(session.serverCopy(), QStringLiteral("Newer"));
  EXPECT_EQ(session.serverEditorName(), QStringLiteral("Grace"));
  EXPECT_FALSE(session.keepingMine());
  EXPECT_EQ(collab.content(), "Replaced");
  EXPECT_EQ(service.requestsTo("/api/v1/writings/w1/files/f1").back().method, "GET");
  EXPECT_FALSE(drafts().isEmpty());
}

TEST_F(CollabConflictTest, AnOlderCopyAnsweredLateNeverReplacesANewerOne) {
  auto& session = opened();
  collab.fail("update", {busy(), busy(), busy(), busy()});
  session.localEdit(5, 0, QStringLiteral(" mine"));
  ASSERT_TRUE(offlineWithADraft(session));
  test::await(session.close(false));
  collab.replaceFile("Replaced");
  // The read the session makes on its own when it opens in conflict is
  // answered late; the one "Keep mine" sends after it already sees a newer copy.
  FixtureReply late = FixtureReply::json(
      200, Json{{"content", "Replaced"}, {"version", collab.version()}, {"updated_by_name", "Ada"}}.dump());
  late.delay = 600ms;
  const FixtureReply newer =
      FixtureReply::json(200, R"({"content": "Newer", "version": 9, "updated_by_name": "Grace"})");
  collab.fail("file", {late, newer, newer});
  const std::size_t readsBefore = service.requestsTo("/api/v1/writings/w1/files/f1").size();
  auto& next = opened();
  ASSERT_EQ(next.state(), CollabState::conflict);
  ASSERT_TRUE(test::waitUntil(
      [&] { return service.requestsTo("/api/v1/writings/w1/files/f1").size() > readsBefore; }));
  test::await(next.keepMine());
  ASSERT_EQ(next.serverCopy(), QStringLiteral("Newer"));
  // Long enough for the late answer to come back and be read.
  test::waitUntil([] { return false; }, 1500);
  EXPECT_EQ(next.serverCopy(), QStringLiteral("Newer"));
  EXPECT_EQ(next.serverVersion(), 9);
  EXPECT_EQ(next.serverEditorName(), QStringLiteral("Grace"));
}

TEST_F(CollabConflictTest, ReloadingTheirVersionDiscardsTheDraft) {
  auto& session = inConflict();
  test::await(session.reload(true));
  EXPECT_EQ(session.state(), CollabState::saved);
  EXPECT_EQ(session.text(), QStringLiteral("Replaced"));
  EXPECT_TRUE(drafts().isEmpty());
}

// Drafts kept in memory that answer as a closed store does once `closed` is
// set, counting what is still asked of them after that: a closed store may be
// gone, so any call after its closed answer is a use of freed memory.
class ClosingDraftStore final : public WritingDraftStore {
 public:
  QCoro::Task<QList<Json>> drafts(QString, QString, QString) override {
    answerOrClose();
    co_return stored;
  }
  QCoro::Task<> put(Json draft) override {
    answerOrClose();
    stored = {std::move(draft)};
    co_return;
  }
  QCoro::Task<> remove(QList<Json>) override {
    answerOrClose();
    stored.clear();
    co_return;
  }

  bool closed = false;
  int calls = 0;
  int callsAfterClosed = 0;
  QList<Json> stored;

 private:
  void answerOrClose() {
    ++calls;
    if (!closed) return;
    ++callsAfterClosed;
    throw DatabaseClosedException();
  }
};

TEST_F(CollabSessionTest, AfterTheStoreAnswersClosedTheSessionNoLongerUsesIt) {
  auto closing = std::make_shared<ClosingDraftStore>();
  draftStore = closing;
  auto& session = opened();
  session.localEdit(5, 0, QStringLiteral("!"));
  ASSERT_TRUE(test::await(session.persistNow()));
  EXPECT_TRUE(session.savingLocally());
  ASSERT_EQ(closing->stored.size(), 1);

  closing->closed = true;
  session.localEdit(6, 0, QStringLiteral("?"));
  EXPECT_FALSE(test::await(session.persistNow()));
  EXPECT_EQ(closing->callsAfterClosed, 1);
  EXPECT_FALSE(session.savingLocally());
  EXPECT_FALSE(session.storedLocally());
  EXPECT_TRUE(session.storeError());

  // Editing goes on with the service alone, and closing stores nothing here.
  const int before = closing->calls;
  const std::size_t updatesBefore = postsOf("update");
  session.localEdit(0, 0, QStringLiteral("Oh "));
  EXPECT_FALSE(test::await(session.persistNow()));
  EXPECT_EQ(session.text(), QStringLiteral("Oh Hello!?"));
  // What was typed after the close reaches the service.
  ASSERT_TRUE(
      test::waitUntil([&] { return postsOf("update") > updatesBefore && session.pendingCount() == 0; }));
  ASSERT_TRUE(test::await(session.saveNow()));
  EXPECT_EQ(collab.content(), "Oh Hello!?");
  test::await(session.close());
  EXPECT_EQ(session.state(), CollabState::closed);
  EXPECT_EQ(closing->calls, before);
  EXPECT_EQ(closing->callsAfterClosed, 1);
}

TEST_F(CollabSessionTest, WithoutAnAccountNothingIsStoredOrSent) {
  auto& session = makeSession(std::nullopt);
  test::await(session.open());
  session.localEdit(0, 0, QStringLiteral("A"));
  EXPECT_FALSE(test::await(session.flush()));
  EXPECT_EQ(
      session.storeError(),
      QStringLiteral("Reconnect to identify the account before these edits can be stored on this device."));
  EXPECT_EQ(postsOf("update"), 0u);
}

TEST_F(CollabSessionTest, ASyncThatSeesAnotherEpochWithUnsentEditsEntersConflict) {
  auto& session = opened();
  collab.fail("update", {busy()});
  session.localEdit(0, 0, QStringLiteral("Y"));
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::offline; }));
  collab.replaceFile("Outside");
  EXPECT_FALSE(test::await(session.sync()));
  EXPECT_EQ(session.state(), CollabState::conflict);
  ASSERT_TRUE(test::waitUntil([&] { return session.serverCopy() == QStringLiteral("Outside"); }));
  EXPECT_EQ(session.text(), QStringLiteral("YHello"));
}

TEST_F(CollabSessionTest, AnEpochChangeWithoutLocalEditsReopens) {
  auto& session = opened();
  ASSERT_TRUE(test::waitUntil([&] { return drafts().isEmpty() && getCount() >= 3; }));
  collab.replaceFile("Outside");
  test::await(session.sync());
  ASSERT_TRUE(
      test::waitUntil([&] { return session.generation() == 2 && session.state() == CollabState::saved; }));
  EXPECT_EQ(session.text(), QStringLiteral("Outside"));
  EXPECT_EQ(session.epoch(), QStringLiteral("e2"));
}

TEST_F(CollabSessionTest, ThreeRefusedSnapshotsLeaveTheFileDirtyForALaterSave) {
  auto& session = opened();
  session.localEdit(0, 0, QStringLiteral("Z"));
  ASSERT_TRUE(test::waitUntil([&] { return collab.headSeq() == 1; }));
  const auto refused = FixtureReply::json(409, R"({"error": {"code": "conflict"}})");
  collab.fail("snapshot", {refused, refused, refused});
  EXPECT_FALSE(test::await(session.saveNow()));
  EXPECT_EQ(session.state(), CollabState::dirty);
  EXPECT_EQ(postsOf("snapshot"), 3u);
  clock.advance(1200ms);
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::saved; }));
  EXPECT_EQ(collab.content(), "ZHello");
}

TEST_F(CollabSessionTest, AnswersAfterCloseChangeNothing) {
  auto& session = opened();
  ASSERT_TRUE(test::waitUntil([&] { return getCount() >= 3; }));
  collab.readDelay = 100ms;
  auto running = session.sync();
  test::await(session.close(false));
  EXPECT_FALSE(test::await(std::move(running)));
  EXPECT_EQ(session.state(), CollabState::closed);
  EXPECT_FALSE(deliver);
  EXPECT_FALSE(test::await(session.sync()));
  EXPECT_THROW(session.localEdit(0, 0, QStringLiteral("late")), std::logic_error);
}

// Drafts kept in memory whose writes wait until the test lets them end.
class HeldDraftStore final : public WritingDraftStore {
 public:
  QCoro::Task<QList<Json>> drafts(QString, QString, QString) override { co_return QList<Json>{}; }
  QCoro::Task<> put(Json draft) override {
    ++puts;
    const SharedRun<> held = gate;
    co_await held.result();
    stored = {std::move(draft)};
  }
  QCoro::Task<> remove(QList<Json>) override {
    stored.clear();
    co_return;
  }

  SharedRun<> gate;
  int puts = 0;
  QList<Json> stored;
};

TEST_F(CollabSessionTest, ASessionDestroyedWithWorkInFlightLeavesItToEndWithoutIt) {
  auto held = std::make_shared<HeldDraftStore>();
  draftStore = held;
  auto& session = opened();
  collab.readDelay = 100ms;
  // The edit's update goes out at once, never waiting for its draft; the
  // draft's write, made when the batch window ends, is held, and a read of
  // the log is on the wire.
  session.localEdit(5, 0, QStringLiteral("!"));
  ASSERT_TRUE(test::waitUntil([&] { return postsOf("update") == 1 && session.pendingCount() == 0; }));
  EXPECT_EQ(held->puts, 0);
  clock.advance(CollabDraftKeeper::kBatchWindow);
  ASSERT_TRUE(test::waitUntil([&] { return held->puts == 1; }));
  auto syncing = session.sync();
  sessions.clear();

  held->gate.finish();
  EXPECT_FALSE(test::await(std::move(syncing)));
  QCoreApplication::processEvents();
  // The draft made before the session went is kept; nothing more is sent
  // for a session that is gone.
  ASSERT_EQ(held->stored.size(), 1);
  EXPECT_EQ(held->stored.front().value("content", std::string()), "Hello!");
  EXPECT_EQ(postsOf("update"), 1u);
}

TEST_F(CollabSessionTest, EditsGivenTogetherGoOutAsOneUpdateAndOneUndoStep) {
  collab.seed(peer->seedState(QStringLiteral("cat dog cat")).toStdString());
  auto& session = opened();
  // From the last to the first, as a replace-all gives them.
  session.localEdits({TextEdit{8, 3, QStringLiteral("cow")}, TextEdit{0, 3, QStringLiteral("cow")}});
  EXPECT_EQ(session.text(), QStringLiteral("cow dog cow"));
  EXPECT_EQ(session.pendingCount(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return session.pendingCount() == 0; }));
  EXPECT_EQ(postsOf("update"), 1u);
  EXPECT_TRUE(session.undo());
  EXPECT_EQ(session.text(), QStringLiteral("cat dog cat"));
  // An edit outside the text is refused before anything changes.
  EXPECT_THROW(
      session.localEdits({TextEdit{0, 1, QStringLiteral("x")}, TextEdit{99, 0, QStringLiteral("y")}}),
      std::exception);
  EXPECT_EQ(session.text(), QStringLiteral("cat dog cat"));
}

TEST_F(CollabSessionTest, UndoSendsTheStepAndRedoBringsItBack) {
  auto& session = opened();
  session.localEdit(5, 0, QStringLiteral("!"));
  EXPECT_TRUE(session.undo());
  EXPECT_EQ(session.text(), QStringLiteral("Hello"));
  EXPECT_TRUE(session.redo());
  EXPECT_EQ(session.text(), QStringLiteral("Hello!"));
  ASSERT_TRUE(test::waitUntil([&] { return session.pendingCount() == 0 && collab.headSeq() == 3; }));
  EXPECT_FALSE(session.redo());
}

struct CursorCase {
  const char* name;
  std::optional<QString> userId;
  // The account the service said sent the state.
  std::optional<QString> sender;
  QString sentName;
  QString sentColour;
  QString shownName;
  QString shownColour;
  // The caret's and the presence line's short form.
  QString tag;
};

class CollabCursorNames : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CollabCursorNames, ShowsTheProjectsNameOrMarksAGuest) {
  const CursorCase& c = GetParam();
  RemoteCursor cursor;
  cursor.clientId = 5;
  cursor.userId = c.userId;
  cursor.name = c.sentName;
  cursor.color = c.sentColour;
  const auto members = [](const QString& id) -> std::optional<QString> {
    if (id == QStringLiteral("u2")) return QStringLiteral("Grace Hopper");
    return std::nullopt;
  };
  const RemoteCursor shown = WritingCollabSession::checkedCursor(cursor, c.sender, members);
  EXPECT_EQ(shown.name, c.shownName);
  EXPECT_EQ(shown.color, c.shownColour);
  EXPECT_EQ(shown.guest, c.shownName.endsWith(QStringLiteral("(guest)")));
  EXPECT_EQ(cursorTag(shown), c.tag);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CollabCursorNames,
    ::testing::Values(
        CursorCase{"member", QStringLiteral("u2"), QStringLiteral("u2"), QStringLiteral("Admin"),
                   QStringLiteral("#112233"), QStringLiteral("Grace Hopper"), QStringLiteral("#112233"),
                   QStringLiteral("Grace")},
        // The service vouches for the sender; a payload without an id is theirs.
        CursorCase{"memberWithoutId", std::nullopt, QStringLiteral("u2"), QStringLiteral("x"),
                   QStringLiteral("#112233"), QStringLiteral("Grace Hopper"), QStringLiteral("#112233"),
                   QStringLiteral("Grace")},
        // Someone who claims a member's id in their own payload is a guest.
        CursorCase{"posesAsAMember", QStringLiteral("u2"), QStringLiteral("u9"),
                   QStringLiteral("Grace Hopper"), QStringLiteral("#112233"),
                   QStringLiteral("Grace Hopper (guest)"), QStringLiteral("#112233"),
                   QStringLiteral("Grace (guest)")},
        CursorCase{"nobodyVouched", QStringLiteral("u2"), std::nullopt, QStringLiteral("Grace Hopper"),
                   QStringLiteral("#112233"), QStringLiteral("Grace Hopper (guest)"),
                   QStringLiteral("#112233"), QStringLiteral("Grace (guest)")},
        CursorCase{"noMember", QStringLiteral("u9"), QStringLiteral("u9"), QStringLiteral("Grace Hopper"),
                   QStringLiteral("#ABCDEF"), QStringLiteral("Grace Hopper (guest)"),
                   QStringLiteral("#ABCDEF"), QStringLiteral("Grace (guest)")},
        CursorCase{"noId", std::nullopt, std::nullopt, QStringLiteral("Eve\n\tX"), QStringLiteral("red"),
                   QStringLiteral("Eve X (guest)"), QStringLiteral("#30bced"), QStringLiteral("Eve (guest)")},
        CursorCase{"colourWithMore", std::nullopt, std::nullopt, QStringLiteral("A"),
                   QStringLiteral("#123456;x"), QStringLiteral("A (guest)"), QStringLiteral("#30bced"),
                   QStringLiteral("A (guest)")},
        CursorCase{"empty", std::nullopt, std::nullopt, QString(), QStringLiteral("#123456"),
                   QStringLiteral("Anonymous (guest)"), QStringLiteral("#123456"),
                   QStringLiteral("Anonymous (guest)")},
        CursorCase{"long", std::nullopt, std::nullopt,
                   QString(30, QChar(0x263A)) +
                       QString::fromUtf16(u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                                          u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"),
                   QStringLiteral("#123456"),
                   QString(30, QChar(0x263A)) +
                       QString::fromUtf16(u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                                          u"\U0001F600\U0001F600\U0001F600\U0001F600") +
                       QStringLiteral("… (guest)"),
                   QStringLiteral("#123456"), QString(23, QChar(0x263A)) + QStringLiteral("… (guest)")}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CollabSessionTest, ADraftOfMoreThanOneUpdateGoesOutAsASnapshot) {
#if defined(__SANITIZE_THREAD__)
  // Over 6 MiB through the script engine takes minutes under the thread
  // checker; the size rule is the same in every build, which the other
  // stages run.
  GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
  collab.seed(peer->seedState(QStringLiteral("Hello")).toStdString());
  // A draft whose whole state is above the update limit but below the
  // snapshot limit.
  peer->open(QStringLiteral("big"), 11);
  const QString big(6400000, QLatin1Char('a'));
  peer->applyUpdate(QStringLiteral("big"), QString::fromStdString(collab.snapshot()));
  peer->localEdit(QStringLiteral("big"), 5, 0, big);
  Json draft = {{"id", "d-big"},
                {"revision", "r1"},
                {"account_id", "u1"},
                {"writing_id", "w1"},
                {"file_id", "f1"},
                {"epoch", "e1"},
                {"snapshot", peer->encodeState(QStringLiteral("big")).toStdString()},
                // A draft's text is the text of its state.
                {"content", peer->text(QStringLiteral("big")).toStdString()},
                {"version", 1},
                {"applied", 0},
                {"head", 0},
                {"checkpoint", 0},
                {"updated_at", "2026-12-01T09:00:00.000Z"}};
  test::await(store->putWritingDraft(draft, store->accountGeneration()));
  auto& session = opened();
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::saved; }))
      << collabStateName(session.state()).toStdString() << " " << session.error().value_or("-").toStdString();
  EXPECT_EQ(postsOf("update"), 0u);
  EXPECT_EQ(collab.content().size(), 6400005u);
  ASSERT_TRUE(test::waitUntil([&] { return drafts().isEmpty(); }));
}

TEST_F(CollabSessionTest, AnUpdateAboveTheLimitIsKeptAndSaysWhy) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
  auto& session = opened();
  ASSERT_TRUE(test::waitUntil([&] { return getCount() >= 3; }));
  // A replace-all of seven long pieces goes out as one update over 6 MiB.
  QList<TextEdit> edits;
  for (int i = 0; i < 7; ++i) edits.append(TextEdit{5, 0, QString(1000000, QLatin1Char('a'))});
  session.localEdits(edits);
  ASSERT_TRUE(test::waitUntil([&] { return session.updateTooLarge(); }));
  EXPECT_EQ(session.error(), WritingCollabSession::tooLargeMessage());
  EXPECT_EQ(postsOf("update"), 0u);
  EXPECT_EQ(session.pendingCount(), 1);
  EXPECT_TRUE(session.dirty());
  // A save stops at the same update and still says why.
  EXPECT_FALSE(test::await(session.saveNow()));
  EXPECT_TRUE(session.updateTooLarge());
  EXPECT_EQ(postsOf("update"), 0u);
  EXPECT_EQ(postsOf("snapshot"), 0u);
}

TEST_F(CollabSessionTest, ASaveWithNothingNewStoresNoSnapshot) {
  auto& session = opened();
  session.localEdit(5, 0, QStringLiteral("!"));
  ASSERT_TRUE(test::await(session.saveNow()));
  const auto version = collab.version();
  ASSERT_EQ(postsOf("snapshot"), 1u);
  // Asked again with nothing changed: no second snapshot, no new version.
  ASSERT_TRUE(test::await(session.saveNow()));
  EXPECT_EQ(postsOf("snapshot"), 1u);
  EXPECT_EQ(collab.version(), version);
  EXPECT_EQ(session.state(), CollabState::saved);

  // The other member's edit, already in a snapshot they stored: ours would
  // only repeat it.
  peerTypes(0, "Peer ");
  collab.storeSnapshot(peer->encodeState(QStringLiteral("peer")).toStdString(), collab.headSeq(),
                       "Peer Hello!");
  ASSERT_TRUE(test::await(session.sync()));
  EXPECT_EQ(session.text(), QStringLiteral("Peer Hello!"));
  ASSERT_TRUE(test::await(session.saveNow()));
  EXPECT_EQ(postsOf("snapshot"), 1u);
  EXPECT_EQ(session.state(), CollabState::saved);
  // Our own next edit is stored again.
  session.localEdit(0, 0, QStringLiteral("A"));
  ASSERT_TRUE(test::await(session.saveNow()));
  EXPECT_EQ(postsOf("snapshot"), 2u);
  EXPECT_EQ(collab.content(), "APeer Hello!");
}

TEST_F(CollabSessionTest, AServiceThatStartedOverUnderTheSameEpochKeepsBothCopies) {
  auto& session = opened();
  session.localEdit(5, 0, QStringLiteral(" world"));
  ASSERT_TRUE(test::await(session.saveNow()));
  ASSERT_EQ(collab.content(), "Hello world");
  collab.fail("update", {busy(), busy(), busy(), busy()});
  session.localEdit(11, 0, QStringLiteral("!"));
  ASSERT_TRUE(offlineWithADraft(session));
  // Killed: nothing more reaches the service or the store.
  sessions.clear();
  const std::size_t sent = postsOf("update");
  // The service lost its shared state and seeds it again from the stored
  // file, under the same epoch's name.
  collab.restart();
  ASSERT_EQ(collab.epoch(), "e1");

  auto& next = opened();
  EXPECT_EQ(next.state(), CollabState::conflict);
  EXPECT_EQ(next.text(), QStringLiteral("Hello world!"));
  ASSERT_TRUE(test::waitUntil([&] { return next.serverCopy() == QStringLiteral("Hello world"); }));
  EXPECT_EQ(postsOf("update"), sent) << "nothing merged is sent";
  EXPECT_FALSE(test::await(next.flush()));
  EXPECT_EQ(collab.content(), "Hello world");
  EXPECT_FALSE(drafts().isEmpty());
}

TEST_F(CollabSessionTest, AServiceSeededAgainAtTheSameNumbersIsNoBaseForTheDraft) {
  auto& session = opened();
  collab.fail("update", {busy()});
  session.localEdit(5, 0, QStringLiteral("!"));
  ASSERT_TRUE(offlineWithADraft(session));
  sessions.clear();
  // Nothing was ever accepted in this epoch: the service that starts over
  // has the same epoch, sequence numbers and version as the draft knew.
  collab.restart();

  auto& next = opened();
  EXPECT_EQ(next.state(), CollabState::conflict);
  EXPECT_EQ(next.text(), QStringLiteral("Hello!"));
  EXPECT_EQ(postsOf("update"), 1u) << "only the refused one";
  EXPECT_FALSE(test::await(next.flush()));
  EXPECT_EQ(collab.content(), "Hello");
}

TEST_F(CollabSessionTest, ASyncThatReadsAStateBehindItsOwnIsAConflict) {
  auto& session = opened();
  session.localEdit(5, 0, QStringLiteral(" world"));
  ASSERT_TRUE(test::await(session.saveNow()));
  collab.fail("update", {busy()});
  session.localEdit(0, 0, QStringLiteral("Oh "));
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::offline; }));
  collab.restart();
  // Seeded again by someone else, the log starts from nothing again.
  peer->open(QStringLiteral("again"), 99);
  peer->applyUpdate(QStringLiteral("again"), peer->seedState(QStringLiteral("Hello world")));
  collab.seed(peer->encodeState(QStringLiteral("again")).toStdString());
  EXPECT_FALSE(test::await(session.sync()));
  EXPECT_EQ(session.state(), CollabState::conflict);
  EXPECT_EQ(session.text(), QStringLiteral("Oh Hello world"));
}

TEST_F(CollabSessionTest, OfflineWithoutADraftTheKeptCopyOpens) {
  auto& first = opened();
  first.localEdit(5, 0, QStringLiteral(" kept"));
  ASSERT_TRUE(test::await(first.saveNow()));
  const std::optional<Json> kept = first.keptState();
  ASSERT_TRUE(kept);
  test::await(first.close());
  ASSERT_TRUE(drafts().isEmpty());

  collab.fail("read", {busy()});
  keptCopy = kept;
  auto& offline = opened();
  EXPECT_EQ(offline.state(), CollabState::offline);
  EXPECT_TRUE(offline.openedFromCopy());
  EXPECT_TRUE(offline.editable());
  EXPECT_FALSE(offline.dirty());
  EXPECT_EQ(offline.text(), QStringLiteral("Hello kept"));
  // Typed offline, kept as a draft of the same state, and sent once back.
  offline.localEdit(0, 0, QStringLiteral("> "));
  ASSERT_TRUE(test::await(offline.persistNow()));
  for (int tick = 0; tick < 6 && collab.content() != "> Hello kept"; ++tick) {
    clock.advance(3s);
    test::waitUntil([&] { return collab.content() == "> Hello kept"; }, 500);
    clock.advance(1200ms);
    test::waitUntil([&] { return collab.content() == "> Hello kept"; }, 500);
  }
  EXPECT_EQ(collab.content(), "> Hello kept");
}

TEST_F(CollabSessionTest, AKeptCopyDoesNotStandInForARefusal) {
  auto& first = opened();
  const std::optional<Json> kept = first.keptState();
  ASSERT_TRUE(kept);
  test::await(first.close());
  // Refused however many reads arrive: one the first session had on the wire
  // when it closed may still reach the service, and must not take the answer
  // meant for the second.
  const FixtureReply gone =
      FixtureReply::json(404, R"({"error": {"code": "not_found", "message": "Gone."}})");
  collab.fail("read", {gone, gone, gone, gone, gone, gone, gone, gone});
  keptCopy = kept;
  auto& session = opened();
  EXPECT_EQ(session.state(), CollabState::failed);
  EXPECT_FALSE(session.openedFromCopy());
}

// ---- Plain files ---------------------------------------------------------------

const QString kPlainNotes = QStringLiteral(
    R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Notes"}]},)"
    R"({"type":"paragraph","content":[{"type":"text","text":"ab"}]}]})");

// ---- what other members send --------------------------------------------------

// An awareness update made by hand: `clients` collaborators (ids from 1000),
// each with the state {"user": {"name": <name>}}.
QString awarenessOf(int clients, const QString& name = QStringLiteral("F")) {
  QByteArray bytes;
  const auto varUint = [&bytes](quint64 value) {
    while (value > 0x7f) {
      bytes.append(char(0x80 | (value & 0x7f)));
      value >>= 7;
    }
    bytes.append(char(value));
  };
  varUint(quint64(clients));
  const QByteArray state = QByteArray(R"({"user":{"name":")") + name.toUtf8() + QByteArray(R"("}})");
  for (int i = 0; i < clients; ++i) {
    varUint(quint64(1000 + i));
    varUint(1);
    varUint(quint64(state.size()));
    bytes.append(state);
  }
  return QString::fromLatin1(bytes.toBase64());
}

enum class Poison { notBase64, garbage, truncated };

struct PoisonCase {
  const char* name;
  Poison poison;
  std::string sender;  // empty: the log names nobody
  QString who;
};

class CollabPoisonUpdate : public CollabSessionTest, public ::testing::WithParamInterface<PoisonCase> {
 protected:
  std::string poison() {
    if (!_poison) _poison = make();
    return *_poison;
  }

 private:
  std::string make() {
    switch (GetParam().poison) {
      case Poison::notBase64:
        return "this is not base64!";
      case Poison::garbage:
        return QByteArray::fromHex("05ffffff7f01020304").toBase64().toStdString();
      case Poison::truncated: {
        // A real edit of a third member, cut off in its middle.
        peer->open(QStringLiteral("third"), 515151);
        peer->applyUpdate(QStringLiteral("third"), QString::fromStdString(collab.snapshot()));
        const QByteArray whole = QByteArray::fromBase64(
            peer->localEdit(QStringLiteral("third"), 0, 0, QStringLiteral("lost words ")).toLatin1());
        return whole.left(whole.size() / 2).toBase64().toStdString();
      }
    }
    return {};
  }
  std::optional<std::string> _poison;
};

TEST_P(CollabPoisonUpdate, IsSkippedReportedAndTheLogIsReadPastIt) {
  auto& session = opened();
  ASSERT_EQ(session.state(), CollabState::saved);
  openPeer();
  collab.addUpdate(poison(), GetParam().sender, "2026-12-01T10:00:00Z");
  collab.addUpdate(peer->localEdit(QStringLiteral("peer"), 5, 0, QStringLiteral(" world")).toStdString(),
                   "u2");

  EXPECT_TRUE(test::await(session.sync()));
  EXPECT_EQ(session.text(), QStringLiteral("Hello world"));
  EXPECT_NE(session.state(), CollabState::offline);
  EXPECT_EQ(session.error(), std::nullopt);
  EXPECT_EQ(session.appliedSeq(), 2);
  ASSERT_TRUE(session.skippedEdit());
  EXPECT_TRUE(session.skippedEdit()->startsWith(QStringLiteral("An edit by ") + GetParam().who + " at "))
      << session.skippedEdit()->toStdString();
  EXPECT_TRUE(session.skippedEdit()->contains(
      QStringLiteral("could not be applied and was skipped: it is damaged.")));
  // Nothing waits for a retry: the member's good edit is stored as usual.
  clock.advance(1200ms);
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::saved; }));
  EXPECT_EQ(collab.content(), "Hello world");

  // The file stays editable and its edits go out.
  session.localEdit(0, 0, QStringLiteral("> "));
  ASSERT_TRUE(test::waitUntil([&] { return collab.headSeq() == 3; }));
  clock.advance(1200ms);
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::saved; }));
  EXPECT_EQ(collab.content(), "> Hello world");

  // Whoever opens the file next reads the log past it as well.
  collab.addUpdate(poison(), GetParam().sender);
  auto& later = opened();
  EXPECT_TRUE(later.editable()) << later.error().value_or("-").toStdString();
  EXPECT_EQ(later.text(), QStringLiteral("> Hello world"));
  ASSERT_TRUE(later.skippedEdit());
  EXPECT_TRUE(later.skippedEdit()->startsWith(QStringLiteral("An edit by ") + GetParam().who + " could"))
      << "without a time in the log, none is shown";
}

INSTANTIATE_TEST_SUITE_P(
    Updates, CollabPoisonUpdate,
    ::testing::Values(PoisonCase{"NotBase64", Poison::notBase64, "u2", QStringLiteral("Grace Hopper")},
                      PoisonCase{"Garbage", Poison::garbage, "u9", QStringLiteral("a guest")},
                      PoisonCase{"Truncated", Poison::truncated, "", QStringLiteral("another member")}),
    [](const ::testing::TestParamInfo<PoisonCase>& param) { return std::string(param.param.name); });

TEST_F(CollabSessionTest, AnUpdateLargerThanAnyMemberSendsIsRefusedWithoutTheBundle) {
  auto& session = opened();
  openPeer();
  // Just above the 6 MiB a member may send (estimated from the length).
  collab.addUpdate(std::string(8388612, 'A'), "u2");
  collab.addUpdate(peer->localEdit(QStringLiteral("peer"), 0, 0, QStringLiteral("Oh, ")).toStdString(), "u2");
  EXPECT_TRUE(test::await(session.sync()));
  EXPECT_EQ(session.text(), QStringLiteral("Oh, Hello"));
  ASSERT_TRUE(session.skippedEdit());
  EXPECT_TRUE(session.skippedEdit()->contains(QStringLiteral("it is larger than the 6 MB an edit may be")))
      << session.skippedEdit()->toStdString();
  EXPECT_TRUE(session.editable());
}

TEST_F(CollabSessionTest, ASnapshotLargerThanAFileMayBeIsNotOpened) {
  collab.seed(std::string(11184816, 'A'));
  auto& session = opened();
  EXPECT_EQ(session.state(), CollabState::failed);
  EXPECT_EQ(session.error(), QStringLiteral("This file is too large to co-edit from the desktop."));
}

TEST_F(CollabSessionTest, AwarenessBeyondWhatAMemberSendsIsDropped) {
  auto& session = opened();
  const auto offer = [&](const QString& payload) {
    event("writing.awareness", {{"writing_id", "w1"}, {"file_id", "f1"}, {"payload", payload.toStdString()}});
  };
  offer(awarenessOf(1, QString(3000, u'x')));
  EXPECT_TRUE(session.cursors().isEmpty()) << "more than 2,048 bytes";
  offer(awarenessOf(60));
  EXPECT_TRUE(session.cursors().isEmpty()) << "more collaborators than a file keeps";
  offer(awarenessOf(32));
  EXPECT_EQ(session.cursors().size(), 32);
  // One more newcomer does not fit; the ones held are renewed.
  offer(awarenessOf(33));
  EXPECT_EQ(session.cursors().size(), 32);
  offer(awarenessOf(32));
  EXPECT_EQ(session.cursors().size(), 32);
}

TEST_F(CollabSessionTest, ACollaboratorNotRenewedIn30SecondsGoes) {
  auto& session = opened();
  openPeer();
  peer->open(QStringLiteral("second"), 525252);
  const auto offer = [&](const char* doc, const char* name) {
    AwarenessUser user{QStringLiteral("u2"), QString::fromLatin1(name), QStringLiteral("#AA0000"), {}};
    const QString payload = peer->encodeAwareness(QString::fromLatin1(doc), user, std::nullopt);
    event("writing.awareness", {{"writing_id", "w1"}, {"file_id", "f1"}, {"payload", payload.toStdString()}});
  };
  offer("peer", "Quiet");
  offer("second", "Busy");
  ASSERT_EQ(session.cursors().size(), 2);
  clock.advance(20s);
  offer("second", "Busy");
  clock.advance(9s);
  EXPECT_EQ(session.cursors().size(), 2) << "29 s without renewal";
  clock.advance(4s);
  ASSERT_EQ(session.cursors().size(), 1);
  EXPECT_EQ(session.cursors().first().clientId, 525252);
  // A collaborator that went can come back.
  offer("peer", "Quiet");
  EXPECT_EQ(session.cursors().size(), 2);
  clock.advance(31s);
  EXPECT_TRUE(session.cursors().isEmpty());
}

class CollabPlainTest : public CollabSessionTest {
 protected:
  void SetUp() override {
    CollabSessionTest::SetUp();
    plainFile = true;
    collab.replaceFile(kPlainNotes.toStdString());
  }
  // The peer's rich document over the shared state as the service holds it.
  PlainYjsDocument& peerDocument() {
    if (!peerPlain) {
      QList<QString> updates{QString::fromStdString(collab.snapshot())};
      for (const auto& update : collab.updatePayloads()) updates << QString::fromStdString(update);
      peerPlain = PlainYjsDocument::open(peer, QStringLiteral("peer"), 424242, updates);
    }
    return *peerPlain;
  }
  static QString textOf(const QList<Json>& blocks) {
    QStringList texts;
    for (const Json& block : blocks) texts << QString::fromStdString(block.dump());
    return texts.join(u'\n');
  }
  std::unique_ptr<PlainYjsDocument> peerPlain;
};

TEST_F(CollabPlainTest, TypingGoesOut200msLaterAndConvergesWithAPeer) {
  auto& session = opened();
  ASSERT_EQ(session.state(), CollabState::saved) << session.error().value_or("-").toStdString();
  ASSERT_TRUE(session.plainDocument());
  EXPECT_TRUE(session.editable());
  EXPECT_EQ(session.text(), session.plainDocument()->materialize());
  ASSERT_TRUE(test::waitUntil([&] { return getCount() >= 3; }));
  PlainYjsDocument& theirs = peerDocument();

  // Both type at the same place: after "ab" of the paragraph (position 9).
  const auto mine = session.plainEdit([](PlainEditingDocument& doc) {
    return doc.textInput(9, 9, QStringLiteral("X"), PlainSelection::caret(10));
  });
  ASSERT_TRUE(mine.has_value());
  EXPECT_EQ(session.state(), CollabState::dirty);
  EXPECT_EQ(session.pendingCount(), 1);
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(postsOf("update"), 0u) << "rich edits wait for the send delay";
  clock.advance(199ms);
  test::waitUntil([] { return false; }, 50);
  EXPECT_EQ(postsOf("update"), 0u);
  clock.advance(1ms);
  ASSERT_TRUE(test::waitUntil([&] { return collab.headSeq() == 1 && session.pendingCount() == 0; }));
  // The draft follows when its batch window ends, the update never waiting for it.
  clock.advance(CollabDraftKeeper::kBatchWindow);
  ASSERT_TRUE(test::waitUntil([&] { return !drafts().isEmpty(); })) << "a draft holds the edit";

  int before = 0;
  QList<PlainChangeResult> external;
  session.beforeExternalChange = [&] { ++before; };
  session.onExternalChange = [&](const PlainChangeResult& change) {
    EXPECT_EQ(before, external.size() + 1) << "told before the change is applied";
    external << change;
  };
  const auto typed = theirs.textInput(9, 9, QStringLiteral("Y"), PlainSelection::caret(10));
  collab.addUpdate(typed.update.toStdString());
  event("writing.collab", {{"writing_id", "w1"}, {"file_id", "f1"}, {"epoch", collab.epoch()}});
  ASSERT_TRUE(test::waitUntil([&] { return !external.isEmpty(); }));
  EXPECT_FALSE(external.first().changes.isEmpty());
  theirs.applyUpdates({mine->update});
  EXPECT_EQ(textOf(session.plainDocument()->blocks()), textOf(theirs.blocks()));
  EXPECT_TRUE(session.text().contains(QStringLiteral("X"))) << session.text().toStdString();
  EXPECT_TRUE(session.text().contains(QStringLiteral("Y")));

  // The snapshot stores the document's stored form, and the draft goes.
  clock.advance(1200ms);
  ASSERT_TRUE(test::waitUntil([&] { return session.state() == CollabState::saved; }));
  EXPECT_EQ(QString::fromStdString(collab.content()), theirs.materialize());
  ASSERT_TRUE(test::waitUntil([&] { return drafts().isEmpty(); }));
}

TEST_F(CollabPlainTest, TheOwnSelectionReachesThePeerAndTheirsComesBack) {
  auto& session = opened();
  ASSERT_TRUE(test::waitUntil([&] { return postsOf("awareness") == 1; }));
  clock.advance(1s);
  session.setPlainSelection(PlainSelection::text(8, 10));
  ASSERT_TRUE(test::waitUntil([&] { return postsOf("awareness") == 2; }));
  std::string payload;
  for (const auto& request : service.requestsTo(collab.path())) {
    const Json body = Json::parse(request.body, nullptr, false);
    if (body.is_object() && body.value("action", "") == "awareness") payload = body.value("payload", "");
  }
  const auto seen = peerDocument().applyAwareness(QString::fromStdString(payload));
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen.first().head, 10);
  // Losing focus is sent too; the same selection twice is not.
  session.setPlainSelection(std::nullopt);
  session.setPlainSelection(std::nullopt);
  clock.advance(200ms);
  ASSERT_TRUE(test::waitUntil([&] { return postsOf("awareness") == 3; }));

  const QString theirs = peerDocument().encodeAwareness(
      QStringLiteral("Not Grace"), QStringLiteral("#AA0000"), CursorRange{2, 4}, QStringLiteral("u2"));
  event("writing.awareness",
        {{"writing_id", "w1"}, {"file_id", "f1"}, {"payload", theirs.toStdString()}, {"user_id", "u2"}});
  ASSERT_EQ(session.cursors().size(), 1);
  EXPECT_EQ(session.cursors().first().name, QStringLiteral("Grace Hopper"));
  EXPECT_EQ(session.cursors().first().anchor, 2);
}

TEST_F(CollabPlainTest, AnEditThatChangesNothingLeavesTheStateAlone) {
  auto& session = opened();
  int notified = 0;
  QObject::connect(&session, &WritingCollabSession::changed, [&] { ++notified; });
  const auto result = session.plainEdit([](PlainEditingDocument& doc) {
    PlainChangeResult nothing;
    nothing.revision = doc.revision();
    nothing.selection = doc.selection();
    return nothing;
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(session.state(), CollabState::saved);
  EXPECT_EQ(session.pendingCount(), 0);
  EXPECT_EQ(notified, 0);
  // Text edits belong to source files.
  EXPECT_FALSE(session.undo());
}

TEST_F(CollabPlainTest, OldContentIsReadOnlyUntilTheBrowserConvertsIt) {
  collab.replaceFile("Reading notes\n\nJust text.");
  auto& session = opened();
  EXPECT_EQ(session.state(), CollabState::failed);
  EXPECT_EQ(session.readOnlyReason(), PlainReadOnlyReason::needsBrowser);
  EXPECT_FALSE(session.editable());
  EXPECT_EQ(postsOf("seed"), 0u) << "nothing is seeded that would rewrite the file";
}

TEST_F(CollabPlainTest, ContentStoredAsHtmlIsSeededThroughTheImport) {
  collab.replaceFile("<p>Field notes</p>");
  QStringList asked;
  plainHtmlImport = [&](const QString& html) -> std::optional<QString> {
    asked << html;
    return QStringLiteral(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Field notes"}]}]})");
  };
  auto& session = opened();
  EXPECT_EQ(session.state(), CollabState::saved) << session.error().value_or("-").toStdString();
  EXPECT_FALSE(session.readOnlyReason());
  EXPECT_TRUE(session.editable());
  EXPECT_EQ(asked, QStringList{QStringLiteral("<p>Field notes</p>")});
  EXPECT_EQ(postsOf("seed"), 1u);
  EXPECT_TRUE(session.text().contains(QStringLiteral("Field notes")));
  // Plain text is no HTML: it stays for the browser to convert.
  collab.replaceFile("Reading notes");
  auto& text = opened();
  EXPECT_EQ(text.readOnlyReason(), PlainReadOnlyReason::needsBrowser);
  EXPECT_EQ(asked.size(), 1);
}

TEST_F(CollabPlainTest, AnUnknownElementAtOpeningIsReadOnlyWithTheReason) {
  collab.seed(test::unknownElementUpdate());
  auto& session = opened();
  EXPECT_EQ(session.state(), CollabState::failed);
  EXPECT_EQ(session.readOnlyReason(), PlainReadOnlyReason::unsupported);
  EXPECT_FALSE(session.editable());
  EXPECT_FALSE(session.plainDocument());
}

TEST_F(CollabPlainTest, AnUnknownElementArrivingBlocksEditingAndPolling) {
  auto& session = opened();
  ASSERT_TRUE(session.editable());
  int blocked = 0;
  session.onBlocked = [&] { ++blocked; };
  session.plainEdit([](PlainEditingDocument& doc) {
    return doc.textInput(9, 9, QStringLiteral("!"), PlainSelection::caret(10));
  });
  collab.addUpdate(test::unknownElementUpdate());
  EXPECT_FALSE(test::await(session.sync()));
  EXPECT_EQ(session.state(), CollabState::failed);
  EXPECT_EQ(session.readOnlyReason(), PlainReadOnlyReason::unsupported);
  EXPECT_EQ(session.error(),
            QStringLiteral("This document uses formatting this version of Quorvel can't edit. "
                           "Update Quorvel to edit it."));
  EXPECT_EQ(blocked, 1);
  EXPECT_FALSE(session.editable());
  EXPECT_FALSE(session.plainEdit([](PlainEditingDocument& doc) {
    return doc.textInput(1, 1, QStringLiteral("?"), PlainSelection::caret(2));
  }));
  // What was typed before still goes out; then nothing more is read.
  ASSERT_TRUE(test::waitUntil([&] { return postsOf("update") == 1; }));
  const std::size_t readsBefore = getCount();
  clock.advance(30s);
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(getCount(), readsBefore);
}

TEST_F(CollabPlainTest, AnUpdateNestedTooDeepIsSkippedAndTheDocumentStaysEditable) {
  auto& session = opened();
  ASSERT_TRUE(session.editable());
  PlainYjsDocument& theirs = peerDocument();
  int blocked = 0;
  session.onBlocked = [&] { ++blocked; };
  collab.addUpdate(test::nestedUpdate(10000), "u2", "2026-12-01T10:00:00Z");
  collab.addUpdate(
      theirs.textInput(9, 9, QStringLiteral("Y"), PlainSelection::caret(10)).update.toStdString(), "u2");
  EXPECT_TRUE(test::await(session.sync()));
  EXPECT_EQ(blocked, 0);
  EXPECT_EQ(session.readOnlyReason(), std::nullopt);
  EXPECT_TRUE(session.editable());
  EXPECT_TRUE(session.text().contains(QStringLiteral("Y"))) << "the log is read past it";
  EXPECT_FALSE(session.text().contains(QStringLiteral("blockquote")));
  ASSERT_TRUE(session.skippedEdit());
  EXPECT_TRUE(session.skippedEdit()->startsWith(QStringLiteral("An edit by Grace Hopper at ")));
  EXPECT_TRUE(
      session.skippedEdit()->contains(QStringLiteral("it nests the document more than 64 levels deep")));
  EXPECT_TRUE(session.plainEdit([](PlainEditingDocument& doc) {
    return doc.textInput(9, 9, QStringLiteral("!"), PlainSelection::caret(10));
  }));

  // The next opening reads past it too.
  auto& later = opened();
  EXPECT_TRUE(later.editable()) << later.error().value_or("-").toStdString();
  EXPECT_TRUE(later.text().contains(QStringLiteral("Y")));
  EXPECT_TRUE(later.skippedEdit());
}

TEST_F(CollabPlainTest, ADocumentNestedTooDeepIsRefusedAsSuch) {
  collab.seed(test::nestedUpdate(100));
  auto& session = opened();
  EXPECT_EQ(session.state(), CollabState::failed);
  EXPECT_EQ(session.readOnlyReason(), PlainReadOnlyReason::tooDeep);
  EXPECT_FALSE(session.error().value_or("").contains(QStringLiteral("Update Quorvel")));
  EXPECT_FALSE(session.editable());
}

}  // namespace
}  // namespace quorvel
