// The power can go between any two steps of a flush. While a flush runs, what
// the disk holds after each commit is copied aside; the program is then
// started again from each copy and flushes what that copy holds. No row may
// be lost, rows keep their order, a request goes out only once its attempt is
// on disk (an unattempted row may still be rewritten), and only the row whose
// request was out when the power went may reach the service twice: the service
// may have taken it before its end was stored.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "data/store/sql_database.h"
#include "models/queued_write.h"
#include "services/sync_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;
using test::FixtureService;

// What the disk held after one commit, and how many requests the service had
// received by then.
struct DiskState {
  QString supportFolder;
  std::size_t requestsBefore = 0;
};

// Opens the store's database so that, while armed, every commit copies the
// database and its log into a support folder of its own.
class CommitCopies final : public DatabaseFactory {
 public:
  CommitCopies(QString into, const FixtureService& service) : _into(std::move(into)), _service(service) {}

  QCoro::Task<std::unique_ptr<Database>> open(QString path, DatabaseSchema schema) override {
    schema.configure = [this, configure = std::move(schema.configure), path](SqlConnection& connection) {
      if (configure) configure(connection);
      connection.observeCommits([this, path] {
        if (armed) copy(path);
      });
    };
    return DatabaseFactory::open(std::move(path), std::move(schema));
  }

  // Copies the files as they are; only while nothing writes to them.
  void copy(const QString& database) {
    const std::lock_guard lock(_mutex);
    DiskState state;
    state.supportFolder = QDir(_into).filePath(QStringLiteral("state-%1").arg(_states.size()));
    const QString root = QDir(state.supportFolder).filePath(QStringLiteral("protected-cache"));
    QDir().mkpath(root);
    const QString copied = QDir(root).filePath(QStringLiteral("cache.sqlite"));
    QFile::copy(database, copied);
    if (QFile::exists(database + QStringLiteral("-wal")))
      QFile::copy(database + QStringLiteral("-wal"), copied + QStringLiteral("-wal"));
    state.requestsBefore = _service.requestCount();
    _states.push_back(state);
  }

  std::vector<DiskState> states() const {
    const std::lock_guard lock(_mutex);
    return _states;
  }

  std::atomic<bool> armed{false};

 private:
  QString _into;
  const FixtureService& _service;
  mutable std::mutex _mutex;
  std::vector<DiskState> _states;
};

// The idempotency key a row is sent under.
std::string keyOf(const QString& rowId) {
  const QString annotation = QStringLiteral("annotation-");
  if (rowId.startsWith(annotation)) return "mobile-annotation-" + rowId.mid(annotation.size()).toStdString();
  return rowId.toStdString();
}

std::vector<std::string> keysOf(const std::vector<test::RecordedRequest>& requests) {
  std::vector<std::string> keys;
  for (const auto& request : requests) keys.push_back(request.header("Idempotency-Key"));
  return keys;
}

// How often `key` is among the first `count` keys, leaving out `failing`.
long countOf(const std::vector<std::string>& keys, std::size_t count, const std::string& key,
             const std::string& failing = {}) {
  if (key == failing) return 0;
  const auto end = keys.begin() + static_cast<std::ptrdiff_t>(std::min(count, keys.size()));
  return std::count(keys.begin(), end, key);
}

const QStringList kRows{"desktop-write-a", "desktop-write-f", "desktop-write-n", "annotation-c1",
                        "desktop-write-z"};
// Fails in the flush the power cuts; goes through after the restart.
const std::string kFailing = "desktop-write-f";

