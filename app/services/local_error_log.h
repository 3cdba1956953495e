#pragma once

// The application's only persistent log: a short, privacy-preserving record
// of errors. Each record is one JSON line {"time", "origin", "type", "frames"}:
// when it happened, where it was caught, a coarse class of the error and the
// locations in the application's own sources that its trace passes through.
// No message text, no frame outside our own sources and no user data is ever
// written.
//
// The log is a ring of at most 131,072 bytes of UTF-8 (newlines counted) kept
// in memory and mirrored to "diagnostics/native-errors.jsonl" under the
// application-support folder. After every record the whole ring is rewritten,
// one write at a time off the event loop; records made during a write are
// written together by the next one. A failed write leaves the log in memory
// for the rest of the run; a write that throws ends that round of writing
// (told on the standard error stream, without what it wrote) and the next
// record writes the ring again.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

#include "data/async/shared_run.h"
#include "data/async/start_detached.h"
#include "data/clock.h"
#include "models/source_location.h"

namespace quorvel {

// Where a record comes from.
enum class ErrorOrigin {
  toolkit,     // errors the UI toolkit reports
  platform,    // uncaught errors the engine reports
  zone,        // errors that escaped the guarded scope
  controller,  // errors a controller caught
};

QString errorOriginName(ErrorOrigin origin);

// The coarse class of a thrown value, as written in "type". Tested in this
// order; the first class the value belongs to is taken.
enum class ErrorClass {
  state,           // an operation the object's state does not allow
  format,          // text or data that could not be parsed
  range,           // an index or value outside its valid range
  argument,        // any other invalid argument
  type,            // a failed type check or cast
  assertion,       // a broken assertion, or an error the UI toolkit reports itself
  unsupported,     // an operation not supported or not implemented
  fileSystem,      // a file-system failure
  socket,          // a network failure of the connection itself
  timeout,         // a time-out
  otherError,      // any other programming fault
  otherException,  // any other expected failure
  otherObject,     // anything else that was thrown
};

QString errorClassName(ErrorClass value);
ErrorClass classifyError(const std::exception_ptr& error);

// Thrown for an assertion that failed at run time, and for the error reports
// of the UI toolkit.
class AssertionFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Thrown for an operation that is not supported (or not implemented).
class UnsupportedOperation : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Where an error passed through the program's own code, innermost first. The
// locations are taken with SourceLocation where an error is raised or
// caught; the log keeps only those that lie in the application's own sources.
class StackTrace {
 public:
  StackTrace() = default;
  // A trace of the one location of the caller.
  static StackTrace here(SourceLocation where = SourceLocation::current());
  // A trace rendered elsewhere, as text.
  static StackTrace fromText(QString text);
  // The native call stack of the caller, read from the debugging information,
  // leaving out the `skip` innermost frames above the caller.
  static StackTrace native(int skip = 0);

  // This trace with an outer location added (where the error was handed on).
  [[nodiscard]] StackTrace then(SourceLocation outer = SourceLocation::current()) const;
  [[nodiscard]] bool isEmpty() const { return _text.isEmpty(); }
  // One line per location: "#<n> <file>:<line>:<column> in <function>".
  [[nodiscard]] const QString& text() const { return _text; }

 private:
  void append(const SourceLocation& where);

  QString _text;
  int _count = 0;
};

// A QObject only so that writes still running can tell when it is gone.
class LocalErrorLog : public QObject {
 public:
  static constexpr qint64 maximumSize = 131'072;

  // Rewrites the whole file with the text, truncating it and flushing it to the
  // disk; the task answers whether that worked. Runs off the event loop.
  using FileWriter = std::function<QCoro::Task<bool>(const QString& path, const QByteArray& text)>;

  // `sourceRoot` is the folder of the application's own sources as it appears
  // in rendered traces (frames are written relative to it).
  explicit LocalErrorLog(Clock& clock = Clock::system(), QString sourceRoot = defaultSourceRoot(),
                         FileWriter writer = {});
  LocalErrorLog(const LocalErrorLog&) = delete;
  LocalErrorLog& operator=(const LocalErrorLog&) = delete;
  ~LocalErrorLog() override;

  // The process-wide log, made on first use.
  static LocalErrorLog& instance();
  static QString defaultSourceRoot();

  // Adds one record for a thrown value and starts a write if none runs. Never
  // throws.
  void record(const std::exception_ptr& error, const StackTrace& stackTrace, ErrorOrigin origin) noexcept;

