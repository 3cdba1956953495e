#pragma once

// A named channel of method calls in the standard method codec. The handler
// side answers each call through a MethodResult before the handler returns;
// the calling side gets one MethodResponse per call.

#include <functional>
#include <string>

#include "engine/core/binary_messenger.h"
#include "engine/core/method_codec.h"

namespace quorvel::engine {

// The one answer to one call. The first answer counts; later ones are ignored.
class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply) : _reply(std::move(reply)) {}
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void success(MessageValue value = {}) { answer(MethodResponse::success(std::move(value))); }
  void error(std::string code, std::string message, MessageValue details = {}) {
    answer(MethodResponse::error(std::move(code), std::move(message), std::move(details)));
  }
  void notImplemented() { answer(MethodResponse::notImplemented()); }
  [[nodiscard]] bool answered() const { return _answered; }

 private:
  void answer(const MethodResponse& response);

  BinaryReply _reply;
  bool _answered = false;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult& result)>;
using MethodResponseCallback = std::function<void(MethodResponse response)>;

// The code of the error that answers a call whose handler threw.
inline constexpr char kHandlerFailedCode[] = "handler-failed";

class MethodChannel {
 public:
  MethodChannel(BinaryMessenger& messenger, std::string name);
  // Removes the handler this channel set, unless another one replaced it.
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  [[nodiscard]] const std::string& name() const { return _name; }
  [[nodiscard]] BinaryMessenger& messenger() const { return _messenger; }

  // An empty handler removes this channel's handler. A call the handler leaves
  // unanswered is answered as not implemented; one whose handler throws is
  // answered with the error kHandlerFailedCode.
  void setMethodCallHandler(MethodCallHandler handler);

  void invokeMethod(const std::string& method, const MessageValue& arguments,
                    MethodResponseCallback onResponse = {});

 private:
  void removeHandler();

  BinaryMessenger& _messenger;
  std::string _name;
  std::optional<BinaryMessenger::HandlerId> _handlerId;
};

}  // namespace quorvel::engine
