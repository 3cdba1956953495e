/*
 * Paints a table of papers and evidence cells as one widget, and turns pointer, keyboard and
 * accessibility input into actions on the painted parts. Content calls such as reset(),
 * setPaper(), setWidths() and cellChanged() mostly just mark rows stale; settle() then measures
 * the stale ones, stacks them and fits the widget's height, so geometry is current only after it
 * has run with a positive total width. Input is resolved to a Spot (row, column, part), and link
 * clicks, activation keys and assistive technology meet in activate(). The style and the
 * accessible item list are caches that must be cleared when what they derive from changes. Actions
 * and saves can lead back into reset(), which frees the cells, so code that runs them touches no
 * cell afterwards unless _generation is unchanged.
 */
#include "desktop/pages/compare/evidence_grid.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "design/focus_highlight.h"
#include "design/paint.h"
#include "design/plain_text.h"

namespace quorvel {

namespace {

// Wide enough that a head measures as one line.
constexpr double kUnboundedHeadWidth = 1e6;
// The room kept around a part scrolled into view.
constexpr int kRevealMargin = 12;

}  // namespace

EvidenceGrid::EvidenceGrid(QWidget* parent) : KitWidget(parent) {
  setAccessibleName(QStringLiteral("Evidence table"));
  // Without tracking, Qt sends moves only while a button is held, and hover and the editors that
  // open under the pointer would not work.
  setMouseTracking(true);
  // An empty grid has nothing to stop at; refreshFocusPolicy() turns this into Qt::TabFocus once a
  // layout finds stops.
  setFocusPolicy(Qt::NoFocus);
  // The grid paints all of itself (its paint event fills it first): the
  // background the scroll area asks for, and what lies beneath, would be a
  // second and third fill of a table some thousands of pixels tall.
  setAutoFillBackground(false);
  // Qt no longer clears the area before a paint, so paintEvent() has to fill the entire clip, even
  // when there are no heads.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

EvidenceGrid::~EvidenceGrid() = default;

// ---- content -------------------------------------------------------------------------------

void EvidenceGrid::reset(const QList<Head>& heads, int rows) {
  // Tells an editorFocused() call that is still waiting on a save that its cell is gone.
  ++_generation;
  for (Row& row : _rows) {
    for (const auto& cell : row.cells) {
      // Cells are detached before their editors are dropped, so that an editor losing the focus on
      // its way out finds a cell that no longer sends.
      cell->detach();
      cell->dropEditor();
    }
  }
  _rows.clear();
  _heads = heads;
  _hover = {};
  // _hoverCell points into the rows just freed, so it is cleared with them; the spots are cleared
  // because their indices now mean other cells.
  _hoverCell = nullptr;
  _pressed = {};
  _focusStop = {};
  _items.reset();
  _rows.resize(static_cast<std::size_t>(std::max(0, rows)));
  // The first head belongs to the paper column, so four heads give three cells a row. With no
  // heads this is -1 and the loop below makes no cells.
  const int columns = columnCount();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) _rows[r].cells.push_back(std::make_unique<EvidenceCell>(*this, r, c));
  }
  _headStale = true;
  // Nothing is measured here: the new rows start stale and get their places at the next settle().
  _layoutStale = true;
  update();
}

void EvidenceGrid::setPaper(int row, Paper paper) {
  if (row < 0 || row >= rowCount()) return;
  Row& target = _rows[row];
  // Functions cannot be compared, so an action counts by its presence alone: one action replaced
  // by another looks the same, while gaining or losing one changes how the link is drawn and
  // measured.
  const bool shownSame = paper.label == target.paper.label && paper.year == target.paper.year &&
                         static_cast<bool>(paper.onOpen) == static_cast<bool>(target.paper.onOpen);
  // The link runs the action it was given last; only what it shows changing
  // lays the row out and paints it again.
  target.paper = std::move(paper);
  // The new action is already stored at this point, so returning early loses nothing.
  if (shownSame) return;
  target.stale = true;
  _layoutStale = true;
  _items.reset();
  update(rowRect(row));
}

EvidenceCell* EvidenceGrid::cell(int row, int column) const {
  // A paper spot has column -1 and so gets nullptr here, which callers use to tell that there is
  // no cell.
  if (row < 0 || row >= rowCount() || column < 0 || column >= static_cast<int>(_rows[row].cells.size()))
    return nullptr;
  // The grid keeps ownership; the pointer holds until the next reset().
  return _rows[row].cells[column].get();
}

