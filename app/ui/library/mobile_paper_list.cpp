/*
 * Feeds a project's papers into a list view, lays out and paints each row, and turns taps, keys
 * and scrolling into opening a paper or loading a further page. A change in the controller runs
 * refresh, which hands the papers to the model; the model's insert or reset queues a near-end
 * check, and that check may start the next load, whose result comes back the same way. The
 * delegate reads rows through the model's roles and caches measures and broken titles, so its size
 * hint and row layout must agree on the same heights. Opening a row runs the owner's handler,
 * which may destroy the list.
 */
#include "ui/library/mobile_paper_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <utility>

#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "features/library/library_controller.h"
#include "features/library/paper_state.h"
#include "features/mobile_library/mobile_library_texts.h"
#include "ui/kit/controls.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

// ---- Model

void MobilePaperModel::setPapers(const QList<Paper>& papers, QSet<qint64> keptOffline) {
  // Compared before the set is moved away below. A different kept set rules out the short path,
  // because rows already on screen may have gained or lost their offline mark.
  const bool sameKept = keptOffline == _kept;
  bool prefix = sameKept && papers.size() >= _papers.size();
  // Rows count as unchanged when both id and raw content match, so an edited paper leads to a
  // reset. An empty old list is a prefix of anything, so the first fill is an insert, not a reset.
  for (qsizetype i = 0; prefix && i < _papers.size(); ++i)
    prefix = _papers[i].id() == papers[i].id() && _papers[i].raw() == papers[i].raw();
  if (prefix) {
    // Nothing differs, so views hear nothing. Without this return, 200 unchanged papers would
    // announce an insert of rows 200 to 199, an invalid range.
    if (papers.size() == _papers.size()) return;
    // The range is inclusive: going from 200 papers to 300 announces rows 200 to 299. The old size
    // must be read before the list is replaced.
    beginInsertRows({}, int(_papers.size()), int(papers.size()) - 1);
    _papers = papers;
    endInsertRows();
    return;
  }
  beginResetModel();
  _papers = papers;
  _kept = std::move(keptOffline);
  endResetModel();
}

void MobilePaperModel::setSelected(std::optional<qint64> paperId) {
  if (paperId == _selected) return;
  _selected = paperId;
  // The model keeps an id, not a row, so the whole range is announced rather than searched for the
  // two rows affected. With no rows, the last index would be row -1. The id outlives setPapers and
  // marks its paper again whenever that paper is in the list.
  if (!_papers.isEmpty()) emit dataChanged(index(0), index(int(_papers.size()) - 1), {SelectedRole});
}

int MobilePaperModel::rowCount(const QModelIndex& parent) const {
  // A flat list: rows have no children, so a valid parent gets 0.
  return parent.isValid() ? 0 : int(_papers.size());
}

QVariant MobilePaperModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _papers.size()) return {};
  const Paper& paper = _papers.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return paper.title();
    case Qt::AccessibleTextRole:
      return paper.title() + QStringLiteral(", ") + paperMetaLine(paper);
    case MetaRole:
      return paperMetaLine(paper);
    case KeptOfflineRole:
      return _kept.contains(paper.id());
    case SelectedRole:
      return _selected && *_selected == paper.id();
    case PaperIdRole:
      return paper.id();
    default:
      return {};
  }
}

// ---- Delegate

namespace {

// Text styles of a row, with the inset in pixels between the card's edge and its texts.
struct PaperRowStyles {
  QuorvelTextStyle title;
  QuorvelTextStyle meta;
  QuorvelTextStyle mark;
  double inX;
  double inY;
};

PaperRowStyles paperRowStyles(const QWidget* view, bool compact) {
  const QuorvelType type = QuorvelType::of(view);
  const QuorvelTokens& t = type.tokens();
  return {type.sans(compact ? 14 : 15, {.height = 1.35, .weight = 500}),
          type.sans(compact ? 12.5 : 13, {.colour = t.inkMeta}),
          type.mono(11, {.colour = t.inkMeta, .height = 1, .weight = 500}), compact ? 13.0 : 14.0,
          compact ? 12.0 : 14.0};
}

// The title in at most two lines, the second cut with an ellipsis.
QStringList paperRowTitleLines(const QString& title, const QFont& font, double width) {
  QTextLayout layout(title, font);
  layout.beginLayout();
  QStringList lines;
  QTextLine first = layout.createLine();
  if (!first.isValid()) {
    layout.endLayout();
    return lines;
  }
  // The width has to be set before the next line is created, since it decides how much text this
  // line takes and so where the second begins.
  first.setLineWidth(width);
  lines.append(title.mid(first.textStart(), first.textLength()).trimmed());
  QTextLine second = layout.createLine();
  if (second.isValid()) {
    second.setLineWidth(width);
    // Takes everything after the first line, not just what would fit on the second, so that
    // eliding has an overflow to cut and the ellipsis shows. Line breaks and runs of spaces become
    // single spaces.
    const QString rest = title.mid(second.textStart()).simplified();
    lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
  }
  layout.endLayout();
  return lines;
}

}  // namespace

