#include "desktop/native/desktop_platform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <memory>

#include "data/async/owner_guard.h"
#include "engine/startup_trace.h"

#ifndef QUORVEL_APP_VERSION
#define QUORVEL_APP_VERSION "0.0.0"
#endif

namespace quorvel {

namespace {

// Resumes the awaiting coroutine from the event loop once `arm` calls it back.
struct Callback {
  std::function<void(std::function<void()>)> arm;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    arm([handle]() mutable { handle.resume(); });
  }
  void await_resume() const noexcept {}
};

}  // namespace

PluginDesktopPlatform::PluginDesktopPlatform(QWidget* window, Options options, QObject* parent)
    : DesktopPlatform(parent), _window(window), _options(std::move(options)) {
  if (!_options.exitProcess) {
    _options.exitProcess = [](int code) { QCoreApplication::exit(code); };
  }
  if (!_options.fileDialog) {
    QPointer<QWidget> parentWindow(window);
    _options.fileDialog = [parentWindow](FileDialogRequest request) {
      return systemFileDialog(parentWindow, std::move(request));
    };
  }
  _options.backends.fillWithSystemForms();
  if (_window) {
    _lastState = _window->windowState();
    _window->installEventFilter(this);
  }
}

PluginDesktopPlatform::PluginDesktopPlatform(QWidget* window, QObject* parent)
    : PluginDesktopPlatform(window, Options{}, parent) {}

PluginDesktopPlatform::~PluginDesktopPlatform() {
  if (_window) _window->removeEventFilter(this);
  // Whoever waits for a frame resumes, on a later turn, without it.
  endFirstFrameWait();
}

QCoro::Task<> PluginDesktopPlatform::initWindow(bool hidden) {
  QPointer<PluginDesktopPlatform> self(this);
  if (!_window) co_return;
  QWidget* window = _window;
  // The application draws its own title strip.
  window->setWindowFlag(Qt::FramelessWindowHint, true);
  window->setWindowState(Qt::WindowNoState);
  window->resize(_options.initialSize);
  if (QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), _options.initialSize);
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
  window->setMinimumSize(minimumSize);
  // The launch colour is painted under the window's views (see the Paint case
  // of the event filter) rather than set in its palette: a palette role set on
  // the window is inherited by every widget inside it, and would give the
  // popovers and lists of a dark theme a light background.
  window->setAutoFillBackground(false);
  _paintsBackground = true;
  window->update();
  window->setWindowTitle(title);
  _lastState = window->windowState();
  // The native window exists from here on, so its first expose is seen.
  window->winId();
  watchWindowHandle();

  // Shown on the next turn of the event loop, once the root view the caller
  // just put in place has been laid out, so the first frame is a whole page.
  Callback nextTurn{[window](std::function<void()> resume) { QTimer::singleShot(0, window, resume); }};
  co_await nextTurn;
  if (!self || !_window) co_return;
  _windowPrepared = true;
  if (!hidden) {
    show();
    engine::markStartup("shown");
  } else if (!traySupported()) {
    // With no notification area nothing could bring a hidden window back, so
    // a hidden start comes up minimised.
    _window->showMinimized();
  }
}

QCoro::Task<bool> PluginDesktopPlatform::launchedAtLogin() {
  // A start at login passes "--background" instead; no other sign exists.
  co_return false;
}

QCoro::Task<> PluginDesktopPlatform::firstFrame() {
  if (!_window || !_window->isVisible() || _frameDrawn) co_return;
  const OwnerGuard guard(this);
  watchWindowHandle();
  // One wait for the first frame, joined by every caller until it ends: at
  // the frame, or at the limit (started by the first caller) on a platform
  // that never exposes the window.
  if (!_firstFrame) {
    _firstFrame.emplace();
    Clock& clock = _options.clock != nullptr ? *_options.clock : Clock::system();
    _firstFrameLimit = clock.singleShot(_options.firstFrameLimit, [this] { endFirstFrameWait(); });
  }
  const SharedRun<> frame = *_firstFrame;
  co_await frame.result();
}

void PluginDesktopPlatform::endFirstFrameWait() {
  if (!_firstFrame) return;
  SharedRun<> frame = *std::exchange(_firstFrame, std::nullopt);
  _firstFrameLimit.reset();
  // Resumed from the event loop, never from inside the event filter or the
  // timer's callback.
  QTimer::singleShot(0, [frame]() mutable { frame.finish(); });
}

void PluginDesktopPlatform::show(bool actionRequired) {
  Q_UNUSED(actionRequired);  // no further effect on the desktop
  if (!_window) return;
  if (_window->isMinimized()) {
    _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
  }
  _window->show();
  watchWindowHandle();
  focus();
}

