/*
 * Loads and saves one project's view settings across the local store, the account preferences and
 * the outbox. Saves form a chain: each takes the current end, puts its own step there and starts
 * runSave, which waits for the step before it. A load waits for the end of the chain as it stood
 * when the load began, then reads the three sources in turn. The save count and the store's
 * account generation, noted at the start, tell it after each stretch of waiting whether its result
 * still holds.
 */
#include "features/library/project_view_preferences.h"

#include <QHash>

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "models/json_helpers.h"
#include "models/json_reading.h"
#include "models/queued_write.h"
#include "services/local_error_log.h"
#include "services/sync_service.h"
#include "state/app_controller.h"

namespace quorvel {

namespace {

// The preferences are keyed by view name and project id, which no fixed
// record describes, so they are walked as objects; anything else reads as an
// empty object.
const Json& objectAt(const Json& value, const std::string& key) {
  // Static because the function returns a reference, which must outlive the call.
  static const Json empty = Json::object();
  if (!value.is_object()) return empty;
  const auto found = value.find(key);
  return found != value.end() && found->is_object() ? *found : empty;
}

// Replaces whole top-level values: a nested object in the source takes the place of the target's
// and is not merged into it.
void addOver(Json& target, const Json& source) {
  for (const auto& [key, value] : source.items()) target[key] = value;
}

}  // namespace

ProjectViewPreferences::ProjectViewPreferences(QuorvelApi& api, QString localKey, AppController& app,
                                               QString projectId, QString viewName, QObject* parent)
    : QObject(parent),
      _api(api),
      _app(app),
      _localKey(std::move(localKey)),
      _projectId(std::move(projectId)),
      _viewName(std::move(viewName)) {
  // The chain starts finished; otherwise the first load or save would wait for a step that nothing
  // ends.
  _saveChain.finish();
}

QString ProjectViewPreferences::label() const {
  return _viewName == u"graphs" ? QStringLiteral("Graph display settings")
                                : QStringLiteral("Library view settings");
}

Json ProjectViewPreferences::projectSettings(const Json& preferences) const {
  return objectAt(objectAt(objectAt(preferences, "library"), _viewName.toStdString()),
                  _projectId.toStdString());
}

QCoro::Task<std::optional<Json>> ProjectViewPreferences::load() {
  const OwnerGuard guard(this);
  // Counted before the wait: a save made after this load began runs beside
  // its reads, so what they give may already be older than that save.
  const qint64 saves = _saveCount;
  // A copy, so a save that replaces the chain end during the wait does not prolong this load.
  const SharedRun<> pending = _saveChain;
  co_await capture(pending.result());
  if (!guard) co_return std::nullopt;
  LocalStore& store = _app.store();
  const qint64 account = store.accountGeneration();
  const auto stillCurrent = [&] {
    return guard && !_disposed && store.accountGeneration() == account && _saveCount == saves;
  };
  Json merged = Json::object();

  // Each source that cannot be read is left out of the merge.
  const QString localKey = _localKey;
  const auto local = co_await capture(store.value(localKey));
  if (!guard) co_return std::nullopt;
  if (local.ok() && local.value()) {
    // Parsing without exceptions: malformed text gives a discarded value, which is not an object,
    // and the merge stays empty.
    const Json parsed = Json::parse(local.value()->toStdString(), nullptr, false);
    if (parsed.is_object()) merged = parsed;
  }

  if (_app.online()) {
    const auto remote = co_await capture(_api.account.preferences());
    if (!guard) co_return std::nullopt;
    // The account may have changed during the request, so the generation is compared before the
    // answer is merged.
    if (remote.ok() && store.accountGeneration() == account) addOver(merged, projectSettings(remote.value()));
  }

  const auto queued = co_await capture(store.outbox());
  if (!guard) co_return std::nullopt;
  if (queued.ok()) {
    // Applied in outbox order, so for a key queued twice the later entry wins.
    for (const QueuedWrite& write : queued.value()) {
      if (write.kind != QueuedWrite::kApi) continue;
      if (jsonString(jsonMember(write.payload, "path")) != kPreferencesPath) continue;
      addOver(merged, projectSettings(jsonMember(write.payload, "body")));
    }
  }

  if (!stillCurrent()) co_return std::nullopt;
  _values = merged;
  if (!merged.empty()) {
    const QString text = QString::fromStdString(merged.dump());
    LocalStore* target = &store;
    // The write may run after this object is gone, so it holds a guarded pointer and copies of the
    // values it needs.
    const QPointer<ProjectViewPreferences> self(this);
    auto write = [target, self, account, saves, localKey, text](Transaction& transaction) -> QCoro::Task<> {
      target->requireAccountGeneration(account);
      // Tested again inside the transaction: a save may have begun since the last check, and its
      // newer local text must not be overwritten.
      if (self && !self->_disposed && self->_saveCount == saves)
        co_await target->setValueIn(transaction, localKey, text);
    };
    auto storing = store.transaction(std::move(write));
    const auto stored = co_await capture(std::move(storing));
    if (!guard || !stored.ok()) co_return std::nullopt;
  }
  if (!stillCurrent()) co_return std::nullopt;
  co_return merged;
}

QCoro::Task<> ProjectViewPreferences::save(Json local, Json account) {
  if (_disposed) co_return;
  Json changed = Json::object();
  if (account.is_object()) {
    for (const auto& [key, value] : account.items()) {
      // Compares the serialised text, so 1 and 1.0 count as different. With {"sort":"title"}
      // known, an account of {"sort":"title","dense":true} leaves only "dense" in the changed
      // keys.
      const auto known = _values.find(key);
      if (known == _values.end() || known->dump() != value.dump()) changed[key] = value;
    }
    addOver(_values, account);
  }
  // Raised even when no account key changed, since the local text is still written and a running
  // load would be out of date.
  ++_saveCount;
  const qint64 generation = _app.store().accountGeneration();
  const QString localText = QString::fromStdString(local.dump());

  // There is no co_await between taking the old end and setting the new one, so saves queue in the
  // order they were called.
  const SharedRun<> previous = _saveChain;
  SharedRun<> step;
  _saveChain = step;
  startDetached(runSave(previous, step, generation, std::move(changed), localText));
  co_await step.result();
}

QCoro::Task<> ProjectViewPreferences::runSave(SharedRun<> previous, SharedRun<> step, qint64 account,
                                              Json changed, QString localText) {
  const OwnerGuard guard(this);
  // The outcome is ignored on purpose: a failed save must not block the ones after it.
  co_await capture(previous.result());
  if (!guard) {
    // Every way out has to end the step, or the waiting caller and the next save would hang.
    step.finish();
    co_return;
  }
  LocalStore& store = _app.store();
  if (store.accountGeneration() != account) {
    // Another account's settings never reach this one's store or outbox.
    step.finish();
    co_return;
  }
  Outcome<> written = Outcome<>::success({});
  if (changed.empty()) {
    const QString key = _localKey;
    auto storing = store.setValue(key, localText);
    written = co_await capture(std::move(storing));
  } else {
    Json body = Json::object();
    // Nested the way projectSettings reads it, so a queued body can be merged by a later load.
    body["library"][_viewName.toStdString()][_projectId.toStdString()] = std::move(changed);
    // The local text travels with the queued write instead of being stored by a separate call
    // here.
    QHash<QString, QString> cacheValues{{_localKey, localText}};
    const QString title = label();
    const QString method = QStringLiteral("PATCH");
    const QString project = _projectId;
    auto queueing = _app.sync().queueApiWrite(title, method, kPreferencesPath, project, std::move(body),
                                              std::nullopt, std::nullopt, std::move(cacheValues));
    auto queued = co_await capture(std::move(queueing));
    if (!queued.ok()) written = Outcome<>::failure(queued.error());
  }
  if (written.ok()) {
    step.finish();
  } else {
    // The error reaches the caller of save through the step it awaits.
    step.fail(written.error());
  }
}

}  // namespace quorvel

#include "moc_project_view_preferences.cpp"
