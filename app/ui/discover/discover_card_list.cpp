/*
 * Shows candidates as a scrolling list of painted cards, whose buttons are rectangles in a drawing
 * rather than widgets. One function lays out a card for a given width and set of rights; the
 * delegate caches the result and uses it for row heights and painting, and the list uses it for
 * hit testing, so what is drawn and what can be pressed agree. The model holds the candidates, the
 * selected id, the rights and the busy flag, and its signals make the view redraw or lay out
 * again. A press remembers a row and part, a move may cancel it, and a release on the same part
 * runs the matching handler.
 */
#include "ui/discover/discover_card_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScroller>

#include <algorithm>

#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "ui/discover/discover_paint.h"
#include "ui/kit/controls.h"

namespace quorvel::mobile {

namespace {

// Measuring and painting both take their text style from here and from the two functions below.
// Measuring passes an empty colour, since colour does not change the size; font, height and weight
// must stay shared, or the text would wrap differently from the space kept for it.
QuorvelTextStyle discoverCardTitleStyle(const QuorvelType& type, const QColor& ink) {
  return type.sans(kDiscoverCard.titleFont,
                   {.colour = ink, .height = kDiscoverCard.titleHeight, .weight = 600});
}
QuorvelTextStyle discoverCardBylineStyle(const QuorvelType& type, const QColor& ink) {
  return type.sans(kDiscoverCard.bylineFont, {.colour = ink, .height = 1.3});
}
QuorvelTextStyle discoverCardWhyStyle(const QuorvelType& type, const QColor& ink) {
  return type.sans(kDiscoverCard.whyFont, {.colour = ink, .height = kDiscoverCard.whyHeight});
}

// The chips a card shows: every chip but the access one.
QList<DiscoverChip> discoverCardChips(const Candidate& candidate) { return discoverChips(candidate, false); }

// Widens a small button to the touch target, equally on both sides, without shrinking a larger
// one. With a target of 44, a button 36 wide gains 4 on each side, and one 60 wide gains 0. A
// button the card does not have is never near.
bool discoverCardNear(const std::optional<QRectF>& rect, QPointF point) {
  if (!rect) return false;
  const double dx = std::max(0.0, (kDiscoverCard.target - rect->width()) / 2);
  const double dy = std::max(0.0, (kDiscoverCard.target - rect->height()) / 2);
  return rect->adjusted(-dx, -dy, dx, dy).contains(point);
}

}  // namespace

// Takes a point relative to the card's top left corner. Widened targets of neighbouring buttons
// can overlap, and then the first test in this order wins. A point near no button belongs to the
// card itself.
DiscoverCardPart DiscoverCardGeometry::partAt(QPointF point) const {
  if (discoverCardNear(add, point)) return DiscoverCardPart::add;
  if (discoverCardNear(shortlist, point)) return DiscoverCardPart::shortlist;
  if (discoverCardNear(dismiss, point)) return DiscoverCardPart::dismiss;
  if (discoverCardNear(open, point)) return DiscoverCardPart::open;
  if (discoverCardNear(restore, point)) return DiscoverCardPart::restore;
  return DiscoverCardPart::card;
}

// Walks down the card with y as the running top edge, adding each block's height and the gap after
// it. Rectangles are relative to the card's corner, and optional ones stay unset when the card
// does not show that part, which painting and hit testing both rely on.
DiscoverCardGeometry discoverCardGeometry(const Candidate& candidate, double width, const QuorvelType& type,
                                          const DiscoverRights& rights) {
  const auto& s = kDiscoverCard;
  DiscoverCardGeometry g;
  const double left = s.inset;
  // The lower bounds here and on the title width keep the text measurable when the list is very
  // narrow.
  const double inner = std::max(40.0, width - 2 * s.inset);
  double y = s.inset;

  const double pillW = discoverPillWidth(candidate.score(), type);
  const double titleW = std::max(20.0, inner - pillW - s.pillGap);
  const QSizeF title = measureText(candidate.title(), discoverCardTitleStyle(type, QColor()), titleW,
                                   {.maxLines = s.titleLines});
  g.title = QRectF(left, y, titleW, title.height());
  g.pill = QRectF(left + inner - pillW, y, pillW, kDiscoverParts.pillHeight);
  // The title and the pill share a row, so the taller of the two decides where the byline starts.
  y += std::max(title.height(), kDiscoverParts.pillHeight) + s.afterTitle;

  const double bylineH = discoverCardBylineStyle(type, QColor()).lineHeight();
  g.byline = QRectF(left, y, inner, bylineH);
  y += bylineH;

  const QString why = discoverWhy(candidate);
  // Without a reason text neither its gap nor its height is added, and the chips move up.
  if (!why.isEmpty()) {
    y += s.afterByline;
    const double textX = left + s.whyIcon + s.whyIconGap;
    const QSizeF size = measureText(why, discoverCardWhyStyle(type, QColor()),
                                    inner - s.whyIcon - s.whyIconGap, {.maxLines = s.whyLines});
    g.why = QRectF(textX, y, inner - s.whyIcon - s.whyIconGap, size.height());
    y += size.height();
  }

  y += s.beforeChips;
  const QList<QRectF> chips = discoverChipRects(discoverCardChips(candidate), inner, type);
  // The chip rectangles start at 0, so the largest bottom is the height of all their lines. With
  // no chips it stays 0 and only the gaps around them count.
  double chipsBottom = 0;
  for (const QRectF& rect : chips) {
    g.chips.append(rect.translated(left, y));
    chipsBottom = std::max(chipsBottom, rect.bottom());
  }
  y += chipsBottom + s.beforeActions;

  const DiscoverCardState state = discoverCardState(candidate);
  double x = left;
  // Add, shortlist and dismiss go to cards whose state is open(). Other cards can show Open, when
  // held, and Restore, when dismissed and the viewer may edit; a card that is both shows the two
  // side by side. Open needs no right.
  if (state.open()) {
    if (rights.canAdd) {
      // The width is measured from the same face, label, icon and numbers that paint() passes when
      // drawing. Change them in both places, or the label will no longer match its button. The
      // same goes for Open and Restore below.
      const double addW =
          std::max(s.addMinWidth, discoverButtonWidth({DiscoverButtonFace::primary, QStringLiteral("Add"),
                                                       icons::plus, true, false, 16, 15},
                                                      s.button, type));
      g.add = QRectF(x, y, addW, s.button);
      x += addW + s.buttonGap;
    }
    if (rights.canEdit) {
      g.shortlist = QRectF(x, y, s.button, s.button);
      // Dismiss is set against the right edge, away from the buttons that run from the left.
      g.dismiss = QRectF(left + inner - s.button, y, s.button, s.button);
    }
  } else {
    if (state.held) {
      const double w = discoverButtonWidth(
          {DiscoverButtonFace::outline, QStringLiteral("Open"), icons::fileText, true, false, 16, 15},
          s.button, type);
      g.open = QRectF(x, y, w, s.button);
      x += w + s.buttonGap;
    }
    if (state.dismissed && rights.canEdit) {
      const double w = discoverButtonWidth(
          {DiscoverButtonFace::outline, QStringLiteral("Restore"), icons::undo2, true, false, 16, 15},
          s.button, type);
      g.restore = QRectF(x, y, w, s.button);
    }
  }
  // A card that offers no button (a reader's) ends under its chips.
  const bool buttons = g.add || g.shortlist || g.dismiss || g.open || g.restore;
  // The gap before the actions was already added to y, so without buttons it is taken back. With
  // an inset of 16 and a gap of 12, y grows by 4 and the card ends exactly 16 below its chips.
  y += buttons ? s.button + s.inset : s.inset - s.beforeActions;
  g.height = std::ceil(y);
  return g;
}

// ---- The model

void DiscoverCardModel::setCandidates(QList<Candidate> candidates) {
  // Only the ids and their order are compared. When they match, the rows are swapped in place and
  // reported as changed, which spares the view a full reset and keeps its current index. Any
  // added, removed or moved candidate takes the reset path.
  bool same = candidates.size() == _rows.size();
  for (qsizetype i = 0; same && i < candidates.size(); ++i)
    same = candidates[i].workId() == _rows[i].workId();
  if (!same) {
    beginResetModel();
    _rows = std::move(candidates);
    endResetModel();
    return;
  }
  _rows = std::move(candidates);
  // Two empty lists also count as the same, and then there is no row to report.
  if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

void DiscoverCardModel::setSelected(const QString& workId) {
  if (workId == _selected) return;
  // The old row has to be looked up before _selected is overwritten. Both rows are then redrawn,
  // one to lose its border and one to gain it; an id that is not in the list gives -1 and is
  // skipped.
  const int before = rowOf(_selected);
  _selected = workId;
  const int after = rowOf(_selected);
  if (before >= 0) emit dataChanged(index(before), index(before));
  if (after >= 0) emit dataChanged(index(after), index(after));
}

void DiscoverCardModel::setRights(const DiscoverRights& rights) {
  if (rights == _rights) return;
  // Rights decide which buttons a card has and so its height, which is why this is a reset and not
  // a mere data change.
  beginResetModel();
  _rights = rights;
  endResetModel();
}

// The busy flag is not an input to the card geometry, so a data change for the rows is enough and
// no measurement is thrown away.
void DiscoverCardModel::setBusy(bool busy) {
  if (busy == _busy) return;
  _busy = busy;
  if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

int DiscoverCardModel::rowOf(const QString& workId) const {
  if (workId.isEmpty()) return -1;
  for (qsizetype i = 0; i < _rows.size(); ++i) {
    if (_rows[i].workId() == workId) return int(i);
  }
  return -1;
}

int DiscoverCardModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_rows.size());
}

QVariant DiscoverCardModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const Candidate& candidate = _rows.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return candidate.title();
    case Qt::AccessibleTextRole:
      return candidate.title() + QStringLiteral(", Match ") + QString::number(candidate.score());
    case Qt::AccessibleDescriptionRole:
      return discoverByline(candidate);
    case WorkIdRole:
      return candidate.workId();
    default:
      return {};
  }
}

