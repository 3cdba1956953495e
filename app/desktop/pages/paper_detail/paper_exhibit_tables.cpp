/*
 * Shows the tables and equations read from a paper: a list of clickable table rows, the dialog a
 * row opens, and a grid of equation cards. The dialog paints the cells in ExhibitTableGrid inside
 * a scroll area. A card holds an EquationFormula, which shows a picture from the shared
 * TexRenderer or else the LaTeX source. Copying and going to a page leave through the callbacks in
 * ExhibitActions, which may be unset and are tested before the call. Table rows and the grid
 * measure and paint with the same helpers, so sizes and painting must change together.
 */
#include "desktop/pages/paper_detail/paper_exhibit_tables.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/paper/paper_table_export.h"
#include "features/paper/paper_text_format.h"
#include "widgets/markdown_view.h"
#include "widgets/text_label.h"

namespace quorvel {

// ---- Texts ---------------------------------------------------------------------------------

QString tableSizeText(const PaperTable& table) {
  // The header row counts as a row and the first row gives the columns, so a header over four rows
  // of three cells reads 5 × 3. A table without rows reads 0 × 0.
  const auto rows = table.rows();
  const qsizetype columns = rows.isEmpty() ? 0 : rows.first().size();
  return QStringLiteral("%1 \u00D7 %2").arg(rows.size()).arg(columns);
}

QString tableRowTitle(const PaperTable& table) {
  return table.label().value_or(QStringLiteral("Unnumbered"));
}

QString tableDialogTitle(const PaperTable& table) {
  return table.label().value_or(QStringLiteral("Unnumbered table"));
}

QString tableCopyToast(const PaperTable& table, const QString& format) {
  return QStringLiteral("Copied ") + table.label().value_or(QStringLiteral("the table")) +
         QStringLiteral(" as ") + format;
}

// Joins several labels, so 3 and 4 read "3, 4"; without labels an en dash keeps the box from
// standing empty.
QString equationBoxText(const PaperEquation& equation) {
  const QList<QString> labels = equation.labels();
  return labels.isEmpty() ? QStringLiteral("\u2013") : QStringList(labels).join(QStringLiteral(", "));
}

QString equationCopyToast(const PaperEquation& equation) {
  const QString what = equation.labels().isEmpty() ? QStringLiteral("the equation")
                                                   : QStringLiteral("equation ") + equationLabel(equation);
  return QStringLiteral("Copied ") + what + QStringLiteral(" as LaTeX");
}

namespace {

// ---- Measures
constexpr double kRowRadius = 8;
constexpr double kRowInsetX = 15;
constexpr double kRowInsetY = 14;
constexpr double kTile = 34;
constexpr double kTileIcon = 16;
constexpr double kTableRowGap = 16;
constexpr double kTitleGap = 9;
constexpr double kCaptionGap = 4;
constexpr double kTagInsetX = 6;
constexpr double kTagInsetY = 1;
constexpr int kRowSpacing = 9;

QuorvelTextStyle rowTitleStyle(const QuorvelType& t) { return t.sans(13, {.weight = 500}); }
QuorvelTextStyle rowCaptionStyle(const QuorvelType& t) {
  return t.sans(12, {.colour = t.tokens().inkSecondary, .height = 1.55});
}
QuorvelTextStyle tagStyle(const QuorvelType& t) { return t.mono(10, {.colour = t.tokens().inkSecondary}); }
QuorvelTextStyle pageStyle(const QuorvelType& t) {
  return t.mono(10, {.colour = t.tokens().inkMeta, .letterSpacing = 0.04});
}

// Where the parts of a table row go at a width.
struct RowLayout {
  // Rects are in the row's own coordinates. The tag, caption and pages rects stay empty when their
  // option is missing, so the painter checks the option and not the rect.
  QRectF tile, title, tag, caption, pages;
  double height = 0;
};

// Places the parts from the top down, with bottom following the lowest text so far. Both
// heightForWidth and paintEvent call it, so the height the layout reserves is the one the painting
// fills.
RowLayout rowLayout(const ExhibitTableRow::Options& o, const QuorvelType& type, double width) {
  RowLayout l;
  const double pagesWidth = o.pages ? textWidth(*o.pages, pageStyle(type)) : 0;
  // Text starts 15 + 34 + 16 = 65 from the left. At a width of 480 without pages it ends at 465
  // and the column is 400 wide; a page label 30 wide takes another 46 and leaves 354.
  const double left = kRowInsetX + kTile + kTableRowGap;
  const double right = width - kRowInsetX - (o.pages ? pagesWidth + kTableRowGap : 0);
  // A very narrow row would make this negative; the floor of 40 keeps a width the text can wrap
  // to.
  const double column = std::max(40.0, right - left);
  l.tile = QRectF(kRowInsetX, kRowInsetY, kTile, kTile);
  const QSizeF title = measureText(o.title, rowTitleStyle(type), column);
  l.title = QRectF(left, kRowInsetY, title.width(), title.height());
  double bottom = l.title.bottom();
  if (o.size) {
    const QSizeF text = measureText(*o.size, tagStyle(type), column, {.wrap = false});
    const QSizeF tag(text.width() + 2 * kTagInsetX, text.height() + 2 * kTagInsetY);
    // The tag sits after the title on its line, or wraps under it.
    if (l.title.right() + kTitleGap + tag.width() <= left + column) {
      l.tag = QRectF(QPointF(l.title.right() + kTitleGap, l.title.center().y() - tag.height() / 2), tag);
    } else {
      l.tag = QRectF(QPointF(left, l.title.bottom() + kTitleGap / 2), tag);
      bottom = l.tag.bottom();
    }
  }
  if (o.caption) {
    const QSizeF caption = measureText(*o.caption, rowCaptionStyle(type), column);
    l.caption = QRectF(left, bottom + kCaptionGap, column, caption.height());
    bottom = l.caption.bottom();
  }
  if (o.pages) {
    const double height = pageStyle(type).lineHeight();
    // Centred on the tile's height, not the row's, so the pages stay near the title when a long
    // caption makes the row tall.
    l.pages = QRectF(width - kRowInsetX - pagesWidth, kRowInsetY + (kTile - height) / 2, pagesWidth, height);
  }
  // The tile sets the least height: 14 + 34 + 14 = 62. Rounding up matters because heightForWidth
  // turns this into an int, which would otherwise cut off the fraction.
  l.height = std::ceil(std::max(bottom, l.tile.bottom()) + kRowInsetY);
  return l;
}

}  // namespace

// ---- ExhibitTableRow -----------------------------------------------------------------------

ExhibitTableRow::ExhibitTableRow(Options options, QWidget* parent)
    : KitWidget(parent), _options(std::move(options)) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFocusRingShape(kRowRadius, 2, 0.5);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // A caption wraps to more lines as the row narrows, so the layout has to ask heightForWidth
  // rather than rely on one fixed hint.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The action name is not looked at: whatever action assistive technology asks for opens the table,
// as a click does.
void ExhibitTableRow::doAccessibleAction(const QString&) {
  if (_options.onOpen) _options.onOpen();
}

void ExhibitTableRow::mouseReleaseEvent(QMouseEvent* event) {
  // Opens on release, and just when the pointer is still inside, so dragging off the row cancels
  // the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _options.onOpen)
    _options.onOpen();
}

void ExhibitTableRow::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      _options.onOpen) {
    _options.onOpen();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void ExhibitTableRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  const bool hover = isHovered();
  paintBox(painter, QRectF(rect()), kRowRadius, hover ? t.rowHover : t.surface,
           hover ? t.borderStrong : t.border);
  const RowLayout l = rowLayout(_options, ty, width());
  paintBox(painter, l.tile, 8, t.fill);
  paintIcon(painter, l.tile, icons::layoutGrid, kTileIcon, t.inkMeta);
  paintText(painter, l.title, _options.title, rowTitleStyle(ty));
  if (_options.size) {
    paintBox(painter, l.tag, 4, t.fill);
    paintText(painter, l.tag.adjusted(kTagInsetX, kTagInsetY, -kTagInsetX, -kTagInsetY), *_options.size,
              tagStyle(ty), {.wrap = false});
  }
  if (_options.caption) paintText(painter, l.caption, *_options.caption, rowCaptionStyle(ty));
  if (_options.pages) paintText(painter, l.pages, *_options.pages, pageStyle(ty), {.wrap = false});
}

