/*
 * Checks how LibraryCounts and FolderNode read partial or mistyped JSON. The counts tests cover an
 * empty answer, the folder map and the facet lists; the last test builds a folder tree. Facet
 * entries are compared whole through their own equality, so a changed default shows up as well.
 */
#include "models/library_counts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/folder_node.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LibraryCounts, EmptyObjectCountsNothing) {
  EXPECT_EQ(LibraryCounts::fromJson(Json::object()), LibraryCounts());
  // A null pointer reads like an empty object, and notes stays unset instead of becoming 0.
  const LibraryCounts counts = LibraryCounts::fromJson(JsonPtr());
  EXPECT_EQ(counts.notes, std::nullopt);
  EXPECT_TRUE(counts.folders.isEmpty());
}

TEST(LibraryCounts, FolderKeysMustReadAsIntegers) {
  // "inbox" is no integer and "7" holds a number where an object is due, so neither gives an
  // entry. "-2" does, since negative ids are accepted.
  const LibraryCounts counts = LibraryCounts::fromJson(Json::parse(R"({"folders": {
    "12": {"direct": 3, "total": 8}, "inbox": {"direct": 1}, "7": 4, "-2": {}, "9": {"total": 2.5}}})"));
  // QMap gives its keys in ascending order, whatever their order in the text.
  EXPECT_EQ(counts.folders.keys(), (QList<qint64>{-2, 9, 12}));
  EXPECT_EQ(counts.folders.value(12), (FolderCounts{3, 8}));
  // 2.5 is cut to 2, and the missing direct count reads as 0.
  EXPECT_EQ(counts.folders.value(9), (FolderCounts{0, 2}));
  EXPECT_EQ(counts.folders.value(-2), (FolderCounts{0, 0}));
  EXPECT_TRUE(LibraryCounts::fromJson(Json::parse(R"({"folders": [1, 2]})")).folders.isEmpty());
}

TEST(LibraryCounts, SkipsNamelessEntriesAndKeepsOrder) {
  const LibraryCounts counts = LibraryCounts::fromJson(Json::parse(R"({
    "all": 40, "favourites": 3, "archived": 2, "deleted": 1, "notes": 6,
    "tags": [{"id": 5, "name": "ml", "color": "", "count": 4}, {"id": 6, "count": 2},
             {"id": 7, "name": "nlp", "color": "#00aa00", "count": 1, "version": 3}],
    "topics": [{"name": "Vision", "count": 9}, {"name": ""}, {"name": "  "}],
    "methodologies": [{"name": 3}, {"name": "Survey"}],
    "languages": [{"code": "de"}, {"code": "en", "name": "English", "count": 30}, {"name": "French"}]})"));
  EXPECT_EQ(counts.all, 40);
  EXPECT_EQ(counts.favourites, 3);
  EXPECT_EQ(counts.archived, 2);
  EXPECT_EQ(counts.deleted, 1);
  EXPECT_EQ(counts.notes, 6);
  // Tag 6 has no name and is dropped. The colour of tag 5 is present but empty, not absent:
  // QString() fills the optional here.
  EXPECT_THAT(counts.tags, ElementsAre(TagCount{5, QStringLiteral("ml"), QString(), 4, 1},
                                       TagCount{7, QStringLiteral("nlp"), QStringLiteral("#00aa00"), 1, 3}));
  // Only a name of no characters is skipped; two spaces count as a name.
  EXPECT_THAT(counts.topics,
              ElementsAre(TopicCount{QStringLiteral("Vision"), 9}, TopicCount{QStringLiteral("  "), 0}));
  // The number 3 does not pass as a name here, unlike in tagOptionNames, which would give its
  // decimal text.
  EXPECT_THAT(counts.methodologies, ElementsAre(MethodologyCount{QStringLiteral("Survey"), 0}));
  EXPECT_THAT(counts.languages,
              ElementsAre(LanguageCount{QStringLiteral("de"), QStringLiteral("DE"), 0},
                          LanguageCount{QStringLiteral("en"), QStringLiteral("English"), 30}));
}

TEST(FolderNode, BuildsTheTreeRecursively) {
  const FolderNode root = FolderNode::fromJson(Json::parse(R"({
    "id": 1, "project_id": "p-1", "name": "Reading", "paper_count": 12, "version": 4,
    "children": [
      {"id": 2, "name": "Vision", "children": [{"id": 3, "paper_count": 2.9}, "stray"]},
      null,
      {"id": 4, "name": "Language"}]})"));
  EXPECT_EQ(root.id(), 1);
  EXPECT_EQ(root.projectId(), u"p-1");
  EXPECT_EQ(root.version(), 4);
  ASSERT_EQ(root.children().size(), 2);
  const FolderNode& vision = root.children()[0];
  EXPECT_EQ(vision.name(), u"Vision");
  // A child does not inherit the project id of its parent.
  EXPECT_EQ(vision.projectId(), u"");
  ASSERT_EQ(vision.children().size(), 1);
  const FolderNode& leaf = vision.children()[0];
  EXPECT_EQ(leaf.id(), 3);
  EXPECT_EQ(leaf.name(), u"Untitled folder");
  // 2.9 is cut to 2, as in the counts.
  EXPECT_EQ(leaf.paperCount(), 2);
  EXPECT_EQ(leaf.version(), 1);
  EXPECT_THAT(leaf.children(), IsEmpty());
  EXPECT_EQ(root.children()[1].name(), u"Language");
}

}  // namespace
}  // namespace quorvel
