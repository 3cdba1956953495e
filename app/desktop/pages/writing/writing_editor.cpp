#include "desktop/pages/writing/writing_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "design/quorvel_appearance.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/writing/writing_line_spans.h"
#include "desktop/widgets/tab_chain.h"
#include "services/writing_collab_session.h"

namespace quorvel {

namespace {

// A carriage return inside a line, shown as its control picture so that the
// view keeps it in its line (one code unit for one code unit).
constexpr char16_t kReturnMark = u'\u240D';

QString viewTextOf(QString text) {
  text.replace(QLatin1Char('\r'), QChar(kReturnMark));
  return text;
}

QString documentText(const QTextDocument& document, int from, int to) {
  QTextCursor cursor(const_cast<QTextDocument*>(&document));
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  QString text = cursor.selectedText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar(kReturnMark), QLatin1Char('\r'));
  return text;
}

QTextCharFormat styleOf(const QuorvelTextStyle& style) {
  QTextCharFormat format;
  format.setFont(style.font());
  format.setForeground(style.colour);
  return format;
}

// The overlay over the view: the local caret and the co-editors, taking no
// pointer events.
class CoEditorLayer : public QWidget {
 public:
  explicit CoEditorLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    _paint(painter);
  }

 public:
  std::function<void(QPainter&)> _paint;
};

// The view's document layout. Qt lays an edited line out again in its own
// line heights, finds its height changed from the editor's 24-pixel slots
// and repaints the whole view on every key; this layout asks for the
// edited line alone while the edit keeps the document's lines and the
// line's wrapping as they were, and for everything otherwise.
class SourceDocumentLayout final : public QPlainTextDocumentLayout {
 public:
  // `firstShown` answers the number of the first line on screen;
  // `layOutLine` lays out, in the editor's slots, a line whose text changed
  // within it, and answers false when the editor cannot yet (it is taking
  // another member's change, or was never laid out).
  SourceDocumentLayout(QTextDocument* document, std::function<int()> firstShown,
                       std::function<bool(const QTextBlock&)> layOutLine)
      : QPlainTextDocumentLayout(document),
        _firstShown(std::move(firstShown)),
        _layOutLine(std::move(layOutLine)) {}

  // Ends the document's record of the lines whose formats were set since
  // its last edit (see WritingSourceView::layOut): an empty edit makes the
  // document report them now, and the layout, which laid each of them out
  // as its formats were set, keeps its lines. Their text did not change.
  void settleFormats() {
    _settling = true;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.endEditBlock();
    _settling = false;
  }

  void documentChanged(int from, int removed, int added) override {
    if (_settling) return;
    QTextDocument* doc = document();
    const int blocksBefore = _blocks;
    // The changed text in the document as it now is. The range the
    // document reports may hold more (lines whose formats were set since
    // its last edit), never less.
    const QTextBlock first = doc->findBlock(from);
    const QTextBlock last = doc->findBlock(from + std::max(added, 1) - 1);
    const bool oneLine = first.isValid() && first == last;
    const int linesBefore = oneLine ? first.lineCount() : -1;
    const QSizeF sizeBefore = documentSize();
    // A change within one line (a keystroke) is laid out by the editor
    // alone, as its frame would lay it out again anyway: Qt's own layout of
    // the line would be thrown away, and when the line was the widest it
    // walks every line of the file for the widest again. The editor took
    // the change (its spans, matches and lines) before the layout hears of
    // it, so the line is laid out with what it now shows.
    if (oneLine && doc->blockCount() == blocksBefore && _layOutLine(first)) {
      if (documentSize() != sizeBefore) emit documentSizeChanged(documentSize());
      if (first.lineCount() == linesBefore)
        emit updateBlock(first);
      else
        emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
      return;
    }
    {
      const QSignalBlocker quiet(this);
      QPlainTextDocumentLayout::documentChanged(from, removed, added);
    }
    _blocks = doc->blockCount();
    // Qt's lines break where the editor's do: their count says whether
    // the line wraps as it did.
    if (oneLine) ensureBlockLayout(first);
    if (documentSize() != sizeBefore) emit documentSizeChanged(documentSize());
    if (oneLine && _blocks == blocksBefore && first.layout()->lineCount() == linesBefore) {
      emit updateBlock(first);
    } else if (_blocks == blocksBefore && last.isValid() && last.blockNumber() < _firstShown()) {
      // Lines wholly above the screen changed (another member's edits): the
      // view places its lines from the first one on screen, so nothing on
      // screen moved, and its numbers are the same.
    } else {
      emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
    }
  }

 private:
  std::function<int()> _firstShown;
  std::function<bool(const QTextBlock&)> _layOutLine;
  int _blocks = 1;
  bool _settling = false;
};

}  // namespace

WritingSourceView::WritingSourceView(WritingEditor& editor) : QPlainTextEdit(&editor), _editor(editor) {
  auto* doc = new QTextDocument(this);
  doc->setDocumentLayout(new SourceDocumentLayout(
      doc, [this] { return firstVisibleBlock().blockNumber(); },
      [this](const QTextBlock& block) {
        // Another member's change reaches the editor after the layout: the
        // line waits for the frame, by when the editor has taken it.
        if (_editor._applying || _layoutWidth <= 0 || !block.layout()) return false;
        layOut(block);
        return true;
      }));
  setDocument(doc);
  setFrameShape(QFrame::NoFrame);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setViewportMargins(kGutter, kTop, kRight, kTop);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(true);
  // The editor paints the caret and the selection in its own layers.
  setCursorWidth(0);
  document()->setDocumentMargin(0);
  setAccessibleName(QStringLiteral("writing editor"));
  setCenterOnScroll(false);
  // The editor paints the gutter and the caret's line under the view, and
  // the overlay the carets over it: both follow the band of the view that
  // changed, across their whole width, so a key repaints its line alone.
  connect(this, &QPlainTextEdit::updateRequest, &editor, [this](const QRect& rect, int dy) {
    const QRect port = viewport()->geometry();
    if (dy != 0 || rect.contains(viewport()->rect())) {
      _editor.update();
      if (_overlay) _overlay->update();
      return;
    }
    updateBand(rect.top() + port.top(), rect.bottom() + port.top());
  });
}

void WritingSourceView::updateBand(int top, int bottom) {
  const QRect band(0, top, _editor.width(), bottom - top + 1);
  _editor.update(band);
  if (_overlay) _overlay->update(band);
}

