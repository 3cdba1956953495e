/*
 * Runs the SQLite-backed database against real files in a temporary folder and checks call order,
 * transactions, closing, bound values and schema versions. The SQL sits in lambdas that receive
 * the connection on a worker thread, while the coroutines awaiting them resume on the test's own
 * thread, where test::await waits for a task's result. Fixture tests start with one empty items
 * table and read it back through the same queue they test. A coroutine lambda or a job that
 * captures by reference needs its captured variables alive until its task has ended, so tasks are
 * awaited or seen to end before the test returns.
 */
#include "data/store/sql_database.h"

#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <QCoroSignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

class SqlDatabaseTest : public ::testing::Test {
 protected:
  // The creation callback runs because the folder is new and holds no file yet. A failed ASSERT
  // here ends SetUp, and GoogleTest then skips the test body, so no test uses a null _database.
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    _database = test::await(Database::open(_dir.filePath("test.sqlite"), [](SqlConnection& connection) {
      connection.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)");
    }));
  }

  // Takes its turn behind calls already issued, so it sees their rows. SQLite hands out ascending
  // ids here, which makes ORDER BY id the order of insertion. The text is dereferenced unchecked:
  // a row with a NULL name must not be inserted by these tests.
  QStringList names() {
    return test::await(_database->run([](SqlConnection& connection) {
      QStringList names;
      for (const auto& row : connection.query("SELECT name FROM items ORDER BY id")) names << *row.text(0);
      return names;
    }));
  }

  // Declared before _database and so destroyed after it: the database is gone before its folder is
  // removed.
  QTemporaryDir _dir;
  std::unique_ptr<Database> _database;
};

// A QCoro task starts when it is called and runs to its first suspension, so the three inserts are
// queued before the first await below.
TEST_F(SqlDatabaseTest, CallsRunInIssueOrderAndResumeOnTheEventLoop) {
  QStringList ran;
  QList<QThread*> resumedOn;
  auto call = [&](QString name) -> QCoro::Task<> {
    // (Named before the await: g++ 12 mishandles lambda temporaries in co_await.)
    auto insert = [name, &ran](SqlConnection& connection) {
      connection.execute("INSERT INTO items (name) VALUES (?)", {name});
      ran << name;  // only the worker touches it until the calls end
    };
    co_await _database->run(std::move(insert));
    resumedOn << QThread::currentThread();
  };
  // Issued without waiting in between: the worker must keep the order.
  auto a = call("a");
  auto b = call("b");
  auto c = call("c");
  // Awaited in the order c, a, b, so that the order of waiting cannot be what produces a, b, c.
  test::await(std::move(c));
  test::await(std::move(a));
  test::await(std::move(b));
  // Two views of the same order: ran records when the jobs executed, names() which ids their rows
  // received. Reading ran here needs no lock, since the three calls have ended.
  EXPECT_THAT(ran, ElementsAre("a", "b", "c"));
  EXPECT_THAT(names(), ElementsAre("a", "b", "c"));
  EXPECT_THAT(resumedOn, ::testing::Each(QThread::currentThread()));
}

TEST_F(SqlDatabaseTest, OpenTransactionHoldsLaterCallsUntilItCommits) {
  // Keeps the transaction open for as long as the test wants: the body waits for this timer, which
  // is not started until the early read has been shown to wait.
  QTimer release;
  release.setSingleShot(true);
  bool bodyDone = false;
  auto transaction = _database->transaction([&](Transaction& tx) -> QCoro::Task<> {
    auto first = [](SqlConnection& connection) {
      connection.execute("INSERT INTO items (name) VALUES ('inside')");
    };
    auto second = [](SqlConnection& connection) {
      connection.execute("INSERT INTO items (name) VALUES ('inside again')");
    };
    co_await tx.run(std::move(first));
    // Between the two inserts the transaction has no job on the worker. A queue that only kept
    // jobs in order would let the outside read in here, and it would see just 'inside'.
    co_await qCoro(&release, &QTimer::timeout);
    co_await tx.run(std::move(second));
    bodyDone = true;
  });
  // Issued while the transaction is open: it must see both rows or neither.
  bool readDone = false;
  // The coroutine lambda is named: its frame refers to the lambda's captures.
  auto readAll = [&]() -> QCoro::Task<QStringList> {
    auto read = [](SqlConnection& connection) {
      QStringList seen;
      for (const auto& row : connection.query("SELECT name FROM items ORDER BY id")) seen << *row.text(0);
      return seen;
    };
    auto rows = co_await _database->run(std::move(read));
    readDone = true;
    co_return rows;
  };
  auto outside = readAll();

  // The worker is idle now, yet the read waits for the transaction's end.
  EXPECT_FALSE(test::waitUntil([&] { return readDone; }, 200));
  // Started only now because the body must already be waiting for the signal; a timeout emitted
  // earlier would be missed and the transaction would never end. With 0 it fires once the event
  // loop turns inside the await below.
  release.start(0);
  test::await(std::move(transaction));
  EXPECT_TRUE(bodyDone);
  EXPECT_THAT(test::await(std::move(outside)), ElementsAre("inside", "inside again"));
}

