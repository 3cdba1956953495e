#include "services/plain_yjs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>

#include "models/json_helpers.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::StartsWith;

// The bundle text is read on the first call and kept for the whole run, so each engine is built
// from the same source. The check inside the lambda is EXPECT, because ASSERT can't be used in a
// function that returns a value.
const QString& realBundle() {
  static const QString source = [] {
    QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  }();
  return source;
}

// An empty text gives a paragraph without a "content" key, not one holding an empty text node.
// Tests compare whole blocks with this value, so it must have the same shape as what the bundle
// answers.
Json paragraph(const std::string& text) {
  if (text.empty()) return Json{{"type", "paragraph"}};
  return Json{{"type", "paragraph"}, {"content", Json::array({Json{{"type", "text"}, {"text", text}}})}};
}

// The texts of the top-level blocks, a list item's first paragraph standing for it.
QStringList textsOf(const QList<Json>& blocks) {
  // Texts are joined without a separator: a list with the items "Hello" and "world" gives
  // "bulletList:Helloworld". Where the number of items or runs matters, a test has to look at
  // "content" itself.
  QStringList out;
  for (const Json& block : blocks) {
    std::string text;
    // A named std::function, because the lambda has to call itself to go down through lists, items
    // and quotes to the text nodes.
    const std::function<void(const Json&)> walk = [&](const Json& node) {
      if (node.value("type", "") == "text") text += node.value("text", "");
      if (node.contains("content")) {
        for (const Json& child : node["content"]) walk(child);
      }
    };
    walk(block);
    out << QString::fromStdString(block.value("type", "") + ":" + text);
  }
  return out;
}

// --- the mirror -------------------------------------------------------------

// Answers plainLocalOpen with three blocks and every other call with the
// value given beforehand through "answer".
const auto kScriptedBundle = QStringLiteral(R"(
var next = null;
var QuorvelYjs = { call: function (name, args) {
  if (name === 'version') return '{"ok":true,"value":null}';
  if (name === 'answer') { next = JSON.parse(args)[0]; return '{"ok":true}'; }
  if (name === 'plainLocalOpen') return JSON.stringify({ ok: true, value: {
    revision: 4, blocks: [{ id: 'X' }, null, { id: 'Z' }],
    selection: { anchor: 2 }, active: { marks: { bold: true, italic: false }, heading: 2 } } });
  return JSON.stringify({ ok: true, value: next });
} };
)");

// Each test gets a fresh engine and a document at revision 4 with the blocks X, an empty one and
// Z. The bridge must stay declared before the document, since members are initialised in that
// order and opening needs it. The empty block list passed to open has no effect, as the script
// ignores it.
struct MirrorFixture : ::testing::Test {
  std::shared_ptr<YjsBridge> bridge = YjsBridge::fromSource(kScriptedBundle);
  std::unique_ptr<PlainLocalDocument> doc = PlainLocalDocument::open(bridge, QStringLiteral("m"), {});
  // Takes two calls: the first stores the value in the script, the second is an ordinary edit that
  // gets it back as its answer. The command's name and selection don't matter here, because the
  // script never looks at them.
  PlainChangeResult answer(const char* result) {
    bridge->call(QStringLiteral("answer"), Json::array({Json::parse(result)}));
    return doc->command(QStringLiteral("toggleBold"), PlainSelection::caret(1));
  }
  // A block without an "id" shows as "-", which is how the block opened from null stays visible in
  // the expected lists.
  QStringList ids() const {
    QStringList out;
    for (const Json& block : doc->blocks()) out << QString::fromStdString(block.value("id", "-"));
    return out;
  }
};

// The scripted answer leaves out the selection's type and head, so anchor 2 must read as a text
// caret at 2. A mark listed as false must not end up in the set of active marks.
TEST_F(MirrorFixture, OpeningReadsTheAnswerWithItsDefaults) {
  EXPECT_EQ(doc->revision(), 4);
  EXPECT_EQ(ids(), (QStringList{"X", "-", "Z"}));  // a null block becomes an empty object
  EXPECT_EQ(doc->selection(), PlainSelection::caret(2));
  EXPECT_TRUE(doc->active().has(QStringLiteral("bold")));
  EXPECT_FALSE(doc->active().has(QStringLiteral("italic")));
  EXPECT_EQ(doc->active().heading, 2);
  EXPECT_FALSE(doc->active().bulletList || doc->active().orderedList || doc->active().table);
}

