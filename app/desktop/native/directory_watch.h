#pragma once

// The stream `DesktopPlatform::watchDirectory` answers: the paths of files
// added or modified anywhere under one folder, and the watcher's failures.
// Removals are not reported. Destroying the object ends the watch.

#include <QObject>
#include <QString>

namespace quorvel {

class DirectoryWatch : public QObject {
  Q_OBJECT

 public:
  explicit DirectoryWatch(QString folder, QObject* parent = nullptr)
      : QObject(parent), _folder(std::move(folder)) {}

  [[nodiscard]] const QString& folder() const { return _folder; }

 signals:
  // A file under the folder was created, or written and closed.
  void fileChanged(const QString& path);
  // The watch could not start or stopped working; no further paths follow
  // unless a new watch is made.
  void failed(const QString& message);

 private:
  QString _folder;
};

}  // namespace quorvel
