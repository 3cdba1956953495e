/*
 * Keeps the received list and announces its changes: a load replaces it whole, an answered
 * invitation leaves it singly. The generation number ties these together, since raising it
 * outdates a load still waiting with the older number.
 */
#include "features/projects/received_invitations_controller.h"

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "state/logged_await.h"

namespace quorvel {

ReceivedInvitationsController::ReceivedInvitationsController(QuorvelApi& api, QObject* parent)
    : ChangeNotifier(parent), _api(api) {}

void ReceivedInvitationsController::notify() {
  if (!_disposed) notifyListeners();
}

void ReceivedInvitationsController::dispose() {
  _disposed = true;
  ++_generation;
}

QCoro::Task<> ReceivedInvitationsController::load() {
  ++_generation;
  const OwnerGuard guard(this, _generation);
  auto request = _api.people.myInvitations();
  auto answer = co_await awaitLogged(guard, std::move(request));
  if (!answer || _disposed || !answer->ok()) co_return;
  _received = answer->value();
  notify();
}

void ReceivedInvitationsController::remove(qint64 invitationId) {
  _received.removeIf([&](const ReceivedInvitation& invitation) { return invitation.id == invitationId; });
  // A load that started before the answer would bring the invitation back.
  ++_generation;
  notify();
}

// Takes the invitation by value because remove() may erase the very list entry the caller passed.
QCoro::Task<std::optional<QString>> ReceivedInvitationsController::accept(ReceivedInvitation invitation) {
  const OwnerGuard guard(this);
  auto request = _api.people.acceptInvitation(invitation.id);
  const std::optional<QString> projectId = co_await std::move(request);
  // The guard is tested first, so _disposed is not read from a destroyed controller. The id is
  // still returned, since the project was joined either way.
  if (!guard || _disposed) co_return projectId;
  // Removed before the reload, so it disappears even if that load fails.
  remove(invitation.id);
  co_await load();
  co_return projectId;
}

QCoro::Task<> ReceivedInvitationsController::decline(ReceivedInvitation invitation) {
  const OwnerGuard guard(this);
  auto request = _api.people.declineInvitation(invitation.id);
  co_await std::move(request);
  if (!guard || _disposed) co_return;
  remove(invitation.id);
}

}  // namespace quorvel

#include "moc_received_invitations_controller.cpp"
