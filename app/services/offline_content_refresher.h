#pragma once

// What reading offline needs for the papers the user keeps on this computer:
// the summary, the annotations and the PDF, encrypted; and the removal of the
// PDFs that nothing keeps any more. One refresh runs at a time.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <QCoroTask>

#include <exception>
#include <optional>

#include "data/async/serial_run.h"
#include "models/json.h"

namespace quorvel {

class Paper;
class SyncContext;
struct OfflineScope;

// The folder id and every descendant's id, at any depth, among the given
// folder records ("id" and "parent_id" numbers).
QSet<qint64> folderScopeClosure(const QList<JsonPtr>& folders, qint64 rootId);

class OfflineContentRefresher : public QObject {
 public:
  explicit OfflineContentRefresher(SyncContext& context);
  ~OfflineContentRefresher() override;

  // Keeps the scope and, when the service is reachable, refreshes.
  QCoro::Task<> addScope(OfflineScope scope);
  // Forgets the scope and removes the PDFs nothing keeps any more.
  QCoro::Task<> removeScope(OfflineScope scope);
  // One refresh at a time: a call while one runs joins it and asks it to go
  // over the scopes once more, so that a scope added meanwhile is covered.
  QCoro::Task<> refresh();
  // The papers the last refreshes could not keep, with why; a paper leaves
  // the list when a later refresh keeps it.
  [[nodiscard]] const QHash<qint64, std::exception_ptr>& failedPapers() const { return _failed; }

 private:
  QCoro::Task<> refreshOnce();
  // The stored papers a scope covers.
  QCoro::Task<QList<Paper>> papersOf(OfflineScope scope);
  // The paper's record, summary, annotations and PDF.
  QCoro::Task<> cachePaper(Paper paper, qint64 accountGeneration);
  QCoro::Task<> cacheSummary(Paper paper, qint64 accountGeneration);
  QCoro::Task<> cacheAnnotations(Paper paper, qint64 accountGeneration);
  QCoro::Task<> cacheDocument(Paper paper, qint64 accountGeneration);
  // Removes the PDFs of papers no scope keeps.
  QCoro::Task<> pruneDocuments();
  // Downloads are limited to Wi-Fi only on devices that offer the choice; on
  // the desktop there is no such limit.
  [[nodiscard]] static bool downloadAllowed() { return true; }

  // In order: what the refresher works with, then the running refresh.
  SyncContext& _context;
  QHash<qint64, std::exception_ptr> _failed;
  SerialRun<> _run;
};

}  // namespace quorvel
