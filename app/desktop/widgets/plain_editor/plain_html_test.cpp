/*
 * Checks the conversion of HTML to document nodes by running small markup samples through the
 * importers and comparing the resulting JSON, text or depth with known answers. A table of cases
 * pins the vocabulary rules one markup feature at a time, through a helper that turns an import
 * into a single string. Later tests feed very deep, unclosed or misleading markup and measure the
 * result with two recursive helpers, one for container depth and one for text, since the full
 * trees would be too large to write out. The last tests cover the two plain string conversions,
 * one of which is also fed back into the importer. The tests share no state and can run in any
 * order.
 */
#include "desktop/widgets/plain_editor/plain_html.h"

#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace quorvel {
namespace {

// Dumps the imported nodes as one compact JSON list, so that a whole import compares as a single
// string. Tests that compare with a literal directly, without parsing it first, must spell it
// exactly as the dump does: no spaces, and "type" ahead of "text".
std::string imported(const QString& html, bool clipboard = false) {
  // Starts as an explicit array so that an import without nodes dumps as "[]"; a
  // default-constructed value is null and would dump as "null".
  Json list = Json::array();
  for (const Json& node : plainNodesFromHtml(html, clipboard)) list.push_back(node);
  return list.dump();
}

struct ImportCase {
  const char* name;
  const char* html;
  // Changes the outcome for the same markup: two neighbouring divs become the single text "ab"
  // when false, and two paragraphs when true.
  bool clipboard;
  const char* nodes;  // the expected JSON list
};

class PlainHtmlImport : public ::testing::TestWithParam<ImportCase> {};

TEST_P(PlainHtmlImport, KeepsWhatTheVocabularyHolds) {
  const ImportCase& c = GetParam();
  // Parsing the expected list and dumping it again drops the line breaks and indentation of the
  // table below, so only content is compared. The source HTML is printed when a case fails.
  EXPECT_EQ(imported(QString::fromUtf8(c.html), c.clipboard), Json::parse(c.nodes).dump()) << c.html;
}

// Some cases pin a fallback beside the normal path: start="3" is kept while start="x" gives 1, and
// a list without items gives no node. Weights 700 and 500 both read as bold, so "a" and "b" merge
// into one text, while a normal weight cancels the b element around "c". Marks come out in a fixed
// order however they were nested, and code drops the others whether they are inside or outside it.
// The html( delimiter is needed where the markup itself contains a parenthesis followed by a
// quote, which would end a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainHtmlImport,
    ::testing::Values(
        ImportCase{"AdjacentBoldMerges", "<b>a</b><b>b</b>", false,
                   R"([{"type":"text","text":"ab","marks":[{"type":"bold"}]}])"},
        ImportCase{"UnsafeLinkLosesItsMark",
                   R"html(<a href="javascript:alert(1)">x</a><a href="http://a b">y</a>)html", false,
                   R"([{"type":"text","text":"xy"}])"},
        ImportCase{"LinkAlwaysOpensApart",
                   R"(<a href="https://e.org" target="_self" rel="opener" title="T">e</a>)", false,
                   R"([{"type":"text","text":"e","marks":[{"type":"link","attrs":{"href":"https://e.org",
                      "target":"_blank","rel":"noopener noreferrer nofollow","class":null,"title":"T"}}]}])"},
        ImportCase{"CodeExcludesOtherMarks", "<code><b>x</b></code><b><code>y</code></b>", false,
                   R"([{"type":"text","text":"xy","marks":[{"type":"code"}]}])"},
        ImportCase{
            "MarksKeepTheirRank", "<u><i><b>x</b></i></u>", false,
            R"([{"type":"text","text":"x","marks":[{"type":"bold"},{"type":"italic"},{"type":"underline"}]}])"},
        ImportCase{"ListItemsStartWithAParagraph",
                   "<ul><li>a</li><li><p>b</p></li><li><blockquote>c</blockquote></li></ul>", false,
                   R"([{"type":"bulletList","content":[
                      {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},
                      {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]},
                      {"type":"listItem","content":[{"type":"paragraph"},{"type":"blockquote","content":[
                        {"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}]}])"},
        ImportCase{
            "OrderedListStart",
            R"(<ol start="3"><li>a</li></ol><ol start="x" type="a"><li>b</li></ol><ol></ol>)", false,
            R"([{"type":"orderedList","attrs":{"start":3,"type":null},"content":[{"type":"listItem","content":[
                        {"type":"paragraph","content":[{"type":"text","text":"a"}]}]}]},
                      {"type":"orderedList","attrs":{"start":1,"type":"a"},"content":[{"type":"listItem","content":[
                        {"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]}])"},
        ImportCase{"TableWithoutCellsGivesNothing", "<table><tr></tr></table>", false, "[]"},
        ImportCase{"TableCaptionChildWins",
                   R"(<table data-caption="D"><caption>C</caption><tr><th>h</th><td>d</td></tr></table>)",
                   false,
                   R"([{"type":"table","attrs":{"caption":"C"},"content":[{"type":"tableRow","content":[
                      {"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"h"}]}]},
                      {"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"d"}]}]}]}]}])"},
        ImportCase{"ParagraphThenTail", "<p>a</p>tail", false,
                   R"([{"type":"paragraph","content":[{"type":"text","text":"a"}]},
                      {"type":"paragraph","content":[{"type":"text","text":"tail"}]}])"},
        ImportCase{"ParagraphThenSpace", "<p>a</p> ", false,
                   R"([{"type":"paragraph","content":[{"type":"text","text":"a"}]}])"},
        ImportCase{
            "ClipboardWeights",
            R"(<span style="font-weight: 700">a</span><span style="FONT-WEIGHT:500">b</span><b style="font-weight:normal">c</b>)",
            true, R"([{"type":"text","text":"ab","marks":[{"type":"bold"}]},{"type":"text","text":"c"}])"},
        ImportCase{
            "ClipboardDecorations",
            R"(<span style="font-style:italic;text-decoration:underline line-through">a</span>)", true,
            R"([{"type":"text","text":"a","marks":[{"type":"italic"},{"type":"strike"},{"type":"underline"}]}])"},
        ImportCase{"DivsAreInlineOutsideTheClipboard", "<div>a</div><div>b</div>", false,
                   R"([{"type":"text","text":"ab"}])"},
        ImportCase{"DivsAreParagraphsFromTheClipboard", "<div>a</div>\n<div>b</div>", true,
                   R"([{"type":"paragraph","content":[{"type":"text","text":"a"}]},
                      {"type":"paragraph","content":[{"type":"text","text":"b"}]}])"},
        ImportCase{"ImageFigureWithoutImg", R"(<figure data-writing-image data-file-id="f1"></figure>)",
                   false,
                   R"([{"type":"writingImage","attrs":{"fileId":"f1","path":"","src":"","alt":"","caption":"",
                      "width":100,"align":"center"}}])"},
        ImportCase{
            "ImageSourceOnlyFromTheWeb",
            R"(<figure data-writing-image data-width="42.5"><img src="file:///etc/passwd" alt="A"><figcaption>Cap</figcaption></figure>
                      <figure data-writing-image data-align="left"><img src="https://img.example/a.png"></figure>)",
            false,
            R"([{"type":"writingImage","attrs":{"fileId":"","path":"","src":"","alt":"A","caption":"Cap",
                        "width":42.5,"align":"center"}},
                      {"type":"writingImage","attrs":{"fileId":"","path":"","src":"https://img.example/a.png","alt":"",
                        "caption":"","width":100,"align":"left"}}])"},
        ImportCase{"LooseImagesSpansAndFontsDissolve",
                   R"(<img src="https://x/y.png"><span>s</span><font color="red">f</font>)", false,
                   R"([{"type":"text","text":"sf"}])"},
        ImportCase{
            "CitationAndComment",
            R"(<cite data-paper-ids="1,2" data-keys="k">[1]</cite><span data-comment-id="c" data-comment="B">t</span>)",
            false,
            R"([{"type":"citation","attrs":{"paperIds":"1,2","keys":"k","label":"[1]"}},
                      {"type":"text","text":"t","marks":[{"type":"writingComment","attrs":{"id":"c","body":"B"}}]}])"},
        ImportCase{
            "CodeBlockLanguage", "<pre><code class=\"x language-cpp\">int a;\n</code></pre>", false,
            R"([{"type":"codeBlock","attrs":{"language":"cpp"},"content":[{"type":"text","text":"int a;\n"}]}])"},
        ImportCase{"ScriptsAndStylesVanish", "<script>alert(1)</script><style>p{}</style>x&amp;y", false,
                   R"([{"type":"text","text":"x&y"}])"},
        ImportCase{"WhitespaceOnly", "  \n ", false, "[]"}),
    test::CaseName());

