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
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "desktop/pages/library/library_drag.h"
#include "desktop/pages/library/library_paper_row.h"
#include "models/project_note.h"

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
  // How a paper's process button shows; a paper waiting for credits only.
  std::function<ProcessPaperButtonFace(const Paper&)> processFace;
  // A note row was clicked, or asked for its menu.
  std::function<void(const ProjectNote&)> openNote;
  std::function<void(const ProjectNote&, QPoint globalPosition)> noteMenu;
};

// What a row's height depends on besides its paper: the list's width, its
// columns and the type and density in force.
struct PaperRowMeasure {
  int width = 0;
  bool selecting = false;
  bool showScores = true;
  bool showAbstracts = false;
  bool touch = false;
  double textScale = 1;
  double padding = 0;
  friend bool operator==(const PaperRowMeasure&, const PaperRowMeasure&) = default;
};

class PaperRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit PaperRowDelegate(PaperListView* view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Keeps the heights measured while `measure` is the one in force. The
  // heights of the measure before are kept aside too: a list that gains or
  // loses its scroll bar goes back and forth between two widths.
  void measureFor(const PaperRowMeasure& measure);
  // Forgets the heights of records no longer held anywhere, once they
  // outnumber the rows by far.
  void dropGone(int rows);
  // While the list lays out its rows, in order from the first: only those
  // between `top` and `bottom` (in the list's content) are measured, and a
  // row elsewhere not measured before takes the height measured last until
  // it is painted (outside a layout too). Ten thousand new rows would take
  // seconds to measure.
  void beginLayout(int top, int bottom);
  void endLayout() { _layingOut = false; }
  // Rows measured so far (tests and the benchmark read it).
  [[nodiscard]] qint64 rowsMeasured() const { return _rowsMeasured; }

 private:
  // A height is kept by record: a paper changed in place is a new record.
  // The weak pointer tells a record still alive from a later one that took
  // its address. Whether someone else is reading the paper narrows the
  // title, so it is part of what was measured.
  struct Measured {
    std::weak_ptr<const Json> record;
    bool reader = false;
    int height = 0;
  };

  using Heights = QHash<const void*, Measured>;
  // The height of the row's paper, measured now when `measure` says so.
  [[nodiscard]] const Measured* knownHeight(const Paper& paper, bool reader) const;
  int measureRow(const Paper& paper, int row, bool reader) const;

  PaperListView* _view;
  PaperRowMeasure _measure;
  mutable Heights _heights;
  PaperRowMeasure _earlierMeasure;
  Heights _earlierHeights;
  // The layout in progress: where the next row asked for starts.
  bool _layingOut = false;
  int _measureTop = 0, _measureBottom = 0;
  mutable int _cursor = 0;
  mutable int _lastHeight = 0;
  mutable qint64 _rowsMeasured = 0;
};

class PaperListView : public QListView {
  Q_OBJECT
 public:
  PaperListView(PaperListModel& model, QWidget* parent = nullptr);

  void setHandlers(PaperListHandlers handlers) { _handlers = std::move(handlers); }
  void setOpenPaperId(std::optional<qint64> id);
  // The welcome guide's sample paper: its row, while it is in view, is the
  // guide's paper-row target (rows are painted, so a stand-in widget lies
  // over it). None clears the target.
  void setGuidePaperId(std::optional<qint64> id);
  [[nodiscard]] QWidget* guideRow() const { return _guideRow; }
  void setOpenNoteId(std::optional<QString> id);
  void setShowScores(bool on);
  void setShowAbstracts(bool on);
  // Lays the rows out, measuring only rows not measured before under the
  // same width, columns and type.
  void doItemsLayout() override;

  [[nodiscard]] PaperListModel& paperModel() const { return _model; }
  // Rows measured so far (tests and the benchmark read it).
  [[nodiscard]] qint64 rowsMeasured() const { return _delegate->rowsMeasured(); }
  // The row's flags and layout as they are drawn now.
  [[nodiscard]] PaperRowFlags flagsFor(const Paper& paper, int row) const;
  [[nodiscard]] PaperRowLayout layoutFor(int row) const;
  [[nodiscard]] std::optional<int> hoveredRow() const { return _hoveredRow; }
  [[nodiscard]] bool keyboardFocused() const { return _keyboardFocus; }
  [[nodiscard]] bool dragging() const { return _dragRow.has_value(); }

  // Starts a drag; tests replace it (QDrag::exec runs its own event loop).
  using DragStarter = std::function<void(const LibraryDrag& drag, const QString& label)>;
  void setDragStarter(DragStarter starter) { _dragStarter = std::move(starter); }

 protected slots:
  // A paper changed in place may change its row's height; the list lays out
  // again (only changed records are measured). Selection changes name only
  // the id role and are repainted, never laid out.
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class PaperRowDelegate;
  [[nodiscard]] int rowAt(QPoint point) const;
  [[nodiscard]] PaperRowMeasure measure() const;
  void setHovered(std::optional<int> row);
  void runDrag(const Paper& paper, int row);
  void relayout();
  void placeGuideRow();

  PaperListModel& _model;
  PaperRowDelegate* _delegate;
  PaperListHandlers _handlers;
  DragStarter _dragStarter;
  std::optional<qint64> _openId;
  std::optional<qint64> _guidePaperId;
  QWidget* _guideRow = nullptr;
  std::optional<QString> _openNoteId;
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
  // A new width measures every row again, once the width has rested.
  QTimer _widthSettle;
};

}  // namespace quorvel
