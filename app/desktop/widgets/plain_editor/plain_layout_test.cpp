/*
 * Checks layout positions and lookups, in-place replacement, the text diff and the reading of
 * stored documents against small documents whose positions are worked out by hand. Layouts come
 * from JSON parsed by blocks(), apart from one deeply nested node built in code. The replacement
 * test turns two layouts into strings with describe(), one changed in place and one built from the
 * resulting blocks, and then looks up the textblocks it held from before the change. The diff
 * cases are also applied to the old text, which has to give the new one.
 */
#include "desktop/widgets/plain_editor/plain_layout.h"

#include <gtest/gtest.h>

#include <limits>

#include "test_support.h"

namespace quorvel {
namespace {

// The parsed array is the loop's range, so it lives until the loop ends; append copies each block
// out of it. That copy recurses through the tree, so the deep nesting test does not build its node
// here.
QList<Json> blocks(const char* json) {
  QList<Json> out;
  for (const Json& block : Json::parse(json)) out.append(block);
  return out;
}

// A node with content takes one position to open and one to close, text takes one per code unit,
// and the rule takes one. "Hi" has its text at 1..3 and its paragraph ends at 4. The list opens at
// 4, its item at 5 and the inner paragraph at 6, so "a" lies at 7..8, and three closings bring the
// list's end to 11. The rule fills 11..12.
const char* kWorkedExample = R"([
  {"type": "paragraph", "content": [{"type": "text", "text": "Hi"}]},
  {"type": "bulletList", "content": [{"type": "listItem", "content": [
    {"type": "paragraph", "content": [{"type": "text", "text": "a"}]}]}]},
  {"type": "horizontalRule"}])";

TEST(PlainLayout, PlacesTheWorkedExample) {
  const PlainLayout layout = PlainLayout::of(blocks(kWorkedExample));
  // There is one start more than there are blocks: the last entry is the end of the document, so a
  // block's end can be read as the next entry.
  EXPECT_EQ(layout.blockStarts(), (QList<qint64>{0, 4, 11, 12}));
  EXPECT_EQ(layout.size(), 12);
  ASSERT_EQ(layout.textblocks().size(), 2u);
  EXPECT_EQ(layout.textblocks()[0]->start(), 1);
  EXPECT_EQ(layout.textblocks()[1]->start(), 7);
  EXPECT_EQ(layout.textblocks()[1]->path(), (QList<int>{1, 0, 0}));
  EXPECT_EQ(layout.textblocks()[1]->block(), 1);
  ASSERT_EQ(layout.atoms().size(), 1);
  EXPECT_EQ(layout.atoms()[0].pos, 11);
  EXPECT_EQ(layout.textblockAt({1, 0, 0}), layout.textblocks()[1].get());
  // The path {1, 0} leads to the list item, which holds a textblock but is not one itself.
  EXPECT_EQ(layout.textblockAt({1, 0}), nullptr);
  EXPECT_EQ(PlainLayout::pathKey({0, 1, 3}), QStringLiteral("0.1.3"));

  // The expected answers for one position. In these rows the near textblock is the first that ends
  // at or after the position, else the last: 4 gives "a" although "Hi" ends only one position
  // before it. A position on a block boundary belongs to the block that starts there, and one at
  // or past the document's end to the last block.
  struct Lookup {
    qint64 position;
    int textblock;  // index, -1 for none
    int near;
    int blockIndex;
  };
  for (const Lookup& c : {Lookup{0, -1, 0, 0}, Lookup{1, 0, 0, 0}, Lookup{3, 0, 0, 0}, Lookup{4, -1, 1, 1},
                          Lookup{6, -1, 1, 1}, Lookup{7, 1, 1, 1}, Lookup{8, 1, 1, 1}, Lookup{9, -1, 1, 1},
                          Lookup{11, -1, 1, 2}, Lookup{12, -1, 1, 2}, Lookup{40, -1, 1, 2}}) {
    const PlainTextblock* found = layout.textblockFor(c.position);
    EXPECT_EQ(found, c.textblock < 0 ? nullptr : layout.textblocks()[c.textblock].get()) << c.position;
    EXPECT_EQ(layout.textblockNear(c.position), layout.textblocks()[c.near].get()) << c.position;
    EXPECT_EQ(layout.blockIndexFor(c.position), c.blockIndex) << c.position;
  }
  EXPECT_NE(layout.atomAt(11), nullptr);
  EXPECT_EQ(layout.atomAt(10), nullptr);
}

