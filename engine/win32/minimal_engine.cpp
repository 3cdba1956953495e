/*
 * Loads the application library, gives it a child window to fill and runs its entry from the
 * message loop. MinimalViewController resolves the entry, hands it to a ChildView, builds the
 * engine on that window and then has the view post a message to itself; windowProc receives the
 * message and calls the entry. A failure before the view is stored leaves both view and engine
 * null. Top-level window messages pass from the controller to the engine's delegates until one
 * returns a result.
 */
#include "engine/win32/minimal_engine.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <utility>

namespace quorvel::engine::win32 {
namespace {

constexpr wchar_t kViewClassName[] = L"QUORVEL_ENGINE_VIEW";
// Lies in the WM_APP range, which Windows reserves for applications, so it cannot be mistaken for
// a system message.
constexpr UINT kRunEntryMessage = WM_APP + 1;

// The first conversion call measures and the second fills. The length is passed explicitly, so no
// terminator is counted or written. Empty text returns early because the API treats a zero length
// as an error, and a failed measurement gives an empty string.
std::string utf8Of(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                           0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), length,
                          nullptr, nullptr);
  }
  return out;
}

// The measuring call counts the terminating null and the filling call does not: a four-character
// path measures 5, then reports 4. A second result of 5 or more would mean the path grew between
// the calls, and the input is then returned as it came.
std::wstring fullPath(const std::wstring& path) {
  const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring out(length, L'\0');
  const DWORD written = ::GetFullPathNameW(path.c_str(), length, out.data(), nullptr);
  if (written == 0 || written >= length) return path;
  out.resize(written);
  return out;
}

}  // namespace

std::wstring executableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L".";
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520 and so on, until the path and its null fit.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// The view: a plain child window that paints the application's background and
// runs the application's entry when the message loop first reaches it.
class MinimalViewController::ChildView final : public View {
 public:
  ChildView(int width, int height, AppEntry entry, AppStart start) : _entry(entry), _start(std::move(start)) {
    // The class must exist before CreateWindowExW looks it up by name.
    registerClass();
    // A message-only parent until the host embeds the view in its window.
    _window = ::CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                height, HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), this);
  }
  ~ChildView() override {
    // The window may already be gone, since Windows destroys child windows together with their
    // parent. Clearing the user data first keeps messages sent during destruction from reaching
    // this object.
    if (_window != nullptr && ::IsWindow(_window)) {
      ::SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
      ::DestroyWindow(_window);
    }
  }

  [[nodiscard]] HWND nativeWindow() const override { return _window; }

  // Runs once the engine exists, so the entry gets its messenger.
  void scheduleEntry(BinaryMessenger& messenger) {
    // Both fields must be set before the message is posted, because runEntry passes _start on as
    // it stands.
    _start.messenger = &messenger;
    _start.view = _window;
    ::PostMessageW(_window, kRunEntryMessage, 0, 0);
  }

 private:
  static void registerClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ChildView::windowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kViewClassName;
    // A failed registration leaves the flag false, so the next view tries again.
    registered = ::RegisterClassW(&windowClass) != 0;
  }

  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE carries the ChildView pointer given to CreateWindowExW, which is kept in the
    // window's user data for later messages. It still goes on to DefWindowProcW, whose answer lets
    // the creation continue.
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<ChildView*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == kRunEntryMessage) {
      self->runEntry();
      return 0;
    }
    if (message == WM_PAINT) {
      PAINTSTRUCT paint;
      // BeginPaint also validates the update region; without it Windows would keep sending
      // WM_PAINT.
      HDC dc = ::BeginPaint(window, &paint);
      HBRUSH background = ::CreateSolidBrush(RGB(0xF6, 0xF5, 0xF4));
      ::FillRect(dc, &paint.rcPaint, background);
      ::DeleteObject(background);
      ::EndPaint(window, &paint);
      return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }

  void runEntry() {
    if (_entry == nullptr) return;
    // Cleared before the call, so a second run message, even one dispatched by a message loop
    // inside the entry, does not start the application again.
    const AppEntry entry = std::exchange(_entry, nullptr);
    const int code = entry(_start);
    if (code != 0) {
      std::fprintf(stderr, "quorvel: the application did not start (code %d)\n", code);
      ::PostQuitMessage(code);
    }
  }

  HWND _window = nullptr;
  AppEntry _entry;
  AppStart _start;
};