// ---- The delegate

DiscoverCardDelegate::DiscoverCardDelegate(DiscoverCardModel& model, QObject* parent)
    : QStyledItemDelegate(parent), _model(model) {}

void DiscoverCardDelegate::setPressed(int row, DiscoverCardPart part) {
  _pressedRow = row;
  _pressedPart = part;
}

// Returns the cached layout when width, rights and the candidate's raw data are unchanged, and
// measures otherwise. The raw data is compared by pointer first and by content second, so a reload
// that brings equal data does not measure again. The width is compared exactly, so callers must
// derive it in the same way.
const DiscoverCardGeometry& DiscoverCardDelegate::geometry(int row, double width,
                                                           const QWidget* widget) const {
  const Candidate& candidate = _model.candidate(row);
  const QString key = candidate.workId();
  auto found = _measured.find(key);
  if (found != _measured.end() && found->width == width && found->rights == _model.rights() &&
      (found->raw == candidate.raw() || (found->raw && candidate.raw() && *found->raw == *candidate.raw()))) {
    // Adopting the new pointer lets the next lookup succeed on the cheap comparison.
    found->raw = candidate.raw();
    return found->geometry;
  }
  Measured measured{width, _model.rights(), candidate.raw(),
                    discoverCardGeometry(candidate, width, QuorvelType::of(widget), _model.rights())};
  const auto inserted = _measured.insert(key, std::move(measured));
  return inserted->geometry;
}

