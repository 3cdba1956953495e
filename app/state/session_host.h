#pragma once

// What an open project's session reads from the application-wide state: the
// online flag and the signed-in user's id, with a notification whenever either
// may have changed; and back the other way, a project's name as a session
// learned it. The application controller is the one implementation in
// the program; tests drive the session with a small stand-in.

#include <QString>

#include <optional>

#include "models/change_notifier.h"

namespace quorvel {

class SessionHost : public ChangeNotifier {
  Q_OBJECT
 public:
  using ChangeNotifier::ChangeNotifier;

  [[nodiscard]] virtual bool isOnline() const = 0;
  [[nodiscard]] virtual std::optional<QString> signedInUserId() const = 0;

  // A project's session learned the project's name from the service (the
  // answer of a rename, say): what the application holds of the project
  // beyond that session (its notifications) names it so at once, not only
  // after its next read.
  void announceProjectName(const QString& projectId, const QString& name) {
    emit projectNamed(projectId, name);
  }

 signals:
  void projectNamed(const QString& projectId, const QString& name);
};

}  // namespace quorvel
