// The command palette's search as the user types: 500 commands filtered at
// each keystroke of a growing query (goal: under 2 ms a keystroke), beside
// the floor, a plain loop over the same titles already in lower case.

#include <QList>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "desktop/shell/palette_commands.h"

namespace {

using quorvel::PaletteCommand;

// Titles cycle through the twelve words with the row number added, so no two are alike: row 0
// starts "Library 0 of the thesis", row 12 "Library 12 of the thesis".
QList<PaletteCommand> commands() {
  static const QStringList words = {"Library",        "Reader",  "Ask the library", "Writing",
                                    "Overview",       "People",  "Discover",        "Settings",
                                    "Plan & credits", "Project", "Notes",           "Import"};
  QList<PaletteCommand> made;
  for (int i = 0; i < 500; ++i) {
    const QString title = words.at(i % words.size()) + QStringLiteral(" ") + QString::number(i) +
                          QStringLiteral(" of the thesis on spectral graph theory");
    made << PaletteCommand{title, quorvel::icons::list, std::nullopt, [] {}};
  }
  return made;
}

const QStringList kKeystrokes = {"l", "li", "lib", "libr", "libra", "librar", "library", "library 4"};

// The list is built once, outside the timed loop; turning the typed text into a query is timed
// with the filtering.
void BM_PaletteSearchPerKeystroke(benchmark::State& state) {
  const QList<PaletteCommand> all = commands();
  qsizetype kept = 0;
  for (auto _ : state) {
    for (const QString& typed : kKeystrokes) {
      const QList<int> rows = quorvel::filterPaletteCommands(all, quorvel::paletteQuery(typed));
      kept += rows.size();
      benchmark::DoNotOptimize(rows.data());
    }
  }
  benchmark::DoNotOptimize(kept);
  // One iteration types all eight queries, so the reported time covers eight keystrokes: the 2 ms
  // goal corresponds to 16,000 µs here.
  state.SetItemsProcessed(state.iterations() * kKeystrokes.size());
}
BENCHMARK(BM_PaletteSearchPerKeystroke)->Unit(benchmark::kMicrosecond);

void BM_FloorPlainLoopOverLowerCaseTitles(benchmark::State& state) {
  QStringList titles;
  for (const PaletteCommand& command : commands()) titles << command.title.toLower();
  qsizetype kept = 0;
  for (auto _ : state) {
    for (const QString& typed : kKeystrokes) {
      // `contains` is case-sensitive by default, so the query must be lowered like the titles.
      const QString query = typed.toLower();
      // In the plain loop "l" keeps all 500 titles (through "spectral"), "li" to "library" 84
      // each, and "library 4" 17.
      for (const QString& title : titles) kept += title.contains(query) ? 1 : 0;
    }
  }
  // Using the total keeps the compiler from dropping the searches as dead code.
  benchmark::DoNotOptimize(kept);
  state.SetItemsProcessed(state.iterations() * kKeystrokes.size());
}
BENCHMARK(BM_FloorPlainLoopOverLowerCaseTitles)->Unit(benchmark::kMicrosecond);

}  // namespace
