// The rows of a writing's file tree over 5,000 nodes (50 folders two levels
// deep, all expanded, with files of mixed case), as the tree computes them
// on every reload, beside the floor: a plain sort of the same paths in lower
// case, the least any ordering of them costs.

#include <benchmark/benchmark.h>

#include <QSet>
#include <QStringList>

#include <algorithm>

#include "features/writing/writing_tree.h"

namespace quorvel {
namespace {

struct Fixture {
  QList<WritingFileNode> files;
  QSet<QString> expanded;
  QStringList paths;
};

const Fixture& fixture() {
  static const Fixture made = [] {
    Fixture f;
    for (int folder = 0; folder < 50; ++folder) {
      const QString outer = QStringLiteral("Part%1").arg(folder);
      const QString inner = outer + QStringLiteral("/sub%1").arg(folder % 7);
      for (const QString& path : {outer, inner}) {
        f.files << WritingFileNode::fromJson(
            Json{{"id", path.toStdString()}, {"path", path.toStdString()}, {"kind", "folder"}});
        f.expanded.insert(path);
      }
    }
    for (int i = 0; f.files.size() < 5000; ++i) {
      const QString folder = QStringLiteral("Part%1").arg(i % 50) +
                             (i % 2 ? QStringLiteral("/sub%1").arg(i % 50 % 7) : QString());
      const QString path =
          folder + (i % 3 ? QStringLiteral("/Chapter-%1.tex") : QStringLiteral("/figure_%1.png")).arg(i);
      f.files << WritingFileNode::fromJson(Json{{"id", "f" + std::to_string(i)},
                                                {"path", path.toStdString()},
                                                {"kind", i % 3 ? "text" : "binary"}});
    }
    for (const WritingFileNode& node : f.files) f.paths << node.path();
    return f;
  }();
  return made;
}

void BM_TreeRows5000(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(treeRows(f.files, f.expanded));
}
BENCHMARK(BM_TreeRows5000)->Unit(benchmark::kMillisecond);

void BM_PlainSortOfThePaths(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    QStringList sorted = f.paths;
    for (QString& path : sorted) path = path.toLower();
    std::sort(sorted.begin(), sorted.end());
    benchmark::DoNotOptimize(sorted);
  }
}
BENCHMARK(BM_PlainSortOfThePaths)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
