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
  // The price catalogue, asked once per token: callers that ask while the
  // request runs share it, and its answer is kept for later callers until the
  // token changes. `refresh` forgets the kept answer and asks again (joining
  // a request already under way). A failure is not kept.
  QCoro::Task<Json> catalogue(bool refresh = false);
  QCoro::Task<StorageUsage> storage();
  // Absent unless the service answers a JSON object.
  QCoro::Task<std::optional<Json>> organization();
  QCoro::Task<QByteArray> organizationReport();
  // The project's own credits when the service has a balance object for it,
  // else the payer balance of its Ask quote; absent when neither has one.
  QCoro::Task<std::optional<CreditBalance>> projectBalance(QString projectId);

 private:
  struct Flight;
  struct Slot;

  static QCoro::Task<> runShared(ApiClient& client, QString path, std::shared_ptr<Slot> slot,
                                 std::shared_ptr<Flight> flight);
  // The slot's request in flight for the current token, started when there is none.
  std::shared_ptr<Flight> join(const std::shared_ptr<Slot>& slot, const QString& path);

  ApiClient& _client;
  std::shared_ptr<Slot> _balance;
  std::shared_ptr<Slot> _catalogue;
};

}  // namespace quorvel
