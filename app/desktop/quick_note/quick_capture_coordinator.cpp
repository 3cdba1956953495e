/*
 * Keeps the platform's global hot key in step with the quick capture preferences and opens the
 * quick note dialog when the key is pressed. start() subscribes to preference changes and runs a
 * first configure(); a later change runs it again, and it calls the platform only when the wanted
 * key differs from _registered. A press goes through openQuickCapture() to open(), which brings
 * the window up, waits for the dialog to end and hides the window if it was hidden before. The
 * coroutines check an OwnerGuard after their waits, so they stop once the coordinator is gone.
 */
#include "desktop/quick_note/quick_capture_coordinator.h"

#include <QApplication>
#include <QWidget>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/async/shared_run.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/quick_note/quick_capture_dialog.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/state/window_close_coordinator.h"
#include "services/local_error_log.h"
#include "state/toasts.h"

namespace quorvel {

namespace {

// The root view the locator was given to, or null.
QWidget* rootOf(DesktopServices& services) {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (DesktopServices::of(widget) != &services) continue;
    QWidget* parent = widget->parentWidget();
    // The root resolves to these services while its parent does not, or has no parent; widgets
    // further down share the services with their parent and are passed over.
    if (parent == nullptr || DesktopServices::of(parent) != &services) return widget;
  }
  return nullptr;
}

}  // namespace

QString shortcutUnavailableMessage(const QString& sessionType) {
  // Lowercased first, so "Wayland" and "wayland" pick the same text.
  if (sessionType.toLower() == u"wayland") {
    return QStringLiteral(
        "Global shortcuts need an X11 session; Wayland does not allow them. Use Quick note… in the tray "
        "instead.");
  }
  return QStringLiteral(
      "Another app is using the quick note shortcut. Choose a different one in Settings, or use Quick note… "
      "in the "
      "tray.");
}

QuickCaptureCoordinator::QuickCaptureCoordinator(DesktopServices& services, Host host, QObject* parent)
    : QObject(parent), _services(services), _host(std::move(host)) {
  if (!_host) _host = [&services] { return rootOf(services); };
}

QuickCaptureCoordinator::~QuickCaptureCoordinator() { disconnect(_preferencesConnection); }

QCoro::Task<> QuickCaptureCoordinator::start() {
  _preferencesConnection = connect(&_services.preferences(), &ChangeNotifier::changed, this, [this] {
    // The pointer is a parameter, not a capture: parameters live in the coroutine frame, while the
    // lambda object is gone when this statement ends.
    startDetached([](QPointer<QuickCaptureCoordinator> self) -> QCoro::Task<> {
      if (!self) co_return;
      try {
        co_await self->configure();
      } catch (...) {
        logControllerError(std::current_exception());
      }
    }(this));
  });
  co_await configure();
}

void QuickCaptureCoordinator::dispose() {
  if (_disposed) return;
  // Set first, so a configure() pass under way stops at its next check and a late press opens
  // nothing.
  _disposed = true;
  disconnect(_preferencesConnection);
  if (DesktopPlatform* platform = _services.platform()) {
    startDetached([](QCoro::Task<> task) -> QCoro::Task<> {
      try {
        co_await std::move(task);
      } catch (...) {
        logControllerError(std::current_exception());
      }
    }(platform->unregisterGlobalShortcuts()));
  }
}

QCoro::Task<> QuickCaptureCoordinator::configure() {
  // One configuration at a time; a change meanwhile runs one more pass.
  if (_configuring) {
    _again = true;
    co_return;
  }
  const OwnerGuard guard(this);
  _configuring = true;
  do {
    _again = false;
    if (_disposed) break;
    const PreferencesController& preferences = _services.preferences();
    const std::optional<GlobalShortcut> wanted =
        preferences.quickCapture ? std::optional<GlobalShortcut>(preferences.captureShortcut) : std::nullopt;
    const auto stored = [](const std::optional<GlobalShortcut>& shortcut) {
      return shortcut ? std::optional<QString>(shortcut->storageValue()) : std::nullopt;
    };
    // Two empty optionals compare equal, so a key that is off and not registered needs no call.
    // Here continue jumps to the _again test, so a change noted meanwhile still gets its pass.
    if (stored(wanted) == stored(_registered)) continue;
    DesktopPlatform* platform = _services.platform();
    if (platform == nullptr) break;
    if (_registered) {
      const auto removed = co_await awaitFor(guard, platform->unregisterGlobalShortcuts());
      if (!removed) co_return;
      _registered.reset();
    }
    // Checked again because dispose() may have run during the wait above.
    if (!wanted || _disposed) continue;
    QCoro::Task<bool> registering = platform->registerGlobalShortcut(*wanted, guardCallback(this, [this] {
      if (!_disposed) openQuickCapture();
    }));
    const auto registered = co_await awaitFor(guard, std::move(registering));
    if (!registered) co_return;
    if (registered->ok() && registered->value()) {
      // Set only on success: after a refusal the next preference change tries to register again,
      // with nothing to unregister first.
      _registered = wanted;
    } else if (!_warned) {
      _warned = true;
      _services.toasts().show(shortcutUnavailableMessage(qEnvironmentVariable("XDG_SESSION_TYPE")));
    }
  } while (_again);
  _configuring = false;
}

void QuickCaptureCoordinator::openQuickCapture() { startDetached(open()); }

QCoro::Task<> QuickCaptureCoordinator::open() {
  const OwnerGuard guard(this);
  QPointer<QWidget> host = _host();
  DesktopPlatform* platform = _services.platform();
  if (!host || platform == nullptr) co_return;
  // Read before the window is shown, since it decides at the end whether to hide it again.
  const bool wasVisible = platform->isVisible();
  if (!wasVisible) {
    if (auto* close = _services.lookup<WindowCloseCoordinator>()) {
      const auto shown = co_await awaitFor(guard, close->showWindow());
      if (!shown) co_return;
    } else {
      platform->show();
    }
  } else {
    platform->focus();
  }
  // The host may have been destroyed while the window was being shown.
  if (!host) co_return;
  QPointer<QuickCaptureDialog> dialog = new QuickCaptureDialog(_services, host);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  SharedRun<> closed;
  // Ends with the dialog, however it goes (closed, or torn down with its host).
  const auto end = [closed]() mutable {
    // A normal close emits finished and, through WA_DeleteOnClose, destroyed later; the second
    // call must do nothing.
    if (!closed.finished()) closed.finish();
  };
  connect(dialog, &QDialog::finished, this, end);
  connect(dialog, &QObject::destroyed, this, end);
  emit dialogOpened(dialog);
  co_await closed.result();
  if (!guard) co_return;
  if (!wasVisible && _services.platform() != nullptr) _services.platform()->hide();
}

}  // namespace quorvel

#include "moc_quick_capture_coordinator.cpp"
