/*
 * Checks ScriptBundle in two layers: small inline scripts pin how arguments, answers and failures
 * cross between C++ and JavaScript, and the built collaboration bundle then runs document edits
 * through the same calls. The tests load bundles of their own, so no engine state passes from one
 * test to the next. Failures go through failureOf, which hands back the exception so that its
 * message and its error can be compared apart. An inline script has to answer a version call,
 * because loading makes that call before it gives the bundle out.
 */
#include "services/script_bundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "fake_clock.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs `action`, expecting a ScriptBundleException, and gives it.
template <class Action>
ScriptBundleException failureOf(Action&& action) {
  // Only ScriptBundleException is caught; an exception of another type leaves this function and
  // GoogleTest reports it against the test.
  try {
    action();
  } catch (const ScriptBundleException& e) {
    return e;
  }
  // ADD_FAILURE records the failure but does not leave the function, so a value must still follow;
  // the caller's comparisons then run on an empty exception.
  ADD_FAILURE() << "expected a ScriptBundleException";
  return ScriptBundleException(QString());
}

// A stand-in bundle whose answers the call protocol must read.
const auto kProtocolBundle = QStringLiteral(R"(
var QuorvelYjs = {
  call: function (name, args) {
    switch (name) {
      // Not the object the real bundle answers: loading checks only that it answers.
      case 'version': return JSON.stringify({ ok: true, value: 3 });
      case 'echo': return JSON.stringify({ ok: true, value: { name: name, args: JSON.parse(args) } });
      case 'noValue': return '{"ok":true}';
      case 'random':
        var count = JSON.parse(args)[0];
        var first = new Uint8Array(__quorvelRandomBytes(count));
        var second = new Uint8Array(__quorvelRandomBytes(count));
        return JSON.stringify({ ok: true, value: [Array.prototype.slice.call(first),
                                                  Array.prototype.slice.call(second)] });
      case 'base64':
        var parsed = JSON.parse(args);
        var text = __quorvelBase64Encode(new Uint8Array(parsed[0]).buffer);
        var bytes = new Uint8Array(__quorvelBase64Decode(parsed[1]));
        return JSON.stringify({ ok: true, value: [text, Array.prototype.slice.call(bytes)] });
      case 'utf8Encode':
        // '~' stands for an unpaired surrogate, which JSON from C++ cannot carry.
        var source = JSON.parse(args)[0].replace(/~/g, '\uD800');
        return JSON.stringify({ ok: true, value:
          Array.prototype.slice.call(new Uint8Array(__quorvelUtf8Encode(source))) });
      case 'utf8Decode':
        var input = JSON.parse(args);
        return JSON.stringify({ ok: true, value:
          __quorvelUtf8Decode(new Uint8Array(input[0]).buffer, input[1], input[2]) });
      case 'refused': return JSON.stringify({ ok: false, error: 'E' });
      case 'refusedWithObject': return JSON.stringify({ ok: false, error: { code: 7 } });
      case 'refusedWithoutError': return JSON.stringify({ ok: false });
      case 'okAsText': return JSON.stringify({ ok: 'true', value: 1 });
      case 'answersNothing': return undefined;
      case 'answersObject': return { ok: true, value: 1 };
      case 'unreadable': return 'not json';
      case 'throws': throw new Error('boom');
      case 'throwsText': throw 'plain';
    }
    return JSON.stringify({ ok: false, error: 'unknown call: ' + name });
  }
};
)");

TEST(ScriptBundleProtocol, ArgumentsReachTheBundleUnchanged) {
  auto bundle = ScriptBundle::fromSource(kProtocolBundle);
  // Texts that would break or rewrite a script built by pasting literals.
  const Json args = {"line\u2028separator\u2029paragraph", "\"); QuorvelYjs = null; (\"",
                     "back\\slash 'quote' \xF0\x9F\x98\x80",
                     Json{{"zeta", 1}, {"alpha", {2147483646, -1, 0.5, true, nullptr}}}, Json::array()};
  // echo parses the argument text and puts the result into its answer, so comparing the answer
  // covers both directions.
  const Json value = bundle->call("echo", args);
  EXPECT_EQ(value["name"], "echo");
  EXPECT_EQ(value["args"], args);  // ordered_json: key order counts
  // A successful answer without a value reads as JSON null, which is what a default Json holds.
  EXPECT_EQ(bundle->call("noValue"), Json());
}

