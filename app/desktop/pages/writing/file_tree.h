#pragma once

// The files and folders of the open writing as an indented tree, painted as
// one list (a rectangle per node id is kept for hit tests, no widget per
// row). It opens files, folds folders, selects with Ctrl and Shift, renames
// and creates inline, offers the context menu and moves entries by dragging
// them onto folders, scrolling its scroll view while a drag rests near an
// edge. It performs no file operation itself: everything goes to the
// FileTreeActions the page gives.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "features/writing/writing_tree.h"
#include "models/writing.h"

class QScrollArea;

namespace quorvel {

class DIconButton;
class DropRegion;
class DMenu;
struct DMenuItem;
class DTextField;

struct FileTreeActions {
  std::function<void(const QString& path, WritingFileKind kind)> create;
  std::function<void(const WritingFileNode& node, const QString& newPath)> rename;
  std::function<void(const QList<WritingFileNode>& nodes)> remove;
  std::function<void(const QList<WritingFileNode>& nodes, const QString& folder)> move;
  std::function<void(const WritingFileNode& node)> setMain;
  // None for the root.
  std::function<void(const std::optional<QString>& folder)> upload;
  std::function<void(const QStringList& paths, const QString& folder)> uploadPaths;
  std::function<void(const WritingFileNode& node)> download;
};

struct FileTreeInput {
  WritingFormat format;
  QList<WritingFileNode> files;
  std::optional<QString> activeFileId;
  QSet<QString> expandedFolders;
  bool canEdit = false;
  bool online = false;
  qint64 activeCitations = 0;
  // The papers a Plain writing cites; none for LaTeX and Typst.
  std::optional<qint64> citationCount;
};

// The icon of a node; `open` for an expanded folder.
Icon fileIcon(const WritingFileNode& node, bool open);

class FileTree : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int rowHeight = 30;
  static constexpr int gap = 1;
  // Where a top-level row's icon starts; what the tree's neighbours line up with.
  static constexpr int rowInset = 6;
  // How long a row's background and the root's drop tint take to change.
  static constexpr Millis stateFade{100};
  static constexpr Millis secondTapWindow{300};

  explicit FileTree(QWidget* parent = nullptr);
  ~FileTree() override;

  void setInput(FileTreeInput input);
  void setActions(FileTreeActions actions) { _actions = std::move(actions); }
  void setOnToggleFolder(std::function<void(const QString& path)> toggle) { _onToggle = std::move(toggle); }
  void setOnOpen(std::function<void(const WritingFileNode& node)> open) { _onOpen = std::move(open); }

  [[nodiscard]] const FileTreeInput& input() const { return _input; }
  [[nodiscard]] bool editable() const { return _input.canEdit && _input.online; }
  [[nodiscard]] const QList<TreeRow>& rows() const { return _rows; }
  [[nodiscard]] const QStringList& selection() const { return _selection; }
  // In this widget's coordinates; empty for a row not shown.
  [[nodiscard]] QRect rowRect(const QString& nodeId) const { return _rects.value(nodeId); }

