// The key store against a real Secret Service. `make test` runs the tests on a
// private session bus with a throwaway gnome-keyring (see scripts/test); on a
// machine without a Secret Service they are skipped.

#include "data/store/platform_cache_key_store.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include "data/store/cache_protection.h"
#include "data/store/local_store.h"
#include "test_support.h"

// A secret as the Secret Service passes it: (session, parameters, value,
// content type).
struct DBusSecret {
  QDBusObjectPath session;
  QByteArray parameters;
  QByteArray value;
  QString contentType;
};
// Lets a QVariant hold the struct, which is how callService() takes its arguments.
Q_DECLARE_METATYPE(DBusSecret)

QDBusArgument& operator<<(QDBusArgument& argument, const DBusSecret& secret) {
  argument.beginStructure();
  // The order of the fields is the wire format, and operator>> must read them in the same order.
  argument << secret.session << secret.parameters << secret.value << secret.contentType;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusSecret& secret) {
  argument.beginStructure();
  argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
  argument.endStructure();
  return argument;
}

namespace quorvel {
namespace {

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
// The alias stands for whichever collection is the default one, so locking and the "Locked" query
// need no collection name.
const QString kDefaultAlias = QStringLiteral("/org/freedesktop/secrets/aliases/default");

// Why no Secret Service can be reached, or empty when one can.
QString secretServiceMissing() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return QStringLiteral("there is no D-Bus session bus");
  if (bus.interface()->isServiceRegistered(kSecretService)) return {};
  const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
  // A service that is not running yet but can be activated is enough: the bus starts it on the
  // first call.
  if (activatable.isValid() && activatable.value().contains(kSecretService)) return {};
  return QStringLiteral("no Secret Service (org.freedesktop.secrets) is on the session bus");
}

QDBusMessage callService(const QString& interface, const QString& method, const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(kSecretService, kServicePath, interface, method);
  call.setArguments(arguments);
  // Blocks until the reply or an error message arrives; callers look at the type or the arguments
  // to tell which.
  return QDBusConnection::sessionBus().call(call);
}

bool defaultCollectionLocked() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kSecretService, kDefaultAlias, "org.freedesktop.DBus.Properties", "Get");
  call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(call);
  // A failed query reads as "not locked", so a true answer always comes from a valid reply.
  return reply.isValid() && reply.value().variant().toBool();
}

void lockDefaultCollection() {
  const auto reply =
      callService("org.freedesktop.Secret.Service", "Lock",
                  {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kDefaultAlias)})});
  ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
  // A reply without an error does not prove the collection locked, so the state is asked for
  // again. ASSERT here ends only this helper; the calling test goes on.
  ASSERT_TRUE(defaultCollectionLocked());
}

