#pragma once

// The published price list, for reading: no list and no error means it is
// being fetched.

#include <QCoroTask>
#include <QString>

#include <optional>

#include "models/change_notifier.h"
#include "models/price_list.h"

namespace quorvel {

class QuorvelApi;

class PriceListController : public ChangeNotifier {
  Q_OBJECT
 public:
  explicit PriceListController(QuorvelApi& api, QObject* parent = nullptr);

  QCoro::Task<> load();
  void dispose();

  [[nodiscard]] const std::optional<PriceList>& priceList() const { return _priceList; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }

 private:
  void notify();

  QuorvelApi& _api;
  std::optional<PriceList> _priceList;
  std::optional<QString> _error;
  bool _disposed = false;
};

}  // namespace quorvel