void PluginDesktopPlatform::hide() {
  if (!_window) return;
  if (!canHideToTray()) {
    // No tray icon holds the window: hidden, it would be lost for good.
    minimize();
    return;
  }
  _window->hide();
  // The next show draws a new first frame.
  _frameDrawn = false;
}

void PluginDesktopPlatform::focus() {
  if (!_window) return;
  _window->raise();
  _window->activateWindow();
}

bool PluginDesktopPlatform::isVisible() const { return _window && _window->isVisible(); }

bool PluginDesktopPlatform::isFocused() const { return _window && _window->isActiveWindow(); }

bool PluginDesktopPlatform::isMaximized() const { return _window && _window->isMaximized(); }

void PluginDesktopPlatform::setTitle(const QString& text) {
  if (_window) _window->setWindowTitle(text);
}

void PluginDesktopPlatform::minimize() {
  if (_window) _window->showMinimized();
}

void PluginDesktopPlatform::toggleMaximize() {
  if (!_window) return;
  if (_window->isMaximized()) {
    _window->showNormal();
  } else {
    _window->showMaximized();
  }
}

void PluginDesktopPlatform::startDragging() {
  if (!_window) return;
  if (QWindow* handle = _window->windowHandle()) handle->startSystemMove();
}

void PluginDesktopPlatform::startResizing(Qt::Edges edges) {
  if (!_window || edges == Qt::Edges()) return;
  if (QWindow* handle = _window->windowHandle()) handle->startSystemResize(edges);
}

void PluginDesktopPlatform::setPreventClose(bool prevent) { _preventClose = prevent; }

void PluginDesktopPlatform::quit() {
  _preventClose = false;
  _quitting = true;
  raiseTrayGeneration();
  _options.backends.tray->remove();
  _options.backends.hotKeys->unregisterAll();
  _options.exitProcess(0);
}

QCoro::Task<QString> PluginDesktopPlatform::applicationVersion() {
  const QString named = QCoreApplication::applicationVersion();
  co_return named.isEmpty() ? buildVersion() : named;
}

QString PluginDesktopPlatform::buildVersion() { return QStringLiteral(QUORVEL_APP_VERSION); }

void PluginDesktopPlatform::watchWindowHandle() {
  if (!_window) return;
  QWindow* handle = _window->windowHandle();
  if (handle == nullptr) return;
  // Installing twice would deliver every event twice.
  handle->removeEventFilter(this);
  handle->installEventFilter(this);
}

void PluginDesktopPlatform::markFrameDrawn() {
  _frameDrawn = true;
  endFirstFrameWait();
}

bool PluginDesktopPlatform::eventFilter(QObject* watched, QEvent* event) {
  if (_window && watched == _window->windowHandle()) {
    // The widget window paints its whole tree while it handles the expose, so
    // the waiters resume (queued) after the frame is drawn.
    if (event->type() == QEvent::Expose && _window->windowHandle()->isExposed()) markFrameDrawn();
    return false;
  }
  if (watched != _window) return false;
  switch (event->type()) {
    case QEvent::Paint:
      if (_paintsBackground) {
        QPainter painter(_window);
        painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), background);
      }
      break;
    case QEvent::Close:
      if (_preventClose && !_quitting) {
        event->ignore();
        emit windowEvent(WindowEventKind::closeRequested);
        return true;
      }
      break;
    case QEvent::WindowActivate:
      emit windowEvent(WindowEventKind::focus);
      break;
    case QEvent::WindowDeactivate:
      emit windowEvent(WindowEventKind::blur);
      break;
    case QEvent::Hide:
      _frameDrawn = false;
      break;
    case QEvent::WindowStateChange: {
      const Qt::WindowStates previous = _lastState;
      const Qt::WindowStates now = _window->windowState();
      _lastState = now;
      if (now.testFlag(Qt::WindowMinimized)) break;  // minimising reports nothing
      if (previous.testFlag(Qt::WindowMinimized)) {
        emit windowEvent(WindowEventKind::show);
      } else if (now.testFlag(Qt::WindowMaximized) && !previous.testFlag(Qt::WindowMaximized)) {
        emit windowEvent(WindowEventKind::maximize);
      } else if (!now.testFlag(Qt::WindowMaximized) && previous.testFlag(Qt::WindowMaximized)) {
        emit windowEvent(WindowEventKind::unmaximize);
      }
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace quorvel

#include "moc_desktop_platform.cpp"
