#pragma once

// The desktop launch: the platform over the host's window, the boot controller
// and the launch view, then the first boot phase and the hand-over to the
// desktop start. One object per process; it owns what the start builds, and
// lets the views go before the services they show.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>

#include "data/store/platform_cache_key_store.h"
#include "desktop/desktop_start.h"
#include "desktop/native/desktop_platform.h"
#include "launch/app_services.h"
#include "launch/launch_form.h"

class QWidget;

namespace quorvel {

class BootController;
class DesktopApp;
class LaunchApp;
class LinuxMobilePlatform;
class MobileRun;

struct NativeLaunchOptions {
  // The start arguments after the program name.
  QStringList arguments;
  // The view the application fills (its layout holds the root view); its
  // window is the host's main window.
  QWidget* view = nullptr;
  // Starts the error log's file; called without waiting once the window is up.
  std::function<void()> startErrorLog;
  // Seams of the composition root and the platform, for tests and benchmarks.
  AppServicesOptions services;
  PluginDesktopPlatform::Options platform;
  Clock* clock = nullptr;
  // What the desktop start is given: the signed-in coordinators among them.
  DesktopStartOptions desktop;
};

class NativeLaunch : public QObject {
  Q_OBJECT

 public:
  static inline const QString keyStoreName = PlatformCacheKeyStore::displayName();
  static inline const QString backgroundArgument = QStringLiteral("--background");

  explicit NativeLaunch(NativeLaunchOptions options, QObject* parent = nullptr);
  ~NativeLaunch() override;

  // The launch, to the end of the desktop start's boot (or of a failed first
  // phase, which then waits for "Try again"). After a failed second phase it
  // ends once a "Try again" has completed that phase and the hand-over ran.
  QCoro::Task<> run();
  // The first phase and the hand-over; also the boot's restart operation.
  QCoro::Task<> start();

  [[nodiscard]] BootController& boot() const { return *_boot; }
  [[nodiscard]] PluginDesktopPlatform& platform() const { return *_platform; }
  // Null until a first phase succeeded.
  [[nodiscard]] AppServices* services() const { return _services.get(); }
  // The boot root view until the desktop start replaced it.
  [[nodiscard]] LaunchApp* launchApp() const;
  // The desktop root once the desktop start put it in place.
  [[nodiscard]] DesktopApp* desktop() const;
  [[nodiscard]] bool hidden() const { return _hidden; }
  // The phone or tablet form the start arguments asked for, if any.
  [[nodiscard]] const std::optional<MobileLaunchForm>& mobileForm() const { return _mobileForm; }
  // The phone and tablet start once it runs.
  [[nodiscard]] MobileRun* mobile() const { return _mobile.get(); }

 private:
  NativeLaunchOptions _options;
  Clock& _clock;
  // In the order they are made; the destructor lets the views go first.
  std::unique_ptr<PluginDesktopPlatform> _platform;
  std::unique_ptr<BootController> _boot;
  std::shared_ptr<AppServices> _services;
  QPointer<LaunchApp> _launchApp;
  bool _hidden = false;
  std::optional<MobileLaunchForm> _mobileForm;
  std::unique_ptr<LinuxMobilePlatform> _mobilePlatform;
  std::unique_ptr<MobileRun> _mobile;
};

// The view-side start-up that comes before the launch: the assets folder, the
// shipped fonts and their licences, the application's theme, reduced motion
// as the system asks and TeX typesetting over the shipped bundle.
void prepareViews(const QString& assetsPath);

}  // namespace quorvel
