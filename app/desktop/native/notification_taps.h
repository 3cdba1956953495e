#pragma once

// The tap side of operating-system notifications, the same over every
// notification facility: the callbacks of the one listener, an initialisation
// that runs at most once at a time and once for good, and the responses that
// arrive before it finished (including the click that started this process),
// which are opened once it has, each exact repeat only once.

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "data/async/shared_run.h"
#include "desktop/native/platform_values.h"

namespace quorvel {

class NotificationTaps : public QObject {
  Q_OBJECT

 public:
  // Called with the payload of a tapped notification.
  using Tap = std::function<void(const QString& payload)>;
  // Asked before each tap is delivered; false drops the tap.
  using CanOpen = std::function<bool()>;
  // Sets the facility up (handing it `receive` as its response handler) and
  // answers the response that launched this process, if any.
  using SetUp = std::function<QCoro::Task<std::optional<NotificationResponse>>()>;

  using QObject::QObject;

  // Keeps the callbacks of `context` (replacing earlier ones; they end with
  // `context`), then initialises once: a running initialisation is joined, a
  // failed one reaches the caller and the next call tries again.
  QCoro::Task<> init(QObject* context, Tap onTap, CanOpen canOpen, SetUp setUp);
  // Forgets the callbacks when they are the ones `context` registered.
  void clear(const QObject* context);
  // A response of the facility: queued until initialised, then opened.
  void receive(const NotificationResponse& response);

  [[nodiscard]] bool initialised() const { return _initialised; }
  [[nodiscard]] bool initialising() const { return _initialising.has_value(); }
  [[nodiscard]] qsizetype pendingCount() const { return _pending.size(); }

 private:
  void open(const NotificationResponse& response);

  QPointer<QObject> _context;
  Tap _onTap;
  CanOpen _canOpen;
  bool _initialised = false;
  std::optional<SharedRun<>> _initialising;
  QList<NotificationResponse> _pending;
};

}  // namespace quorvel
