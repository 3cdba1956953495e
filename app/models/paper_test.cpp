/*
 * Checks how Paper and SummaryData read service JSON: which default each missing field takes,
 * which badly typed values are ignored, and how names, bylines and statuses are derived. Most
 * tests build a value from a small JSON text and compare its getters with fixed results.
 * Parameterised suites cover author names, bylines and status pairs, and one test reads a full
 * library row through the page wire to check that it is shared and not copied. The expectations
 * double as the reading rules, so a change to a default shows up here.
 */
#include "models/paper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/wire/papers_wire.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Goes through the fromJson overload that takes a Json value. The library row test uses the one
// that takes a shared pointer.
Paper paperOf(const char* json) { return Paper::fromJson(Json::parse(json)); }

// One row of a library page as the service sends it.
constexpr const char* kLibraryPage = R"({
  "papers": [
    {"id": 4812, "project_id": "p-7f3a", "title": "Attention Is All You Need", "year": 2017,
     "authors": [{"full_name": "Ashish Vaswani"}, {"first_name": "Noam", "last_name": "Shazeer"},
                 {"full_name": "  Niki Parmar "}, {"full_name": "Jakob Uszkoreit"}],
     "has_file": true, "folder_ids": [12, 31], "version": 3,
     "read_state": "reading", "language": "en", "methodologies": ["Experiment", "  "],
     "source_url": "https://example.org/paper", "venue": {"name": "NeurIPS"},
     "tags": [{"id": 5, "name": "transformers", "color": "#3366ff"}, {"id": 6, "name": ""}],
     "tag_suggestions": [{"id": 9, "name": "attention", "kind": "existing", "color": ""}],
     "doi": "10.48550/arXiv.1706.03762", "abstract": "The dominant sequence transduction models...",
     "created_at": "2024-03-01T12:00:00Z", "is_starred": true, "significance": 87.9,
     "summarization_status": "done", "parsing_status": "processing", "page_count": 15,
     "note_count": 2, "highlight_count": 14, "comment_count": 1,
     "versions": [{"has_file": true, "is_primary": true, "label": "v5"}, {"label": ""}],
     "version_label": "camera-ready"}
  ],
  "pagination": {"next_cursor": null}
})";

// Pins the defaults that callers rely on without checking for absence. Counts and the id start at
// 0, but version() starts at 1, and a missing title becomes a visible placeholder.
TEST(Paper, EmptyObjectTakesEveryDefault) {
  const Paper paper = Paper::fromJson(Json::object());
  EXPECT_EQ(paper.id(), 0);
  EXPECT_EQ(paper.projectId(), u"");
  EXPECT_EQ(paper.title(), u"Untitled paper");
  EXPECT_EQ(paper.year(), std::nullopt);
  EXPECT_THAT(paper.authors(), IsEmpty());
  EXPECT_FALSE(paper.hasFile());
  EXPECT_THAT(paper.folderIds(), IsEmpty());
  EXPECT_EQ(paper.version(), 1);
  EXPECT_EQ(paper.byline(), u"Unknown author");
  EXPECT_EQ(paper.shortAuthors(), u"Unknown author");
  // "none" stands for a step with no status. It counts neither as processing nor as failed, which
  // the two flags further down confirm.
  EXPECT_EQ(paper.summarizationStatus(), u"none");
  EXPECT_EQ(paper.parsingStatus(), u"none");
  EXPECT_EQ(paper.versionCount(), 0);
  EXPECT_EQ(paper.noteCount(), 0);
  EXPECT_FALSE(paper.isProcessing());
  EXPECT_FALSE(paper.hasFailed());
  // A null pointer reads as the empty object, so raw is always an object.
  EXPECT_TRUE(Paper::fromJson(JsonPtr()).raw()->is_object());
}

// A value of the wrong type is treated as absent and does not raise an error. Text is not
// converted, so "12" gives id 0 and "true" gives false, whereas a JSON number with a fraction is
// accepted and cut: 2019.7 becomes 2019.
TEST(Paper, MistypedFieldsReadLeniently) {
  const Paper paper = paperOf(R"({"title": 12, "has_file": "true", "year": 2019.7,
                                  "folder_ids": [3, "4", 5.0], "id": "12", "version": "2"})");
  EXPECT_EQ(paper.title(), u"Untitled paper");
  EXPECT_FALSE(paper.hasFile());
  EXPECT_EQ(paper.year(), 2019);
  // A bad entry is dropped without losing the rest of the list: "4" is text and goes, while 5.0 is
  // a number and reads as 5.
  EXPECT_THAT(paper.folderIds(), ElementsAre(3, 5));
  EXPECT_EQ(paper.id(), 0);
  EXPECT_EQ(paper.version(), 1);
  // The placeholder replaces only a missing or non-text title. Text that is present but empty is
  // kept, so a caller that needs visible text must check for it.
  EXPECT_EQ(paperOf(R"({"title": ""})").title(), u"") << "an empty title stays empty";
}

