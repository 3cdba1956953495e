/*
 * Drives the error log through its public calls and checks what ends up in its ring, in its file
 * and on the standard error stream. The fixture gives each test a fixed clock and a temporary
 * folder of its own, so times and file contents can be compared exactly. Rules for lines, frames
 * and the ring are tested on a log without a file. Tests about the file go through initialize(),
 * which reads the old lines and writes the ring, and wait with flush() for later writes. Where the
 * timing or outcome of a write matters, a writer passed to the constructor stands in for the real
 * one and decides when the write ends and how.
 */
#include "services/local_error_log.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "data/sse_event.h"
#include "fake_clock.h"
#include "models/json_helpers.h"
#include "models/outside_json.h"
#include "models/skipped_element.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Ends with a slash because frames are expected without it: "/src/quorvel/app/data/x.cpp" becomes
// "data/x.cpp".
const QString root = QStringLiteral("/src/quorvel/app/");

// A file that cannot be opened reads as empty, just like one with nothing in it.
QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Makes the parent folder too, since a test may plant a file before any log has made
// "diagnostics". The data reaches the disk when the QFile closes at the end of the call. A failed
// ASSERT leaves only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// A line of exactly `bytes` UTF-8 bytes (its newline not counted).
QString lineOf(qsizetype bytes, char fill = 'x') { return QString(bytes, QLatin1Char(fill)); }

class LocalErrorLogTest : public ::testing::Test {
 protected:
  // Must match the place initialize() derives from the folder it is given.
  QString logPath() const {
    return QDir(folder.path()).filePath(QStringLiteral("diagnostics/native-errors.jsonl"));
  }

  // Stands at a fixed instant in UTC, so a record made in a test carries the time
  // 2026-03-04T14:05:06.789Z.
  test::FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(14, 5, 6, 789), Qt::UTC)};
  QTemporaryDir folder;
};

TEST_F(LocalErrorLogTest, RecordLineHoldsTheFourFieldsAndNoMessage) {
  LocalErrorLog log(clock, root);
  const auto error = std::make_exception_ptr(std::out_of_range("user@example.org secret title"));
  // Only the place survives from the trace line: the "#0", the source root and " in f" are
  // dropped, which leaves data/api_client.cpp:12:7.
  const QString line = log.recordLine(
      error, StackTrace::fromText(QStringLiteral("#0 /src/quorvel/app/data/api_client.cpp:12:7 in f\n")),
      ErrorOrigin::controller);
  EXPECT_EQ(line,
            QStringLiteral(R"({"time":"2026-03-04T14:05:06.789Z","origin":"controller","type":"RangeError",)"
                           R"("frames":["data/api_client.cpp:12:7"]})"));
  EXPECT_FALSE(line.contains(QStringLiteral("secret")));
  EXPECT_FALSE(line.contains(QStringLiteral("example.org")));
}

// Several of these types derive from one another, and the narrower class has to win. An
// out_of_range is also a logic_error but must give "RangeError", not "StateError"; a
// filesystem_error is also a system_error but must give "FileSystemError". Two plain system_error
// values differ only in their code, which alone separates "SocketError" from "TimeoutError". A
// null pointer holds nothing to rethrow and counts as "OtherObject".
TEST_F(LocalErrorLogTest, ClassifiesThrownValuesFirstMatchFirst) {
  struct Case {
    std::exception_ptr error;
    const char* type;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::logic_error("state")), "StateError"},
      {std::make_exception_ptr(JsonTypeError("x")), "TypeError"},
      {std::make_exception_ptr(SseFormatError("x")), "FormatError"},
      // Refused for its depth: as unreadable as any other malformed answer.
      {std::make_exception_ptr(JsonDepthError()), "FormatError"},
      {std::make_exception_ptr(std::out_of_range("x")), "RangeError"},
      {std::make_exception_ptr(std::invalid_argument("x")), "ArgumentError"},
      {std::make_exception_ptr(std::bad_cast()), "TypeError"},
      {std::make_exception_ptr(AssertionFailure("x")), "AssertionError"},
      {std::make_exception_ptr(UnsupportedOperation("x")), "UnsupportedError"},
      {std::make_exception_ptr(std::filesystem::filesystem_error(
           "x", std::make_error_code(std::errc::no_such_file_or_directory))),
       "FileSystemError"},
      {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_refused))),
       "SocketError"},
      {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::timed_out))),
       "TimeoutError"},
      {std::make_exception_ptr(std::bad_alloc()), "OtherError"},
      {std::make_exception_ptr(std::runtime_error("x")), "OtherException"},
      {std::make_exception_ptr(42), "OtherObject"},
      {std::exception_ptr(), "OtherObject"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(errorClassName(classifyError(each.error)), QString::fromUtf8(each.type));
  }
  // Uses an error the JSON parser raises itself, not one built by hand, so the class is tied to
  // what the library really throws. The failure line is reached only if the broken text parses.
  try {
    const Json parsed = Json::parse("{");
    ADD_FAILURE() << parsed.dump();
  } catch (...) {
    EXPECT_EQ(errorClassName(classifyError(std::current_exception())), QStringLiteral("FormatError"));
  }
}

