// The cost of turning one decoded library page into Paper values and sorting
// them the way the paper list does.
//
//   build/<dir>/bench/paper_bench --benchmark_min_time=0.5
//
// The page holds 10,000 papers shaped like the service's (authors, tags,
// venue, versions, statuses, counts and the nulls and gaps real pages have).
// Paper reads its id, title, year, authors, file flag, folders and version
// once; everything else is read from the kept object on demand, so the sorts
// on title and year touch only stored members, while a sort on a lazily read
// value (the date added) parses on every comparison: the last benchmark shows
// what that costs and the one before it the cure (read the key once per row).

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <random>
#include <string>

#include "models/paper.h"
#include "models/wire/papers_wire.h"

namespace quorvel {
namespace {

constexpr int kPapers = 10000;

const char* const kFirstNames[] = {"Ashish",  "Noam",  "Niki",    "Jakob", "Llion", "Aidan",
                                   "Łukasz",  "Illia", "Mira",    "Tomás", "Anke",  "Yi",
                                   "Mostafa", "Iz",    "Matthew", "Arman"};
const char* const kLastNames[] = {"Vaswani", "Shazeer", "Parmar",     "Uszkoreit", "Jones",
                                  "Gomez",   "Kaiser",  "Polosukhin", "Okafor",    "Ruiz",
                                  "Weber",   "Tay",     "Dehghani",   "Beltagy"};
const char* const kWords[] = {"attention",     "Model",     "sequence", "transduction", "recurrent",
                              "convolutional", "encoder",   "Decoder",  "layer",        "training",
                              "translation",   "quality",   "parallel", "network",      "results",
                              "über",          "efficient", "sparse",   "graph",        "learning"};
const char* const kTags[] = {"transformers", "to-cite", "survey", "nlp", "vision", "reproduce"};
const char* const kStatuses[] = {"done", "done", "done", "processing", "failed", "none"};

std::string words(std::mt19937& rng, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += kWords[rng() % std::size(kWords)];
  }
  return out;
}

Json paperJson(std::mt19937& rng, int index) {
  Json authors = Json::array();
  const int authorCount = 1 + static_cast<int>(rng() % 6);
  for (int a = 0; a < authorCount; ++a) {
    const std::string first = kFirstNames[rng() % std::size(kFirstNames)];
    const std::string last = kLastNames[rng() % std::size(kLastNames)];
    if (rng() % 4 == 0) {
      authors.push_back({{"first_name", first}, {"last_name", last}, {"full_name", nullptr}});
    } else {
      std::string full = first;
      full += ' ';
      full += last;
      authors.push_back({{"full_name", full}});
    }
  }
  Json tags = Json::array();
  for (unsigned t = 0; t < rng() % 4; ++t) {
    tags.push_back({{"id", 10 + t}, {"name", kTags[rng() % std::size(kTags)]}, {"color", "#3366ff"}});
  }
  Json paper = {
      {"id", 100000 + index},
      {"project_id", "p-7f3a"},
      {"title", words(rng, 4 + static_cast<int>(rng() % 8))},
      {"authors", authors},
      {"has_file", rng() % 5 != 0},
      {"folder_ids", Json::array({rng() % 40, rng() % 40})},
      {"version", 1 + rng() % 4},
      {"abstract", words(rng, 60)},
      {"doi", "10.48550/arXiv." + std::to_string(1700 + index)},
      {"venue", {{"name", words(rng, 3)}}},
      {"tags", tags},
      {"created_at",
       "2024-0" + std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) + "T12:00:00Z"},
      {"deleted_at", nullptr},
      {"is_starred", rng() % 7 == 0},
      {"significance", static_cast<int>(rng() % 100)},
      {"summarization_status", kStatuses[rng() % std::size(kStatuses)]},
      {"parsing_status", kStatuses[rng() % std::size(kStatuses)]},
      {"page_count", 5 + rng() % 30},
      {"note_count", rng() % 3},
      {"highlight_count", rng() % 20},
      {"versions", Json::array()},
  };
  // About one paper in ten has no year, as undated preprints and reports do.
  if (rng() % 10 != 0) paper["year"] = 1990 + static_cast<int>(rng() % 35);
  return paper;
}

