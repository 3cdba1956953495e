#pragma once

// Plug-ins and their registrars. The host asks the engine's registry for the
// registrar of a plug-in name and hands it to the plug-in's registration
// function (a C entry taking QuorvelPluginRegistrarRef); the plug-in makes its
// channels on the registrar's messenger and gives itself to the registrar,
// which keeps it until the engine goes.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/binary_messenger.h"

extern "C" {
typedef struct QuorvelPluginRegistrar* QuorvelPluginRegistrarRef;
}

namespace quorvel::engine {

class Plugin {
 public:
  virtual ~Plugin() = default;
};

class PluginRegistrar {
 public:
  // view: the native window of the engine's view (an HWND on Windows, the
  // view's QWidget on Linux).
  PluginRegistrar(std::string name, BinaryMessenger& messenger, void* view);
  // Destroys the plug-ins, the last added first.
  ~PluginRegistrar();
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  [[nodiscard]] const std::string& name() const { return _name; }
  [[nodiscard]] BinaryMessenger& messenger() const { return _messenger; }
  [[nodiscard]] void* view() const { return _view; }
  void addPlugin(std::unique_ptr<Plugin> plugin);
  [[nodiscard]] std::size_t pluginCount() const { return _plugins.size(); }

  [[nodiscard]] QuorvelPluginRegistrarRef handle() {
    return reinterpret_cast<QuorvelPluginRegistrarRef>(this);
  }
  static PluginRegistrar* fromHandle(QuorvelPluginRegistrarRef handle) {
    return reinterpret_cast<PluginRegistrar*>(handle);
  }

 private:
  std::string _name;
  BinaryMessenger& _messenger;
  void* _view;
  std::vector<std::unique_ptr<Plugin>> _plugins;
};

class PluginRegistry {
 public:
  PluginRegistry(BinaryMessenger& messenger, void* view) : _messenger(messenger), _view(view) {}
  // Destroys the registrars, the last made first.
  ~PluginRegistry();
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;

  // The one registrar for the name, made on first request.
  PluginRegistrar& registrarForPlugin(const std::string& name);
  // The registrar for the name if one was made, else null.
  [[nodiscard]] PluginRegistrar* findRegistrar(const std::string& name) const;

 private:
  BinaryMessenger& _messenger;
  void* _view;
  std::vector<std::unique_ptr<PluginRegistrar>> _registrars;
};

}  // namespace quorvel::engine
