// The references and author actions of the paper pane: adding a cited or
// listed work to the project, matching a reference with a library paper, and
// parsing the bibliography again.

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

// Builds the key under which a running import is kept in _imports. The newline separates the two
// parts, so ("ab", "c") and ("a", "bc") give different keys; "openalex" with "W1" becomes
// "openalex", a newline, then "W1".
QString importKey(const QString& source, const QString& externalId) { return source + u'\n' + externalId; }

}  // namespace

QCoro::Task<AuthorProfile> PaperDetailController::authorProfile(qint64 position) {
  return _api.paperDetail.authorProfile(_paper.id(), position);
}

// True while _imports holds an entry for exactly this pair. The same work under another source has
// another key and does not count.
bool PaperDetailController::importing(const QString& source, const QString& externalId) const {
  return _imports.contains(importKey(source, externalId));
}

QCoro::Task<bool> PaperDetailController::importWork(QString openalexId) {
  return importExternal(QStringLiteral("openalex"), std::move(openalexId));
}

QCoro::Task<bool> PaperDetailController::importReference(PaperReference reference) {
  // The target is the source and identifier pair that importExternal() needs; without one no
  // request is made and the result is false.
  const auto target = reference.importTarget();
  if (!target) {
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(QStringLiteral("This reference has no DOI or arXiv id to add it by."), options);
    // This method is not itself a coroutine, so a small lambda coroutine supplies the finished
    // task. It captures nothing, so nothing dangles once the temporary lambda is gone.
    return []() -> QCoro::Task<bool> { co_return false; }();
  }
  return importExternal(target->source, target->identifier);
}

// Runs one import per key. A second call for the same key while the first is running sends no
// request but waits for the first one's result. The strings are taken by value because they are
// still used after the coroutine has started.
QCoro::Task<bool> PaperDetailController::importExternal(QString source, QString externalId) {
  const QString key = importKey(source, externalId);
  if (const auto running = _imports.constFind(key); running != _imports.constEnd()) {
    // Copied out of the map because the entry can be removed while this caller is still waiting.
    const SharedRun<bool> joined = *running;
    co_return co_await joined.result();
  }
  const OwnerGuard guard(this);
  SharedRun<bool> run;
  // Registered before the first suspension, so a repeated click finds this run instead of starting
  // another. The notify() that follows lets views see importing() as true.
  _imports.insert(key, run);
  notify();

  const QString projectId = _session.projectId();
  // A fresh key for each run; callers that join a run share its single request and so its key.
  const QString idempotencyKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
  WorkImportApi imports(_api.client);
  auto added = co_await awaitLogged(guard, imports.importWork(projectId, externalId, source, idempotencyKey));
  if (!added) {
    run.finish(false);
    co_return false;
  }
  // Removed before the notify() below, so views that ask importing() then get false.
  _imports.remove(key);
  bool ok = false;
  if (added->ok()) {
    ok = true;
    inform(QStringLiteral("Added \u201C%1\u201D").arg(added->value().title().left(60)));
    // Detached, so the result does not wait for the library to reload.
    startDetached(_library.loadPapers());
    _citationStats.loaded = false;
  } else {
    const QString message = apiErrorMessage(added->error());
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(message.isEmpty() ? QStringLiteral("That paper could not be added.") : message,
                      options);
  }
  notify();
  // Releases the joined callers last, when the messages and state are already up to date.
  run.finish(ok);
  co_return ok;
}

// The optional paperId is passed on as it is, empty included. True means the service accepted the
// change; the reloaded references may still be on their way.
QCoro::Task<bool> PaperDetailController::matchReference(PaperReference reference,
                                                        std::optional<qint64> paperId) {
  const OwnerGuard guard(this);
  const qint64 id = _paper.id();
  const qint64 referenceId = StoredReferenceWire(reference.raw()).id().value_or(0);
  auto matched = co_await awaitLogged(guard, _api.paperDetail.matchReference(id, referenceId, paperId));
  if (!matched) co_return false;
  if (!matched->ok()) {
    say(matched->error());
    co_return false;
  }
  startDetached(loadReferences(true));
  co_return true;
}

QCoro::Task<> PaperDetailController::parseReferences() {
  const OwnerGuard guard(this);
  _reparsing = true;
  notify();
  const qint64 id = _paper.id();
  auto parsed = co_await awaitLogged(guard, _api.paperDetail.parseReferences(id));
  if (!parsed) co_return;
  if (parsed->ok()) {
    inform(QStringLiteral(
        "Parsing the bibliography again. The current references stay here until it is ready."));
    startDetached(loadQueue(true));
  } else {
    say(parsed->error());
  }
  _reparsing = false;
  notify();
  // Runs after a refused request as well as an accepted one.
  refreshBalance();
}

}  // namespace quorvel