// Unlocks the throwaway keyring with its password, without a prompt.
void unlockDefaultCollection(const QByteArray& password) {
  // The type must be registered with QtDBus before the QVariant holding the secret can be
  // marshalled below.
  qDBusRegisterMetaType<DBusSecret>();
  // A "plain" session passes secrets over the bus unencrypted, so the password can go into the
  // struct as it is, with empty parameters.
  const auto session = callService("org.freedesktop.Secret.Service", "OpenSession",
                                   {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
  // OpenSession answers with two values, the algorithm's output and the session path; the path at
  // index 1 is used below.
  ASSERT_EQ(session.arguments().size(), 2) << session.errorMessage().toStdString();
  // Resolves the alias to the path of the real collection, which the unlock call is given in place
  // of the alias.
  const auto collection =
      callService("org.freedesktop.Secret.Service", "ReadAlias", {QStringLiteral("default")});
  ASSERT_EQ(collection.arguments().size(), 1) << collection.errorMessage().toStdString();
  const DBusSecret master{
      session.arguments().at(1).value<QDBusObjectPath>(), {}, password, QStringLiteral("text/plain")};
  const auto reply =
      callService("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                  {collection.arguments().at(0), QVariant::fromValue(master)});
  ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
  ASSERT_FALSE(defaultCollectionLocked());
}

class PlatformKeyStore : public ::testing::Test {
 protected:
  // When no service is found, both the failure and the skip return before `keys` is set, and
  // TearDown() takes the null pointer as "nothing to clean".
  void SetUp() override {
    const QString missing = secretServiceMissing();
    if (!missing.isEmpty()) {
      // scripts/test starts a Secret Service, so there this is a failure.
      if (qEnvironmentVariableIsSet("QUORVEL_REQUIRE_SECRET_SERVICE")) {
        FAIL() << "A Secret Service is required here, but " << missing.toStdString();
      }
      GTEST_SKIP() << "Secure-storage tests skipped: " << missing.toStdString()
                   << ". `make test` runs them against a throwaway gnome-keyring.";
    }
    // Entries of this run only, never the application's own.
    _service = "quorvel-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    keys = std::make_shared<PlatformCacheKeyStore>(_service);
  }

  void TearDown() override {
    if (!keys) return;
    // The collection can still be locked here if a test ended before its unlock took effect; the
    // entries are then left where they are.
    if (defaultCollectionLocked()) return;
    test::await(keys->remove(CacheKeyNames::database()));
    test::await(keys->remove(CacheKeyNames::pending()));
  }

  // Each call opens a store on the same directory and the same key store, so resetting one store
  // and calling again plays a restart of the program on its old data.
  std::unique_ptr<LocalStore> openStore() {
    LocalStoreOptions options;
    options.keyStore = keys;
    options.supportDirectory = _support.path();
    return test::await(LocalStore::open(std::move(options)));
  }

  QTemporaryDir _support;
  QString _service;
  std::shared_ptr<PlatformCacheKeyStore> keys;
};

// Follows one entry through its life: absent, written, overwritten, removed. The last remove()
// meets an entry that is already gone and must not throw.
TEST_F(PlatformKeyStore, ReadsWritesAndRemovesNamedValues) {
  const QString name = CacheKeyNames::pending();
  EXPECT_FALSE(test::await(keys->read(name)));
  const QString first = newCacheKey();
  test::await(keys->write(name, first));
  EXPECT_EQ(test::await(keys->read(name)), first);
  const QString second = newCacheKey();
  test::await(keys->write(name, second));
  EXPECT_EQ(test::await(keys->read(name)), second);
  // Another service's entries are other entries.
  EXPECT_FALSE(test::await(PlatformCacheKeyStore(_service + "-other").read(name)));
  test::await(keys->remove(name));
  EXPECT_FALSE(test::await(keys->read(name)));
  test::await(keys->remove(name));
}

// The first open has to leave its key in the key ring, and the second has to find that key there.
// The value read back at the end shows that the data written before the reset survived the
// reopening.
TEST_F(PlatformKeyStore, StoreKeepsItsKeyInTheKeyRing) {
  auto store = openStore();
  const QString key = store->cacheKey();
  EXPECT_EQ(test::await(keys->read(CacheKeyNames::database())), key);
  test::await(store->setValue("sync_cursor", "17"));
  // The first store is let go before the second opens the same files.
  store.reset();

  store = openStore();
  EXPECT_EQ(store->cacheKey(), key);
  EXPECT_FALSE(store->cacheKeyRecovered());
  EXPECT_EQ(test::await(store->value("sync_cursor")), "17");
}

TEST_F(PlatformKeyStore, LockedKeyRingIsNotALostKey) {
  const QByteArray password = qgetenv("QUORVEL_TEST_KEYRING_PASSWORD");
  // Without the password the test could lock a key ring that it cannot unlock again, so it stops
  // before touching anything.
  if (password.isEmpty()) {
    GTEST_SKIP() << "Locking the key ring is tested only on the throwaway keyring of `make test`.";
  }
  auto store = openStore();
  test::await(store->setValue("sync_cursor", "17"));
  store.reset();
  const QString databaseFile = QDir(_support.path()).filePath("protected-cache/cache.sqlite");
  // The size before the lock is the measure for later: an open that fails must not have replaced
  // or emptied the database.
  const qint64 size = QFileInfo(databaseFile).size();

  lockDefaultCollection();
  // A locked collection hides the stored key; the answer must be an error.
  EXPECT_THROW(test::await(keys->read(CacheKeyNames::database())), CacheKeyStoreError);
  QString failure;
  try {
    // If this open succeeds, `failure` stays empty and the comparison below sees no message.
    store = openStore();
  } catch (const CacheProtectionException& error) {
    failure = error.message();
  }
  // Unlocks before the checks, because the reopening below and the removals in TearDown() need the
  // key ring.
  unlockDefaultCollection(password);

  EXPECT_EQ(failure, CacheMessages::copyNotOpened());
  EXPECT_EQ(QFileInfo(databaseFile).size(), size);
  store = openStore();
  // After the unlock the store must open with its old key and old data, as if the failed attempt
  // had not happened.
  EXPECT_FALSE(store->cacheKeyRecovered());
  EXPECT_EQ(test::await(store->value("sync_cursor")), "17");
}

}  // namespace
}  // namespace quorvel
