/*
 * Posts each message to the event loop with a private QObject as its receiver, then finds the
 * channel's handler on arrival and passes it the bytes and the reply.
 */
#include "engine/queued_messenger.h"

#include <QMetaObject>
#include <QObject>

namespace quorvel::engine {

QueuedMessenger::QueuedMessenger() : _context(std::make_unique<QObject>()) {}

QueuedMessenger::~QueuedMessenger() = default;

void QueuedMessenger::send(const std::string& channel, MessageBytes message, BinaryReply reply) {
  // Destroying _context discards the calls still queued for it, so the captured this is not used
  // once the messenger is gone.
  QMetaObject::invokeMethod(
      _context.get(),
      [this, channel, message = std::move(message), reply = std::move(reply)]() mutable {
        deliver(channel, message, std::move(reply));
      },
      Qt::QueuedConnection);
}

void QueuedMessenger::deliver(const std::string& channel, const MessageBytes& message, BinaryReply reply) {
  // The handler is looked up when the message arrives, as the channel is at
  // that moment.
  const auto handler = _handlers.find(channel);
  if (!handler) {
    // A null answer is what decodeResponse reports as a missing plug-in.
    if (reply) reply(nullptr);
    return;
  }
  handler(message, std::move(reply));
}

BinaryMessenger::HandlerId QueuedMessenger::setMessageHandler(const std::string& channel,
                                                              BinaryMessageHandler handler) {
  return _handlers.set(channel, std::move(handler));
}

void QueuedMessenger::removeMessageHandler(const std::string& channel, HandlerId id) {
  _handlers.remove(channel, id);
}

}  // namespace quorvel::engine
