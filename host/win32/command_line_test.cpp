/*
 * Checks the conversion to UTF-8 with a table of texts, the splitting with fixed command lines,
 * and both together on the command line of the test process itself.
 */
#include "host/win32/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace quorvel {
namespace {

struct Utf8Case {
  const char* name;
  std::wstring utf16;
  std::string utf8;
};

class ToUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ToUtf8Test, Converts) { EXPECT_EQ(ToUtf8(GetParam().utf16.c_str()), GetParam().utf8); }

// The lone surrogates are built from numbers, as a literal cannot hold them. One of them empties
// the whole text: the "a" and "b" around it are lost too.
INSTANTIATE_TEST_SUITE_P(
    Texts, ToUtf8Test,
    ::testing::Values(Utf8Case{"Ascii", L"--background", "--background"}, Utf8Case{"Empty", L"", ""},
                      Utf8Case{"Accented", L"R\u00e9sum\u00e9", "R\xc3\xa9sum\xc3\xa9"},
                      Utf8Case{"SurrogatePair", L"\U0001F600", "\xf0\x9f\x98\x80"},
                      Utf8Case{"LoneHighSurrogate", std::wstring{L'a', wchar_t(0xD800), L'b'}, ""},
                      Utf8Case{"LoneLowSurrogate", std::wstring{wchar_t(0xDC00)}, ""}),
    [](const ::testing::TestParamInfo<Utf8Case>& c) { return std::string(c.param.name); });

TEST(ToUtf8, NullGivesEmptyText) { EXPECT_EQ(ToUtf8(nullptr), ""); }

TEST(CommandLineArguments, QuotedArgumentWithSpaceThenBackground) {
  EXPECT_THAT(CommandLineArgumentsOf(LR"(C:\Apps\quorvel.exe "C:\My Papers\paper one.pdf" --background)"),
              ElementsAre(R"(C:\My Papers\paper one.pdf)", "--background"));
}

TEST(CommandLineArguments, ProgramAloneGivesNoArguments) {
  EXPECT_THAT(CommandLineArgumentsOf(L"quorvel.exe"), IsEmpty());
  EXPECT_THAT(CommandLineArgumentsOf(LR"("C:\Program Files\Quorvel\quorvel.exe")"), IsEmpty());
}

// The bad argument becomes an empty text instead of being dropped, so those after it keep their
// index.
TEST(CommandLineArguments, InvalidArgumentKeepsItsPlaceAsEmptyText) {
  std::wstring line = L"quorvel.exe first ";
  line.push_back(wchar_t(0xD800));
  line += L" last";
  EXPECT_THAT(CommandLineArgumentsOf(line.c_str()), ElementsAre("first", "", "last"));
}

// Before a quote, each pair of backslashes gives one and an odd one makes the quote literal: three
// become a backslash and a quote in the first argument, while two in the second become one and let
// the quote close it.
TEST(CommandLineArguments, BackslashesAndEscapedQuotes) {
  EXPECT_THAT(CommandLineArgumentsOf(LR"(q.exe a\\\"b "c d\\" e)"), ElementsAre(R"(a\"b)", R"(c d\)", "e"));
}

TEST(CommandLineArguments, ReadsThisProcess) {
  // The C runtime splits the same command line for main() on its own; both
  // splits must agree, whatever arguments and order the runner used.
  std::vector<std::string> expected;
  for (int i = 1; i < __argc; ++i) expected.emplace_back(__argv[i]);
  // Without arguments both lists would be empty and agree without testing anything, so the runner
  // must pass at least one.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(CommandLineArguments(), expected);
}

}  // namespace
}  // namespace quorvel