void WritingSourceView::updateLine(int blockNumber) {
  for (const VisibleLine& line : _visible.lines) {
    if (line.index != blockNumber) continue;
    const int top = int(std::floor(line.offset.y()));
    updateBand(top - 1, int(std::ceil(line.offset.y() + line.fullHeight())) + 1);
    return;
  }
}

void WritingSourceView::restyleAll() {
  ++_style;
  viewport()->update();
  _editor.update();
}

void WritingSourceView::settleFormats() {
  _settleQueued = false;
  auto* layout = dynamic_cast<SourceDocumentLayout*>(document()->documentLayout());
  if (!layout) return;
  // The document reports the marked lines as a change of their text, which
  // they are not: the editor takes no edit from it.
  const bool applying = std::exchange(_editor._applying, true);
  layout->settleFormats();
  _editor._applying = applying;
}

bool WritingSourceView::laidOutByUs(const QTextBlock& block) const {
  const QTextLayout* layout = block.layout();
  return layout && layout->lineCount() > 0 && block.userState() == int(_style) && layout->lineAt(0).y() > 0.5;
}

void WritingSourceView::layOut(const QTextBlock& block) {
  QTextLayout* layout = block.layout();
  if (!layout) return;
  const QString text = block.text();
  QTextOption option = document()->defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  const auto ghost = _editor.ghostOnLine(block.blockNumber(), int(text.size()));
  if (ghost) {
    layout->setPreeditArea(int(text.size()), *ghost);
  } else {
    layout->setPreeditArea(-1, QString());
  }
  // Qt itemizes a layout again at each format edge at a cost that grows
  // with the square of their number, so a long line is coloured only around
  // the part on screen; scrolling out of it colours it again.
  std::pair<qsizetype, qsizetype> window{0, text.size()};
  if (text.size() > kLongLine) {
    const auto [from, to] = onScreen(block);
    window = {std::max<qsizetype>(0, from - kLongLineMargin), std::min(text.size(), to + kLongLineMargin)};
    _coloured.insert(block.blockNumber(), window);
  }
  // Setting a block layout's formats marks the block changed in the
  // document, and the document's next edit reports every block so marked
  // as changed with it: the view then drops their layouts and this editor
  // lays them all out again, once a key. A block whose spans stand (Qt laid
  // it out again, keeping its formats) is left unmarked, and the marks are
  // ended once the loop is idle, so that the first key after a scroll over
  // the file reports its own line, not every line shown since the last key.
  QList<QTextLayout::FormatRange> spans = _editor.spansOf(block.blockNumber(), text, window);
  if (layout->formats() != spans) {
    layout->setFormats(spans);
    if (!_settleQueued) {
      _settleQueued = true;
      QTimer::singleShot(0, this, [this] { settleFormats(); });
    }
  }
  // The caret's line is drawn again after every key: its layout keeps the
  // glyphs it shaped, so that drawing it shapes it no second time. One line
  // at a time keeps them (a long line none), so the memory stays that of a
  // line; the line the caret left lets go of its glyphs as it is laid out
  // again without them.
  const int number = block.blockNumber();
  const bool caret = number == textCursor().blockNumber() && text.size() <= kLongLine;
  if (caret && _cachedBlock != number) {
    // By number: a block that went leaves no handle to reach it by.
    const QTextBlock left = document()->findBlockByNumber(std::exchange(_cachedBlock, number));
    if (left.isValid() && left.layout()) {
      left.layout()->setCacheEnabled(false);
      if (laidOutByUs(left)) layOut(left);
    }
  } else if (!caret && _cachedBlock == number) {
    _cachedBlock = -1;
  }
  layout->setCacheEnabled(caret);
  const double width = std::max(1.0, _layoutWidth);
  layout->beginLayout();
  int count = 0;
  while (true) {
    QTextLine line = layout->createLine();
    if (!line.isValid()) break;
    line.setLeadingIncluded(true);
    line.setLineWidth(width);
    // Each visual line sits at the bottom of its 24-pixel slot, so that the
    // block is a whole number of slots high; the editor moves every slot up
    // by the same amount to centre the text in it.
    line.setPosition(QPointF(0, count * kLineHeight + std::max(0.5, kLineHeight - line.height())));
    ++count;
  }
  layout->endLayout();
  const_cast<QTextBlock&>(block).setLineCount(count);
  const_cast<QTextBlock&>(block).setUserState(int(_style));
}

std::pair<qsizetype, qsizetype> WritingSourceView::onScreen(const QTextBlock& block) const {
  const QTextLayout* layout = block.layout();
  const int lines = layout ? layout->lineCount() : 0;
  if (lines == 0) {
    const qsizetype at = textCursor().block() == block ? textCursor().positionInBlock() : 0;
    return {at, at};
  }
  // Lines are counted in slots: Qt's own lines have the same breaks for the
  // same width, only other heights.
  const double top = -blockBoundingGeometry(block).translated(contentOffset()).top();
  const int first = std::clamp(int(top / kLineHeight) - 1, 0, lines - 1);
  const int last = std::clamp(int((top + viewport()->height()) / kLineHeight) + 1, first, lines - 1);
  const QTextLine end = layout->lineAt(last);
  return {layout->lineAt(first).textStart(), end.textStart() + end.textLength()};
}

WritingSourceView::Looked WritingSourceView::looking() const {
  return {_style,
          _editor._textVersion,
          firstVisibleBlock().blockNumber(),
          contentOffset(),
          viewport()->size(),
          textCursor().blockNumber(),
          document()->blockCount()};
}

void WritingSourceView::layOutVisible() {
  const double width = viewport()->width();
  if (width != _layoutWidth) {
    _layoutWidth = width;
    ++_style;
  }
  // The same frame again: nothing it shows moved, and no line on screen lost
  // the layout this editor gave it.
  const Looked now = looking();
  if (_looked == now && std::all_of(_visible.lines.cbegin(), _visible.lines.cend(),
                                    [this](const VisibleLine& line) { return laidOutByUs(line.block); }))
    return;
  VisibleLines visible;
  visible.cursorLine = textCursor().blockNumber();
  const QPointF origin = contentOffset();
  const int bottom = viewport()->height();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    if (!block.isVisible()) continue;
    if (!laidOutByUs(block)) {
      layOut(block);
    } else if (block.length() - 1 > kLongLine) {
      const auto coloured = _coloured.value(block.blockNumber(), {0, 0});
      const auto [from, to] = onScreen(block);
      if (from < coloured.first || to > coloured.second) layOut(block);
    }
    const QRectF geometry = blockBoundingGeometry(block).translated(origin);
    if (geometry.top() > bottom) break;
    const QTextLayout* layout = block.layout();
    const double glyph = layout->lineCount() ? layout->lineAt(0).height() : kLineHeight;
    const double shift = std::max(0.5, kLineHeight - glyph) / 2;
    visible.lines << VisibleLine{block.blockNumber(), block,
                                 QPointF(geometry.left(), kTop + geometry.top() + shift), kLineHeight,
                                 std::max(1, layout->lineCount())};
  }
  _looked = looking();
  if (!(visible == _visible)) {
    _visible = visible;
    _editor.publishVisible();
  }
}

