#pragma once

// The base of a top-level window of the host window class: creation at a
// DPI-scaled rectangle, the window procedure that routes messages to the
// object, one child view filling the client area, and the end of the message
// loop when the window goes (when asked).

#include <windows.h>

#include <string>

namespace quorvel {

namespace engine::win32 {
class Embedding;
}

// Fixed for every build: a second launch finds the first by it.
inline constexpr wchar_t kHostWindowClassName[] = L"QUORVEL_HOST_WINDOW";
inline constexpr int kProgramIconResource = 101;

class Win32Window {
 public:
  struct Point {
    int x = 0;
    int y = 0;
  };
  struct Size {
    int width = 0;
    int height = 0;
  };

  // The embedding tells the DPI of the monitor the window opens on.
  explicit Win32Window(engine::win32::Embedding& embedding);
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window hidden; origin and size in logical pixels (96 DPI).
  bool Create(const std::wstring& title, const Point& origin, const Size& size);
  void Destroy();
  [[nodiscard]] RECT ClientRect() const;
  void EmbedChildView(HWND content);
  void SetQuitWhenClosed(bool quitWhenClosed) { _quitWhenClosed = quitWhenClosed; }
  [[nodiscard]] HWND GetHandle() const { return _window; }

  [[nodiscard]] static int LiveWindowCount();
  [[nodiscard]] static bool IsClassRegistered();

 protected:
  virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool OnWindowCreated() { return true; }
  virtual void OnWindowDestroyed() {}

  [[nodiscard]] engine::win32::Embedding& embedding() const { return _embedding; }

 private:
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  bool _quitWhenClosed = false;
  HWND _window = nullptr;
  HWND _childView = nullptr;
  engine::win32::Embedding& _embedding;
};

}  // namespace quorvel
