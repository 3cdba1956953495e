/*
 * Holds the rows of the annotations list, paints them and turns mouse and key input into signals.
 * The model keeps a flat run of headers and mark rows, and the delegate looks a row up there by
 * index for its size and its painting. Painting and hit testing both go through MarkRowLayout::of,
 * so a button answers where it is drawn. The hovered row is remembered by key in the view and read
 * back by the delegate. Activations leave as signals that carry the row's key, and the view
 * changes no mark itself.
 */
#include "desktop/pages/reader/mark_list_view.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/reader/annotations_panel_style.h"
#include "features/reader/reader_controller.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {
constexpr const AnnotationsPanelStyle& kListStyle = kAnnotationsPanelStyle;
}  // namespace

// ---- Model ------------------------------------------------------------------------------

void MarkListModel::setEntries(QList<Entry> entries) {
  // The key loop stops at the first difference. Keys a, b against a, b take the short path below,
  // while b, a or a, b, c reset. The short path spares the view's current row and scroll position,
  // which a model reset would disturb.
  bool sameKeys = entries.size() == _entries.size();
  for (qsizetype i = 0; sameKeys && i < entries.size(); ++i) sameKeys = entries[i].key == _entries[i].key;
  if (sameKeys) {
    _entries = std::move(entries);
    // An empty list replaced by an empty one has no first or last index to name, so nothing is
    // emitted.
    if (!_entries.isEmpty()) emit dataChanged(index(0), index(int(_entries.size()) - 1));
    return;
  }
  beginResetModel();
  _entries = std::move(entries);
  endResetModel();
}

// Null for a row out of range, and callers lean on that: an invalid index has row -1, as has a key
// that rowOfKey does not find. The pointer leads into _entries, so it must not be used after
// setEntries.
const MarkListModel::Entry* MarkListModel::entry(int row) const {
  return row >= 0 && row < _entries.size() ? &_entries[row] : nullptr;
}

int MarkListModel::rowOfKey(const QString& key) const {
  for (qsizetype i = 0; i < _entries.size(); ++i)
    if (_entries[i].key == key) return int(i);
  return -1;
}

int MarkListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so an entry has no children.
  return parent.isValid() ? 0 : int(_entries.size());
}

namespace {

// Two parts of a row's spoken name as sentences: a part that already ends a
// sentence (a note that ends in a full stop) gets no second stop.
QString joinSentences(const QString& first, const QString& next) {
  QString text = first.trimmed();
  if (text.isEmpty()) return next.trimmed();
  static const QString stops = QStringLiteral(".!?\u2026");
  // The stop is judged after trimming. "Highlight" and "Check the slab." give "Highlight. Check
  // the slab.", and joining the byline to that adds only a space because the text already ends in
  // a stop.
  if (!text.isEmpty() && !stops.contains(text.back())) text += QLatin1Char('.');
  return text + QLatin1Char(' ') + next.trimmed();
}

}  // namespace

QVariant MarkListModel::data(const QModelIndex& index, int role) const {
  const Entry* e = entry(index.row());
  if (!e) return {};
  if (role == kKeyRole) return e->key;
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    if (e->header) return QStringLiteral("%1, %2").arg(e->label).arg(e->count);
    // A row is built up from the left: the kind, then ": " and the quote, then the note, then the
    // byline. A row with neither quote nor note reads as kind and byline alone.
    QString text = e->row.kindLabel;
    if (e->row.quote) text += QStringLiteral(": ") + e->row.quote->trimmed();
    if (!e->row.body.isEmpty()) text = joinSentences(text, e->row.body);
    return joinSentences(text, e->row.byline);
  }
  return {};
}

// ---- View -------------------------------------------------------------------------------

