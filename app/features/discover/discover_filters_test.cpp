/*
 * Checks the filter, bucket and text rules on candidates, scans and views built from small JSON
 * objects, so their decoding takes part in the results. Bucket tests compare lists of work ids in
 * order, which covers the ranking as well as the membership.
 */
#include "features/discover/discover_filters.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Keys in extra are written last and replace the base ones. Year, open access, triage and library
// data stay absent unless a test passes them, which is how the missing-value cases arise.
Candidate make(const std::string& id, int score, int cites = 0, Json extra = Json::object()) {
  Json c = {{"work_id", id}, {"score", score}, {"cited_by", cites}};
  for (const auto& [key, value] : extra.items()) c[key] = value;
  return Candidate::fromJson(std::move(c));
}

// The order of the list is kept, so comparing the result also checks the ranking.
QStringList ids(const QList<Candidate>& list) {
  QStringList out;
  for (const Candidate& c : list) out << c.workId();
  return out;
}

TEST(DiscoverFiltersTest, OnlyTheFourCountedFiltersMakeThemDirty) {
  const DiscoverFilters defaults;
  EXPECT_EQ(defaults.dirtyCount(), 0);
  EXPECT_EQ(defaults.copyWith({.hideLibrary = false}).dirtyCount(), 0);
  // All five fields differ from their defaults here, yet the count is 4 because hideLibrary is
  // left out.
  const DiscoverFilters all = defaults.copyWith({.since = DiscoverSince::y2015,
                                                 .minCites = DiscoverMinCites::k1,
                                                 .threshold = 85,
                                                 .openAccessOnly = true,
                                                 .hideLibrary = false});
  EXPECT_EQ(all.dirtyCount(), 4);
  const DiscoverFilters reset = all.loosened();
  EXPECT_EQ(reset.dirtyCount(), 0);
  EXPECT_FALSE(reset.hideLibrary) << "the reset keeps hideLibrary";
  // The two values are reached by different routes but are equal, so their hashes have to agree.
  EXPECT_EQ(qHash(reset), qHash(defaults.copyWith({.hideLibrary = false})));
}

TEST(DiscoverFiltersTest, PassesChecksYearCitationsAccessAndScore) {
  const Candidate undated = make("a", 70, 2000);
  const Candidate recent = make("b", 70, 2000, {{"year", 2019}, {"open_access", true}});
  const DiscoverFilters since = DiscoverFilters().copyWith({.since = DiscoverSince::y2018});
  // The missing year reads as 0, which is below 2018; the 2019 candidate clears the floor.
  EXPECT_FALSE(since.passes(undated));
  EXPECT_TRUE(since.passes(recent));
  // 2,000 citations fall short of the 10,000 this filter asks for.
  EXPECT_FALSE(DiscoverFilters().copyWith({.minCites = DiscoverMinCites::k10}).passes(recent));
  // This candidate says nothing about open access, and unknown is not accepted as open.
  EXPECT_FALSE(DiscoverFilters().copyWith({.openAccessOnly = true}).passes(undated));
  EXPECT_TRUE(DiscoverFilters().copyWith({.openAccessOnly = true}).passes(recent));
  EXPECT_FALSE(DiscoverFilters().copyWith({.threshold = 75}).passes(recent));
  // The threshold is inclusive, so a score of 0 passes a threshold of 0.
  EXPECT_TRUE(DiscoverFilters().copyWith({.threshold = 0}).passes(make("c", 0)));
}