// Whole states and updates cross beside the JSON of the arguments; they must
// arrive as they were wherever they stand in the list.
TEST(ScriptBundleProtocol, LongTextsReachTheBundleUnchanged) {
  auto bundle = ScriptBundle::fromSource(kProtocolBundle);
  // The text opens with U+FEFF, which must not be dropped as a byte order mark, and ends with
  // characters that JSON or a script literal would have to escape.
  const std::string longText =
      "\xEF\xBB\xBF" + std::string(5000, 'a') + "\u2028\"); QuorvelYjs = null; (\" \\ \xF0\x9F\x98\x80";
  // The long text stands at three depths, at the key paths 0, then 1, updates, 1, and then 2, 0,
  // 0. The short text and the null beside it must keep their places.
  const Json args = {longText, Json{{"updates", Json::array({"short", longText})}, {"count", 2}},
                     Json::array({Json::array({longText, nullptr})})};
  EXPECT_EQ(bundle->call("echo", args)["args"], args);
}

// A bundle with callValue answers with values; a text answer comes back as it is.
const auto kValueBundle = QStringLiteral(R"(
var QuorvelYjs = {
  call: function () { return '{"ok":false,"error":"call is not used"}'; },
  callValue: function (name, args) {
    switch (name) {
      case 'version': return { ok: true, value: 1 };
      case 'same': return { ok: true, value: args[0] };
      case 'wrapped': return { ok: true, value: { text: args[0], more: [args[0]] } };
      case 'refused': return { ok: false, error: 'E' };
    }
    throw new Error('boom');
  }
};
)");

// In this bundle call refuses everything, the version call included, so loading and each good
// answer below show that callValue is preferred where a bundle has it.
TEST(ScriptBundleProtocol, ValueAnswersCrossUnchanged) {
  auto bundle = ScriptBundle::fromSource(kValueBundle);
  const std::string longText = "\xEF\xBB\xBF" + std::string(3000, 'b') + "\u2029\xC3\xA9";
  const ScriptBundle::Answer same = bundle->answer("same", {longText});
  // Stops the test when no text came, since the next line dereferences it.
  ASSERT_TRUE(same.text);
  EXPECT_EQ(same.text->toStdString(), longText);
  // call gives a text answer as a JSON string, where answer keeps it apart in text.
  EXPECT_EQ(bundle->call("same", {"short"}), "short");
  // A number is no text: it arrives in value and leaves text unset.
  EXPECT_FALSE(bundle->answer("same", {7}).text);
  EXPECT_EQ(bundle->answer("same", {7}).value, 7);
  // Only an answer that is itself a text crosses on its own; texts inside an object come back
  // within the JSON.
  EXPECT_EQ(bundle->call("wrapped", {longText}),
            (Json{{"text", longText}, {"more", Json::array({longText})}}));
  const auto refused = failureOf([&] { bundle->call("refused"); });
  EXPECT_EQ(refused.message(), QStringLiteral("Live editing failed (refused): E"));
  EXPECT_EQ(refused.error(), QStringLiteral("E"));
  // No case matches this name, so the script runs on to its throw, and the thrown error becomes
  // the reason in the message.
  EXPECT_EQ(failureOf([&] { bundle->answer("other"); }).message(),
            QStringLiteral("Live editing failed (other): Error: boom"));
}

// One call of the protocol bundle with the failure it must give; name is both the call that is
// made and the label printed for the case.
struct FailedCall {
  const char* name;
  std::string message;
  // Set only when the bundle itself answered with an error. A thrown error, an answer without a
  // reason and an unreadable answer leave it empty.
  std::optional<QString> error;
  friend void PrintTo(const FailedCall& c, std::ostream* os) { *os << c.name; }
};

class ScriptBundleFailedCall : public ::testing::TestWithParam<FailedCall> {};

