#include "services/local_error_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringConverter>
#include <QThread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <any>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <ios>
#include <new>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <utility>
#include <variant>

#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "data/sse_event.h"
#include "data/store/background_task.h"
#include "models/json.h"
#include "models/json_helpers.h"
#include "models/outside_json.h"
#include "models/skipped_element.h"
#include "services/native_stack_trace.h"

namespace quorvel {

namespace {

constexpr int maximumFrames = 12;
constexpr int maximumFrameLength = 200;

// A frame as written: a relative path of lowercase-letter-and-underscore
// segments with a C++ source extension, then the line and the column.
const QString framePattern = QStringLiteral(R"([a-z_]+(?:/[a-z_]+)*\.(?:cpp|h):[0-9]{1,7}:[0-9]{1,7})");

const QStringList& originNames() {
  static const QStringList names = {QStringLiteral("toolkit"), QStringLiteral("platform"),
                                    QStringLiteral("zone"), QStringLiteral("controller")};
  return names;
}

const QStringList& classNames() {
  static const QStringList names = {
      QStringLiteral("StateError"),       QStringLiteral("FormatError"),     QStringLiteral("RangeError"),
      QStringLiteral("ArgumentError"),    QStringLiteral("TypeError"),       QStringLiteral("AssertionError"),
      QStringLiteral("UnsupportedError"), QStringLiteral("FileSystemError"), QStringLiteral("SocketError"),
      QStringLiteral("TimeoutError"),     QStringLiteral("OtherError"),      QStringLiteral("OtherException"),
      QStringLiteral("OtherObject")};
  return names;
}

qint64 utf8Length(const QString& line) { return line.toUtf8().size(); }

// ISO-8601 in UTC with milliseconds, and microseconds only when they are not 0.
QString isoUtc(qint64 usecs) {
  qint64 msecs = usecs / 1000;
  qint64 micro = usecs % 1000;
  if (micro < 0) {
    micro += 1000;
    msecs -= 1;
  }
  QString text =
      QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  if (micro != 0) text += QStringLiteral("%1").arg(micro, 3, 10, QLatin1Char('0'));
  return text + QLatin1Char('Z');
}

bool writeWhole(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  if (file.write(text) != text.size()) return false;
  if (!file.flush()) return false;
#ifdef Q_OS_UNIX
  // Reach the disk, not only the system's buffers.
  return file.handle() < 0 || ::fsync(file.handle()) == 0;
#else
  return true;
#endif
}

QCoro::Task<bool> writeInBackground(const QString& path, const QByteArray& text) {
  return runInBackground([path, text] { return writeWhole(path, text); });
}

struct ReadBack {
  bool ok = false;
  std::optional<QString> text;  // absent when there was no file to read (or it was too large)
};

ReadBack readExisting(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return {true, std::nullopt};
  if (info.size() > LocalErrorLog::maximumSize) return {true, std::nullopt};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {false, std::nullopt};
  const QByteArray bytes = file.readAll();
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) return {false, std::nullopt};
  return {true, text};
}

}  // namespace

QString errorOriginName(ErrorOrigin origin) { return originNames().at(static_cast<int>(origin)); }

QString errorClassName(ErrorClass value) { return classNames().at(static_cast<int>(value)); }

