#pragma once

// The document selection over the layout: clamping one to the document,
// whether it spans fields (and so is the editor's rather than one field's),
// and the textblocks and atoms beside a position that the arrows move to.

#include <QtGlobal>

namespace quorvel {

class PlainLayout;
class PlainTextblock;
struct PlainAtomBlock;
struct PlainSelection;

// A selection the document can hold: text positions within it, a node
// selection only on an atom or a textblock (else a caret there).
[[nodiscard]] PlainSelection plainClampSelection(const PlainLayout& layout, const PlainSelection& selection);
// Whether the selection reaches past one textblock (or selects an atom, or all).
[[nodiscard]] bool plainSelectionSpans(const PlainLayout& layout, const PlainSelection& selection);
// Whether an atom is drawn selected under the selection.
[[nodiscard]] bool plainAtomSelected(const PlainSelection& selection, bool spans, const PlainAtomBlock& atom);
// Whether a spanning text selection covers the whole top-level block.
[[nodiscard]] bool plainBlockCovered(const PlainLayout& layout, const PlainSelection& selection, bool spans,
                                     int block);

// The first textblock starting after p, and the last ending before it.
[[nodiscard]] const PlainTextblock* plainTextblockAfter(const PlainLayout& layout, qint64 p);
[[nodiscard]] const PlainTextblock* plainTextblockBefore(const PlainLayout& layout, qint64 p);
// The atom between p and the next (or previous) textblock, if one is there.
[[nodiscard]] const PlainAtomBlock* plainAtomAfter(const PlainLayout& layout, qint64 p);
[[nodiscard]] const PlainAtomBlock* plainAtomBefore(const PlainLayout& layout, qint64 p);

}  // namespace quorvel
