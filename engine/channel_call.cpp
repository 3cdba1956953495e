/*
 * Turns a method channel's callback answer into something a coroutine can await. The awaiter sends
 * the call as it suspends and shares a small state with the reply callback, which stores the
 * response and, if the coroutine is already waiting, resumes it. callMethod maps the kind of
 * response to a value or an exception, while invokeMethod hands the response back as it is.
 */
#include "engine/channel_call.h"

namespace quorvel::engine {

MethodChannelException::MethodChannelException(QString code, QString message, MessageValue details)
    : std::runtime_error(message.toStdString()),
      _code(std::move(code)),
      _message(std::move(message)),
      _details(std::move(details)) {}

MissingPluginException::MissingPluginException(const std::string& channel, const std::string& method,
                                               bool notImplemented)
    : std::runtime_error(notImplemented
                             ? "No implementation for method " + method + " on channel " + channel
                             : "No handler listens on channel " + channel + " for method " + method),
      _notImplemented(notImplemented) {}

bool MethodCallAwaiter::await_suspend(std::coroutine_handle<> awaiting) {
  auto state = _state;
  _channel.invokeMethod(_method, _arguments, [state](MethodResponse response) {
    state->response = std::move(response);
    // The handle is still null while the send runs, so an answer from inside it is only stored;
    // the exchange clears the handle so that it is resumed at most once.
    if (auto handle = std::exchange(state->awaiting, nullptr)) handle.resume();
  });
  // A messenger that answered inside the send leaves nothing to wait for.
  if (state->response) return false;
  state->awaiting = awaiting;
  return true;
}

QCoro::Task<MethodResponse> invokeMethod(MethodChannel& channel, std::string method, MessageValue arguments) {
  co_return co_await MethodCallAwaiter(channel, std::move(method), std::move(arguments));
}

QCoro::Task<MessageValue> callMethod(MethodChannel& channel, std::string method, MessageValue arguments) {
  // Copied before the wait, because the channel need not outlive the send and the exceptions below
  // still need its name; method is passed on by copy for the same use.
  const std::string channelName = channel.name();
  auto response = co_await MethodCallAwaiter(channel, method, std::move(arguments));
  switch (response.kind) {
    case MethodResponse::Kind::success:
      co_return std::move(response.value);
    case MethodResponse::Kind::error:
      throw MethodChannelException(QString::fromStdString(response.code),
                                   QString::fromStdString(response.message), std::move(response.value));
    case MethodResponse::Kind::notImplemented:
      throw MissingPluginException(channelName, method, true);
    case MethodResponse::Kind::missingPlugin:
      break;
  }
  throw MissingPluginException(channelName, method, false);
}

}  // namespace quorvel::engine
