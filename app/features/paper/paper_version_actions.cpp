#include "features/paper/paper_version_actions.h"

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/library/library_controller.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

void requireConnection(const LibraryController& library) {
  if (!library.online())
    throw ApiException(PaperVersionActions::kNeedsConnection, std::nullopt, {},
                       QStringLiteral("offline_required"));
}

}  // namespace

QCoro::Task<QList<Paper>> linkablePapers(QuorvelApi& api, QString projectId) {
  PapersOptions options;
  options.sort = QStringLiteral("title");
  options.direction = QStringLiteral("asc");
  PaperPage page = co_await api.library.papers(std::move(projectId), 100, options);
  co_return std::move(page.papers);
}

QCoro::Task<VersionLink> PaperVersionActions::link(qint64 paperId, qint64 otherId) {
  requireConnection(_library);
  // linkPair reloads the library after the service answers.
  co_return co_await _library.linkPair(paperId, otherId);
}

QCoro::Task<Paper> PaperVersionActions::unlink(Paper paper) {
  requireConnection(_library);
  // The library controller goes with the project's session, which may close
  // while the service answers.
  const OwnerGuard guard(&_library);
  const qint64 paperId = paper.id();
  QCoro::Task<Paper> sending = _api.paperDetail.unlinkVersion(paperId);
  const Paper answer = co_await std::move(sending);
  if (!guard) co_return answer;
  // The library takes the paper as the service holds it now, and its list
  // and folders (counts) follow the regrouping.
  co_await guard.owner()->refreshPaper(answer.id());
  if (!guard) co_return answer;
  startDetached(guard.owner()->loadPapers());
  startDetached(guard.owner()->loadFolders());
  co_return answer;
}

}  // namespace quorvel
