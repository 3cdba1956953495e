#pragma once

// The Linux engine's messenger: a message is handed to its channel's handler
// on a later turn of the event loop, never inside send(), as an engine that
// runs the application on its own thread would. Single-threaded: everything
// runs on the thread that owns the messenger.

#include <memory>

#include "engine/core/binary_messenger.h"

class QObject;

namespace quorvel::engine {

class QueuedMessenger final : public BinaryMessenger {
 public:
  QueuedMessenger();
  // Messages still queued are dropped without an answer.
  ~QueuedMessenger() override;

  void send(const std::string& channel, MessageBytes message, BinaryReply reply) override;
  HandlerId setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;
  void removeMessageHandler(const std::string& channel, HandlerId id) override;

 private:
  void deliver(const std::string& channel, const MessageBytes& message, BinaryReply reply);

  std::unique_ptr<QObject> _context;
  MessageHandlerTable _handlers;
};

}  // namespace quorvel::engine
