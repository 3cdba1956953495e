#pragma once

// The self-updater of a per-user Windows installation. It checks the signed
// channel (signature before parsing, a sequence that never goes back), offers
// the newest release when its build is above the running one, downloads the
// installer into a folder of its own, checks it against the size and SHA-256
// the signed channel promised, and starts it detached as the application
// quits. Nothing runs that the signature does not cover: the installer is
// read and checked once more just before it is started, so a file swapped in
// the download folder after prepare() is never run.
//
// `detect` gives an updater only for the per-user installation; everywhere
// else (and on every other system) the update features stay off.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "data/clock.h"
#include "features/update/update_channel.h"

namespace quorvel {

struct DesktopUpdateCheck {
  QString currentVersion;
  QString latestVersion;
  bool available = false;
  std::optional<QString> errorMessage;

  static DesktopUpdateCheck failed(QString message) { return {{}, {}, false, std::move(message)}; }
};

// The updater interface of the desktop platform.
class DesktopUpdater {
 public:
  virtual ~DesktopUpdater() = default;
  // Never fails: a failure is the result's message.
  virtual QCoro::Task<DesktopUpdateCheck> check() = 0;
  // The message of a failure, or none once the installer is ready.
  virtual QCoro::Task<std::optional<QString>> prepare() = 0;
  // Starts the verified installer; throws std::logic_error "No verified update
  // is ready." without one.
  virtual QCoro::Task<> startUpdateAfterExit() = 0;
};

// The highest channel sequence accepted on this computer.
class ChannelHighWater {
 public:
  virtual ~ChannelHighWater() = default;
  // 0 when nothing readable is stored.
  virtual QCoro::Task<qint64> read() = 0;
  virtual QCoro::Task<> write(qint64 sequence) = 0;
};

// {"sequence": N} in "windows-update-channel.json" of a folder.
class FileHighWater final : public ChannelHighWater {
 public:
  static inline const QString fileName = QStringLiteral("windows-update-channel.json");
  explicit FileHighWater(QString folder) : _folder(std::move(folder)) {}
  QCoro::Task<qint64> read() override;
  QCoro::Task<> write(qint64 sequence) override;

 private:
  QString _folder;
};

class WindowsUpdater final : public QObject, public DesktopUpdater {
  Q_OBJECT

 public:
  using Fetch = std::function<QCoro::Task<QByteArray>(QUrl address, qint64 byteLimit)>;
  // Starts the program detached, not through a shell; false when it could not.
  using ProcessStart = std::function<bool(const QString& program, const QStringList& arguments)>;
  using VersionReader = std::function<QCoro::Task<QString>()>;

  static inline const QString defaultChannel =
      QStringLiteral("https://downloads.quorvel.app/windows/channel.json");
  // The DER SubjectPublicKeyInfo of the key the channel is signed with.
  static inline const QString builtInKey = QStringLiteral(
      "302a300506032b65700321006606f08509534e5cea7efe32166732b3600aa9c3b1b09d4c44cdebf0a002f182");

  struct Options {
    QUrl channel;
    // The raw 32 bytes of the Ed25519 key.
    QByteArray publicKey;
    Fetch fetch;
    ProcessStart startProcess;
    VersionReader version;
    std::shared_ptr<ChannelHighWater> highWater;
    // The system's temporary folder.
    std::function<QString()> temporaryFolder;
    Clock* clock = nullptr;
    Clock::Duration checkLimit = std::chrono::seconds(60);
    Clock::Duration downloadLimit = std::chrono::seconds(600);
  };

  // What detect looks at.
  struct Installation {
    QUrl channel;
    QString publicKeyHex;
    // The environment's LOCALAPPDATA.
    QString localAppData;
    QString executablePath;
  };

  explicit WindowsUpdater(Options options, QObject* parent = nullptr);

  // An updater only for the per-user installation with a valid channel and
  // key; the options' empty members get the built-in forms.
  static std::unique_ptr<WindowsUpdater> detect(const Installation& installation, Options options);
  static std::unique_ptr<WindowsUpdater> detect(const Installation& installation);
  // This process's installation.
  static std::unique_ptr<WindowsUpdater> detect();

  QCoro::Task<DesktopUpdateCheck> check() override;
  QCoro::Task<std::optional<QString>> prepare() override;
  QCoro::Task<> startUpdateAfterExit() override;

  [[nodiscard]] const std::optional<UpdateRelease>& offered() const { return _offered; }
  [[nodiscard]] const std::optional<QString>& installerPath() const { return _installerPath; }
  [[nodiscard]] QUrl releaseBase() const { return _releaseBase; }

  // The arguments the installer is started with.
  static QStringList installerArguments(const QString& installerPath);

 private:
  QCoro::Task<UpdateChannel> verifiedChannel();
  QCoro::Task<QByteArray> download(UpdateRelease release);

  Options _options;
  QUrl _releaseBase;
  std::optional<UpdateRelease> _offered;
  qint64 _offeredSequence = 0;
  std::optional<QString> _installerPath;
  qint64 _generation = 0;
};

}  // namespace quorvel
