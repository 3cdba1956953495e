#pragma once

// Puts the application controller into a state that no public road reaches in
// one step (a running operation, a recorded recovery, a shown failure), for
// tests of the views and flows that start from such a state.

#include <optional>
#include <utility>

#include "state/app_controller.h"

namespace quorvel {

struct AppStateTestAccess {
  static void setBusy(AppController& app, bool busy) { app._notices.setBusy(busy); }
  static void setMessage(AppController& app, std::optional<QString> message) {
    app._notices.setMessage(std::move(message));
  }
  static void setRecovery(AppController& app, std::optional<AccountRecovery> recovery) {
    app._account._recovery = std::move(recovery);
  }
  static void setConnectNotice(AppController& app, std::optional<QString> notice) {
    app._account._connectNotice = std::move(notice);
  }
  static void setHandoff(AppController& app, std::optional<HandoffSession> handoff) {
    app._account._handoff = std::move(handoff);
  }
};

}  // namespace quorvel
