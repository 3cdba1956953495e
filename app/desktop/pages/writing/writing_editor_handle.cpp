/*
 * Converts between columns and points on a laid-out source line, and carries the writing page's
 * calls to the attached editor surface. The geometry takes x from Qt's text layout but y from
 * fixed slots of lineHeight, so both directions have to use the same slots. The forwarding methods
 * test the surface pointer on each call, since it can be detached between two calls. The state
 * setters store the new value first and then emit, so a listener that reads the handle back finds
 * the new value.
 */
#include "desktop/pages/writing/writing_editor_handle.h"

#include <QTextLayout>

namespace quorvel {

namespace {

// The visual line of a block that holds a column, or the last one.
QTextLine lineOf(const QTextBlock& block, int column) {
  const QTextLayout* layout = block.layout();
  // A block that has not been laid out yields an invalid line, which caretOffset tests for before
  // it asks for a position.
  if (!layout || layout->lineCount() == 0) return {};
  const QTextLine line = layout->lineForTextPosition(column);
  return line.isValid() ? line : layout->lineAt(layout->lineCount() - 1);
}

}  // namespace

QPointF VisibleLine::caretOffset(int column) const {
  const QTextLine line = lineOf(block, column);
  if (!line.isValid()) return {};
  // Our lines sit in 24-pixel slots; the caret starts at the slot's top.
  const int slot = line.lineNumber();
  return {line.cursorToX(column), slot * lineHeight};
}

int VisibleLine::columnAt(QPointF point) const {
  const QTextLayout* layout = block.layout();
  if (!layout || layout->lineCount() == 0) return 0;
  // The reverse of caretOffset: with slots of 24, y = 30 falls in slot 1. A point above the block
  // counts as its first visual line and one below it as its last, so a drag past either edge still
  // gives a column.
  const int slot = std::clamp(int(point.y() / lineHeight), 0, layout->lineCount() - 1);
  return layout->lineAt(slot).xToCursor(point.x());
}

QList<QRectF> VisibleLine::rangeRects(int from, int to) const {
  QList<QRectF> out;
  const QTextLayout* layout = block.layout();
  if (!layout) return out;
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    const int lineStart = line.textStart();
    const int lineEnd = lineStart + line.textLength();
    const int a = std::max(from, lineStart);
    const int b = std::min(to, lineEnd);
    // Skips visual lines the range does not reach. A range that merely touches a line's edge gives
    // a == b and is dropped too, while an empty range (from == to) keeps a rectangle of zero
    // width.
    if (a > b || (a == b && from != to)) continue;
    const double x1 = line.cursorToX(a);
    const double x2 = line.cursorToX(b);
    // In right-to-left text the later column lies further left, so the two x values are sorted
    // before they become a rectangle.
    out << QRectF(QPointF(std::min(x1, x2), i * lineHeight), QPointF(std::max(x1, x2), (i + 1) * lineHeight));
  }
  return out;
}

void WritingEditorHandle::goToLine(int line) {
  if (_surface) _surface->goToLine(line);
}
void WritingEditorHandle::revealLine(int line) {
  if (_surface) _surface->revealLine(line);
}
bool WritingEditorHandle::insertAtCursor(const QString& text) {
  // False stands for both cases: no surface is attached, or the surface refused the text.
  return _surface && _surface->insertAtCursor(text);
}
bool WritingEditorHandle::insertHtml(const QString& html) { return _surface && _surface->insertHtml(html); }
bool WritingEditorHandle::insertBlock(const QString& text) { return _surface && _surface->insertBlock(text); }
bool WritingEditorHandle::insertLineAbove(const QString& text) {
  return _surface && _surface->insertLineAbove(text);
}
bool WritingEditorHandle::replaceRange(qint64 start, qint64 end, const QString& text) {
  return _surface && _surface->replaceRange(start, end, text);
}
void WritingEditorHandle::find(const QString& query, const WritingSearchOptions& options) {
  if (_surface) _surface->find(query, options);
}
void WritingEditorHandle::findNext(bool backwards) {
  if (_surface) _surface->findStep(backwards ? -1 : 1);
}
bool WritingEditorHandle::replaceMatch(const QString& replacement) {
  return _surface && _surface->replaceMatch(replacement);
}
int WritingEditorHandle::replaceAllMatches(const QString& replacement) {
  return _surface ? _surface->replaceAllMatches(replacement) : 0;
}
bool WritingEditorHandle::canReplace() const { return _surface && _surface->canReplace(); }
bool WritingEditorHandle::supportsFindOptions() const { return _surface && _surface->supportsFindOptions(); }
QString WritingEditorHandle::selection() const { return _surface ? _surface->selectedText() : QString(); }
QString WritingEditorHandle::beforeCursor(int count) const {
  return _surface ? _surface->beforeCursor(count) : QString();
}
// The 0 given without a surface is also the source editor's answer on its first line, so a caller
// that must tell them apart has to check for a surface.
int WritingEditorHandle::cursorLine() const { return _surface ? _surface->cursorLine() : 0; }
std::optional<QPointF> WritingEditorHandle::caretPoint() const {
  return _surface ? _surface->caretPoint() : std::nullopt;
}
std::optional<LineAnchor> WritingEditorHandle::lineAnchor(int line) const {
  return _surface ? _surface->lineAnchor(line) : std::nullopt;
}
bool WritingEditorHandle::setGhost(const std::optional<QString>& text) {
  return _surface && _surface->setGhost(text);
}
bool WritingEditorHandle::hasGhost() const { return _surface && _surface->hasGhost(); }
std::optional<int> WritingEditorHandle::ghostLine() const {
  return _surface ? _surface->ghostLine() : std::nullopt;
}

std::optional<qint64> WritingEditorHandle::lineCount() const {
  return _surface ? _surface->lineCount() : std::nullopt;
}
std::optional<QRectF> WritingEditorHandle::ghostHintRect() const {
  return _surface ? _surface->ghostHintRect() : std::nullopt;
}
void WritingEditorHandle::focus() {
  if (_surface) _surface->focus();
}

void WritingEditorHandle::setCursor(CursorPosition value) {
  if (value == _cursor) return;
  _cursor = value;
  emit cursorChanged();
}

void WritingEditorHandle::setVisibleLines(std::optional<VisibleLines> value) {
  // Lines compare by index, offset and visual line count, not by text. A letter typed without
  // wrapping the line anew therefore leaves the value equal and emits nothing.
  if (value == _visibleLines) return;
  _visibleLines = std::move(value);
  emit visibleLinesChanged();
  emit geometryChanged();
}

void WritingEditorHandle::raiseGeometryTick() {
  // Counted up on each call with no comparison, so listeners hear of moves that leave the visible
  // lines equal.
  ++_geometryTick;
  emit geometryTickChanged();
  emit geometryChanged();
}

void WritingEditorHandle::setFindState(std::optional<FindState> value) {
  if (value == _findState) return;
  _findState = value;
  emit findStateChanged();
}

void WritingEditorHandle::setFindError(std::optional<QString> value) {
  if (value == _findError) return;
  _findError = std::move(value);
  emit findErrorChanged();
}

}  // namespace quorvel

#include "moc_writing_editor_handle.cpp"
