#pragma once

// The clipboard plug-in's one export: registers the plug-in (and its channel
// "quorvel/clipboard") with the registrar it is given, which keeps it.

#include "engine/core/plugin_registrar.h"

#if defined(_WIN32)
#if defined(QUORVEL_CLIPBOARD_PLUGIN_BUILD)
#define QUORVEL_CLIPBOARD_PLUGIN_EXPORT __declspec(dllexport)
#else
#define QUORVEL_CLIPBOARD_PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define QUORVEL_CLIPBOARD_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QUORVEL_CLIPBOARD_PLUGIN_EXPORT void QuorvelClipboardPluginRegisterWithRegistrar(
    QuorvelPluginRegistrarRef registrar);
