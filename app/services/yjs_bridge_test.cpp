#include "services/yjs_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "models/json_helpers.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::StartsWith;

// The macro has to expand to a string literal, since it is joined to the rest of the path at
// compile time.
const QString kBundlePath = QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js");

QString bundleSource() {
  // An ASSERT cannot be used in a function that returns a value, so a missing bundle records a
  // failure here and the function goes on to return an empty source.
  QFile file(kBundlePath);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << kBundlePath.toStdString();
  return QString::fromUtf8(file.readAll());
}

// One loaded bundle source for every test that needs real documents; each
// bridge still gets an engine of its own.
const QString& realBundle() {
  // Read on first use and kept for the whole run, so a bundle that could not be opened is reported
  // in the first test that asks for it.
  static const QString source = bundleSource();
  return source;
}

// Runs the action and hands back a copy of the exception, so a test can look at its message and
// error. If nothing is thrown, the failure is recorded and an exception with an empty message is
// returned, which lets the caller's checks fail normally. Exceptions of other types pass through
// to the test framework.
template <class Action>
YjsBridgeException bridgeFailure(Action&& action) {
  try {
    action();
  } catch (const YjsBridgeException& e) {
    return e;
  }
  ADD_FAILURE() << "expected a YjsBridgeException";
  return YjsBridgeException(QString());
}

// Answers every call with the value stored under the call's name by "answer".
const auto kScriptedBundle = QStringLiteral(R"(
var answers = {};
var QuorvelYjs = { call: function (name, args) {
  if (name === 'version') return JSON.stringify({ ok: true, value: 7 });
  if (name === 'answer') { var a = JSON.parse(args); answers[a[0]] = a[1]; return '{"ok":true}'; }
  return JSON.stringify({ ok: true, value: answers.hasOwnProperty(name) ? answers[name] : null });
} };
)");

// The call field serves twice: as the key the answer is stored under and as the name that picks
// the bridge method to run. The answer is raw JSON text, so "3" is a number and "null" is a real
// null.
struct TypedAnswerCase {
  const char* name;
  const char* call;
  const char* answer;
};

class YjsBridgeTypedAnswers : public ::testing::TestWithParam<TypedAnswerCase> {};

// An answer of another JSON type than the call promises is a breach of the
// bundle's contract, not a live-editing failure to show the user.
TEST_P(YjsBridgeTypedAnswers, AWronglyTypedAnswerIsATypeError) {
  // Each case gets a bridge of its own, so an answer planted by one case cannot reach another.
  const auto bridge = YjsBridge::fromSource(kScriptedBundle);
  const TypedAnswerCase& c = GetParam();
  // The script reads this array as a[0], the call, and a[1], the answer. For the first case it
  // stores 3 under "seedState", and the next seedState call is answered with 3.
  bridge->call(QStringLiteral("answer"), Json::array({c.call, Json::parse(c.answer)}));
  const QString id = QStringLiteral("d");
  // A case whose call name matches none of these lines runs nothing, so the EXPECT_THROW below
  // fails. A mistyped name therefore cannot pass unseen, but a case for a new call needs a line
  // here.
  const auto run = [&] {
    const QString call = QString::fromLatin1(c.call);
    if (call == "seedState") bridge->seedState(QStringLiteral("x"));
    if (call == "open") bridge->open(id, 1);
    if (call == "text") bridge->text(id);
    if (call == "undo") bridge->undo(id);
    if (call == "drainRemoteDelta") bridge->drainRemoteDelta(id);
    if (call == "applyAwareness") bridge->applyAwareness(id, QStringLiteral("AA=="));
    if (call == "awarenessStates") bridge->awarenessStates(id);
  };
  EXPECT_THROW(run(), JsonTypeError);
}

