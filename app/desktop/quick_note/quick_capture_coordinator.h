#pragma once

// The quick note of a sign-in: a system-wide hot key (Ctrl+Shift+N unless the
// user chose another) kept registered as the preferences ask, and the quick
// note dialog opened over the application, even from the tray. A window that
// was hidden in the tray is shown for the dialog and hidden again after it.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "desktop/native/platform_values.h"
#include "desktop/state/desktop_actions.h"
#include "desktop/state/signed_in_coordinators.h"

class QWidget;

namespace quorvel {

class DesktopServices;

// The toast shown once per sign-in when the hot key cannot be registered;
// `sessionType` is the XDG_SESSION_TYPE of the environment.
QString shortcutUnavailableMessage(const QString& sessionType);

class QuickCaptureCoordinator final : public QObject, public SignedInCoordinator, public QuickCaptureActions {
  Q_OBJECT

 public:
  // The view the dialog opens over; none before the application is built.
  using Host = std::function<QWidget*()>;

  explicit QuickCaptureCoordinator(DesktopServices& services, Host host = {}, QObject* parent = nullptr);
  ~QuickCaptureCoordinator() override;

  QCoro::Task<> start() override;
  void stop() override { dispose(); }
  void dispose();

  void openQuickCapture() override;

  [[nodiscard]] const std::optional<GlobalShortcut>& registered() const { return _registered; }

 signals:
  // The dialog that was just opened, for tests and the shell.
  void dialogOpened(QWidget* dialog);

 private:
  QCoro::Task<> configure();
  QCoro::Task<> open();

  DesktopServices& _services;
  Host _host;
  std::optional<GlobalShortcut> _registered;
  bool _warned = false;
  bool _disposed = false;
  bool _configuring = false;
  bool _again = false;
  QMetaObject::Connection _preferencesConnection;
};

}  // namespace quorvel
