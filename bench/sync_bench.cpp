// The sync engine against the fixture service on loopback and a real encrypted
// store: 1,000 queued writes flushed, and 5,000 changes pulled in pages of
// 500. Each has a "ClientOnly" twin that makes the same requests through the
// client without the store, so the difference is what the store's reads,
// attempt counters, deletes and page transactions add. Times are wall-clock.
// switches_per_row counts the threads' voluntary context switches (a thread
// that waits for another: the hand-offs between the event loop, the HTTP
// thread and the database thread) per row flushed or change applied.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include "data/api_client.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "fixture_service.h"
#include "models/queued_write.h"
#include "services/sync_service.h"

namespace quorvel {
namespace {

// The voluntary context switches of every thread of the process so far.
double contextSwitches() {
  double total = 0;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(tasks.filePath(task) + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("voluntary_ctxt_switches:")) total += line.mid(24).trimmed().toDouble();
    }
  }
  return total;
}

constexpr int kWrites = 1000;
constexpr int kChanges = 5000;
constexpr int kPage = 500;

struct Engine {
  Engine() {
    service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = folder.path();
    store = QCoro::waitFor(LocalStore::open(std::move(options)));
    sync = std::make_unique<SyncService>(client, *store);
    sync->setNoConnectionCheck([] { return false; });
  }
  ~Engine() {
    sync.reset();
    store.reset();
  }

  QTemporaryDir folder;
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1")};
  std::unique_ptr<LocalStore> store;
  std::unique_ptr<SyncService> sync;
};

QCoro::Task<> queueWrites(LocalStore& store, int count) {
  auto body = [&store, count](Transaction& tx) -> QCoro::Task<> {
    for (int i = 0; i < count; ++i) {
      QueuedWrite write;
      write.id = QStringLiteral("desktop-write-%1").arg(i);
      write.kind = QueuedWrite::kApi;
      write.projectId = QStringLiteral("p1");
      write.payload =
          QueuedWrite::apiPayload(QStringLiteral("POST"), QStringLiteral("/papers/%1/tags").arg(i),
                                  Json{{"name", "ml"}}, std::nullopt, QStringLiteral("Tags"));
      co_await store.enqueue(write, &tx);
    }
  };
  co_await store.transaction(std::move(body));
}

void BM_FlushQueuedWrites(benchmark::State& state) {
  Engine engine;
  engine.service.on("POST", "/api/v1/papers/*", test::FixtureReply::json(200, R"({"id": 1})"));
  double switches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QCoro::waitFor(queueWrites(*engine.store, kWrites));
    const double before = contextSwitches();
    state.ResumeTiming();
    const qint64 sent = QCoro::waitFor(engine.sync->flushOutbox());
    if (sent != kWrites) state.SkipWithError("not every write was sent");
    switches += contextSwitches() - before;
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
  state.counters["switches_per_row"] = switches / double(state.iterations() * kWrites);
}
BENCHMARK(BM_FlushQueuedWrites)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FlushQueuedWrites_ClientOnly(benchmark::State& state) {
  Engine engine;
  engine.service.on("POST", "/api/v1/papers/*", test::FixtureReply::json(200, R"({"id": 1})"));
  const double before = contextSwitches();
  for (auto _ : state) {
    for (int i = 0; i < kWrites; ++i) {
      auto sent =
          QCoro::waitFor(engine.client.send(QStringLiteral("POST"), QStringLiteral("/papers/%1/tags").arg(i),
                                            Json{{"name", "ml"}}, QStringLiteral("desktop-write-%1").arg(i)));
      benchmark::DoNotOptimize(sent);
    }
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
  state.counters["switches_per_row"] = (contextSwitches() - before) / double(state.iterations() * kWrites);
}
BENCHMARK(BM_FlushQueuedWrites_ClientOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

std::vector<test::FixtureReply> changePages() {
  std::vector<test::FixtureReply> pages;
  for (int page = 0; page < kChanges / kPage; ++page) {
    Json changes = Json::array();
    for (int i = 0; i < kPage; ++i) {
      const int id = page * kPage + i + 1;
      changes.push_back({{"type", "paper"},
                         {"id", std::to_string(id)},
                         {"project_id", "p1"},
                         {"record",
                          {{"id", id},
                           {"project_id", "p1"},
                           {"title", "A paper about offline sync, number " + std::to_string(id)},
                           {"authors", {"A. Author", "B. Author"}},
                           {"tags", {{{"id", 1}, {"name", "sync"}}}},
                           {"abstract", std::string(300, 'a')},
                           {"version", 1}}}});
    }
    const bool more = page + 1 < kChanges / kPage;
    pages.push_back(test::FixtureReply::json(
        200, Json{{"changes", changes}, {"cursor", (page + 1) * kPage}, {"has_more", more}}.dump()));
  }
  return pages;
}

void BM_PullChanges(benchmark::State& state) {
  Engine engine;
  const auto pages = changePages();
  for (auto _ : state) {
    state.PauseTiming();
    engine.service.onSequence("GET", "/api/v1/sync/changes", pages);
    QCoro::waitFor(engine.store->setValue(QStringLiteral("sync_cursor"), QStringLiteral("0")));
    state.ResumeTiming();
    const qint64 applied = QCoro::waitFor(engine.sync->pullChanges());
    if (applied != kChanges) state.SkipWithError("not every change was applied");
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_PullChanges)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PullChanges_ClientOnly(benchmark::State& state) {
  Engine engine;
  const auto pages = changePages();
  for (auto _ : state) {
    state.PauseTiming();
    engine.service.onSequence("GET", "/api/v1/sync/changes", pages);
    state.ResumeTiming();
    for (int page = 0; page < kChanges / kPage; ++page) {
      Json answer = QCoro::waitFor(engine.client.changes(page * kPage));
      benchmark::DoNotOptimize(answer);
    }
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_PullChanges_ClientOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
