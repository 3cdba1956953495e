#pragma once

// The invitations other people sent to the signed-in user, as the projects
// home shows them: loaded once when the home opens and again after every
// accepted invitation, never polled. Accepting or declining removes the
// invitation from the list at once; their failures pass to the caller, which
// tells the user. A failed load is only logged and leaves the list as it was.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/change_notifier.h"
#include "models/people.h"

namespace quorvel {

class QuorvelApi;

class ReceivedInvitationsController : public ChangeNotifier {
  Q_OBJECT

 public:
  explicit ReceivedInvitationsController(QuorvelApi& api, QObject* parent = nullptr);

  QCoro::Task<> load();
  // The joined project's id, none when the service names none.
  QCoro::Task<std::optional<QString>> accept(ReceivedInvitation invitation);
  QCoro::Task<> decline(ReceivedInvitation invitation);
  // Answers of requests still under way are dropped; nothing notifies after.
  void dispose();

  [[nodiscard]] const QList<ReceivedInvitation>& received() const { return _received; }

 private:
  void remove(qint64 invitationId);
  void notify();

  QuorvelApi& _api;
  QList<ReceivedInvitation> _received;
  qint64 _generation = 0;
  bool _disposed = false;
};

}  // namespace quorvel
