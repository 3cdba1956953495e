/*
 * Moves and shows the document selection, and converts between points, fields and document
 * positions. The movements here end in setSelection, which sends waiting text, clamps the range to
 * the layout, notes whether it spans fields, rebuilds, and then places the caret and scrolls to
 * it. Positions count over the whole document while a field counts from the start of its
 * textblock, so that start is subtracted on the way into a field and added on the way out. Field
 * rects are in content coordinates, which differ from viewport ones by the scroll bar's value.
 */
#include "desktop/widgets/plain_editor/plain_editor.h"

#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "design/frame_clock.h"
#include "desktop/widgets/plain_editor/plain_block_views.h"
#include "desktop/widgets/plain_editor/plain_fields.h"
#include "desktop/widgets/plain_editor/plain_selection_model.h"

namespace quorvel {

// --- the document selection -----------------------------------------------------------------

void PlainEditor::setSelection(const PlainSelection& selection) {
  // Waiting text goes to the document first: its answer can change the layout, and the clamping
  // and the span test below must see the new one.
  flush();
  _selection = plainClampSelection(*_layout, selection);
  _spansFields = plainSelectionSpans(*_layout, _selection);
  dropGhostUnlessAt(_selection);
  rebuild();
  showSelection(true);
  syncSelection();
}

void PlainEditor::focusSelection() { showSelection(true); }

void PlainEditor::showSelection(bool focus) {
  if (placeCaret(focus)) reveal(_selection.head);
  viewport()->update();
}

// Returns false when a selection within one field finds no field for its head; showSelection then
// skips the scrolling. A spanning selection returns true even if no field could be chosen.
bool PlainEditor::placeCaret(bool focus) {
  if (!_spansFields) {
    PlainField* f = fieldFor(_selection.head);
    if (f == nullptr) return false;
    const qint64 start = f->textblock().start();
    f->setSelection(_selection.anchor - start, _selection.head - start);
    if (focus) {
      if (!hasFocus()) setFocus(Qt::OtherFocusReason);
      setFocusField(f);
    }
    return true;
  }
  // The head's field shows its share of a spanning range, or the anchor's field when the head lies
  // in none. A node selection belongs to no field, so chosen ends up null for it.
  PlainField* chosen = fieldFor(_selection.head);
  if (chosen == nullptr && _selection.type != QLatin1String("node")) chosen = fieldFor(_selection.anchor);
  if (_selection.type == QLatin1String("node")) chosen = nullptr;
  if (chosen) {
    const qint64 start = chosen->textblock().start();
    const qint64 length = chosen->text().size();
    // Clamping cuts the range down to this field: anchor 3 and head 9 in a field that starts at 8
    // with 4 characters become 0 and 1.
    chosen->setSelection(std::clamp<qint64>(_selection.anchor - start, 0, length),
                         std::clamp<qint64>(_selection.head - start, 0, length));
  }
  if (focus && editable()) {
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    const bool keep = _spansFields;
    _focusField = chosen;  // no selection of its own is taken from it
    _spansFields = keep;
  }
  return true;
}

void PlainEditor::scrollTo(int value, int durationMs) {
  // Clamped before it is stored, so _scrollTarget is a value the bar can reach. The running
  // animation is stopped before the direct jump too, or it would go on moving the bar away from
  // the new value.
  value = std::clamp(value, 0, verticalScrollBar()->maximum());
  _scrollTarget = value;
  _scrollAnimation->stop();
  if (durationMs <= 0 || FrameClock::instance().reducedMotion()) {
    verticalScrollBar()->setValue(value);
    return;
  }
  _scrollAnimation->setDuration(durationMs);
  _scrollAnimation->setStartValue(verticalScrollBar()->value());
  _scrollAnimation->setEndValue(value);
  _scrollAnimation->start();
}

void PlainEditor::reveal(qint64 position) {
  ensureLayout();
  PlainField* f = fieldFor(position);
  if (f == nullptr) return;
  // A field that has been off screen may have no lines yet, and the caret's rect below is measured
  // from them.
  if (!f->laidOut()) f->height(f->rect().width(), true);
  const auto caret = f->caretRect(position - f->textblock().start());
  const QRectF fieldRect = f->rect();
  const double top = verticalScrollBar()->value();
  const QRectF visible(0, top, viewport()->width(), viewport()->height());
  if (caret && visible.contains(caret->translated(fieldRect.topLeft()).center())) return;
  // Leaves 30 percent of the spare height above the field: a 100 high field in a 500 high viewport
  // lands 120 below its top edge. A field taller than the viewport has no spare height and is
  // aligned with the top.
  const double target = fieldRect.top() - 0.3 * std::max(0.0, viewport()->height() - fieldRect.height());
  scrollTo(int(std::round(target)), 120);
}

void PlainEditor::collapse(bool toStart) {
  const qint64 at =
      toStart ? std::min(_selection.anchor, _selection.head) : std::max(_selection.anchor, _selection.head);
  setSelection(PlainSelection::caret(at));
}

void PlainEditor::selectAll() {
  // The layout's size is read after this, so that text still waiting in a field is counted in the
  // range.
  flushAll();
  setSelection(PlainSelection::text(0, _layout->size()));
}

bool PlainEditor::toDocumentEdge(bool end, bool extend) {
  flushAll();
  const auto& blocks = _layout->textblocks();
  if (blocks.empty()) return false;
  const PlainTextblock& edge = end ? *blocks.back() : *blocks.front();
  const qint64 at = end ? edge.start() + edge.length() : edge.start();
  setSelection(PlainSelection::text(extend ? _selection.anchor : at, at));
  return true;
}

// Returns true when the key is used up here and false when the caller is to go on with it, as for
// moves inside one field's text. With extend the anchor stays and the head alone moves.
bool PlainEditor::arrow(PlainField* f, int key, bool extend) {
  const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
  // Without Shift, a spanning text range collapses to the end the key points at. A selected node
  // has no text position at its own edges, so the caret goes to the nearest textblock on that
  // side, and the key is used up even if there is none.
  if (_spansFields && !extend) {
    if (_selection.type != QLatin1String("node")) {
      collapse(back);
      return true;
    }
    const qint64 lo = std::min(_selection.anchor, _selection.head);
    const qint64 hi = std::max(_selection.anchor, _selection.head);
    if (back) {
      if (const PlainTextblock* tb = plainTextblockBefore(*_layout, lo))
        setSelection(PlainSelection::caret(tb->start() + tb->length()));
    } else {
      if (const PlainTextblock* tb = plainTextblockAfter(*_layout, hi))
        setSelection(PlainSelection::caret(tb->start()));
    }
    return true;
  }
  // The head moves: it may lie in another field than the one with the
  // keyboard once a selection spans fields.
  if (f == nullptr || (extend && fieldFor(_selection.head) != f)) f = fieldFor(_selection.head);
  if (f == nullptr) return false;
  const qint64 start = f->textblock().start();
  const qint64 length = f->text().size();
  const qint64 head = _selection.head;
  const qint64 anchor = _selection.anchor;
  const auto moveTo = [&](qint64 newHead) {
    setSelection(PlainSelection::text(extend ? anchor : newHead, newHead));
    return true;
  };
  if (key == Qt::Key_Left && head == start && (extend || f->collapsed())) {
    if (!extend) {
      if (const PlainAtomBlock* atom = plainAtomBefore(*_layout, start)) {
        setSelection(PlainSelection{QStringLiteral("node"), atom->pos, atom->pos + 1});
        return true;
      }
    }
    const PlainTextblock* tb = plainTextblockBefore(*_layout, start);
    // At the document's edge Shift+arrow counts as used although nothing moves; a plain arrow is
    // handed back to the caller.
    if (tb == nullptr) return extend;
    return moveTo(tb->start() + tb->length());
  }
  if (key == Qt::Key_Right && head == start + length && (extend || f->collapsed())) {
    if (!extend) {
      if (const PlainAtomBlock* atom = plainAtomAfter(*_layout, start + length)) {
        setSelection(PlainSelection{QStringLiteral("node"), atom->pos, atom->pos + 1});
        return true;
      }
    }
    const PlainTextblock* tb = plainTextblockAfter(*_layout, start + length);
    if (tb == nullptr) return extend;
    return moveTo(tb->start());
  }
  if (key == Qt::Key_Left || key == Qt::Key_Right) return false;
  const bool down = key == Qt::Key_Down;
  if (!f->onEdgeLine(head - start, down)) return false;
  const auto caret = f->caretRect(head - start);
  PlainField* other = fieldBeside(f, caret, down);
  if (other == nullptr) {
    // With no field beyond, Down goes to the end of this one and Up to its start. A caret already
    // there uses up the key without setting the selection again.
    const qint64 target = down ? start + length : start;
    if (head == target && !extend) return true;
    return moveTo(target);
  }
  if (!extend) {
    const qint64 otherStart = other->textblock().start();
    const PlainAtomBlock* atom =
        down ? plainAtomAfter(*_layout, start + length) : plainAtomBefore(*_layout, start);
    // The atom must lie between the two fields: with starts at 1 and 9, an atom at 7 is selected
    // before the caret may pass. With Shift atoms are not stopped at, since the range simply runs
    // across them.
    if (atom && atom->pos > std::min(start, otherStart) && atom->pos < std::max(start, otherStart)) {
      setSelection(PlainSelection{QStringLiteral("node"), atom->pos, atom->pos + 1});
      return true;
    }
  }
  const QRectF otherRect = other->rect();
  const double x = caret ? caret->center().x() + f->rect().left() : 0;
  // The middle of the other field's first line going down, of its last
  // going up: the column is kept whatever space the field has around them.
  const auto edgeLine = other->caretRect(down ? 0 : other->text().size());
  const double y = edgeLine ? edgeLine->center().y() + otherRect.top()
                            : (down ? otherRect.top() + 4 : otherRect.bottom() - 4);
  const qint64 offset = other->offsetAt(QPointF(x, y) - otherRect.topLeft());
  return moveTo(other->textblock().start() + offset);
}

// Picks the laid out field with the lowest score in the given direction. A pixel down counts four
// times a pixel sideways: a field 10 below and straight under the caret scores 40, one 8 below but
// 20 to the side scores 52, so the first wins.
PlainField* PlainEditor::fieldBeside(PlainField* f, std::optional<QRectF> caret, bool down) {
  const QRectF own = f->rect();
  if (own.isEmpty() && !f->laidOut()) return nullptr;
  const double x = caret ? caret->center().x() + own.left() : own.left();
  PlainField* best = nullptr;
  double bestScore = 0;
  for (const auto& tb : _layout->textblocks()) {
    PlainField* other = field(fieldIdOf(*tb));
    if (other == nullptr || other == f || !other->laidOut()) continue;
    const QRectF r = other->rect();
    const double gap = down ? r.top() - own.bottom() : own.top() - r.bottom();
    // One pixel of overlap is tolerated. Fields on the wrong side, or level with this one such as
    // cells of the same table row, have a larger negative gap and drop out.
    if (gap < -1) continue;
    const double dx =
        (x >= r.left() && x <= r.right()) ? 0 : std::min(std::abs(x - r.left()), std::abs(x - r.right()));
    const double score = 4 * gap + dx;
    if (best == nullptr || score < bestScore) {
      best = other;
      bestScore = score;
    }
  }
  return best;
}

// Takes a point in content coordinates. A point inside a field scores 0; one in a margin goes to
// the nearest field, with vertical distance weighted four to one. The result is nullopt when no
// field is laid out.
std::optional<qint64> PlainEditor::positionAt(QPointF p) {
  PlainField* best = nullptr;
  double bestScore = 0;
  for (const auto& tb : _layout->textblocks()) {
    PlainField* f = field(fieldIdOf(*tb));
    if (f == nullptr || !f->laidOut()) continue;
    const QRectF r = f->rect();
    const double dy = (p.y() >= r.top() && p.y() <= r.bottom())
                          ? 0
                          : std::min(std::abs(p.y() - r.top()), std::abs(p.y() - r.bottom()));
    const double dx = (p.x() >= r.left() && p.x() <= r.right())
                          ? 0
                          : std::min(std::abs(p.x() - r.left()), std::abs(p.x() - r.right()));
    const double score = dy * 4 + dx;
    if (best == nullptr || score < bestScore) {
      best = f;
      bestScore = score;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->textblock().start() + best->offsetAt(p - best->rect().topLeft());
}

QPointF PlainEditor::toContent(QPointF point) const {
  return point + QPointF(0, verticalScrollBar()->value());
}

void PlainEditor::selectAtom(const PlainAtomBlock& atom) {
  setSelection(PlainSelection{QStringLiteral("node"), atom.pos, atom.pos + 1});
}

// --- blocks and the caret -------------------------------------------------------------------

void PlainEditor::goToBlock(int number) {
  const int count = int(_layout->blockCount());
  if (count == 0) return;
  const int index = std::clamp(number - 1, 0, count - 1);
  // Block numbers start at 1 and are clamped, so 0 means the first block. The added 1 steps from
  // the block's opening position into it; a block without text, such as a rule, leads to a
  // textblock near it.
  if (const PlainTextblock* tb = _layout->textblockNear(_layout->blockStarts()[index] + 1))
    setSelection(PlainSelection::caret(tb->start()));
}

void PlainEditor::revealBlock(int number) {
  const int count = int(_layout->blockCount());
  if (count == 0) return;
  ensureLayout();
  const int index = std::clamp(number - 1, 0, count - 1);
  const QRectF r = blockRect(index);
  scrollTo(int(r.center().y() - viewport()->height() / 2.0), 200);
}

std::optional<PlainBlockAnchor> PlainEditor::blockAnchor(int number) const {
  const int count = int(_layout->blockCount());
  // An index taken from the layout need not fit the views while their counts differ, so there is
  // no anchor until they agree.
  if (count == 0 || !isVisible() || _views->views().size() != count) return std::nullopt;
  const int index = std::clamp(number - 1, 0, count - 1);
  const QRectF r = blockRect(index).translated(0, -verticalScrollBar()->value());
  double top = r.top();
  double height = 24;
  // The first textblock of the block sets the line the anchor stands at. A block without one keeps
  // its own top and the height of 24.
  for (const auto& tb : _layout->textblocks()) {
    if (tb->block() != index) continue;
    if (PlainField* f = field(fieldIdOf(*tb))) {
      if (auto caret = f->caretRect(0)) {
        top = caret->top() + f->rect().top() - verticalScrollBar()->value();
        height = caret->height();
      }
    }
    break;
  }
  return PlainBlockAnchor{r.left() + r.width() + PlainBlockViews::kPadRight - 40, top, height};
}

std::optional<QPointF> PlainEditor::caretPoint() const {
  PlainField* f = fieldFor(_selection.head);
  if (f == nullptr) return std::nullopt;
  const auto caret = f->caretRect(_selection.head - f->textblock().start());
  const auto rect = fieldViewportRect(f);
  if (!caret || !rect) return std::nullopt;
  return caret->topLeft() + rect->topLeft();
}

QString PlainEditor::selectedText() const {
  if (_selection.anchor == _selection.head) return {};
  return _layout->textBetween(std::min(_selection.anchor, _selection.head),
                              std::max(_selection.anchor, _selection.head));
}

QString PlainEditor::beforeCursor(int count) const {
  // Counts back from the head, whichever side of the anchor it lies on.
  const QString t = _layout->textBetween(0, _selection.head);
  return count < t.size() ? t.right(count) : t;
}

}  // namespace quorvel
