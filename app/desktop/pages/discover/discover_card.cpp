#include "desktop/pages/discover/discover_card.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/discover/discover_chips.h"
#include "features/discover/discover_filters.h"

namespace quorvel {

namespace {

constexpr double kPadX = 16;
constexpr double kPadY = 12;
constexpr double kBar = 3;
constexpr double kButton = 26;
constexpr double kToggle = 22;
const QString kSeparator = QStringLiteral("  ·  ");

QuorvelTextStyle titleStyle(const QuorvelType& t) { return t.sans(13.5, {.height = 1.45, .weight = 500}); }
QuorvelTextStyle metaStyle(const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkTertiary}); }
QuorvelTextStyle whyStyle(const QuorvelType& t) {
  return t.sans(13, {.colour = t.tokens().inkSecondary, .height = 1.45});
}
QuorvelTextStyle scoreStyle(const QuorvelType& t) { return t.sans(11, {.weight = 500}); }
QuorvelTextStyle buttonStyle(const QuorvelType& t, const QColor& colour) {
  return t.sans(12, {.colour = colour, .weight = 500});
}

struct CardState {
  bool dismissed;
  bool held;
  bool shortlisted;
  std::optional<qint64> paperId;
};

CardState stateOf(const Candidate& candidate) {
  return {discoverIsDismissed(candidate), discoverIsHeld(candidate), discoverIsShortlisted(candidate),
          candidate.paperId()};
}

bool showsShortlist(const CardState& state, const DiscoverCardContext& context) {
  return context.canEdit && !state.held && !state.dismissed;
}

double pillWidth(const Candidate& candidate, const QuorvelType& type) {
  return std::ceil(8 + 5 + 5 + textWidth(QString::number(candidate.score()), scoreStyle(type)) + 8);
}

double labelledButtonWidth(const QString& label, const QuorvelType& type) {
  return std::ceil(10 + 14 + 5 + textWidth(label, buttonStyle(type, Qt::black)) + 10);
}

QString whyOf(const Candidate& candidate) { return candidate.why().value_or(QString()); }

