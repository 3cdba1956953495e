/*
 * Draws the candidate cards and runs what is pressed on them. One layout function turns a row, the
 * context and a width into rectangles; measuring, painting, hit testing, tooltips and keyboard
 * stops all go through it, so a part is pressed where it is painted. The model holds the rows, the
 * shared context and which author lists are unfolded; the delegate reads them to size and paint. A
 * click, a key on the list or a press on a focus stop ends in the list's activate, which calls a
 * handler. Stops are placed from a queued call after the rows, the current card or the scroll
 * position change.
 */
#include "desktop/pages/discover/discover_card.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/discover/discover_authors_disclosure.h"
#include "desktop/pages/discover/discover_chips.h"
#include "features/discover/discover_filters.h"

namespace quorvel {

namespace {

// A card's geometry and type.
struct DiscoverCardStyle {
  double padX = 16;
  double padY = 12;
  double selectedBar = 3;
  double focusPen = 1.5;
  double dismissedOpacity = 0.6;
  // The title row: the title, the score pill and the shortlist toggle.
  double toggle = 22;
  double toggleGap = 4;
  double toggleIconInset = 3.5;
  double toggleIcon = 15;
  double pillHeight = 20;
  double pillPad = 8;
  double pillDot = 5;
  double pillDotGap = 5;
  double titleMinWidth = 40;
  double titleGap = 8;
  int titleLines = 2;
  double rowGap = 4;
  // The meta line and the reason it was found.
  double metaMeasureWidth = 400;
  double afterMeta = 6;
  double metaMinRoom = 8;
  double whyIndent = 19;
  double whyIcon = 13;
  double whyIconDrop = 3;
  int whyLines = 2;
  double afterWhy = 8;
  double withoutWhy = 2;
  // The action row: chips on the left, the buttons on the right.
  double button = 26;
  double buttonRadius = 7;
  double buttonPad = 10;
  double buttonIcon = 14;
  double buttonIconGap = 5;
  double buttonGap = 8;
  double dismissGap = 6;
  double dismissIconInset = 6;
  double chipsDrop = 3;
  double chipsHeight = 20;
  double chipsClipSlack = 2;
  double chipGap = 5;
  // The meta line names this many authors, then counts the rest.
  int shownAuthors = 2;
  // The list scrolls by this much a wheel step.
  int scrollStep = 24;
  double titleSize = 13.5;
  double textSize = 13;
  double smallSize = 12;
  double scoreSize = 11;
  double textHeight = 1.45;
  int mediumWeight = 500;
};
// Layout and painting both read this one instance. A size changed here moves the painted part and
// its hit area together.
constexpr DiscoverCardStyle kCardStyle;

const QString kSeparator = QStringLiteral("  ·  ");

// These style functions serve measuring as well as painting. Text drawn in another style than it
// was measured in would wrap or clip differently from the room laid out for it.
QuorvelTextStyle titleStyle(const QuorvelType& t) {
  return t.sans(kCardStyle.titleSize, {.height = kCardStyle.textHeight, .weight = kCardStyle.mediumWeight});
}
QuorvelTextStyle metaStyle(const QuorvelType& t) {
  return t.sans(kCardStyle.smallSize, {.colour = t.tokens().inkTertiary});
}
QuorvelTextStyle whyStyle(const QuorvelType& t) {
  return t.sans(kCardStyle.textSize, {.colour = t.tokens().inkSecondary, .height = kCardStyle.textHeight});
}
QuorvelTextStyle scoreStyle(const QuorvelType& t) {
  return t.sans(kCardStyle.scoreSize, {.weight = kCardStyle.mediumWeight});
}
QuorvelTextStyle buttonStyle(const QuorvelType& t, const QColor& colour) {
  return t.sans(kCardStyle.smallSize, {.colour = colour, .weight = kCardStyle.mediumWeight});
}

// What decides which buttons a card gets, read once from the candidate.
struct CardState {
  bool dismissed;
  bool held;
  bool shortlisted;
  // Set when the candidate has a paper to open; a held card without it gets no button at all.
  std::optional<qint64> paperId;
};

// The values fill CardState by position, so their order must follow the fields' order.
CardState stateOf(const Candidate& candidate) {
  return {discoverIsDismissed(candidate), discoverIsHeld(candidate), discoverIsShortlisted(candidate),
          candidate.paperId()};
}

// Shared by the layout and by the height cache in sizeHint, so that both agree on whether the
// toggle takes room from the title.
bool showsShortlist(const CardState& state, const DiscoverCardContext& context) {
  return context.canEdit && !state.held && !state.dismissed;
}

// The fixed parts come to 26: 8 + 5 + 5 before the number and 8 after it. A number 13.2 wide gives
// 39.2, rounded up to 40.
double pillWidth(const Candidate& candidate, const QuorvelType& type) {
  const DiscoverCardStyle& s = kCardStyle;
  return std::ceil(s.pillPad + s.pillDot + s.pillDotGap +
                   textWidth(QString::number(candidate.score()), scoreStyle(type)) + s.pillPad);
}

// The fixed parts come to 39: 10 + 14 + 5 before the label and 10 after it. The colour passed to
// the style has no effect on the width.
double labelledButtonWidth(const QString& label, const QuorvelType& type) {
  const DiscoverCardStyle& s = kCardStyle;
  return std::ceil(s.buttonPad + s.buttonIcon + s.buttonIconGap +
                   textWidth(label, buttonStyle(type, Qt::black)) + s.buttonPad);
}

// A missing reason and an empty one are treated alike: both give an empty string, and the layout
// then leaves the reason out.
QString whyOf(const Candidate& candidate) { return candidate.why().value_or(QString()); }

// Expects a rectangle as wide as labelledButtonWidth gives for the same label; the label starts 29
// from the left edge, after 10 of padding, the 14 icon and a gap of 5.
void paintLabelledButton(QPainter& painter, const QRectF& rect, const Icon& icon, const QString& label,
                         const QColor& fill, const QColor& border, const QColor& ink,
                         const QuorvelType& type) {
  const DiscoverCardStyle& s = kCardStyle;
  // With half a pixel off each side, a one-pixel outline centred on the edge stays inside the
  // rectangle and on the pixel grid.
  paintBox(painter, rect.adjusted(0.5, 0.5, -0.5, -0.5), s.buttonRadius, fill, border);
  paintIcon(
      painter,
      QRectF(rect.left() + s.buttonPad, rect.center().y() - s.buttonIcon / 2, s.buttonIcon, s.buttonIcon),
      icon, s.buttonIcon, ink);
  const double textLeft = s.buttonPad + s.buttonIcon + s.buttonIconGap;
  paintText(painter, QRectF(rect.left() + textLeft, rect.top(), rect.width() - textLeft, rect.height()),
            label, buttonStyle(type, ink), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

// The meta line, its separators in the heavy border colour; parts that do
// not fit are left out.
void paintMetaLine(QPainter& painter, const QRectF& line, const QStringList& parts, const QuorvelType& type) {
  // The left edge of the next piece; it moves right past each separator and part.
  double x = line.left();
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      const double w = textWidth(kSeparator, metaStyle(type));
      paintText(painter, QRectF(x, line.top(), w, line.height()), kSeparator,
                metaStyle(type).withColour(type.tokens().borderHeavy), {.wrap = false});
      x += w;
    }
    const double room = line.right() - x;
    // Leaves the loop when 8 or less remains, so a shorter part further on never takes the place
    // of one that was left out.
    if (room <= kCardStyle.metaMinRoom) break;
    // A part is cut at the room left. The extra 1 keeps rounding from clipping the last letter
    // when the whole text fits.
    const double w = std::min(room, textWidth(parts.at(i), metaStyle(type)) + 1);
    paintText(painter, QRectF(x, line.top(), w, line.height()), parts.at(i), metaStyle(type),
              {.wrap = false});
    x += w;
  }
}

}  // namespace

// Both the tooltip and the accessible name of the Add button. Without the right to spend, it gives
// the reason in place of the folder and the cost.
QString discoverAddLabel(const QString& folderName, qint64 addCost, bool canSpend) {
  if (!canSpend) {
    return QStringLiteral("Adding processes the paper on the owner’s credits, which your role cannot spend");
  }
  // A folder "Methods" at a cost of 3 reads "Add to Methods · 3 credits".
  return QStringLiteral("Add to %1 · %2 credits").arg(folderName).arg(addCost);
}

// The basis is put in lower case because it ends a sentence: band "High", score 82 and "Your
// question" give "High · 82 / 100 against your question".
QString discoverScoreTooltip(const Candidate& candidate, const QString& rankedAgainst) {
  return candidate.band() + QStringLiteral(" · ") + QString::number(candidate.score()) +
         QStringLiteral(" / 100 against ") + rankedAgainst.toLower();
}

// The parts in reading order: authors, year, venue, citations. Whenever the candidate has authors,
// their names are the first part; the layout relies on this to size the clickable names. The
// citation count is appended without a condition, so the list is never empty.
QStringList discoverCardMeta(const Candidate& candidate, bool authorsExpanded) {
  QStringList parts;
  const QList<QString> authors = candidate.authors();
  // Without a list of authors the ready-made author line stands in; if that is empty too, the year
  // or a later part comes first.
  if (authors.isEmpty()) {
    if (!candidate.authorLine().isEmpty()) parts << candidate.authorLine();
  } else if (authors.size() <= kCardStyle.shownAuthors || authorsExpanded) {
    parts << QStringList(authors).join(QStringLiteral(", "));
  } else {
    // The + operators bind before <<, so names and count form one part: five authors give "A, B
    // +3".
    parts << QStringList(authors.mid(0, kCardStyle.shownAuthors)).join(QStringLiteral(", ")) +
                 QStringLiteral(" +") + QString::number(authors.size() - kCardStyle.shownAuthors);
  }
  if (const auto year = candidate.year()) parts << QString::number(*year);
  if (const QString venue = candidate.venue().value_or(QString()); !venue.isEmpty()) parts << venue;
  parts << discoverFmt(candidate.citedBy()) + QStringLiteral(" cites");
  return parts;
}

// Takes a point measured from the card's top left corner. A part that the layout left unset cannot
// be hit, and a point on no part counts as the card itself, which selects it.
DiscoverCardPart DiscoverCardLayout::partAt(QPointF point) const {
  auto in = [&](const std::optional<QRectF>& rect) { return rect && rect->contains(point); };
  if (in(shortlist)) return DiscoverCardPart::shortlist;
  if (in(authors)) return DiscoverCardPart::authors;
  if (in(add)) return DiscoverCardPart::add;
  if (in(dismiss)) return DiscoverCardPart::dismiss;
  if (in(restore)) return DiscoverCardPart::restore;
  if (in(open)) return DiscoverCardPart::open;
  return DiscoverCardPart::card;
}

// Works from an origin of 0, 0 down the card; callers shift the result to the card's place. An
// unset rectangle means that the card does not offer that part to this user in this state.
// Unfolding the authors changes the width of the names' area but not the height, which lets
// sizeHint leave it out.
DiscoverCardLayout discoverCardLayout(const DiscoverCardRow& row, const DiscoverCardContext& context,
                                      double width, const QuorvelType& type, bool authorsExpanded) {
  const Candidate& candidate = row.candidate;
  const CardState state = stateOf(candidate);
  DiscoverCardLayout layout;
  const DiscoverCardStyle& s = kCardStyle;
  const double left = s.padX;
  const double right = width - s.padX;
  double y = s.padY;

  // Title row: the title takes what the pill and the toggle leave.
  const double pill = pillWidth(candidate, type);
  // The right edge still free in the title row. At width 404 the content ends at 388; a toggle
  // takes 366 to 388 and moves this to 362. A pill 40 wide then runs from 322, and the title gets
  // 362 - 40 - 8 - 16 = 298.
  double end = right;
  if (showsShortlist(state, context)) {
    layout.shortlist = QRectF(right - s.toggle, y - 1, s.toggle, s.toggle);
    end -= s.toggle + s.toggleGap;
  }
  layout.score = QRectF(end - pill, y + 1, pill, s.pillHeight);
  // The floor of 40 keeps the width usable for measuring when the list is very narrow.
  const double titleWidth = std::max(s.titleMinWidth, end - pill - s.titleGap - left);
  const QSizeF title =
      measureText(candidate.title(), titleStyle(type), titleWidth, {.maxLines = s.titleLines});
  layout.title = QRectF(left, y, titleWidth, title.height());
  // The row is at least as high as the toggle even on a card without one, so a short title takes
  // the same height either way.
  y += std::max(title.height(), s.toggle) + s.rowGap;

  // A fixed sample with a capital and a descender sets the height, so the line is equally high
  // whatever it says.
  const double metaHeight =
      measureText(QStringLiteral("Ag"), metaStyle(type), s.metaMeasureWidth, {.wrap = false}).height();
  layout.meta = QRectF(left, y, right - left, metaHeight);
  // The names can be pressed only when some of them are folded away, that is from three authors
  // on. The area stays after unfolding, so that a second press folds them again.
  if (candidate.authors().size() > s.shownAuthors) {
    const QString names = discoverCardMeta(candidate, authorsExpanded).value(0);
    // The same width, with the same extra 1, that paintMetaLine gives the first part; the two must
    // change together.
    layout.authors =
        QRectF(left, y, std::min(right - left, textWidth(names, metaStyle(type)) + 1), metaHeight);
  }
  y += metaHeight + s.afterMeta;

  const QString why = whyOf(candidate);
  if (!why.isEmpty()) {
    const double textLeft = left + s.whyIndent;
    const QSizeF size = measureText(why, whyStyle(type), right - textLeft, {.maxLines = s.whyLines});
    layout.why = QRectF(textLeft, y, right - textLeft, size.height());
    y += size.height() + s.afterWhy;
  } else {
    y += s.withoutWhy;
  }

  // The action row: chips on the left, the buttons of the card's case on the right.
  double buttons = right;
  // Dismissed is tested before held, so a card that is both can show Restore but never Open.
  if (state.dismissed) {
    if (context.canEdit) {
      const double w = labelledButtonWidth(QStringLiteral("Restore"), type);
      layout.restore = QRectF(buttons - w, y, w, s.button);
      buttons -= w + s.buttonGap;
    }
  } else if (!state.held) {
    if (context.canEdit) {
      // Buttons are laid from the right edge inwards. At width 404 Dismiss takes 362 to 388 and
      // leaves 356; an Add button 60 wide takes 296 to 356 and leaves 288, so the chips get 288 -
      // 16 = 272.
      layout.dismiss = QRectF(buttons - s.button, y, s.button, s.button);
      buttons -= s.button + s.dismissGap;
    }
    if (context.canAdd) {
      const double w = labelledButtonWidth(QStringLiteral("Add"), type);
      layout.add = QRectF(buttons - w, y, w, s.button);
      buttons -= w + s.buttonGap;
    }
  } else if (state.paperId) {
    const double w = labelledButtonWidth(QStringLiteral("Open"), type);
    layout.open = QRectF(buttons - w, y, w, s.button);
    buttons -= w + s.buttonGap;
  }
  // The chips give way to Add and Dismiss even while those are not painted, so they do not shift
  // when the pointer enters the card. The width stops at 0 when the buttons need the whole row.
  layout.chips = QRectF(left, y + s.chipsDrop, std::max(0.0, buttons - left), s.chipsHeight);
  // The row keeps the height of a button even when the card has none, so a change of buttons alone
  // leaves the height as it is.
  y += s.button + s.padY;
  // With no reason and a title of at most 22, the height is 12 + 22 + 4 + meta + 6 + 2 + 26 + 12,
  // or 84 plus the meta line; a meta line of 15 makes 99.
  layout.height = std::ceil(y);
  return layout;
}

// ---- Model

void DiscoverCardModel::setRows(QList<DiscoverCardRow> rows) {
  // Rows with the same work ids in the same order count as the same list, even if their contents
  // differ. Such an update goes out as changed data, which keeps the current card and the
  // keyboard's place; a reset would drop the current index.
  bool same = rows.size() == _rows.size();
  for (qsizetype i = 0; same && i < rows.size(); ++i) {
    same = rows.at(i).candidate.workId() == _rows.at(i).candidate.workId();
  }
  if (!same) {
    beginResetModel();
    // The swap has to lie between the begin and end calls, as views may not read the model while
    // it is being reset.
    _rows = std::move(rows);
    endResetModel();
    return;
  }
  _rows = std::move(rows);
  // An empty list has no first and last index to name, so nothing is sent.
  if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

// The selected id, the rights and the adding state live here and can alter any card, so every row
// is reported as changed. That also makes the list place its stops again.
void DiscoverCardModel::setContext(DiscoverCardContext context) {
  _context = std::move(context);
  if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

// Unfolding is remembered by work id and not by row, so it follows a paper when the list is
// re-ordered or reset.
bool DiscoverCardModel::authorsExpanded(int index) const {
  return index >= 0 && index < _rows.size() && _expandedAuthors.contains(_rows.at(index).candidate.workId());
}

void DiscoverCardModel::toggleAuthors(int index) {
  if (index < 0 || index >= _rows.size()) return;
  const QString id = _rows.at(index).candidate.workId();
  // remove tells whether the id was there: if it was, the names are now folded; if not, they are
  // unfolded.
  if (!_expandedAuthors.remove(id)) _expandedAuthors.insert(id);
  // Written with this-> because the parameter hides the method of the same name.
  emit dataChanged(this->index(index), this->index(index));
}

// The list is flat: a valid parent is a card, and cards have no children.
int DiscoverCardModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_rows.size());
}

// Gives only the title and the texts for assistive tools. The delegate takes what it paints from
// row() and context(), not from roles.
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

// Passes the unfolded state along, so that the authors' area matches the names as they are
// painted. Used for clicks, tooltips and stops.
DiscoverCardLayout DiscoverCardDelegate::layoutFor(int row, double width, const QWidget* widget) const {
  return discoverCardLayout(_model.row(row), _model.context(), width, QuorvelType::of(widget),
                            _model.authorsExpanded(row));
}

// Measuring wraps text and is asked for often, so the height is kept by work id and reused while
// the width, the toggle, the title and the reason are unchanged.
QSize DiscoverCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* view = qobject_cast<const QListView*>(option.widget);
  // The viewport's width leaves out a visible scroll bar; option.rect serves only when there is no
  // list view.
  const double width = view ? view->viewport()->width() : option.rect.width();
  const DiscoverCardRow& row = _model.row(index.row());
  const Candidate& candidate = row.candidate;
  // The toggle takes 26 from the title's width and so can push a title onto a second line; hence
  // it is part of what the cached height is checked against.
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
  // Replaces the entry for this id, so there is one height per work and not one per width.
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
  // The null test keeps a card without an id from looking selected while nothing is selected.
  const bool selected = !context.selectedId.isNull() && candidate.workId() == context.selectedId;
  const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
  const auto* list = qobject_cast<const DiscoverCardList*>(option.widget);
  // When a stop inside the card has focus the list itself has not, so the style flag alone would
  // miss it.
  const bool focused =
      option.state.testFlag(QStyle::State_HasFocus) || (list && list->keyboardInRow(index.row()));
  // Add, Dismiss and an unset bookmark are painted only in this state; the layout keeps their
  // places at all times.
  const bool revealed = selected || hovered || focused;
  const QRectF card(option.rect);
  const bool expanded = _model.authorsExpanded(index.row());
  const DiscoverCardLayout layout = discoverCardLayout(row, context, card.width(), type, expanded);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(card, selected ? t.fill : (hovered || focused) ? t.canvas : t.surface);
  // The divider is the card's last pixel row: a card from 0 to 100 gets it from 99 to 100. The
  // accent bar below is 1 shorter so as not to cover it.
  painter->fillRect(QRectF(card.left(), card.bottom() - 0, card.width(), 1).translated(0, -1), t.fillStrong);
  const DiscoverCardStyle& s = kCardStyle;
  if (selected)
    painter->fillRect(QRectF(card.left(), card.top(), s.selectedBar, card.height() - 1), t.accent);
  // A selected card has its own fill and bar, and gets no focus frame.
  if (focused && !selected) {
    painter->setPen(QPen(t.focusRing, s.focusPen));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(card.adjusted(1, 1, -1, -2));
  }
  // From here on the painter works in the layout's coordinates; the fills above used the view's.
  // The fading comes after those fills too, so a dismissed card fades its contents but not its
  // background.
  painter->translate(card.topLeft());
  if (state.dismissed) painter->setOpacity(s.dismissedOpacity);

