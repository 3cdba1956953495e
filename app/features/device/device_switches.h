#pragma once

// The device settings screen's three switches over DevicePreferences: each
// shows its new value at once and is then written. A write that fails puts
// the switch back to the value the device keeps, and its caller shows why,
// so the screen never shows a setting the device does not have.

#include <QString>

#include <QCoroTask>

#include <array>
#include <functional>
#include <optional>

#include "features/device/device_preferences.h"
#include "models/change_notifier.h"

namespace quorvel {

enum class DeviceSwitch { wifiOnly, keepOpenedPapers, biometricLock };

class DeviceSwitches : public ChangeNotifier {
  Q_OBJECT

 public:
  // Writes one switch; the default writes through the preferences.
  using Writer = std::function<QCoro::Task<>(DeviceSwitch which, bool on)>;

  // The preferences' store and the authenticator outlive the switches.
  DeviceSwitches(DevicePreferences preferences, const BiometricAuthenticator& authenticator,
                 Writer writer = {}, QObject* parent = nullptr);

  // Reads the three switches one after the other, then whether the device
  // offers biometrics; a failed read keeps that switch's default.
  QCoro::Task<> load();

  [[nodiscard]] bool loaded() const { return _loaded; }
  // Before loading: on, off, off.
  [[nodiscard]] bool value(DeviceSwitch which) const { return _shown[index(which)]; }
  [[nodiscard]] bool biometricSupported() const { return _biometricSupported; }

  // Shows `on` at once and writes it. Answers none when it was kept, else the
  // message of the failed write, with the switch back at the kept value
  // (unless a later change of the same switch took its place meanwhile).
  QCoro::Task<std::optional<QString>> set(DeviceSwitch which, bool on);

 private:
  static std::size_t index(DeviceSwitch which) { return static_cast<std::size_t>(which); }

  DevicePreferences _preferences;
  const BiometricAuthenticator& _authenticator;
  Writer _writer;
  std::array<bool, 3> _shown{true, false, false};
  std::array<bool, 3> _kept{true, false, false};
  std::array<qint64, 3> _writes{0, 0, 0};
  bool _biometricSupported = false;
  bool _loaded = false;
};

}  // namespace quorvel