QSize ExhibitTableRow::sizeHint() const { return {480, heightForWidth(480)}; }
int ExhibitTableRow::heightForWidth(int width) const {
  return int(rowLayout(_options, type(), width).height);
}

QWidget* exhibitTextTables(const QList<PaperTable>& tables, ExhibitActions actions, QWidget* parent) {
  auto* list = new QWidget(parent);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kRowSpacing);
  for (const PaperTable& table : tables) {
    ExhibitTableRow::Options options{.title = tableRowTitle(table),
                                     .caption = table.caption(),
                                     .pages = pagesLabel(table.page(), table.pageEnd()),
                                     .size = tableSizeText(table)};
    // The callback holds its own copies of the table and the actions, since the arguments end with
    // this call. The list is held weakly: once it is deleted, a late open does nothing instead of
    // using a dangling context.
    QPointer<QWidget> context(list);
    options.onOpen = [context, table, actions] {
      if (context) showExhibitTableDialog(context, table, actions);
    };
    column->addWidget(new ExhibitTableRow(std::move(options), list));
  }
  return list;
}

// ---- ExhibitTableGrid ----------------------------------------------------------------------

namespace {
constexpr double kHeadInsetX = 12;
constexpr double kHeadInsetY = 8;
constexpr double kCellInsetX = 12;
constexpr double kCellInsetY = 6;
constexpr int kFrameMaxHeight = 360;

QuorvelTextStyle headCellStyle(const QuorvelType& t) { return t.sans(12, {.weight = 600}); }
QuorvelTextStyle bodyCellStyle(const QuorvelType& t) { return t.sans(13); }
}  // namespace

