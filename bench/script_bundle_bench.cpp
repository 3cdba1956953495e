// The collaboration bundle in Qt's script engine: the cost of loading it and
// of the calls whose payloads grow with the document.
//   build/<dir>/bench/script_bundle_bench --benchmark_min_time=0.5

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <string>

#include "services/script_bundle.h"

namespace quorvel {
namespace {

const QString kBundlePath = QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js");

void BM_LoadBundle(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ScriptBundle::fromFile(kBundlePath));
}
BENCHMARK(BM_LoadBundle)->Unit(benchmark::kMillisecond);

// A bundle with document "doc" holding range(0) KiB of text.
std::unique_ptr<ScriptBundle> bundleWithText(benchmark::State& state) {
  auto bundle = ScriptBundle::fromFile(kBundlePath);
  bundle->call("open", {"doc", "text", nullptr, 1});
  bundle->call("localEdit", {"doc", 0, 0, std::string(state.range(0) * 1024, 'x')});
  return bundle;
}

void BM_TypeOneCharacter(benchmark::State& state) {
  auto bundle = bundleWithText(state);
  for (auto _ : state) benchmark::DoNotOptimize(bundle->call("localEdit", {"doc", 10, 0, "y"}));
}
BENCHMARK(BM_TypeOneCharacter)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_EncodeState(benchmark::State& state) {
  auto bundle = bundleWithText(state);
  for (auto _ : state) benchmark::DoNotOptimize(bundle->call("encodeState", {"doc"}));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}
BENCHMARK(BM_EncodeState)->Arg(64)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ApplyState(benchmark::State& state) {
  auto bundle = bundleWithText(state);
  const Json whole = bundle->call("encodeState", {"doc"});
  for (auto _ : state) {
    bundle->call("open", {"copy", "text", nullptr, 2});
    bundle->call("applyUpdate", {"copy", whole});
    bundle->call("destroy", {"copy"});
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}
BENCHMARK(BM_ApplyState)->Arg(64)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The engine's compiler notes about hoisted declarations in the bundle.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.compiler=false"));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