TEST_F(MirrorFixture, ChangesSettleInOrderEachAgainstTheListTheEarlierLeft) {
  // The first change turns X, -, Z into A, B, -, Z. The second is an empty range at 3 of that
  // longer list, so C goes in before Z. Counted against the list as it was at the start, 3 would
  // be its end and C would come last.
  const auto result = answer(R"({"revision": 5, "changes": [
      {"from": 0, "to": 1, "blocks": [{"id": "A"}, {"id": "B"}]},
      {"from": 3, "to": 3, "blocks": [{"id": "C"}]}],
    "selection": {"type": "node", "anchor": 7, "head": 8}})");
  EXPECT_EQ(ids(), (QStringList{"A", "B", "-", "C", "Z"}));
  EXPECT_EQ(doc->revision(), 5);
  EXPECT_EQ(doc->selection().toString(), QStringLiteral("PlainSelection.node(7, 8)"));
  EXPECT_TRUE(result.handled);                             // not said: handled
  EXPECT_TRUE(doc->active().has(QStringLiteral("bold")));  // no "active": kept
  EXPECT_EQ(result.changes[1].toString(), QStringLiteral("PlainBlockChange(3..3, [{\"id\":\"C\"}])"));

  // An answer without "changes" leaves the blocks alone but still sets revision and selection,
  // even when it says the edit was not handled. An empty "active" object replaces the old one with
  // defaults, unlike a missing one, which keeps it.
  answer(R"({"revision": 2, "selection": {"anchor": 3}, "handled": false, "active": {}})");
  EXPECT_EQ(ids(), (QStringList{"A", "B", "-", "C", "Z"}));
  EXPECT_EQ(doc->revision(), 2);  // taken as answered, never compared
  EXPECT_EQ(doc->selection(), PlainSelection::caret(3));
  EXPECT_FALSE(doc->active().has(QStringLiteral("bold")));
}

// In the first answer the change at 0 is valid and would leave two blocks, and only the second,
// reaching to 4, falls outside. The whole list must therefore be checked before the first block is
// touched. The others have no revision, a change without "from", a revision given as text, or a
// number below the range of qint64.
TEST_F(MirrorFixture, ABrokenAnswerFailsBeforeAnythingChanges) {
  for (const char* broken : {R"({"revision": 9, "changes": [{"from": 0, "to": 1, "blocks": []},
                                                             {"from": 2, "to": 4, "blocks": []}]})",
                             R"({"changes": []})", R"({"revision": 9, "changes": [{"to": 1}]})",
                             R"({"revision": "9"})", R"({"revision": -1e19})", "null", "[]"}) {
    EXPECT_THROW(answer(broken), JsonTypeError) << broken;
    // One document serves the whole loop, so anything a broken answer left behind would also show
    // in the rounds after it.
    EXPECT_EQ(ids(), (QStringList{"X", "-", "Z"})) << broken;
    EXPECT_EQ(doc->revision(), 4) << broken;
  }
}

