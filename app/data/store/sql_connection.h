#pragma once

// The synchronous side of the database access layer: one SQLCipher connection,
// used only on the database's own worker thread (see Database). Every value is
// bound, never pasted into SQL text.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel {

using SqlValue = std::variant<std::nullptr_t, qint64, double, QString, QByteArray>;
using SqlValues = QList<SqlValue>;

// SQLite 3.15 accepts at most this many bound values in one statement; longer
// lists are split with sqlChunks.
inline constexpr int kSqlMaxBoundValues = 999;

// Splits `items` into runs of at most `perRun` (at least one) items.
template <class T>
QList<QList<T>> sqlChunks(const QList<T>& items, qsizetype perRun) {
  QList<QList<T>> runs;
  if (perRun < 1) perRun = 1;
  for (qsizetype at = 0; at < items.size(); at += perRun) runs.append(items.mid(at, perRun));
  return runs;
}

// "?, ?, ?" for `count` values.
QString sqlPlaceholders(qsizetype count);

// One result row, read by column index in the order of the SELECT.
class SqlRow {
 public:
  SqlRow() = default;
  explicit SqlRow(QList<SqlValue> values) : _values(std::move(values)) {}

  [[nodiscard]] qsizetype size() const { return _values.size(); }
  [[nodiscard]] const SqlValue& value(qsizetype column) const { return _values.at(column); }
  [[nodiscard]] bool isNull(qsizetype column) const;
  // Text as stored; a number in decimal; null gives absent.
  [[nodiscard]] std::optional<QString> text(qsizetype column) const;
  // An integer as stored, a real truncated toward zero; null and text give absent.
  [[nodiscard]] std::optional<qint64> integer(qsizetype column) const;

 private:
  QList<SqlValue> _values;
};
using SqlRows = QList<SqlRow>;

// A statement SQLite refused or that failed while it ran.
class SqlException : public std::runtime_error {
 public:
  SqlException(int code, const QString& message);
  [[nodiscard]] int code() const { return _code; }

 private:
  int _code;
};

enum class TransactionMode { Deferred, Immediate, Exclusive };

class SqlConnection {
 public:
  // Opens (creating when missing) the database file; throws SqlException.
  explicit SqlConnection(const QString& path);
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Runs one statement to its end, ignoring any rows.
  void execute(const QString& sql, const SqlValues& args = {});
  // Runs one statement and gives all its rows.
  SqlRows query(const QString& sql, const SqlValues& args = {});
  // The first row, or absent.
  std::optional<SqlRow> queryOne(const QString& sql, const SqlValues& args = {});
  // Runs one statement without keeping it prepared: for statements that carry a
  // key, which must not stay in the statement cache.
  void executeOnce(const QString& sql);
  // Rows changed by the last INSERT, UPDATE or DELETE.
  [[nodiscard]] qint64 changes() const;

  void begin(TransactionMode mode = TransactionMode::Deferred);
  void commit();
  // Rolls back when a transaction is open; never throws.
  void rollback() noexcept;
  [[nodiscard]] bool inTransaction() const;

  // Calls `observer` on this connection's thread after every commit, once it
  // is in the write-ahead log, in place of the automatic checkpoint: for
  // tests that look at what each commit left on disk.
  void observeCommits(std::function<void()> observer);

 private:
  sqlite3_stmt* prepared(const QString& sql, qsizetype boundValues);
  void bindAll(sqlite3_stmt* statement, const SqlValues& args);
  [[noreturn]] void fail(int code) const;

  sqlite3* _db = nullptr;
  // Statements are prepared once per SQL text: the store issues a small fixed
  // set of statements many times over.
  QHash<QString, sqlite3_stmt*> _statements;
  std::function<void()> _commitObserver;
};

}  // namespace quorvel