MobilePaperDelegate::MobilePaperDelegate(bool compact, QWidget* view)
    : QStyledItemDelegate(view), _compact(compact), _view(view) {}

// Rebuilds the cached fonts and heights when the tokens object, compared by address, or the text
// scale differs from the one they were made for. The reference points into the cache, so its
// values change with the next rebuild.
const MobilePaperDelegate::Measures& MobilePaperDelegate::measures() const {
  const QuorvelTokens* tokens = &QuorvelTokens::of(_view);
  const double scale = QuorvelType::of(_view).textScale();
  if (!_measures || _measures->tokens != tokens || _measures->textScale != scale) {
    const PaperRowStyles s = paperRowStyles(_view, _compact);
    Measures made;
    made.tokens = tokens;
    made.textScale = scale;
    made.titleFont = s.title.font();
    made.titleLine = s.title.lineHeight();
    made.metaHeight = QFontMetricsF(s.meta.font()).height();
    made.inX = s.inX;
    made.inY = s.inY;
    _measures = made;
  }
  return *_measures;
}

QSize MobilePaperDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Every row keeps room for a two-line title: one height for all rows lets
  // a long library lay out without measuring each title first.
  const Measures& m = measures();
  // These terms must mirror rowLayout: inset, two title lines, 6, meta line, 8, marks of 14,
  // inset. With a title line of 20 and a meta height of 16, a phone card needs 14 + 40 + 6 + 16 +
  // 8 + 14 + 14 = 112, and its row 122 with the gap. Rounding up keeps a fraction from cutting the
  // last line.
  const double height = m.inY + 2 * m.titleLine + 6 + m.metaHeight + 8 + 14 + m.inY;
  const int gap = _compact ? 0 : kCardGap;
  return {option.rect.width(), int(std::ceil(height)) + gap};
}

MobilePaperDelegate::RowLayout MobilePaperDelegate::rowLayout(const QRect& rowRect,
                                                              const QModelIndex& index) const {
  const Measures& m = measures();
  RowLayout out;
  // The row includes the space around a card, so that space is taken off here. A 390 px phone row
  // gives a card 358 wide and, with insets of 14, texts 330 wide.
  out.card = _compact ? QRectF(rowRect) : QRectF(rowRect).adjusted(kCardSide, 0, -kCardSide, -kCardGap);
  const QRectF inner = out.card.adjusted(m.inX, m.inY, -m.inX, -m.inY);
  // Broken titles hold for one width and one font; a change of either drops the whole cache.
  // Otherwise scrolling reuses the lines instead of laying out each title again on every paint.
  if (_titleLinesWidth != inner.width() || _titleLinesFont != m.titleFont) {
    _titleLines.clear();
    _titleLinesWidth = inner.width();
    _titleLinesFont = m.titleFont;
  }
  const qint64 paperId = index.data(MobilePaperModel::PaperIdRole).toLongLong();
  auto laid = _titleLines.constFind(paperId);
  if (laid == _titleLines.cend())
    laid = _titleLines.insert(
        paperId, paperRowTitleLines(index.data(Qt::DisplayRole).toString(), m.titleFont, inner.width()));
  out.titleLines = *laid;
  const auto lines = std::clamp<qsizetype>(out.titleLines.size(), 1, 2);
  // A one-line title starts half a title line lower: with a line of 20, 10 px are spare above and
  // 10 below the block. The clamp lets a title without lines take the room of one, so the meta
  // line stays put.
  double y = inner.top() + double(2 - lines) * m.titleLine / 2;
  out.title = QRectF(inner.left(), y, inner.width(), double(lines) * m.titleLine);
  y = out.title.bottom() + 6;
  out.meta = QRectF(inner.left(), y, inner.width(), m.metaHeight);
  y = out.meta.bottom() + 8;
  out.marks = QRectF(inner.left(), y, inner.width(), 14);
  return out;
}

void MobilePaperDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const QuorvelTokens& t = QuorvelTokens::of(_view);
  const PaperRowStyles s = paperRowStyles(_view, _compact);
  const bool selected = index.data(MobilePaperModel::SelectedRole).toBool();
  const bool kept = index.data(MobilePaperModel::KeptOfflineRole).toBool();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  const RowLayout row = rowLayout(option.rect, index);
  const QRectF box = row.card;
  if (_compact) {
    painter->fillRect(box, t.surface);
    painter->fillRect(QRectF(box.left(), box.bottom(), box.width(), 1), t.divider);
    // Selection shows as a bar at the left edge of compact rows; cards do not draw it.
    if (selected) painter->fillRect(QRectF(box.left(), box.top(), 3, box.height()), t.accent);
  } else {
    // Through the box painter's kept images: every card of a fling is the
    // same box, and stroking its rounded border each frame was a fifth of
    // the frame.
    const bool pressed = option.state & QStyle::State_Sunken;
    paintBox(*painter, box, 12, pressed ? t.rowHover : t.surface, t.border);
  }
  const auto* list = qobject_cast<const MobilePaperList*>(_view);
  // Focus alone is not enough, since a tap gives it too; the list must also have last been used by
  // key. The ring is inset by 1 so its 2 px stroke stays inside the box, with the card's radius of
  // 12 reduced to 11 to match.
  if ((option.state & QStyle::State_HasFocus) && list && list->keyboardFocus()) {
    painter->setPen(QPen(t.focusRing, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), _compact ? 2 : 11, _compact ? 2 : 11);
  }

  painter->setFont(s.title.font());
  painter->setPen(t.ink);
  const double titleLine = s.title.lineHeight();
  double y = row.title.top();
  for (const QString& line : row.titleLines) {
    painter->drawText(QRectF(row.title.left(), y, row.title.width(), titleLine),
                      Qt::AlignLeft | Qt::AlignVCenter, line);
    y += titleLine;
  }
  const QFont metaFont = s.meta.font();
  const QFontMetricsF metaMetrics(metaFont);
  painter->setFont(metaFont);
  painter->setPen(s.meta.colour);
  painter->drawText(row.meta, Qt::AlignLeft | Qt::AlignVCenter,
                    metaMetrics.elidedText(index.data(MobilePaperModel::MetaRole).toString(), Qt::ElideRight,
                                           row.meta.width()));

  // The cast is unchecked: this delegate needs a MobilePaperModel set directly on the view, and a
  // proxy model in between would break it. The counts and the read state have no role of their
  // own.
  const Paper& paper = static_cast<const MobilePaperModel*>(index.model())->paperAt(index.row());
  const QFont markFont = s.mark.font();
  const QFontMetricsF markMetrics(markFont);
  painter->setFont(markFont);
  const QRectF marks = row.marks;
  double x = marks.left();
  // Draws an icon and its number at x, then moves x on for the next pair. With a number 7 px wide,
  // the next icon starts 14 + 4 + 7 + 12 = 37 px further right.
  auto count = [&](const Icon& icon, qint64 n) {
    paintIcon(*painter, QRectF(x, marks.top(), 14, 14), icon, 14, s.mark.colour);
    x += 14 + 4;
    const QString text = QString::number(n);
    painter->setPen(s.mark.colour);
    painter->drawText(QRectF(x, marks.top(), markMetrics.horizontalAdvance(text) + 1, 14), Qt::AlignVCenter,
                      text);
    x += markMetrics.horizontalAdvance(text) + 12;
  };
  count(icons::messageSquare, paper.commentCount());
  count(icons::highlighter, paper.highlightCount());

  // The right-hand marks are placed from the edge inwards, so NEW takes the edge when OFFLINE is
  // absent.
  double right = marks.right();
  if (kept) {
    const QString offline = QStringLiteral("OFFLINE");
    const double w = markMetrics.horizontalAdvance(offline);
    painter->setPen(t.offlineInk);
    painter->drawText(QRectF(right - w, marks.top(), w + 1, 14), Qt::AlignVCenter, offline);
    // Steps over the word, a gap of 4 and the icon. From a right edge of 330 with a word 50 wide,
    // the word starts at 280, the icon at 262, and NEW then ends at 250.
    right -= w + 4 + 14;
    // Kept means readable without a connection: a check, not the crossed-out
    // cloud, which reads as "not available".
    paintIcon(*painter, QRectF(right, marks.top(), 14, 14), icons::circleCheck, 14, t.offlineInk);
    right -= 12;
  }
  if (paper.readState() == u"unread") {
    const QString fresh = QStringLiteral("NEW");
    const double w = markMetrics.horizontalAdvance(fresh);
    painter->setPen(t.accent);
    painter->drawText(QRectF(right - w, marks.top(), w + 1, 14), Qt::AlignVCenter, fresh);
  }
  painter->restore();
}