const EvidenceGrid::Paper* EvidenceGrid::paper(int row) const {
  // Points into _rows, so it is good until the next reset(), and its contents change with
  // setPaper().
  return row >= 0 && row < rowCount() ? &_rows[row].paper : nullptr;
}

void EvidenceGrid::setWidths(int paperWidth, int columnWidth, int totalWidth) {
  if (paperWidth == _paperWidth && columnWidth == _columnWidth && totalWidth == _totalWidth) return;
  _paperWidth = paperWidth;
  _columnWidth = columnWidth;
  _totalWidth = totalWidth;
  // Texts wrap to the column widths, so a new width can change the height of any row.
  for (Row& row : _rows) row.stale = true;
  _headStale = true;
  _layoutStale = true;
  setFixedWidth(totalWidth);
  update();
}

void EvidenceGrid::cellChanged(const EvidenceCell& cell, bool relayout) {
  // A quote opened or a value edited changes which parts exist, so the item list is built again
  // even when no height changed.
  _items.reset();
  // This is the cell's place from the last layout; if it grows or moves, relayout() repaints the
  // rest.
  update(cell.rect());
  if (!relayout || cell.row() >= rowCount()) return;
  _rows[cell.row()].stale = true;
  _layoutStale = true;
}

void EvidenceGrid::detach() {
  // Also stops an editorFocused() call whose save led here from going on with its cell.
  ++_generation;
  for (Row& row : _rows) {
    row.paper.onOpen = {};
    for (const auto& cell : row.cells) cell->detach();
  }
}

// ---- layout --------------------------------------------------------------------------------

const EvidenceLook& EvidenceGrid::look() const {
  // Built on first use and kept until themeChanged() drops it, since measuring and painting must
  // use the same fonts.
  if (!_look) _look = EvidenceLook::of(this);
  return *_look;
}

// With a paper column of 200 and columns of 150, column 0 starts at 200 and column 2 at 500.
int EvidenceGrid::columnX(int column) const { return _paperWidth + column * _columnWidth; }

QRect EvidenceGrid::rowRect(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  return QRect(0, _rows[row].top, width(), _rows[row].height);
}

QRect EvidenceGrid::paperLinkRect(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  const QMargins& m = kTableStyle.paperMargins;
  // The height is the one measured by layOutRow(), not the row's full height, so the empty space
  // beneath a short link is not part of it.
  return QRect(m.left(), _rows[row].top + m.top(), _paperWidth - m.left() - m.right(), _rows[row].linkHeight);
}

QRect EvidenceGrid::yearRect(int row) const {
  const QRect link = paperLinkRect(row);
  if (link.isNull()) return {};
  // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1: a link at top
  // 10 and 20 tall has bottom 29, and the year starts at 30 plus the spacing.
  return QRect(link.left(), link.bottom() + 1 + kTableStyle.paperSpacing, link.width(),
               _rows[row].yearHeight);
}

QRect EvidenceGrid::headRect(int index) const {
  if (index < 0 || index >= _heads.size()) return {};
  // Head indices run one ahead of cell columns: head 1 stands over column 0.
  return index == 0 ? QRect(0, 0, _paperWidth, _headHeight)
                    : QRect(columnX(index - 1), 0, _columnWidth, _headHeight);
}

void EvidenceGrid::layOutRow(Row& row, int top, bool force) {
  const EvidenceTableStyle& s = kTableStyle;
  const EvidenceLook& l = look();
  // A row that merely moved keeps its measured link and year heights; measuring text is the costly
  // part.
  if (row.stale || force) {
    const int inner = _paperWidth - s.paperMargins.left() - s.paperMargins.right();
    const bool opens = static_cast<bool>(row.paper.onOpen);
    row.linkHeight =
        linkHeight(linkShownText(row.paper.label, opens), opens ? l.paper : l.paperInert, opens, inner);
    row.yearHeight = static_cast<int>(std::ceil(measureText(row.paper.year, l.meta, inner).height()));
  }
  // A row is as tall as its tallest cell, or its paper's link and year.
  int height =
      s.paperMargins.top() + row.linkHeight + s.paperSpacing + row.yearHeight + s.paperMargins.bottom();
  // With margins of 10, a link of 20, spacing of 4 and a year of 16, the paper needs 60; cells of
  // 48 and 90 make the row 90 tall.
  for (const auto& cell : row.cells) height = std::max(height, cell->layOut(l, _columnWidth, force));
  row.top = top;
  row.height = height;
  row.stale = false;
  // Cells are placed after the row's height is known, each at the row's top, also when the row has
  // only been pushed up or down.
  for (std::size_t c = 0; c < row.cells.size(); ++c)
    row.cells[c]->place(QPoint(columnX(static_cast<int>(c)), top));
}

