/*
 * Runs each file operation as a coroutine: it reads the id of the open writing, awaits the
 * request, then shows the result by a tree reload or, for the main file, by applying the returned
 * detail. With no writing open, no request is sent. The controller may be destroyed while a
 * request is pending, so operations that return to it make an OwnerGuard before the first await
 * and ask it before they reload or apply. Batches gather failures as lines; single operations let
 * exceptions reach whoever awaits them.
 */
#include "features/writing/writing_files.h"

#include <QFileInfo>
#include <QSet>

#include "data/api/quorvel_api.h"
#include "data/api/writing_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/writing/writing_controller.h"

namespace quorvel {

namespace {

// The display name, which a move keeps under its new folder.
QString joined(const QString& folder, const QString& name) {
  // The root is the empty folder and its paths have no leading slash: "a.tex" stays "a.tex", while
  // folder "img" gives "img/a.tex".
  return folder.isEmpty() ? name : folder + u'/' + name;
}

}  // namespace

QString keepBothName(const QString& name, const QList<WritingFileNode>& files, const QString& folder) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // Covers both no dot (-1) and a leading dot (0): ".bib" becomes ".bib (1)", while "a.tar.gz"
  // splits at the last dot into "a.tar (1).gz".
  const QString stem = dot <= 0 ? name : name.left(dot);
  const QString extension = dot <= 0 ? QString() : name.mid(dot);
  QSet<QString> taken;
  for (const WritingFileNode& node : files) taken.insert(node.path().toLower());
  // Needs no upper bound: `taken` is finite, so at most one more number than there are nodes is
  // tried.
  for (qint64 n = 1;; ++n) {
    const QString candidate = stem + QStringLiteral(" (") + QString::number(n) + u')' + extension;
    if (!taken.contains(joined(folder, candidate).toLower())) return candidate;
  }
}

QList<WritingFileNode> rootsOf(const QList<WritingFileNode>& nodes) {
  QList<WritingFileNode> roots;
  for (const WritingFileNode& node : nodes) {
    bool inside = false;
    for (const WritingFileNode& other : nodes) {
      // The added slash keeps folder "figs" from claiming "figs2/a.png", and a folder from
      // counting as inside itself.
      if (other.isFolder() && node.path().startsWith(other.path() + u'/')) {
        inside = true;
        break;
      }
    }
    if (!inside) roots.append(node);
  }
  return roots;
}

QString importNote(qsizetype imported, const QString& archive, qsizetype skipped) {
  // The last arg() call fills both remaining places in one pass, so a "%1" in the archive's name
  // is not taken for a place marker.
  QString note = QStringLiteral("Imported %1 %2 from %3")
                     .arg(imported)
                     .arg(imported == 1 ? QStringLiteral("file") : QStringLiteral("files"), archive);
  if (skipped > 0) note += QStringLiteral("; %1 skipped").arg(skipped);
  return note;
}

QCoro::Task<UploadOutcome> WritingFiles::upload(QStringList paths, QString folder, ClashPrompt prompt) {
  _controller.requireWritable();
  UploadOutcome outcome;
  if (!_controller.detail()) co_return outcome;
  OwnerGuard guard(&_controller);
  WritingApi* api = &_controller._api.writing;
  const QString writingId = _controller.detail()->requestId();
  // A copy from before the first await, so building a clash later does not read the controller.
  const QList<WritingFileNode> nodes = _controller.detail()->files();
  bool changed = false;
  for (const QString& path : paths) {
    const QString name = QFileInfo(path).fileName();
    try {
      if (name.toLower().endsWith(QStringLiteral(".zip"))) {
        const WritingZipImport imported = co_await api->importZip(writingId, path, folder);
        outcome.notes.append(importNote(imported.imported().size(), name, imported.skipped().size()));
        changed = true;
        continue;
      }
      // co_await is not allowed inside a catch handler, so the exception is kept here and the
      // prompt awaited after the handler ends.
      std::exception_ptr first;
      try {
        (void)co_await api->uploadFile(writingId, path, folder);
        changed = true;
        continue;
      } catch (...) {
        first = std::current_exception();
      }
      // Only a conflict is a question for the user; any other failure goes to the outer catch and
      // becomes a problem line.
      if (apiCodeOf(first) != QStringLiteral("conflict")) std::rethrow_exception(first);
      const UploadClash clash{name, folder, keepBothName(name, nodes, folder)};
      const ClashChoice choice = co_await prompt(clash);
      if (!guard.alive()) co_return outcome;
      // Skips this file alone, without a problem line; the remaining paths still go on.
      if (choice == ClashChoice::cancel) continue;
      // A failure of this second attempt, even another conflict, becomes a problem line, so the
      // prompt comes at most once per file.
      if (choice == ClashChoice::keepBoth) {
        (void)co_await api->uploadFile(writingId, path, folder, clash.suggestedName);
      } else {
        (void)co_await api->uploadFile(writingId, path, folder, std::nullopt, true);
      }
      changed = true;
    } catch (...) {
      outcome.problems.append(name + QStringLiteral(": ") + apiErrorMessage(std::current_exception()));
    }
    if (!guard.alive()) co_return outcome;
  }
  // One reload serves the whole batch, and none is made when nothing succeeded.
  if (changed && guard.alive()) co_await _controller.reloadTree();
  co_return outcome;
}

