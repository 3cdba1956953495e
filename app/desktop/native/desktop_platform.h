#pragma once

// Everything the desktop interface asks of the operating system goes through
// DesktopPlatform, so the desktop start, the shell, the coordinators and the
// pages can run over another implementation (ScriptableDesktopPlatform in
// tests, which records calls and raises events on demand).
//
// PluginDesktopPlatform works on the host's main window: the host creates it
// hidden and never shows it; initWindow prepares it (frameless, because the
// application draws its own title strip) and shows it unless the start is a
// hidden one. Its tray, notifications, hot keys, login start and directory
// watch run on this system's back ends (platform_backends.h).

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "data/clock.h"
#include "desktop/native/directory_watch.h"
#include "desktop/native/file_drop_target.h"
#include "desktop/native/notification_taps.h"
#include "desktop/native/platform_backends.h"
#include "desktop/native/platform_values.h"

class QWidget;

namespace quorvel {

namespace engine {
class BinaryMessenger;
}

class WindowsUpdater;

class DesktopPlatform : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Prepares the main window and, unless `hidden`, shows and focuses it.
  virtual QCoro::Task<> initWindow(bool hidden) = 0;
  // Whether the program was started by the login-start registration.
  virtual QCoro::Task<bool> launchedAtLogin() = 0;
  // Completes once the window has drawn its first frame since it was shown
  // (at once for a window that is hidden or already drawn).
  virtual QCoro::Task<> firstFrame() = 0;

  // Window operations take effect before they return.
  virtual void show(bool actionRequired = false) = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  [[nodiscard]] virtual bool isVisible() const = 0;
  [[nodiscard]] virtual bool isFocused() const = 0;
  [[nodiscard]] virtual bool isMaximized() const = 0;
  virtual void setTitle(const QString& title) = 0;
  virtual void minimize() = 0;
  virtual void toggleMaximize() = 0;
  // Starts moving the window with the pointer (for the drawn title strip).
  virtual void startDragging() = 0;
  // Starts resizing the frameless window from the given edges (one edge, or
  // two for a corner) with the pointer.
  virtual void startResizing(Qt::Edges edges) = 0;
  // While on, closing the window only emits closeRequested.
  virtual void setPreventClose(bool prevent) = 0;
  [[nodiscard]] virtual bool preventsClose() const = 0;
  // Turns close prevention off, removes the tray and ends the process with
  // exit code 0.
  virtual void quit() = 0;

  // The application's version text, such as "0.1.0".
  virtual QCoro::Task<QString> applicationVersion() = 0;

