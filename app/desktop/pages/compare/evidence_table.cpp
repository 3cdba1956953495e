#include "desktop/pages/compare/evidence_table.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/compare/compare_layout.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The table's geometry and type.
struct EvidenceTableStyle {
  // A paper link and the arrow after its last line.
  double linkIcon = 11;
  double linkIconGap = 4;
  double linkLineHeight = 1.35;
  double linkUnderlineRise = 2.5;
  int linkMinWidth = 40;
  int linkWeight = 500;
  double paperLinkSize = 13;
  double toggleSize = 11;
  double openLinkSize = 12;
  // A cell: the field's frame reaches framePad around it, and the rest of
  // cellPad keeps the frames of neighbouring cells apart.
  int cellPad = 12;
  int cellSpacing = 6;
  double framePad = 8;
  double frameRadius = 8;
  double editedFillAlpha = 0.05;
  double editedBorderAlpha = 0.25;
  int fieldMinLines = 3;
  int fieldSlack = 2;
  int fieldHintWidth = 200;
  int fieldMinWidth = 60;
  double metaSpacing = 0.04;
  // The evidence panel under a cell, with its rule at the left.
  QMargins panelMargins{10, 2, 0, 2};
  int panelSpacing = 6;
  double quoteSize = 12;
  double quoteHeight = 1.45;
  double panelRuleWidth = 2;
  double panelRuleInset = 2;
  // The toolbar above the table.
  int toolbarButtonHeight = 32;
  int exportGap = 8;
  int maxColumns = 12;
  // The head row and the paper column.
  double headSize = 12;
  int headWeight = 600;
  QMargins headMargins{12, 10, 12, 10};
  QMargins paperMargins{12, 12, 12, 12};
  int paperSpacing = 4;
  // The width assumed before the scroll area has one of its own.
  double fallbackWidth = 900;
};
constexpr EvidenceTableStyle kTableStyle;

// Wide enough that a label measures as one line.
constexpr double kUnboundedWidth = 10000;
const QString kUnavailable = QStringLiteral(" · Source unavailable");

// The room a link keeps for its arrow.
double iconSpace(bool tappable) { return tappable ? kTableStyle.linkIconGap + kTableStyle.linkIcon : 0; }

ComparisonCell emptyCell() { return ComparisonCell::fromJson(shareJson(Json::object())); }

}  // namespace

// ---- PaperLink -----------------------------------------------------------------------------

PaperLink::PaperLink(Options options, QWidget* parent) : HoverTap(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setOptions(std::move(options));
}

void PaperLink::setOptions(Options options) {
  const QString shownBefore = shownText();
  const bool tappableBefore = static_cast<bool>(_options.onTap);
  const bool sameLabel = _initialised && options.label == _options.label;
  const bool sameMetrics = _initialised && options.weight == _options.weight && options.size == _options.size;
  const bool sameColour = _initialised && options.colour == _options.colour;
  _options = std::move(options);
  const bool tappable = static_cast<bool>(_options.onTap);
  const bool sameTap = _initialised && tappable == tappableBefore;
  _initialised = true;
  // A watch tick hands every link of the table its options again, with new
  // but equal actions: the link always runs the action it holds now, and
  // only a change of what it shows repaints it, and only a change of what it
  // measures asks the whole grid to lay itself out again.
  if (!sameTap) {
    setOnTap(tappable ? std::function<void()>([this] {
      // A copy: the action may hand this link new options while it runs.
      const std::function<void()> tap = _options.onTap;
      if (tap) tap();
    })
                      : std::function<void()>());
  }
  if (!sameLabel) setSemanticLabel(_options.label);
  if (shownText() != shownBefore || !sameMetrics) updateGeometry();
  if (!sameLabel || !sameMetrics || !sameColour || !sameTap) update();
}

QString PaperLink::shownText() const {
  return _options.onTap ? _options.label : _options.label + kUnavailable;
}