TEST(DiscoverBucketsTest, RelaxesTheThresholdOnlyWithDefaultFiltersAndCutsToTwenty) {
  // No score reaches the default 60, so the relaxed pass supplies all three, ranked 55, 40, 20.
  EXPECT_EQ(ids(discoverBuckets({make("x", 20), make("y", 55), make("z", 40)}, {}).results),
            (QStringList{"y", "z", "x"}));
  EXPECT_TRUE(discoverBuckets({make("y", 55)}, {}).loosened);

  // The score of 90 is high enough; only the 10 citations against a minimum of 1,000 reject it.
  // The citation filter makes the filters dirty, so no relaxed pass follows.
  const DiscoverBuckets cited =
      discoverBuckets({make("y", 90, 10)}, DiscoverFilters().copyWith({.minCites = DiscoverMinCites::k1}));
  EXPECT_TRUE(cited.results.isEmpty());
  EXPECT_FALSE(cited.loosened) << "a counted filter keeps an empty result empty";

  QList<Candidate> many;
  // Scores run from 0 to 24, all under 60. Ranked from the top, the first twenty are 24 down to 5,
  // so w4 to w0 are cut.
  for (int i = 0; i < 25; ++i) many << make("w" + std::to_string(i), i);
  const DiscoverBuckets relaxed = discoverBuckets(many, {});
  ASSERT_EQ(relaxed.results.size(), kDiscoverLoosenedLimit);
  EXPECT_EQ(relaxed.results.first().workId(), "w24");
  EXPECT_EQ(relaxed.results.last().workId(), "w5");

  EXPECT_TRUE(discoverBuckets({}, {}).results.isEmpty());
  // With nothing to show, the relaxed pass also comes back empty and the flag stays false.
  EXPECT_FALSE(discoverBuckets({}, {}).loosened);
}

TEST(DiscoverBucketsTest, SplitsByTriageAndRanksByScoreThenCitations) {
  // The scores make each rule visible: "gone" has the highest score and would lead the results if
  // dismissal were not checked, "fresh" and "cited" tie at 80 so citations decide, and "ref" sits
  // exactly on the default threshold of 60.
  const QList<Candidate> list = {
      make("fresh", 80, 90),
      make("cited", 80, 500),
      make("short", 70, 0, {{"triage", {{"state", "shortlisted"}}}}),
      make("gone", 99, 0, {{"triage", {{"state", "dismissed"}}}}),
      make("mine", 95, 0, {{"in_library", {{"paper_id", 4}}}}),
      make("ref", 60, 0, {{"triage", {{"state", "reference_only"}}}}),
  };
  const DiscoverBuckets buckets = discoverBuckets(list, {});
  // "short" appears here and in the shortlisted bucket, since shortlisting does not remove a
  // candidate from the results.
  EXPECT_EQ(ids(buckets.results), (QStringList{"cited", "fresh", "short"}));
  EXPECT_EQ(ids(buckets.held), (QStringList{"mine", "ref"}));
  EXPECT_EQ(ids(buckets.shortlisted), QStringList{"short"});
  EXPECT_EQ(ids(buckets.dismissed), QStringList{"gone"});
  // The added tab reads the held bucket, which takes "mine" for its library id and "ref" for its
  // triage state.
  EXPECT_EQ(buckets.count(DiscoverTab::added), 2);

  const DiscoverBuckets shown = discoverBuckets(list, DiscoverFilters().copyWith({.hideLibrary = false}));
  EXPECT_EQ(ids(shown.results), (QStringList{"mine", "cited", "fresh", "short", "ref"}))
      << "held candidates join the results; the dismissed one never does";
}

TEST(DiscoverTextsTest, SearchMatchesTitleAuthorsOrVenueTrimmedAndInAnyCase) {
  const Candidate c =
      make("a", 1, 0, {{"title", "Deep stacks"}, {"author_line", "Ada"}, {"venue", "Graph Days"}});
  EXPECT_TRUE(discoverMatchesSearch(c, "  GRAPH "));
  EXPECT_TRUE(discoverMatchesSearch(c, "ada"));
  EXPECT_TRUE(discoverMatchesSearch(c, ""));
  EXPECT_FALSE(discoverMatchesSearch(c, "kernel"));
  // The search text is lower-case and the title is lowered before the match, so the capital in the
  // default title does not matter.
  EXPECT_TRUE(discoverMatchesSearch(make("b", 1), "untitled")) << "a missing title reads Untitled";
}

