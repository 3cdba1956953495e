#pragma once

// The host program's start-up, message loop and end.

#include <string>

namespace quorvel {

namespace engine::win32 {
class Embedding;
}

// "Local\" and the application identifier: one instance per user session.
std::wstring SingleInstanceMutexName();

// Restores the running instance's window if it is minimised and asks for it
// to become the foreground window (a hidden one stays hidden); false when no
// window of the host class exists.
bool RaiseRunningInstance();

// The whole run: 0 after the window closed or when another instance runs, 1
// when the main window cannot be made.
int RunHost(engine::win32::Embedding& embedding, const std::wstring& mutexName);

}  // namespace quorvel