namespace {

// An element a list reader left out of an answer it could not read whole.
class SkippedElementFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

ErrorClass classifyError(const std::exception_ptr& error) {
  if (!error) return ErrorClass::otherObject;
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailure& failure) {
    switch (failure.kind()) {
      case FailureKind::connectTimeout:
      case FailureKind::sendTimeout:
      case FailureKind::receiveTimeout:
        return ErrorClass::timeout;
      case FailureKind::connectionError:
      case FailureKind::badCertificate:
        return ErrorClass::socket;
      default:
        return ErrorClass::otherException;
    }
  } catch (const Json::parse_error&) {
    return ErrorClass::format;
  } catch (const JsonDepthError&) {
    return ErrorClass::format;
  } catch (const Json::out_of_range&) {
    return ErrorClass::range;
  } catch (const Json::type_error&) {
    return ErrorClass::type;
  } catch (const JsonTypeError&) {
    return ErrorClass::type;
  } catch (const AssertionFailure&) {
    return ErrorClass::assertion;
  } catch (const UnsupportedOperation&) {
    return ErrorClass::unsupported;
  } catch (const SseFormatError&) {
    return ErrorClass::format;
  } catch (const SkippedElementFailure&) {
    return ErrorClass::format;
  } catch (const std::out_of_range&) {
    return ErrorClass::range;
  } catch (const std::length_error&) {
    return ErrorClass::range;
  } catch (const std::invalid_argument&) {
    return ErrorClass::argument;
  } catch (const std::domain_error&) {
    return ErrorClass::argument;
  } catch (const std::bad_cast&) {
    return ErrorClass::type;
  } catch (const std::bad_variant_access&) {
    return ErrorClass::type;
  } catch (const std::bad_typeid&) {
    return ErrorClass::type;
  } catch (const std::bad_function_call&) {
    return ErrorClass::unsupported;
  } catch (const std::filesystem::filesystem_error&) {
    return ErrorClass::fileSystem;
  } catch (const std::ios_base::failure&) {
    return ErrorClass::fileSystem;
  } catch (const std::system_error& failure) {
    if (failure.code() == std::errc::timed_out) return ErrorClass::timeout;
    const std::error_condition condition = failure.code().default_error_condition();
    if (condition == std::errc::connection_refused || condition == std::errc::connection_reset ||
        condition == std::errc::network_unreachable || condition == std::errc::host_unreachable ||
        condition == std::errc::not_connected || condition == std::errc::connection_aborted) {
      return ErrorClass::socket;
    }
    if (condition == std::errc::no_such_file_or_directory || condition == std::errc::file_exists ||
        condition == std::errc::permission_denied || condition == std::errc::not_a_directory ||
        condition == std::errc::is_a_directory || condition == std::errc::no_space_on_device) {
      return ErrorClass::fileSystem;
    }
    return ErrorClass::otherException;
  } catch (const std::logic_error&) {
    // Our own state errors derive from std::logic_error; a broken expectation.
    return ErrorClass::state;
  } catch (const std::bad_alloc&) {
    return ErrorClass::otherError;
  } catch (const std::bad_exception&) {
    return ErrorClass::otherError;
  } catch (const std::exception&) {
    return ErrorClass::otherException;
  } catch (...) {
    return ErrorClass::otherObject;
  }
}

StackTrace StackTrace::here(SourceLocation where) {
  StackTrace trace;
  trace.append(where);
  return trace;
}

StackTrace StackTrace::fromText(QString text) {
  StackTrace trace;
  trace._text = std::move(text);
  trace._count = static_cast<int>(trace._text.count(QLatin1Char('\n')));
  return trace;
}

StackTrace StackTrace::native(int skip) {
  // This function's own frame is left out too.
  return fromText(nativeStackText(skip + 1));
}

StackTrace StackTrace::then(SourceLocation outer) const {
  StackTrace trace = *this;
  trace.append(outer);
  return trace;
}

void StackTrace::append(const SourceLocation& where) {
  if (!_text.isEmpty() && !_text.endsWith(QLatin1Char('\n'))) _text += QLatin1Char('\n');
  _text += QStringLiteral("#%1 %2:%3:%4 in %5\n")
               .arg(_count++)
               .arg(QString::fromUtf8(where.file_name()))
               .arg(where.line())
               .arg(where.column())
               .arg(QString::fromUtf8(where.function_name()));
}

LocalErrorLog::LocalErrorLog(Clock& clock, QString sourceRoot, FileWriter writer)
    : _clock(clock),
      _sourceRoot(std::move(sourceRoot)),
      _writer(writer ? std::move(writer) : writeInBackground) {}

LocalErrorLog::~LocalErrorLog() = default;

LocalErrorLog& LocalErrorLog::instance() {
  // Never destroyed: records may come from anywhere until the process ends.
  static auto* log = new LocalErrorLog();
  return *log;
}

// The build compiles source paths relative to the checkout, so the program's
// own frames read "app/..." wherever it was built.
QString LocalErrorLog::defaultSourceRoot() { return QStringLiteral("app/"); }

