#pragma once

// The main window: made hidden, it creates the engine's view controller for
// its client area, registers the plug-ins, answers the spell-check channel and
// makes the view its only child. Messages go to the engine first.

#include <memory>

#include "engine/win32/engine_project.h"
#include "host/win32/spell_check_handler.h"
#include "host/win32/win32_window.h"

namespace quorvel {

namespace engine::win32 {
class ViewController;
}

class HostWindow final : public Win32Window {
 public:
  HostWindow(const engine::win32::EngineProject& project, engine::win32::Embedding& embedding,
             SpellCheckEnvironment spelling = {});
  ~HostWindow() override;

  [[nodiscard]] engine::win32::ViewController* viewController() const { return _viewController.get(); }
  [[nodiscard]] SpellCheckHandler* spellCheckHandler() const { return _spellCheckHandler.get(); }

 protected:
  LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnWindowCreated() override;
  void OnWindowDestroyed() override;

 private:
  engine::win32::EngineProject _project;
  std::unique_ptr<engine::win32::ViewController> _viewController;
  std::unique_ptr<SpellCheckHandler> _spellCheckHandler;
  SpellCheckEnvironment _spelling;
};

}  // namespace quorvel
