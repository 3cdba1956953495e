/*
 * Parses JSON into the discover models and checks what their accessors return, above all for
 * missing keys and values of the wrong type. The view and candidate tests share the text of kView,
 * which mixes complete entries with sparse and malformed ones, and the remaining tests pass in
 * small objects of their own. Each test parses afresh, so no state passes between them and they
 * can run in any order. Changing an entry in kView can therefore alter expectations in several
 * tests at once.
 */
#include "models/discover.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json_fixture.h"
#include "models/json_helpers.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

using test::object;

// The view of one paper seed as the service sends it.
const char* const kView = R"({
  "seed_key": "paper:7", "summary": "Ranked against 'Deep RL'", "library_count": 40, "digest": true,
  "seed": {"kind": "paper", "label": "Deep RL", "paper_id": 7},
  "seeds": [{"kind": "brief", "label": "Project brief"}, {"kind": "words", "available": false}, 2],
  "sources": [{"id": "openalex", "name": "OpenAlex", "size": "250M", "watched": true}, {"id": "arxiv"}],
  "folders": [{"id": "3", "name": "RL", "detail": " "}], "papers": [], "writings": "none",
  "scan": {"status": "running", "progress": 40.5, "scanned": 1200, "stage": "Ranking", "sources": ["openalex", 1]},
  "claims": [{"text": "Agents generalise.", "section": "", "file_path": "intro.tex"}],
  "candidates": [
    {"work_id": "W1", "title": "", "authors": ["A. Author", 3], "year": 2023, "cited_by": 12.7, "score": 88,
     "band": "Strong", "open_access": false, "in_library": {"paper_id": 12, "folder": {"id": 3}},
     "triage": {"state": "added", "paper_id": 40, "folder": {"id": 3, "name": "RL"}},
     "factors": [{"key": "seed", "label": "Seed", "weight": 1, "points": 30.9}],
     "links": [{"title": "Deep RL", "paper_id": 7}, {"kind": "co_cited", "count": 3}]},
    {"work_id": "W2", "triage": {"state": "reference_only", "paper_id": 40}},
    {"work_id": "W3"}
  ]
})";

TEST(DiscoverView, ReadsARealisticView) {
  const auto view = DiscoverView::fromJson(object(kView));
  EXPECT_EQ(view.seedKey(), "paper:7");
  EXPECT_EQ(view.seed().kind(), "paper");
  EXPECT_EQ(view.seed().paperId(), 7);
  // The JSON lists three seeds, but the bare number 2 is not an object and is dropped. ASSERT
  // stops the test here on a wrong size, before the indexing below could run past the end.
  ASSERT_EQ(view.seeds().size(), 2);
  // The brief seed has no "available" key, so a missing value reads as true; only the explicit
  // false of the next seed turns it off.
  EXPECT_TRUE(view.seeds()[0].available());
  EXPECT_FALSE(view.seeds()[1].available());
  EXPECT_EQ(view.seeds()[1].label(), "");
  ASSERT_EQ(view.sources().size(), 2);
  EXPECT_TRUE(view.sources()[0].watched());
  // Missing flags do not share one default: "watched" falls back to false, unlike "available"
  // above.
  EXPECT_FALSE(view.sources()[1].watched());
  EXPECT_EQ(view.folders()[0].detail(), " ");
  // "writings" holds a string where a list belongs, which reads as an empty list and not as an
  // error.
  EXPECT_TRUE(view.writings().isEmpty());
  EXPECT_TRUE(view.digest());
  // The view has no key for this flag or for the two costs below, so these three lines pin the
  // defaults: false, 1 and 40.
  EXPECT_FALSE(view.canAutoScan());
  EXPECT_EQ(view.scanCost(), 1);
  EXPECT_EQ(view.addCost(), 40);
  EXPECT_EQ(view.claims()[0].section(), "");
  EXPECT_EQ(view.claims()[0].filePath(), "intro.tex");

  const auto scan = view.scan();
  // The scan is optional, and dereferencing an empty optional is undefined, so the test has to
  // stop here if it is missing.
  ASSERT_TRUE(scan.has_value());
  EXPECT_TRUE(scan->isActive());
  // A fractional number is cut to a whole one: 40.5 gives 40. The candidate test shows that this
  // is not rounding, with 12.7 giving 12 and 30.9 giving 30.
  EXPECT_EQ(scan->progress(), 40);
  EXPECT_EQ(scan->stage(), "Ranking");
  EXPECT_THAT(scan->sources(), ElementsAre("openalex"));
}

TEST(Candidate, ReadsScoresLinksAndTriage) {
  const auto candidates = DiscoverView::fromJson(object(kView)).candidates();
  ASSERT_EQ(candidates.size(), 3);
  const auto& first = candidates[0];
  EXPECT_EQ(first.title(), "");  // an empty title is kept
  EXPECT_THAT(first.authors(), ElementsAre("A. Author"));
  EXPECT_EQ(first.citedBy(), 12);
  // The JSON names the band "Strong" but carries no colour, so this value comes from the model
  // itself.
  EXPECT_EQ(first.bandColor(), "#2D3748");
  // An explicit false has to stay distinct from a missing key, which gives nullopt for the third
  // candidate below.
  EXPECT_EQ(first.openAccess(), false);
  EXPECT_EQ(first.factors()[0].points(), 30);
  EXPECT_DOUBLE_EQ(first.factors()[0].weight(), 1.0);
  ASSERT_EQ(first.links().size(), 2);
  // The first link gives neither kind nor count and reads as one "cites" link; the second states
  // both, and its values are kept.
  EXPECT_EQ(first.links()[0].kind(), "cites");
  EXPECT_EQ(first.links()[0].count(), 1);
  EXPECT_EQ(first.links()[1].kind(), "co_cited");
  EXPECT_EQ(first.links()[1].count(), 3);
  // The library's folder has an id but no name, so the fallback name appears; the triage's folder
  // has the same id and brings its own name.
  EXPECT_EQ(first.inLibraryFolder(), (DiscoverFolderRef{3, QStringLiteral("Untitled folder")}));
  EXPECT_EQ(first.triage()->folder(), (DiscoverFolderRef{3, QStringLiteral("RL")}));

  // W3 has nothing but its id. A missing title gets the fallback, whereas the empty title of the
  // first candidate stays empty.
  EXPECT_EQ(candidates[2].title(), "Untitled");
  EXPECT_EQ(candidates[2].openAccess(), std::nullopt);
  EXPECT_EQ(candidates[2].triage(), std::nullopt);
}

