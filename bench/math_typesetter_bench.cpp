// TeX typesetting with the bundled MathJax: the first formula (which loads
// the bundle into a new engine) and further formulas, each one new so the
// cache does not answer. Times include the hop to the typesetting thread.
//   build/<dir>/bench/math_typesetter_bench --benchmark_min_time=0.5

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>
#include <QCoroTask>

#include "services/math_typesetter.h"

namespace quorvel {
namespace {

const QString kBundlePath = QStringLiteral(QUORVEL_ASSETS_DIR "/js/mathjax_bridge.js");

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "math_typesetter_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  // The engine's notes on the bundle's own hoisted variables are not ours to fix.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.compiler=false"));
  return app;
}

void BM_FirstFormula(benchmark::State& state) {
  application();
  for (auto _ : state) {
    MathTypesetter typesetter(kBundlePath);
    benchmark::DoNotOptimize(QCoro::waitFor(typesetter.typeset(QStringLiteral("x^2"), false)));
  }
}
BENCHMARK(BM_FirstFormula)->Unit(benchmark::kMillisecond);

void BM_Formula(benchmark::State& state) {
  application();
  MathTypesetter typesetter(kBundlePath, 1);
  QCoro::waitFor(typesetter.typeset(QStringLiteral("x"), false));
  int n = 0;
  for (auto _ : state) {
    const QString tex = QStringLiteral("\\sum_{k=1}^{%1} \\frac{k^2}{\\sqrt{k + 1}}").arg(++n);
    benchmark::DoNotOptimize(QCoro::waitFor(typesetter.typeset(tex, true)));
  }
}
BENCHMARK(BM_Formula)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