TEST(PlainLayout, EmptyDocumentAndEmptyTextblocks) {
  const PlainLayout none = PlainLayout::of({});
  // Even without blocks the closing entry is there, so the list of starts is not empty.
  EXPECT_EQ(none.blockStarts(), QList<qint64>{0});
  EXPECT_EQ(none.size(), 0);
  EXPECT_EQ(none.blockIndexFor(5), 0);
  EXPECT_EQ(none.textBetween(0, 10), QString());
  EXPECT_EQ(none.textblockNear(3), nullptr);

  // An empty paragraph still takes two positions, its opening and its closing. The two cover 0..2
  // and 2..4, and their empty texts sit at 1 and 3, the only positions that find them.
  const PlainLayout layout = PlainLayout::of(blocks(R"([{"type": "paragraph"}, {"type": "paragraph"}])"));
  EXPECT_EQ(layout.textblockFor(1), layout.textblocks()[0].get());
  EXPECT_EQ(layout.textblockFor(0), nullptr);
  EXPECT_EQ(layout.textblockFor(2), nullptr);
  EXPECT_EQ(layout.textblockFor(3), layout.textblocks()[1].get());
}

TEST(PlainLayout, TextBetweenJoinsBlocksAndGivesCitationsWhole) {
  const PlainLayout layout = PlainLayout::of(blocks(R"([
    {"type": "paragraph", "content": [{"type": "text", "text": "ab"}]},
    {"type": "paragraph"},
    {"type": "paragraph", "content": [{"type": "text", "text": "cd"}]}])"));
  // ab: 1..3, empty: 5, cd: 7..9.
  EXPECT_EQ(layout.textBetween(0, 10), QStringLiteral("ab\n\ncd"));
  EXPECT_EQ(layout.textBetween(0, 10, QStringLiteral("\n\n")), QStringLiteral("ab\n\n\n\ncd"));
  // The range touches "ab" only at its end, 3, which adds neither text nor a separator. The empty
  // paragraph at 5 counts as an empty line, so one separator stands before "c".
  EXPECT_EQ(layout.textBetween(3, 8), QStringLiteral("\nc"));  // the empty block lies wholly inside
  EXPECT_EQ(layout.textBetween(5, 8), QStringLiteral("\nc"));
  // From 6 the empty paragraph's text position is already behind, so its line and separator are
  // gone.
  EXPECT_EQ(layout.textBetween(6, 8), QStringLiteral("c"));

  // The citation takes one code unit in the text whatever the length of its label, and so does the
  // hard break: 4 + 1 + 1 + 2 gives the length 8. Its label is empty, so the text for reading
  // falls back to the keys.
  const PlainLayout cited = PlainLayout::of(blocks(R"([{"type": "paragraph", "content": [
    {"type": "text", "text": "see "},
    {"type": "citation", "attrs": {"paperIds": "7", "keys": "smith2020", "label": ""}},
    {"type": "hardBreak"},
    {"type": "text", "text": "ok", "marks": [{"type": "bold"}]}]}])"));
  const PlainTextblock& tb = *cited.textblocks()[0];
  EXPECT_EQ(tb.text(), QStringLiteral("see \uFFFC\nok"));
  EXPECT_EQ(tb.length(), 8);
  // Offsets count the citation as one unit, so [3, 5) is the space at 3 and the citation at 4, yet
  // the answer is ten characters long.
  EXPECT_EQ(tb.plainText(3, 5), QStringLiteral(" smith2020"));
  EXPECT_EQ(tb.plainText(4, 5), QStringLiteral("smith2020"));
  EXPECT_TRUE(tb.runs()[2].isHardBreak());
  EXPECT_TRUE(tb.runs()[3].hasMark(QStringLiteral("bold")));
  EXPECT_EQ(tb.runs()[0].toString(), QStringLiteral("PlainRun(0, \"see \", text)"));
  // With the label and the keys both empty, the fixed word is the last resort.
  PlainRun bare;
  bare.node = Json::parse(R"({"type": "citation", "attrs": {"label": "", "keys": ""}})");
  EXPECT_EQ(bare.label(), QStringLiteral("citation"));
}

