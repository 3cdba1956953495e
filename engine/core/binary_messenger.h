#pragma once

// Named channels of encoded messages between the application and the host's
// handlers. A message sent on a channel reaches the handler set for that name,
// which answers it exactly once; with no handler the sender gets no message
// (null), which callers report as a missing plug-in.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/core/message_value.h"

namespace quorvel::engine {

// Called once with the answer, or with null when no handler listens.
using BinaryReply = std::function<void(const MessageBytes* reply)>;
using BinaryMessageHandler = std::function<void(const MessageBytes& message, BinaryReply reply)>;

class BinaryMessenger {
 public:
  using HandlerId = std::uint64_t;

  virtual ~BinaryMessenger() = default;

  virtual void send(const std::string& channel, MessageBytes message, BinaryReply reply) = 0;
  // Replaces the channel's handler; the id lets its owner remove it later
  // without removing a handler set after it.
  virtual HandlerId setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
  virtual void removeMessageHandler(const std::string& channel, HandlerId id) = 0;
};

// The handler table that messengers keep.
class MessageHandlerTable {
 public:
  BinaryMessenger::HandlerId set(const std::string& channel, BinaryMessageHandler handler);
  void remove(const std::string& channel, BinaryMessenger::HandlerId id);
  // A copy, so a handler may replace or remove itself while it runs.
  [[nodiscard]] BinaryMessageHandler find(const std::string& channel) const;
  [[nodiscard]] bool contains(const std::string& channel) const { return _handlers.contains(channel); }

 private:
  struct Entry {
    BinaryMessenger::HandlerId id;
    BinaryMessageHandler handler;
  };
  std::map<std::string, Entry, std::less<>> _handlers;
  BinaryMessenger::HandlerId _lastId = 0;
};

// A messenger that calls the handler at once, on the sender's thread: the
// minimal Windows engine's and the tests' messenger.
class DirectMessenger final : public BinaryMessenger {
 public:
  void send(const std::string& channel, MessageBytes message, BinaryReply reply) override;
  HandlerId setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;
  void removeMessageHandler(const std::string& channel, HandlerId id) override;
  [[nodiscard]] bool hasHandler(const std::string& channel) const { return _handlers.contains(channel); }

 private:
  MessageHandlerTable _handlers;
};

}  // namespace quorvel::engine
