/*
 * Paints the papers, notes and loading row of the list model, caches each paper row's height, and
 * turns mouse and keyboard input into calls on the host's handlers. A layout first picks the
 * height cache that fits the current width, columns and type, then asks the delegate for each
 * row's size; rows far from the visible part take a guessed height that painting corrects later.
 * Painting, measuring and hit tests build their layout from the same flags, so a press lands on
 * the part that was drawn. A press is only remembered, and the release or a long enough move
 * decides whether it was a click or a drag.
 */
#include "desktop/pages/library/paper_list_view.h"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/library/paper_list_model.h"
#include "desktop/pages/notes/library_note_row.h"
#include "features/library/library_controller.h"
#include "features/library/library_selection.h"
#include "features/library/paper_state.h"
#include "features/paper/paper_text_format.h"
#include "widgets/markdown_text.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

namespace {

constexpr int kLoadingRowHeight = 44;
// Measuring 10,000 rows takes a few frames: a window being resized does it
// once the drag pauses, as Qt's own wrapping lists do.
constexpr int kWidthSettleMs = 100;

// Feeds both the row layout and the measure the heights are cached under, so a new density cannot
// reuse heights made with the old padding.
double rowPadding(const QWidget* widget) { return QuorvelTokens::of(widget).density.rowPadding(); }

}  // namespace

PaperRowDelegate::PaperRowDelegate(PaperListView* view) : QStyledItemDelegate(view), _view(view) {}

// Looks a height up by the record's address and accepts it only if that record is still alive and
// the reader state is the one it was measured with. The result points into the hash, so read it
// before anything is inserted.
const PaperRowDelegate::Measured* PaperRowDelegate::knownHeight(const Paper& paper, bool reader) const {
  const auto found = _heights.constFind(paper.raw().get());
  if (found == _heights.cend() || found->reader != reader || found->record.expired()) return nullptr;
  return &*found;
}

// Lays the row out at the viewport's width from top 0, since only the height matters here. The
// result replaces any entry under the same address and becomes the guess for rows not measured
// yet.
int PaperRowDelegate::measureRow(const Paper& paper, int row, bool reader) const {
  const PaperRowFlags flags = _view->flagsFor(paper, row);
  const PaperRowLayout layout =
      layoutPaperRow(paper, flags, _view->viewport()->width(), 0, QuorvelType::of(_view), rowPadding(_view));
  const int height = int(layout.height);
  _heights.insert(paper.raw().get(), Measured{paper.raw(), reader, height});
  _lastHeight = height;
  ++_rowsMeasured;
  return height;
}

// Takes the height from the first source that fits: fixed for a note or the loading row, cached
// for a known paper, guessed for a paper outside the band, measured otherwise. With a band of 700
// to 1900 and a last height of 80, a new row at 500 ends at 580 and is guessed, while one at 650
// would end at 730 and is measured. With no last height yet, the first unknown row is measured
// wherever it lies.
QSize PaperRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  Q_UNUSED(option);
  const int width = _view->viewport()->width();
  int height = kLoadingRowHeight;
  if (_view->paperModel().noteAt(index.row())) {
    height = kLibraryNoteRowHeight;
  } else if (const Paper* paper = _view->paperModel().paperAt(index.row())) {
    // Must agree with the reader name flagsFor finds, as the cached height is tied to it.
    const bool reader = _view->_handlers.readerName && _view->_handlers.readerName(*paper).has_value();
    if (const Measured* known = knownHeight(*paper, reader)) {
      height = known->height;
    } else if (_lastHeight > 0 &&
               (!_layingOut || _cursor + _lastHeight < _measureTop || _cursor > _measureBottom)) {
      // A guess until the row is painted. Outside a layout the list asks
      // for a row's rectangle (painting, hit tests), which must agree with
      // the height the layout gave it.
      height = _lastHeight;
    } else {
      height = measureRow(*paper, index.row(), reader);
    }
  }
  // Notes, guessed rows and the loading row advance the cursor too; if one were left out, the rows
  // after it would be compared with the band at the wrong position.
  if (_layingOut) _cursor += height;
  return {width, height};
}

