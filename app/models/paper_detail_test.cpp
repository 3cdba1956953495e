// The per-paper detail resources: references, author profiles, citation
// statistics, files, exhibits, media, summaries, significance, linked notes and
// the queue state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/paper_files.h"
#include "models/paper_references.h"
#include "models/paper_summaries.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Parses a literal into the shared form that the model constructors and fromJson functions take,
// so a test can state its input inline.
JsonPtr json(const char* text) { return shareJson(Json::parse(text)); }

// One reference entry and what must be derived from it. An empty optional for link or target means
// that none may be offered, which differs from an empty string.
struct ReferenceCase {
  const char* name;
  const char* json;
  bool suggested;
  std::optional<QString> link;
  std::optional<ImportTarget> target;
};

class PaperReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(PaperReferenceTest, DerivesMatchLinkAndImport) {
  const PaperReference reference(json(GetParam().json));
  EXPECT_EQ(reference.suggested(), GetParam().suggested);
  EXPECT_EQ(reference.link(), GetParam().link);
  EXPECT_EQ(reference.importTarget(), GetParam().target);
}

// A library match is only a suggestion when its confidence is absent or low, and a manual match is
// accepted even at 0.2. The string "yes" does not count as being in the library, so its low
// confidence is irrelevant. For links the DOI wins over the arXiv identifier, and an empty DOI
// counts as absent. A plain URL gives a link but no import target, since the targets here are of
// kind doi or arxiv.
INSTANTIATE_TEST_SUITE_P(
    References, PaperReferenceTest,
    ::testing::Values(
        ReferenceCase{"UnsureMatch", R"({"in_library": true})", true, std::nullopt, std::nullopt},
        ReferenceCase{"ConfidentMatch", R"({"in_library": true, "match_confidence": 0.95})", false,
                      std::nullopt, std::nullopt},
        ReferenceCase{"ManualMatch",
                      R"({"in_library": true, "match_type": "manual", "match_confidence": 0.2})", false,
                      std::nullopt, std::nullopt},
        ReferenceCase{"NotInLibrary", R"({"in_library": "yes", "match_confidence": 0.1})", false,
                      std::nullopt, std::nullopt},
        ReferenceCase{"DoiBeforeArxiv",
                      R"({"doi": "10.1/x", "arxiv_id": "1706.03762", "url": "https://e.org"})", false,
                      QStringLiteral("https://doi.org/10.1/x"),
                      ImportTarget{QStringLiteral("10.1/x"), QStringLiteral("doi")}},
        ReferenceCase{"ArxivWhenNoDoi", R"({"doi": "", "arxiv_id": "1706.03762"})", false,
                      QStringLiteral("https://arxiv.org/abs/1706.03762"),
                      ImportTarget{QStringLiteral("1706.03762"), QStringLiteral("arxiv")}},
        ReferenceCase{"UrlOnly", R"({"url": "https://e.org/r"})", false, QStringLiteral("https://e.org/r"),
                      std::nullopt}),
    test::CaseName());

// Covers loosely typed input: 3.0 reads as the integer 3, the number among the authors is dropped,
// and the empty venue becomes an absent value. A confidence of 0.82 still counts as a suggestion,
// whereas 0.95 in the table above does not, so the cut-off lies between them.
TEST(PaperReference, ReadsAReferenceEntry) {
  const PaperReference reference(json(R"({"raw_text": "[3] Vaswani et al.", "sequence_number": 3.0,
    "title": "Attention", "authors": ["A. Vaswani", 2], "year": 2017, "venue": "", "in_library": true,
    "matched_file_id": 4812, "matched_title": "Attention Is All You Need", "match_confidence": 0.82})"));
  EXPECT_EQ(reference.rawText(), u"[3] Vaswani et al.");
  EXPECT_EQ(reference.sequenceNumber(), 3);
  EXPECT_THAT(reference.authors(), ElementsAre("A. Vaswani"));
  EXPECT_EQ(reference.venue(), std::nullopt);
  EXPECT_EQ(reference.matchedPaperId(), 4812);
  EXPECT_EQ(reference.matchConfidence(), 0.82);
  EXPECT_TRUE(reference.suggested());
}

