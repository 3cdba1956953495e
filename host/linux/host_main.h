#pragma once

namespace quorvel {

// The Linux host program: one instance per user session, the hidden main
// window with the engine's view, the plug-ins and the spell-check channel,
// then the event loop. Exit code 0, or 1 when the engine's view cannot be made.
int runHost(int argc, char** argv);

}  // namespace quorvel
