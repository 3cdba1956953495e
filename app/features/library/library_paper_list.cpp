#include "features/library/library_paper_list.h"

#include <QSet>

#include <algorithm>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "data/store/background_task.h"
#include "data/store/local_store.h"
#include "features/library/library_folders.h"
#include "features/library/library_view_state.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

const QString kListedPaperKind = QStringLiteral("paper");

// The service answered and refused (not found, no access): the offline copy
// must not stand in for what the service has just withheld.
bool outsideRefusedByService(const std::exception_ptr& error) {
  const std::optional<int> status = failureStatus(error);
  return status && *status >= 400 && *status < 500;
}

}  // namespace

LibraryPaperList::LibraryPaperList(QuorvelApi& api, AppController& app, QString projectId,
                                   LibraryFolders& folders, const LibraryViewState& view, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _projectId(std::move(projectId)),
      _folders(folders),
      _view(view) {}

LibraryPaperList::~LibraryPaperList() {
  // A library of a hundred thousand papers takes longer than a frame to free.
  releaseInBackground(std::move(_papers));
  releaseInBackground(std::move(_offlineOrder));
}

void LibraryPaperList::replacePapers(QList<Paper> papers) {
  // The papers listed before may be a hundred thousand, freed off the event loop.
  releaseInBackground(std::exchange(_papers, std::move(papers)));
}

void LibraryPaperList::startLoad() { startDetached(loadPapers()); }

QCoro::Task<PaperPage> LibraryPaperList::fetch(std::optional<QString> cursor, bool paging, qint64 size) {
  PapersOptions options = _view.papersOptions();
  options.cursor = std::move(cursor);
  options.cursorPaging = paging;
  co_return co_await _api.library.papers(_projectId, size, std::move(options));
}

void LibraryPaperList::clearForMissingSmartFolder(const QString& message) {
  // Listing the whole library under the smart folder's name would show
  // papers the folder does not hold.
  replacePapers({});
  _total = 0;
  _hasMore = false;
  _nextCursor.reset();
  _error = message;
}

QCoro::Task<> LibraryPaperList::loadPapers() {
  ++_loadGeneration;
  const OwnerGuard current(this, _loadGeneration);
  _loading = true;
  _loadingMore = false;
  _error.reset();
  notifyListeners();

  std::exception_ptr failure;
  std::optional<QString> message;  // a failure's text when it is not a service error
  // The cached papers listed, for the folders' counts once the list is shown.
  std::shared_ptr<const QList<OfflinePaper>> counted;
  QDateTime now;
  // An answer that arrives after the connection went is older than the
  // changes made offline since: the offline copy is shown instead.
  bool fromCache = !_app.online();
  if (!fromCache) {
    if (_view.smartFolderId() && !_view.currentSmartFolder()) {
      if (!co_await awaitFor(current, _folders.loadSmartFolders())) co_return;
    }
    if (_view.smartFolderId() && !_view.currentSmartFolder()) {
      clearForMissingSmartFolder(_folders.smartFoldersFailed() ? kSmartFolderNotFetched : kSmartFolderGone);
    } else {
      auto page = co_await awaitLogged(current, fetch(std::nullopt, cursorPaging, pageSize));
      if (!page) co_return;
      if (!_app.online()) {
        fromCache = true;
      } else if (page->ok()) {
        replacePapers(page->value().papers);
        _total = page->value().total;
        _hasMore = cursorPaging && page->value().hasMore;
        _nextCursor = page->value().nextCursor;
        if (_view.showsWholeLibrary()) _folders.setAllCount(_total);
      } else {
        failure = page->error();
      }
    }
  }
  if (fromCache) {
    if (_view.smartFolderId()) {
      if (!co_await awaitFor(current, _folders.loadSmartFolders())) co_return;
    }
    if (_view.smartFolderId() && !_view.currentSmartFolder()) {
      clearForMissingSmartFolder(kSmartFolderNotKept);
    } else {
      auto cached = co_await awaitLogged(current, cachedPapers());
      if (!cached) co_return;
      if (cached->ok()) {
        counted = cached->value();
        now = _api.client.clock().now();
        auto listing = co_await awaitLogged(current, listOffline(counted, now));
        if (!listing) co_return;
        if (listing->ok()) {
          OfflineListing& listed = listing->value();
          if (listed.invalid) {
            failure = listed.invalid;
            try {
              std::rethrow_exception(listed.invalid);
            } catch (const std::exception& invalid) {
              message = QString::fromUtf8(invalid.what());
            }
            logControllerError(failure);
          } else {
            replacePapers(std::move(listed.papers));
            _total = _papers.size();
            _hasMore = false;
            _nextCursor.reset();
          }
        } else {
          failure = listing->error();
        }
      } else {
        failure = cached->error();
      }
    }
  }
  if (failure) {
    _error = message ? *message : apiErrorMessage(failure);
  } else {
    emit listed();
  }
  _loading = false;
  notifyListeners();
  if (counted) {
    // The list is shown first: the counts do not change with a keystroke's
    // text, and the next keystroke drops them unfinished.
    auto counts = co_await awaitLogged(current, countOffline(std::move(counted), std::move(now)));
    if (!counts) co_return;
    if (counts->ok()) _folders.applyOfflineCounts(counts->value());
  }
}

void LibraryPaperList::showError(const QString& message) {
  _error = message;
  notifyListeners();
}

QCoro::Task<std::shared_ptr<const QList<OfflinePaper>>> LibraryPaperList::cachedPapers() {
  // Any write to the records since they were read makes them read again.
  const qint64 revision = LocalStore::recordsRevision();
  // A copy: QCoro's co_return of a named member moves out of it, and the
  // copy kept would be gone at the next keystroke.
  if (_cachedPapers && _cachedRevision == revision) co_return std::shared_ptr(_cachedPapers);
  // Loads that overlap (the first load and a keystroke) share one read: two
  // decoded lists of the same records would each need their own sort, and
  // the one dropped would be freed wherever its last holder let go.
  if (_cachedRead && !_cachedRead->finished() && _cachedReadRevision == revision) {
    const CachedRead running = *_cachedRead;
    co_return co_await running.result();
  }
  CachedRead run;
  _cachedRead = run;
  _cachedReadRevision = revision;
  const OwnerGuard guard(this);
  std::shared_ptr<const QList<OfflinePaper>> decoded;
  try {
    RecordFilter filter;
    filter.projectId = _projectId;
    auto reading = _app.store().records(kListedPaperKind, filter);
    const QList<JsonPtr> records = co_await std::move(reading);
    // Decoding ten thousand papers takes longer than a frame, so it runs on a
    // worker over the shared, read-only records.
    auto decode = [records] {
      QList<OfflinePaper> papers;
      papers.reserve(records.size());
      for (const JsonPtr& record : records) papers.append(OfflinePaper::decode(Paper::fromJson(record)));
      return papers;
    };
    QList<OfflinePaper> papers = co_await runInBackground(std::move(decode));
    // Freeing a hundred thousand decoded papers takes longer than a frame:
    // the last holder to let go may be the event loop's thread.
    decoded = std::shared_ptr<const QList<OfflinePaper>>(
        new QList<OfflinePaper>(std::move(papers)), [](const QList<OfflinePaper>* list) {
          releaseInBackground(std::unique_ptr<const QList<OfflinePaper>>(list));
        });
  } catch (...) {
    run.fail(std::current_exception());
    throw;
  }
  if (guard) {
    _cachedPapers = decoded;
    _cachedRevision = revision;
  }
  run.finish(decoded);
  co_return decoded;
}

QCoro::Task<LibraryPaperList::OfflineListing> LibraryPaperList::listOffline(
    std::shared_ptr<const QList<OfflinePaper>> papers, QDateTime now) {
  auto work = [papers = std::move(papers), view = _view.offlineView(), order = _offlineOrder,
               now = std::move(now)] {
    OfflineListing listing;
    try {
      const std::lock_guard taking(order->lock);
      listing.papers = filterOfflinePapers(*papers, view, now, &order->order);
    } catch (const OfflineFilterError&) {
      listing.invalid = std::current_exception();
    }
    return listing;
  };
  co_return co_await runInBackground(std::move(work));
}

QCoro::Task<LibraryFolders::OfflineCounts> LibraryPaperList::countOffline(
    std::shared_ptr<const QList<OfflinePaper>> papers, QDateTime now) {
  auto work = [papers = std::move(papers), smartFolders = _folders.smartFolders(), now = std::move(now)] {
    return LibraryFolders::countOfflineIn(*papers, smartFolders, now);
  };
  co_return co_await runInBackground(std::move(work));
}

// ---- Papers outside the loaded pages -------------------------------------------------

void LibraryPaperList::adoptOutside(std::optional<Paper> paper) {
  _adoptedPaper = std::move(paper);
  notifyListeners();
}

QCoro::Task<std::optional<Paper>> LibraryPaperList::findOutside(qint64 id) {
  const OwnerGuard guard(this);
  auto fetched = co_await awaitFor(guard, _api.library.paper(id));
  if (!fetched) co_return std::nullopt;
  if (fetched->ok()) co_return fetched->value();
  if (_app.online() && outsideRefusedByService(fetched->error())) co_return std::nullopt;
  // Only when the service could not be reached does the offline copy answer.
  auto kept = co_await awaitFor(guard, _app.store().record(kListedPaperKind, QString::number(id)));
  if (!kept || !kept->ok() || !kept->value()) co_return std::nullopt;
  co_return Paper::fromJson(kept->value());
}

// ---- Keeping the list in step with a write ---------------------------------------------

std::optional<Paper> LibraryPaperList::findPaper(qint64 id) const {
  for (const Paper& paper : _papers) {
    if (paper.id() == id) return paper;
  }
  if (_adoptedPaper && _adoptedPaper->id() == id) return _adoptedPaper;
  return std::nullopt;
}

void LibraryPaperList::replacePaper(const Paper& paper) {
  if (paper.id() == 0) return;
  for (Paper& listed : _papers) {
    if (listed.id() == paper.id()) listed = paper;
  }
  if (_adoptedPaper && _adoptedPaper->id() == paper.id()) _adoptedPaper = paper;
  notifyListeners();
}

void LibraryPaperList::patchPaper(qint64 id, const std::function<void(Json&)>& change) {
  const auto patched = [&](const Paper& paper) {
    Json raw = paper.raw() ? *paper.raw() : Json::object();
    change(raw);
    return Paper::fromJson(std::move(raw));
  };
  for (Paper& listed : _papers) {
    if (listed.id() == id) listed = patched(listed);
  }
  if (_adoptedPaper && _adoptedPaper->id() == id) _adoptedPaper = patched(*_adoptedPaper);
  notifyListeners();
}

void LibraryPaperList::drop(const QList<qint64>& ids) {
  const QSet<qint64> gone(ids.begin(), ids.end());
  const qint64 before = _papers.size();
  _papers.removeIf([&](const Paper& paper) { return gone.contains(paper.id()); });
  _total = std::clamp<qint64>(_total + _papers.size() - before, 0, _total);
  notifyListeners();
}

QCoro::Task<> LibraryPaperList::cache(Paper paper) {
  RecordOptions options;
  options.projectId = _projectId;
  options.paperId = paper.id();
  invalidateCachedPapers();
  co_await _app.store().upsertRecord(kListedPaperKind, QString::number(paper.id()), *paper.raw(), options);
}

}  // namespace quorvel

#include "moc_library_paper_list.cpp"
