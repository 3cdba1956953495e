#pragma once

// Whether the service is reachable, and the controllers that follow the
// platform's state on the service: the gates, the account's announcements
// (over the event stream) and the welcome guide. Reachability is the sync
// service's test; the platform's network monitor may veto it ("no connection
// at all"), but an answer of the service proves it reachable whatever the
// monitor says, until a reachability test fails again.

#include <QCoroTask>

#include <functional>
#include <memory>

#include <QObject>

namespace quorvel {

class AnnouncementsController;
class ApiClient;
class PlatformGatesController;
class SseClient;
class SyncService;
class WelcomeGuideController;

class NetworkState : public QObject {
  Q_OBJECT

 public:
  // Answers true when the platform knows that there is no network connection.
  using NoConnectionCheck = std::function<bool()>;

  // The client and the sync service outlive this object. It installs its own
  // no-connection check on the sync service.
  NetworkState(ApiClient& client, SyncService& sync, QObject* parent = nullptr);
  ~NetworkState() override;

  [[nodiscard]] bool online() const { return _online; }
  [[nodiscard]] PlatformGatesController& gates() const { return *_gates; }
  [[nodiscard]] AnnouncementsController& announcements() const { return *_announcements; }
  // Made on first use.
  [[nodiscard]] WelcomeGuideController& welcomeGuide();

  // The platform's monitor; by default Qt's network information backend.
  void setNoConnectionCheck(NoConnectionCheck check);

  // Tests reachability and keeps the answer; failures pass to the caller.
  QCoro::Task<bool> recheck();
  // The same, reading a failed test as offline (the failure is logged).
  QCoro::Task<bool> recheckOrOffline();
  // The service just answered a request: it is reachable.
  void serviceAnswered();
  // Whether the service answered since the last failed reachability test.
  [[nodiscard]] bool heardFromService() const { return _answered; }
  // A request was answered: the platform's monitor no longer decides, the
  // next reachability test asks the service itself.
  void serviceHeard() { _answered = true; }
  // A request got no answer (no connection, or an answer that never started):
  // offline until a reachability test finds the service again.
  void serviceSilent();
  // Passes (online, signed in) to the gates, the announcements and the guide,
  // in that order. Answers whether the device came online since the last call.
  bool configure(bool signedIn);
  void dispose();

 private:
  void installCheck();

  ApiClient& _client;
  SyncService& _sync;
  NoConnectionCheck _platformCheck;
  bool _online = true;
  // The online flag the gates last heard.
  bool _gatesOnline = true;
  // The service answered since the last failed reachability test.
  bool _answered = false;
  bool _disposed = false;
  // In the order they depend on each other: the announcements read the event
  // stream, the guide reads the gates.
  std::unique_ptr<SseClient> _sse;
  std::unique_ptr<AnnouncementsController> _announcements;
  std::unique_ptr<PlatformGatesController> _gates;
  std::unique_ptr<WelcomeGuideController> _welcomeGuide;
};

}  // namespace quorvel