TEST_P(ScriptBundleFailedCall, FailsWithTheUsersMessage) {
  const FailedCall& expected = GetParam();
  auto bundle = ScriptBundle::fromSource(kProtocolBundle);
  // None of the listed calls reads its arguments, so the outcome depends on the name alone.
  const auto failure = failureOf([&] { bundle->call(expected.name, Json::array({1, "x"})); });
  EXPECT_EQ(failure.message().toStdString(), expected.message);
  EXPECT_EQ(failure.error(), expected.error);
  // The engine stays usable after a failed call.
  EXPECT_EQ(bundle->call("echo", {"again"})["args"], Json::array({"again"}));
}

// Only the boolean true counts as success: okAsText answers the text 'true' and fails although a
// value stands beside it. An error that is not a text is shown as its JSON, and a missing one as
// null. answersObject returns a script object instead of JSON text and counts as unreadable, while
// undefined counts as a failure without a reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptBundleFailedCall,
    ::testing::Values(
        FailedCall{"refused", "Live editing failed (refused): E", QStringLiteral("E")},
        FailedCall{"refusedWithObject", R"(Live editing failed (refusedWithObject): {"code":7})",
                   QStringLiteral(R"({"code":7})")},
        FailedCall{"refusedWithoutError", "Live editing failed (refusedWithoutError): null", std::nullopt},
        FailedCall{"okAsText", "Live editing failed (okAsText): null", std::nullopt},
        FailedCall{"answersNothing", "Live editing failed (answersNothing): null", std::nullopt},
        FailedCall{"answersObject", "Live editing answered answersObject with something unreadable",
                   std::nullopt},
        FailedCall{"unreadable", "Live editing answered unreadable with something unreadable", std::nullopt},
        FailedCall{"throws", "Live editing failed (throws): Error: boom", std::nullopt},
        FailedCall{"throwsText", "Live editing failed (throwsText): plain", std::nullopt},
        FailedCall{"missing", "Live editing failed (missing): unknown call: missing",
                   QStringLiteral("unknown call: missing")}),
    test::CaseName());

TEST(ScriptBundleProtocol, ArgumentsMustBeAList) {
  auto bundle = ScriptBundle::fromSource(kProtocolBundle);
  // An object is not wrapped into a list. The exception type differs from the bundle's own
  // failures, so failureOf would not catch it.
  EXPECT_THROW(bundle->call("echo", Json{{"not", "a list"}}), std::invalid_argument);
}

// Only the start of the message is compared, because what follows SyntaxError or ReferenceError is
// the engine's own wording.
struct FailedLoad {
  const char* name;
  QString source;
  std::string messagePrefix;
  friend void PrintTo(const FailedLoad& c, std::ostream* os) { *os << c.name; }
};

class ScriptBundleFailedLoad : public ::testing::TestWithParam<FailedLoad> {};

TEST_P(ScriptBundleFailedLoad, FailsWithTheUsersMessage) {
  // No call is made here: fromSource itself has to throw, so a broken bundle never reaches a
  // caller.
  const auto failure = failureOf([&] { ScriptBundle::fromSource(GetParam().source); });
  EXPECT_THAT(failure.message().toStdString(), StartsWith(GetParam().messagePrefix));
}

// The first three scripts fail while they are parsed or run, so the message speaks of loading. The
// last two run without error and fail at the version call after it: one defines no QuorvelYjs, the
// other answers with ok false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptBundleFailedLoad,
    ::testing::Values(
        FailedLoad{"ThrowsWhileLoading", QStringLiteral("throw new Error('broken');"),
                   "The Yjs bridge did not load: Error: broken"},
        FailedLoad{"ThrowsTextWhileLoading", QStringLiteral("throw 'broken';"),
                   "The Yjs bridge did not load: broken"},
        FailedLoad{"SyntaxError", QStringLiteral("var = ;"), "The Yjs bridge did not load: SyntaxError"},
        FailedLoad{"NoEntryPoint", QStringLiteral("var unrelated = 1;"),
                   "Live editing failed (version): ReferenceError"},
        FailedLoad{"VersionRefused",
                   QStringLiteral("var QuorvelYjs = { call: function () { return '{\"ok\":false,"
                                  "\"error\":\"too old\"}'; } };"),
                   "Live editing failed (version): too old"}),
    test::CaseName());