struct AuthorCase {
  // Keep case names to letters, digits and underscores and unique within the suite, as googletest
  // requires of the names its generator gives.
  const char* name;
  // JSON text of the whole array. The test parses it and stores it under the "authors" key, so it
  // can hold entries of any type.
  const char* authors;
  QList<QString> expected;
};

class PaperAuthorsTest : public ::testing::TestWithParam<AuthorCase> {};

TEST_P(PaperAuthorsTest, GivesDisplayNames) {
  const Json json = {{"authors", Json::parse(GetParam().authors)}};
  EXPECT_EQ(Paper::fromJson(json).authors(), GetParam().expected);
}

// A full name with visible text wins and is trimmed. Otherwise the non-blank text parts are joined
// with a space, so a full name of "  " with "Ada" and "King" gives "Ada King". Entries that yield
// no name, or are not objects, leave no gap in the list.
INSTANTIATE_TEST_SUITE_P(
    Names, PaperAuthorsTest,
    ::testing::Values(
        AuthorCase{"FullNameTrimmed", R"([{"full_name": "  Ada Lovelace  "}])", {"Ada Lovelace"}},
        AuthorCase{"BlankFullNameFallsBackToParts",
                   R"([{"full_name": "  ", "first_name": "Ada", "last_name": "King"}])",
                   {"Ada King"}},
        // The parts are kept as they are, only blank ones dropped.
        AuthorCase{"PartsKeptUntrimmed", R"([{"first_name": " Ada", "last_name": "  "}])", {" Ada"}},
        AuthorCase{
            "NoNameDropped", R"([{"orcid": "0000"}, {"full_name": "Grace Hopper"}])", {"Grace Hopper"}},
        AuthorCase{
            "NonTextPartsIgnored", R"([{"full_name": 7, "first_name": "Alan", "last_name": 3}])", {"Alan"}},
        AuthorCase{
            "NonObjectsSkipped", R"(["Turing", null, {"full_name": "Alan Turing"}])", {"Alan Turing"}}),
    test::CaseName());

// Both expected texts come from the same author list, so each case shows the long and the short
// form side by side.
struct BylineCase {
  const char* name;
  QList<QString> authors;
  const char* byline;
  const char* shortAuthors;
};

class PaperBylineTest : public ::testing::TestWithParam<BylineCase> {};

TEST_P(PaperBylineTest, DerivesFromAuthors) {
  // Starting from an explicit array keeps the field an array even for a case with no authors.
  Json authors = Json::array();
  for (const auto& author : GetParam().authors) authors.push_back({{"full_name", author.toStdString()}});
  const Paper paper = Paper::fromJson(Json{{"authors", authors}});
  EXPECT_EQ(paper.byline(), QString::fromUtf8(GetParam().byline));
  EXPECT_EQ(paper.shortAuthors(), QString::fromUtf8(GetParam().shortAuthors));
}

// The byline joins at most the first three names and drops the rest without a mark: five authors
// give "A One, B Two, C Three". The short form takes the last word of the first author and adds
// "et al." from the second author on, so "Ada Lovelace" alone gives "Lovelace", and a one-word
// name is used whole.
INSTANTIATE_TEST_SUITE_P(Authors, PaperBylineTest,
                         ::testing::Values(BylineCase{"One", {"Ada Lovelace"}, "Ada Lovelace", "Lovelace"},
                                           BylineCase{"Two",
                                                      {"Ada Lovelace", "Grace Hopper"},
                                                      "Ada Lovelace, Grace Hopper",
                                                      "Lovelace et al."},
                                           BylineCase{"SingleWord", {"Plato"}, "Plato", "Plato"},
                                           BylineCase{"Five",
                                                      {"A One", "B Two", "C Three", "D Four", "E Five"},
                                                      "A One, B Two, C Three",
                                                      "One et al."}),
                         test::CaseName());

// The fraction is cut off and not rounded: 87.9 gives 87 and 0.75 gives 0. Progress sent as the
// text "50" is not a number, so it stays empty instead of becoming 50.
TEST(Paper, ScoresAreTruncatedToWholeNumbers) {
  const Paper paper = paperOf(R"({"significance": 87.9, "relevance": 0.75, "summarization_progress": "50"})");
  EXPECT_EQ(paper.significance(), 87.0);
  EXPECT_EQ(paper.relevance(), 0.0);
  EXPECT_EQ(paper.summarizationProgress(), std::nullopt);
}

