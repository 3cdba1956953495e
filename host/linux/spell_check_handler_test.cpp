/*
 * Sends calls over an in-process messenger to a SpellCheckHandler and compares its whole answers.
 * Each test has the installed Hunspell dictionaries, which must include en-US, and a temporary
 * folder for the user dictionary, so it can look at the file as well as the answer. Replacing the
 * handler while the folder stays stands for a new run of the program: a word that survives must
 * have come from the file.
 */
#include "host/linux/spell_check_handler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

using engine::MessageList;
using engine::MessageMap;
using engine::MessageValue;
using engine::MethodResponse;

MethodResponse spellError(const char* message) { return MethodResponse::error("spellcheck", message); }

// Goes by code units, low byte first, whatever the machine's byte order: the mark U+FEFF becomes
// FF FE.
QByteArray utf16le(const QString& text) {
  QByteArray bytes;
  for (const QChar c : text) {
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  return bytes;
}

class SpellCheck : public ::testing::Test {
 protected:
  SpellCheck() { _handler = makeHandler(); }

  std::unique_ptr<SpellCheckHandler> makeHandler(
      QString dictionaryFolder = QStringLiteral("/usr/share/hunspell")) {
    SpellCheckSettings settings;
    settings.dictionaryFolder = std::move(dictionaryFolder);
    settings.userDictionaryRoot = _home.path();
    // "xx-NONE" has no dictionary, so the handler must pass over it and settle on "en-US".
    settings.languages = {QStringLiteral("xx-NONE"), QStringLiteral("en-US")};
    return std::make_unique<SpellCheckHandler>(_messenger, settings);
  }

  MethodResponse call(const std::string& method, MessageValue arguments) {
    // Stays missingPlugin if nothing answers. The callback writes to this local by reference, so
    // the answer must come before invokeMethod returns.
    MethodResponse response = MethodResponse::missingPlugin();
    engine::MethodChannel(_messenger, "quorvel/spellcheck")
        .invokeMethod(method, arguments, [&](MethodResponse r) { response = std::move(r); });
    return response;
  }
  MethodResponse check(const std::string& text) { return call("check", MessageMap{{"text", text}}); }

  // The misspelt ranges of a check answer, as (from, to).
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges(const MethodResponse& response) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    // An error answer gives no ranges, just like correct text, so a test expecting none has to
    // look at the answer itself.
    if (response.value.list() == nullptr) return out;
    for (const auto& entry : *response.value.list()) {
      out.emplace_back(*entry.find("from")->integer(), *entry.find("to")->integer());
    }
    return out;
  }

  QString dictionaryPath() const { return _home.filePath(QStringLiteral("en-US/quorvel.dic")); }

  // The handler is declared last and so destroyed first, while the messenger and the folder it was
  // given still exist.
  QTemporaryDir _home;
  engine::DirectMessenger _messenger;
  std::unique_ptr<SpellCheckHandler> _handler;
};

TEST_F(SpellCheck, OffsetsCountUtf16UnitsAfterAnEmoji) {
  // The emoji is two UTF-16 units (four UTF-8 bytes).
  const auto response = check("\xf0\x9f\x98\x80 helo wrld, fine");
  ASSERT_EQ(response.kind, MethodResponse::Kind::success);
  // The emoji takes 0 and 1 and the space 2, so "helo" is 3 to 7 and "wrld" 8 to 12, with the end
  // exclusive and the comma left out. Counting UTF-8 bytes would put "helo" at 5 to 9.
  EXPECT_THAT(ranges(response), ::testing::ElementsAre(std::pair<std::int64_t, std::int64_t>{3, 7},
                                                       std::pair<std::int64_t, std::int64_t>{8, 12}));
  EXPECT_EQ(_handler->language(), QStringLiteral("en-US"));
}