TEST(AuthorProfile, DefaultsAndWorks) {
  // Only a list of works is given, so the remaining fields show their defaults. Position and
  // author count start at 1 while the project count starts at 0. The bare string among the works
  // is dropped, and the work without a title stays with an empty one.
  const AuthorProfile bare(json(R"({"works": [{"year": 2020}, "x"]})"));
  EXPECT_EQ(bare.position(), 1);
  EXPECT_EQ(bare.authorCount(), 1);
  EXPECT_EQ(bare.inProject(), 0);
  EXPECT_EQ(bare.name(), u"");
  ASSERT_EQ(bare.works().size(), 1);
  EXPECT_EQ(bare.works()[0].title(), u"");
  EXPECT_EQ(bare.works()[0].year(), 2020);

  // The h-index arrives as 41.0 and must read as the integer 41, and the null among the interests
  // is skipped. With no "unavailable" key, that flag reads as false.
  const AuthorProfile profile(json(R"({"name": "Ada", "position": 2, "author_count": 5, "found": true,
    "h_index": 41.0, "in_project": 3, "interests": ["Logic", null], "orcid": "0000-0002"})"));
  EXPECT_EQ(profile.position(), 2);
  EXPECT_EQ(profile.authorCount(), 5);
  EXPECT_TRUE(profile.found());
  EXPECT_FALSE(profile.unavailable());
  EXPECT_EQ(profile.hIndex(), 41);
  EXPECT_THAT(profile.interests(), ElementsAre("Logic"));
}

TEST(CitationStats, PerYearDefaultsAndSkipsNonObjects) {
  const CitationStats stats(json(R"({"looked_up": true, "total": 120, "per_year": [{"year": 2020},
    {"year": 2021, "count": 40}, 7], "top": [{"title": "Follow-up", "cited_by": 9}, {}]})"));
  EXPECT_TRUE(stats.lookedUp());
  EXPECT_EQ(stats.total(), 120);
  // YearCount takes the count first and the year second, so the 2020 entry without a count becomes
  // {0, 2020}. The number 7 is no object and disappears instead of turning into a zero entry.
  EXPECT_THAT(stats.perYear(), ElementsAre(YearCount{0, 2020}, YearCount{40, 2021}));
  // The empty object still counts as a work, unlike the stray number above, and its fields take
  // their defaults.
  ASSERT_EQ(stats.top().size(), 2);
  EXPECT_EQ(stats.top()[0].citedBy(), 9);
  EXPECT_EQ(stats.top()[1].citedBy(), 0);
  EXPECT_EQ(stats.top()[1].openalexId(), u"");
}

TEST(PaperAttachments, MainMustBeAnObject) {
  // An array, a string and an absent key must each leave the main file unset, instead of creating
  // one with default values. The streamed answer shows which input failed.
  for (const char* answer : {R"({"main": [1], "attachments": []})", R"({"main": "Paper.pdf"})", "{}"}) {
    EXPECT_FALSE(PaperAttachments::fromJson(json(answer)).main().has_value()) << answer;
  }
}

