/*
 * Carries out the reference and author actions of a paper's pane and reports their outcome through
 * the detail controller and the host. The actions that change something take an OwnerGuard before
 * their first wait and stop without touching members when awaitLogged gives nothing back.
 * Otherwise they show the outcome and, on success, start the reloads that bring the change into
 * view. Running imports are shared through _imports, so callers asking for the same work get one
 * result.
 */
#include "features/paper/paper_reference_actions.h"

#include <QUuid>

#include <utility>

#include "data/api/quorvel_api.h"
#include "data/api/work_import_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/library/library_controller.h"
#include "features/paper/paper_detail_controller.h"
#include "models/wire/references_wire.h"
#include "services/local_error_log.h"
#include "state/app_host.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// The line break keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would share
// a key.
QString importKey(const QString& source, const QString& externalId) { return source + u'\n' + externalId; }

}  // namespace

// The detail controller is also the QObject parent, so it deletes this object along with itself.
PaperReferenceActions::PaperReferenceActions(QuorvelApi& api, AppHost& host, LibraryController& library,
                                             ProjectSession& session, PaperDetailController& detail)
    : QObject(&detail), _api(api), _host(host), _library(library), _session(session), _detail(detail) {}

// Hands the request's task straight to the caller, so a failure is neither shown nor logged here.
QCoro::Task<AuthorProfile> PaperReferenceActions::authorProfile(qint64 position) {
  return _api.paperDetail.authorProfile(_detail.paper().id(), position);
}

bool PaperReferenceActions::importing(const QString& source, const QString& externalId) const {
  return _imports.contains(importKey(source, externalId));
}

QCoro::Task<bool> PaperReferenceActions::importWork(QString openalexId) {
  return importExternal(QStringLiteral("openalex"), std::move(openalexId));
}

QCoro::Task<bool> PaperReferenceActions::importReference(PaperReference reference) {
  const auto target = reference.importTarget();
  if (!target) {
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(QStringLiteral("This reference has no DOI or arXiv id to add it by."), options);
    // This method is no coroutine, so it needs a task that already holds false. The lambda
    // captures nothing, so its coroutine does not depend on the temporary closure.
    return []() -> QCoro::Task<bool> { co_return false; }();
  }
  return importExternal(target->source, target->identifier);
}

QCoro::Task<bool> PaperReferenceActions::importExternal(QString source, QString externalId) {
  const QString key = importKey(source, externalId);
  if (const auto running = _imports.constFind(key); running != _imports.constEnd()) {
    // Copied out of the hash before waiting: the import that owns the entry removes it meanwhile,
    // which would leave the iterator dangling.
    const SharedRun<bool> joined = *running;
    co_return co_await joined.result();
  }
  const OwnerGuard guard(this);
  SharedRun<bool> run;
  // Entered before the first wait, so no second ask can slip in between the lookup and the
  // insertion.
  _imports.insert(key, run);
  _detail.notify(PaperDetailController::actionsChanged);

  const QString projectId = _session.projectId();
  const QString idempotencyKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
  WorkImportApi imports(_api.client);
  auto added = co_await awaitLogged(guard, imports.importWork(projectId, externalId, source, idempotencyKey));
  if (!added) {
    // run is a local handle, so callers that joined are released with false even though members
    // are no longer touched.
    run.finish(false);
    co_return false;
  }
  // Removed before the notification below, so a listener that asks importing() gets false, and a
  // failed import can be tried again.
  _imports.remove(key);
  bool ok = false;
  if (added->ok()) {
    ok = true;
    _detail.inform(QStringLiteral("Added \u201C%1\u201D").arg(added->value().title().left(60)));
    // Reloads on its own; the import's result does not wait for the library list.
    startDetached(_library.loadPapers());
    _detail.forgetCitations();
  } else {
    const QString message = apiErrorMessage(added->error());
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(message.isEmpty() ? QStringLiteral("That paper could not be added.") : message,
                      options);
  }
  _detail.notify(PaperDetailController::actionsChanged);
  run.finish(ok);
  co_return ok;
}

QCoro::Task<bool> PaperReferenceActions::matchReference(PaperReference reference,
                                                        std::optional<qint64> paperId) {
  const OwnerGuard guard(this);
  const qint64 id = _detail.paper().id();
  const qint64 referenceId = StoredReferenceWire(reference.raw()).id().value_or(0);
  auto matched = co_await awaitLogged(guard, _api.paperDetail.matchReference(id, referenceId, paperId));
  if (!matched) co_return false;
  if (!matched->ok()) {
    _detail.say(matched->error());
    co_return false;
  }
  // The match is not edited locally. It appears with the reloaded references, which may arrive
  // after true has been returned.
  startDetached(_detail.loadReferences(true));
  co_return true;
}

QCoro::Task<> PaperReferenceActions::parseReferences() {
  const OwnerGuard guard(this);
  _reparsing = true;
  _detail.notify(PaperDetailController::actionsChanged);
  const qint64 id = _detail.paper().id();
  auto parsed = co_await awaitLogged(guard, _api.paperDetail.parseReferences(id));
  // _reparsing is not reset here, since this object may no longer exist.
  if (!parsed) co_return;
  if (parsed->ok()) {
    _detail.inform(QStringLiteral(
        "Parsing the bibliography again. The current references stay here until it is ready."));
    startDetached(_detail.loadQueue(true));
  } else {
    _detail.say(parsed->error());
  }
  _reparsing = false;
  _detail.notify(PaperDetailController::actionsChanged);
  // Reached after a failure as well as after a success, so the balance is read again either way.
  _detail.refreshBalance();
}

}  // namespace quorvel

#include "moc_paper_reference_actions.cpp"
