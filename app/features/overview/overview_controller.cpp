/*
 * Keeps one project's attention feed in step with the service. Both setScope and load, and dismiss
 * and restoreAll after a successful request, end in fetch, the only place that changes the feed.
 * Each fetch raises _generation, so when several overlap only the newest one stores its answer and
 * clears _loading. Failed fetches end as error text, while failed dismissals and restores reach
 * the caller as exceptions.
 */
#include "features/overview/overview_controller.h"

#include "data/api/endpoint_support.h"
#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "models/json.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

using endpoint::apiPath;
using endpoint::Fields;

OverviewController::OverviewController(QuorvelApi& api, QString projectId, QObject* parent)
    : ChangeNotifier(parent), _api(api), _projectId(std::move(projectId)) {}

OverviewController& OverviewController::of(ProjectSession& session, QuorvelApi& api) {
  return session.feature<OverviewController>(
      [&] { return std::make_unique<OverviewController>(api, session.projectId()); });
}

QString OverviewController::path() const { return apiPath("/projects/", _projectId, "/overview"); }

void OverviewController::notify() {
  // Disposal only silences the controller; a fetch that is still running may store its answer
  // afterwards.
  if (!_disposed) notifyListeners();
}

void OverviewController::dispose() {
  _disposed = true;
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

QCoro::Task<> OverviewController::setScope(std::optional<qint64> folderId, std::optional<QString> tag) {
  _folderId = folderId;
  _tag = std::move(tag);
  // Skips the _loading check that load makes, since a running fetch was asked with the old scope.
  co_await fetch();
}

QCoro::Task<> OverviewController::load() {
  if (_loading) co_return;
  co_await fetch();
}

QCoro::Task<> OverviewController::fetch() {
  ++_generation;
  // Must follow the increment: the guard is bound to this fetch's own number and fails once
  // another fetch starts.
  const OwnerGuard guard(this, _generation);
  _loading = true;
  _error.reset();
  notify();
  Fields query;
  // A part of the scope that is not set is left out of the query altogether.
  query.setWhenGiven("folder_id", _folderId).setWhenGiven("tag", _tag);
  auto answer = co_await awaitLogged(guard, endpoint::getObject(_api.client, path(), std::move(query)));
  // Gone, or a newer fetch owns the feed and `loading` now.
  if (!answer) co_return;
  if (answer->ok()) {
    // Missing or unreadable fields fall back to empty values, so an answer of {} clears the feed
    // and is not an error.
    const ProjectOverviewWire feed(shareJson(std::move(answer->value())));
    _attention = feed.attention().value_or(QList<OverviewAttentionItemWire>());
    _dismissedCount = feed.dismissedCount().value_or(0);
    const auto since = feed.sinceLastVisit();
    _events = since ? since->events().value_or(QList<OverviewEventWire>()) : QList<OverviewEventWire>();
    _lastVisitAt = since ? since->lastVisitAt() : std::nullopt;
  } else {
    _error = apiErrorMessage(answer->error());
  }
  // Reached only by the newest fetch, after success and failure alike, so the flag cannot stay
  // raised.
  _loading = false;
  notify();
}

QCoro::Task<> OverviewController::dismiss(QString key) {
  const OwnerGuard guard(this);
  // A failure throws out of this await, so neither the reload nor any change to the feed happens.
  co_await endpoint::sendOnly(_api.client, endpoint::verb::post, path() + QStringLiteral("/dismissals"),
                              Fields().set("key", key).json());
  // The guard ignores the generation: a fetch started meanwhile must not cancel the reload, only
  // the end of the controller may.
  if (!guard) co_return;
  // A fetch that was already running may answer with the item still in it,
  // so the feed is fetched again even then.
  co_await fetch();
}

QCoro::Task<> OverviewController::restoreAll() {
  const OwnerGuard guard(this);
  co_await endpoint::sendOnly(_api.client, endpoint::verb::del, path() + QStringLiteral("/dismissals"));
  if (!guard) co_return;
  co_await fetch();
}

}  // namespace quorvel

#include "moc_overview_controller.cpp"
