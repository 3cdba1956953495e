/*
 * Fetches a project's analytics for one scope, plus the folder and tag options, and derives the
 * select texts and bar heights from them. Each analytics request raises _generation, and guards
 * made with that number let only the newest answer change the data, the error and the loading
 * flag. fetchAnalytics raises the flag but leaves clearing it to load or setScope. Failed option
 * requests are dropped silently.
 */
#include "features/overview/analytics_controller.h"

#include <algorithm>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

// Appends a node before its children, so the flat list reads like the expanded tree; depth grows
// by one per level.
void appendFolders(const QList<FolderNode>& nodes, int depth, QList<FolderOption>& out) {
  for (const FolderNode& node : nodes) {
    out.append({node.id(), node.name(), depth});
    appendFolders(node.children(), depth + 1, out);
  }
}

}  // namespace

QList<FolderOption> folderOptionsOf(const QList<FolderNode>& roots) {
  QList<FolderOption> out;
  appendFolders(roots, 0, out);
  return out;
}

QString folderOptionText(const FolderOption& option) { return QString(option.depth * 2, u' ') + option.name; }

AnalyticsController::AnalyticsController(QuorvelApi& api, QString projectId, QObject* parent)
    : ChangeNotifier(parent), _api(api), _projectId(std::move(projectId)) {}

void AnalyticsController::notify() {
  if (!_disposed) notifyListeners();
}

void AnalyticsController::dispose() {
  _disposed = true;
  // Cuts off every listener of the signal. A running request is not stopped, and its answer may
  // still be stored.
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

// Relies on fetchAnalytics raising _loading before its first suspension; a second load then
// returns at once.
QCoro::Task<> AnalyticsController::load() {
  if (_loading) co_return;
  // Tied to the object alone, without the generation, so that a scope change during the load does
  // not end it: the options still belong to the project.
  const OwnerGuard guard(this);
  // The three requests run at the same time: each task runs up to its
  // request before the next one starts.
  QCoro::Task<> analytics = fetchAnalytics();
  // Must be made after fetchAnalytics has started, since that call raises _generation. Made
  // earlier, it would be stale at once and _loading would stay true.
  const OwnerGuard current(this, _generation);
  QCoro::Task<> folders = loadFolders();
  QCoro::Task<> tags = loadTags();
  co_await std::move(analytics);
  co_await std::move(folders);
  co_await std::move(tags);
  if (!guard) co_return;
  // A scope chosen meanwhile owns `loading`; its own answer clears it.
  if (current) _loading = false;
  notify();
}

// Unlike load, it does not look at _loading: a new scope starts its request at once and makes the
// running one stale.
QCoro::Task<> AnalyticsController::setScope(std::optional<qint64> folderId, std::optional<QString> tag) {
  _folderId = folderId;
  _tag = std::move(tag);
  QCoro::Task<> analytics = fetchAnalytics();
  const OwnerGuard guard(this, _generation);
  co_await std::move(analytics);
  if (!guard) co_return;
  _loading = false;
  notify();
}

QCoro::Task<> AnalyticsController::fetchAnalytics() {
  ++_generation;
  const OwnerGuard guard(this, _generation);
  _loading = true;
  _error.reset();
  notify();
  auto answer = co_await awaitLogged(guard, _api.analytics.get(_projectId, _folderId, _tag));
  // Nothing here may touch a member once the guard has failed: the controller may be gone, or a
  // newer request owns the state.
  if (!answer) co_return;
  if (answer->ok()) {
    _analytics = std::move(answer->value());
  } else {
    _error = apiErrorMessage(answer->error());
  }
}

QCoro::Task<> AnalyticsController::loadFolders() {
  const OwnerGuard guard(this);
  auto tree = co_await awaitLogged(guard, _api.library.folderTree(_projectId));
  // Leaves the previous options in place on failure and sets no error text.
  if (!tree || !tree->ok()) co_return;
  _folders = folderOptionsOf(tree->value());
}

QCoro::Task<> AnalyticsController::loadTags() {
  const OwnerGuard guard(this);
  auto tags = co_await awaitLogged(guard, _api.analytics.tags(_projectId));
  if (!tags || !tags->ok()) co_return;
  _tags = tagOptionNames(tags->value());
}

QString AnalyticsController::folderLabel() const {
  if (_folderId) {
    const auto found = std::find_if(_folders.cbegin(), _folders.cend(),
                                    [&](const FolderOption& option) { return option.id == *_folderId; });
    if (found != _folders.cend()) return found->name;
  }
  return QStringLiteral("All");
}

qint64 AnalyticsController::yearMax() const {
  // Starting at 1 keeps yearBarHeight from dividing by zero when there are no buckets or all
  // counts are 0.
  qint64 largest = 1;
  if (_analytics) {
    for (const PublicationYearBucket& bucket : _analytics->publicationYears)
      largest = std::max(largest, bucket.count);
  }
  return largest;
}

double AnalyticsController::yearBarHeight(const PublicationYearBucket& bucket) const {
  // With counts 3 and 12 the smaller bar is 3 / 12 * 150 = 37.5 and the larger one 150. The clamp
  // turns a negative count into 0.
  const double height = double(bucket.count) / double(yearMax()) * kYearBarMaxHeight;
  return std::clamp(height, 0.0, kYearBarMaxHeight);
}

}  // namespace quorvel

#include "moc_analytics_controller.cpp"
