#pragma once

// Everything the desktop interface asks of the operating system goes through
// DesktopPlatform, so the desktop start, the shell and the pages can run over
// another implementation (tests use the real one over an offscreen window).
//
// PluginDesktopPlatform works on the host's main window: the host creates it
// hidden and never shows it; initWindow prepares it (frameless, because the
// application draws its own title strip) and shows it unless the start is a
// hidden one.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <functional>

#include "data/clock.h"

class QWidget;

namespace quorvel {

enum class WindowEventKind { focus, blur, maximize, unmaximize, show, closeRequested };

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
  // While on, closing the window only emits closeRequested.
  virtual void setPreventClose(bool prevent) = 0;
  [[nodiscard]] virtual bool preventsClose() const = 0;
  // Turns close prevention off and ends the process with exit code 0.
  virtual void quit() = 0;

  // The application's version text, such as "0.1.0".
  virtual QCoro::Task<QString> applicationVersion() = 0;

 signals:
  // Delivered on the event loop after the window facility reported it.
  void windowEvent(quorvel::WindowEventKind kind);
};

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
  void setPreventClose(bool prevent) override;
  [[nodiscard]] bool preventsClose() const override { return _preventClose; }
  void quit() override;

  QCoro::Task<QString> applicationVersion() override;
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

  QPointer<QWidget> _window;
  Options _options;
  bool _preventClose = false;
  bool _frameDrawn = false;
  bool _quitting = false;
  Qt::WindowStates _lastState;
  QList<std::function<void()>> _frameWaiters;
};

}  // namespace quorvel
