// Compiled by the Linux build and by the Windows build (run under wine), so
// both forms are held to the same bytes.

#include "engine/core/standard_message_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <sys/resource.h>

#include <fstream>
#define QUORVEL_CAN_LIMIT_ADDRESS_SPACE 1
#endif

#include "engine/core/method_codec.h"

namespace quorvel::engine {
namespace {

MessageBytes bytesOf(std::initializer_list<int> values) {
  MessageBytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

MessageValue textOfSize(std::size_t size) { return MessageValue(std::string(size, 'x')); }

struct RoundTripCase {
  const char* name;
  MessageValue value;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, DecodesToTheSameValue) {
  const auto& value = GetParam().value;
  const auto decoded = decodeMessage(encodeMessage(value));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, value);
  EXPECT_EQ(decoded->kind(), value.kind());
}

MessageBytes allBytes() {
  MessageBytes out;
  for (int i = 0; i < 256; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

MessageValue nested(int depth) {
  MessageValue value = MessageValue("leaf");
  for (int i = 0; i < depth; ++i) value = MessageValue(MessageList{value});
  return value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, RoundTrip,
    ::testing::Values(
        RoundTripCase{"Null", MessageValue()}, RoundTripCase{"True", MessageValue(true)},
        RoundTripCase{"False", MessageValue(false)}, RoundTripCase{"Zero", MessageValue(0)},
        RoundTripCase{"Int32Min", MessageValue(std::numeric_limits<std::int32_t>::min())},
        RoundTripCase{"Int32Max", MessageValue(std::numeric_limits<std::int32_t>::max())},
        RoundTripCase{"JustAboveInt32", MessageValue(std::int64_t{1} << 31)},
        RoundTripCase{"JustBelowInt32", MessageValue(-(std::int64_t{1} << 31) - 1)},
        RoundTripCase{"Int64Min", MessageValue(std::numeric_limits<std::int64_t>::min())},
        RoundTripCase{"Int64Max", MessageValue(std::numeric_limits<std::int64_t>::max())},
        RoundTripCase{"Real", MessageValue(3.25)}, RoundTripCase{"NegativeZero", MessageValue(-0.0)},
        RoundTripCase{"Infinity", MessageValue(std::numeric_limits<double>::infinity())},
        RoundTripCase{"NaN", MessageValue(std::nan(""))},
        RoundTripCase{"Denormal", MessageValue(std::numeric_limits<double>::denorm_min())},
        RoundTripCase{"EmptyText", MessageValue("")},
        RoundTripCase{"Utf8Text", MessageValue("na\xc3\xafve \xf0\x9f\x98\x80")},
        // Text is carried as bytes; checking it is the handlers' business.
        RoundTripCase{"InvalidUtf8Text", MessageValue(std::string("\xff\xfe\xc3", 3))},
        RoundTripCase{"TextWithNul", MessageValue(std::string("a\0b", 3))},
        RoundTripCase{"SizeAtOneByteLimit", textOfSize(127)},
        RoundTripCase{"SizeNeedingTwoBytes", textOfSize(128)},
        RoundTripCase{"SizeNeedingThreeBytes", textOfSize(16384)},
        RoundTripCase{"EmptyBytes", MessageValue(MessageBytes{})},
        RoundTripCase{"EveryByte", MessageValue(allBytes())},
        RoundTripCase{"EmptyList", MessageValue(MessageList{})},
        RoundTripCase{"MixedList", MessageValue(MessageList{1, "two", 3.5, MessageValue(), true})},
        RoundTripCase{"MapKeepsOrder", MessageValue(MessageMap{
                                           {"to", 9}, {"from", 4}, {"suggestions", MessageList{"a", "b"}}})},
        RoundTripCase{"MapWithNonTextKeys", MessageValue(MessageMap{{7, "seven"}, {MessageValue(), false}})},
        RoundTripCase{"DeepButAllowed", nested(MessageReader::kMaxDepth)}),
    [](const ::testing::TestParamInfo<RoundTripCase>& c) { return std::string(c.param.name); });

struct WireCase {
  const char* name;
  MessageValue value;
  MessageBytes bytes;
};

class WireForm : public ::testing::TestWithParam<WireCase> {};

// The exact bytes: the Linux and Windows builds must agree on them.
TEST_P(WireForm, EncodesToTheseBytes) { EXPECT_EQ(encodeMessage(GetParam().value), GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(
    Values, WireForm,
    ::testing::Values(
        WireCase{"Null", MessageValue(), bytesOf({0})}, WireCase{"True", MessageValue(true), bytesOf({1})},
        WireCase{"SmallNegative", MessageValue(-2), bytesOf({3, 0xFE, 0xFF, 0xFF, 0xFF})},
        WireCase{"Wide", MessageValue(std::int64_t{1} << 32), bytesOf({4, 0, 0, 0, 0, 1, 0, 0, 0})},
        WireCase{"Real", MessageValue(1.0), bytesOf({5, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        WireCase{"Text", MessageValue("\xc3\xa9"), bytesOf({6, 2, 0xC3, 0xA9})},
        WireCase{"Bytes", MessageValue(MessageBytes{0x89, 0x50}), bytesOf({7, 2, 0x89, 0x50})},
        WireCase{"Map", MessageValue(MessageMap{{"a", 1}}), bytesOf({9, 1, 6, 1, 'a', 3, 1, 0, 0, 0})},
        WireCase{"List", MessageValue(MessageList{MessageValue(), false}), bytesOf({8, 2, 0, 2})}),
    [](const ::testing::TestParamInfo<WireCase>& c) { return std::string(c.param.name); });

TEST(WireForm, LongSizeIsLittleEndianBase128) {
  const auto bytes = encodeMessage(textOfSize(300));
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes[0], 6);
  EXPECT_EQ(bytes[1], 0xAC);  // 300 = 0b10'0101100
  EXPECT_EQ(bytes[2], 0x02);
  EXPECT_EQ(bytes.size(), 303u);
}

struct MalformedCase {
  const char* name;
  MessageBytes bytes;
};

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, IsRefused) { EXPECT_FALSE(decodeMessage(GetParam().bytes).has_value()); }

// One list more than the reader allows, each holding the next; null inside.
MessageBytes tooDeep() {
  MessageBytes out;
  for (int i = 0; i <= MessageReader::kMaxDepth; ++i) {
    out.push_back(8);
    out.push_back(1);
  }
  out.push_back(0);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Malformed,
    ::testing::Values(MalformedCase{"Empty", {}}, MalformedCase{"UnknownTag", bytesOf({42})},
                      MalformedCase{"TruncatedInteger", bytesOf({3, 1, 0})},
                      MalformedCase{"TruncatedReal", bytesOf({5, 0, 0, 0})},
                      MalformedCase{"TextPastTheEnd", bytesOf({6, 5, 'a', 'b'})},
                      // A count far beyond the input is refused before anything is allocated.
                      MalformedCase{"HugeListCount", bytesOf({8, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
                      MalformedCase{"SizeOfSixBytes", bytesOf({6, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})},
                      MalformedCase{"MapMissingValue", bytesOf({9, 1, 0})},
                      MalformedCase{"TrailingBytes", bytesOf({0, 0})},
                      MalformedCase{"NestedTooDeep", tooDeep()}),
    [](const ::testing::TestParamInfo<MalformedCase>& c) { return std::string(c.param.name); });

#ifdef QUORVEL_CAN_LIMIT_ADDRESS_SPACE
// Lists nested as deep as the reader allows, each naming as many elements as
// there are bytes left, over a megabyte of nulls: every count passes the
// bytes-left check, and the message ends before the outer lists are full.
MessageBytes nestedCountsOverNulls(std::size_t nulls) {
  constexpr int kLevels = MessageReader::kMaxDepth;
  constexpr std::size_t kHeader = 6;  // the list tag and a size padded to five bytes
  MessageBytes out;
  for (int level = 0; level < kLevels; ++level) {
    const std::size_t left = nulls + kHeader * static_cast<std::size_t>(kLevels - level - 1);
    out.push_back(8);
    for (int shift = 0; shift < 28; shift += 7)
      out.push_back(static_cast<std::uint8_t>(((left >> shift) & 0x7F) | 0x80));
    out.push_back(static_cast<std::uint8_t>(left >> 28));
  }
  out.insert(out.end(), nulls, 0);
  return out;
}

std::size_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * 4096;
}

// Decoding must not reserve the message's size once for every level: within a
// gigabyte more address space than the process holds, the hostile message is
// refused, where one reservation per level would ask for gigabytes.
[[noreturn]] void decodeWithinAGigabyteMore(const MessageBytes& bytes) {
  const rlimit limit{addressSpaceInUse() + (std::size_t{1} << 30), RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
  std::exit(decodeMessage(bytes).has_value() ? 2 : 0);
}

// Decoding must not reserve the message's size once for every level: within a
// gigabyte more address space than the process holds, the hostile message is
// refused, where one reservation per level would ask for gigabytes.
TEST(MessageReaderDeathTest, NestedCountsReserveNoMoreThanTheMessageHolds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const MessageBytes bytes = nestedCountsOverNulls(std::size_t{1} << 20);
  EXPECT_EXIT(decodeWithinAGigabyteMore(bytes), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(MethodCodec, CallRoundTrips) {
  const MethodCall call{"writeHtml", MessageMap{{"windows_html", "Version:1.0"}, {"text", "x"}}};
  const auto decoded = decodeMethodCall(encodeMethodCall(call));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->method, "writeHtml");
  EXPECT_EQ(decoded->arguments, call.arguments);
}

TEST(MethodCodec, CallWithoutTextMethodIsRefused) {
  MessageWriter writer;
  writer.write(7);
  writer.write(MessageValue());
  EXPECT_FALSE(decodeMethodCall(writer.take()).has_value());
  EXPECT_FALSE(decodeMethodCall(bytesOf({6, 1, 'x'})).has_value());  // no arguments value
}

TEST(MethodCodec, EveryEnvelopeRoundTrips) {
  for (const auto& response :
       {MethodResponse::success(
            MessageList{MessageMap{{"from", 0}, {"suggestions", MessageList{}}, {"to", 3}}}),
        MethodResponse::success(), MethodResponse::error("spellcheck", "Could not check spelling."),
        MethodResponse::error("x", "y", MessageMap{{"detail", 1}}), MethodResponse::notImplemented()}) {
    const auto bytes = encodeResponse(response);
    EXPECT_EQ(decodeResponse(&bytes), response);
  }
}

TEST(MethodCodec, NoMessageIsAMissingPlugin) {
  EXPECT_EQ(decodeResponse(nullptr).kind, MethodResponse::Kind::missingPlugin);
}

TEST(MethodCodec, BrokenEnvelopesAreErrors) {
  for (const auto& bytes : {bytesOf({}), bytesOf({9}), bytesOf({0}), bytesOf({2, 0}), bytesOf({1, 6, 1, 'c'}),
                            bytesOf({1, 3, 0, 0, 0, 0, 6, 0, 0})}) {
    const auto response = decodeResponse(&bytes);
    EXPECT_EQ(response.kind, MethodResponse::Kind::error);
    EXPECT_EQ(response.code, kMalformedMessageCode);
  }
}

}  // namespace
}  // namespace quorvel::engine
