#pragma once

// The low-balance state of the signed-in user: the account balance and the
// notices that user dismissed on this computer (kept in the local store, at
// most eight, oldest first). A balance loaded for one user or token is never
// answered for another: every answer checks that its load is still current.
// Every failure is logged and leads to the quiet state (no notice).

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "features/projects/low_balance.h"
#include "models/change_notifier.h"

namespace quorvel {

class AppController;
class QuorvelApi;

class LowBalanceController : public ChangeNotifier {
  Q_OBJECT

 public:
  LowBalanceController(QuorvelApi& api, AppController& app, QObject* parent = nullptr);

  // Loads the dismissed keys and the balance of the signed-in user.
  QCoro::Task<> load();
  // The notice to show now for the warning share; none when dismissed.
  [[nodiscard]] std::optional<LowBalanceNotice> notice(double share) const;
  // Remembers the notice's key; the notice goes away at once.
  QCoro::Task<> dismiss(LowBalanceNotice notice);
  // Afterwards nothing is set and nothing notifies.
  void dispose();

  [[nodiscard]] const std::optional<AccountBalance>& balance() const { return _balance; }
  [[nodiscard]] const QStringList& dismissedKeys() const { return _dismissed; }

  static constexpr int kKeptKeys = 8;
  [[nodiscard]] static QString storeKey(const QString& userId);

 private:
  [[nodiscard]] bool current(qint64 authorization, const std::optional<QString>& userId) const;
  [[nodiscard]] bool loadedCurrent() const;

  QuorvelApi& _api;
  AppController& _app;
  std::optional<AccountBalance> _balance;
  QStringList _dismissed;
  // What the held balance and keys were loaded for; -1 before any load.
  std::optional<QString> _userId;
  qint64 _authorization = -1;
  bool _disposed = false;
};

}  // namespace quorvel
