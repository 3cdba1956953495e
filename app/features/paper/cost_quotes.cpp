#include "features/paper/cost_quotes.h"

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

CostQuotes::CostQuotes(QuorvelApi& api, QObject* parent) : ChangeNotifier(parent), _api(api) {}

CostQuotes& CostQuotes::of(ProjectSession& session, QuorvelApi& api) {
  return session.feature<CostQuotes>([&api] { return std::make_unique<CostQuotes>(api); });
}

QCoro::Task<> CostQuotes::load(bool refresh) {
  if (_inFlight) {
    const SharedRun<> joined = *_inFlight;
    co_await joined.result();
    co_return;
  }
  if (_catalogue && !refresh) co_return;
  if (_catalogue) {
    // Old prices must not be quoted while the new ones are on their way.
    _catalogue.reset();
    if (!_disposed) notifyListeners();
  }
  // The fetch may end before it first waits (an answer the client already
  // holds), and then it has forgotten the run again: this caller keeps its own.
  const SharedRun<> run;
  _inFlight = run;
  startDetached(fetch(run, refresh));
  co_await run.result();
}

QCoro::Task<> CostQuotes::fetch(SharedRun<> run, bool refresh) {
  const OwnerGuard guard(this);
  auto answer = co_await awaitLogged(guard, _api.credits.catalogue(refresh));
  if (!answer) {
    // The holder is gone; its callers still learn that the fetch ended.
    run.finish();
    co_return;
  }
  _inFlight.reset();
  if (answer->ok()) {
    const Json& body = answer->value();
    if (auto read = readLogged([&] { return CreditCatalogue::fromJson(body); }))
      _catalogue = std::move(*read);
    if (!_disposed) notifyListeners();
  }
  run.finish();
}

qint64 CostQuotes::costOf(const QString& action) const { return costOf(action, std::nullopt); }

qint64 CostQuotes::costOf(const QString& action, std::optional<qint64> pages) const {
  return _catalogue ? _catalogue->costOf(action, pages) : 0;
}

std::optional<CostQuote> CostQuotes::quoteOf(const QString& action, std::optional<qint64> pages) const {
  if (!_catalogue) return std::nullopt;
  const auto price = _catalogue->actionPrice(action);
  const bool banded = price && price->unit == u"page_band";
  return CostQuote{_catalogue->costOf(action, pages), !pages.has_value() && banded};
}

}  // namespace quorvel

#include "moc_cost_quotes.cpp"
