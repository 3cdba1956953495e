#pragma once

// The readiness gate of the Linux key ring. Key-store calls wait while the gate
// is closed, and an answer "no such value" is trusted only after the gate has
// made sure the Secret Service's default collection is not locked: a locked
// collection hides its items, which must never pass for a lost key.

#include <QObject>

#include <QString>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class LinuxKeyStoreGate : public QObject {
  Q_OBJECT
 public:
  explicit LinuxKeyStoreGate(bool open = true, QObject* parent = nullptr);
  ~LinuxKeyStoreGate() override;

  [[nodiscard]] bool isOpen() const { return _open; }
  void open();
  void close() { _open = false; }

  // Resumes once the gate is open.
  QCoro::Task<> ready();

  // Called after the key ring reported a name as absent. Passes when the Secret
  // Service is not on the session bus (another backend answered) or holds no
  // locked default collection; throws CacheKeyStoreError when the collection
  // is locked or the service cannot be asked.
  virtual QCoro::Task<> confirmAbsent();

  // Which key ring the key-ring library writes to now, the way it chooses one
  // (the desktop session decides between KWallet and the Secret Service),
  // with its wallet or the collection the default alias names; absent when
  // that key ring does not answer.
  virtual QCoro::Task<std::optional<QString>> keyRingPlace();

 signals:
  void opened();

 private:
  bool _open;
};

}  // namespace quorvel