TEST_F(LocalErrorLogTest, FramesAreOnlyOwnSourceLocations) {
  LocalErrorLog log(clock, root);
  QString trace;
  // QString::arg replaces each place where the marker occurs, so one argument fills both the frame
  // number and the line number: i = 2 gives "#2 ...toasts.cpp:2:3".
  for (int i = 1; i <= 15; ++i)
    trace += QStringLiteral("#%1 /src/quorvel/app/state/toasts.cpp:%1:3\n").arg(i);
  EXPECT_EQ(log.framesOf(trace).size(), 12);
  EXPECT_EQ(log.framesOf(trace).first(), QStringLiteral("state/toasts.cpp:1:3"));
  EXPECT_TRUE(log.framesOf(QStringLiteral("#0 /usr/include/c++/12/bits/x.h:1:1\n")).isEmpty());

  // The first five lines each break one rule, named beside them, and only the last is a valid own
  // frame. Its " in g" is cut off as well.
  const QString mixed = QStringLiteral(
      "#0 /src/quorvel/app/data/utf8_reader.cpp:1:1\n"        // a digit
      "#1 /src/quorvel/app/data/ApiClient.cpp:2:2\n"          // a capital
      "#2 /src/quorvel/app/data/api.client.cpp:3:3\n"         // a second dot
      "#3 /src/quorvel/app/data/api_client.cpp:12345678:1\n"  // an eight-digit line
      "#4 /other/app/data/api_client.cpp:5:5\n"               // not our root
      "#5 /src/quorvel/app/models/json.h:6:6 in g\n");
  EXPECT_EQ(log.framesOf(mixed), QStringList{QStringLiteral("models/json.h:6:6")});

  // The twelve are counted before frames over 200 characters are dropped.
  const QString longPath = QStringLiteral("a/").repeated(100) + QStringLiteral("b.cpp");
  // The path is 100 * 2 + 5 = 205 characters, 209 with ":1:1". It uses only lower-case letters,
  // slashes and one dot, so its length is the one reason to drop it.
  QString withLong = QStringLiteral("#0 /src/quorvel/app/") + longPath + QStringLiteral(":1:1\n");
  for (int i = 1; i <= 12; ++i) withLong += QStringLiteral("#%1 /src/quorvel/app/x.cpp:%1:1\n").arg(i);
  const auto frames = log.framesOf(withLong);
  ASSERT_EQ(frames.size(), 11);
  EXPECT_EQ(frames.last(), QStringLiteral("x.cpp:11:1"));
}

TEST_F(LocalErrorLogTest, StackTraceHereNamesTheCaller) {
  LocalErrorLog log(clock, LocalErrorLog::defaultSourceRoot());
  // Has to stay directly above the statement that takes the trace, since it names the line after
  // its own.
  const auto line = __LINE__ + 1;
  // Both calls take their location from this same line, here() as the innermost frame and then()
  // as the outer one. The log needs the default root because these are real source paths, not the
  // invented ones under root.
  const auto frames = log.framesOf(StackTrace::here().then().text());
  ASSERT_EQ(frames.size(), 2);
  EXPECT_TRUE(frames[0].startsWith(QStringLiteral("services/local_error_log_test.cpp:%1:").arg(line)));
}