  paintText(*painter, layout.title, candidate.title(), titleStyle(type), {.maxLines = s.titleLines});
  // The score pill.
  paintBox(*painter, layout.score, layout.score.height() / 2, selected ? t.surface : t.fill);
  const QColor band = discoverHexColor(candidate.bandColor(), t);
  painter->setPen(Qt::NoPen);
  painter->setBrush(band);
  const double dotRadius = s.pillDot / 2;
  painter->drawEllipse(QPointF(layout.score.left() + s.pillPad + dotRadius, layout.score.center().y()),
                       dotRadius, dotRadius);
  paintText(*painter, layout.score.adjusted(s.pillPad + s.pillDot + s.pillDotGap, 0, 0, 0),
            QString::number(candidate.score()), scoreStyle(type),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  // A set bookmark stays in sight as a mark; an unset one appears only as an offer.
  if (layout.shortlist && (state.shortlisted || revealed)) {
    const double inset = s.toggleIconInset;
    paintIcon(*painter, layout.shortlist->adjusted(inset, inset, -inset, -inset), icons::bookmark,
              s.toggleIcon, state.shortlisted ? t.ink : t.inkTertiary);
  }

  paintMetaLine(*painter, layout.meta, discoverCardMeta(candidate, expanded), type);

  if (layout.why) {
    paintIcon(*painter, QRectF(s.padX, layout.why->top() + s.whyIconDrop, s.whyIcon, s.whyIcon),
              icons::sparkles, s.whyIcon, t.inkFaint);
    paintText(*painter, *layout.why, whyOf(candidate), whyStyle(type), {.maxLines = s.whyLines});
  }

  // Chips, one line, as many as fit.
  painter->save();
  // The clip cuts a chip that is wider than the room; the slack above and below leaves its edges
  // whole.
  painter->setClipRect(layout.chips.adjusted(0, -s.chipsClipSlack, 0, s.chipsClipSlack));
  double chipX = layout.chips.left();
  for (const DiscoverChip& chip : discoverChipsFor(candidate)) {
    const QSizeF size = discoverChipSize(chip, type);
    // The first chip is drawn even if it is too wide, and the clip cuts it. After that, the first
    // chip that does not fit ends the row.
    if (chipX > layout.chips.left() && chipX + size.width() > layout.chips.right()) break;
    paintDiscoverChip(*painter, QPointF(chipX, layout.chips.top()), chip, type);
    chipX += size.width() + s.chipGap;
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
      // This only greys the button. The press itself is refused in activate and in the stop, which
      // test the same two values.
      const bool disabled = context.adding || !context.canSpend;
      paintLabelledButton(*painter, *layout.add, icons::plus, QStringLiteral("Add"),
                          disabled ? t.inkFaint : t.accent, Qt::transparent, t.onAccent, type);
    }
    if (layout.dismiss) {
      const double inset = s.dismissIconInset;
      paintBox(*painter, layout.dismiss->adjusted(0.5, 0.5, -0.5, -0.5), s.buttonRadius, t.surface,
               t.borderStrong);
      paintIcon(*painter, layout.dismiss->adjusted(inset, inset, -inset, -inset), icons::eyeOff, s.buttonIcon,
                t.inkTertiary);
    }
  }
  painter->restore();
}

