// One keystroke in a live text file of 10,000 lines: the session's localEdit
// (the bundle call, the queued update, the coalesced draft write handed to
// the database thread and the flush started) beside the bare bridge call on
// the same document. The service answers on loopback; its time is not in the
// event-loop figure, which is what a keystroke costs the editor.

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include "data/api/writing_api.h"
#include "data/api_client.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "fixture_collab.h"
#include "fixture_service.h"
#include "services/writing_collab_session.h"

namespace quorvel {
namespace {

QString bundleSource() {
  QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QString tenThousandLines() {
  QString text;
  for (int line = 0; line < 10000; ++line)
    text += QStringLiteral("Line %1 of the draft, with some words.\n").arg(line);
  return text;
}

void BM_SessionKeystroke(benchmark::State& state) {
  test::FixtureService service;
  test::FixtureCollab collab{"w1", "f1", tenThousandLines().toStdString()};
  collab.install(service);
  QTemporaryDir folder;
  LocalStoreOptions options;
  options.keyStore = std::make_shared<MemoryCacheKeyStore>();
  options.supportDirectory = folder.path();
  auto store = QCoro::waitFor(LocalStore::open(std::move(options)));
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1")};
  WritingApi api{client};
  WritingCollabSession::Inputs in;
  in.accountId = QStringLiteral("u1");
  in.api = &api;
  in.bridge = YjsBridge::fromSource(bundleSource());
  in.store = store.get();
  in.writingId = QStringLiteral("w1");
  in.fileId = QStringLiteral("f1");
  WritingCollabSession session(std::move(in));
  QCoro::waitFor(session.open());
  qint64 at = 5000 * 40;
  for (auto _ : state) {
    session.localEdit(at++, 0, QStringLiteral("x"));
    state.PauseTiming();
    // Let the requests and the draft write finish outside the measured time.
    for (int round = 0; round < 50 && session.pendingCount() > 0; ++round) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    state.ResumeTiming();
  }
  QCoro::waitFor(session.close(false));
}
BENCHMARK(BM_SessionKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_BareBridgeKeystroke(benchmark::State& state) {
  const auto bridge = YjsBridge::fromSource(bundleSource());
  bridge->open(QStringLiteral("d"), 1);
  bridge->applyUpdate(QStringLiteral("d"), bridge->seedState(tenThousandLines()));
  qint64 at = 5000 * 40;
  for (auto _ : state)
    benchmark::DoNotOptimize(bridge->localEdit(QStringLiteral("d"), at++, 0, QStringLiteral("x")));
}
BENCHMARK(BM_BareBridgeKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