TEST_F(LocalErrorLogTest, RingKeepsAtMostItsSizeOldestFirstOut) {
  LocalErrorLog log(clock, root);
  // 4 lines of 32,767 bytes plus newline fill the ring exactly.
  for (char fill : {'a', 'b', 'c', 'd'}) log.appendLine(lineOf(32767, fill));
  // Each line costs its bytes plus one for the newline: 4 * 32,768 = 131,072, so a ring that is
  // exactly full drops nothing.
  EXPECT_EQ(log.byteCount(), LocalErrorLog::maximumSize);
  EXPECT_EQ(log.lines().size(), 4);
  // An empty line still costs its newline. 131,073 bytes would be one too many, so the whole "a"
  // line leaves and 3 * 32,768 + 1 = 98,305 bytes remain.
  log.appendLine(QString());  // one more byte
  EXPECT_EQ(log.lines().size(), 4);
  EXPECT_TRUE(log.lines().first().startsWith(QLatin1Char('b')));
  EXPECT_EQ(log.byteCount(), 3 * 32768 + 1);

  // With its newline this line is exactly the size of the ring, so it is kept and pushes out the
  // other four.
  log.appendLine(lineOf(131071, 'z'));
  EXPECT_EQ(log.lines(), QStringList{lineOf(131071, 'z')});
  EXPECT_EQ(log.byteCount(), LocalErrorLog::maximumSize);
  // One byte longer and the line can never fit. It is refused before anything is evicted, so the
  // "z" line stays.
  log.appendLine(lineOf(131072, 'y'));
  EXPECT_EQ(log.lines(), QStringList{lineOf(131071, 'z')});

  // Sizes count UTF-8 bytes, not characters.
  LocalErrorLog wide(clock, root);
  // Two bytes for the letter and one for the newline.
  wide.appendLine(QStringLiteral("é"));
  EXPECT_EQ(wide.byteCount(), 3);
}

TEST_F(LocalErrorLogTest, ReadBackKeepsValidLinesAheadOfThisRunsRecords) {
  // Already in the form the log writes, so it must come back byte for byte.
  const QByteArray valid =
      R"({"time":"2026-01-02T03:04:05.006Z","origin":"zone","type":"StateError","frames":["main.cpp:1:2"]})";
  // Carries no "Z", so its time is read as local time, and it has six decimals where the log's own
  // records have three.
  const QByteArray localTime =
      R"({"time":"2026-01-02T03:04:05.123456","origin":"toolkit","type":"OtherObject","frames":[]})";
  // 95 * 2 + 11 = 201 characters, one over the longest frame allowed.
  const QString frame201 = QStringLiteral("a/").repeated(95) + QStringLiteral("bcd.cpp:1:1");
  ASSERT_EQ(frame201.size(), 201);
  QStringList thirteen;
  // One frame more than the twelve a record may hold.
  for (int i = 0; i < 13; ++i) thirteen << QStringLiteral("\"x.cpp:1:1\"");
  // Only the first record and the one in local time are acceptable. The others fail one by one: a
  // blank line, an extra key, a frame too long, a frame too many, an unknown origin, an unknown
  // type, a time that is no time, a capital in a frame, and text that is not JSON.
  const QByteArray file =
      valid + "\n\n" + localTime + "\n" +
      R"({"time":"2026-01-02T03:04:05Z","origin":"zone","type":"StateError","frames":[],"extra":1})" + "\n" +
      R"({"time":"2026-01-02T03:04:05Z","origin":"zone","type":"StateError","frames":[")" +
      frame201.toUtf8() + "\"]}\n" +
      R"({"time":"2026-01-02T03:04:05Z","origin":"zone","type":"StateError","frames":[)" +
      thirteen.join(QLatin1Char(',')).toUtf8() + "]}\n" +
      R"({"time":"2026-01-02T03:04:05Z","origin":"nowhere","type":"StateError","frames":[]})" + "\n" +
      R"({"time":"2026-01-02T03:04:05Z","origin":"zone","type":"Oops","frames":[]})" + "\n" +
      R"({"time":"yesterday","origin":"zone","type":"StateError","frames":[]})" + "\n" +
      R"({"time":"2026-01-02T03:04:05Z","origin":"zone","type":"StateError","frames":["Main.cpp:1:2"]})" +
      "\n" + "not json\n";
  writeFile(logPath(), file);

  LocalErrorLog log(clock, root);
  // Recorded before the log knows its file, so it waits in memory. The lines read back are older
  // and must be put ahead of it.
  log.record(std::make_exception_ptr(std::runtime_error("x")), {}, ErrorOrigin::platform);
  test::await(log.initialize(folder.path()));

  // Converted with the time zone of the machine running the test, so the result holds in any zone.
  // At UTC+1 the stored 03:04:05.123456 becomes 02:04:05.123456Z.
  const QString expectedLocal =
      QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 123), Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs);
  ASSERT_EQ(log.lines().size(), 3);
  EXPECT_EQ(log.lines()[0], QString::fromUtf8(valid));
  // QDateTime keeps only milliseconds. The final "Z" is therefore chopped off and the remaining
  // digits 456 are put back by hand, which shows that re-encoding keeps the microseconds.
  EXPECT_EQ(log.lines()[1],
            QStringLiteral(R"({"time":")") + expectedLocal.chopped(1) +
                QStringLiteral(R"(456Z","origin":"toolkit","type":"OtherObject","frames":[]})"));
  EXPECT_TRUE(log.lines()[2].contains(QStringLiteral(R"("origin":"platform")")));
  EXPECT_EQ(readFile(logPath()), log.snapshot());
  EXPECT_TRUE(log.snapshot().endsWith('\n'));
}

