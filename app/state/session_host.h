#pragma once

// What an open project's session reads from the application-wide state: the
// online flag and the signed-in user's id, with a notification whenever either
// may have changed. The application controller is the one implementation in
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
};

}  // namespace quorvel
