#pragma once

// What the Win32 host needs of the UI engine's Windows embedding: a view
// controller made for a client size and project settings, which owns the
// engine and its view (either may be missing when making them failed); the
// engine's messenger and plug-in registry; the view's native child window;
// offering a top-level window message; font reload; forced redraw; the DPI of
// a monitor; resynchronising the engine's output streams after the console
// changed. The host reaches the engine only through these.

#include <windows.h>

#include <memory>
#include <optional>

#include "engine/core/binary_messenger.h"
#include "engine/core/plugin_registrar.h"
#include "engine/win32/engine_project.h"

namespace quorvel::engine::win32 {

class Engine {
 public:
  virtual ~Engine() = default;
  virtual BinaryMessenger& messenger() = 0;
  virtual PluginRegistry& pluginRegistry() = 0;
  virtual void reloadSystemFonts() = 0;
};

class View {
 public:
  virtual ~View() = default;
  [[nodiscard]] virtual HWND nativeWindow() const = 0;
};

class ViewController {
 public:
  virtual ~ViewController() = default;
  [[nodiscard]] virtual Engine* engine() = 0;
  [[nodiscard]] virtual View* view() = 0;
  // Makes the engine draw a frame even when its first one was drawn already.
  virtual void forceRedraw() = 0;
  // The engine and plug-ins that watch the top-level window may handle the
  // message; a result means they did.
  virtual std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                          LPARAM lparam) = 0;
};

class Embedding {
 public:
  virtual ~Embedding() = default;
  virtual std::unique_ptr<ViewController> createViewController(int width, int height,
                                                               const EngineProject& project) = 0;
  virtual UINT dpiForMonitor(HMONITOR monitor) = 0;
  virtual void resyncOutputStreams() = 0;
};

// The engine view's window as a plug-in registrar carries it.
inline HWND viewWindowOf(const PluginRegistrar& registrar) { return static_cast<HWND>(registrar.view()); }

}  // namespace quorvel::engine::win32
