#pragma once

// Wraps a component so that files dragged onto it from the system are
// reported: enter, then a move with the pointer position; moves; leave; and
// a drop, reported as one last move to the drop position and then the list of
// plain file-system paths in the order the system gave them.

#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <functional>

class QMimeData;

namespace quorvel {

struct DropCallbacks {
  std::function<void(const QStringList& paths)> onDrop;
  std::function<void()> onExit;
  std::function<void()> onEnter;                        // optional
  std::function<void(const QPointF& position)> onMove;  // optional; the component's coordinates
};

class FileDropTarget : public QWidget {
  Q_OBJECT

 public:
  // Takes ownership of `child`, which fills this widget.
  FileDropTarget(QWidget* child, DropCallbacks callbacks, QWidget* parent = nullptr);

  [[nodiscard]] QWidget* child() const { return _child; }
  // The local files of a drag; empty when it carries none.
  static QStringList localPaths(const QMimeData* data);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void move(const QPointF& position);

  QWidget* _child;
  DropCallbacks _callbacks;
};

}  // namespace quorvel