QStringList LocalErrorLog::framesOf(const QString& traceText) const {
  QStringList frames;
  if (_sourceRoot.isEmpty()) return frames;
  // The root starts a path: not the tail of a longer folder name ("myapp/").
  const QRegularExpression own(QStringLiteral("(?<![A-Za-z0-9_.-])") +
                               QRegularExpression::escape(_sourceRoot) + QStringLiteral("(") + framePattern +
                               QStringLiteral(")(?![0-9])"));
  auto matches = own.globalMatch(traceText);
  int taken = 0;
  while (matches.hasNext() && taken < maximumFrames) {
    const QString frame = matches.next().captured(1);
    ++taken;
    if (frame.size() <= maximumFrameLength) frames.append(frame);
  }
  return frames;
}

QString LocalErrorLog::recordLine(const std::exception_ptr& error, const StackTrace& stackTrace,
                                  ErrorOrigin origin) const {
  const ErrorClass type = classifyError(error);
  Json frames = Json::array();
  for (const QString& frame : framesOf(stackTrace.text())) frames.push_back(frame.toStdString());
  const QDateTime now = _clock.now();
  Json line = Json::object();
  line["time"] = isoUtc(now.toMSecsSinceEpoch() * 1000).toStdString();
  line["origin"] = errorOriginName(origin).toStdString();
  line["type"] = errorClassName(type).toStdString();
  line["frames"] = std::move(frames);
  return QString::fromStdString(line.dump());
}

void LocalErrorLog::record(const std::exception_ptr& error, const StackTrace& stackTrace,
                           ErrorOrigin origin) noexcept {
  try {
    appendLine(recordLine(error, stackTrace, origin));
    _dirty = true;
    persist();
  } catch (...) {
    // Recording must never fail its caller.
  }
}

void LocalErrorLog::recordBeforeExit(const std::exception_ptr& error, const StackTrace& stackTrace,
                                     ErrorOrigin origin) noexcept {
  try {
    appendLine(recordLine(error, stackTrace, origin));
    // A write in flight may still finish after this one with the older ring;
    // nothing of the new record is lost unless the process outlives both.
    if (_path) writeWhole(*_path, snapshot());
  } catch (...) {
    // Recording must never fail its caller.
  }
}

void LocalErrorLog::appendLine(const QString& line) {
  const qint64 size = utf8Length(line) + 1;
  if (size > maximumSize) return;
  _lines.append(line);
  _byteCount += size;
  while (_byteCount > maximumSize) {
    _byteCount -= utf8Length(_lines.first()) + 1;
    _lines.removeFirst();
  }
}

QByteArray LocalErrorLog::snapshot() const {
  if (_lines.isEmpty()) return {};
  QByteArray text;
  text.reserve(static_cast<qsizetype>(_byteCount));
  for (const QString& line : _lines) {
    text += line.toUtf8();
    text += '\n';
  }
  return text;
}

void LocalErrorLog::persist() {
  if (!_path || _drain) return;
  _drain.emplace();
  // Runs on by itself; flush() joins it.
  (void)drain(*_drain);
}

namespace {

// The writer's call runs inside this task, so a writer that throws before it
// answers fails the task just as one that throws while it writes.
QCoro::Task<bool> writeWith(LocalErrorLog::FileWriter writer, QString path, QByteArray text) {
  QCoro::Task<bool> writing = writer(path, text);
  co_return co_await std::move(writing);
}

// A write that threw is told on the standard error stream: the log cannot
// record its own failure, and the toolkit's report would come back into it.
// Only the error's type is told; its message may hold what was written.
void reportLostWrite(const std::exception_ptr& error) {
  const char* type = "unknown";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& thrown) {
    type = typeid(thrown).name();
  } catch (...) {
  }
  std::fprintf(
      stderr, "The error log could not be written (%s); it is kept in memory until the next record.\n", type);
}

}  // namespace

