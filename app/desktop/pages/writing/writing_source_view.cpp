#include "desktop/pages/writing/writing_source_view.h"

#include <cstdlib>
#include <limits>

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include "design/quorvel_appearance.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/writing/writing_editor.h"
#include "desktop/widgets/tab_chain.h"
#include "services/writing_collab_session.h"

namespace quorvel {

namespace {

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

void WritingSourceView::queueRelease(int first, int last) {
  // Lines the edits since moved by a block or more are found by widening
  // the span by how far the block count moved.
  const int moved = std::abs(document()->blockCount() - _keptBlocks);
  _keptBlocks = document()->blockCount();
  const int from = std::max(0, first - moved);
  const int to = std::min(_keptBlocks - 1, last + moved);
  if (from > to) return;
  if (_releaseFirst < 0) {
    _releaseFirst = from;
    _releaseLast = to;
    QTimer::singleShot(0, this, [this] { releaseLeftLines(); });
  } else {
    _releaseFirst = std::min(_releaseFirst, from);
    _releaseLast = std::max(_releaseLast, to);
  }
}

void WritingSourceView::releaseLeftLines() {
  const int first = std::exchange(_releaseFirst, -1);
  const int last = std::exchange(_releaseLast, -1);
  if (first < 0) return;
  QTextBlock block = document()->findBlockByNumber(first);
  for (; block.isValid() && block.blockNumber() <= last; block = block.next()) {
    const int number = block.blockNumber();
    if (number >= _keptFirst && number <= _keptLast) continue;
    QTextLayout* layout = block.layout();
    if (!layout || !layout->cacheEnabled()) continue;
    // Laid out again without the cache, the layout frees its glyphs.
    layout->setCacheEnabled(false);
    if (laidOutByUs(block)) layOut(block);
  }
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
  // Every line on screen is drawn again at each frame (after every key, and
  // the whole editor on a scroll): its layout keeps the glyphs it shaped,
  // so that drawing it shapes it no second time. Only the lines on screen
  // keep them (a long line none), so the memory stays that of a screen;
  // the lines that leave it let go of theirs (releaseLeftLines).
  const int number = block.blockNumber();
  layout->setCacheEnabled(text.size() <= kLongLine && number >= _keptFirst && number <= _keptLast);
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
  // The lines kept before this frame: they let go of their glyphs once the
  // loop is idle unless they are on screen again.
  const int keptFirst = std::exchange(_keptFirst, firstVisibleBlock().blockNumber());
  const int keptLast = std::exchange(_keptLast, std::numeric_limits<int>::max());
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
    if (geometry.top() > bottom) {
      _keptLast = block.blockNumber() - 1;
      break;
    }
    QTextLayout* layout = block.layout();
    // A line laid out while it was off screen keeps the glyphs its next
    // draw shapes.
    if (!layout->cacheEnabled() && block.length() - 1 <= kLongLine) layout->setCacheEnabled(true);
    const double glyph = layout->lineCount() ? layout->lineAt(0).height() : kLineHeight;
    const double shift = std::max(0.5, kLineHeight - glyph) / 2;
    visible.lines << VisibleLine{block.blockNumber(), block,
                                 QPointF(geometry.left(), kTop + geometry.top() + shift), kLineHeight,
                                 std::max(1, layout->lineCount())};
  }
  if (_keptLast == std::numeric_limits<int>::max()) _keptLast = document()->blockCount() - 1;
  // The line below the screen was laid out (keeping its glyphs) before it
  // was found to be below it.
  if (keptFirst < 0) {
    _keptBlocks = document()->blockCount();
    queueRelease(_keptLast + 1, _keptLast + 1);
  } else {
    queueRelease(std::min(keptFirst, _keptLast + 1), std::max(keptLast, _keptLast + 1));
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

}  // namespace quorvel

#include "moc_writing_source_view.cpp"