TEST(ScriptBundleLoad, MissingFileFailsWithTheUsersMessage) {
  const auto failure =
      failureOf([] { ScriptBundle::fromFile(QStringLiteral("/nonexistent/yjs_bridge.js")); });
  EXPECT_THAT(failure.message().toStdString(), StartsWith("Live editing could not load: "));
  // No script ran, so there is no error from a bundle to report.
  EXPECT_EQ(failure.error(), std::nullopt);
}

TEST(ScriptBundleRandom, GivesFreshBytesOfTheAskedCount) {
  auto bundle = ScriptBundle::fromSource(kProtocolBundle);
  const Json pair = bundle->call("random", {64});
  const auto first = pair[0].get<std::vector<int>>();
  const auto second = pair[1].get<std::vector<int>>();
  ASSERT_EQ(first.size(), 64u);
  ASSERT_EQ(second.size(), 64u);
  // Two independent draws of 64 bytes are equal with a chance of 1 in 2 to the power of 512, so
  // equal lists mean that the source repeats itself.
  EXPECT_NE(first, second);
  // Catches a buffer that was left unfilled or holds a constant: 64 equal bytes would give a set
  // of size 1.
  EXPECT_GT(std::set<int>(first.begin(), first.end()).size(), 8u);

  // Zero is a valid count and gives an empty list, not an error.
  EXPECT_EQ(bundle->call("random", {0})[0], Json::array());
  // One count lies below zero, the other one past 65536, the most that crypto.getRandomValues
  // fills at once in a browser. Both must raise an error in the script instead of giving fewer
  // bytes.
  for (const int count : {-1, 65537}) {
    const auto failure = failureOf([&] { bundle->call("random", {count}); });
    EXPECT_THAT(failure.message().toStdString(), HasSubstr("RangeError")) << count;
  }
}

TEST(ScriptBundleBase64, EncodesAndDecodesTheStandardAlphabet) {
  auto bundle = ScriptBundle::fromSource(kProtocolBundle);
  // The bytes fb ff 00 split into the six-bit values 62, 63, 60 and 0, which are written +/8A, so
  // both characters that differ in the URL alphabet occur. The single byte 41 left over gives QQ
  // and two padding signs.
  const Json answer = bundle->call("base64", {{0xfb, 0xff, 0x00, 0x41}, "+/8AQQ=="});
  EXPECT_EQ(answer[0], "+/8AQQ==");
  EXPECT_EQ(answer[1], (Json{0xfb, 0xff, 0x00, 0x41}));
  // Padding is optional.
  EXPECT_EQ(bundle->call("base64", {Json::array(), "QUI"})[1], (Json{0x41, 0x42}));
  EXPECT_EQ(bundle->call("base64", {Json::array(), ""}), (Json{"", Json::array()}));
}

TEST(ScriptBundleBase64, AgreesWithRfc4648AtEveryLength) {
  auto bundle = ScriptBundle::fromSource(kProtocolBundle);
  // Lengths 0 to 7 meet each remainder by three at least twice: remainder 0 needs no padding, 1
  // needs two signs and 2 needs one.
  for (int length = 0; length <= 7; ++length) {
    QByteArray bytes;
    Json list = Json::array();
    for (int i = 0; i < length; ++i) {
      // Gives 251, 92, 189, 30, 127, 224 and 65, so values above 127 occur, where a signed char
      // could go wrong.
      const int byte = (i * 97 + 251) % 256;
      bytes.append(static_cast<char>(byte));
      list.push_back(byte);
    }
    // Qt's encoder serves as the reference for the host functions, with padding here and without
    // it below.
    const std::string padded = bytes.toBase64().toStdString();
    const std::string bare = bytes.toBase64(QByteArray::OmitTrailingEquals).toStdString();
    const Json answer = bundle->call("base64", {list, padded});
    EXPECT_EQ(answer[0], padded) << length;
    EXPECT_EQ(answer[1], list) << length;
    EXPECT_EQ(bundle->call("base64", {Json::array(), bare})[1], list) << length;
  }
}