TEST_F(SpellCheck, MisspellingMapsHoldFromSuggestionsToInThatOrder) {
  const auto response = check("helo");
  ASSERT_EQ(response.value.list()->size(), 1u);
  // Reads the map by position, because a lookup by key would not notice a change of order.
  const auto& entry = *response.value.list()->front().map();
  ASSERT_EQ(entry.size(), 3u);
  EXPECT_EQ(entry[0].first, MessageValue("from"));
  EXPECT_EQ(entry[1].first, MessageValue("suggestions"));
  EXPECT_EQ(entry[2].first, MessageValue("to"));
  const auto& suggestions = *entry[1].second.list();
  EXPECT_THAT(suggestions, ::testing::Contains(MessageValue("hello")));
}

TEST_F(SpellCheck, AtMostFiveSuggestions) {
  for (const char* word : {"ther", "teh", "wrod", "recieve"}) {
    const auto response = check(word);
    ASSERT_EQ(response.value.list()->size(), 1u) << word;
    const auto* suggestions = response.value.list()->front().find("suggestions")->list();
    EXPECT_GE(suggestions->size(), 1u) << word;
    EXPECT_LE(suggestions->size(), 5u) << word;
  }
}

// The second "the" starts after "It is the ", which is 10 units, and ends at 13. The first is not
// reported, and the empty suggestions still appear under their key.
TEST_F(SpellCheck, RepeatedWordComesBackWithoutSuggestions) {
  const auto response = check("It is the the end.");
  ASSERT_EQ(response.value.list()->size(), 1u);
  EXPECT_EQ(response.value.list()->front(),
            MessageValue(MessageMap{{"from", 10}, {"suggestions", MessageList{}}, {"to", 13}}));
}

// The apostrophe is the curly U+2019, which must not make "don't" a misspelling. Nothing found is
// a success with an empty list, not a null value.
TEST_F(SpellCheck, CorrectTextAndNumbersGiveAnEmptyList) {
  EXPECT_EQ(check("The quick brown fox, 2024, don\xe2\x80\x99t stop."),
            MethodResponse::success(MessageList{}));
}

// The later handler answers the channel and finds no dictionary in its folder. Empty text is
// answered before a spell checker is needed; the first word brings the error.
TEST_F(SpellCheck, EmptyTextNeedsNoSpellingLanguage) {
  auto handler = makeHandler(QStringLiteral("/nonexistent"));
  EXPECT_EQ(check(""), MethodResponse::success(MessageList{}));
  EXPECT_EQ(check("word"), spellError("Install a spelling language in Windows Settings and try again."));
}

struct InvalidCase {
  const char* name;
  std::string method;
  MessageValue arguments;
};

class InvalidArguments : public SpellCheck, public ::testing::WithParamInterface<InvalidCase> {};

// A refused "learn" must not even create the dictionary file.
TEST_P(InvalidArguments, AreRefusedAndChangeNothing) {
  EXPECT_EQ(call(GetParam().method, GetParam().arguments), spellError("Invalid spelling arguments."));
  EXPECT_FALSE(QFile::exists(dictionaryPath()));
}

// Texts with a NUL are given their length, since a plain literal would end there. The InvalidUtf8
// text stops after the first byte of a two-byte character, and ED A0 80 would decode to the
// surrogate U+D800, which UTF-8 does not allow.
INSTANTIATE_TEST_SUITE_P(
    Calls, InvalidArguments,
    ::testing::Values(InvalidCase{"NotAMap", "check", MessageList{"text"}},
                      InvalidCase{"MissingText", "check", MessageMap{{"word", "x"}}},
                      InvalidCase{"TextNotAString", "check", MessageMap{{"text", 5}}},
                      InvalidCase{"NulInText", "check", MessageMap{{"text", std::string("a\0b", 3)}}},
                      InvalidCase{"InvalidUtf8", "check", MessageMap{{"text", "caf\xc3"}}},
                      InvalidCase{"EncodedSurrogate", "check", MessageMap{{"text", "\xed\xa0\x80"}}},
                      InvalidCase{"EmptyWord", "learn", MessageMap{{"word", ""}}},
                      InvalidCase{"WordWithTab", "learn", MessageMap{{"word", "a\tb"}}},
                      InvalidCase{"WordWithCarriageReturn", "learn", MessageMap{{"word", "a\rb"}}},
                      InvalidCase{"WordWithLineFeed", "ignore", MessageMap{{"word", "a\nb"}}},
                      InvalidCase{"WordWithNul", "learn", MessageMap{{"word", std::string("a\0", 2)}}},
                      InvalidCase{"MissingWord", "ignore", MessageValue()}),
    test::CaseName());

