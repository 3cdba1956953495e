#pragma once

// One running engine: its messenger and its plug-in registry, and the
// delegates that see the main window's events before the host does.

#include <functional>
#include <map>

#include "engine/core/plugin_registrar.h"
#include "engine/queued_messenger.h"

class QEvent;
class QWidget;

namespace quorvel::engine {

class Engine {
 public:
  // An answer of true means the delegate handled the event.
  using WindowEventDelegate = std::function<bool(QEvent* event)>;

  explicit Engine(QWidget* view) : _registry(_messenger, view) {}
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  [[nodiscard]] BinaryMessenger& messenger() { return _messenger; }
  [[nodiscard]] PluginRegistry& pluginRegistry() { return _registry; }

  int addWindowEventDelegate(WindowEventDelegate delegate);
  void removeWindowEventDelegate(int id);
  // Offers a top-level window event to the delegates in the order they were
  // added; true when one handled it.
  bool offerWindowEvent(QEvent* event);

 private:
  // Declared first so it is destroyed last: the plug-ins remove their
  // handlers from it when the registry goes.
  QueuedMessenger _messenger;
  PluginRegistry _registry;
  std::map<int, WindowEventDelegate> _delegates;
  int _lastDelegateId = 0;
};

}  // namespace quorvel::engine