// ---- View

MobilePaperList::MobilePaperList(bool compact, QWidget* parent)
    : QListView(parent),
      _model(new MobilePaperModel(this)),
      _delegate(new MobilePaperDelegate(compact, this)) {
  setModel(_model);
  setItemDelegate(_delegate);
  // Lets the view measure one row and use that size for the rest, which holds because sizeHint
  // does not depend on the paper.
  setUniformItemSizes(true);
  // Rows take the list's width again whenever it changes (a turn of the
  // tablet, or a list first laid out while the spinner stood in its place).
  setResizeMode(QListView::Adjust);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The view's own selection stays off; the marked paper comes from the model's setSelected.
  setSelectionMode(QAbstractItemView::NoSelection);
  setSpacing(0);
  // Cards carry their gap below them, so the first one needs this margin to have the same space
  // above.
  if (!compact) setViewportMargins(0, MobilePaperDelegate::kCardGap, 0, 0);
  setAccessibleName(QStringLiteral("Papers"));
  viewport()->setAutoFillBackground(false);
  enableTouchScrolling(this);
  connect(this, &QAbstractItemView::clicked, this, &MobilePaperList::openRow);
  // After the rows are laid out, so the scroll range is the new one.
  auto checkAfterLayout = [this] {
    QMetaObject::invokeMethod(this, &MobilePaperList::checkNearEnd, Qt::QueuedConnection);
  };
  connect(_model, &QAbstractItemModel::rowsInserted, this, checkAfterLayout);
  connect(_model, &QAbstractItemModel::modelReset, this, checkAfterLayout);
}

void MobilePaperList::checkNearEnd() {
  if (!_nearEnd || _model->rowCount() == 0) return;
  // Runs a pending layout now, as the scroll bar's maximum would otherwise still describe the old
  // rows.
  executeDelayedItemsLayout();
  const QScrollBar* bar = verticalScrollBar();
  // At a maximum of 5000, a value of 4610 leaves 390 and asks. A list shorter than the window has
  // a maximum of 0 and asks at once. The handler can run many times for one page, so it has to
  // turn away repeats itself.
  if (bar->maximum() - bar->value() <= kLoadAhead) _nearEnd();
}

void MobilePaperList::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  placeGuideRow();
  // A negative dy moves the content up, towards the end; scrolling back asks for nothing.
  if (dy < 0) checkNearEnd();
}

void MobilePaperList::updateGeometries() {
  QListView::updateGeometries();
  placeGuideRow();
}

void MobilePaperList::setGuideRow(GuideAnchorId anchor, std::optional<qint64> paperId) {
  if (_guideRow == nullptr) {
    _guideRow = new QWidget(viewport());
    _guideRow->setObjectName(QStringLiteral("paper-list-guide-row"));
    // The marker lies over a row, so presses must pass through it or that row could not be tapped.
    _guideRow->setAttribute(Qt::WA_TransparentForMouseEvents);
    _guideRow->hide();
    new GuideAnchor(anchor, _guideRow);
  } else if (auto* registered = _guideRow->findChild<GuideAnchor*>()) {
    // The marker is made once; later calls just give its anchor the new id.
    registered->setId(anchor);
  }
  _guidePaperId = paperId;
  placeGuideRow();
}

void MobilePaperList::placeGuideRow() {
  if (_guideRow == nullptr) return;
  // The first row is the fallback, also when the named paper is not in the list. Without rows, -1
  // leads to an empty rectangle and a hidden marker.
  int row = _model->rowCount() > 0 ? 0 : -1;
  if (_guidePaperId) {
    const QList<Paper>& shown = _model->papers();
    const auto found = std::find_if(shown.begin(), shown.end(),
                                    [this](const Paper& paper) { return paper.id() == *_guidePaperId; });
    if (found != shown.end()) row = int(found - shown.begin());
  }
  QRect rect = row >= 0 ? visualRect(_model->index(row)) : QRect();
  // The phone's cards stand inside their row; the ring follows the card.
  if (rect.isValid() && !_delegate->compact())
    rect.adjust(MobilePaperDelegate::kCardSide, 0, -MobilePaperDelegate::kCardSide,
                -MobilePaperDelegate::kCardGap);
  // A row partly in view still counts as on screen. This runs again on each scroll and geometry
  // update, so the marker follows its row and returns when the row does.
  if (!rect.isValid() || !rect.intersects(viewport()->rect())) {
    _guideRow->hide();
    return;
  }
  _guideRow->setGeometry(rect);
  _guideRow->show();
}