void WritingSourceView::paintEvent(QPaintEvent* event) {
  layOutVisible();
  QPlainTextEdit::paintEvent(event);
}

bool WritingSourceView::event(QEvent* event) {
  // The lines were laid out with the old set's span colours.
  if (event->type() == ThemeChangeEvent::eventType()) restyleAll();
  // Tab is text here; Ctrl+Tab and Ctrl+Shift+Tab are the way out.
  if (event->type() == QEvent::KeyPress) {
    if (const auto step = focusStepOutOfEditor(*static_cast<QKeyEvent*>(event))) {
      QWidget::focusNextPrevChild(*step == FocusStep::next);
      return true;
    }
  }
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Undo and redo act on the session's history: the view must see them.
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
        key->matches(QKeySequence::Save) || isReplaceShortcut(*key) ||
        (key->key() == Qt::Key_F && (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))) {
      event->accept();
      return true;
    }
  }
  return QPlainTextEdit::event(event);
}

void WritingSourceView::keyPressEvent(QKeyEvent* event) {
  if (_editor.onKey(event)) return;
  QPlainTextEdit::keyPressEvent(event);
}

void WritingSourceView::mouseMoveEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseMoveEvent(event);
  _editor.onHover(event->position().toPoint());
}

bool WritingSourceView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) _editor._hovered.reset();
  return QPlainTextEdit::viewportEvent(event);
}

void WritingSourceView::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  restyleAll();
}

void WritingSourceView::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  _editor.update();
}

void WritingSourceView::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  _editor.update();
}

WritingEditor::WritingEditor(Inputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _index(std::make_unique<LineIndex>(QString())) {
  Q_ASSERT(_in.handle);
  _view = new WritingSourceView(*this);
  const QuorvelType type = QuorvelType::of(this);
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  const QuorvelTextStyle text = type.mono(13, TextArgs{.colour = tokens.ink, .height = 24.0 / 13});
  _view->document()->setDefaultFont(text.font());
  _view->setFont(text.font());
  QPalette palette = _view->palette();
  palette.setColor(QPalette::Text, tokens.ink);
  palette.setColor(QPalette::Highlight, Qt::transparent);
  palette.setColor(QPalette::HighlightedText, tokens.ink);
  palette.setColor(QPalette::Base, Qt::transparent);
  _view->setPalette(palette);

  auto* layer = new CoEditorLayer(this);
  layer->_paint = [this](QPainter& painter) { _view->paintCoEditors(painter); };
  _view->_overlay = layer;

  connect(_view->document(), &QTextDocument::contentsChange, this, &WritingEditor::onContentsChange);
  connect(_view, &QPlainTextEdit::cursorPositionChanged, this, &WritingEditor::onSelectionChange);
  connect(_view, &QPlainTextEdit::selectionChanged, this, &WritingEditor::onSelectionChange);
  _in.handle->attach(this);
  load();
  refreshReadOnly();
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) _view->setFocus();
  });
}

WritingEditor::~WritingEditor() {
  _searchRun.cancel();
  // The view goes before this object's QObject part: nothing it says while
  // it goes may reach this editor.
  QObject::disconnect(_view->document(), nullptr, this, nullptr);
  QObject::disconnect(_view, nullptr, this, nullptr);
  WritingEditorHandle* handle = _in.handle;
  if (handle) handle->detach(this);
  unbind();
  if (handle && !handle->surface()) {
    handle->setVisibleLines(std::nullopt);
    handle->setFindState(std::nullopt);
    handle->setFindError(std::nullopt);
  }
}

void WritingEditor::setInputs(Inputs inputs) {
  if (inputs.handle != _in.handle && _in.handle) {
    _in.handle->detach(this);
    _in.handle->setVisibleLines(std::nullopt);
  }
  const bool sessionChanged = inputs.session != _in.session;
  const bool textChanged = inputs.staticText != _in.staticText;
  if (sessionChanged) unbind();
  _in = std::move(inputs);
  _in.handle->attach(this);
  if (sessionChanged) {
    _generation = -1;
    load();
  } else if (_in.session ? _in.session->generation() != _generation : textChanged) {
    load();
  }
  refreshReadOnly();
}

bool WritingEditor::editable() const { return _in.session && _in.session->editable(); }

struct WritingEditor::ExternalHook {
  QPointer<WritingEditor> editor;
  void operator()(const QList<QList<TextDeltaOp>>& deltas) const {
    if (editor) editor->onExternal(deltas);
  }
};

void WritingEditor::bind() {
  if (!_in.session) return;
  QObject::disconnect(_sessionLink);
  QObject::disconnect(_sessionEnd);
  _bound = _in.session;
  _sessionLink = connect(_in.session, &WritingCollabSession::changed, this, &WritingEditor::onSession);
  // A session that ends under the editor leaves its last text readable and
  // its co-editors' carets gone, until the page hands the next inputs.
  _sessionEnd = connect(_in.session, &QObject::destroyed, this, [this] {
    _paintedCursors.clear();
    refreshReadOnly();
    if (_view->_overlay) _view->_overlay->update();
  });
  _in.session->onExternal = ExternalHook{this};
}

void WritingEditor::unbind() {
  QObject::disconnect(_sessionLink);
  QObject::disconnect(_sessionEnd);
  // The hook is cleared only while it is still this editor's.
  if (!_bound) return;
  const auto* hook = _bound->onExternal.target<ExternalHook>();
  if (hook && hook->editor == this) _bound->onExternal = nullptr;
  _bound = nullptr;
}

