// Citations: the cite picker's search, the text that cites a chosen paper,
// the papers of given ids and the papers behind a key under the cursor.

#include "data/api/quorvel_api.h"
#include "data/api/writing_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/writing/source_syntax.h"
#include "features/writing/writing_controller.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"

namespace quorvel {

// Puts questions to the service's citation search for the picker, for given paper ids and for a
// key in the source, and has a chosen paper cited. Picker searches are numbered by _citeSeq, and
// an answer counts only while its number is still the latest. The picker's outcome, including its
// failure, lands in shared members followed by notify(). The other coroutines hand their result to
// the caller and let a failed request reach it as an exception.
void WritingController::searchCitations(const QString& query, bool immediate) {
  if (_disposed) return;
  _citeTimer.reset();
  const qint64 seq = ++_citeSeq;
  _citeSearching = true;
  notify();
  if (immediate) {
    startDetached(runCiteSearch(query, seq));
  } else {
    _citeTimer =
        _clock.singleShot(citeDelay, [this, query, seq] { startDetached(runCiteSearch(query, seq)); });
  }
}

QCoro::Task<> WritingController::runCiteSearch(QString query, qint64 seq) {
  if (!_detail) {
    // Nothing to search in: the picker must not spin for ever.
    if (seq == _citeSeq && !_disposed) {
      _citeSearching = false;
      notify();
    }
    co_return;
  }
  OwnerGuard guard(this);
  auto found = co_await awaitFor(guard, _api.writing.citeSearch(_detail->requestId(), query));
  // Empty means the wait ended without an answer for this controller, so no member is touched.
  if (!found) co_return;
  if (!found->ok()) logControllerError(found->error());
  // Typing "gra" and then "grap" makes searches 1 and 2. The answer to 1 finds _citeSeq at 2 and
  // stops here, which leaves _citeSearching up for search 2. Its failure was still logged above.
  if (seq != _citeSeq || _disposed) co_return;
  if (found->ok()) {
    _citeResults = std::move(found->value());
    _citeError.reset();
  } else {
    _citeResults.clear();
    _citeError = apiErrorMessage(found->error());
  }
  _citeSearching = false;
  notify();
}

QCoro::Task<std::optional<QString>> WritingController::citationText(CiteCandidate candidate) {
  if (!_detail) co_return std::nullopt;
  OwnerGuard guard(this);
  // Read before the wait, because _detail may be replaced or reset by the time the answer comes.
  const WritingFormat writingFormat = _detail->format();
  const qint64 paperId = jsonInt(candidate.raw()->value("paper_id", Json())).value_or(0);
  QList<qint64> paperIds;
  paperIds.append(paperId);
  auto cited = co_await awaitFor(guard, _api.writing.cite(_detail->requestId(), std::move(paperIds)));
  if (!cited) co_return std::nullopt;
  cited->rethrowIfFailed();
  const CiteResult& result = cited->value();
  const QList<QString> keys = result.citedKeys();
  // The key the service answers with wins over the one the candidate carried; an empty string
  // means neither has one.
  const QString key = !keys.isEmpty() ? keys.first() : candidate.key().value_or(QString());
  // A new bibliography entry changed the generated bibliography file.
  if (!result.addedKeys().isEmpty()) startDetached(reloadTree());
  const QString formatted = result.text();
  // A source format cites by key. A plain writing, or an answer without a key, falls through to
  // the formatted text.
  if (writingFormat != WritingFormat::plain && !key.isEmpty()) co_return citationFor(writingFormat, key);
  if (!formatted.isEmpty()) co_return formatted;
  co_return std::nullopt;
}

QCoro::Task<QList<CiteCandidate>> WritingController::citedPapers(QList<qint64> paperIds) {
  if (!_detail || paperIds.isEmpty()) co_return {};
  co_return co_await _api.writing.citeSearch(_detail->requestId(), std::nullopt, std::move(paperIds));
}

QCoro::Task<CitationResolution> WritingController::resolveCitation(QString key) {
  if (!_detail) co_return CitationResolution{};
  const QString writingId = _detail->requestId();
  WritingApi* api = &_api.writing;
  OwnerGuard guard(this);
  auto found = co_await awaitFor(guard, api->citeSearch(writingId, key));
  if (!found) co_return CitationResolution{};
  found->rethrowIfFailed();
  CitationResolution resolution;
  for (const CiteCandidate& candidate : found->value()) {
    // The search may answer with looser matches, so only an equal key counts, ignoring case:
    // "smith2020" accepts "Smith2020" but not "smith2020a".
    if (candidate.key() && candidate.key()->toLower() == key.toLower()) resolution.papers.append(candidate);
  }
  if (!resolution.papers.isEmpty()) co_return resolution;
  // Reached only when no key matched, so papers and closest are never both filled.
  auto library = co_await awaitFor(guard, api->citeSearch(writingId, std::nullopt, {}, 100));
  if (!library) co_return CitationResolution{};
  library->rethrowIfFailed();
  resolution.closest = closestCandidates(key, library->value());
  co_return resolution;
}

}  // namespace quorvel
