#pragma once

// The coordinators the desktop runs while a user is signed in, in their
// fixed order, for the desktop start's hand-over.

#include <QList>

#include "desktop/state/signed_in_coordinators.h"

namespace quorvel {

class ConnectivityMonitor;

// The process's one connectivity monitor, made on first use and kept.
ConnectivityMonitor& processConnectivityMonitor();

QList<CoordinatorSlot> signedInCoordinatorSlots();

}  // namespace quorvel
