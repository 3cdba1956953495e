// Examples of CommonMark 0.31.2, by number, inside the
// constructs the note dialect reads as CommonMark does, each with the blocks
// the dialect reads it as. Soft line breaks are spaces in the dialect, and
// reference definitions are kept as raw Markdown.

#include <gtest/gtest.h>
#include <md4c-html.h>

#include <QRegularExpression>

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
      // A reference to a definition the note holds: the block model has no
      // such link, so its paragraph is kept as written.
      {541, "[Foo\n  bar]: /url\n\n[Baz][Foo bar]\n",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"[Foo\n  bar]: /url"}]},
           {"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"[Baz][Foo bar]"}]}])J"},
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
      // A tag over a line end keeps the line end, which a text node cannot:
      // the paragraph is kept as written.
      {642, "<a href=\"foo  \nbar\">\n",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"<a href=\"foo  \nbar\">"}]}])J"},
      {643, "<a href=\"foo\\\nbar\">\n",
       R"J([{"type":"codeBlock","attrs":{"language":"x-quorvel-markdown"},"content":[{"type":"text","text":"<a href=\"foo\\\nbar\">"}]}])J"},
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

void appendRendered(const MD_CHAR* text, MD_SIZE size, void* out) {
  static_cast<QByteArray*>(out)->append(text, qsizetype(size));
}

// What a text means as CommonMark renders it, every run of white space as one
// space: the dialect joins a paragraph's lines.
QString renderedMeaning(const QString& markdown) {
  const QByteArray utf8 = markdown.toUtf8();
  QByteArray html;
  md_html(utf8.constData(), MD_SIZE(utf8.size()), appendRendered, &html, 0, 0);
  static const QRegularExpression space(QStringLiteral("\\s+"));
  static const QRegularExpression betweenTags(QStringLiteral("> <"));
  return QString::fromUtf8(html)
      .replace(space, QStringLiteral(" "))
      .replace(betweenTags, QStringLiteral("><"))
      .trimmed();
}

