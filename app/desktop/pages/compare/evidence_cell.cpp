#include "desktop/pages/compare/evidence_cell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

#include "design/paint.h"
#include "desktop/pages/compare/evidence_grid.h"
#include "desktop/pages/compare/evidence_parts.h"

namespace quorvel {

namespace {

const QString kNotReported = QStringLiteral("NOT REPORTED");

ComparisonCell emptyCell() { return ComparisonCell::fromJson(shareJson(Json::object())); }

bool sameCellRecord(const std::optional<ComparisonCell>& a, const std::optional<ComparisonCell>& b) {
  if (!a || !b) return !a && !b;
  const JsonPtr& left = a->raw();
  const JsonPtr& right = b->raw();
  if (left == right) return true;
  return left && right && *left == *right;
}

// The paragraphs a plain-text editor makes of a text: it breaks blocks at
// line feeds, carriage returns (a pair counting once) and paragraph separators.
QList<QStringView> paragraphsOf(const QString& text) {
  QList<QStringView> paragraphs;
  const QStringView all(text);
  qsizetype start = 0;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const QChar ch = all[i];
    if (ch != u'\n' && ch != u'\r' && ch != QChar::ParagraphSeparator) continue;
    paragraphs.append(all.sliced(start, i - start));
    if (ch == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  paragraphs.append(all.sliced(start));
  return paragraphs;
}

}  // namespace

// ---- CellField -----------------------------------------------------------------------------

CellField::CellField(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // The table reaches its fields with Tab itself, in its own order.
  setFocusPolicy(Qt::ClickFocus);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  document()->setDocumentMargin(0);
}

void CellField::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & Qt::ControlModifier)) {
    emit submitted();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void CellField::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  emit focusChanged(true, event->reason());
}

void CellField::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  emit focusChanged(false, event->reason());
}

void CellField::enterEvent(QEnterEvent* event) {
  QPlainTextEdit::enterEvent(event);
  emit hoverChanged(true);
}

void CellField::leaveEvent(QEvent* event) {
  QPlainTextEdit::leaveEvent(event);
  emit hoverChanged(false);
}

// ---- FieldText -----------------------------------------------------------------------------

FieldText::FieldText() = default;
FieldText::~FieldText() = default;

void FieldText::set(const QString& text, const QFont& font, int width) {
  if (!_paragraphs.empty() && text == _text && width == _width && font == _font) return;
  _text = text;
  _font = font;
  _width = width;
  _paragraphs.clear();
  _tops.clear();
  _lines = 0;
  // The editor's document wraps at word boundaries, or anywhere in a word
  // longer than the line, and counts each line with its leading.
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  double top = 0;
  for (const QStringView paragraph : paragraphsOf(text)) {
    auto layout = std::make_unique<QTextLayout>(paragraph.toString(), font);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double height = 0;
    int lines = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLeadingIncluded(true);
      line.setLineWidth(width);
      line.setPosition(QPointF(0, height));
      height += line.height();
      if (line.leading() < 0) height += std::ceil(line.leading());
      ++lines;
    }
    layout->endLayout();
    _lines += std::max(1, lines);
    _tops.push_back(top);
    top += layout->boundingRect().bottom();
    _paragraphs.push_back(std::move(layout));
  }
}

void FieldText::draw(QPainter& painter, const QPointF& origin) const {
  for (std::size_t i = 0; i < _paragraphs.size(); ++i)
    _paragraphs[i]->draw(&painter, origin + QPointF(0, _tops[i]));
}

// ---- EvidenceCell --------------------------------------------------------------------------

EvidenceCell::EvidenceCell(EvidenceGrid& grid, int row, int column)
    : _grid(grid), _row(row), _column(column) {
  setOptions({});
}

EvidenceCell::~EvidenceCell() {
  if (!_editor) return;
  // Nothing it says on its way out (losing the focus) reaches a cell that is going.
  _editor->blockSignals(true);
  _editor->document()->blockSignals(true);
  delete _editor;
}

