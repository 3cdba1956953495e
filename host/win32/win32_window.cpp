/*
 * Owns one top-level window, manages the window class it shares with others of its kind, and keeps
 * an embedded child view fitted to it. Create registers the class if needed, makes the window in
 * scaled pixels and ends in OnWindowCreated. From WM_NCCREATE on, WndProc finds the object through
 * the window's user data and hands messages to HandleWindowMessage. Destroy is reached from
 * Create, the destructor and WM_DESTROY, so it has to bear repeated calls. All of this shares
 * unguarded global state and belongs on one thread.
 */
#include "host/win32/win32_window.h"

#include "engine/win32/win32_embedding.h"
#include "host/win32/title_bar_theme.h"

namespace quorvel {
namespace {

// Touched only on the one thread of the host.
int liveWindows = 0;
bool classRegistered = false;

void enableNonClientDpiScaling(HWND window) {
  // Looked up at run time: older systems do not have it.
  HMODULE user32 = ::LoadLibraryW(L"User32.dll");
  if (user32 == nullptr) return;
  using Function = BOOL(WINAPI*)(HWND);
  const auto enable = reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) enable(window);
  ::FreeLibrary(user32);
}

}  // namespace

// Objects are counted, not windows: one without a window still keeps the class registered.
Win32Window::Win32Window(engine::win32::Embedding& embedding) : _embedding(embedding) { ++liveWindows; }

Win32Window::~Win32Window() {
  // Counted down first, so that Destroy sees zero for the last object and can unregister the
  // class.
  --liveWindows;
  Destroy();
}

int Win32Window::LiveWindowCount() { return liveWindows; }
bool Win32Window::IsClassRegistered() { return classRegistered; }

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size) {
  Destroy();
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (!classRegistered) {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &Win32Window::WndProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(kProgramIconResource));
    windowClass.hbrBackground = nullptr;
    windowClass.lpszClassName = kHostWindowClassName;
    // A class left registered by a window still alive when the flag was
    // last cleared is as good as a new one.
    classRegistered = ::RegisterClassW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    if (!classRegistered) return false;
  }

  HMONITOR monitor = ::MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  // 96 DPI is scale 1. At 144 DPI the scale is 1.5, so an origin of 10 becomes 15 and a width of
  // 800 becomes 1200; fractions are cut off. The monitor itself is looked up with the unscaled
  // origin.
  const double scale = _embedding.dpiForMonitor(monitor) / 96.0;
  // The last argument comes back in WM_NCCREATE while this call is still running, so _window is
  // set before it returns.
  HWND window = ::CreateWindowExW(0, kHostWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
                                  static_cast<int>(size.width * scale), static_cast<int>(size.height * scale),
                                  nullptr, nullptr, instance, this);
  if (window == nullptr) return false;
  ApplyTitleBarTheme(window);
  return OnWindowCreated();
}

void Win32Window::Destroy() {
  // Runs on every call, with or without a window. DestroyWindow below sends WM_DESTROY at once,
  // which calls Destroy again, so one closing by the owner comes through here twice.
  OnWindowDestroyed();
  if (_window != nullptr) {
    ::DestroyWindow(_window);
    _window = nullptr;
  }
  // Fails while a window of the class still exists (this one, when called
  // from its own WM_DESTROY); the flag stays set until it succeeds.
  if (liveWindows == 0 && classRegistered &&
      ::UnregisterClassW(kHostWindowClassName, ::GetModuleHandleW(nullptr))) {
    classRegistered = false;
  }
}

RECT Win32Window::ClientRect() const {
  RECT frame{};
  ::GetClientRect(_window, &frame);
  return frame;
}

void Win32Window::EmbedChildView(HWND content) {
  _childView = content;
  ::SetParent(content, _window);
  const RECT frame = ClientRect();
  ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  ::SetFocus(content);
}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The first message to carry the object's pointer. Those that Windows sends before it find no
  // user data and get the default handling.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    enableNonClientDpiScaling(window);
    self->_window = window;
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  if (auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return self->HandleWindowMessage(window, message, wparam, lparam);
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // The window is already being destroyed; clearing the handle first keeps Destroy from
      // calling DestroyWindow on it again.
      _window = nullptr;
      Destroy();
      // Reached whether the user or Destroy closes the window, so with the flag set both end the
      // message loop.
      if (_quitWhenClosed) ::PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      // The suggested rectangle is already in pixels of the new DPI, so no scaling is applied. The
      // size change brings a WM_SIZE, which fits the child view.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (_childView != nullptr) {
        const RECT frame = ClientRect();
        ::MoveWindow(_childView, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                     TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      if (_childView != nullptr) ::SetFocus(_childView);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      // The colour in the message is not used; the app mode is read from the registry afresh.
      ApplyTitleBarTheme(window);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace quorvel