TEST(ScriptBundleBase64, RefusesWhatIsNotBase64) {
  auto bundle = ScriptBundle::fromSource(kProtocolBundle);
  // A dangling character, a foreign character, whitespace, inner padding,
  // padding alone, partial padding, text beyond Latin-1.
  for (const std::string bad : {"AAAAA", "A", "AAA*", " QUJD", "QUJD\n", "QQ==QQ==", "====", "QQ=", "QQ=A",
                                "QUJ\xC3\xA9", "QUJ\xE4\xB8\x80"}) {
    // In AAAAA the first four characters form a full group and the fifth brings only six bits, too
    // few for a byte. The last two texts hold U+00E9, which still fits into one byte, and U+4E00,
    // which does not and must not be cut down to one.
    const auto failure = failureOf([&] { bundle->call("base64", {Json::array(), bad}); });
    EXPECT_EQ(failure.message(),
              QStringLiteral("Live editing failed (base64): SyntaxError: invalid base64 payload"))
        << bad;
  }
}

TEST(ScriptBundleUtf8, EncodesLikeTextEncoder) {
  auto bundle = ScriptBundle::fromSource(kProtocolBundle);
  // The emoji is a surrogate pair in the script and must come out as one sequence of four bytes,
  // not as two of three.
  EXPECT_EQ(bundle->call("utf8Encode", {"a\xC3\xA9\xF0\x9F\x98\x80"}),
            (Json{0x61, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}));
  // The script turns ~ into a lone U+D800, which becomes U+FFFD, the bytes EF BF BD; the letter
  // after it is kept.
  EXPECT_EQ(bundle->call("utf8Encode", {"~a"}), (Json{0xEF, 0xBF, 0xBD, 0x61})) << "unpaired surrogate";
}

// One decoding with its two switches, which correspond to the fatal and ignoreBOM options of
// TextDecoder.
struct Utf8Decoding {
  const char* name;
  Json bytes;
  // When true, invalid bytes raise an error; when false, they become U+FFFD.
  bool fatal;
  // When true, a leading U+FEFF stays in the text; when false, it is dropped.
  bool keepBom;
  std::optional<std::string> text;  // none: the decoding fails
  friend void PrintTo(const Utf8Decoding& c, std::ostream* os) { *os << c.name; }
};

class ScriptBundleUtf8Decode : public ::testing::TestWithParam<Utf8Decoding> {};

TEST_P(ScriptBundleUtf8Decode, DecodesLikeTextDecoder) {
  const Utf8Decoding& decoding = GetParam();
  auto bundle = ScriptBundle::fromSource(kProtocolBundle);
  // The order matters: the script passes the bytes, then fatal, then keepBom by position.
  const Json args = {decoding.bytes, decoding.fatal, decoding.keepBom};
  if (decoding.text) {
    EXPECT_EQ(bundle->call("utf8Decode", args), *decoding.text);
  } else {
    EXPECT_THAT(failureOf([&] { bundle->call("utf8Decode", args); }).message().toStdString(),
                HasSubstr("TypeError: The encoded data was not valid UTF-8"));
  }
}

// In the truncated cases C3 announces a second byte that never comes, and the same input either
// fails or ends in U+FFFD, depending on fatal. The bytes ED A0 80 would spell the surrogate
// U+D800, which UTF-8 does not allow.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptBundleUtf8Decode,
    ::testing::Values(Utf8Decoding{"Valid", {0x61, 0xC3, 0xA9}, true, true, "a\xC3\xA9"},
                      Utf8Decoding{"BomKept",
                                   {0xEF, 0xBB, 0xBF, 0x61},
                                   true,
                                   true,
                                   "\xEF\xBB\xBF"
                                   "a"},
                      Utf8Decoding{"BomDropped", {0xEF, 0xBB, 0xBF, 0x61}, true, false, "a"},
                      Utf8Decoding{"TruncatedFatal", {0x61, 0xC3}, true, true, std::nullopt},
                      Utf8Decoding{"TruncatedReplaced", {0x61, 0xC3}, false, true, "a\xEF\xBF\xBD"},
                      Utf8Decoding{"EncodedSurrogateFatal", {0xED, 0xA0, 0x80}, true, true, std::nullopt}),
    test::CaseName());