// ---- View

// A focus stop over one painted part of the current card: the list paints
// the part; the stop takes Tab, names the part and runs it on Enter or
// Space. The pointer goes through it to the list.
class DiscoverCardStop final : public KitWidget {
 public:
  // Takes focus by Tab only and starts hidden; placeStops gives it a place, a name and a state
  // before showing it.
  DiscoverCardStop(DiscoverCardPart part, std::function<void(DiscoverCardPart)> run, QWidget* parent)
      : KitWidget(parent), _part(part), _run(std::move(run)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::TabFocus);
    setFocusRingShape(kCardStyle.buttonRadius, 2, 0.22);
    hide();
  }
  [[nodiscard]] DiscoverCardPart part() const { return _part; }
  // An unset expanded means that the part does not unfold, and no expanded or collapsed state is
  // then reported.
  void set(const QString& name, bool enabled, std::optional<bool> expanded) {
    _enabled = enabled;
    _expanded = expanded;
    setAccessibleName(name);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  // A disabled stop remains focusable, so the keyboard can still reach Add and hear why it cannot
  // be used.
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.disabled = !_enabled;
    state.focusable = true;
    if (_expanded) state.expandable = true, state.expanded = *_expanded, state.collapsed = !*_expanded;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(_enabled); }
  void doAccessibleAction(const QString&) override { press(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (isActivationKey(event)) {
      event->accept();
      press();
      return;
    }
    KitWidget::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    KitWidget::focusInEvent(event);
    // Focus on a stop changes how the card beneath looks, and the card is painted by the parent
    // viewport, so the parent has to repaint on both gain and loss.
    if (parentWidget()) parentWidget()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    KitWidget::focusOutEvent(event);
    if (parentWidget()) parentWidget()->update();
  }

 private:
  // Keys and assistive tools both come through here, so the enabled test holds for either.
  void press() {
    if (!_enabled || !_run) return;
    const auto run = _run;  // the action may rebuild the list
    run(_part);
  }
  DiscoverCardPart _part;
  std::function<void(DiscoverCardPart)> _run;
  bool _enabled = true;
  std::optional<bool> _expanded;
};

