#pragma once

// The endpoint group of the account's credits: balance, summary, ledger, CSV
// exports, price list and catalogue, storage, the Lab organisation and a
// project's balance. Beside the shared client it holds only the one balance
// request that concurrent callers share.

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/api/credit_balance.h"
#include "models/credits.h"
#include "models/json.h"

namespace quorvel {

class ApiClient;

class CreditsApi {
 public:
  explicit CreditsApi(ApiClient& client);
  ~CreditsApi();

  CreditsApi(const CreditsApi&) = delete;
  CreditsApi& operator=(const CreditsApi&) = delete;

  // The balance object. Callers that ask while a request made under the same
  // token is still under way share its answer or its failure; a call after the
  // token changed starts a request of its own.
  QCoro::Task<Json> balance();
  QCoro::Task<CreditSummary> summary();
  QCoro::Task<Json> ledger(qint64 limit, qint64 offset = 0, bool cycle = false);
  QCoro::Task<QByteArray> usageCsv();
  QCoro::Task<Json> priceList();
  QCoro::Task<Json> catalogue();
  QCoro::Task<StorageUsage> storage();
  // Absent unless the service answers a JSON object.
  QCoro::Task<std::optional<Json>> organization();
  QCoro::Task<QByteArray> organizationReport();
  // The project's own credits when the service has a balance object for it,
  // else the payer balance of its Ask quote; absent when neither has one.
  QCoro::Task<std::optional<CreditBalance>> projectBalance(QString projectId);

 private:
  struct BalanceFlight;
  struct BalanceSlot;

  static QCoro::Task<> runBalance(ApiClient& client, std::shared_ptr<BalanceSlot> slot,
                                  std::shared_ptr<BalanceFlight> flight);
  // The request in flight for the current token, started when there is none.
  std::shared_ptr<BalanceFlight> joinBalance();

  ApiClient& _client;
  std::shared_ptr<BalanceSlot> _balance;
};

}  // namespace quorvel
