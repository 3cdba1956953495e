#pragma once

// While a user is signed in, syncs with the service on its own: every 60 s
// while writes wait in the outbox, every 300 s otherwise, and once at once
// when a connection comes back or the window is restored. The sync is the
// application controller's silent sync, which ignores a call while one runs,
// so triggers that arrive together cause one sync. While the service cannot
// be reached it is tested again every few seconds, so its return turns the
// application online and syncs at once instead of at the next tick, minutes
// later.

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"

namespace quorvel {

class AppController;
class ConnectivityMonitor;

class BackgroundSyncService : public QObject {
  Q_OBJECT

 public:
  static constexpr Clock::Duration busyInterval = std::chrono::seconds(60);
  static constexpr Clock::Duration idleInterval = std::chrono::seconds(300);
  // How often an unreachable service is tested again (a health check with
  // short time-outs, no sync).
  static constexpr Clock::Duration offlineProbeInterval = std::chrono::seconds(15);
  // One sync; by default the application controller's silent sync.
  using Sync = std::function<void()>;

  BackgroundSyncService(AppController& app, Clock& clock, ConnectivityMonitor* connectivity, Sync sync = {},
                        QObject* parent = nullptr);
  ~BackgroundSyncService() override;

  // Begins; a second call while running does nothing.
  void start();
  // Ends; a call while not running does nothing.
  void stop();
  // The window was restored from minimised.
  void windowShown();

  [[nodiscard]] bool running() const { return _running; }
  // The period of the running timer; none while stopped.
  [[nodiscard]] std::optional<Clock::Duration> interval() const { return _interval; }
  // Whether the unreachable service is being tested again.
  [[nodiscard]] bool probing() const { return _probeTimer != nullptr; }

 private:
  void schedule();
  void onApp();
  void syncOnce();
  void watchReachability();
  QCoro::Task<> probe();

  AppController& _app;
  Clock& _clock;
  ConnectivityMonitor* _connectivity;
  Sync _sync;
  bool _running = false;
  std::unique_ptr<TimerHandle> _timer;
  std::optional<Clock::Duration> _interval;
  std::unique_ptr<TimerHandle> _probeTimer;
  bool _probeRunning = false;
  bool _wasOnline = true;
  QMetaObject::Connection _appConnection;
  QMetaObject::Connection _connectivityConnection;
};

}  // namespace quorvel
