// The plug-in library's one export.

#include "engine/core/plugin_registrar.h"
#include "quorvel_clipboard/plugin/quorvel_clipboard_plugin.h"
#include "quorvel_clipboard/plugin/win32/clipboard_plugin.h"

extern "C" void QuorvelClipboardPluginRegisterWithRegistrar(QuorvelPluginRegistrarRef handle) {
  auto* registrar = quorvel::engine::PluginRegistrar::fromHandle(handle);
  if (registrar == nullptr) return;
  // The host registers plug-ins only on an engine that has a view.
  auto plugin = std::make_unique<quorvel::QuorvelClipboardPlugin>(static_cast<HWND>(registrar->view()),
                                                                  registrar->messenger());
  registrar->addPlugin(std::move(plugin));
}