TEST(PlainValues, JsonAndTextForms) {
  EXPECT_EQ((PlainKey{QStringLiteral("Enter"), 13}.toJson().dump()), R"({"key":"Enter","keyCode":13})");
  // The fields are filled in the order key, keyCode, shift, mod, so this holds Shift and Mod but
  // not Alt. The JSON form lists shift before mod, while the readable form puts Mod first.
  const PlainKey redo{QStringLiteral("Z"), 90, true, true};
  EXPECT_EQ(redo.toJson().dump(), R"({"key":"Z","keyCode":90,"shift":true,"mod":true})");
  EXPECT_EQ(redo.toString(), QStringLiteral("PlainKey(Mod-Shift-Z)"));
  EXPECT_EQ(PlainSelection::fromJson(Json::parse(R"({"anchor": 4})")), PlainSelection::caret(4));
  // A type that is not a text counts as "text" and does not fail the reading; anchor and head are
  // still taken.
  EXPECT_EQ(PlainSelection::fromJson(Json::parse(R"({"type": 3, "anchor": 1, "head": 5})")),
            PlainSelection::text(1, 5));
  const auto active = PlainActive::fromJson(
      Json::parse(R"({"link": "https://a.example", "comment": {"id": "c1"}, "table": 1})"));
  EXPECT_EQ(active.link, QStringLiteral("https://a.example"));
  ASSERT_TRUE(active.comment);
  // A comment without a body is kept, with an empty body, so its id is not lost.
  EXPECT_EQ(active.comment->body, QString());
  EXPECT_FALSE(active.table);  // only exactly true counts

  // The kind of a failure is read from the bundle's reason, which may carry details after a colon,
  // as here, or stand alone, as "needs-browser" does. An exception made without a reason, as in
  // the last check, belongs to neither kind.
  const YjsBridgeException schema(QStringLiteral("m"), QStringLiteral("unsupported-schema: node type \"x\""));
  const YjsBridgeException browser(QStringLiteral("m"), QStringLiteral("needs-browser"));
  const YjsBridgeException other(QStringLiteral("m"), QStringLiteral("stale edit"));
  EXPECT_TRUE(PlainEditingDocument::isUnsupportedSchema(schema));
  EXPECT_FALSE(PlainEditingDocument::needsBrowser(schema));
  EXPECT_TRUE(PlainEditingDocument::needsBrowser(browser));
  EXPECT_FALSE(PlainEditingDocument::isUnsupportedSchema(other) || PlainEditingDocument::needsBrowser(other));
  EXPECT_FALSE(PlainEditingDocument::isUnsupportedSchema(YjsBridgeException(QStringLiteral("m"))));
}

// --- the real bundle ----------------------------------------------------------

TEST(PlainLocal, EnterSplitsBackspaceJoinsAndAListToggles) {
  // "Hello" fills 0 to 7 with its text from 1, so 4 lies after "Hel". After the split the first
  // paragraph ends at 5 and "lo" starts at 6, where the caret must be. Backspace there joins the
  // two again and brings the caret back to 4.
  const auto bridge = YjsBridge::fromSource(realBundle());
  auto doc = PlainLocalDocument::open(bridge, QStringLiteral("n1"), {paragraph("Hello"), paragraph("world")});
  const PlainKey enter{QStringLiteral("Enter"), 13};
  const PlainKey backspace{QStringLiteral("Backspace"), 8};

  // "Hel|lo": positions count the paragraph's opening.
  auto split = doc->key(enter, PlainSelection::caret(4));
  EXPECT_EQ(textsOf(doc->blocks()), (QStringList{"paragraph:Hel", "paragraph:lo", "paragraph:world"}));
  EXPECT_EQ(doc->selection(), PlainSelection::caret(6));
  ASSERT_EQ(split.changes.size(), 1);
  EXPECT_EQ(split.changes[0].from, 0);  // only the changed block
  EXPECT_EQ(split.changes[0].to, 1);

  doc->key(backspace, doc->selection());
  EXPECT_EQ(textsOf(doc->blocks()), (QStringList{"paragraph:Hello", "paragraph:world"}));
  EXPECT_EQ(doc->selection(), PlainSelection::caret(4));

  // The second paragraph's text starts at 8, so the range 2 to 10 touches both paragraphs and both
  // go into one list.
  const auto listed = doc->command(QStringLiteral("toggleBulletList"), PlainSelection::text(2, 10));
  EXPECT_EQ(textsOf(doc->blocks()), QStringList{"bulletList:Helloworld"});
  EXPECT_TRUE(doc->active().bulletList);
  // Enter in an empty item leaves the list; Backspace at an item's start lifts it.
  const auto& item = doc->blocks()[0]["content"];
  // The joined text can't tell one item from two, so the items are counted. The reference points
  // into the mirror's own block and is read before the next command replaces that block.
  ASSERT_EQ(item.size(), 2u);
  // Toggles back with the selection the mirror holds after the first toggle, since wrapping in a
  // list shifts the positions and 2 to 10 no longer marks the same text.
  doc->command(QStringLiteral("toggleBulletList"), doc->selection());
  EXPECT_EQ(textsOf(doc->blocks()), (QStringList{"paragraph:Hello", "paragraph:world"}));
  EXPECT_FALSE(doc->active().bulletList);
  EXPECT_FALSE(listed.update.size());  // local documents send nothing

  // A key the bundle has no action for is an answer with handled false, not a failure. The text
  // read afterwards shows that the document stayed as it was.
  EXPECT_FALSE(doc->key(PlainKey{QStringLiteral("ArrowLeft"), 37}, PlainSelection::caret(2)).handled);
  EXPECT_EQ(doc->materialize(),
            QStringLiteral(
                R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Hello"}]},)"
                R"({"type":"paragraph","content":[{"type":"text","text":"world"}]}]})"));
}

// Typing rebuilds only the top-level block that holds the text, wherever it
// stands, and the mirror stays the document the bundle holds.
TEST(PlainLocal, TypingChangesOnlyTheBlockThatHoldsTheText) {
  const auto bridge = YjsBridge::fromSource(realBundle());
  const Json list{
      {"type", "bulletList"},
      {"content", Json::array({Json{{"type", "listItem"}, {"content", Json::array({paragraph("ab")})}}})}};
  auto doc =
      PlainLocalDocument::open(bridge, QStringLiteral("n3"), {paragraph("first"), list, paragraph("last")});
  // Builds the whole document from the mirror's blocks, to be compared as text with what the
  // bundle itself holds. This finds a change that was settled at the wrong place even when the
  // answer looked right. "type" must be written before "content", because the texts are compared
  // character by character.
  const auto mirrored = [&] {
    Json content = Json::array();
    for (const Json& block : doc->blocks()) content.push_back(block);
    return Json{{"type", "doc"}, {"content", content}}.dump();
  };

  // The list opens at 7, its item at 8, the paragraph at 9: "a|b" is 11.
  const auto inItem = doc->textInput(11, 11, QStringLiteral("X"), PlainSelection::caret(11));
  ASSERT_EQ(inItem.changes.size(), 1);
  EXPECT_EQ(inItem.changes[0].from, 1);
  EXPECT_EQ(inItem.changes[0].to, 2);
  // The list now ends at 16; "last" runs from 17 to 21.
  const auto atEnd = doc->textInput(21, 21, QStringLiteral("!"), PlainSelection::caret(21));
  ASSERT_EQ(atEnd.changes.size(), 1);
  EXPECT_EQ(atEnd.changes[0].from, 2);
  EXPECT_EQ(atEnd.changes[0].to, 3);
  EXPECT_EQ(doc->selection(), PlainSelection::caret(22));
  EXPECT_EQ(textsOf(doc->blocks()), (QStringList{"paragraph:first", "bulletList:aXb", "paragraph:last!"}));
  EXPECT_EQ(mirrored(), doc->materialize().toStdString());

  // Both keystrokes are one undo step.
  doc->undo();
  EXPECT_EQ(textsOf(doc->blocks()), (QStringList{"paragraph:first", "bulletList:ab", "paragraph:last"}));
  EXPECT_EQ(mirrored(), doc->materialize().toStdString());

  // Between two runs of other marks, and at the end of a long one.
  const Json marked{{"type", "paragraph"},
                    {"content", Json::array({Json{{"type", "text"},
                                                  {"text", std::string(300, 'a')},
                                                  {"marks", Json::array({Json{{"type", "bold"}}})}},
                                             Json{{"type", "text"}, {"text", "cd"}}})}};
  auto runs = PlainLocalDocument::open(bridge, QStringLiteral("n4"), {marked});
  // The 300 bold letters run from 1 to 301, so this is the border between the two runs, and X
  // joins the bold one on its left. The text is then 303 long and ends at 304, where Y joins the
  // plain run.
  runs->textInput(301, 301, QStringLiteral("X"), PlainSelection::caret(301));
  runs->textInput(304, 304, QStringLiteral("Y"), PlainSelection::caret(304));
  EXPECT_EQ(runs->materialize().toStdString(),
            Json({{"type", "doc"}, {"content", Json::array({runs->blocks()[0]})}}).dump());
  EXPECT_EQ(textsOf(runs->blocks()),
            QStringList{QString::fromStdString("paragraph:" + std::string(300, 'a') + "XcdY")});
  EXPECT_EQ(runs->blocks()[0]["content"].size(), 2u) << "the bold run grew, the plain one took the Y";
}

TEST(PlainLocal, MarksFollowTheirRanksAndCodeExcludesTheRest) {
  const auto bridge = YjsBridge::fromSource(realBundle());
  auto doc = PlainLocalDocument::open(bridge, QStringLiteral("n2"), {paragraph("abcd")});
  doc->command(QStringLiteral("toggleItalic"), PlainSelection::text(1, 5));
  doc->command(QStringLiteral("toggleBold"), PlainSelection::text(1, 3));
  // Italic was put on first, yet bold is listed first: the order of marks doesn't depend on the
  // order of the commands. Bold covers only "ab", so the text falls into two runs.
  const Json& runs = doc->blocks()[0]["content"];
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["marks"].dump(), R"([{"type":"bold"},{"type":"italic"}])");
  EXPECT_EQ(runs[1]["marks"].dump(), R"([{"type":"italic"}])");
  EXPECT_TRUE(doc->active().has(QStringLiteral("bold")));

  // Code removes both other marks over the whole text, which leaves the two runs with equal marks,
  // so they must come back as one.
  doc->command(QStringLiteral("setMark"), PlainSelection::text(1, 5), Json::array({"code", Json::object()}));
  EXPECT_EQ(doc->blocks()[0]["content"].dump(),
            R"([{"type":"text","text":"abcd","marks":[{"type":"code"}]}])");

  // The range holds only "b". Had the link been applied, the text would have been cut into three
  // runs, so a single run shows that it was not.
  doc->command(QStringLiteral("setLink"), PlainSelection::text(2, 3),
               Json::array({Json{{"href", "https://x.test"}}}));
  // Code text takes no other mark.
  EXPECT_EQ(doc->blocks()[0]["content"].size(), 1u);
}

TEST(PlainLocal, UnknownTypesAndOldFormatsAreClassified) {
  const auto bridge = YjsBridge::fromSource(realBundle());
  // Runs the action and hands back the bridge exception it throws, so that its kind and message
  // can be checked afterwards. If nothing is thrown, the test is marked as failed and an exception
  // without a reason is returned, because the callers need a value.
  const auto failure = [&](auto&& action) {
    try {
      action();
    } catch (const YjsBridgeException& e) {
      return e;
    }
    ADD_FAILURE() << "expected a failure";
    return YjsBridgeException(QString());
  };
  const auto unknownNode = failure([&] {
    PlainLocalDocument::open(bridge, QStringLiteral("u1"), {Json{{"type", "mermaid"}}});
  });
  EXPECT_TRUE(PlainEditingDocument::isUnsupportedSchema(unknownNode)) << unknownNode.message().toStdString();
  EXPECT_THAT(unknownNode.message().toStdString(), StartsWith("Live editing failed (plainLocalOpen): "));

  // Marks are checked as well as nodes: a known node with an unknown mark must fail the seeding,
  // not lose the mark silently.
  const auto unknownMark = failure([&] {
    PlainYjsDocument::seedState(
        *bridge, QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":)"
                                R"([{"type":"text","text":"a","marks":[{"type":"glow"}]}]}]})"));
  });
  EXPECT_TRUE(PlainEditingDocument::isUnsupportedSchema(unknownMark));

  // Markup, plain text, and valid JSON whose root is a paragraph and not a "doc" must all get the
  // same answer, so that callers can tell an older format from a new but unknown type.
  for (const char* old : {"<p>An older document</p>", "Just text", R"({"type":"paragraph"})"}) {
    const auto seeded = failure([&] { PlainYjsDocument::seedState(*bridge, QString::fromUtf8(old)); });
    EXPECT_TRUE(PlainEditingDocument::needsBrowser(seeded)) << old;
  }
  // An empty file seeds a document of one empty paragraph.
  const QString seed = PlainYjsDocument::seedState(*bridge, QString());
  auto doc = PlainYjsDocument::open(bridge, QStringLiteral("u2"), 3, {seed});
  EXPECT_EQ(textsOf(doc->blocks()), QStringList{"paragraph:"});
  EXPECT_EQ(doc->update(), QString());

  // An edit that brings in an unknown type is refused, and the mirror stays.
  const auto pasted = failure([&] {
    // The plain text alone would be acceptable, but the unknown node makes the whole paste fail.
    // The call throws before there is a result to settle, so the revision is still the one from
    // opening.
    doc->paste(PlainSelection::caret(1), QStringLiteral("x"), std::nullopt,
               QList<Json>{Json{{"type", "video"}}});
  });
  EXPECT_TRUE(PlainEditingDocument::isUnsupportedSchema(pasted));
  EXPECT_EQ(doc->revision(), 0);
}