// The four attachments cover the combinations that matter: an entry with nothing but an id, a PDF
// that is the poster, a PDF without a role, and an image. The trailing string must not become a
// fifth. The main file has no name, so the default one is expected.
TEST(PaperAttachments, ReadsFilesAndTheirRoles) {
  const auto files = PaperAttachments::fromJson(json(R"({
    "main": {"added_at": "2024-03-01T12:00:00Z", "indexed": true, "page_count": 15, "size_bytes": 2215244},
    "attachments": [
      {"id": "a1"},
      {"id": "a2", "name": "Poster.pdf", "kind": "pdf", "role": "poster"},
      {"id": "a3", "name": "Supplement.pdf", "kind": "pdf", "size_bytes": 4096},
      {"id": "a4", "kind": "image", "mime": "image/png"},
      "stray"]})"));
  ASSERT_TRUE(files.main().has_value());
  EXPECT_EQ(files.main()->name(), u"Paper.pdf");
  EXPECT_TRUE(files.main()->indexed());
  ASSERT_EQ(files.attachments().size(), 4);
  // The bare entry shows the defaults for kind, role and name. Since its kind falls back to
  // "note", it cannot become the main file.
  const auto& note = files.attachments()[0];
  EXPECT_EQ(note.kind(), u"note");
  EXPECT_EQ(note.role(), u"added");
  EXPECT_EQ(note.name(), u"File");
  EXPECT_FALSE(note.canBeMain());
  EXPECT_FALSE(files.attachments()[1].canBeMain()) << "a poster is never the main file";
  // No role is given here, so it reads as "added", and being a PDF is then enough.
  EXPECT_TRUE(files.attachments()[2].canBeMain());
  EXPECT_TRUE(files.attachments()[3].isImage());
  ASSERT_TRUE(files.poster().has_value());
  EXPECT_EQ(files.poster()->id(), u"a2");

  // Replacing the list must leave the main file alone. Comparing the raw pointers shows that both
  // values share the same JSON and not an equal copy. The poster is looked up in the new list, so
  // leaving a2 out also removes it.
  const auto removed = files.withAttachments({files.attachments()[0]});
  EXPECT_EQ(removed.main()->raw(), files.main()->raw());
  EXPECT_EQ(removed.attachments().size(), 1);
  EXPECT_FALSE(removed.poster().has_value());
}

// The answer uses the same "main" and "attachments" keys as the file listing, plus the advice
// flag, and the same filtering applies: the number 3 is dropped, and a main that is no object
// leaves the file unset.
TEST(SetMainResult, ReadsTheNewFilesAndTheAdvice) {
  const auto result = SetMainResult::fromJson(json(R"({"main": {"name": "v2.pdf"},
    "attachments": [{"id": "old", "kind": "pdf"}, 3], "reprocess_suggested": true})"));
  EXPECT_EQ(result.attachments.main()->name(), u"v2.pdf");
  EXPECT_EQ(result.attachments.attachments().size(), 1);
  EXPECT_TRUE(result.reprocessSuggested);
  EXPECT_FALSE(SetMainResult::fromJson(json(R"({"main": 1})")).attachments.main().has_value());
}

TEST(PaperExhibits, ReadsTablesAndEquations) {
  const auto exhibits = PaperExhibits::fromJson(json(R"({"extraction_method": "gemini",
    "tables": [{"label": "Table 2", "rows": [["Model", "BLEU"], "bad", ["Base", 27.3, "yes"]], "page": 8,
                "page_end": 9}],
    "equations": [{"latex": "\\sqrt{d_k}", "labels": ["eq:attention"], "page": 4}, 5]})"));
  EXPECT_TRUE(exhibits.readFromPdf());
  ASSERT_EQ(exhibits.tables.size(), 1);
  // The extra parentheses keep the macro from splitting the braced list at its commas. The row
  // "bad" is dropped whole, while in the last row only 27.3 goes, so "yes" moves from the third
  // cell to the second.
  EXPECT_EQ(exhibits.tables[0].rows(), (QList<QList<QString>>{{"Model", "BLEU"}, {"Base", "yes"}}));
  EXPECT_EQ(exhibits.tables[0].pageEnd(), 9);
  ASSERT_EQ(exhibits.equations.size(), 1);
  EXPECT_EQ(exhibits.equations[0].latex(), u"\\sqrt{d_k}");
  EXPECT_FALSE(PaperExhibits::fromJson(json(R"({"extraction_method": "text"})")).readFromPdf());
  // A table without rows gives an empty list.
  EXPECT_THAT(PaperTable(json("{}")).rows(), IsEmpty());
}

// An absent type must not be mistaken for a table, so it reads as "unknown" and the table check
// fails.
TEST(PaperMedia, UnknownTypeIsNotATable) {
  EXPECT_EQ(PaperMedia(json("{}")).imageType(), u"unknown");
  EXPECT_FALSE(PaperMedia(json("{}")).isTable());
  EXPECT_TRUE(PaperMedia(json(R"({"image_type": "table", "page_number": 3})")).isTable());
}

