#pragma once

// Where the database key lives: named text values in the operating system's
// secure storage for the current user.

#include <QString>

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace quorvel {

// The secure storage could not answer: it is locked, unreachable or refused.
// Never a sign that a value is absent.
class CacheKeyStoreError : public std::runtime_error {
 public:
  explicit CacheKeyStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class CacheKeyStore {
 public:
  virtual ~CacheKeyStore() = default;

  // The stored text, or absent when the storage is sure it holds no value of
  // that name. Throws CacheKeyStoreError when it cannot tell.
  virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
  virtual QCoro::Task<> write(QString name, QString value) = 0;
  // Removing a name that is not stored succeeds.
  virtual QCoro::Task<> remove(QString name) = 0;

  // Where values are written and read now: the backend and, where it has
  // them, the collection, as text without any secret (so it may be kept on
  // disk beside the data). Absent when the store cannot tell.
  virtual QCoro::Task<std::optional<QString>> place() { co_return std::nullopt; }
};

}  // namespace quorvel
