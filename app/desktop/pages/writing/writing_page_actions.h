#pragma once

// What the user starts on the writing page: compiling, citing, opening
// files, sections, diagnostics and writings, the writing's own operations
// (new, rename, details, duplicate, delete with its Undo), exports and
// downloads, history and checkpoints, uploads and the file tree's
// operations, and the recovery of a conflicted draft. Each continues after a
// wait only while the page is shown, and every failure ends in a toast.

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <optional>

#include "desktop/pages/writing/file_tree.h"
#include "features/writing/writing_controller.h"
#include "models/writing.h"
#include "models/writing_history.h"

namespace quorvel {

class DesktopServices;
class ProjectSession;
class WritingPage;
class WritingView;

class WritingPageActions : public QObject {
  Q_OBJECT
 public:
  WritingPageActions(WritingPage& page, DesktopServices& services, ProjectSession& session,
                     WritingController& writing, WritingView& view);

  // ---- compile and cite
  void compile();
  void openCite();
  void closeCite();
  // Opens the cite picker now, or once the open file takes edits.
  void requestCite();
  // Opens a requested cite picker once it can.
  void followCite();
  [[nodiscard]] bool citeOpen() const { return _citeOpen; }
  [[nodiscard]] bool citeRequested() const { return _citeRequested; }
  QCoro::Task<> pickCitation(CiteCandidate candidate);
  void comment();

  // ---- opening
  QCoro::Task<> openFile(WritingFileNode node, std::optional<int> line = std::nullopt);
  void openDiagnostic(const CompileDiagnostic& diagnostic);
  void openSection(const OutlineSection& section);
  void openWriting(const QString& id);
  void openPaper(qint64 paperId, std::optional<int> page = std::nullopt);
  void openLibrary();
  void findSource();
  void editInBrowser();

  // ---- the writing
  QCoro::Task<> newWriting();
  QCoro::Task<> deleteWriting();
  QCoro::Task<> renameWriting();
  QCoro::Task<> editDetails();
  QCoro::Task<> duplicateWriting();
  QCoro::Task<> exportWriting(QString format, std::optional<QString> fileId = std::nullopt,
                              std::optional<QString> suffix = std::nullopt);
  QCoro::Task<> downloadPdf();
  QCoro::Task<> history();
  QCoro::Task<> checkpoints();

  // ---- files
  [[nodiscard]] FileTreeActions treeActions();
  QCoro::Task<> uploadPaths(QStringList paths, QString folder);
  QCoro::Task<> pickUpload(std::optional<QString> folder);
  QCoro::Task<> importZip();
  QCoro::Task<> downloadFile(WritingFileNode node);
  QCoro::Task<> moveFiles(QList<WritingFileNode> nodes, QString folder);
  QCoro::Task<> deleteFiles(QList<WritingFileNode> nodes);

  // ---- draft recovery
  // Offers the recovery of the live file's draft once its session is in
  // conflict, once for each conflict.
  void offerRecovery();
  QCoro::Task<> recoverDraft();

 private:
  // Runs an operation, and shows its failure as a toast.
  void run(QCoro::Task<> action);
  void reportAll(const QStringList& messages);
  QCoro::Task<> saveBytes(QByteArray bytes, QString name, std::optional<QString> emptyMessage = std::nullopt);
  QCoro::Task<> openFileAt(WritingFileNode node, std::optional<int> line);
  QCoro::Task<bool> ask(QString title, QString body);

  WritingPage& _page;
  DesktopServices& _services;
  QPointer<ProjectSession> _session;
  QPointer<WritingController> _writing;
  QPointer<WritingView> _view;
  QString _projectId;
  bool _citeOpen = false;
  bool _citeRequested = false;
  bool _recoveryShowing = false;
  bool _recoveryOffered = false;
};

}  // namespace quorvel
