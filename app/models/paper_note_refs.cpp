#include "models/paper_note_refs.h"

#include "models/wire/paper_detail_wire.h"

namespace quorvel {

QString linkedNoteId(const PaperNoteSummary& note) {
  return PaperNoteWire(note.raw()).id().value_or(QString());
}

std::optional<qint64> linkedNoteFolder(const PaperNoteSummary& note) {
  return PaperNoteWire(note.raw()).folderId();
}

}  // namespace quorvel
