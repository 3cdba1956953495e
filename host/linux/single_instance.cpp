/*
 * Decides by a lock file which launch is the first and passes a come-forward request over a local
 * socket. The first calls acquire, then listen; a later one finds the lock held and calls
 * askRunningToComeForward. Without a folder there is neither lock nor socket path, and these calls
 * report unprotected or false.
 */
#include "host/linux/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace quorvel {
namespace {

constexpr char kComeForward[] = "raise\n";
constexpr int kConnectTimeoutMs = 1000;

}  // namespace

SingleInstance::SingleInstance(const QString& applicationId, QString folder) {
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return;
  const QString base = QDir(folder).filePath(applicationId);
  _socketPath = base + QStringLiteral(".socket");
  _lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
  // Only a dead holder makes the lock stale, never its age.
  _lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Role SingleInstance::acquire() {
  if (!_lock) return Role::unprotected;
  // 0 means no waiting: a held lock is answered at once.
  if (_lock->tryLock(0)) return Role::first;
  // Only a lock held elsewhere means a second launch; a folder that cannot be written, for one,
  // must not pass for a running instance.
  return _lock->error() == QLockFile::LockFailedError ? Role::second : Role::unprotected;
}

bool SingleInstance::listen() {
  if (!_lock || !_lock->isLocked()) return false;
  // The lock is ours, so a socket file left behind is a dead instance's.
  QLocalServer::removeServer(_socketPath);
  _server = std::make_unique<QLocalServer>();
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(_server.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // The request carries nothing but itself: a second launch's arguments
        // are dropped.
        const QByteArray request = socket->read(sizeof(kComeForward) - 1);
        socket->disconnectFromServer();
        if (request == kComeForward) emit raiseRequested();
      });
    }
  });
  return _server->listen(_socketPath);
}

bool SingleInstance::askRunningToComeForward() const {
  if (_socketPath.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(_socketPath);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write(kComeForward, sizeof(kComeForward) - 1);
  // A second launch never gets to its event loop, so the write has to be pushed out here.
  const bool sent = socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  return sent;
}

// Closing the server removes its socket file, so it comes before the unlock; the other way round
// it could remove the file of the next holder. A second call finds nothing to do.
void SingleInstance::release() {
  if (_server) _server->close();
  _server.reset();
  if (_lock && _lock->isLocked()) _lock->unlock();
}

}  // namespace quorvel