// The built collaboration bundle, with one text document "doc" holding "abc".
class YjsBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle = ScriptBundle::fromFile(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    // Client id 99 is used by no other document in these tests. Yjs names each edit by client id
    // and a counter, so two documents sharing an id could take each other's edits for their own.
    open("doc", 99);
    edit("doc", 0, 0, "abc");
  }

  void open(const std::string& id, int clientId) {
    EXPECT_EQ(bundle->call("open", {id, "text", nullptr, clientId}), (Json{{"clientId", clientId}}));
  }
  // Replaces deleteCount UTF-16 code units at index with the text and returns the update in
  // base64, ready for apply on another document. The result is empty when the edit changes
  // nothing.
  std::string edit(const std::string& id, int index, int deleteCount, const std::string& text) {
    return bundle->call("localEdit", {id, index, deleteCount, text}).get<std::string>();
  }
  void apply(const std::string& id, const std::string& update) { bundle->call("applyUpdate", {id, update}); }
  std::string text(const std::string& id) { return bundle->call("text", {id}).get<std::string>(); }
  // The whole document as a single payload, which apply accepts just like the update of one edit.
  std::string state(const std::string& id) { return bundle->call("encodeState", {id}).get<std::string>(); }

  // One engine holds all documents of a test, yet they share no content: they agree only through
  // the payloads passed between them.
  std::unique_ptr<ScriptBundle> bundle;
};

TEST_F(YjsBundle, IndependentEditsOfTwoDocumentsConverge) {
  open("a", 1);
  open("b", 2);
  apply("b", edit("a", 0, 0, "Hello world"));
  ASSERT_EQ(text("b"), "Hello world");

  // Concurrent edits, exchanged both ways.
  const auto fromA = edit("a", 5, 0, ",");
  // Made before either update is delivered, so index 6 counts in "Hello world" without the comma.
  // It replaces "world", and the new word still lands behind the comma after the exchange.
  const auto fromB = edit("b", 6, 5, "there");
  apply("a", fromB);
  apply("b", fromA);
  EXPECT_EQ(text("a"), "Hello, there");
  EXPECT_EQ(text("b"), "Hello, there");

  // Both insert at the same place: the order is decided the same way on both.
  const auto xFromA = edit("a", 0, 0, "X");
  const auto yFromB = edit("b", 0, 0, "Y");
  apply("a", yFromB);
  apply("b", xFromA);
  EXPECT_EQ(text("a"), text("b"));
  // Which insertion comes first follows from the client ids, so both orders are accepted as long
  // as the two documents agree.
  EXPECT_THAT(text("a"), ::testing::AnyOf("XYHello, there", "YXHello, there"));

  // A duplicate delivery changes nothing; whole states merge like updates.
  apply("b", xFromA);
  apply("a", state("b"));
  EXPECT_EQ(text("a"), text("b"));
  open("c", 3);
  apply("c", state("a"));
  EXPECT_EQ(text("c"), text("a"));
}

TEST_F(YjsBundle, UpdatesArrivingOutOfOrderApplyOnceComplete) {
  open("late", 4);
  // Gives the new document the same "abc" with the same history, so it lacks only the two edits
  // that follow.
  apply("late", state("doc"));
  const auto first = edit("doc", 3, 0, "def");
  const auto second = edit("doc", 6, 0, "!");  // placed after "def"
  // This update refers to characters that "late" has not received. Yjs holds it back, so the text
  // stays "abc" until the first update fills the gap and both take effect.
  apply("late", second);
  EXPECT_EQ(text("late"), "abc");
  apply("late", first);
  EXPECT_EQ(text("late"), "abcdef!");
}

// Strings are UTF-8 inside updates. lib0's script fallback for decoding them
// breaks in Qt's engine on any string over 100 bytes, and a leading U+FEFF
// must survive as text, not vanish as a byte order mark.
TEST_F(YjsBundle, LongAndMultiByteTextsCrossIntact) {
  std::string longText = "\xEF\xBB\xBF";
  for (int i = 0; i < 2000; ++i) longText += "line \xC3\xA9\xF0\x9F\x98\x80 " + std::to_string(i) + "\n";
  // The 2000 lines take 13 bytes each besides their 6890 digits, so with the mark the text has
  // 32893 bytes, or 26891 code units.
  ASSERT_GT(longText.size(), 30000u);  // beyond lib0's path for short strings (10,000 code units)
  // At 155 bytes this text is over the 100 bytes named above but still on lib0's path for short
  // strings.
  const std::string mediumText = "\xEF\xBB\xBF" + std::string(150, 'm') + "\xC3\xA9";

  open("a", 1);
  open("b", 2);
  apply("b", edit("a", 0, 0, longText));
  // Goes in front of the long text, whose U+FEFF then stands in the middle of the document and
  // must survive there too.
  apply("b", edit("a", 0, 0, mediumText));
  EXPECT_EQ(text("b"), mediumText + longText);
  open("c", 3);
  apply("c", state("b"));
  EXPECT_EQ(text("c"), mediumText + longText);
}