QuorvelTextStyle PaperLink::style(bool hovered) const {
  Q_UNUSED(hovered)
  const QuorvelTokens& t = tokens();
  const QColor colour =
      _options.onTap ? _options.colour.resolve(t, ColourRef(&QuorvelTokens::accent)) : t.inkTertiary;
  return type().sans(_options.size,
                     {.colour = colour, .height = kTableStyle.linkLineHeight, .weight = _options.weight});
}

QSize PaperLink::sizeHint() const {
  const double extra = iconSpace(static_cast<bool>(_options.onTap));
  const QSizeF text = measureText(shownText(), style(false), kUnboundedWidth);
  return QSize(static_cast<int>(std::ceil(text.width() + extra)), static_cast<int>(std::ceil(text.height())));
}

QSize PaperLink::minimumSizeHint() const {
  return QSize(kTableStyle.linkMinWidth, heightForWidth(kTableStyle.linkMinWidth));
}

int PaperLink::heightForWidth(int width) const {
  const double extra = iconSpace(static_cast<bool>(_options.onTap));
  return static_cast<int>(
      std::ceil(measureText(shownText(), style(false), std::max(1.0, width - extra)).height()));
}

void PaperLink::paintContent(QPainter& painter, bool hovered) {
  const QuorvelTextStyle textStyle = style(hovered);
  const EvidenceTableStyle& s = kTableStyle;
  const double extra = iconSpace(static_cast<bool>(_options.onTap));
  const QRectF textRect(0, 0, std::max(1.0, width() - extra), height());
  paintText(painter, textRect, shownText(), textStyle);
  if (!_options.onTap) return;
  const QSizeF used = measureText(shownText(), textStyle, textRect.width());
  const double lineHeight = textStyle.lineHeight();
  // The icon follows the last line of the label.
  const int lines = std::max(1, static_cast<int>(std::round(used.height() / lineHeight)));
  const double lastWidth = lines == 1 ? used.width() : std::min(used.width(), textRect.width());
  const QRectF icon(std::min(lastWidth + s.linkIconGap, width() - s.linkIcon),
                    (lines - 1) * lineHeight + (lineHeight - s.linkIcon) / 2, s.linkIcon, s.linkIcon);
  paintIcon(painter, icon, icons::arrowUpRight, s.linkIcon, textStyle.colour);
  if (hovered) {
    painter.setPen(QPen(textStyle.colour, 1));
    for (int line = 0; line < lines; ++line) {
      const double y = (line + 1) * lineHeight - s.linkUnderlineRise;
      const double w = line + 1 == lines ? lastWidth : textRect.width();
      painter.drawLine(QPointF(0, y), QPointF(w, y));
    }
  }
}

// ---- CellField -----------------------------------------------------------------------------

CellField::CellField(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  document()->setDocumentMargin(0);
  connect(document(), &QTextDocument::contentsChanged, this, [this] { fitHeight(); });
  fitHeight();
}

void CellField::fitHeight() {
  // The document's own layout counts wrapped lines; a few lines at least.
  const double line = fontMetrics().lineSpacing();
  int lines = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
  }
  const int height =
      static_cast<int>(std::ceil(std::max(kTableStyle.fieldMinLines, lines) * line)) + kTableStyle.fieldSlack;
  if (height == _height) return;
  _height = height;
  setFixedHeight(height);
}

QSize CellField::sizeHint() const { return {kTableStyle.fieldHintWidth, _height}; }
QSize CellField::minimumSizeHint() const { return {kTableStyle.fieldMinWidth, _height}; }

void CellField::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & Qt::ControlModifier)) {
    emit submitted();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
  fitHeight();
}

void CellField::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  emit focusChanged(true);
}

void CellField::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  emit focusChanged(false);
}

// ---- EvidenceCell --------------------------------------------------------------------------

