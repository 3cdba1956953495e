#pragma once

// The file operations of the writing its controller has open: uploads (a ZIP
// archive is imported whole; a name clash asks the user), moves, deletions,
// renames, new files and folders, the main file and downloads. Every
// operation but download first refuses a read-only writing. Uploads, moves
// and deletions handle each file on its own: one failure becomes one line
// and the rest go on; the tree reloads when anything changed.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

#include "models/writing.h"

namespace quorvel {

class WritingController;

// One name clash of an upload, for the clash prompt.
struct UploadClash {
  QString name;
  QString folder;  // empty for the root
  QString suggestedName;

  friend bool operator==(const UploadClash&, const UploadClash&) = default;
};

enum class ClashChoice { replace, keepBoth, cancel };

struct UploadOutcome {
  QStringList notes;     // one line per imported archive
  QStringList problems;  // one line per file that failed
};

// The first free "stem (n).ext" for `name` in `folder`, compared without case
// against the paths of every node; a name whose only dot leads it has no
// extension.
QString keepBothName(const QString& name, const QList<WritingFileNode>& files, const QString& folder);

// The nodes, in order, that lie in no other given folder: deleting a folder
// deletes what it holds.
QList<WritingFileNode> rootsOf(const QList<WritingFileNode>& nodes);

// "Imported 1 file from a.zip", "Imported 12 files from thesis.zip; 2 skipped".
QString importNote(qsizetype imported, const QString& archive, qsizetype skipped);

class WritingFiles {
 public:
  using ClashPrompt = std::function<QCoro::Task<ClashChoice>(UploadClash)>;

  explicit WritingFiles(WritingController& controller) : _controller(controller) {}

  // `paths` are files on this computer, handled in the given order.
  QCoro::Task<UploadOutcome> upload(QStringList paths, QString folder, ClashPrompt prompt);
  // The problem lines.
  QCoro::Task<QStringList> move(QList<WritingFileNode> nodes, QString folder);
  QCoro::Task<QStringList> remove(QList<WritingFileNode> nodes);
  QCoro::Task<> rename(WritingFileNode node, QString newPath);
  QCoro::Task<> create(QString path, WritingFileKind kind);
  QCoro::Task<> setMain(WritingFileNode node);
  // Needs only the right to export, so a read-only writing's files download.
  QCoro::Task<QByteArray> download(WritingFileNode node);

 private:
  WritingController& _controller;
};

}  // namespace quorvel