// The insert succeeds before the throw, so there is a row to roll back. The second transaction
// then shows that the connection was released: were it still held, that await would not end.
TEST_F(SqlDatabaseTest, FailedBodyRollsBackAndFreesTheConnection) {
  auto failing = _database->transaction([](Transaction& tx) -> QCoro::Task<int> {
    auto insert = [](SqlConnection& connection) {
      connection.execute("INSERT INTO items (name) VALUES ('lost')");
    };
    co_await tx.run(std::move(insert));
    throw std::runtime_error("body failed");
  });
  // The body's own exception reaches the caller with its type, after passing through the
  // transaction.
  EXPECT_THROW(test::await(std::move(failing)), std::runtime_error);

  auto committed = _database->transaction([](Transaction& tx) -> QCoro::Task<int> {
    auto insert = [](SqlConnection& connection) {
      connection.execute("INSERT INTO items (name) VALUES ('kept')");
    };
    co_await tx.run(std::move(insert));
    co_return 7;
  });
  EXPECT_EQ(test::await(std::move(committed)), 7);
  EXPECT_THAT(names(), ElementsAre("kept"));
}

// Here the whole transaction is one plain function on the worker, not a coroutine. Its first
// statement succeeds and its second fails, so an empty table proves that the first was undone.
TEST_F(SqlDatabaseTest, RunInTransactionIsAllOrNothing) {
  EXPECT_THROW(test::await(_database->runInTransaction([](SqlConnection& connection) {
                 connection.execute("INSERT INTO items (name) VALUES ('first')");
                 connection.execute("INSERT INTO missing_table VALUES (1)");
               })),
               SqlException);
  EXPECT_TRUE(names().isEmpty());
  // A failed statement leaves the connection usable.
  test::await(_database->run(
      [](SqlConnection& connection) { connection.execute("INSERT INTO items (name) VALUES ('after')"); }));
  EXPECT_THAT(names(), ElementsAre("after"));
}

TEST_F(SqlDatabaseTest, DestroyingTheDatabaseAnswersEveryWaitingCallerWithClosed) {
  // Shared between the worker and the test's thread, hence atomic; ended needs no such care, as
  // the watching coroutines resume on the event loop.
  std::atomic<bool> started{false};
  std::atomic<bool> proceed{false};
  QStringList ended;
  // The coroutine lambdas are named: their frames refer to the captures.
  auto watch = [&ended](QString name, QCoro::Task<> task) -> QCoro::Task<> {
    try {
      co_await std::move(task);
      ended << name + ": answered";
    } catch (const DatabaseClosedException&) {
      ended << name + ": closed";
    } catch (...) {
      ended << name + ": failed";
    }
  };
  auto blockedInsert = [&]() -> QCoro::Task<> {
    auto insert = [&](SqlConnection& connection) {
      // Tells the test that this job has left the queue and is running; it then holds the worker
      // until proceed is set.
      started = true;
      while (!proceed) QThread::msleep(1);
      connection.execute("INSERT INTO items (name) VALUES ('kept')");
    };
    co_await _database->run(std::move(insert));
  };
  auto body = [](Transaction& tx) -> QCoro::Task<> {
    auto insert = [](SqlConnection& connection) {
      connection.execute("INSERT INTO items (name) VALUES ('in the transaction')");
    };
    co_await tx.run(std::move(insert));
  };
  auto queuedRead = [&]() -> QCoro::Task<> {
    auto read = [](SqlConnection& connection) { return connection.query("SELECT name FROM items").size(); };
    co_await _database->run(std::move(read));
  };

  // One job on the worker, a transaction that holds the connection, and a
  // call waiting for its turn behind it.
  auto inFlight = watch("in flight", blockedInsert());
  auto transaction = watch("transaction", _database->transaction(body));
  auto queued = watch("queued", queuedRead());
  // Without this wait the database could be destroyed while the insert is still queued, and the
  // row expected at the end might never be written.
  ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));
  // Set before reset(), because the job loops until it sees the flag. Even if the insert finishes
  // first, its caller still gets "closed": no event loop turns between these two lines to deliver
  // the answer.
  proceed = true;
  _database.reset();

  ASSERT_TRUE(test::waitUntil([&] { return ended.size() == 3; }, 5000)) << ended.join(", ").toStdString();
  EXPECT_THAT(ended,
              ::testing::UnorderedElementsAre("in flight: closed", "transaction: closed", "queued: closed"));
  // The job already handed over still ran; the transaction never committed.
  _database = test::await(Database::open(_dir.filePath("test.sqlite"), {}));
  // A caller told "closed" cannot conclude that its statement did not run: the in-flight insert is
  // in the file although its caller got the exception.
  EXPECT_THAT(names(), ElementsAre("kept"));
}