EvidenceCell::EvidenceCell(Options options, QWidget* parent) : KitWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  const EvidenceTableStyle& s = kTableStyle;
  column->setContentsMargins(s.cellPad, s.cellPad, s.cellPad, s.cellPad);
  column->setSpacing(s.cellSpacing);
  _field = new CellField;
  _field->setAccessibleName(QStringLiteral("Cell"));
  _field->installEventFilter(this);
  _field->viewport()->installEventFilter(this);
  column->addWidget(_field);
  connect(_field, &CellField::submitted, this, [this] { save(); });
  connect(_field, &CellField::focusChanged, this, [this](bool focused) {
    if (!focused) save();
    update();
  });

  _toggle = new PaperLink;
  _toggle->setObjectName(QStringLiteral("cell-evidence"));
  column->addWidget(_toggle);
  // The evidence panel and the "NOT REPORTED" note are made when first
  // shown: most cells never show them, and a table has hundreds of cells.
  _column = column;
  setOptions(std::move(options));
}

void EvidenceCell::makePanel() {
  _panel = new QWidget;
  auto* panel = new QVBoxLayout(_panel);
  panel->setContentsMargins(kTableStyle.panelMargins);
  panel->setSpacing(kTableStyle.panelSpacing);
  _quote = new TextLabel(QString(), [](const QuorvelType& type) {
    return type
        .sans(kTableStyle.quoteSize, {.colour = type.tokens().inkTertiary, .height = kTableStyle.quoteHeight})
        .withItalic();
  });
  panel->addWidget(_quote);
  _open = new PaperLink;
  panel->addWidget(_open);
  _panel->hide();
  _panel->installEventFilter(this);
  // Below the toggle, above the note.
  _column->insertWidget(2, _panel);
}

QString EvidenceCell::storedValue() const { return _options.cell ? _options.cell->value() : QString(); }

namespace {

bool sameCellRecord(const std::optional<ComparisonCell>& a, const std::optional<ComparisonCell>& b) {
  if (!a || !b) return !a && !b;
  const JsonPtr& left = a->raw();
  const JsonPtr& right = b->raw();
  if (left == right) return true;
  return left && right && *left == *right;
}

}  // namespace

void EvidenceCell::setOptions(Options options) {
  // A watch tick hands every cell its options again; a cell shows nothing
  // new when its record, its editability and whether its paper opens are
  // the same, and then it only takes the new actions.
  const bool unchanged = _initialised && options.editable == _options.editable &&
                         static_cast<bool>(options.onOpen) == static_cast<bool>(_options.onOpen) &&
                         sameCellRecord(options.cell, _options.cell);
  _options = std::move(options);
  if (unchanged) return;
  const ComparisonCell cell = _options.cell.value_or(emptyCell());
  const QString value = cell.value();
  // A focused field keeps what the user has there; the new value is taken in
  // when it lets go without a change of its own.
  if (!_initialised || (value != _shownValue && !_field->hasFocus())) takeStored();
  if (_field->isReadOnly() == _options.editable) _field->setReadOnly(!_options.editable);
  _field->setFocusPolicy(_options.editable ? Qt::StrongFocus : Qt::ClickFocus);
  const bool notReported = !cell.reported() && !cell.edited();
  if (notReported && !_notReported) {
    _notReported = new TextLabel(QStringLiteral("NOT REPORTED"), [](const QuorvelType& type) {
      return ThreadsType::monoMeta(type, type.tokens().inkFaint, kTableStyle.metaSpacing);
    });
    _column->addWidget(_notReported);
  }
  if (_notReported) _notReported->setVisible(notReported);
  refreshEvidence();
  update();
}

void EvidenceCell::takeStored() {
  const QString value = storedValue();
  if (_field->toPlainText() != value) _field->setPlainText(value);
  _field->document()->setModified(false);
  _shownValue = value;
  _initialised = true;
}