QString EvidenceCell::storedValue() const { return _options.cell ? _options.cell->value() : QString(); }

QString EvidenceCell::text() const { return _editor ? _editor->toPlainText() : _text; }

bool EvidenceCell::modified() const { return _editor ? _editor->document()->isModified() : _modified; }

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
  if (!_initialised || (value != _shownValue && !editorFocused())) takeStored();
  if (_editor && _editor->isReadOnly() == _options.editable) _editor->setReadOnly(!_options.editable);
  _edited = cell.edited();
  _notReported = !cell.reported() && !cell.edited();
  refreshLabels();
  _layoutStale = true;
  _grid.cellChanged(*this, true);
}

void EvidenceCell::refreshLabels() {
  const ComparisonCell cell = _options.cell.value_or(emptyCell());
  _quote = cell.quote();
  _page = cell.page();
  if (_quote.isEmpty()) {
    _evidenceLabel.clear();
    return;
  }
  _evidenceLabel = QStringLiteral("Evidence");
  if (_page) _evidenceLabel += QStringLiteral(" · p. ") + QString::number(*_page);
}

void EvidenceCell::takeStored() {
  const QString value = storedValue();
  _text = value;
  _modified = false;
  if (_editor) {
    if (_editor->toPlainText() != value) _editor->setPlainText(value);
    _editor->document()->setModified(false);
  }
  _shownValue = value;
  _initialised = true;
}

QString EvidenceCell::quoteText() const { return QStringLiteral("“") + _quote + QStringLiteral("”"); }

QString EvidenceCell::openLabel() const {
  const QString label =
      _page ? QStringLiteral("Open page ") + QString::number(*_page) : QStringLiteral("Open paper");
  return linkShownText(label, opens());
}

void EvidenceCell::openSource() {
  // A copy: the action may hand this cell new options while it runs.
  const auto onOpen = _options.onOpen;
  if (onOpen) onOpen(_page);
}

void EvidenceCell::setEvidenceOpen(bool open) {
  if (open == _evidenceOpen) return;
  _evidenceOpen = open;
  _layoutStale = true;
  // The row grows or shrinks with the panel at once.
  _grid.cellChanged(*this, true);
  _grid.settle();
}

void EvidenceCell::save() {
  // Only what the user typed goes out: a field merely visited must not send
  // back a value that changed on the service meanwhile.
  if (!modified()) {
    if (_shownValue != storedValue()) {
      takeStored();
      _layoutStale = true;
      _grid.cellChanged(*this, true);
      _grid.settle();
    }
    return;
  }
  const QString typed = text().trimmed();
  if (typed == storedValue()) return;
  // A copy: the action may hand this cell new options while it runs.
  const auto onSave = _options.onSave;
  if (onSave) onSave(typed);
}

void EvidenceCell::detach() {
  _options.onSave = {};
  _options.onOpen = {};
}

// ---- the editor ----------------------------------------------------------------------------

bool EvidenceCell::editorFocused() const {
  // A window that lost the activation gives the focus back to the editor it
  // was in when it returns.
  return _editor && (_editor->hasFocus() || _editor->window()->focusWidget() == _editor);
}

CellField* EvidenceCell::openEditor() {
  if (_editor) return _editor;
  auto* editor = new CellField(&_grid);
  editor->setAccessibleName(QStringLiteral("Cell"));
  editor->setReadOnly(!_options.editable);
  editor->setPlainText(_text);
  editor->document()->setModified(_modified);
  editor->setGeometry(fieldRect());
  _editor = editor;
  QObject::connect(editor->document(), &QTextDocument::contentsChanged, editor, [this] { fieldChanged(); });
  QObject::connect(editor, &CellField::submitted, editor, [this] { save(); });
  QObject::connect(editor, &CellField::focusChanged, editor, [this](bool focused, Qt::FocusReason reason) {
    _grid.editorFocused(*this, focused, reason);
  });
  QObject::connect(editor, &CellField::hoverChanged, editor,
                   [this](bool hovered) { _grid.editorHovered(*this, hovered); });
  editor->show();
  return editor;
}