// The cursor restarts at 0 because the layout asks for the rows in order from the first. It is the
// running sum of the heights handed out so far.
void PaperRowDelegate::beginLayout(int top, int bottom) {
  _layingOut = true;
  _measureTop = top;
  _measureBottom = bottom;
  _cursor = 0;
}

// Keeps two caches, the current one and the one before. Going from width 800 to 785 sets the 800
// heights aside and starts empty; going back to 800 swaps the two, so nothing known at 800 is
// measured again. A third width drops the older cache.
void PaperRowDelegate::measureFor(const PaperRowMeasure& measure) {
  if (measure == _measure) return;
  if (measure == _earlierMeasure) {
    std::swap(_heights, _earlierHeights);
  } else {
    _earlierHeights = std::move(_heights);
    _heights.clear();
  }
  _earlierMeasure = _measure;
  _measure = measure;
  // A height from another measure is no fair guess, so the next unknown row is measured first.
  _lastHeight = 0;
}

// Removes only entries whose record is gone, and only from a cache past its limit: for 500 rows
// that is 2 * 500 + 1024 = 2024 entries. Short lists therefore never pay for the sweep.
void PaperRowDelegate::dropGone(int rows) {
  const auto gone = [](const auto& entry) { return entry.value().record.expired(); };
  if (_earlierHeights.size() > 2 * qsizetype(rows) + 1024) _earlierHeights.removeIf(gone);
  if (_heights.size() <= 2 * qsizetype(rows) + 1024) return;
  _heights.removeIf(gone);
}

void PaperRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  PaperListModel& model = _view->paperModel();
  const QuorvelType type = QuorvelType::of(_view);
  const QRectF rect(option.rect);
  if (const ProjectNote* note = model.noteAt(index.row())) {
    paintLibraryNoteRow(*painter, rect, *note, _view->_openNoteId == note->id(),
                        _view->_hoveredRow == index.row(), type);
    return;
  }
  const Paper* paper = model.paperAt(index.row());
  if (paper == nullptr) {
    const QuorvelTokens& t = type.tokens();
    painter->fillRect(rect, t.surface);
    const PaperListSource& library = model.source();
    const QString text = QStringLiteral("Loading more · ") + QString::number(library.papers().size()) +
                         QStringLiteral(" of ") + QString::number(library.total());
    paintText(*painter, rect, text, type.mono(11, {.colour = t.inkMeta}),
              {.alignment = Qt::AlignCenter, .wrap = false});
    // The loading row reports itself as well, so reaching the very end also asks for the next
    // page.
    model.rowShown(index.row());
    return;
  }
  const PaperRowFlags flags = _view->flagsFor(*paper, index.row());
  const PaperRowLayout layout =
      layoutPaperRow(*paper, flags, rect.width(), rect.top(), type, rowPadding(_view));
  paintPaperRow(*painter, rect, *paper, flags, layout, type);
  // Painting is what drives paging: a row that is laid out but never drawn asks for nothing.
  model.rowShown(index.row());
  // A row laid out at a guessed height is measured now that it shows; the
  // list lays out again when the guess was wrong.
  const bool reader = flags.readerName.has_value();
  // The cache holds heights for the viewport's width, so a row painted at another width, as
  // between a resize and the next layout, is not recorded.
  if (knownHeight(*paper, reader) == nullptr && int(rect.width()) == _view->viewport()->width()) {
    const int height = int(layout.height);
    _heights.insert(paper->raw().get(), Measured{paper->raw(), reader, height});
    ++_rowsMeasured;
    // If the guess was 80 and the row needs 96, the 96 is stored first and the next layout finds
    // it. The row is then known, so repainting it does not schedule another layout.
    if (height != int(rect.height())) _view->scheduleDelayedItemsLayout();
  }
}