void EvidenceGrid::settle() { relayout(false); }

void EvidenceGrid::relayout(bool force) {
  if (!_layoutStale && !force) return;
  // Cleared before the width check without losing work: the rows and the head keep their own stale
  // flags, and setWidths() raises this one again.
  _layoutStale = false;
  // Cells wider than nothing: the widths come with the first layout pass.
  if (_totalWidth <= 0) return;
  const EvidenceLook& l = look();
  if (_headStale || force) {
    _headStale = false;
    int headHeight = 0;
    for (const Head& head : _heads) {
      const QSizeF size = measureText(head.label, l.head, kUnboundedHeadWidth, {.wrap = false});
      headHeight = std::max(headHeight, static_cast<int>(std::ceil(size.height())));
    }
    headHeight += kTableStyle.headMargins.top() + kTableStyle.headMargins.bottom();
    // A new head height moves the content under it, so the whole widget is painted again.
    if (headHeight != _headHeight) update();
    _headHeight = headHeight;
  }
  // _height is -1 until the first fit, which would spoil the repaint arithmetic below.
  const int heightBefore = std::max(0, _height);
  int y = _headHeight;
  int movedFrom = -1;
  for (Row& row : _rows) {
    const int topBefore = row.top;
    const int rowHeightBefore = row.height;
    // A change of height in one row shifts the tops of those below it, so they are laid out again
    // here without being stale themselves.
    if (row.stale || force || row.top != y) layOutRow(row, y, force);
    if (movedFrom < 0 && (row.top != topBefore || row.height != rowHeightBefore))
      movedFrom = std::min(topBefore, row.top);
    y += row.height;
  }
  // What moved is painted again from its old place down.
  if (movedFrom >= 0) update(QRect(0, movedFrom, width(), std::max(heightBefore, y) - movedFrom));
  _items.reset();
  // The stops depend on what the cells hold now, so the focus policy is decided after each layout.
  refreshFocusPolicy();
  if (y != _height) {
    // Stored before the callback, which comes last, so a listener that calls back in finds the new
    // height and finished rows.
    _height = y;
    setFixedHeight(y);
    if (_onHeight) _onHeight(y);
  }
}

// ---- painting ------------------------------------------------------------------------------

EvidenceCell::Interaction EvidenceGrid::interactionOf(const EvidenceCell& cell) const {
  EvidenceCell::Interaction interaction;
  // Being over the cell and being over one of its parts are separate: the pointer on a cell's
  // empty space sets the first with the part left at none.
  interaction.hovered = _hoverCell == &cell;
  if (_hover.row == cell.row() && _hover.column == cell.column()) interaction.hoveredPart = _hover.part;
  if (_focusStop.row == cell.row() && _focusStop.column == cell.column() && showsFocusRing(this))
    interaction.focusedPart = _focusStop.part;
  return interaction;
}

void EvidenceGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const EvidenceLook& l = look();
  const QRect clip = event->rect();
  // Comes before the early return because Qt leaves the area uncleared for this widget.
  painter.fillRect(clip, l.surface);
  if (_heads.isEmpty()) return;
  painter.fillRect(QRect(0, 0, width(), _headHeight), l.headFill);
  painter.setPen(l.divider);
  for (const Row& row : _rows) {
    // Drawn at each row's top, so the first line also parts the head from the rows and the last
    // row gets none beneath it.
    if (row.top >= clip.top() && row.top <= clip.bottom()) painter.drawLine(0, row.top, width(), row.top);
  }
  if (clip.top() < _headHeight) {
    for (int i = 0; i < _heads.size(); ++i) {
      const QRect rect = headRect(i);
      if (!rect.intersects(clip)) continue;
      // The paper column's head may wrap to its one line; the others stay on one.
      paintText(painter, QRectF(rect.marginsRemoved(kTableStyle.headMargins)), _heads[i].label, l.head,
                {.maxLines = 1, .wrap = i == 0});
    }
  }
  for (int r = 0; r < rowCount(); ++r) {
    const Row& row = _rows[r];
    // A row covers its top up to, but not including, top + height, so a row that ends exactly
    // where the clip starts is skipped.
    if (row.top > clip.bottom() || row.top + row.height <= clip.top()) continue;
    if (clip.left() < _paperWidth) {
      const bool opens = static_cast<bool>(row.paper.onOpen);
      const Spot link{r, -1, EvidenceCell::Part::none};
      // The pointer lights a link that opens something; the keyboard does so only while the focus
      // ring is to be shown.
      const bool lit = opens && (_hover == link || (_focusStop == link && showsFocusRing(this)));
      painter.setRenderHint(QPainter::Antialiasing);
      paintLink(painter, QRectF(paperLinkRect(r)), linkShownText(row.paper.label, opens),
                opens ? l.paper : l.paperInert, opens, lit);
      painter.setRenderHint(QPainter::Antialiasing, false);
      paintText(painter, QRectF(yearRect(r)), row.paper.year, l.meta);
    }
    for (const auto& cell : row.cells) {
      if (cell->rect().intersects(clip)) cell->paint(painter, l, interactionOf(*cell));
    }
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The rule at the right of the paper column, over the rows.
  painter.fillRect(QRect(_paperWidth - 1, 0, 1, height()), l.divider);
}