void paintLabelledButton(QPainter& painter, const QRectF& rect, const Icon& icon, const QString& label,
                         const QColor& fill, const QColor& border, const QColor& ink,
                         const QuorvelType& type) {
  paintBox(painter, rect.adjusted(0.5, 0.5, -0.5, -0.5), 7, fill, border);
  paintIcon(painter, QRectF(rect.left() + 10, rect.center().y() - 7, 14, 14), icon, 14, ink);
  paintText(painter, QRectF(rect.left() + 29, rect.top(), rect.width() - 29, rect.height()), label,
            buttonStyle(type, ink), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

}  // namespace

QString discoverAddLabel(const QString& folderName, qint64 addCost, bool canSpend) {
  if (!canSpend) {
    return QStringLiteral("Adding processes the paper on the owner’s credits, which your role cannot spend");
  }
  return QStringLiteral("Add to %1 · %2 credits").arg(folderName).arg(addCost);
}

QString discoverScoreTooltip(const Candidate& candidate, const QString& rankedAgainst) {
  return candidate.band() + QStringLiteral(" · ") + QString::number(candidate.score()) +
         QStringLiteral(" / 100 against ") + rankedAgainst.toLower();
}

QStringList discoverCardMeta(const Candidate& candidate) {
  QStringList parts;
  const QList<QString> authors = candidate.authors();
  if (authors.isEmpty()) {
    if (!candidate.authorLine().isEmpty()) parts << candidate.authorLine();
  } else if (authors.size() <= 2) {
    parts << QStringList(authors).join(QStringLiteral(", "));
  } else {
    parts << QStringList(authors.mid(0, 2)).join(QStringLiteral(", ")) + QStringLiteral(" +") +
                 QString::number(authors.size() - 2);
  }
  if (const auto year = candidate.year()) parts << QString::number(*year);
  if (const QString venue = candidate.venue().value_or(QString()); !venue.isEmpty()) parts << venue;
  parts << discoverFmt(candidate.citedBy()) + QStringLiteral(" cites");
  return parts;
}

DiscoverCardPart DiscoverCardLayout::partAt(QPointF point) const {
  auto in = [&](const std::optional<QRectF>& rect) { return rect && rect->contains(point); };
  if (in(shortlist)) return DiscoverCardPart::shortlist;
  if (in(add)) return DiscoverCardPart::add;
  if (in(dismiss)) return DiscoverCardPart::dismiss;
  if (in(restore)) return DiscoverCardPart::restore;
  if (in(open)) return DiscoverCardPart::open;
  return DiscoverCardPart::card;
}

DiscoverCardLayout discoverCardLayout(const DiscoverCardRow& row, const DiscoverCardContext& context,
                                      double width, const QuorvelType& type) {
  const Candidate& candidate = row.candidate;
  const CardState state = stateOf(candidate);
  DiscoverCardLayout layout;
  const double left = kPadX;
  const double right = width - kPadX;
  double y = kPadY;

  // Title row: the title takes what the pill and the toggle leave.
  const double pill = pillWidth(candidate, type);
  double end = right;
  if (showsShortlist(state, context)) {
    layout.shortlist = QRectF(right - kToggle, y - 1, kToggle, kToggle);
    end -= kToggle + 4;
  }
  layout.score = QRectF(end - pill, y + 1, pill, 20);
  const double titleWidth = std::max(40.0, end - pill - 8 - left);
  const QSizeF title = measureText(candidate.title(), titleStyle(type), titleWidth, {.maxLines = 2});
  layout.title = QRectF(left, y, titleWidth, title.height());
  y += std::max(title.height(), kToggle) + 4;

  const double metaHeight = measureText(QStringLiteral("Ag"), metaStyle(type), 400, {.wrap = false}).height();
  layout.meta = QRectF(left, y, right - left, metaHeight);
  y += metaHeight + 6;

  const QString why = whyOf(candidate);
  if (!why.isEmpty()) {
    const double textLeft = left + 19;
    const QSizeF size = measureText(why, whyStyle(type), right - textLeft, {.maxLines = 2});
    layout.why = QRectF(textLeft, y, right - textLeft, size.height());
    y += size.height() + 8;
  } else {
    y += 2;
  }

  // The action row: chips on the left, the buttons of the card's case on the right.
  double buttons = right;
  if (state.dismissed) {
    if (context.canEdit) {
      const double w = labelledButtonWidth(QStringLiteral("Restore"), type);
      layout.restore = QRectF(buttons - w, y, w, kButton);
      buttons -= w + 8;
    }
  } else if (!state.held) {
    if (context.canEdit) {
      layout.dismiss = QRectF(buttons - kButton, y, kButton, kButton);
      buttons -= kButton + 6;
    }
    if (context.canAdd) {
      const double w = labelledButtonWidth(QStringLiteral("Add"), type);
      layout.add = QRectF(buttons - w, y, w, kButton);
      buttons -= w + 8;
    }
  } else if (state.paperId) {
    const double w = labelledButtonWidth(QStringLiteral("Open"), type);
    layout.open = QRectF(buttons - w, y, w, kButton);
    buttons -= w + 8;
  }
  layout.chips = QRectF(left, y + 3, std::max(0.0, buttons - left), 20);
  y += kButton + kPadY;
  layout.height = std::ceil(y);
  return layout;
}

// ---- Model

void DiscoverCardModel::setRows(QList<DiscoverCardRow> rows) {
  bool same = rows.size() == _rows.size();
  for (qsizetype i = 0; same && i < rows.size(); ++i) {
    same = rows.at(i).candidate.workId() == _rows.at(i).candidate.workId();
  }
  if (!same) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
    return;
  }
  _rows = std::move(rows);
  if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

void DiscoverCardModel::setContext(DiscoverCardContext context) {
  _context = std::move(context);
  if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

int DiscoverCardModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_rows.size());
}

QVariant DiscoverCardModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const Candidate& candidate = _rows.at(index.row()).candidate;
  switch (role) {
    case Qt::DisplayRole:
      return candidate.title();
    case Qt::AccessibleTextRole:
      return QStringLiteral("View evidence for ") + candidate.title();
    case Qt::AccessibleDescriptionRole:
      return discoverCardMeta(candidate).join(QStringLiteral(", "));
    default:
      return {};
  }
}

// ---- Delegate

DiscoverCardDelegate::DiscoverCardDelegate(DiscoverCardModel& model, QObject* parent)
    : QStyledItemDelegate(parent), _model(model) {}

DiscoverCardLayout DiscoverCardDelegate::layoutFor(int row, double width, const QWidget* widget) const {
  return discoverCardLayout(_model.row(row), _model.context(), width, QuorvelType::of(widget));
}

