/*
 * Downloads a project's notes and names the file after the project and the content that came back.
 */
#include "features/notes/notes_export.h"

#include "data/api/quorvel_api.h"

namespace quorvel {

QCoro::Task<NotesExportFile> exportProjectNotes(QuorvelApi& api, QString projectId, QString format,
                                                QString projectName) {
  NotesExportFile file;
  file.bytes = co_await api.notes.exportNotes(std::move(projectId), format);
  // Needs the downloaded bytes: an archive answering a "markdown" request gives "zip", not "md".
  file.extension = noteExportExtension(format, file.bytes);
  const QString base = projectName.isEmpty() ? QStringLiteral("Project") : projectName;
  file.suggestedName = base + QStringLiteral(" notes.") + file.extension;
  co_return file;
}

}  // namespace quorvel