TEST_F(LocalErrorLogTest, SurvivesARestartAndRewritesAnEmptyFile) {
  {
    LocalErrorLog first(clock, root);
    test::await(first.initialize(folder.path()));
    EXPECT_TRUE(first.hasFile());
    // Even an empty ring is written once by initialize().
    EXPECT_EQ(readFile(logPath()), QByteArray());
    first.record(std::make_exception_ptr(std::invalid_argument("x")), {}, ErrorOrigin::controller);
    // The record must be on the disk before the log goes out of scope, or the second log would
    // have nothing to read.
    test::await(first.flush());
  }
  LocalErrorLog second(clock, root);
  test::await(second.initialize(folder.path()));
  ASSERT_EQ(second.lines().size(), 1);
  EXPECT_TRUE(second.lines()[0].contains(QStringLiteral(R"("type":"ArgumentError")")));

  // A file larger than the ring is not read, and is replaced by the first write.
  writeFile(logPath(), QByteArray(LocalErrorLog::maximumSize + 1, '\n'));
  LocalErrorLog third(clock, root);
  test::await(third.initialize(folder.path()));
  EXPECT_TRUE(third.lines().isEmpty());
  EXPECT_EQ(readFile(logPath()), QByteArray());
}

// The writer parks each write: it keeps one handle of the run in pending and returns a task that
// ends only when the test finishes that handle. This lets the test hold a write open while more
// records arrive.
TEST_F(LocalErrorLogTest, RecordsDuringAWriteGoOutTogetherInOneMoreWrite) {
  QList<SharedRun<bool>> pending;
  QList<QByteArray> written;
  LocalErrorLog log(clock, root, [&](const QString&, const QByteArray& text) {
    SharedRun<bool> write;
    pending.append(write);
    written.append(text);
    return write.result();
  });
  // Started but not awaited yet: it completes only after its first write, which finishWrite(0)
  // ends further down. Awaiting it here would never return.
  auto starting = log.initialize(folder.path());
  ASSERT_TRUE(test::waitUntil([&] { return pending.size() == 1; }));
  const auto finishWrite = [&](int index) {
    // A copy: the log's next write, started as this one ends, grows the list.
    SharedRun<bool> write = pending[index];
    write.finish(true);
  };
  finishWrite(0);
  test::await(std::move(starting));
  EXPECT_FALSE(log.writing());

  log.record(std::make_exception_ptr(1), {}, ErrorOrigin::zone);
  // The write has begun by the time record() returns, with no turn of the event loop in between.
  ASSERT_EQ(pending.size(), 2);
  // None of these may start a write of its own while the second one is open.
  for (int i = 0; i < 10; ++i) log.record(std::make_exception_ptr(1), {}, ErrorOrigin::zone);
  EXPECT_EQ(pending.size(), 2);
  finishWrite(1);
  ASSERT_TRUE(test::waitUntil([&] { return pending.size() == 3; }));
  // Each write carries the whole ring, so the third holds the first record and the ten that came
  // during the second write: 1 + 10 = 11 lines.
  EXPECT_EQ(written[2].count('\n'), 11);
  finishWrite(2);
  test::await(log.flush());
  // Nothing was recorded during the third write, so no fourth follows.
  EXPECT_EQ(pending.size(), 3);
  EXPECT_FALSE(log.writing());
}

