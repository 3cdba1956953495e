#pragma once

// What the application may import: the one reference in a text that the
// service can import (a web link, a DOI or an arXiv identifier), a real PDF by
// its first bytes, a finished PDF download by its name, and the plan of a
// dropped folder. Nothing here keeps state, touches the network or writes
// files; planFolderImport reads the directory tree.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace quorvel {

// The reference to import from a pasted, shared or typed text, or none. A
// text of more than 2,000 characters or of more than one line is none.
std::optional<QString> importableReference(const std::optional<QString>& text);

// Cleans an identifier cut out of running text: a trailing run of ".,;:" goes
// once, then closing brackets go while the text holds fewer openings than
// closings of that kind, so "10.1000/a(b)" keeps its bracket and "(10.1000/x)"
// loses it.
QString trimIdentifierPunctuation(const QString& text);

// The first five bytes are "%PDF-".
bool hasPdfSignature(const QByteArray& bytes);

// A visible ".pdf" file that is not a download in progress.
bool isCandidatePdfPath(const QString& path);

// The PDFs below a folder, grouped by the sub-folder that holds them, with
// the sub-folders to create.
struct FolderImportPlan {
  // The last part of the folder's path.
  QString name;
  // Every relative sub-folder that holds a PDF, with its ancestors, parents
  // first.
  QStringList folders;
  // Full paths of the PDFs by relative sub-folder ("" for the folder itself),
  // each list in character-code order.
  QMap<QString, QStringList> files;

  [[nodiscard]] qsizetype fileCount() const;
  bool operator==(const FolderImportPlan&) const = default;
};

// A drop of files and folders waiting for the user's confirmation.
struct PendingDrop {
  QString projectId;
  QString projectName;
  QStringList files;
  QList<FolderImportPlan> folders;
  qint64 totalBytes = 0;

  [[nodiscard]] qsizetype fileCount() const;
};

// Reads the tree below `folder` synchronously, without following links and
// skipping every path with a part that begins with "."; a failure to list it
// is thrown (std::filesystem::filesystem_error).
FolderImportPlan planFolderImport(const QString& folder);

// The same walk on a worker thread, so a large tree never blocks the event
// loop; its failure reaches the awaiting caller.
QCoro::Task<FolderImportPlan> planFolderImportOffLoop(QString folder);

}  // namespace quorvel
