#pragma once

// The facilities under PluginDesktopPlatform that differ by operating system:
// the tray, notifications, the hot key, start at login and the directory
// watcher. Each form (Linux, Windows) gives its own; tests hand in their own.

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "desktop/native/directory_watch.h"
#include "desktop/native/platform_values.h"

namespace quorvel {

class TrayBackend {
 public:
  virtual ~TrayBackend() = default;
  // Whether the session has a notification area to show an icon in.
  [[nodiscard]] virtual bool available() const = 0;
  // Replaces whatever was shown by the icon with this menu; `onAction` gets
  // the id of a chosen enabled entry and "open" for a click on the icon.
  // Throws PlatformStateError, after releasing what it made.
  virtual void show(const QList<TrayMenuItem>& items, const QString& tooltip,
                    std::function<void(const QString& id)> onAction) = 0;
  // Releases the icon and menu; nothing when nothing is shown.
  virtual void remove() = 0;
  [[nodiscard]] virtual bool shown() const = 0;
};

class NotificationBackend {
 public:
  virtual ~NotificationBackend() = default;
  // Sets the facility up; `onResponse` gets every later click. Answers the
  // click that started this process, if any.
  virtual QCoro::Task<std::optional<NotificationResponse>> setUp(
      std::function<void(const NotificationResponse&)> onResponse) = 0;
  virtual QCoro::Task<> show(qint64 id, QString title, QString body, QString payload) = 0;
};

class HotKeyBackend {
 public:
  virtual ~HotKeyBackend() = default;
  // False when the system has no global hot keys here or the grab failed.
  virtual bool registerShortcut(const GlobalShortcut& shortcut, std::function<void()> onPressed) = 0;
  virtual void unregisterAll() = 0;
};

class LoginStartBackend {
 public:
  virtual ~LoginStartBackend() = default;
  // False when the check fails.
  virtual bool enabled() = 0;
  // Throws PlatformStateError("Login startup could not be updated.").
  virtual void setEnabled(bool enabled) = 0;
};

class DirectoryWatcherBackend {
 public:
  virtual ~DirectoryWatcherBackend() = default;
  virtual std::unique_ptr<DirectoryWatch> watch(const QString& folder) = 0;
};

// What one platform object runs on; empty members get this system's forms.
struct PlatformBackends {
  std::shared_ptr<TrayBackend> tray;
  std::shared_ptr<NotificationBackend> notifications;
  std::shared_ptr<HotKeyBackend> hotKeys;
  std::shared_ptr<LoginStartBackend> loginStart;
  std::shared_ptr<DirectoryWatcherBackend> directories;

  // This system's forms for every member left empty.
  void fillWithSystemForms();
};

// The application identifier (the host program names its single-instance
// lock with the same one): names the login-start entry and the tray icon.
inline constexpr char kDesktopApplicationId[] = "com.quorvel.desktop";

inline const char kLoginStartFailed[] = "Login startup could not be updated.";

}  // namespace quorvel