ExhibitTableGrid::ExhibitTableGrid(QList<QList<QString>> rows, QWidget* parent)
    : KitWidget(parent), _rows(std::move(rows)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The longest row decides, as rows may differ in length: rows of 3, 5 and 4 cells give 5 columns.
int ExhibitTableGrid::columnCount() const {
  int columns = 0;
  for (const auto& row : _rows) columns = std::max(columns, int(row.size()));
  return columns;
}

// A column is as wide as its widest cell plus the inset on both sides. A header text 40.2 wide and
// a body text 58.5 wide need 41 + 24 = 65 and 59 + 24 = 83, so the column gets 83. Row 0 is
// measured in the header style, the one it is painted in.
QList<double> ExhibitTableGrid::columnWidths() const {
  const QuorvelType ty = type();
  QList<double> widths(columnCount(), 0);
  for (qsizetype r = 0; r < _rows.size(); ++r) {
    const QuorvelTextStyle style = r == 0 ? headCellStyle(ty) : bodyCellStyle(ty);
    const double inset = r == 0 ? kHeadInsetX : kCellInsetX;
    for (qsizetype c = 0; c < _rows[r].size(); ++c)
      widths[c] = std::max(widths[c], std::ceil(textWidth(_rows[r][c], style)) + 2 * inset);
  }
  return widths;
}

double ExhibitTableGrid::rowHeight(int row) const {
  const QuorvelType ty = type();
  return row == 0 ? std::ceil(headCellStyle(ty).lineHeight() + 2 * kHeadInsetY)
                  : std::ceil(bodyCellStyle(ty).lineHeight() + 2 * kCellInsetY);
}

QSize ExhibitTableGrid::sizeHint() const {
  double width = 0;
  for (const double each : columnWidths()) width += each;
  double height = 0;
  // Rows after the first have a one pixel divider above them, which paintEvent draws and steps
  // over too, so three rows add 2.
  for (int r = 0; r < int(_rows.size()); ++r) height += rowHeight(r) + (r > 0 ? 1 : 0);
  return {int(std::ceil(width)), int(std::ceil(height))};
}

void ExhibitTableGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  const QList<double> widths = columnWidths();
  double y = 0;
  for (int r = 0; r < int(_rows.size()); ++r) {
    if (r > 0) {
      painter.fillRect(QRectF(0, y, width(), 1), t.divider);
      y += 1;
    }
    const double height = rowHeight(r);
    if (r == 0) painter.fillRect(QRectF(0, y, width(), height), t.fill);
    const QuorvelTextStyle style = r == 0 ? headCellStyle(ty) : bodyCellStyle(ty);
    const double insetX = r == 0 ? kHeadInsetX : kCellInsetX;
    const double insetY = r == 0 ? kHeadInsetY : kCellInsetY;
    double x = 0;
    for (int c = 0; c < int(widths.size()); ++c) {
      // value() gives an empty string past the end of a short row, where indexing would read out
      // of range.
      const QString cell = _rows[r].value(c);
      if (!cell.isEmpty())
        paintText(painter, QRectF(x + insetX, y + insetY, widths[c] - 2 * insetX, height - 2 * insetY), cell,
                  style, {.wrap = false});
      x += widths[c];
    }
    y += height;
  }
}