namespace {

// Draws a header both as a list item and as the pinned copy at the top. The opaque fill comes
// first because the pinned copy lies over rows that are already painted.
void paintGroupHeader(QPainter& painter, const QRectF& rect, const MarkListModel::Entry& entry,
                      const QuorvelType& t) {
  const auto& tk = t.tokens();
  painter.fillRect(rect, tk.surface);
  const auto label =
      t.mono(kListStyle.headerSize, {.colour = tk.inkTertiary, .weight = kListStyle.strongWeight});
  const auto count = t.mono(kListStyle.headerSize, {.colour = tk.inkFaint});
  const QString caps = entry.label.toUpper();
  const QString number = QString::number(entry.count);
  const double left = rect.left() + kListStyle.headerPadX;
  // The label gets a pixel more than it measures, up to a fixed share of the width, so a long
  // label cannot push into the count.
  const double labelWidth = std::min(textWidth(caps, label) + 1, rect.width() * kListStyle.headerLabelShare);
  const double countWidth = textWidth(number, count) + 1;
  paintText(painter, QRectF(left, rect.top(), labelWidth, rect.height()), caps, label,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  paintText(painter,
            QRectF(rect.right() - kListStyle.headerPadX - countWidth, rect.top(), countWidth, rect.height()),
            number, count, {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  // The rule runs between the label and the count, a gap from each.
  const double ruleRoom = 2 * (kListStyle.headerPadX + kListStyle.headerGap);
  // The room taken off the width is the outer padding and one gap on each side, plus both texts.
  // The rule therefore ends one gap short of the count.
  painter.fillRect(QRectF(left + labelWidth + kListStyle.headerGap, rect.center().y(),
                          rect.width() - ruleRoom - labelWidth - countWidth, 1),
                   tk.divider);
}

// Sizes and paints the entries from the model's own Entry rather than through data(). The view is
// its parent and so also deletes it.
class MarkRowDelegate : public QStyledItemDelegate {
 public:
  explicit MarkRowDelegate(MarkListView* view) : QStyledItemDelegate(view), _view(view) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const auto* e = _view->marks()->entry(index.row());
    if (!e) return {};
    const int width = _view->viewport()->width();
    if (e->header) return {width, int(kListStyle.headerHeight)};
    // The wrapped text decides the height, so it is measured for the viewport's width. The
    // layout's height is already rounded up, so the cast to int cuts nothing off.
    return {width, int(MarkRowLayout::of(e->row, width, QuorvelType::of(_view)).height)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* e = _view->marks()->entry(index.row());
    if (!e) return;
    const QuorvelType t = QuorvelType::of(_view);
    if (e->header) {
      paintGroupHeader(*painter, QRectF(option.rect), *e, t);
      return;
    }
    const MarkRowLayout layout = MarkRowLayout::of(e->row, option.rect.width(), t);
    paintMarkRow(*painter, QRectF(option.rect), e->row, layout, t, _view->hoveredKey() == e->key);
    // The ring needs both the current row and a focused view, so it goes away when focus moves
    // elsewhere. Painter state is saved around it because the same painter goes on to other rows.
    if (option.state & QStyle::State_HasFocus && _view->hasFocus()) {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      paintBox(*painter,
               QRectF(option.rect)
                   .adjusted(kListStyle.rowRingInset, kListStyle.rowRingInset, -kListStyle.rowRingInset,
                             -kListStyle.rowRingInset),
               kListStyle.rowRingRadius, Qt::transparent, t.tokens().focusRing, kListStyle.focusPen);
      painter->restore();
    }
  }

 private:
  MarkListView* _view;
};

}  // namespace

MarkListView::MarkListView(MarkListModel* model, QWidget* parent) : QListView(parent), _model(model) {
  setObjectName(QStringLiteral("reader-annotation-list"));
  setAccessibleName(QStringLiteral("Annotations"));
  setModel(model);
  setItemDelegate(new MarkRowDelegate(this));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A bar that is always there keeps the viewport's width steady. One that came and went would
  // change the wrapping, and with it the row heights.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  // Row heights depend on the width, so a resize has to lay the items out again.
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(false);
  // Without tracking, move events arrive only while a button is held, and the hover state would
  // not follow the pointer.
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_Hover);
}

QRect MarkListView::rowRect(const QString& key) const {
  const int row = _model->rowOfKey(key);
  return row < 0 ? QRect() : visualRect(_model->index(row));
}

// Lays the row out again at the width it has in the list, then moves the button from row to
// viewport coordinates. Rounding outwards keeps the whole painted button inside the hit area. An
// unknown key and a header both give an empty rectangle, which contains no point.
QRect MarkListView::copyButtonRect(const QString& key) const {
  const int row = _model->rowOfKey(key);
  const auto* e = _model->entry(row);
  if (!e || e->header) return {};
  const QRect rect = visualRect(_model->index(row));
  return MarkRowLayout::of(e->row, rect.width(), QuorvelType::of(this))
      .copyButton.translated(rect.topLeft())
      .toAlignedRect();
}

QRect MarkListView::quoteButtonRect(const QString& key) const {
  const int row = _model->rowOfKey(key);
  const auto* e = _model->entry(row);
  if (!e || e->header || !e->row.quotable) return {};
  const QRect rect = visualRect(_model->index(row));
  return MarkRowLayout::of(e->row, rect.width(), QuorvelType::of(this))
      .quoteButton.translated(rect.topLeft())
      .toAlignedRect();
}

QRect MarkListView::moreButtonRect(const QString& key) const {
  const int row = _model->rowOfKey(key);
  const auto* e = _model->entry(row);
  if (!e || e->header) return {};
  const QRect rect = visualRect(_model->index(row));
  return MarkRowLayout::of(e->row, rect.width(), QuorvelType::of(this))
      .moreButton.translated(rect.topLeft())
      .toAlignedRect();
}

void MarkListView::paintEvent(QPaintEvent* event) {
  {
    // This painter has to end before the base class paints, since a widget takes one active
    // painter at a time. The inner block sees to that.
    QPainter background(viewport());
    background.fillRect(viewport()->rect(), QuorvelTokens::of(this).surface);
  }
  QListView::paintEvent(event);
  // The header of the group at the top stays pinned while its rows scroll under it.
  const QModelIndex top = indexAt(QPoint(1, 1));
  if (!top.isValid()) return;
  // Walks up from the topmost visible row to the header of its group. If that row is itself a
  // header, the pinned copy covers it. With no header above, nothing is pinned.
  int row = top.row();
  while (row >= 0 && !_model->entry(row)->header) --row;
  if (row < 0) return;
  double y = 0;
  // The next header pushes the pinned one up as it arrives.
  for (int next = top.row() + 1; next < _model->rowCount(); ++next) {
    if (!_model->entry(next)->header) continue;
    const QRect nextRect = visualRect(_model->index(next));
    // With the next header's top at 10, y is 10 minus the header height, so the pinned one ends
    // exactly at 10 and the two never overlap.
    if (nextRect.top() < kListStyle.headerHeight) y = nextRect.top() - kListStyle.headerHeight;
    break;
  }
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  paintGroupHeader(painter, QRectF(0, y, viewport()->width(), kListStyle.headerHeight), *_model->entry(row),
                   QuorvelType::of(this));
}

void MarkListView::mouseMoveEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const auto* e = _model->entry(index.row());
  const QString key = e && !e->header ? e->key : QString();
  // Repaints only when the pointer enters another row. The whole viewport is updated because the
  // row left behind must lose its buttons as the new one gains them.
  if (key != _hoveredKey) {
    _hoveredKey = key;
    viewport()->update();
  }
  viewport()->setCursor(key.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  QListView::mouseMoveEvent(event);
}

bool MarkListView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QListView::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QPoint at = help->pos();
  const auto* e = _model->entry(indexAt(at).row());
  QString tip;
  if (e && !e->header) {
    if (copyButtonRect(e->key).contains(at)) tip = QStringLiteral("Copy quote");
    if (quoteButtonRect(e->key).contains(at)) tip = QStringLiteral("Quote in the draft");
    if (moreButtonRect(e->key).contains(at)) tip = QStringLiteral("More");
  }
  // Away from the buttons a tip still showing is taken down. The event counts as handled either
  // way, so the base class offers no tip of its own.
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), plainToolTip(tip), viewport());
  }
  return true;
}