DiscoverCardList::DiscoverCardList(DiscoverCardModel& model, QWidget* parent)
    : QListView(parent), _model(model), _delegate(new DiscoverCardDelegate(model, this)) {
  setModel(&model);
  setItemDelegate(_delegate);
  // Card heights differ with the wrapped title and reason, so the view must ask for each size.
  setUniformItemSizes(false);
  // Lays the cards out again on resize, since a new width can wrap their text differently.
  setResizeMode(QListView::Adjust);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(kCardStyle.scrollStep);

  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The selected card is the one whose id the context names; the view's own selection is unused.
  // The current index marks only where the keyboard is.
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  // Hover tracking supplies the mouse-over state that reveals a card's buttons.
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("Candidates"));
  // The order of this list is the Tab order inside a card. There is one set of stops for the whole
  // list, moved to whichever card is current.
  for (const DiscoverCardPart part :
       {DiscoverCardPart::authors, DiscoverCardPart::shortlist, DiscoverCardPart::add,
        DiscoverCardPart::dismiss, DiscoverCardPart::restore, DiscoverCardPart::open}) {
    // Children of the viewport, so that their geometry uses the same coordinates as visualRect.
    _stops << new DiscoverCardStop(
        part,
        [this](DiscoverCardPart pressed) {
          if (currentIndex().isValid()) activate(currentIndex().row(), pressed);
        },
        viewport());
  }
  connect(&model, &QAbstractItemModel::dataChanged, this, &DiscoverCardList::schedulePlaceStops);
  connect(&model, &QAbstractItemModel::modelReset, this, &DiscoverCardList::schedulePlaceStops);
}

