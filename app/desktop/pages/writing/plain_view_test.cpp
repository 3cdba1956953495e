/*
 * Checks how stored content becomes blocks, text and a painted page. The parse tests feed JSON,
 * HTML and plain text to parsePlainDocument and compare the blocks field by field, and one more
 * test passes such blocks on to plainDocumentText. The view tests build a PlainDocumentView and
 * read its QTextDocument back for text, formats and laid-out positions. The last test renders the
 * view and samples pixels of the saved image, so it depends on fixed positions in the page.
 */
#include "desktop/pages/writing/plain_view.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include "design/kit_test_support.h"
#include "design/quorvel_tokens.h"
#include "test_support.h"

namespace quorvel {
namespace {

using namespace staticview;

PlainRun text(const char* value) { return PlainRun{QString::fromUtf8(value)}; }

// The flag alone tells this run from text(label). The cases expect the label first, then the keys,
// and the word "citation" only when both attributes are absent: attrs {} gives "citation", an
// empty label with keys "k" gives "k", and two empty strings give an empty run.
PlainRun citation(const char* label) {
  PlainRun run;
  run.text = QString::fromUtf8(label);
  run.citation = true;
  return run;
}

// An empty list of blocks stands for content with nothing to show, such as blanks or a doc without
// children. It differs from a list with one empty PlainParagraph, which a lone paragraph node
// without content yields.
struct ParseCase {
  const char* name;
  const char* content;
  QList<PlainBlock> blocks;
};

class PlainDocumentParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PlainDocumentParse, ReadsEveryContentIntoBlocks) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(parsePlainDocument(QString::fromUtf8(c.content)), c.blocks) << c.content;
}

