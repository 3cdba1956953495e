#pragma once

// The change pull: the service's change feed, page by page from the stored
// cursor, applied to the offline records. A change to a note or annotation
// edited here and not yet acknowledged leaves the local copy in place.

#include <QObject>

#include <QCoroTask>

namespace quorvel {

class SyncContext;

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
