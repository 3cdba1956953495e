#pragma once

// Operating-system notifications on Linux over the freedesktop notification
// service on the session bus (org.freedesktop.Notifications): each shown
// notification carries a default action, and the service's "ActionInvoked"
// signal comes back as a response with the payload of that notification.
// A service that reads markup in its texts (it names "body-markup" among its
// capabilities, or cannot be asked) gets the title and body escaped, so a
// notification's text from the service or another member can never show an
// image or a link; one that reads plain text gets them as they are.

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include <optional>
#include <utility>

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

  // The title and body as sent to a service that reads markup or not.
  static std::pair<QString, QString> textsFor(const QString& title, const QString& body, bool readsMarkup);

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
  // Whether the service reads markup; asked once, at the first notification.
  std::optional<bool> _readsMarkup;
  std::function<void(const NotificationResponse&)> _onResponse;
  QHash<uint, Shown> _shown;  // by the service's id
};

}  // namespace quorvel
