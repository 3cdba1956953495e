/*
 * Stops at once when no console can be allocated, as when the process already has one; otherwise
 * the C streams come first, because the C++ and engine streams follow them.
 */
#include "host/win32/debug_console.h"

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <iostream>

#include "engine/win32/win32_embedding.h"

namespace quorvel {

void AttachDebugConsole(engine::win32::Embedding& embedding) {
  if (!::AllocConsole()) return;
  FILE* reopened = nullptr;
  if (::freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) ::_dup2(::_fileno(stdout), 1);
  if (::freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) ::_dup2(::_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  embedding.resyncOutputStreams();
}

}  // namespace quorvel
