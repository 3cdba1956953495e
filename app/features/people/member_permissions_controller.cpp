/*
 * Loads one project member and lets the user change that member's permission overrides. The member
 * record is the single source for the groups, the overrides and the editing rules, and both a load
 * and a successful save replace it with the service's answer. setKey and resetAll only build the
 * override object; save sends it and keeps the flags from which status picks its line.
 */
#include "features/people/member_permissions_controller.h"

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "features/people/people_controller.h"
#include "state/logged_await.h"

namespace quorvel {

// Only neighbours are merged, so the order given is kept: permissions in groups A, A, B, A give
// three groups, with A twice.
QList<PermissionGroup> permissionGroups(const QList<PermissionState>& permissions) {
  QList<PermissionGroup> groups;
  for (const PermissionState& permission : permissions) {
    if (!groups.isEmpty() && groups.last().group == permission.group) {
      groups.last().keys.append(permission);
    } else {
      groups.append({permission.group, {permission}});
    }
  }
  return groups;
}

MemberPermissionsController::MemberPermissionsController(QString memberId, PeopleController& people,
                                                         QObject* parent)
    : ChangeNotifier(parent), _memberId(std::move(memberId)), _people(&people) {}

void MemberPermissionsController::notify() {
  if (!_disposed) notifyListeners();
}

// Stops later notifications; the fields keep their values and can still be read.
void MemberPermissionsController::dispose() { _disposed = true; }

QCoro::Task<> MemberPermissionsController::load() {
  if (!_people) co_return;
  const OwnerGuard guard(this);
  // Only the error is cleared. The member read earlier stays in place during the request and after
  // a failure, so the groups don't vanish meanwhile.
  _error.reset();
  notify();
  auto reading = _people->api().people.member(_people->projectId(), _memberId);
  auto answer = co_await awaitLogged(guard, std::move(reading));
  // No answer means the guard no longer holds, so no field may be touched from here on.
  if (!answer) co_return;
  if (answer->ok()) {
    _member = std::move(*answer).value();
  } else {
    _error = apiErrorMessage(answer->error());
  }
  notify();
}

QList<PermissionGroup> MemberPermissionsController::groups() const {
  return _member ? permissionGroups(_member->permissions) : QList<PermissionGroup>();
}

QList<PermissionState> MemberPermissionsController::custom() const {
  QList<PermissionState> overridden;
  if (!_member) return overridden;
  for (const PermissionState& permission : _member->permissions) {
    if (permission.isOverride) overridden.append(permission);
  }
  return overridden;
}

// Asks about the current user's own rights, not those of the member being edited, and is false
// until the member list has loaded.
bool MemberPermissionsController::holds(const QString& key) const {
  return _people && _people->members() && _people->members()->can(key);
}

bool MemberPermissionsController::editable() const {
  return holds(QStringLiteral("members.manage")) && _member && !_member->isYou && !_member->isOwner;
}

bool MemberPermissionsController::canToggle(const PermissionState& permission) const {
  return editable() && permission.grantable && holds(permission.key);
}

// All or nothing, since resetAll sends every override in one request: a single one the user can't
// toggle blocks the reset. With no overrides there is nothing to reset.
bool MemberPermissionsController::canResetAll() const {
  const QList<PermissionState> overridden = custom();
  if (overridden.isEmpty()) return false;
  for (const PermissionState& permission : overridden) {
    if (!canToggle(permission)) return false;
  }
  return true;
}

// The order matters: a save under way hides earlier outcomes, and an error comes before success.
// "Saved" stays until the next save begins, as load doesn't clear it.
SaveStatus MemberPermissionsController::status() const {
  if (_saving) return {QStringLiteral("Saving…"), SaveStatusTone::muted};
  if (_saveError) return {QStringLiteral("That didn't save. ") + *_saveError, SaveStatusTone::danger};
  if (_saved) return {QStringLiteral("Saved"), SaveStatusTone::success};
  if (editable())
    return {QStringLiteral("You can change the permissions you hold yourself."), SaveStatusTone::muted};
  return {QStringLiteral("Only the owner or an Admin can change these permissions."), SaveStatusTone::muted};
}

// True or false sets an override for the key; nullopt sends null, the same value resetAll uses to
// drop one.
QCoro::Task<bool> MemberPermissionsController::setKey(QString key, std::optional<bool> value) {
  Json overrides = Json::object();
  overrides[key.toStdString()] = value ? Json(*value) : Json(nullptr);
  co_return co_await save(std::move(overrides));
}

QCoro::Task<bool> MemberPermissionsController::resetAll() {
  Json overrides = Json::object();
  for (const PermissionState& permission : custom()) overrides[permission.key.toStdString()] = nullptr;
  co_return co_await save(std::move(overrides));
}

QCoro::Task<bool> MemberPermissionsController::save(Json overrides) {
  if (!_people) co_return false;
  const OwnerGuard guard(this);
  // The last outcome is cleared before the first notification, so listeners never see "Saving…"
  // beside an old error or success.
  _saving = true;
  _saved = false;
  _saveError.reset();
  notify();
  auto writing =
      _people->api().people.updateMember(_people->projectId(), _memberId, std::nullopt, std::move(overrides));
  auto answer = co_await awaitLogged(guard, std::move(writing));
  if (!answer) co_return false;
  _saving = false;
  if (!answer->ok()) {
    // The member record is left as it was, so the permissions shown are still those the service
    // last reported.
    _saveError = apiErrorMessage(answer->error());
    notify();
    co_return false;
  }
  // The answer carries the whole member, so groups and overrides are up to date without another
  // load.
  _member = std::move(*answer).value();
  _saved = true;
  // The member list shows the override count; its read is coalesced there.
  if (_people) startDetached(_people->refreshMembers());
  notify();
  co_return true;
}

}  // namespace quorvel

#include "moc_member_permissions_controller.cpp"
