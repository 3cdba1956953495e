// The writing page's counts over a 10,000-line LaTeX and Typst source: the
// prose words and the cited keys, each run over every line as the page does
// after an edit, beside a plain loop that only splits the same text into
// lines and counts their blank-separated pieces (the floor: no pattern at all).

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "features/writing/source_syntax.h"

namespace quorvel {
namespace {

// Headings, prose with citations and commands, environments and comments in
// the proportions of a thesis chapter.
QString source(WritingFormat format) {
  QStringList lines;
  lines.reserve(10000);
  const bool latex = format == WritingFormat::latex;
  for (int i = 0; i < 10000; ++i) {
    switch (i % 10) {
      case 0:
        lines.append(latex ? QStringLiteral("\\section{Results of run %1}").arg(i)
                           : QStringLiteral("== Results of run %1").arg(i));
        break;
      case 1:
      case 2:
      case 3:
        lines.append(
            latex ? QStringLiteral("The measured rate grew by 12\\% as \\citep[p.~3]{smith%1, doe2019} "
                                   "reported, and \\emph{state-of-the-art} models (Smith et al., 2020) "
                                   "agree with it.")
                        .arg(i % 300)
                  : QStringLiteral("The measured rate grew by 12% as @smith%1 reported, and "
                                   "#emph[state-of-the-art] models (Smith et al., 2020) agree with it.")
                        .arg(i % 300));
        break;
      case 4:
        lines.append(latex ? QStringLiteral("\\begin{figure}\\label{fig:%1}").arg(i)
                           : QStringLiteral("#figure(image(\"fig%1.png\"), caption: [A figure])").arg(i));
        break;
      case 5:
        lines.append(latex ? QStringLiteral("% TODO: check the numbers of run %1").arg(i)
                           : QStringLiteral("// TODO: check the numbers of run %1").arg(i));
        break;
      case 6:
        lines.append(QString());
        break;
      default:
        lines.append(
            QStringLiteral("A plain sentence of prose about the method, with no markup in it at all, "
                           "number %1.")
                .arg(i));
    }
  }
  return lines.join(u'\n');
}

const QString& latexSource() {
  static const QString text = source(WritingFormat::latex);
  return text;
}
const QString& typstSource() {
  static const QString text = source(WritingFormat::typst);
  return text;
}

void BM_CountWordsLatex(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(countWords(WritingFormat::latex, latexSource()));
}
BENCHMARK(BM_CountWordsLatex)->Unit(benchmark::kMillisecond);

void BM_CountWordsTypst(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(countWords(WritingFormat::typst, typstSource()));
}
BENCHMARK(BM_CountWordsTypst)->Unit(benchmark::kMillisecond);

void BM_CitedKeysLatex(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(citedKeys(WritingFormat::latex, latexSource()));
}
BENCHMARK(BM_CitedKeysLatex)->Unit(benchmark::kMillisecond);

void BM_CitedKeysTypst(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(citedKeys(WritingFormat::typst, typstSource()));
}
BENCHMARK(BM_CitedKeysTypst)->Unit(benchmark::kMillisecond);

// The floor: the same lines split and their blank-separated pieces counted.
void BM_PlainLineLoop(benchmark::State& state) {
  for (auto _ : state) {
    qsizetype pieces = 0;
    for (const QStringView line : QStringView(latexSource()).tokenize(u'\n')) {
      bool inPiece = false;
      for (const QChar c : line) {
        const bool blank = c.isSpace();
        if (!blank && !inPiece) ++pieces;
        inPiece = !blank;
      }
    }
    benchmark::DoNotOptimize(pieces);
  }
}
BENCHMARK(BM_PlainLineLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
