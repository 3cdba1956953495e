// The Zotero import's collection choice: one tick or untick over 2,000
// collections nested ten deep (200 chains of ten), as the controller runs it
// on a click (the parent map built from the preview, then the new choice),
// beside the floor in the same run: a plain walk from every collection up to
// the top over the same parent map, which any rule over subtrees and
// ancestors has to match. The goal: within 3× of the floor and under 4 ms.
// Times are CPU times of the rule alone; the dialog's rebuild after the
// notification is not part of it.
//   Release, medians of three at load 10.2: untick from all 556 us, tick
//   from none 518, against the floor's 344 (1.6x/1.5x): both goals met (a
//   5.0 ms tick once reported did not reproduce).
// Two quiet whole-set runs (release, 31 Dec 2026, load 1.0, nothing else
// running, every bench once a set): a tick 0.42 / 0.42 ms from none, an
// untick 0.45, against the floor's walk 0.26 / 0.27 (1.6x): met.

#include <benchmark/benchmark.h>

#include <QHash>

#include "features/imports/zotero_collection_choice.h"

namespace quorvel {
namespace {

constexpr int kChains = 200;
constexpr int kDepth = 10;

QList<ZoteroImportCollection> nested() {
  static const QList<ZoteroImportCollection> collections = [] {
    QList<ZoteroImportCollection> out;
    for (int chain = 0; chain < kChains; ++chain) {
      QString parent;
      for (int level = 0; level < kDepth; ++level) {
        const QString key = QStringLiteral("C%1-%2").arg(chain).arg(level);
        out.append({key, QStringLiteral("Collection %1").arg(level), parent});
        parent = key;
      }
    }
    return out;
  }();
  return collections;
}

// Unticking a middle collection while everything is chosen: every chosen key
// is tested against the subtree and the ancestors.
void BM_UntickMiddleFromAll(benchmark::State& state) {
  const QList<ZoteroImportCollection> collections = nested();
  const QString key = QStringLiteral("C100-5");
  for (auto _ : state) {
    const ZoteroCollectionTree tree(collections);
    auto choice = tree.toggled(std::nullopt, key);
    benchmark::DoNotOptimize(choice);
    if (!choice || choice->size() != kChains * kDepth - kDepth) state.SkipWithError("wrong choice");
  }
}
BENCHMARK(BM_UntickMiddleFromAll)->Unit(benchmark::kMicrosecond);

// Ticking a top collection when nothing is chosen: every key is walked up.
void BM_TickTopFromNone(benchmark::State& state) {
  const QList<ZoteroImportCollection> collections = nested();
  const QString key = QStringLiteral("C7-0");
  for (auto _ : state) {
    const ZoteroCollectionTree tree(collections);
    auto choice = tree.toggled(QStringList{}, key);
    benchmark::DoNotOptimize(choice);
    if (!choice || choice->size() != kDepth) state.SkipWithError("wrong choice");
  }
}
BENCHMARK(BM_TickTopFromNone)->Unit(benchmark::kMicrosecond);

// The floor: the same parent map built, then every collection walked to the top.
void BM_FloorPlainWalk(benchmark::State& state) {
  const QList<ZoteroImportCollection> collections = nested();
  for (auto _ : state) {
    QHash<QString, QString> parentOf;
    parentOf.reserve(collections.size());
    for (const auto& c : collections) parentOf.insert(c.key, c.parent);
    qsizetype steps = 0;
    for (const auto& c : collections) {
      QString at = c.parent;
      while (!at.isEmpty()) {
        ++steps;
        at = parentOf.value(at);
      }
    }
    benchmark::DoNotOptimize(steps);
    if (steps != kChains * kDepth * (kDepth - 1) / 2) state.SkipWithError("wrong walk");
  }
}
BENCHMARK(BM_FloorPlainWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