void WritingEditor::refreshReadOnly() {
  const bool readOnly = !editable();
  if (_view->isReadOnly() != readOnly) _view->setReadOnly(readOnly);
  if (readOnly) _view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void WritingEditor::load() {
  // Fixed text is never written back, so its line breaks are read as the
  // view reads them; the live text keeps every character it has.
  QString text = _in.session ? _in.session->text() : _in.staticText;
  if (!_in.session) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  if (_in.session) {
    _generation = _in.session->generation();
    bind();
  }
  _ghost.reset();
  const auto [base, extent] = selectionOffsets();
  _applying = true;
  _view->setPlainText(viewTextOf(text));
  _applying = false;
  // The selection as it stood, clamped into the new lines.
  const LineIndex index(text);
  const auto clamp = [&](qint64 offset) {
    const LineColumn at = _index->at(offset);
    return index.offsetOf(at.line, at.column);
  };
  const qint64 b = clamp(base);
  const qint64 e = clamp(extent);
  setMirror(text);
  _applying = true;
  setSelectionOffsets(b, e);
  _applying = false;
  _view->restyleAll();
}

void WritingEditor::setMirror(QString text, const QList<TextSplice>& edits) {
  const bool differs = !edits.isEmpty() || text != _mirror;
  _mirror = std::move(text);
  if (edits.isEmpty()) {
    _index = std::make_unique<LineIndex>(_mirror);
  } else {
    _index->apply(edits, _mirror);
  }
  ++_textVersion;
  if (!differs || _search.query().isEmpty()) return;
  // One edit of a plain query's matches is followed here, on its lines; a
  // search still running, a pattern (it may span lines) or several edits
  // are searched again whole.
  if (followsEdit(edits)) {
    // The current match's start, carried through the edit.
    const TextSplice& edit = edits.front();
    std::optional<qint64> remembered;
    if (_findIndex >= 0 && _findIndex < _matches.size()) {
      const qint64 start = _matches[_findIndex].start;
      remembered = start >= edit.start + edit.deleteCount ? start + edit.text.size() - edit.deleteCount
                                                          : std::min(start, edit.start);
    }
    _search.followEdit(_matches, _mirror, edit);
    if (_matches.isEmpty()) {
      _findIndex = -1;
    } else {
      _findIndex = remembered ? firstMatchFrom(_matches, *remembered) : 0;
    }
    publishFind();
    // Only the lines the edit touched have other highlights, and the view
    // lays those out again as it takes the change; every other line's
    // matches moved with its text.
    return;
  }
  refind(false);
}

bool WritingEditor::followsEdit(const QList<TextSplice>& edits) const {
  return edits.size() == 1 && _search.matchesWithinLines() && !_searchRun.running() && !_matchesUnfinished;
}

std::pair<qint64, qint64> WritingEditor::selectionOffsets() const {
  const QTextCursor cursor = _view->textCursor();
  return {cursor.anchor(), cursor.position()};
}

void WritingEditor::setSelectionOffsets(qint64 base, qint64 extent) {
  const qint64 length = _view->document()->characterCount() - 1;
  QTextCursor cursor(_view->document());
  cursor.setPosition(int(std::clamp<qint64>(base, 0, length)));
  cursor.setPosition(int(std::clamp<qint64>(extent, 0, length)), QTextCursor::KeepAnchor);
  _view->setTextCursor(cursor);
}

void WritingEditor::later(std::function<void()> job) {
  QTimer::singleShot(0, this, [job = std::move(job)] { job(); });
}

void WritingEditor::onContentsChange(int position, int removed, int added) {
  if (_applying) return;
  const QTextDocument& document = *_view->document();
  const qint64 newLength = document.characterCount() - 1;
  // The document counts its last, implicit paragraph end in a change at the
  // end; the change proper is what makes the lengths agree.
  qint64 from = std::clamp<qint64>(position, 0, _mirror.size());
  qint64 gone = std::clamp<qint64>(removed, 0, _mirror.size() - from);
  qint64 came = std::clamp<qint64>(added, 0, newLength - from);
  if (_mirror.size() - gone + came != newLength)
    gone = std::clamp<qint64>(_mirror.size() + came - newLength, 0, _mirror.size() - from);
  QString removedText = _mirror.mid(from, gone);
  QString addedText = documentText(document, int(from), int(from + came));
  // The reported range may hold unchanged text around the change.
  qint64 head = 0;
  while (head < removedText.size() && head < addedText.size() && removedText[head] == addedText[head]) ++head;
  qint64 tail = 0;
  while (tail < removedText.size() - head && tail < addedText.size() - head &&
         removedText[removedText.size() - 1 - tail] == addedText[addedText.size() - 1 - tail])
    ++tail;
  const TextSplice splice{from + head, removedText.size() - head - tail,
                          addedText.mid(head, addedText.size() - head - tail)};
  if (!_in.session) return;
  if (!_in.session->editable()) {
    // The session takes no edits now: the view goes back to its text.
    later([this] { load(); });
    return;
  }
  if (splice.deleteCount == 0 && splice.text.isEmpty()) return;
  // Matches outside the edit keep their place until the new search answers.
  if (!followsEdit({splice})) {
    shiftMatchesInPlace(_matches, splice.start, splice.deleteCount, splice.text.size());
    if (_findIndex >= _matches.size()) _findIndex = _matches.isEmpty() ? -1 : 0;
  }
  // The session makes the splice in its copy of the text, in place, and the
  // mirror then shares that copy: the key moves the text's buffer once, not
  // once for each. Neither the mirror nor the line index holds a share of
  // it meanwhile, as a second share would make the session copy all of it.
  const qint64 length = _mirror.size() - splice.deleteCount + splice.text.size();
  _mirror = QString();
  _index->releaseText();
  _in.session->localEdit(splice.start, splice.deleteCount, splice.text);
  setMirror(_in.session->text(), {splice});
  // The session's text is the view's (it takes each edit as the view made
  // it): one that is not is taken whole, as a new text is.
  if (_mirror.size() != length) later([this] { load(); });
  if (_ghost) {
    _ghost = followGhost(*_ghost, splice);
    if (!_ghost) {
      later([this] {
        if (_in.onGhostDropped) _in.onGhostDropped();
      });
    }
    _view->restyleAll();
  }
  if (_in.onEdited) _in.onEdited();
}

void WritingEditor::onSelectionChange() {
  reportCursor();
  // A moved caret repaints the line it left and the line it is on; a
  // selection, made or undone, may cover any lines.
  const QTextCursor caret = _view->textCursor();
  if (caret.hasSelection() || _paintedSelection || _paintedCaretLine < 0) {
    update();
  } else if (caret.blockNumber() != _paintedCaretLine) {
    _view->updateLine(_paintedCaretLine);
    _view->updateLine(caret.blockNumber());
  } else {
    _view->updateLine(caret.blockNumber());
  }
  _paintedSelection = caret.hasSelection();
  _paintedCaretLine = caret.blockNumber();
  if (_applying) return;
  const int line = _view->textCursor().blockNumber();
  if (line != _reportedLine) {
    _reportedLine = line;
    later([this, line] {
      if (_in.onCursorLine) _in.onCursorLine(line);
    });
  }
  if (!_in.session) return;
  const auto [base, extent] = publishSelection();
  if (_ghost && !(base == extent && extent == _ghost->offset)) dropGhost();
}

std::pair<qint64, qint64> WritingEditor::publishSelection() {
  const auto offsets = selectionOffsets();
  if (_in.session && (!_sentSelection || *_sentSelection != offsets)) {
    _sentSelection = offsets;
    _in.session->setSelection(offsets.first, offsets.second);
  }
  return offsets;
}

void WritingEditor::reportCursor() {
  const QTextCursor cursor = _view->textCursor();
  const CursorPosition position{cursor.positionInBlock() + 1, cursor.blockNumber() + 1};
  if (position == _in.handle->cursor()) return;
  later([this, position] { _in.handle->setCursor(position); });
}

void WritingEditor::publishVisible() {
  if (_publishQueued) return;
  _publishQueued = true;
  later([this] {
    _publishQueued = false;
    if (_in.handle->isAttached(this)) _in.handle->setVisibleLines(_view->visible());
  });
}

void WritingEditor::onExternal(const QList<QList<TextDeltaOp>>& deltas) {
  if (!_in.session) return;
  auto [base, extent] = selectionOffsets();
  for (const auto& delta : deltas) {
    base = mapOffset(base, delta);
    extent = mapOffset(extent, delta);
  }
  const QString text = _in.session->text();
  if (_ghost) dropGhost();
  _applying = true;
  QTextCursor cursor(_view->document());
  cursor.beginEditBlock();
  for (const auto& delta : deltas) {
    qint64 at = 0;
    for (const TextDeltaOp& op : delta) {
      if (op.insert) {
        cursor.setPosition(int(at));
        cursor.insertText(viewTextOf(*op.insert));
        at += op.insert->size();
      } else if (op.remove) {
        cursor.setPosition(int(at));
        cursor.setPosition(int(at + *op.remove), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
      } else if (op.retain) {
        at += *op.retain;
      }
    }
  }
  cursor.endEditBlock();
  // A delta list that does not end in the session's text (it never should)
  // must not leave the view out of step: take the text whole then.
  const bool inStep = _view->document()->characterCount() - 1 == text.size();
  if (!inStep) _view->setPlainText(viewTextOf(text));
  QList<TextSplice> edits;
  for (const auto& delta : deltas) {
    qint64 at = 0;
    for (const TextDeltaOp& op : delta) {
      if (op.retain) at += *op.retain;
      if (op.insert) {
        edits << TextSplice{at, 0, *op.insert};
        at += op.insert->size();
      }
      if (op.remove) edits << TextSplice{at, *op.remove, QString()};
    }
  }
  if (!inStep) edits.clear();
  if (!followsEdit(edits)) {
    for (const TextSplice& edit : edits)
      shiftMatchesInPlace(_matches, edit.start, edit.deleteCount, edit.text.size());
  }
  setSelectionOffsets(std::clamp<qint64>(base, 0, text.size()), std::clamp<qint64>(extent, 0, text.size()));
  _applying = false;
  setMirror(text, edits);
  // The view lays out again the lines the changes touched; the others keep
  // their layout, their spans moved with their text. A text taken whole
  // has only new lines.
  if (!inStep) _view->restyleAll();
  // The caret moved with the text: collaborators see it where it now is,
  // and a later move back to the old offset still counts as a move.
  publishSelection();
}

void WritingEditor::onSession() {
  if (!_in.session) return;
  if (_in.session->generation() != _generation && _in.session->state() != CollabState::opening) load();
  const bool wasReadOnly = _view->isReadOnly();
  refreshReadOnly();
  // The co-editors' carets and a change of editability show; the session's
  // other news, such as a key's own change, leaves the frame as it is.
  if (_in.session->cursors() != _paintedCursors || _view->isReadOnly() != wasReadOnly) {
    _paintedCursors = _in.session->cursors();
    update();
  }
}

bool WritingEditor::onKey(QKeyEvent* event) {
  if (event->isAutoRepeat()) return false;
  const auto mods = event->modifiers();
  if (event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier) && _ghost) {
    if (acceptGhost()) return true;
    return false;
  }
  if (event->key() == Qt::Key_Escape && _ghost) {
    dropGhost();
    return true;
  }
  if (event->key() == Qt::Key_F && (mods & (Qt::ControlModifier | Qt::MetaModifier)) &&
      !(mods & (Qt::ShiftModifier | Qt::AltModifier))) {
    if (_in.onFind) _in.onFind();
    return true;
  }
  if (isReplaceShortcut(*event) && _in.onReplace) {
    _in.onReplace();
    return true;
  }
  if (event->matches(QKeySequence::Undo)) {
    if (editable()) _in.session->undo();
    return true;
  }
  if (event->matches(QKeySequence::Redo)) {
    if (editable()) _in.session->redo();
    return true;
  }
  if (event->matches(QKeySequence::Save)) {
    if (_in.onSave) _in.onSave();
    return true;
  }
  if (!editable() && (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste))) return true;
  return false;
}

