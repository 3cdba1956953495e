// Examples of CommonMark 0.31.2, by number, inside the
// constructs the note dialect reads as CommonMark does, each with the blocks
// the dialect reads it as. Soft line breaks are spaces in the dialect, and
// reference definitions are kept as raw Markdown.

#include <gtest/gtest.h>

#include "features/notes/note_markdown.h"

namespace quorvel {
namespace {

struct CommonMarkExample {
  int number;
  const char* markdown;
  const char* blocks;  // JSON text
};

TEST(NoteMarkdownCommonMark, ExamplesReadAsTheSpecificationMeansThem) {
  const CommonMarkExample examples[] = {
      // An escape in a fence's info string.
      {24, "``` foo\\+bar\nfoo\n```\n",
       R"J([{"type":"codeBlock","attrs":{"language":"foo+bar"},"content":[{"type":"text","text":"foo"}]}])J"},
      // A setext underline cannot be a lazy continuation line.
      {93, "> foo\nbar\n===\n",
       R"J([{"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"foo bar ==="}]}]}])J"},
      // An unclosed fence ends with the last line, not after it.
      {127, "`````\n\n```\naaa\n",
       R"J([{"type":"codeBlock","content":[{"type":"text","text":"\n```\naaa"}]}])J"},
      {137, "```\naaa\n    ```\n",
       R"J([{"type":"codeBlock","content":[{"type":"text","text":"aaa\n    ```"}]}])J"},
      {139, "~~~~~~\naaa\n~~~ ~~\n",
       R"J([{"type":"codeBlock","content":[{"type":"text","text":"aaa\n~~~ ~~"}]}])J"},
      // A label that goes on over lines still makes a definition.
      {208, "[\nfoo\n]: /url\nbar\n",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"[\nfoo\n]: /url"}]},
           {"type":"paragraph","content":[{"type":"text","text":"bar"}]}])J"},
      // Indented code in a quote does not continue lazily.
      {236, ">     foo\n    bar\n",
       R"J([{"type":"blockquote","content":[{"type":"codeBlock","content":[{"type":"text","text":"foo"}]}]},
           {"type":"codeBlock","content":[{"type":"text","text":"bar"}]}])J"},
      // Spaces alone after a marker count as one.
      {279, "-   \n  foo\n",
       R"J([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"foo"}]}]}]}])J"},
      // An item begins with at most one blank line.
      {280, "-\n\n  foo\n",
       R"J([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph"}]}]},
           {"type":"paragraph","content":[{"type":"text","text":"foo"}]}])J"},
      // "- e" indented by four is a lazy line of "d", not a list.
      {312, "- a\n - b\n  - c\n   - d\n    - e\n",
       R"J([{"type":"bulletList","content":[
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]},
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"c"}]}]},
           {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"d - e"}]}]}]}])J"},
      // Code spans.
      {328, "`foo`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo","marks":[{"type":"code"}]}]}])J"},
      {329, "`` foo ` bar ``\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo ` bar","marks":[{"type":"code"}]}]}])J"},
      {330, "` `` `\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"``","marks":[{"type":"code"}]}]}])J"},
      {331, "`  ``  `\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":" `` ","marks":[{"type":"code"}]}]}])J"},
      {332, "` a`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":" a","marks":[{"type":"code"}]}]}])J"},
      // Only a plain space is taken off each end.
      {333, "`\u00a0b\u00a0`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"\u00a0b\u00a0","marks":[{"type":"code"}]}]}])J"},
      {334, "` `\n`  `\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":" ","marks":[{"type":"code"}]},{"type":"text","text":" "},{"type":"text","text":"  ","marks":[{"type":"code"}]}]}])J"},
      // A line end inside a code span is a space, and the spaces before it
      // stay.
      {335, "``\nfoo\nbar  \nbaz\n``\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo bar   baz","marks":[{"type":"code"}]}]}])J"},
      {336, "``\nfoo \n``\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo ","marks":[{"type":"code"}]}]}])J"},
      {337, "`foo   bar \nbaz`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo   bar  baz","marks":[{"type":"code"}]}]}])J"},
      // No escapes inside a code span.
      {338, "`foo\\`bar`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo\\","marks":[{"type":"code"}]},{"type":"text","text":"bar`"}]}])J"},
      {339, "``foo`bar``\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo`bar","marks":[{"type":"code"}]}]}])J"},
      {340, "` foo `` bar `\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo `` bar","marks":[{"type":"code"}]}]}])J"},
      // Code spans bind tighter than emphasis and links; HTML that starts first wins.
      {341, "*foo`*`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"*foo"},{"type":"text","text":"*","marks":[{"type":"code"}]}]}])J"},
      {342, "[not a `link](/foo`)\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"[not a "},{"type":"text","text":"link](/foo","marks":[{"type":"code"}]},{"type":"text","text":")"}]}])J"},
      {343, "`<a href=\"`\">`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"<a href=\"","marks":[{"type":"code"}]},{"type":"text","text":"\">`"}]}])J"},
      {344, "<a href=\"`\">`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"<a href=\"`\">`"}]}])J"},
      {345, "`<https://foo.bar.`baz>`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"<https://foo.bar.","marks":[{"type":"code"}]},{"type":"text","text":"baz>`"}]}])J"},
      {346, "<https://foo.bar.`baz>`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"<https://foo.bar.`baz>`"}]}])J"},
      // Unmatched runs stay literal.
      {347, "```foo``\n", R"J([{"type":"paragraph","content":[{"type":"text","text":"```foo``"}]}])J"},
      {348, "`foo\n", R"J([{"type":"paragraph","content":[{"type":"text","text":"`foo"}]}])J"},
      {349, "`foo``bar``\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"`foo"},{"type":"text","text":"bar","marks":[{"type":"code"}]}]}])J"},
      // Delimiters open and close by strict flanking.
      {352, "a*\"foo\"*\n", R"J([{"type":"paragraph","content":[{"type":"text","text":"a*\"foo\"*"}]}])J"},
      {354, "*$*alpha.\n\n*£*bravo.\n\n*€*charlie.\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"*$*alpha."}]},
           {"type":"paragraph","content":[{"type":"text","text":"*£*bravo."}]},
           {"type":"paragraph","content":[{"type":"text","text":"*€*charlie."}]}])J"},
      {368, "*(*foo)\n", R"J([{"type":"paragraph","content":[{"type":"text","text":"*(*foo)"}]}])J"},
      // Italic inside italic is one italic mark.
      {369, "*(*foo*)*\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"(foo)","marks":[{"type":"italic"}]}]}])J"},
      {380, "a**\"foo\"**\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a**\"foo\"**"}]}])J"},
      {392, "**(**foo)\n", R"J([{"type":"paragraph","content":[{"type":"text","text":"**(**foo)"}]}])J"},
      {541, "[Foo\n  bar]: /url\n\n[Baz][Foo bar]\n",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"[Foo\n  bar]: /url"}]},
           {"type":"paragraph","content":[{"type":"text","text":"[Baz][Foo bar]"}]}])J"},
      // Hard breaks outside code and HTML.
      {633, "foo  \nbaz\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo"},{"type":"hardBreak"},{"type":"text","text":"baz"}]}])J"},
      {634, "foo\\\nbaz\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo"},{"type":"hardBreak"},{"type":"text","text":"baz"}]}])J"},
      {635, "foo       \nbaz\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo"},{"type":"hardBreak"},{"type":"text","text":"baz"}]}])J"},
      {636, "foo  \n     bar\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo"},{"type":"hardBreak"},{"type":"text","text":"bar"}]}])J"},
      {637, "foo\\\n     bar\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo"},{"type":"hardBreak"},{"type":"text","text":"bar"}]}])J"},
      {638, "*foo  \nbar*\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo","marks":[{"type":"italic"}]},{"type":"hardBreak"},{"type":"text","text":"bar","marks":[{"type":"italic"}]}]}])J"},
      {639, "*foo\\\nbar*\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"foo","marks":[{"type":"italic"}]},{"type":"hardBreak"},{"type":"text","text":"bar","marks":[{"type":"italic"}]}]}])J"},
      // A line end in a code span is no hard break: two spaces or a
      // backslash before it stay code.
      {640, "`code  \nspan`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"code   span","marks":[{"type":"code"}]}]}])J"},
      {641, "`code\\\nspan`\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"code\\ span","marks":[{"type":"code"}]}]}])J"},
      // The same in a tag, which stays literal with what stood before the
      // line end, the line end itself a space.
      {642, "<a href=\"foo  \nbar\">\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"<a href=\"foo   bar\">"}]}])J"},
      {643, "<a href=\"foo\\\nbar\">\n",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"<a href=\"foo\\ bar\">"}]}])J"},
      // A paragraph or heading does not end in a hard break.
      {644, "foo\\\n", R"J([{"type":"paragraph","content":[{"type":"text","text":"foo\\"}]}])J"},
      {645, "foo  \n", R"J([{"type":"paragraph","content":[{"type":"text","text":"foo"}]}])J"},
      {646, "### foo\\\n",
       R"J([{"type":"heading","attrs":{"level":3},"content":[{"type":"text","text":"foo\\"}]}])J"},
      {647, "### foo  \n",
       R"J([{"type":"heading","attrs":{"level":3},"content":[{"type":"text","text":"foo"}]}])J"},
  };
  for (const CommonMarkExample& example : examples) {
    const Json blocks = markdownToBlocks(QString::fromUtf8(example.markdown));
    EXPECT_EQ(blocks.dump(), Json::parse(example.blocks).dump()) << "example " << example.number;
    // Written and read again, the blocks stay.
    EXPECT_EQ(markdownToBlocks(blocksToMarkdown(blocks)).dump(), blocks.dump())
        << "example " << example.number;
  }
}

// Text the reader made, written and read again, stays what it read.
TEST(NoteMarkdownCommonMark, ReadTextRereadsTheSame) {
  for (const char* text : {"\\<b \\*x\\*>", "_a __b__ c_", "__a _b_ c__", "*a **b** c*", "**a *b* c**",
                           // Line ends kept inside code and HTML.
                           "`a  \nb\\\nc` d  \ne", "x [<b  \nc>](https://e.org)", "x <!-- a\\\nb --> *y*"}) {
    const Json blocks = markdownToBlocks(QString::fromUtf8(text));
    EXPECT_EQ(markdownToBlocks(blocksToMarkdown(blocks)).dump(), blocks.dump()) << text;
  }
}

}  // namespace
}  // namespace quorvel
