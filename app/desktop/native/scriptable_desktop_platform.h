#pragma once

// An in-memory DesktopPlatform for the tests of every desktop subsystem: it
// records each call, answers from values the test sets, and raises window
// events, tray clicks, notification taps, hot-key presses and watched files on
// demand. It keeps the same rules as the real one: late tray clicks are
// dropped by the tray generation, notification taps that arrive before
// initNotifications wait for it, and hiding with no tray minimises.

#include <QList>
#include <QMap>
#include <QPointer>

#include <exception>
#include <optional>

#include "desktop/native/desktop_platform.h"

namespace quorvel::test {

class ScriptableDesktopPlatform final : public DesktopPlatform {
  Q_OBJECT

 public:
  using DesktopPlatform::DesktopPlatform;

  // Every call by name, with its arguments where they matter ("show",
  // "setTitle:Quorvel", "saveFile:report.csv").
  QStringList calls;

  // Answers the test sets.
  QList<QStringList> pickAnswers;  // taken in order; empty once used up
  std::optional<QString> savePath;
  QList<FileDialogRequest> dialogs;  // every dialog asked for, in order
  std::optional<QString> clipboardHtml;
  std::optional<QByteArray> clipboardImage;
  std::exception_ptr clipboardImageError;
  bool hasTray = true;
  bool hotKeysWork = true;
  bool loginStartRefused = false;
  QString version = QStringLiteral("1.0.0");
  std::optional<NotificationResponse> launchResponse;
  std::exception_ptr notificationSetUpError;

  // What the platform holds now.
  struct Shown {
    qint64 id;
    QString title;
    QString body;
    QString payload;
  };
  QList<Shown> notifications;
  QList<TrayMenuItem> trayItems;
  QString trayTooltip;
  bool trayShown = false;
  bool loginStart = false;
  QList<GlobalShortcut> shortcuts;
  QByteArray savedBytes;

  // Events on demand.
  void raiseWindowEvent(WindowEventKind kind);
  // A click on an entry of the tray as it is shown now; nothing for a
  // separator or a disabled entry. Answers the generation it was shown under.
  qint64 clickTray(const QString& id);
  // A click on an entry of a tray shown under `generation` (a late one).
  void clickTrayOf(qint64 generation, const QString& id);
  // A response of the notification facility, before or after set-up.
  void tapNotification(const NotificationResponse& response);
  // Presses the hot key; false when it is not registered.
  bool pressShortcut(const GlobalShortcut& shortcut);
  // The live watches of a folder.
  [[nodiscard]] QList<DirectoryWatch*> watchesOf(const QString& folder) const;

  QCoro::Task<> initWindow(bool hidden) override;
  QCoro::Task<bool> launchedAtLogin() override;
  QCoro::Task<> firstFrame() override;
  void show(bool actionRequired = false) override;
  void hide() override;
  void focus() override;
  [[nodiscard]] bool isVisible() const override { return _visible; }
  [[nodiscard]] bool isFocused() const override { return _focused; }
  [[nodiscard]] bool isMaximized() const override { return _maximized; }
  [[nodiscard]] bool isMinimized() const { return _minimized; }
  [[nodiscard]] const QString& title() const { return _title; }
  void setTitle(const QString& title) override;
  void minimize() override;
  void toggleMaximize() override;
  void startDragging() override;
  void startResizing(Qt::Edges edges) override;
  void setPreventClose(bool prevent) override;
  [[nodiscard]] bool preventsClose() const override { return _preventClose; }
  // The close button: closes unless prevented, then emits closeRequested.
  void requestClose();
  void quit() override;
  [[nodiscard]] bool quitCalled() const { return _quit; }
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

  [[nodiscard]] bool traySupported() const override { return hasTray; }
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

  [[nodiscard]] const NotificationTaps& notificationTaps() const { return _notifications; }

 private:
  QStringList nextPick();

  bool _visible = false;
  bool _focused = false;
  bool _maximized = false;
  bool _minimized = false;
  bool _preventClose = false;
  bool _quit = false;
  QString _title;
  qint64 _shownGeneration = -1;
  NotificationTaps _notifications;
  QMap<QString, std::function<void()>> _pressHandlers;  // by storage value
  QList<QPointer<DirectoryWatch>> _watches;
};

}  // namespace quorvel::test
