/*
 * Checks the text functions by feeding small literal Markdown strings through them and comparing
 * whole results. Link rendering is tested against a table of titles, excerpts through a
 * parameterised list plus separate length and title cases, and the answer splitter through the
 * segments it returns. The tests share no state, so they can run in any order.
 */
#include "widgets/markdown_text.h"

#include <QHash>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

TEST(RenderWikiLinks, TitlesWinOverLabelsAndUnknownTargetsSayUnavailable) {
  const QHash<QString, QString> titles{{QStringLiteral("paper:12"), QStringLiteral("Attention")},
                                       {QStringLiteral("note:7"), QString()}};
  EXPECT_EQ(renderWikiLinks(QStringLiteral("See [[paper:12|see this]]."), titles),
            QStringLiteral("See [Attention](quorvel://paper/12)."));
  EXPECT_EQ(renderWikiLinks(QStringLiteral("[[note:abc]]"), titles),
            QStringLiteral("[Unavailable link](quorvel://note/abc)"));
  // The table has no entry for note:abc, so the label is used; without a label, as in the case
  // above, the fixed text appears.
  EXPECT_EQ(renderWikiLinks(QStringLiteral("[[note:abc|Draft]]"), titles),
            QStringLiteral("[Draft](quorvel://note/abc)"));
  // A known target with an empty title keeps the empty title over the label.
  EXPECT_EQ(renderWikiLinks(QStringLiteral("[[note:7|Label]]"), titles),
            QStringLiteral("[](quorvel://note/7)"));
  // A kind other than paper or note, or an empty ID, does not count as a wiki link, so both pass
  // through unchanged.
  EXPECT_EQ(renderWikiLinks(QStringLiteral("[[tag:1|x]] [[paper:]]"), titles),
            QStringLiteral("[[tag:1|x]] [[paper:]]"));
}

TEST(RenderWikiLinks, BracketsInTitlesStayLiteral) {
  const QHash<QString, QString> titles{{QStringLiteral("paper:1"), QStringLiteral("On [sic] methods")}};
  // Unescaped, the title's own brackets could be read as link syntax inside the link text.
  EXPECT_EQ(renderWikiLinks(QStringLiteral("[[paper:1]]"), titles),
            QStringLiteral("[On \\[sic\\] methods](quorvel://paper/1)"));
}

struct ExcerptCase {
  const char* name;
  const char* markdown;
  const char* excerpt;
};

class NoteExcerptTest : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(NoteExcerptTest, ReducesMarkdownToOneLine) {
  EXPECT_EQ(noteExcerpt(QString::fromUtf8(GetParam().markdown)), QString::fromUtf8(GetParam().excerpt));
}

// Each case runs as its own test under the name made by the last argument; gtest needs those names
// to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteExcerptTest,
    ::testing::Values(
        ExcerptCase{"HeadingItemAndFence", "# Results\n- first finding\n```python\nprint(1)\n```\n",
                    "Results first finding print(1)"},
        ExcerptCase{"TaskAndOrderedItems", "1. [x] done\n2) next", "done next"},
        ExcerptCase{"QuotesRulesAndTables", "> quoted\n\n---\n| a | b |\n|---|:-:|\n| 1 | 2 |",
                    "quoted a b 1 2"},
        ExcerptCase{"WikiLinksKeepTheirLabel", "See [[paper:12|Attention]] and [[note:3]].",
                    "See Attention and ."},
        ExcerptCase{"LinksAndImagesKeepTheirText", "![chart](a.png) [docs](https://x.org) <https://y.org>",
                    "chart docs https://y.org"},
        ExcerptCase{"BareInAppLinkGoesButItsFullStopStays", "Open quorvel://paper/12.", "Open ."},
        ExcerptCase{"EmphasisMarkersGo", "**bold** _it_ ~~del~~ `code` snake_case",
                    "bold it del code snake_case"},
        ExcerptCase{"EscapedAsteriskStays", "2 \\* 3", "2 * 3"},
        ExcerptCase{"HtmlTagsBecomeSpaces", "a<br/>b <span class=\"x\">c</span>", "a b c"},
        ExcerptCase{"ReferenceDefinitionsGo", "[1]: https://example.org\ntext", "text"}),
    test::CaseName());

TEST(NoteExcerptLength, CutsAt150CodePoints) {
  const QString exact = QString(150, QLatin1Char('a'));
  EXPECT_EQ(noteExcerpt(exact), exact);
  const QString excerpt = noteExcerpt(QString(151, QLatin1Char('a')));
  EXPECT_EQ(excerpt, QString(150, QLatin1Char('a')) + QStringLiteral("…"));
  // Emoji count as one code point each, not two UTF-16 units.
  QString emoji;
  // The finished string has 300 UTF-16 units but 150 code points, so a limit counted with size()
  // would cut it.
  for (int i = 0; i < 150; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
  EXPECT_EQ(noteExcerpt(emoji), emoji);
  // The cut drops white space before the ellipsis.
  const QString spaced = QString(149, QLatin1Char('a')) + QStringLiteral(" bcd");
  // The first 150 code points are 149 letters and the space; without the space 149 letters stand
  // before the ellipsis.
  EXPECT_EQ(noteExcerpt(spaced), QString(149, QLatin1Char('a')) + QStringLiteral("…"));
}

// The first line with text is compared as a whole, after its heading marks and emphasis are gone,
// ignoring case and outer spaces. A longer heading, a title further down or an empty title leaves
// the text complete.
TEST(NoteExcerptBelowTitle, StartsAfterAFirstLineThatIsTheTitle) {
  const struct {
    const char* markdown;
    const char* title;
    const char* excerpt;
  } cases[] = {
      {"# Reading notes\n\nThe method holds.", "Reading notes", "The method holds."},
      {"\n\n  ## reading NOTES  \nRest", "Reading notes", "Rest"},
      {"Reading notes\nRest", "Reading notes", "Rest"},
      {"# Reading notes", "Reading notes", ""},
      {"# Reading notes, part two\nRest", "Reading notes", "Reading notes, part two Rest"},
      {"Intro\n# Reading notes\nRest", "Reading notes", "Intro Reading notes Rest"},
      {"# Reading notes\nRest", "", "Reading notes Rest"},
      {"# **Alpha** — Claims\nBody", "Alpha — Claims", "Body"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(noteExcerptBelowTitle(QString::fromUtf8(c.markdown), QString::fromUtf8(c.title)),
              QString::fromUtf8(c.excerpt))
        << c.markdown;
}

TEST(AnswerParagraphsFromTheView, SplitsTextAndMarkers) {
  // The first paragraph splits into "See ", 1, " and ", the no-source marker and "."; the run of
  // three line breaks separates paragraphs without adding an empty one.
  const auto paragraphs = answerParagraphs(QStringLiteral("See [1] and [No source].\n\n\n[2]"));
  // The sizes are asserted, not just expected, because the lines below index into the lists.
  ASSERT_EQ(paragraphs.size(), 2);
  ASSERT_EQ(paragraphs[0].size(), 5);
  EXPECT_EQ(paragraphs[0][1].number, 1);
  EXPECT_EQ(paragraphs[0][3].kind, AnswerSegment::Kind::noSource);
  EXPECT_EQ(paragraphs[1][0].number, 2);
}

}  // namespace
}  // namespace quorvel
