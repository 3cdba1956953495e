/*
 * Takes an update from a signed channel to a started installer in three steps that have to be
 * called in order. check() fetches and verifies the channel and stores its newest release as the
 * offer, prepare() downloads that offer into a folder of its own and stores the path, and
 * startUpdateAfterExit() compares the file with the offer again and starts it. A generation number
 * ties the waits together: each new check() raises it and clears the offer and the path, and a
 * step whose guard no longer holds gives up. The highest accepted sequence outlives the process,
 * by default in a small JSON file.
 */
#include "features/update/windows_updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "data/async/owner_guard.h"
#include "data/async/shared_run.h"
#include "features/update/update_fetch.h"
#include "models/json.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

// A type of its own, so that check() and prepare() can tell a passed limit from a network failure
// and word it differently.
class TimedOut : public std::runtime_error {
 public:
  TimedOut() : std::runtime_error("timed out") {}
};

// Feeds the task's end into `run` unless the limit ended it first.
template <class T>
QCoro::Task<> feed(QCoro::Task<T> task, SharedRun<T> run) {
  // Both ends test finished() first, because the timer may already have failed the run; a value or
  // error that comes later is dropped. The catch-all also keeps exceptions from leaving this
  // coroutine, which nobody awaits.
  try {
    T value = co_await std::move(task);
    if (!run.finished()) run.finish(std::move(value));
  } catch (...) {
    if (!run.finished()) run.fail(std::current_exception());
  }
}

// The task's value, or TimedOut once `limit` has passed on the clock.
template <class T>
QCoro::Task<T> withinLimit(Clock& clock, Clock::Duration limit, QCoro::Task<T> task) {
  // Two sides race to end this run: the timer with TimedOut and feed() with the task's own result,
  // and the first one counts. The limit ends only the wait; nothing here cancels the task.
  SharedRun<T> run;
  const auto timer = clock.singleShot(limit, [run]() mutable {
    if (!run.finished()) run.fail(std::make_exception_ptr(TimedOut()));
  });
  startDetached(feed<T>(std::move(task), run));
  co_return co_await run.result();
}

QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Rethrowing is how the type inside an exception_ptr is reached. UpdateRefused must be caught
// before std::exception, which is its base.
QString errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const UpdateRefused& refused) {
    return refused.message();
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// "C:\Users\ada" and "c:/users/ADA/" count as equal. Only the text is compared: no link is
// resolved and neither path has to exist.
bool normalisedEqual(const QString& a, const QString& b) {
  const auto form = [](QString path) {
    // Windows path rules on every system: either slash, any case.
    return QDir::cleanPath(path.replace(u'\\', u'/')).toLower();
  };
  return form(a) == form(b);
}

// Owner-only folder, made afresh: an earlier folder (or a link someone put
// in its place) is removed first, and the new one is created with only the
// user's rights in one step, so nobody else can read or swap the installer.
void makePrivateFolder(const QString& path) {
  const QFileInfo existing(path);
  // The link test has to come first. exists() follows a link, so a dangling one would look absent,
  // and one that leads to a folder would have its target emptied by removeRecursively().
  if (existing.isSymLink()) {
    if (!QFile::remove(path)) throw std::runtime_error("the download folder could not be replaced");
  } else if (existing.exists()) {
    if (!QDir(path).removeRecursively()) throw std::runtime_error("the download folder could not be emptied");
  }
  // mkdir() also fails when the path exists, so a folder that turned up after the removal ends in
  // an error and is not used.
  if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    throw std::runtime_error("the download folder could not be created");
  }
}

}  // namespace

QCoro::Task<qint64> FileHighWater::read() {
  QFile file(QDir(_folder).filePath(fileName));
  if (!file.open(QIODevice::ReadOnly)) co_return 0;
  const QByteArray bytes = file.readAll();
  // The last argument turns exceptions off: malformed text gives a discarded value, which is no
  // object, and so ends in the same 0 as a missing file.
  const Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (!value.is_object()) co_return 0;
  const auto sequence = value.find("sequence");
  if (sequence == value.end() || !sequence->is_number_integer()) co_return 0;
  co_return sequence->get<std::int64_t>();
}