// Examples inside what the dialect holds, read, written and read again: the
// written text means what the example meant, and reads and writes back the
// same. The texts are the examples' own.
TEST(NoteMarkdownCommonMark, WritingKeepsWhatTheExamplesMean) {
  struct Example {
    int number;
    const char* markdown;
  };
  // The examples' Markdown is the example text of CommonMark 0.31.2,
  // copyright John MacFarlane, under the Creative Commons CC-BY-SA 4.0
  // licence (https://creativecommons.org/licenses/by-sa/4.0/).
  const Example examples[] = {
      // Backslash escapes the writer must keep where they mean something.
      {14,
       "\\*not emphasized*\n\\<br/> not a tag\n\\[not a link](/foo)\n\\`not code`\n1\\. not a list\n\\* not "
       "a list\n\\# not a heading\n\\[foo]: /url \"not a reference\"\n\\&ouml; not a character entity\n"},
      {194, "[Foo*bar\\]]:my_(url) 'title (with parens)'\n\n[Foo*bar\\]]\n"},
      {529, "[link \\[bar][ref]\n\n[ref]: /uri\n"},
      {531, "[![moon](moon.jpg)][ref]\n\n[ref]: /uri\n"},
      {545, "[bar][foo\\!]\n\n[foo!]: /url\n"},
      {549, "[foo][ref\\[]\n\n[ref\\[]: /uri\n"},
      {563, "\\[foo]\n\n[foo]: /url \"title\"\n"},
      {568, "[foo](not a link)\n\n[foo]: /url1\n"},
      {592, "!\\[foo]\n\n[foo]: /url \"title\"\n"},
      {593, "\\![foo]\n\n[foo]: /url \"title\"\n"},
      {606, "<foo\\+@bar.example.com>\n"},
      // HTML blocks to their end marker, blocks that interrupt a paragraph,
      // definitions over lines, tags over line ends, a no-break space in a
      // destination.
      {148, "<table><tr><td>\n<pre>\n**Hello**,\n\n_world_.\n</pre>\n</td></tr></table>\n"},
      {169,
       "<pre language=\"haskell\"><code>\nimport Text.HTML.TagSoup\n\nmain :: IO ()\nmain = print $ "
       "parseTags tags\n</code></pre>\nokay\n"},
      {170,
       "<script type=\"text/javascript\">\n// JavaScript "
       "example\n\ndocument.getElementById(\"demo\").innerHTML = \"Hello JavaScript!\";\n</script>\nokay\n"},
      {171, "<textarea>\n\n*foo*\n\n_bar_\n\n</textarea>\n"},
      {172, "<style\n  type=\"text/css\">\nh1 {color:red;}\n\np {color:blue;}\n</style>\nokay\n"},
      {179, "<!-- Foo\n\nbar\n   baz -->\nokay\n"},
      {180, "<?php\n\n  echo '>';\n\n?>\nokay\n"},
      {182,
       "<![CDATA[\nfunction matchwo(a,b)\n{\n  if (a < b && a < 0) then {\n    return 1;\n\n  } else {\n\n   "
       " return 0;\n  }\n}\n]]>\nokay\n"},
      {185, "Foo\n<div>\nbar\n</div>\n"},
      {195, "[Foo bar]:\n<my url>\n'title'\n\n[Foo bar]\n"},
      {196, "[foo]: /url '\ntitle\nline1\nline2\n'\n\n[foo]\n"},
      {198, "[foo]:\n/url\n\n[foo]\n"},
      {507, "[link](/url\u00a0\"title\")\n"},
      {616, "<a foo=\"bar\" bam = 'baz <em>\"</em>'\n_boolean zoop:33=zoop:33 />\n"},
      {627, "foo <?php echo $a; ?>\n"},
      {642, "<a href=\"foo  \nbar\">\n"},
      {643, "<a href=\"foo\\\nbar\">\n"},
      // Links to addresses the dialect does not follow, kept as written.
      {22, "[foo](/bar\\* \"ti\\*tle\")\n"},
      {32, "[foo](/f&ouml;&ouml; \"f&ouml;&ouml;\")\n"},
      {404, "*foo [bar](/url)*\n"},
      {419, "*foo [*bar*](/url)*\n"},
      {422, "**foo [bar](/url)**\n"},
      {433, "**foo [*bar*](/url)**\n"},
      {473, "*[bar*](/url)\n"},
      {474, "_foo [bar_](/url)\n"},
      {482, "[link](/uri \"title\")\n"},
      {483, "[link](/uri)\n"},
      {484, "[](./target.md)\n"},
      {485, "[link]()\n"},
      {486, "[link](<>)\n"},
      {487, "[]()\n"},
      {489, "[link](</my uri>)\n"},
      {492, "[a](<b)c>)\n"},
      {495, "[link](\\(foo\\))\n"},
      {496, "[link](foo(and(bar)))\n"},
      {498, "[link](foo\\(and\\(bar\\))\n"},
      {499, "[link](<foo(and(bar)>)\n"},
      {500, "[link](foo\\)\\:)\n"},
      {502, "[link](foo\\bar)\n"},
      {503, "[link](foo%20b&auml;)\n"},
      {504, "[link](\"title\")\n"},
      {505, "[link](/url \"title\")\n[link](/url 'title')\n[link](/url (title))\n"},
      {506, "[link](/url \"title \\\"&quot;\")\n"},
      {509, "[link](/url 'title \"and\" title')\n"},
      {510, "[link](   /uri\n  \"title\"  )\n"},
      {512, "[link [foo [bar]]](/uri)\n"},
      {514, "[link [bar](/uri)\n"},
      {515, "[link \\[bar](/uri)\n"},
      {516, "[link *foo **bar** `#`*](/uri)\n"},
      {517, "[![moon](moon.jpg)](/uri)\n"},
      {518, "[foo [bar](/uri)](/uri)\n"},
      {519, "[foo *[bar [baz](/uri)](/uri)*](/uri)\n"},
      {521, "*[foo*](/uri)\n"},
      {522, "[foo *bar](baz*)\n"},
      {532, "[foo [bar](/uri)][ref]\n\n[ref]: /uri\n"},
      {567, "[foo]()\n\n[foo]: /url1\n"},
  };
  for (const Example& example : examples) {
    const QString source = QString::fromUtf8(example.markdown);
    const Json blocks = markdownToBlocks(source);
    const QString written = blocksToMarkdown(blocks);
    EXPECT_EQ(renderedMeaning(written), renderedMeaning(source))
        << "example " << example.number << ", written:\n"
        << written.toStdString();
    const Json reread = markdownToBlocks(written);
    EXPECT_EQ(reread.dump(), blocks.dump()) << "example " << example.number;
    EXPECT_EQ(blocksToMarkdown(reread), written) << "example " << example.number;
  }
}

}  // namespace
}  // namespace quorvel
