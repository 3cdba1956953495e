// Applying the change feed to the encrypted store: 5,000 paper changes in ten
// decoded pages of 500, each page applied as the sync engine applies it (one
// job of the database thread, one transaction with its cursor). The floor is
// the same rows written by plain SQLite in one transaction on the calling
// thread, with the store's own pragmas (write-ahead log, full sync), so only
// the key and the engine differ; "Direct/1" is SQLCipher driven the same way.
// Times are wall-clock: the store's work runs on its worker.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include "data/store/cache_protection.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "data/store/sql_connection.h"
#include "models/wire/sync_wire.h"
#include "services/change_puller.h"

namespace quorvel {
namespace {

constexpr int kChanges = 5000;
constexpr int kPage = 500;

const QString kUpdatedAt = QStringLiteral("2026-01-05T09:00:00.000Z");

Json paperRecord(int id) {
  return Json{{"id", id},
              {"project_id", "p1"},
              {"title", "A paper about offline sync, number " + std::to_string(id)},
              {"authors", {"A. Author", "B. Author"}},
              {"tags", {{{"id", 1}, {"name", "sync"}}}},
              {"abstract", std::string(300, 'a')},
              {"version", 1}};
}

// The feed as decoded pages, each with the cursor it leaves.
QList<ChangePageWire> feedPages() {
  QList<ChangePageWire> pages;
  for (int page = 0; page < kChanges / kPage; ++page) {
    Json changes = Json::array();
    for (int i = 0; i < kPage; ++i) {
      const int id = page * kPage + i + 1;
      changes.push_back(
          {{"type", "paper"}, {"id", std::to_string(id)}, {"project_id", "p1"}, {"record", paperRecord(id)}});
    }
    const bool more = page + 1 < kChanges / kPage;
    pages.append(ChangePageWire(shareJson(
        Json{{"changes", std::move(changes)}, {"cursor", (page + 1) * kPage}, {"has_more", more}})));
  }
  return pages;
}

std::unique_ptr<LocalStore> openStore(const QString& support) {
  LocalStoreOptions options;
  options.keyStore = std::make_shared<MemoryCacheKeyStore>();
  options.supportDirectory = support;
  return QCoro::waitFor(LocalStore::open(std::move(options)));
}

QCoro::Task<qint64> applyFeed(LocalStore& store, const QList<ChangePageWire>& pages) {
  qint64 applied = 0;
  const qint64 generation = store.accountGeneration();
  for (const ChangePageWire& page : pages) {
    const qint64 cursor = page.cursor().value_or(0);
    const ChangePageOutcome outcome = co_await applyChangePage(store, generation, page, cursor, kUpdatedAt);
    applied += outcome.applied;
  }
  co_return applied;
}

void BM_ApplyFeed_Store(benchmark::State& state) {
  const QList<ChangePageWire> pages = feedPages();
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    auto store = openStore(dir.path());
    state.ResumeTiming();
    const qint64 applied = QCoro::waitFor(applyFeed(*store, pages));
    if (applied != kChanges) state.SkipWithError("not every change was applied");
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_ApplyFeed_Store)->UseRealTime()->Unit(benchmark::kMillisecond);

std::unique_ptr<SqlConnection> directConnection(const QString& path, bool encrypted) {
  auto connection = std::make_unique<SqlConnection>(path);
  if (encrypted) {
    configureCacheDatabase(*connection, newCacheKey());
  } else {
    // The store's own pragmas, so only the key differs.
    connection->execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
    connection->execute(QStringLiteral("PRAGMA secure_delete = ON"));
    connection->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    connection->query(QStringLiteral("PRAGMA journal_mode = WAL"));
    connection->execute(QStringLiteral("PRAGMA synchronous = FULL"));
  }
  createCacheSchema(*connection);
  return connection;
}

// The same rows from the same decoded pages: each record's text made and
// inserted, all in one transaction.
void insertDirect(SqlConnection& connection, const QList<ChangePageWire>& pages) {
  connection.begin();
  for (const ChangePageWire& page : pages) {
    for (const ChangeWire& change : page.changes().value_or(QList<ChangeWire>())) {
      const QString id = change.id().value_or(QString());
      connection.execute(
          QStringLiteral("INSERT OR REPLACE INTO records (kind, id, project_id, paper_id, json, "
                         "updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
          {change.type().value_or(QString()), id, change.projectId().value_or(QString()), id.toLongLong(),
           QString::fromStdString((**change.record()).dump()), kUpdatedAt});
    }
  }
  connection.commit();
}

void BM_ApplyFeed_Direct(benchmark::State& state) {
  const bool encrypted = state.range(0) != 0;
  const QList<ChangePageWire> pages = feedPages();
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    auto connection = directConnection(dir.filePath("bench.sqlite"), encrypted);
    state.ResumeTiming();
    insertDirect(*connection, pages);
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
  state.SetLabel(encrypted ? "SQLCipher, one transaction" : "plain SQLite, one transaction");
}
BENCHMARK(BM_ApplyFeed_Direct)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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