// Heading levels are held to 1 to 4, so 6 becomes 4 and 0 becomes 1, while 1e300 falls back to the
// default 1 rather than to 4. A list starting at 3 numbers a, b and c 3, 4 and 5: the stray string
// uses up no number, and b2, coming after b's nested list, is a paragraph without a marker. At the
// largest 64-bit number the count stays put instead of overflowing. In the table, an empty cell
// still gets its separators. HTML splits into paragraphs at blank lines, not at tags.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainDocumentParse,
    ::testing::Values(
        ParseCase{"Empty", "", {}}, ParseCase{"BlanksOnly", "  \n \n\t", {}},
        ParseCase{
            "BrokenJsonIsOneParagraph", "  {\"type\": oops", {PlainParagraph{{text("  {\"type\": oops")}}}},
        ParseCase{"EmptyDoc", R"({"type":"doc","content":[]})", {}},
        ParseCase{"LoneParagraph", R"({"type":"paragraph"})", {PlainParagraph{}}},
        ParseCase{"HtmlOnTwoLines",
                  "<p>one</p>\n\n<p>two</p>",
                  {PlainParagraph{{text("one")}}, PlainParagraph{{text("two")}}}},
        ParseCase{"HtmlOnOneLine", "<p>one</p><p>two</p>", {PlainParagraph{{text("one  two")}}}},
        ParseCase{"PlainText",
                  "first line\nstill first\n \nsecond",
                  {PlainParagraph{{text("first line\nstill first")}}, PlainParagraph{{text("second")}}}},
        ParseCase{
            "HeadingLevels",
            R"({"type":"doc","content":[{"type":"heading","attrs":{"level":6}},{"type":"heading","attrs":{"level":0}},
                     {"type":"heading"}]})",
            {PlainHeading{4, {}}, PlainHeading{1, {}}, PlainHeading{1, {}}}},
        ParseCase{"NumberedListWithNestedBullets",
                  R"({"type":"orderedList","attrs":{"start":3},"content":[
                     {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},
                     {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]},
                       {"type":"bulletList","content":[{"type":"listItem","content":[
                         {"type":"paragraph","content":[{"type":"text","text":"b1"}]}]}]},
                       {"type":"paragraph","content":[{"type":"text","text":"b2"}]}]},
                     "skipped",
                     {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]})",
                  {PlainListItem{"3.", 0, {text("a")}}, PlainListItem{"4.", 0, {text("b")}},
                   PlainListItem{"•", 1, {text("b1")}}, PlainParagraph{{text("b2")}},
                   PlainListItem{"5.", 0, {text("c")}}}},
        // Numbers from a member's document past what the program holds.
        ParseCase{
            "ListStartingAtTheLargestNumber",
            R"({"type":"orderedList","attrs":{"start":9223372036854775807},"content":[
                     {"type":"listItem","content":[{"type":"paragraph"}]},{"type":"listItem","content":[{"type":"paragraph"}]}]})",
            {PlainListItem{"9223372036854775807.", 0, {}}, PlainListItem{"9223372036854775807.", 0, {}}}},
        ParseCase{
            "NumbersPastTheRange",
            R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1e300}},{"type":"heading","attrs":{"level":-1e300}},
                     {"type":"orderedList","attrs":{"start":1e300},"content":[{"type":"listItem","content":[{"type":"paragraph"}]}]}]})",
            {PlainHeading{1, {}}, PlainHeading{1, {}}, PlainListItem{"1.", 0, {}}}},
        ParseCase{
            "QuoteMarksParagraphsNotLists",
            R"({"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"q"}]},
                     {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph"}]}]}]})",
            {PlainParagraph{{text("q")}, true}, PlainListItem{"•", 0, {}}}},
        ParseCase{"TableRowsJoinCells",
                  R"({"type":"table","content":[
                     {"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},
                       {"type":"tableCell","content":[]},{"type":"tableCell","content":[{"type":"paragraph","content":[
                         {"type":"text","text":"c"},{"type":"citation","attrs":{"label":"[1]"}}]}]}]},
                     {"type":"tableRow","content":[{"type":"tableHeader"}]}]})",
                  {PlainParagraph{{text("a  |    |  c [1]")}}, PlainParagraph{{text("")}}}},
        ParseCase{
            "CitationsImagesAndBreaks",
            R"({"type":"paragraph","content":[{"type":"citation","attrs":{}},{"type":"citation","attrs":{"label":"","keys":"k"}},
                     {"type":"citation","attrs":{"label":"","keys":""}},{"type":"hardBreak"},{"type":"writingImage"},
                     {"type":"text","text":"x","marks":[{"type":"bold"},{"type":"underline"},{"type":"link"}]}]})",
            {PlainParagraph{{citation("citation"), citation("k"), citation(""), text("\n"),
                             PlainRun{"[image]", false, true}, PlainRun{"x", true, false, false, true}}}}},
        ParseCase{
            "UnknownTypesShowTheirChildren",
            R"({"type":"doc","content":[{"type":"callout","content":[{"type":"paragraph","content":[{"type":"text","text":"in"}]}]},
                     {"type":"mystery"},{"type":"horizontalRule"},{"type":"codeBlock","content":[{"type":"text","text":"a\nb"}]}]})",
            {PlainParagraph{{text("in")}}, PlainRule{}, PlainCode{"a\nb"}}}),
    test::CaseName());

// The brackets balance, so the string is well-formed JSON and only its depth of 5000 arrays can
// make the reader refuse it. With no blank line or tag in it, the string must then come back whole
// as one paragraph.
TEST(PlainDocumentParseLimits, NestingBeyondOutsideJsonIsReadAsText) {
  const QString deep = QStringLiteral(R"({"type":"doc","content":)") + QString(5000, QLatin1Char('[')) +
                       QString(5000, QLatin1Char(']')) + QLatin1Char('}');
  const auto blocks = parsePlainDocument(deep);
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(std::get<PlainParagraph>(blocks[0]).runs[0].text, deep);
}

// The citation drops out but the space before it stays, hence "see " with its trailing blank. The
// rule adds no line at all, not even an empty one, so a single line break joins the paragraph and
// the code.
TEST(PlainDocumentText, CountsCodeAndRunsButNotCitationsOrRules) {
  const auto blocks = parsePlainDocument(QStringLiteral(
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"see "},{"type":"citation","attrs":{"label":"[1]"}}]},
         {"type":"horizontalRule"},{"type":"codeBlock","content":[{"type":"text","text":"x = 1"}]}]})"));
  EXPECT_EQ(plainDocumentText(blocks), QStringLiteral("see \nx = 1"));
}

