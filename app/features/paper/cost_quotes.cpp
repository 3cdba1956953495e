#include "features/paper/cost_quotes.h"

#include <algorithm>

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// The actions whose price counts bands of pages, with their own band size
// when they give one of at least a page.
QHash<QString, qint64> pageBands(const Json& catalogue) {
  QHash<QString, qint64> bands;
  const auto actions = catalogue.is_object() ? catalogue.find("actions") : catalogue.end();
  if (!catalogue.is_object() || actions == catalogue.end() || !actions->is_object()) return bands;
  for (const auto& [key, price] : actions->items()) {
    if (!price.is_object()) continue;
    const auto unit = price.find("unit");
    if (unit == price.end() || !unit->is_string() || unit->get<std::string>() != "page_band") continue;
    const auto own = price.find("band_pages");
    const bool sized = own != price.end() && own->is_number() && own->get<double>() >= 1;
    bands.insert(QString::fromStdString(key), sized ? static_cast<qint64>(own->get<double>()) : 0);
  }
  return bands;
}

}  // namespace

CostQuotes::CostQuotes(QuorvelApi& api, QObject* parent) : ChangeNotifier(parent), _api(api) {}

CostQuotes& CostQuotes::of(ProjectSession& session, QuorvelApi& api) {
  return session.feature<CostQuotes>([&api] { return std::make_unique<CostQuotes>(api); });
}

QCoro::Task<> CostQuotes::load(bool refresh) {
  if (!_inFlight) {
    if (_catalogue && !refresh) co_return;
    if (_catalogue) {
      // Old prices must not be quoted while the new ones are on their way.
      _catalogue.reset();
      if (!_disposed) notifyListeners();
    }
    SharedRun<> run;
    _inFlight = run;
    auto started = fetch(run);
  }
  const SharedRun<> joined = *_inFlight;
  co_await joined.result();
}

QCoro::Task<> CostQuotes::fetch(SharedRun<> run) {
  const OwnerGuard guard(this);
  auto answer = co_await awaitLogged(guard, _api.credits.catalogue());
  if (!answer) {
    // The holder is gone; its callers still learn that the fetch ended.
    run.finish();
    co_return;
  }
  _inFlight.reset();
  if (answer->ok()) {
    _catalogue = CreditCatalogue::fromJson(answer->value());
    _bandPages = pageBands(answer->value());
    if (!_disposed) notifyListeners();
  }
  run.finish();
}

qint64 CostQuotes::costOf(const QString& action) const {
  if (!_catalogue) return 0;
  return _catalogue->price(action).value_or(0);
}

qint64 CostQuotes::costOf(const QString& action, std::optional<qint64> pages) const {
  const qint64 price = costOf(action);
  const auto band = _bandPages.constFind(action);
  if (!_catalogue || band == _bandPages.constEnd()) return price;
  const qint64 size =
      *band >= 1 ? *band : (_catalogue->pageBandSize() >= 1 ? _catalogue->pageBandSize() : 20);
  const qint64 count = std::max<qint64>(pages.value_or(0), 0);
  return price * std::max<qint64>((count + size - 1) / size, 1);
}

std::optional<CostQuote> CostQuotes::quoteOf(const QString& action, std::optional<qint64> pages) const {
  if (!_catalogue) return std::nullopt;
  return CostQuote{costOf(action, pages), !pages.has_value() && _bandPages.contains(action)};
}

}  // namespace quorvel