QCoro::Task<> LocalErrorLog::drain(SharedRun<> run) {
  const OwnerGuard guard(this);
  while (_dirty && _path) {
    _dirty = false;
    QCoro::Task<bool> writing = writeWith(_writer, *_path, snapshot());
    std::optional<Outcome<bool>> written = co_await awaitFor(guard, std::move(writing));
    if (!written) break;
    if (!written->ok()) {
      // This drain ends; the ring stays whole in memory and the next record
      // writes it again, with what this write missed.
      ++_lostWrites;
      reportLostWrite(written->error());
      break;
    }
    if (!written->value()) {
      // From now on the log lives in memory only.
      _path.reset();
      break;
    }
  }
  if (guard) _drain.reset();
  // The waiters resume here, also when the log is gone, and may record again.
  run.finish();
}

QCoro::Task<> LocalErrorLog::flush() {
  if (!_drain) co_return;
  const SharedRun<> run = *_drain;
  co_await run.result();
}

QCoro::Task<> LocalErrorLog::initialize(std::optional<QString> folder) {
  const OwnerGuard guard(this);
  const QString base =
      folder ? *folder : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  const QString directory = QDir(base).filePath(QStringLiteral("diagnostics"));
  const QString path = QDir(directory).filePath(QStringLiteral("native-errors.jsonl"));

  auto readBack = [directory, path]() -> ReadBack {
    if (!QDir().mkpath(directory)) return {false, std::nullopt};
    return readExisting(path);
  };
  const ReadBack read = co_await runInBackground(std::move(readBack));
  if (!guard) co_return;
  if (!read.ok) co_return;  // memory only; the file on disk is left as it is

  if (read.text) {
    const QStringList recorded = std::exchange(_lines, {});
    _byteCount = 0;
    for (const QString& line : read.text->split(QLatin1Char('\n'))) {
      if (const auto accepted = validatedLine(line)) appendLine(*accepted);
    }
    for (const QString& line : recorded) appendLine(line);
  }
  _path = path;
  _dirty = true;
  persist();
  co_await flush();
}

std::optional<QString> LocalErrorLog::validatedLine(const QString& line) {
  static const QRegularExpression frame(QStringLiteral("^") + framePattern + QStringLiteral("$"));
  // A line of the file on disk, which anything may have damaged.
  const std::optional<Json> parsed = tryParseOutsideJson(line.toUtf8());
  if (!parsed) return std::nullopt;
  const Json& value = *parsed;
  if (!value.is_object() || value.size() != 4) return std::nullopt;
  const auto time = value.find("time");
  const auto origin = value.find("origin");
  const auto type = value.find("type");
  const auto frames = value.find("frames");
  if (time == value.end() || origin == value.end() || type == value.end() || frames == value.end()) {
    return std::nullopt;
  }
  if (!time->is_string() || !origin->is_string() || !type->is_string() || !frames->is_array()) {
    return std::nullopt;
  }
  const auto usecs = parseTimeUsecs(*time);
  if (!usecs) return std::nullopt;
  if (!originNames().contains(QString::fromStdString(origin->get<std::string>()))) return std::nullopt;
  if (!classNames().contains(QString::fromStdString(type->get<std::string>()))) return std::nullopt;
  if (frames->size() > static_cast<std::size_t>(maximumFrames)) return std::nullopt;
  for (const Json& each : *frames) {
    if (!each.is_string()) return std::nullopt;
    const QString text = QString::fromStdString(each.get<std::string>());
    if (text.size() > maximumFrameLength || !frame.match(text).hasMatch()) return std::nullopt;
  }
  Json accepted = Json::object();
  accepted["time"] = isoUtc(*usecs).toStdString();
  accepted["origin"] = *origin;
  accepted["type"] = *type;
  accepted["frames"] = *frames;
  return QString::fromStdString(accepted.dump());
}

void logControllerError(const std::exception_ptr& error, SourceLocation where) {
  LocalErrorLog::instance().record(error, StackTrace::here(where), ErrorOrigin::controller);
}

void logControllerError(const std::exception_ptr& error, const StackTrace& stackTrace) {
  LocalErrorLog::instance().record(error, stackTrace, ErrorOrigin::controller);
}

QCoro::Task<> logged(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    logControllerError(std::current_exception());
  }
}

QCoro::Task<> runNativeGuarded(std::function<QCoro::Task<>()> body, LocalErrorLog& log) {
  try {
    QCoro::Task<> running = body();
    co_await running;
  } catch (...) {
    log.record(std::current_exception(), StackTrace::here(), ErrorOrigin::zone);
  }
}

