/*
 * Pins down how note Markdown is read into a JSON block tree by markdownToBlocks and written back
 * by blocksToMarkdown. Tables of cases check each direction by exact text, with trees dumped to
 * strings so that both sides meet in one form. Constructs the reader does not model travel as code
 * blocks marked with kRawMarkdownLanguage and come out again unfenced, which several tests lean
 * on. Seeded random notes then go from text to tree to text to tree and must settle after the
 * first writing. A small table checks which addresses isSafeHref accepts. The last test takes a
 * cached writer and a plain one through a series of edits on one block list, so the order of its
 * steps counts.
 */
#include "features/notes/note_markdown.h"

#include <gtest/gtest.h>

#include <random>

#include "models/project_note.h"
#include "models/safe_href.h"
#include "test_support.h"

namespace quorvel {
namespace {

// One row of the block table. The expected side is the whole block array, not just the block of
// interest, so a stray extra block or a missing one fails the row as well.
struct ReadCase {
  const char* name;
  // Held as a QString so that a row can join literals. The row with the 0x01 character needs that:
  // a hex escape takes in as many hex digits as follow, so "a\x01b" would hold the single
  // character 0x1B in place of 0x01 and a "b".
  QString markdown;
  // Absent fields are part of the expectation. An empty paragraph has no "content" key at all, and
  // an ordered list carries "start" only when it does not begin at 1: "3. a" gives attrs with
  // start 3, while "1. a" gives a list with no attrs.
  const char* blocks;  // JSON text
};

// Expected text takes the same way through Json as the actual value before the two are compared,
// so the line breaks and indentation inside the raw string literals have no effect on the outcome.
Json parsed(const char* text) { return Json::parse(text); }

// Dumped without an indent, the tree becomes one line of UTF-8, which fromStdString decodes.
// Comparing these strings is a little stricter than comparing Json values, since a level of 1 and
// one of 1.0 print differently.
QString print(const Json& json) { return QString::fromStdString(json.dump()); }

// Three fallbacks run through the rows. Input without any block still gives one empty paragraph.
// Math, HTML blocks, link definitions, footnotes and tables become a code block with the raw
// language whose text is the source, delimiters and line ends included. A near miss stays
// paragraph text: "#Title" lacks the space, "####### x" has one hash too many, and a table whose
// delimiter row has three cells under a two-cell header is no table.
TEST(NoteMarkdownReader, BlockStructure) {
  // Some rows turn on columns or context. In "a\tb" the tab starts at column 1 and runs to column
  // 4, hence three spaces. A fence indented by two takes up to two spaces off each line, so "
  // a" keeps two and " b" keeps none. "---" right under text makes a level 2 heading, but after a
  // blank line it is a rule. "1. b" may end a paragraph, while "2. b" is joined to it, so that a
  // number wrapped to a line start does not begin a list.
  const ReadCase cases[] = {
      {"empty", "", R"J([{"type":"paragraph"}])J"},
      {"blank lines only", "\n  \n\t\n", R"J([{"type":"paragraph"}])J"},
      {"carriage returns", "a\r\nb\rc",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a b c"}]}])J"},
      {"marker character", QStringLiteral("a\x01") + "b",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a b"}]}])J"},
      {"closed atx", "# Title #",
       R"J([{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Title"}]}])J"},
      {"hash without space", "#Title",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"#Title"}]}])J"},
      {"seven hashes", "####### x",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"####### x"}]}])J"},
      {"empty heading", "# #", R"J([{"type":"heading","attrs":{"level":1}}])J"},
      {"setext 1", "Title\n===",
       R"J([{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Title"}]}])J"},
      {"setext 2", "Title\n---",
       R"J([{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Title"}]}])J"},
      {"rule after blank", "a\n\n---",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a"}]},{"type":"horizontalRule"}])J"},
      {"spaced stars rule", "* * *", R"J([{"type":"horizontalRule"}])J"},
      {"two items", "- a\n- b",
       R"J([{"type":"bulletList","content":[
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]}])J"},
      {"bullet change", "- a\n+ b",
       R"J([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]}]},
           {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]}])J"},
      {"ordered delimiter change", "1. a\n1) b",
       R"J([{"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]}]},
           {"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]}])J"},
      {"ordered start", "3. a\n4. b",
       R"J([{"type":"orderedList","attrs":{"start":3},"content":[
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]}])J"},
      {"later numbers ignored", "1. a\n5. b",
       R"J([{"type":"orderedList","content":[
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]}])J"},
      {"loose items one list", "- a\n\n- b",
       R"J([{"type":"bulletList","content":[
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]}])J"},
      {"empty marker then indented", "-\n  foo",
       R"J([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"foo"}]}]}]}])J"},
      {"task box literal", "- [ ] task",
       R"J([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"[ ] task"}]}]}]}])J"},
      {"lazy item line", "- a\nb",
       R"J([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a b"}]}]}]}])J"},
      {"ordered 2 does not interrupt", "text\n2. b",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"text 2. b"}]}])J"},
      {"ordered 1 interrupts", "text\n1. b",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"text"}]},
           {"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]}])J"},
      {"nested list and code in item", "- a\n  - b\n\n  ```\n  x\n  ```",
       R"J([{"type":"bulletList","content":[{"type":"listItem","content":[
           {"type":"paragraph","content":[{"type":"text","text":"a"}]},
           {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]},
           {"type":"codeBlock","content":[{"type":"text","text":"x"}]}]}]}])J"},
      {"lazy quote", "> a\nb",
       R"J([{"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"a b"}]}]}])J"},
      {"two quotes", "> a\n\n> b",
       R"J([{"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},
           {"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}])J"},
      {"empty quote", ">", R"J([{"type":"blockquote","content":[{"type":"paragraph"}]}])J"},
      {"fence with language", "```js\ncode\n```",
       R"J([{"type":"codeBlock","attrs":{"language":"js"},"content":[{"type":"text","text":"code"}]}])J"},
      {"fence closed at once", "```\n```", R"J([{"type":"codeBlock"}])J"},
      {"unclosed fence", "```\na\n\nb",
       R"J([{"type":"codeBlock","content":[{"type":"text","text":"a\n\nb"}]}])J"},
      {"tilde fence holds backticks", "~~~\n```\n~~~",
       R"J([{"type":"codeBlock","content":[{"type":"text","text":"```"}]}])J"},
      {"backtick in info", "``` a`b\nx",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"``` a`b x"}]}])J"},
      {"indented fence", "  ```\n    a\n b\n  ```",
       R"J([{"type":"codeBlock","content":[{"type":"text","text":"  a\nb"}]}])J"},
      {"one-line math", "$$x$$",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"$$x$$"}]}])J"},
      {"three-line math", "$$\nx\n$$",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"$$\nx\n$$"}]}])J"},
      {"html block", "<div>\nhi\n</div>",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"<div>\nhi\n</div>"}]}])J"},
      {"lone tag does not interrupt", "text\n<span>",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"text <span>"}]}])J"},
      {"block tag interrupts", "text\n<div>",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"text"}]},
           {"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"<div>"}]}])J"},
      // HTML keeps its line ends, which a text node cannot hold: such a
      // paragraph stays as written.
      {"tag over a line end", "x  \n[<b  \nc>](https://e.org)",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"x  \n[<b  \nc>](https://e.org)"}]}])J"},
      {"comment over a line end", "x <!-- a\\\nb -->",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"x <!-- a\\\nb -->"}]}])J"},
      // A block that ends at a marker goes on over blank lines.
      {"script to its end", "<script>\na\n\nb</script>\nc",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"<script>\na\n\nb</script>"}]},
           {"type":"paragraph","content":[{"type":"text","text":"c"}]}])J"},
      {"html start interrupts", "text\n<div class=x>hi",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"text"}]},
           {"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"<div class=x>hi"}]}])J"},
      {"definition", "[a]: /url\n  \"title\"",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"[a]: /url\n  \"title\""}]}])J"},
      {"footnote definition", "[^1]: note",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"[^1]: note"}]}])J"},
      {"table", "a | b\n--- | ---\n1 | 2",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"a | b\n--- | ---\n1 | 2"}]}])J"},
      {"table cell counts differ", "a | b\n--- | --- | ---",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a | b --- | --- | ---"}]}])J"},
      {"tab indents code", "\tcode", R"J([{"type":"codeBlock","content":[{"type":"text","text":"code"}]}])J"},
      {"tab expands in text", "a\tb",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a   b"}]}])J"},
      {"two-space break", "a  \nb",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"text","text":"b"}]}])J"},
      {"backslash break", "a\\\nb",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"text","text":"b"}]}])J"},
      {"double backslash is soft", "a\\\\\nb",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a\\ b"}]}])J"},
      // A line end in a code span stays as written, a space, in containers
      // too; outside the span it still breaks.
      {"code over a quote's lazy line", "> `a  \nb`",
       R"J([{"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"a   b","marks":[{"type":"code"}]}]}]}])J"},
      {"code over a list item's lines", "- `a\\\n  b` c\\\nd",
       R"J([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[
           {"type":"text","text":"a\\ b","marks":[{"type":"code"}]},{"type":"text","text":" c"},{"type":"hardBreak"},{"type":"text","text":"d"}]}]}]}])J"},
      {"code in bold is raw", "**`x`**",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"**`x`**"}]}])J"},
      {"code alone", "`x`",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"code"}]}]}])J"},
  };
  // EXPECT rather than ASSERT in the loop lets the later rows run after one fails, and the row's
  // name in the message tells which one it was.
  for (const ReadCase& each : cases) {
    EXPECT_EQ(print(markdownToBlocks(each.markdown)), print(parsed(each.blocks))) << each.name;
  }
}

// A quote `depth` levels deep around "x".
QString nestedQuote(int depth) { return QString(depth, u'>') + QStringLiteral(" x"); }

// The block `levels` quotes down.
Json innermost(Json blocks, int levels) {
  // Goes down through the first block of each level only. The right side is copied out before the
  // old tree is replaced, so assigning a part of blocks to blocks itself works. at() throws when a
  // level is missing, so a tree that is too shallow fails here and is not mistaken for an empty
  // one.
  for (int i = 0; i < levels; ++i) blocks = blocks.at(0).at("content");
  return blocks;
}

// Fixes the exact edge of the nesting limit from both sides. Up to 24 containers the content is
// read as usual; a 25th is still made, but what it holds is no longer parsed and is kept as a raw
// block. Moving the limit means changing the 24s and 25s here together with the 25 repeats and
// five leftover markers in the last check.
TEST(NoteMarkdownReader, ContainersBeyondTwentyFourLevelsStayRaw) {
  // Going down 24 levels yields the content of the 24th quote, which is still a real paragraph.
  const Json kept = innermost(markdownToBlocks(nestedQuote(24)), 24);
  EXPECT_EQ(print(kept), R"J([{"type":"paragraph","content":[{"type":"text","text":"x"}]}])J");
  // One more ">" and the 25th quote holds a raw block, although the "x" in it is plain text. With
  // 30 markers, 25 turn into quotes and 30 - 25 = 5 remain, so the raw text is ">>>>> x". The
  // writer puts "> " before it once for each quote and leaves the five as they were, without
  // spaces between them.
  const Json raw = innermost(markdownToBlocks(nestedQuote(25)), 25);
  EXPECT_EQ(
      print(raw),
      R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"x"}]}])J");
  // Written back, the raw lines stay as the deepest container saw them.
  EXPECT_EQ(blocksToMarkdown(markdownToBlocks(nestedQuote(30))),
            QStringLiteral("> ").repeated(25) + ">>>>> x");
}

// One row of the inline table. Unlike ReadCase it expects only the content of a paragraph, so its
// text has to read as exactly one block.
struct InlineCase {
  const char* name;
  QString text;
  const char* content;  // the paragraph's content as JSON text
};

TEST(NoteMarkdownReader, InlineMarks) {
  // The order of marks on a node is part of the result: bold comes before italic for "***b***".
  // Padding in code loses one space at each end, so "` a `" gives "a", but a span of nothing
  // except spaces keeps them both. Neighbouring text with equal marks forms one node, which is why
  // a failed delimiter does not split the text around it.
  const InlineCase cases[] = {
      {"italic", "a *b* c",
       R"J([{"type":"text","text":"a "},{"type":"text","text":"b","marks":[{"type":"italic"}]},{"type":"text","text":" c"}])J"},
      {"bold", "a **b** c",
       R"J([{"type":"text","text":"a "},{"type":"text","text":"b","marks":[{"type":"bold"}]},{"type":"text","text":" c"}])J"},
      {"bold italic", "a ***b*** c",
       R"J([{"type":"text","text":"a "},{"type":"text","text":"b","marks":[{"type":"bold"},{"type":"italic"}]},{"type":"text","text":" c"}])J"},
      {"intraword underscore", "snake_case_name", R"J([{"type":"text","text":"snake_case_name"}])J"},
      {"underscore italic", "_a_", R"J([{"type":"text","text":"a","marks":[{"type":"italic"}]}])J"},
      {"intraword star", "2*3*4",
       R"J([{"type":"text","text":"2"},{"type":"text","text":"3","marks":[{"type":"italic"}]},{"type":"text","text":"4"}])J"},
      {"unbalanced opener", "**a*",
       R"J([{"type":"text","text":"*"},{"type":"text","text":"a","marks":[{"type":"italic"}]}])J"},
      {"unbalanced closer", "*a**",
       R"J([{"type":"text","text":"a","marks":[{"type":"italic"}]},{"type":"text","text":"*"}])J"},
      {"strike", "~~a~~", R"J([{"type":"text","text":"a","marks":[{"type":"strike"}]}])J"},
      {"single tilde", "~a~", R"J([{"type":"text","text":"~a~"}])J"},
      {"triple tilde", "x ~~~a~~~", R"J([{"type":"text","text":"x ~~~a~~~"}])J"},
      {"code span", "`a`", R"J([{"type":"text","text":"a","marks":[{"type":"code"}]}])J"},
      {"double fence", "`` a`b ``", R"J([{"type":"text","text":"a`b","marks":[{"type":"code"}]}])J"},
      {"padded", "` a `", R"J([{"type":"text","text":"a","marks":[{"type":"code"}]}])J"},
      {"spaces only", "x `  `",
       R"J([{"type":"text","text":"x "},{"type":"text","text":"  ","marks":[{"type":"code"}]}])J"},
      {"unmatched backticks", "a ``b", R"J([{"type":"text","text":"a ``b"}])J"},
      {"escaped stars", "\\*a\\*", R"J([{"type":"text","text":"*a*"}])J"},
      {"backslash before letter", "\\a", R"J([{"type":"text","text":"\\a"}])J"},
      {"balanced parentheses", "[x](https://e.org/a_(b))",
       R"J([{"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"https://e.org/a_(b)"}}]}])J"},
      {"angle destination", "[x](<https://e.org/(a>)",
       R"J([{"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"https://e.org/(a"}}]}])J"},
      {"double-quoted title", "[x](https://e.org \"T\")",
       R"J([{"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"https://e.org","title":"T"}}]}])J"},
      {"single-quoted title", "[x](https://e.org 'T')",
       R"J([{"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"https://e.org","title":"T"}}]}])J"},
      {"parenthesised title", "[x](https://e.org (T))",
       R"J([{"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"https://e.org","title":"T"}}]}])J"},
      {"quote glued to destination", "[x](https://e.org\"T\")",
       R"J([{"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"https://e.org\"T\""}}]}])J"},
      {"link in link label", "[a [b](https://c)](https://d)",
       R"J([{"type":"text","text":"[a "},{"type":"text","text":"b","marks":[{"type":"link","attrs":{"href":"https://c"}}]},{"type":"text","text":"](https://d)"}])J"},
      {"wiki kind must match", "[[paper2:1|x]]", R"J([{"type":"text","text":"[[paper2:1|x]]"}])J"},
      {"inline math literal", "$x$ and $$y$$", R"J([{"type":"text","text":"$x$ and $$y$$"}])J"},
      {"dollars", "$5 and $6", R"J([{"type":"text","text":"$5 and $6"}])J"},
      {"literal spans", "<span> <!-- c --> <a:b> <me@e.org> ![alt](src) [^1]",
       R"J([{"type":"text","text":"<span> <!-- c --> <a:b> <me@e.org> ![alt](src) [^1]"}])J"},
      {"star inside html span", "<b x=*y*>", R"J([{"type":"text","text":"<b x=*y*>"}])J"},
      {"breaks at the ends go", "a  \nb",
       R"J([{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"text","text":"b"}])J"},
      {"tag in a link label", "x  \n[<b c>](https://e.org)",
       R"J([{"type":"text","text":"x"},{"type":"hardBreak"},{"type":"text","text":"<b c>","marks":[{"type":"link","attrs":{"href":"https://e.org"}}]}])J"},
      {"link the dialect does not follow", "see [x](/a b) and [y](rel \"t\")",
       R"J([{"type":"text","text":"see [x](/a b) and [y](rel \"t\")"}])J"},
      {"math still ends at a break", "$a  \nb$",
       R"J([{"type":"text","text":"$a"},{"type":"hardBreak"},{"type":"text","text":"b$"}])J"},
  };
  for (const InlineCase& each : cases) {
    const Json blocks = markdownToBlocks(each.text);
    // ASSERT, because blocks[0] on an empty const array has no element to refer to. It leaves the
    // test at the first such row, so the rows after it do not run.
    ASSERT_EQ(blocks.size(), 1u) << each.name;
    // value() supplies an empty array when the paragraph has no "content" key. Indexing a const
    // object with a missing key is not allowed, so a row that unexpectedly reads as an empty
    // paragraph is reported as a mismatch this way.
    EXPECT_EQ(print(blocks[0].value("content", Json::array())), print(parsed(each.content))) << each.name;
  }
}

