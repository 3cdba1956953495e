#pragma once

// Calling a method channel from a coroutine. callMethod answers the result
// and throws for every other answer: MethodChannelException for an error
// (its code and message as the handler gave them), MissingPluginException when
// no handler listens or the handler does not implement the method.

#include <QString>

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/core/method_channel.h"

namespace quorvel::engine {

class MethodChannelException : public std::runtime_error {
 public:
  MethodChannelException(QString code, QString message, MessageValue details);
  [[nodiscard]] const QString& code() const { return _code; }
  [[nodiscard]] const QString& message() const { return _message; }
  [[nodiscard]] const MessageValue& details() const { return _details; }

 private:
  QString _code;
  QString _message;
  MessageValue _details;
};

class MissingPluginException : public std::runtime_error {
 public:
  MissingPluginException(const std::string& channel, const std::string& method, bool notImplemented);
  // False when no handler listens on the channel at all.
  [[nodiscard]] bool notImplemented() const { return _notImplemented; }

 private:
  bool _notImplemented;
};

// co_await MethodCallAwaiter(channel, method, arguments) gives the response.
// The channel is used only while the call is sent; the messenger must outlive
// the answer.
class MethodCallAwaiter {
 public:
  MethodCallAwaiter(MethodChannel& channel, std::string method, MessageValue arguments)
      : _channel(channel), _method(std::move(method)), _arguments(std::move(arguments)) {}

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> awaiting);
  MethodResponse await_resume() { return std::move(*_state->response); }

 private:
  struct State {
    std::optional<MethodResponse> response;
    std::coroutine_handle<> awaiting;
  };
  MethodChannel& _channel;
  std::string _method;
  MessageValue _arguments;
  std::shared_ptr<State> _state = std::make_shared<State>();
};

QCoro::Task<MethodResponse> invokeMethod(MethodChannel& channel, std::string method,
                                         MessageValue arguments = {});
QCoro::Task<MessageValue> callMethod(MethodChannel& channel, std::string method, MessageValue arguments = {});

}  // namespace quorvel::engine
