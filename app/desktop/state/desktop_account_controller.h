#pragma once

// The account controller of the desktop: the account's state, plus what only
// this computer has. The appearance (theme, density, text size, reading font,
// accent) is kept in step with the account on the service: a change here is
// applied at once, marked unsynced and sent as a one-key patch; every account
// load either sends all five keys (while this computer holds an unconfirmed
// change) or adopts the service's. Service failures of the appearance are
// logged, never reported; a failure to store the preferences is.
//
// This computer's switches (tray, quick note, notifications, kept PDFs, the
// watched folder) are stored in the preferences; starting at login asks the
// platform first, and the platform's answer wins at each load.

#include <QPointer>

#include <QCoroTask>

#include "desktop/state/preferences_controller.h"
#include "features/account/account_controller.h"

namespace quorvel {

class DesktopPlatform;

class DesktopAccountController : public AccountController {
  Q_OBJECT

 public:
  // All of them outlive the controller; the platform may be null (tests).
  DesktopAccountController(QuorvelApi& api, AppController& app, PreferencesController& preferences,
                           DesktopPlatform* platform, QObject* parent = nullptr);

  QCoro::Task<> loadSettings() override;
  QCoro::Task<> setTheme(ThemeMode theme);
  QCoro::Task<> setDensity(QuorvelDensity density);
  QCoro::Task<> setTextSize(QuorvelTextSize textSize);
  QCoro::Task<> setReadingFont(QuorvelReadingFont font);
  QCoro::Task<> setAccent(QString hex);
  QCoro::Task<> setLaunchAtLogin(bool on);
  QCoro::Task<> setKeepSyncingInTray(bool on);
  QCoro::Task<> setQuickCaptureEnabled(bool on);
  QCoro::Task<> setDesktopNotifications(bool on);
  QCoro::Task<> setKeepOpenedPdfs(bool on);
  QCoro::Task<> setWatchFolderEnabled(bool on);
  QCoro::Task<> changeWatchFolder(QString path, QString projectId);
  QCoro::Task<> clearWatchFolder();
  QCoro::Task<> setMentionsAndReplies(bool on) override;
  QCoro::Task<> setProcessingFinished(bool on) override;

  [[nodiscard]] bool launchAtLoginSupported() const { return _launchAtLoginSupported; }
  [[nodiscard]] PreferencesController& preferences() const { return _preferences; }

 private:
  QCoro::Task<> saveAppearance(Json patch, std::function<void(PreferencesController&)> apply);
  QCoro::Task<> syncAppearance();
  QCoro::Task<> checkLaunchAtLogin();
  // The five appearance keys as the service keeps them.
  [[nodiscard]] Json appearancePatch() const;

  PreferencesController& _preferences;
  QPointer<DesktopPlatform> _platform;
  bool _launchAtLoginSupported = true;
  // One-key appearance patches sent and not answered yet, and whether one
  // failed since the service last confirmed the whole appearance.
  int _appearanceInFlight = 0;
  bool _appearanceMissed = false;
};

}  // namespace quorvel
