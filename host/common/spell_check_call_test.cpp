// Compiled by the Linux build and by the Windows build.

#include "host/common/spell_check_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/method_codec.h"
#include "host/common/spell_check_protocol.h"

namespace quorvel {
namespace {

using engine::MessageMap;
using engine::MessageValue;
using engine::MethodResponse;

struct Utf8Case {
  std::string name;
  std::string utf8;
  std::optional<std::u16string> utf16;
};

class StrictUtf16Cases : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(StrictUtf16Cases, DecodesOnlyWellFormedText) {
  EXPECT_EQ(StrictUtf16(GetParam().utf8), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(
    SpellCall, StrictUtf16Cases,
    ::testing::Values(Utf8Case{"ascii", "teh cat", u"teh cat"}, Utf8Case{"empty", "", u""},
                      Utf8Case{"twoAndThreeBytes", "na\xC3\xAFve \xE2\x82\xAC", u"na\u00efve \u20ac"},
                      Utf8Case{"fourBytesBecomeAPair", "\xF0\x9F\x98\x80x", u"\U0001F600x"},
                      Utf8Case{"byteOrderMarkIsKept", "\xEF\xBB\xBFword", u"\uFEFFword"},
                      Utf8Case{"overlong", "\xC0\xAF", std::nullopt},
                      Utf8Case{"overlongThreeBytes", "\xE0\x80\xAF", std::nullopt},
                      Utf8Case{"encodedSurrogate", "\xED\xA0\x80", std::nullopt},
                      Utf8Case{"beyondUnicode", "\xF4\x90\x80\x80", std::nullopt},
                      Utf8Case{"truncated", "ab\xE2\x82", std::nullopt},
                      Utf8Case{"strayContinuation", "a\x80", std::nullopt},
                      Utf8Case{"invalidLead", "\xFF", std::nullopt}),
    [](const ::testing::TestParamInfo<Utf8Case>& row) { return row.param.name; });

// A backend that records what reached it.
class RecordingBackend : public SpellCheckBackend {
 public:
  bool hasLanguage = true;
  bool keeps = true;
  std::vector<std::string> calls;

  bool EnsureSpellChecker() override {
    calls.push_back("ensure");
    return hasLanguage;
  }
  void Check(const std::u16string& text, engine::MethodResult& result) override {
    calls.push_back("check:" + std::to_string(text.size()));
    result.success(engine::MessageList{});
  }
  bool Learn(const std::u16string& word) override {
    calls.push_back("learn:" + std::to_string(word.size()));
    return keeps;
  }
  bool Ignore(const std::u16string& word) override {
    calls.push_back("ignore:" + std::to_string(word.size()));
    return keeps;
  }
};

MethodResponse answer(RecordingBackend& backend, std::string method, MessageValue arguments) {
  MethodResponse response = MethodResponse::missingPlugin();
  engine::MethodResult result(
      [&](const engine::MessageBytes* bytes) { response = engine::decodeResponse(bytes); });
  AnswerSpellCall({std::move(method), std::move(arguments)}, result, backend);
  return response;
}

MessageValue argument(const char* key, std::string text) {
  return MessageMap{{std::string(key), std::move(text)}};
}

TEST(SpellCall, ValidCallsReachTheBackendAfterItHasALanguage) {
  RecordingBackend backend;
  EXPECT_EQ(answer(backend, "check", argument("text", "teh \xF0\x9F\x98\x80")).kind,
            MethodResponse::Kind::success);
  EXPECT_EQ(answer(backend, "learn", argument("word", "Quorvel")).kind, MethodResponse::Kind::success);
  EXPECT_EQ(answer(backend, "ignore", argument("word", "zq")).kind, MethodResponse::Kind::success);
  // Offsets count UTF-16 units: the emoji is two.
  EXPECT_EQ(backend.calls,
            (std::vector<std::string>{"ensure", "check:6", "ensure", "learn:7", "ensure", "ignore:2"}));
}

TEST(SpellCall, InvalidArgumentsFailBeforeTheSpellCheckerIsMade) {
  const std::vector<std::pair<std::string, MessageValue>> invalid = {
      {"check", MessageValue()},
      {"check", argument("word", "x")},
      {"check", MessageMap{{std::string("text"), std::int64_t{3}}}},
      {"check", argument("text", std::string("a\0b", 3))},
      {"check", argument("text", "\xC3")},
      {"learn", argument("word", "")},
      {"learn", argument("word", "two\nlines")},
      {"ignore", argument("word", "tab\there")},
      {"ignore", argument("word", "cr\r")},
  };
  for (const auto& [method, arguments] : invalid) {
    RecordingBackend backend;
    const MethodResponse response = answer(backend, method, arguments);
    EXPECT_EQ(response, MethodResponse::error(kSpellCheckErrorCode, kInvalidSpellingArguments)) << method;
    EXPECT_TRUE(backend.calls.empty()) << method;
  }
}

TEST(SpellCall, EmptyTextHasNoMisspellingsEvenWithoutALanguage) {
  RecordingBackend backend;
  backend.hasLanguage = false;
  EXPECT_EQ(answer(backend, "check", argument("text", "")), MethodResponse::success(engine::MessageList{}));
  EXPECT_TRUE(backend.calls.empty());
}

TEST(SpellCall, FailuresOfTheBackendHaveTheirOwnMessages) {
  RecordingBackend backend;
  backend.hasLanguage = false;
  EXPECT_EQ(answer(backend, "check", argument("text", "x")),
            MethodResponse::error(kSpellCheckErrorCode, kNoSpellingLanguage));
  backend.hasLanguage = true;
  backend.keeps = false;
  EXPECT_EQ(answer(backend, "learn", argument("word", "x")),
            MethodResponse::error(kSpellCheckErrorCode, kCouldNotUpdateSpellingDictionary));
  EXPECT_EQ(answer(backend, "ignore", argument("word", "x")),
            MethodResponse::error(kSpellCheckErrorCode, kCouldNotUpdateSpellingDictionary));
}

TEST(SpellCall, OtherMethodsAreNotImplemented) {
  RecordingBackend backend;
  EXPECT_EQ(answer(backend, "suggest", argument("word", "x")).kind, MethodResponse::Kind::notImplemented);
  EXPECT_TRUE(backend.calls.empty());
}

}  // namespace
}  // namespace quorvel