// Two collaborators in one process, each with its own engine, so nothing passes between them
// except the updates a test hands over. Both open the same seed, which gives them a common history
// to merge on. Their client ids must differ, because Yjs tells the authors of concurrent edits
// apart by them.
struct SharedPair : ::testing::Test {
  std::shared_ptr<YjsBridge> bridgeA = YjsBridge::fromSource(realBundle());
  std::shared_ptr<YjsBridge> bridgeB = YjsBridge::fromSource(realBundle());
  std::unique_ptr<PlainYjsDocument> a;
  std::unique_ptr<PlainYjsDocument> b;

  void SetUp() override {
    const QString seed = PlainYjsDocument::seedState(
        *bridgeA,
        QStringLiteral(
            R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"ac"}]},)"
            R"({"type":"paragraph","content":[{"type":"text","text":"tail"}]}]})"));
    a = PlainYjsDocument::open(bridgeA, QStringLiteral("w"), 101, {seed});
    b = PlainYjsDocument::open(bridgeB, QStringLiteral("w"), 202, {seed});
  }
};

// Both type between "a" and "c" before either has seen the other's update. Whether the result is
// "aBYc" or "aYBc" is left to Yjs; the test asks only that both sides agree and that no letter is
// lost.
TEST_F(SharedPair, TwoEnginesConvergeAfterConcurrentInsertsAtOnePlace) {
  const auto fromA = a->textInput(2, 2, QStringLiteral("B"), PlainSelection::caret(2));
  const auto fromB = b->textInput(2, 2, QStringLiteral("Y"), PlainSelection::caret(2));
  ASSERT_FALSE(fromA.update.isEmpty());
  const auto atA = a->applyUpdates({fromB.update});
  b->applyUpdates({fromA.update});
  EXPECT_EQ(a->materialize(), b->materialize());
  EXPECT_EQ(a->blocks(), b->blocks());
  EXPECT_EQ(a->blocks()[0]["content"][0]["text"].get<std::string>().size(), 4u);
  ASSERT_EQ(atA.changes.size(), 1);  // only the first block changed
  EXPECT_EQ(atA.changes[0].from, 0);
  EXPECT_EQ(atA.changes[0].to, 1);
  // Applying someone else's update gives nothing to send. If it did, two collaborators would keep
  // passing the same change back and forth.
  EXPECT_TRUE(atA.update.isEmpty());
  // a's caret keeps its place before "c", wherever Y landed.
  const QString text = QString::fromStdString(a->blocks()[0]["content"][0]["text"].get<std::string>());
  // Text opens at position 1, so the character after position p has the index p - 1. "c" is the
  // last of four letters in either order, which puts the caret at 4.
  EXPECT_EQ(text.at(a->selection().head - 1), QLatin1Char('c'));

  // The full state alone must be enough for a newcomer. It opens under another id, since this
  // engine already holds b's document as "w".
  const QString state = a->encodeState();
  auto third = PlainYjsDocument::open(bridgeB, QStringLiteral("w2"), 303, {state});
  EXPECT_EQ(third->blocks(), a->blocks());
}

