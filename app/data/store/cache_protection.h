#pragma once

// Keys, messages and the configure and create steps of the encrypted offline
// database.

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include "data/store/cache_protection_exception.h"

namespace quorvel {

class SqlConnection;

// The messages of the store, shown to the user as they are.
struct CacheMessages {
  static QString invalidKey() { return QStringLiteral("The offline cache key is invalid."); }
  static QString cacheNotOpened() {
    return QStringLiteral(
        "The protected offline cache could not be opened. Unlock this device and its key store, then "
        "restart Quorvel.");
  }
  static QString copyNotOpened() {
    return QStringLiteral(
        "The protected offline copy could not be opened. Unlock this device and its key store, then try "
        "again.");
  }
  static QString accountChanged() { return QStringLiteral("The account changed during this operation."); }
  static QString accountChangedWhileSaving() {
    return QStringLiteral("The account changed while saving this paper.");
  }
  static QString outsideCache() { return QStringLiteral("The PDF is outside the protected cache."); }
  static QString noDeviceKey() { return QStringLiteral("This cached PDF has no device key."); }
  static QString damaged() { return QStringLiteral("This cached PDF is damaged. Download it again."); }
  static QString notClearedSecurely() {
    return QStringLiteral("The offline cache could not be cleared securely. Restart Quorvel and retry.");
  }
};

// Names of the two keys in the secure storage.
struct CacheKeyNames {
  static QString database() { return QStringLiteral("quorvel.offline.database_key"); }
  static QString pending() { return QStringLiteral("quorvel.offline.pending_database_key"); }
};

inline constexpr int kCacheSchemaVersion = 6;

// `count` bytes from OpenSSL's secure random source; throws when it fails.
QByteArray secureRandomBytes(int count);

// A new database key: 32 random bytes as 64 lowercase hexadecimal digits.
QString newCacheKey();

// Exactly 64 lowercase hexadecimal digits.
bool validCacheKey(const QString& text);

// Creates the folder with its parents when it is missing; throws when it cannot.
QCoro::Task<> protectCacheDirectory(QString folder);

// Runs on the database's connection before anything else: checks that the
// library is SQLCipher, sets the raw key and the connection's pragmas and makes
// the first read, which fails when the key does not fit. Throws
// CacheProtectionException, or UnsupportedCacheSchemaException for a file of
// another schema version.
void configureCacheDatabase(SqlConnection& connection, const QString& key);

// The tables and indexes of a new database, in their order.
void createCacheSchema(SqlConnection& connection);

// "PRAGMA key" or "PRAGMA rekey" with a raw key. Only a valid key reaches the
// SQL text; anything else throws CacheProtectionException.
QString rawKeyPragma(const QString& pragma, const QString& key);

}  // namespace quorvel
