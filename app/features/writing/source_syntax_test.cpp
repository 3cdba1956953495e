/*
 * Pins down how LaTeX, Typst and plain writing are read: which spans of a line are headings,
 * citations or comments, which keys a source cites, which key lies under an offset, and how many
 * words count. Four table-driven suites send rows of input and expected output through one
 * function apiece, and the single tests after them cover the small helpers. Offsets count QString
 * positions from 0 and an end is one past the last character, so editing a sample string means
 * recounting its numbers.
 */
#include "features/writing/source_syntax.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "test_support.h"

namespace quorvel {

// Prints tokens in failure messages as "heading 0..12".
void PrintTo(const SourceToken& token, std::ostream* os) {
  // Indexed by the numeric value of the kind, so the order here has to follow the values of
  // SourceTokenKind.
  static const char* const kinds[] = {"heading", "citation", "comment"};
  *os << kinds[static_cast<int>(token.kind)] << ' ' << token.start << ".." << token.end;
}

namespace {

using Kind = SourceTokenKind;

struct TokenCase {
  const char* name;
  WritingFormat format;
  QString line;
  QList<SourceToken> tokens;
};

class TokenizeLineTest : public ::testing::TestWithParam<TokenCase> {};

// Compares whole lists, so an extra token, a missing one or a different order fails a case just as
// a wrong offset does.
TEST_P(TokenizeLineTest, GivesTheSpans) {
  const TokenCase& c = GetParam();
  EXPECT_EQ(tokenizeLine(c.format, c.line), c.tokens) << c.line.toStdString();
}

// A named constant because the expected spans are computed from it. The heading starts at 0,
// leading blanks included, takes in the \cite and stops at the %, where the comment begins.
const QString sectionLine = QStringLiteral(R"(  \section*[short]{Long} \cite{x} % todo)");
// The first command starts at 4, after "see ", and its two bracketed notes and key list run to the
// closing brace at 41, hence the end 42. The second starts at 47, after " and ".
const QString twoCites = QStringLiteral(R"(see \citep[p.~3][e.g.]{smith2020, doe2019} and \cite*{x})");

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeLineTest,
    ::testing::Values(
        TokenCase{"LatexEscapedPercent",
                  WritingFormat::latex,
                  R"(50\% of them % check)",
                  {{13, 20, Kind::comment}}},
        TokenCase{"LatexLineBreakThenComment", WritingFormat::latex, R"(a\\% b)", {{3, 6, Kind::comment}}},
        TokenCase{"LatexThreeBackslashesEscape", WritingFormat::latex, R"(a\\\% b)", {}},
        TokenCase{"LatexFirstColumnComment", WritingFormat::latex, "% all", {{0, 5, Kind::comment}}},
        TokenCase{
            "TypstLinkIsNoComment", WritingFormat::typst, "ref:// then // note", {{12, 19, Kind::comment}}},
        TokenCase{"TypstFirstColumnComment", WritingFormat::typst, "// note", {{0, 7, Kind::comment}}},
        TokenCase{"TypstOnlyLinks", WritingFormat::typst, "https://a.b/c", {}},
        TokenCase{"LatexHeadingHidesCitations",
                  WritingFormat::latex,
                  sectionLine,
                  {{0, sectionLine.indexOf(u'%'), Kind::heading},
                   {sectionLine.indexOf(u'%'), sectionLine.size(), Kind::comment}}},
        TokenCase{"LatexHeadingNeedsBrace", WritingFormat::latex, R"(\sectionmark x)", {}},
        TokenCase{"TypstHeading", WritingFormat::typst, "== Results @a", {{0, 13, Kind::heading}}},
        TokenCase{"TypstHeadingNeedsSpace", WritingFormat::typst, "==Results", {}},
        TokenCase{"LatexTwoCommands",
                  WritingFormat::latex,
                  twoCites,
                  {{4, 42, Kind::citation}, {47, twoCites.size(), Kind::citation}}},
        TokenCase{"LatexEmptyNocite", WritingFormat::latex, R"(\nocite{})", {{0, 9, Kind::citation}}},
        TokenCase{"TypstAtInsideWord", WritingFormat::typst, "a@b", {}},
        TokenCase{"TypstTrailingDot", WritingFormat::typst, "@smith2020.", {{0, 10, Kind::citation}}},
        TokenCase{"TypstCiteCall",
                  WritingFormat::typst,
                  "#cite(<doe>, supplement: [p. 3])",
                  {{0, 32, Kind::citation}}},
        TokenCase{
            "AuthorYearPlain", WritingFormat::plain, "as (Smith, 2020) said", {{3, 16, Kind::citation}}},
        TokenCase{"AuthorYearTwoWorks",
                  WritingFormat::plain,
                  "(Smith et al., 2020a; Doe & Roe 2019)",
                  {{0, 37, Kind::citation}}},
        TokenCase{
            "AuthorYearAndLatex", WritingFormat::latex, "(Smith and Jones, 2021)", {{0, 23, Kind::citation}}},
        TokenCase{"AuthorYearTypst", WritingFormat::typst, "x (Smith, 2020)", {{2, 15, Kind::citation}}},
        TokenCase{"AuthorYearInsideCite",
                  WritingFormat::latex,
                  R"(\cite{(Smith, 2020)})",
                  {{0, 20, Kind::citation}}},
        TokenCase{"PlainHasNoComments", WritingFormat::plain, "50% // not a comment", {}},
        TokenCase{
            "CitationInCommentIsComment", WritingFormat::latex, R"(% \cite{a})", {{0, 10, Kind::comment}}}),
    test::CaseName());

// Unlike TokenCase, the source here may span several lines, because repeated keys are dropped
// across the whole text.
struct KeysCase {
  const char* name;
  WritingFormat format;
  QString source;
  QStringList keys;
};

class CitedKeysTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(CitedKeysTest, ListsKeysInOrderOfFirstUse) {
  const KeysCase& c = GetParam();
  EXPECT_EQ(citedKeys(c.format, c.source), c.keys);
}

// A repeated key keeps the place of its first use: \cite{b} followed by {a,b} on the next line
// gives b, a. The empty entry in "b,, c" yields no key, and neither does a commented citation. A
// Typst label such as fig:setup is listed here, although citationAt() finds nothing on it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CitedKeysTest,
    ::testing::Values(
        KeysCase{"LatexSkipsEmptyAndComment",
                 WritingFormat::latex,
                 R"(\citep{a, b,, c} % \cite{d})",
                 {"a", "b", "c"}},
        KeysCase{
            "LatexOverLines", WritingFormat::latex, "\\cite{b}\n\\textcite[p. 2]{a,b}\n\\cite{}", {"b", "a"}},
        KeysCase{"LatexEscapedPercentKeepsCitation", WritingFormat::latex, R"(5\% \cite{z})", {"z"}},
        KeysCase{
            "TypstLabelsAndCalls", WritingFormat::typst, "@fig:setup and #cite(<doe>)", {"fig:setup", "doe"}},
        KeysCase{
            "TypstDuplicatesAndComment", WritingFormat::typst, "@a @a.\n// @b\n#cite(<a>) @c", {"a", "c"}},
        KeysCase{"PlainHasNone", WritingFormat::plain, "(Smith, 2020) \\cite{a} @b", {}}),
    test::CaseName());

