#pragma once

// The notification-area icon of a sign-in: one disabled line with the sync
// state, then open, quick note, sync now and quit. The menu is rebuilt only
// when the status line changes; a relative time in it ("5 MIN AGO") stays
// as it is until the application controller changes again.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "desktop/native/platform_values.h"
#include "desktop/state/signed_in_coordinators.h"

namespace quorvel {

class DesktopServices;
class WindowCloseCoordinator;

class TrayController final : public QObject, public SignedInCoordinator {
  Q_OBJECT

 public:
  static inline const QString tooltip = QStringLiteral("Quorvel");

  TrayController(DesktopServices& services, WindowCloseCoordinator* close, QObject* parent = nullptr);
  ~TrayController() override;

  // Shows the tray and follows the controller and the tray's choices; a
  // failure to show the tray reaches the caller.
  QCoro::Task<> start() override;
  // Stops following and removes the icon.
  void stop() override;

  // The six entries for a status line, top to bottom.
  static QList<TrayMenuItem> menuFor(const QString& status);
  [[nodiscard]] const std::optional<QString>& lastShown() const { return _lastShown; }
  // The sync status line as it reads now.
  [[nodiscard]] QString statusLine() const;

 private:
  QCoro::Task<> render(QString status);
  void onApp();
  void onAction(const QString& id);

  DesktopServices& _services;
  QPointer<WindowCloseCoordinator> _close;
  std::optional<QString> _lastShown;
  bool _stopped = false;
  QMetaObject::Connection _appConnection;
  QMetaObject::Connection _actionConnection;
};

}  // namespace quorvel