  // Opens the log file under `folder` (else the application-support folder),
  // reads back what an earlier run left there and writes the ring. Completes
  // after that first write; never fails.
  QCoro::Task<> initialize(std::optional<QString> folder = std::nullopt);
  // Completes once no write is in flight.
  QCoro::Task<> flush();
  // Adds one record and writes the ring to the file before it returns, for
  // a process that is about to end and has no event loop left to write it.
  // Never throws.
  void recordBeforeExit(const std::exception_ptr& error, const StackTrace& stackTrace,
                        ErrorOrigin origin) noexcept;
  // The current file text as UTF-8 (empty when the ring is empty).
  [[nodiscard]] QByteArray snapshot() const;

  [[nodiscard]] const QStringList& lines() const { return _lines; }
  [[nodiscard]] qint64 byteCount() const { return _byteCount; }
  // Whether the ring is mirrored to a file.
  [[nodiscard]] bool hasFile() const { return _path.has_value(); }
  [[nodiscard]] bool writing() const { return _drain.has_value(); }
  // Writes that threw instead of answering.
  [[nodiscard]] int lostWrites() const { return _lostWrites; }

  // One record line for a thrown value; exposed for tests and benchmarks.
  [[nodiscard]] QString recordLine(const std::exception_ptr& error, const StackTrace& stackTrace,
                                   ErrorOrigin origin) const;
  // The own-code frames of a rendered trace, as written in "frames".
  [[nodiscard]] QStringList framesOf(const QString& traceText) const;
  // A line read back from the file, re-encoded, or absent when it is not a
  // record of the expected form.
  [[nodiscard]] static std::optional<QString> validatedLine(const QString& line);
  // Adds one line to the ring (not kept when it alone exceeds the ring), the
  // oldest lines leaving first; does not start a write.
  void appendLine(const QString& line);

 private:
  void persist();
  QCoro::Task<> drain(SharedRun<> run);

  Clock& _clock;
  QString _sourceRoot;
  FileWriter _writer;
  QStringList _lines;
  qint64 _byteCount = 0;
  std::optional<QString> _path;
  bool _dirty = false;
  int _lostWrites = 0;
  // The writes in flight, until nothing is left to write; flush() joins it.
  std::optional<SharedRun<>> _drain;
};

// Records a failure a controller caught, under the origin "controller". The
// location is the caller's; it does not rethrow.
void logControllerError(const std::exception_ptr& error, SourceLocation where = SourceLocation::current());
void logControllerError(const std::exception_ptr& error, const StackTrace& stackTrace);

// What `read` gives, or none when it throws: the error goes to the log under
// the origin "controller" and the caller keeps what it had. For a body read
// from an answer that turned out broken.
template <class Read>
auto readLogged(Read&& read, SourceLocation where = SourceLocation::current())
    -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const std::exception&) {
    logControllerError(std::current_exception(), where);
    return std::nullopt;
  }
}

// Awaits a task nobody else waits for; its failure goes to the error log.
QCoro::Task<> logged(QCoro::Task<> task);

// Runs `body` and records any error that escapes it under the origin "zone";
// the error goes no further. Errors of asynchronous work that `body` starts
// without awaiting reach this only when that work reports to the log itself.
QCoro::Task<> runNativeGuarded(std::function<QCoro::Task<>()> body, LocalErrorLog& log);

// Starts work that nobody awaits (a click's handler, a timer's), so that an
// error escaping it is recorded under the origin "zone" with the place it was
// started from, instead of vanishing with the task. startDetached(task)
// (data/async/start_detached.h) records in the application's log.
void startDetached(QCoro::Task<> task, LocalErrorLog& log, SourceLocation where = SourceLocation::current());

// Makes the list readers' reports of elements they leave out (models/
// skipped_element.h) records of the log: origin "controller", type
// "FormatError", no frames (a report names no place in our code, and its
// content stays out). Answers an operation that removes the reporter again.
std::function<void()> installSkippedElementReporter(LocalErrorLog& log);

// Records an error that nothing caught (one that escaped an event handler or
// a thread, so the process is ending) under the origin "platform", with the
// native stack where it was thrown, and writes the log before the process
// ends as it would have. Answers an operation that puts the previous handler
// back.
std::function<void()> installUncaughtErrorHandler(LocalErrorLog& log);

// Replaces the toolkit's error-report hook with one that records critical and
// fatal reports under the origin "toolkit" (other messages go on to the hook
// it replaced); answers an operation that puts the previous hook back.
std::function<void()> installNativeErrorHandlers(LocalErrorLog& log);

}  // namespace quorvel