// The cases cover a wrong outer type, a wrong type or a missing clientId further in, and numbers
// too large to read. A qint64 ends near 9.22e18 on either side of zero, so both 1e300 and -1e19
// lie outside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, YjsBridgeTypedAnswers,
    ::testing::Values(
        TypedAnswerCase{"SeedStateNumber", "seedState", "3"},
        TypedAnswerCase{"OpenWithoutClientId", "open", "{}"},
        TypedAnswerCase{"OpenWithTextClientId", "open", R"({"clientId": "7"})"},
        TypedAnswerCase{"TextNull", "text", "null"}, TypedAnswerCase{"UndoList", "undo", "[]"},
        TypedAnswerCase{"DeltaObject", "drainRemoteDelta", "{}"},
        TypedAnswerCase{"DeltaOfNonLists", "drainRemoteDelta", "[1]"},
        TypedAnswerCase{"EntryWithoutClientId", "applyAwareness", R"([{"user": {}}])"},
        TypedAnswerCase{"EntryNotAnObject", "awarenessStates", "[3]"},
        // A real past qint64's range has no integer to read.
        TypedAnswerCase{"ClientIdPastTheIntegerRange", "awarenessStates", R"([{"clientId": 1e300}])"},
        TypedAnswerCase{"DeleteCountPastTheIntegerRange", "drainRemoteDelta", R"([[{"delete": -1e19}]])"}),
    test::CaseName());

