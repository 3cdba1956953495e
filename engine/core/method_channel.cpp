/*
 * Carries method calls over a messenger: invokeMethod encodes a call and decodes its reply, while
 * the function registered by setMethodCallHandler decodes an incoming call, runs the handler and
 * answers through a MethodResult. That function captures the handler but not the channel, so it
 * uses no channel member while it runs.
 */
#include "engine/core/method_channel.h"

#include <exception>

namespace quorvel::engine {

void MethodResult::answer(const MethodResponse& response) {
  if (_answered) return;
  // Set before the reply runs, so that an answer given from inside the reply callback is ignored
  // too.
  _answered = true;
  if (!_reply) return;
  const auto bytes = encodeResponse(response);
  _reply(&bytes);
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : _messenger(messenger), _name(std::move(name)) {}

MethodChannel::~MethodChannel() { removeHandler(); }

void MethodChannel::removeHandler() {
  if (_handlerId) _messenger.removeMessageHandler(_name, *_handlerId);
  _handlerId.reset();
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    removeHandler();
    return;
  }
  _handlerId = _messenger.setMessageHandler(
      _name, [handler = std::move(handler)](const MessageBytes& message, BinaryReply reply) {
        MethodResult result(std::move(reply));
        const auto call = decodeMethodCall(message);
        if (!call) {
          result.error(kMalformedMessageCode, "The call could not be read.");
          return;
        }
        // Nothing may unwind into the messenger (or, on Windows, through the
        // window procedure that delivered the message).
        try {
          handler(*call, result);
        } catch (const std::exception&) {
          result.error(kHandlerFailedCode, "The call could not be completed.");
        } catch (...) {
          result.error(kHandlerFailedCode, "The call could not be completed.");
        }
        // After a throw the error above has already answered, so this covers a handler that simply
        // returned.
        if (!result.answered()) result.notImplemented();
      });
}

void MethodChannel::invokeMethod(const std::string& method, const MessageValue& arguments,
                                 MethodResponseCallback onResponse) {
  // Stays empty without a callback; MethodResult tests for an empty reply before it encodes an
  // answer.
  BinaryReply reply;
  if (onResponse) {
    reply = [onResponse = std::move(onResponse)](const MessageBytes* bytes) {
      onResponse(decodeResponse(bytes));
    };
  }
  _messenger.send(_name, encodeMethodCall({method, arguments}), std::move(reply));
}

}  // namespace quorvel::engine