void WritingEditor::onHover(QPoint viewportPoint) {
  const QPointF point(viewportPoint.x(), viewportPoint.y() + WritingSourceView::kTop);
  std::optional<CitationPosition> found;
  for (const VisibleLine& line : _view->visible().lines) {
    if (point.y() < line.offset.y() || point.y() >= line.offset.y() + line.fullHeight()) continue;
    const int column = line.columnAt(point - line.offset);
    const QString text = line.block.text();
    if (column < text.size() && line.index < _index->lineCount()) {
      if (auto citation = citationAt(_in.format, _index->lineText(line.index), column)) {
        const qint64 start = _index->offsetOf(line.index, 0);
        found = CitationPosition{citation->key, start + citation->start, start + citation->end};
      }
    }
    break;
  }
  if (found == _hovered) return;
  _hovered = found;
  if (found && _in.onCitationHover) {
    _in.onCitationHover(*found, QPointF(viewportPoint.x() + WritingSourceView::kGutter,
                                        viewportPoint.y() + WritingSourceView::kTop));
  }
}

void WritingEditor::leaveEvent(QEvent* event) {
  _hovered.reset();
  QWidget::leaveEvent(event);
}

std::optional<QString> WritingEditor::ghostOnLine(int line, int length) const {
  if (!_ghost) return std::nullopt;
  const LineColumn at = _index->at(_ghost->offset);
  if (at.line != line || at.column != length) return std::nullopt;
  return _ghost->text;
}

