/*
 * Keeps at most one handler per channel name, each under a rising id, and lets the direct
 * messenger deliver a message by calling that handler within send.
 */
#include "engine/core/binary_messenger.h"

namespace quorvel::engine {

BinaryMessenger::HandlerId MessageHandlerTable::set(const std::string& channel,
                                                    BinaryMessageHandler handler) {
  // The id rises even when an empty handler only clears the channel, so an id handed out earlier
  // cannot match a later handler.
  const auto id = ++_lastId;
  if (!handler) {
    _handlers.erase(channel);
    return id;
  }
  _handlers.insert_or_assign(channel, Entry{id, std::move(handler)});
  return id;
}

void MessageHandlerTable::remove(const std::string& channel, BinaryMessenger::HandlerId id) {
  const auto it = _handlers.find(channel);
  // If two calls of set gave 1 and 2, removing with 1 leaves the second handler in place.
  if (it != _handlers.end() && it->second.id == id) _handlers.erase(it);
}

BinaryMessageHandler MessageHandlerTable::find(const std::string& channel) const {
  const auto it = _handlers.find(channel);
  return it == _handlers.end() ? BinaryMessageHandler() : it->second.handler;
}

void DirectMessenger::send(const std::string& channel, MessageBytes message, BinaryReply reply) {
  const auto handler = _handlers.find(channel);
  if (!handler) {
    // A sender may pass an empty reply, and calling an empty std::function throws.
    if (reply) reply(nullptr);
    return;
  }
  handler(message, std::move(reply));
}

BinaryMessenger::HandlerId DirectMessenger::setMessageHandler(const std::string& channel,
                                                              BinaryMessageHandler handler) {
  return _handlers.set(channel, std::move(handler));
}

void DirectMessenger::removeMessageHandler(const std::string& channel, HandlerId id) {
  _handlers.remove(channel, id);
}

}  // namespace quorvel::engine