CellField* EvidenceCell::edit(Qt::FocusReason reason) {
  CellField* editor = openEditor();
  editor->setFocus(reason);
  return editor;
}

void EvidenceCell::closeEditorWhenIdle() {
  if (!_editor) return;
  // Later, as the editor may be the one asking (its pointer left, its focus
  // went), and the pointer may come back to it first.
  QTimer::singleShot(0, _editor, [this, editor = _editor] {
    if (_editor != editor || editor->underMouse() || editorFocused() || QApplication::activePopupWidget())
      return;
    takeEditorText();
    _editor = nullptr;
    retire(editor);
    _grid.cellChanged(*this, false);
  });
}

void EvidenceCell::dropEditor() {
  if (!_editor) return;
  takeEditorText();
  CellField* editor = std::exchange(_editor, nullptr);
  // Hiding a focused editor would hand the focus to the next stop.
  if (editor->hasFocus()) {
    editor->blockSignals(true);
    _grid.holdFocus();
  }
  retire(editor);
}

void EvidenceCell::retire(CellField* editor) {
  // Nothing it says on its way out (the pointer leaving as it hides) reaches
  // a cell that no longer holds it.
  editor->blockSignals(true);
  editor->document()->blockSignals(true);
  editor->hide();
  editor->deleteLater();
}

void EvidenceCell::takeEditorText() {
  if (!_editor) return;
  _text = _editor->toPlainText();
  _modified = _editor->document()->isModified();
}

void EvidenceCell::fieldChanged() {
  if (!_editor) return;
  _text = _editor->toPlainText();
  // The field grows with its text, and its row with it.
  _layoutStale = true;
  _grid.cellChanged(*this, true);
  _grid.settle();
}

// ---- layout --------------------------------------------------------------------------------

int EvidenceCell::layOut(const EvidenceLook& look, int width, bool force) {
  if (!force && !_layoutStale && width == _width) return _height;
  const EvidenceTableStyle& s = kTableStyle;
  _width = width;
  _layoutStale = false;
  const int content = std::max(0, width - 2 * s.cellPad);
  // The column of the cell's parts, each as tall as it is for the width, 6
  // pixels apart, inside 12 pixels of padding.
  int y = s.cellPad;
  _fieldText.set(_text, look.fieldFont, content);
  const int lines = std::max(s.fieldMinLines, _fieldText.lineCount());
  const int fieldHeight =
      static_cast<int>(std::ceil(lines * static_cast<double>(look.fieldLineSpacing))) + s.fieldSlack;
  _field = QRect(s.cellPad, y, content, fieldHeight);
  y += fieldHeight;
  _toggle = _panel = _quoteRect = _open = _notReportedRect = QRect();
  if (hasQuote()) {
    y += s.cellSpacing;
    const int toggleHeight = linkHeight(_evidenceLabel, look.toggle, true, content);
    _toggle = QRect(s.cellPad, y, content, toggleHeight);
    y += toggleHeight;
    if (_evidenceOpen) {
      y += s.cellSpacing;
      const QMargins& m = s.panelMargins;
      const int inner = std::max(0, content - m.left() - m.right());
      const int quoteHeight =
          static_cast<int>(std::ceil(measureText(quoteText(), look.quote, inner).height()));
      const int openHeight = linkHeight(openLabel(), opens() ? look.open : look.openInert, opens(), inner);
      _panel = QRect(s.cellPad, y, content, m.top() + quoteHeight + s.panelSpacing + openHeight + m.bottom());
      _quoteRect = QRect(s.cellPad + m.left(), y + m.top(), inner, quoteHeight);
      _open = QRect(s.cellPad + m.left(), _quoteRect.bottom() + 1 + s.panelSpacing, inner, openHeight);
      y += _panel.height();
    }
  }
  if (_notReported) {
    y += s.cellSpacing;
    const int noteHeight =
        static_cast<int>(std::ceil(measureText(kNotReported, look.meta, content).height()));
    _notReportedRect = QRect(s.cellPad, y, content, noteHeight);
    y += noteHeight;
  }
  _height = y + s.cellPad;
  return _height;
}