// ---- ExhibitTableDialog --------------------------------------------------------------------

namespace {

// The bordered, clipped frame around a scrolling table.
class TableFrame : public KitWidget {
 public:
  explicit TableFrame(QWidget* parent) : KitWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()), 8, tokens().surface, tokens().border);
  }
};

}  // namespace

ExhibitTableDialog::ExhibitTableDialog(PaperTable table, ExhibitActions actions, std::function<void()> close,
                                       QWidget* parent)
    : QWidget(parent), _table(std::move(table)), _actions(std::move(actions)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 14, 0, 0);
  column->setSpacing(0);
  if (const auto caption = _table.caption()) {
    auto* text = new TextLabel(
        *caption, [](const QuorvelType& t) { return t.sans(13, {.height = 1.55}); }, this);
    text->setObjectName(QStringLiteral("caption"));
    column->addWidget(text);
    column->addSpacing(12);
  }

  auto* frame = new TableFrame(this);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(1, 1, 1, 1);
  auto* scroll = new QScrollArea(frame);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setAutoFillBackground(false);
  // The area must not size the grid: it stays at its full size hint, set below, and a wide or long
  // table scrolls.
  scroll->setWidgetResizable(false);
  _grid = new ExhibitTableGrid(_table.rows());
  _grid->resize(_grid->sizeHint());
  scroll->setWidget(_grid);
  scroll->setAccessibleName(tableDialogTitle(_table));
  frameLayout->addWidget(scroll);
  // The 2 is the frame layout's margin of one pixel at the top and bottom, which keeps the scroll
  // area off the border. A grid 130 high with a scroll bar of 12 gives a frame of 144; a grid of
  // 500 stops at 360 and scrolls.
  const int gridHeight = _grid->sizeHint().height() + 2;
  // Room for a horizontal scroll bar when the table is wider than the frame.
  frame->setFixedHeight(
      std::min(kFrameMaxHeight, gridHeight + scroll->horizontalScrollBar()->sizeHint().height()));
  column->addWidget(frame);
  column->addSpacing(10);
  auto* note = new TextLabel(
      QStringLiteral("Read from the PDF by AI. Check the numbers against the page before reusing them."),
      [](const QuorvelType& t) { return t.sans(11, {.colour = t.tokens().inkMeta, .height = 1.45}); }, this);
  column->addWidget(note);

  column->addSpacing(20);
  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  footer->addWidget(new TextLabel(
      QStringLiteral("Copy as"),
      [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkMeta}); }, this));
  footer->addStretch(1);
  const struct {
    const char* format;
    std::function<QString(const PaperTable&)> text;
  } formats[] = {
      {"CSV", [](const PaperTable& t) { return tableAsCsv(t.rows()); }},
      {"Markdown", [](const PaperTable& t) { return tableAsMarkdown(t.rows()); }},
      {"LaTeX", [](const PaperTable& t) { return tableAsLatex(t); }},
  };
  for (const auto& each : formats) {
    const QString format = QString::fromUtf8(each.format);
    auto* button = new DButton(
        format,
        [this, format, text = each.text] {
          if (_actions.copy) _actions.copy(text(_table), tableCopyToast(_table, format));
        },
        this);
    button->setHeight(30);
    button->setAccessibleName(QStringLiteral("Copy as ") + format);
    _copyButtons.append(button);
    footer->addWidget(button);
  }
  if (const auto page = _table.page()) {
    _goTo = new DButton(
        QStringLiteral("Go to page %1").arg(*page),
        [close, open = _actions.openAt, page = int(*page)] {
          // The dialog goes first; the action may rebuild what opened it.
          if (close) close();
          if (open) open(page);
        },
        this);
    _goTo->setVariant(DButtonVariant::primary);
    _goTo->setHeight(30);
    _goTo->setIcon(icons::arrowUpRight);
    footer->addWidget(_goTo);
  }
  column->addLayout(footer);
}