QSize DiscoverCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* view = qobject_cast<const QListView*>(option.widget);
  const double width = view ? view->viewport()->width() : option.rect.width();
  const DiscoverCardRow& row = _model.row(index.row());
  const Candidate& candidate = row.candidate;
  const bool shortlist = showsShortlist(stateOf(candidate), _model.context());
  const QString id = candidate.workId();
  const QString title = candidate.title();
  const QString why = whyOf(candidate);
  if (const auto found = _heights.constFind(id); found != _heights.cend() && found->width == width &&
                                                 found->shortlist == shortlist && found->title == title &&
                                                 found->why == why) {
    return {int(width), found->height};
  }
  const int height =
      int(discoverCardLayout(row, _model.context(), width, QuorvelType::of(option.widget)).height);
  _heights.insert(id, Measured{width, title, why, shortlist, height});
  return {int(width), height};
}

void DiscoverCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const DiscoverCardRow& row = _model.row(index.row());
  const Candidate& candidate = row.candidate;
  const DiscoverCardContext& context = _model.context();
  const QuorvelType type = QuorvelType::of(option.widget);
  const QuorvelTokens& t = type.tokens();
  const CardState state = stateOf(candidate);
  const bool selected = !context.selectedId.isNull() && candidate.workId() == context.selectedId;
  const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
  const bool focused = option.state.testFlag(QStyle::State_HasFocus);
  const bool revealed = selected || hovered || focused;
  const QRectF card(option.rect);
  const DiscoverCardLayout layout = discoverCardLayout(row, context, card.width(), type);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(card, selected ? t.fill : (hovered || focused) ? t.canvas : t.surface);
  painter->fillRect(QRectF(card.left(), card.bottom() - 0, card.width(), 1).translated(0, -1), t.fillStrong);
  if (selected) painter->fillRect(QRectF(card.left(), card.top(), kBar, card.height() - 1), t.accent);
  if (focused && !selected) {
    painter->setPen(QPen(t.focusRing, 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(card.adjusted(1, 1, -1, -2));
  }
  painter->translate(card.topLeft());
  if (state.dismissed) painter->setOpacity(0.6);

  paintText(*painter, layout.title, candidate.title(), titleStyle(type), {.maxLines = 2});
  // The score pill.
  paintBox(*painter, layout.score, layout.score.height() / 2, selected ? t.surface : t.fill);
  const QColor band = discoverHexColor(candidate.bandColor(), t);
  painter->setPen(Qt::NoPen);
  painter->setBrush(band);
  painter->drawEllipse(QPointF(layout.score.left() + 8 + 2.5, layout.score.center().y()), 2.5, 2.5);
  paintText(*painter, layout.score.adjusted(18, 0, 0, 0), QString::number(candidate.score()),
            scoreStyle(type), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  if (layout.shortlist && (state.shortlisted || revealed)) {
    paintIcon(*painter, layout.shortlist->adjusted(3.5, 3.5, -3.5, -3.5), icons::bookmark, 15,
              state.shortlisted ? t.ink : t.inkTertiary);
  }

  // The meta line, its separators in the heavy border colour.
  double x = layout.meta.left();
  const QStringList parts = discoverCardMeta(candidate);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      const double w = textWidth(kSeparator, metaStyle(type));
      paintText(*painter, QRectF(x, layout.meta.top(), w, layout.meta.height()), kSeparator,
                metaStyle(type).withColour(t.borderHeavy), {.wrap = false});
      x += w;
    }
    const double room = layout.meta.right() - x;
    if (room <= 8) break;
    const double w = std::min(room, textWidth(parts.at(i), metaStyle(type)) + 1);
    paintText(*painter, QRectF(x, layout.meta.top(), w, layout.meta.height()), parts.at(i), metaStyle(type),
              {.wrap = false});
    x += w;
  }

  if (layout.why) {
    paintIcon(*painter, QRectF(kPadX, layout.why->top() + 3, 13, 13), icons::sparkles, 13, t.inkFaint);
    paintText(*painter, *layout.why, whyOf(candidate), whyStyle(type), {.maxLines = 2});
  }

  // Chips, one line, as many as fit.
  painter->save();
  painter->setClipRect(layout.chips.adjusted(0, -2, 0, 2));
  double chipX = layout.chips.left();
  for (const DiscoverChip& chip : discoverChipsFor(candidate)) {
    const QSizeF size = discoverChipSize(chip, type);
    if (chipX > layout.chips.left() && chipX + size.width() > layout.chips.right()) break;
    paintDiscoverChip(*painter, QPointF(chipX, layout.chips.top()), chip, type);
    chipX += size.width() + 5;
  }
  painter->restore();

  if (layout.restore) {
    paintLabelledButton(*painter, *layout.restore, icons::refreshCw, QStringLiteral("Restore"), t.surface,
                        t.borderStrong, t.inkSecondary, type);
  }
  if (layout.open) {
    paintLabelledButton(*painter, *layout.open, icons::bookOpen, QStringLiteral("Open"), t.surface,
                        t.borderStrong, t.inkSecondary, type);
  }
  if (revealed) {
    if (layout.add) {
      const bool disabled = context.adding || !context.canSpend;
      paintLabelledButton(*painter, *layout.add, icons::plus, QStringLiteral("Add"),
                          disabled ? t.inkFaint : t.accent, Qt::transparent, t.onAccent, type);
    }
    if (layout.dismiss) {
      paintBox(*painter, layout.dismiss->adjusted(0.5, 0.5, -0.5, -0.5), 7, t.surface, t.borderStrong);
      paintIcon(*painter, layout.dismiss->adjusted(6, 6, -6, -6), icons::eyeOff, 14, t.inkTertiary);
    }
  }
  painter->restore();
}