TEST(PlainHtmlImportLimits, DeeplyNestedAndUnclosedMarkupIsReadWithoutFailing) {
  // Far deeper than the reading recurses: the text below the limit is kept.
  const QString deep = QString(QStringLiteral("<div>")).repeated(3000) + QStringLiteral("deep") +
                       QString(QStringLiteral("</div>")).repeated(3000);
  EXPECT_EQ(imported(deep), R"([{"type":"text","text":"deep"}])");
  const QString unclosed = QString(QStringLiteral("<blockquote><b>")).repeated(2000) + QStringLiteral("x");
  // The parser closes the 2000 open pairs at the end of input. Only the outermost node is checked,
  // so this does not fix how much of the inner nesting survives.
  const QList<Json> nodes = plainNodesFromHtml(unclosed);
  // Must stop the test here, because first() may not be called on an empty list.
  ASSERT_FALSE(nodes.isEmpty());
  EXPECT_EQ(nodes.first().value("type", ""), "blockquote");
}

// How many containers deep the deepest block sits, counted as the
// collaboration bundle counts when it checks content.
int deepestBlock(const Json& node, int depth) {
  // A node without content counts at its own depth, so a lone top-level paragraph gives 0.
  int deepest = depth;
  if (!node.contains("content")) return deepest;
  for (const Json& child : node["content"]) {
    const std::string type = child.value("type", "");
    // Inline nodes are not blocks. If they counted, the text in a quoted paragraph would give 2
    // instead of 1 (quote 0, paragraph 1).
    if (type == "text" || type == "citation" || type == "hardBreak") continue;
    deepest = std::max(deepest, deepestBlock(child, depth + 1));
  }
  return deepest;
}