// ---- pointer -------------------------------------------------------------------------------

EvidenceGrid::Spot EvidenceGrid::spotAt(const QPoint& point) const {
  // A returned spot may name a cell with part none: it is not valid() and not tappable, but
  // pointAt() still learns from it which cell the pointer is over.
  if (point.y() < _headHeight) return {};
  const auto row = std::find_if(_rows.begin(), _rows.end(), [&](const Row& candidate) {
    return point.y() >= candidate.top && point.y() < candidate.top + candidate.height;
  });
  if (row == _rows.end()) return {};
  const int r = static_cast<int>(row - _rows.begin());
  if (point.x() < _paperWidth) return paperLinkRect(r).contains(point) ? Spot{r, -1, {}} : Spot{};
  if (_columnWidth <= 0) return {};
  // With a paper column of 200 and columns of 150, x = 370 gives (370 - 200) / 150 = 1. Pixels
  // right of the last column give an index for which cell() returns nullptr.
  const int c = (point.x() - _paperWidth) / _columnWidth;
  const EvidenceCell* target = cell(r, c);
  if (!target || !target->rect().contains(point)) return {};
  return {r, c, target->partAt(point)};
}

QRect EvidenceGrid::spotRect(const Spot& spot) const {
  // Checked first, since cell() has no cell for column -1. A spot whose row is gone yields an
  // empty rectangle.
  if (spot.isPaper()) return paperLinkRect(spot.row);
  const EvidenceCell* target = cell(spot.row, spot.column);
  if (!target) return {};
  switch (spot.part) {
    case EvidenceCell::Part::field:
      return target->fieldRect();
    case EvidenceCell::Part::toggle:
      return target->evidenceRect();
    case EvidenceCell::Part::open:
      return target->openRect();
    case EvidenceCell::Part::none:
      return target->rect();
  }
  return {};
}

bool EvidenceGrid::tappable(const Spot& spot) const {
  // Indexes the row directly, so a paper spot passed in must name an existing row.
  if (spot.isPaper()) return static_cast<bool>(_rows[spot.row].paper.onOpen);
  const EvidenceCell* target = cell(spot.row, spot.column);
  if (!target) return false;
  return spot.part == EvidenceCell::Part::toggle ||
         (spot.part == EvidenceCell::Part::open && target->opens());
}

void EvidenceGrid::setHover(const Spot& spot, EvidenceCell* over) {
  if (spot == _hover && over == _hoverCell) return;
  if (over != _hoverCell) {
    if (_hoverCell) {
      update(_hoverCell->rect());
      // The editor the pointer leaves is asked to close when idle rather than dropped, as it may
      // still be in use.
      _hoverCell->closeEditorWhenIdle();
    }
    if (over) update(over->rect());
  }
  // Both the part left and the part entered are repainted, the old one while _hover still holds
  // it. Spots with part none are skipped; their cells were covered above when the cell changed.
  for (const Spot& changed : {_hover, spot}) {
    if (changed.valid()) update(spotRect(changed));
  }
  _hover = spot;
  _hoverCell = over;
  if (tappable(spot)) {
    setCursor(Qt::PointingHandCursor);
  } else if (spot.part == EvidenceCell::Part::field) {
    setCursor(Qt::IBeamCursor);
  } else {
    unsetCursor();
  }
}

void EvidenceGrid::pointAt(const QPoint& point) {
  const Spot spot = spotAt(point);
  EvidenceCell* over = spot.column >= 0 ? cell(spot.row, spot.column) : nullptr;
  setHover(spot, over);
  // The pointer over a field finds an editor there, so a press places the
  // caret, selects and drags as in any text field.
  if (over && spot.part == EvidenceCell::Part::field) over->openEditor();
}