QSize DiscoverCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QWidget* view = option.widget;
  // The cast requires that the delegate is used in a QListView. The viewport's width is taken
  // because the wrapping of the text, and with it the height, depends on it.
  const double viewport =
      view ? static_cast<const QListView*>(view)->viewport()->width() : option.rect.width();
  const double width = std::max(120.0, viewport - 2 * kDiscoverCard.sideMargin);
  const DiscoverCardGeometry& g = geometry(index.row(), width, view);
  return QSize(int(viewport), int(g.height + kDiscoverCard.gapBetweenCards));
}

void DiscoverCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const auto& s = kDiscoverCard;
  const QWidget* widget = option.widget;
  const QuorvelTokens& tokens = QuorvelTokens::of(widget);
  const QuorvelType type = QuorvelType::of(widget);
  const Candidate& candidate = _model.candidate(index.row());
  // The item's rectangle includes the side margins and the gap below the card, which are removed
  // here just as sizeHint() added them.
  const QRectF card(option.rect.left() + s.sideMargin, option.rect.top(),
                    option.rect.width() - 2 * s.sideMargin, option.rect.height() - s.gapBetweenCards);
  const DiscoverCardGeometry& g = geometry(index.row(), card.width(), widget);
  const DiscoverCardState state = discoverCardState(candidate);
  // An empty selection means that no card is selected, even if a candidate's id were empty.
  const bool selected = !_model.selected().isEmpty() && _model.selected() == candidate.workId();
  const bool pressed = _pressedRow == index.row();

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (state.dismissed) painter->setOpacity(s.dismissedOpacity);
  // The whole card darkens only when the card itself is pressed; pressing a button changes that
  // button alone.
  const QColor fill =
      pressed && _pressedPart == DiscoverCardPart::card ? discoverPressedCard(tokens) : tokens.surface;
  if (selected) {
    paintBox(*painter, card, s.radius, fill, tokens.accent, s.selectedBorder);
  } else {
    paintBox(*painter, card, s.radius, fill, tokens.border, s.border);
  }
  // From here on the geometry's card-relative rectangles can be used as they are.
  painter->translate(card.topLeft());

  paintText(*painter, g.title, candidate.title(), discoverCardTitleStyle(type, tokens.ink),
            {.maxLines = s.titleLines});
  paintDiscoverPill(*painter, g.pill, candidate.score(), tokens, type);
  paintText(*painter, g.byline, discoverByline(candidate), discoverCardBylineStyle(type, tokens.inkMeta),
            {.maxLines = 1, .wrap = false});
  if (g.why) {
    // Centres the icon on the first line of the reason rather than on the whole block: with a line
    // height of 20 and an icon of 14 it sits 3 below the top.
    const double iconY = g.why->top() + (discoverCardWhyStyle(type, QColor()).lineHeight() - s.whyIcon) / 2;
    paintIcon(*painter, QRectF(g.why->left() - s.whyIcon - s.whyIconGap, iconY, s.whyIcon, s.whyIcon),
              icons::sparkles, s.whyIcon, tokens.inkMeta);
    paintText(*painter, *g.why, discoverWhy(candidate), discoverCardWhyStyle(type, tokens.inkSecondary),
              {.maxLines = s.whyLines});
  }
  const QList<DiscoverChip> chips = discoverCardChips(candidate);
  for (qsizetype i = 0; i < chips.size() && i < g.chips.size(); ++i)
    paintDiscoverChip(*painter, g.chips[i], chips[i], tokens, type);

  auto isPressed = [&](DiscoverCardPart part) { return pressed && _pressedPart == part; };
  if (g.add) {
    paintDiscoverButton(*painter, *g.add,
                        {DiscoverButtonFace::primary, QStringLiteral("Add"), icons::plus, _model.addEnabled(),
                         isPressed(DiscoverCardPart::add), 16, 15},
                        tokens, type);
  }
  if (g.shortlist) {
    paintDiscoverButton(
        *painter, *g.shortlist,
        {DiscoverButtonFace::squareOutlined, {}, {}, true, isPressed(DiscoverCardPart::shortlist)}, tokens,
        type);
    const double size = 18;
    const QColor colour = state.shortlisted ? tokens.accent : tokens.inkMeta;
    paintDiscoverBookmark(*painter, g.shortlist->center() - QPointF(size / 2, size / 2), size, colour,
                          state.shortlisted);
  }
  if (g.dismiss) {
    paintDiscoverButton(
        *painter, *g.dismiss,
        {DiscoverButtonFace::square, {}, icons::x, true, isPressed(DiscoverCardPart::dismiss), 18}, tokens,
        type);
  }
  if (g.open) {
    paintDiscoverButton(*painter, *g.open,
                        {DiscoverButtonFace::outline, QStringLiteral("Open"), icons::fileText, true,
                         isPressed(DiscoverCardPart::open), 16, 15},
                        tokens, type);
  }
  if (g.restore) {
    paintDiscoverButton(*painter, *g.restore,
                        {DiscoverButtonFace::outline, QStringLiteral("Restore"), icons::undo2, true,
                         isPressed(DiscoverCardPart::restore), 16, 15},
                        tokens, type);
  }
  painter->restore();
}