// Opens the table in a modal route. The builder keeps copies of the table and the actions, as it
// is handed to a coroutine that can outlast this call.
void showExhibitTableDialog(QWidget* context, const PaperTable& table, ExhibitActions actions) {
  DialogBuilder builder = [table, actions](ModalRoute& route) -> QWidget* {
    // Becomes null when the route is deleted, so a late close has no dangling route to touch.
    QPointer<ModalRoute> shown(&route);
    auto* body = new ExhibitTableDialog(table, actions, [shown] {
      if (shown) shown->close();
    });
    return new DDialog(tableDialogTitle(table), body, {}, 820);
  };
  // Nothing waits on the answer: the dialog copies and moves on by itself.
  startDetached([](QWidget* on, DialogBuilder build) -> QCoro::Task<> {
    auto showing = showDDialogRoute(on, std::move(build));
    co_await std::move(showing);
  }(context, std::move(builder)));
}

// ---- EquationFormula -----------------------------------------------------------------------

namespace {
constexpr int kFormulaMinHeight = 58;
constexpr int kFormulaInsetX = 13;
constexpr int kFormulaInsetY = 11;
constexpr double kFormulaSize = 15;

QuorvelTextStyle rawFormulaStyle(const QuorvelType& t) {
  return t.mono(13, {.colour = t.tokens().ink, .height = 1.7, .weight = 400});
}
}  // namespace

// Holds two pages for one formula, the LaTeX source and its picture, and lets refresh choose
// between them. The source page gets its text here, so rawText answers the same whichever page is
// showing.
EquationFormula::EquationFormula(QString latex, std::shared_ptr<TexRenderer> renderer, QWidget* parent)
    : QWidget(parent), _latex(std::move(latex)), _renderer(std::move(renderer)) {
  _stack = new QStackedLayout(this);
  _picture = plainLabel({}, this);
  _picture->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _picture->setAccessibleName(_latex);
  _raw = plainLabel({}, this);
  _raw->setTextFormat(Qt::PlainText);
  _raw->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _raw->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _raw->setText(_latex);
  // The stack lays its pages over its whole area, so each page keeps the inset.
  for (QLabel* page : {_picture, _raw})
    page->setContentsMargins(kFormulaInsetX, kFormulaInsetY, kFormulaInsetX, kFormulaInsetY);
  _stack->addWidget(_raw);
  _stack->addWidget(_picture);
  setMinimumHeight(kFormulaMinHeight);
  // A render may give no picture at first; laidOut brings another refresh. Passing this as context
  // ends the connection when the widget is destroyed, which the shared renderer can outlive.
  if (_renderer) connect(_renderer.get(), &TexRenderer::laidOut, this, [this] { refresh(); });
  refresh();
}