TEST(DiscoverTextsTest, ShortTitlesStatusAndFailureTexts) {
  const QString t34(34, u'a');
  EXPECT_EQ(discoverShortTitle(t34), t34);
  // One unit over the limit already costs two letters: 33 are kept and the ellipsis takes the last
  // place.
  EXPECT_EQ(discoverShortTitle(QString(35, u'a')), QString(33, u'a') + QStringLiteral("…"));
  // The 37 units are cut to 33, which leaves 30 letters and three spaces; trimming removes the
  // spaces before the ellipsis is added.
  EXPECT_EQ(discoverShortTitle(QString(30, u'a') + QStringLiteral("    bcd")),
            QString(30, u'a') + QStringLiteral("…"));
  // An emoji is two UTF-16 units.
  const QString emoji = QStringLiteral("😀") + QString(32, u'a');
  // Two units for the emoji and 32 letters make exactly 34, so the title is returned whole; one
  // more letter brings the cut.
  EXPECT_EQ(discoverShortTitle(emoji), emoji);
  EXPECT_EQ(discoverShortTitle(emoji + u'b').size(), 34);

  // With nothing added the candidate count is shown, and the word stays plural for 1.
  EXPECT_EQ(discoverChromeStatus(0, 1, false), "1 CANDIDATES");
  EXPECT_EQ(discoverChromeStatus(2, 40, true), "DIGEST ON");
  EXPECT_EQ(discoverChromeStatus(3, 1200, false), "3 ADDED");

  // The error is present but blank, so it gets the same text as having no scan at all.
  const auto blank = DiscoverScan::fromJson(shareJson(Json{{"status", "failed"}, {"error", "   "}}));
  EXPECT_EQ(discoverScanFailureMessage(blank), "The scan did not finish. Run it again in a moment.");
  EXPECT_EQ(discoverScanFailureMessage(std::nullopt), "The scan did not finish. Run it again in a moment.");
  const auto said = DiscoverScan::fromJson(shareJson(Json{{"error", " Rate limited. "}}));
  EXPECT_EQ(discoverScanFailureMessage(said), "Rate limited.");
}

TEST(DiscoverTextsTest, UnavailableReasonsByKind) {
  // "custom" has no text of its own and reaches the general one, and "folder" leaves out the
  // available flag. The view carries neither a reason of its own nor a seed object, which the last
  // check below relies on.
  const DiscoverView view = DiscoverView::fromJson(Json::parse(R"({"seeds":[
    {"kind":"paper","available":false},{"kind":"citing","available":false},{"kind":"custom","available":false},
    {"kind":"folder"}]})"));
  EXPECT_EQ(discoverUnavailableReason(view, "paper"),
            QString("Add a paper to this project to find similar work."));
  EXPECT_EQ(discoverUnavailableReason(view, "citing"),
            QString("Add at least two papers with OpenAlex records to find work that cites them together."));
  EXPECT_EQ(discoverUnavailableReason(view, "custom"),
            QString("This search is not available for this project yet."));
  EXPECT_EQ(discoverUnavailableReason(view, "folder"), std::nullopt) << "a missing flag counts as available";
  // This kind is not among the seeds, so there is no option to explain.
  EXPECT_EQ(discoverUnavailableReason(view, "brief"), std::nullopt);
  const DiscoverView said = DiscoverView::fromJson(Json::parse(R"({"unavailable":"Soon.","seeds":[]})"));
  // The same kind now gets an answer, because the view's own reason is read before the seeds are
  // searched.
  EXPECT_EQ(discoverUnavailableReason(said, "brief"), QString("Soon."));
  EXPECT_FALSE(discoverResolvedSeed(view)) << "a view without its seed object reads as none";
}

}  // namespace
}  // namespace quorvel
