#pragma once

// A key store in memory, for tests: it can also play a locked key ring that
// answers every call with an error.

#include <QHash>

#include "data/store/cache_key_store.h"

namespace quorvel {

class MemoryCacheKeyStore final : public CacheKeyStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString name) override;
  QCoro::Task<> write(QString name, QString value) override;
  QCoro::Task<> remove(QString name) override;
  QCoro::Task<std::optional<QString>> place() override;

  // While locked every operation throws CacheKeyStoreError.
  void setLocked(bool locked) { _locked = locked; }
  // Makes writes of one name fail (an empty name: none).
  void failWritesOf(QString name) { _failingWrite = std::move(name); }
  // Plays a key store answering from another backend or collection (absent:
  // one that cannot tell where it is).
  void setPlace(std::optional<QString> place) { _place = std::move(place); }

  [[nodiscard]] std::optional<QString> value(const QString& name) const;
  void setValue(const QString& name, const QString& value) { _values.insert(name, value); }
  [[nodiscard]] const QHash<QString, QString>& values() const { return _values; }

 private:
  void requireUnlocked() const;

  QHash<QString, QString> _values;
  bool _locked = false;
  QString _failingWrite;
  std::optional<QString> _place;
};

}  // namespace quorvel
