/*
 * Loads the dismissed keys from the local store and the balance from the service, then answers
 * notices from memory. load() notes the user and the token generation and compares them again
 * after each wait, so an answer that arrives for an earlier sign-in is dropped. notice() and
 * dismiss() make the same comparison and do nothing until a load has noted both.
 */
#include "features/projects/low_balance_controller.h"

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

LowBalanceController::LowBalanceController(QuorvelApi& api, AppController& app, QObject* parent)
    : ChangeNotifier(parent), _api(api), _app(app) {}

QString LowBalanceController::storeKey(const QString& userId) {
  return QStringLiteral("low_balance_dismissed:") + userId;
}

void LowBalanceController::dispose() { _disposed = true; }

bool LowBalanceController::current(qint64 authorization, const std::optional<QString>& userId) const {
  return !_disposed && _app.signedIn() && _api.client.tokenGeneration() == authorization &&
         _app.signedInUserId() == userId;
}

bool LowBalanceController::loadedCurrent() const {
  return _authorization >= 0 && current(_authorization, _userId);
}

QCoro::Task<> LowBalanceController::load() {
  const OwnerGuard guard(this);
  // Taken before the refresh, while the user id is read after it, so a token that changes during
  // the refresh ends this load.
  const qint64 authorization = _api.client.tokenGeneration();
  if (!_app.signedInUserId()) {
    auto refresh = _app.refreshUser();
    const auto refreshed = co_await awaitLogged(guard, std::move(refresh));
    if (!refreshed) co_return;
  }
  const std::optional<QString> userId = _app.signedInUserId();
  if (!current(authorization, userId)) co_return;
  // For another user or token the old keys and balance go before the store is asked, so nothing of
  // the former load shows under the new one. A repeated load for the same pair keeps them until
  // new answers come.
  if (userId != _userId || authorization != _authorization) {
    _dismissed.clear();
    _balance.reset();
  }
  _userId = userId;
  _authorization = authorization;

  if (userId) {
    auto read = _app.store().value(storeKey(*userId));
    const auto stored = co_await awaitLogged(guard, std::move(read));
    if (!stored || !current(authorization, userId)) co_return;
    if (stored->ok() && stored->value()) {
      // With exceptions turned off, broken text parses to a discarded value, which is not an
      // array, so the keys in memory stay as they are.
      const Json keys = Json::parse(stored->value()->toStdString(), nullptr, false);
      if (keys.is_array()) {
        QStringList out;
        for (const Json& key : keys) {
          if (key.is_string()) out.append(QString::fromStdString(key.get<std::string>()));
        }
        _dismissed = out;
      }
    }
  }

  auto request = _api.credits.balance();
  const auto answer = co_await awaitLogged(guard, std::move(request));
  if (!answer || !current(authorization, userId)) co_return;
  // Starts empty, so an error answer or an unreadable body replaces the held balance with none and
  // an old figure does not outlive a failed reload.
  std::optional<AccountBalance> balance;
  if (answer->ok()) balance = AccountBalance::fromJson(shareJson(answer->value()));
  _balance = balance;
  notifyListeners();
}

std::optional<LowBalanceNotice> LowBalanceController::notice(double share) const {
  if (!loadedCurrent() || !_balance) return std::nullopt;
  std::optional<LowBalanceNotice> notice = lowBalanceNotice(*_balance, share);
  if (notice && _dismissed.contains(notice->dismissKey)) return std::nullopt;
  return notice;
}

QCoro::Task<> LowBalanceController::dismiss(LowBalanceNotice notice) {
  if (!loadedCurrent()) co_return;
  const OwnerGuard guard(this);
  // Removing before appending holds each key once and makes it the newest. With k1 to k8 held,
  // dismissing k3 moves it to the end and drops none, while k9 pushes out k1.
  _dismissed.removeAll(notice.dismissKey);
  _dismissed.append(notice.dismissKey);
  while (_dismissed.size() > kKeptKeys) _dismissed.removeFirst();
  // Listeners are told before the write starts, so the notice goes without waiting for the store.
  notifyListeners();
  if (!_userId) co_return;
  Json keys = Json::array();
  for (const QString& key : _dismissed) keys.push_back(key.toStdString());
  auto write = _app.store().setValue(storeKey(*_userId), QString::fromStdString(keys.dump()));
  // A failure is logged; the keys stay in memory for the life of the controller.
  co_await awaitLogged(guard, std::move(write));
}

}  // namespace quorvel

#include "moc_low_balance_controller.cpp"