TEST(YjsBridgeAnswers, DeltasAndCursorsAreReadWithTheirDefaults) {
  const auto bridge = YjsBridge::fromSource(kScriptedBundle);
  const QString id = QStringLiteral("d");
  // Both a null answer and an empty list mean that no remote change is waiting.
  for (const char* none : {"null", "[]"}) {
    bridge->call(QStringLiteral("answer"), Json::array({"drainRemoteDelta", Json::parse(none)}));
    EXPECT_TRUE(bridge->drainRemoteDelta(id).isEmpty()) << none;
  }
  // Reals are cut to whole numbers, so 2.9 retains 2; a number given as insert becomes the text
  // "5"; an op with no known key becomes a retain of 0. In the second list the null insert counts
  // as absent, so the op is read as its delete of 3.
  bridge->call(
      QStringLiteral("answer"),
      Json::array({"drainRemoteDelta", Json::parse(R"([[{"retain": 2.9}, {"insert": 5}, {"delete": 1}, {}],
                                            [{"insert": null, "delete": 3}]])")}));
  const auto deltas = bridge->drainRemoteDelta(id);
  ASSERT_EQ(deltas.size(), 2);
  EXPECT_EQ(deltas[0],
            (QList<TextDeltaOp>{TextDeltaOp::retainOf(2), TextDeltaOp::insertOf(QStringLiteral("5")),
                                TextDeltaOp::removeOf(1), TextDeltaOp::retainOf(0)}));
  EXPECT_EQ(deltas[1], QList<TextDeltaOp>{TextDeltaOp::removeOf(3)});
  // A quote inside inserted text is escaped in the printed form, so a failed comparison stays
  // readable.
  EXPECT_EQ(TextDeltaOp::insertOf(QStringLiteral("a\"b")).toString(), QStringLiteral("insert(\"a\\\"b\")"));
  EXPECT_EQ(TextDeltaOp::removeOf(2).toString(), QStringLiteral("delete(2)"));

  // The first entry has a clientId and nothing else, which brings out the defaults for name and
  // color. The second has an anchor without a head: 3.2 is read as 3 and the head stays unset.
  bridge->call(QStringLiteral("answer"), Json::array({"awarenessStates", Json::parse(R"([
                 {"clientId": 4.7},
                 {"clientId": 5, "user": {"id": "u5", "name": "Bo", "color": "#102030", "colorLight": "x"},
                  "cursor": {"anchor": 3.2}}])")}));
  const auto cursors = bridge->awarenessStates(id);
  ASSERT_EQ(cursors.size(), 2);
  EXPECT_EQ(cursors[0].clientId, 4);
  EXPECT_EQ(cursors[0].name, QStringLiteral("Anonymous"));
  EXPECT_EQ(cursors[0].color, QStringLiteral("#30bced"));
  EXPECT_FALSE(cursors[0].userId);
  EXPECT_FALSE(cursors[0].anchor);
  EXPECT_EQ(cursors[1].userId, QStringLiteral("u5"));
  EXPECT_EQ(cursors[1].name, QStringLiteral("Bo"));
  EXPECT_EQ(cursors[1].anchor, 3);
  EXPECT_FALSE(cursors[1].head);
}

// --- loading the one bridge -------------------------------------------------

TEST(YjsBridgeShared, AFailedLoadIsForgottenAndConcurrentCallersShareOneLoad) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("missing.js"));
  // The failing loads have to come before the good one. Once a load succeeds the shared bridge is
  // kept, and a bad path given afterwards no longer fails, as the end of this test shows.
  const auto first = bridgeFailure([&] { test::await(YjsBridge::shared(missing)); });
  EXPECT_THAT(first.message().toStdString(), StartsWith("Live editing could not load: "));

  const QString throwing = dir.filePath(QStringLiteral("throws.js"));
  QFile file(throwing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("throw new Error('broken bundle');");
  // Closing writes out the buffered script before the bridge reads the file.
  file.close();
  // This file can be read but throws while it runs, so it gets a different message from the
  // missing file. Its own error text has to be part of that message.
  const auto second = bridgeFailure([&] { test::await(YjsBridge::shared(throwing)); });
  EXPECT_THAT(second.message().toStdString(), StartsWith("The Yjs bridge did not load: "));
  EXPECT_THAT(second.message().toStdString(), ::testing::HasSubstr("broken bundle"));

  // Both waiters join the one load that the first call started; the path
  // the second one names is never read.
  auto one = YjsBridge::shared(kBundlePath);
  auto two = YjsBridge::shared(missing);
  const auto a = test::await(std::move(one));
  const auto b = test::await(std::move(two));
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  // With the bridge loaded, a later call gets the same object even though it names a missing file.
  EXPECT_EQ(test::await(YjsBridge::shared(missing)), a);
  EXPECT_TRUE(a->call(QStringLiteral("version")).contains("yProtocols"));
}

// --- text documents on the real bundle --------------------------------------

TEST(YjsBridgeText, TwoEnginesConvergeAfterConcurrentInsertsAtOnePlace) {
  const auto a = YjsBridge::fromSource(realBundle());
  const auto b = YjsBridge::fromSource(realBundle());
  // Both engines take the same seed update, so they share one history. Had each typed "ab" itself,
  // exchanging the edits would have given the letters twice.
  const QString seed = a->seedState(QStringLiteral("ab"));
  const QString id = QStringLiteral("doc-1");
  EXPECT_EQ(a->open(id, 11), 11);
  EXPECT_EQ(b->open(id, 22), 22);
  a->applyUpdate(id, seed);
  b->applyUpdate(id, seed);
  EXPECT_EQ(a->drainRemoteDelta(id),
            QList<QList<TextDeltaOp>>{{TextDeltaOp::insertOf(QStringLiteral("ab"))}});
  b->drainRemoteDelta(id);

  // Both edits go in at index 1 before either engine has seen the other's, which makes them
  // concurrent.
  const QString fromA = a->localEdit(id, 1, 0, QStringLiteral("X"));
  // U+2028 is a line separator that JavaScript treats as a line terminator, so it has to come
  // through the trip into the engine and back unharmed.
  const QString fromB = b->localEdit(id, 1, 0, QStringLiteral("Y\u2028"));
  EXPECT_TRUE(a->drainRemoteDelta(id).isEmpty());  // local edits are not echoed
  a->applyUpdate(id, fromB);
  b->applyUpdate(id, fromA);
  // Which insert comes first is left to Yjs, so the texts are compared with each other. The length
  // is 5: "ab", "X", "Y" and the separator.
  EXPECT_EQ(a->text(id), b->text(id));
  EXPECT_EQ(a->text(id).size(), 5);
  EXPECT_TRUE(a->text(id).contains(QChar(0x2028)));
  // The retain in front of the insert depends on that order too, hence the check for the insert
  // alone.
  const auto delta = a->drainRemoteDelta(id);
  ASSERT_EQ(delta.size(), 1);
  EXPECT_TRUE(delta[0].contains(TextDeltaOp::insertOf(QStringLiteral("Y\u2028"))));
  EXPECT_EQ(a->encodeState(id).isEmpty(), false);
}

// Warming the edit path touches no other document: their texts and states
// stay, their next edits are what they would have been, and the scratch
// document is gone. Only the first call runs.
TEST(YjsBridgeText, WarmingTheEditPathLeavesEveryOtherDocumentAsItWas) {
  const auto a = YjsBridge::fromSource(realBundle());
  const QString id = QStringLiteral("doc-1");
  a->open(id, 11);
  a->localEdit(id, 0, 0, QStringLiteral("abc"));
  // Taken before warming, to be compared with the state afterwards and to start the second engine
  // from.
  const QString state = a->encodeState(id);
  ASSERT_FALSE(a->textEditsWarm());

  a->warmTextEdits();
  EXPECT_TRUE(a->textEditsWarm());
  EXPECT_EQ(a->text(id), QStringLiteral("abc"));
  EXPECT_EQ(a->encodeState(id), state);
  EXPECT_TRUE(a->drainRemoteDelta(id).isEmpty());
  // Asking for the text of a document that is not open throws, which is how the test sees that the
  // scratch document was closed.
  EXPECT_THROW(a->text(QStringLiteral("bridge-warm-up")), YjsBridgeException);

  // The next edit and its undo are the document's own: another engine's copy
  // follows them exactly.
  const auto b = YjsBridge::fromSource(realBundle());
  b->open(id, 22);
  b->applyUpdate(id, state);
  b->applyUpdate(id, a->localEdit(id, 3, 0, QStringLiteral("d")));
  EXPECT_EQ(b->text(id), QStringLiteral("abcd"));
  // No stopCapturing came between "abc" and "d", so both belong to one undo step and undoing it
  // empties the text.
  b->applyUpdate(id, a->undo(id));
  EXPECT_EQ(b->text(id), QStringLiteral("")) << "the undo step holds the document's own edits only";

  a->warmTextEdits();
  EXPECT_THROW(a->text(QStringLiteral("bridge-warm-up")), YjsBridgeException);
}

// Another member's keystrokes applied in one call: one change for all of
// them, and the damaged ones (garbled base64, bytes that are no whole update,
// an update cut short) left out by their index while the others
// apply.
TEST(YjsBridgeText, UpdatesAppliedTogetherSkipTheDamagedOnesAndMakeOneChange) {
  const auto peer = YjsBridge::fromSource(realBundle());
  const auto own = YjsBridge::fromSource(realBundle());
  const QString id = QStringLiteral("doc-batch");
  const QString seed = peer->seedState(QStringLiteral("ab"));
  peer->open(id, 31);
  own->open(id, 32);
  peer->applyUpdate(id, seed);
  own->applyUpdate(id, seed);
  own->drainRemoteDelta(id);
  const QString first = peer->localEdit(id, 2, 0, QStringLiteral("c"));
  const QString second = peer->localEdit(id, 3, 0, QStringLiteral("d\u00e9"));
  const QString third = peer->localEdit(id, 0, 1, QString());
  // The damaged entries sit between good ones at 1, 3 and 5, so the indexes must count places in
  // the given list. The last keeps 8 base64 characters, which decode cleanly but end before the
  // update does.
  const YjsBridge::Applied applied = own->applyUpdates(
      id, {first, QStringLiteral("@@not base64"), second, QStringLiteral("////"), third, first.left(8)});
  ASSERT_EQ(applied.skipped.size(), 3);
  EXPECT_EQ(applied.skipped[0].index, 1);
  EXPECT_EQ(applied.skipped[1].index, 3);
  EXPECT_EQ(applied.skipped[2].index, 5);
  for (const auto& skipped : applied.skipped)
    EXPECT_TRUE(skipped.error.startsWith(QStringLiteral("malformed")));
  EXPECT_EQ(own->text(id), QStringLiteral("bcd\u00e9"));
  // One change in all, and nothing queued after it.
  EXPECT_EQ(applied.deltas, (QList<QList<TextDeltaOp>>{{TextDeltaOp::removeOf(1), TextDeltaOp::retainOf(1),
                                                        TextDeltaOp::insertOf(QStringLiteral("cd\u00e9"))}}));
  EXPECT_TRUE(own->drainRemoteDelta(id).isEmpty());
  // Nothing given, nothing asked of the bundle.
  EXPECT_TRUE(own->applyUpdates(id, {}).deltas.isEmpty());
  // An unknown document fails the whole call; the skipped list is for damaged updates.
  EXPECT_THROW(own->applyUpdates(QStringLiteral("no such doc"), {first}), YjsBridgeException);
}

TEST(YjsBridgeText, UndoRevertsOnlyTheOwnStepsBetweenStopCapturing) {
  const auto a = YjsBridge::fromSource(realBundle());
  const auto b = YjsBridge::fromSource(realBundle());
  const QString id = QStringLiteral("doc-2");
  a->open(id, 1);
  b->open(id, 2);
  EXPECT_EQ(a->undo(id), QString());  // nothing to undo
  EXPECT_TRUE(a->drainRemoteDelta(id).isEmpty());

  b->applyUpdate(id, a->localEdit(id, 0, 0, QStringLiteral("one")));
  // Ends the current undo step. Without it " two" could join "one" in a single step and the undo
  // below would remove both.
  a->stopCapturing(id);
  b->applyUpdate(id, a->localEdit(id, 3, 0, QStringLiteral(" two")));
  a->applyUpdate(id, b->localEdit(id, 0, 0, QStringLiteral(">")));
  // Clears the delta of b's ">" so that the next drain shows what the undo did and nothing else.
  a->drainRemoteDelta(id);

  const QString undone = a->undo(id);
  EXPECT_FALSE(undone.isEmpty());
  EXPECT_EQ(a->text(id), QStringLiteral(">one"));
  // Unlike a local edit, an undo is reported as a delta. The text was ">one two", so 4 characters
  // are kept and the 4 of " two" are removed.
  EXPECT_EQ(a->drainRemoteDelta(id),
            (QList<QList<TextDeltaOp>>{{TextDeltaOp::retainOf(4), TextDeltaOp::removeOf(4)}}));
  b->applyUpdate(id, undone);
  EXPECT_EQ(b->text(id), QStringLiteral(">one"));
  EXPECT_FALSE(a->redo(id).isEmpty());
  EXPECT_EQ(a->text(id), QStringLiteral(">one two"));
}

TEST(YjsBridgeText, AwarenessCarriesTheUserAndKeepsTheCursorOnItsCharacter) {
  const auto a = YjsBridge::fromSource(realBundle());
  const auto b = YjsBridge::fromSource(realBundle());
  const QString id = QStringLiteral("doc-3");
  a->open(id, 1);
  b->open(id, 2);
  b->applyUpdate(id, a->localEdit(id, 0, 0, QStringLiteral("hello")));
  const AwarenessUser ann{QStringLiteral("user-7"), QStringLiteral("Ann"), QStringLiteral("#2D3748"),
                          QStringLiteral("#2D374833")};
  // In "hello" the range from 1 to 4 covers "ell".
  const auto cursors = b->applyAwareness(id, a->encodeAwareness(id, ann, CursorRange{1, 4}));
  ASSERT_EQ(cursors.size(), 1);
  EXPECT_EQ(cursors[0].clientId, 1);
  EXPECT_EQ(cursors[0].userId, QStringLiteral("user-7"));
  EXPECT_EQ(cursors[0].name, QStringLiteral("Ann"));
  EXPECT_EQ(cursors[0].color, QStringLiteral("#2D3748"));
  EXPECT_EQ(cursors[0].anchor, 1);
  EXPECT_EQ(cursors[0].head, 4);

  // b types before Ann's selection: it still covers "ell".
  b->localEdit(id, 0, 0, QStringLiteral(">>"));
  // The two characters typed in front move the anchor from 1 to 3 and the head from 4 to 6, with
  // no new awareness message from a.
  const auto moved = b->awarenessStates(id);
  ASSERT_EQ(moved.size(), 1);
  EXPECT_EQ(moved[0].anchor, 3);
  EXPECT_EQ(moved[0].head, 6);
  EXPECT_TRUE(a->awarenessStates(id).isEmpty());  // never the local client

  // A null state takes the user's entry away, while the message after it, sent without a range,
  // brings the user back with no cursor.
  EXPECT_TRUE(b->applyAwareness(id, a->setAwarenessNull(id)).isEmpty());
  const auto noCursor = b->applyAwareness(id, a->encodeAwareness(id, ann));
  ASSERT_EQ(noCursor.size(), 1);
  EXPECT_FALSE(noCursor[0].anchor);
}

// The args are the raw JSON argument list, handed straight to call, because the typed methods
// could not send an index of 0.5 or an id that is a number.
struct RefusedCase {
  const char* name;
  const char* call;
  const char* args;
};

class YjsBridgeRefusals : public ::testing::TestWithParam<RefusedCase> {};

// The bundle checks every argument and answers {"ok": false}; the bridge
// turns that into the user's message with the bundle's error kept.
TEST_P(YjsBridgeRefusals, BadArgumentsAnswerAFailureNamingTheCall) {
  // One engine serves all cases, with "open-doc" open and empty. A refused call must leave it as
  // it was, because later cases rely on that: index 9 is past the end since the text has no
  // characters.
  static const auto bridge = [] {
    auto made = YjsBridge::fromSource(realBundle());
    made->open(QStringLiteral("open-doc"), 5);
    return made;
  }();
  const RefusedCase& c = GetParam();
  const auto failure = bridgeFailure([&] { bridge->call(QString::fromLatin1(c.call), Json::parse(c.args)); });
  EXPECT_THAT(failure.message().toStdString(),
              StartsWith(std::string("Live editing failed (") + c.call + "): "));
  // The bundle's own error is kept apart from the message shown to the user.
  ASSERT_TRUE(failure.error());
  EXPECT_FALSE(failure.error()->isEmpty());
}

// Each case aims at one fault: client id 0 comes with an id not yet open, while the second opening
// of "open-doc" uses a valid client id of 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, YjsBridgeRefusals,
    ::testing::Values(
        RefusedCase{"UnknownCall", "noSuchCall", "[]"},
        RefusedCase{"UnknownDocument", "text", R"(["nobody"])"}, RefusedCase{"IdNotText", "text", "[3]"},
        RefusedCase{"IndexNotInteger", "localEdit", R"(["open-doc", 0.5, 0, "x"])"},
        RefusedCase{"IndexPastTheEnd", "localEdit", R"(["open-doc", 9, 0, "x"])"},
        RefusedCase{"ClientIdZero", "open", R"(["other", "text", null, 0])"},
        RefusedCase{"OpenedTwice", "open", R"(["open-doc", "text", null, 4])"},
        RefusedCase{"UpdateNotBase64", "applyUpdate", R"(["open-doc", "***"])"},
        RefusedCase{
            "CursorNotAPosition", "encodeAwareness",
            R"(["open-doc", {"user": {"name": "a", "color": "b"}, "cursor": {"anchor": -1, "head": 0}}])"},
        RefusedCase{"UserWithoutName", "encodeAwareness", R"(["open-doc", {"user": {"color": "b"}}])"},
        RefusedCase{"RichCallOnTextDocument", "plainMaterialize", R"(["open-doc"])"}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
