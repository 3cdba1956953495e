// The offline library: 10,000 cached papers, decoded once, filtered by a
// three-level filter tree and a text query and sorted by title; ten smart
// folders counted; and a plain loop over the same decoded data that tests the
// same conditions by hand, for the cost of the compiled tree.

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

#include "features/library/offline_library_filter.h"

namespace quorvel {
namespace {

// Fixed rather than read from the clock, so each run hands the filter the same moment.
const QDateTime kNow(QDate(2026, 3, 31), QTime(10, 0), QTimeZone::utc());

// The static list is decoded on the first call. Later calls return a QList that shares its data,
// so taking a copy before a timing loop costs little.
QList<OfflinePaper> library() {
  static const QList<OfflinePaper> papers = [] {
    QList<OfflinePaper> out;
    const char* tags[] = {"ml", "graphs", "theory", "survey", "vision"};
    // Every field follows from i, so the set is the same on each run. Paper 21 has a graph title,
    // year 2011, tag "graphs", a star and is unread; it passes the three-level tree by its tag.
    for (int i = 0; i < 10000; ++i) {
      Json paper{
          {"id", i + 1},
          {"project_id", "p1"},
          {"title", "Paper " + std::to_string(i) + (i % 3 == 0 ? " on graph learning" : " on optimisation")},
          {"abstract", "An abstract about topic " + std::to_string(i % 50)},
          {"year", 1990 + i % 35},
          {"authors", Json::array({Json{{"name", "Author " + std::to_string(i % 200)}}})},
          {"tags", Json::array({Json{{"id", i % 5}, {"name", tags[i % 5]}}})},
          {"is_starred", i % 7 == 0},
          {"read_state", i % 2 == 0 ? "read" : "unread"},
          {"created_at",
           "2025-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + "T10:00:00Z"}};
      // 910 papers are archived, starting with i = 0.
      if (i % 11 == 0) paper["archived_at"] = "2026-01-01T00:00:00Z";
      out.append(OfflinePaper::decode(Paper::fromJson(std::move(paper))));
    }
    return out;
  }();
  return papers;
}

Json cond(const char* field, const char* op, Json value) {
  return Json{{"type", "condition"}, {"field", field}, {"operator", op}, {"value", std::move(value)}};
}

// (year after 2000 and (tag is ml or tag is graphs or (starred and read))) and text contains "graph"
Json threeLevelTree() {
  const Json inner{
      {"type", "group"},
      {"conjunction", "and"},
      {"conditions", Json::array({cond("starred", "is", true), cond("read_state", "is", "read")})}};
  const Json middle{
      {"type", "group"},
      {"conjunction", "or"},
      {"conditions", Json::array({cond("tag", "is", "ml"), cond("tag", "is", "graphs"), inner})}};
  // The year condition must stay first: BM_OfflineSmartFolderCounts overwrites the value at index
  // 0.
  return Json{
      {"type", "group"},
      {"conjunction", "and"},
      {"conditions", Json::array({cond("year", "after", 2000), middle, cond("text", "contains", "graph")})}};
}

OfflineView view() {
  OfflineView v;
  v.filter = threeLevelTree();
  v.query = "paper";
  v.sort = LibrarySort::title;
  v.direction = "asc";
  return v;
}

void BM_OfflineFilterAndSort(benchmark::State& state) {
  const QList<OfflinePaper> papers = library();
  const OfflineView v = view();
  for (auto _ : state) benchmark::DoNotOptimize(filterOfflinePapers(papers, v, kNow));
}
BENCHMARK(BM_OfflineFilterAndSort)->Unit(benchmark::kMillisecond);

// The same conditions written out by hand over the same decoded papers.
QList<Paper> plainLoop(const QList<OfflinePaper>& papers) {
  // Pointers into `papers`, so the sort moves no records; the list must stay alive and unchanged
  // until the copy at the end.
  QList<const OfflinePaper*> kept;
  for (const OfflinePaper& p : papers) {
    if (p.archivedSet || p.deletedSet) continue;
    // A missing year fails, and so does 2000 itself: i = 10 gives 2000 and is dropped, i = 12
    // gives 2002 and goes on.
    if (!p.year || *p.year <= 2000) continue;
    const bool tagged = p.tags.contains(QStringLiteral("ml")) || p.tags.contains(QStringLiteral("graphs"));
    // Paper 84 is tagged "vision" but is starred and read, so it stays.
    if (!tagged && !(p.starred && p.readState == QStringLiteral("read"))) continue;
    if (!p.title.contains(QStringLiteral("graph")) && !p.abstract.contains(QStringLiteral("graph")) &&
        !p.doi.contains(QStringLiteral("graph"))) {
      continue;
    }
    if (!p.searchText.contains(QStringLiteral("paper"))) continue;
    kept.append(&p);
  }
  // Titles compare as strings, not by number: "Paper 102" sorts before "Paper 12".
  std::stable_sort(kept.begin(), kept.end(),
                   [](const OfflinePaper* a, const OfflinePaper* b) { return a->title < b->title; });
  QList<Paper> out;
  out.reserve(kept.size());
  for (const OfflinePaper* p : kept) out.append(p->paper);
  return out;
}

void BM_PlainLoopFilterAndSort(benchmark::State& state) {
  const QList<OfflinePaper> papers = library();
  // The two must pick the same papers, or the comparison says nothing.
  if (plainLoop(papers).size() != filterOfflinePapers(papers, view(), kNow).size()) {
    state.SkipWithError("the plain loop and the compiled tree disagree");
    return;
  }
  // An extra run outside the timing, to report how many papers were kept.
  state.counters["papers"] = double(plainLoop(papers).size());
  for (auto _ : state) benchmark::DoNotOptimize(plainLoop(papers));
}
BENCHMARK(BM_PlainLoopFilterAndSort)->Unit(benchmark::kMillisecond);

void BM_OfflineSmartFolderCounts(benchmark::State& state) {
  const QList<OfflinePaper> papers = library();
  QList<Json> trees;
  for (int i = 0; i < 10; ++i) {
    Json tree = threeLevelTree();
    // Each pass changes its own copy of the tree. The years run from 1990 to 2017 in steps of
    // three, so the folders go from broad to narrow.
    tree["conditions"][0]["value"] = 1990 + i * 3;
    trees.append(tree);
  }
  for (auto _ : state) {
    qint64 total = 0;
    // The filter is built from its tree inside the timed loop, so that cost counts for all ten
    // folders in each iteration.
    for (const Json& tree : trees) total += countOfflineMatches(papers, OfflineLibraryFilter(tree, kNow));
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_OfflineSmartFolderCounts)->Unit(benchmark::kMillisecond);

// Sets no filter or query of its own, only two sort keys. The generated created_at repeats every
// 90 papers, so many papers share one.
void BM_OfflineSortOnly(benchmark::State& state) {
  const QList<OfflinePaper> papers = library();
  OfflineView v;
  v.sort = LibrarySort::added;
  v.then = LibrarySort::title;
  for (auto _ : state) benchmark::DoNotOptimize(filterOfflinePapers(papers, v, kNow));
}
BENCHMARK(BM_OfflineSortOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeCachedPapers(benchmark::State& state) {
  QList<Paper> raw;
  // Takes the Paper records back out of the decoded ones, so building them from JSON stays outside
  // the timing.
  for (const OfflinePaper& p : library()) raw.append(p.paper);
  for (auto _ : state) {
    QList<OfflinePaper> decoded;
    // Reserved up front, so the time holds no regrowth of the list; freeing the decoded papers at
    // the end of each pass is still included.
    decoded.reserve(raw.size());
    for (const Paper& p : raw) decoded.append(OfflinePaper::decode(p));
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeCachedPapers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
