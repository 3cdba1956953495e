/*
 * Checks LibraryAnalytics::fromJson on literal JSON: one answer with every list filled, gaps and
 * stray elements included, and two whose members are absent or of the wrong kind. Both tests pass
 * a parsed temporary, which works because the result holds plain values and none of the JSON.
 */
#include "models/library_analytics.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

TEST(LibraryAnalytics, ReadsEveryChartInTheServiceOrder) {
  const auto analytics = LibraryAnalytics::fromJson(Json::parse(R"({
    "summary": {"papers": 40, "dated_papers": 37, "unknown_year_papers": 3, "authors": 120.6, "venues": 18},
    "publication_years": [{"year": 2021, "count": 5}, 2021, {"year": 2019, "count": 2}],
    "venues": [{"name": "NeurIPS", "count": 6, "type": "conference"}, {"count": 2}, {"name": "", "count": 1}],
    "venue_types": [{"type": "journal", "count": 10}, {"count": 4}],
    "authors": [{"id": "a1", "name": "Sutton", "paper_count": 3.7}, {"id": "a2"}],
    "collaborations": [{"source": "a1", "target": "a2", "paper_count": 2}],
    "topic_trends": [{"year": 2020, "topic_id": "t1", "topic": "RL", "count": 4}, {}]})"));
  EXPECT_EQ(analytics.summary.papers, 40);
  // 120.6 loses its fraction; it is not rounded to 121.
  EXPECT_EQ(analytics.summary.authors, 120);
  // The bare 2021 between the two objects is dropped, so the year 2019 moves up to index 1.
  ASSERT_EQ(analytics.publicationYears.size(), 2);
  EXPECT_EQ(analytics.publicationYears[1].year, 2019);  // not sorted
  ASSERT_EQ(analytics.venues.size(), 3);
  EXPECT_EQ(analytics.venues[1].name, "Unknown venue");
  EXPECT_EQ(analytics.venues[2].name, "");  // an empty name is kept
  EXPECT_EQ(analytics.venueTypes[1].type, "unknown");
  EXPECT_EQ(analytics.authors[0].paperCount, 3);
  EXPECT_EQ(analytics.authors[1].name, "Unknown author");
  EXPECT_EQ(analytics.collaborations[0].target, "a2");
  // An empty object still counts as a point, with default values, unlike the bare number among the
  // years.
  ASSERT_EQ(analytics.topicTrends.size(), 2);
  EXPECT_EQ(analytics.topicTrends[1].topicId, "");
}

TEST(LibraryAnalytics, EmptyOrMistypedMembersGiveZerosAndEmptyLists) {
  // The second text has an array where an object is due and an object where a list is due; both
  // must read as if absent.
  for (const char* text : {R"({})", R"({"summary": [1, 2], "venues": {"name": "x"}})"}) {
    const auto analytics = LibraryAnalytics::fromJson(Json::parse(text));
    EXPECT_EQ(analytics.summary.papers, 0) << text;
    EXPECT_EQ(analytics.summary.datedPapers, 0) << text;
    EXPECT_EQ(analytics.summary.unknownYearPapers, 0) << text;
    EXPECT_EQ(analytics.summary.authors, 0) << text;
    EXPECT_EQ(analytics.summary.venues, 0) << text;
    EXPECT_TRUE(analytics.publicationYears.isEmpty() && analytics.venues.isEmpty() &&
                analytics.venueTypes.isEmpty() && analytics.authors.isEmpty() &&
                analytics.collaborations.isEmpty() && analytics.topicTrends.isEmpty())
        << text;
  }
}

}  // namespace
}  // namespace quorvel
