/*
 * Keeps the values in a hash; read, write and remove each check the lock before they touch it.
 * value() skips that check, so a test can look at the contents while the store plays locked.
 */
#include "data/store/memory_cache_key_store.h"

namespace quorvel {

void MemoryCacheKeyStore::requireUnlocked() const {
  if (_locked) throw CacheKeyStoreError(QStringLiteral("The key store is locked."));
}

QCoro::Task<std::optional<QString>> MemoryCacheKeyStore::read(QString name) {
  requireUnlocked();
  co_return value(name);
}

QCoro::Task<> MemoryCacheKeyStore::write(QString name, QString value) {
  requireUnlocked();
  // The refusal comes before the insert, so a failed write leaves the earlier value in place.
  if (!_failingWrite.isEmpty() && name == _failingWrite) {
    throw CacheKeyStoreError(QStringLiteral("The key store refused the write."));
  }
  _values.insert(name, value);
  co_return;
}

QCoro::Task<> MemoryCacheKeyStore::remove(QString name) {
  requireUnlocked();
  _values.remove(name);
  co_return;
}

QCoro::Task<std::optional<QString>> MemoryCacheKeyStore::place() {
  // A copy: a member named in co_return would be moved from.
  const std::optional<QString> place = _place;
  co_return place;
}

std::optional<QString> MemoryCacheKeyStore::value(const QString& name) const {
  const auto found = _values.constFind(name);
  if (found == _values.cend()) return std::nullopt;
  return *found;
}

}  // namespace quorvel
