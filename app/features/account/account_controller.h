#pragma once

// Everything the application knows of the signed-in account apart from its
// projects: the profile and its photo, this computer's key, the notification
// preferences, the access tokens, the devices that sync annotations, the
// security summary, the credit summary, the price catalogue and the storage
// use. Each part keeps its last good copy with its own loading flag and
// error, so a failed load never blanks what was shown. Loads never fail to
// their caller; the notification setters do, after notifying.
//
// A refusal because this computer's key lacks the account scope is kept as
// `scopeError` for the controller's life (reconnecting ends the sign-in, and
// with it the controller) and replaces the refused load's own error.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

#include "models/account.h"
#include "models/change_notifier.h"
#include "models/credit_catalogue.h"
#include "models/credits.h"
#include "models/json.h"

namespace quorvel {

class AppController;
class QuorvelApi;

// The service refused an account request because this computer's key lacks
// the account scope.
bool isAccountScopeError(const std::exception_ptr& error);

class AccountController : public ChangeNotifier {
  Q_OBJECT

 public:
  // Both outlive the controller.
  AccountController(QuorvelApi& api, AppController& app, QObject* parent = nullptr);
  ~AccountController() override;

  // The profile, settings, credits and storage, all at once.
  QCoro::Task<> load();
  QCoro::Task<> reload() { return load(); }
  virtual QCoro::Task<> loadSettings();
  virtual QCoro::Task<> loadLedger();
  QCoro::Task<> loadStorage();
  QCoro::Task<> loadSecurity();
  // The three texts as typed; true when saved (or nothing changed).
  QCoro::Task<bool> saveProfile(QString affiliation, QString name, QString orcid);
  QCoro::Task<> changePhoto(QString path);
  QCoro::Task<> removePhoto();
  virtual QCoro::Task<> setProcessingFinished(bool on);
  virtual QCoro::Task<> setMentionsAndReplies(bool on);
  QCoro::Task<> setWeeklyDigest(bool on);
  QCoro::Task<> setMobilePush(bool on);
  QCoro::Task<> setMobileMentions(bool on);
  QCoro::Task<> setMobileProjectActivity(bool on);
  // True (and `scopeError` set) for an account-scope refusal; does not notify.
  bool recordAccountScope(const std::exception_ptr& error);
  void notify();
  // Afterwards nobody is notified any more.
  void dispose();

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& scopeError() const { return _scopeError; }
  [[nodiscard]] const std::optional<UserProfile>& profile() const { return _profile; }
  [[nodiscard]] const std::optional<QByteArray>& avatarBytes() const { return _avatarBytes; }
  [[nodiscard]] bool savingProfile() const { return _savingProfile; }
  [[nodiscard]] const std::optional<QString>& profileError() const { return _profileError; }
  [[nodiscard]] bool settingsLoading() const { return _settingsLoading; }
  [[nodiscard]] const std::optional<NotificationPreferences>& notificationPreferences() const {
    return _notificationPreferences;
  }
  [[nodiscard]] const std::optional<DeviceKeyDetails>& deviceKey() const { return _deviceKey; }
  [[nodiscard]] const QList<ApiTokenInfo>& tokens() const { return _tokens; }
  [[nodiscard]] bool tokensLoaded() const { return _tokensLoaded; }
  [[nodiscard]] const QList<ApiTokenInfo>& otherTokens() const { return _otherTokens; }
  [[nodiscard]] const QList<AnnotationDevice>& devices() const { return _devices; }
  [[nodiscard]] const std::optional<SecuritySummary>& security() const { return _security; }
  [[nodiscard]] bool securityLoaded() const { return _securityLoaded; }
  [[nodiscard]] bool creditsLoading() const { return _creditsLoading; }
  [[nodiscard]] const std::optional<QString>& creditsError() const { return _creditsError; }
  [[nodiscard]] const std::optional<CreditSummary>& credits() const { return _credits; }
  [[nodiscard]] const std::optional<StorageUsage>& storage() const { return _storage; }
  [[nodiscard]] const std::optional<QString>& storageError() const { return _storageError; }
  [[nodiscard]] const std::optional<CreditCatalogue>& catalogue() const { return _catalogue; }
  [[nodiscard]] bool disposed() const { return _disposed; }

 protected:
  [[nodiscard]] QuorvelApi& api() const { return _api; }
  [[nodiscard]] AppController& app() const { return _app; }
  // The account's preferences on the service, and a change to some of them;
  // both answer the whole record.
  QCoro::Task<Json> fetchPreferences();
  QCoro::Task<Json> sendPreferences(Json changes);

 private:
  QCoro::Task<> loadProfile();
  QCoro::Task<> loadCredits();
  QCoro::Task<std::optional<QByteArray>> fetchAvatar();
  QCoro::Task<> patchNotifications(Json patch);
  [[nodiscard]] bool emailOnlyDelivery() const;

  QuorvelApi& _api;
  AppController& _app;
  bool _loading = true;
  std::optional<QString> _scopeError;
  std::optional<UserProfile> _profile;
  std::optional<QByteArray> _avatarBytes;
  bool _savingProfile = false;
  std::optional<QString> _profileError;
  bool _settingsLoading = true;
  std::optional<NotificationPreferences> _notificationPreferences;
  std::optional<DeviceKeyDetails> _deviceKey;
  QList<ApiTokenInfo> _tokens;
  bool _tokensLoaded = false;
  QList<ApiTokenInfo> _otherTokens;
  QList<AnnotationDevice> _devices;
  std::optional<SecuritySummary> _security;
  bool _securityLoaded = false;
  bool _creditsLoading = true;
  std::optional<QString> _creditsError;
  std::optional<CreditSummary> _credits;
  std::optional<StorageUsage> _storage;
  std::optional<QString> _storageError;
  std::optional<CreditCatalogue> _catalogue;
  bool _disposed = false;
};

}  // namespace quorvel
