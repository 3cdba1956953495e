#pragma once

// One open project: its latest record and credit balance, its live event
// stream passed on to the per-project controllers, this computer's presence in
// the project (a heartbeat every 10 s, lost after more than 25 s without a
// successful one) and the roster of the members present, a reload of the
// project and its balance every 60 s, and the per-project controllers, each
// made on first use and owned here.
//
// "Live" means the host is online and the session is neither disposed, paused
// nor closed by the service. Every service call is best effort: failures are
// ignored, and the presence-lost flag is their only visible trace. After every
// wait the session checks that it still exists and is still live before it
// changes anything; a revision counter lets only the latest reload, and only
// when no record was set meanwhile, replace the project.

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

#include "data/api/credit_balance.h"
#include "data/api/presence_api.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/clock.h"
#include "data/sse_event.h"
#include "models/change_notifier.h"
#include "models/json.h"
#include "models/project.h"

namespace quorvel {

class AppController;
class AppHost;
class QuorvelApi;
class SessionHost;
class SseStream;

class ProjectSession : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration heartbeatInterval = std::chrono::seconds(10);
  static constexpr Clock::Duration recoveryInterval = std::chrono::seconds(60);
  static constexpr Clock::Duration presenceLostAfter = std::chrono::seconds(25);

  // Nothing is sent until open(). Timers run on the client's clock.
  ProjectSession(QuorvelApi& api, SessionHost& host, std::optional<Project> project, QString projectId,
                 QObject* parent = nullptr);
  // Disposes the session when that has not happened yet.
  ~ProjectSession() override;

  // What the project's controllers are made from beside the session and the
  // facade: the application's state and the host of the form that shows
  // them. The composition root gives them once, right after making the
  // session; only the controllers' recipes (ProjectControllers) read them.
  void setControllerInputs(AppController& app, AppHost& host);

  // Online: posts the visit, connects the event stream and starts the
  // heartbeat, without waiting. Offline it only marks the session opened;
  // going online later connects and beats but posts no visit.
  void open();

  // The per-project controller of type T, made by `create` on the first call
  // and kept; later calls return the kept one and never call `create`.
  template <class T>
  T& feature(const std::function<std::unique_ptr<T>()>& create) {
    if (T* kept = existingFeature<T>()) return *kept;
    std::unique_ptr<T> made = create();
    T& result = *made;
    _features.emplace_back(std::type_index(typeid(T)), Feature::of(std::move(made)));
    return result;
  }
  template <class T>
  [[nodiscard]] T* existingFeature() const {
    for (const auto& [type, kept] : _features) {
      if (type == std::type_index(typeid(T))) return static_cast<T*>(kept.object.get());
    }
    return nullptr;
  }

  // Calls `handler` for each event named `name` and each "recovery" event
  // that arrives from now on, until `context` is destroyed; `ended` (optional)
  // when the session's events end at dispose.
  QMetaObject::Connection listen(const QString& name, QObject* context,
                                 std::function<void(const SseEvent&)> handler,
                                 std::function<void()> ended = {});

  // Replaces the presence payload whole and beats at once when live.
  void updatePresence(Json payload);
  [[nodiscard]] std::optional<QString> presenceView() const;
  [[nodiscard]] const Json& presencePayload() const { return _payload; }

  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] const std::optional<Project>& project() const { return _project; }
  [[nodiscard]] const std::optional<CreditBalance>& balance() const { return _balance; }
  [[nodiscard]] const QList<PresenceMember>& roster() const { return _roster; }
  // The roster without this user's own entries.
  [[nodiscard]] QList<PresenceMember> others() const;
  [[nodiscard]] bool presenceLost() const { return _presenceLost; }
  [[nodiscard]] const QString& connectionId() const { return _connectionId; }
  [[nodiscard]] bool isOpened() const { return _opened; }
  [[nodiscard]] bool isPaused() const { return _paused; }
  [[nodiscard]] bool isClosed() const { return _closed; }
  [[nodiscard]] bool isDisposed() const { return _disposed; }
  [[nodiscard]] bool isLive() const;

  QCoro::Task<> refreshBalance();
  // Takes a fresher record of the same project; another project's is ignored.
  void setProject(Project project);

  // Stop and restart the live connection while the application is in the
  // background (the phone shell's lifecycle).
  void pause();
  void resume();

  // Ends the session: timers and stream stopped, presence left on the service
  // when online, the per-project controllers disposed in creation order.
  void dispose();

 signals:
  void eventArrived(const quorvel::SseEvent& event);
  void eventsEnded();

 private:
  struct Feature {
    std::shared_ptr<QObject> object;
    template <class T>
    static Feature of(std::unique_ptr<T> made) {
      // A controller that has a dispose() of its own is told first. One
      // whose dispose() starts work that must still land (a note's last
      // save) goes once that work is done: the session itself goes at once.
      std::shared_ptr<T> kept(made.release(), [](T* controller) {
        if constexpr (requires(T * c) { c->dispose(); }) controller->dispose();
        if constexpr (requires(const T* c) { c->afterDispose(); }) {
          startDetached(deleteAfterDispose(controller));
        } else {
          delete controller;
        }
      });
      return Feature{std::move(kept)};
    }
    template <class T>
    static QCoro::Task<> deleteAfterDispose(T* controller) {
      const Outcome<> landed = co_await capture(controller->afterDispose());
      delete controller;
      if (!landed) std::rethrow_exception(landed.error());
    }
  };

  void onHostChanged();
  void connectStream();
  void startHeartbeat();
  void teardownConnection();
  void onEvent(const SseEvent& event);
  void publish(const SseEvent& event);
  QCoro::Task<> postVisit();
  QCoro::Task<> beat();
  void recover();
  QCoro::Task<> loadProject();
  void receiveRoster(QList<PresenceMember> roster);
  [[nodiscard]] QList<PresenceMember> rosterFrom(const Json& members) const;

  // The recipes read the facade and the inputs; nothing else may.
  friend class ProjectControllers;

  QuorvelApi& _api;
  QPointer<SessionHost> _host;
  AppController* _controllerApp = nullptr;
  AppHost* _controllerHost = nullptr;
  Clock& _clock;
  QString _projectId;
  std::optional<Project> _project;
  std::optional<CreditBalance> _balance;
  QList<PresenceMember> _roster;
  bool _presenceLost = false;
  std::optional<std::chrono::milliseconds> _lastHeartbeat;
  std::vector<std::pair<std::type_index, Feature>> _features;
  QString _connectionId;
  std::unique_ptr<SseStream> _stream;
  std::unique_ptr<TimerHandle> _heartbeatTimer;
  std::unique_ptr<TimerHandle> _recoveryTimer;
  Json _payload;
  bool _disposed = false;
  bool _opened = false;
  bool _paused = false;
  bool _closed = false;
  qint64 _revision = 0;
  bool _wasOnline;
};

}  // namespace quorvel
