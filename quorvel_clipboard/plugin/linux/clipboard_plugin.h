#pragma once

// The Linux form of the clipboard plug-in, over Qt's clipboard: PNG or any
// image (converted to PNG) for "readImage", "text/html" for "readHtml", and
// "text/html" with "text/plain" for "writeHtml". The answers and errors are
// those of the Windows form.

#include "engine/core/method_channel.h"
#include "engine/core/plugin_registrar.h"

namespace quorvel {

class QuorvelClipboardPlugin final : public engine::Plugin {
 public:
  explicit QuorvelClipboardPlugin(engine::BinaryMessenger& messenger);

 private:
  void HandleClipboardCall(const engine::MethodCall& call, engine::MethodResult& result);

  engine::MethodChannel _channel;
};

}  // namespace quorvel