TEST(PlainLayout, HeadingLevelsAndDeepNesting) {
  const PlainLayout layout = PlainLayout::of(blocks(R"([{"type": "heading"}, {"type": "paragraph"},
                                                        {"type": "heading", "attrs": {"level": 3.7}}])"));
  // A heading without a level counts as level 1, a paragraph has none, and a fraction is cut off,
  // not rounded: 3.7 gives 3.
  EXPECT_EQ(layout.textblocks()[0]->headingLevel(), 1);
  EXPECT_EQ(layout.textblocks()[1]->headingLevel(), std::nullopt);
  EXPECT_EQ(layout.textblocks()[2]->headingLevel(), 3);
  // A member's document may carry any number: past int it is held to int,
  // past qint64 it reads as absent.
  const PlainLayout odd = PlainLayout::of(blocks(R"([{"type": "heading", "attrs": {"level": 1e10}},
                                 {"type": "heading", "attrs": {"level": -1e10}},
                                 {"type": "heading", "attrs": {"level": 1e300}}])"));
  EXPECT_EQ(odd.textblocks()[0]->headingLevel(), std::numeric_limits<int>::max());
  EXPECT_EQ(odd.textblocks()[1]->headingLevel(), std::numeric_limits<int>::min());
  EXPECT_EQ(odd.textblocks()[2]->headingLevel(), 1);

  // Deep nesting is walked without recursion (a copy of the tree would
  // recurse, so the test moves it in).
  Json node{{"type", "paragraph"}, {"content", Json::array({Json{{"type", "text"}, {"text", "x"}}})}};
  // Each blockquote adds one opening before the text and one closing after it. The text therefore
  // starts at 3000 + 1, and the size is 2 * 3000 plus the paragraph's own opening, letter and
  // closing.
  constexpr int depth = 3000;
  for (int i = 0; i < depth; ++i) {
    Json wrapper{{"type", "blockquote"}, {"content", Json::array()}};
    // The inner node is moved into the wrapper and the wrapper back into node, so no step copies
    // the tree built so far.
    wrapper["content"].push_back(std::move(node));
    node = std::move(wrapper);
  }
  QList<Json> list;
  list.append(std::move(node));
  const PlainLayout deep = PlainLayout::of(list);
  ASSERT_EQ(deep.textblocks().size(), 1u);
  EXPECT_EQ(deep.textblocks()[0]->start(), depth + 1);
  EXPECT_EQ(deep.size(), 2 * depth + 3);
  EXPECT_EQ(plainTextContent(list[0]), QStringLiteral("x"));
}

// Everything a layout answers, for comparing two.
std::string describe(const PlainLayout& layout) {
  std::string out = "size " + std::to_string(layout.size()) + "; starts";
  for (const qint64 start : layout.blockStarts()) out += " " + std::to_string(start);
  for (qsizetype block = 0; block < layout.blockCount(); ++block) {
    const auto [first, count] = layout.textblocksOf(block);
    out += "; block " + layout.block(block).dump() + " from " + std::to_string(first) + " x" +
           std::to_string(count);
  }
  for (const auto& tb : layout.textblocks()) {
    out += "; tb " + PlainLayout::pathKey(tb->path()).toStdString() + " at " + std::to_string(tb->start()) +
           " " + tb->text().toStdString();
  }
  for (const PlainAtomBlock& atom : layout.atoms())
    out += "; atom " + PlainLayout::pathKey(atom.path).toStdString() + " at " + std::to_string(atom.pos);
  // Goes one position past the end, so the answer for a position outside the document is compared
  // as well.
  for (qint64 p = 0; p <= layout.size() + 1; ++p) out += " " + std::to_string(layout.blockIndexFor(p));
  return out;
}

