#pragma once

// A project's notes exported as one file: the service's bytes in the format
// asked for and the name to offer when saving them.

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace quorvel {

class QuorvelApi;

struct NotesExportFile {
  QByteArray bytes;
  // The file's extension, from the format or, where the service sent an
  // archive, from the bytes.
  QString extension;
  // The project's name (or "Project" without one), " notes." and the extension.
  QString suggestedName;
};

// The request's failure passes on.
QCoro::Task<NotesExportFile> exportProjectNotes(QuorvelApi& api, QString projectId, QString format,
                                                QString projectName);

}  // namespace quorvel