TEST_F(SpellCheck, MethodNamesAreCaseSensitive) {
  EXPECT_EQ(call("Check", MessageMap{{"text", "helo"}}), MethodResponse::notImplemented());
  EXPECT_EQ(call("suggest", MessageMap{{"text", "helo"}}), MethodResponse::notImplemented());
}

TEST_F(SpellCheck, IgnoreLastsForTheRunAndWritesNothing) {
  EXPECT_EQ(call("ignore", MessageMap{{"word", "Quorvelish"}}), MethodResponse::success());
  EXPECT_EQ(check("Quorvelish"), MethodResponse::success(MessageList{}));
  EXPECT_FALSE(QFile::exists(dictionaryPath()));
  // The new handler has the same folder but not the ignored word, which was held only in the old
  // one's memory.
  _handler = makeHandler();
  EXPECT_EQ(ranges(check("Quorvelish")).size(), 1u);
}

// The second call succeeds too but adds no line: the file holds one mark, one word and one CR LF.
TEST_F(SpellCheck, LearnKeepsTheWordForLaterRunsOnce) {
  EXPECT_EQ(call("learn", MessageMap{{"word", "Quorvelish"}}), MethodResponse::success());
  EXPECT_EQ(call("learn", MessageMap{{"word", "Quorvelish"}}), MethodResponse::success());
  EXPECT_EQ(check("Quorvelish"), MethodResponse::success(MessageList{}));

  QFile file(dictionaryPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), utf16le(QStringLiteral("\uFEFFQuorvelish\r\n")));
  file.close();

  _handler = makeHandler();
  EXPECT_EQ(check("Quorvelish"), MethodResponse::success(MessageList{}));
}

// A file that breaks the rules is not passed over: it makes the whole spell checker unavailable,
// for "check" as well as "learn", and no language is reported.
TEST_F(SpellCheck, BrokenUserDictionaryMakesTheSpellCheckerUnavailable) {
  ASSERT_TRUE(QDir(_home.path()).mkpath(QStringLiteral("en-US")));
  QFile file(dictionaryPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(utf16le(QStringLiteral("\uFEFFhand-edited")));  // no line feed at the end
  file.close();

  _handler = makeHandler();
  EXPECT_EQ(check("helo"), spellError("Install a spelling language in Windows Settings and try again."));
  EXPECT_EQ(call("learn", MessageMap{{"word", "x"}}),
            spellError("Install a spelling language in Windows Settings and try again."));
  EXPECT_EQ(_handler->language(), QString());
}

// At the first check there is no file, which counts as an empty dictionary. The later "learn"
// reads the file afresh, finds a tab inside a line and gives up before writing.
TEST_F(SpellCheck, LearnIntoAFileBrokenWhileRunningFailsAndLeavesIt) {
  ASSERT_EQ(check("helo").kind, MethodResponse::Kind::success);  // the spell checker is up
  ASSERT_TRUE(QDir(_home.path()).mkpath(QStringLiteral("en-US")));
  QFile file(dictionaryPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QByteArray broken = utf16le(QStringLiteral("\uFEFFone\ttwo\r\n"));
  file.write(broken);
  file.close();

  EXPECT_EQ(call("learn", MessageMap{{"word", "Quorvelish"}}),
            spellError("Could not update the spelling dictionary."));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), broken);
}

}  // namespace
}  // namespace quorvel