TEST_F(LocalErrorLogTest, AFailedWriteLeavesTheLogInMemory) {
  int writes = 0;
  LocalErrorLog log(clock, root, [&](const QString&, const QByteArray&) {
    ++writes;
    SharedRun<bool> write;
    // Finished before its result is handed out, so the log gets a write that has already failed.
    write.finish(false);
    return write.result();
  });
  test::await(log.initialize(folder.path()));
  EXPECT_FALSE(log.hasFile());
  log.record(std::make_exception_ptr(1), {}, ErrorOrigin::zone);
  test::await(log.flush());
  // The one call is the opening write. Its failure ended the mirroring, so the later record stays
  // in memory and flush() has nothing to wait for.
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(log.snapshot().count('\n'), 1);
}

// Where a writer throws: before it hands back its task, or from the task.
struct ThrowingWrite {
  const char* name;
  bool fromTheTask;
};

// Adds the parameter to the ordinary fixture, so the test body runs once for each way of throwing.
class LocalErrorLogThrowingWriteTest : public LocalErrorLogTest,
                                       public ::testing::WithParamInterface<ThrowingWrite> {};

// Sets `done` once the log has nothing in flight.
QCoro::Task<> flushInto(LocalErrorLog& log, bool& done) {
  co_await log.flush();
  done = true;
}

TEST_P(LocalErrorLogThrowingWriteTest, AWriteThatThrowsEndsItsRoundAndLaterRecordsStillGoOut) {
  int calls = 0;
  QList<QByteArray> written;
  const bool fromTheTask = GetParam().fromTheTask;
  // This lambda returns a task but is no coroutine itself, so a throw in its own body leaves the
  // call before any task exists. The inner lambda is a coroutine, so its throw is stored in the
  // task and comes out when the task is awaited.
  LocalErrorLog log(clock, root, [&](const QString&, const QByteArray& text) -> QCoro::Task<bool> {
    // The first record's write throws; the opening write and all later ones work.
    if (++calls == 2) {
      if (!fromTheTask) throw std::runtime_error("disk full under /home/ada/secret");
      return []() -> QCoro::Task<bool> {
        throw std::runtime_error("disk full under /home/ada/secret");
        // Never reached, but without it the lambda would not be a coroutine and would throw
        // straight from the call.
        co_return false;
      }();
    }
    // Reached only by writes that work, so written stays one behind calls after the throw.
    written.append(text);
    SharedRun<bool> write;
    write.finish(true);
    return write.result();
  });
  test::await(log.initialize(folder.path()));

  // Capturing has to start before the record, because a writer that throws when called does so
  // while record() is still running.
  testing::internal::CaptureStderr();
  log.record(std::make_exception_ptr(std::invalid_argument("first")), {}, ErrorOrigin::zone);
  // A flag and a time limit take the place of a plain await, so a flush() that never completes
  // fails the test after five seconds and does not hang it.
  bool flushed = false;
  QCoro::Task<> flushing = flushInto(log, flushed);
  const bool returned = test::waitUntil([&] { return flushed; }, 5000);
  const std::string told = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(returned) << "flush() still waits for the write that threw";
  EXPECT_FALSE(log.writing());
  EXPECT_EQ(log.lostWrites(), 1);
  // Unlike a write that answers false, which ends the mirroring for the rest of the run.
  EXPECT_TRUE(log.hasFile()) << "a throw is no reason to stop writing the file";
  EXPECT_NE(told.find("error log could not be written"), std::string::npos) << told;
  EXPECT_EQ(told.find("secret"), std::string::npos) << told;

  // The next record drains again and carries the one the lost write missed.
  log.record(std::make_exception_ptr(std::invalid_argument("second")), {}, ErrorOrigin::zone);
  flushed = false;
  QCoro::Task<> again = flushInto(log, flushed);
  ASSERT_TRUE(test::waitUntil([&] { return flushed; }, 5000));
  // The opening write, the one that threw and this one.
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(written.size(), 2);
  // The whole ring goes out again, so "first" reaches the file together with "second".
  EXPECT_EQ(written.last().count('\n'), 2);
  EXPECT_EQ(log.lostWrites(), 1);
}

