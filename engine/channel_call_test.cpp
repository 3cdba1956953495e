/*
 * Checks how a coroutine's call turns each kind of answer into a value or an exception, and when
 * that answer arrives. The fixture joins a serving and a calling channel by name over one queued
 * messenger, so a call is still undelivered when callMethod returns. The last test uses the direct
 * messenger instead, where the answer comes back inside the send.
 */
#include "engine/channel_call.h"

#include <gtest/gtest.h>

#include "engine/queued_messenger.h"
#include "test_support.h"

namespace quorvel::engine {
namespace {

class ChannelCall : public ::testing::Test {
 protected:
  void serve(MethodCallHandler handler) { _server.setMethodCallHandler(std::move(handler)); }

  // Declared before the two channels, which are built on it, so that it is also destroyed after
  // them.
  QueuedMessenger _messenger;
  MethodChannel _server{_messenger, "quorvel/test"};
  MethodChannel _client{_messenger, "quorvel/test"};
};

TEST_F(ChannelCall, ResultArrivesOnALaterTurnOfTheLoop) {
  bool handled = false;
  serve([&](const MethodCall& c, MethodResult& r) {
    handled = true;
    r.success(*c.arguments.find("n"));
  });
  // The task starts at once and runs up to its first wait, so the message is already queued when
  // this line ends.
  auto task = callMethod(_client, "echo", MessageMap{{"n", 41}});
  EXPECT_FALSE(handled);  // nothing runs inside the send
  const auto value = test::await(std::move(task));
  EXPECT_TRUE(handled);
  EXPECT_EQ(value, MessageValue(41));
}

TEST_F(ChannelCall, ErrorThrowsWithItsCodeAndMessage) {
  serve([](const MethodCall&, MethodResult& r) { r.error("spellcheck", "Could not check spelling."); });
  try {
    test::await(callMethod(_client, "check"));
    FAIL() << "no exception";
  } catch (const MethodChannelException& error) {
    EXPECT_EQ(error.code(), QStringLiteral("spellcheck"));
    EXPECT_EQ(error.message(), QStringLiteral("Could not check spelling."));
  }
}

TEST_F(ChannelCall, NotImplementedAndNoHandlerAreMissingPlugins) {
  serve([](const MethodCall&, MethodResult& r) { r.notImplemented(); });
  try {
    test::await(callMethod(_client, "Check"));
    FAIL() << "no exception";
  } catch (const MissingPluginException& error) {
    EXPECT_TRUE(error.notImplemented());
  }
  // No handler is set for this name, so the same exception type must come back with its flag
  // false.
  MethodChannel nobody(_messenger, "quorvel/nobody");
  try {
    test::await(callMethod(nobody, "check"));
    FAIL() << "no exception";
  } catch (const MissingPluginException& error) {
    EXPECT_FALSE(error.notImplemented());
  }
}

TEST_F(ChannelCall, HandlerSetAfterTheSendStillGetsTheCall) {
  // The handler is looked up when the message is delivered.
  auto task = invokeMethod(_client, "late");
  serve([](const MethodCall&, MethodResult& r) { r.success("here"); });
  EXPECT_EQ(test::await(std::move(task)), MethodResponse::success("here"));
}

TEST(ChannelCallDirect, AnswerInsideTheSendDoesNotSuspend) {
  DirectMessenger messenger;
  MethodChannel server(messenger, "quorvel/test");
  server.setMethodCallHandler([](const MethodCall&, MethodResult& r) { r.success(true); });
  MethodChannel client(messenger, "quorvel/test");
  auto task = callMethod(client, "now");
  // The response is stored before the send returns, so await_suspend answers false and the
  // coroutine runs to its end within callMethod.
  EXPECT_TRUE(task.isReady());
  EXPECT_EQ(test::await(std::move(task)), MessageValue(true));
}

}  // namespace
}  // namespace quorvel::engine
