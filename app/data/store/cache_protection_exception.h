#pragma once

// The offline store's errors, each carrying the sentence shown to the user.
// They live in a header of their own so the service client can show their
// message without depending on the store.

#include <QString>

#include <stdexcept>

namespace quorvel {

// The encrypted store or its keys cannot be used as asked, or the account
// changed while a long store or sync operation was under way ("The account
// changed during this operation.").
class CacheProtectionException : public std::runtime_error {
 public:
  explicit CacheProtectionException(const QString& message)
      : std::runtime_error(message.toStdString()), _message(message) {}

  [[nodiscard]] const QString& message() const noexcept { return _message; }

 private:
  QString _message;
};

// The store on disk was written by a schema this build does not read.
class UnsupportedCacheSchemaException : public CacheProtectionException {
 public:
  UnsupportedCacheSchemaException()
      : CacheProtectionException(QStringLiteral("This pre-release offline cache is unsupported. Reinstall "
                                                "Quorvel to start with an empty cache.")) {}
};

}  // namespace quorvel