class SyncFlushCrashTest : public test::SyncTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_copies.isValid());
    factory = &copies;
    SyncTest::SetUp();
    // A plain write, one that fails, a note save (its version is kept), a
    // mark (the service's copy replaces the local one), another plain write.
    enqueueApi("desktop-write-a", "POST", "/a", {{"n", 1}});
    enqueueApi("desktop-write-f", "POST", "/f", {{"n", 2}});
    enqueueApi("desktop-write-n", "PATCH", "/notes/n1", {{"body_md", "x"}});
    enqueue("annotation-c1", QueuedWrite::kAnnotation,
            {{"client_id", "c1"}, {"op", "create"}, {"data", Json::object()}}, "p1", 7);
    enqueueApi("desktop-write-z", "POST", "/z");
    answer(service, true);
  }

  static void answer(FixtureService& to, bool failing) {
    const auto on = [&to](const char* method, const char* path, int status, const char* body) {
      to.on(method, api(path), FixtureReply::json(status, body));
    };
    on("POST", "/a", 200, "{}");
    on("POST", "/f", failing ? 503 : 200, failing ? R"({"error": {"message": "busy"}})" : "{}");
    on("PATCH", "/notes/n1", 200, R"({"id": "n1", "version": 4})");
    on("POST", "/papers/7/annotations/sync", 200,
       R"({"results": [{"status": "applied", "annotation": {"id": "a1", "project_id": "p1"}}]})");
    on("POST", "/z", 200, "{}");
  }

  struct Restart {
    // The rows the copy held, in queue order, with their attempts.
    std::vector<std::pair<QString, qint64>> held;
    std::vector<std::string> sent;
    QStringList left;
  };

  // Starts again on the copied disk, against a service that takes everything.
  Restart restartFrom(const QString& supportFolder) {
    FixtureService again;
    answer(again, false);
    ApiClient client2(QString::fromStdString(again.origin() + "/api/v1"), clock);
    LocalStoreOptions options;
    options.keyStore = keys;
    options.supportDirectory = supportFolder;
    options.clock = &clock;
    std::unique_ptr<LocalStore> copy = test::await(LocalStore::open(std::move(options)));
    Restart restart;
    for (const QueuedWrite& write : test::await(copy->outbox()))
      restart.held.emplace_back(write.id, write.attempts);
    {
      SyncService sync2(client2, *copy);
      sync2.setNoConnectionCheck([] { return false; });
      (void)test::await(sync2.flushOutbox());
    }
    restart.sent = keysOf(again.requests());
    for (const QueuedWrite& write : test::await(copy->outbox())) restart.left << write.id;
    return restart;
  }

  QTemporaryDir _copies;
  CommitCopies copies{_copies.path(), service};
};

TEST_F(SyncFlushCrashTest, APowerLossAfterAnyCommitLosesNoRowAndRepeatsOnlyTheOneInFlight) {
  copies.copy(store->databasePath());  // before the flush: nothing sent yet
  copies.armed = true;
  EXPECT_EQ(test::await(sync->flushOutbox()), 4);
  copies.armed = false;
  const std::vector<std::string> sent = keysOf(service.requests());
  ASSERT_EQ(sent.size(), 5u);

  const std::vector<DiskState> states = copies.states();
  for (std::size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "power lost after commit " << i);
    // The power went after this commit and before the next: the service had
    // at least the requests before this commit, at most those before the next.
    const std::size_t fewest = states[i].requestsBefore;
    const std::size_t most = i + 1 < states.size() ? states[i + 1].requestsBefore : sent.size();
    const Restart restart = restartFrom(states[i].supportFolder);

    EXPECT_TRUE(restart.left.isEmpty());
    std::vector<std::string> heldKeys;
    for (const auto& [id, attempts] : restart.held) heldKeys.push_back(keyOf(id));
    EXPECT_EQ(restart.sent, heldKeys);

    int twice = 0;
    for (const QString& row : kRows) {
      const std::string key = keyOf(row);
      const long again = countOf(restart.sent, restart.sent.size(), key);
      EXPECT_GE(countOf(sent, fewest, key, kFailing) + again, 1) << key;
      const long atMost = countOf(sent, most, key, kFailing) + again;
      EXPECT_LE(atMost, 2) << key;
      if (atMost == 2) ++twice;
    }
    EXPECT_LE(twice, 1);

    // What went out between this commit and the next was on disk as attempted.
    for (std::size_t request = fewest; request < most; ++request) {
      const std::string& key = sent[request];
      const auto held = std::find_if(restart.held.begin(), restart.held.end(),
                                     [&](const auto& row) { return keyOf(row.first) == key; });
      ASSERT_NE(held, restart.held.end()) << key;
      EXPECT_GE(held->second, countOf(sent, request, key) + 1) << key;
    }
  }
}

// One synced commit a row: the end of each row rides on the next row's
// attempt, and the last row's end has a commit of its own.
TEST_F(SyncFlushCrashTest, AFlushCommitsOnceARowAndOnceAtTheEnd) {
  test::await(store->upsertRecord("annotation", "c1", {{"id", "c1"}, {"queued", true}}));
  copies.armed = true;
  EXPECT_EQ(test::await(sync->flushOutbox()), 4);
  copies.armed = false;
  EXPECT_EQ(copies.states().size(), static_cast<std::size_t>(kRows.size()) + 1);
  EXPECT_EQ(outboxIds(), QStringList{"desktop-write-f"});
  EXPECT_EQ(row("desktop-write-f")->lastError, QStringLiteral("busy"));
  EXPECT_EQ(kv(LocalStore::noteSaveVersionKey("n1")), QStringLiteral("4"));
  EXPECT_TRUE(test::await(store->record("annotation", "a1")));
  EXPECT_FALSE(test::await(store->record("annotation", "c1")));
}

}  // namespace
}  // namespace quorvel
