#pragma once

// The signed-in account's notifications as the service lists them, with the
// unread count and the paging cursor, kept current from the account event
// stream and a 60-second poll beside it (the poll runs whether or not the
// stream delivers). Each view that lists notifications makes its own
// controller, starts it once and disposes it when the view goes away.
//
// A poll re-reads as many 50-item pages as are loaded, so a user who scrolled
// far keeps the list they scrolled through. Read marks change the list at once
// and are then posted; the service's state comes back with the next poll.

#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/clock.h"
#include "features/notifications/notification_rules.h"
#include "models/change_notifier.h"
#include "models/json.h"

namespace quorvel {

class AppController;
class QuorvelApi;
class SseStream;
struct SseError;
struct SseEvent;

class NotificationsController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration pollInterval = std::chrono::seconds(60);
  static inline const QString kCannotAddVersion =
      QStringLiteral("This notification cannot add a paper version.");

  struct AddedVersion {
    qint64 paperId = 0;
    QString projectId;
    bool operator==(const AddedVersion&) const = default;
  };

  // The services outlive the controller; the poll runs on the client's clock.
  NotificationsController(QuorvelApi& api, AppController& app, QObject* parent = nullptr);
  ~NotificationsController() override;

  // The first page, then the stream and the poll; only the first call runs.
  QCoro::Task<> start();
  // Reloads the first page.
  QCoro::Task<> refresh();
  // Appends the next page.
  QCoro::Task<> loadMore();
  // Marks at once, then on the service; a refused post is only logged.
  QCoro::Task<> markRead(QList<qint64> ids, bool read = true);
  // Marks the loaded items and sets the count to 0 (the service marks the rest).
  QCoro::Task<> markAllRead();
  // Imports the version a version notice announces; none while the same
  // notice is being imported or once the controller is disposed. Throws
  // kCannotAddVersion for a notice that names no importable version, and
  // passes the import's failure on.
  QCoro::Task<std::optional<AddedVersion>> addVersion(JsonPtr notification);
  // The row of one notification, with the paper's title and target from the
  // offline copy where the notification names a cached paper or mark.
  QCoro::Task<ActivityRow> rowFor(JsonPtr notification);

  // In the background: no stream, no poll. Resuming polls once and connects.
  void pause();
  void resume();
  void dispose();

  [[nodiscard]] const QList<JsonPtr>& items() const { return _items; }
  [[nodiscard]] qint64 unreadCount() const { return _unreadCount; }
  [[nodiscard]] const std::optional<QString>& nextCursor() const { return _nextCursor; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool loadingMore() const { return _loadingMore; }
  [[nodiscard]] bool failed() const { return _failed; }
  [[nodiscard]] const QSet<qint64>& addingVersions() const { return _addingVersions; }
  [[nodiscard]] bool polling() const { return _pollTimer != nullptr; }
  [[nodiscard]] bool streaming() const { return _stream != nullptr; }
  [[nodiscard]] bool pollInFlight() const { return _pollInFlight; }
  [[nodiscard]] bool paused() const { return _paused; }
  [[nodiscard]] bool disposed() const { return _disposed; }

 private:
  void notify();
  void connectStream();
  void startPolling();
  void stopStream();
  void stopPolling();
  void onEvent(const SseEvent& event);
  void onStreamError(const SseError& error);
  void startPoll();
  QCoro::Task<> poll();
  // Whether the list, its cursor or its unread count changed.
  bool applyPage(const Json& page, std::optional<QList<JsonPtr>> items = std::nullopt,
                 std::optional<std::optional<QString>> cursor = std::nullopt);
  void upsert(const JsonPtr& notification);
  void markLocally(const QSet<qint64>& ids, bool read);
  // The held rows of `projectId` name it `name` from now on.
  void renameProject(const QString& projectId, const QString& name);

  QuorvelApi& _api;
  AppController& _app;
  Clock& _clock;

  QList<JsonPtr> _items;
  qint64 _unreadCount = 0;
  std::optional<QString> _nextCursor;
  bool _loading = false;
  bool _loadingMore = false;
  bool _failed = false;
  QSet<qint64> _addingVersions;

  bool _started = false;
  bool _paused = false;
  bool _disposed = false;
  bool _pollInFlight = false;
  std::unique_ptr<SseStream> _stream;
  std::unique_ptr<TimerHandle> _pollTimer;
};

}  // namespace quorvel