// ---- The list

DiscoverCardList::DiscoverCardList(QWidget* parent)
    : QListView(parent), _delegate(new DiscoverCardDelegate(_model, this)) {
  setModel(&_model);
  setItemDelegate(_delegate);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The highlighted card comes from the model's selected id, so the view's own selection is turned
  // off. The current index still works and serves the keyboard.
  setSelectionMode(QAbstractItemView::NoSelection);
  enableTouchScrolling(this);
  setResizeMode(QListView::Adjust);
  // The first cards show at once; the rest are measured a batch a turn.
  setLayoutMode(QListView::Batched);
  setBatchSize(24);
  setMouseTracking(false);
  viewport()->setAutoFillBackground(false);
  QScroller::grabGesture(viewport(), QScroller::TouchGesture);
}

void DiscoverCardList::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // Card heights follow from the width through text wrapping, so a change of height alone needs no
  // new layout.
  if (event->size().width() != event->oldSize().width()) scheduleDelayedItemsLayout();
}

QRect DiscoverCardList::cardRect(int row) const {
  const QRect item = visualRect(_model.index(row));
  return item.adjusted(int(kDiscoverCard.sideMargin), 0, -int(kDiscoverCard.sideMargin),
                       -int(kDiscoverCard.gapBetweenCards));
}

