/*
 * Answers questions about a selection from the layout's textblocks, atoms and block starts,
 * without changing either. The span answer is worked out once by plainSelectionSpans and passed to
 * the atom and block checks. The neighbour searches walk the lists in document order.
 */
#include "desktop/widgets/plain_editor/plain_selection_model.h"

#include <algorithm>

#include "desktop/widgets/plain_editor/plain_layout.h"

namespace quorvel {

PlainSelection plainClampSelection(const PlainLayout& layout, const PlainSelection& s) {
  const qint64 size = layout.size();
  if (s.type == QLatin1String("all")) return s;
  if (s.type == QLatin1String("node")) {
    // A node selection whose anchor no longer meets an atom or a textblock becomes a caret at the
    // clamped anchor.
    if (layout.atomAt(s.anchor) || layout.textblockFor(s.anchor)) return s;
    return PlainSelection::caret(std::clamp<qint64>(s.anchor, 0, size));
  }
  return PlainSelection::text(std::clamp<qint64>(s.anchor, 0, size), std::clamp<qint64>(s.head, 0, size));
}

bool plainSelectionSpans(const PlainLayout& layout, const PlainSelection& s) {
  if (s.type == QLatin1String("all")) return true;
  if (s.type == QLatin1String("node")) return layout.atomAt(s.anchor) != nullptr;
  const PlainTextblock* a = layout.textblockFor(s.anchor);
  const PlainTextblock* b = layout.textblockFor(s.head);
  // An end outside any textblock counts as spanning, even when both ends are, since two nulls
  // would otherwise compare equal.
  return a == nullptr || a != b;
}

bool plainAtomSelected(const PlainSelection& selection, bool spans, const PlainAtomBlock& atom) {
  if (selection.type == QLatin1String("node") && selection.anchor == atom.pos) return true;
  if (!spans) return false;
  const qint64 lo = std::min(selection.anchor, selection.head);
  const qint64 hi = std::max(selection.anchor, selection.head);
  // The upper end is exclusive: a selection ending at atom.pos only touches its front.
  return atom.pos >= lo && atom.pos < hi;
}

bool plainBlockCovered(const PlainLayout& layout, const PlainSelection& selection, bool spans, int block) {
  const auto& starts = layout.blockStarts();
  const qint64 lo = std::min(selection.anchor, selection.head);
  const qint64 hi = std::max(selection.anchor, selection.head);
  // starts has one entry more than there are blocks, so block + 1 is valid for the last block too.
  return spans && selection.type != QLatin1String("node") && block >= 0 && block + 1 < starts.size() &&
         lo <= starts[block] && hi >= starts[block + 1];
}

const PlainTextblock* plainTextblockAfter(const PlainLayout& layout, qint64 p) {
  for (const auto& tb : layout.textblocks()) {
    if (tb->start() > p) return tb.get();
  }
  return nullptr;
}

const PlainTextblock* plainTextblockBefore(const PlainLayout& layout, qint64 p) {
  const PlainTextblock* out = nullptr;
  for (const auto& tb : layout.textblocks()) {
    // Strict, as in plainTextblockAfter: a textblock that holds p is neither before nor after it.
    if (tb->start() + tb->length() < p) out = tb.get();
  }
  return out;
}

const PlainAtomBlock* plainAtomAfter(const PlainLayout& layout, qint64 p) {
  const PlainTextblock* next = plainTextblockAfter(layout, p);
  for (const PlainAtomBlock& atom : layout.atoms()) {
    // An atom at p itself counts as after p, never as before it.
    if (atom.pos >= p && (next == nullptr || atom.pos < next->start())) return &atom;
  }
  return nullptr;
}

const PlainAtomBlock* plainAtomBefore(const PlainLayout& layout, qint64 p) {
  const PlainTextblock* before = plainTextblockBefore(layout, p);
  // Without a textblock before p the floor is -1, so an atom at 0 still qualifies.
  const qint64 floor = before ? before->start() + before->length() : -1;
  const PlainAtomBlock* out = nullptr;
  for (const PlainAtomBlock& atom : layout.atoms()) {
    if (atom.pos < p && atom.pos > floor) out = &atom;
  }
  return out;
}

}  // namespace quorvel
