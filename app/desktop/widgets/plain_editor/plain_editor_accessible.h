#pragma once

// What assistive technology reads of a Plain editor: an editable text whose
// value is the document's text, one line a textblock, with the caret and the
// selection at their places in that text.

#include <QString>

#include <optional>

namespace quorvel {

class PlainLayout;

// The document's text as a screen reader gets it: textblocks joined by "\n".
[[nodiscard]] QString plainAccessibleText(const PlainLayout& layout);
// A document position's offset in that text; none on no textblock.
[[nodiscard]] std::optional<int> plainAccessibleOffset(const PlainLayout& layout, qint64 position);

// Makes Plain editors answer with their text; once a run.
void installPlainEditorAccessibility();

}  // namespace quorvel