// Gives no result between cards and in the side margins. The widened touch targets therefore end
// at the card's edge.
std::optional<std::pair<int, DiscoverCardPart>> DiscoverCardList::hit(QPoint point) const {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return std::nullopt;
  const QRect card = cardRect(index.row());
  if (!card.contains(point)) return std::nullopt;
  const DiscoverCardGeometry& g = _delegate->geometry(index.row(), card.width(), this);
  return std::pair{index.row(), g.partAt(QPointF(point - card.topLeft()))};
}

// The single way from a tap, a click or a key to a handler. The candidate is copied first, because
// a handler may replace the model's rows while it still uses its argument. Handlers that were not
// set are skipped.
void DiscoverCardList::run(int row, DiscoverCardPart part) {
  if (row < 0 || row >= _model.rowCount()) return;
  const Candidate candidate = _model.candidate(row);
  auto call = [&candidate](const std::function<void(const Candidate&)>& handler) {
    if (handler) handler(candidate);
  };
  switch (part) {
    case DiscoverCardPart::card:
      call(_handlers.onOpen);
      break;
    case DiscoverCardPart::add:
      // Every Add waits while an add runs; the other buttons stay.
      if (_model.addEnabled()) call(_handlers.onAdd);
      break;
    case DiscoverCardPart::shortlist:
      call(_handlers.onShortlist);
      break;
    case DiscoverCardPart::dismiss:
    // Dismiss and Restore share one handler, which has to tell them apart by the candidate's
    // state.
    case DiscoverCardPart::restore:
      call(_handlers.onDismiss);
      break;
    case DiscoverCardPart::open:
      call(_handlers.onOpenInLibrary);
      break;
  }
}

void DiscoverCardList::tapAt(QPoint point) {
  if (const auto at = hit(point)) run(at->first, at->second);
}

void DiscoverCardList::mousePressEvent(QMouseEvent* event) {
  _press = hit(event->position().toPoint());
  // The global position is kept so that drag distance does not depend on where the content has
  // scrolled to.
  _pressAt = event->globalPosition();
  if (_press) {
    _delegate->setPressed(_press->first, _press->second);
    viewport()->update(visualRect(_model.index(_press->first)));
  }
  QListView::mousePressEvent(event);
}

void DiscoverCardList::mouseMoveEvent(QMouseEvent* event) {
  const bool dragged =
      (event->globalPosition() - _pressAt).manhattanLength() >= QApplication::startDragDistance();
  // A press ends when the pointer has travelled the drag distance, even within the same part, or
  // when it leaves the part. With a distance of 10, moving 6 across and 5 down makes 11 and
  // cancels. Coming back does not arm the press again, as _press is now empty.
  if (_press && (dragged || hit(event->position().toPoint()) != _press)) {
    _delegate->setPressed(-1, DiscoverCardPart::card);
    viewport()->update(visualRect(_model.index(_press->first)));
    _press.reset();
  }
  QListView::mouseMoveEvent(event);
}

void DiscoverCardList::mouseReleaseEvent(QMouseEvent* event) {
  // The press is copied and cleared, and the pressed look removed, before the handler runs, so a
  // handler that changes the list finds no press left over.
  const auto pressed = _press;
  _press.reset();
  if (pressed) {
    _delegate->setPressed(-1, DiscoverCardPart::card);
    viewport()->update(visualRect(_model.index(pressed->first)));
    if (hit(event->position().toPoint()) == pressed) run(pressed->first, pressed->second);
  }
  QListView::mouseReleaseEvent(event);
}

void DiscoverCardList::keyPressEvent(QKeyEvent* event) {
  // Enter and Space act on the current row as a tap on the card would, and return before the base
  // class handles them as well. Other keys, such as the arrows that move the current row, go to
  // the base class.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      currentIndex().isValid()) {
    run(currentIndex().row(), DiscoverCardPart::card);
    return;
  }
  QListView::keyPressEvent(event);
}

}  // namespace quorvel::mobile

#include "moc_discover_card_list.cpp"