INSTANTIATE_TEST_SUITE_P(Writers, LocalErrorLogThrowingWriteTest,
                         ::testing::Values(ThrowingWrite{"ThrowsWhenCalled", false},
                                           ThrowingWrite{"ThrowsFromItsTask", true}),
                         test::CaseName());

TEST_F(LocalErrorLogTest, AnUnusableFolderKeepsRecordsInTheSnapshot) {
  // A plain file where a folder is expected, so "diagnostics" cannot be made beneath it.
  const QString blocked = QDir(folder.path()).filePath(QStringLiteral("file"));
  writeFile(blocked, "not a folder");
  LocalErrorLog log(clock, root);
  test::await(log.initialize(blocked));
  EXPECT_FALSE(log.hasFile());
  log.record(std::make_exception_ptr(std::runtime_error("x")), {}, ErrorOrigin::controller);
  EXPECT_EQ(log.snapshot().count('\n'), 1);
  EXPECT_EQ(readFile(blocked), QByteArray("not a folder"));
}

TEST_F(LocalErrorLogTest, GuardedScopeRecordsWhatEscapes) {
  LocalErrorLog log(clock, root);
  const auto body = []() -> QCoro::Task<> {
    throw std::invalid_argument("escaped");
    // Not reached; it makes the lambda a coroutine, so the error comes out of the task and not out
    // of the call.
    co_return;
  };
  // Returns normally, which shows that the error goes no further than the guard.
  test::await(runNativeGuarded(body, log));
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].contains(QStringLiteral(R"("origin":"zone","type":"ArgumentError")")));
}

TEST_F(LocalErrorLogTest, DetachedWorkRecordsWhatEscapesItAfterItsFirstPause) {
  LocalErrorLog log(clock, QStringLiteral("app/"));
  bool resumed = false;
  // The coroutine reaches resumed through the lambda object, which must therefore outlive the
  // pause. A named local does; a temporary lambda would be gone by the time the work resumes.
  const auto work = [&resumed]() -> QCoro::Task<> {
    // The pause lets startDetached() return before anything is thrown, so the error has no caller
    // left to reach.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    resumed = true;
    throw std::invalid_argument("nobody awaits this");
  };
  startDetached(work(), log);
  // Still empty, since the event loop has not run since the start and the work waits at its pause.
  EXPECT_TRUE(log.lines().isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return !log.lines().isEmpty(); }));
  EXPECT_TRUE(resumed);
  EXPECT_TRUE(log.lines()[0].contains(QStringLiteral(R"("origin":"zone","type":"ArgumentError")")));
  // The place it was started from.
  EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("services/local_error_log_test.cpp:")));
}

TEST_F(LocalErrorLogTest, DetachedWorkStartedWithoutALogIsRecordedInTheApplicationsLog) {
  // The application's log may hold lines of other tests: only lines that
  // name this file count.
  const QString here = QStringLiteral("services/local_error_log_test.cpp:");
  const auto fromHere = [&here] { return LocalErrorLog::instance().lines().filter(here); };
  // Counted first because the log is shared by the whole process and may already hold lines naming
  // the same source.
  const qsizetype before = fromHere().size();
  const auto work = []() -> QCoro::Task<int> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::invalid_argument("nobody awaits this");
  };
  startDetached(work());
  ASSERT_TRUE(test::waitUntil([&] { return fromHere().size() > before; }));
  const QString line = fromHere().last();
  EXPECT_TRUE(line.contains(QStringLiteral(R"("origin":"zone","type":"ArgumentError")")))
      << line.toStdString();
}

TEST_F(LocalErrorLogTest, ToolkitCriticalReportsAreRecordedNotPrinted) {
  LocalErrorLog log(clock, root);
  const auto restore = installNativeErrorHandlers(log);
  qCritical("a report that may hold user text");
  // Has to run before the log goes out of scope, since the installed hook records into it. The
  // report after it goes to the previous hook and adds no line.
  restore();
  qCritical("after restoring");
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].contains(QStringLiteral(R"("origin":"toolkit","type":"AssertionError")")));
  EXPECT_FALSE(log.lines()[0].contains(QStringLiteral("user text")));
}

