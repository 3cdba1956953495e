#pragma once

// What belongs to this phone or tablet alone: which account notifications
// reach it, how PDFs are downloaded and kept, the fingerprint lock (only
// where the device can check one), its own key and the other signed-in
// devices, and "Revoke key and sign out". NativeScreen is its frame: a back
// bar ("More" on tablets, "Account" on phones) over a centred column.

#include "design/kit_widget.h"

class QVBoxLayout;

namespace quorvel {

class AccountController;
class BiometricAuthenticator;
class DeviceSwitches;
class MobileServices;
class TextLabel;

class NativeScreen : public KitWidget {
  Q_OBJECT
 public:
  NativeScreen(MobileServices& services, const QString& title, const QString& lead,
               QWidget* parent = nullptr);
  void setBody(QWidget* body);
  [[nodiscard]] QString backLabel() const { return _backLabel; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* _column;
  QWidget* _body = nullptr;
  QString _backLabel;
};

class DeviceSettingsScreen : public KitWidget {
  Q_OBJECT
 public:
  DeviceSettingsScreen(MobileServices& services, BiometricAuthenticator& authenticator,
                       QWidget* parent = nullptr);
  ~DeviceSettingsScreen() override;

  [[nodiscard]] DeviceSwitches& switches() const { return *_switches; }
  [[nodiscard]] AccountController& account() const { return *_account; }
  [[nodiscard]] QStringList shownTexts() const;

 private:
  void rebuild();
  void toggleNotification(int kind, bool on);

  MobileServices& _services;
  AccountController* _account;
  DeviceSwitches* _switches;
  NativeScreen* _frame;
};

// "Android Keystore"'s place on this platform: the key line of the device row.
QString deviceKeyLine(const std::optional<QDateTime>& createdAt, const std::optional<QDateTime>& expiresAt,
                      const QString& keyStoreName);

}  // namespace quorvel
