#pragma once

// The operating system's view of the network, for deciding quickly that the
// computer is offline before any request is tried.

namespace quorvel {

// True only when the platform reports that no network is connected. Its
// backend is loaded once and kept for the process; without one nothing is
// known, so this is false and a request to the service decides.
[[nodiscard]] bool platformHasNoConnection();

}  // namespace quorvel