bool EvidenceCell::notReportedShown() const { return _notReported && !_notReported->isHidden(); }

void EvidenceCell::refreshEvidence() {
  const ComparisonCell cell = _options.cell.value_or(emptyCell());
  const bool hasQuote = !cell.quote().isEmpty();
  _toggle->setVisible(hasQuote);
  if (!hasQuote) {
    if (_panel) _panel->hide();
    return;
  }
  const auto page = cell.page();
  QString label = QStringLiteral("Evidence");
  if (page) label += QStringLiteral(" · p. ") + QString::number(*page);
  _toggle->setOptions({label, [this] { setEvidenceOpen(!_evidenceOpen); }, &QuorvelTokens::inkTertiary,
                       kTableStyle.linkWeight, kTableStyle.toggleSize});
  _toggle->setSemanticLabel(QStringLiteral("Evidence"));
  // A closed panel is filled when it opens.
  if (!_evidenceOpen) {
    if (_panel) _panel->hide();
    return;
  }
  if (!_panel) makePanel();
  _quote->setText(QStringLiteral("“") + cell.quote() + QStringLiteral("”"));
  QString openLabel =
      page ? QStringLiteral("Open page ") + QString::number(*page) : QStringLiteral("Open paper");
  // The cell's latest action runs: a tick that changed nothing leaves the
  // link as it is while the actions are new.
  std::function<void()> open;
  if (_options.onOpen) {
    open = [this, page] {
      const auto onOpen = _options.onOpen;
      if (onOpen) onOpen(page);
    };
  }
  _open->setOptions({openLabel, open, {}, kTableStyle.linkWeight, kTableStyle.openLinkSize});
  _panel->setVisible(_evidenceOpen);
}

void EvidenceCell::setEvidenceOpen(bool open) {
  if (open == _evidenceOpen) return;
  _evidenceOpen = open;
  refreshEvidence();
  emit evidenceToggled();
}

void EvidenceCell::save() {
  // Only what the user typed goes out: a field merely visited must not send
  // back a value that changed on the service meanwhile.
  if (!_field->document()->isModified()) {
    if (_shownValue != storedValue()) takeStored();
    return;
  }
  const QString text = _field->toPlainText().trimmed();
  if (text == storedValue()) return;
  if (_options.onSave) _options.onSave(text);
}

void EvidenceCell::detach() {
  _options.onSave = {};
  _options.onOpen = {};
}

bool EvidenceCell::eventFilter(QObject* watched, QEvent* event) {
  if (_panel && watched == _panel && event->type() == QEvent::Paint) {
    QPainter painter(_panel);
    const double inset = kTableStyle.panelRuleInset;
    painter.fillRect(QRectF(0, inset, kTableStyle.panelRuleWidth, _panel->height() - 2 * inset),
                     tokens().border);
  }
  if ((watched == _field || watched == _field->viewport()) &&
      (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    _fieldHovered = event->type() == QEvent::Enter;
    update();
  }
  return KitWidget::eventFilter(watched, event);
}

void EvidenceCell::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event)
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const ComparisonCell cell = _options.cell.value_or(emptyCell());
  // The frame sits around the field only.
  const EvidenceTableStyle& s = kTableStyle;
  const QRectF frame = QRectF(_field->geometry())
                           .adjusted(-s.framePad, -s.framePad, s.framePad, s.framePad)
                           .adjusted(0.5, 0.5, -0.5, -0.5);
  if (_field->hasFocus()) {
    paintBox(painter, frame, s.frameRadius, t.surface, t.focusRing);
  } else if (cell.edited()) {
    paintBox(painter, frame, s.frameRadius, withAlpha(t.accent, s.editedFillAlpha),
             withAlpha(t.accent, s.editedBorderAlpha));
  } else if ((_fieldHovered || isHovered()) && _options.editable) {
    paintBox(painter, frame, s.frameRadius, Qt::transparent, t.border);
  }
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
  setOptions(std::move(options));
}

