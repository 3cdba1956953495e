// The note dialect after every rich edit: a 2,000-block note (about 200 KB)
// read into blocks and written back, beside md4c parsing the same text,
// beside merely copying the blocks' JSON (the floor for reading), beside
// merely freeing it and beside merely walking the blocks' texts into one text
// (the floor for writing); and the notes list filtered by a query over 5,000
// cached notes, beside a plain loop over the same decoded records.
//   Release, 15 cores at a load of 9 to 12, five interleaved repetitions,
//   before and after twice each (min/median, ms):
//     before: read 8.01/8.47-9.17, write 20.0/21.0-21.6 (every paragraph
//       and heading written was read back to check it); copy 3.52/3.63;
//       md4c 0.826/0.831;
//     after: read 7.51/8.03, write 3.46/3.51 (text that plainly reads back
//       in the usual form is not read back); copy 3.51/3.67; walk
//       0.605/0.639; md4c 0.843/0.874.
//   Then the writer again, the two builds run in turn three times at a load
//   of 4.7 to 5.3 (min/median, ms):
//     before: write 3.26/3.27-3.40; read 7.35/7.59-7.67; copy
//       3.39/3.43-3.67; walk 0.601/0.611-0.623; md4c 0.824/0.826-0.846;
//     after: write 2.13/2.16-2.39 (blocks appended to one text, a
//       container's blocks through a buffer kept for its depth, a plain line
//       checked and written in one pass, a text node's members found in one
//       pass); read 7.43/7.51-8.18; copy 3.39/3.58-3.92; walk
//       0.597/0.604-0.610; md4c 0.827/0.831-0.838.
//     and with a single line's text shared rather than joined, at a load of
//     3.5 to 3.7: read 7.39/7.47; copy 3.35/3.50; free 1.90/1.96; md4c
//     0.835/0.837.
//   Goal (both within 3x md4c): met for writing, 2.6x md4c (2.58x at the
//   minimum, 2.6-2.9x at the median), 3.6x the floor's walk. Missed for
//   reading, 8.9x md4c, and missed by any reader of this representation:
//   its floor, the copy alone, is 4.0x md4c, and freeing what it makes is
//   alone 1.90 ms, 2.3x md4c. Every block is a tree of JSON objects, each
//   node, type and most texts an allocation to make and free, which md4c,
//   handing out spans of the text, never makes; half the reader's time is
//   the allocator and nlohmann's constructors and destructors (perf), the
//   copy's the same share. The rest is the inline scanner's nodes of marked
//   paragraphs and the block tests of each line. Sharing the lines' strings
//   with the note's text (5,000 allocations fewer) made no difference the
//   noise would show, and was left out.
//   Measured again, release, medians of three at load 14.6 (ms): read 8.53,
//   write 2.26, copy 4.21, free 2.09, walk 0.594, md4c 0.870: reading 9.8x
//   md4c, still missed, its floor the copy at 4.8x; writing 2.6x, met. A
//   profile of the read (perf) gives the same split: a quarter is freeing
//   the blocks at the end of each iteration (nlohmann's destroy, and
//   glibc's consolidation of the freed small blocks, 17% and 10%), the
//   allocator's other paths another 20%, the reader's own scanning the
//   rest, no one part of it above 2%.
//   Then the reader's own allocations cut, the two builds run in turn three
//   times, three repetitions each, at a load of 10 to 14 (medians, ms):
//     before: read 7.74 / 7.55 / 7.47; copy 3.73 / 3.57 / 3.60; md4c 0.83;
//     after: read 7.03 / 6.99 / 6.99 (8.4x md4c); copy 3.49 / 3.88 / 3.40;
//       md4c 0.83. What changed: the lines and the lines a container strips
//       share the note's characters rather than copying them; the pairing
//       of emphasis takes its list's nodes from a buffer on the stack, and
//       is skipped where no delimiter can close; the scanner's nodes start
//       with room for a few.
//   Goal (3x md4c, 2.5 ms) still missed, and out of reach of any reader of
//   this representation: the floor, the copy alone, is 4.2-4.7x md4c, and
//   freeing the result 2.4x (1.96 ms, glibc's consolidation of the freed
//   small blocks 14% of the read and nlohmann's destroy 16%). The reader
//   makes some 100,000 allocations a read where the copy makes 65,000; the
//   rest are the inline scanner's nodes and texts, spread over many places.
// Two quiet whole-set runs (release, 31 Dec 2026, load 1.0, nothing else
// running, every bench once a set): reading 6.92 / 6.92 ms against
// md4c's 0.83 / 0.82 (8.3x / 8.4x, missed) and the copy of the blocks
// 3.37 / 3.38 (2.05x); writing 2.41 / 2.35 (2.9x / 2.86x md4c, met).

