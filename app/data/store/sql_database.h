#pragma once

// The asynchronous database access layer. One worker thread owns the
// connection and runs jobs one at a time, in the order they were issued; each
// call from the event loop is a task that resumes on the event loop with the
// job's result or its exception. When the database is destroyed, the jobs
// already handed to the worker still run, and every caller still waiting
// resumes with DatabaseClosedException. A transaction holds the connection from its
// BEGIN to its end: calls issued meanwhile outside it wait their turn.
//
// With g++ 12, name a job before awaiting it (`auto job = [..](SqlConnection&)
// {..}; co_await db.run(std::move(job));`): a lambda or braced temporary inside
// a co_await expression is destroyed twice. Likewise await on a statement of
// its own, never inside an if condition.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "data/async/owner_guard.h"
#include "data/store/sql_connection.h"

namespace quorvel {

class DatabaseWorker;
class Transaction;

using SqlJob = std::function<void(SqlConnection&)>;
using WorkerJob = std::function<void(DatabaseWorker&)>;

// What a caller still waiting gets once its database is destroyed: a job
// already handed over has run, but its answer does not come back.
class DatabaseClosedException : public SqlException {
 public:
  DatabaseClosedException();
};

// A QObject only so that its own coroutines can guard on it.
class Database : public QObject {
 public:
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  [[nodiscard]] const QString& path() const { return _path; }

  // Runs `job` on the connection; gives what it returns.
  template <class Job>
  auto run(Job job) -> QCoro::Task<std::invoke_result_t<Job, SqlConnection&>>;

  // Runs `job` between BEGIN and COMMIT as one step of the queue, rolling back
  // when it throws. For work that needs no event-loop step in the middle.
  template <class Job>
  auto runInTransaction(Job job, TransactionMode mode = TransactionMode::Deferred)
      -> QCoro::Task<std::invoke_result_t<Job, SqlConnection&>>;

  // Opens a transaction, awaits `body` with it and commits; rolls back and
  // rethrows when the body (or the commit) fails. The body issues its
  // statements through the Transaction; a call on the Database itself from
  // inside the body would wait for the transaction's end and never return.
  template <class Body>
  auto transaction(Body body, TransactionMode mode = TransactionMode::Deferred)
      -> std::invoke_result_t<Body, Transaction&>;

  // Opens the file on a new worker and runs `prepare` on it there before any
  // other job; a failure closes the connection and passes on.
  static QCoro::Task<std::unique_ptr<Database>> open(QString path, SqlJob prepare);

 private:
  friend class Transaction;
  // A caller waiting for its job's answer or for the connection.
  struct Pending {
    std::exception_ptr error;
    std::coroutine_handle<> awaiting;
  };
  class Call;
  class Acquire;

  explicit Database(QString path);
  void submit(WorkerJob job, Pending* pending, bool inTransaction);
  void post(WorkerJob job, Pending* pending);
  void acquire(Pending* pending);
  void answer(Pending* pending);
  void release();
  QCoro::Task<> exec(SqlJob job, bool inTransaction);
  QCoro::Task<> execOnWorker(WorkerJob job, bool inTransaction);

  QString _path;
  std::unique_ptr<DatabaseWorker> _worker;
  // Answers are posted to this object, so they resume on the event loop that
  // owns the database. It outlives the database by one turn of that loop, to
  // carry the closed answers.
  std::unique_ptr<QObject> _home;
  // Every caller not answered yet, in the order it began to wait.
  QList<Pending*> _pending;
  bool _held = false;
  struct Waiting {
    std::function<void()> start;
    bool transaction;
  };
  std::deque<Waiting> _waiting;
};

// The handle of an open transaction, valid inside its body.
class Transaction {
 public:
  template <class Job>
  auto run(Job job) -> QCoro::Task<std::invoke_result_t<Job, SqlConnection&>> {
    using Result = std::invoke_result_t<Job, SqlConnection&>;
    if constexpr (std::is_void_v<Result>) {
      SqlJob step(std::move(job));
      co_await exec(std::move(step));
    } else {
      std::optional<Result> result;
      SqlJob step = [&](SqlConnection& connection) { result.emplace(job(connection)); };
      co_await exec(std::move(step));
      co_return std::move(*result);
    }
  }

