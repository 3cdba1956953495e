/*
 * Loads the organisation's pool and saves its spend report, telling listeners when the state
 * changes. Each operation raises its flag before the first wait and lowers it once the outcome is
 * handled. Once disposed, the controller sends no more change signals, though its methods can
 * still run.
 */
#include "features/account/lab_pool_controller.h"

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/clock.h"
#include "state/app_host.h"
#include "state/logged_await.h"

namespace quorvel {

QString labReportFileName(const QDateTime& now) {
  return QStringLiteral("quorvel-lab-spend-") + now.toLocalTime().toString(QStringLiteral("yyyy-MM")) +
         QStringLiteral(".csv");
}

LabPoolController::LabPoolController(QuorvelApi& api, AppHost& host, Clock& clock, QObject* parent)
    : ChangeNotifier(parent), _api(api), _host(host), _clock(clock) {}

void LabPoolController::notify() {
  if (!_disposed) notifyListeners();
}

void LabPoolController::dispose() { _disposed = true; }

QCoro::Task<> LabPoolController::load() {
  const OwnerGuard guard(this);
  _loading = true;
  _error.reset();
  notify();
  auto request = _api.credits.organization();
  const auto answer = co_await awaitLogged(guard, std::move(request));
  if (!answer) co_return;
  if (answer->ok()) {
    // An answer without an object clears the pool and is no error. In the failing branch the pool
    // stays untouched, so the last one loaded remains visible beside the error.
    const std::optional<Json>& object = answer->value();
    _pool = object ? std::optional<LabPool>(LabPool::fromJson(*object)) : std::nullopt;
  } else {
    _error = apiErrorMessage(answer->error());
  }
  _loading = false;
  notify();
}

QCoro::Task<> LabPoolController::downloadReport(std::optional<QDateTime> now) {
  // The flag is set before anything is awaited, so a second call during a download ends here.
  if (_downloading) co_return;
  const OwnerGuard guard(this);
  _downloading = true;
  notify();
  const QString name = labReportFileName(now.value_or(_clock.now()));
  // The lambda captures nothing: the pointer and the name are parameters, which the coroutine
  // keeps in its own frame. Captures would be gone once the lambda object is.
  auto save = [](QPointer<LabPoolController> self, QString fileName) -> QCoro::Task<std::optional<QString>> {
    const QByteArray bytes = co_await self->_api.credits.organizationReport();
    // The controller may have been destroyed during the download, and the host is reached through
    // it.
    if (!self) co_return std::nullopt;
    auto saved = self->_host.saveFile(fileName, bytes, {QStringLiteral("csv")});
    const std::optional<QString> path = co_await std::move(saved);
    co_return path;
  };
  const auto outcome = co_await awaitLogged(guard, save(this, name));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(apiErrorMessage(outcome->error()), options);
  } else if (outcome->value()) {
    _host.showMessage(QStringLiteral("Saved ") + name);
  }
  _downloading = false;
  notify();
}

}  // namespace quorvel

#include "moc_lab_pool_controller.cpp"