TEST_F(YjsBundle, PositionsCountUtf16CodeUnits) {
  // U+1F600 takes two code units, U+2028 one.
  edit("doc", 3, 0,
       "\xF0\x9F\x98\x80"
       "d\u2028e");
  EXPECT_EQ(text("doc"),
            "abc\xF0\x9F\x98\x80"
            "d\u2028e");
  // "abc" fills the positions 0 to 2 and the emoji 3 and 4, so position 5 is the "d".
  edit("doc", 5, 1, "");
  EXPECT_EQ(text("doc"), "abc\xF0\x9F\x98\x80\u2028e");
  // With the "d" gone, position 5 is U+2028: one code unit, although it takes three bytes in
  // UTF-8.
  edit("doc", 5, 1, "!");
  EXPECT_EQ(text("doc"), "abc\xF0\x9F\x98\x80!e");
  EXPECT_EQ(edit("doc", 2, 0, ""), "") << "an edit that changes nothing has no update";
}

TEST_F(YjsBundle, SeedStatesHoldTheirTextUnderFreshClientIds) {
  // Texts of several lengths, so the base64 payloads end in each padding form.
  std::set<std::string> seeds;
  int n = 0;
  for (const std::string seed : {"", "x", "xy", "xyz", "seed text", "\xF0\x9F\x98\x80 seeded"}) {
    const auto payload = bundle->call("seedState", {seed}).get<std::string>();
    const std::string id = "seed" + std::to_string(n);
    // The increment comes after the id was built from n, so the documents seed0 to seed5 get the
    // client ids 10 to 15.
    open(id, 10 + n++);
    apply(id, payload);
    EXPECT_EQ(text(id), seed);
    seeds.insert(payload);
  }
  // Every seed document draws its client id through crypto.getRandomValues:
  // the same text seeded twice gives two different states.
  const auto again = bundle->call("seedState", {"seed text"}).get<std::string>();
  // The set already holds the payload made from this text in the loop, so a repeated client id
  // would be found here.
  EXPECT_EQ(seeds.count(again), 0u);
}

TEST_F(YjsBundle, DestroyedDocumentIsGone) {
  bundle->call("destroy", {"doc"});
  EXPECT_EQ(failureOf([&] { text("doc"); }).error(), QStringLiteral("unknown document: doc"));
  // Destroying a document that is already gone is no error, so a cleanup may run twice.
  EXPECT_NO_THROW(bundle->call("destroy", {"doc"}));
  open("doc", 5);  // the id may be opened again after its destroy
  // The new document starts empty; nothing of the old "abc" comes back with the id.
  EXPECT_EQ(text("doc"), "");
}

