#include "features/paper/paper_version_actions.h"

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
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

QCoro::Task<VersionLink> PaperVersionActions::link(qint64 paperId, qint64 otherId) {
  requireConnection(_library);
  // linkPair reloads the library after the service answers.
  co_return co_await _library.linkPair(paperId, otherId);
}

QCoro::Task<Paper> PaperVersionActions::unlink(Paper paper) {
  requireConnection(_library);
  LibraryController& library = _library;
  const qint64 paperId = paper.id();
  QCoro::Task<Paper> sending = _api.paperDetail.unlinkVersion(paperId);
  const Paper answer = co_await std::move(sending);
  // The library takes the paper as the service holds it now, and its list
  // and folders (counts) follow the regrouping.
  co_await library.refreshPaper(answer.id());
  startDetached(library.loadPapers());
  startDetached(library.loadFolders());
  co_return answer;
}

}  // namespace quorvel