  // File dialogs. A cancelled pick answers an empty list (or none for a
  // single pick or a save); a failing dialog throws.
  virtual QCoro::Task<QStringList> pickPdfs() = 0;
  // With extensions, one type group labelled `typeLabel`; without, no filter.
  virtual QCoro::Task<QStringList> pickFiles(QString typeLabel, QStringList extensions = {},
                                             bool multiple = true) = 0;
  virtual QCoro::Task<std::optional<QString>> pickImage() = 0;
  // One folder, opening in `startIn` when it is given; none when cancelled.
  virtual QCoro::Task<std::optional<QString>> chooseFolder(QString startIn) = 0;
  // Asks where to save (proposing `suggestedName` reduced to a safe base
  // name), writes the bytes there and flushes them before answering the path.
  // A write failure throws after the user chose the path.
  virtual QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QStringList extensions,
                                                       QString suggestedName) = 0;
  // Wraps `child` (taking it) in a target for files dragged from the system.
  virtual QWidget* dropTarget(QWidget* child, DropCallbacks callbacks) = 0;

  // The clipboard's HTML fragment; none when it holds none, is busy or no
  // clipboard channel answers.
  virtual QCoro::Task<std::optional<QString>> readClipboardHtml() = 0;
  // The clipboard's image as PNG bytes or none; channel errors reach the
  // caller ("clipboard-unavailable").
  virtual QCoro::Task<std::optional<QByteArray>> readClipboardImage() = 0;

  // The paths of files added or modified under `folder`, until the answer is
  // destroyed; the watcher's failures arrive on it too.
  virtual std::unique_ptr<DirectoryWatch> watchDirectory(const QString& folder) = 0;
  // The lasting access grant for a folder the user picked: the path itself
  // where the system needs none.
  virtual QCoro::Task<std::optional<QString>> retainAccess(QString path) = 0;
  // The self-updater of this copy; none where this copy does not update
  // itself.
  [[nodiscard]] virtual WindowsUpdater* updater() const = 0;

  // Whether the session can show a tray icon at all. Without one, hiding the
  // window would leave no way back, so the platform keeps it reachable.
  [[nodiscard]] virtual bool traySupported() const = 0;
  // Replaces the tray icon and its menu. Throws PlatformStateError
  // (TrayUnavailableError where the session has no tray).
  virtual QCoro::Task<> showTray(QList<TrayMenuItem> items, QString tooltip) = 0;
  // Removes the icon and menu; clicks on them that arrive later are dropped.
  virtual QCoro::Task<> removeTray() = 0;

  // Prepares operating-system notifications once and delivers taps to
  // `onTap` while `canOpen` answers true; the callbacks end with `context`.
  virtual QCoro::Task<> initNotifications(QObject* context, NotificationTaps::Tap onTap,
                                          NotificationTaps::CanOpen canOpen) = 0;
  virtual QCoro::Task<> notify(qint64 id, QString title, QString body, QString payload) = 0;
  // Forgets the callbacks when `context` registered them; shown
  // notifications stay.
  virtual QCoro::Task<> clearNotifications(const QObject* context) = 0;

  // A system-wide hot key; false on any failure (another program holds the
  // combination, or this session has no global hot keys).
  virtual QCoro::Task<bool> registerGlobalShortcut(GlobalShortcut shortcut,
                                                   std::function<void()> onPressed) = 0;
  virtual QCoro::Task<> unregisterGlobalShortcuts() = 0;

  virtual QCoro::Task<bool> launchAtLoginSupported() = 0;
  // False when the check fails.
  virtual QCoro::Task<bool> launchAtLoginEnabled() = 0;
  // Throws PlatformStateError("Login startup could not be updated.") when the
  // system refuses.
  virtual QCoro::Task<> setLaunchAtLogin(bool enabled) = 0;

  // Raised by every tray removal; an entry reports only while the generation
  // it was shown under is still the current one.
  [[nodiscard]] qint64 trayGeneration() const { return _trayGeneration; }

 signals:
  // Delivered on the event loop after the window facility reported it.
  void windowEvent(quorvel::WindowEventKind kind);
  // The id of a chosen enabled tray entry, or "open" for a click on the icon.
  void trayAction(const QString& id);

 protected:
  void raiseTrayGeneration() { ++_trayGeneration; }
  // Hands a click of a tray shown under `generation` to the listeners, unless
  // the tray was removed since.
  void deliverTrayAction(qint64 generation, const QString& id) {
    if (generation == _trayGeneration) emit trayAction(id);
  }

 private:
  qint64 _trayGeneration = 0;
};

// The clipboard's HTML fragment through the clipboard plug-in on `messenger`:
// none when it holds none, when the clipboard is busy (editors then paste
// the plain text) or when no plug-in answers. Every program that edits
// notes reads the clipboard through this.
QCoro::Task<std::optional<QString>> readClipboardHtmlThrough(engine::BinaryMessenger* messenger);

class PluginDesktopPlatform final : public DesktopPlatform {
  Q_OBJECT

 public:
  static constexpr QSize minimumSize{1120, 720};
  static constexpr QSize defaultInitialSize{1280, 800};
  static inline const QColor background = QColor(0xF6, 0xF5, 0xF4);
  static inline const QString title = QStringLiteral("Quorvel");

  struct Options {
    QSize initialSize = defaultInitialSize;
    // Ends the process; the default leaves the event loop with the code so the
    // host tears its window down in order. Tests record the call instead.
    std::function<void(int code)> exitProcess;
    // Where the first-frame wait gives up on a platform that never exposes
    // the window, so a start can never hang on it.
    Clock::Duration firstFrameLimit = std::chrono::seconds(2);
    Clock* clock = nullptr;
    // The engine's messenger, for the clipboard channel; without one the
    // clipboard reads answer as with no plug-in.
    engine::BinaryMessenger* messenger = nullptr;
    // The tray, notifications, hot keys, login start and directory watcher;
    // empty members get this system's forms.
    PlatformBackends backends;
    // Shows a file dialog and answers the chosen paths (empty on cancel);
    // the default is the system's dialog over the window.
    std::function<QCoro::Task<QStringList>(FileDialogRequest request)> fileDialog;
  };

