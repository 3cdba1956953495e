// The paging of the library's list beyond the first page: further cursor
// pages appended to the list, and the ids of every paper of the view.

#include <QSet>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/library/library_paper_list.h"
#include "features/library/library_view_state.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

constexpr qint64 kIdPageSize = 100;

// The ids of every paper the query lists, each once, page by page along the
// cursor to the end: an export must hold each of its papers once, however
// many there are. A cursor the service gives twice would loop for ever; that
// is a failure, never a short list. Reads only what it was given.
QCoro::Task<QList<qint64>> collectPaperIds(QuorvelApi& api, QString projectId, PapersOptions options) {
  QList<qint64> ids;
  QSet<qint64> seen;
  QSet<QString> cursors;
  options.cursorPaging = true;
  options.cursor.reset();
  while (true) {
    auto request = api.library.papers(projectId, kIdPageSize, options);
    const PaperPage page = co_await std::move(request);
    for (const Paper& paper : page.papers) {
      if (seen.contains(paper.id())) continue;
      seen.insert(paper.id());
      ids.append(paper.id());
    }
    if (!page.hasMore || !page.nextCursor) break;
    if (cursors.contains(*page.nextCursor)) {
      throw ApiException(QStringLiteral("The list of papers did not come to an end. Try again."));
    }
    cursors.insert(*page.nextCursor);
    options.cursor = page.nextCursor;
  }
  co_return ids;
}

}  // namespace

QCoro::Task<> LibraryPaperList::loadMore() {
  if (_moreLoad && !_moreLoad->finished()) {
    // A page is on its way: the caller waits for it instead of asking twice.
    const SharedRun<> running = *_moreLoad;
    co_await running.result();
    co_return;
  }
  if (!cursorPaging || !_hasMore || !_nextCursor || _loading || _loadingMore || !_app.online()) co_return;
  const OwnerGuard current(this, _loadGeneration);
  SharedRun<> run;
  _moreLoad = run;
  _loadingMore = true;
  notifyListeners();
  auto request = fetch(_nextCursor, true, pageSize);
  auto page = co_await awaitLogged(current, std::move(request));
  if (!page) {
    run.finish();
    co_return;
  }
  if (page->ok()) {
    QSet<qint64> listed;
    listed.reserve(_papers.size());
    for (const Paper& paper : _papers) listed.insert(paper.id());
    for (const Paper& paper : page->value().papers) {
      if (listed.contains(paper.id())) continue;
      listed.insert(paper.id());
      _papers.append(paper);
    }
    _hasMore = page->value().hasMore;
    _nextCursor = page->value().nextCursor;
  } else {
    _error = apiErrorMessage(page->error());
    _hasMore = false;
  }
  _loadingMore = false;
  notifyListeners();
  // Those who joined resume on the list with this page in it.
  run.finish();
}

QCoro::Task<QList<qint64>> LibraryPaperList::fetchPaperIds() {
  if (!_app.online()) {
    QList<qint64> ids;
    for (const Paper& paper : _papers) ids.append(paper.id());
    co_return ids;
  }
  co_return co_await collectPaperIds(_api, _projectId, _view.papersOptions());
}

QCoro::Task<QList<qint64>> LibraryPaperList::fetchShelfPaperIds(QString shelf) {
  PapersOptions options;
  options.shelf = std::move(shelf);
  co_return co_await collectPaperIds(_api, _projectId, std::move(options));
}

QCoro::Task<std::optional<QList<qint64>>> LibraryPaperList::loadAllPaperIds() {
  const OwnerGuard guard(this);
  const qint64 generation = _loadGeneration;
  while (_hasMore && _app.online()) {
    const qsizetype listed = _papers.size();
    const std::optional<QString> cursor = _nextCursor;
    co_await loadMore();
    if (!guard.alive() || _loadGeneration != generation || _error) co_return std::nullopt;
    // A page that moved nothing on (no cursor paging, or a load of the view
    // running) would otherwise be asked for again and again.
    if (_papers.size() == listed && _nextCursor == cursor && _hasMore) co_return std::nullopt;
  }
  QList<qint64> ids;
  ids.reserve(_papers.size());
  for (const Paper& paper : _papers) ids.append(paper.id());
  co_return ids;
}

}  // namespace quorvel
