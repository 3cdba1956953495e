/*
 * Turns changes of the search text into finds whose result is stored only while it is the latest.
 * A search restarts the timer; when it fires, run asks the service and, if that gives no answer,
 * the pages of the open PDF. Every search and the disposal raise the generation, which makes a
 * find still under way end without storing. The current hit is kept as a bare index and clamped
 * when read, so it stays valid whatever list is stored.
 */
#include "features/paper/paper_find_controller.h"

#include <QSet>

#include <algorithm>
#include <utility>

#include "data/api/library_api.h"
#include "data/async/owner_guard.h"
#include "data/store/background_task.h"
#include "models/wire/folders_wire.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

// Thrown inside the find to take the local road; never logged.
struct OfflineFind {};

// Only the first paper is read, since the request names a single one. The count is the service's
// own and can exceed the hits kept: figure hits are left out here.
PaperFindResult serviceResult(const Json& answer) {
  PaperFindResult result;
  const AdvancedSearchResponseWire response(std::make_shared<const Json>(answer));
  const auto results = response.results();
  // An answer without results is a find with no hits, not a failed one.
  if (!results || results->isEmpty()) return result;
  const AdvancedSearchPaperWire& paper = results->first();
  result.count = paper.matchCount().value_or(0);
  const auto hits = paper.hits();
  if (!hits) return result;
  for (const AdvancedSearchHitWire& wire : *hits) {
    if (wire.kind() != QStringLiteral("text")) continue;
    PaperFindHit hit;
    hit.page = wire.page();
    hit.section = wire.section();
    hit.snippet = wire.snippet().value_or(QString());
    hit.marks = wire.marks().value_or(QList<QList<qint64>>());
    result.hits.append(std::move(hit));
  }
  return result;
}

}  // namespace

PaperFindController::PaperFindController(LibraryApi& api, Clock& clock, QString projectId, qint64 paperId,
                                         Online online, PageTexts pageTexts, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _clock(clock),
      _projectId(std::move(projectId)),
      _paperId(paperId),
      _online(std::move(online)),
      _pageTexts(std::move(pageTexts)) {}

PaperFindController::~PaperFindController() = default;

void PaperFindController::search(const QString& text) {
  if (_disposed) return;
  _index = 0;
  _debounce.reset();
  const QString query = text.trimmed();
  // Raised for the empty text too, or a find still running could bring back hits after they were
  // cleared.
  ++_generation;
  if (query.isEmpty()) {
    _hits.clear();
    _occurrences = 0;
    _searching = false;
    _failed = false;
  } else {
    // The hits of the previous find stay in place until the new result is stored.
    _searching = true;
    const qint64 generation = _generation;
    _debounce =
        _clock.singleShot(debounce, [this, query, generation] { startDetached(run(query, generation)); });
  }
  notifyListeners();
}

QCoro::Task<> PaperFindController::run(QString query, qint64 generation) {
  const OwnerGuard guard(this, _generation);
  // The guard takes the generation as it is now, so it is compared with the one from when the
  // timer was set.
  if (!guard || guard.generation() != generation) co_return;

  PaperFindResult result;
  // The tasks are named locals: GCC 12 ends temporaries in the arguments of
  // an awaited call too early.
  QCoro::Task<PaperFindResult> onService = findOnService(query);
  auto online = co_await awaitFor(guard, std::move(onService));
  if (!online) co_return;
  if (online->ok()) {
    result = std::move(online->value());
  } else {
    // Rethrown only to tell being offline from a real failure; both go on to the local search.
    try {
      std::rethrow_exception(online->error());
    } catch (const OfflineFind&) {
      // Offline is where this find is meant to work from the PDF alone.
    } catch (...) {
      logControllerError(online->error());
    }
    QCoro::Task<PaperFindResult> onPages = findLocally(query);
    auto local = co_await awaitFor(guard, std::move(onPages));
    if (!local) co_return;
    if (local->ok()) {
      result = std::move(local->value());
    } else {
      logControllerError(local->error());
      result.failed = true;
    }
  }
  if (_disposed) co_return;
  _hits = std::move(result.hits);
  _occurrences = result.count;
  _failed = result.failed;
  _searching = false;
  notifyListeners();
}

QCoro::Task<PaperFindResult> PaperFindController::findOnService(QString query) {
  // Thrown inside the coroutine, so it reaches run as the awaited error and not as an exception
  // from the call.
  if (!_online || !_online()) throw OfflineFind{};
  SearchOptions options;
  options.paperId = _paperId;
  const Json answer = co_await _api.search(_projectId, query, QStringLiteral("all"), options);
  co_return serviceResult(answer);
}

QCoro::Task<PaperFindResult> PaperFindController::findLocally(QString query) {
  std::optional<QStringList> pages;
  if (_pageTexts) {
    QCoro::Task<std::optional<QStringList>> reading = _pageTexts();
    pages = co_await std::move(reading);
  }
  // Having no pages is reported through the flag, not by throwing, so it is not logged.
  if (!pages) {
    PaperFindResult none;
    none.failed = true;
    co_return none;
  }
  // A long paper's pages take longer than a frame to scan.
  const QStringList texts = std::move(*pages);
  const QString terms = query;
  // The lambda owns copies of the pages and the query, so the worker touches nothing of this
  // object, which may be disposed during the scan.
  auto scan = [texts, terms] { return findInPages(texts, terms); };
  PaperFindResult result = co_await runInBackground(std::move(scan));
  co_return result;
}

std::optional<PaperFindHit> PaperFindController::hit() const {
  if (_hits.isEmpty()) return std::nullopt;
  return _hits[index()];
}

int PaperFindController::index() const {
  if (_hits.isEmpty()) return 0;
  return std::clamp(_index, 0, static_cast<int>(_hits.size()) - 1);
}

QList<qint64> PaperFindController::pages() const {
  QList<qint64> out;
  QSet<qint64> seen;
  for (const PaperFindHit& hit : _hits) {
    // Hits without a page are passed over; pages 3, 5, 3 give 3, 5.
    if (hit.page && !seen.contains(*hit.page)) {
      seen.insert(*hit.page);
      out.append(*hit.page);
    }
  }
  return out;
}

void PaperFindController::showPage(qint64 page) {
  for (qsizetype i = 0; i < _hits.size(); ++i) {
    // A hit without a page equals no number, so it is never chosen here.
    if (_hits[i].page == page) {
      _index = static_cast<int>(i);
      notifyListeners();
      return;
    }
  }
}

void PaperFindController::move(int delta) {
  if (_hits.isEmpty()) return;
  const int count = static_cast<int>(_hits.size());
  // The remainder of a negative number is negative in C++, hence the added count: with 3 hits,
  // stepping -1 from 0 gives (-1 + 3) % 3 = 2.
  _index = ((index() + delta) % count + count) % count;
  notifyListeners();
}

// Cancels a waiting find and outdates a running one. Listeners are not told, and later searches
// return at once.
void PaperFindController::dispose() {
  _disposed = true;
  _debounce.reset();
  ++_generation;
}

}  // namespace quorvel

#include "moc_paper_find_controller.cpp"
