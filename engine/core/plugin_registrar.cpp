/*
 * Keeps plug-ins in named registrars and the registrars in a registry, which makes them on request
 * and finds them by a linear search.
 */
#include "engine/core/plugin_registrar.h"

namespace quorvel::engine {

PluginRegistrar::PluginRegistrar(std::string name, BinaryMessenger& messenger, void* view)
    : _name(std::move(name)), _messenger(messenger), _view(view) {}

// Popped one by one because the standard does not fix the order in which a vector destroys its
// elements.
PluginRegistrar::~PluginRegistrar() {
  while (!_plugins.empty()) _plugins.pop_back();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin) {
  // A null plug-in is dropped, so pluginCount does not include it.
  if (plugin) _plugins.push_back(std::move(plugin));
}

PluginRegistry::~PluginRegistry() {
  while (!_registrars.empty()) _registrars.pop_back();
}

PluginRegistrar& PluginRegistry::registrarForPlugin(const std::string& name) {
  if (auto* existing = findRegistrar(name)) return *existing;
  _registrars.push_back(std::make_unique<PluginRegistrar>(name, _messenger, _view));
  return *_registrars.back();
}

PluginRegistrar* PluginRegistry::findRegistrar(const std::string& name) const {
  for (const auto& registrar : _registrars) {
    if (registrar->name() == name) return registrar.get();
  }
  return nullptr;
}

}  // namespace quorvel::engine
