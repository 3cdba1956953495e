#pragma once

// Files dragged from the system onto an open project's page are imported
// into that project after one confirmation. The layer covers the page:
// while files are dragged over it, an overlay says where they will land;
// once they are dropped it hands them to the import coordinator, and the
// overlay turns into the confirmation with the count, the size and the
// credits. Parts of a page that take dropped files themselves mark their
// area as a DropRegion; inside one the layer stays out of the way and the
// region gets the drop. A region only covers the part of it that its
// scroll view shows.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "features/capture/reference_recognition.h"

namespace quorvel {

class DesktopServices;
class DropOverlay;
class ImportCoordinator;

class ImportDropLayer : public QWidget {
  Q_OBJECT
 public:
  ImportDropLayer(DesktopServices& services, QWidget* parent = nullptr);

  // The project the drops go to, and its name for the overlay.
  void setProject(const QString& projectId, const QString& label);
  // The page under the layer.
  void setPage(QWidget* page);

  // Whether a registered region covers a point of this layer.
  [[nodiscard]] bool regionCovers(const QPoint& position) const;
  [[nodiscard]] bool overRegion() const { return _overRegion; }
  [[nodiscard]] DropOverlay* overlay() const { return _overlay; }
  [[nodiscard]] const QString& projectId() const { return _projectId; }

  // The layer nearest above `widget`, or null.
  static ImportDropLayer* of(const QWidget* widget);
  void addRegion(QWidget* region);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  [[nodiscard]] ImportCoordinator* coordinator() const;

  DesktopServices& _services;
  QString _projectId;
  QString _label = QStringLiteral("this project");
  QPointer<QWidget> _page;
  QList<QPointer<QWidget>> _regions;
  std::optional<QPoint> _lastPosition;
  bool _overRegion = false;
  DropOverlay* _overlay;
};

// Marks `area` as taking dropped files itself: `onDrop` gets the paths and
// the position, `onHover` the position while a drag is inside and none when
// it leaves or ends. The region joins the nearest layer above it once shown.
class DropRegion : public QObject {
  Q_OBJECT
 public:
  using Drop = std::function<void(const QStringList& paths, const QPoint& position)>;
  using Hover = std::function<void(std::optional<QPoint> position)>;
  DropRegion(QWidget* area, Drop onDrop, Hover onHover = {});
  [[nodiscard]] QWidget* area() const { return _area; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _area;
  Drop _onDrop;
  Hover _onHover;
  std::optional<QPoint> _last;
};

// The panel over the page while files are dragged or a drop waits for its
// confirmation. Without a pending drop it lets the pointer through.
class DropOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit DropOverlay(QWidget* parent = nullptr);
  void present(const QString& label, const std::optional<PendingDrop>& drop,
               std::optional<qint64> creditsPerPaper, std::function<void()> onCancel,
               std::function<void()> onConfirm);
  [[nodiscard]] QString text() const;
  [[nodiscard]] QString summary() const;
  [[nodiscard]] QString confirmLabel() const;
  [[nodiscard]] bool pending() const { return _drop.has_value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString _label;
  std::optional<PendingDrop> _drop;
  std::optional<qint64> _credits;
  std::function<void()> _onCancel;
  QWidget* _buttons;
};

}  // namespace quorvel