// Typing syncs only the changed range of the paragraph's text: after each
// table of edits the shared state holds what the edits made, as a document
// read from that state and a collaborator who took the updates both show.
struct TypingCase {
  const char* name;
  // Each edit: from, to (document positions) and the text put there; a
  // remote edit is made by the collaborator, then the two exchange updates.
  struct Edit {
    // Positions count in the editing side's own document as the earlier edits of the case left it.
    qint64 from;
    qint64 to;
    const char* text;
    bool remote = false;
  };
  std::vector<Edit> edits;
  // The first paragraph's runs afterwards: text and whether it is bold.
  std::vector<std::pair<std::string, bool>> runs;
};

// The "marks" key is present only on bold runs, since the result is compared with whole blocks.
// Neighbouring text of the same kind has to be given as one pair, as the document keeps it in one
// run.
Json runsParagraph(const std::vector<std::pair<std::string, bool>>& runs) {
  Json content = Json::array();
  for (const auto& [text, bold] : runs) {
    Json node{{"type", "text"}, {"text", text}};
    if (bold) node["marks"] = Json::array({Json{{"type", "bold"}}});
    content.push_back(node);
  }
  return Json{{"type", "paragraph"}, {"content", content}};
}

// Replacing 5 to 9 removes "n " and "bo", and the Z takes the marks of the place where the range
// starts, so it is plain. In the case of several keys, a, b and c go into "bold" at 9, 10 and 11,
// then the range 11 to 12 takes the c out again, leaving "boabld".
TEST(PlainTyping, EditsSyncTheChangedRangeAndTheSharedStateHoldsTheWholeResult) {
  // "plain bold tail": the text opens at 1, "bold" is 7..11, the end is 16.
  const std::vector<TypingCase> cases = {
      {"inside plain text", {{3, 3, "X"}}, {{"plXain ", false}, {"bold", true}, {" tail", false}}},
      {"a deletion", {{2, 4, ""}}, {{"pin ", false}, {"bold", true}, {" tail", false}}},
      {"a range across marks", {{5, 9, "Z"}}, {{"plaiZ", false}, {"ld", true}, {" tail", false}}},
      {"at the block's start", {{1, 1, "A"}}, {{"Aplain ", false}, {"bold", true}, {" tail", false}}},
      {"at the block's end", {{16, 16, "!"}}, {{"plain ", false}, {"bold", true}, {" tail!", false}}},
      {"at the end of a bold run", {{11, 11, "Q"}}, {{"plain ", false}, {"boldQ", true}, {" tail", false}}},
      {"keys one after another",
       {{9, 9, "a"}, {10, 10, "b"}, {11, 11, "c"}, {11, 12, ""}},
       {{"plain ", false}, {"boabld", true}, {" tail", false}}},
      {"a deletion to the block's end", {{12, 16, ""}}, {{"plain ", false}, {"bold", true}, {" ", false}}},
      {"with a collaborator's change between",
       {{3, 3, "X"}, {16, 16, "Y", true}, {4, 4, "W"}, {19, 19, "Z"}},
       {{"plXWain ", false}, {"bold", true}, {" tailYZ", false}}},
  };
  const auto bridgeA = YjsBridge::fromSource(realBundle());
  const auto bridgeB = YjsBridge::fromSource(realBundle());
  int n = 0;
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Json first = runsParagraph({{"plain ", false}, {"bold", true}, {" tail", false}});
    const QString seed = PlainYjsDocument::seedState(
        *bridgeA, QString::fromStdString(
                      Json{{"type", "doc"}, {"content", Json::array({first, paragraph("after")})}}.dump()));
    const QString id = QStringLiteral("typing%1").arg(++n);
    auto a = PlainYjsDocument::open(bridgeA, id, 101, {seed});
    auto b = PlainYjsDocument::open(bridgeB, id, 202, {seed});
    // Updates from a are collected and reach b only after the last edit, while b's go to a at
    // once. A remote edit is therefore placed in a document without a's changes: Y goes in at 16,
    // the end of b's text. By then a has X, Y and W, so its end is 19, where Z goes.
    QStringList toB;
    for (const TypingCase::Edit& edit : c.edits) {
      PlainYjsDocument& by = edit.remote ? *b : *a;
      const auto made = by.textInput(edit.from, edit.to, QString::fromUtf8(edit.text),
                                     PlainSelection::text(edit.from, edit.to));
      // Deletions, whose text is empty, must give an update to send just like insertions.
      ASSERT_FALSE(made.update.isEmpty());
      if (edit.remote)
        a->applyUpdates({made.update});
      else
        toB << made.update;
    }
    b->applyUpdates(toB);
    EXPECT_EQ(a->blocks()[0], runsParagraph(c.runs)) << a->blocks()[0].dump();
    EXPECT_EQ(a->blocks()[1], paragraph("after"));
    EXPECT_EQ(b->blocks(), a->blocks()) << "the collaborator took the same text";
    // Opens a third document from the shared state alone. The comparison between a and b checks
    // the updates; this one checks what a would store. The "r" keeps its id apart from b's, which
    // is still open on the same engine.
    const auto reread = PlainYjsDocument::open(bridgeB, id + QStringLiteral("r"), 303, {a->encodeState()});
    EXPECT_EQ(reread->blocks(), a->blocks()) << "the shared state holds what the answers said";
    // The two engines serve the whole table, so each case closes its own documents before the next
    // one opens more.
    a->destroy();
    b->destroy();
    reread->destroy();
  }
}