// The start and end inside found cover the bare key, without the @, the braces or the blanks
// around it.
struct AtCase {
  const char* name;
  WritingFormat format;
  QString line;
  qsizetype offset;
  std::optional<CitationPosition> found;
};

class CitationAtTest : public ::testing::TestWithParam<AtCase> {};

TEST_P(CitationAtTest, FindsTheKeyUnderTheOffset) {
  const AtCase& c = GetParam();
  const auto found = citationAt(c.format, c.line, c.offset);
  // Has to be the fatal ASSERT form: the block below dereferences c.found after testing just the
  // actual result, which is sound once both are known to agree on having a value.
  ASSERT_EQ(found.has_value(), c.found.has_value()) << (found ? found->key.toStdString() : "nothing");
  if (found) {
    EXPECT_EQ(*found, *c.found) << found->key.toStdString() << ' ' << found->start << ".." << found->end;
  }
}

// Both ends of a key count as being on it: in "x @ab y" the key is 3..5, so offset 5 finds it and
// 6 does not. The @ itself counts too, but the LaTeX command name does not. In \cite{a,  b} offset
// 8 is a blank between a, which ends at 7, and b, which starts at 10. A trailing dot stays in the
// key found here, while tokenizeLine() leaves it out of the span.
INSTANTIATE_TEST_SUITE_P(
    Cases, CitationAtTest,
    ::testing::Values(
        AtCase{"TypstLabelIsNoCitation", WritingFormat::typst, "@fig:setup", 2, std::nullopt},
        AtCase{"TypstOnTheAt", WritingFormat::typst, "@smith2020.", 0, CitationPosition{"smith2020.", 1, 11}},
        AtCase{"TypstAtTheEnd", WritingFormat::typst, "x @ab y", 5, CitationPosition{"ab", 3, 5}},
        AtCase{"TypstPastTheEnd", WritingFormat::typst, "x @ab y", 6, std::nullopt},
        AtCase{"TypstSecondOfTwo", WritingFormat::typst, "@a and @b", 8, CitationPosition{"b", 8, 9}},
        AtCase{"LatexSecondKey", WritingFormat::latex, R"(\citep[see {x}]{a, b})", 19,
               CitationPosition{"b", 19, 20}},
        AtCase{"LatexBothEndsCount", WritingFormat::latex, R"(\cite{alpha})", 11,
               CitationPosition{"alpha", 6, 11}},
        AtCase{"LatexOnTheBlank", WritingFormat::latex, R"(\cite{a,  b})", 8, std::nullopt},
        AtCase{"LatexOnTheCommand", WritingFormat::latex, R"(\cite{a})", 1, std::nullopt},
        AtCase{"LatexParencite", WritingFormat::latex, R"(x \parencite*{k1})", 15,
               CitationPosition{"k1", 14, 16}},
        AtCase{"PlainNever", WritingFormat::plain, "@a", 1, std::nullopt}),
    test::CaseName());

