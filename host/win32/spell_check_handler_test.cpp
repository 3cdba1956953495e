// The handler's COM path, driven through test doubles of the Spell Checking
// API (wine has no spell-checking service), and the real factory's absence.

#include "host/win32/spell_check_handler.h"

#include <shellapi.h>
#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/win32/testing/fake_spell_checker.h"

namespace quorvel {
namespace {

using engine::MessageList;
using engine::MessageMap;
using engine::MessageValue;
using engine::MethodResponse;
using test::FakeMisspelling;

MethodResponse spellError(const char* message) { return MethodResponse::error("spellcheck", message); }

// Builds one expected entry of a "check" answer; from is the first UTF-16 unit of the word and to
// is the one after its last.
MessageValue misspelling(std::int64_t from, std::int64_t to, MessageList suggestions = {}) {
  return MessageMap{{"from", from}, {"suggestions", std::move(suggestions)}, {"to", to}};
}

// A file that cannot be opened reads as "<missing>", so a test can compare for absence as it does
// for content. At most 65,536 bytes are read, far more than these dictionaries hold.
std::string readFile(const std::wstring& path) {
  HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(1 << 16, '\0');
  DWORD read = 0;
  ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  ::CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

void writeFile(const std::wstring& path, const std::string& bytes) {
  // CreateFileW does not make missing folders, so the path up to the last backslash is created
  // first.
  const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
  ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Runs the real handler over an in-process messenger, with a scripted spell checker and a roaming
// folder of its own for each test. Tests set fields of _spelling, make calls through the channel,
// then look at the answer, at what the fake recorded and at the dictionary file.
class SpellCheck : public ::testing::Test {
 protected:
  SpellCheck() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps test programs running side by side apart, and the counter does so for
    // the tests within one process: process 4321 uses "quorvel-spelling-4321-1", then "-2".
    _roaming = std::wstring(temp) + L"quorvel-spelling-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(++_runs);
    _handler = makeHandler();
  }
  ~SpellCheck() override {
    // The handler goes first because it may still hold a spell checker, which would be counted as
    // a live object below.
    _handler.reset();
    EXPECT_EQ(_spelling.liveObjects, 0) << "a COM reference was not released";
    removeTree(_roaming);
  }

  static void removeTree(const std::wstring& folder) {
    // pFrom is a list of names ended by an empty one. The NUL added here and the one c_str()
    // supplies make up that double ending.
    std::wstring from = folder + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // Without this flag the shell could put up a dialog and leave the test waiting.
    operation.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&operation);
  }

  std::unique_ptr<SpellCheckHandler> makeHandler() {
    SpellCheckEnvironment environment;
    // Looks at _spelling when a factory is asked for, not when the handler is made, so a test can
    // still change the script after the fixture's constructor has run.
    environment.createFactory = [this](ISpellCheckerFactory** factory) {
      return test::CreateFakeFactory(_spelling, factory);
    };
    environment.roamingFolder = [this] { return _roaming; };
    return std::make_unique<SpellCheckHandler>(_messenger, environment);
  }

  MethodResponse call(const std::string& method, const MessageValue& arguments) {
    // Starts as an answer the handler does not give, so a call that is never answered does not
    // pass for a success. The callback writes to this local by reference, which works because the
    // answer comes before invokeMethod returns.
    MethodResponse response = MethodResponse::missingPlugin();
    engine::MethodChannel(_messenger, "quorvel/spellcheck")
        .invokeMethod(method, arguments, [&](MethodResponse r) { response = std::move(r); });
    return response;
  }
  MethodResponse check(const std::string& text) { return call("check", MessageMap{{"text", text}}); }
  MethodResponse learn(const std::string& word) { return call("learn", MessageMap{{"word", word}}); }

  // Matches handlers that opened en-US; with another language the folder name in the path differs.
  std::wstring dictionaryPath() const { return _roaming + L"\\Microsoft\\Spelling\\en-US\\quorvel.dic"; }

  // Shared by all tests of the fixture, which is what makes the folder names differ.
  static inline int _runs = 0;
  std::wstring _roaming;
  test::FakeSpelling _spelling;
  engine::DirectMessenger _messenger;
  // Declared after the fakes and the messenger it uses, so that it is also destroyed before them.
  std::unique_ptr<SpellCheckHandler> _handler;
};

TEST_F(SpellCheck, OffsetsAreUtf16UnitsOfTheCheckedText) {
  _spelling.misspellings = {FakeMisspelling{L"helo"}, FakeMisspelling{L"wrld"}};
  _spelling.suggestions = {L"hello", L"help"};
  // The emoji is two UTF-16 units.
  const auto response = check("\xf0\x9f\x98\x80 helo wrld");
  // The emoji takes units 0 and 1 and the space unit 2, so "helo" runs from 3 to 7 and "wrld" from
  // 8 to 12. Counted in code points they would start at 2 and 7, and in UTF-8 bytes at 5 and 10.
  EXPECT_EQ(response, MethodResponse::success(MessageList{misspelling(3, 7, {"hello", "help"}),
                                                          misspelling(8, 12, {"hello", "help"})}));
  ASSERT_EQ(_spelling.checked.size(), 1u);
  EXPECT_EQ(_spelling.checked[0], L"\U0001F600 helo wrld");
  EXPECT_EQ(_handler->language(), L"en-US");
}

TEST_F(SpellCheck, SuggestionsAreCappedAtFiveAndEmptyOnesDoNotCount) {
  _spelling.misspellings = {FakeMisspelling{L"ther"}};
  // Half of a surrogate pair has no UTF-8 form, so a suggestion that contains it converts to an
  // empty string.
  const std::wstring loneSurrogate(1, wchar_t(0xD800));
  // The empty string and the one with the surrogate are dropped. "there", "the", "her", "then" and
  // "tier" fill the five places, so "other" and "sixth" are left out.
  _spelling.suggestions = {L"",     L"there", std::wstring(L"x") + loneSurrogate,
                           L"the",  L"her",   L"then",
                           L"tier", L"other", L"sixth"};
  EXPECT_EQ(check("ther"),
            MethodResponse::success(MessageList{misspelling(0, 4, {"there", "the", "her", "then", "tier"})}));
}

// One corrective action as the fake reports it, with the suggestions the answer should carry.
struct ActionCase {
  const char* name;
  FakeMisspelling misspelling;
  MessageList suggestions;
};

class CorrectiveActions : public SpellCheck, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(CorrectiveActions, GiveTheirSuggestions) {
  _spelling.misspellings = {GetParam().misspelling};
  // Shows up in an answer only if the handler asks for suggestions, which none of these actions
  // calls for.
  _spelling.suggestions = {L"unused"};
  EXPECT_EQ(check("a word here"),
            MethodResponse::success(MessageList{misspelling(2, 6, GetParam().suggestions)}));
}

// A replacement that is null or empty, and a deletion, still report the misspelling, with an empty
// list.
INSTANTIATE_TEST_SUITE_P(
    Actions, CorrectiveActions,
    ::testing::Values(
        ActionCase{"ReplaceWithOne", FakeMisspelling{L"word", CORRECTIVE_ACTION_REPLACE, L"w\u00f6rd"},
                   MessageList{"w\xc3\xb6rd"}},
        ActionCase{"ReplaceWithNothing", FakeMisspelling{L"word", CORRECTIVE_ACTION_REPLACE, std::nullopt},
                   MessageList{}},
        ActionCase{"ReplaceWithEmpty", FakeMisspelling{L"word", CORRECTIVE_ACTION_REPLACE, L""},
                   MessageList{}},
        // A repeated word: the fix is to delete it.
        ActionCase{"Delete", FakeMisspelling{L"word", CORRECTIVE_ACTION_DELETE}, MessageList{}}),
    [](const ::testing::TestParamInfo<ActionCase>& c) { return std::string(c.param.name); });

TEST_F(SpellCheck, ErrorsWithoutActionLengthOrRoomAreSkipped) {
  _spelling.misspellings = {FakeMisspelling{L"helo", CORRECTIVE_ACTION_NONE}};
  // The text has 4 units. The first entry has no length, the second ends at 3 + 2 = 5, and the
  // third would end at 1 if its sum wrapped in 32 bits. Only the last fits and is reported, from 1
  // to 3.
  _spelling.rawErrors = {{0, 0, CORRECTIVE_ACTION_GET_SUGGESTIONS},
                         {3, 2, CORRECTIVE_ACTION_GET_SUGGESTIONS},
                         {0xFFFFFFFF, 2, CORRECTIVE_ACTION_GET_SUGGESTIONS},
                         {1, 2, CORRECTIVE_ACTION_DELETE}};
  EXPECT_EQ(check("helo"), MethodResponse::success(MessageList{misspelling(1, 3)}));
}

// The script is a plain function pointer, so the lambdas in the table cannot capture anything and
// get the fake as their argument.
struct FailureCase {
  const char* name;
  void (*script)(test::FakeSpelling&);
  const char* message;
};

class CheckFailures : public SpellCheck, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CheckFailures, AnswerTheirError) {
  _spelling.misspellings = {FakeMisspelling{L"helo"}, FakeMisspelling{L"wrld"}};
  _spelling.suggestions = {L"hello"};
  // Runs after the defaults above, so that a case can replace them, as "NullSuggestion" does with
  // the list of suggestions.
  GetParam().script(_spelling);
  EXPECT_EQ(check("helo wrld"), spellError(GetParam().message));
}

// Positions count from 0: failErrorAt 1 is the second misspelling and failSuggestionAt 0 the first
// suggestion. The message tells which stage failed: starting the check, reading an error or
// getting its suggestions.
INSTANTIATE_TEST_SUITE_P(
    Steps, CheckFailures,
    ::testing::Values(
        FailureCase{"CheckRefused", [](test::FakeSpelling& s) { s.checkResult = E_FAIL; },
                    "Could not check spelling."},
        FailureCase{"NoEnumerator", [](test::FakeSpelling& s) { s.checkGivesNoEnumerator = true; },
                    "Could not check spelling."},
        // The first misspelling read is dropped with the rest.
        FailureCase{"SecondErrorUnreadable", [](test::FakeSpelling& s) { s.failErrorAt = 1; },
                    "Could not read spelling results."},
        FailureCase{"LengthUnreadable", [](test::FakeSpelling& s) { s.failLength = true; },
                    "Could not read spelling results."},
        FailureCase{"SuggestRefused", [](test::FakeSpelling& s) { s.suggestResult = E_FAIL; },
                    "Could not read spelling suggestions."},
        FailureCase{"SuggestionUnreadable", [](test::FakeSpelling& s) { s.failSuggestionAt = 0; },
                    "Could not read spelling suggestions."},
        FailureCase{"NullSuggestion", [](test::FakeSpelling& s) { s.suggestions = {std::nullopt}; },
                    "Could not read spelling suggestions."}),
    [](const ::testing::TestParamInfo<FailureCase>& c) { return std::string(c.param.name); });

TEST_F(SpellCheck, EmptyTextNeedsNoSpellChecker) {
  // With no language to open, a success can only come from a path that does without the spell
  // checker.
  _spelling.supportedLanguages.clear();
  EXPECT_EQ(check(""), MethodResponse::success(MessageList{}));
  EXPECT_EQ(_spelling.factoriesMade, 0);
}

TEST_F(SpellCheck, NoSupportedLanguageIsAnErrorAndIsTriedAgainNextTime) {
  _spelling.supportedLanguages.clear();
  const auto noLanguage = spellError("Install a spelling language in Windows Settings and try again.");
  EXPECT_EQ(check("helo"), noLanguage);
  EXPECT_EQ(learn("word"), noLanguage);
  // One factory for each failed call, since nothing is kept after a failure.
  EXPECT_EQ(_spelling.factoriesMade, 2);

  _spelling.supportedLanguages = {L"en-US"};
  EXPECT_EQ(check("helo").kind, MethodResponse::Kind::success);
  EXPECT_EQ(check("helo").kind, MethodResponse::Kind::success);
  // The first of the two checks made the third factory; the second used the spell checker that was
  // kept.
  EXPECT_EQ(_spelling.factoriesMade, 3);  // not while a spell checker is kept
}

TEST_F(SpellCheck, LanguageThatFailsToOpenGivesWayToTheNext) {
  _spelling.supportedLanguages = {L"en-US", L"en-GB"};
  // IsSupported still says yes for en-US; it is the creation of the spell checker that fails.
  _spelling.failingLanguages = {L"en-US"};
  EXPECT_EQ(check("helo").kind, MethodResponse::Kind::success);
  EXPECT_EQ(_handler->language(), L"en-GB");
  // Lists the spell checkers that were really made, so the failed en-US attempt is absent.
  EXPECT_EQ(_spelling.checkersMade, std::vector<std::wstring>{L"en-GB"});
}

// The entries before these two depend on the settings of the user running the test, so only the
// end of the list is fixed.
TEST_F(SpellCheck, CandidatesEndWithUsThenBritishEnglish) {
  const auto candidates = CandidateLanguages();
  ASSERT_GE(candidates.size(), 2u);
  EXPECT_EQ(candidates[candidates.size() - 2], L"en-US");
  EXPECT_EQ(candidates.back(), L"en-GB");
}

TEST_F(SpellCheck, LearnAddsWritesAndIgnoresOnce) {
  EXPECT_EQ(learn("Quorvel\xc3\xafsh"), MethodResponse::success());
  EXPECT_EQ(learn("Quorvel\xc3\xafsh"), MethodResponse::success());
  // Add and Ignore run for both calls; only the file leaves out the repeated word.
  EXPECT_EQ(_spelling.added, (std::vector<std::wstring>{L"Quorvel\u00efsh", L"Quorvel\u00efsh"}));
  EXPECT_EQ(_spelling.ignored, (std::vector<std::wstring>{L"Quorvel\u00efsh", L"Quorvel\u00efsh"}));
  // The 26 bytes are 2 for the byte order mark, 20 for the ten UTF-16 units of the word and 4 for
  // the line end. The length is given because the literal contains NULs, at the first of which it
  // would otherwise stop.
  EXPECT_EQ(readFile(dictionaryPath()), std::string("\xff\xfeQ\0u\0o\0r\0v\0e\0l\0\xef\0s\0h\0\r\0\n\0", 26));
}

TEST_F(SpellCheck, LearnedWordsAreIgnoredByTheNextSpellChecker) {
  ASSERT_EQ(learn("first"), MethodResponse::success());
  ASSERT_EQ(learn("second"), MethodResponse::success());
  // Learning has already ignored both words, so the record is cleared to leave just the calls that
  // come from loading the file.
  _spelling.ignored.clear();
  _handler = makeHandler();
  EXPECT_EQ(check("x").kind, MethodResponse::Kind::success);
  EXPECT_EQ(_spelling.ignored, (std::vector<std::wstring>{L"first", L"second"}));
}

TEST_F(SpellCheck, FailedAddWritesNothing) {
  _spelling.addResult = E_FAIL;
  EXPECT_EQ(learn("word"), spellError("Could not update the spelling dictionary."));
  // Add is the first step, so its failure leaves no file behind and no word ignored.
  EXPECT_EQ(readFile(dictionaryPath()), "<missing>");
  EXPECT_TRUE(_spelling.ignored.empty());
}

TEST_F(SpellCheck, BrokenDictionaryMakesTheSpellCheckerUnavailable) {
  // A hand-edited file whose last word has no line feed.
  writeFile(dictionaryPath(), std::string("\xff\xfew\0o\0r\0d\0", 10));
  // The message is the one for a missing language, because EnsureSpellChecker reports both cases
  // as a plain false.
  EXPECT_EQ(check("helo"), spellError("Install a spelling language in Windows Settings and try again."));
  EXPECT_FALSE(_handler->hasSpellChecker());
}

TEST_F(SpellCheck, DictionaryBrokenWhileRunningFailsLearnAndIsLeftAlone) {
  // Opens the spell checker while there is no file yet, so that the broken one is first met by
  // learn and not by the loading.
  ASSERT_EQ(check("helo").kind, MethodResponse::Kind::success);
  // The literal is split because "\xfea" would be read as a single hex escape. The 12 bytes are
  // the byte order mark and five UTF-16 units: a, tab, b, carriage return and line feed.
  const std::string broken(
      "\xff\xfe"
      "a\0\t\0b\0\r\0\n\0",
      12);
  writeFile(dictionaryPath(), broken);
  EXPECT_EQ(learn("word"), spellError("Could not update the spelling dictionary."));
  EXPECT_EQ(_spelling.added, std::vector<std::wstring>{L"word"});  // stays added
  // The broken file keeps its bytes: nothing is appended to it and it is not written anew.
  EXPECT_EQ(readFile(dictionaryPath()), broken);
}

TEST_F(SpellCheck, IgnoreWritesNothing) {
  EXPECT_EQ(call("ignore", MessageMap{{"word", "teh"}}), MethodResponse::success());
  EXPECT_EQ(_spelling.ignored, std::vector<std::wstring>{L"teh"});
  EXPECT_EQ(readFile(dictionaryPath()), "<missing>");
  // Takes effect for the next call, which then fails with the same message as a failed learn.
  _spelling.ignoreResult = E_FAIL;
  EXPECT_EQ(call("ignore", MessageMap{{"word", "teh"}}),
            spellError("Could not update the spelling dictionary."));
}

struct InvalidCase {
  const char* name;
  std::string method;
  MessageValue arguments;
};

class InvalidArguments : public SpellCheck, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(InvalidArguments, AreRefusedAndChangeNothing) {
  EXPECT_EQ(call(GetParam().method, GetParam().arguments), spellError("Invalid spelling arguments."));
  EXPECT_TRUE(_spelling.added.empty());
  EXPECT_TRUE(_spelling.ignored.empty());
  // No factory was made, so the arguments are refused before any attempt to open a spell checker.
  EXPECT_EQ(_spelling.factoriesMade, 0);
}

// "caf\xc3" ends in a lead byte without its second byte. The strings with a NUL are built with a
// length, or they would be cut short at it. A line break inside a word would split its entry in
// the dictionary, which holds one word to a line.
INSTANTIATE_TEST_SUITE_P(
    Calls, InvalidArguments,
    ::testing::Values(InvalidCase{"NotAMap", "check", MessageList{"text"}},
                      InvalidCase{"MissingText", "check", MessageMap{{"word", "x"}}},
                      InvalidCase{"TextNotAString", "check", MessageMap{{"text", 5}}},
                      InvalidCase{"NulInText", "check", MessageMap{{"text", std::string("a\0b", 3)}}},
                      InvalidCase{"InvalidUtf8", "check", MessageMap{{"text", "caf\xc3"}}},
                      InvalidCase{"EmptyWord", "learn", MessageMap{{"word", ""}}},
                      InvalidCase{"WordWithTab", "learn", MessageMap{{"word", "a\tb"}}},
                      InvalidCase{"WordWithCarriageReturn", "ignore", MessageMap{{"word", "a\rb"}}},
                      InvalidCase{"WordWithLineFeed", "learn", MessageMap{{"word", "a\nb"}}},
                      InvalidCase{"WordWithNul", "learn", MessageMap{{"word", std::string("a\0", 2)}}},
                      InvalidCase{"NoArguments", "ignore", MessageValue()}),
    [](const ::testing::TestParamInfo<InvalidCase>& c) { return std::string(c.param.name); });

// An unknown name answers "not implemented" and not the spell-check error, even though the
// arguments would fit the method.
TEST_F(SpellCheck, MethodNamesAreCaseSensitive) {
  EXPECT_EQ(call("Check", MessageMap{{"text", "helo"}}), MethodResponse::notImplemented());
  EXPECT_EQ(call("LEARN", MessageMap{{"word", "helo"}}), MethodResponse::notImplemented());
}

TEST(SystemSpellChecker, MissingFactoryIsASpellcheckErrorNotACrash) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    // Lives in an inner block with the handler, so that the handler is gone before CoUninitialize
    // runs.
    ISpellCheckerFactory* factory = nullptr;
    const HRESULT made = CreateSystemSpellCheckerFactory(&factory);
    ASSERT_TRUE(FAILED(made)) << "this system has a spell checker; the test is meant for one without";
    engine::DirectMessenger messenger;
    // Made with the default environment, so it goes through CreateSystemSpellCheckerFactory like
    // the call above.
    SpellCheckHandler handler(messenger);
    MethodResponse response = MethodResponse::missingPlugin();
    engine::MethodChannel(messenger, "quorvel/spellcheck")
        .invokeMethod("check", MessageMap{{"text", "helo"}},
                      [&](MethodResponse r) { response = std::move(r); });
    // The factory's failure code does not reach the caller; it ends in the same answer as a
    // missing language.
    EXPECT_EQ(response, spellError("Install a spelling language in Windows Settings and try again."));
  }
  ::CoUninitialize();
}

}  // namespace
}  // namespace quorvel
