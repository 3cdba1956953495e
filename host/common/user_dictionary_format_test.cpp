// Compiled by the Linux build and by the Windows build.

#include "host/common/user_dictionary_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using ::testing::ElementsAre;

// Writes each UTF-16 unit low byte first whatever the machine's own byte order: U+FEFF gives FF
// FE, the mark a dictionary file starts with.
std::vector<std::uint8_t> utf16le(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

TEST(ReadDictionaryWords, ReadsWordsInOrderSkippingEmptyLines) {
  // Both line endings and an empty line in one file. The last word starts with a surrogate pair,
  // which must come through whole.
  const auto words = ReadDictionaryWords(utf16le(u"\uFEFFQuorvel\r\n\r\nna\u00efve\n\U0001F600x\r\n"));
  ASSERT_TRUE(words.has_value());
  EXPECT_THAT(*words, ElementsAre(u"Quorvel", u"na\u00efve", u"\U0001F600x"));
}

TEST(ReadDictionaryWords, EmptyFilesHoldNoWords) {
  // No bytes at all count as an empty dictionary, though a file with content must start with the
  // mark.
  EXPECT_THAT(ReadDictionaryWords({}).value(), ::testing::IsEmpty());
  EXPECT_THAT(ReadDictionaryWords(utf16le(u"\uFEFF")).value(), ::testing::IsEmpty());
}

struct BrokenCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

class BrokenDictionary : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenDictionary, IsRefused) { EXPECT_FALSE(ReadDictionaryWords(GetParam().bytes).has_value()); }

// Seven units make 14 bytes; the extra one leaves half a unit at the end.
std::vector<std::uint8_t> oddSize() {
  auto bytes = utf16le(u"\uFEFFword\r\n");
  bytes.push_back(0);
  return bytes;
}

// The Nul case gives its length, 5 units with the mark, because a plain literal would end at the
// NUL. The names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenDictionary,
    ::testing::Values(BrokenCase{"NoByteOrderMark", utf16le(u"word\r\n")},
                      BrokenCase{"BigEndianMark", {0xFE, 0xFF, 0, 'w', 0, '\n'}},
                      BrokenCase{"LastLineWithoutLineFeed", utf16le(u"\uFEFFone\r\ntwo")},
                      BrokenCase{"LoneCarriageReturn", utf16le(u"\uFEFFon\re\r\n")},
                      BrokenCase{"Tab", utf16le(u"\uFEFFone\ttwo\r\n")},
                      BrokenCase{"Nul", utf16le(std::u16string(u"\uFEFFa\0b\n", 5))},
                      BrokenCase{"OddSize", oddSize()}),
    [](const ::testing::TestParamInfo<BrokenCase>& c) { return std::string(c.param.name); });

// The limit counts the whole file, mark included: exactly 16 MiB is read, two
// bytes more is too large.
TEST(ReadDictionaryWords, SizeLimitIsSixteenMebibytes) {
  std::vector<std::uint8_t> file = utf16le(u"\uFEFF");
  const auto line = utf16le(u"abcdefghijklmn\r\n");  // 32 bytes
  // The 2-byte mark and 524287 lines of 32 bytes come to 16777186 bytes. The remaining 30 become
  // 15 bare line feeds, which add no words.
  while (file.size() + line.size() <= kMaxUserDictionaryBytes - 2)
    file.insert(file.end(), line.begin(), line.end());
  while (file.size() < kMaxUserDictionaryBytes) {
    file.push_back('\n');
    file.push_back(0);
  }
  ASSERT_EQ(file.size(), kMaxUserDictionaryBytes);
  const auto words = ReadDictionaryWords(file);
  ASSERT_TRUE(words.has_value());
  EXPECT_EQ(words->front(), u"abcdefghijklmn");

  file.push_back('\n');
  file.push_back(0);
  EXPECT_FALSE(ReadDictionaryWords(file).has_value());
}

TEST(DictionaryLine, FirstLineCarriesTheByteOrderMark) {
  EXPECT_EQ(DictionaryLine(u"Quorvel", 0).value(), utf16le(u"\uFEFFQuorvel\r\n"));
  // 20 is the size the file already has; only an empty file still needs the mark.
  EXPECT_EQ(DictionaryLine(u"na\u00efve", 20).value(), utf16le(u"na\u00efve\r\n"));
}

TEST(DictionaryLine, RefusesToPassTheLimit) {
  // "ab" + CR LF is 8 bytes.
  EXPECT_TRUE(DictionaryLine(u"ab", kMaxUserDictionaryBytes - 8).has_value());
  EXPECT_FALSE(DictionaryLine(u"ab", kMaxUserDictionaryBytes - 6).has_value());
  // A file already past the limit is refused too; working out the room left by unsigned
  // subtraction would wrap here.
  EXPECT_FALSE(DictionaryLine(u"ab", kMaxUserDictionaryBytes + 2).has_value());
}

}  // namespace
}  // namespace quorvel
