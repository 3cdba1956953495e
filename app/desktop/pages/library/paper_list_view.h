#pragma once

// The painted list of the library's papers: a QListView over the paper list
// model whose delegate paints each LibraryPaperRow from its measured layout.
// It turns pointer and keys into the row's intents (open, pick, range pick,
// star, read state, offline copy, process, menu) and starts drags of papers
// from a mouse, trackpad or pen, never from touch.

#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

#include "desktop/pages/library/library_drag.h"
#include "desktop/pages/library/library_paper_row.h"

namespace quorvel {

class PaperListModel;
class PaperListView;

// What the list asks of its host; each may be left empty.
struct PaperListHandlers {
  std::function<void(const Paper&)> open;
  std::function<void(const Paper&, bool shift)> pick;
  std::function<void(const Paper&)> toggleStar;
  std::function<void(const Paper&)> toggleRead;
  std::function<void(const Paper&)> toggleKeep;
  std::function<void(const Paper&)> process;
  std::function<void(const Paper&, QPoint globalPosition)> paperMenu;
  std::function<void(QPoint globalPosition)> backgroundMenu;
  // What a drag of the paper carries; empty when rows may not be dragged.
  std::function<QList<qint64>(const Paper&)> dragIds;
  std::function<bool(const Paper&)> keptOffline;
  std::function<bool(const Paper&)> availableOffline;
  std::function<std::optional<QString>(const Paper&)> readerName;
};

class PaperRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit PaperRowDelegate(PaperListView* view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void clearHeights() { _heights.clear(); }

 private:
  PaperListView* _view;
  mutable QHash<const void*, int> _heights;
};

class PaperListView : public QListView {
  Q_OBJECT
 public:
  PaperListView(PaperListModel& model, QWidget* parent = nullptr);

  void setHandlers(PaperListHandlers handlers) { _handlers = std::move(handlers); }
  void setOpenPaperId(std::optional<qint64> id);
  void setShowScores(bool on);
  void setShowAbstracts(bool on);

  [[nodiscard]] PaperListModel& paperModel() const { return _model; }
  // The row's flags and layout as they are drawn now.
  [[nodiscard]] PaperRowFlags flagsFor(const Paper& paper, int row) const;
  [[nodiscard]] PaperRowLayout layoutFor(int row) const;
  [[nodiscard]] std::optional<int> hoveredRow() const { return _hoveredRow; }
  [[nodiscard]] bool keyboardFocused() const { return _keyboardFocus; }
  [[nodiscard]] bool dragging() const { return _dragRow.has_value(); }

  // Starts a drag; tests replace it (QDrag::exec runs its own event loop).
  using DragStarter = std::function<void(const LibraryDrag& drag, const QString& label)>;
  void setDragStarter(DragStarter starter) { _dragStarter = std::move(starter); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class PaperRowDelegate;
  [[nodiscard]] int rowAt(QPoint point) const;
  void setHovered(std::optional<int> row);
  void runDrag(const Paper& paper, int row);
  void relayout();

  PaperListModel& _model;
  PaperRowDelegate* _delegate;
  PaperListHandlers _handlers;
  DragStarter _dragStarter;
  std::optional<qint64> _openId;
  bool _showScores = true;
  bool _showAbstracts = false;
  std::optional<int> _hoveredRow;
  bool _keyboardFocus = false;
  bool _selecting = false;
  // The press that may become a click or a drag.
  struct Press {
    int row = -1;
    QPoint position;
    PaperRowPart part = PaperRowPart::none;
    bool mayDrag = false;
    Qt::KeyboardModifiers modifiers;
  };
  std::optional<Press> _press;
  std::optional<int> _dragRow;
};

}  // namespace quorvel
