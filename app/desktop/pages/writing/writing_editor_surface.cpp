/*
 * Implements the calls the page makes on the source editor through its handle: moving to a line,
 * inserting text, reading around the caret and showing a ghost suggestion. Edits go through the
 * view's text cursor inside asOneStep, which closes the session's undo group on both sides. Reads
 * take offsets from the view's selection but characters from the mirror, so both are checked
 * against the mirror's length. A ghost is kept apart from the text until it is accepted.
 */
#include "desktop/pages/writing/writing_editor.h"

#include <QScrollBar>
#include <QTextBlock>

namespace quorvel {

void WritingEditor::goToLine(int line) {
  // Lines outside the text go to the nearest end: in a text of six lines, 99 becomes index 5 and
  // -3 becomes 0.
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
    // The scroll bar counts lines, so the pixel distance is divided by the line height. Height /
    // 48 is half the number of 24-pixel slots that fit: a viewport 480 high leaves 10 lines above
    // the target.
    _view->verticalScrollBar()->setValue(std::max(
        0, _view->verticalScrollBar()->value() + int(geometry.top() / WritingSourceView::kLineHeight) -
               _view->viewport()->height() / 48));
  }
}

void WritingEditor::asOneStep(const std::function<void()>& edit) {
  // Without the first break the edit could join the typing before it; without the second, later
  // typing could join the edit. The edit has to be finished when the function returns.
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
    // Moving without keeping the anchor gives up the selection, so selected text is not
    // overwritten.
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
    // The new line has taken the old block number, so looking that number up finds it. For "above"
    // over a line indented by two tabs the caret lands at column 7, the end of the new text.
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
      // A block's length counts its separator, so the last column is one less.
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
  // Clearing through this call is silent: onGhostDropped is left to dropGhost.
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
  // A ghost is accepted at a line's end alone; further left it would be drawn over the text that
  // follows.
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
  // Cleared before the insertion, so that the edit finds no ghost to compare itself with or to
  // drop.
  _ghost.reset();
  asOneStep([&] {
    setSelectionOffsets(ghost.offset, ghost.offset);
    _view->textCursor().insertText(ghost.text);
  });
  _view->restyleAll();
  return true;
}

void WritingEditor::focus() { _view->setFocus(); }

}  // namespace quorvel
