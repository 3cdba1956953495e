#pragma once

// The account's credit ledger in three widening views: the ten latest
// movements of the current cycle, the whole cycle and all activity, the last
// two fetched fifty rows at a time; and the usage CSV, saved where the user
// chooses. The last view opened wins: a page asked for an older view is
// dropped when it arrives.
//
// The ledger is live while it is paged by offset: a movement booked between
// two pages shifts the next page, which would repeat the rows at its top. A
// page's rows equal in every field to rows already shown are dropped, and
// the next offset counts the rows the service sent, not those kept.

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "models/change_notifier.h"
#include "models/credits.h"

namespace quorvel {

class AppHost;
class Clock;
class QuorvelApi;

enum class ActivityMode { recent, cycle, all };

// The label of the footer button of a view; none when there is nothing more.
std::optional<QString> activityFooterLabel(ActivityMode mode, bool hasMore);

class CreditActivityController : public ChangeNotifier {
  Q_OBJECT
 public:
  static constexpr int kRecentRows = 10;
  static constexpr int kPageRows = 50;
  static constexpr auto kCsvName = "quorvel-credit-usage.csv";

  // All three outlive the controller; the clock stands in for a row's
  // missing time.
  CreditActivityController(QuorvelApi& api, AppHost& host, Clock& clock, QObject* parent = nullptr);

  QCoro::Task<> load();
  QCoro::Task<> showMore();
  QCoro::Task<> retry();
  QCoro::Task<> exportCsv();
  void dispose();

  [[nodiscard]] ActivityMode mode() const { return _mode; }
  [[nodiscard]] const QList<LedgerRow>& rows() const { return _rows; }
  [[nodiscard]] bool hasMore() const { return _hasMore; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool loadingMore() const { return _loadingMore; }
  [[nodiscard]] bool exporting() const { return _exporting; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] bool disposed() const { return _disposed; }

 private:
  enum class LastAction { none, open, more };
  QCoro::Task<> open(ActivityMode mode);
  QCoro::Task<> loadMore();
  void notify();

  QuorvelApi& _api;
  AppHost& _host;
  Clock& _clock;
  ActivityMode _mode = ActivityMode::recent;
  QList<LedgerRow> _rows;
  // Every row shown, by all its fields, and how many rows the service sent
  // for this view.
  QSet<QString> _shownKeys;
  qint64 _fetched = 0;
  bool _hasMore = false;
  bool _loading = true;
  bool _loadingMore = false;
  bool _exporting = false;
  std::optional<QString> _error;
  LastAction _lastAction = LastAction::none;
  ActivityMode _lastMode = ActivityMode::recent;
  int _generation = 0;
  bool _disposed = false;
};

}  // namespace quorvel
