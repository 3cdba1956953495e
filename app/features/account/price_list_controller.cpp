/*
 * Fetches the price list on request and keeps the parsed list or an error text, telling listeners
 * when a fetch starts and when its answer is in. A failed reload sets the error but leaves an
 * earlier list in place.
 */
#include "features/account/price_list_controller.h"

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "state/logged_await.h"

namespace quorvel {

PriceListController::PriceListController(QuorvelApi& api, QObject* parent)
    : ChangeNotifier(parent), _api(api) {}

void PriceListController::notify() {
  if (!_disposed) notifyListeners();
}

void PriceListController::dispose() { _disposed = true; }

QCoro::Task<> PriceListController::load() {
  const OwnerGuard guard(this);
  // Without a list, clearing the error puts readers back in the fetching state.
  _error.reset();
  notify();
  auto request = _api.credits.priceList();
  const auto answer = co_await awaitLogged(guard, std::move(request));
  if (!answer) co_return;
  if (answer->ok()) {
    _priceList = PriceList::fromJson(answer->value());
  } else {
    _error = apiErrorMessage(answer->error());
  }
  notify();
}

}  // namespace quorvel

#include "moc_price_list_controller.cpp"
