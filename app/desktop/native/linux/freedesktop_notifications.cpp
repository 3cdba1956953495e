/*
 * Shows notifications through the desktop's D-Bus service and reports clicks on them. setUp stores
 * the response callback and subscribes to the service's signals; show sends the text and files the
 * caller's id and payload under the number the service returns. The signal handlers look that
 * number up in `_shown`, so a click can be answered until the notification closes.
 */
#include "desktop/native/linux/freedesktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <QPointer>

#include <QCoroDBusPendingCall>

namespace quorvel {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

}  // namespace

FreedesktopNotifications::FreedesktopNotifications(std::optional<QDBusConnection> bus, QObject* parent)
    : QObject(parent), _bus(std::move(bus)) {}

// The session bus is opened at first use unless the constructor was given a connection.
QDBusConnection& FreedesktopNotifications::bus() {
  if (!_bus) _bus = QDBusConnection::sessionBus();
  return *_bus;
}

QCoro::Task<std::optional<NotificationResponse>> FreedesktopNotifications::setUp(
    std::function<void(const NotificationResponse&)> onResponse) {
  if (!bus().isConnected())
    throw PlatformStateError("Notifications are not available: there is no session bus.");
  // Stored on each call, so a second setUp swaps the callback while the subscriptions below are
  // made once.
  _onResponse = std::move(onResponse);
  if (!_connected) {
    _connected = bus().connect(service, path, kInterface, QStringLiteral("ActionInvoked"), this,
                               SLOT(actionInvoked(uint, QString))) &&
                 bus().connect(service, path, kInterface, QStringLiteral("NotificationClosed"), this,
                               SLOT(notificationClosed(uint, uint)));
    if (!_connected) throw PlatformStateError("Notifications are not available on this desktop.");
  }
  // A notification service on the bus cannot start this program, so no
  // click launched it.
  co_return std::nullopt;
}

std::pair<QString, QString> FreedesktopNotifications::textsFor(const QString& title, const QString& body,
                                                               bool readsMarkup) {
  // A service without markup shows text literally and must get it unescaped; for one with markup
  // a<b becomes a&lt;b.
  if (!readsMarkup) return {title, body};
  return {title.toHtmlEscaped(), body.toHtmlEscaped()};
}

QCoro::Task<> FreedesktopNotifications::show(qint64 id, QString title, QString body, QString payload) {
  QPointer<FreedesktopNotifications> self(this);
  // A service that cannot be asked is taken to read markup (and asked again
  // next time): escaped text at worst shows an entity, unescaped text could
  // load an image.
  bool readsMarkup = _readsMarkup.value_or(true);
  if (!_readsMarkup) {
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(service, path, kInterface, QStringLiteral("GetCapabilities"));
    const QDBusPendingReply<QStringList> capabilities = co_await bus().asyncCall(ask);
    // The object may have been destroyed during the await, so no member is touched before this
    // check.
    if (!self) co_return;
    if (!capabilities.isError()) {
      readsMarkup = capabilities.value().contains(QStringLiteral("body-markup"));
      // Kept only after a real answer, so later calls skip the question.
      _readsMarkup = readsMarkup;
    }
  }
  const auto [shownTitle, shownBody] = textsFor(title, body, readsMarkup);
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, kInterface, QStringLiteral("Notify"));
  // The actions list alternates key and label: `default` is the key that comes back in
  // actionInvoked, Open its label.
  call << applicationName << uint(0) << QString() << shownTitle << shownBody
       << QStringList{kDefaultAction, QStringLiteral("Open")} << QVariantMap{} << int(-1);
  const QDBusPendingReply<uint> reply = co_await bus().asyncCall(call);
  if (!self) co_return;
  if (reply.isError()) {
    throw PlatformStateError(
        QStringLiteral("The notification could not be shown: %1").arg(reply.error().message()).toStdString());
  }
  // Filed only now because the service picks the number. The caller's own `id` is a separate
  // value, handed back with the click.
  _shown.insert(reply.value(), Shown{id, payload});
}

void FreedesktopNotifications::actionInvoked(uint serverId, const QString& actionKey) {
  const auto shown = _shown.constFind(serverId);
  // The signal also arrives for notifications of other programs, whose numbers are not in
  // `_shown`.
  if (shown == _shown.constEnd() || !_onResponse) return;
  _onResponse(
      NotificationResponse{shown->id, actionKey, {}, shown->payload, actionKey == kDefaultAction ? 0 : 1});
}

void FreedesktopNotifications::notificationClosed(uint serverId, uint reason) {
  Q_UNUSED(reason);
  // The action of a closed notification arrives before its closing, so its
  // payload is no longer needed.
  _shown.remove(serverId);
}

}  // namespace quorvel

#include "moc_freedesktop_notifications.cpp"
