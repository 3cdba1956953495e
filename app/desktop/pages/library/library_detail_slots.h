#pragma once

// The detail pane of the library page: which of its cases a place shows, and
// the panes of its waiting and failed cases. The note cases are the note
// editor, the paper case the paper detail pane.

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
// "This note is no longer available", with "Close note", for a note that
// could not be opened; every other note case is the note editor itself.
QWidget* makeMissingNoteSlot(Action close, QWidget* parent);

}  // namespace quorvel
