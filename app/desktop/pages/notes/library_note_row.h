#pragma once

// The notes of the library list: which notes a folder shows above its
// papers and in which order, their word count, and the painted row of one
// note (the list paints rows, it makes no widget per note).

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/project_note.h"

class QPainter;

namespace quorvel {

class QuorvelType;

// The notes the library list shows above the papers of a folder (none for
// the root): none under a shelf or smart folder or while papers are
// filtered; the search matches title and body as a plain substring; pinned
// first, then the newest.
QList<ProjectNote> notesInView(const QList<ProjectNote>& notes, std::optional<qint64> folderId,
                               bool plainScope, bool filtering, const QString& search);

// "1 WORD", "0 WORDS" for a count of noteWordCount (features/notes/note_words.h).
QString noteWordCountText(int words);

// The height of one note row of the list.
inline constexpr int kLibraryNoteRowHeight = 112;

// The meta line of a note row: its parts, which the row joins with a
// fainter separator.
QStringList libraryNoteRowMeta(const ProjectNote& note);

void paintLibraryNoteRow(QPainter& painter, const QRectF& rect, const ProjectNote& note, bool selected,
                         bool hovered, const QuorvelType& type);

}  // namespace quorvel