// Blanks alone count as no content, and the message shown for them is ordinary text of the
// document. Code that needs to know whether there is content must therefore ask isEmptyDocument(),
// since toPlainText() is not empty here.
TEST(PlainDocumentViewTest, ShowsTheEmptyMessageOrTheBlocks) {
  PlainDocumentView empty(QStringLiteral(" \n "));
  EXPECT_TRUE(empty.isEmptyDocument());
  EXPECT_EQ(empty.document()->toPlainText(), QStringLiteral("This document is empty."));
  EXPECT_TRUE(empty.isReadOnly());

  PlainDocumentView view(QStringLiteral(R"({"type":"doc","content":[{"type":"heading","attrs":{"level":2},
      "content":[{"type":"text","text":"Title"}]},{"type":"bulletList","content":[{"type":"listItem","content":[
      {"type":"paragraph","content":[{"type":"text","text":"item"}]}]}]}]})"));
  EXPECT_FALSE(view.isEmptyDocument());
  // The marker is part of the document's text, parted from the item by a tab. The heading's level
  // leaves no trace in the text and shows only in its block format.
  EXPECT_EQ(view.document()->toPlainText(), QStringLiteral("Title\n•\titem"));
  EXPECT_EQ(view.document()->firstBlock().blockFormat().headingLevel(), 2);
  EXPECT_FALSE(view.textInteractionFlags() & Qt::TextEditable);
  EXPECT_TRUE(view.textInteractionFlags() & Qt::TextSelectableByMouse);
}

// The box keeps the space the block above it leaves, and a box that opens
// the document starts at the top margin.
TEST(PlainDocumentViewTest, SpacesACodeBoxLikeAnyBlock) {
  // Lays the content out at a fixed size and returns where the box's tint starts and where the
  // text above it ends, both in document coordinates. Only numbers leave the lambda, as the view
  // and its document end with it.
  const auto boxTop = [](const QString& content) {
    PlainDocumentView view(content);
    view.resize(600, 400);
    QAbstractTextDocumentLayout* layout = view.document()->documentLayout();
    QTextFrame* box = view.document()->rootFrame()->childFrames().value(0);
    EXPECT_TRUE(box);
    const QTextBlock before = box ? box->firstCursorPosition().block().previous() : QTextBlock();
    // Where the box's tint starts (its rectangle holds its margins), and
    // where the text above it ends.
    const QTextLayout* lines = before.isValid() ? before.layout() : nullptr;
    // frameBoundingRect includes the frame's margin, so adding topMargin moves from the outer edge
    // to the tint: with an outer edge at 40 and a margin of 12, the tint starts at 52.
    return std::pair{box ? layout->frameBoundingRect(box).top() + box->frameFormat().topMargin() : 0.0,
                     lines ? lines->position().y() + lines->boundingRect().bottom() : 0.0};
  };
  const auto [afterText, textBottom] = boxTop(QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph",
      "content":[{"type":"text","text":"above"}]},{"type":"codeBlock","content":[{"type":"text","text":"x"}]}]})"));
  EXPECT_NEAR(afterText - textBottom, 12, 1.5);
  const auto [first, unused] =
      boxTop(QStringLiteral(R"({"type":"codeBlock","content":[{"type":"text","text":"x"}]})"));
  // Qt keeps an empty text block ahead of a frame that opens a document, and its height must not
  // push the box down: 27 to 29 from the document's top passes.
  EXPECT_NEAR(first, 28, 1);
}

TEST(PlainDocumentViewTest, ShowsNoCaretAndNoEmptyLineAfterACodeBox) {
  PlainDocumentView view(QStringLiteral(R"({"type":"doc","content":[{"type":"codeBlock","content":[
      {"type":"text","text":"x = 1"}]},{"type":"paragraph","content":[{"type":"text","text":"after"}]}]})"));
  EXPECT_EQ(view.cursorWidth(), 0);
  QStringList blocks;
  // Walks the blocks one by one, so that an empty one beside the frame cannot be missed. The first
  // empty string is the block Qt keeps ahead of the frame; none may stand between the code and the
  // paragraph after it.
  for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
    blocks << block.text();
  EXPECT_EQ(blocks, (QStringList{QString(), QStringLiteral("x = 1"), QStringLiteral("after")}));
}