// Visibility is asked relative to the list, so the answer holds even while the page around it is
// hidden.
QList<QWidget*> DiscoverCardList::stops() const {
  QList<QWidget*> shown;
  for (DiscoverCardStop* stop : _stops)
    if (stop->isVisibleTo(this)) shown << stop;
  return shown;
}

// True only when the row is current and one of its stops, not the list itself, has focus.
bool DiscoverCardList::keyboardInRow(int row) const {
  if (!currentIndex().isValid() || currentIndex().row() != row) return false;
  for (DiscoverCardStop* stop : _stops)
    if (stop->hasFocus()) return true;
  return false;
}

// Several changes in one turn of the event loop, such as a reset followed by a scroll, lead to one
// placement, made once the view has settled.
void DiscoverCardList::schedulePlaceStops() {
  if (_placeQueued) return;
  _placeQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before placing, so that a change caused by the placement can queue another.
        _placeQueued = false;
        placeStops();
      },
      Qt::QueuedConnection);
}

void DiscoverCardList::placeStops() {
  const QModelIndex index = currentIndex();
  const bool valid = index.isValid() && index.row() < _model.rowCount();
  bool hadFocus = false;
  // Has to be read before any stop is hidden, because hiding a focused widget moves the focus
  // away.
  for (DiscoverCardStop* stop : _stops) hadFocus = hadFocus || stop->hasFocus();
  std::optional<DiscoverCardLayout> layout;
  QRect card;
  if (valid) {
    card = visualRect(index);
    layout = _delegate->layoutFor(index.row(), card.width(), this);
  }
  QWidget* previous = this;
  for (DiscoverCardStop* stop : _stops) {
    std::optional<QRectF> rect;
    QString name;
    bool enabled = true;
    std::optional<bool> expanded;
    if (layout) {
      const DiscoverCardRow& row = _model.row(index.row());
      const DiscoverCardContext& context = _model.context();
      switch (stop->part()) {
        case DiscoverCardPart::authors:
          rect = layout->authors;
          expanded = _model.authorsExpanded(index.row());
          name = discoverAuthorsAccessibleName(row.candidate.authors(), row.candidate.authorLine(),
                                               kCardStyle.shownAuthors, *expanded);
          break;
        case DiscoverCardPart::shortlist:
          rect = layout->shortlist;
          name = discoverIsShortlisted(row.candidate) ? QStringLiteral("Remove from shortlist")
                                                      : QStringLiteral("Shortlist for later");
          break;
        case DiscoverCardPart::add:
          rect = layout->add;
          name = discoverAddLabel(row.folderName, context.addCost, context.canSpend);
          // The same condition as in activate and in the painting of Add; a change to one must be
          // made in all three.
          enabled = !context.adding && context.canSpend;
          break;
        case DiscoverCardPart::dismiss:
          rect = layout->dismiss;
          name = QStringLiteral("Not relevant — hide it");
          break;
        case DiscoverCardPart::restore:
          rect = layout->restore;
          name = QStringLiteral("Restore");
          break;
        case DiscoverCardPart::open:
          rect = layout->open;
          name = QStringLiteral("Open");
          break;
        case DiscoverCardPart::card:
          break;
      }
    }
    // Moves the area from the card to the viewport and grows it to whole pixels: a right edge at
    // 150.4 becomes 151.
    const QRect placed = rect ? rect->translated(card.topLeft()).toAlignedRect() : QRect();
    // A part scrolled wholly out of view gets no stop, so Tab does not land on something unseen.
    const bool shown = rect && viewport()->rect().intersects(placed);
    if (shown) {
      stop->set(name, enabled, expanded);
      stop->setGeometry(placed);
      // Chains the list to its first shown stop and each shown stop to the next; hidden ones are
      // passed over.
      setTabOrder(previous, stop);
      previous = stop;
    }
    stop->setVisible(shown);
  }
  // The card that held the keyboard went (dismissed, filtered away): the list keeps it.
  if (hadFocus && !stops().contains(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

void DiscoverCardList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  schedulePlaceStops();
}

// The view calls this when its layout or size changes, which may move or rewrap the current card.
void DiscoverCardList::updateGeometries() {
  QListView::updateGeometries();
  schedulePlaceStops();
}

void DiscoverCardList::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  // Scrolling changes which parts lie in the viewport, and so which stops may show.
  schedulePlaceStops();
}

void DiscoverCardList::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  // Tab into the list lands on a card, so that Tab next goes into it.
  if (!currentIndex().isValid() && _model.rowCount() > 0) setCurrentIndex(_model.index(0));
  schedulePlaceStops();
}

