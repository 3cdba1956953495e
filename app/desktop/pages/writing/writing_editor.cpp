#include "desktop/pages/writing/writing_editor.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/writing/writing_line_spans.h"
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

}  // namespace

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

void WritingEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _view->setGeometry(rect());
  _view->_overlay->setGeometry(rect());
  _view->_overlay->raise();
}

}  // namespace quorvel

#include "moc_writing_editor.cpp"