TEST_F(LocalErrorLogTest, ListElementsLeftOutAreRecordedWithoutTheirContent) {
  LocalErrorLog log(clock, root);
  const auto remove = installSkippedElementReporter(log);
  reportSkippedElement({QStringLiteral("project notes"), 3, QStringLiteral("a note without an id")});
  // Takes the reporter off while the log still exists; the second report must then leave the count
  // at one.
  remove();
  reportSkippedElement({QStringLiteral("project notes"), 4, QStringLiteral("after removing")});
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(
      log.lines()[0].contains(QStringLiteral(R"("origin":"controller","type":"FormatError","frames":[])")));
  // Both texts of the report contain "note", so this one check covers the name of the list and the
  // reason.
  EXPECT_FALSE(log.lines()[0].contains(QStringLiteral("note")));
}

// Kept out of line so that the frame is there to be named.
[[gnu::noinline]] StackTrace nativeTraceHere() { return StackTrace::native(); }

TEST_F(LocalErrorLogTest, ANativeTraceNamesTheCallersSourceLines) {
  const StackTrace trace = nativeTraceHere();
  // The default root: the program's own sources, wherever they were built.
  const LocalErrorLog log(clock);
  // Frames outside the program's sources are filtered out, so the first one left is the innermost
  // own frame.
  const QStringList frames = log.framesOf(trace.text());
  ASSERT_FALSE(frames.isEmpty()) << trace.text().toStdString();
  EXPECT_TRUE(frames[0].startsWith(QStringLiteral("services/local_error_log_test.cpp:")))
      << frames[0].toStdString();
  // Nothing of the trace's own making leads it.
  EXPECT_FALSE(trace.text().section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("native_stack_trace")));
}

// Out of line for the same reason as above: the record's first frame is expected to lie in this
// source.
[[gnu::noinline]] void throwFromATimer() { throw std::out_of_range("nobody catches this"); }

// An error that escapes an event handler ends the process; the log holds it,
// with the frame it was thrown from, once the process has gone.
TEST_F(LocalErrorLogTest, AnUncaughtErrorIsWrittenBeforeTheProcessEnds) {
  // The dying process runs this test again from its start, with a fixture
  // of its own: the folder is handed down by name.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr char kFolder[] = "QUORVEL_TEST_UNCAUGHT_FOLDER";
  // The first process sets the name and the child inherits it. The child finds it set and keeps
  // it, so both use the first process's folder and not the one the child's own fixture made.
  if (!qEnvironmentVariableIsSet(kFolder)) qputenv(kFolder, folder.path().toUtf8());
  const QString path = qEnvironmentVariable(kFolder);
  // The statement runs only in the child, while this process waits for it to die. The empty
  // pattern accepts whatever the child prints.
  EXPECT_DEATH(
      {
        LocalErrorLog log(clock);
        test::await(log.initialize(path));
        installUncaughtErrorHandler(log);
        // An event loop with nothing around it that catches, as the
        // program's own (here the test's would catch the error).
        std::thread loop([] {
          // Built inside the thread, so the loop and its timer belong to it. The error leaves
          // exec() and then the thread's function, which ends the process, so join() never
          // returns.
          QEventLoop events;
          QTimer::singleShot(0, [] { throwFromATimer(); });
          events.exec();
        });
        loop.join();
      },
      "");
  // Cleared so that a repeated run in the same process takes its new folder and not this one,
  // which is deleted with the fixture.
  qunsetenv(kFolder);
  const QByteArray text = readFile(logPath());
  ASSERT_TRUE(text.endsWith('\n')) << text.toStdString();
  // The newest record is the last line. Without trimming, the final newline would make the last
  // piece of the split an empty one.
  const auto record = tryParseOutsideJson(text.trimmed().split('\n').last());
  ASSERT_TRUE(record && record->is_object()) << text.toStdString();
  EXPECT_EQ((*record)["origin"], "platform");
  EXPECT_EQ((*record)["type"], "RangeError");
  ASSERT_TRUE((*record)["frames"].is_array());
  ASSERT_FALSE((*record)["frames"].empty()) << text.toStdString();
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the frame begins with this path.
  EXPECT_EQ((*record)["frames"][0].get<std::string>().rfind("services/local_error_log_test.cpp:", 0), 0u)
      << text.toStdString();
}

}  // namespace
}  // namespace quorvel