// The text of a wiki link is chosen in three steps: the label after the bar if there is one, else
// the title of the link with the same kind and id, else "Unavailable link". Labels are taken
// literally, so "**x**" keeps its stars and gets no bold mark. Two links in a row with the same
// target merge into one text node, "a" and "b" becoming "ab".
TEST(NoteMarkdownReader, WikiLinksKeepTheLabelWritten) {
  // Only paper 5 is known here. The rows with note 9 therefore exercise the case where no title
  // can be found.
  const QList<NoteLink> links{
      NoteLink::fromJson(shareJson(Json{{"kind", "paper"}, {"id", "5"}, {"title", "Paper title"}}))};
  struct Case {
    QString text;
    const char* content;
  } const cases[] = {
      {"[[paper:5|mine]]",
       R"J([{"type":"text","text":"mine","marks":[{"type":"link","attrs":{"href":"quorvel://paper/5"}}]}])J"},
      {"[[paper:5]]",
       R"J([{"type":"text","text":"Paper title","marks":[{"type":"link","attrs":{"href":"quorvel://paper/5"}}]}])J"},
      {"[[note:9]]",
       R"J([{"type":"text","text":"Unavailable link","marks":[{"type":"link","attrs":{"href":"quorvel://note/9"}}]}])J"},
      {"[[note:9|a]][[note:9|b]]",
       R"J([{"type":"text","text":"ab","marks":[{"type":"link","attrs":{"href":"quorvel://note/9"}}]}])J"},
      {"[[note:9|**x**]]",
       R"J([{"type":"text","text":"**x**","marks":[{"type":"link","attrs":{"href":"quorvel://note/9"}}]}])J"},
  };
  for (const Case& each : cases) {
    // The links go in at reading time, since the tree holds nothing but the final text and an
    // href. Whoever reads a note without them loses the titles for good in that tree.
    EXPECT_EQ(print(markdownToBlocks(each.text, links)[0]["content"]), print(parsed(each.content)))
        << each.text.toStdString();
  }
  // Written back, the user's label stays and a missing one takes the title.
  EXPECT_EQ(blocksToMarkdown(markdownToBlocks("see [[paper:5|mine]]", links)), "see [[paper:5|mine]]");
  // This makes a missing label permanent. Once the title is in the tree it looks the same as a
  // label the user wrote, so the writer adds it after the bar, and a later read keeps it even if
  // the title in the links has changed by then.
  EXPECT_EQ(blocksToMarkdown(markdownToBlocks("see [[paper:5]]", links)), "see [[paper:5|Paper title]]");
}

// A target that the reader does not accept costs the link but not the text: the brackets, the
// parentheses and the address all stay in one unmarked text node, so the user still sees what was
// typed.
TEST(NoteMarkdownReader, UnsafeInlineLinksStayLiteral) {
  for (const QString& text : {QStringLiteral("[x](javascript:alert(1))"),
                              QStringLiteral("[x](file:///etc/passwd)"), QStringLiteral("[x](/relative)")}) {
    // The expected node is built from the input itself, which states the rule directly: text in,
    // the same text out, with no marks. Json strings are UTF-8, hence toStdString.
    EXPECT_EQ(print(markdownToBlocks(text)[0]["content"]),
              print(Json::array({Json{{"type", "text"}, {"text", text.toStdString()}}})))
        << text.toStdString();
  }
  // In-app links keep their targets, written back as wiki links.
  EXPECT_EQ(blocksToMarkdown(markdownToBlocks("[Note](quorvel://note/42)")), "[[note:42|Note]]");
}

// The code mark does not combine with bold, italic or link here. Dropping one of the marks would
// change the note, so the whole block is kept as raw source. That goes for the heading too: "# *a
// `b`*" becomes a raw block and is no longer a heading in the tree.
TEST(NoteMarkdownReader, LossyMarksMakeRawBlocks) {
  for (const char* text : {"**`x`**", "[`x`](https://u)", "# *a `b`*"}) {
    const Json blocks = markdownToBlocks(text);
    EXPECT_EQ(blocks[0]["attrs"]["language"], kRawMarkdownLanguage) << text;
    // A raw block is written as its text alone, with no fence and no escapes, which is what brings
    // the source back unchanged.
    EXPECT_EQ(blocksToMarkdown(blocks), text);
  }
}

// In paragraph text a tab is expanded to spaces, but in code and raw blocks the tabs of the source
// must survive. Only the part of a tab that serves as indentation is used up, and it has to be
// counted in columns, not in characters.
TEST(NoteMarkdownReaderFaults, TabsInsideCodeAndRawBlocksAreKept) {
  const Json fenced = markdownToBlocks("```\n\tif (x)\n\t\ty();\n```");
  EXPECT_EQ(fenced[0]["content"][0]["text"], "\tif (x)\n\t\ty();");
  // The leading tab covers columns 0 to 4, which is just the indentation that makes this a code
  // block, so nothing of it is left over. The tab inside the line is content and stays.
  const Json indented = markdownToBlocks("\tcode\there");
  EXPECT_EQ(indented[0]["content"][0]["text"], "code\there");
  // The marker takes column 0 and the first tab reaches column 4. One of its three columns counts
  // as the space after ">", which leaves two. The second tab adds four, so the line is indented by
  // six columns: four make it code and two remain as spaces. The tab between "x" and "y" is not
  // touched.
  const Json quoted = markdownToBlocks(">\t\tx\ty");
  EXPECT_EQ(quoted[0]["content"][0]["content"][0]["text"], "  x\ty");
  // A table is kept as source text, so the tab before the bar must not be expanded as it would be
  // in a paragraph.
  const Json table = markdownToBlocks("a\t| b\n---|---");
  EXPECT_EQ(table[0]["content"][0]["text"], "a\t| b\n---|---");
  EXPECT_EQ(blocksToMarkdown(fenced), "```\n\tif (x)\n\t\ty();\n```");
}

// A fenced block that names the raw language itself would be ambiguous. If it were read as
// ordinary code, its text "| a |" would carry the raw language, and the writer would put it out
// without a fence, turning code into a line of plain Markdown. The reader therefore takes the
// fence lines into the raw text.
TEST(NoteMarkdownReaderFaults, OwnRawFenceReadsBackWithItsFence) {
  const QString text = QStringLiteral("```x-quorvel-markdown\n| a |\n```");
  const Json blocks = markdownToBlocks(text);
  EXPECT_EQ(blocks[0]["attrs"]["language"], kRawMarkdownLanguage);
  // The stored text includes both fence lines, so writing it verbatim gives the input again.
  EXPECT_EQ(blocks[0]["content"][0]["text"], text.toStdString());
  EXPECT_EQ(blocksToMarkdown(blocks), text);
}

// Block math without a closing "$$" stops at a blank line, unlike an unclosed code fence, which
// runs on over blank lines to the end of the note. One forgotten delimiter thus cannot swallow the
// paragraphs below it.
TEST(NoteMarkdownReaderFaults, UnclosedMathEndsAtTheNextBlankLine) {
  const Json blocks = markdownToBlocks("$$\nx = 1\n\nLater text");
  // Must hold before blocks[1] is read, as a const array has no element there if the math took in
  // the rest of the text.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["content"][0]["text"], "$$\nx = 1");
  EXPECT_EQ(blocks[1]["content"][0]["text"], "Later text");
}

// Emphasis cannot open between a letter and punctuation, in any Markdown: the
// writer keeps every character and drops only the bold it cannot write, and
// what it writes reads back and writes again unchanged.
TEST(NoteMarkdownWriterFaults, EmphasisBetweenALetterAndPunctuationKeepsTheText) {
  const Json blocks = parsed(R"J([{"type":"paragraph","content":[
      {"type":"text","text":"a"},{"type":"text","text":"(b)","marks":[{"type":"bold"}]},{"type":"text","text":"c"}]}])J");
  // The bold form would be "a**(b)**c", whose first "**" stands between a letter and "(" and so
  // cannot open. The characters are all written and the mark is left out.
  const QString written = blocksToMarkdown(blocks);
  EXPECT_EQ(written, "a(b)c");
  // Compares texts and not trees. The bold is gone after the first writing, so the tree read back
  // cannot equal the one given; what must hold is that no further change follows.
  EXPECT_EQ(blocksToMarkdown(markdownToBlocks(written)), written);
}

// The mirror of ReadCase: a tree as JSON text and the exact Markdown it must give. The tree need
// not be one that reading yields; heading levels 0 and 9 and a node without a type have rows as
// well.
struct WriteCase {
  const char* name;
  const char* blocks;
  // Exact to the character, escapes and blank lines included. The text ends without a line end
  // after its last line.
  QString markdown;
};

// Escapes are added only where the text would otherwise read as markup. "a*b" needs one because
// the star could open emphasis, but "a * b" does not, since a star between spaces can do nothing.
// "1. x" is escaped at the dot, as a digit cannot take a backslash. Heading levels are brought
// into 1 to 6, so 0 gives "#" and 9 gives "######".
TEST(NoteMarkdownWriter, Blocks) {
  // Forms are picked so that the text reads back the same. Lists in a row switch markers, or they
  // would join into one. Nested lines are indented by the marker's width: under "10. " that is
  // four columns, under "9. " three. A fence is longer than any backtick run inside it, and a
  // language holding a backtick forces tildes. A "]" in a wiki label forces the ordinary link
  // form. In tables a bar is escaped, blocks in a cell are joined by a space, and the delimiter
  // row follows the first row even if that has no header cells.
  const WriteCase cases[] = {
      {"empty list", R"J([])J", ""},
      {"empty paragraph", R"J([{"type":"paragraph"}])J", ""},
      {"level 0", R"J([{"type":"heading","attrs":{"level":0}}])J", "#"},
      {"level 9", R"J([{"type":"heading","attrs":{"level":9}}])J", "######"},
      {"closing hash escaped",
       R"J([{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Use #"}]}])J",
       "# Use \\#"},
      {"hash line", R"J([{"type":"paragraph","content":[{"type":"text","text":"# x"}]}])J", "\\# x"},
      {"number line", R"J([{"type":"paragraph","content":[{"type":"text","text":"1. x"}]}])J", "1\\. x"},
      {"dash line", R"J([{"type":"paragraph","content":[{"type":"text","text":"- x"}]}])J", "\\- x"},
      {"quote line", R"J([{"type":"paragraph","content":[{"type":"text","text":"> x"}]}])J", "\\> x"},
      {"star line", R"J([{"type":"paragraph","content":[{"type":"text","text":"* x"}]}])J", "\\* x"},
      {"intraword star", R"J([{"type":"paragraph","content":[{"type":"text","text":"a*b"}]}])J", "a\\*b"},
      {"spaced star", R"J([{"type":"paragraph","content":[{"type":"text","text":"a * b"}]}])J", "a * b"},
      {"snake case", R"J([{"type":"paragraph","content":[{"type":"text","text":"snake_case"}]}])J",
       "snake_case"},
      {"leading underscore", R"J([{"type":"paragraph","content":[{"type":"text","text":"_x"}]}])J", "\\_x"},
      {"tildes", R"J([{"type":"paragraph","content":[{"type":"text","text":"a~b ~~"}]}])J", "a~b \\~\\~"},
      {"dollars", R"J([{"type":"paragraph","content":[{"type":"text","text":"$5, 5 $ and $ 5"}]}])J",
       "\\$5, 5 $ and $ 5"},
      {"math copied", R"J([{"type":"paragraph","content":[{"type":"text","text":"so $x^2$"}]}])J",
       "so $x^2$"},
      // Brackets that would make a link the dialect follows are escaped;
      // one it does not follow is text as written.
      {"brackets",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"[x](https://e.org) [x](y) [[ [ ]"}]}])J",
       "\\[x\\](https://e.org) [x](y) \\[[ [ ]"},
      {"bold italic",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a","marks":[{"type":"bold"},{"type":"italic"}]}]}])J",
       "***a***"},
      {"space out of mark",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a ","marks":[{"type":"bold"}]},{"type":"text","text":"b"}]}])J",
       "**a** b"},
      {"code with backtick",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a`b","marks":[{"type":"code"}]}]}])J",
       "``a`b``"},
      {"code starting with backtick",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"`a","marks":[{"type":"code"}]}]}])J",
       "`` `a ``"},
      {"angle destination",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"a b"}}]}]}])J",
       "[x](<a b>)"},
      {"unbalanced destination",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"x(y"}}]}]}])J",
       "[x](x\\(y)"},
      {"title quote",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"u","title":"a\"b"}}]}]}])J",
       "[x](u \"a\\\"b\")"},
      {"wiki link",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"Note","marks":[{"type":"link","attrs":{"href":"quorvel://note/42"}}]}]}])J",
       "[[note:42|Note]]"},
      {"wiki label bracket",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a]b","marks":[{"type":"link","attrs":{"href":"quorvel://paper/1"}}]}]}])J",
       "[a\\]b](quorvel://paper/1)"},
      {"fence over backticks", R"J([{"type":"codeBlock","content":[{"type":"text","text":"```"}]}])J",
       "````\n```\n````"},
      {"empty code", R"J([{"type":"codeBlock"}])J", "```\n```"},
      {"adjacent bullet lists",
       R"J([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]}]},
           {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]},
           {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}])J",
       "- a\n\n* b\n\n- c"},
      {"ordered start",
       R"J([{"type":"orderedList","attrs":{"start":3},"content":[
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]}])J",
       "3. a\n4. b"},
      {"nested tight",
       R"J([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]},
           {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]}]}]}])J",
       "- a\n  - b"},
      {"two paragraphs make it loose",
       R"J([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]},
           {"type":"paragraph","content":[{"type":"text","text":"b"}]}]},
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}])J",
       "- a\n\n  b\n\n- c"},
      {"quote of two",
       R"J([{"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]},
           {"type":"paragraph","content":[{"type":"text","text":"b"}]}]}])J",
       "> a\n>\n> b"},
      {"table",
       R"J([{"type":"table","content":[{"type":"tableRow","content":[
           {"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"a|b"}]}]},
           {"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}]}])J",
       "| a\\|b | c |\n| --- | --- |"},
      {"table of cells with blocks, empty cells and an empty row",
       R"J([{"type":"table","content":[{"type":"tableRow","content":[
           {"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]},
                                          {"type":"paragraph","content":[{"type":"text","text":"b"}]}]},
           {"type":"tableCell"}]},
           {"type":"tableRow","content":[{"type":"tableCell"},
           {"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"e"}]}]}]},
           {"type":"tableRow"}]}])J",
       "| a b |  |\n| --- | --- |\n|  | e |\n|  |"},
      {"image", R"J([{"type":"writingImage","attrs":{"alt":"a]b","path":"img/x.png"}}])J",
       "![ab](img/x.png)"},
      {"language with a backtick and a backslash",
       R"J([{"type":"codeBlock","attrs":{"language":"a\\b`"},"content":[{"type":"text","text":"```x"}]}])J",
       "~~~a\\\\b`\n```x\n~~~"},
      {"quote of a loose item holding an empty quote",
       R"J([{"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"q"}]},
           {"type":"bulletList","content":[{"type":"listItem","content":[
             {"type":"paragraph","content":[{"type":"text","text":"i"}]},{"type":"blockquote"}]}]}]}])J",
       "> q\n>\n> - i\n>\n>   >"},
      {"numbers widening and a second list's other delimiter",
       R"J([{"type":"orderedList","attrs":{"start":9},"content":[
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"x"}]}]},
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"y"}]},
             {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"z"}]}]}]}]}]},
           {"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"w"}]}]}]}])J",
       "9. x\n10. y\n    - z\n\n1) w"},
      {"unknown nodes and fields",
       R"J([{"type":"mystery"},{"content":"x"},{"type":"paragraph","content":[{"type":"citation","attrs":{"label":"[1]"}}]}])J",
       "[1]"},
  };
  for (const WriteCase& each : cases) {
    EXPECT_EQ(blocksToMarkdown(parsed(each.blocks)), each.markdown) << each.name;
  }
  // A value that is not an array counts as a note without blocks and gives empty text; it does not
  // raise an error.
  EXPECT_EQ(blocksToMarkdown(Json("not a list")), "");
}

