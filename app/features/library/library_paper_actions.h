#pragma once

// The library page's one object for what a user asks of papers: delete with
// Undo, restore, archive, move, star, read state, tags, references, the
// hand-offs to Ask, comparisons and Discover, and processing for credits.
// Each operation calls the library controller, or asks the form through its
// host first, catches its own failure and tells the outcome in a toast; an
// empty list does nothing at all.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/change_notifier.h"
#include "models/library_counts.h"
#include "models/paper.h"

namespace quorvel {

class AskScope;
class LibraryController;
class LibrarySelection;
class ProjectSession;
class QuorvelApi;
class ToastController;
struct BulkResult;
struct FolderRow;

// The choice of the move dialog: a folder, or none for "Not in any folder".
struct FolderChoice {
  std::optional<qint64> folderId;
};

// What the actions ask of the form that shows them: the dialogs that confirm
// or choose, and the pages they hand papers to. A dialog answers false or
// none when the user cancels it or when it cannot be shown (its page has
// gone); the actions take a failure it throws as a cancel.
class LibraryPaperActionsHost {
 public:
  // What the citation export opens with: the ids, or empty ids with a
  // folder or the project.
  struct CiteRequest {
    enum Kind { selection, folder, paper, project } kind = project;
    QList<qint64> ids;
    std::optional<qint64> folderId;
    QString folderName;
    std::optional<QString> paperTitle;
  };

  virtual ~LibraryPaperActionsHost() = default;

  // The confirmation of deleting the papers of these titles.
  virtual QCoro::Task<bool> confirmDelete(QStringList titles) = 0;
  // The folder `count` papers move to, among the library's folder rows.
  virtual QCoro::Task<std::optional<FolderChoice>> chooseFolder(qsizetype count, QList<FolderRow> rows) = 0;
  // The tag for `count` papers, offering the library's tags.
  virtual QCoro::Task<std::optional<QString>> chooseTag(qsizetype count, QList<TagCount> tags) = 0;
  // The confirmation of processing a paper: `text` says what runs and who
  // pays, `cost` the most it may take.
  virtual QCoro::Task<bool> confirmProcess(QString text, qint64 cost) = 0;
  // Opens the citation export (the page's export dialog).
  virtual void openCiteExport(const CiteRequest& request) = 0;
  // A new Ask thread of the project about the scope.
  virtual void openAsk(const QString& projectId, const AskScope& scope) = 0;
  // A new comparison of the project's papers.
  virtual void openComparison(const QString& projectId, const QList<qint64>& paperIds) = 0;
  // Discover, looking for papers like this one.
  virtual void openSimilar(const QString& projectId, qint64 paperId) = 0;
};

// What the actions reach; they outlive the actions.
struct LibraryPaperActionsDeps {
  LibraryController& library;
  LibrarySelection& selection;
  ProjectSession& session;
  QuorvelApi& api;
  ToastController& toasts;
  LibraryPaperActionsHost& host;
  // Puts text on the clipboard; throws when it cannot. Called once the
  // service has answered, so it must not need the actions or the host.
  std::function<void(const QString&)> copyText;
};

// "Deleted 3 papers", "Deleted 2 of 3 papers", "Deleted 0 of 1 papers".
QString libraryOutcome(qint64 done, qint64 failed, const QString& verb);
// The text of the confirmation of processing a paper.
QString processConfirmText(const QString& title, qint64 cost, const QString& payer);
QString processShortfallText(qint64 cost, qint64 available);

class LibraryPaperActions : public ChangeNotifier {
  Q_OBJECT

 public:
  explicit LibraryPaperActions(LibraryPaperActionsDeps deps, QObject* parent = nullptr);
  ~LibraryPaperActions() override;

  QCoro::Task<> remove(QList<qint64> ids);
  QCoro::Task<> deleteDialog(QList<Paper> papers);
  QCoro::Task<> restore(QList<qint64> ids);
  QCoro::Task<> setArchived(QList<qint64> ids, bool archived);
  QCoro::Task<> move(QList<qint64> ids, std::optional<qint64> folderId);
  QCoro::Task<> moveDialog(QList<qint64> ids);
  QCoro::Task<> toggleStar(Paper paper);
  QCoro::Task<> setRead(QList<qint64> ids, QString state);
  QCoro::Task<> toggleRead(Paper paper);
  QCoro::Task<> tag(QList<qint64> ids, QString name);
  QCoro::Task<> tagDialog(QList<qint64> ids);
  QCoro::Task<> copyReferences(QList<qint64> ids);
  void cite(const QList<qint64>& ids, std::optional<QString> title = std::nullopt);
  void exportPapers(const QList<qint64>& ids);
  void exportFolder(qint64 folderId, const QString& name);
  void exportProject();
  void ask(const QList<qint64>& ids);
  void askAboutFolder(qint64 folderId);
  void compare(const QList<qint64>& ids);
  void findSimilar(qint64 paperId);
  [[nodiscard]] bool isProcessing(qint64 paperId) const { return _processing.contains(paperId); }
  QCoro::Task<> process(Paper paper, qint64 cost);
  void dispose();

 private:
  void fail(const std::exception_ptr& error, const QString& lead = {});
  [[nodiscard]] std::optional<Paper> loadedPaper(qint64 id) const;
  [[nodiscard]] bool processAllowed() const;
  QCoro::Task<> undoRestore(QList<qint64> ids);
  QCoro::Task<> undoArchive(QList<qint64> ids, bool archived);
  QCoro::Task<> undoMove(qint64 paperId, QList<qint64> folders, Paper fallback);

  LibraryPaperActionsDeps _deps;
  QSet<qint64> _processing;
  bool _disposed = false;
};

}  // namespace quorvel