// Takes the deepest of the top-level nodes, each starting at depth 0; an empty list also gives 0.
int deepestBlock(const QList<Json>& nodes) {
  int deepest = 0;
  for (const Json& node : nodes) deepest = std::max(deepest, deepestBlock(node, 0));
  return deepest;
}

// Joins the text nodes in document order with nothing between them, so text split over several
// blocks can be matched as one string. Citation labels are held in attributes and are not
// included.
QString allText(const QList<Json>& nodes) {
  QString out;
  // Needs a named std::function because the lambda calls itself through the captured reference.
  const std::function<void(const Json&)> walk = [&](const Json& node) {
    if (node.value("type", "") == "text") out += QString::fromStdString(node.value("text", ""));
    if (node.contains("content"))
      for (const Json& child : node["content"]) walk(child);
  };
  for (const Json& node : nodes) walk(node);
  return out;
}

// Quotes, lists and tables nested deeper than the document takes are
// flattened below the limit, their text kept, however deep the markup goes;
// content within the limit keeps its shape.
TEST(PlainHtmlImportLimits, NestingDeeperThanAllowedIsFlattenedKeepingItsText) {
  // One kind of nesting: `open` and `close` are each repeated `levels` times around a single
  // paragraph "x".
  struct Nest {
    const char* name;
    const char* open;
    const char* close;
    int levels;
    bool flattened;
    int deepest;  // of the result, when within the limit
  };
  // Each level adds one container for a quote, two for a list (list, item) and three for a table
  // (table, row, cell). Three lists therefore put the paragraph at 6, and so do two tables. The
  // flattened rows go past 64: 60 lists would reach 120 and 30 tables 90. Rows marked flattened
  // hold 0 as a filler that is not compared.
  const QList<Nest> cases{
      {"shallow quotes", "<blockquote>", "</blockquote>", 3, false, 3},
      {"quotes", "<blockquote>", "</blockquote>", 100, true, 0},
      {"shallow lists", "<ul><li>", "</li></ul>", 3, false, 6},
      {"lists", "<ul><li>", "</li></ul>", 60, true, 0},
      {"lists without end tags", "<ol><li>a", "", 200, true, 0},
      {"shallow tables", "<table><tr><td>", "</td></tr></table>", 2, false, 6},
      {"tables", "<table><tr><td>", "</td></tr></table>", 30, true, 0},
      {"divs", "<div><blockquote>", "</blockquote></div>", 100000, true, 0},
  };
  for (const Nest& c : cases) {
    SCOPED_TRACE(c.name);
    const QString html = QString::fromLatin1(c.open).repeated(c.levels) + QStringLiteral("<p>x</p>") +
                         QString::fromLatin1(c.close).repeated(c.levels);
    // Read as clipboard HTML, where divs count as blocks too, which the last row relies on.
    const PlainImportedHtml read = plainImportHtml(html, true, kPlainMaxNesting);
    ASSERT_FALSE(read.nodes.isEmpty());
    EXPECT_EQ(read.flattened, c.flattened);
    EXPECT_LE(deepestBlock(read.nodes), kPlainMaxNesting);
    if (!c.flattened) {
      EXPECT_EQ(deepestBlock(read.nodes), c.deepest);
    }
    // Compares only the end, since the row without end tags also puts an "a" in front at every
    // level.
    EXPECT_TRUE(allText(read.nodes).endsWith(QStringLiteral("x")));
  }
  // What the caret's place allows: a list fits in two levels, a table does
  // not and leaves its paragraphs, in order.
  const QString both =
      QStringLiteral("<ul><li>a</li></ul><table><tr><td>b</td><td>c</td></tr><tr><td>d</td></tr></table>");
  // The list's paragraph sits at depth 2 (list 0, item 1) and fits. A cell's paragraph would sit
  // at 3, so the table gives way to its three paragraphs, making four nodes with the list.
  const PlainImportedHtml tight = plainImportHtml(both, true, 2);
  EXPECT_TRUE(tight.flattened);
  // Guards the indexing below, which needs the nodes to exist.
  ASSERT_EQ(tight.nodes.size(), 4);
  EXPECT_EQ(tight.nodes[0].value("type", ""), "bulletList");
  EXPECT_EQ(allText(tight.nodes.mid(1)), "bcd");
  EXPECT_EQ(tight.nodes[1].value("type", ""), "paragraph");
  // One more level is enough for the table, so nothing is flattened.
  EXPECT_FALSE(plainImportHtml(both, true, 3).flattened);
}

