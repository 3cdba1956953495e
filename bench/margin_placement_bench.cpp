// Placing the writing assistant's suggestions in the margin of a long file:
// 50 suggestions (half of them consistency notes found by searching the
// text for their wordings, the rest on their own lines) over 10,000 lines in
// 100 sections. "Uncached" is what every text change costs, beside the
// floor of reading the file once (joining its lines into one text, which any
// search over it has to do); "Cached" is the same call again at the same text
// revision, which is what a repaint or a scroll costs.

#include <benchmark/benchmark.h>

#include "features/writing/margin_suggestions.h"

namespace quorvel {
namespace {

constexpr int kLines = 10'000;
constexpr int kSections = 100;
constexpr int kSuggestions = 50;

QStringList fileLines() {
  QStringList lines;
  lines.reserve(kLines);
  for (int i = 1; i <= kLines; ++i) {
    if (i % (kLines / kSections) == 1) {
      lines.append(QStringLiteral("\\section{Part %1}").arg(i / (kLines / kSections)));
    } else if (i % 997 == 0) {
      lines.append(QStringLiteral("Here the data set is named once more, line %1.").arg(i));
    } else {
      lines.append(
          QStringLiteral("An ordinary sentence of the thesis, written on line %1 of the file.").arg(i));
    }
  }
  return lines;
}

QList<OutlineSection> sections() {
  QList<OutlineSection> list;
  for (int s = 0; s < kSections; ++s) {
    list.append(OutlineSection::fromJson(
        Json{{"title", "Part " + std::to_string(s)}, {"line", s * (kLines / kSections) + 1}}));
  }
  return list;
}

QList<WritingSuggestion> suggestions() {
  QList<WritingSuggestion> list;
  for (int i = 0; i < kSuggestions; ++i) {
    Json record{{"id", "s" + std::to_string(i)}, {"file_id", "f1"}, {"status", "open"}};
    if (i % 2 == 0) {
      record["kind"] = "consistency";
      record["variants"] = Json::array({{{"text", "dataset"}}, {{"text", "data set"}}});
      record["section_title"] = "Part " + std::to_string(i);
    } else {
      record["kind"] = "clarity";
      record["line_start"] = i * (kLines / kSuggestions);
    }
    list.append(WritingSuggestion::fromJson(std::move(record)));
  }
  return list;
}

void FloorJoinLines(benchmark::State& state) {
  const QStringList lines = fileLines();
  for (auto _ : state) benchmark::DoNotOptimize(lines.join(QLatin1Char('\n')));
}
BENCHMARK(FloorJoinLines)->Unit(benchmark::kMillisecond);

void Uncached(benchmark::State& state) {
  const QStringList lines = fileLines();
  const QList<OutlineSection> outline = sections();
  const QList<WritingSuggestion> open = suggestions();
  for (auto _ : state) benchmark::DoNotOptimize(placeSuggestionsInLines(open, lines, outline));
}
BENCHMARK(Uncached)->Unit(benchmark::kMillisecond);

void Cached(benchmark::State& state) {
  const QStringList lines = fileLines();
  const QList<OutlineSection> outline = sections();
  const QList<WritingSuggestion> open = suggestions();
  SuggestionPlacementCache cache;
  cache.place(open, 1, lines, outline);
  for (auto _ : state) benchmark::DoNotOptimize(cache.place(open, 1, lines, outline).size());
}
BENCHMARK(Cached)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