#include <benchmark/benchmark.h>

#include <md4c.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include "features/notes/note_markdown.h"
#include "features/notes/notes_controller.h"
#include "models/project_note.h"

#include "large_note.h"

namespace quorvel {
namespace {

using bench::largeNote;

void BM_ReadNote(benchmark::State& state) {
  const QString& text = largeNote();
  for (auto _ : state) benchmark::DoNotOptimize(markdownToBlocks(text));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_ReadNote)->Unit(benchmark::kMillisecond);

void BM_WriteNote(benchmark::State& state) {
  const Json blocks = markdownToBlocks(largeNote());
  for (auto _ : state) benchmark::DoNotOptimize(blocksToMarkdown(blocks));
}
BENCHMARK(BM_WriteNote)->Unit(benchmark::kMillisecond);

// The floor for reading: the blocks' JSON merely copied and freed, the
// allocations that any reader giving the editor these values must make.
void BM_CopyBlocks(benchmark::State& state) {
  const Json blocks = markdownToBlocks(largeNote());
  for (auto _ : state) {
    Json copy = blocks;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyBlocks)->Unit(benchmark::kMillisecond);

// What the reader's output costs to free alone, the copy made outside the
// timing: the part of the copy's floor that any reader handing out these
// values leaves to the moment the document is dropped.
void BM_FreeBlocks(benchmark::State& state) {
  const Json blocks = markdownToBlocks(largeNote());
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_unique<Json>(blocks);
    state.ResumeTiming();
    copy.reset();
  }
}
BENCHMARK(BM_FreeBlocks)->Unit(benchmark::kMillisecond);

// The floor for writing: the blocks' texts merely walked and appended to one
// text, block after block, without any syntax, escape or check: what any
// writer of this text from these blocks must at least do.
void plainWalk(const Json& node, QString& out) {
  if (node.is_array()) {
    for (const Json& child : node) plainWalk(child, out);
    return;
  }
  if (!node.is_object()) return;
  if (const auto text = node.find("text"); text != node.end() && text->is_string()) {
    const std::string& utf8 = text->get_ref<const std::string&>();
    out += QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  }
  if (const auto content = node.find("content"); content != node.end()) plainWalk(*content, out);
}

void BM_WritePlainWalk(benchmark::State& state) {
  const Json blocks = markdownToBlocks(largeNote());
  for (auto _ : state) {
    QString out;
    for (const Json& block : blocks) {
      if (!out.isEmpty()) out += QStringLiteral("\n\n");
      plainWalk(block, out);
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WritePlainWalk)->Unit(benchmark::kMillisecond);

int md4cCount(MD_BLOCKTYPE, void*, void* data) {
  ++*static_cast<int*>(data);
  return 0;
}
int md4cLeave(MD_BLOCKTYPE, void*, void*) { return 0; }
int md4cSpan(MD_SPANTYPE, void*, void*) { return 0; }
int md4cText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

void BM_Md4cParse(benchmark::State& state) {
  const QByteArray utf8 = largeNote().toUtf8();
  MD_PARSER parser{};
  parser.flags = MD_DIALECT_GITHUB;
  parser.enter_block = md4cCount;
  parser.leave_block = md4cLeave;
  parser.enter_span = md4cSpan;
  parser.leave_span = md4cSpan;
  parser.text = md4cText;
  for (auto _ : state) {
    int blocks = 0;
    md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &blocks);
    benchmark::DoNotOptimize(blocks);
  }
}
BENCHMARK(BM_Md4cParse)->Unit(benchmark::kMillisecond);

// One long paragraph of nested emphasis: the same sentence of bold with
// italics inside (as a note quotes a species with its synonyms) 200, 400 and
// 800 times on lines of one paragraph, read and written, beside md4c parsing
// it. Twice the text should take twice the time.
//   Debug build, load of 8 to 10, one run (ms): before (emphasis paired in a
//   vector, every pair moving the rest of it, openers searched from the
//   closer to the start) 2,300 / 8,900 / 32,000; after (a list, the search
//   bounded where it failed before) 75.8 / 249 / 565; md4c 0.149 / 0.313 /
//   0.402. Four times the text still took 7.5 times as long.
//   The part left was the reader's, not the writer's: each run of text
//   looked its marks up in a list of every mark of the paragraph (one per
//   pair of delimiters, 2,400 at 800) to tell which run takes each mark
//   last. Counted in a hash instead, at a load of 12 (ms): before 71.4 /
//   182 / 474, after 52.7 / 107 / 218; md4c 0.097 / 0.183 / 0.355. Goal
//   (linear) met: twice the text takes 2.03 to 2.04 times as long (the
//   benchmark's fit: N, 1% RMS, where it was N log N at 8%). Still 600
//   times md4c at 800 in this debug build: the writer reads the paragraph
//   back to check it, and both passes build a JSON node per run.
QString nestedEmphasis(int times) {
  QString out;
  for (int i = 0; i < times; ++i)
    out += QStringLiteral("**Gomphocarpus (*Gomphocarpus physocarpus*, syn.\n*Asclepias physocarpa*)**\n");
  return out;
}

void BM_ReadWriteLongParagraph(benchmark::State& state) {
  const QString text = nestedEmphasis(int(state.range(0)));
  for (auto _ : state) {
    const Json blocks = markdownToBlocks(text);
    benchmark::DoNotOptimize(blocksToMarkdown(blocks));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadWriteLongParagraph)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_Md4cLongParagraph(benchmark::State& state) {
  const QByteArray utf8 = nestedEmphasis(int(state.range(0))).toUtf8();
  MD_PARSER parser{};
  parser.flags = MD_DIALECT_GITHUB;
  parser.enter_block = md4cCount;
  parser.leave_block = md4cLeave;
  parser.enter_span = md4cSpan;
  parser.leave_span = md4cSpan;
  parser.text = md4cText;
  for (auto _ : state) {
    int blocks = 0;
    md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &blocks);
    benchmark::DoNotOptimize(blocks);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Md4cLongParagraph)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond)->Complexity();

const QList<ProjectNote>& cachedNotes() {
  static const QList<ProjectNote> notes = [] {
    QList<ProjectNote> out;
    for (int i = 0; i < 5000; ++i) {
      Json record{{"id", "n" + std::to_string(i)},
                  {"title", i % 4 == 0 ? Json() : Json("Reading notes " + std::to_string(i))},
                  {"body_md",
                   "# Notes on paper " + std::to_string(i) + "\nThe method uses graph learning and " +
                       std::string(i % 3 == 0 ? "optimisation" : "sampling") + " over 400 words of text."}};
      out.append(ProjectNote::fromJson(std::move(record)));
    }
    return out;
  }();
  return notes;
}

void BM_FilterNotes(benchmark::State& state) {
  const QList<ProjectNote>& notes = cachedNotes();
  const QString query = QStringLiteral("Optimisation");
  for (auto _ : state) {
    QList<ProjectNote> kept;
    for (const ProjectNote& note : notes) {
      if (noteMatchesQuery(note, query)) kept.append(note);
    }
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_FilterNotes)->Unit(benchmark::kMillisecond);

// The same test written out over the bodies alone: the floor for the filter.
void BM_FilterPlainLoop(benchmark::State& state) {
  const QList<ProjectNote>& notes = cachedNotes();
  const QString query = QStringLiteral("Optimisation");
  for (auto _ : state) {
    int kept = 0;
    for (const ProjectNote& note : notes) kept += note.bodyMd().contains(query, Qt::CaseInsensitive) ? 1 : 0;
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_FilterPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