// Blankness is judged on the trimmed text, but the kept text is not trimmed: " Survey " keeps its
// spaces while "   " is dropped. A tag needs a non-empty text name, so of the five entries only
// "ml" remains, in the names and in the tag objects alike.
TEST(Paper, ListsKeepOnlyUsableEntries) {
  const Paper paper = paperOf(R"({
    "methodologies": [" Survey ", "", "   ", 4, "Case study"],
    "tags": [{"name": "ml"}, {"name": ""}, {"id": 3}, "loose", {"name": 5}]})");
  EXPECT_THAT(paper.methodologies(), ElementsAre(" Survey ", "Case study"));
  EXPECT_THAT(paper.tags(), ElementsAre("ml"));
  // Must stop the test on a mismatch, because the next lines index into the list.
  ASSERT_EQ(paper.paperTags().size(), 1);
  EXPECT_EQ(paper.paperTags()[0].name(), u"ml");
  // A missing id does not disqualify a tag; it reads as 0.
  EXPECT_EQ(paper.paperTags()[0].id(), 0);
}

// Without a count from the service the list supplies it, so three entries give 3. A version_count
// of 5 overrides a shorter list, which means versionCount() can exceed versions().size() and must
// not be used as an index limit. The number 2 inside the list is not an object, so versions()
// skips it.
TEST(Paper, VersionCountPrefersTheServiceCount) {
  EXPECT_EQ(paperOf(R"({"versions": [{}, {}, {}]})").versionCount(), 3);
  EXPECT_EQ(paperOf(R"({"versions": [{}, 2, {}], "version_count": 5})").versionCount(), 5);
  EXPECT_EQ(paperOf(R"({"versions": [{}, 2, {}]})").versions().size(), 2);
}

// The two expected flags are set separately because they can both be true.
struct PaperStatusCase {
  const char* name;
  const char* json;
  bool processing;
  bool failed;
};

class PaperStatusTest : public ::testing::TestWithParam<PaperStatusCase> {};

TEST_P(PaperStatusTest, CombinesBothStatuses) {
  const Paper paper = paperOf(GetParam().json);
  EXPECT_EQ(paper.isProcessing(), GetParam().processing);
  EXPECT_EQ(paper.hasFailed(), GetParam().failed);
}

// Either status is enough to set a flag. A failed parse during a running summary sets both flags,
// so code that shows a single state has to decide which one takes precedence.
INSTANTIATE_TEST_SUITE_P(
    Statuses, PaperStatusTest,
    ::testing::Values(
        PaperStatusCase{"BothAbsent", "{}", false, false},
        PaperStatusCase{"ParsingProcessing", R"({"parsing_status": "processing"})", true, false},
        PaperStatusCase{"SummaryProcessing", R"({"summarization_status": "processing"})", true, false},
        PaperStatusCase{"SummaryFailed", R"({"summarization_status": "failed", "parsing_status": "done"})",
                        false, true},
        PaperStatusCase{"ParsingFailedWhileSummarising",
                        R"({"summarization_status": "processing", "parsing_status": "failed"})", true, true}),
    test::CaseName());

