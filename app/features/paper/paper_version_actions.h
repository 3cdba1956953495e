#pragma once

// Linking papers as versions of one work and unlinking one from its group.
// Both change the service's grouping: offline they fail at once with
// "offline_required" and nothing is queued or changed. After a success the
// library takes the service's paper and its list and folders reload.

#include <QString>

#include <QCoroTask>

#include "data/api/library_results.h"
#include "models/paper.h"

namespace quorvel {

class LibraryController;
class QuorvelApi;

// The project's first 100 papers by title, among which a user picks the one
// to link as another version. The request's failure passes on.
QCoro::Task<QList<Paper>> linkablePapers(QuorvelApi& api, QString projectId);

class PaperVersionActions {
 public:
  static inline const QString kNeedsConnection =
      QStringLiteral("Changing paper versions needs a connection.");

  PaperVersionActions(QuorvelApi& api, LibraryController& library) : _api(api), _library(library) {}

  // Links the two papers; the answer names the group's primary paper.
  QCoro::Task<VersionLink> link(qint64 paperId, qint64 otherId);
  // Takes the paper out of its group; the changed paper is the answer.
  QCoro::Task<Paper> unlink(Paper paper);

 private:
  QuorvelApi& _api;
  LibraryController& _library;
};

}  // namespace quorvel
