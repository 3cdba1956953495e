// The collaboration bundle in Qt's script engine: the cost of loading it and
// of the calls whose payloads grow with the document.
//   build/<dir>/bench/script_bundle_bench --benchmark_min_time=0.5

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <string>

#include "services/plain_yjs.h"
#include "services/script_bundle.h"
#include "services/yjs_bridge.h"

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

QString bundleSource() {
  QFile file(kBundlePath);
  file.open(QIODevice::ReadOnly);
  return QString::fromUtf8(file.readAll());
}

// Through the bridge, as the writing session calls it: whole states as the
// application holds them (QString), document "doc" holding range(0) KiB.
std::shared_ptr<YjsBridge> bridgeWithText(benchmark::State& state) {
  auto bridge = YjsBridge::fromSource(bundleSource());
  bridge->open(QStringLiteral("doc"), 1);
  bridge->localEdit(QStringLiteral("doc"), 0, 0, QString(state.range(0) * 1024, QLatin1Char('x')));
  return bridge;
}

void BM_EncodeState(benchmark::State& state) {
  auto bridge = bridgeWithText(state);
  for (auto _ : state) benchmark::DoNotOptimize(bridge->encodeState(QStringLiteral("doc")));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}
BENCHMARK(BM_EncodeState)->Arg(64)->Arg(1024)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_ApplyState(benchmark::State& state) {
  auto bridge = bridgeWithText(state);
  const QString whole = bridge->encodeState(QStringLiteral("doc"));
  for (auto _ : state) {
    bridge->open(QStringLiteral("copy"), 2);
    bridge->applyUpdate(QStringLiteral("copy"), whole);
    bridge->destroy(QStringLiteral("copy"));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}
BENCHMARK(BM_ApplyState)->Arg(64)->Arg(1024)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

// What crossing the bridge costs with a whole state and no Yjs work: the
// call names no open document, so it fails right after reading its
// arguments. Compared with BM_ApplyState at the same size, this is the
// bridge's share.
void BM_CrossBridge(benchmark::State& state) {
  auto bridge = bridgeWithText(state);
  const QString whole = bridge->encodeState(QStringLiteral("doc"));
  for (auto _ : state) {
    try {
      bridge->applyUpdate(QStringLiteral("nobody"), whole);
    } catch (const ScriptBundleException&) {
    }
  }
  state.SetBytesProcessed(state.iterations() * whole.size());
}
BENCHMARK(BM_CrossBridge)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

// Qt's own base64 codec both ways over a state's bytes, for comparison with
// the engine's native one (which BM_EncodeState and BM_ApplyState include).
void BM_Base64Floor(benchmark::State& state) {
  const QByteArray bytes(state.range(0) * 1024, 'x');
  for (auto _ : state) {
    const QByteArray text = bytes.toBase64();
    benchmark::DoNotOptimize(QByteArray::fromBase64(text));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}
BENCHMARK(BM_Base64Floor)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

// The same encode and apply in Node with the same pinned yjs (V8, native
// base64): what the engine could do at best. One Node run times both and
// reports them as this benchmark's iterations.
const char* kNodeScript = R"(
const Y = require('yjs');
const size = Number(process.argv[1]) * 1024;
const doc = new Y.Doc();
doc.getText('content').insert(0, 'x'.repeat(size));
const time = (f) => { const n = 5; f(); const t = process.hrtime.bigint(); for (let i = 0; i < n; i++) f();
  return Number(process.hrtime.bigint() - t) / 1e6 / n; };
let text = '';
const encode = time(() => { text = Buffer.from(Y.encodeStateAsUpdate(doc)).toString('base64'); });
const apply = time(() => { const copy = new Y.Doc(); Y.applyUpdate(copy, Buffer.from(text, 'base64')); copy.destroy(); });
console.log(JSON.stringify({ encode, apply }));
)";

void nodeYjs(benchmark::State& state, const char* which) {
  QProcess node;
  node.setWorkingDirectory(QStringLiteral(QUORVEL_JS_DIR));
  node.start(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromUtf8(kNodeScript),
                                      QStringLiteral("--"), QString::number(state.range(0))});
  if (!node.waitForFinished(120000) || node.exitCode() != 0) {
    state.SkipWithError("node with the pinned yjs did not run");
    return;
  }
  const QJsonObject figures = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
  const double ms = figures.value(QLatin1String(which)).toDouble();
  for (auto _ : state) state.SetIterationTime(ms / 1000.0);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}

void BM_NodeEncodeState(benchmark::State& state) { nodeYjs(state, "encode"); }
BENCHMARK(BM_NodeEncodeState)
    ->Arg(1024)
    ->Arg(8192)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
void BM_NodeApplyState(benchmark::State& state) { nodeYjs(state, "apply"); }
BENCHMARK(BM_NodeApplyState)
    ->Arg(1024)
    ->Arg(8192)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// One keystroke in a 10,000-line source and the drain the session makes
// after it (goal: under a millisecond).
void BM_KeystrokeAndDrain(benchmark::State& state) {
  const auto bridge = YjsBridge::fromSource(bundleSource());
  const QString id = QStringLiteral("lines");
  bridge->open(id, 1);
  QString text;
  for (int i = 0; i < 10000; ++i) text += QStringLiteral("\\item line %1 of the document\n").arg(i);
  bridge->localEdit(id, 0, 0, text);
  const qint64 middle = text.size() / 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bridge->localEdit(id, middle, 0, QStringLiteral("y")));
    benchmark::DoNotOptimize(bridge->drainRemoteDelta(id));
  }
}
BENCHMARK(BM_KeystrokeAndDrain)->Unit(benchmark::kMicrosecond);

// Typing into one paragraph of a rich document of range(0) blocks: the cost
// should follow the changed block, not the document.
void BM_PlainTextInput(benchmark::State& state) {
  const auto bridge = YjsBridge::fromSource(bundleSource());
  QList<Json> blocks;
  for (int64_t i = 0; i < state.range(0); ++i) {
    blocks.append(
        Json{{"type", "paragraph"},
             {"content", Json::array({Json{{"type", "text"},
                                           {"text", "Paragraph " + std::to_string(i) +
                                                        " of a long Plain writing, with some words."}}})}});
  }
  auto doc = PlainLocalDocument::open(bridge, QStringLiteral("rich"), blocks);
  const qint64 at = 5;
  for (auto _ : state)
    benchmark::DoNotOptimize(doc->textInput(at, at, QStringLiteral("y"), PlainSelection::caret(at)));
}
BENCHMARK(BM_PlainTextInput)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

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
