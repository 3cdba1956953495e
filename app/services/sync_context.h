#pragma once

// What every job of the sync engine shares: the client and the store it works
// with, whether the service can be reached, new row ids, and the checks that
// the account and the sign-in a piece of work began under are still current.
// Also the one way its coroutines await: guarded().

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

#include "data/async/owner_guard.h"

namespace quorvel {

// Stored values of the sync engine: the change feed's cursor, and the mark of
// an offline refresh that has yet to finish.
inline const QString kSyncCursor = QStringLiteral("sync_cursor");
inline const QString kOfflineRefreshPending = QStringLiteral("offline_refresh_pending");

class ApiClient;
class LocalStore;

class SyncContext {
 public:
  // Answers true when the platform knows that there is no network connection
  // at all.
  using NoConnectionCheck = std::function<bool()>;
  // A random UUID (version 4) in its lower-case text form.
  using UuidSource = std::function<QString()>;

  SyncContext(ApiClient& api, LocalStore& store);

  [[nodiscard]] ApiClient& api() const { return _api; }
  [[nodiscard]] LocalStore& store() const { return _store; }

  void setNoConnectionCheck(NoConnectionCheck check) { _noConnection = std::move(check); }
  void setUuidSource(UuidSource source) { _uuidSource = std::move(source); }
  [[nodiscard]] QString newUuid() const { return _uuidSource(); }

  // False at once when the platform knows there is no connection; otherwise
  // the service's answer to the reachability request.
  QCoro::Task<bool> isOnline() const;

  // The store's account generation now; work done for one account keeps it
  // and checks it with requireAccount before each write.
  [[nodiscard]] qint64 accountGeneration() const;
  // Throws the store's "account changed" failure unless the generation still is `generation`.
  void requireAccount(qint64 generation) const;
  // The client's sign-in (token) generation now.
  [[nodiscard]] qint64 tokenGeneration() const;
  // True once the client signed in with another token since `generation`.
  [[nodiscard]] bool tokenMoved(qint64 generation) const { return tokenGeneration() != generation; }

 private:
  ApiClient& _api;
  LocalStore& _store;
  NoConnectionCheck _noConnection;
  UuidSource _uuidSource;
};

// Awaits `task` on behalf of the guard's owner. Absent when the guard failed
// meanwhile: the caller returns at once and touches nothing of its owner.
// Otherwise the task's value, or its failure thrown on to the caller.
template <class T, class Owner>
QCoro::Task<std::optional<typename Outcome<T>::Value>> guarded(OwnerGuard<Owner> guard, QCoro::Task<T> task) {
  using Result = std::optional<typename Outcome<T>::Value>;
  std::optional<Outcome<T>> outcome = co_await awaitFor(guard, std::move(task));
  if (!outcome) co_return Result();
  outcome->rethrowIfFailed();
  // Returned as exactly the task's result type: QCoro assigns any other type
  // to its result variant, where a bare value may pick the wrong alternative
  // (std::monostate would).
  Result result(std::in_place, std::move(*outcome).value());
  co_return result;
}

}  // namespace quorvel
