#pragma once

// Raises an alert for each new notification of the account that the user
// wants to hear about: an operating-system notification, or a toast while the
// window has the focus. It follows the account's event stream and polls the
// list every minute as a safety net, and keeps receipts on this computer of
// what it has seen, so a restart, a reconnect or a second poll never raises
// the same notification twice and the first run raises nothing for the
// backlog.
//
// Reads of the list and live notifications run one after another in a task
// queue, so receipts are read and written by one task at a time. The centre
// acts only while it is current: not disposed and still on the account
// generation of the local store it started under, so a centre of an earlier
// account never raises or records anything. The desktop half (where alerts
// go, where a click leads) is the Outlet.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "data/clock.h"
#include "features/notifications/notification_rules.h"
#include "models/json.h"

namespace quorvel {

class LocalStore;
class QuorvelApi;
class SseStream;
struct SseError;
struct SseEvent;

class NotificationCenter : public QObject {
  Q_OBJECT

 public:
  static inline const QString receiptsKey = QStringLiteral("notification_alert_receipts");
  // Receipts older than this are dropped whenever receipts are written.
  static constexpr std::chrono::milliseconds receiptLifetime{7'862'400'000LL};
  static constexpr Clock::Duration pollInterval = std::chrono::seconds(60);

  struct Alert {
    qint64 id = 0;
    QString title;
    QString body;
    // {"project_id", "paper_id", "link"} as JSON text.
    QString payload;
  };

  // Where alerts go; the desktop gives the platform, the preferences and the
  // toasts.
  class Outlet {
   public:
    virtual ~Outlet() = default;
    // Whether the desktop notifications and the category's own preference
    // are on.
    [[nodiscard]] virtual bool alertsAllowed(NotificationCategory category) const = 0;
    [[nodiscard]] virtual bool windowFocused() const = 0;
    virtual QCoro::Task<> showSystem(Alert alert) = 0;
    // A toast: with a body, the body as the message under the title.
    virtual void showToast(std::optional<QString> title, QString message) = 0;
  };

  struct Receipt {
    qint64 occurrences = 0;
    qint64 seenAtMs = 0;
    bool operator==(const Receipt&) const = default;
  };

  NotificationCenter(QuorvelApi& api, LocalStore& store, Clock& clock, Outlet& outlet,
                     QObject* parent = nullptr);
  ~NotificationCenter() override;

  // Remembers the account generation and reads the stored receipts.
  QCoro::Task<> load();
  // Starts polling (once at once, then every 60 s) and follows "/me/events".
  void connectFeeds();
  // Stops everything; queued tasks and running reads stop at their next step.
  void dispose();

  // Not disposed and still on the account it started under.
  [[nodiscard]] bool current() const;
  [[nodiscard]] bool initialized() const { return _initialized; }
  [[nodiscard]] const QHash<QString, Receipt>& receipts() const { return _receipts; }

  // One read of the list in the task queue; joins the poll in flight.
  QCoro::Task<> poll();

  // The id the operating system shows the alert under: a numeric id's low
  // 31 bits, else a fixed hash of its text (the same number on every run).
  static qint64 stableId(const JsonPtr& notification);
  static Alert alertFor(const JsonPtr& notification);

 private:
  using Step = std::function<QCoro::Task<>()>;
  // Runs `step` after every task queued before it, while current; its
  // failure is swallowed and the queue goes on.
  QCoro::Task<> enqueue(Step step);
  QCoro::Task<> readList();
  QCoro::Task<> handleLive(JsonPtr notification);
  QCoro::Task<> record(QList<JsonPtr> notifications, bool initialized);
  QCoro::Task<> raise(JsonPtr notification);
  void noteRaiseFailure(const std::exception_ptr& failure);
  void onEvent(const SseEvent& event);
  void onStreamError(const SseError& error);
  void stopStream();

  QuorvelApi& _api;
  LocalStore& _store;
  Clock& _clock;
  Outlet& _outlet;
  qint64 _accountGeneration = -1;
  bool _initialized = false;
  QHash<QString, Receipt> _receipts;
  bool _polling = false;
  bool _disposed = false;
  std::unique_ptr<TimerHandle> _pollTimer;
  std::optional<SharedRun<>> _pollInFlight;
  std::optional<SharedRun<>> _queueTail;
  std::unique_ptr<SseStream> _stream;
  QSet<QString> _loggedRaiseFailures;
};

}  // namespace quorvel
