#pragma once

// Operating-system notifications on Linux over the freedesktop notification
// service on the session bus (org.freedesktop.Notifications): each shown
// notification carries a default action, and the service's "ActionInvoked"
// signal comes back as a response with the payload of that notification.

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include <optional>

#include "desktop/native/platform_backends.h"

namespace quorvel {

class FreedesktopNotifications final : public QObject, public NotificationBackend {
  Q_OBJECT

 public:
  // Without a connection the session bus is used, reached only when the
  // notifications are set up.
  explicit FreedesktopNotifications(std::optional<QDBusConnection> bus = std::nullopt,
                                    QObject* parent = nullptr);

  QCoro::Task<std::optional<NotificationResponse>> setUp(
      std::function<void(const NotificationResponse&)> onResponse) override;
  QCoro::Task<> show(qint64 id, QString title, QString body, QString payload) override;

  static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
  static inline const QString applicationName = QStringLiteral("Quorvel");

 private slots:
  void actionInvoked(uint serverId, const QString& actionKey);
  void notificationClosed(uint serverId, uint reason);

 private:
  struct Shown {
    qint64 id;
    QString payload;
  };

  QDBusConnection& bus();

  std::optional<QDBusConnection> _bus;
  bool _connected = false;
  std::function<void(const NotificationResponse&)> _onResponse;
  QHash<uint, Shown> _shown;  // by the service's id
};

}  // namespace quorvel