PaperListView::PaperListView(PaperListModel& model, QWidget* parent)
    : QListView(parent), _model(model), _delegate(new PaperRowDelegate(this)) {
  setModel(&model);
  setItemDelegate(_delegate);
  // Picks live in the library's selection by id; the view's own current index serves only as the
  // keyboard's position.
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  // Makes the scroll bar's value a pixel offset, which doItemsLayout relies on when it works out
  // the band to measure.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Rows differ in height, so Qt must ask for each row's size rather than reuse the first one's.
  setUniformItemSizes(false);
  // Moves must arrive with no button held, or the hovered row would not follow the pointer.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Papers"));
  setDragStarter([this](const LibraryDrag& drag, const QString& label) {
    // Not deleted here: Qt disposes of the drag object itself once the drag has ended.
    auto* qdrag = new QDrag(this);
    qdrag->setMimeData(libraryDragMime(drag));
    const QuorvelTokens& t = QuorvelTokens::of(this);
    const QPixmap ghost = libraryDragGhost(label, t, QuorvelType::of(this), devicePixelRatioF());
    qdrag->setPixmap(ghost);
    // The ghost's top-left corner sits at the pointer.
    const int margin = int(std::ceil(shadowExtent(t.shadows.popover)));
    qdrag->setHotSpot(QPoint(margin, margin));
    qdrag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  });
  // Heights stay across a new list: a keystroke in the filter gives mostly
  // papers measured before, and only the new ones are measured.
  connect(&model, &PaperListModel::replaced, this, [this] { _delegate->dropGone(_model.rowCount()); });
  _widthSettle.setSingleShot(true);
  _widthSettle.setInterval(kWidthSettleMs);
  connect(&_widthSettle, &QTimer::timeout, this, &PaperListView::relayout);
  connect(&model.selection(), &ChangeNotifier::changed, this, [this] {
    // Entering or leaving selection mode adds or removes the tick column.
    if (_selecting == _model.selection().active()) return;
    // Remembered so that a change of picks within selection mode stops at the check above and
    // costs no layout.
    _selecting = _model.selection().active();
    relayout();
  });
}

// For changes that can alter row heights. The layout is deferred, so several calls in one turn of
// the event loop end in a single layout.
void PaperListView::relayout() {
  scheduleDelayedItemsLayout();
  viewport()->update();
}

// Whatever can change a row's height besides its paper and reader has to be listed here; otherwise
// heights cached under the old setting would be reused.
PaperRowMeasure PaperListView::measure() const {
  const QuorvelType type = QuorvelType::of(this);
  return PaperRowMeasure{viewport()->width(), _model.selection().active(),
                         _showScores,         _showAbstracts,
                         type.touch(),        type.textScale(),
                         rowPadding(this)};
}

// The order matters: the cache is chosen before the band is set, and both before Qt asks for the
// first size.
void PaperListView::doItemsLayout() {
  _delegate->measureFor(measure());
  // The rows that can show at the offset kept, and half a screen above and
  // below: a keystroke's new rows are measured before its first frame, the
  // rest as a scroll brings them.
  const int top = verticalScrollBar()->value();
  const int screen = std::max(viewport()->height(), 1);
  // With the list scrolled to 1000 and a viewport 600 high, the band runs from 700 to 1900.
  _delegate->beginLayout(top - screen / 2, top + screen + screen / 2);
  QListView::doItemsLayout();
  // From here on, size requests leave the cursor alone and answer an unmeasured row with the last
  // height instead of measuring it.
  _delegate->endLayout();
}

void PaperListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
  QListView::dataChanged(topLeft, bottomRight, roles);
  // An empty role list means that anything may have changed, the height included.
  if (roles.isEmpty()) scheduleDelayedItemsLayout();
}

void PaperListView::setGuidePaperId(std::optional<qint64> id) {
  if (!_guideRow) {
    _guideRow = new QWidget(viewport());
    _guideRow->setObjectName(QStringLiteral("paper-list-guide-row"));
    _guideRow->setAttribute(Qt::WA_TransparentForMouseEvents);
    _guideRow->hide();
    new GuideAnchor(GuideAnchorId::paperRow, _guideRow);
  }
  _guidePaperId = id;
  placeGuideRow();
}

