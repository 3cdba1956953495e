/*
 * Turns typed text into a debounced, numbered search of the project's papers. Each change restarts
 * a timer, whose end starts a run; a run raises the generation, asks the service and publishes its
 * results only if no later run has begun. Listeners are told when a search starts and when it
 * ends.
 */
#include "features/paper/reference_match_search.h"

#include <utility>

#include "data/api/library_api.h"
#include "data/async/owner_guard.h"
#include "services/local_error_log.h"

namespace quorvel {

ReferenceMatchSearch::ReferenceMatchSearch(LibraryApi& api, Clock& clock, QString projectId,
                                           qint64 excludedPaperId, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _clock(clock),
      _projectId(std::move(projectId)),
      _excluded(excludedPaperId) {}

void ReferenceMatchSearch::schedule(const QString& text) {
  _timer = _clock.singleShot(debounce, [this, text] {
    _timer.reset();
    startDetached(run(text));
  });
}

QCoro::Task<> ReferenceMatchSearch::run(QString text) {
  // Raised even for an empty text, so clearing the field also outdates a search still under way,
  // whose late answer can't refill the list.
  ++_generation;
  const OwnerGuard guard(this, _generation);
  const QString query = text.trimmed();
  if (query.isEmpty()) {
    _results.clear();
    _searching = false;
    notifyListeners();
    co_return;
  }
  _searching = true;
  notifyListeners();
  PapersOptions options;
  options.query = query;
  auto answer = co_await awaitFor(guard, _api.papers(_projectId, pageSize, std::move(options)));
  // An outdated run leaves the searching flag alone, because it now belongs to the newer run.
  if (!answer) co_return;
  if (answer->ok()) {
    QList<Paper> papers;
    for (const Paper& paper : answer->value().papers) {
      // Filtering follows paging, so a full page of 8 holding the excluded paper shows 7.
      if (paper.id() != _excluded) papers.append(paper);
    }
    _results = std::move(papers);
  }
  _searching = false;
  notifyListeners();
}

}  // namespace quorvel

#include "moc_reference_match_search.cpp"
