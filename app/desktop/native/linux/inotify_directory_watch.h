#pragma once

// The directory watch on Linux over inotify: every folder of the tree is
// watched, folders made later join the watch (the files already in them are
// reported, since they may have been written before the watch reached them),
// and a file is reported when it was written and closed or moved in.
// Symbolic links are never followed: a link to a folder elsewhere is not
// entered, and a link to a file is not reported.

#include <QHash>
#include <QSocketNotifier>

#include <memory>

#include "desktop/native/platform_backends.h"

namespace quorvel {

class InotifyDirectoryWatch final : public DirectoryWatch {
  Q_OBJECT

 public:
  explicit InotifyDirectoryWatch(const QString& folder, QObject* parent = nullptr);
  ~InotifyDirectoryWatch() override;

  // The folders watched now (the tree's real folders, no links).
  [[nodiscard]] QStringList watchedFolders() const { return _folders.values(); }

 private:
  void start();
  // Adds `folder` and its sub-folders; reports the files found when `report`.
  void addTree(const QString& folder, bool report);
  void readEvents();
  void fail(const QString& message);

  int _fd = -1;
  std::unique_ptr<QSocketNotifier> _notifier;
  QHash<int, QString> _folders;  // by watch descriptor
  int _root = -1;
};

class InotifyDirectoryWatcher final : public DirectoryWatcherBackend {
 public:
  std::unique_ptr<DirectoryWatch> watch(const QString& folder) override {
    return std::make_unique<InotifyDirectoryWatch>(folder);
  }
};

}  // namespace quorvel