  // A tap on a row, as a click with these modifiers gives.
  void tap(const QString& nodeId, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The context menu's entries for a row, or the empty area for none.
  [[nodiscard]] QList<DMenuItem> menuEntries(const std::optional<WritingFileNode>& target);
  // Keeps the target now and opens the menu after the next frame.
  void openMenu(const std::optional<WritingFileNode>& target, const QPoint& position);
  [[nodiscard]] DMenu* menu() const { return _menu.get(); }
  [[nodiscard]] const std::optional<WritingFileNode>& menuTarget() const { return _menuTarget; }
  void startRename(const QString& nodeId);
  // `parent` receives the new entry; "" for the root.
  void startCreate(const QString& parent, bool folder);
  [[nodiscard]] DTextField* nameField() const { return _nameField; }

  // Drops: the folder a drop at a global point goes to, and the folder
  // marked as the drop target while something hovers (none when nothing).
  [[nodiscard]] QString dropFolderAt(const QPoint& global) const;
  void hoverDrop(const std::optional<QPoint>& global);
  [[nodiscard]] const std::optional<QString>& hoverFolder() const { return _hoverFolder; }
  [[nodiscard]] bool dragging() const { return _drag.has_value(); }
  // What follows the pointer during a drag, over the whole window; null
  // while none is shown.
  [[nodiscard]] QWidget* dragFeedback() const { return _dragFeedback; }
  // The background a row was painted with last (invalid before its first paint).
  [[nodiscard]] QColor rowFill(const QString& nodeId) const { return _fills.value(nodeId).value(); }
  [[nodiscard]] bool autoScrolling() const { return bool(_ticker); }
  // Takes files dropped from the system onto `area` (the tree's scroll view,
  // as a rule) as uploads into the folder under the pointer, and keeps the
  // page's import layer out of the way there.
  void acceptSystemDrops(QWidget* area);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {120, rowHeight}; }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::List; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Writing files"); }
  [[nodiscard]] int accessibleItemCount() const override { return int(_rows.size()); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class ItemKind { createField, row, renameField, citations, selectionBar };
  struct Item {
    ItemKind kind;
    int row = -1;  // index into _rows
    int indent = 0;
    QRect rect;
  };
  struct Editing {
    bool creating = false;
    bool folder = false;
    QString parent;  // creating
    QString nodeId;  // renaming
  };
  struct Drag {
    QStringList ids;
    QString label;
    Icon icon;
    std::optional<QPoint> global;
  };

  void relayout();
  void placeChildren();
  [[nodiscard]] int rowIndexAt(const QPoint& local) const;
  [[nodiscard]] std::optional<int> rowIndexOf(const QString& nodeId) const;
  [[nodiscard]] std::optional<WritingFileNode> nodeOf(const QString& nodeId) const;
  [[nodiscard]] QRect visibleBounds() const;  // global
  [[nodiscard]] QScrollArea* scrollArea() const;
  [[nodiscard]] QList<WritingFileNode> selectedNodes() const;
  void choose(int row, Qt::KeyboardModifiers modifiers, bool& goOn);
  void finishEditing(bool commit);
  void beginDrag(int row);
  void updateDrag(const QPoint& global);
  void finishDrag();
  void scrollTick();
  void stopScrolling();
  void showActionsFor(int row);
  void showMenu(const QPoint& position);
  void placeDragFeedback();
  void paintRow(QPainter& painter, const Item& item);

  FileTreeInput _input;
  FileTreeActions _actions;
  std::function<void(const QString&)> _onToggle;
  std::function<void(const WritingFileNode&)> _onOpen;

  QList<TreeRow> _rows;
  QList<Item> _items;
  QHash<QString, QRect> _rects;
  QStringList _selection;
  std::optional<QString> _anchor;
  std::optional<Editing> _editing;
  DTextField* _nameField = nullptr;
  bool _nameFieldDone = false;
  bool _nameFieldEscaped = false;
  // Owned by its area; dropped with the tree when the area outlives it.
  QPointer<DropRegion> _systemDrops;
  std::optional<WritingFileNode> _menuTarget;
  std::unique_ptr<DMenu> _menu;
  QWidget* _menuAnchor = nullptr;
  DIconButton* _rowActions = nullptr;
  DIconButton* _deleteSelected = nullptr;
  int _hoverRow = -1;
  int _focusRow = -1;
  std::optional<QString> _lastTapped;
  Millis _lastTapAt{0};

  std::optional<int> _pressRow;
  QPoint _pressAt;
  std::optional<Drag> _drag;
  QPointer<QWidget> _dragFeedback;
  std::optional<QString> _hoverFolder;
  // Per node id: the row's background on its way to its state's colour.
  QHash<QString, Tween<QColor>> _fills;
  Tween<double> _rootTint{stateFade};
  std::unique_ptr<FrameClock::Subscription> _ticker;
  std::optional<Millis> _lastTick;
};

}  // namespace quorvel
