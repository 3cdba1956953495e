#pragma once

// The detail pane of the library page: which of its cases a place shows, and
// the views of the cases that belong to other parts of the program (the note
// editor, the citation graph), each behind one small factory so that the
// real view takes its place in one spot; until those parts exist, each
// factory gives a pane that says plainly that they are not available. The
// paper case is the paper detail pane itself.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/widgets/d_button.h"
#include "models/library_place.h"
#include "models/paper.h"

namespace quorvel {

enum class LibraryDetailCase { graph, newNote, missingNote, note, paper, paperWaiting, paperFailed, about };

struct LibraryDetailFacts {
  std::optional<QString> missingNote;  // a note that could not be opened
  bool paperFound = false;             // a paper is known for the place's paper id
  bool paperMissing = false;           // the last outside fetch for it found nothing
};

// The first case that applies, in the pane's order of precedence.
[[nodiscard]] LibraryDetailCase libraryDetailCase(const LibraryPlace& place, const LibraryDetailFacts& facts);

// "Opening paper…", or the failed form with "Try again" and "Close paper".
QWidget* makePaperPlaceholder(bool failed, Action retry, Action close, QWidget* parent);
// The note editor's slot. The missing form ("This note is no longer
// available") when a note could not be opened; otherwise, while this build
// has no note editor, a pane that says so, for a new note and an existing one.
QWidget* makeNoteSlot(LibraryDetailCase which, const QString& noteId, Action close, QWidget* parent);
// The title of the note editor's pane.
[[nodiscard]] QString noteEditorMissingTitle();

}  // namespace quorvel
