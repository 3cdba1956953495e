#pragma once

// The engine this repository builds for Windows: Qt, and so the Linux
// engine, is not available to mingw. It loads the application code named by
// the project (a DLL exporting kAppEntrySymbol), runs its entry on the next
// turn of the message loop, gives it a direct messenger and a plain child
// window as its view, and keeps the plug-in registry. It draws nothing but
// the view's background.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/win32/win32_embedding.h"

namespace quorvel::engine::win32 {

// What the engine hands the application's entry.
struct AppStart {
  std::vector<std::string> arguments;  // UTF-8
  std::string assetsPath;              // UTF-8, absolute
  BinaryMessenger* messenger = nullptr;
  HWND view = nullptr;
};

using AppEntry = int (*)(const AppStart& start);
inline constexpr char kAppEntrySymbol[] = "quorvel_app_main";

class MinimalEngine final : public Engine {
 public:
  using WindowProcDelegate = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

  explicit MinimalEngine(HWND view) : _registry(_messenger, view) {}

  BinaryMessenger& messenger() override { return _messenger; }
  PluginRegistry& pluginRegistry() override { return _registry; }
  // The view draws no text, so there are no fonts to reload.
  void reloadSystemFonts() override {}

  int addWindowProcDelegate(WindowProcDelegate delegate);
  void removeWindowProcDelegate(int id);
  std::optional<LRESULT> offerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  DirectMessenger _messenger;
  PluginRegistry _registry;
  std::map<int, WindowProcDelegate> _delegates;
  int _lastDelegateId = 0;
};

class MinimalViewController final : public ViewController {
 public:
  // Writes why to the standard error stream and has neither engine nor view
  // when the application code cannot be loaded. baseFolder: where the
  // project's paths start; empty: the executable's folder.
  MinimalViewController(int width, int height, const EngineProject& project, std::wstring baseFolder = {});
  ~MinimalViewController() override;

  Engine* engine() override { return _engine.get(); }
  View* view() override;
  void forceRedraw() override;
  std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) override;

  [[nodiscard]] MinimalEngine* minimalEngine() { return _engine.get(); }
  [[nodiscard]] int redrawRequests() const { return _redrawRequests; }

 private:
  class ChildView;

  std::unique_ptr<ChildView> _view;
  std::unique_ptr<MinimalEngine> _engine;
  int _redrawRequests = 0;
};

class MinimalEmbedding final : public Embedding {
 public:
  std::unique_ptr<ViewController> createViewController(int width, int height,
                                                       const EngineProject& project) override;
  // The effective DPI of the monitor, 96 when Windows cannot tell.
  UINT dpiForMonitor(HMONITOR monitor) override;
  // The engine writes through the C streams the host has reopened already.
  void resyncOutputStreams() override {}
};

// The folder of the running executable, without a trailing backslash.
std::wstring executableFolder();

}  // namespace quorvel::engine::win32
