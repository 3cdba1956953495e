#include "desktop/native/platform_backends.h"

#include <QCoreApplication>
#include <QTimer>

#include "design/assets.h"

#ifdef Q_OS_LINUX
#include "desktop/native/linux/freedesktop_notifications.h"
#include "desktop/native/linux/inotify_directory_watch.h"
#include "desktop/native/linux/linux_tray_backend.h"
#include "desktop/native/linux/xcb_hot_keys.h"
#include "desktop/native/linux/xdg_autostart.h"
#endif

namespace quorvel {

namespace {

// The forms of a system this build has no facility for: each answers
// plainly that it cannot, so callers keep the window reachable and go on.
class NoTray final : public TrayBackend {
 public:
  [[nodiscard]] bool available() const override { return false; }
  void show(const QList<TrayMenuItem>&, const QString&, std::function<void(const QString&)>) override {
    // Derives from PlatformStateError, so a caller that catches the general error also gets this
    // one.
    throw TrayUnavailableError();
  }
  void remove() override {}
  [[nodiscard]] bool shown() const override { return false; }
};

class NoNotifications final : public NotificationBackend {
 public:
  // The co_return after the throw is what makes this a coroutine. The error is therefore kept in
  // the task and reaches the caller at co_await, not at the call itself; the same holds for show.
  QCoro::Task<std::optional<NotificationResponse>> setUp(
      std::function<void(const NotificationResponse&)>) override {
    throw PlatformStateError("Notifications are not available on this system.");
    co_return std::nullopt;
  }
  QCoro::Task<> show(qint64, QString, QString, QString) override {
    throw PlatformStateError("Notifications are not available on this system.");
    co_return;
  }
};

class NoHotKeys final : public HotKeyBackend {
 public:
  bool registerShortcut(const GlobalShortcut&, std::function<void()>) override { return false; }
  void unregisterAll() override {}
};

class NoLoginStart final : public LoginStartBackend {
 public:
  bool enabled() override { return false; }
  void setEnabled(bool) override { throw PlatformStateError(kLoginStartFailed); }
};

class NoDirectoryWatcher final : public DirectoryWatcherBackend {
 public:
  std::unique_ptr<DirectoryWatch> watch(const QString& folder) override {
    // The watch is also the timer's context object: if the caller destroys it before the next
    // turn, Qt drops the call and `raw` is not touched. Returning the unique_ptr moves ownership,
    // not the object, so `raw` stays valid until then.
    auto watch = std::make_unique<DirectoryWatch>(folder);
    // Reported on the next turn, once the caller is listening.
    QTimer::singleShot(0, watch.get(), [raw = watch.get()] {
      emit raw->failed(QStringLiteral("Folders cannot be watched on this system."));
    });
    return watch;
  }
};

}  // namespace

void PlatformBackends::fillWithSystemForms() {
#ifdef Q_OS_LINUX
  if (!tray) tray = std::make_shared<LinuxTrayBackend>(assetsDirectory() + QStringLiteral("/tray/tray.ico"));
  if (!notifications) notifications = std::make_shared<FreedesktopNotifications>();
  if (!hotKeys) hotKeys = std::make_shared<XcbHotKeys>();
  if (!loginStart) {
    // The entry starts the executable that is running now. Qt needs the application object to
    // exist before it can answer that path.
    loginStart =
        std::make_shared<XdgAutostart>(XdgAutostart::userFolder(), QString::fromLatin1(kDesktopApplicationId),
                                       QCoreApplication::applicationFilePath());
  }
  if (!directories) directories = std::make_shared<InotifyDirectoryWatcher>();
#endif
  // On Linux nothing is empty by this point. Elsewhere these lines fill what the caller left out,
  // so no member is null afterwards and a second call changes nothing.
  if (!tray) tray = std::make_shared<NoTray>();
  if (!notifications) notifications = std::make_shared<NoNotifications>();
  if (!hotKeys) hotKeys = std::make_shared<NoHotKeys>();
  if (!loginStart) loginStart = std::make_shared<NoLoginStart>();
  if (!directories) directories = std::make_shared<NoDirectoryWatcher>();
}

}  // namespace quorvel