// The same inside lists and quotes: the edit names the textblock below its
// top-level block.
TEST(PlainTyping, EditsInNestedTextblocksKeepTheSharedStateWhole) {
  const Json list{
      {"type", "bulletList"},
      {"content",
       Json::array({Json{{"type", "listItem"},
                         {"content", Json::array({paragraph("item text"), paragraph("second")})}}})}};
  const Json quote{{"type", "blockquote"}, {"content", Json::array({paragraph("quoted")})}};
  const auto bridgeA = YjsBridge::fromSource(realBundle());
  const auto bridgeB = YjsBridge::fromSource(realBundle());
  const QString seed = PlainYjsDocument::seedState(
      *bridgeA,
      QString::fromStdString(Json{{"type", "doc"}, {"content", Json::array({list, quote})}}.dump()));
  auto a = PlainYjsDocument::open(bridgeA, QStringLiteral("nested"), 101, {seed});
  auto b = PlainYjsDocument::open(bridgeB, QStringLiteral("nested"), 202, {seed});
  QStringList toB;
  // Edits as a and keeps the update for b, who gets them all at the end. The range typed over is
  // also given as the selection.
  const auto type = [&](qint64 from, qint64 to, const QString& text) {
    toB << a->textInput(from, to, text, PlainSelection::text(from, to)).update;
  };
  // The list's first paragraph's text opens at 3, its second's at 14, the
  // quote's at 25.
  type(5, 5, QStringLiteral("X"));
  // The X before it moved the second paragraph's text from 14 to 15, so this removes "se" from
  // "second".
  type(15, 17, QString());
  // b has none of a's edits yet, so the quote's text still opens at 25 there. In a it opens at 24,
  // one letter added and two removed, and with "Rquoted" it ends at 31, where the next edit goes.
  a->applyUpdates({b->textInput(25, 25, QStringLiteral("R"), PlainSelection::caret(25)).update});
  type(31, 31, QStringLiteral("!"));
  b->applyUpdates(toB);
  EXPECT_EQ(textsOf(a->blocks()), (QStringList{"bulletList:itXem textcond", "blockquote:Rquoted!"}));
  EXPECT_EQ(b->blocks(), a->blocks());
  const auto reread = PlainYjsDocument::open(bridgeB, QStringLiteral("nested-r"), 303, {a->encodeState()});
  EXPECT_EQ(reread->blocks(), a->blocks());
}

