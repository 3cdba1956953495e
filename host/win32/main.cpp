// The Windows form of the host program `quorvel`.

#include <windows.h>

#include "engine/win32/minimal_engine.h"
#include "host/win32/host_startup.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // The command line and show command are read again from the process.
  quorvel::engine::win32::MinimalEmbedding embedding;
  return quorvel::RunHost(embedding, quorvel::SingleInstanceMutexName());
}