// Replacing blocks in place answers what a layout read afresh from the same
// blocks answers, and the blocks after the change keep their textblock
// objects, moved: a field holding one follows its block.
TEST(PlainLayout, AReplacementInPlaceIsTheLayoutReadAfreshAndMovesTheRest) {
  // Six blocks with five textblocks: "one", "a", "b", "two" and the empty last paragraph. The
  // cases below name their blocks by index in this list, so a block added or removed here shifts
  // them all.
  const char* start = R"([
    {"type": "paragraph", "content": [{"type": "text", "text": "one"}]},
    {"type": "horizontalRule"},
    {"type": "bulletList", "content": [
      {"type": "listItem", "content": [{"type": "paragraph", "content": [{"type": "text", "text": "a"}]}]},
      {"type": "listItem", "content": [{"type": "paragraph", "content": [{"type": "text", "text": "b"}]}]}]},
    {"type": "paragraph", "content": [{"type": "text", "text": "two"}]},
    {"type": "writingImage", "attrs": {"src": "x.png"}},
    {"type": "paragraph"}])";
  // The blocks [from, to) give way to those in `blocks`; equal ends insert, and an empty array
  // removes.
  struct Case {
    const char* name;
    qint64 from;
    qint64 to;
    const char* blocks;
  };
  // The cases change the number of positions, of blocks and of textblocks, each of which moves
  // what follows differently. Typing "once" for "one" moves "a" from 9 to 10 and leaves its path
  // alone; removing the rule moves it to 8 and its path from {2, 0, 0} to {1, 0, 0}.
  const Case cases[] = {
      {"a letter typed in the first block", 0, 1,
       R"([{"type": "paragraph", "content": [{"type": "text", "text": "once"}]}])"},
      {"a letter taken from a list", 2, 3,
       R"([{"type": "bulletList", "content": [
         {"type": "listItem", "content": [{"type": "paragraph"}]},
         {"type": "listItem", "content": [{"type": "paragraph", "content": [{"type": "text", "text": "b"}]}]}]}])"},
      {"a list item more", 2, 3,
       R"([{"type": "bulletList", "content": [
         {"type": "listItem", "content": [{"type": "paragraph", "content": [{"type": "text", "text": "a"}]}]},
         {"type": "listItem", "content": [{"type": "paragraph"}]},
         {"type": "listItem", "content": [{"type": "paragraph", "content": [{"type": "text", "text": "b"}]}]}]}])"},
      {"a block split in two", 0, 1,
       R"([{"type": "paragraph", "content": [{"type": "text", "text": "o"}]},
           {"type": "paragraph", "content": [{"type": "text", "text": "ne"}]}])"},
      {"two blocks joined", 3, 5,
       R"([{"type": "paragraph", "content": [{"type": "text", "text": "two!"}]}])"},
      {"the rule removed", 1, 2, "[]"},
      {"blocks added at the end", 6, 6, R"([{"type": "horizontalRule"}, {"type": "paragraph"}])"},
      {"the same block again", 3, 4,
       R"([{"type": "paragraph", "content": [{"type": "text", "text": "two"}]}])"},
      {"everything replaced", 0, 6, R"([{"type": "paragraph"}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainLayout layout = PlainLayout::of(blocks(start));
    // Read before the replacement, while c.to still indexes the old blocks. When the replacement
    // reaches the end there is no block c.to to ask about, and -1 stands for nothing held.
    const qsizetype afterFirst = c.to < layout.blockCount() ? layout.textblocksOf(c.to).first : -1;
    // The shared pointers keep the old objects alive through the replacement, so a new textblock
    // cannot turn up at an old address and pass for the same one. The index is held at 0 because
    // an iterator before begin() is not valid; the next line then empties the list for that case.
    std::vector<std::shared_ptr<const PlainTextblock>> held(
        layout.textblocks().begin() + std::max<qsizetype>(afterFirst, 0), layout.textblocks().end());
    if (afterFirst < 0) held.clear();
    const QList<Json> replacement = blocks(c.blocks);
    layout.replace(c.from, c.to, replacement);
    // The expected blocks are parsed again and edited as a plain list, so nothing is shared with
    // the layout under test.
    QList<Json> expected = blocks(start);
    expected.remove(c.from, c.to - c.from);
    for (qsizetype i = 0; i < replacement.size(); ++i) expected.insert(c.from + i, replacement[i]);
    EXPECT_EQ(describe(layout), describe(PlainLayout::of(expected)));
    for (const auto& tb : held) {
      // The path is read from the held object after the replacement. It must already name the new
      // place, and the layout must hold this very object there, not an equal one.
      EXPECT_EQ(layout.textblockAt(tb->path()), tb.get()) << PlainLayout::pathKey(tb->path()).toStdString();
    }
  }
}

