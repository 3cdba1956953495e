// The encrypted store against plain SQLite for the same rows: opening a store,
// 10,000 records written in one transaction (as one batch, and one upsert at a
// time) and read back, and a 20 MB
// protected file written and read. Plain SQLite is the same library without a
// key, driven synchronously on the calling thread; "Direct/1" is SQLCipher
// driven the same way, so Direct/0 to Direct/1 is the page encryption and
// Direct/1 to Store what the worker thread and the event loop add. Both
// direct connections take the store's journal, sync and other settings, which
// each checks before it runs, so only the key differs. Times are wall-clock:
// the store's work runs on its worker.
//
// Release, 15 cores, min/median of five runs interleaved at random, load 10.0
// to 11.7 (ms): 10,000 records written as one batch 779/792, one upsert at a
// time 1,079/1,178, SQLCipher directly 788/846, plain SQLite 209/222 (the
// encryption and secure deletion of the pages is the store's cost, 3.7x the
// plain write); read back 136/142, SQLCipher directly 144/148, plain SQLite
// 97.4/99.9; a store opened 1.27/1.33; 1,000 outbox changes 424/486 in the
// write-ahead log, 1,720/1,965 in a rollback journal; the 20 MB file written
// and read 54.3/57.2.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include "data/store/cache_protection.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "models/queued_write.h"

