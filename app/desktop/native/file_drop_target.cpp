/*
 * Turns Qt's drag events into the DropCallbacks. A drag is let in by dragEnterEvent just when
 * localPaths finds a local file in it; moves and the leave then follow, or a drop, whose paths are
 * extracted afresh from its own data.
 */
#include "desktop/native/file_drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel {

FileDropTarget::FileDropTarget(QWidget* child, DropCallbacks callbacks, QWidget* parent)
    : QWidget(parent), _child(child), _callbacks(std::move(callbacks)) {
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (_child != nullptr) layout->addWidget(_child);
}

QStringList FileDropTarget::localPaths(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // Web links and other remote URLs are skipped, so a mixed drag yields just its files.
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

void FileDropTarget::move(const QPointF& position) {
  if (_callbacks.onMove) _callbacks.onMove(position);
}

void FileDropTarget::dragEnterEvent(QDragEnterEvent* event) {
  if (localPaths(event->mimeData()).isEmpty()) {
    // Without an accepted enter Qt sends no moves or drop here, so the later handlers need not
    // check again.
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  if (_callbacks.onEnter) _callbacks.onEnter();
  move(event->position());
}

void FileDropTarget::dragMoveEvent(QDragMoveEvent* event) {
  event->acceptProposedAction();
  move(event->position());
}

void FileDropTarget::dragLeaveEvent(QDragLeaveEvent* event) {
  event->accept();
  if (_callbacks.onExit) _callbacks.onExit();
}

void FileDropTarget::dropEvent(QDropEvent* event) {
  const QStringList paths = localPaths(event->mimeData());
  event->acceptProposedAction();
  // The position goes out before the paths, so onDrop can rely on it.
  move(event->position());
  if (_callbacks.onDrop) _callbacks.onDrop(paths);
}

}  // namespace quorvel

#include "moc_file_drop_target.cpp"