void MobilePaperList::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // A taller viewport shortens the scroll range, which can bring the end near without any
  // scrolling.
  checkNearEnd();
}

void MobilePaperList::mousePressEvent(QMouseEvent* event) {
  _keyboardFocus = false;
  _pressAt = event->globalPosition();
  _dragged = false;
  QListView::mousePressEvent(event);
}

void MobilePaperList::mouseMoveEvent(QMouseEvent* event) {
  // Stays set until the next press or key, so a drag that returns to its start is still no tap.
  // With a drag distance of 10, a move of 6 across and 5 down counts, as 11 reaches it.
  if ((event->globalPosition() - _pressAt).manhattanLength() >= QApplication::startDragDistance())
    _dragged = true;
  QListView::mouseMoveEvent(event);
}

void MobilePaperList::keyPressEvent(QKeyEvent* event) {
  _keyboardFocus = true;
  // The flag outlives the drag that set it; left standing, it would make openRow refuse the paper
  // chosen by key.
  _dragged = false;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      currentIndex().isValid()) {
    openRow(currentIndex());
    return;
  }
  QListView::keyPressEvent(event);
}

void MobilePaperList::openRow(const QModelIndex& index) {
  if (!index.isValid() || !_open) return;
  // A press that was dragged scrolled or pulled the list; it opens nothing
  // even when it was let go over the card it started on.
  if (_dragged) return;
  // A copy: opening a paper may replace this list.
  const Paper paper = _model->paperAt(index.row());
  // The handler is copied for the same reason: destroying the list would destroy the function
  // while it runs. Nothing may touch the list after the call.
  auto open = _open;
  open(paper);
}

// ---- Bound to a library

MobileLibraryList::MobileLibraryList(LibraryController& library, bool compact, QWidget* parent)
    : MobilePaperList(compact, parent), _library(&library) {
  connect(&library, &ChangeNotifier::changed, this, &MobileLibraryList::refresh);
  setNearEndHandler([this] {
    LibraryController* controller = _library.data();
    // A load under way blocks another, which absorbs the repeated near-end calls of one scroll.
    // While only kept papers show, scrolling loads nothing.
    if (!controller || _keptOnly || !controller->hasMore() || controller->loading() ||
        controller->loadingMore())
      return;
    startDetached(controller->loadMore());
  });
  // Fills the list with what the controller already holds, without waiting for its next change.
  refresh();
}

void MobileLibraryList::setKeptOnly(bool keptOnly) {
  if (keptOnly == _keptOnly) return;
  _keptOnly = keptOnly;
  refresh();
}

void MobileLibraryList::refresh() {
  LibraryController* controller = _library.data();
  // With the controller gone, the rows last shown stay as they are.
  if (!controller) return;
  QList<Paper> shown;
  QSet<qint64> kept;
  const QList<Paper>& all = controller->papers();
  shown.reserve(all.size());
  for (const Paper& paper : all) {
    const bool keptHere = controller->isAvailableOffline(paper);
    // Collected whether or not the list is narrowed, as the rows need it for their offline mark.
    if (keptHere) kept.insert(paper.id());
    if (!_keptOnly || keptHere) shown.append(paper);
  }
  Place place{controller->folderId(), controller->smartFolderId(), controller->shelf(), controller->query()};
  // The first fill has no earlier place to differ from, so it leaves the scroll position alone.
  // The flag is only raised here, never lowered, so a later refresh of the same place does not
  // cancel a return to the top still owed.
  if (_place && *_place != place) _toTop = true;
  _place = std::move(place);
  papers().setPapers(shown, std::move(kept));
  // The old place's papers may still stand while the new ones load; the top
  // is taken again once they are in, as a reset keeps the old offset. A
  // fling of the old list would carry on over the new one: it ends here.
  if (_toTop) {
    stopTouchScrolling(this);
    scrollToTop();
    // A new folder still loading goes to the top now and keeps the flag; the refresh after loading
    // goes there again and clears it. Further pages then leave the scroll position alone.
    if (!controller->loading()) _toTop = false;
  }
}

}  // namespace quorvel

#include "moc_mobile_paper_list.cpp"
