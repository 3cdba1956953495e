#include "engine/engine.h"

namespace quorvel::engine {

int Engine::addWindowEventDelegate(WindowEventDelegate delegate) {
  const int id = ++_lastDelegateId;
  if (delegate) _delegates.emplace(id, std::move(delegate));
  return id;
}

void Engine::removeWindowEventDelegate(int id) { _delegates.erase(id); }

bool Engine::offerWindowEvent(QEvent* event) {
  // A copy: a delegate may add or remove delegates while it runs.
  const auto delegates = _delegates;
  for (const auto& [id, delegate] : delegates) {
    if (delegate(event)) return true;
  }
  return false;
}

}  // namespace quorvel::engine
