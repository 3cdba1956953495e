/*
 * Reads the id and folder of a linked note through a wire view built on each call, and turns a
 * project's own note into that same linked-note form.
 */
#include "models/paper_note_refs.h"

#include "models/wire/paper_detail_wire.h"

namespace quorvel {

QString linkedNoteId(const PaperNoteSummary& note) {
  return PaperNoteWire(note.raw()).id().value_or(QString());
}

std::optional<qint64> linkedNoteFolder(const PaperNoteSummary& note) {
  return PaperNoteWire(note.raw()).folderId();
}

PaperNoteSummary linkedNoteOf(const ProjectNote& note) {
  // An absent title becomes JSON null, while a present but empty one stays an empty text.
  const auto text = [](const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json();
  };
  const auto updated = note.updatedAt();
  const auto folder = note.folderId();
  // The time is moved to UTC before it is written as ISO text.
  Json summary{{"id", note.id().toStdString()},
               {"title", text(note.title())},
               {"excerpt", note.bodyMd().toStdString()},
               {"source", note.source().toStdString()},
               {"is_mine", note.isMine()},
               {"author_name", note.authorName().toStdString()},
               {"updated_at", updated ? Json(updated->toUTC().toString(Qt::ISODate).toStdString()) : Json()},
               {"folder_id", folder ? Json(*folder) : Json()}};
  return PaperNoteSummary(shareJson(std::move(summary)));
}

}  // namespace quorvel
