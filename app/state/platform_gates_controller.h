#pragma once

// What the application knows of the service's gates (maintenance, paused
// uploads, paused AI, Terms to accept, an e-mail address to confirm), and the
// check that refuses on this computer, before it is sent, a request the
// service would refuse, with the same error the service would give. So nothing
// is charged and no write is half done.

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/shared_run.h"
#include "data/clock.h"
#include "models/change_notifier.h"
#include "models/json.h"
#include "models/wire/notifications_wire.h"

namespace quorvel {

struct PlatformStatus {
  bool maintenance = false;
  bool dropboxAvailable = false;
  std::optional<QString> maintenanceMessage;
  std::optional<QDateTime> maintenanceUntil;
  bool uploadsOpen = true;
  bool generationAvailable = true;
  bool embeddingsAvailable = true;
  int uploadLimitMb = 50;
  // (credits, days)
  std::optional<std::pair<qint64, qint64>> welcomeCreditsOffer;

  // Read leniently from the answer of GET "/platform/status": what is missing
  // or of another type keeps its default.
  static PlatformStatus fromWire(const PlatformStatusWire& wire);
  static PlatformStatus fromWire(const Json& json);
  bool operator==(const PlatformStatus&) const = default;
};

// The text of the maintenance banner; `formatTime` writes a local time.
QString maintenanceBannerText(const PlatformStatus& status,
                              const std::function<QString(const QDateTime&)>& formatTime,
                              const QDateTime& now);

class PlatformGatesController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration refreshInterval = std::chrono::seconds(15);

  explicit PlatformGatesController(ApiClient& client, QObject* parent = nullptr);
  ~PlatformGatesController() override;

  [[nodiscard]] const PlatformStatus& status() const { return _status; }
  [[nodiscard]] bool statusKnown() const { return _statusKnown; }
  [[nodiscard]] bool verificationRequired() const { return _verificationRequired; }
  [[nodiscard]] bool termsRequired() const { return _termsRequired; }
  [[nodiscard]] const std::optional<QString>& email() const { return _email; }
  [[nodiscard]] std::optional<bool> deliverySuppressed() const { return _deliverySuppressed; }
  [[nodiscard]] bool scopeMissing() const { return _scopeMissing; }
  [[nodiscard]] bool online() const { return _online; }
  [[nodiscard]] bool signedIn() const { return _signedIn; }
  [[nodiscard]] bool resending() const { return _resending; }
  [[nodiscard]] bool resent() const { return _resent; }
  [[nodiscard]] const std::optional<QString>& resendError() const { return _resendError; }
  [[nodiscard]] bool active() const { return _active; }
  [[nodiscard]] bool disposed() const { return _disposed; }

  // The application's online and signed-in state (and, through the client, the
  // account).
  void configure(bool online, bool signedIn);
  // In the foreground: refresh at once and every 15 s.
  void setActive(bool active);
  // Refreshes the gates; a call while one runs shares it. Does nothing offline
  // or after disposal.
  QCoro::Task<> refresh();
  // The signed-in user's record, whenever the application fetches it.
  void updateUser(const Json& user);
  // The refusal for a request about to be sent, or none. The query is not
  // consulted.
  [[nodiscard]] std::optional<ApiException> refusal(const QString& method, const QString& path) const;
  // Learns from a refusal the service answered.
  void refused(const ApiException& error);
  // Asks the service for a new confirmation e-mail. When the service answers
  // that the address needs no confirmation, it completes only after the gates
  // were refreshed, so the banner never falls back on a state already known to
  // be old.
  QCoro::Task<> resend();
  void clearAccount();
  // Drops late answers, stops the timer and releases the listeners.
  void dispose();

  // The hooks for ApiClient::gate and ApiClient::onGateRefused; both do nothing
  // once this controller is gone.
  [[nodiscard]] ApiClient::GateHook gateHook();
  [[nodiscard]] ApiClient::GateRefusedHook refusedHook();

 private:
  using Guard = OwnerGuard<PlatformGatesController>;

  // The guard holds and the client's account is still the one of `accountKey`.
  [[nodiscard]] bool current(const Guard& guard, qint64 accountKey) const;
  void setRequired(bool required);
  void startRefresh();
  QCoro::Task<> runRefresh(SharedRun<> run);
  QCoro::Task<> refreshGates(Guard guard, qint64 accountKey);

  ApiClient& _client;
  PlatformStatus _status;
  bool _statusKnown = false;
  bool _verificationRequired = false;
  bool _termsRequired = false;
  std::optional<QString> _email;
  std::optional<bool> _deliverySuppressed;
  bool _scopeMissing = false;
  bool _online = true;
  bool _signedIn = false;
  bool _resending = false;
  bool _resent = false;
  std::optional<QString> _resendError;
  bool _active = false;
  bool _disposed = false;
  qint64 _accountKey = -1;
  qint64 _generation = 0;
  std::unique_ptr<TimerHandle> _refreshTimer;
  // The refresh in flight, shared by every caller; forgotten when the account
  // changes, so that the next caller starts one for the new account.
  std::optional<SharedRun<>> _refresh;
};

}  // namespace quorvel