const WritingEditor::SpanFormats& WritingEditor::spanFormats() const {
  if (_spanFormats.style == _view->_style) return _spanFormats;
  const QuorvelType type = QuorvelType::of(this);
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  const QuorvelTextStyle base = type.mono(13, TextArgs{.colour = tokens.ink, .height = 24.0 / 13});
  SpanFormats made;
  made.style = _view->_style;
  made.citation = styleOf(base.withColour(tokens.accent));
  made.citation.setBackground(withAlpha(tokens.accent, tokens.isDark() ? 0.18 : 0.09));
  made.heading = styleOf(base.withColour(tokens.accent).withWeight(600));
  made.comment = styleOf(base.withColour(tokens.inkTertiary));
  made.ghost = styleOf(base.withColour(tokens.inkTertiary).withItalic());
  made.highlight = withAlpha(tokens.highlight, tokens.isDark() ? 0.45 : 0.6);
  _spanFormats = std::move(made);
  return _spanFormats;
}

QList<QTextLayout::FormatRange> WritingEditor::spansOf(int line, const QString& text,
                                                       std::pair<qsizetype, qsizetype> window) const {
  const QList<SourceToken> tokensOfLine = tokenizeLine(_in.format, text);
  QList<std::pair<qsizetype, qsizetype>> found;
  if (!_matches.isEmpty() && line < _index->lineCount()) {
    const qint64 start = _index->offsetOf(line, 0);
    const qint64 end = start + text.size();
    auto it = std::lower_bound(_matches.begin(), _matches.end(), start,
                               [](const WritingMatch& m, qint64 value) { return m.end <= value; });
    for (; it != _matches.end() && it->start < end; ++it) {
      if (it->end > start || (it->start == it->end && it->start >= start)) {
        found << std::pair{std::max<qint64>(it->start - start, 0),
                           std::min<qint64>(text.size(), it->end - start)};
      }
    }
  }
  // Each kind's format is made once for the view's style, not once for
  // each line or stretch.
  const SpanFormats& formats = spanFormats();
  const QTextCharFormat& citation = formats.citation;
  const QTextCharFormat& heading = formats.heading;
  const QTextCharFormat& comment = formats.comment;
  const QColor& highlight = formats.highlight;
  QList<QTextLayout::FormatRange> out;
  for (LineSpan span : lineSpans(text.size(), tokensOfLine, found)) {
    if (span.end <= window.first || span.start >= window.second) {
      if (span.token != SourceTokenKind::heading) continue;
      span.found = false;
    }
    QTextCharFormat format;
    if (span.token) {
      switch (*span.token) {
        case SourceTokenKind::citation:
          format = citation;
          break;
        case SourceTokenKind::heading:
          format = heading;
          break;
        case SourceTokenKind::comment:
          format = comment;
          break;
      }
    }
    if (span.found) format.setBackground(highlight);
    out << QTextLayout::FormatRange{int(span.start), int(span.end - span.start), format};
  }
  if (const auto ghost = ghostOnLine(line, int(text.size()))) {
    out << QTextLayout::FormatRange{int(text.size()), int(ghost->size()), formats.ghost};
  }
  return out;
}

void WritingEditor::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  const QRect dirty = event->rect();
  painter.fillRect(dirty, tokens.surface);
  _view->layOutVisible();
  const VisibleLines& visible = _view->visible();
  const double gutter = WritingSourceView::kGutter;
  // The caret's line, across the gutter too.
  for (const VisibleLine& line : visible.lines) {
    if (line.index == visible.cursorLine) {
      painter.fillRect(QRectF(0, line.offset.y(), width(), line.fullHeight()), tokens.canvas);
    }
  }
  // The selection, in whole slots so that wrapped lines join up.
  const QTextCursor cursor = _view->textCursor();
  if (cursor.hasSelection()) {
    const int lo = cursor.selectionStart();
    const int hi = cursor.selectionEnd();
    const QColor colour = withAlpha(tokens.focusRing, tokens.isDark() ? 0.32 : 0.22);
    for (const VisibleLine& line : visible.lines) {
      const int start = line.block.position();
      const int end = start + line.block.length() - 1;
      if (hi < start || lo > end) continue;
      for (QRectF r : line.rangeRects(std::max(lo, start) - start, std::min(hi, end) - start)) {
        if (r.width() < 1 && hi > end) r.setWidth(6);  // the line break is selected too
        painter.fillRect(r.translated(line.offset + QPointF(gutter, 0)), colour);
      }
    }
  }
  // Line numbers on each line's first visual line, right-aligned 12 from
  // the gutter's edge.
  const QuorvelTextStyle number =
      QuorvelType::of(this).mono(13, TextArgs{.colour = tokens.inkFaint, .height = 24.0 / 13});
  painter.setFont(number.font());
  painter.setPen(number.colour);
  painter.setClipRect(QRectF(0, 0, gutter, height()));
  for (const VisibleLine& line : visible.lines) {
    if (line.offset.y() + line.lineHeight < dirty.top() || line.offset.y() > dirty.bottom() + 1) continue;
    painter.drawText(QRectF(0, line.offset.y(), gutter - 12, line.lineHeight),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(line.index + 1));
  }
}

