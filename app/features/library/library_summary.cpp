/*
 * Keeps one paper selected and brings in its summary, notifying listeners as the state moves from
 * loading to done. Both ways of selecting a paper clear the old summary and end in loadSummary(),
 * which reads the local copy first, then asks the service if the app is online, and writes a fresh
 * answer back to the store. The coroutine can be overtaken by another selection or by the object's
 * end, so it checks both after its waits.
 */
#include "features/library/library_summary.h"

#include <algorithm>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

const QString kSummaryKind = QStringLiteral("summary");

}  // namespace

LibrarySummary::LibrarySummary(QuorvelApi& api, AppController& app, QString projectId, QObject* parent)
    : ChangeNotifier(parent), _api(api), _app(app), _projectId(std::move(projectId)) {}

void LibrarySummary::keepOrSelectFirst(const QList<Paper>& papers) {
  const bool kept = _selectedPaperId && std::any_of(papers.begin(), papers.end(), [&](const Paper& paper) {
                      return paper.id() == *_selectedPaperId;
                    });
  // A selection that is still listed keeps its summary: no reload and no notification.
  if (kept) return;
  _selectedPaperId = papers.isEmpty() ? std::nullopt : std::optional<qint64>(papers.first().id());
  _summary.reset();
  if (_selectedPaperId) {
    startDetached(loadSummary());
  } else {
    notifyListeners();
  }
}

QCoro::Task<> LibrarySummary::loadSummary() {
  if (!_selectedPaperId) co_return;
  const OwnerGuard guard(this);
  const qint64 paperId = *_selectedPaperId;
  _summaryLoading = true;
  notifyListeners();
  LocalStore& store = _app.store();
  // Read before the service is asked, so that the copy is at hand when the request fails.
  auto stored = co_await awaitLogged(guard, store.record(kSummaryKind, QString::number(paperId)));
  if (!stored) co_return;
  std::optional<SummaryData> cachedSummary;
  if (stored->ok() && stored->value()) cachedSummary = SummaryData::fromJson(stored->value());
  const auto useCache = [&] {
    _summary = cachedSummary;
    _summaryFromCache = cachedSummary.has_value();
  };
  if (_app.online()) {
    auto fetched = co_await awaitLogged(guard, _api.library.summary(paperId));
    if (!fetched) co_return;
    // An answer for paper 1 that arrives after paper 2 was selected must not replace what paper 2
    // shows.
    if (_selectedPaperId != paperId) co_return;
    if (fetched->ok()) {
      _summary = fetched->value();
      _summaryFetchedAt = _api.client.clock().now();
      _summaryFromCache = false;
      // An answer without a summary is shown as none but not stored, so a copy kept earlier stays
      // in the store.
      if (_summary) {
        RecordOptions options;
        options.projectId = _projectId;
        options.paperId = paperId;
        co_await awaitLogged(
            guard, store.upsertRecord(kSummaryKind, QString::number(paperId), *_summary->raw(), options));
        if (!guard) co_return;
      }
    } else {
      useCache();
    }
  } else {
    useCache();
  }
  // The selection may also have changed during the store write, and the loading flag then belongs
  // to the later load.
  if (_selectedPaperId == paperId) {
    _summaryLoading = false;
    notifyListeners();
  }
}

QCoro::Task<> LibrarySummary::selectPaper(std::optional<qint64> id) {
  if (id == _selectedPaperId) co_return;
  _selectedPaperId = id;
  _summary.reset();
  notifyListeners();
  if (id) co_await loadSummary();
}

}  // namespace quorvel

#include "moc_library_summary.cpp"
