#pragma once

// The change pull: the service's change feed, page by page from the stored
// cursor, applied to the offline records. A change to a note or annotation
// edited here and not yet acknowledged leaves the local copy in place.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace quorvel {

class ChangePageWire;
class LocalStore;
class SyncContext;

// What one page of the change feed did to the store.
struct ChangePageOutcome {
  qint64 applied = 0;
  // Papers the page deleted, whose offline documents are to go.
  QList<qint64> removedPapers;
  // Projects the page deleted, whose papers, documents, scopes and records
  // are to go with them.
  QStringList removedProjects;
};

// Applies one page of the change feed to the store as one job of the database
// thread in one transaction, with the stored cursor moved to `cursor`: the
// records it brings, the deletions it makes, and nothing over a local copy
// that is not acknowledged yet. Fails when the account changed since
// `accountGeneration`.
QCoro::Task<ChangePageOutcome> applyChangePage(LocalStore& store, qint64 accountGeneration,
                                               const ChangePageWire& page, qint64 cursor, QString updatedAt);

class ChangePuller : public QObject {
 public:
  explicit ChangePuller(SyncContext& context);
  ~ChangePuller() override;

  // Reads the feed to its end; gives the number of changes applied. Each page
  // is stored with its cursor in one transaction, so the pages read before a
  // failure stay applied.
  QCoro::Task<qint64> pull();

 private:
  // What the puller works with.
  SyncContext& _context;
};

}  // namespace quorvel