void PaperListView::placeGuideRow() {
  if (!_guideRow) return;
  const int row = _guidePaperId ? _model.rowOf(*_guidePaperId) : -1;
  const QRect rect = row >= 0 ? visualRect(_model.index(row)) : QRect();
  if (!rect.isValid() || !rect.intersects(viewport()->rect())) {
    _guideRow->hide();
    return;
  }
  _guideRow->setGeometry(rect);
  _guideRow->show();
}

void PaperListView::updateGeometries() {
  QListView::updateGeometries();
  placeGuideRow();
}

void PaperListView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  placeGuideRow();
}

// Being open is not part of the measure, so a repaint is enough.
void PaperListView::setOpenPaperId(std::optional<qint64> id) {
  if (_openId == id) return;
  _openId = id;
  viewport()->update();
}

void PaperListView::setShowScores(bool on) {
  if (_showScores == on) return;
  _showScores = on;
  relayout();
}

void PaperListView::setShowAbstracts(bool on) {
  if (_showAbstracts == on) return;
  _showAbstracts = on;
  relayout();
}

// The single source of a row's state for painting, measuring, hit tests and tooltips. Handlers
// left empty leave their flags at the default, and with no open paper the comparison is false for
// every id.
PaperRowFlags PaperListView::flagsFor(const Paper& paper, int row) const {
  const LibrarySelection& selection = _model.selection();
  PaperRowFlags flags;
  flags.open = _openId == paper.id();
  flags.selecting = selection.active();
  flags.picked = selection.contains(paper.id());
  flags.hovered = _hoveredRow == row;
  flags.keyboardFocused = _keyboardFocus && hasFocus() && currentIndex().row() == row;
  flags.keptOffline = _handlers.keptOffline && _handlers.keptOffline(paper);
  flags.availableOffline = _handlers.availableOffline && _handlers.availableOffline(paper);
  flags.showScores = _showScores;
  flags.showAbstracts = _showAbstracts;
  flags.dragged = _dragRow == row;
  if (_handlers.readerName) flags.readerName = _handlers.readerName(paper);
  if (_handlers.processFace && paperWaitingForCredits(paper)) flags.process = _handlers.processFace(paper);
  return flags;
}

// Laid out from the row's top in the viewport, so a mouse position can be passed to partAt without
// conversion. Rows that hold no paper give an empty layout.
PaperRowLayout PaperListView::layoutFor(int row) const {
  const Paper* paper = _model.paperAt(row);
  if (paper == nullptr) return {};
  const QRect rect = visualRect(_model.index(row));
  return layoutPaperRow(*paper, flagsFor(*paper, row), rect.width(), rect.top(), QuorvelType::of(this),
                        rowPadding(this));
}

// Gives -1 below the last row, which paperAt answers with null.
int PaperListView::rowAt(QPoint point) const {
  const QModelIndex index = indexAt(point);
  return index.isValid() ? index.row() : -1;
}

// Repaints only the row left and the row entered.
void PaperListView::setHovered(std::optional<int> row) {
  if (_hoveredRow == row) return;
  const std::optional<int> before = _hoveredRow;
  _hoveredRow = row;
  if (before) update(_model.index(*before));
  if (row) update(_model.index(*row));
}

