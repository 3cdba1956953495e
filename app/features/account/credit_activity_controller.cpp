/*
 * Pages through the credit ledger in three widening views and exports the usage as a file. `open`
 * starts a view and replaces the rows with its first page, `loadMore` appends to them, and
 * `showMore` and `retry` choose between the two. Each `open` raises `_generation`, and an answer
 * that comes back under an older number is dropped. The export has its own flag and does not touch
 * the rows.
 */
#include "features/account/credit_activity_controller.h"

#include <QFileInfo>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/clock.h"
#include "state/app_host.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

// Every field of a row, so two rows with the same key are the same movement.
QString rowKey(const LedgerRow& row) {
  // The time is put in UTC so that one instant gives one key in any zone. A missing target or
  // project becomes "\x01", which keeps it apart from an empty text, and the zero character
  // between the fields stops neighbours from running together.
  return QStringList{row.when.toUTC().toString(Qt::ISODateWithMs),
                     row.task,
                     row.target.value_or(QStringLiteral("\x01")),
                     row.projectName.value_or(QStringLiteral("\x01")),
                     QString::number(row.amount),
                     QString::number(row.balanceAfter),
                     row.icon,
                     row.state}
      .join(QChar(0));
}

}  // namespace

// Each label announces the step `showMore` takes from the same mode and `hasMore`, so the two must
// change together. None means that the whole ledger is shown.
std::optional<QString> activityFooterLabel(ActivityMode mode, bool hasMore) {
  switch (mode) {
    case ActivityMode::recent:
      return hasMore ? QStringLiteral("Show the full cycle") : QStringLiteral("Show earlier activity");
    case ActivityMode::cycle:
      return hasMore ? QStringLiteral("Show more") : QStringLiteral("Show earlier activity");
    case ActivityMode::all:
      break;
  }
  if (hasMore) return QStringLiteral("Show more");
  return std::nullopt;
}

CreditActivityController::CreditActivityController(QuorvelApi& api, AppHost& host, Clock& clock,
                                                   QObject* parent)
    : ChangeNotifier(parent), _api(api), _host(host), _clock(clock) {}

void CreditActivityController::notify() {
  if (!_disposed) notifyListeners();
}

// Requests under way are not cancelled; their answers may still update the fields, but silently.
void CreditActivityController::dispose() { _disposed = true; }

QCoro::Task<> CreditActivityController::load() { co_await open(ActivityMode::recent); }

// A failed `loadMore` leaves `_fetched` as it was, so repeating it asks for the same page. Before
// the first action this is a plain load.
QCoro::Task<> CreditActivityController::retry() {
  if (_lastAction == LastAction::more) {
    co_await loadMore();
  } else if (_lastAction == LastAction::open) {
    co_await open(_lastMode);
  } else {
    co_await load();
  }
}

QCoro::Task<> CreditActivityController::showMore() {
  switch (_mode) {
    case ActivityMode::recent:
      co_await open(_hasMore ? ActivityMode::cycle : ActivityMode::all);
      co_return;
    case ActivityMode::cycle:
      if (_hasMore) {
        co_await loadMore();
      } else {
        co_await open(ActivityMode::all);
      }
      co_return;
    case ActivityMode::all:
      if (_hasMore) co_await loadMore();
      co_return;
  }
}

QCoro::Task<> CreditActivityController::open(ActivityMode mode) {
  const OwnerGuard guard(this);
  _lastAction = LastAction::open;
  _lastMode = mode;
  const int generation = ++_generation;
  _mode = mode;
  _loading = true;
  // A `loadMore` still waiting becomes stale with the new generation and returns without clearing
  // its flag, so the flag is cleared here. Otherwise further pages would stay blocked.
  _loadingMore = false;
  _error.reset();
  // The wider views keep the rows on screen until their first page comes.
  if (mode == ActivityMode::recent) {
    _rows.clear();
    _shownKeys.clear();
  }
  notify();
  const qint64 limit = mode == ActivityMode::recent ? kRecentRows : kPageRows;
  auto request = _api.credits.ledger(limit, 0, mode != ActivityMode::all);
  const auto answer = co_await awaitLogged(guard, std::move(request));
  // An empty answer returns before any member is read, so this order of the two tests matters.
  if (!answer || generation != _generation) co_return;
  if (answer->ok()) {
    const LedgerPage page = LedgerPage::fromJson(shareJson(answer->value()), _clock.now().toLocalTime());
    _rows = page.entries;
    _shownKeys.clear();
    for (const LedgerRow& row : _rows) _shownKeys.insert(rowKey(row));
    _fetched = page.entries.size();
    _hasMore = page.hasMore;
  } else {
    _error = apiErrorMessage(answer->error());
  }
  _loading = false;
  notify();
}

QCoro::Task<> CreditActivityController::loadMore() {
  if (_loadingMore) co_return;
  const OwnerGuard guard(this);
  _lastAction = LastAction::more;
  const int generation = _generation;
  _loadingMore = true;
  _error.reset();
  notify();
  auto request = _api.credits.ledger(kPageRows, _fetched, _mode == ActivityMode::cycle);
  const auto answer = co_await awaitLogged(guard, std::move(request));
  if (!answer || generation != _generation) co_return;
  if (answer->ok()) {
    const LedgerPage page = LedgerPage::fromJson(shareJson(answer->value()), _clock.now().toLocalTime());
    // The offset counts the rows received, not those shown. With 40 fetched and a next page of 40
    // that repeats 2, `_fetched` becomes 80 while the list grows to 78; counting shown rows would
    // ask for some of them again.
    _fetched += page.entries.size();
    QList<LedgerRow> rows = _rows;
    for (const LedgerRow& row : page.entries) {
      if (!_shownKeys.contains(rowKey(row))) {
        _shownKeys.insert(rowKey(row));
        rows.append(row);
      }
    }
    _rows = std::move(rows);
    _hasMore = page.hasMore;
  } else {
    _error = apiErrorMessage(answer->error());
  }
  _loadingMore = false;
  notify();
}

QCoro::Task<> CreditActivityController::exportCsv() {
  if (_exporting) co_return;
  const OwnerGuard guard(this);
  _exporting = true;
  notify();
  // The controller may be deleted during the download, so the coroutine holds a `QPointer` and
  // tests it before using the host. After the save it touches only its own locals.
  auto save = [](QPointer<CreditActivityController> self) -> QCoro::Task<std::optional<QString>> {
    const QByteArray bytes = co_await self->_api.credits.usageCsv();
    if (!self) co_return std::nullopt;
    auto saved = self->_host.saveFile(QString::fromLatin1(kCsvName), bytes, {QStringLiteral("csv")});
    const std::optional<QString> path = co_await std::move(saved);
    co_return path;
  };
  const auto outcome = co_await awaitLogged(guard, save(this));
  if (!outcome) co_return;
  // A failure goes to the host as a message and leaves `_error` alone, so `retry` never repeats an
  // export. Success without a path shows nothing, and in all three cases the flag is cleared
  // below.
  if (!outcome->ok()) {
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(apiErrorMessage(outcome->error()), options);
  } else if (outcome->value()) {
    // The user may have named the file otherwise in the save dialog.
    _host.showMessage(QStringLiteral("Saved ") + QFileInfo(*outcome->value()).fileName());
  }
  _exporting = false;
  notify();
}

}  // namespace quorvel

#include "moc_credit_activity_controller.cpp"