int MinimalEngine::addWindowProcDelegate(WindowProcDelegate delegate) {
  const int id = ++_lastDelegateId;
  // An empty delegate uses up an id but is not stored, so offerWindowProc does not try to call it.
  if (delegate) _delegates.emplace(id, std::move(delegate));
  return id;
}

void MinimalEngine::removeWindowProcDelegate(int id) { _delegates.erase(id); }

std::optional<LRESULT> MinimalEngine::offerWindowProc(HWND window, UINT message, WPARAM wparam,
                                                      LPARAM lparam) {
  // Iterates over a copy so that a delegate can add or remove delegates while it runs. One removed
  // during the loop is still offered the current message.
  const auto delegates = _delegates;
  for (const auto& [id, delegate] : delegates) {
    if (auto result = delegate(window, message, wparam, lparam)) return result;
  }
  return std::nullopt;
}

MinimalViewController::MinimalViewController(int width, int height, const EngineProject& project,
                                             std::wstring baseFolder) {
  if (baseFolder.empty()) baseFolder = executableFolder();
  const std::wstring libraryPath = baseFolder + L"\\" + project.aotLibraryPath;
  HMODULE library = ::LoadLibraryW(libraryPath.c_str());
  if (library == nullptr) {
    std::fprintf(stderr, "quorvel: the application code could not be loaded (error %lu)\n", ::GetLastError());
    return;
  }
  const std::string symbol = project.entrypoint.empty() ? std::string(kAppEntrySymbol) : project.entrypoint;
  const auto entry =
      reinterpret_cast<AppEntry>(reinterpret_cast<void*>(::GetProcAddress(library, symbol.c_str())));
  if (entry == nullptr) {
    std::fprintf(stderr, "quorvel: the application code has no entry %s\n", symbol.c_str());
    ::FreeLibrary(library);
    return;
  }
  // The library stays loaded for the life of the process.
  AppStart start;
  start.arguments = project.entryArguments;
  // Made absolute now, so a later change of the current folder does not alter what the application
  // sees.
  start.assetsPath = utf8Of(fullPath(baseFolder + L"\\" + project.assetsPath));
  auto view = std::make_unique<ChildView>(width, height, entry, std::move(start));
  // Returning here destroys the local view and leaves the members null.
  if (view->nativeWindow() == nullptr) {
    std::fprintf(stderr, "quorvel: the engine's view could not be created (error %lu)\n", ::GetLastError());
    return;
  }
  _view = std::move(view);
  // The engine needs the view's window and the entry needs the engine's messenger, which fixes the
  // order of these steps. The entry is only posted, so it cannot run inside this constructor.
  _engine = std::make_unique<MinimalEngine>(_view->nativeWindow());
  _view->scheduleEntry(_engine->messenger());
}

MinimalViewController::~MinimalViewController() {
  // The view (and what the application put in it) goes before the engine.
  _view.reset();
  _engine.reset();
}

View* MinimalViewController::view() { return _view.get(); }

void MinimalViewController::forceRedraw() {
  ++_redrawRequests;
  // Only marks the view and its children as needing paint; the painting follows from the message
  // loop.
  if (_view) ::RedrawWindow(_view->nativeWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

std::optional<LRESULT> MinimalViewController::handleTopLevelWindowProc(HWND window, UINT message,
                                                                       WPARAM wparam, LPARAM lparam) {
  // No engine means the message was not handled, so the caller carries on with its own processing.
  if (!_engine) return std::nullopt;
  return _engine->offerWindowProc(window, message, wparam, lparam);
}

std::unique_ptr<ViewController> MinimalEmbedding::createViewController(int width, int height,
                                                                       const EngineProject& project) {
  return std::make_unique<MinimalViewController>(width, height, project);
}

UINT MinimalEmbedding::dpiForMonitor(HMONITOR monitor) {
  UINT x = 0;
  UINT y = 0;
  // A null monitor, a failed query or a zero result falls back to 96, so the returned value is
  // never zero. For the effective DPI both axes are equal, so x alone is enough.
  if (monitor == nullptr || FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0) {
    return USER_DEFAULT_SCREEN_DPI;
  }
  return x;
}

}  // namespace quorvel::engine::win32
