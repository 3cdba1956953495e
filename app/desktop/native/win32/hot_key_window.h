#pragma once

// System-wide hot keys on Windows: RegisterHotKey on a message-only window of
// this thread, WM_HOTKEY dispatched to the callback of that combination.
// Registering a combination another program holds answers false and leaves
// nothing registered.

#include <windows.h>

#include <functional>
#include <map>

namespace quorvel {

class HotKeyWindow {
 public:
  HotKeyWindow();
  ~HotKeyWindow();
  HotKeyWindow(const HotKeyWindow&) = delete;
  HotKeyWindow& operator=(const HotKeyWindow&) = delete;

  // `modifiers` of MOD_CONTROL, MOD_SHIFT, MOD_ALT; `key` a virtual key.
  bool Register(UINT modifiers, UINT key, std::function<void()> onPressed);
  void UnregisterAll();
  [[nodiscard]] HWND window() const { return _window; }
  [[nodiscard]] size_t count() const { return _callbacks.size(); }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND _window = nullptr;
  int _nextId = 1;
  std::map<int, std::function<void()>> _callbacks;
};

}  // namespace quorvel
