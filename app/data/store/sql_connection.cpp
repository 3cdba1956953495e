/*
 * Runs SQL on one SQLCipher connection and turns SQLite's results and errors into Qt values and
 * exceptions. Ordinary statements come from a cache keyed by their text, get their values bound,
 * are stepped to the end and are then reset for the next use; transaction control takes the same
 * path, except for rollback. SQLite's refusals surface as SqlException, misuse by the caller as
 * std::logic_error. The connection is opened without SQLite's own mutex, so calls must never
 * overlap across threads.
 */
#include "data/store/sql_connection.h"

#include <sqlcipher/sqlite3.h>

#include <cmath>

#include "models/truncated_integer.h"

namespace quorvel {

namespace {

// More distinct statements than this means lists of many lengths were bound;
// the cache starts over rather than growing without bound.
constexpr qsizetype kStatementCacheLimit = 64;

// Resets a statement on every path, so a cached statement never stays active.
class StatementReset {
 public:
  explicit StatementReset(sqlite3_stmt* statement) : _statement(statement) {}
  ~StatementReset() {
    // The result is ignored because it only repeats the error of the last step, which the caller
    // has already handled. Clearing the bindings also frees the copies of bound text and blobs,
    // which would otherwise stay with the cached statement.
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
  }
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;

 private:
  sqlite3_stmt* _statement;
};

SqlValue columnValue(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return static_cast<qint64>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
      // The text is fetched before its length, so the byte count is that of the UTF-8 form.
      // SQLite's pointer lasts only until the next step or reset, hence the copy into a QString.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
      return QByteArray(bytes, sqlite3_column_bytes(statement, column));
    }
    default:
      return nullptr;
  }
}

}  // namespace

QString sqlPlaceholders(qsizetype count) {
  QString text;
  text.reserve(count * 3);
  for (qsizetype i = 0; i < count; ++i) text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
  return text;
}

bool SqlRow::isNull(qsizetype column) const {
  return std::holds_alternative<std::nullptr_t>(_values.at(column));
}

std::optional<QString> SqlRow::text(qsizetype column) const {
  const auto& value = _values.at(column);
  if (const auto* text = std::get_if<QString>(&value)) return *text;
  if (const auto* integer = std::get_if<qint64>(&value)) return QString::number(*integer);
  // Seventeen significant digits bring any finite double back unchanged when parsed; 0.1 reads as
  // 0.10000000000000001.
  if (const auto* real = std::get_if<double>(&value)) return QString::number(*real, 'g', 17);
  if (const auto* blob = std::get_if<QByteArray>(&value)) return QString::fromUtf8(*blob);
  return std::nullopt;
}

// Text is not parsed: a stored '12' gives absent, as does a blob.
std::optional<qint64> SqlRow::integer(qsizetype column) const {
  const auto& value = _values.at(column);
  if (const auto* integer = std::get_if<qint64>(&value)) return *integer;
  if (const auto* real = std::get_if<double>(&value)) return truncatedInteger(*real);
  return std::nullopt;
}

SqlException::SqlException(int code, const QString& message)
    : std::runtime_error(message.toStdString()), _code(code) {}

SqlConnection::SqlConnection(const QString& path) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(path.toUtf8().constData(), &_db, flags, nullptr);
  if (code != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails. It has to be closed here, since
    // the destructor does not run after a throwing constructor, and its message must be read
    // before that.
    const QString message =
        _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QString::fromUtf8(sqlite3_errstr(code));
    sqlite3_close(_db);
    _db = nullptr;
    throw SqlException(code, message);
  }
  // Errors from here on carry the detailed code: a unique violation is 2067, not 19. Compare `code
  // & 0xff` to test for the general kind.
  sqlite3_extended_result_codes(_db, 1);
}

SqlConnection::~SqlConnection() {
  // Statements go first, because sqlite3_close refuses to close a connection that still has
  // unfinalized ones.
  for (auto* statement : std::as_const(_statements)) sqlite3_finalize(statement);
  _statements.clear();
  sqlite3_close(_db);
}

void SqlConnection::observeCommits(std::function<void()> observer) {
  _commitObserver = std::move(observer);
  // Captures nothing, so that it converts to the plain function pointer SQLite takes; the
  // connection arrives through `self`. The observer runs inside SQLite's C code and must not
  // throw.
  auto called = [](void* self, sqlite3*, const char*, int) {
    static_cast<SqlConnection*>(self)->_commitObserver();
    return SQLITE_OK;
  };
  sqlite3_wal_hook(_db, called, this);
}

void SqlConnection::fail(int code) const { throw SqlException(code, QString::fromUtf8(sqlite3_errmsg(_db))); }

