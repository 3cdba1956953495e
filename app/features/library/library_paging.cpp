// The paging of LibraryController beyond the first page: further cursor
// pages appended to the list, and the ids of every paper of the view.

#include <QSet>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/library/library_controller.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

constexpr qint64 kIdPageSize = 100;

}  // namespace

QCoro::Task<> LibraryController::loadMore() {
  if (_moreLoad && !_moreLoad->finished()) {
    // A page is on its way: the caller waits for it instead of asking twice.
    const SharedRun<> running = *_moreLoad;
    co_await running.result();
    co_return;
  }
  if (!cursorPaging || !_hasMore || !_nextCursor || _loading || _loadingMore || !online()) co_return;
  const OwnerGuard current(this, _loadGeneration);
  SharedRun<> run;
  _moreLoad = run;
  _loadingMore = true;
  notify();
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
  notify();
  // Those who joined resume on the list with this page in it.
  run.finish();
}

QCoro::Task<QList<qint64>> LibraryController::fetchPaperIds() {
  const OwnerGuard guard(this);
  QList<qint64> ids;
  if (!online()) {
    for (const Paper& paper : _papers) ids.append(paper.id());
    co_return ids;
  }
  // Every page to the end, by cursor: an export of the view must hold each of
  // its papers once, however many there are. A cursor the service gives
  // twice would loop for ever; that is a failure, never a short list.
  QSet<qint64> seen;
  QSet<QString> cursors;
  std::optional<QString> cursor;
  while (true) {
    auto fetched = co_await awaitFor(guard, fetch(cursor, true, kIdPageSize));
    if (!fetched) co_return ids;
    fetched->rethrowIfFailed();
    for (const Paper& paper : fetched->value().papers) {
      if (seen.contains(paper.id())) continue;
      seen.insert(paper.id());
      ids.append(paper.id());
    }
    if (!fetched->value().hasMore || !fetched->value().nextCursor) break;
    cursor = fetched->value().nextCursor;
    if (cursors.contains(*cursor)) {
      throw ApiException(QStringLiteral("The list of papers did not come to an end. Try again."));
    }
    cursors.insert(*cursor);
  }
  co_return ids;
}

QCoro::Task<std::optional<QList<qint64>>> LibraryController::loadAllPaperIds() {
  const OwnerGuard guard(this);
  const qint64 generation = _loadGeneration;
  while (_hasMore && online()) {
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
