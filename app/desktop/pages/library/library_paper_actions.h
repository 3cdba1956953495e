#pragma once

// The library page's one object for what a user asks of papers: delete with
// Undo, restore, archive, move, star, read state, tags, references, the
// hand-offs to Ask, comparisons and Discover, and processing for credits.
// Each operation calls the library controller or opens a dialog, catches
// its own failure and tells the outcome in a toast; an empty list does
// nothing at all.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "desktop/navigation/desktop_route.h"
#include "models/change_notifier.h"
#include "models/paper.h"

class QWidget;

namespace quorvel {

class LibraryController;
class LibrarySelection;
class ProjectSession;
class QuorvelApi;
class ToastController;
struct BulkResult;

// What the actions reach; they outlive the actions.
struct LibraryPaperActionsDeps {
  LibraryController& library;
  LibrarySelection& selection;
  ProjectSession& session;
  QuorvelApi& api;
  ToastController& toasts;
  // The page, the anchor of every dialog; may give null once it has gone.
  std::function<QWidget*()> anchor;
  std::function<void(const DesktopRoute&)> go;
  // Puts text on the clipboard; throws when it cannot.
  std::function<void(const QString&)> copyText;
  // Opens the citation export for the ids; empty ids with a folder or the
  // project (the page's export dialog).
  struct CiteRequest {
    enum Kind { selection, folder, paper, project } kind = project;
    QList<qint64> ids;
    std::optional<qint64> folderId;
    QString folderName;
    std::optional<QString> paperTitle;
  };
  std::function<void(const CiteRequest&)> openCiteExport;
};

// "Deleted 3 papers", "Deleted 2 of 3 papers", "Deleted 0 of 1 papers".
QString libraryOutcome(qint64 done, qint64 failed, const QString& verb);
// The confirmation of processing a paper.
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