// Tags inside comments, quoted attributes and scripts neither open nor close
// anything, and elements without content do not count, so that ordinary
// markup is never flattened.
TEST(PlainHtmlImportLimits, OnlyRealNestingCounts) {
  QString html;
  // With 400 rounds, a tag wrongly counted as opened and left open in each round would pass the
  // limit of 64 many times over. The unclosed li does not pile up, because the next li ends it.
  for (int i = 0; i < 400; ++i) {
    html += QStringLiteral(
        "<p title=\"<div>\">a<br><img src='x'><!-- <div> --><span>b</span><script>'<div>'</script>"
        "<li>c<td>d</p>");
  }
  const PlainImportedHtml read = plainImportHtml(html, true, kPlainMaxNesting);
  EXPECT_FALSE(read.flattened);
  // The pieces of a round land in different nodes; they read as "abcd" because the breaks,
  // pictures, comments and scripts between them add no text.
  EXPECT_EQ(allText(read.nodes).count(QStringLiteral("abcd")), 400);
}

TEST(PlainParagraphHtml, TurnsBlankLinePiecesIntoBlocks) {
  // A single line break inside a piece becomes a space; only a blank line starts a new block.
  EXPECT_EQ(plainParagraphHtml(QStringLiteral("# Title\n\nline one\nline two")),
            QStringLiteral("<h1>Title</h1><p>line one line two</p>"));
  // Four hashes are past the heading levels taken here and stay as paragraph text. A line holding
  // only spaces and tabs still separates pieces.
  EXPECT_EQ(plainParagraphHtml(QStringLiteral("#### Four\n \t\n### Three")),
            QStringLiteral("<p>#### Four</p><h3>Three</h3>"));
  // Pieces with only whitespace give no block. A null and an empty QString compare equal, so this
  // checks emptiness alone.
  EXPECT_EQ(plainParagraphHtml(QStringLiteral("\n\n  \n\n")), QString());
  // Shows the unescaped text taking effect on import: the b element becomes a mark, splitting the
  // heading into two texts, while the bare ampersand followed by a space stays a literal
  // character.
  EXPECT_EQ(imported(plainParagraphHtml(QStringLiteral("## A & <b>B</b>"))),
            R"([{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"A & "},)"
            R"({"type":"text","text":"B","marks":[{"type":"bold"}]}]}])");
}

TEST(PlainTextFromHtml, KeepsCitationContentAndDecodesOnlyAmpersands) {
  // "&lt;" stays encoded, as only "&amp;" is decoded.
  EXPECT_EQ(
      plainTextFromHtml(QStringLiteral("As shown <cite data-paper-ids=\"1\">[1]</cite>, a &amp; b &lt; c.")),
      QStringLiteral("As shown [1], a & b &lt; c."));
  // Line breaks inside the citation are kept. The one before "y" comes from there, as the br tag
  // is removed without leaving a break.
  EXPECT_EQ(plainTextFromHtml(QStringLiteral("<p>x<cite>\n[2]\n</cite><br>y</p>")),
            QStringLiteral("x\n[2]\ny"));
}

}  // namespace
}  // namespace quorvel
