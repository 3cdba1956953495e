#include "data/store/sql_database.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "data/async/thread_home.h"

namespace quorvel {

// The thread that owns the connection: it opens it, runs the jobs in arrival
// order and closes it when the database goes away.
class DatabaseWorker {
 public:
  DatabaseWorker() : _thread([this] { loop(); }) {}

  ~DatabaseWorker() {
    {
      std::lock_guard lock(_mutex);
      _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(_mutex);
      _tasks.push_back(std::move(task));
    }
    _wake.notify_one();
  }

  // Only for jobs running on this worker.
  std::unique_ptr<SqlConnection> connection;

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(_mutex);
        _wake.wait(lock, [this] { return _stopping || !_tasks.empty(); });
        // Every job issued before the database went away still runs, so no
        // write that was handed over is lost.
        if (_tasks.empty()) break;
        task = std::move(_tasks.front());
        _tasks.pop_front();
      }
      task();
    }
    connection.reset();
  }

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::function<void()>> _tasks;
  bool _stopping = false;
  std::thread _thread;
};

namespace {

// The database's home is a ThreadHome (its header names only the QObject):
// the worker's answers reach the event loop through it.
ThreadHome* homeOf(const std::unique_ptr<QObject>& home) { return static_cast<ThreadHome*>(home.get()); }

}  // namespace

DatabaseClosedException::DatabaseClosedException()
    : SqlException(0, QStringLiteral("The database was closed before this step answered.")) {}

class Database::Call {
 public:
  Call(Database* database, WorkerJob job, bool inTransaction)
      : _database(database), _job(std::move(job)), _inTransaction(inTransaction) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    _pending.awaiting = awaiting;
    _database->submit(std::move(_job), &_pending, _inTransaction);
  }
  void await_resume() const {
    if (_pending.error) std::rethrow_exception(_pending.error);
  }

 private:
  Database* _database;
  WorkerJob _job;
  bool _inTransaction;
  Pending _pending;
};

Database::Database(QString path)
    : _path(std::move(path)),
      _worker(std::make_unique<DatabaseWorker>()),
      _home(std::make_unique<ThreadHome>()) {}

Database::~Database() {
  // Joins the worker after its last job, so every job handed over has run.
  _worker.reset();
  // Their answers would resume callers into a database that is gone: each
  // caller still waiting, for the worker or for its turn, gets the closed
  // answer instead, on a later turn of the event loop (never inside this
  // destructor). The home object goes once they are delivered.
  homeOf(_home)->dropPosted();
  _waiting.clear();
  const std::exception_ptr closed = std::make_exception_ptr(DatabaseClosedException());
  for (Pending* pending : std::exchange(_pending, {})) {
    pending->error = closed;
    homeOf(_home)->post([awaiting = pending->awaiting] { awaiting.resume(); });
  }
  _home.release()->deleteLater();
}

QCoro::Task<std::unique_ptr<Database>> Database::open(QString path, SqlJob prepare) {
  std::unique_ptr<Database> database(new Database(path));
  // Jobs and awaitables are named before they are awaited throughout the
  // store: g++ 12 destroys a lambda or braced temporary inside a co_await
  // expression twice.
  WorkerJob connect = [path, prepare = std::move(prepare)](DatabaseWorker& worker) {
    auto connection = std::make_unique<SqlConnection>(path);
    if (prepare) prepare(*connection);
    worker.connection = std::move(connection);
  };
  co_await database->execOnWorker(std::move(connect), false);
  co_return database;
}

QCoro::Task<> Database::execOnWorker(WorkerJob job, bool inTransaction) {
  Call call(this, std::move(job), inTransaction);
  co_await call;
}

QCoro::Task<> Database::exec(SqlJob job, bool inTransaction) {
  WorkerJob step = [job = std::move(job)](DatabaseWorker& worker) {
    if (!worker.connection) throw std::logic_error("The database connection is not open.");
    job(*worker.connection);
  };
  Call call(this, std::move(step), inTransaction);
  co_await call;
}

void Database::submit(WorkerJob job, Pending* pending, bool inTransaction) {
  _pending.append(pending);
  // Steps of the open transaction go straight to the worker; every other call
  // waits while a transaction holds the connection, or while earlier callers
  // are still waiting, so the issue order is kept.
  if (inTransaction || (!_held && _waiting.empty())) {
    post(std::move(job), pending);
    return;
  }
  _waiting.push_back(
      {[this, job = std::move(job), pending]() mutable { post(std::move(job), pending); }, false});
}

void Database::post(WorkerJob job, Pending* pending) {
  DatabaseWorker* worker = _worker.get();
  ThreadHome* home = homeOf(_home);
  // The worker touches only the job and the caller's answer slot; the answer
  // is delivered on the event loop, where the database is still alive (its
  // destructor removes answers that have not been delivered).
  worker->post([worker, home, job = std::move(job), pending, database = this] {
    try {
      job(*worker);
    } catch (...) {
      pending->error = std::current_exception();
    }
    // The job's result (written into the caller's frame) and its failure
    // travel with the answer.
    home->post([database, pending] { database->answer(pending); });
  });
}

void Database::answer(Pending* pending) {
  _pending.removeOne(pending);
  pending->awaiting.resume();
}

void Database::acquire(Pending* pending) {
  _pending.append(pending);
  auto resume = [this, pending] { homeOf(_home)->post([this, pending] { answer(pending); }); };
  if (!_held && _waiting.empty()) {
    _held = true;
    resume();
    return;
  }
  _waiting.push_back({std::move(resume), true});
}

void Database::release() {
  _held = false;
  while (!_waiting.empty() && !_held) {
    Waiting next = std::move(_waiting.front());
    _waiting.pop_front();
    if (next.transaction) _held = true;
    next.start();
  }
}

QCoro::Task<> Transaction::exec(SqlJob job) {
  if (!_database) throw DatabaseClosedException();
  if (!_open) throw std::logic_error("This transaction has already ended.");
  co_await _database->exec(std::move(job), true);
}

DatabaseFactory::~DatabaseFactory() = default;

QCoro::Task<std::unique_ptr<Database>> DatabaseFactory::open(QString path, DatabaseSchema schema) {
  return Database::open(std::move(path), [schema](SqlConnection& connection) {
    if (schema.configure) schema.configure(connection);
    const auto version = connection.queryOne(QStringLiteral("PRAGMA user_version"))->integer(0).value_or(0);
    if (version == schema.version) return;
    connection.begin(TransactionMode::Exclusive);
    try {
      if (version != 0) {
        throw SqlException(0, QStringLiteral("The database file has schema version %1, not %2.")
                                  .arg(version)
                                  .arg(schema.version));
      }
      if (schema.create) schema.create(connection);
      // A pragma takes no bound values; the version is a number of ours.
      connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(schema.version));
      connection.commit();
    } catch (...) {
      connection.rollback();
      throw;
    }
  });
}

DatabaseFactory& protectedDatabaseFactory() {
  static DatabaseFactory factory;
  return factory;
}

}  // namespace quorvel
