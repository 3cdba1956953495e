#pragma once

// The boot root view: the title strip over the launch page, in the desktop
// light or dark theme as the system asks, with a close of the window ending
// the process while the first boot phase runs. It provides the boot
// controller to the views below it.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "design/frame_clock.h"
#include "design/quorvel_theme.h"

namespace quorvel {

class BootController;
class DesktopPlatform;
class LaunchPage;
class NativeTitleStrip;
class WindowCloseRequest;

// Whether the system asks applications for light or dark: on Windows its app
// mode, on Linux the desktop portal's colour scheme (else the GTK theme).
// Never waits: the portal is read once in the background and then followed.
Brightness systemBrightness();
// The factor the system scales text by: Windows' "Make text bigger", the
// desktop's text scaling on Linux; 1 where it states none.
double systemTextScale();
// Calls `onChange` (while `context` lives) whenever the preference or the
// text scale changes where the system reports it (the desktop portal on
// Linux).
void followSystemBrightnessChanges(QObject* context, std::function<void()> onChange);

class LaunchApp : public QWidget {
  Q_OBJECT
 public:
  using BrightnessSource = std::function<Brightness()>;

  static constexpr Millis kThemeTransition{200};

  // Without a platform (previews, tests) a close of the window closes it.
  LaunchApp(BootController& boot, DesktopPlatform* platform, QWidget* parent = nullptr);
  ~LaunchApp() override;

  // The boot controller of the boot root above the widget, or null.
  static BootController* bootControllerOf(const QWidget* widget);

  // Replaces where the system's brightness is read (tests); re-reads it.
  void setBrightnessSource(BrightnessSource source);
  // Reads the system's brightness again and moves the theme to it, animated.
  void followSystemBrightness();

  [[nodiscard]] BootController& bootController() const { return _boot; }
  [[nodiscard]] Brightness brightness() const { return _brightness; }
  [[nodiscard]] bool themeAnimating() const { return bool(_frames); }
  [[nodiscard]] NativeTitleStrip* titleStrip() const { return _strip; }
  [[nodiscard]] LaunchPage* page() const { return _page; }
  [[nodiscard]] WindowCloseRequest* closeRequest() const { return _closeRequest; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyTheme(Brightness brightness, bool animated);
  void stepTransition();

  BootController& _boot;
  QPointer<DesktopPlatform> _platform;
  BrightnessSource _brightnessSource;
  Brightness _brightness = Brightness::light;
  WindowCloseRequest* _closeRequest = nullptr;
  NativeTitleStrip* _strip = nullptr;
  LaunchPage* _page = nullptr;

  // The theme transition: colours move from `_from` to the target set.
  QuorvelTokens _from;
  QuorvelTokens _shown;
  Millis _transitionStart{0};
  std::unique_ptr<FrameClock::Subscription> _frames;
};

}  // namespace quorvel