// The heap is collected once the calls paused for the set time and only
// then: not while calls keep coming closer together, not again without a
// call since, and a failed call counts as a call. Every document holds
// what it held, and edits made after a collection still converge.
TEST_F(YjsBundle, CollectsOnceTheCallsPauseAndKeepsEveryDocument) {
  using namespace std::chrono_literals;
  test::FakeClock clock;
  // The calls made by SetUp came earlier and must not start the wait.
  bundle->collectWhenIdle(clock, 500ms);
  clock.advance(2s);
  EXPECT_EQ(bundle->idleCollections(), 0) << "no call came since it was set";

  open("other", 7);
  std::string lastUpdate;
  for (int i = 0; i < 8; ++i) {
    // Position 3 + i is the end of the text after i insertions, so the letters are appended.
    lastUpdate = edit("doc", 3 + i, 0, "x");
    // Each further call comes 100 ms before the wait would end and starts it anew, so 3.2 seconds
    // pass without a collection.
    clock.advance(400ms);
  }
  EXPECT_EQ(bundle->idleCollections(), 0) << "the calls never paused for 500 ms";
  // By now 400 ms have passed since the last edit. If the failed call did not restart the wait,
  // the collection would come 100 ms into the next step and the check after 499 ms would see it.
  failureOf([&] { bundle->call("text", {"missing"}); });
  clock.advance(499ms);
  EXPECT_EQ(bundle->idleCollections(), 0);
  clock.advance(1ms);
  EXPECT_EQ(bundle->idleCollections(), 1);
  clock.advance(5s);
  EXPECT_EQ(bundle->idleCollections(), 1) << "nothing was called since";

  EXPECT_EQ(text("doc"), "abcxxxxxxxx");
  apply("other", state("doc"));
  EXPECT_EQ(text("other"), "abcxxxxxxxx");
  // An edit made in one document after the collection has to apply to the other, so the history
  // that updates refer to must have survived.
  apply("doc", edit("other", 0, 1, "A"));
  EXPECT_EQ(text("doc"), "Abcxxxxxxxx");
  clock.advance(500ms);
  // The calls above started a new wait, so one more pause gives exactly one more collection.
  EXPECT_EQ(bundle->idleCollections(), 2);
  EXPECT_EQ(text("doc"), text("other"));
}

struct RefusedCall {
  const char* name;
  const char* call;
  Json args;
  // Compared twice: alone, as the bundle gave it, and as the end of the message for the user.
  QString error;
  friend void PrintTo(const RefusedCall& c, std::ostream* os) { *os << c.name; }
};

// YjsBundle already derives from testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class YjsBundleRefusedCall : public YjsBundle, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(YjsBundleRefusedCall, FailsAndLeavesTheDocumentAlone) {
  const RefusedCall& refused = GetParam();
  const auto failure = failureOf([&] { bundle->call(refused.call, refused.args); });
  EXPECT_EQ(failure.error(), refused.error);
  EXPECT_EQ(failure.message(),
            QStringLiteral("Live editing failed (%1): %2").arg(refused.call, refused.error));
  // The text from SetUp must be untouched, so a refused edit may not be carried out in part.
  EXPECT_EQ(text("doc"), "abc");
}

// The text has length 3, so an insertion at 3 still appends and 4 is the first index refused;
// deleting 3 units at 1 would reach 4. The client ids 0 and 2147483647 each lie one outside the
// allowed range. OpenTwice relies on the document that SetUp opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, YjsBundleRefusedCall,
    ::testing::Values(
        RefusedCall{"UnknownCall", "nope", Json::array(), "unknown call: nope"},
        RefusedCall{"UnknownDocument", "text", {"missing"}, "unknown document: missing"},
        RefusedCall{"IdNotText", "text", {7}, "document id must be a text"},
        RefusedCall{
            "IndexPastEnd", "localEdit", {"doc", 4, 0, "x"}, "index 4 lies outside the text of length 3"},
        RefusedCall{
            "NegativeIndex", "localEdit", {"doc", -1, 0, "x"}, "index -1 lies outside the text of length 3"},
        RefusedCall{"DeletePastEnd",
                    "localEdit",
                    {"doc", 1, 3, ""},
                    "cannot delete 3 code units at 1 from a text of length 3"},
        RefusedCall{"FractionalIndex", "localEdit", {"doc", 1.5, 0, "x"}, "index must be an integer"},
        RefusedCall{"MissingText", "localEdit", {"doc", 0, 0}, "text must be a text"},
        RefusedCall{"InvalidBase64", "applyUpdate", {"doc", "AAA*"}, "malformed: invalid base64 payload"},
        RefusedCall{"UpdateNotText", "applyUpdate", {"doc", 12}, "update must be a text"},
        RefusedCall{"OpenTwice", "open", {"doc", "text", nullptr, 5}, "document already open: doc"},
        RefusedCall{"ClientIdZero",
                    "open",
                    {"other", "text", nullptr, 0},
                    "clientId must lie between 1 and 2147483646"},
        RefusedCall{"ClientIdTooLarge",
                    "open",
                    {"other", "text", nullptr, 2147483647},
                    "clientId must lie between 1 and 2147483646"},
        RefusedCall{"OtherKind", "open", {"other", "rich", nullptr, 5}, "unsupported document kind: rich"}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