void DiscoverCardList::activate(int row, DiscoverCardPart part) {
  // The row may no longer exist when the press arrives, so it is checked here for every caller.
  if (row < 0 || row >= _model.rowCount()) return;
  // A copy: the handler may replace the model's rows.
  const Candidate candidate = _model.row(row).candidate;
  const DiscoverCardContext& context = _model.context();
  // Runs a copy of the handler, so that the function stays alive if the call replaces the stored
  // ones. A handler that was not set is skipped.
  auto run = [&](const std::function<void(const Candidate&)>& handler) {
    if (!handler) return;
    const auto copy = handler;
    copy(candidate);
  };
  switch (part) {
    case DiscoverCardPart::shortlist:
      return run(_handlers.onShortlist);
    case DiscoverCardPart::add:
      // A click reaches this point even when Add is painted grey, so this test is what keeps it
      // from running.
      if (!context.adding && context.canSpend) run(_handlers.onAdd);
      return;
    case DiscoverCardPart::dismiss:
    // One handler serves both directions; it gets the candidate but not which of the two parts was
    // pressed.
    case DiscoverCardPart::restore:
      return run(_handlers.onDismiss);
    case DiscoverCardPart::open:
      return run(_handlers.onOpen);
    case DiscoverCardPart::authors:
      // Unfolding names is handled inside the list and calls no handler.
      _model.toggleAuthors(row);
      return schedulePlaceStops();
    case DiscoverCardPart::card:
      return run(_handlers.onSelect);
  }
}