// Menus open on the press, while a left press is just stored for the move or release that follows.
void PaperListView::mousePressEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  if (const ProjectNote* note = _model.noteAt(row)) {
    // Copy: a handler may reload the notes and replace the row.
    const ProjectNote pressed = *note;
    if (event->button() == Qt::RightButton && _handlers.noteMenu)
      _handlers.noteMenu(pressed, event->globalPosition().toPoint());
    _press.reset();
    if (event->button() == Qt::LeftButton) {
      // mayDrag stays false, so a note can be clicked but not dragged.
      Press press;
      press.row = row;
      press.position = event->position().toPoint();
      _press = press;
    }
    event->accept();
    return;
  }
  const Paper* paper = _model.paperAt(row);
  if (event->button() == Qt::RightButton) {
    // A row's menu takes precedence over the list's own.
    if (paper != nullptr) {
      if (_handlers.paperMenu) _handlers.paperMenu(*paper, event->globalPosition().toPoint());
    } else if (_handlers.backgroundMenu) {
      _handlers.backgroundMenu(event->globalPosition().toPoint());
    }
    event->accept();
    return;
  }
  if (event->button() != Qt::LeftButton || paper == nullptr) {
    _press.reset();
    event->accept();
    return;
  }
  Press press;
  press.row = row;
  press.position = event->position().toPoint();
  press.part = layoutFor(row).partAt(event->position());
  // A press that arrives while a drag's own event loop runs must not start a second drag.
  press.mayDrag = dragStartsFrom(event->pointingDevice()) && bool(_handlers.dragIds) && !_dragRow.has_value();
  press.modifiers = event->modifiers();
  _press = press;
  // The row takes the focus; a click shows no keyboard ring.
  _keyboardFocus = false;
  // Arrow keys then continue from the clicked row.
  setCurrentIndex(_model.index(row));
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void PaperListView::mouseMoveEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  // The loading row and the empty space below the rows do not count as hovered.
  setHovered(_model.paperAt(row) || _model.noteAt(row) ? std::optional<int>(row) : std::nullopt);
  if (_press && _press->mayDrag && (event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - _press->position).manhattanLength() >=
          QApplication::startDragDistance()) {
    const Press press = *_press;
    // Cleared before the drag starts, so the release that ends it is not taken for a click.
    _press.reset();
    // The row is looked up again because the list may have changed since the press.
    if (const Paper* paper = _model.paperAt(press.row)) runDrag(*paper, press.row);
  }
  event->accept();
}

// Needs a dragIds handler, which mayDrag has already checked. An empty id list means this paper
// may not be dragged.
void PaperListView::runDrag(const Paper& paper, int row) {
  const QList<qint64> ids = _handlers.dragIds(paper);
  if (ids.isEmpty()) return;
  // Set before the drag blocks, so the row is drawn as dragged and dragging() holds for its whole
  // length.
  _dragRow = row;
  update(_model.index(row));
  const QPointer<PaperListView> self(this);
  _dragStarter(PapersDrag{ids}, papersDragLabel(ids, paper.title()));
  // The drag runs its own event loop: the list may be gone when it returns.
  if (!self) return;
  _dragRow.reset();
  // The list may have become shorter while the drag ran.
  if (row < _model.rowCount()) update(_model.index(row));
}

