#pragma once

// One row of the folder rail: a folder, "All papers", a smart folder, the
// possible-duplicates row or a shelf. It paints what its facts says, takes
// clicks, keys, context menus and drags, and tells the pane; it decides
// nothing about the library itself.

#include <QPointer>

class QTimer;

#include <functional>
#include <optional>

#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/pages/library/library_drag.h"
#include "desktop/widgets/d_overlays.h"
#include "models/library_shelf.h"

namespace quorvel {

class DIconButton;
class DTextField;
class FolderPane;

struct RailRowFacts {
  enum class Kind { folder, all, smart, duplicates, shelf } kind = Kind::folder;
  QString key;          // "folder-12", "all", "smart-3", "duplicates", "shelf-favourites"
  qint64 folderId = 0;  // folders and "All papers" (-1)
  QString label;
  Icon icon;
  int depth = 0;
  bool hasChildren = false;
  bool expanded = false;
  bool selected = false;
  std::optional<qint64> count;  // shown when present and, for folders, above 0
  std::optional<qint64> badge;  // a pill in place of the count
  bool kept = false;
  bool draggable = false;
  bool renamable = false;
  bool renaming = false;
  bool dragged = false;
  bool dropTarget = false;   // folders, "All papers" and the shelves take drops
  bool justToggled = false;  // the chevron turns from its old direction
  std::optional<LibraryShelf> shelf;
};

// The expand chevron of a folder row: a small button that points right while
// collapsed and turns a quarter down when expanded; its tooltip waits 600 ms.
class RailChevron : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 20;
  static constexpr int kTooltipDelayMs = 600;
  RailChevron(const QString& rowLabel, bool expanded, bool turning, Action onToggle,
              QWidget* parent = nullptr);

  [[nodiscard]] bool expanded() const { return _expanded; }
  // Degrees clockwise from pointing right, as drawn now.
  [[nodiscard]] double angle() const { return _angle.value(); }
  [[nodiscard]] QSize sizeHint() const override { return {kSize, kSize}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool _expanded;
  bool _turning;
  Action _onToggle;
  Tween<double> _angle{Millis(150), Curve::easeOut};
  QTimer* _tipTimer;
};

class RailRow : public KitWidget {
  Q_OBJECT
 public:
  using MenuBuilder = std::function<QList<DMenuItem>()>;
  RailRow(RailRowFacts facts, FolderPane& pane, Action onSelect, MenuBuilder menu, double menuWidth,
          QWidget* parent = nullptr);
  ~RailRow() override;

  [[nodiscard]] const RailRowFacts& facts() const { return _facts; }
  void setHint(std::optional<DropHint> hint);
  [[nodiscard]] std::optional<DropHint> hint() const { return _hint; }
  [[nodiscard]] DTextField* renameField() const { return _rename; }
  [[nodiscard]] RailChevron* chevron() const { return _chevron; }
  // Where the kept-on-this-computer marker is drawn, empty without one.
  [[nodiscard]] QRectF keptRect() const;
  [[nodiscard]] double indent() const;
  // Presses the "More" button's menu (the hover button's action).
  void openMenuBelow();

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _facts.label; }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return pressActionWhile(bool(_onSelect));
  }
  void doAccessibleAction(const QString& name) override;

  static constexpr double kHeight = 30;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void interactionChanged() override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The right end of the label and the kept marker's box, as painted.
  struct Trailing {
    double labelRight = 0;
    QRectF kept;
  };
  [[nodiscard]] Trailing trailing() const;
  [[nodiscard]] bool showsCount() const;
  [[nodiscard]] double fractionAt(double y) const;
  [[nodiscard]] QRectF chevronRect() const;
  void commitOnce(bool commit);
  void startDrag();

  RailRowFacts _facts;
  FolderPane& _pane;
  Action _onSelect;
  MenuBuilder _menu;
  double _menuWidth;
  std::optional<DropHint> _hint;
  DIconButton* _more = nullptr;
  RailChevron* _chevron = nullptr;
  DTextField* _rename = nullptr;
  bool _renameDone = false;
  bool _menuOpen = false;
  std::optional<QPointF> _pressAt;
  std::unique_ptr<DMenu> _ownMenu;
};

}  // namespace quorvel
