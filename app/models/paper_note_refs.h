#pragma once

// Where a note linked to a paper lives: its id, to open it, and its folder,
// to name it. Kept beside PaperNoteSummary for the notes tab.

#include <QString>

#include <optional>

#include "models/paper_summaries.h"
#include "models/project_note.h"

namespace quorvel {

// Empty when the service gave none.
QString linkedNoteId(const PaperNoteSummary& note);
// None for a note in no folder.
std::optional<qint64> linkedNoteFolder(const PaperNoteSummary& note);
// A note of the project's own list in the form of the paper's linked notes,
// for a note made on this computer that the service cannot list yet: its
// body stands as the excerpt.
PaperNoteSummary linkedNoteOf(const ProjectNote& note);

}  // namespace quorvel