void WritingSourceView::paintCoEditors(QPainter& painter) const {
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  const double gutter = kGutter;
  painter.setClipRect(QRectF(gutter, 0, _editor.width(), _editor.height()));
  QHash<int, const VisibleLine*> byIndex;
  for (const VisibleLine& line : _visible.lines) byIndex.insert(line.index, &line);
  // The local caret: 1.5 wide in the accent, while the view has the focus.
  if (hasFocus()) {
    const QTextCursor cursor = textCursor();
    if (const VisibleLine* line = byIndex.value(cursor.blockNumber())) {
      const QPointF at = line->offset + line->caretOffset(cursor.positionInBlock()) + QPointF(gutter, 0);
      painter.fillRect(QRectF(at.x(), at.y() + 3, 1.5, line->lineHeight - 6), tokens.accent);
    }
  }
  const WritingCollabSession* session = _editor._in.session;
  if (!session || session->cursors().isEmpty()) return;
  const LineIndex& index = *_editor._index;
  const QuorvelTextStyle label =
      QuorvelType::of(this).sans(9, TextArgs{.colour = tokens.onAccent, .height = 1.0, .weight = 600});
  const QFontMetricsF metrics(label.font());
  painter.setRenderHint(QPainter::Antialiasing);
  for (const RemoteCursor& c : session->cursors()) {
    if (!c.anchor || !c.head) continue;
    const QColor colour = parseHexColour(c.color).value_or(tokens.focusRing);
    if (*c.anchor != *c.head) {
      const LineColumn from = index.at(std::min(*c.anchor, *c.head));
      const LineColumn to = index.at(std::max(*c.anchor, *c.head));
      for (qint64 l = from.line; l <= to.line; ++l) {
        const VisibleLine* line = byIndex.value(int(l));
        if (!line) continue;
        const int a = l == from.line ? int(from.column) : 0;
        const int b = l == to.line ? int(to.column) : line->block.length() - 1;
        for (const QRectF& r : line->rangeRects(a, b)) {
          painter.fillRect(r.translated(line->offset + QPointF(gutter, 0)), withAlpha(colour, 0.18));
        }
      }
    }
    const LineColumn head = index.at(*c.head);
    const VisibleLine* line = byIndex.value(int(head.line));
    if (!line) continue;
    const QPointF at = line->offset + line->caretOffset(int(head.column)) + QPointF(gutter, 0);
    painter.fillRect(QRectF(at.x(), at.y() + 1, 2, line->lineHeight - 2), colour);
    const QString name = cursorTag(c);
    const double w = metrics.horizontalAdvance(name);
    const double h = metrics.height();
    QPainterPath path;
    path.addRoundedRect(QRectF(at.x(), at.y() - h - 4, w + 10, h + 4), 3, 3);
    painter.fillPath(path, colour);
    painter.setFont(label.font());
    painter.setPen(label.colour);
    painter.drawText(QRectF(at.x() + 5, at.y() - h - 4 + 2, w + 1, h), Qt::AlignLeft | Qt::AlignTop, name);
  }
}

void WritingEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _view->setGeometry(rect());
  _view->_overlay->setGeometry(rect());
  _view->_overlay->raise();
}

// Surface operations.

void WritingEditor::goToLine(int line) {
  const int index = std::clamp(line - 1, 0, int(_index->lineCount()) - 1);
  const qint64 offset = _index->offsetOf(index, 0);
  setSelectionOffsets(offset, offset);
  _view->ensureCursorVisible();
  _view->setFocus();
}

void WritingEditor::revealLine(int line) {
  const int index = std::clamp(line - 1, 0, int(_index->lineCount()) - 1);
  const QTextBlock block = _view->document()->findBlockByNumber(index);
  const QRectF geometry = _view->blockBoundingGeometry(block).translated(_view->contentOffset());
  if (geometry.top() < 0 || geometry.bottom() > _view->viewport()->height()) {
    _view->verticalScrollBar()->setValue(std::max(
        0, _view->verticalScrollBar()->value() + int(geometry.top() / WritingSourceView::kLineHeight) -
               _view->viewport()->height() / 48));
  }
}

void WritingEditor::asOneStep(const std::function<void()>& edit) {
  _in.session->breakUndoGroup();
  edit();
  _in.session->breakUndoGroup();
}

bool WritingEditor::insertAtCursor(const QString& text) {
  if (!editable() || text.isEmpty()) return false;
  asOneStep([&] { _view->textCursor().insertText(text); });
  _view->setFocus();
  return true;
}

bool WritingEditor::insertBlock(const QString& raw) {
  if (!editable() || raw.isEmpty()) return false;
  QString text = raw;
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  asOneStep([&] {
    QTextCursor cursor = _view->textCursor();
    cursor.movePosition(QTextCursor::EndOfBlock);
    const bool blank = cursor.block().text().trimmed().isEmpty();
    cursor.insertText(blank ? text + u'\n' : QStringLiteral("\n\n") + text + u'\n');
    _view->setTextCursor(cursor);
  });
  _view->setFocus();
  return true;
}

bool WritingEditor::insertLineAbove(const QString& text) {
  if (!editable()) return false;
  asOneStep([&] {
    QTextCursor cursor = _view->textCursor();
    const QString line = cursor.block().text();
    qsizetype indent = 0;
    while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t')) ++indent;
    const int blockNumber = cursor.blockNumber();
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.insertText(line.left(indent) + text + u'\n');
    const QTextBlock inserted = _view->document()->findBlockByNumber(blockNumber);
    cursor.setPosition(inserted.position() + int(indent + text.size()));
    _view->setTextCursor(cursor);
  });
  _view->setFocus();
  return true;
}

bool WritingEditor::replaceRange(qint64 start, qint64 end, const QString& text) {
  if (!editable() || start < 0 || end > _mirror.size() || end < start) return false;
  asOneStep([&] {
    setSelectionOffsets(start, end);
    _view->textCursor().insertText(text);
  });
  _view->setFocus();
  return true;
}

QString WritingEditor::selectedText() const {
  const auto [base, extent] = selectionOffsets();
  const qint64 lo = std::min(base, extent);
  const qint64 hi = std::max(base, extent);
  if (lo == hi || hi > _mirror.size()) return {};
  return _mirror.mid(lo, hi - lo);
}

QString WritingEditor::beforeCursor(int count) const {
  const qint64 caret = std::min<qint64>(selectionOffsets().second, _mirror.size());
  const qint64 from = std::max<qint64>(caret - count, 0);
  return _mirror.mid(from, caret - from);
}

int WritingEditor::cursorLine() const { return _view->textCursor().blockNumber(); }

std::optional<QPointF> WritingEditor::caretPoint() const {
  const QTextCursor cursor = _view->textCursor();
  for (const VisibleLine& line : _view->visible().lines) {
    if (line.index == cursor.blockNumber()) {
      return line.offset + line.caretOffset(cursor.positionInBlock()) +
             QPointF(WritingSourceView::kGutter, 0);
    }
  }
  return std::nullopt;
}

std::optional<LineAnchor> WritingEditor::lineAnchor(int line) const {
  for (const VisibleLine& visible : _view->visible().lines) {
    if (visible.index == line - 1) {
      const int length = visible.block.length() - 1;
      QPointF end = visible.caretOffset(length);
      // A ghost after the line may wrap onto further visual lines: the
      // anchor is below all of them, so the hint never covers it.
      if (ghostOnLine(visible.index, length)) end.setY((visible.visualLines - 1) * visible.lineHeight);
      return LineAnchor{WritingSourceView::kGutter + visible.offset.x() + end.x(), visible.lineHeight,
                        visible.offset.y() + end.y()};
    }
  }
  return std::nullopt;
}