  [[nodiscard]] Database& database() const { return *_database; }

 private:
  friend class Database;
  explicit Transaction(Database* database) : _database(database) {}
  QCoro::Task<> exec(SqlJob job);

  QPointer<Database> _database;
  bool _open = true;
};

template <class Job>
auto Database::run(Job job) -> QCoro::Task<std::invoke_result_t<Job, SqlConnection&>> {
  using Result = std::invoke_result_t<Job, SqlConnection&>;
  if constexpr (std::is_void_v<Result>) {
    SqlJob step(std::move(job));
    co_await exec(std::move(step), false);
  } else {
    std::optional<Result> result;
    SqlJob step = [&](SqlConnection& connection) { result.emplace(job(connection)); };
    co_await exec(std::move(step), false);
    co_return std::move(*result);
  }
}

template <class Job>
auto Database::runInTransaction(Job job, TransactionMode mode)
    -> QCoro::Task<std::invoke_result_t<Job, SqlConnection&>> {
  return run([job = std::move(job), mode](SqlConnection& connection) mutable {
    connection.begin(mode);
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<Job, SqlConnection&>>) {
        job(connection);
        connection.commit();
      } else {
        auto result = job(connection);
        connection.commit();
        return result;
      }
    } catch (...) {
      connection.rollback();
      throw;
    }
  });
}

class Database::Acquire {
 public:
  explicit Acquire(Database* database) : _database(database) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    _pending.awaiting = awaiting;
    _database->acquire(&_pending);
  }
  void await_resume() const {
    if (_pending.error) std::rethrow_exception(_pending.error);
  }

 private:
  Database* _database;
  Pending _pending;
};

template <class Body>
auto Database::transaction(Body body, TransactionMode mode) -> std::invoke_result_t<Body, Transaction&> {
  using TaskType = std::invoke_result_t<Body, Transaction&>;
  using Result = typename TaskType::value_type;
  // (Jobs are named before they are awaited: g++ 12 destroys a braced or
  // lambda temporary inside a co_await expression twice.)
  SqlJob begin = [mode](SqlConnection& connection) { connection.begin(mode); };
  SqlJob commit = [](SqlConnection& connection) { connection.commit(); };
  SqlJob rollback = [](SqlConnection& connection) { connection.rollback(); };
  // Once the database is gone every await below ends in its closed answer,
  // and nothing of the database is touched any more.
  const OwnerGuard guard(this);
  Acquire acquire(this);
  co_await acquire;
  Transaction transaction(this);
  std::exception_ptr failure;
  try {
    co_await transaction.exec(std::move(begin));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!guard) std::rethrow_exception(failure);
    transaction._open = false;
    release();
    std::rethrow_exception(failure);
  }

  std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
  try {
    if constexpr (std::is_void_v<Result>) {
      co_await body(transaction);
      result.emplace(true);
    } else {
      Result value = co_await body(transaction);
      result.emplace(std::move(value));
    }
    co_await transaction.exec(std::move(commit));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && guard) {
    try {
      co_await transaction.exec(std::move(rollback));
    } catch (const DatabaseClosedException&) {
    }
  }
  if (!guard) std::rethrow_exception(failure ? failure : std::make_exception_ptr(DatabaseClosedException()));
  transaction._open = false;
  release();
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<Result>) co_return std::move(*result);
}

// What a database file must hold: its schema version, a configure step run on
// the connection before anything else, and the step that creates the schema
// of a new (version 0) file.
struct DatabaseSchema {
  int version = 0;
  SqlJob configure;
  SqlJob create;
};

// Opens database files for the store; a seam for tests that need a failing or
// counting factory.
class DatabaseFactory {
 public:
  virtual ~DatabaseFactory();
  // Opens the file, runs the configure step, then, unless the file already has
  // the schema's version, one exclusive transaction that creates the schema in
  // a new file and sets the version. A file of another version is refused.
  virtual QCoro::Task<std::unique_ptr<Database>> open(QString path, DatabaseSchema schema);
};

// The process-wide factory of SQLCipher connections, made on first use.
DatabaseFactory& protectedDatabaseFactory();

}  // namespace quorvel