struct WordsCase {
  const char* name;
  WritingFormat format;
  QString source;
  qsizetype words;
};

class CountWordsTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(CountWordsTest, CountsProseWords) {
  const WordsCase& c = GetParam();
  EXPECT_EQ(countWords(c.format, c.source), c.words);
}

// Markup is dropped but its prose is kept: \emph{state-of-the-art} adds one word and a \section
// title counts, while an environment name, a \label and a comment add nothing. Citations add
// nothing either, author-year ones included, so "As @smith2020 and (Doe, 2019) show" leaves As,
// and, show.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountWordsTest,
    ::testing::Values(
        WordsCase{"LatexStructureAndCommands", WritingFormat::latex,
                  R"(\begin{itemize} \item don't stop \emph{state-of-the-art})", 3},
        WordsCase{"LatexHeadingTitleCounts", WritingFormat::latex, "\\section{Two words}\n\\label{sec:x}", 2},
        WordsCase{"LatexCitationsAndComments", WritingFormat::latex, R"(One \cite{a, b} two % three four)",
                  2},
        WordsCase{"TypstCall", WritingFormat::typst, "#set text(size: 10pt)", 3},
        WordsCase{"TypstCitations", WritingFormat::typst, "As @smith2020 and (Doe, 2019) show", 3},
        WordsCase{"UnicodeWords", WritingFormat::typst, "naïve café’s 42", 3},
        WordsCase{"EmptyLines", WritingFormat::latex, "\n\n", 0}),
    test::CaseName());

// Apostrophes and hyphens join letters into one word, giving it’s, a, well-known, fact and 2020.
// Standing alone they make no word, so the last line counts 0.
TEST(PlainWords, CountsLettersNumbersAndJoinedWords) {
  EXPECT_EQ(plainWords(u"it’s a well-known fact, 2020"), 5);
  EXPECT_EQ(plainWords(u""), 0);
  EXPECT_EQ(plainWords(u"-- ' --"), 0);
}