TEST(Candidate, PaperIdPrefersTheLibraryThenTheTriage) {
  const auto candidates = DiscoverView::fromJson(object(kView)).candidates();
  // The first candidate has both ids, 12 in the library and 40 in its triage, and the library's
  // wins. The second has just the triage's 40, the third neither.
  EXPECT_EQ(candidates[0].paperId(), 12);
  EXPECT_EQ(candidates[1].paperId(), 40);
  EXPECT_EQ(candidates[2].paperId(), std::nullopt);
}

// One row of the triage table: the JSON to parse, the state text expected back and the three flags
// derived from it.
struct TriageCase {
  const char* name;
  const char* json;
  const char* state;
  bool shortlisted, dismissed, added;
};

class DiscoverTriageTest : public ::testing::TestWithParam<TriageCase> {};

TEST_P(DiscoverTriageTest, DerivesDecisionFromState) {
  const auto triage = DiscoverTriage::fromJson(object(GetParam().json));
  EXPECT_EQ(triage.state(), GetParam().state);
  EXPECT_EQ(triage.isShortlisted(), GetParam().shortlisted);
  EXPECT_EQ(triage.isDismissed(), GetParam().dismissed);
  EXPECT_EQ(triage.isAdded(), GetParam().added);
}

// "reference_only" counts as added, just like "added". A missing state becomes "none", while an
// empty one is kept as it is; neither sets a flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscoverTriageTest,
    ::testing::Values(
        TriageCase{"NoState", R"({})", "none", false, false, false},
        TriageCase{"Shortlisted", R"({"state": "shortlisted"})", "shortlisted", true, false, false},
        TriageCase{"Dismissed", R"({"state": "dismissed"})", "dismissed", false, true, false},
        TriageCase{"Added", R"({"state": "added"})", "added", false, false, true},
        TriageCase{"ReferenceOnly", R"({"state": "reference_only"})", "reference_only", false, false, true},
        TriageCase{"EmptyStateIsKept", R"({"state": ""})", "", false, false, false}),
    test::CaseName());

TEST(DiscoverScan, EndedScansAreNotActive) {
  EXPECT_FALSE(DiscoverScan::fromJson(object(R"({"status": "done"})")).isActive());
  EXPECT_FALSE(DiscoverScan::fromJson(object(R"({"status": "failed", "error": "Timed out"})")).isActive());
  // Without a status the scan reads as "queued", and a queued scan counts as active although
  // nothing has run yet.
  const auto fresh = DiscoverScan::fromJson(object("{}"));
  EXPECT_EQ(fresh.status(), "queued");
  EXPECT_TRUE(fresh.isActive());
}

TEST(DiscoverView, SeedAndTriageAreRequired) {
  const auto view =
      DiscoverView::fromJson(object(R"({"seed": "paper", "scan": [], "scan_cost": 2, "add_cost": 0})"));
  // The malformed seed does not stop fromJson above; the error comes when seed() is called. A scan
  // of the wrong type is milder and reads as no scan.
  EXPECT_THROW((void)view.seed(), JsonTypeError);
  EXPECT_EQ(view.scan(), std::nullopt);
  EXPECT_EQ(view.scanCost(), 2);
  // An explicit 0 is kept and not replaced by the default of 40.
  EXPECT_EQ(view.addCost(), 0);

  const auto added =
      DiscoverAddResult::fromJson(object(R"({"paper_id": 9, "work_id": "W1", "processing": true})"));
  EXPECT_EQ(added.paperId(), 9);
  EXPECT_TRUE(added.processing());
  // The result has no triage, yet its other fields were readable above: the error is confined to
  // the accessor of the missing part.
  EXPECT_THROW((void)added.triage(), JsonTypeError);
}

TEST(DiscoverAddAllResult, ReadsAddedAndFailedWorks) {
  const auto result = DiscoverAddAllResult::fromJson(object(R"({
    "added": [{"paper_id": 3, "work_id": "W1", "duplicate_reason": "Already in the project",
               "triage": {"state": "added", "paper_id": 3}}, "W9"],
    "failed": ["W2", 17, "W3"]})"));
  // "W9" is a string among objects and is dropped, as is the number 17 among the failed ids, so
  // one bad element does not cost the rest of the list.
  ASSERT_EQ(result.added().size(), 1);
  EXPECT_EQ(result.added()[0].duplicateReason(), "Already in the project");
  EXPECT_TRUE(result.added()[0].triage().isAdded());
  EXPECT_THAT(result.failed(), ElementsAre("W2", "W3"));
}

}  // namespace
}  // namespace quorvel