void DiscoverCardList::clickAt(QPoint point) {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return;
  const QRect rect = visualRect(index);
  const DiscoverCardLayout layout = _delegate->layoutFor(index.row(), rect.width(), this);
  // Made current before the action runs, so that the keyboard carries on from the clicked card.
  setCurrentIndex(index);
  // On a list 404 wide, a click at 370, 320 on a card whose top is at 300 becomes 370, 20, inside
  // the toggle's 366 to 388 by 11 to 33, if the card has one.
  activate(index.row(), layout.partAt(QPointF(point - rect.topLeft())));
}

void DiscoverCardList::mousePressEvent(QMouseEvent* event) {
  // The click runs on release; the press only takes focus.
  setFocus(Qt::MouseFocusReason);
  // The base handler is not called, so a press alone leaves the current card as it was.
  event->accept();
}

void DiscoverCardList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) clickAt(event->position().toPoint());
  event->accept();
}

void DiscoverCardList::keyPressEvent(QKeyEvent* event) {
  // With focus on the list itself, Enter or Space selects the current card; its other parts are
  // run from their stops. Remaining keys, arrows among them, go to the base view.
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
    // The score is no pressable part, so partAt would report it as the card; it has to be tested
    // first.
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
        case DiscoverCardPart::authors:
          // Gives every name, including those that the folded line only counts.
          tip = QStringList(row.candidate.authors()).join(QStringLiteral(", "));
          break;
        default:
          break;
      }
    }
    // Restore, Open and the bare card have no tip; hiding clears one left over from a neighbouring
    // part.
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

#include "moc_discover_card.cpp"