QString EquationFormula::rawText() const { return _raw->text(); }

// The picture's ink is fixed in its pixels, so a new palette needs a new render. refresh sets the
// palette of _raw and not of this widget, so it does not set off this handler again.
void EquationFormula::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) refresh();
}

// Restyles the source page, then asks for a picture and shows it if one comes back. No renderer, a
// blank formula or a render without a result leads to the source page. A later call decides
// afresh, so the view can move from source to picture or back.
void EquationFormula::refresh() {
  const QuorvelType ty = QuorvelType::of(this);
  const QuorvelTextStyle raw = rawFormulaStyle(ty);
  _raw->setFont(raw.font());
  QPalette palette = _raw->palette();
  palette.setColor(QPalette::WindowText, raw.colour);
  palette.setColor(QPalette::Text, raw.colour);
  _raw->setPalette(palette);
  std::optional<QImage> picture;
  if (_renderer && !_latex.trimmed().isEmpty()) {
    QuorvelTextStyle style = ty.sans(kFormulaSize);
    picture = _renderer->render(_latex, true, style.font(), ty.tokens().ink);
  }
  _typeset = picture.has_value();
  if (picture) {
    _picture->setPixmap(QPixmap::fromImage(*picture));
    _stack->setCurrentWidget(_picture);
  } else {
    _stack->setCurrentWidget(_raw);
  }
  updateGeometry();
}

// ---- EquationCard --------------------------------------------------------------------------

namespace {
constexpr int kCardInset = 15;
constexpr int kTableCardGap = 16;
constexpr int kLabelMin = 26;

// The formula's box: a tinted panel that scrolls sideways when the formula
// is wider than the card.
class FormulaFrame : public KitWidget {
 public:
  // Takes over formula, which the scroll area then owns. The area is resizable so that a short
  // formula fills the panel, and scrolling starts when the formula's minimum width no longer fits.
  FormulaFrame(EquationFormula* formula, QWidget* parent) : KitWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    formula->setParent(scroll);
    scroll->setWidget(formula);
    scroll->setMinimumHeight(kFormulaMinHeight);
    layout->addWidget(scroll);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()), 6, tokens().canvas);
  }
};

// The label box: the equation's numbers centred in a small tinted box.
class EquationLabelBox : public TextLabel {
 public:
  EquationLabelBox(const QString& text, QWidget* parent)
      : TextLabel(
            text, [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().inkSecondary}); },
            parent) {
    setAlignment(Qt::AlignCenter);
    setWrap(false);
    setContentsMargins(4, 0, 4, 0);
    setMinimumSize(kLabelMin, kLabelMin);
  }
  // A text that is 22 wide with its padding is raised to 26, which keeps short numbers in an even
  // box; one of 48 widens it.
  [[nodiscard]] QSize sizeHint() const override {
    const QSize text = TextLabel::sizeHint();
    // The text's size holds the four pixels of padding each side.
    return {std::max(kLabelMin, text.width()), std::max(kLabelMin, text.height())};
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The block ends this painter before the base class paints, because a widget takes one
      // active painter at a time.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      paintBox(painter, QRectF(rect()), 6, tokens().fill);
    }
    TextLabel::paintEvent(event);
  }
};

}  // namespace

