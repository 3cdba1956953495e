#pragma once

// The references and author actions of one paper's pane: an author's
// profile, adding a cited or listed work to the project, matching a reference
// with a library paper, and parsing the bibliography again. A part of
// PaperDetailController, which loads the references these change.

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "data/async/shared_run.h"
#include "models/paper_references.h"

namespace quorvel {

class AppHost;
class LibraryController;
class PaperDetailController;
class ProjectSession;
class QuorvelApi;

class PaperReferenceActions : public QObject {
  Q_OBJECT

 public:
  // All of them outlive the part, which the pane's controller owns.
  PaperReferenceActions(QuorvelApi& api, AppHost& host, LibraryController& library, ProjectSession& session,
                        PaperDetailController& detail);

  // The service's profile of the author at `position` (from 1); throws.
  QCoro::Task<AuthorProfile> authorProfile(qint64 position);
  // Adds a work to the project and queues it for processing. A second ask
  // for the same work while its import runs joins that import instead of
  // sending another, and each import carries an idempotency key, so a work
  // is never added twice. False when it was not added (the failure is shown).
  QCoro::Task<bool> importWork(QString openalexId);
  // By the reference's DOI, else its arXiv id.
  QCoro::Task<bool> importReference(PaperReference reference);
  // Matches the reference with a library paper; none clears the match.
  QCoro::Task<bool> matchReference(PaperReference reference, std::optional<qint64> paperId);
  QCoro::Task<> parseReferences();
  [[nodiscard]] bool reparsing() const { return _reparsing; }
  [[nodiscard]] bool importing(const QString& source, const QString& externalId) const;

 private:
  QCoro::Task<bool> importExternal(QString source, QString externalId);

  QuorvelApi& _api;
  AppHost& _host;
  LibraryController& _library;
  ProjectSession& _session;
  PaperDetailController& _detail;
  bool _reparsing = false;
  // The imports under way, by source and id.
  QHash<QString, SharedRun<bool>> _imports;
};

}  // namespace quorvel