TEST(CitationFor, WritesTheFormatsCitation) {
  EXPECT_EQ(citationFor(WritingFormat::latex, "doe2019"), QStringLiteral("\\citep{doe2019}"));
  EXPECT_EQ(citationFor(WritingFormat::typst, "doe2019"), QStringLiteral("@doe2019"));
  EXPECT_EQ(citationFor(WritingFormat::plain, "doe2019"), std::nullopt);
}

// The time is late in the evening in the system time zone on purpose: west of UTC, a prefix built
// from UTC time would read 8 Mar. The name is trimmed first, so three blanks count as no name.
TEST(CommentPrefix, DatesInEnglishAndNamesAMemberWhenBlank) {
  const QDateTime march(QDate(2026, 3, 7), QTime(23, 30), QTimeZone::systemTimeZone());
  EXPECT_EQ(commentPrefix(WritingFormat::latex, "   ", march), QStringLiteral("% Member, 7 Mar: "));
  EXPECT_EQ(commentPrefix(WritingFormat::typst, " Ada ", march.addMonths(9)),
            QStringLiteral("// Ada, 7 Dec: "));
  EXPECT_EQ(commentPrefix(WritingFormat::plain, "Ada", march), std::nullopt);
}

// With one side empty the distance is the length of the other. "flaw" becomes "lawn" by dropping f
// and adding n, so 2, where comparing position by position would give 4.
TEST(EditDistance, IgnoresCaseAndCountsEdits) {
  EXPECT_EQ(editDistance(u"Smith2020", u"smith2021"), 1);
  EXPECT_EQ(editDistance(u"", u"abc"), 3);
  EXPECT_EQ(editDistance(u"abcd", u""), 4);
  EXPECT_EQ(editDistance(u"kitten", u"sitting"), 3);
  EXPECT_EQ(editDistance(u"flaw", u"lawn"), 2);
}

TEST(ClosestCandidates, KeepsTheThreeNearestKeyedCandidates) {
  const auto candidate = [](std::optional<const char*> key, const char* title) {
    Json json{{"title", title}};
    // A missing key and an empty one are different JSON, and both must keep a candidate out of the
    // result.
    if (key) json["key"] = *key;
    return CiteCandidate::fromJson(std::move(json));
  };
  const QList<CiteCandidate> candidates{candidate("doe2019", "far"),    candidate(std::nullopt, "none"),
                                        candidate("smith2021", "near"), candidate("", "blank"),
                                        candidate("smyth2020", "next"), candidate("smith2020x", "tie")};
  // The three expected candidates are each one edit away from smith2020, by a changed digit, a
  // changed letter and an added x, so their order rests on the input order alone. doe2019 is
  // farther and falls outside the three.
  QStringList titles;
  for (const auto& c : closestCandidates("smith2020", candidates)) titles.append(c.title());
  EXPECT_EQ(titles, (QStringList{"near", "next", "tie"})) << "equal distances keep the service's order";

  titles.clear();
  // mid(0, 2) leaves doe2019 and the candidate without a key. The former shares no letter with "x"
  // and is still returned, so there is no distance cut-off.
  for (const auto& c : closestCandidates("x", candidates.mid(0, 2))) titles.append(c.title());
  EXPECT_EQ(titles, QStringList{"far"}) << "however far, fewer when fewer have keys";
}

// Equal tokens must hash equally for hashed containers to work. Hashes of different tokens may
// collide in general; the two inequalities show for these values that the kind and the end both
// feed the hash.
TEST(SourceTokenHash, CombinesAllThreeFields) {
  const SourceToken token{1, 4, Kind::citation};
  EXPECT_EQ(qHash(token), qHash(SourceToken{1, 4, Kind::citation}));
  EXPECT_NE(qHash(token), qHash(SourceToken{1, 4, Kind::comment}));
  EXPECT_NE(qHash(token), qHash(SourceToken{1, 5, Kind::citation}));
}

}  // namespace
}  // namespace quorvel