TEST(Paper, ReadsALibraryRowInPlace) {
  const JsonPtr page = shareJson(Json::parse(kLibraryPage));
  const auto rows = PaperPageWire(page).papers();
  // Guards first() below, which needs a non-empty list, and the dereference of rows.
  ASSERT_TRUE(rows && rows->size() == 1);
  const Paper paper = Paper::fromJson(rows->first().shared());

  // The row is kept, not copied.
  EXPECT_EQ(paper.raw().get(), &(*page)["papers"][0]);
  // From here on the values trace back to the row in kLibraryPage, so edit the two together.
  EXPECT_EQ(paper.id(), 4812);
  EXPECT_EQ(paper.projectId(), u"p-7f3a");
  EXPECT_EQ(paper.year(), 2017);
  // Shows the three ways to a name in one list: a plain full name, first and last name joined for
  // the second author, and surrounding spaces trimmed for the third.
  EXPECT_THAT(paper.authors(),
              ElementsAre("Ashish Vaswani", "Noam Shazeer", "Niki Parmar", "Jakob Uszkoreit"));
  EXPECT_EQ(paper.byline(), u"Ashish Vaswani, Noam Shazeer, Niki Parmar");
  EXPECT_EQ(paper.shortAuthors(), u"Vaswani et al.");
  EXPECT_THAT(paper.folderIds(), ElementsAre(12, 31));
  EXPECT_EQ(paper.version(), 3);
  EXPECT_EQ(paper.readState(), u"reading");
  EXPECT_EQ(paper.language(), u"en");
  EXPECT_THAT(paper.methodologies(), ElementsAre("Experiment"));
  EXPECT_EQ(paper.venue(), u"NeurIPS");
  // The row's second tag has an empty name and is dropped, so the first entry is the one with id
  // 5.
  EXPECT_EQ(paper.paperTags().first().color(), u"#3366ff");
  ASSERT_EQ(paper.tagSuggestions().size(), 1);
  EXPECT_EQ(paper.tagSuggestions()[0].kind(), u"existing");
  // An empty colour text reads as no colour, so callers need only one check.
  EXPECT_EQ(paper.tagSuggestions()[0].color(), std::nullopt);
  // The service sends UTC. The expected time is converted the same way, so the test holds in
  // whatever time zone it runs.
  EXPECT_EQ(paper.addedAt(), QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC).toLocalTime());
  EXPECT_EQ(paper.deletedAt(), std::nullopt);
  EXPECT_TRUE(paper.isStarred());
  // The row has a note_count of 2, yet this is false: hasNotes() does not follow from the count.
  EXPECT_FALSE(paper.hasNotes());
  EXPECT_EQ(paper.significance(), 87.0);
  // The summary is "done", but parsing is still "processing", and one running step is enough.
  EXPECT_TRUE(paper.isProcessing());
  EXPECT_EQ(paper.pageCount(), 15);
  EXPECT_EQ(paper.highlightCount(), 14);
  ASSERT_EQ(paper.versions().size(), 2);
  EXPECT_TRUE(paper.versions()[0].isPrimary());
  EXPECT_EQ(paper.versions()[0].label(), u"v5");
  // An empty label becomes an empty optional, but the version itself is kept and still counts
  // towards the 2 below.
  EXPECT_EQ(paper.versions()[1].label(), std::nullopt);
  EXPECT_EQ(paper.versionCount(), 2);
  EXPECT_EQ(paper.versionLabel(), u"camera-ready");
}

// Shows how to change a paper: copy the JSON object behind raw(), edit the copy and build a new
// Paper from it. Copying the pointer alone would let the edit reach every value that shares the
// object. Keys that are not touched, such as the id 3, carry over.
TEST(Paper, PatchedCopyLeavesTheOriginalAlone) {
  const Paper original = paperOf(R"({"id": 3, "title": "Old", "is_starred": false})");
  Json copy = *original.raw();
  copy["title"] = "New";
  copy["is_starred"] = true;
  const Paper patched = Paper::fromJson(std::move(copy));
  EXPECT_EQ(patched.title(), u"New");
  EXPECT_TRUE(patched.isStarred());
  EXPECT_EQ(original.title(), u"Old");
  EXPECT_FALSE(original.isStarred());
}

// Non-text findings are skipped, so the 3 disappears, and "yes" does not count as true for the
// stale flag. The preset name is trimmed, and when it is blank or missing it becomes "Default", so
// it always has text to show in these cases.
TEST(SummaryData, ReadsTheSummaryAnswer) {
  const auto summary = SummaryData::fromJson(shareJson(Json::parse(R"({
    "overview": "A model built on attention.", "key_findings": ["BLEU 28.4", 3, "Faster"],
    "limitations": ["Quadratic cost"], "is_stale": "yes", "summary_preset_name": "  Methods  ",
    "summarized_at": "2024-05-02T08:30:00Z"})")));
  EXPECT_EQ(summary.overview(), u"A model built on attention.");
  EXPECT_THAT(summary.findings(), ElementsAre("BLEU 28.4", "Faster"));
  EXPECT_THAT(summary.contributions(), IsEmpty());
  EXPECT_THAT(summary.limitations(), ElementsAre("Quadratic cost"));
  EXPECT_FALSE(summary.isStale());
  EXPECT_EQ(summary.presetName(), u"Methods");
  EXPECT_EQ(summary.summarizedAt(), QDateTime(QDate(2024, 5, 2), QTime(8, 30), Qt::UTC).toLocalTime());
  EXPECT_EQ(SummaryData::fromJson(shareJson(Json::parse(R"({"summary_preset_name": "  "})"))).presetName(),
            u"Default");
  EXPECT_EQ(SummaryData::fromJson(shareJson(Json::object())).presetName(), u"Default");
}

}  // namespace
}  // namespace quorvel