// Pending languages come from the jobs, each named once in order of first appearance: fr, fr, 3,
// es gives fr and es, because the number is no language code.
TEST(PaperSummaries, ListsLanguagesAndPendingJobs) {
  const PaperSummaries summaries(json(R"({"preferred_language": "de",
    "summaries": [{"language": "en", "overview": "Short."}, {"language": "de", "language_name": "Deutsch",
                   "is_stale": true}, {}],
    "jobs": [{"language": "fr"}, {"language": "fr"}, {"language": 3}, {"language": "es"}]})"));
  EXPECT_EQ(summaries.preferredLanguage(), u"de");
  EXPECT_EQ(summaries.paperLanguage(), u"en");
  EXPECT_THAT(summaries.pending(), ElementsAre("fr", "es"));
  const auto list = summaries.summaries();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].languageName(), u"en") << "the code stands in for a missing name";
  EXPECT_EQ(list[0].data().overview(), u"Short.");
  EXPECT_EQ(list[1].languageName(), u"Deutsch");
  EXPECT_TRUE(list[1].isStale());
  // The empty object is kept as a summary and defaults to English in both code and name. The first
  // entry differs: it states its code but no name, so the code itself is shown.
  EXPECT_EQ(list[2].language(), u"en");
  EXPECT_EQ(list[2].languageName(), u"English");
}

// The estimate adds whichever counts are present, so input alone gives 1200. With output it is
// 1200 plus 800.5, and the fraction is dropped to give 2000.
TEST(PaperTranslationQuote, EstimatesTheTokensItKnows) {
  EXPECT_EQ(PaperTranslationQuote(json(R"({"estimated_input_tokens": 1200})")).estimatedTokens(), 1200);
  EXPECT_EQ(
      PaperTranslationQuote(json(R"({"estimated_input_tokens": 1200, "estimated_output_tokens": 800.5})"))
          .estimatedTokens(),
      2000);
  const PaperTranslationQuote bare(json("{}"));
  EXPECT_EQ(bare.estimatedTokens(), 0);
  EXPECT_EQ(bare.credits(), 0);
  EXPECT_EQ(bare.estimatedCostUsd(), 0.0);
  EXPECT_EQ(bare.targetLanguage(), u"");
}

TEST(PaperSignificance, ReadsScoreAndFactors) {
  const PaperSignificance significance(json(R"({"score": 72, "band": "high", "relevance_known": true,
    "factors": [{"label": "Citations", "points": 30, "weight": 0.4, "value": 120}, {}]})"));
  EXPECT_EQ(significance.score(), 72);
  EXPECT_EQ(significance.band(), u"high");
  // A factor without any keys is kept, with an empty label and zero weight, so the list length
  // matches the number of objects sent.
  ASSERT_EQ(significance.factors().size(), 2);
  EXPECT_EQ(significance.factors()[0].weight(), 0.4);
  EXPECT_EQ(significance.factors()[1].label(), u"");
  EXPECT_EQ(significance.factors()[1].weight(), 0.0);
}

TEST(PaperNoteSummary, DefaultsToAHandWrittenNote) {
  // Page numbers must be numeric: the string "4" is skipped and 5.5 is cut to 5. The flag must be
  // a JSON boolean, so the number 1 does not make the note mine.
  const PaperNoteSummary note(json(R"({"pages": [3, "4", 5.5], "is_mine": 1})"));
  EXPECT_EQ(note.source(), u"manual");
  EXPECT_FALSE(note.isMine());
  EXPECT_EQ(note.excerpt(), u"");
  EXPECT_THAT(note.pages(), ElementsAre(3, 5));
  EXPECT_EQ(PaperQueue(json(R"({"queued": true, "reason": "credits"})")).reason(), u"credits");
  EXPECT_FALSE(PaperQueue(json("{}")).queued());
}

}  // namespace
}  // namespace quorvel
