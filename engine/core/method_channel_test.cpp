// Compiled by the Linux build and by the Windows build.

#include "engine/core/method_channel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/plugin_registrar.h"

namespace quorvel::engine {
namespace {

// Sends one call and keeps every answer that comes back.
std::vector<MethodResponse> call(BinaryMessenger& messenger, const std::string& channel,
                                 const std::string& method, const MessageValue& arguments = {}) {
  std::vector<MethodResponse> answers;
  // The channel is a temporary that sets no handler, so its destructor removes nothing. The
  // callback fills a local by reference, so the reply must arrive before this function returns.
  MethodChannel(messenger, channel).invokeMethod(method, arguments, [&](MethodResponse response) {
    answers.push_back(std::move(response));
  });
  return answers;
}

TEST(MethodChannel, HandlerSeesTheCallAndAnswersOnce) {
  DirectMessenger messenger;
  MethodChannel channel(messenger, "quorvel/test");
  MethodCall seen;
  channel.setMethodCallHandler([&](const MethodCall& c, MethodResult& result) {
    // Copied, because the call is a local of the channel's function and is gone once that returns.
    seen = c;
    result.success(MessageList{"ok"});
  });

  const auto answers = call(messenger, "quorvel/test", "check", MessageMap{{"text", "helo"}});
  ASSERT_EQ(answers.size(), 1u);
  // The answer has been through encodeResponse and decodeResponse, so this checks the round trip
  // as well.
  EXPECT_EQ(answers[0], MethodResponse::success(MessageList{"ok"}));
  EXPECT_EQ(seen.method, "check");
  EXPECT_EQ(seen.arguments, MessageValue(MessageMap{{"text", "helo"}}));
}

// One row of the table below: the handler to run and the response the caller must see. The name
// becomes the last part of the test's name.
struct AnswerCase {
  const char* name;
  MethodCallHandler handler;
  MethodResponse expected;
};

// Has no set-up of its own; the test body makes a new messenger and channel for each case.
class ChannelAnswers : public ::testing::TestWithParam<AnswerCase> {};

// Whatever the handler does, the caller gets exactly one answer.
TEST_P(ChannelAnswers, CallerGetsExactlyOne) {
  DirectMessenger messenger;
  MethodChannel channel(messenger, "quorvel/test");
  channel.setMethodCallHandler(GetParam().handler);
  const auto answers = call(messenger, "quorvel/test", "m");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, ChannelAnswers,
    ::testing::Values(
        AnswerCase{"Error",
                   [](const MethodCall&, MethodResult& r) {
                     r.error("clipboard-unavailable", "The clipboard is busy.");
                   },
                   MethodResponse::error("clipboard-unavailable", "The clipboard is busy.")},
        AnswerCase{"NotImplemented", [](const MethodCall&, MethodResult& r) { r.notImplemented(); },
                   MethodResponse::notImplemented()},
        AnswerCase{"LeftUnanswered", [](const MethodCall&, MethodResult&) {},
                   MethodResponse::notImplemented()},
        AnswerCase{"AnsweredTwice",
                   [](const MethodCall&, MethodResult& r) {
                     // Travels as tag 3 and the bytes 1, 0, 0, 0, and is widened to a 64-bit
                     // integer again on reading, so it equals the expected value.
                     r.success(1);
                     // The answered flag is already set, so this returns before anything is
                     // encoded.
                     r.error("late", "ignored");
                   },
                   MethodResponse::success(1)},
        AnswerCase{"Throws", [](const MethodCall&, MethodResult&) { throw std::runtime_error("boom"); },
                   MethodResponse::error(kHandlerFailedCode, "The call could not be completed.")},
        AnswerCase{"ThrowsAfterAnswering",
                   [](const MethodCall&, MethodResult& r) {
                     r.success("done");
                     // The channel catches this and tries to answer with an error, but the success
                     // given before the throw stands.
                     throw std::runtime_error("boom");
                   },
                   MethodResponse::success("done")}),
    [](const ::testing::TestParamInfo<AnswerCase>& c) { return std::string(c.param.name); });

// With no handler under the name the reply gets a null pointer, which decodeResponse turns into
// missingPlugin, so the caller still hears back.
TEST(MethodChannel, NoHandlerIsAMissingPlugin) {
  DirectMessenger messenger;
  const auto answers = call(messenger, "quorvel/clipboard", "readHtml");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].kind, MethodResponse::Kind::missingPlugin);
}