  // `window` is the host's main window; the platform never owns it.
  explicit PluginDesktopPlatform(QWidget* window, Options options, QObject* parent = nullptr);
  explicit PluginDesktopPlatform(QWidget* window, QObject* parent = nullptr);
  ~PluginDesktopPlatform() override;

  QCoro::Task<> initWindow(bool hidden) override;
  QCoro::Task<bool> launchedAtLogin() override;
  QCoro::Task<> firstFrame() override;

  void show(bool actionRequired = false) override;
  void hide() override;
  void focus() override;
  [[nodiscard]] bool isVisible() const override;
  [[nodiscard]] bool isFocused() const override;
  [[nodiscard]] bool isMaximized() const override;
  void setTitle(const QString& title) override;
  void minimize() override;
  void toggleMaximize() override;
  void startDragging() override;
  void startResizing(Qt::Edges edges) override;
  void setPreventClose(bool prevent) override;
  [[nodiscard]] bool preventsClose() const override { return _preventClose; }
  void quit() override;

  QCoro::Task<QString> applicationVersion() override;

  QCoro::Task<QStringList> pickPdfs() override;
  QCoro::Task<QStringList> pickFiles(QString typeLabel, QStringList extensions = {},
                                     bool multiple = true) override;
  QCoro::Task<std::optional<QString>> pickImage() override;
  QCoro::Task<std::optional<QString>> chooseFolder(QString startIn) override;
  QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QStringList extensions,
                                               QString suggestedName) override;
  QWidget* dropTarget(QWidget* child, DropCallbacks callbacks) override;
  QCoro::Task<std::optional<QString>> readClipboardHtml() override;
  QCoro::Task<std::optional<QByteArray>> readClipboardImage() override;
  std::unique_ptr<DirectoryWatch> watchDirectory(const QString& folder) override;
  QCoro::Task<std::optional<QString>> retainAccess(QString path) override;
  [[nodiscard]] WindowsUpdater* updater() const override { return nullptr; }

  [[nodiscard]] bool traySupported() const override;
  QCoro::Task<> showTray(QList<TrayMenuItem> items, QString tooltip) override;
  QCoro::Task<> removeTray() override;
  QCoro::Task<> initNotifications(QObject* context, NotificationTaps::Tap onTap,
                                  NotificationTaps::CanOpen canOpen) override;
  QCoro::Task<> notify(qint64 id, QString title, QString body, QString payload) override;
  QCoro::Task<> clearNotifications(const QObject* context) override;
  QCoro::Task<bool> registerGlobalShortcut(GlobalShortcut shortcut, std::function<void()> onPressed) override;
  QCoro::Task<> unregisterGlobalShortcuts() override;
  QCoro::Task<bool> launchAtLoginSupported() override;
  QCoro::Task<bool> launchAtLoginEnabled() override;
  QCoro::Task<> setLaunchAtLogin(bool enabled) override;

  [[nodiscard]] const PlatformBackends& backends() const { return _options.backends; }
  // The system's file dialog over `parent`, opened without blocking the loop.
  static QCoro::Task<QStringList> systemFileDialog(QPointer<QWidget> parent, FileDialogRequest request);
  // The version this build was made with, used when the application names
  // none of its own.
  static QString buildVersion();

  [[nodiscard]] QWidget* window() const { return _window.data(); }
  // Whether the window drew a frame since it was last shown.
  [[nodiscard]] bool frameDrawn() const { return _frameDrawn; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindowHandle();
  void markFrameDrawn();
  // Ends the wait for the first frame, if one is under way (its waiters resume
  // on the next turn of the event loop).
  void endFirstFrameWait();

  // The window stays reachable where no tray can hold it: minimised, not
  // hidden.
  [[nodiscard]] bool canHideToTray() const;

  QPointer<QWidget> _window;
  Options _options;
  NotificationTaps _notifications;
  bool _preventClose = false;
  bool _frameDrawn = false;
  bool _quitting = false;
  bool _windowPrepared = false;
  bool _paintsBackground = false;
  Qt::WindowStates _lastState;
  // The wait for the first drawn frame while one is under way.
  std::optional<SharedRun<>> _firstFrame;
  std::unique_ptr<TimerHandle> _firstFrameLimit;
};

}  // namespace quorvel