// ---- Round trips over generated text -----------------------------------------

// A random note body made of block and inline pieces that meet in many ways.
QString generatedNote(std::mt19937& random) {
  // The empty prefix is listed three times to weigh it: 3 of the 15 entries, so about one line in
  // five starts with no block marker. The combined ones such as "> - " put one container directly
  // inside another.
  static const QStringList prefixes{"",    "",    "",     "# ", "## ",  "> ",   "- ",   "* ",
                                    "1. ", "3) ", "    ", "  ", "> - ", "- > ", "1. - "};
  // Mostly fragments and not whole constructs, so that valid and broken markup both arise by
  // chance: "**", "word" and "**" drawn in a row make bold, and any other order leaves stray
  // delimiters. "é" takes two bytes in UTF-8 but one QChar, so it would show up offsets that mix
  // the two.
  static const QStringList pieces{"a",
                                  "word",
                                  " ",
                                  "  ",
                                  "*",
                                  "**",
                                  "_",
                                  "__",
                                  "~~",
                                  "~",
                                  "`",
                                  "``",
                                  "[",
                                  "]",
                                  "(",
                                  ")",
                                  "[x](https://e.org)",
                                  "[[note:7|n]]",
                                  "[[paper:3]]",
                                  "\\",
                                  "$",
                                  "$$",
                                  "<b>",
                                  "<div>",
                                  "![i](s)",
                                  "#",
                                  "---",
                                  "===",
                                  "|",
                                  "-",
                                  "+",
                                  "1.",
                                  ":",
                                  "\t",
                                  "(b)",
                                  "é",
                                  "\"",
                                  "'",
                                  "[^1]",
                                  "<!--",
                                  "-->",
                                  "&amp;"};
  // Both bounds of uniform_int_distribution are inclusive, hence the size() - 1 for the two list
  // indexes below. A piece count of 0 is wanted, as it gives lines with a bare marker such as "- "
  // or no text at all.
  std::uniform_int_distribution<int> lineCount(1, 8);
  std::uniform_int_distribution<int> pieceCount(0, 7);
  std::uniform_int_distribution<qsizetype> prefix(0, prefixes.size() - 1);
  std::uniform_int_distribution<qsizetype> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> blank(0, 3);
  QStringList lines;
  const int count = lineCount(random);
  for (int i = 0; i < count; ++i) {
    // With values 0 to 3 a blank line comes before about one line in four. It is added on top of
    // the drawn count, so eight lines can become sixteen. Blank lines matter as they end
    // paragraphs and separate blocks.
    if (blank(random) == 0) lines.append(QString());
    QString line = prefixes[prefix(random)];
    const int n = pieceCount(random);
    // Each draw advances the shared generator. Adding a piece, a prefix or one more draw changes
    // the notes made after it for the same seed, so a failing text is best copied into a case of
    // its own.
    for (int k = 0; k < n; ++k) line += pieces[piece(random)];
    lines.append(line);
  }
  return lines.join(u'\n');
}