void EvidenceCell::place(const QPoint& origin) {
  _origin = origin;
  if (_editor && _editor->geometry() != fieldRect()) _editor->setGeometry(fieldRect());
}

QRect EvidenceCell::rect() const { return QRect(_origin, QSize(_width, _height)); }
QRect EvidenceCell::fieldRect() const { return _field.translated(_origin); }
QRect EvidenceCell::evidenceRect() const { return _toggle.isNull() ? QRect() : _toggle.translated(_origin); }
QRect EvidenceCell::quoteRect() const {
  return _quoteRect.isNull() ? QRect() : _quoteRect.translated(_origin);
}
QRect EvidenceCell::openRect() const { return _open.isNull() ? QRect() : _open.translated(_origin); }
QRect EvidenceCell::notReportedRect() const {
  return _notReportedRect.isNull() ? QRect() : _notReportedRect.translated(_origin);
}

EvidenceCell::Part EvidenceCell::partAt(const QPoint& point) const {
  if (fieldRect().contains(point)) return Part::field;
  if (evidenceRect().contains(point)) return Part::toggle;
  if (openRect().contains(point)) return Part::open;
  return Part::none;
}

// ---- painting ------------------------------------------------------------------------------

void EvidenceCell::paint(QPainter& painter, const EvidenceLook& look, const Interaction& interaction) const {
  const EvidenceTableStyle& s = kTableStyle;
  const QRect field = fieldRect();
  // The frame sits around the field only.
  const QRectF frame =
      QRectF(field).adjusted(-s.framePad, -s.framePad, s.framePad, s.framePad).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setRenderHint(QPainter::Antialiasing);
  if (_editor && _editor->hasFocus()) {
    paintBox(painter, frame, s.frameRadius, look.surface, look.focusFrame);
  } else if (_edited) {
    paintBox(painter, frame, s.frameRadius, look.editedFill, look.editedFrame);
  } else if (interaction.hovered && _options.editable) {
    paintBox(painter, frame, s.frameRadius, Qt::transparent, look.hoverFrame);
  }
  if (!_toggle.isNull()) {
    const bool lit = interaction.hoveredPart == Part::toggle || interaction.focusedPart == Part::toggle;
    paintLink(painter, QRectF(evidenceRect()), _evidenceLabel, look.toggle, true, lit);
  }
  if (!_open.isNull()) {
    const bool lit =
        opens() && (interaction.hoveredPart == Part::open || interaction.focusedPart == Part::open);
    paintLink(painter, QRectF(openRect()), openLabel(), opens() ? look.open : look.openInert, opens(), lit);
  }
  // The field's text as its editor draws it, and the labels as text labels
  // draw themselves: without antialiased shapes.
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (!_editor) {
    painter.save();
    painter.setClipRect(field, Qt::IntersectClip);
    painter.setPen(look.fieldText);
    _fieldText.draw(painter, field.topLeft());
    painter.restore();
  }
  if (!_panel.isNull()) {
    const QRect panel = _panel.translated(_origin);
    painter.fillRect(QRectF(panel.left(), panel.top() + s.panelRuleInset, s.panelRuleWidth,
                            panel.height() - 2 * s.panelRuleInset),
                     look.panelRule);
    paintText(painter, QRectF(quoteRect()), quoteText(), look.quote);
  }
  if (!_notReportedRect.isNull()) paintText(painter, QRectF(notReportedRect()), kNotReported, look.meta);
}

}  // namespace quorvel

#include "moc_evidence_cell.cpp"
