#pragma once

// The title of a quick note: its first non-empty line, cut at 80 characters.

#include <QString>

namespace quorvel {

// The first line that is not blank once trimmed, whole up to 80 UTF-16 code
// units, else its first 80 without trailing white space and "…"; "Quick note"
// when every line is blank.
QString deriveNoteTitle(const QString& text);

}  // namespace quorvel
