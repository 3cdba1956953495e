/*
 * Loads and edits the account data that the settings screens show, and notifies listeners as parts
 * arrive. Requests go through awaitLogged with an OwnerGuard, which lets a coroutine stop touching
 * members once the controller is gone. An outcome has three forms: no result ends the method, a
 * value replaces the stored state, and a failure becomes an error text or a scope error. The
 * notification setters build small patches that share one sending method.
 */
#include "features/account/account_controller.h"

#include <QFile>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "services/auth_service.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

// Tells a key that lacks account rights from other failures. Only a 403 qualifies, and then either
// the code or the message is enough; the message is lowercased first, so "Account settings"
// matches too.
bool isAccountScopeError(const std::exception_ptr& error) {
  // A request's failure carries the service's answer inside; both forms count.
  const auto refusal = apiExceptionOf(error);
  if (!refusal || refusal->statusCode() != 403) return false;
  if (refusal->code() == QStringLiteral("insufficient_scope")) return true;
  return refusal->message().toLower().contains(QStringLiteral("account settings"));
}

AccountController::AccountController(QuorvelApi& api, AppController& app, QObject* parent)
    : ChangeNotifier(parent), _api(api), _app(app) {}

AccountController::~AccountController() = default;

void AccountController::notify() {
  if (!_disposed) notifyListeners();
}

