#pragma once

// The service's announcements for the signed-in account: which are current
// now, which the user dismissed on this computer, which were reported as seen.
// The list is kept fresh from the account event stream, with timers as the
// fallback: every 60 s while "platform" events keep arriving, every 15 s once
// none came for 15 s. One instance lives as long as the process; a sign-out or
// a new token resets it.

#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/api/announcements_api.h"
#include "data/async/owner_guard.h"
#include "data/async/shared_run.h"
#include "data/clock.h"
#include "data/sse_client.h"
#include "models/change_notifier.h"
#include "models/json.h"

namespace quorvel {

class ApiClient;

class AnnouncementsController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration idleInterval = std::chrono::seconds(15);
  static constexpr Clock::Duration liveInterval = std::chrono::seconds(60);
  static constexpr Clock::Duration liveHold = std::chrono::seconds(15);

  AnnouncementsController(ApiClient& client, SseClient& sse, Clock& clock = Clock::system(),
                          QObject* parent = nullptr);
  ~AnnouncementsController() override;

  // The application's online and signed-in state. A sign-out or a new token
  // resets everything; either way the stream and timers restart.
  void configure(bool online, bool signedIn);
  // In the foreground: the stream and the timers run only while active.
  void setActive(bool active);
  // Fetches the list when running; concurrent calls share one fetch.
  QCoro::Task<> refresh();
  // The announcements current at this moment that were not dismissed, in the
  // service's order.
  [[nodiscard]] QList<Json> items() const;
  // The token may not read announcements ("insufficient_scope"); the device
  // must be reconnected.
  [[nodiscard]] bool unavailable() const { return _unavailable; }
  // Hides the announcement at once and dismisses it on the service; on failure
  // shows it again and raises.
  QCoro::Task<> dismiss(QString id);
  // Reports once per id every current, not yet seen announcement among the
  // ids a view displayed.
  QCoro::Task<> markShown(QSet<QString> ids);
  void dispose();

  [[nodiscard]] bool active() const { return _active; }
  [[nodiscard]] bool live() const { return _live; }
  [[nodiscard]] bool disposed() const { return _disposed; }
  // A fetch of the list is under way.
  [[nodiscard]] bool refreshing() const { return _refresh.has_value(); }
  // Active, online, signed in and not disposed.
  [[nodiscard]] bool running() const;

 private:
  // The announcements current at this moment, shared with the list.
  [[nodiscard]] QList<JsonPtr> currentItems() const;
  void restart();
  void stop();
  void stopTimers();
  void openStream();
  void startRefresh();
  [[nodiscard]] bool current(qint64 generation) const;
  void onEvent(qint64 generation, const SseEvent& event);
  void onStreamError(qint64 generation);
  void holdLive();
  QCoro::Task<> runRefresh(SharedRun<> run);

  ApiClient& _client;
  SseClient& _sse;
  Clock& _clock;
  AnnouncementsApi _api;

  QList<JsonPtr> _all;
  QSet<QString> _dismissed;
  QSet<QString> _reported;
  bool _signedIn = false;
  bool _online = true;
  bool _active = false;
  bool _disposed = false;
  bool _unavailable = false;
  qint64 _tokenGeneration = -1;
  qint64 _generation = 0;
  // The refresh in flight, shared by concurrent callers.
  std::optional<SharedRun<>> _refresh;
  bool _live = false;
  std::optional<QString> _platformMarker;

  std::unique_ptr<SseStream> _stream;
  qint64 _streamGeneration = -1;  // the generation the stream was opened for
  std::unique_ptr<TimerHandle> _idleTimer;
  std::unique_ptr<TimerHandle> _liveTimer;
  std::unique_ptr<TimerHandle> _liveHoldTimer;
};

}  // namespace quorvel
