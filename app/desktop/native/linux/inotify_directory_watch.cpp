/*
 * Turns raw inotify events for a whole folder tree into `fileChanged` and `failed` signals.
 * `start` opens one inotify descriptor, lets a socket notifier call `readEvents` when data
 * arrives, and has `addTree` register the folders already there. `_folders` maps each watch
 * descriptor to its path, which is how an event, carrying only a bare name, becomes a full path.
 * New folders go back through `addTree`, this time reporting their files. `fail` closes
 * everything, and the other methods read `_fd < 0` as a watch that has ended.
 */
#include "desktop/native/linux/inotify_directory_watch.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace quorvel {

namespace {

// `IN_CREATE` matters only for folders; a new file is reported when its writer closes it.
// `IN_ONLYDIR` and `IN_DONT_FOLLOW` make the kernel refuse a path that became a file or link after
// `addTree` checked it.
constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF |
                                   IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

}  // namespace

InotifyDirectoryWatch::InotifyDirectoryWatch(const QString& folder, QObject* parent)
    : DirectoryWatch(QDir::cleanPath(folder), parent) {
  // Started on the next turn, so the caller is listening for a failure.
  QTimer::singleShot(0, this, &InotifyDirectoryWatch::start);
}

InotifyDirectoryWatch::~InotifyDirectoryWatch() {
  // The notifier must go before the descriptor it listens on is closed.
  _notifier.reset();
  if (_fd >= 0) ::close(_fd);
}

void InotifyDirectoryWatch::fail(const QString& message) {
  _notifier.reset();
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
  _folders.clear();
  emit failed(message);
}

void InotifyDirectoryWatch::start() {
  const QFileInfo root(folder());
  if (!root.isDir() || root.isSymLink()) {
    emit failed(QStringLiteral("The folder %1 cannot be watched: it is not a folder.").arg(folder()));
    return;
  }
  _fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (_fd < 0) {
    emit failed(
        QStringLiteral("The folder cannot be watched: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return;
  }
  _notifier = std::make_unique<QSocketNotifier>(_fd, QSocketNotifier::Read);
  connect(_notifier.get(), &QSocketNotifier::activated, this, &InotifyDirectoryWatch::readEvents);
  addTree(folder(), false);
  // The lookup matches because `addTree` stored the same cleaned path. It gives -1 when the root
  // could not be added; if `addTree` already failed, `_fd` is -1 and no second failure is sent.
  _root = _folders.key(folder(), -1);
  if (_root < 0 && _fd >= 0) fail(QStringLiteral("The folder %1 cannot be watched.").arg(folder()));
}

void InotifyDirectoryWatch::addTree(const QString& path, bool report) {
  if (_fd < 0) return;
  const QFileInfo info(path);
  // Links are never entered: the watch stays inside the tree.
  if (info.isSymLink() || !info.isDir()) return;
  // Watched before it is listed, so a file arriving in between still raises an event.
  const int descriptor = ::inotify_add_watch(_fd, QFile::encodeName(path).constData(), kFolderEvents);
  if (descriptor < 0) {
    if (errno == ENOSPC) {
      fail(QStringLiteral("The folder has more sub-folders than the system lets one program watch."));
    }
    // A folder removed meanwhile, or one we may not read, is left out.
    return;
  }
  if (_folders.contains(descriptor)) return;  // the same folder reached twice
  _folders.insert(descriptor, path);
  const QDir dir(path);
  const auto entries =
      dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink()) continue;
    if (entry.isDir()) {
      addTree(entry.filePath(), report);
    } else if (report && entry.isFile()) {
      emit fileChanged(entry.filePath());
    }
  }
}

void InotifyDirectoryWatch::readEvents() {
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  QStringList changed;
  for (;;) {
    const ssize_t length = ::read(_fd, buffer, sizeof buffer);
    // The descriptor does not block, so a drained queue returns -1 and ends the loop.
    if (length <= 0) break;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        fail(QStringLiteral("Too many changes arrived at once; the folder must be watched again."));
        return;
      }
      const QString parent = _folders.value(event->wd);
      // Events still queued for a folder already dropped from the map end here.
      if (parent.isEmpty()) continue;
      if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
        if (event->wd == _root) {
          fail(QStringLiteral("The watched folder %1 was removed or moved.").arg(folder()));
          return;
        }
        _folders.remove(event->wd);
        continue;
      }
      if (event->len == 0) continue;
      const QString path = parent + QLatin1Char('/') + QFile::decodeName(event->name);
      const bool isFolder = (event->mask & IN_ISDIR) != 0;
      if (isFolder) {
        // A folder made or moved in joins the watch with what it holds.
        if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) addTree(path, true);
        // `addTree` may have hit the watch limit and closed the descriptor.
        if (_fd < 0) return;
        continue;
      }
      if ((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) == 0) continue;
      // A link moved in is no file of the tree.
      if (QFileInfo(path).isSymLink()) continue;
      // A file closed twice within one drain is reported once.
      if (!changed.contains(path)) changed << path;
    }
  }
  for (const QString& path : changed) emit fileChanged(path);
}

}  // namespace quorvel

#include "moc_inotify_directory_watch.cpp"