EquationCard::EquationCard(PaperEquation equation, ExhibitActions actions,
                           std::shared_ptr<TexRenderer> renderer, QWidget* parent)
    : KitWidget(parent), _equation(std::move(equation)), _actions(std::move(actions)) {
  setAttribute(Qt::WA_Hover);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
  row->setSpacing(0);
  _labelBox = new EquationLabelBox(equationBoxText(_equation), this);
  _labelBox->setToolTip(plainToolTip(equationLabel(_equation)));
  row->addWidget(_labelBox, 0, Qt::AlignTop);
  row->addSpacing(kTableCardGap);

  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  // Made without a parent because FormulaFrame hands it to its scroll area straight away. The
  // renderer is moved from, so the constructor must not use it after this.
  _formula = new EquationFormula(_equation.latex(), std::move(renderer));
  column->addWidget(new FormulaFrame(_formula, this));
  column->addSpacing(9);
  auto* foot = new QHBoxLayout;
  foot->setSpacing(0);
  if (const auto context = _equation.context()) {
    auto* text = new TextLabel(
        *context,
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkSecondary, .height = 1.5}); },
        this);
    text->setObjectName(QStringLiteral("context"));
    foot->addWidget(text, 1);
  } else {
    foot->addStretch(1);
  }
  const std::optional<qint64> page = _equation.page();
  if (page) {
    foot->addSpacing(11);
    foot->addWidget(new TextLabel(*pagesLabel(page), pageStyle, this), 0, Qt::AlignTop);
  }
  foot->addSpacing(6);
  _copy = new DIconButton(
      icons::copy, QStringLiteral("Copy LaTeX. Read from the PDF by AI, so check it against the page."),
      [this] {
        if (_actions.copy) _actions.copy(_equation.latex(), equationCopyToast(_equation));
      },
      this);
  _copy->setButtonSize(24);
  _copy->setIconSize(13);
  foot->addWidget(_copy, 0, Qt::AlignTop);
  if (page) {
    _goTo = new DIconButton(
        icons::arrowUpRight, QStringLiteral("Go to page %1").arg(*page),
        [open = _actions.openAt, at = int(*page)] {
          if (open) open(at);
        },
        this);
    _goTo->setButtonSize(24);
    _goTo->setIconSize(13);
    foot->addWidget(_goTo, 0, Qt::AlignTop);
  }
  column->addLayout(foot);
  row->addLayout(column, 1);
  // Keyboard users reach the actions too: focus inside the card shows them.
  connect(qApp, &QApplication::focusChanged, this, [this] { refreshActions(); });
  // Sets the first opacity; without it the buttons would show until the first hover or focus
  // change.
  refreshActions();
}

// Focus in a widget inside the card counts, so moving into the selectable LaTeX source by keyboard
// shows the buttons as well.
bool EquationCard::actionsShown() const {
  const QWidget* focused = QApplication::focusWidget();
  return isHovered() || (focused && isAncestorOf(focused));
}

// Works by opacity instead of hiding: a hidden button would leave the Tab order and could not
// bring the actions up by focus, and the foot line would shift as it came and went.
void EquationCard::refreshActions() {
  const double opacity = actionsShown() ? 1.0 : 0.0;
  for (DIconButton* button : {_copy, _goTo}) {
    // An equation without a page gets no go-to button.
    if (!button) continue;
    // The effect is made on the first call and reused afterwards; the button owns it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect(button);
      button->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
  }
}

void EquationCard::interactionChanged() {
  refreshActions();
  update();
}

void EquationCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBox(painter, QRectF(rect()), 8, tokens().surface,
           isHovered() ? tokens().borderStrong : tokens().border);
}

// Builds one card per equation. The cards share one renderer, while each keeps its own copy of the
// equation and the actions. equationGrid picks the column count from the width the grid passes in.
PaperColumnGrid* exhibitEquations(const QList<PaperEquation>& equations, ExhibitActions actions,
                                  std::shared_ptr<TexRenderer> renderer, QWidget* parent) {
  auto* grid = new PaperColumnGrid([](int width) { return equationGrid(width).columns; }, 11, parent);
  for (const PaperEquation& equation : equations)
    grid->addCell(new EquationCard(equation, actions, renderer));
  return grid;
}

}  // namespace quorvel

#include "moc_paper_exhibit_tables.cpp"