// The written text is deliberately not compared with the source, as the writer has its own normal
// form: "# Title #" comes back as "# Title". What must hold is that the tree survives a write and
// a read, and that the text no longer changes from then on.
TEST(NoteMarkdownRoundTrip, ReaderBlocksSurviveWritingAndTextSettles) {
  // A fixed seed makes a failure repeatable. The engine's sequence is set by the C++ standard but
  // the distributions are not, so another standard library may draw other notes from the same
  // seed.
  std::mt19937 random(20261217);
  for (int round = 0; round < 4000; ++round) {
    const QString text = generatedNote(random);
    const Json blocks = markdownToBlocks(text);
    const QString written = blocksToMarkdown(blocks);
    const Json reread = markdownToBlocks(written);
    // ASSERT ends the run at the first bad note, since the same fault would probably repeat over
    // thousands of rounds. The message holds both the source and the written text because either
    // step can be where the two trees parted.
    ASSERT_EQ(print(reread), print(blocks)) << "text:\n"
                                            << text.toStdString() << "\nwritten:\n"
                                            << written.toStdString();
    // The two trees print alike at this point, so this adds that the writer's result depends on
    // the tree alone.
    ASSERT_EQ(blocksToMarkdown(reread), written) << text.toStdString();
  }
}

// Goes past the nesting limit with mixed containers. It asks for less than the test above: the
// text has to settle after one writing, but the trees are not compared.
TEST(NoteMarkdownRoundTrip, DeepNestingNeverFails) {
  std::mt19937 random(7);
  static const QStringList openers{"> ", "- ", "1. ", "* ", ">"};
  std::uniform_int_distribution<qsizetype> opener(0, openers.size() - 1);
  // The range lies on both sides of the 24-level limit, so notes that are still fully parsed and
  // notes that end in raw blocks both occur.
  std::uniform_int_distribution<int> depth(20, 60);
  for (int round = 0; round < 300; ++round) {
    QStringList lines;
    for (int line = 0; line < 3; ++line) {
      QString text;
      // Each line draws its own depth and its own openers, so a later line can continue, leave or
      // only partly match the containers that the line above opened.
      const int levels = depth(random);
      for (int i = 0; i < levels; ++i) text += openers[opener(random)];
      // left(20) may cut a piece in half, and the generated text can contain line ends, so an
      // entry may add lines that have no openers at all.
      lines.append(text + generatedNote(random).left(20));
    }
    const QString text = lines.join(u'\n');
    const Json blocks = markdownToBlocks(text);
    ASSERT_FALSE(blocks.empty());
    const QString written = blocksToMarkdown(blocks);
    ASSERT_EQ(blocksToMarkdown(markdownToBlocks(written)), written) << text.toStdString();
  }
  // Brackets nested thousands deep read in bounded depth.
  const QString brackets =
      QString(5000, u'[') + QStringLiteral("x") + QStringLiteral("](https://e.org)").repeated(5000);
  // No tree is compared here. Getting this far with a result is the point, as a call for each
  // bracket would go 5000 levels deep on the stack.
  EXPECT_FALSE(markdownToBlocks(brackets).empty());
}