// Blocks put in at a place between top-level blocks (a long paste's later
// pieces) land where they would in any other place, in the shared state as
// in the answer, and undo takes them out again.
TEST(PlainTyping, BlocksInsertedBetweenBlocksLandWhereTheChainPutsThem) {
  const Json item{
      {"type", "bulletList"},
      {"content", Json::array({Json{{"type", "listItem"}, {"content", Json::array({paragraph("i")})}}})}};
  // "one" 0..5, the list 5..12 (its paragraph opens at 7), "two" 12..17.
  const std::vector<std::pair<qint64, QStringList>> cases = {
      {0, {"paragraph:new", "paragraph:", "paragraph:one", "bulletList:i", "paragraph:two"}},
      {5, {"paragraph:one", "paragraph:new", "paragraph:", "bulletList:i", "paragraph:two"}},
      {17, {"paragraph:one", "bulletList:i", "paragraph:two", "paragraph:new", "paragraph:"}},
      {8, {"paragraph:one", "bulletList:inew", "paragraph:two"}},  // inside the list's paragraph
  };
  const auto bridge = YjsBridge::fromSource(realBundle());
  int n = 0;
  for (const auto& [at, expected] : cases) {
    SCOPED_TRACE(at);
    const QString seed = PlainYjsDocument::seedState(
        *bridge, QString::fromStdString(Json{
                     {"type", "doc"}, {"content", Json::array({paragraph("one"), item, paragraph("two")})}}
                                            .dump()));
    const QString id = QStringLiteral("between%1").arg(++n);
    auto doc = PlainYjsDocument::open(bridge, id, 101, {seed});
    // A copy, because blocks() returns a reference to the mirror's own list, which the chain is
    // about to change.
    const QList<Json> before = doc->blocks();
    // One step: the command name, then the place, then the nodes to insert. The selection stays at
    // 1 in each case, so it is the place in the step that decides where the blocks land.
    const auto made = doc->chain(
        Json::array({Json::array({"insertContentAt", at, Json::array({paragraph("new"), paragraph("")})})}),
        PlainSelection::caret(1));
    ASSERT_FALSE(made.update.isEmpty());
    if (at == 8) {
      // Position 8 is inside the list's paragraph, not between blocks, so the check is that "one"
      // and "two" on either side stay as they were.
      EXPECT_EQ(textsOf(doc->blocks()).mid(0, 1), expected.mid(0, 1));
      EXPECT_EQ(textsOf(doc->blocks()).last(), expected.last());
    } else {
      EXPECT_EQ(textsOf(doc->blocks()), expected);
      // The paragraph "new" takes five positions, so the empty one opens at + 5 and its inside is
      // at + 6. Inserted at 5, that gives a caret at 11.
      EXPECT_EQ(made.selection, PlainSelection::caret(at + 6)) << "the caret is in the last new paragraph";
    }
    const auto reread = PlainYjsDocument::open(bridge, id + QStringLiteral("r"), 303, {doc->encodeState()});
    EXPECT_EQ(reread->blocks(), doc->blocks());
    doc->undo();
    EXPECT_EQ(doc->blocks(), before);
    doc->destroy();
    reread->destroy();
  }
}

