/*
 * Draws and measures links without a widget of their own, gathers the theme's looks for the
 * painted table, and builds the evidence table with its toolbar. Options flow one way: a holder
 * calls setOptions, and EvidenceTable compares row ids and column keys with those it keeps,
 * rebuilds the grid only when they differ, then refills every paper and cell and lets the grid
 * settle. Edits and openings travel back through callbacks that carry the paper id, column key or
 * page. Link text, style and height come from shared functions, so what is measured and what is
 * painted follow the same rules. The scroll area is kept as tall as the grid and scrolls sideways
 * only.
 */
#include "desktop/pages/compare/evidence_table.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "design/paint.h"
#include "desktop/pages/compare/compare_layout.h"
#include "desktop/pages/compare/evidence_cell.h"
#include "desktop/pages/compare/evidence_grid.h"
#include "desktop/pages/compare/evidence_parts.h"
#include "desktop/widgets/d_button.h"

namespace quorvel {

namespace {

// Wide enough that a link measures as one line.
constexpr double kUnboundedLinkWidth = 10000;
const QString kUnavailable = QStringLiteral(" · Source unavailable");

// The room a link keeps for its arrow.
double iconSpace(bool tappable) { return tappable ? kTableStyle.linkIconGap + kTableStyle.linkIcon : 0; }

}  // namespace

// ---- links ---------------------------------------------------------------------------------

QString linkShownText(const QString& label, bool tappable) { return tappable ? label : label + kUnavailable; }

QuorvelTextStyle linkStyle(const QuorvelType& type, bool tappable, const ColourRef& colour, int weight,
                           double size) {
  const QuorvelTokens& t = type.tokens();
  // The colour passed in counts only for a link that opens; an inert one ignores it. An empty
  // ColourRef falls back to the accent.
  const QColor ink = tappable ? colour.resolve(t, ColourRef(&QuorvelTokens::accent)) : t.inkTertiary;
  return type.sans(size, {.colour = ink, .height = kTableStyle.linkLineHeight, .weight = weight});
}

// Wraps in the same width that paintLink gives the text, so the two must change together. A link
// that opens loses 15 (gap 4 plus icon 11): at width 40 its text wraps in 25. The floor of 1 keeps
// the width positive when there is less room than the arrow needs, and rounding up keeps the last
// line from being cut.
int linkHeight(const QString& shown, const QuorvelTextStyle& style, bool tappable, int width) {
  return static_cast<int>(
      std::ceil(measureText(shown, style, std::max(1.0, width - iconSpace(tappable))).height()));
}

void paintLink(QPainter& painter, const QRectF& rect, const QString& shown, const QuorvelTextStyle& style,
               bool tappable, bool hovered) {
  const EvidenceTableStyle& s = kTableStyle;
  const double extra = iconSpace(tappable);
  const QRectF textRect(rect.left(), rect.top(), std::max(1.0, rect.width() - extra), rect.height());
  paintText(painter, textRect, shown, style);
  if (!tappable) return;
  // Measured again in the width just painted, because the number of lines decides where the arrow
  // and the underlines go.
  const QSizeF used = measureText(shown, style, textRect.width());
  const double lineHeight = style.lineHeight();
  // The icon follows the last line of the label.
  const int lines = std::max(1, static_cast<int>(std::round(used.height() / lineHeight)));
  const double lastWidth = lines == 1 ? used.width() : std::min(used.width(), textRect.width());
  // The left edge is capped so that the arrow ends inside the rectangle even when the text fills
  // its width. Vertically it is centred in the last line: with two lines of height 18 its top lies
  // 18 + (18 - 11) / 2 = 21.5 below the rectangle's.
  const QRectF icon(rect.left() + std::min(lastWidth + s.linkIconGap, rect.width() - s.linkIcon),
                    rect.top() + (lines - 1) * lineHeight + (lineHeight - s.linkIcon) / 2, s.linkIcon,
                    s.linkIcon);
  paintIcon(painter, icon, icons::arrowUpRight, s.linkIcon, style.colour);
  if (hovered) {
    painter.setPen(QPen(style.colour, 1));
    for (int line = 0; line < lines; ++line) {
      // Each underline sits 2.5 above the bottom of its line, so at a line height of 18 the first
      // is at 15.5. Lines before the last are underlined across the whole text width.
      const double y = rect.top() + (line + 1) * lineHeight - s.linkUnderlineRise;
      const double w = line + 1 == lines ? lastWidth : textRect.width();
      painter.drawLine(QPointF(rect.left(), y), QPointF(rect.left() + w, y));
    }
  }
}

// The field's font and text colour come from the widget itself and everything else from the
// theme's tokens, so the widget passed in must carry the font and palette its editors use. The
// result holds plain values: after a change of theme or font it has to be taken again.
EvidenceLook EvidenceLook::of(const QWidget* widget) {
  const QuorvelType type = QuorvelType::of(widget);
  const QuorvelTokens& t = type.tokens();
  const EvidenceTableStyle& s = kTableStyle;
  EvidenceLook look;
  look.fieldFont = widget->font();
  look.fieldText = widget->palette().color(QPalette::Text);
  look.fieldLineSpacing = QFontMetrics(look.fieldFont).lineSpacing();
  look.surface = t.surface;
  look.headFill = t.fill;
  look.divider = t.divider;
  look.focusFrame = t.focusRing;
  look.editedFill = withAlpha(t.accent, s.editedFillAlpha);
  look.editedFrame = withAlpha(t.accent, s.editedBorderAlpha);
  look.hoverFrame = t.border;
  look.panelRule = t.border;
  look.head = type.sans(s.headSize, {.weight = s.headWeight});
  look.paper = linkStyle(type, true, {}, s.linkWeight, s.paperLinkSize);
  look.paperInert = linkStyle(type, false, {}, s.linkWeight, s.paperLinkSize);
  look.meta = ThreadsType::monoMeta(type, t.inkFaint, s.metaSpacing);
  // Styled as a link that opens, since an inert style would ignore the colour given, but in the
  // tertiary ink so that it stays quieter than the accent links.
  look.toggle = linkStyle(type, true, ColourRef(&QuorvelTokens::inkTertiary), s.linkWeight, s.toggleSize);
  look.quote = type.sans(s.quoteSize, {.colour = t.inkTertiary, .height = s.quoteHeight}).withItalic();
  look.open = linkStyle(type, true, {}, s.linkWeight, s.openLinkSize);
  look.openInert = linkStyle(type, false, {}, s.linkWeight, s.openLinkSize);
  return look;
}

// ---- PaperLink -----------------------------------------------------------------------------

PaperLink::PaperLink(Options options, QWidget* parent) : HoverTap(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setOptions(std::move(options));
}

// Works out what differs before the new options are moved in, as shownText() and the comparisons
// read the old ones. On the first call `_initialised` is false, so every "same" flag is false and
// the label, layout and paint are all set up, even for default options.
void PaperLink::setOptions(Options options) {
  const QString shownBefore = shownText();
  const bool tappableBefore = static_cast<bool>(_options.onTap);
  const bool sameLabel = _initialised && options.label == _options.label;
  const bool sameMetrics = _initialised && options.weight == _options.weight && options.size == _options.size;
  const bool sameColour = _initialised && options.colour == _options.colour;
  _options = std::move(options);
  const bool tappable = static_cast<bool>(_options.onTap);
  // Two std::function values cannot be compared, so only having or lacking an action counts as a
  // change.
  const bool sameTap = _initialised && tappable == tappableBefore;
  _initialised = true;
  // A view that hands its links their options again, with new but equal
  // actions, finds the link running the action it holds now, and only a
  // change of what it shows repaints it, and only a change of what it
  // measures asks for a new layout.
  if (!sameTap) {
    setOnTap(tappable ? std::function<void()>([this] {
      // A copy: the action may hand this link new options while it runs.
      const std::function<void()> tap = _options.onTap;
      if (tap) tap();
    })
                      : std::function<void()>());
  }
  if (!sameLabel) setSemanticLabel(_options.label);
  // The shown text is compared rather than the label, because losing the action adds the
  // unavailable suffix and so changes the size under an unchanged label. A new colour alone
  // repaints without a new layout.
  if (shownText() != shownBefore || !sameMetrics) updateGeometry();
  if (!sameLabel || !sameMetrics || !sameColour || !sameTap) update();
}

QString PaperLink::shownText() const {
  return linkShownText(_options.label, static_cast<bool>(_options.onTap));
}

QuorvelTextStyle PaperLink::style() const {
  return linkStyle(type(), static_cast<bool>(_options.onTap), _options.colour, _options.weight,
                   _options.size);
}

// Prefers a single line with the arrow's room beside it; a layout that gives less width gets the
// wrapped height from heightForWidth.
QSize PaperLink::sizeHint() const {
  const double extra = iconSpace(static_cast<bool>(_options.onTap));
  const QSizeF text = measureText(shownText(), style(), kUnboundedLinkWidth);
  return QSize(static_cast<int>(std::ceil(text.width() + extra)), static_cast<int>(std::ceil(text.height())));
}

QSize PaperLink::minimumSizeHint() const {
  return QSize(kTableStyle.linkMinWidth, heightForWidth(kTableStyle.linkMinWidth));
}

int PaperLink::heightForWidth(int width) const {
  return linkHeight(shownText(), style(), static_cast<bool>(_options.onTap), width);
}

void PaperLink::paintContent(QPainter& painter, bool hovered) {
  paintLink(painter, QRectF(rect()), shownText(), style(), static_cast<bool>(_options.onTap), hovered);
}

// ---- TableToolbar --------------------------------------------------------------------------

TableToolbar::TableToolbar(Options options, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _add = new DButton(QStringLiteral("Add column"));
  _add->setObjectName(QStringLiteral("table-add-column"));
  _add->setVariant(DButtonVariant::secondary);
  _add->setIcon(icons::plus);
  _add->setHeight(kTableStyle.toolbarButtonHeight);
  row->addWidget(_add);
  // The stretch takes the spare width, which keeps the exports at the right edge.
  row->addStretch(1);
  _csv = new DButton(QStringLiteral("CSV"));
  _csv->setObjectName(QStringLiteral("table-export-csv"));
  _markdown = new DButton(QStringLiteral("Markdown"));
  _markdown->setObjectName(QStringLiteral("table-export-markdown"));
  for (DButton* button : {_csv, _markdown}) {
    button->setVariant(DButtonVariant::ghost);
    button->setIcon(icons::download);
    button->setHeight(kTableStyle.toolbarButtonHeight);
  }
  row->addWidget(_csv);
  row->addSpacing(kTableStyle.exportGap);
  row->addWidget(_markdown);
  // Comes last because setOptions uses all three buttons.
  setOptions(std::move(options));
}

// Sets each button's visibility, tooltip and action from the options alone, so nothing lingers
// from an earlier state. With 11 columns "Add column" keeps its action; with 12 it gets an empty
// one and a tooltip giving the limit.
void TableToolbar::setOptions(Options options) {
  _options = std::move(options);
  _add->setVisible(_options.canComment);
  const bool full = _options.columnCount >= kTableStyle.maxColumns;
  _add->setTooltip(full ? QStringLiteral("Maximum %1 columns").arg(kTableStyle.maxColumns) : QString());
  _add->setOnPressed(full ? Action() : Action(_options.onAddColumn));
  // Captures a copy of the handler, so a button's action does not reach back into `_options`.
  // Without a handler the result is an empty action, the same as both buttons get while an export
  // is running.
  const auto exportAs = [onExport = _options.onExport](const QString& format) -> Action {
    if (!onExport) return {};
    return [onExport, format] { onExport(format); };
  };
  _csv->setOnPressed(_options.exporting ? Action() : exportAs(QStringLiteral("csv")));
  _markdown->setOnPressed(_options.exporting ? Action() : exportAs(QStringLiteral("markdown")));
}

// ---- EvidenceTable -------------------------------------------------------------------------

EvidenceTable::EvidenceTable(Options options, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea;
  _scroll->setObjectName(QStringLiteral("evidence-table-scroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  // The grid keeps the width that applyWidths gives it instead of being stretched or squeezed to
  // the viewport; that is what lets it overflow sideways.
  _scroll->setWidgetResizable(false);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // No stop of its own for Tab: the grid brings what it focuses into view.
  _scroll->setFocusPolicy(Qt::NoFocus);
  outer->addWidget(_scroll);
  _grid = new EvidenceGrid;
  _grid->setObjectName(QStringLiteral("evidence-table"));
  // Set before setOptions first fills the grid, so that a height reported during that fill already
  // reaches the scroll area.
  _grid->setOnHeightChanged([this](int height) { fitHeight(height); });
  _scroll->setWidget(_grid);
  setOptions(std::move(options));
}

// Must happen here: the grid is a descendant widget, deleted only in QWidget's destructor, when
// `_options` and the other members are already gone.
EvidenceTable::~EvidenceTable() { _grid->detach(); }

QStringList EvidenceTable::columnKeys() const {
  QStringList keys;
  if (_options.result) {
    for (const ComparisonColumn& column : _options.result->columns()) keys << column.key();
  }
  return keys;
}

void EvidenceTable::setOptions(Options options) {
  _options = std::move(options);
  const TableResult result = _options.result.value_or(TableResult::fromJson(shareJson(Json::object())));
  QList<qint64> paperIds;
  const QList<TableResultRow> rows = result.rows();
  for (const TableResultRow& row : rows) paperIds << row.paperId();
  // The shape is the paper ids and column keys in order, so a reordering rebuilds as well.
  // `_built` forces the first build of an empty table, whose lists equal the initial empty ones.
  if (paperIds != _paperIds || columnKeys() != _keys || !_built) {
    _paperIds = paperIds;
    _keys = columnKeys();
    rebuild();
  }
  // Runs after a rebuild too, since reset is given only the heads and the row count.
  update(result);
  // A tick that changed nothing lays nothing out and paints nothing.
  _grid->settle();
}

// Relies on `_paperIds` and `_keys` being assigned already. The heads have one entry more than the
// keys: head 0 is the paper column, and head c + 1 belongs to key c.
void EvidenceTable::rebuild() {
  ++_rebuilds;
  _built = true;
  QList<EvidenceGrid::Head> heads{{QStringLiteral("Paper"), QString()}};
  if (_options.result) {
    for (const ComparisonColumn& column : _options.result->columns())
      heads.append({column.label(), column.description()});
  }
  _grid->reset(heads, static_cast<int>(_paperIds.size()));
  // The number of columns may have changed, and with it the width of each.
  applyWidths();
}

// Within this class the name hides QWidget::update(), so asking for a repaint of the table needs
// the qualified call.
void EvidenceTable::update(const TableResult& result) {
  QHash<qint64, ComparisonPaper> papers;
  if (_options.comparison) {
    // Ids below 1 are filed under 0, and a later paper with the same id replaces the earlier one.
    for (const ComparisonPaper& paper : _options.comparison->papers())
      papers.insert(paper.id() < 1 ? 0 : paper.id(), paper);
  }
  const QList<TableResultRow> rows = result.rows();
  // The callbacks below capture these copies and not `this`, so they stay whole when `_options` is
  // replaced.
  const auto onOpenPaper = _options.onOpenPaper;
  const auto onEdit = _options.onEditCell;
  const QString analysisId = _options.analysisId;
  for (int r = 0; r < _paperIds.size() && r < rows.size(); ++r) {
    const qint64 id = _paperIds[r];
    const auto paper = papers.constFind(id);
    const bool known = paper != papers.cend();
    // `known` is tested first, as the iterator must not be read when the paper was not found.
    const bool openable = known && !paper->unavailable();
    EvidenceGrid::Paper shown;
    // A row whose paper is absent from the comparison still shows, for id 7 as "Paper 7", with no
    // action to open it.
    shown.label = known ? paper->title() : QStringLiteral("Paper ") + QString::number(id);
    if (openable && onOpenPaper) shown.onOpen = [onOpenPaper, id] { onOpenPaper(id, std::nullopt); };
    const auto year = known ? paper->year() : std::nullopt;
    shown.year = year ? QString::number(*year) : QStringLiteral("DATE UNKNOWN");
    _grid->setPaper(r, std::move(shown));
    const WireMap<ComparisonCell> cells = rows[r].cells();
    for (int c = 0; c < _keys.size(); ++c) {
      EvidenceCell* target = _grid->cell(r, c);
      if (!target) continue;
      const QString key = _keys[c];
      EvidenceCell::Options options;
      // A row without an entry for this key leaves the default cell in place.
      if (const ComparisonCell* cell = cells.find(key)) options.cell = *cell;
      options.editable = _options.editable;
      if (onEdit)
        options.onSave = [onEdit, analysisId, id, key](const QString& text) {
          onEdit(analysisId, id, key, text);
        };
      // The same condition as for the title link, so a paper's page links open exactly when its
      // title does.
      if (openable && onOpenPaper)
        options.onOpen = [onOpenPaper, id](std::optional<qint64> page) { onOpenPaper(id, page); };
      target->setOptions(std::move(options));
    }
  }
}

void EvidenceTable::applyWidths() {
  const int columns = static_cast<int>(_keys.size());
  // Until the viewport has a width the columns are laid out for 900; resizeEvent then corrects
  // them.
  const double available = _scroll->viewport()->width() > 0 ? width() : kTableStyle.fallbackWidth;
  _columnWidth = evidenceColumnWidth(available, columns);
  // The total is cut to whole pixels after the multiplication: at a column width of 210.5 two
  // columns add 421 to the paper column, while each is passed on as 210.
  const int total = static_cast<int>(compare_layout::paperColumn + _columnWidth * columns);
  _grid->setWidths(static_cast<int>(compare_layout::paperColumn), static_cast<int>(_columnWidth), total);
}

// The area takes the body's full height, so no row is hidden behind a vertical scroll. The bar's
// size hint is used because it is available even while the bar is not showing.
void EvidenceTable::fitHeight(int height) {
  const bool scrolls = _grid->width() > width();
  _scroll->setFixedHeight(height + (scrolls ? _scroll->horizontalScrollBar()->sizeHint().height() : 0));
}

void EvidenceTable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double before = _columnWidth;
  // Skips the new layout when the columns come out as wide as before, for instance when they are
  // already at their narrowest. The height is fitted regardless, since the need for a scroll bar
  // can change while the column width does not.
  if (evidenceColumnWidth(width(), static_cast<int>(_keys.size())) != before || _columnWidth == 0) {
    applyWidths();
    _grid->settle();
  }
  // Narrower than the grid, the table keeps room for its scroll bar.
  fitHeight(_grid->height());
}

EvidenceCell* EvidenceTable::cell(int row, int column) const { return _grid->cell(row, column); }

// Reads what the grid holds for the row, so it reflects the last update; a row without a paper
// gives an empty string.
QString EvidenceTable::paperLinkText(int row) const {
  const EvidenceGrid::Paper* paper = _grid->paper(row);
  return paper ? linkShownText(paper->label, static_cast<bool>(paper->onOpen)) : QString();
}

bool EvidenceTable::paperLinkOpens(int row) const {
  const EvidenceGrid::Paper* paper = _grid->paper(row);
  return paper && paper->onOpen;
}

QRect EvidenceTable::paperLinkRect(int row) const { return _grid->paperLinkRect(row); }

}  // namespace quorvel

#include "moc_evidence_table.cpp"
