/*
 * Holds back callers of ready() until the gate is opened, and asks the desktop's key ring over the
 * session bus about its state. confirmAbsent() finds out whether the default collection is locked,
 * while keyRingPlace() describes which key ring and wallet or collection are in use. The calls are
 * awaited as coroutines, so the thread's event loop keeps running while the bus answers.
 */
#include "data/store/linux_key_store_gate.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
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
  // Any other error, such as a timeout, leaves the lock state unknown, and confirmAbsent() throws
  // for it.
  static const QStringList names{
      QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
      QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
      QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
      QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
      QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"),
  };
  return names.contains(errorName);
}

// The session's desktop as the key-ring library reads it from the
// environment: KWallet under a KDE session, the Secret Service elsewhere.
enum class KeyRingDesktop { kde4, plasma5, other };

// An unset version or one other than 4 and 5 gives other, which leads to the Secret Service.
KeyRingDesktop kdeVersion() {
  const QByteArray version = qgetenv("KDE_SESSION_VERSION");
  if (version == "5") return KeyRingDesktop::plasma5;
  if (version == "4") return KeyRingDesktop::kde4;
  return KeyRingDesktop::other;
}

// The first variable with a known value decides. Values are compared whole: "ubuntu:GNOME" is not
// "GNOME", so the choice then falls to DESKTOP_SESSION.
KeyRingDesktop keyRingDesktop() {
  const QByteArray current = qgetenv("XDG_CURRENT_DESKTOP");
  if (current == "KDE") return kdeVersion();
  if (current == "GNOME" || current == "Unity" || current == "XFCE") return KeyRingDesktop::other;
  const QByteArray session = qgetenv("DESKTOP_SESSION");
  if (session == "kde") return kdeVersion();
  if (session == "xfce" || session == "gnome" || session == "ubuntu") return KeyRingDesktop::other;
  if (!qgetenv("KDE_FULL_SESSION").isEmpty()) return kdeVersion();
  return KeyRingDesktop::other;
}

// One call on the session bus; absent when it fails.
QCoro::Task<std::optional<QDBusMessage>> ask(QDBusMessage call, int timeoutMs = -1) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return std::nullopt;
  QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMs));
  if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  const QDBusMessage reply = watcher.reply();
  // Callers take the first argument without checking, so a reply that has none must count as
  // absent here.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return std::nullopt;
  co_return reply;
}

// The wallet KWallet keeps network passwords in, as the key-ring library
// uses it; absent when that KWallet does not answer.
QCoro::Task<std::optional<QString>> kwalletPlace(QString service, QString path, QString label) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.kde.KWallet"),
                                                     QStringLiteral("networkWallet"));
  // The wait is limited to half a second, since on Plasma 5 the Secret Service is asked only after
  // this call has failed.
  const auto reply = co_await ask(std::move(call), 500);
  if (!reply) co_return std::nullopt;
  co_return label + QStringLiteral(", wallet ") + reply->arguments().constFirst().toString();
}

QCoro::Task<std::optional<QString>> secretServicePlace() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kSecretService, QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
  call << QStringLiteral("default");
  const auto reply = co_await ask(std::move(call));
  if (!reply) co_return std::nullopt;
  // ReadAlias resolves the alias to the path of the collection behind it, so the text changes when
  // another collection becomes the default.
  const QDBusObjectPath collection = qdbus_cast<QDBusObjectPath>(reply->arguments().constFirst());
  co_return QStringLiteral("Secret Service, collection ") + collection.path();
}

}  // namespace

LinuxKeyStoreGate::LinuxKeyStoreGate(bool open, QObject* parent) : QObject(parent), _open(open) {}

LinuxKeyStoreGate::~LinuxKeyStoreGate() = default;

void LinuxKeyStoreGate::open() {
  if (_open) return;
  // The flag is set before the signal, so code that the signal resumes already finds the gate
  // open. Nothing here closes it again, and opened is emitted at most once.
  _open = true;
  emit opened();
}

QCoro::Task<> LinuxKeyStoreGate::ready() {
  // The flag has to be tested first: after the gate has opened, no further signal would come to
  // end the wait.
  if (_open) co_return;
  co_await qCoro(this, &LinuxKeyStoreGate::opened);
}

// Returning means that no locked key ring was found; a locked one, or one whose state stays
// unknown, throws CacheKeyStoreError. That keeps a value hidden by a lock from being taken for one
// that was never stored.
QCoro::Task<> LinuxKeyStoreGate::confirmAbsent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus the Secret Service cannot have answered.
  if (!bus.isConnected()) co_return;

  QDBusMessage call = QDBusMessage::createMethodCall(kSecretService, kDefaultCollection,
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  // The call is made here and not through ask(), which drops the error; its name is needed below
  // to tell a missing key ring from a failed question.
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

QCoro::Task<std::optional<QString>> LinuxKeyStoreGate::keyRingPlace() {
  switch (keyRingDesktop()) {
    case KeyRingDesktop::kde4:
      // KWallet 4 has no fallback: if it does not answer, the place is absent. An answer reads
      // like "KWallet 4, wallet " followed by the wallet's name.
      co_return co_await kwalletPlace(QStringLiteral("org.kde.kwalletd"), QStringLiteral("/modules/kwalletd"),
                                      QStringLiteral("KWallet 4"));
    case KeyRingDesktop::plasma5: {
      // Plasma prefers KWallet and falls back to the Secret Service when it
      // does not answer.
      auto wallet = co_await kwalletPlace(QStringLiteral("org.kde.kwalletd5"),
                                          QStringLiteral("/modules/kwalletd5"), QStringLiteral("KWallet 5"));
      if (wallet) co_return wallet;
      co_return co_await secretServicePlace();
    }
    case KeyRingDesktop::other:
      break;
  }
  co_return co_await secretServicePlace();
}

}  // namespace quorvel

#include "moc_linux_key_store_gate.cpp"