TEST_F(SqlDatabaseTest, BoundValuesRoundTrip) {
  // The integer is -(2^53 + 1), which a double cannot hold: a detour through one would give
  // -9007199254740992. The quotes and semicolon would break SQL built by pasting text, and the
  // byte array needs its explicit length because it starts with a zero byte.
  const SqlValues values{nullptr, qint64(-9007199254740993), 2.5,
                         QString::fromUtf8("Zoë \xF0\x9F\x93\x84 ' \" ;"), QByteArray("\0\1\2", 3)};
  const auto row = test::await(_database->run(
      [values](SqlConnection& connection) { return *connection.queryOne("SELECT ?, ?, ?, ?, ?", values); }));
  EXPECT_TRUE(row.isNull(0));
  EXPECT_EQ(row.integer(1), qint64(-9007199254740993));
  EXPECT_EQ(std::get<double>(row.value(2)), 2.5);
  // The same column read as an integer: 2.5 is cut to 2.
  EXPECT_EQ(row.integer(2), 2);
  EXPECT_EQ(row.text(3), std::get<QString>(values[3]));
  EXPECT_EQ(std::get<QByteArray>(row.value(4)), QByteArray("\0\1\2", 3));
}

// A stored real read as an integer: truncated inside qint64's range, absent
// past it (where the conversion has no defined result).
TEST_F(SqlDatabaseTest, RealsPastTheIntegerRangeReadAsNoInteger) {
  // The last value is exactly -2^63, the lowest qint64, so it is still in range; the two 1e300
  // values lie far outside on either side.
  const SqlValues values{2.9, -2.9, 1e300, -1e300, -9223372036854775808.0};
  const auto row = test::await(_database->run(
      [values](SqlConnection& connection) { return *connection.queryOne("SELECT ?, ?, ?, ?, ?", values); }));
  EXPECT_EQ(row.integer(0), 2);
  // Truncation goes towards zero; rounding down would give -3.
  EXPECT_EQ(row.integer(1), -2);
  EXPECT_EQ(row.integer(2), std::nullopt);
  EXPECT_EQ(row.integer(3), std::nullopt);
  EXPECT_EQ(row.integer(4), std::numeric_limits<qint64>::min());
}

// One value over the limit is enough: 1000 values are refused in one statement, and sqlChunks
// splits them into 999 and 1.
TEST_F(SqlDatabaseTest, TooManyBoundValuesAreRefusedAndChunksStayBelowTheLimit) {
  const auto many = QList<qint64>(1000, 1);
  EXPECT_THROW(test::await(_database->run([&](SqlConnection& connection) {
                 SqlValues args(many.cbegin(), many.cend());
                 connection.query("SELECT 1 WHERE 1 IN (" + sqlPlaceholders(args.size()) + ")", args);
               })),
               std::logic_error);

  const auto chunks = sqlChunks(many, kSqlMaxBoundValues);
  ASSERT_EQ(chunks.size(), 2);
  EXPECT_EQ(chunks[0].size(), 999);
  EXPECT_EQ(chunks[1].size(), 1);
  // An empty list gives no chunk rather than one empty chunk, so a loop over the chunks runs no
  // statement.
  EXPECT_TRUE(sqlChunks(QList<int>{}, 10).isEmpty());
}

TEST(DatabaseFactory, CreatesANewFileOnceAndRefusesAnotherVersion) {
  QTemporaryDir dir;
  const QString path = dir.filePath("schema.sqlite");
  // Counts runs of the creation callback, which refers to this variable; it is read only after an
  // open has been awaited.
  int created = 0;
  auto schema = [&](int version) {
    return DatabaseSchema{version, {}, [&](SqlConnection& connection) {
                            ++created;
                            connection.execute("CREATE TABLE t (x)");
                          }};
  };
  auto first = test::await(protectedDatabaseFactory().open(path, schema(2)));
  // Closed before the file is opened again, so the second open starts from what is on disk.
  first.reset();
  auto again = test::await(protectedDatabaseFactory().open(path, schema(2)));
  EXPECT_EQ(created, 1);
  // The version given at creation is kept in the file's user_version, which is what a later open
  // can compare with.
  EXPECT_EQ(test::await(again->run([](SqlConnection& connection) {
              return *connection.queryOne("PRAGMA user_version")->integer(0);
            })),
            2);
  again.reset();
  EXPECT_THROW(test::await(protectedDatabaseFactory().open(path, schema(3))), SqlException);
  // The refused open did not run the creation callback either, so the existing file is not built
  // anew.
  EXPECT_EQ(created, 1);
}

}  // namespace
}  // namespace quorvel
