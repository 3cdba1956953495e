/*
 * Builds view controllers whose view or engine is left out when the owning embedding's flags say
 * so, and passes redraws and window messages on to the callbacks a test has set. Each controller
 * makes itself the embedding's current one and logs its own end there, so the embedding must
 * outlive its controllers.
 */
#include "host/win32/testing/fake_embedding.h"

namespace quorvel::test {

class FakeViewController::ChildView final : public engine::win32::View {
 public:
  ChildView(int width, int height)
      : _window(::CreateWindowExW(0, L"STATIC", L"view", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                  HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
  ~ChildView() override {
    // Destroying a parent window destroys its children too, so once this window has been given a
    // parent the handle may already be dead here.
    if (::IsWindow(_window)) ::DestroyWindow(_window);
  }
  [[nodiscard]] HWND nativeWindow() const override { return _window; }

 private:
  HWND _window;
};

FakeViewController::FakeViewController(FakeEmbedding& owner, int width, int height) : _owner(owner) {
  if (owner.makeView) _view = std::make_unique<ChildView>(width, height);
  if (owner.makeEngine)
    _engine = std::make_unique<FakeEngine>(_view ? _view->nativeWindow() : nullptr, owner.log);
  owner.current = this;
}

FakeViewController::~FakeViewController() {
  // The view goes before the engine, and the log then reads "engine destroyed", "controller
  // destroyed".
  _view.reset();
  _engine.reset();
  _owner.log.push_back("controller destroyed");
  // A newer controller may have taken the place, and its entry must stay.
  if (_owner.current == this) _owner.current = nullptr;
}

engine::win32::View* FakeViewController::view() { return _view.get(); }

void FakeViewController::forceRedraw() {
  ++redraws;
  if (_owner.onRedraw) _owner.onRedraw(*this);
}

std::optional<LRESULT> FakeViewController::handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                                    LPARAM lparam) {
  if (_owner.windowProc) return _owner.windowProc(window, message, wparam, lparam);
  return std::nullopt;
}

std::unique_ptr<engine::win32::ViewController> FakeEmbedding::createViewController(
    int width, int height, const engine::win32::EngineProject& project) {
  ++controllersMade;
  lastWidth = width;
  lastHeight = height;
  lastProject = project;
  return std::make_unique<FakeViewController>(*this, width, height);
}

}  // namespace quorvel::test
