#pragma once

// The "Settings" tab: the account's own settings in nine sections behind a
// side navigation, the section kept in the route (chosen by replacing it, so
// Back leaves the tab). Notifications and the appearance change here; sign-in
// and the access tokens are shown read-only; webhooks, connections and the
// summary language are sent to the web; privacy is a preview.

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

#include "desktop/pages/account/account_page.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class DToggleRow;
class SettingsAppearanceSection;

enum class SettingsSection {
  security,
  access,
  webhooks,
  connections,
  notifications,
  offline,
  appearance,
  language,
  privacy
};
QList<SettingsSection> settingsSections();
QString settingsSectionKey(SettingsSection section);
QString settingsSectionLabel(SettingsSection section);
// The first section with that key; none or an unknown key gives security.
SettingsSection settingsSectionFromKey(const std::optional<QString>& key);

inline const QString kReconnectBanner = QStringLiteral("Reconnect this computer to see account details.");

// The danger banner of an account-scope refusal, with its Reconnect button.
QWidget* reconnectBanner(DesktopServices& services, QWidget* view);

// The sign-in summary and the access tokens, read-only, for the settings tab.
QWidget* settingsSecuritySection(DesktopServices& services, const DesktopAccountController& account);
QWidget* settingsAccessSection(DesktopServices& services, const DesktopAccountController& account);

class AccountSettingsTab : public AccountTabView {
  Q_OBJECT
 public:
  AccountSettingsTab(DesktopServices& services, DesktopAccountController& account, QWidget* parent = nullptr);
  void refresh() override;

  [[nodiscard]] SettingsSection section() const { return _section; }
  [[nodiscard]] SettingsAppearanceSection* appearance() const { return _appearance; }
  // The notification switches of the section shown, by title.
  [[nodiscard]] QList<DToggleRow*> toggleRows() const;
  void openSection(SettingsSection section);

 private:
  QWidget* buildSection();
  QWidget* buildNotifications();
  QWidget* buildOffline();
  QWidget* buildPrivacy();
  [[nodiscard]] QString stateKey() const;

  DesktopServices& _services;
  DesktopAccountController& _account;
  SettingsSection _section = SettingsSection::security;
  QScrollArea* _scroll = nullptr;
  QString _shownKey;
  SettingsAppearanceSection* _appearance = nullptr;
};

}  // namespace quorvel