TEST(PlainDiff, FindsTheOneReplacementSlidingToTheCaret) {
  struct Case {
    const char* name;
    QString before;
    QString after;
    std::optional<qint64> cursor;
    PlainDiff expected;
  };
  // The two emoji share their high surrogate and differ in the low one. A comparison by code units
  // would start the change between the halves; the cases expect it to start at the high half and
  // to replace both units.
  const QString smile = QStringLiteral("\U0001F600");
  const QString laugh = QStringLiteral("\U0001F602");
  // An "a" added to "aa" could have gone in at 0, 1 or 2, and the texts alone cannot tell which.
  // With the caret at 1 the inserted letter has to end there, so it starts at 0; without a caret
  // the longest common beginning wins and gives 2. Equal texts give an empty change at their end.
  const Case cases[] = {
      {"caret after the first", "aa", "aaa", 1, {0, 0, "a"}},
      {"caret after the second", "aa", "aaa", 2, {1, 0, "a"}},
      {"no caret", "aa", "aaa", std::nullopt, {2, 0, "a"}},
      {"deletion", "abcd", "ad", std::nullopt, {1, 2, ""}},
      {"same text", "abc", "abc", std::nullopt, {3, 0, ""}},
      {"pair replaced", "x" + smile, "x" + laugh, std::nullopt, {1, 2, laugh}},
      {"pair after a common high half", smile + "y", laugh + "y", std::nullopt, {0, 2, laugh}},
  };
  for (const Case& c : cases) {
    const PlainDiff diff = plainDiff(c.before, c.after, c.cursor);
    EXPECT_EQ(diff, c.expected) << c.name << ": " << diff.start << " " << diff.removed << " "
                                << diff.inserted.toStdString();
    // Guards the table too: an expected row that does not lead from the old text to the new one
    // fails here.
    QString applied = c.before;
    applied.replace(diff.start, diff.removed, diff.inserted);
    EXPECT_EQ(applied, c.after) << c.name;
  }
}

TEST(PlainBlocksOf, ReadsOnlyStoredDocuments) {
  // Covers text that is no JSON, broken JSON, an object of another type, an array, and empty or
  // blank text.
  for (const char* notADocument :
       {"# Markdown", "{not json", R"({"type": "paragraph"})", "[1, 2]", "", "  "}) {
    EXPECT_FALSE(plainBlocksOf(QString::fromUtf8(notADocument))) << notADocument;
  }
  // Leading spaces are accepted, and a document without content is still a document: the answer
  // holds an empty list, which differs from no answer.
  EXPECT_EQ(plainBlocksOf(QStringLiteral(R"(  {"type": "doc"})")), QList<Json>{});
  const auto two = plainBlocksOf(QStringLiteral(R"({"type": "doc", "content": [
    {"type": "paragraph", "content": [{"type": "text", "text": "a"}]},
    {"type": "paragraph", "content": [{"type": "text", "text": "b"}]}]})"));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2);
  // The blocks are put back under a document node to show that texts of separate blocks are joined
  // with nothing between them.
  Json doc{{"type", "doc"}, {"content", Json::array()}};
  for (const Json& block : *two) doc["content"].push_back(block);
  EXPECT_EQ(plainTextContent(doc), QStringLiteral("ab"));
  // Nested beyond what outside JSON may be: no document.
  EXPECT_FALSE(plainBlocksOf(QStringLiteral(R"({"type": "doc", "content": )") +
                             QString(400, QLatin1Char('[')) + QString(400, QLatin1Char(']')) +
                             QLatin1Char('}')));
}

}  // namespace
}  // namespace quorvel