// b takes the "!" before typing, which moves the start of "tail" from 5 to 6. Undo in a must then
// remove its own "!" and leave b's later "++" in place.
TEST_F(SharedPair, UndoRevertsOnlyOwnEditsAndAwarenessFollowsRemoteInserts) {
  const auto typed = a->textInput(3, 3, QStringLiteral("!"), PlainSelection::caret(3));
  // Closes the undo step, so that nothing that follows can be merged into the one that holds the
  // "!".
  a->stopCapturing();
  b->applyUpdates({typed.update});
  const auto theirs = b->textInput(6, 6, QStringLiteral("++"), PlainSelection::caret(6));
  a->applyUpdates({theirs.update});

  const auto undone = a->undo();
  EXPECT_TRUE(undone.handled);
  EXPECT_EQ(textsOf(a->blocks()), (QStringList{"paragraph:ac", "paragraph:++tail"}));
  // An undo is shared like any other edit: without its update b would still show the "!".
  b->applyUpdates({undone.update});
  EXPECT_EQ(b->blocks(), a->blocks());
  EXPECT_FALSE(a->undo().handled);  // b's insert is not a's to undo

  // Ann selects "ta" of "++tail"; b inserts before it.
  const auto cursors = b->applyAwareness(a->encodeAwareness(QStringLiteral("Ann"), QStringLiteral("#123456"),
                                                            CursorRange{7, 9}, QStringLiteral("user-1")));
  ASSERT_EQ(cursors.size(), 1);
  EXPECT_EQ(cursors[0].userId, QStringLiteral("user-1"));
  EXPECT_EQ(cursors[0].anchor, 7);
  b->textInput(5, 5, QStringLiteral("xyz"), PlainSelection::caret(5));
  // No new payload has come from a. The stored cursor has to follow the text it marks, so three
  // letters put in before it move 7 and 9 to 10 and 12.
  const auto moved = b->awarenessStates();
  ASSERT_EQ(moved.size(), 1);
  EXPECT_EQ(moved[0].anchor, 10);
  EXPECT_EQ(moved[0].head, 12);
  // Once a has cleared its state and b has taken that in, Ann's cursor must be gone from the list,
  // not stay at its last place.
  EXPECT_TRUE(b->applyAwareness(a->setAwarenessNull()).isEmpty());
}

}  // namespace
}  // namespace quorvel
