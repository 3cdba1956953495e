/*
 * Answers the sync engine's questions about connection, account and sign-in by asking the client
 * and the store anew on each call; no answer is kept here, so a job must hold the generation it
 * began with and compare it later.
 */
#include "services/sync_context.h"

#include <QUuid>

#include "data/api_client.h"
#include "data/platform_network.h"
#include "data/store/local_store.h"

namespace quorvel {

SyncContext::SyncContext(ApiClient& api, LocalStore& store)
    : _api(api),
      _store(store),
      _noConnection(platformHasNoConnection),
      _uuidSource([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }) {}

QCoro::Task<bool> SyncContext::isOnline() const {
  // An empty check counts as not knowing, and the request below decides.
  if (_noConnection && _noConnection()) co_return false;
  // Nothing of the context is touched after the wait.
  ApiClient& api = _api;
  const bool reachable = co_await api.reachable();
  co_return reachable;
}

qint64 SyncContext::accountGeneration() const { return _store.accountGeneration(); }

void SyncContext::requireAccount(qint64 generation) const { _store.requireAccountGeneration(generation); }

qint64 SyncContext::tokenGeneration() const { return _api.tokenGeneration(); }

}  // namespace quorvel