const std::string& pageText() {
  static const std::string text = [] {
    std::mt19937 rng(7);
    Json papers = Json::array();
    for (int i = 0; i < kPapers; ++i) papers.push_back(paperJson(rng, i));
    return Json{{"papers", papers}, {"pagination", {{"next_cursor", "c2"}, {"total", kPapers}}}}.dump();
  }();
  return text;
}

const JsonPtr& decodedPage() {
  static const JsonPtr page = shareJson(Json::parse(pageText()));
  return page;
}

QList<Paper> buildPapers(const JsonPtr& page) {
  QList<Paper> papers;
  const auto rows = PaperPageWire(page).papers();
  if (!rows) return papers;
  papers.reserve(rows->size());
  for (const auto& row : *rows) papers.append(Paper::fromJson(row.shared()));
  return papers;
}

const QList<Paper>& builtPapers() {
  static const QList<Paper> papers = buildPapers(decodedPage());
  return papers;
}

// For scale: decoding the page's bytes, which every listing pays first.
void BM_DecodePage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(pageText()));
  state.SetItemsProcessed(state.iterations() * kPapers);
}
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMillisecond);

// The wire list getter alone: one view per row, no value built.
void BM_PageRows(benchmark::State& state) {
  const JsonPtr& page = decodedPage();
  for (auto _ : state) benchmark::DoNotOptimize(PaperPageWire(page).papers());
  state.SetItemsProcessed(state.iterations() * kPapers);
}
BENCHMARK(BM_PageRows)->Unit(benchmark::kMillisecond);

// 10,000 Paper values from the decoded page: the rows plus the fields read once.
void BM_BuildPapers(benchmark::State& state) {
  const JsonPtr& page = decodedPage();
  for (auto _ : state) benchmark::DoNotOptimize(buildPapers(page));
  state.SetItemsProcessed(state.iterations() * kPapers);
}
BENCHMARK(BM_BuildPapers)->Unit(benchmark::kMillisecond);

// The list's title order: case-insensitive, ties by id so the order is stable.
void BM_SortByTitle(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QList<Paper> papers = builtPapers();
    state.ResumeTiming();
    std::sort(papers.begin(), papers.end(), [](const Paper& a, const Paper& b) {
      const int order = a.title().compare(b.title(), Qt::CaseInsensitive);
      return order != 0 ? order < 0 : a.id() < b.id();
    });
    benchmark::DoNotOptimize(papers.data());
  }
  state.SetItemsProcessed(state.iterations() * kPapers);
}
BENCHMARK(BM_SortByTitle)->Unit(benchmark::kMillisecond);

// Newest first, undated papers last.
void BM_SortByYear(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QList<Paper> papers = builtPapers();
    state.ResumeTiming();
    std::stable_sort(papers.begin(), papers.end(), [](const Paper& a, const Paper& b) {
      return a.year().value_or(-1) > b.year().value_or(-1);
    });
    benchmark::DoNotOptimize(papers.data());
  }
  state.SetItemsProcessed(state.iterations() * kPapers);
}
BENCHMARK(BM_SortByYear)->Unit(benchmark::kMillisecond);

// A lazily read key read once per row, then sorted: the way to sort on anything
// that Paper does not store.
void BM_SortByAddedAtKeyedOnce(benchmark::State& state) {
  const QList<Paper>& papers = builtPapers();
  for (auto _ : state) {
    QList<std::pair<qint64, qsizetype>> keys;
    keys.reserve(papers.size());
    for (qsizetype i = 0; i < papers.size(); ++i) {
      const auto added = papers[i].addedAt();
      keys.append({added ? added->toMSecsSinceEpoch() : 0, i});
    }
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() * kPapers);
}
BENCHMARK(BM_SortByAddedAtKeyedOnce)->Unit(benchmark::kMillisecond);

// The same key read inside the comparison: a parse per comparison.
void BM_SortByAddedAtInComparison(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QList<Paper> papers = builtPapers();
    state.ResumeTiming();
    std::sort(papers.begin(), papers.end(), [](const Paper& a, const Paper& b) {
      return a.addedAt().value_or(QDateTime()) < b.addedAt().value_or(QDateTime());
    });
    benchmark::DoNotOptimize(papers.data());
  }
  state.SetItemsProcessed(state.iterations() * kPapers);
}
BENCHMARK(BM_SortByAddedAtInComparison)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
