/*
 * Checks the citation helpers and the JSON-backed citation values against small literal documents.
 * Two parameterised suites feed runs and missing field names through the formatting functions and
 * compare the resulting strings, and a final test reads a whole citation answer followed by an
 * empty one. Malformed entries are mixed in with good ones to pin down what is dropped and what
 * falls back to a default.
 */
#include "models/paper_citation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/wire/references_wire.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

QList<TextRunWire> runsOf(const char* json) {
  const JsonPtr runs = shareJson(Json::parse(json));
  QList<TextRunWire> out;
  // The aliasing pointer refers to one array element but shares ownership of the whole array, so
  // the returned runs stay valid after the local pointer is gone.
  for (const auto& run : *runs) out.append(TextRunWire(JsonPtr(runs, &run)));
  return out;
}

struct RunsCase {
  const char* name;
  const char* runs;
  const char* html;
};

class CitationRunsTest : public ::testing::TestWithParam<RunsCase> {};

TEST_P(CitationRunsTest, GivesEscapedHtmlWithItalicsOnly) {
  EXPECT_EQ(citationRunsToHtml(runsOf(GetParam().runs)), QString::fromUtf8(GetParam().html));
}

// The whitespace case is an ordinary literal with doubled backslashes, so the JSON parser turns
// the escapes into a real newline, tab and no-break space. In the last case the string "true" does
// not count as italic, and both the numeric text and the absent one add nothing.
INSTANTIATE_TEST_SUITE_P(
    Runs, CitationRunsTest,
    ::testing::Values(
        RunsCase{
            "ApaReference",
            R"json([{"text": "Group A. (2020). "}, {"text": "Journal of Tests", "italic": true}, {"text": ", 12(3)"}])json",
            "Group A. (2020). <i>Journal of Tests</i>, 12(3)"},
        RunsCase{"BlankItalicNotWrapped",
                 R"json([{"text": "A"}, {"text": "   ", "italic": true}, {"text": "B"}])json", "A B"},
        RunsCase{"WhitespaceCollapsed", "[{\"text\": \"one\\n  two\\t\\u00a0three\"}]", "one two three"},
        RunsCase{"FullEscapeSet", R"json([{"text": "A&B <x> \"q\" it's a/b"}])json",
                 "A&amp;B &lt;x&gt; &quot;q&quot; it&#39;s a&#47;b"},
        RunsCase{"EscapedInsideItalic", R"json([{"text": "<script>", "italic": true}])json",
                 "<i>&lt;script&gt;</i>"},
        RunsCase{"TrimmedAtBothEndsOnly",
                 R"json([{"text": "  Lead"}, {"text": " mid "}, {"text": "end  "}])json", "Lead mid end"},
        RunsCase{"ItalicNeedsTrue", R"json([{"text": "x", "italic": "true"}, {"text": 5}, {}])json", "x"}),
    test::CaseName());

struct PhraseCase {
  const char* name;
  QList<QString> missing;
  const char* phrase;
};

class CitationMissingPhraseTest : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(CitationMissingPhraseTest, NamesTheMissingFields) {
  EXPECT_EQ(citationMissingPhrase(GetParam().missing), QString::fromUtf8(GetParam().phrase));
}

// In the repeated case "author" and "booktitle" are translated first, and the second "author" then
// adds nothing, leaving two words joined by "and" without a comma. A name with no translation,
// such as "volume", passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Phrases, CitationMissingPhraseTest,
    ::testing::Values(PhraseCase{"None", {}, ""}, PhraseCase{"One", {"journal"}, "journal"},
                      PhraseCase{"RepeatsRemoved", {"author", "booktitle", "author"}, "authors and venue"},
                      PhraseCase{
                          "UnknownKept", {"author", "journal", "volume"}, "authors, journal and volume"}),
    test::CaseName());

// The answer carries three irregular entries: a bare string among the styles, an in-text form
// without text and a number among the missing fields. The first and last are dropped, while the
// form is kept with an empty text.
TEST(PaperCitation, ReadsTheCitationAnswer) {
  const PaperCitation citation(shareJson(Json::parse(R"json({
    "styles": [{"style": "apa", "name": "APA", "text": "Vaswani, A. (2017).",
                "runs": [{"text": "Vaswani, A. (2017)."}],
                "in_text": [{"label": "Parenthetical", "text": "(Vaswani, 2017)"}, {"label": "LaTeX"}]},
               "stray"],
    "cite_key": "vaswani2017attention", "provisional": true, "missing": ["journal", 2],
    "bibtex": "@inproceedings{vaswani2017attention}"})json")));
  // Asserted rather than expected, because the next line indexes the list and must not run if it
  // is empty.
  ASSERT_EQ(citation.styles().size(), 1);
  const StyledCitation apa = citation.styles()[0];
  EXPECT_EQ(apa.style(), u"apa");
  EXPECT_EQ(apa.name(), u"APA");
  EXPECT_EQ(citationRunsToHtml(apa.runs()), u"Vaswani, A. (2017).");
  EXPECT_THAT(apa.inText(),
              ElementsAre(InTextForm{QStringLiteral("Parenthetical"), QStringLiteral("(Vaswani, 2017)")},
                          InTextForm{QStringLiteral("LaTeX"), QString()}));
  EXPECT_EQ(citation.citeKey(), u"vaswani2017attention");
  EXPECT_TRUE(citation.provisional());
  EXPECT_THAT(citation.missing(), ElementsAre("journal"));

  // An object without keys must read as empty lists, empty strings and false, so callers need no
  // check before using the accessors.
  const PaperCitation empty(shareJson(Json::object()));
  EXPECT_THAT(empty.styles(), IsEmpty());
  EXPECT_EQ(empty.citeKey(), u"");
  EXPECT_EQ(empty.bibtex(), u"");
  EXPECT_FALSE(empty.provisional());
}

}  // namespace
}  // namespace quorvel
