#pragma once

namespace quorvel {

namespace engine::win32 {
class Embedding;
}

// Gives a run under a debugger a console: allocates one and routes the
// standard output and error streams to it, then has the C++ streams and the
// engine's own streams follow.
void AttachDebugConsole(engine::win32::Embedding& embedding);

}  // namespace quorvel
