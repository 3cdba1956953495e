#include "desktop/pages/writing/plain_view.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include "test_support.h"

namespace quorvel {
namespace {

using namespace staticview;

PlainRun text(const char* value) { return PlainRun{QString::fromUtf8(value)}; }

PlainRun citation(const char* label) {
  PlainRun run;
  run.text = QString::fromUtf8(label);
  run.citation = true;
  return run;
}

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

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainDocumentParse,
    ::testing::Values(
        ParseCase{"Empty", "", {}},
        ParseCase{"BlanksOnly", "  \n \n\t", {}},
        ParseCase{"BrokenJsonIsOneParagraph", "  {\"type\": oops", {PlainParagraph{{text("  {\"type\": oops")}}}},
        ParseCase{"EmptyDoc", R"({"type":"doc","content":[]})", {}},
        ParseCase{"LoneParagraph", R"({"type":"paragraph"})", {PlainParagraph{}}},
        ParseCase{"HtmlOnTwoLines", "<p>one</p>\n\n<p>two</p>", {PlainParagraph{{text("one")}}, PlainParagraph{{text("two")}}}},
        ParseCase{"HtmlOnOneLine", "<p>one</p><p>two</p>", {PlainParagraph{{text("one  two")}}}},
        ParseCase{"PlainText", "first line\nstill first\n \nsecond", {PlainParagraph{{text("first line\nstill first")}},
                                                                        PlainParagraph{{text("second")}}}},
        ParseCase{"HeadingLevels",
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
                   PlainListItem{"•", 1, {text("b1")}}, PlainParagraph{{text("b2")}}, PlainListItem{"5.", 0, {text("c")}}}},
        ParseCase{"QuoteMarksParagraphsNotLists",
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
        ParseCase{"CitationsImagesAndBreaks",
                  R"({"type":"paragraph","content":[{"type":"citation","attrs":{}},{"type":"citation","attrs":{"label":"","keys":"k"}},
                     {"type":"citation","attrs":{"label":"","keys":""}},{"type":"hardBreak"},{"type":"writingImage"},
                     {"type":"text","text":"x","marks":[{"type":"bold"},{"type":"underline"},{"type":"link"}]}]})",
                  {PlainParagraph{{citation("citation"), citation("k"), citation(""), text("\n"),
                                   PlainRun{"[image]", false, true}, PlainRun{"x", true, false, false, true}}}}},
        ParseCase{"UnknownTypesShowTheirChildren",
                  R"({"type":"doc","content":[{"type":"callout","content":[{"type":"paragraph","content":[{"type":"text","text":"in"}]}]},
                     {"type":"mystery"},{"type":"horizontalRule"},{"type":"codeBlock","content":[{"type":"text","text":"a\nb"}]}]})",
                  {PlainParagraph{{text("in")}}, PlainRule{}, PlainCode{"a\nb"}}}),
    test::CaseName());

TEST(PlainDocumentParseLimits, NestingBeyondOutsideJsonIsReadAsText) {
  const QString deep = QStringLiteral(R"({"type":"doc","content":)") + QString(5000, QLatin1Char('[')) +
                       QString(5000, QLatin1Char(']')) + QLatin1Char('}');
  const auto blocks = parsePlainDocument(deep);
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(std::get<PlainParagraph>(blocks[0]).runs[0].text, deep);
}

TEST(PlainDocumentText, CountsCodeAndRunsButNotCitationsOrRules) {
  const auto blocks = parsePlainDocument(QStringLiteral(
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"see "},{"type":"citation","attrs":{"label":"[1]"}}]},
         {"type":"horizontalRule"},{"type":"codeBlock","content":[{"type":"text","text":"x = 1"}]}]})"));
  EXPECT_EQ(plainDocumentText(blocks), QStringLiteral("see \nx = 1"));
}

TEST(PlainDocumentViewTest, ShowsTheEmptyMessageOrTheBlocks) {
  PlainDocumentView empty(QStringLiteral(" \n "));
  EXPECT_TRUE(empty.isEmptyDocument());
  EXPECT_EQ(empty.document()->toPlainText(), QStringLiteral("This document is empty."));
  EXPECT_TRUE(empty.isReadOnly());

  PlainDocumentView view(QStringLiteral(R"({"type":"doc","content":[{"type":"heading","attrs":{"level":2},
      "content":[{"type":"text","text":"Title"}]},{"type":"bulletList","content":[{"type":"listItem","content":[
      {"type":"paragraph","content":[{"type":"text","text":"item"}]}]}]}]})"));
  EXPECT_FALSE(view.isEmptyDocument());
  EXPECT_EQ(view.document()->toPlainText(), QStringLiteral("Title\n•\titem"));
  EXPECT_EQ(view.document()->firstBlock().blockFormat().headingLevel(), 2);
  EXPECT_FALSE(view.textInteractionFlags() & Qt::TextEditable);
  EXPECT_TRUE(view.textInteractionFlags() & Qt::TextSelectableByMouse);
}

}  // namespace
}  // namespace quorvel
