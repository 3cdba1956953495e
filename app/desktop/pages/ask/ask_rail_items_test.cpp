/*
 * Checks how rail entries are merged, reused and grouped, and the texts made from them. Records
 * are built from small JSON objects, and the order of a list is compared through its keys. Reuse
 * is checked with sameEntry, which compares the shared entry itself and not its content, so an
 * equal copy made anew would fail. The reuse tests pass an earlier result back into mergeRail, as
 * a rail does on a keystroke or a reload.
 */
#include "desktop/pages/ask/ask_rail_items.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

ConversationSummary thread(Json json) { return ConversationSummary::fromJson(std::move(json)); }
ComparisonSummary comparison(Json json) { return ComparisonSummary::fromJson(std::move(json)); }

QStringList keys(const QList<RailItem>& items) {
  QStringList out;
  for (const RailItem& item : items) out << item.key();
  return out;
}

TEST(MergeRail, FiltersOnlyComparisonsByTitleAndSortsNewestFirst) {
  const QList<ConversationSummary> threads{
      thread({{"id", "1"}, {"title", "Unrelated"}, {"last_used_at", "2026-01-03T00:00:00Z"}}),
      thread({{"id", "2"}, {"last_used_at", "2026-01-01T00:00:00Z"}, {"deleted_at", "2026-01-05T00:00:00Z"}}),
      thread({{"id", "3"}})};
  // Thread 1 and comparison 1 share an id on purpose: the prefix alone keeps their keys apart.
  const QList<ComparisonSummary> comparisons{
      comparison({{"id", "1"}, {"title", "Loss landscapes"}, {"updated_at", "2026-01-04T00:00:00Z"}}),
      comparison({{"id", "9"}, {"title", "Optimisers"}, {"updated_at", "2026-01-06T00:00:00Z"}}),
      comparison({{"id", "7"}, {"created_at", "2026-01-02T00:00:00Z"}})};
  // The query becomes "loss" and keeps comparison 1 only, while the threads all stay, even the one
  // titled "Unrelated". The times that count are 5, 4 and 3 January, then none.
  EXPECT_EQ(keys(mergeRail(threads, comparisons, QStringLiteral("  LoSS "))),
            QStringList({"thread:2", "comparison:1", "thread:1", "thread:3"}))
      << "the deleted thread sorts by its deletion; a thread without times goes last";
  EXPECT_EQ(keys(mergeRail({}, comparisons, QStringLiteral("comparison"))), QStringList({"comparison:7"}))
      << "a comparison without a title is called Comparison";
  // The last entry is thread 3, which has no time at all.
  EXPECT_EQ(mergeRail(threads, {}, {}).last().stamp(), 0);
}

TEST(MergeRail, ReusesTheEntriesOfTheSameRecordsOnly) {
  const QList<ConversationSummary> threads{thread({{"id", "1"}, {"last_used_at", "2026-01-03T00:00:00Z"}})};
  QList<ComparisonSummary> comparisons{
      comparison({{"id", "5"}, {"title", "Loss landscapes"}, {"updated_at", "2026-01-04T00:00:00Z"}}),
      comparison({{"id", "6"}, {"title", "Optimisers"}, {"updated_at", "2026-01-02T00:00:00Z"}})};
  // The positions matter below: first[0] is comparison 5, first[1] the thread and first[2]
  // comparison 6.
  const QList<RailItem> first = mergeRail(threads, comparisons, {});
  ASSERT_EQ(keys(first), QStringList({"comparison:5", "thread:1", "comparison:6"}));

  // A keystroke: the same records, filtered by the reused entries' titles.
  const QList<RailItem> typed = mergeRail(threads, comparisons, QStringLiteral("OPT"), first);
  // The thread has no title to match "OPT" and stays, because the query filters comparisons alone.
  ASSERT_EQ(keys(typed), QStringList({"thread:1", "comparison:6"}));
  EXPECT_TRUE(typed[0].sameEntry(first[1]));
  EXPECT_TRUE(typed[1].sameEntry(first[2]));

  // A renamed comparison is a new record: its entry is made again and read anew.
  comparisons[1] = comparison({{"id", "6"}, {"title", "Schedules"}, {"updated_at", "2026-01-05T00:00:00Z"}});
  // The old entry of comparison 6 is found by its key, but its record reads differently. Were it
  // reused, its old title "optimisers" would still match "opt" and the comparison would wrongly be
  // listed.
  const QList<RailItem> renamed = mergeRail(threads, comparisons, QStringLiteral("opt"), typed);
  EXPECT_EQ(keys(renamed), QStringList({"thread:1"}));
  const QList<RailItem> all = mergeRail(threads, comparisons, {}, typed);
  // The new update on 5 January also moves comparison 6 ahead of comparison 5, dated 4 January.
  ASSERT_EQ(keys(all), QStringList({"comparison:6", "comparison:5", "thread:1"}));
  EXPECT_FALSE(all[0].sameEntry(first[2]));
  EXPECT_EQ(all[0].comparison()->summary.title(), "Schedules");
  // The thread's entry has come through two merges, from first to typed to all.
  EXPECT_TRUE(all[2].sameEntry(first[1]));
}