namespace quorvel {
namespace {

constexpr int kRecords = 10000;

Json paperRecord(int id) {
  return Json{{"id", id},
              {"project_id", "proj-1"},
              {"title", "On the encrypted storage of research libraries, part " + std::to_string(id)},
              {"authors", {"A. Author", "B. Author", "C. Author"}},
              {"year", 2000 + id % 25},
              {"doi", "10.1000/xyz" + std::to_string(id)},
              {"tags", {{{"id", 1}, {"name", "storage"}}, {{"id", 2}, {"name", "crypto"}}}},
              {"abstract", std::string(300, 'a')},
              {"version", 1}};
}

template <class T>
T wait(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

std::unique_ptr<LocalStore> openStore(const QString& support, std::shared_ptr<MemoryCacheKeyStore> keys) {
  LocalStoreOptions options;
  options.keyStore = std::move(keys);
  options.supportDirectory = support;
  return wait(LocalStore::open(std::move(options)));
}

// The rows as one batch: one job of the database thread for all of them.
QCoro::Task<> insertRecords(LocalStore& store, int count) {
  QList<RecordWrite> batch;
  batch.reserve(count);
  for (int id = 1; id <= count; ++id)
    batch.append({QStringLiteral("paper"), QString::number(id), paperRecord(id), std::nullopt, std::nullopt});
  co_await store.upsertRecords(std::move(batch));
}

// The rows one upsert at a time inside one transaction: a round trip to the
// database thread for each (the cost a batch saves).
QCoro::Task<> insertRecordsOneByOne(LocalStore& store, int count) {
  auto body = [&store, count](Transaction& tx) -> QCoro::Task<> {
    for (int id = 1; id <= count; ++id) {
      RecordOptions options;
      options.transaction = &tx;
      co_await store.upsertRecord(QStringLiteral("paper"), QString::number(id), paperRecord(id), options);
    }
  };
  co_await store.transaction(std::move(body));
}

// The same rows through the synchronous connection, optionally keyed.
void insertDirect(SqlConnection& connection, int count) {
  connection.begin();
  for (int id = 1; id <= count; ++id) {
    connection.execute(
        QStringLiteral("INSERT OR REPLACE INTO records (kind, id, project_id, paper_id, json, "
                       "updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("paper"), QString::number(id), QStringLiteral("proj-1"), nullptr,
         QString::fromStdString(paperRecord(id).dump()), QStringLiteral("2026-01-05T09:00:00.000Z")});
  }
  connection.commit();
}

std::unique_ptr<SqlConnection> directConnection(const QString& path, bool encrypted) {
  auto connection = std::make_unique<SqlConnection>(path);
  if (encrypted) {
    configureCacheDatabase(*connection, newCacheKey());
  } else {
    // The store's own pragmas, its write-ahead log and full syncs among
    // them, so only the key differs.
    connection->execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
    connection->execute(QStringLiteral("PRAGMA secure_delete = ON"));
    connection->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    connection->query(QStringLiteral("PRAGMA journal_mode = WAL"));
    connection->execute(QStringLiteral("PRAGMA synchronous = FULL"));
  }
  createCacheSchema(*connection);
  return connection;
}

// The settings a connection runs under besides its key: what makes a plain
// connection a fair floor of the store's.
QString connectionSettings(SqlConnection& connection) {
  QStringList settings;
  for (const char* pragma : {"journal_mode", "synchronous", "temp_store", "secure_delete", "foreign_keys"}) {
    const auto row = connection.queryOne(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)));
    settings << QLatin1String(pragma) + u'=' + (row ? row->text(0).value_or(QString()) : QString());
  }
  return settings.join(u' ');
}

// Whether a plain connection runs as the store's own does.
bool settledAsTheStore(SqlConnection& plain) {
  static const QString store = [] {
    QTemporaryDir dir;
    return connectionSettings(*directConnection(dir.filePath("store.sqlite"), true));
  }();
  return connectionSettings(plain) == store;
}

void BM_OpenExistingStore(benchmark::State& state) {
  QTemporaryDir dir;
  auto keys = std::make_shared<MemoryCacheKeyStore>();
  {
    auto store = openStore(dir.path(), keys);
    wait(insertRecords(*store, kRecords));
  }
  for (auto _ : state) {
    auto store = openStore(dir.path(), keys);
    benchmark::DoNotOptimize(store.get());
  }
}
BENCHMARK(BM_OpenExistingStore)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_InsertRecords_Store(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    auto store = openStore(dir.path(), std::make_shared<MemoryCacheKeyStore>());
    state.ResumeTiming();
    wait(insertRecords(*store, kRecords));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_InsertRecords_Store)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_InsertRecords_StoreOneByOne(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    auto store = openStore(dir.path(), std::make_shared<MemoryCacheKeyStore>());
    state.ResumeTiming();
    wait(insertRecordsOneByOne(*store, kRecords));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_InsertRecords_StoreOneByOne)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_InsertRecords_Direct(benchmark::State& state) {
  const bool encrypted = state.range(0) != 0;
  {
    QTemporaryDir dir;
    if (!settledAsTheStore(*directConnection(dir.filePath("probe.sqlite"), encrypted))) {
      state.SkipWithError("the connection does not run as the store's");
      return;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    auto connection = directConnection(dir.filePath("bench.sqlite"), encrypted);
    state.ResumeTiming();
    insertDirect(*connection, kRecords);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetLabel(encrypted ? "SQLCipher, synchronous" : "plain SQLite, synchronous");
}
BENCHMARK(BM_InsertRecords_Direct)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadRecords_Store(benchmark::State& state) {
  QTemporaryDir dir;
  auto store = openStore(dir.path(), std::make_shared<MemoryCacheKeyStore>());
  wait(insertRecords(*store, kRecords));
  for (auto _ : state) {
    auto records = wait(store->records(QStringLiteral("paper")));
    if (records.size() != kRecords) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(records);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadRecords_Store)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadRecords_Direct(benchmark::State& state) {
  const bool encrypted = state.range(0) != 0;
  QTemporaryDir dir;
  auto connection = directConnection(dir.filePath("bench.sqlite"), encrypted);
  if (!settledAsTheStore(*connection)) {
    state.SkipWithError("the connection does not run as the store's");
    return;
  }
  insertDirect(*connection, kRecords);
  for (auto _ : state) {
    QList<Json> records;
    const auto rows = connection->query(
        QStringLiteral("SELECT json FROM records WHERE kind = ? ORDER BY updated_at DESC, rowid DESC"),
        {QStringLiteral("paper")});
    for (const auto& row : rows) records.append(Json::parse(row.text(0)->toStdString()));
    benchmark::DoNotOptimize(records);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetLabel(encrypted ? "SQLCipher, synchronous" : "plain SQLite, synchronous");
}
BENCHMARK(BM_ReadRecords_Direct)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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

// The state changes a flush makes in the outbox for 1,000 queued writes: the
// attempt counted, then the row deleted, each its own durable transaction.
// Arg 0 puts the store back on a rollback journal (several syncs a commit),
// Arg 1 is the store as it opens (a write-ahead log, one sync a commit).
void BM_OutboxStateChanges(benchmark::State& state) {
  constexpr int kWrites = 1000;
  QTemporaryDir dir;
  auto store = openStore(dir.path(), std::make_shared<MemoryCacheKeyStore>());
  if (state.range(0) == 0) {
    wait(store->database().run(
        [](SqlConnection& connection) { connection.query(QStringLiteral("PRAGMA journal_mode = DELETE")); }));
  }
  for (auto _ : state) {
    state.PauseTiming();
    wait(queueWrites(*store, kWrites));
    state.ResumeTiming();
    for (int i = 0; i < kWrites; ++i) {
      const QString id = QStringLiteral("desktop-write-%1").arg(i);
      benchmark::DoNotOptimize(wait(store->beginWriteAttempt(id)));
      wait(store->completeWrite(id));
    }
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
  state.SetLabel(state.range(0) == 0 ? "rollback journal" : "write-ahead log");
}
BENCHMARK(BM_OutboxStateChanges)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ProtectedFile20MB(benchmark::State& state) {
  QTemporaryDir dir;
  auto store = openStore(dir.path(), std::make_shared<MemoryCacheKeyStore>());
  const QByteArray pdf(20 * 1024 * 1024, 'p');
  for (auto _ : state) {
    const QString path = wait(store->writeProtectedFile(QStringLiteral("paper-1"), pdf));
    const QByteArray back = wait(store->readProtectedFile(path));
    if (back.size() != pdf.size()) state.SkipWithError("wrong size");
    state.PauseTiming();
    wait(store->deleteProtectedFile(path));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * pdf.size() * 2);
}
BENCHMARK(BM_ProtectedFile20MB)->UseRealTime()->Unit(benchmark::kMillisecond);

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
