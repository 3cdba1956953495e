#include "host/common/plugin_registration.h"

#include "engine/core/plugin_registrar.h"
#include "quorvel_clipboard/plugin/quorvel_clipboard_plugin.h"

namespace quorvel {
namespace {

struct PluginEntry {
  const char* registrarName;
  void (*registerWithRegistrar)(QuorvelPluginRegistrarRef registrar);
};

// The plug-ins this host links, in registration order. The other platform
// facilities (connectivity, file drop and dialogs, secure storage, hotkeys,
// screens, addresses, window management) come from the toolkit itself in this
// system, so they have no plug-in library here.
constexpr PluginEntry kPlugins[] = {
    {"QuorvelClipboardPlugin", &QuorvelClipboardPluginRegisterWithRegistrar},
};

}  // namespace

void RegisterAllPlugins(engine::PluginRegistry& registry) {
  for (const auto& plugin : kPlugins) {
    plugin.registerWithRegistrar(registry.registrarForPlugin(plugin.registrarName).handle());
  }
}

}  // namespace quorvel
