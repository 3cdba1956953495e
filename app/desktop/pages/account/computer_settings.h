#pragma once

// "This computer": what belongs to this installation rather than to the
// account, in the native frame: the system notifications it shows, how it
// starts and keeps running, the watched import folder, kept PDFs, this
// computer's key beside the other signed-in devices, and the shortcuts.
// Every switch shows the stored value, so a refused change shows the old
// value again.

#include <QCoroTask>
#include <QList>
#include <QString>

#include "desktop/pages/account/account_page.h"
#include "models/project.h"

class QVBoxLayout;

namespace quorvel {

class NativeAccountChrome;

// The words of this system for what the platform does.
struct ComputerWords {
  QString startAtLogin;   // "Start with Windows" / "Start when you log in"
  QString notifications;  // "Windows notifications" / "System notifications"
  QString keyStore;       // "Windows secure storage" / "system keyring"
};
ComputerWords computerWords();

// The device key's line: its expiry, else its creation, and where it is kept.
QString deviceKeyLine(const std::optional<QDateTime>& createdAt, const std::optional<QDateTime>& expiresAt);
// The name of the project with that id; "no project" when none has it.
QString watchProjectName(const QList<Project>& projects, const std::optional<QString>& id);

class ComputerSettings : public AccountTabView {
  Q_OBJECT
 public:
  ComputerSettings(DesktopServices& services, DesktopAccountController& account, QWidget* parent = nullptr);
  void refresh() override;

  // Folder first, then the project; both are stored together or not at all.
  QCoro::Task<> changeWatchFolder();
  [[nodiscard]] NativeAccountChrome* frame() const { return _frame; }
  [[nodiscard]] QWidget* cards() const { return _cards; }

 private:
  QWidget* buildNotifications();
  QWidget* buildStartup();
  QWidget* buildDeviceKey();
  QWidget* buildShortcuts();
  [[nodiscard]] QString stateKey() const;
  void guarded(QCoro::Task<> action);

  DesktopServices& _services;
  DesktopAccountController& _account;
  NativeAccountChrome* _frame = nullptr;
  QWidget* _cards = nullptr;
  QVBoxLayout* _stack = nullptr;
  QString _shownKey;
};

}  // namespace quorvel
