#include "hot_key_window.h"

namespace quorvel {

namespace {

constexpr wchar_t kClassName[] = L"QuorvelHotKeyWindow";

}  // namespace

HotKeyWindow::HotKeyWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &HotKeyWindow::Procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);  // fails harmlessly when already registered
  _window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance,
                            nullptr);
  if (_window != nullptr) SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

HotKeyWindow::~HotKeyWindow() {
  UnregisterAll();
  if (_window != nullptr) DestroyWindow(_window);
}

bool HotKeyWindow::Register(UINT modifiers, UINT key, std::function<void()> onPressed) {
  if (_window == nullptr) return false;
  const int id = _nextId++;
  // MOD_NOREPEAT: holding the keys down reports one press.
  if (!RegisterHotKey(_window, id, modifiers | MOD_NOREPEAT, key)) return false;
  _callbacks.emplace(id, std::move(onPressed));
  return true;
}

void HotKeyWindow::UnregisterAll() {
  for (const auto& [id, callback] : _callbacks) UnregisterHotKey(_window, id);
  _callbacks.clear();
}

LRESULT CALLBACK HotKeyWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HOTKEY) {
    auto* self = reinterpret_cast<HotKeyWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      const auto found = self->_callbacks.find(static_cast<int>(wParam));
      if (found != self->_callbacks.end()) {
        // Copied: the callback may unregister every hot key.
        const auto callback = found->second;
        callback();
      }
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace quorvel
