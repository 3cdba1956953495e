#include "data/api/credits_api.h"

#include <exception>
#include <utility>

#include "data/api/endpoint_support.h"
#include "data/async/shared_run.h"
#include "data/async/start_detached.h"
#include "models/json_helpers.h"
#include "models/value_reading.h"

namespace quorvel {

using endpoint::apiPath;
using endpoint::Fields;

// One request, joined by every caller that asks under its token.
struct CreditsApi::Flight {
  qint64 generation = 0;
  SharedRun<Json> run;
};

// Shared by the endpoint object and the request under way, so a request that
// ends after the endpoint object is gone touches only this. A slot that keeps
// answers holds the last one with the token it was asked under.
struct CreditsApi::Slot {
  explicit Slot(bool keeps) : keeps(keeps) {}
  const bool keeps;
  std::shared_ptr<Flight> current;
  std::optional<Json> kept;
  qint64 keptGeneration = 0;
};

namespace {

const QString billingCredits = QStringLiteral("/billing/credits");
const QString creditCatalogue = QStringLiteral("/billing/credit-catalogue");

}  // namespace

CreditsApi::CreditsApi(ApiClient& client)
    : _client(client), _balance(std::make_shared<Slot>(false)), _catalogue(std::make_shared<Slot>(true)) {}

CreditsApi::~CreditsApi() = default;

QCoro::Task<> CreditsApi::runShared(ApiClient& client, QString path, std::shared_ptr<Slot> slot,
                                    std::shared_ptr<Flight> flight) {
  std::optional<Json> value;
  std::exception_ptr error;
  try {
    value = co_await endpoint::getObject(client, path);
  } catch (...) {
    error = std::current_exception();
  }
  // Cleared before anyone is woken, so a caller that asks again on waking
  // starts a fresh request. An answer a newer token's request overtook is
  // not kept.
  if (slot->current == flight) {
    slot->current.reset();
    if (slot->keeps && value) {
      slot->kept = *value;
      slot->keptGeneration = flight->generation;
    }
  }
  if (error) {
    flight->run.fail(error);
  } else {
    flight->run.finish(std::move(*value));
  }
}

std::shared_ptr<CreditsApi::Flight> CreditsApi::join(const std::shared_ptr<Slot>& slot, const QString& path) {
  const qint64 generation = _client.tokenGeneration();
  if (slot->current && slot->current->generation == generation) return slot->current;
  auto flight = std::make_shared<Flight>();
  flight->generation = generation;
  slot->current = flight;
  // The request runs on its own; its callers join the flight. The run keeps
  // its own failure in the flight, so only a fault past that is logged.
  startDetached(runShared(_client, path, slot, flight));
  return flight;
}

QCoro::Task<Json> CreditsApi::balance() {
  // The flight is held here, so its run outlives the endpoint object.
  const std::shared_ptr<Flight> flight = join(_balance, billingCredits);
  co_return co_await flight->run.result();
}

QCoro::Task<CreditSummary> CreditsApi::summary() {
  co_return co_await endpoint::getValue<CreditSummary>(_client, QStringLiteral("/billing/credits/summary"));
}

QCoro::Task<Json> CreditsApi::ledger(qint64 limit, qint64 offset, bool cycle) {
  Fields query;
  query.set("limit", limit).set("offset", offset);
  if (cycle) query.set("cycle", true);
  co_return co_await endpoint::getObject(_client, QStringLiteral("/billing/credits/ledger"),
                                         std::move(query));
}

QCoro::Task<QByteArray> CreditsApi::usageCsv() {
  co_return co_await _client.getBytes(QStringLiteral("/billing/credits/usage.csv"));
}

QCoro::Task<Json> CreditsApi::priceList() {
  co_return co_await endpoint::getObject(_client, QStringLiteral("/billing/price-list"));
}

QCoro::Task<Json> CreditsApi::catalogue(bool refresh) {
  if (refresh) _catalogue->kept.reset();
  if (_catalogue->kept && _catalogue->keptGeneration == _client.tokenGeneration())
    // A copy made here: QCoro stores a co_returned non-const lvalue by moving
    // from it, which would leave the kept answer empty for every later caller.
    co_return Json(*_catalogue->kept);
  const std::shared_ptr<Flight> flight = join(_catalogue, creditCatalogue);
  co_return co_await flight->run.result();
}

QCoro::Task<StorageUsage> CreditsApi::storage() {
  co_return co_await endpoint::getValue<StorageUsage>(_client, QStringLiteral("/billing/storage"));
}

QCoro::Task<std::optional<Json>> CreditsApi::organization() {
  std::optional<Json> body = co_await _client.getData(QStringLiteral("/billing/organization"));
  if (!body || !body->is_object()) co_return std::nullopt;
  co_return body;
}

QCoro::Task<QByteArray> CreditsApi::organizationReport() {
  co_return co_await _client.getBytes(QStringLiteral("/billing/organization/report.csv"));
}

QCoro::Task<std::optional<CreditBalance>> CreditsApi::projectBalance(QString projectId) {
  Json credits = co_await endpoint::getObject(_client, apiPath("/projects/", projectId, "/credits"));
  const auto own = credits.find("balance");
  if (own != credits.end() && own->is_object())
    co_return CreditBalance::fromProject(shareJson(std::move(credits)));

  const Json quote = co_await endpoint::getObject(_client, apiPath("/projects/", projectId, "/ask/quote"));
  const auto payer = quote.find("balance");
  if (payer == quote.end()) co_return std::nullopt;
  // Null reads as absent; a value that is not a number throws JsonTypeError.
  const std::optional<qint64> available = jsonInt(*payer);
  if (!available) co_return std::nullopt;
  CreditBalance out;
  out.balance = *available;
  out.isOwn = false;
  const auto name = quote.find("payer_name");
  if (name != quote.end()) out.payerName = nonEmptyText(*name);
  co_return out;
}

}  // namespace quorvel