QCoro::Task<> FileHighWater::write(qint64 sequence) {
  if (!QDir().mkpath(_folder)) throw std::runtime_error("the update state folder could not be created");
  // QSaveFile writes beside the target and replaces it in commit(), so a failure leaves the old
  // number in place. commit() also fails after a failed write(), which is why the result of
  // write() is not looked at.
  QSaveFile file(QDir(_folder).filePath(fileName));
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
  file.write(QByteArray::fromStdString(Json{{"sequence", sequence}}.dump()));
  if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
  co_return;
}

// Fills every callback, the store and the clock where they were left empty, so the other methods
// use them without a test. The channel and the key get no default here; detect() sets them.
// `_releaseBase` is computed from `_options`, not from the moved-from parameter, which works
// because `_options` is declared first.
WindowsUpdater::WindowsUpdater(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _releaseBase(update::releaseBaseOf(_options.channel)) {
  if (!_options.fetch) _options.fetch = update::fetchBytes;
  if (!_options.startProcess) {
    _options.startProcess = [](const QString& program, const QStringList& arguments) {
      return QProcess::startDetached(program, arguments);
    };
  }
  if (!_options.version) {
    _options.version = []() -> QCoro::Task<QString> { co_return QCoreApplication::applicationVersion(); };
  }
  if (!_options.temporaryFolder) _options.temporaryFolder = [] { return QDir::tempPath(); };
  if (!_options.highWater) {
    _options.highWater = std::make_shared<FileHighWater>(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
  }
  if (_options.clock == nullptr) _options.clock = &Clock::system();
}

// Decides from the given strings alone, without a request or a look at the disk. The channel and
// key in `options` are overwritten with those of the installation.
std::unique_ptr<WindowsUpdater> WindowsUpdater::detect(const Installation& installation, Options options) {
  const QUrl& channel = installation.channel;
  // verifiedChannel() appends ".sig" to the path and the folder part becomes the release base, so
  // the address has to end in the file name with no query or fragment behind it.
  if (channel.scheme() != u"https" || channel.host().isEmpty() || channel.hasQuery() ||
      channel.hasFragment() || !channel.path().endsWith(QStringLiteral("/channel.json"))) {
    return nullptr;
  }
  const auto key = update::ed25519KeyFromSpkiHex(installation.publicKeyHex);
  if (!key) return nullptr;
  if (installation.localAppData.isEmpty()) return nullptr;
  const QString perUser = installation.localAppData + QStringLiteral("\\Programs\\Quorvel\\quorvel.exe");
  if (!normalisedEqual(installation.executablePath, perUser)) return nullptr;
  options.channel = channel;
  options.publicKey = *key;
  return std::make_unique<WindowsUpdater>(std::move(options));
}

std::unique_ptr<WindowsUpdater> WindowsUpdater::detect(const Installation& installation) {
  return detect(installation, Options());
}

std::unique_ptr<WindowsUpdater> WindowsUpdater::detect() {
  return detect(Installation{QUrl(defaultChannel), builtInKey, qEnvironmentVariable("LOCALAPPDATA"),
                             QCoreApplication::applicationFilePath()});
}

// The order matters: both fetches, the signature, the parse, the stored sequence and last the
// write. A channel refused at an earlier step therefore leaves the stored number alone, and a
// failed write throws, so a newer state is not offered before it has been recorded.
QCoro::Task<UpdateChannel> WindowsUpdater::verifiedChannel() {
  // Copies: nothing of `this` is touched after the first wait.
  const Fetch fetch = _options.fetch;
  const QByteArray publicKey = _options.publicKey;
  const QUrl releaseBase = _releaseBase;
  const std::shared_ptr<ChannelHighWater> highWater = _options.highWater;
  const QUrl channelAddress = _options.channel;
  QUrl signatureAddress = channelAddress;
  signatureAddress.setPath(channelAddress.path() + QStringLiteral(".sig"));
  const QByteArray bytes = co_await fetch(channelAddress, update::channelLimit);
  // The limit is the exact signature length: with the built-in fetch 65 bytes are refused there,
  // while 63 arrive and fail in signatureMatches().
  const QByteArray signature = co_await fetch(signatureAddress, update::signatureSize);
  // Nothing of the channel is parsed before its signature holds.
  if (!update::signatureMatches(bytes, signature, publicKey)) throw UpdateRefused(update::notSigned);
  UpdateChannel channel = update::parseChannel(bytes, releaseBase);
  const qint64 highest = co_await highWater->read();
  if (channel.sequence < highest) throw UpdateRefused(update::wentBack);
  // An equal sequence is the same signed state served again (a mirror, a
  // retry): it offers nothing the signer did not already offer at that
  // sequence, so it is accepted without a write. Only going back is refused.
  if (channel.sequence > highest) co_await highWater->write(channel.sequence);
  co_return channel;
}

QCoro::Task<DesktopUpdateCheck> WindowsUpdater::check() {
  // The old offer goes before the first wait, so prepare() cannot use it while this check runs or
  // after it has failed.
  ++_generation;
  _offered.reset();
  _installerPath.reset();
  const OwnerGuard mine(this, _generation);

  QCoro::Task<QString> reading = _options.version();
  // The result has two layers. An empty one means the guard no longer holds, and the method
  // returns without touching a member; otherwise ok() tells a value from an error.
  auto version = co_await awaitFor(mine, std::move(reading));
  if (!version) co_return DesktopUpdateCheck::failed(QStringLiteral("The update check was replaced."));
  if (!version->ok()) {
    co_return DesktopUpdateCheck::failed(
        QStringLiteral("The update server is unreachable (%1).").arg(errorText(version->error())));
  }
  const QString running = version->value();
  Clock& clock = *_options.clock;
  const Clock::Duration limit = _options.checkLimit;
  QCoro::Task<UpdateChannel> limited = withinLimit(clock, limit, verifiedChannel());
  auto channel = co_await awaitFor(mine, std::move(limited));
  if (!channel) co_return DesktopUpdateCheck::failed(QStringLiteral("The update check was replaced."));
  if (!channel->ok()) {
    try {
      std::rethrow_exception(channel->error());
    } catch (const TimedOut&) {
      co_return DesktopUpdateCheck::failed(QStringLiteral("The update check timed out."));
    } catch (const UpdateRefused& refused) {
      co_return DesktopUpdateCheck::failed(refused.message());
    } catch (...) {
      co_return DesktopUpdateCheck::failed(
          QStringLiteral("The update server is unreachable (%1).").arg(errorText(std::current_exception())));
    }
  }
  const auto runningBuild = update::buildOf(running);
  if (!runningBuild) {
    co_return DesktopUpdateCheck::failed(
        QStringLiteral("This copy reports an unexpected version (%1).").arg(running));
  }
  // first() is valid because parseChannel() refuses an empty list, and it is the newest because
  // the builds must fall.
  const UpdateRelease newest = channel->value().releases.first();
  // Only builds are compared: a running 9.9.9+8 is offered 1.4.0+9.
  const bool available = *runningBuild < newest.build;
  if (available) {
    _offered = newest;
    _offeredSequence = channel->value().sequence;
  }
  co_return DesktopUpdateCheck{running, newest.version, available, std::nullopt};
}

// The signed size doubles as the fetch limit, so a longer body already fails in the fetch, and a
// shorter or altered one fails here. The release is taken by value so that the coroutine has its
// own across the wait.
QCoro::Task<QByteArray> WindowsUpdater::download(UpdateRelease release) {
  const Fetch fetch = _options.fetch;
  const QByteArray bytes = co_await fetch(release.url, release.size);
  if (bytes.size() != release.size || sha256Hex(bytes) != release.sha256) {
    throw UpdateRefused(QStringLiteral("The download did not match the signed release."));
  }
  co_return bytes;
}

QCoro::Task<std::optional<QString>> WindowsUpdater::prepare() {
  if (!_offered) co_return QStringLiteral("Check for updates first.");
  // Uses the current generation without raising it, so a check() started during the download makes
  // this guard lapse.
  const OwnerGuard guard(this, _generation);
  // Copied before the wait, since a new check() clears the offer.
  const UpdateRelease release = *_offered;
  const qint64 sequence = _offeredSequence;
  Clock& clock = *_options.clock;
  const Clock::Duration limit = _options.downloadLimit;
  QCoro::Task<QByteArray> limited = withinLimit(clock, limit, download(release));
  auto bytes = co_await awaitFor(guard, std::move(limited));
  if (!bytes) co_return QStringLiteral("Check for updates first.");
  if (!bytes->ok()) {
    try {
      std::rethrow_exception(bytes->error());
    } catch (const TimedOut&) {
      co_return QStringLiteral("The download timed out.");
    } catch (const UpdateRefused& refused) {
      // The mismatch is passed on as it stands; other refusals are put in brackets, as in "The
      // download failed (The update server sent too much data.)."
      if (refused.message() == u"The download did not match the signed release.") co_return refused.message();
      co_return QStringLiteral("The download failed (%1).").arg(refused.message());
    } catch (...) {
      co_return QStringLiteral("The download failed (%1).").arg(errorText(std::current_exception()));
    }
  }
  try {
    // Sequence 7 gives "quorvel-update-7", so preparing the same sequence again replaces its
    // earlier folder.
    const QString folder =
        QDir(_options.temporaryFolder()).filePath(QStringLiteral("quorvel-update-%1").arg(sequence));
    makePrivateFolder(folder);
    // The name is a bare file name, because releaseFrom() accepted nothing else after the base.
    const QString path = QDir(folder).filePath(release.url.fileName());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
    file.write(bytes->value());
    if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set last, so a step that throws above never leaves the path pointing at an unfinished file.
    _installerPath = path;
  } catch (...) {
    co_return QStringLiteral("The download failed (%1).").arg(errorText(std::current_exception()));
  }
  co_return std::nullopt;
}

// The log goes beside the installer, into the folder prepare() made.
QStringList WindowsUpdater::installerArguments(const QString& installerPath) {
  const QString log = QDir(QFileInfo(installerPath).absolutePath()).filePath(QStringLiteral("setup.log"));
  return {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
          QStringLiteral("/RELAUNCH"), QStringLiteral("/LOG=") + QDir::toNativeSeparators(log)};
}

QCoro::Task<> WindowsUpdater::startUpdateAfterExit() {
  // A std::logic_error means that an earlier step is missing; a file that differs from the offer
  // gives UpdateRefused.
  if (!_installerPath || !_offered) throw std::logic_error("No verified update is ready.");
  const QString path = *_installerPath;
  // Checked again at the last moment: the file on disk is what runs.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::logic_error("No verified update is ready.");
  // The size is compared before reading, so a file of another length is not loaded into memory.
  // The test below then covers the bytes that were really read.
  if (file.size() != _offered->size)
    throw UpdateRefused(QStringLiteral("The download did not match the signed release."));
  const QByteArray bytes = file.readAll();
  file.close();
  if (bytes.size() != _offered->size || sha256Hex(bytes) != _offered->sha256) {
    throw UpdateRefused(QStringLiteral("The download did not match the signed release."));
  }
  if (!_options.startProcess(path, installerArguments(path))) {
    throw std::runtime_error("The installer could not be started.");
  }
  co_return;
}

}  // namespace quorvel

#include "moc_windows_updater.cpp"