void MarkListView::leaveEvent(QEvent* event) {
  _hoveredKey.clear();
  viewport()->update();
  QListView::leaveEvent(event);
}

void MarkListView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const auto* e = _model->entry(indexAt(at).row());
  if (!e || e->header) return;
  // The key is copied because a slot may call setEntries, after which the entry pointer is no
  // longer valid.
  const QString key = e->key;
  if (copyButtonRect(key).contains(at)) {
    emit copyRequested(key);
  } else if (quoteButtonRect(key).contains(at)) {
    emit quoteRequested(key, quoteButtonRect(key));
  } else if (moreButtonRect(key).contains(at)) {
    emit moreRequested(key, moreButtonRect(key));
  } else {
    emit opened(key);
  }
}

void MarkListView::keyPressEvent(QKeyEvent* event) {
  // With no current row this is null, and headers are passed over too, so both leave the key to
  // the list's own navigation.
  const auto* e = _model->entry(currentIndex().row());
  if (e && !e->header) {
    const QString key = e->key;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      emit opened(key);
      return;
    }
    if (event->matches(QKeySequence::Copy)) {
      emit copyRequested(key);
      return;
    }
    // The Menu key and Shift+F10 ask for the same menu as the painted button and send the button's
    // rectangle along, just as a click does.
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier)) {
      emit moreRequested(key, moreButtonRect(key));
      return;
    }
  }
  QListView::keyPressEvent(event);
}

}  // namespace quorvel

#include "moc_mark_list_view.cpp"