void TableToolbar::setOptions(Options options) {
  _options = std::move(options);
  _add->setVisible(_options.canComment);
  const bool full = _options.columnCount >= kTableStyle.maxColumns;
  _add->setTooltip(full ? QStringLiteral("Maximum %1 columns").arg(kTableStyle.maxColumns) : QString());
  _add->setOnPressed(full ? Action() : Action(_options.onAddColumn));
  const auto exportAs = [onExport = _options.onExport](const QString& format) -> Action {
    if (!onExport) return {};
    return [onExport, format] { onExport(format); };
  };
  _csv->setOnPressed(_options.exporting ? Action() : exportAs(QStringLiteral("csv")));
  _markdown->setOnPressed(_options.exporting ? Action() : exportAs(QStringLiteral("markdown")));
}

// ---- EvidenceTable -------------------------------------------------------------------------

// The table's body: paints the head row's fill, the rules between rows and the
// rule at the right of the paper column over the cells.
class EvidenceTable::Grid : public KitWidget {
 public:
  explicit Grid(EvidenceTable* table) : KitWidget(nullptr), _table(table) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    Q_UNUSED(event)
    QPainter painter(this);
    const QuorvelTokens& t = tokens();
    painter.fillRect(rect(), t.surface);
    if (_table->_heads.isEmpty()) return;
    const int headBottom = _table->_heads.front()->geometry().bottom() + 1;
    painter.fillRect(QRect(0, 0, width(), headBottom), t.fill);
    painter.setPen(t.divider);
    for (const Row& row : _table->_rows) {
      const int y = row.link->parentWidget()->geometry().top();
      painter.drawLine(0, y, width(), y);
    }
  }

 private:
  EvidenceTable* _table;
};

// The rule at the right of the paper column, drawn over the rows.
class EvidenceTable::RuleLine : public KitWidget {
 public:
  explicit RuleLine(QWidget* parent) : KitWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    Q_UNUSED(event)
    QPainter(this).fillRect(rect(), tokens().divider);
  }
};