namespace {

QCoro::Task<> awaitDetached(QCoro::Task<> task, LocalErrorLog* log, SourceLocation where) {
  try {
    co_await std::move(task);
  } catch (...) {
    log->record(std::current_exception(), StackTrace::here(where), ErrorOrigin::zone);
  }
}

}  // namespace

void startDetached(QCoro::Task<> task, LocalErrorLog& log, SourceLocation where) {
  // Runs on by itself once it is suspended; the log outlives the event loop.
  (void)awaitDetached(std::move(task), &log, where);
}

namespace {

void recordDetachedFailure(const std::exception_ptr& error, const SourceLocation& where) {
  LocalErrorLog::instance().record(error, StackTrace::here(where), ErrorOrigin::zone);
}

// Work started without an owner's log, from any layer, is recorded here in
// every program this log is linked into.
[[maybe_unused]] const DetachedFailureSink previousSink = setDetachedFailureSink(&recordDetachedFailure);

}  // namespace

namespace {

LocalErrorLog* handlerLog = nullptr;
QtMessageHandler previousHandler = nullptr;

void recordToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if ((type == QtCriticalMsg || type == QtFatalMsg) && handlerLog) {
    // The report's own text may hold user data; only its class and place are kept.
    StackTrace trace;
    if (context.file) {
      trace = StackTrace::fromText(
          QStringLiteral("#0 %1:%2:1\n").arg(QString::fromUtf8(context.file)).arg(context.line));
    }
    handlerLog->record(std::make_exception_ptr(AssertionFailure("toolkit report")), trace,
                       ErrorOrigin::toolkit);
    return;
  }
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

std::function<void()> installSkippedElementReporter(LocalErrorLog& log) {
  // The reports may come from a worker thread; the log lives on the event
  // loop, so a report is recorded there.
  LocalErrorLog* target = &log;
  QObject* loop = QCoreApplication::instance();
  setSkippedElementReporter([target, loop](const SkippedElement&) {
    const auto recordIt = [target] {
      target->record(std::make_exception_ptr(SkippedElementFailure("list element left out")), StackTrace(),
                     ErrorOrigin::controller);
    };
    if (loop == nullptr || QThread::currentThread() == loop->thread()) {
      recordIt();
    } else {
      QMetaObject::invokeMethod(loop, recordIt, Qt::QueuedConnection);
    }
  });
  return [] { setSkippedElementReporter({}); };
}

namespace {

LocalErrorLog* uncaughtLog = nullptr;
std::terminate_handler previousTerminate = nullptr;

[[noreturn]] void recordUncaught() {
  // Once only: a failure while recording must not come back here.
  if (LocalErrorLog* log = std::exchange(uncaughtLog, nullptr)) {
    if (const std::exception_ptr error = std::current_exception()) {
      // The stack is still the thrower's: nothing caught the error, so
      // nothing unwound it. This frame is left out.
      log->recordBeforeExit(error, StackTrace::native(1), ErrorOrigin::platform);
    }
  }
  if (previousTerminate != nullptr && previousTerminate != recordUncaught) previousTerminate();
  std::abort();
}

}  // namespace

std::function<void()> installUncaughtErrorHandler(LocalErrorLog& log) {
  uncaughtLog = &log;
  const std::terminate_handler replaced = std::set_terminate(recordUncaught);
  if (replaced != recordUncaught) previousTerminate = replaced;
  return [replaced] {
    std::set_terminate(replaced);
    if (replaced != recordUncaught) {
      uncaughtLog = nullptr;
      previousTerminate = nullptr;
    }
  };
}

std::function<void()> installNativeErrorHandlers(LocalErrorLog& log) {
  handlerLog = &log;
  const QtMessageHandler replaced = qInstallMessageHandler(recordToolkitMessage);
  previousHandler = replaced == recordToolkitMessage ? previousHandler : replaced;
  return [replaced] {
    qInstallMessageHandler(replaced);
    if (replaced != recordToolkitMessage) {
      handlerLog = nullptr;
      previousHandler = nullptr;
    }
  };
}

}  // namespace quorvel
