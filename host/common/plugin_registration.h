#pragma once

// Registers every plug-in the host carries with the engine's plug-in registry,
// in a fixed order, each through the registrar of its name.

namespace quorvel::engine {
class PluginRegistry;
}

namespace quorvel {

void RegisterAllPlugins(engine::PluginRegistry& registry);

}  // namespace quorvel
