#pragma once

// One instance per user session. The first launch takes a lock file in the
// user's runtime folder and listens on a local socket beside it; a later launch
// finds the lock held, asks the running one over the socket to come forward
// and exits. A lock left by a process that is gone is taken over.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace quorvel {

class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    first,
    // Another instance holds the lock.
    second,
    // The lock could not be made: go on without single-instance protection.
    unprotected,
  };

  // folder: where the lock and socket go; empty: the user's runtime folder.
  explicit SingleInstance(const QString& applicationId, QString folder = {});
  ~SingleInstance() override;

  Role acquire();
  // First instance: takes "come forward" requests (raiseRequested).
  bool listen();
  // Second instance: asks the running one to come forward; false when it
  // could not be reached (still starting, or gone).
  bool askRunningToComeForward() const;
  // Stops listening and frees the lock.
  void release();

 signals:
  void raiseRequested();

 private:
  QString _socketPath;
  std::unique_ptr<QLockFile> _lock;
  std::unique_ptr<QLocalServer> _server;
};

}  // namespace quorvel
