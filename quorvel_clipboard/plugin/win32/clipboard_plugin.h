#pragma once

// The Windows form of the clipboard plug-in, on the Win32 clipboard: "PNG"
// data (or a bitmap converted to PNG through GDI+) for "readImage", "HTML
// Format" for "readHtml", "HTML Format" with CF_UNICODETEXT for "writeHtml".
// Every call opens the clipboard at most once, with the engine view's window
// as owner, and closes it before it answers.

#include <windows.h>

#include <cstddef>
#include <vector>

#include "engine/core/method_channel.h"
#include "engine/core/plugin_registrar.h"

namespace quorvel {

class QuorvelClipboardPlugin final : public engine::Plugin {
 public:
  QuorvelClipboardPlugin(HWND viewWindow, engine::BinaryMessenger& messenger);

  void HandleClipboardCall(const engine::MethodCall& call, engine::MethodResult& result);

 private:
  void readImage(engine::MethodResult& result);
  void readHtml(engine::MethodResult& result);
  void writeHtml(const engine::MessageValue& arguments, engine::MethodResult& result);

  HWND _viewWindow;
  engine::MethodChannel _channel;
};

// Puts one block on the open clipboard: a moveable global block of exactly
// count bytes, owned by the clipboard once it took it, freed otherwise.
bool SetClipboardBlock(UINT format, const void* bytes, std::size_t count);

// A bitmap as the bytes of a PNG file, by GDI+'s PNG encoder; empty when a
// step fails.
std::vector<std::uint8_t> PngOfBitmap(HBITMAP bitmap);

}  // namespace quorvel