QCoro::Task<QStringList> WritingFiles::move(QList<WritingFileNode> nodes, QString folder) {
  _controller.requireWritable();
  QStringList problems;
  if (!_controller.detail()) co_return problems;
  OwnerGuard guard(&_controller);
  WritingApi* api = &_controller._api.writing;
  const QString writingId = _controller.detail()->requestId();
  bool changed = false;
  for (const WritingFileNode& node : nodes) {
    const QString target = joined(folder, node.name());
    try {
      (void)co_await api->moveFile(writingId, node.requestId(), target);
      if (!guard.alive()) co_return problems;
      // `node` is a copy from before the move, so its path is still the old one; the fold is
      // carried over before the tree reloads.
      if (node.isFolder()) _controller.moveFolderFold(node.path(), target);
      changed = true;
    } catch (...) {
      problems.append(node.name() + QStringLiteral(": ") + apiErrorMessage(std::current_exception()));
    }
    if (!guard.alive()) co_return problems;
  }
  if (changed) co_await _controller.reloadTree();
  co_return problems;
}

QCoro::Task<QStringList> WritingFiles::remove(QList<WritingFileNode> nodes) {
  _controller.requireWritable();
  QStringList problems;
  if (!_controller.detail()) co_return problems;
  OwnerGuard guard(&_controller);
  WritingApi* api = &_controller._api.writing;
  const QString writingId = _controller.detail()->requestId();
  bool changed = false;
  // With "figs" and "figs/a.png" both given, only "figs" is requested; a request for the file
  // would come after its folder's deletion.
  for (const WritingFileNode& node : rootsOf(nodes)) {
    try {
      co_await api->deleteFile(writingId, node.requestId());
      changed = true;
    } catch (...) {
      problems.append(node.name() + QStringLiteral(": ") + apiErrorMessage(std::current_exception()));
    }
    if (!guard.alive()) co_return problems;
  }
  if (changed) co_await _controller.reloadTree();
  co_return problems;
}

QCoro::Task<> WritingFiles::rename(WritingFileNode node, QString newPath) {
  _controller.requireWritable();
  if (!_controller.detail()) co_return;
  OwnerGuard guard(&_controller);
  (void)co_await _controller._api.writing.moveFile(_controller.detail()->requestId(), node.requestId(),
                                                   newPath);
  // Reached only when the move succeeded: an exception leaves both the fold and the tree as they
  // were.
  if (!guard.alive()) co_return;
  if (node.isFolder()) _controller.moveFolderFold(node.path(), newPath);
  co_await _controller.reloadTree();
}

QCoro::Task<> WritingFiles::create(QString path, WritingFileKind kind) {
  _controller.requireWritable();
  if (!_controller.detail()) co_return;
  OwnerGuard guard(&_controller);
  (void)co_await _controller._api.writing.createFile(_controller.detail()->requestId(), std::move(path),
                                                     kind);
  if (guard.alive()) co_await _controller.reloadTree();
}

QCoro::Task<> WritingFiles::setMain(WritingFileNode node) {
  _controller.requireWritable();
  if (!_controller.detail()) co_return;
  OwnerGuard guard(&_controller);
  // The answer is a whole detail, so it is applied directly and no reload is needed.
  const WritingDetail updated = co_await _controller._api.writing.update(_controller.detail()->requestId(),
                                                                         std::nullopt, node.requestId());
  if (guard.alive()) _controller.applyDetail(updated);
}

// Needs no guard, since nothing of the controller is used once the request has been awaited.
QCoro::Task<QByteArray> WritingFiles::download(WritingFileNode node) {
  if (!_controller.detail()) co_return QByteArray();
  co_return co_await _controller._api.writing.rawFile(_controller.detail()->requestId(), node.requestId());
}

}  // namespace quorvel