// The json delimiter is needed because the code line ends in weight(x) followed by a quote, which
// would close a plain raw string. Escapes such as \n reach the JSON parser as written and become
// line breaks there.
const char* kStoredDocument = R"json({"type":"doc","content":[
  {"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Sampling under drift"}]},
  {"type":"paragraph","content":[{"type":"text","text":"We revisit the estimator of "},
    {"type":"citation","attrs":{"paperIds":"4","keys":"lee2021","label":"[1]"}},
    {"type":"text","text":" and show that it is "},{"type":"text","text":"biased","marks":[{"type":"bold"}]},
    {"type":"text","text":" when the "},{"type":"text","text":"window","marks":[{"type":"code"}]},
    {"type":"text","text":" moves; see "},{"type":"text","text":"the appendix","marks":[{"type":"link","attrs":{"href":"#a"}}]},
    {"type":"text","text":"."}]},
  {"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"A quoted remark that runs long enough to wrap onto a second line of the reading column.","marks":[{"type":"italic"}]}]}]},
  {"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Method"}]},
  {"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"Collect the samples."}]},
    {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"nested point"}]}]}]}]},
    {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"Weight them."}]}]}]},
  {"type":"codeBlock","content":[{"type":"text","text":"for x in xs:\n    w = weight(x)"}]},
  {"type":"horizontalRule"},
  {"type":"paragraph","content":[{"type":"text","text":"After the rule."}]}]})json";

class PlainDocumentViewScreens : public test::KitTest {};

// Renders stored JSON, HTML and text in both themes into the screens folder
// and checks the painted decorations against the theme's colours.
TEST_F(PlainDocumentViewScreens, PaintsBlocksInBothThemes) {
  const QList<QPair<QString, QString>> contents{
      {QStringLiteral("json"), QString::fromUtf8(kStoredDocument)},
      {QStringLiteral("html"),
       QStringLiteral("<h1>Old draft</h1>\n\n<p>Written before rich documents &amp; kept as HTML.</p>")},
      {QStringLiteral("text"), QStringLiteral("A plain text file.\nIts second line.\n\nA second paragraph.")},
      {QStringLiteral("empty"), QString()}};
  for (const auto brightness : {Brightness::light, Brightness::dark}) {
    useTheme(brightness);
    // A narrow pane beside the file list and a wide one.
    for (const int width : {420, 900}) {
      for (const auto& [name, content] : contents) {
        PlainDocumentView view(content);
        view.resize(width, 560);
        view.show();
        settle();
        // The name carries content, theme and width, as in plain-view-json-dark-420, so that none
        // of the 16 passes overwrites another's image. The checks below read the saved file, not
        // the widget.
        const QString path = test::saveScreen(
            &view,
            QStringLiteral("plain-view-%1-%2-%3")
                .arg(name, brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))
                .arg(width));
        const QImage image(path);
        // A null image has no pixels to sample, so the test stops here instead of reading from it.
        ASSERT_FALSE(image.isNull());
        // The page is the theme's surface, the margins included.
        EXPECT_EQ(image.pixelColor(20, image.height() - 20).rgb(), tokens().surface.rgb())
            << name.toStdString();
        if (name != QLatin1String("json")) continue;
        // The quote's bar: a column 3 wide at the left margin in the border colour.
        bool bar = false;
        // Looks for a row where column 57 has the border colour and column 62 does not; the second
        // condition keeps a wide horizontal line in that colour from passing as the bar. The
        // column is the same at both widths, while the row is left open because wrapping moves it.
        for (int y = 0; y < image.height() && !bar; ++y) {
          bar = image.pixelColor(57, y).rgb() == tokens().border.rgb() &&
                image.pixelColor(62, y).rgb() != tokens().border.rgb();
        }
        EXPECT_TRUE(bar);
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