void EvidenceGrid::mouseMoveEvent(QMouseEvent* event) {
  // Moves arrive here for the grid's own surface; an open editor reports the pointer through
  // editorHovered() instead.
  pointAt(event->position().toPoint());
  KitWidget::mouseMoveEvent(event);
}

void EvidenceGrid::enterEvent(QEnterEvent* event) {
  // A table shown under the pointer shows what the pointer is on at once.
  pointAt(event->position().toPoint());
  // Not the kit's enter, which paints the whole widget again.
  QWidget::enterEvent(event);
}

void EvidenceGrid::leaveEvent(QEvent* event) {
  setHover({}, nullptr);
  // Not the kit's leave, which paints the whole widget again.
  QWidget::leaveEvent(event);
}

void EvidenceGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return KitWidget::mousePressEvent(event);
  const QPoint point = event->position().toPoint();
  const Spot spot = spotAt(point);
  if (spot.part == EvidenceCell::Part::field) {
    // A press that came with no move before it: the editor is made now and
    // takes the caret where the press was.
    CellField* editor = cell(spot.row, spot.column)->edit(Qt::MouseFocusReason);
    // The document scrolls inside the editor's viewport, so the press is mapped there and not to
    // the editor's frame.
    editor->setTextCursor(editor->cursorForPosition(editor->viewport()->mapFrom(this, point)));
    return;
  }
  // Set on each left press outside a field, so a press on empty space also forgets an older one.
  _pressed = tappable(spot) ? spot : Spot{};
}

void EvidenceGrid::mouseReleaseEvent(QMouseEvent* event) {
  // Taken out before anything runs, since the action may reset the grid or not return for a while.
  const Spot pressed = std::exchange(_pressed, Spot{});
  // A press dragged off the link and released elsewhere runs nothing.
  if (event->button() == Qt::LeftButton && pressed.valid() &&
      spotAt(event->position().toPoint()) == pressed) {
    activate(pressed);
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

void EvidenceGrid::activate(const Spot& spot) {
  if (spot.isPaper()) {
    // A copy: the action may rebuild the view that holds the grid.
    const auto onOpen = _rows[spot.row].paper.onOpen;
    // The spot passed in may be _focusStop itself, which a reset() clears, so nothing reads it
    // after the action has run.
    if (onOpen) onOpen();
    return;
  }
  EvidenceCell* target = cell(spot.row, spot.column);
  if (!target) return;
  switch (spot.part) {
    case EvidenceCell::Part::field:
      target->edit();
      break;
    case EvidenceCell::Part::toggle:
      target->setEvidenceOpen(!target->evidenceOpen());
      break;
    case EvidenceCell::Part::open:
      target->openSource();
      break;
    case EvidenceCell::Part::none:
      break;
  }
}

bool EvidenceGrid::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // Starts after the paper column's head, which shows no tip. The head's rectangle goes with the
    // tip so that Qt hides it when the pointer leaves that head.
    for (int i = 1; i < _heads.size(); ++i) {
      if (!headRect(i).contains(help->pos()) || _heads[i].description.isEmpty()) continue;
      QToolTip::showText(help->globalPos(), plainToolTip(_heads[i].description), this, headRect(i));
      return true;
    }
    QToolTip::hideText();
    // An ignored tool tip event is offered by Qt to the parent widget, which may have a tip of its
    // own.
    event->ignore();
    return true;
  }
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) themeChanged();
  return KitWidget::event(event);
}

void EvidenceGrid::themeChanged() {
  // Dropped before the layout, which would otherwise measure with the old fonts. The layout is
  // forced because a theme change marks no row stale.
  _look.reset();
  _headStale = true;
  relayout(true);
  update();
}

// ---- editors -------------------------------------------------------------------------------

void EvidenceGrid::editorHovered(EvidenceCell& over, bool hovered) {
  // The pointer leaving an editor does not clear the hover here; the grid's own move or leave
  // event settles what it is on next.
  if (!hovered) {
    over.closeEditorWhenIdle();
    return;
  }
  setHover({over.row(), over.column(), EvidenceCell::Part::field}, &over);
}

void EvidenceGrid::editorFocused(EvidenceCell& target, bool focused, Qt::FocusReason reason) {
  // The frame shows the focus.
  update(target.rect());
  if (focused) {
    // The focus is now in the editor, so the painted link that had it gives up its stop and its
    // ring.
    if (_focusStop.valid()) update(spotRect(std::exchange(_focusStop, Spot{})));
    return;
  }
  // Leaving the field always commits; the save may bring a new table at once.
  const quint64 generation = _generation;
  // The save can reach reset(), which frees target, so the generation is compared before target is
  // used again.
  target.save();
  if (generation != _generation) return;
  // A menu of the field, or another window for a while, hands the focus back.
  if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) target.closeEditorWhenIdle();
}