// A reload decodes every record again: one that reads as before, down to its
// field order, keeps its entry; any difference makes a new one.
TEST(MergeRail, AReloadKeepsTheEntriesOfRecordsThatReadTheSame) {
  const Json thread1{{"id", "1"}, {"title", "Smoothers"}, {"last_used_at", "2026-01-03T00:00:00Z"}};
  const Json comparison5{{"id", "5"}, {"title", "Loss landscapes"}, {"updated_at", "2026-01-04T00:00:00Z"}};
  const QList<RailItem> first = mergeRail({thread(thread1)}, {comparison(comparison5)}, {});
  // The loop below relies on this order when it picks the earlier entry by position.
  ASSERT_EQ(keys(first), QStringList({"comparison:5", "thread:1"}));
  const struct {
    const char* name;
    Json thread;
    Json comparison;
    bool threadKept;
    bool comparisonKept;
  } cases[] = {
      {"the same content", thread1, comparison5, true, true},
      {"a renamed thread",
       Json{{"id", "1"}, {"title", "Coarse grids"}, {"last_used_at", "2026-01-03T00:00:00Z"}}, comparison5,
       false, true},
      {"a comparison updated", thread1,
       Json{{"id", "5"}, {"title", "Loss landscapes"}, {"updated_at", "2026-01-05T00:00:00Z"}}, true, false},
      {"a field more",
       Json{{"id", "1"}, {"title", "Smoothers"}, {"last_used_at", "2026-01-03T00:00:00Z"}, {"pinned", true}},
       comparison5, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The records are decoded anew for every case, so their addresses differ and the match has to
    // come from key and content. Each case starts from `first`, which keeps the cases independent
    // of one another.
    const QList<RailItem> next = mergeRail({thread(c.thread)}, {comparison(c.comparison)}, {}, first);
    ASSERT_EQ(next.size(), 2);
    for (const RailItem& item : next) {
      const RailItem& before = first[item.key() == "thread:1" ? 1 : 0];
      // Both directions are checked: an entry that should be kept must be the same one, and a
      // changed one must not be.
      EXPECT_EQ(item.sameEntry(before), item.thread() ? c.threadKept : c.comparisonKept)
          << item.key().toStdString();
    }
  }
  // Another thread with the same content is not the same entry.
  const QList<RailItem> other =
      mergeRail({thread({{"id", "2"}, {"title", "Smoothers"}, {"last_used_at", "2026-01-03T00:00:00Z"}})}, {},
                {}, first);
  // The key "thread:2" is not among the earlier entries, so no content is compared and a new entry
  // is made.
  EXPECT_FALSE(other[0].sameEntry(first[1]));
}

TEST(GroupRail, PinnedBeforeRecentEachByRecency) {
  // The pinned entries a and c are older than b, so sorting by time alone would fail here. The
  // text "yes" in d does not count as pinned, and d has no time, which puts it last under Recent.
  const QList<RailItem> items{
      RailItem(
          ThreadRailItem{thread({{"id", "a"}, {"pinned", true}, {"last_used_at", "2026-01-01T00:00:00Z"}})}),
      RailItem(ThreadRailItem{thread({{"id", "b"}, {"last_used_at", "2026-01-03T00:00:00Z"}})}),
      RailItem(ComparisonRailItem{
          comparison({{"id", "c"}, {"pinned", true}, {"updated_at", "2026-01-02T00:00:00Z"}})}),
      RailItem(ComparisonRailItem{comparison({{"id", "d"}, {"pinned", "yes"}})})};
  const QList<RailGroup> groups = groupRail(items);
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups[0].label, "Pinned");
  EXPECT_EQ(keys(groups[0].items), QStringList({"comparison:c", "thread:a"}));
  EXPECT_EQ(groups[1].label, "Recent");
  EXPECT_EQ(keys(groups[1].items), QStringList({"thread:b", "comparison:d"}));
  EXPECT_TRUE(groupRail({}).isEmpty());
  // A single unpinned entry gives Recent alone, without an empty Pinned group.
  EXPECT_EQ(groupRail({items[1]}).size(), 1);
}

TEST(ComparisonTexts, CountsScopeAndMenuMeta) {
  const ComparisonSummary outdated =
      comparison({{"id", "x"}, {"paper_count", 1}, {"result_count", 4}, {"has_outdated", true}});
  // This record has no result_count; its one result is read from analysis_count.
  const ComparisonSummary one = comparison({{"id", "y"}, {"paper_count", 3}, {"analysis_count", 1}});
  EXPECT_EQ(comparisonCount(ComparisonRailItem{outdated}), "outdated");
  EXPECT_EQ(comparisonCount(ComparisonRailItem{one}), "1 result");
  EXPECT_EQ(comparisonScope(3), "Comparison · 3 papers");
  EXPECT_EQ(comparisonMenuMeta(one), "COMPARISON · 3 PAPERS · 1 RESULT");
  // The four results do not show, as "outdated" takes their place, and a single paper is written
  // without the plural.
  EXPECT_EQ(comparisonMenuMeta(outdated), "COMPARISON · 1 PAPER · OUTDATED");
  EXPECT_EQ(railViewOf(QStringLiteral("archived")), RailView::archived);
  EXPECT_EQ(railViewOf(QStringLiteral("Archived")), RailView::active);
}

}  // namespace
}  // namespace quorvel