// ---- View

DiscoverCardList::DiscoverCardList(DiscoverCardModel& model, QWidget* parent)
    : QListView(parent), _model(model), _delegate(new DiscoverCardDelegate(model, this)) {
  setModel(&model);
  setItemDelegate(_delegate);
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(24);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("Candidates"));
}

void DiscoverCardList::activate(int row, DiscoverCardPart part) {
  if (row < 0 || row >= _model.rowCount()) return;
  // A copy: the handler may replace the model's rows.
  const Candidate candidate = _model.row(row).candidate;
  const DiscoverCardContext& context = _model.context();
  auto run = [&](const std::function<void(const Candidate&)>& handler) {
    if (!handler) return;
    const auto copy = handler;
    copy(candidate);
  };
  switch (part) {
    case DiscoverCardPart::shortlist:
      return run(_handlers.onShortlist);
    case DiscoverCardPart::add:
      if (!context.adding && context.canSpend) run(_handlers.onAdd);
      return;
    case DiscoverCardPart::dismiss:
    case DiscoverCardPart::restore:
      return run(_handlers.onDismiss);
    case DiscoverCardPart::open:
      return run(_handlers.onOpen);
    case DiscoverCardPart::card:
      return run(_handlers.onSelect);
  }
}

void DiscoverCardList::clickAt(QPoint point) {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return;
  const QRect rect = visualRect(index);
  const DiscoverCardLayout layout = _delegate->layoutFor(index.row(), rect.width(), this);
  setCurrentIndex(index);
  activate(index.row(), layout.partAt(QPointF(point - rect.topLeft())));
}

void DiscoverCardList::mousePressEvent(QMouseEvent* event) {
  // The click runs on release; the press only takes focus.
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void DiscoverCardList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) clickAt(event->position().toPoint());
  event->accept();
}

void DiscoverCardList::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      currentIndex().isValid()) {
    activate(currentIndex().row(), DiscoverCardPart::card);
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

bool DiscoverCardList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid()) return true;
    const QRect rect = visualRect(index);
    const DiscoverCardLayout layout = _delegate->layoutFor(index.row(), rect.width(), this);
    const QPointF at = QPointF(help->pos() - rect.topLeft());
    const DiscoverCardRow& row = _model.row(index.row());
    const DiscoverCardContext& context = _model.context();
    QString tip;
    if (layout.score.contains(at)) {
      tip = discoverScoreTooltip(row.candidate, context.rankedAgainst);
    } else {
      switch (layout.partAt(at)) {
        case DiscoverCardPart::shortlist:
          tip = discoverIsShortlisted(row.candidate) ? QStringLiteral("Remove from shortlist")
                                                     : QStringLiteral("Shortlist for later");
          break;
        case DiscoverCardPart::add:
          tip = discoverAddLabel(row.folderName, context.addCost, context.canSpend);
          break;
        case DiscoverCardPart::dismiss:
          tip = QStringLiteral("Not relevant — hide it");
          break;
        default:
          break;
      }
    }
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), plainToolTip(tip), viewport());
    }
    return true;
  }
  return QListView::viewportEvent(event);
}

}  // namespace quorvel
