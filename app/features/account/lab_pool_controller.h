#pragma once

// The Lab pool of the signed-in account: the organisation whose seats share
// one balance, and its spend report, a CSV named after the local month.

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

#include "models/change_notifier.h"
#include "models/price_list.h"

namespace quorvel {

class AppHost;
class Clock;
class QuorvelApi;

// "quorvel-lab-spend-2025-03.csv": the month of `now` in local time.
QString labReportFileName(const QDateTime& now);

class LabPoolController : public ChangeNotifier {
  Q_OBJECT
 public:
  // All three outlive the controller; the clock gives the report's month.
  LabPoolController(QuorvelApi& api, AppHost& host, Clock& clock, QObject* parent = nullptr);

  QCoro::Task<> load();
  // `now` names the month; the clock's local time when none is given.
  QCoro::Task<> downloadReport(std::optional<QDateTime> now = std::nullopt);
  void dispose();

  [[nodiscard]] const std::optional<LabPool>& pool() const { return _pool; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool downloading() const { return _downloading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }

 private:
  void notify();

  QuorvelApi& _api;
  AppHost& _host;
  Clock& _clock;
  std::optional<LabPool> _pool;
  bool _loading = true;
  bool _downloading = false;
  std::optional<QString> _error;
  bool _disposed = false;
};

}  // namespace quorvel