void EvidenceGrid::holdFocus() {
  // setFocus() leads into focusInEvent(), which would otherwise pick a stop; the flag makes it
  // return early.
  _quietFocus = true;
  setFocus(Qt::OtherFocusReason);
  _quietFocus = false;
}

// ---- keyboard ------------------------------------------------------------------------------

std::vector<EvidenceGrid::Spot> EvidenceGrid::tabStops() const {
  std::vector<Spot> stops;
  for (int r = 0; r < rowCount(); ++r) {
    const Row& row = _rows[r];
    // Stops come in reading order, row by row. A row with an opening paper and one editable cell
    // with a closed quote gives three: link, field, toggle. Opening the quote adds a fourth if its
    // source can be opened.
    if (row.paper.onOpen) stops.push_back({r, -1, EvidenceCell::Part::none});
    for (int c = 0; c < static_cast<int>(row.cells.size()); ++c) {
      const EvidenceCell& target = *row.cells[c];
      if (target.editable()) stops.push_back({r, c, EvidenceCell::Part::field});
      if (target.hasQuote()) stops.push_back({r, c, EvidenceCell::Part::toggle});
      if (target.evidenceOpen() && target.hasQuote() && target.opens())
        stops.push_back({r, c, EvidenceCell::Part::open});
    }
  }
  return stops;
}

EvidenceGrid::Spot EvidenceGrid::currentStop() const {
  const QWidget* focus = QApplication::focusWidget();
  if (!focus) return {};
  // The grid holds the focus itself for painted links, while a field's focus sits in its editor or
  // a child of it, which the search below finds.
  if (focus == this) return _focusStop;
  for (const Row& row : _rows) {
    for (const auto& target : row.cells) {
      const CellField* editor = target->field();
      if (editor && (editor == focus || editor->isAncestorOf(focus)))
        return {target->row(), target->column(), EvidenceCell::Part::field};
    }
  }
  return {};
}

void EvidenceGrid::refreshFocusPolicy() {
  // The grid is a stop of the window's order while it has stops of its own.
  const Qt::FocusPolicy policy = tabStops().empty() ? Qt::NoFocus : Qt::TabFocus;
  if (focusPolicy() != policy) setFocusPolicy(policy);
}

void EvidenceGrid::moveFocusTo(const Spot& stop, Qt::FocusReason reason) {
  // A field's focus belongs to its editor, so _focusStop is left alone here; editorFocused()
  // clears it when the editor reports the focus.
  if (!stop.isPaper() && stop.part == EvidenceCell::Part::field) {
    if (EvidenceCell* target = cell(stop.row, stop.column)) {
      target->edit(reason);
      reveal(target->fieldRect());
    }
    return;
  }
  const Spot before = std::exchange(_focusStop, stop);
  // Quiet, because the stop is already chosen and focusInEvent() would choose again from the
  // reason.
  if (!hasFocus()) {
    _quietFocus = true;
    setFocus(reason);
    _quietFocus = false;
  }
  if (before.valid()) update(spotRect(before));
  // Taking the focus from an editor saves its cell, which may have brought a new table; a stop
  // that no longer exists then gives an empty rectangle and nothing is shown or scrolled.
  update(spotRect(stop));
  reveal(spotRect(stop));
  // Items and tab stops are numbered differently, as items include heads and years: with three
  // heads, the first paper link is item 3 though it may be stop 0.
  const std::vector<ItemRef>& all = items();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ItemRef& item = all[i];
    const bool paperStop = stop.isPaper() && item.kind == ItemRef::paperLink && item.row == stop.row;
    const bool cellStop = !stop.isPaper() && item.row == stop.row && item.column == stop.column &&
                          ((item.kind == ItemRef::toggle && stop.part == EvidenceCell::Part::toggle) ||
                           (item.kind == ItemRef::open && stop.part == EvidenceCell::Part::open));
    if (paperStop || cellStop) notifyAccessibleItemFocus(static_cast<int>(i));
  }
}