// Acts on the part that was pressed, provided the release is in the same row: pressing the star
// and letting go over the title still toggles the star.
void PaperListView::mouseReleaseEvent(QMouseEvent* event) {
  if (!_press || event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  const Press press = *_press;
  _press.reset();
  if (const ProjectNote* note = _model.noteAt(press.row)) {
    if (rowAt(event->position().toPoint()) != press.row || !_handlers.openNote) return;
    const ProjectNote clicked = *note;
    _handlers.openNote(clicked);
    return;
  }
  const Paper* paper = _model.paperAt(press.row);
  if (paper == nullptr || rowAt(event->position().toPoint()) != press.row) return;
  // Copy: a handler may reload the list and replace the paper.
  const Paper clicked = *paper;
  const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
  const PaperRowLayout layout = layoutFor(press.row);
  switch (press.part) {
    case PaperRowPart::readDot:
      if (_handlers.toggleRead) _handlers.toggleRead(clicked);
      return;
    case PaperRowPart::star:
      if (_handlers.toggleStar) _handlers.toggleStar(clicked);
      return;
    case PaperRowPart::offline:
      // A disabled offline control still swallows the click, so the paper does not open by
      // accident.
      if (layout.offlineEnabled && _handlers.toggleKeep) _handlers.toggleKeep(clicked);
      return;
    case PaperRowPart::process:
      // Never opens or picks the paper, also when processing is not allowed.
      if (_handlers.process) _handlers.process(clicked);
      return;
    default:
      break;
  }
  // Outside selection mode Shift has no effect and the click opens the paper.
  if (_model.selection().active()) {
    if (_handlers.pick) _handlers.pick(clicked, shift);
  } else if (_handlers.open) {
    _handlers.open(clicked);
  }
}

void PaperListView::setOpenNoteId(std::optional<QString> id) {
  if (_openNoteId == id) return;
  _openNoteId = std::move(id);
  viewport()->update();
}

// Stores no press, so the second release finds none and a double click opens the paper once.
void PaperListView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void PaperListView::contextMenuEvent(QContextMenuEvent* event) {
  // Pointer menus open on the press; the menu key opens the current row's.
  if (event->reason() != QContextMenuEvent::Keyboard) return;
  // With no current row the index is -1 and there is no paper, so the list's own menu opens near
  // the top left corner.
  const Paper* paper = _model.paperAt(currentIndex().row());
  const QPoint global = viewport()->mapToGlobal(visualRect(currentIndex()).center());
  if (paper != nullptr && _handlers.paperMenu) {
    _handlers.paperMenu(*paper, global);
  } else if (_handlers.backgroundMenu) {
    _handlers.backgroundMenu(viewport()->mapToGlobal(QPoint(20, 20)));
  }
}

void PaperListView::keyPressEvent(QKeyEvent* event) {
  const Paper* paper = _model.paperAt(currentIndex().row());
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (paper != nullptr && _handlers.open) {
        // Passes a copy, because the handler may reload the list that owns the paper.
        _handlers.open(Paper(*paper));
        event->accept();
        return;
      }
      break;
    case Qt::Key_Space:
      if (paper != nullptr && _model.selection().active()) {
        if (_handlers.pick) _handlers.pick(Paper(*paper), false);
        event->accept();
        return;
      }
      // Outside selection mode Space is left to the parent widget.
      event->ignore();
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
      _keyboardFocus = true;
      QListView::keyPressEvent(event);
      // The loading row is not a stop.
      if (_model.paperAt(currentIndex().row()) == nullptr && _model.paperCount() > 0) {
        setCurrentIndex(_model.index(int(_model.paperCount()) - 1));
      }
      viewport()->update();
      return;
    }
    default:
      break;
  }
  // The remaining keys do not reach QListView, so its search by typing never starts here.
  event->ignore();
}

void PaperListView::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  const Qt::FocusReason reason = event->reason();
  // Only focus gained by Tab or Shift+Tab shows the ring; a click or a window coming back to the
  // front does not.
  _keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
  if (_keyboardFocus && !currentIndex().isValid() && _model.paperCount() > 0) {
    setCurrentIndex(_model.index(0));
  }
  viewport()->update();
}

void PaperListView::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  _keyboardFocus = false;
  viewport()->update();
}

void PaperListView::leaveEvent(QEvent* event) {
  QListView::leaveEvent(event);
  setHovered(std::nullopt);
}

void PaperListView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // Each change of width restarts the timer: with resizes at 0, 60 and 120 ms the rows are laid
  // out at 220 ms. A change of height alone starts nothing.
  if (event->size().width() != event->oldSize().width()) _widthSettle.start();
}

bool PaperListView::event(QEvent* event) {
  // A new text size or density changes the rows' heights (doItemsLayout
  // sees which).
  if (event->type() == ThemeChangeEvent::eventType()) scheduleDelayedItemsLayout();
  return QListView::event(event);
}

bool PaperListView::viewportEvent(QEvent* event) {
  // The viewport gets its own Leave when the pointer moves onto the scroll bar, where the list
  // itself has not been left.
  if (event->type() == QEvent::Leave) setHovered(std::nullopt);
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAt(help->pos());
    const Paper* paper = _model.paperAt(row);
    // Notes and the loading row have no parts to explain, so Qt's default handling applies.
    if (paper == nullptr) return QListView::viewportEvent(event);
    const PaperRowLayout layout = layoutFor(row);
    const QString tip = paperRowTooltip(*paper, flagsFor(*paper, row), layout, help->pos());
    if (tip.isEmpty()) {
      // Takes down the tip of the part the pointer was over before.
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), plainToolTip(tip), viewport());
    }
    return true;
  }
  return QListView::viewportEvent(event);
}

}  // namespace quorvel

#include "moc_paper_list_view.cpp"
