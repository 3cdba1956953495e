#pragma once

// The phone and tablet application's root: the touch theme, the device lock
// over everything, and the stage that shows the splash until the boot has
// finished, then the sign-in screen while signed out and the shell once
// signed in.

#include <QPointer>

#include <functional>
#include <memory>

#include "design/frame_clock.h"
#include "design/kit_widget.h"
#include "design/quorvel_theme.h"

namespace quorvel {

class BiometricAuthenticator;
class BootController;
class DeviceLock;
class MobileLockGate;
class MobileServices;
class ShellScreen;

// The touch theme of a brightness, over the built-in token set.
QuorvelThemePtr mobileTheme(Brightness brightness);

class MobileStage : public KitWidget {
  Q_OBJECT
 public:
  enum class Shown { splash, signIn, shell };
  // One screen giving way to the next fades across, so the end of the boot
  // or a sign-in does not snap.
  static constexpr Millis kScreenFade{220};
  MobileStage(MobileServices& services, BootController& boot, BiometricAuthenticator& authenticator,
              QWidget* parent = nullptr);
  [[nodiscard]] Shown shown() const { return _shown; }
  [[nodiscard]] QWidget* current() const { return _current; }
  [[nodiscard]] ShellScreen* shell() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  MobileServices& _services;
  BootController& _boot;
  BiometricAuthenticator& _authenticator;
  std::optional<Shown> _built;
  Shown _shown = Shown::splash;
  QPointer<QWidget> _current;
};

class MobileApp : public KitWidget {
  Q_OBJECT
 public:
  // Everything given outlives the root.
  MobileApp(MobileServices& services, BootController& boot, BiometricAuthenticator& authenticator,
            Clock& clock, QWidget* parent = nullptr);
  ~MobileApp() override;

  [[nodiscard]] DeviceLock& lock() const { return *_lock; }
  [[nodiscard]] MobileStage* stage() const { return _stage; }
  [[nodiscard]] MobileLockGate* gate() const { return _gate; }

  using BrightnessSource = std::function<Brightness()>;
  // Where the system's light or dark setting is read. The root takes the
  // touch theme of that brightness at once, and again, fading across,
  // whenever followSystemBrightness finds the setting changed. Without a
  // source the root keeps the theme in force when it was made.
  void setBrightnessSource(BrightnessSource source);
  void followSystemBrightness();
  [[nodiscard]] std::optional<Brightness> brightness() const { return _brightness; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  MobileServices& _services;
  BootController& _boot;
  std::unique_ptr<DeviceLock> _lock;
  MobileStage* _stage;
  MobileLockGate* _gate;
  BrightnessSource _brightnessSource;
  std::optional<Brightness> _brightness;
};

}  // namespace quorvel
