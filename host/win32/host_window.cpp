/*
 * Ties the life of an engine view controller and its spell-check handler to one native window.
 * OnWindowCreated builds the controller first, because the handler is made on the messenger of
 * that controller's engine; OnWindowDestroyed and the destructor release the two in the opposite
 * order. Either pointer may be null, so message handling tests the controller before using it.
 */
#include "host/win32/host_window.h"

#include "engine/win32/win32_embedding.h"
#include "host/common/plugin_registration.h"

namespace quorvel {

HostWindow::HostWindow(const engine::win32::EngineProject& project, engine::win32::Embedding& embedding,
                       SpellCheckEnvironment spelling)
    : Win32Window(embedding), _project(project), _spelling(std::move(spelling)) {}

HostWindow::~HostWindow() {
  // Covers a window object that goes away without OnWindowDestroyed; after that call both resets
  // do nothing.
  _spellCheckHandler.reset();
  _viewController.reset();
}

bool HostWindow::OnWindowCreated() {
  if (!Win32Window::OnWindowCreated()) return false;
  const RECT frame = ClientRect();
  // The handler answers on the engine's messenger, so it never outlives the
  // engine it was made on.
  _spellCheckHandler.reset();
  _viewController =
      embedding().createViewController(frame.right - frame.left, frame.bottom - frame.top, _project);
  // When just the engine or the view is null, the controller itself stays set until
  // OnWindowDestroyed or the destructor frees it.
  if (!_viewController || _viewController->engine() == nullptr || _viewController->view() == nullptr)
    return false;
  RegisterAllPlugins(_viewController->engine()->pluginRegistry());
  _spellCheckHandler = std::make_unique<SpellCheckHandler>(_viewController->engine()->messenger(), _spelling);
  EmbedChildView(_viewController->view()->nativeWindow());
  _viewController->forceRedraw();
  return true;
}

void HostWindow::OnWindowDestroyed() {
  // The handler first: it removes its channel handler from the engine.
  if (_spellCheckHandler) _spellCheckHandler.reset();
  if (_viewController) _viewController.reset();
}

LRESULT HostWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (_viewController) {
    // The optional tells an answer of 0 from no answer: 0 for WM_CLOSE ends here, nullopt goes on
    // to the base class.
    if (const auto result = _viewController->handleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *result;
    }
  }
  if (message == WM_FONTCHANGE && _viewController && _viewController->engine() != nullptr) {
    _viewController->engine()->reloadSystemFonts();
  }
  return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

}  // namespace quorvel
