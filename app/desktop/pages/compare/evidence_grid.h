#pragma once

// The evidence table's body, painted whole by one widget: the head row on the
// subtle fill, the paper column with its links and years, every cell, the
// rules between rows and the rule at the right of the paper column. It lays
// its rows out from the cells' own layouts (a row as tall as its tallest
// cell), paints only what a change touched, and keeps the editors that lie
// over the fields it shows (see EvidenceCell).
//
// The grid is one stop of its window's Tab order and walks its own stops
// inside: each row's paper link, then each cell's field (where it may be
// edited), evidence line and page link. Assistive technology sees every
// painted part as a node of its own.

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "design/kit_widget.h"
#include "desktop/pages/compare/evidence_cell.h"
#include "desktop/pages/compare/evidence_parts.h"

namespace quorvel {

class EvidenceGrid : public KitWidget {
  Q_OBJECT
 public:
  struct Head {
    QString label;
    QString description;
  };
  // A row's paper: its link (tappable with an open action) and its year.
  struct Paper {
    QString label;
    std::function<void()> onOpen;
    QString year;
  };

  explicit EvidenceGrid(QWidget* parent = nullptr);
  ~EvidenceGrid() override;

  // New heads and rows of empty cells; what the old cells held goes unsent.
  void reset(const QList<Head>& heads, int rows);
  // The paper column's link keeps the action it is given last.
  void setPaper(int row, Paper paper);
  [[nodiscard]] int rowCount() const { return static_cast<int>(_rows.size()); }
  [[nodiscard]] int columnCount() const { return static_cast<int>(_heads.size()) - 1; }
  [[nodiscard]] EvidenceCell* cell(int row, int column) const;
  [[nodiscard]] const Paper* paper(int row) const;
  // In this widget's coordinates; empty for a row that is not there.
  [[nodiscard]] QRect paperLinkRect(int row) const;
  // The paper column is `paperWidth` wide, each other column `columnWidth`,
  // and the whole grid `totalWidth` (which may keep a few pixels at the right).
  void setWidths(int paperWidth, int columnWidth, int totalWidth);
  // Called with the new height whenever the rows' heights changed it.
  void setOnHeightChanged(std::function<void(int)> onHeight) { _onHeight = std::move(onHeight); }

  // A cell's content or height changed: it is painted again, and its row and
  // those below are laid out again at the next settle().
  void cellChanged(const EvidenceCell& cell, bool relayout);
  // Lays out what changed since the last call and repaints what moved.
  void settle();
  // Sends nothing more from any cell: the table is going.
  void detach();

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Table; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Evidence table"); }
  [[nodiscard]] int accessibleItemCount() const override;
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

  // The editors tell the grid about the pointer and the focus.
  void editorHovered(EvidenceCell& cell, bool hovered);
  void editorFocused(EvidenceCell& cell, bool focused, Qt::FocusReason reason);
  // Takes the focus from an editor that is going, choosing no stop.
  void holdFocus();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool event(QEvent* event) override;
  void themeChanged() override;

 private:
  // What the pointer or the keyboard is on: a row's paper link (column -1)
  // or a part of a cell.
  struct Spot {
    int row = -1;
    int column = -1;
    EvidenceCell::Part part = EvidenceCell::Part::none;
    [[nodiscard]] bool isPaper() const { return row >= 0 && column < 0; }
    [[nodiscard]] bool valid() const { return row >= 0 && (column < 0 || part != EvidenceCell::Part::none); }
    friend bool operator==(const Spot&, const Spot&) = default;
  };
  struct Row {
    Paper paper;
    std::vector<std::unique_ptr<EvidenceCell>> cells;
    int top = 0;
    int height = 0;
    int linkHeight = 0;
    int yearHeight = 0;
    bool stale = true;
  };
  // A painted part that assistive technology sees.
  struct ItemRef {
    enum Kind { head, paperLink, year, field, toggle, quote, open, notReported } kind;
    int row = -1;
    int column = -1;
  };

  [[nodiscard]] const EvidenceLook& look() const;
  [[nodiscard]] int columnX(int column) const;
  [[nodiscard]] QRect rowRect(int row) const;
  [[nodiscard]] QRect yearRect(int row) const;
  [[nodiscard]] QRect headRect(int index) const;
  void layOutRow(Row& row, int top, bool force);
  void relayout(bool force);
  [[nodiscard]] Spot spotAt(const QPoint& point) const;
  [[nodiscard]] QRect spotRect(const Spot& spot) const;
  [[nodiscard]] bool tappable(const Spot& spot) const;
  void setHover(const Spot& spot, EvidenceCell* over);
  void pointAt(const QPoint& point);
  void activate(const Spot& spot);
  [[nodiscard]] std::vector<Spot> tabStops() const;
  [[nodiscard]] Spot currentStop() const;
  void moveFocusTo(const Spot& stop, Qt::FocusReason reason);
  bool leave(bool next);
  void reveal(const QRect& rect);
  void refreshFocusPolicy();
  [[nodiscard]] const std::vector<ItemRef>& items() const;
  [[nodiscard]] EvidenceCell::Interaction interactionOf(const EvidenceCell& target) const;

  QList<Head> _heads;  // "Paper" first
  std::vector<Row> _rows;
  int _paperWidth = 0;
  int _columnWidth = 0;
  int _totalWidth = 0;
  int _headHeight = 0;
  int _height = -1;  // none fitted yet
  bool _headStale = true;
  bool _layoutStale = true;
  mutable std::optional<EvidenceLook> _look;
  // Counts the resets and the detach: a callback that finds it moved on
  // touches no cell it held.
  quint64 _generation = 0;
  std::function<void(int)> _onHeight;

  Spot _hover;
  EvidenceCell* _hoverCell = nullptr;
  Spot _pressed;
  Spot _focusStop;  // the link stop that has the focus while the grid has it
  bool _quietFocus = false;
  mutable std::optional<std::vector<ItemRef>> _items;
};

}  // namespace quorvel
