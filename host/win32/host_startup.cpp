#include "host/win32/host_startup.h"

#include <windows.h>
// COM initialisation.
#include <objbase.h>

#include "engine/win32/win32_embedding.h"
#include "host/common/host_identity.h"
#include "host/win32/command_line.h"
#include "host/win32/debug_console.h"
#include "host/win32/host_window.h"

namespace quorvel {

std::wstring SingleInstanceMutexName() { return std::wstring(L"Local\\") + kApplicationIdW; }

bool RaiseRunningInstance() {
  HWND running = ::FindWindowW(kHostWindowClassName, nullptr);
  if (running == nullptr) return false;
  if (::IsIconic(running)) ::ShowWindow(running, SW_RESTORE);
  ::SetForegroundWindow(running);
  return true;
}

int RunHost(engine::win32::Embedding& embedding, const std::wstring& mutexName) {
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) AttachDebugConsole(embedding);

  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, mutexName.c_str());
  if (mutex != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    // Found or not (still starting, or gone), this launch ends here and its
    // arguments go nowhere.
    RaiseRunningInstance();
    ::CloseHandle(mutex);
    return 0;
  }
  // Without a mutex the program runs unprotected.

  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto project = engine::win32::EngineProject::fromDataFolder(L"data");
  project.entryArguments = CommandLineArguments();

  int code = 1;
  {
    HostWindow window(project, embedding);
    if (window.Create(L"Quorvel", {10, 10}, {1280, 800})) {
      window.SetQuitWhenClosed(true);
      MSG message;
      while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
      code = 0;
    }
    if (mutex != nullptr) {
      ::ReleaseMutex(mutex);
      ::CloseHandle(mutex);
    }
  }
  // After the window (and every COM object it held) is gone.
  if (SUCCEEDED(com)) ::CoUninitialize();
  return code;
}

}  // namespace quorvel
