#pragma once

// The titles of new notes: a quick note's from its first line, a note about
// a paper's from the paper's title.

#include <QString>

namespace quorvel {

// The first line that is not blank once trimmed, whole up to 80 UTF-16 code
// units, else its first 80 without trailing white space and "…"; "Quick note"
// when every line is blank.
QString deriveNoteTitle(const QString& text);

// A new note about a paper: "Notes on " and the paper title up to its first
// colon (the whole title when nothing stands before it), at most 240
// characters.
QString noteTitleFor(const QString& paperTitle);

}  // namespace quorvel
