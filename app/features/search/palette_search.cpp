/*
 * Asks the service for papers and then for note link targets, one after the other. An error at
 * either step is logged and ends the search with what has been gathered so far.
 */
#include "features/search/palette_search.h"

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "services/local_error_log.h"

namespace quorvel {

QCoro::Task<PaletteFinds> findInProject(QuorvelApi& api, QString projectId, QString text) {
  PaletteFinds finds;
  PapersOptions options;
  options.query = text;
  options.sort = QStringLiteral("relevance");
  Outcome<PaperPage> papers = co_await capture(api.library.papers(projectId, PaletteFinds::kPapers, options));
  if (!papers.ok()) {
    logControllerError(papers.error());
    co_return finds;
  }
  finds.papers = std::move(papers).value().papers;
  Outcome<QList<NoteLinkTarget>> targets =
      co_await capture(api.notes.linkTargets(projectId, text, PaletteFinds::kNotes));
  if (!targets.ok()) {
    logControllerError(targets.error());
    co_return finds;
  }
  // The limit went out with the request, so targets of other kinds take up places and fewer than
  // six notes may remain.
  for (const NoteLinkTarget& target : targets.value())
    if (target.kind == QStringLiteral("note")) finds.notes << target;
  co_return finds;
}

}  // namespace quorvel
