#include "data/store/linux_key_store_gate.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

#include <QCoroSignal>

#include "data/store/cache_key_store.h"

namespace quorvel {

namespace {

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");

// The errors that mean "there is nothing to be locked": no Secret Service on
// the bus, or no default collection in it.
bool meansNothingLocked(const QString& errorName) {
  static const QStringList names{
      QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
      QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
      QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
      QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
      QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"),
  };
  return names.contains(errorName);
}

}  // namespace

LinuxKeyStoreGate::LinuxKeyStoreGate(bool open, QObject* parent) : QObject(parent), _open(open) {}

LinuxKeyStoreGate::~LinuxKeyStoreGate() = default;

void LinuxKeyStoreGate::open() {
  if (_open) return;
  _open = true;
  emit opened();
}

QCoro::Task<> LinuxKeyStoreGate::ready() {
  if (_open) co_return;
  co_await qCoro(this, &LinuxKeyStoreGate::opened);
}

QCoro::Task<> LinuxKeyStoreGate::confirmAbsent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus the Secret Service cannot have answered.
  if (!bus.isConnected()) co_return;

  QDBusMessage call = QDBusMessage::createMethodCall(kSecretService, kDefaultCollection,
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  QDBusPendingCallWatcher watcher(bus.asyncCall(call));
  if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);

  const QDBusPendingReply<QDBusVariant> reply = watcher;
  if (reply.isError()) {
    if (meansNothingLocked(reply.error().name())) co_return;
    throw CacheKeyStoreError(QStringLiteral("The key ring could not be asked whether it is locked: %1")
                                 .arg(reply.error().message()));
  }
  if (reply.value().variant().toBool()) {
    throw CacheKeyStoreError(QStringLiteral("The key ring is locked."));
  }
}

}  // namespace quorvel