// The rows show that blanks around an address and the case of its scheme do not matter, while a
// space or tab inside it is refused. A lone "#" passes as a place in the page. An empty or blank
// address does not, and neither does "/relative", which agrees with the reader leaving
// "[x](/relative)" as text.
TEST(SafeHref, WebMailAndPlacesOnly) {
  struct Case {
    const char* address;
    bool safe;
  } const cases[] = {{"  HTTPS://E.ORG  ", true},
                     {"#part", true},
                     {"#", true},
                     {"mailto:a@b.c", true},
                     {"", false},
                     {"   ", false},
                     {"http://a b", false},
                     {"http://a\tb", false},
                     {"javascript:alert(1)", false},
                     {"file:///x", false},
                     {"data:text/html,x", false},
                     {"/relative", false}};
  for (const Case& each : cases) EXPECT_EQ(isSafeHref(each.address), each.safe) << each.address;
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Writing again from the cache gives what a fresh write of the same blocks
// gives, also where a block's neighbour decides its form (two lists in a row
// take different markers) and when that neighbour changes.
TEST(NoteMarkdownWriter, ACachedWriteEqualsAFreshOne) {
  // Reads Markdown and wraps each block in its own shared, immutable node, the form the cached
  // writer takes. Every call makes new nodes, so two calls with equal text still give different
  // objects; that is how the steps below imitate an edit.
  const auto shared = [](const char* markdown) {
    QList<std::shared_ptr<const Json>> out;
    for (const Json& block : markdownToBlocks(QString::fromUtf8(markdown)))
      out << std::make_shared<const Json>(block);
    return out;
  };
  // The yardstick: copies the same blocks into a plain array and writes them without a cache. Each
  // step compares against this and not against fixed text, so the test stays valid if the writer's
  // format changes.
  const auto fresh = [](const QList<std::shared_ptr<const Json>>& blocks) {
    Json array = Json::array();
    for (const auto& block : blocks) array.push_back(*block);
    return blocksToMarkdown(array);
  };
  // One cache serves all steps on this list. Each write starts from the entries the earlier ones
  // left behind, so moving or removing a step changes what the next one checks.
  NoteMarkdownCache cache;
  QList<std::shared_ptr<const Json>> blocks = shared("# Plan\n\n- one\n- two\n\n* three\n\nend *here*");
  EXPECT_EQ(blocksToMarkdown(blocks, cache), fresh(blocks));
  // Four blocks were read: the heading, the "-" list, the "*" list and the last paragraph. After
  // the first write there is one entry for each.
  EXPECT_EQ(cache.entries.size(), std::size_t(blocks.size()));
  // The first list goes: the second list is now the first of its kind.
  blocks.removeAt(1);
  // The list with "three" is the same node as before but has moved up to follow the heading. As
  // the second of two lists it was written with "*"; now it takes "-". Reusing its old text just
  // because the node is unchanged would give the wrong marker.
  EXPECT_EQ(blocksToMarkdown(blocks, cache), fresh(blocks));
  // One block changed, the others reused.
  blocks[0] = shared("## Plan, revised").front();
  EXPECT_EQ(blocksToMarkdown(blocks, cache), fresh(blocks));
  // Puts a list in front of the "three" list again, so that one, still the same node, has to
  // switch back to the other marker.
  blocks.insert(1, shared("- again").front());
  EXPECT_EQ(blocksToMarkdown(blocks, cache), fresh(blocks));
  // Blocks that write an empty text (a list without items) and blocks that
  // write nothing (a blank paragraph) keep their separators as a fresh write
  // has them.
  NoteMarkdownCache edges;
  QList<std::shared_ptr<const Json>> empty;
  // The list without items stands first and the other one last, so the separators are checked at
  // both ends of the text, with the blank paragraph between blocks.
  for (const Json& block : Json::parse(R"([{"type": "bulletList"},
      {"type": "paragraph", "content": [{"type": "text", "text": "   "}]},
      {"type": "paragraph", "content": [{"type": "text", "text": "end"}]},
      {"type": "orderedList", "content": []}])"))
    empty << std::make_shared<const Json>(block);
  // The edges cache starts empty, so nothing is reused here. What is compared is how the two ways
  // of writing join blocks that yield little or no text.
  EXPECT_EQ(blocksToMarkdown(empty, edges), fresh(empty));
  // Typing in one block replaces its node at every keystroke: the entries of
  // the nodes gone are dropped in time, and what is written stays right.
  for (int key = 0; key < 200; ++key) {
    // Index 1 is the "- again" list inserted above. The temporary string lives until the end of
    // the full expression, and front() is copied into blocks before the temporary list goes, so
    // neither is left dangling.
    blocks[1] = shared(("- again " + std::to_string(key)).c_str()).front();
    ASSERT_EQ(blocksToMarkdown(blocks, cache), fresh(blocks)) << key;
    // With four blocks the bound is 2 * 4 + 16 = 24 entries. Were nothing dropped, one new node
    // per round would pass that long before the 200 rounds are over. The slack allows old entries
    // to be cleared out now and then instead of on every write.
    ASSERT_LE(cache.entries.size(), std::size_t(2 * blocks.size() + 16)) << key;
  }
}

}  // namespace
}  // namespace quorvel