// After this, notify() does nothing and existing connections to the changed signal are cut, so
// requests still running can finish without reaching a listener.
void AccountController::dispose() {
  _disposed = true;
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

// Returns whether the error was a scope error, so that callers can keep it out of their own
// section's error text. Callers that ignore the result leave other failures without a message.
bool AccountController::recordAccountScope(const std::exception_ptr& error) {
  if (!isAccountScopeError(error)) return false;
  _scopeError = apiErrorMessage(error);
  return true;
}

QCoro::Task<> AccountController::load() {
  const OwnerGuard guard(this);
  _loading = true;
  _creditsLoading = true;
  _profileError.reset();
  _creditsError.reset();
  notify();
  // A QCoro task starts running when it is created, so the four loads overlap and the awaits below
  // just collect them. Awaiting each call directly would run them one after another.
  auto profile = loadProfile();
  auto settings = loadSettings();
  auto credits = loadCredits();
  auto storage = loadStorage();
  co_await std::move(profile);
  co_await std::move(settings);
  co_await std::move(credits);
  co_await std::move(storage);
  if (!guard) co_return;
  _loading = false;
  notify();
}

// Absent stands both for a failed request and for no result, so callers check their own guard
// before storing it.
QCoro::Task<std::optional<QByteArray>> AccountController::fetchAvatar() {
  const OwnerGuard guard(this);
  const auto bytes = co_await awaitLogged(guard, _api.account.avatar());
  if (!bytes || !bytes->ok()) co_return std::nullopt;
  co_return bytes->value();
}

QCoro::Task<> AccountController::loadProfile() {
  const OwnerGuard guard(this);
  const auto me = co_await awaitLogged(guard, _api.account.me());
  if (!me) co_return;
  if (me->ok()) {
    UserProfile profile = UserProfile::fromJson(me->value());
    // Read before the profile is moved into the member. The later notify waits for the picture, so
    // profile and avatar appear together.
    const bool hasPicture = profile.profilePictureUrl.has_value();
    _profile = std::move(profile);
    if (hasPicture) {
      auto fetching = fetchAvatar();
      const std::optional<QByteArray> bytes = co_await std::move(fetching);
      if (!guard) co_return;
      // A failed fetch also clears the old picture, so it does not stay beside a newer profile.
      _avatarBytes = bytes;
    } else {
      _avatarBytes.reset();
    }
  } else {
    _profileError = apiErrorMessage(me->error());
  }
  notify();
}

// Runs its requests in sequence because the token list needs the device key read first. A failed
// request does not stop the ones after it, so a refused token list still lets the devices load.
QCoro::Task<> AccountController::loadSettings() {
  const OwnerGuard guard(this);
  // This computer's key as it was stored at sign-in.
  const auto details = co_await awaitLogged(guard, _app.auth().tokenDetails());
  if (!guard) co_return;
  _deviceKey.reset();
  if (details && details->ok() && details->value() && details->value()->is_object())
    _deviceKey = DeviceKeyDetails::fromJson(*details->value());

  const auto preferences = co_await awaitLogged(guard, _api.account.notificationPreferences());
  if (!preferences) co_return;
  if (preferences->ok())
    _notificationPreferences = NotificationPreferences::fromJson(preferences->value());
  else
    recordAccountScope(preferences->error());

  const auto tokens = co_await awaitLogged(guard, _api.account.tokens());
  if (!tokens) co_return;
  if (tokens->ok()) {
    QList<ApiTokenInfo> live;
    for (const Json& object : tokens->value()) {
      const ApiTokenInfo token = ApiTokenInfo::fromJson(shareJson(object));
      // The service's copy of this computer's key has its current expiry and scopes.
      if (_deviceKey && _deviceKey->id && *_deviceKey->id == token.id)
        _deviceKey = DeviceKeyDetails::fromJson(object);
      // Revoked keys are dropped here, after the device key has been matched, so this computer's
      // details are updated even when its own key is revoked.
      if (!token.revokedAt) live << token;
    }
    // The full list keeps this computer's key and the other list leaves it out. With own key A,
    // live key B and revoked key C, _tokens holds A and B, and _otherTokens holds B.
    const QString ownId = _deviceKey && _deviceKey->id ? *_deviceKey->id : QString();
    QList<ApiTokenInfo> others;
    for (const ApiTokenInfo& token : live) {
      if (token.id != ownId) others << token;
    }
    _tokens = std::move(live);
    _otherTokens = std::move(others);
    _tokensLoaded = true;
  } else {
    recordAccountScope(tokens->error());
  }

  const auto devices = co_await awaitLogged(guard, _api.annotations.devices());
  if (!devices) co_return;
  if (devices->ok()) {
    QList<AnnotationDevice> others;
    for (const Json& object : devices->value()) {
      AnnotationDevice device = AnnotationDevice::fromJson(shareJson(object));
      if (!device.current) others << std::move(device);
    }
    _devices = std::move(others);
  }
  // Reached after failures as well, so the loading state ends even when a request was refused.
  _settingsLoading = false;
  notify();
}

QCoro::Task<> AccountController::loadLedger() {
  // The base keeps nothing of the rows: a failure fails the credit load.
  co_await _api.credits.ledger(20, 0);
}

QCoro::Task<> AccountController::loadCredits() {
  const OwnerGuard guard(this);
  // The pointer is passed as a parameter, which keeps it in this coroutine's own frame, and it is
  // checked again after the first wait.
  auto summaryAndLedger = [](QPointer<AccountController> self) -> QCoro::Task<> {
    CreditSummary summary = co_await self->_api.credits.summary();
    if (!self) co_return;
    // Stored before the ledger is requested: if the ledger then fails, the new summary stays and
    // the credit error is set beside it.
    self->_credits = std::move(summary);
    co_await self->loadLedger();
  };
  const auto credits = co_await awaitLogged(guard, summaryAndLedger(this));
  if (!credits) co_return;
  if (!credits->ok() && !recordAccountScope(credits->error()))
    _creditsError = apiErrorMessage(credits->error());
  // Credits count as loaded before the catalogue is requested, so a slow catalogue does not hold
  // back the balance.
  _creditsLoading = false;
  notify();
  const auto catalogue = co_await awaitLogged(guard, _api.credits.catalogue());
  if (!catalogue) co_return;
  // A broken answer keeps the catalogue shown before.
  if (catalogue->ok()) {
    const Json& body = catalogue->value();
    if (auto read = readLogged([&] { return CreditCatalogue::fromJson(body); }))
      _catalogue = std::move(*read);
  }
  notify();
}

QCoro::Task<> AccountController::loadStorage() {
  const OwnerGuard guard(this);
  _storageError.reset();
  const auto storage = co_await awaitLogged(guard, _api.credits.storage());
  if (!storage) co_return;
  // A scope error goes to _scopeError alone; other failures become the storage error, and the last
  // known storage value stays.
  if (storage->ok())
    _storage = storage->value();
  else if (!recordAccountScope(storage->error()))
    _storageError = apiErrorMessage(storage->error());
  notify();
}

QCoro::Task<> AccountController::loadSecurity() {
  const OwnerGuard guard(this);
  const auto security = co_await awaitLogged(guard, _api.account.security());
  if (!security) co_return;
  if (security->ok())
    _security = SecuritySummary::fromJson(security->value());
  else
    recordAccountScope(security->error());
  // Set after a failure too, so it means that the request has finished, not that a summary exists.
  _securityLoaded = true;
  notify();
}

// Sends just the fields that differ from the stored profile after trimming. Returns false without
// a loaded profile, and true without a request when nothing differs.
QCoro::Task<bool> AccountController::saveProfile(QString affiliation, QString name, QString orcid) {
  const OwnerGuard guard(this);
  if (!_profile) co_return false;
  Json changes = Json::object();
  const QString trimmedName = name.trimmed();
  if (trimmedName != _profile->name.value_or(QString())) changes["name"] = trimmedName.toStdString();
  // Clearing an optional field sends JSON null: emptying a stored affiliation gives
  // {"affiliation": null}. The name does not pass through here, so a cleared name is sent as an
  // empty string.
  const auto optionalText = [](const QString& text) {
    return text.isEmpty() ? Json() : Json(text.toStdString());
  };
  const QString trimmedAffiliation = affiliation.trimmed();
  if (trimmedAffiliation != _profile->affiliation.value_or(QString()))
    changes["affiliation"] = optionalText(trimmedAffiliation);
  const QString trimmedOrcid = orcid.trimmed();
  if (trimmedOrcid != _profile->orcid.value_or(QString())) changes["orcid"] = optionalText(trimmedOrcid);
  if (changes.empty()) co_return true;
  _savingProfile = true;
  _profileError.reset();
  notify();
  const auto saved = co_await awaitLogged(guard, _api.account.updateProfile(std::move(changes)));
  if (!saved) co_return false;
  _savingProfile = false;
  if (!saved->ok()) {
    _profileError = apiErrorMessage(saved->error());
    notify();
    co_return false;
  }
  _profile = UserProfile::fromJson(saved->value());
  notify();
  // The name the whole application shows comes from the user the
  // application controller fetched; it follows the change.
  const auto refreshed = co_await awaitLogged(guard, _app.refreshUser());
  (void)refreshed;
  co_return true;
}

QCoro::Task<> AccountController::changePhoto(QString path) {
  const OwnerGuard guard(this);
  const auto uploaded = co_await awaitLogged(guard, _api.account.uploadAvatar(std::move(path)));
  if (!uploaded) co_return;
  if (uploaded->ok()) {
    // The upload's answer is the new profile, but the image itself is fetched separately, and a
    // failed fetch leaves no avatar bytes.
    _profile = UserProfile::fromJson(uploaded->value());
    auto fetching = fetchAvatar();
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    if (!guard) co_return;
    _avatarBytes = bytes;
  } else {
    _profileError = apiErrorMessage(uploaded->error());
  }
  notify();
}

QCoro::Task<> AccountController::removePhoto() {
  const OwnerGuard guard(this);
  const auto removed = co_await awaitLogged(guard, _api.account.deleteAvatar());
  if (!removed) co_return;
  if (removed->ok()) {
    _avatarBytes.reset();
    // The stored profile is adjusted in place, so no second profile request is needed.
    if (_profile) _profile = _profile->withoutProfilePicture();
  } else {
    _profileError = apiErrorMessage(removed->error());
  }
  notify();
}

QCoro::Task<Json> AccountController::fetchPreferences() { return _api.account.preferences(); }

QCoro::Task<Json> AccountController::sendPreferences(Json changes) {
  return _api.account.updatePreferences(std::move(changes));
}

// Stored preferences change only once the service answers. On failure listeners are notified first
// and the error is then thrown on, so whoever awaits a setter has to handle it.
QCoro::Task<> AccountController::patchNotifications(Json patch) {
  const OwnerGuard guard(this);
  const auto patched =
      co_await awaitLogged(guard, _api.account.updateNotificationPreferences(std::move(patch)));
  if (!patched) co_return;
  if (!patched->ok()) {
    recordAccountScope(patched->error());
    notify();
    patched->rethrowIfFailed();
  }
  _notificationPreferences = NotificationPreferences::fromJson(patched->value());
  notify();
}

// Preferences that have not loaded count as email only, so the mobile setters then send the
// delivery channel as well.
bool AccountController::emailOnlyDelivery() const {
  return !_notificationPreferences || _notificationPreferences->collaborationVia == u"email";
}

// The patches are built before the co_await: GCC 12 cannot keep a braced
// JSON temporary alive across the suspension.
QCoro::Task<> AccountController::setProcessingFinished(bool on) {
  Json patch = Json::object();
  patch["push"]["processing"] = on;
  co_await patchNotifications(std::move(patch));
}

QCoro::Task<> AccountController::setMentionsAndReplies(bool on) {
  Json patch = Json::object();
  patch["collaboration"]["mentions"] = on;
  co_await patchNotifications(std::move(patch));
}

QCoro::Task<> AccountController::setWeeklyDigest(bool on) {
  Json patch = Json::object();
  patch["recommendations"]["enabled"] = on;
  // The cadence goes along only when switching on; switching off sends {"recommendations":
  // {"enabled": false}}.
  if (on) patch["recommendations"]["cadence"] = "weekly";
  co_await patchNotifications(std::move(patch));
}

QCoro::Task<> AccountController::setMobilePush(bool on) {
  Json patch = Json::object();
  patch["push"]["mobile"] = on;
  // Push needs notifications as a whole to be on, so the main switch is added when it is known to
  // be off. Switching push off leaves it alone.
  if (on && _notificationPreferences && !_notificationPreferences->enabled) patch["enabled"] = true;
  co_await patchNotifications(std::move(patch));
}

QCoro::Task<> AccountController::setMobileMentions(bool on) {
  Json patch = Json::object();
  patch["collaboration"]["mentions"] = on;
  // With email-only delivery, switching on sends {"collaboration": {"mentions": true, "via":
  // "both"}}. Switching off leaves the channel as it is, since other collaboration notices share
  // it.
  if (on && emailOnlyDelivery()) patch["collaboration"]["via"] = "both";
  co_await patchNotifications(std::move(patch));
}

QCoro::Task<> AccountController::setMobileProjectActivity(bool on) {
  Json patch = Json::object();
  // Project activity is stored under the invites key and widens delivery under the same condition
  // as mentions.
  patch["collaboration"]["invites"] = on;
  if (on && emailOnlyDelivery()) patch["collaboration"]["via"] = "both";
  co_await patchNotifications(std::move(patch));
}

}  // namespace quorvel

#include "moc_account_controller.cpp"