TEST(MethodChannel, MessageThatIsNoCallIsAnsweredWithAnError) {
  DirectMessenger messenger;
  MethodChannel channel(messenger, "quorvel/test");
  bool called = false;
  channel.setMethodCallHandler([&](const MethodCall&, MethodResult& r) {
    called = true;
    r.success();
  });
  std::vector<MethodResponse> answers;
  // Sent past invokeMethod, which would encode a proper call. The first 9 is the tag of a map and
  // the second its count, but only one byte is left, so the read of the method name fails before
  // the handler is reached.
  messenger.send("quorvel/test", MessageBytes{9, 9, 9},
                 [&](const MessageBytes* reply) { answers.push_back(decodeResponse(reply)); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, kMalformedMessageCode);
  EXPECT_FALSE(called);
}

TEST(MethodChannel, DestroyingTheChannelRemovesItsHandler) {
  DirectMessenger messenger;
  {
    // The inner scope ends the channel while the messenger lives on, as it must: the channel's
    // destructor calls the messenger through a reference.
    MethodChannel channel(messenger, "quorvel/spellcheck");
    channel.setMethodCallHandler([](const MethodCall&, MethodResult& r) { r.success(); });
    EXPECT_TRUE(messenger.hasHandler("quorvel/spellcheck"));
  }
  EXPECT_FALSE(messenger.hasHandler("quorvel/spellcheck"));
  EXPECT_EQ(call(messenger, "quorvel/spellcheck", "check")[0].kind, MethodResponse::Kind::missingPlugin);
}

// A handler object replaced by a new one (the new one made first, the old one
// destroyed after) must not take the new handler with it.
TEST(MethodChannel, ReplacedHandlerSurvivesTheOldChannel) {
  DirectMessenger messenger;
  // Held by pointer so that the test can destroy it at a chosen moment, after the replacement has
  // set its handler.
  auto old = std::make_unique<MethodChannel>(messenger, "quorvel/spellcheck");
  old->setMethodCallHandler([](const MethodCall&, MethodResult& r) { r.success("old"); });
  MethodChannel replacement(messenger, "quorvel/spellcheck");
  replacement.setMethodCallHandler([](const MethodCall&, MethodResult& r) { r.success("new"); });
  // The old channel passes the id of its own registration along with the shared name, and that id
  // must not match the newer handler.
  old.reset();
  EXPECT_EQ(call(messenger, "quorvel/spellcheck", "check")[0], MethodResponse::success("new"));
}

TEST(MethodChannel, HandlerMayRemoveItselfWhileRunning) {
  DirectMessenger messenger;
  auto channel = std::make_unique<MethodChannel>(messenger, "quorvel/test");
  channel->setMethodCallHandler([&](const MethodCall&, MethodResult& r) {
    channel.reset();
    // Runs when the channel is already gone. The result holds the reply itself and does not refer
    // to the channel, so the answer still gets through.
    r.success("last");
  });
  EXPECT_EQ(call(messenger, "quorvel/test", "m")[0], MethodResponse::success("last"));
  EXPECT_FALSE(messenger.hasHandler("quorvel/test"));
}

// Writes its name to a log when destroyed, which makes the order of destruction visible. The log
// is held by reference and must outlive the plug-in.
class RecordingPlugin : public Plugin {
 public:
  RecordingPlugin(std::vector<std::string>& log, std::string name) : _log(log), _name(std::move(name)) {}
  ~RecordingPlugin() override { _log.push_back(_name); }

 private:
  std::vector<std::string>& _log;
  std::string _name;
};

TEST(PluginRegistry, OneRegistrarPerNameReachedThroughItsHandle) {
  DirectMessenger messenger;
  // Only the address matters: the registry passes it on as an opaque pointer and does not read
  // through it.
  int view = 0;
  PluginRegistry registry(messenger, &view);
  auto& clipboard = registry.registrarForPlugin("QuorvelClipboardPlugin");
  EXPECT_EQ(&registry.registrarForPlugin("QuorvelClipboardPlugin"), &clipboard);
  // This request adds to the registry's vector, yet clipboard stays valid for the checks below,
  // because the vector holds pointers and the registrars themselves do not move.
  EXPECT_NE(&registry.registrarForPlugin("Other"), &clipboard);
  EXPECT_EQ(PluginRegistrar::fromHandle(clipboard.handle()), &clipboard);
  EXPECT_EQ(clipboard.view(), &view);
  EXPECT_EQ(&clipboard.messenger(), &messenger);
  // A lookup makes nothing, unlike registrarForPlugin.
  EXPECT_EQ(registry.findRegistrar("Missing"), nullptr);
}

TEST(PluginRegistry, PluginsGoWithTheRegistryLastFirst) {
  // Declared outside the inner scope because the plug-ins write to it from their destructors.
  std::vector<std::string> destroyed;
  DirectMessenger messenger;
  {
    PluginRegistry registry(messenger, nullptr);
    registry.registrarForPlugin("a").addPlugin(std::make_unique<RecordingPlugin>(destroyed, "a1"));
    registry.registrarForPlugin("b").addPlugin(std::make_unique<RecordingPlugin>(destroyed, "b1"));
    registry.registrarForPlugin("a").addPlugin(std::make_unique<RecordingPlugin>(destroyed, "a2"));
    EXPECT_TRUE(destroyed.empty());
  }
  // Registrar b was made last and goes first, giving b1; then a drops a2 before a1. The order is
  // reversed within each registrar, not over all plug-ins, which would have given a2, b1, a1.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"b1", "a2", "a1"}));
}

}  // namespace
}  // namespace quorvel::engine
