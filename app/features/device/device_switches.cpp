/*
 * Keeps two values for each switch, the one shown and the one known to be stored, and moves
 * between them as reads and writes finish. load fills both from the preferences; set changes the
 * shown value first and the kept one after a successful write. Each await goes through an owner
 * guard, and an empty result ends the method before it touches a member again.
 */
#include "features/device/device_switches.h"

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "services/local_error_log.h"

namespace quorvel {

DeviceSwitches::DeviceSwitches(DevicePreferences preferences, const BiometricAuthenticator& authenticator,
                               Writer writer, QObject* parent)
    : ChangeNotifier(parent),
      _preferences(preferences),
      _authenticator(authenticator),
      _writer(std::move(writer)) {
  if (!_writer) {
    DevicePreferences kept = _preferences;
    // Mutable because the preferences' setters are not const. The copy refers to the same store as
    // _preferences.
    _writer = [kept](DeviceSwitch which, bool on) mutable -> QCoro::Task<> {
      switch (which) {
        case DeviceSwitch::wifiOnly:
          co_await kept.setWifiOnly(on);
          break;
        case DeviceSwitch::keepOpenedPapers:
          co_await kept.setKeepOpenedPapers(on);
          break;
        case DeviceSwitch::biometricLock:
          co_await kept.setBiometricLock(on);
          break;
      }
    };
  }
}

QCoro::Task<> DeviceSwitches::load() {
  const OwnerGuard guard(this);
  // Returns false only for an empty result, which must end the load. A failed read is logged and
  // returns true, so the remaining switches are still read.
  const auto readInto = [this](std::size_t at, const std::optional<Outcome<bool>>& read) {
    if (!read) return false;
    if (read->ok()) {
      _shown[at] = read->value();
      _kept[at] = read->value();
    } else {
      logControllerError(read->error());
    }
    return true;
  };
  if (!readInto(index(DeviceSwitch::wifiOnly), co_await awaitFor(guard, _preferences.wifiOnly()))) co_return;
  if (!readInto(index(DeviceSwitch::keepOpenedPapers),
                co_await awaitFor(guard, _preferences.keepOpenedPapers())))
    co_return;
  if (!readInto(index(DeviceSwitch::biometricLock), co_await awaitFor(guard, _preferences.biometricLock())))
    co_return;
  const auto supported = co_await awaitFor(guard, _authenticator.isSupported());
  if (!supported) co_return;
  if (supported->ok()) {
    _biometricSupported = supported->value();
  } else {
    logControllerError(supported->error());
  }
  // Set even when some reads failed; listeners hear of the whole load once.
  _loaded = true;
  notifyListeners();
}

QCoro::Task<std::optional<QString>> DeviceSwitches::set(DeviceSwitch which, bool on) {
  const std::size_t at = index(which);
  _shown[at] = on;
  // Numbers this write among those of the same switch, so a late failure can tell whether a newer
  // change has been made.
  const qint64 write = ++_writes[at];
  notifyListeners();
  const OwnerGuard guard(this);
  const auto written = co_await awaitFor(guard, _writer(which, on));
  if (!written) co_return std::nullopt;
  if (written->ok()) {
    // Updated even if a newer write is pending: should that one fail, this is the value to go back
    // to.
    _kept[at] = on;
    co_return std::nullopt;
  }
  logControllerError(written->error());
  // If write 1 fails when the count is already 2, the newer choice stays on screen; the message of
  // the failure is returned either way.
  if (_writes[at] == write) {
    _shown[at] = _kept[at];
    notifyListeners();
  }
  co_return QStringLiteral("This setting couldn’t be saved on this device. ") +
      apiErrorMessage(written->error());
}

}  // namespace quorvel

#include "moc_device_switches.cpp"