EvidenceTable::EvidenceTable(Options options, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea;
  _scroll->setObjectName(QStringLiteral("evidence-table-scroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(false);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  outer->addWidget(_scroll);
  _grid = new Grid(this);
  _grid->setObjectName(QStringLiteral("evidence-table"));
  _layout = new QGridLayout(_grid);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setHorizontalSpacing(0);
  _layout->setVerticalSpacing(0);
  _scroll->setWidget(_grid);
  // The grid paints all of itself (its paint event fills it first): the
  // background the scroll area asks for, and what lies beneath, would be a
  // second and third fill of a table some thousands of pixels tall.
  _grid->setAutoFillBackground(false);
  _grid->setAttribute(Qt::WA_OpaquePaintEvent);
  _rule = new RuleLine(_grid);
  setOptions(std::move(options));
}

EvidenceTable::~EvidenceTable() {
  for (const Row& row : _rows) {
    for (EvidenceCell* cell : row.cells) cell->detach();
  }
}

QStringList EvidenceTable::columnKeys() const {
  QStringList keys;
  if (_options.result) {
    for (const ComparisonColumn& column : _options.result->columns()) keys << column.key();
  }
  return keys;
}

namespace {

template <class Record>
bool sameRecord(const std::optional<Record>& a, const std::optional<Record>& b) {
  if (!a || !b) return !a && !b;
  if (a->raw() == b->raw()) return true;
  return a->raw() && b->raw() && *a->raw() == *b->raw();
}

}  // namespace

void EvidenceTable::setOptions(Options options) {
  // A watch tick that brings the same table and papers changes no text, so
  // nothing is measured again; refitting the height from the layout could
  // move it by a rounding pixel and lay out and repaint the whole table.
  const bool sameContent = !_heads.isEmpty() && sameRecord(options.result, _options.result) &&
                           sameRecord(options.comparison, _options.comparison) &&
                           options.editable == _options.editable;
  _options = std::move(options);
  const TableResult result = _options.result.value_or(TableResult::fromJson(shareJson(Json::object())));
  QList<qint64> paperIds;
  const QList<TableResultRow> rows = result.rows();
  for (const TableResultRow& row : rows) paperIds << row.paperId();
  if (paperIds != _paperIds || columnKeys() != _keys || _heads.isEmpty()) {
    _paperIds = paperIds;
    _keys = columnKeys();
    rebuild();
  }
  update(result);
  if (!sameContent) fitHeight(false);
}

void EvidenceTable::rebuild() {
  ++_rebuilds;
  // Widgets of the old layout go with their rows.
  while (QLayoutItem* item = _layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  _heads.clear();
  _rows.clear();
  const EvidenceTableStyle& s = kTableStyle;
  const auto headStyle = [](const QuorvelType& type) {
    return type.sans(kTableStyle.headSize, {.weight = kTableStyle.headWeight});
  };
  auto* paperHead = new TextLabel(QStringLiteral("Paper"), headStyle);
  paperHead->setMaxLines(1);
  paperHead->setAccessibleRole(QAccessible::ColumnHeader);
  _heads << paperHead;
  _layout->addWidget(paperHead, 0, 0);
  const QList<ComparisonColumn> columns =
      _options.result ? _options.result->columns() : QList<ComparisonColumn>();
  for (int c = 0; c < columns.size(); ++c) {
    auto* head = new TextLabel(columns[c].label(), headStyle);
    head->setMaxLines(1);
    head->setWrap(false);
    head->setAccessibleRole(QAccessible::ColumnHeader);
    head->setToolTip(plainToolTip(columns[c].description()));
    _heads << head;
    _layout->addWidget(head, 0, c + 1);
  }
  for (TextLabel* head : _heads) head->setContentsMargins(s.headMargins);
  int r = 1;
  for (const qint64 paperId : _paperIds) {
    Row row;
    row.paperId = paperId;
    auto* paper = new QWidget;
    auto* stack = new QVBoxLayout(paper);
    stack->setContentsMargins(s.paperMargins);
    stack->setSpacing(s.paperSpacing);
    row.link = new PaperLink;
    stack->addWidget(row.link);
    row.year = new TextLabel(QString(), [](const QuorvelType& type) {
      return ThreadsType::monoMeta(type, type.tokens().inkFaint, kTableStyle.metaSpacing);
    });
    stack->addWidget(row.year);
    stack->addStretch(1);
    _layout->addWidget(paper, r, 0);
    for (int c = 0; c < columns.size(); ++c) {
      // The cell sits in the grid itself, at the top of its row: a padding
      // widget around each of a table's hundreds of cells cost a widget and
      // a layout apiece to make and to lay out.
      auto* cell = new EvidenceCell;
      // The row grows or shrinks with the evidence, once the cell is laid out.
      connect(cell, &EvidenceCell::evidenceToggled, this,
              [this] { QTimer::singleShot(0, this, [this] { fitHeight(false); }); });
      row.cells << cell;
      _layout->addWidget(cell, r, c + 1, Qt::AlignTop);
    }
    _rows << row;
    ++r;
  }
  applyWidths();
}

void EvidenceTable::update(const TableResult& result) {
  QHash<qint64, ComparisonPaper> papers;
  if (_options.comparison) {
    for (const ComparisonPaper& paper : _options.comparison->papers())
      papers.insert(paper.id() < 1 ? 0 : paper.id(), paper);
  }
  const QList<TableResultRow> rows = result.rows();
  for (int r = 0; r < _rows.size() && r < rows.size(); ++r) {
    Row& row = _rows[r];
    const auto paper = papers.constFind(row.paperId);
    const bool known = paper != papers.cend();
    const bool openable = known && !paper->unavailable();
    const QString title = known ? paper->title() : QStringLiteral("Paper ") + QString::number(row.paperId);
    std::function<void()> open;
    const auto onOpenPaper = _options.onOpenPaper;
    const qint64 id = row.paperId;
    if (openable && onOpenPaper) open = [onOpenPaper, id] { onOpenPaper(id, std::nullopt); };
    row.link->setOptions({title, open, {}, kTableStyle.linkWeight, kTableStyle.paperLinkSize});
    const auto year = known ? paper->year() : std::nullopt;
    row.year->setText(year ? QString::number(*year) : QStringLiteral("DATE UNKNOWN"));
    const WireMap<ComparisonCell> cells = rows[r].cells();
    for (int c = 0; c < row.cells.size() && c < _keys.size(); ++c) {
      const QString key = _keys[c];
      const ComparisonCell* cell = cells.find(key);
      EvidenceCell::Options options;
      if (cell) options.cell = *cell;
      options.editable = _options.editable;
      const auto onEdit = _options.onEditCell;
      const QString analysisId = _options.analysisId;
      if (onEdit)
        options.onSave = [onEdit, analysisId, id, key](const QString& text) {
          onEdit(analysisId, id, key, text);
        };
      if (openable && onOpenPaper)
        options.onOpen = [onOpenPaper, id](std::optional<qint64> page) { onOpenPaper(id, page); };
      row.cells[c]->setOptions(std::move(options));
    }
  }
}

void EvidenceTable::applyWidths() {
  const int columns = static_cast<int>(_keys.size());
  const double available = _scroll->viewport()->width() > 0 ? width() : kTableStyle.fallbackWidth;

  _columnWidth = evidenceColumnWidth(available, columns);
  _layout->setColumnMinimumWidth(0, static_cast<int>(compare_layout::paperColumn));
  _layout->setColumnStretch(0, 0);
  for (int c = 0; c < columns; ++c) _layout->setColumnMinimumWidth(c + 1, static_cast<int>(_columnWidth));
  const int total = static_cast<int>(compare_layout::paperColumn + _columnWidth * columns);
  for (QWidget* child : _grid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const int index = _layout->indexOf(child);
    if (index < 0) continue;
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    _layout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    child->setFixedWidth(column == 0 ? static_cast<int>(compare_layout::paperColumn)
                                     : static_cast<int>(_columnWidth));
  }
  _grid->setFixedWidth(total);
  fitHeight(true);
}

void EvidenceTable::fitHeight(bool force) {
  // Titles and cells wrap: the grid's height is the one for its width. Its
  // bare size hint is shorter, and setting that height on every tick made
  // the grid lay itself out again and repaint the whole table.
  const int height = _layout->hasHeightForWidth() ? _layout->totalHeightForWidth(_grid->width())
                                                  : _layout->sizeHint().height();
  if (!force && height == _grid->height()) return;
  _grid->setFixedHeight(height);
  _rule->setGeometry(static_cast<int>(compare_layout::paperColumn) - 1, 0, 1, height);
  _rule->raise();
  const bool scrolls = _grid->width() > width();
  _scroll->setFixedHeight(height + (scrolls ? _scroll->horizontalScrollBar()->sizeHint().height() : 0));
}

void EvidenceTable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double before = _columnWidth;
  if (evidenceColumnWidth(width(), static_cast<int>(_keys.size())) != before || _columnWidth == 0)
    applyWidths();
}

EvidenceCell* EvidenceTable::cell(int row, int column) const {
  if (row < 0 || row >= _rows.size() || column < 0 || column >= _rows[row].cells.size()) return nullptr;
  return _rows[row].cells[column];
}

PaperLink* EvidenceTable::paperLink(int row) const {
  return row >= 0 && row < _rows.size() ? _rows[row].link : nullptr;
}

}  // namespace quorvel

#include "moc_evidence_table.cpp"