// The cache keeps ownership. A later call with new SQL may finalize every cached statement, so use
// the result at once and do not store it.
sqlite3_stmt* SqlConnection::prepared(const QString& sql, qsizetype boundValues) {
  // A programming fault, told apart from SQLite's own refusal.
  if (boundValues > kSqlMaxBoundValues) {
    throw std::logic_error("A statement binds more values than SQLite accepts; split the list.");
  }
  if (auto found = _statements.constFind(sql); found != _statements.cend()) return *found;
  if (_statements.size() >= kStatementCacheLimit) {
    for (auto* statement : std::as_const(_statements)) sqlite3_finalize(statement);
    _statements.clear();
  }
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* statement = nullptr;
  const int code = sqlite3_prepare_v2(_db, text.constData(), int(text.size()), &statement, nullptr);
  if (code != SQLITE_OK) fail(code);
  // Blank or comment-only SQL compiles to no statement without an error; refusing it keeps null
  // out of the cache.
  if (!statement) throw SqlException(SQLITE_MISUSE, QStringLiteral("Empty SQL statement."));
  _statements.insert(sql, statement);
  return statement;
}

void SqlConnection::bindAll(sqlite3_stmt* statement, const SqlValues& args) {
  // SQLite would run a statement with too few values and treat the missing ones as NULL.
  if (args.size() != sqlite3_bind_parameter_count(statement)) {
    throw std::logic_error("A statement was given a different number of values than it has parameters.");
  }
  for (int i = 0; i < int(args.size()); ++i) {
    const int index = i + 1;
    const auto& value = args.at(i);
    int code = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      code = sqlite3_bind_null(statement, index);
    } else if (const auto* integer = std::get_if<qint64>(&value)) {
      code = sqlite3_bind_int64(statement, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
      code = sqlite3_bind_double(statement, index, *real);
    } else if (const auto* text = std::get_if<QString>(&value)) {
      const QByteArray utf8 = text->toUtf8();
      // SQLite must copy the bytes, since `utf8` is gone before the statement is stepped.
      code = sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* blob = std::get_if<QByteArray>(&value)) {
      code = sqlite3_bind_blob64(statement, index, blob->constData(), sqlite3_uint64(blob->size()),
                                 SQLITE_TRANSIENT);
    }
    if (code != SQLITE_OK) fail(code);
  }
}

void SqlConnection::execute(const QString& sql, const SqlValues& args) {
  sqlite3_stmt* statement = prepared(sql, args.size());
  StatementReset reset(statement);
  bindAll(statement, args);
  int code;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  // The message is built before `reset` goes out of scope, so it still describes the failed step.
  if (code != SQLITE_DONE) fail(code);
}

SqlRows SqlConnection::query(const QString& sql, const SqlValues& args) {
  sqlite3_stmt* statement = prepared(sql, args.size());
  StatementReset reset(statement);
  bindAll(statement, args);
  SqlRows rows;
  const int columns = sqlite3_column_count(statement);
  int code;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    QList<SqlValue> values;
    values.reserve(columns);
    for (int column = 0; column < columns; ++column) values.append(columnValue(statement, column));
    rows.append(SqlRow(std::move(values)));
  }
  if (code != SQLITE_DONE) fail(code);
  return rows;
}

std::optional<SqlRow> SqlConnection::queryOne(const QString& sql, const SqlValues& args) {
  // Collects every matching row before taking the first, so a broad SELECT needs its own LIMIT.
  SqlRows rows = query(sql, args);
  if (rows.isEmpty()) return std::nullopt;
  return std::move(rows.first());
}

void SqlConnection::executeOnce(const QString& sql) {
  QByteArray text = sql.toUtf8();
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(_db, text.constData(), int(text.size()), &statement, nullptr);
  // Wiped before the error check, so the copy is cleared on failure too. SQLite no longer needs
  // this buffer once the statement is prepared.
  text.fill('\0');
  if (code != SQLITE_OK) fail(code);
  if (!statement) return;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  // No guard object covers this statement, so it is finalized before `fail` can throw; the
  // connection still reports the step's error afterwards.
  sqlite3_finalize(statement);
  if (code != SQLITE_DONE) fail(code);
}

qint64 SqlConnection::changes() const { return sqlite3_changes(_db); }

void SqlConnection::begin(TransactionMode mode) {
  switch (mode) {
    case TransactionMode::Deferred:
      execute(QStringLiteral("BEGIN"));
      break;
    case TransactionMode::Immediate:
      execute(QStringLiteral("BEGIN IMMEDIATE"));
      break;
    case TransactionMode::Exclusive:
      execute(QStringLiteral("BEGIN EXCLUSIVE"));
      break;
  }
}

// A COMMIT that fails as busy leaves the transaction open, so the caller must roll back or try
// again.
void SqlConnection::commit() { execute(QStringLiteral("COMMIT")); }

void SqlConnection::rollback() noexcept {
  // SQLite ends the transaction itself after some errors, such as a full disk, and a further
  // ROLLBACK would then fail. The plain exec below is used because `execute` can throw, which
  // would terminate the program here.
  if (!inTransaction()) return;
  // A failed ROLLBACK leaves nothing better to do; SQLite rolls back on close.
  sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqlConnection::inTransaction() const { return sqlite3_get_autocommit(_db) == 0; }

}  // namespace quorvel