bool EvidenceGrid::focusNextPrevChild(bool next) {
  const std::vector<Spot> stops = tabStops();
  const Spot current = currentStop();
  const auto at = std::find(stops.begin(), stops.end(), current);
  qsizetype to = 0;
  // With no current stop, Tab starts at the first and Backtab at the last. Otherwise one step is
  // taken: from the last of five stops, index 4, Tab gives 5, which is past the end and leaves the
  // grid.
  if (at == stops.end()) {
    to = next ? 0 : static_cast<qsizetype>(stops.size()) - 1;
  } else {
    to = (at - stops.begin()) + (next ? 1 : -1);
  }
  if (stops.empty() || to < 0 || to >= static_cast<qsizetype>(stops.size())) return leave(next);
  moveFocusTo(stops[to], next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool EvidenceGrid::leave(bool next) {
  // The grid is one stop of the window's order: from the grid itself, the
  // order goes on to what follows or precedes the table.
  if (QApplication::focusWidget() != this) holdFocus();
  // Forgotten before moving on, so that having the focus without a stop afterwards means that the
  // focus found nowhere else to go.
  if (_focusStop.valid()) update(spotRect(std::exchange(_focusStop, Spot{})));
  const bool moved = KitWidget::focusNextPrevChild(next);
  // A table alone in its window goes round.
  if (hasFocus() && !_focusStop.valid()) {
    const std::vector<Spot> stops = tabStops();
    if (!stops.empty())
      moveFocusTo(next ? stops.front() : stops.back(), next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  }
  return moved;
}

void EvidenceGrid::keyPressEvent(QKeyEvent* event) {
  // Keys an editor does not use travel up to the grid, so hasFocus() keeps them from running a
  // link. Held keys act once, or a toggle would flicker.
  if (hasFocus() && _focusStop.valid() && isActivationKey(event) && !event->isAutoRepeat()) {
    activate(_focusStop);
    return;
  }
  KitWidget::keyPressEvent(event);
}

void EvidenceGrid::focusInEvent(QFocusEvent* event) {
  // Not the kit's focus handling, which paints the whole widget again.
  QWidget::focusInEvent(event);
  if (_quietFocus) return;
  const std::vector<Spot> stops = tabStops();
  if (stops.empty()) return;
  // Tab comes in at the first stop, Backtab at the last; focus coming back
  // (the window active again) returns to the stop it left, if any.
  Spot stop;
  if (event->reason() == Qt::TabFocusReason) {
    stop = stops.front();
  } else if (event->reason() == Qt::BacktabFocusReason) {
    // Both ends may be fields, in which case moveFocusTo() hands the focus on to an editor.
    stop = stops.back();
  } else if (std::find(stops.begin(), stops.end(), _focusStop) != stops.end()) {
    stop = _focusStop;
  }
  if (stop.valid()) moveFocusTo(stop, event->reason());
}

void EvidenceGrid::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // The stop is kept, not cleared, so focusInEvent() can return to it; the repaint takes its ring
  // away.
  if (_focusStop.valid()) update(spotRect(_focusStop));
}

void EvidenceGrid::reveal(const QRect& rect) {
  if (rect.isEmpty()) return;
  // Every scroll area the grid lies in brings the part into view, as they
  // would a focused widget of their own.
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(ancestor);
    QWidget* content = area ? area->widget() : nullptr;
    // Passes over areas that hold the grid somewhere other than in their scrolled content.
    if (!content || (content != this && !content->isAncestorOf(this))) continue;
    // Mapped anew for each area, since scrolling an inner one has already moved the part within
    // the outer ones.
    const QPoint centre = mapTo(content, rect.center());
    // The margins reach from the centre to the edges and a little beyond: a part 100 by 20 asks
    // for 62 sideways and 22 up and down.
    area->ensureVisible(centre.x(), centre.y(), rect.width() / 2 + kRevealMargin,
                        rect.height() / 2 + kRevealMargin);
  }
}

// ---- accessibility -------------------------------------------------------------------------

const std::vector<EvidenceGrid::ItemRef>& EvidenceGrid::items() const {
  if (_items) return *_items;
  std::vector<ItemRef> all;
  // For a head, the column field is an index into _heads, with 0 the paper column; for the parts
  // of cells it is the cell's column, one less than its head's index.
  for (int i = 0; i < _heads.size(); ++i) all.push_back({ItemRef::head, -1, i});
  for (int r = 0; r < rowCount(); ++r) {
    all.push_back({ItemRef::paperLink, r, -1});
    all.push_back({ItemRef::year, r, -1});
    for (int c = 0; c < static_cast<int>(_rows[r].cells.size()); ++c) {
      const EvidenceCell& target = *_rows[r].cells[c];
      all.push_back({ItemRef::field, r, c});
      if (target.hasQuote()) all.push_back({ItemRef::toggle, r, c});
      if (target.hasQuote() && target.evidenceOpen()) {
        all.push_back({ItemRef::quote, r, c});
        // Listed whenever the quote is open, even if the source cannot be opened; it is then
        // reported as disabled, while tabStops() leaves it out.
        all.push_back({ItemRef::open, r, c});
      }
      if (target.notReportedShown()) all.push_back({ItemRef::notReported, r, c});
    }
  }
  // Positions in this list are the indices assistive technology uses, so they hold only until a
  // change of content or layout clears the cache.
  _items = std::move(all);
  return *_items;
}

int EvidenceGrid::accessibleItemCount() const { return static_cast<int>(items().size()); }

AccessibleItem EvidenceGrid::accessibleItem(int index) const {
  const std::vector<ItemRef>& all = items();
  AccessibleItem item;
  // An index from before a change may lie past the end and gets an empty item.
  if (index < 0 || index >= static_cast<int>(all.size())) return item;
  const ItemRef& ref = all[index];
  item.role = QAccessible::StaticText;
  if (ref.kind == ItemRef::head) {
    item.name = _heads[ref.column].label;
    item.role = QAccessible::ColumnHeader;
    item.description = _heads[ref.column].description;
    item.rect = headRect(ref.column);
    return item;
  }
  const Row& row = _rows[ref.row];
  // A paper link has column -1 and part none, which is exactly the spot the keyboard uses for it,
  // so the comparison below works for links of both sorts.
  const Spot stop{ref.row, ref.column,
                  ref.kind == ItemRef::toggle ? EvidenceCell::Part::toggle
                  : ref.kind == ItemRef::open ? EvidenceCell::Part::open
                                              : EvidenceCell::Part::none};
  const bool focused = hasFocus() && _focusStop == stop;
  const auto link = [&](const QString& name, bool opens, const QRect& rect) {
    item.name = name;
    item.role = opens ? QAccessible::Button : QAccessible::StaticText;
    // A link without an action stays in the list as plain, disabled text, so its label can still
    // be read.
    item.state.disabled = !opens;
    item.state.focusable = opens;
    item.state.focused = focused;
    item.rect = rect;
  };
  if (ref.kind == ItemRef::paperLink) {
    link(row.paper.label, static_cast<bool>(row.paper.onOpen), paperLinkRect(ref.row));
    return item;
  }
  if (ref.kind == ItemRef::year) {
    item.name = row.paper.year;
    item.rect = yearRect(ref.row);
    return item;
  }
  const EvidenceCell& target = *row.cells[ref.column];
  switch (ref.kind) {
    case ItemRef::field:
      // Named by its column and its paper, as a table cell is read.
      // The first head is the paper column's.
      item.name = _heads.value(ref.column + 1).label + QStringLiteral(", ") + row.paper.label;
      item.role = QAccessible::EditableText;
      item.value = target.text();
      item.description = target.text();
      item.state.readOnly = !target.editable();
      item.state.focusable = true;
      // The open editor is the field's node while it is there.
      item.state.invisible = target.field() != nullptr;
      item.rect = target.fieldRect();
      break;
    case ItemRef::toggle:
      link(QStringLiteral("Evidence"), true, target.evidenceRect());
      item.description = target.evidenceLabel();
      item.state.expandable = true;
      item.state.expanded = target.evidenceOpen();
      item.state.collapsed = !target.evidenceOpen();
      break;
    case ItemRef::quote:
      item.name = target.quoteText();
      item.rect = target.quoteRect();
      break;
    case ItemRef::open:
      link(target.openLabel(), target.opens(), target.openRect());
      break;
    case ItemRef::notReported:
      item.name = QStringLiteral("NOT REPORTED");
      item.rect = target.notReportedRect();
      break;
    default:
      break;
  }
  return item;
}

void EvidenceGrid::activateAccessibleItem(int index) {
  const std::vector<ItemRef>& all = items();
  if (index < 0 || index >= static_cast<int>(all.size())) return;
  // Copied, because the action may clear or rebuild the item list that the reference above points
  // into.
  const ItemRef ref = all[index];
  switch (ref.kind) {
    case ItemRef::paperLink:
      activate({ref.row, -1, EvidenceCell::Part::none});
      break;
    case ItemRef::field:
      activate({ref.row, ref.column, EvidenceCell::Part::field});
      break;
    case ItemRef::toggle:
      activate({ref.row, ref.column, EvidenceCell::Part::toggle});
      break;
    case ItemRef::open:
      activate({ref.row, ref.column, EvidenceCell::Part::open});
      break;
    // Heads, years, quotes and the not reported mark are there to be read and do nothing when
    // activated.
    default:
      break;
  }
}

}  // namespace quorvel

#include "moc_evidence_grid.cpp"