bool WritingEditor::setGhost(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) {
    if (_ghost) {
      _ghost.reset();
      _view->restyleAll();
    }
    return true;
  }
  const auto [base, extent] = selectionOffsets();
  if (!editable() || base != extent) return false;
  const LineColumn at = _index->at(extent);
  if (at.column != _index->lineText(at.line).size()) return false;
  _ghost = GhostSuggestion{extent, *text};
  _view->restyleAll();
  return true;
}

std::optional<int> WritingEditor::ghostLine() const {
  if (!_ghost) return std::nullopt;
  return int(_index->at(_ghost->offset).line) + 1;
}

void WritingEditor::dropGhost() {
  if (!_ghost) return;
  _ghost.reset();
  _view->restyleAll();
  later([this] {
    if (_in.onGhostDropped) _in.onGhostDropped();
  });
}

bool WritingEditor::acceptGhost() {
  if (!_ghost || !editable()) return false;
  const GhostSuggestion ghost = *_ghost;
  _ghost.reset();
  asOneStep([&] {
    setSelectionOffsets(ghost.offset, ghost.offset);
    _view->textCursor().insertText(ghost.text);
  });
  _view->restyleAll();
  return true;
}

void WritingEditor::focus() { _view->setFocus(); }

// Find and replace.

void WritingEditor::find(const QString& query, const WritingSearchOptions& options) {
  _search = WritingSearch(query, options);
  refind(true);
}

void WritingEditor::refind(bool select) {
  std::optional<qint64> remembered;
  if (_findIndex >= 0 && _findIndex < _matches.size()) remembered = _matches[_findIndex].start;
  const auto [base, extent] = selectionOffsets();
  const qint64 selectionStart = std::min(base, extent);
  _in.handle->setFindError(_search.error());
  if (!_search.hasPattern()) {
    _searchRun.cancel();
    _matches.clear();
    _matchesUnfinished = false;
    _findIndex = -1;
    publishFind();
    afterFrameRepaint();
    return;
  }
  _searchRun.start(_search, _mirror, _textVersion,
                   [this, select, remembered, selectionStart](const WritingSearchRun::Result& result) {
                     takeMatches(result, select, remembered, selectionStart);
                   });
}

void WritingEditor::takeMatches(const WritingSearchRun::Result& result, bool select,
                                std::optional<qint64> rememberedStart, qint64 selectionStart) {
  if (result.textVersion != _textVersion) return;
  _matches = result.matches;
  _matchesUnfinished = result.timedOut;
  if (result.timedOut) _in.handle->setFindError(WritingSearchRun::tooSlowMessage);
  if (_matches.isEmpty()) {
    _findIndex = -1;
  } else if (select) {
    _findIndex = firstMatchFrom(_matches, selectionStart);
  } else {
    _findIndex = rememberedStart ? firstMatchFrom(_matches, *rememberedStart) : 0;
  }
  publishFind();
  afterFrameRepaint();
  if (select) selectMatch();
}

void WritingEditor::publishFind() {
  if (_search.query().isEmpty()) {
    _in.handle->setFindState(std::nullopt);
  } else {
    _in.handle->setFindState(FindState{int(_matches.size()), _findIndex});
  }
}

void WritingEditor::afterFrameRepaint() {
  if (_repaintQueued) return;
  _repaintQueued = true;
  later([this] {
    _repaintQueued = false;
    _view->restyleAll();
  });
}

void WritingEditor::selectMatch() {
  if (_findIndex < 0 || _findIndex >= _matches.size()) return;
  const WritingMatch& m = _matches[_findIndex];
  setSelectionOffsets(m.start, m.end);
  _view->ensureCursorVisible();
}

void WritingEditor::findStep(int delta) {
  if (_matches.isEmpty()) return;
  const int count = int(_matches.size());
  _findIndex = ((_findIndex + delta) % count + count) % count;
  publishFind();
  selectMatch();
  afterFrameRepaint();
}

void WritingEditor::setFindIndex(int index) {
  _findIndex = index;
  publishFind();
  selectMatch();
  afterFrameRepaint();
}

bool WritingEditor::replaceMatch(const QString& replacement) {
  if (!editable() || _matches.isEmpty()) return false;
  const auto [base, extent] = selectionOffsets();
  const int at = firstMatchFrom(_matches, std::min(base, extent));
  const WritingMatch m = _matches[at];
  if (std::min(base, extent) != m.start || std::max(base, extent) != m.end) {
    setFindIndex(at);
    return false;
  }
  const QString text = _search.replacement(m, replacement);
  asOneStep([&] { _view->textCursor().insertText(text); });
  if (!_matches.isEmpty()) {
    const qint64 after = m.start + text.size();
    int next = 0;
    for (int i = 0; i < _matches.size(); ++i) {
      if (_matches[i].start >= after && (m.length() > 0 || _matches[i].start > m.start)) {
        next = i;
        break;
      }
    }
    setFindIndex(next);
  } else {
    _findIndex = -1;
    publishFind();
  }
  return true;
}

int WritingEditor::replaceAllMatches(const QString& replacement) {
  // Over an unfinished scan "all" would leave every match after the point
  // where it stopped as it was.
  if (!editable() || _matches.isEmpty() || _matchesUnfinished) return 0;
  QStringList replacements;
  replacements.reserve(_matches.size());
  for (const WritingMatch& m : _matches) replacements << _search.replacement(m, replacement);
  const auto [base, extent] = selectionOffsets();
  const ReplaceAllPlan plan = planReplaceAll(_mirror, _matches, replacements, base, extent);
  const int count = int(_matches.size());
  // One batch to the session: one undo step, one update to the co-editors.
  _in.session->breakUndoGroup();
  _in.session->localEdits(plan.edits);
  _in.session->breakUndoGroup();
  if (_ghost) dropGhost();
  _applying = true;
  QTextCursor cursor(_view->document());
  cursor.beginEditBlock();
  // Last to first, so each offset holds; the view keeps its layout of the
  // lines no replacement touches.
  for (const TextEdit& edit : plan.edits) {
    cursor.setPosition(int(edit.index));
    cursor.setPosition(int(edit.index + edit.deleteLength), QTextCursor::KeepAnchor);
    cursor.insertText(edit.insert);
  }
  cursor.endEditBlock();
  setSelectionOffsets(plan.base, plan.extent);
  _applying = false;
  _matches.clear();
  _findIndex = -1;
  setMirror(plan.text);
  _sentSelection = std::pair{plan.base, plan.extent};
  _in.session->setSelection(plan.base, plan.extent);
  if (_in.onEdited) _in.onEdited();
  return count;
}

}  // namespace quorvel

#include "moc_writing_editor.cpp"
