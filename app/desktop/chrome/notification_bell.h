#pragma once

// The bell of the chrome: the unread count as a badge and a panel with the
// account's notifications, newest first, under day headings. From the panel
// the user opens what a notification is about, marks one or all read or
// unread, filters to unread ones, loads older pages and goes to the
// notification settings. Every bell reads the account's one shared
// notifications controller (one stream and one poll per account, not one
// per bell); the "unread only" filter lives with the bell, so it survives
// closing and reopening the panel.

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "design/kit_widget.h"
#include "desktop/widgets/d_pressable.h"
#include "features/notifications/notification_rules.h"
#include "models/json.h"

class QLayout;

namespace quorvel {

class ChromePopover;
class NotificationBell;
class DesktopServices;
class NotificationsController;

// "99+" above 99, else the count; empty for none.
QString bellBadgeText(qint64 unread);
QString bellAccessibleName(qint64 unread);
// The moment of a notification, in local time: when it last changed, else
// when it was made.
std::optional<QDateTime> notificationMoment(const JsonPtr& notification);
// "Earlier" without a moment, "Today", "Yesterday", else "3 Mar 2025".
QString notificationDayHeading(const std::optional<QDateTime>& moment, const QDateTime& now);
// "just now", "5 min ago", "3 h ago", "Yesterday", else "3 Mar".
QString notificationTimeAgo(const std::optional<QDateTime>& time, const QDateTime& now);
bool notificationIsRead(const JsonPtr& notification);

// The account's one notifications controller, made and started on first use
// and made again after a sign-out disposed it.
NotificationsController& accountNotifications(DesktopServices& services);

// The bell bound to the desktop: the account's controller (followed again
// after signing out and in), the notification settings, opening what a
// notification points to and adding an offered paper version.
NotificationBell* makeDesktopNotificationBell(DesktopServices& services, QWidget* parent);

class NotificationBell : public DPressable {
  Q_OBJECT
 public:
  struct Handlers {
    std::function<void()> onNotificationSettings;
    std::function<void(const ActivityRow& row)> onOpenRow;
    // Adds the paper version a notification offers; true when it was added.
    std::function<QCoro::Task<bool>(JsonPtr notification)> onAddVersion;
  };
  NotificationBell(NotificationsController& notifications, Handlers handlers, QWidget* parent = nullptr);
  ~NotificationBell() override;

  void setHandlers(Handlers handlers) { _handlers = std::move(handlers); }
  // Follows another controller (a new sign-in's).
  void setNotifications(NotificationsController& notifications);
  [[nodiscard]] NotificationsController* notifications() const;

  [[nodiscard]] bool unreadOnly() const { return _unreadOnly; }
  void setUnreadOnly(bool unreadOnly);
  [[nodiscard]] QList<JsonPtr> displayed() const;
  [[nodiscard]] ChromePopover* popover() const { return _popover.get(); }

  [[nodiscard]] QSize sizeHint() const override { return {34, 34}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }

 protected:
  void pressed() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildPanel(QWidget* parent, const std::function<void()>& close);
  // The panel's parts, top to bottom, into its column.
  void fillPanel(QWidget* panel, QLayout* layout);
  QCoro::Task<> open(JsonPtr notification);
  QCoro::Task<> addVersion(JsonPtr notification);
  // One notification: its texts (a tap opens it), its read toggle and, for a
  // new version of a paper, "Add as new version".
  QWidget* buildRow(const JsonPtr& item, const QDateTime& now, QWidget* parent);
  void reopen();

  QPointer<NotificationsController> _notifications;
  Handlers _handlers;
  bool _unreadOnly = false;
  std::unique_ptr<ChromePopover> _popover;
  // The open panel and its close callback.
  QPointer<QWidget> _panel;
  std::function<void()> _close;
};

}  // namespace quorvel
