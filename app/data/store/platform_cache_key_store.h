#pragma once

// The key store on the operating system's secure storage through qtkeychain:
// the Secret Service on Linux, the Credential Manager on Windows.

#include <QPointer>

#include "data/store/cache_key_store.h"
#include "data/store/linux_key_store_gate.h"

namespace quorvel {

class PlatformCacheKeyStore final : public CacheKeyStore {
 public:
  // `service` groups the entries in the secure storage; `gate` defaults to the
  // process-wide gate, which is open.
  explicit PlatformCacheKeyStore(QString service = defaultService(), LinuxKeyStoreGate* gate = nullptr);

  QCoro::Task<std::optional<QString>> read(QString name) override;
  QCoro::Task<> write(QString name, QString value) override;
  QCoro::Task<> remove(QString name) override;
  QCoro::Task<std::optional<QString>> place() override;

  static QString defaultService() { return QStringLiteral("Quorvel"); }
  // What users know this storage as on the platform the program runs on,
  // as it reads after "kept in the".
  static QString displayName() {
#ifdef Q_OS_WIN
    return QStringLiteral("Windows secure storage");
#else
    return QStringLiteral("system keyring (Secret Service)");
#endif
  }
  static LinuxKeyStoreGate& defaultLinuxGate();

 private:
  QCoro::Task<> waitForGate();

  QString _service;
  QPointer<LinuxKeyStoreGate> _gate;
};

}  // namespace quorvel
