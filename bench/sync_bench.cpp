// The sync engine against the fixture service on loopback and a real encrypted
// store: 1,000 queued writes flushed, and 5,000 changes pulled in pages of
// 500. Each has a "ClientOnly" twin that makes the same requests through the
// client without the store, so the difference is what the store's reads,
// attempt counters, deletes and page transactions add. Times are wall-clock.
// switches_per_row counts the threads' voluntary context switches (a thread
// that waits for another: the hand-offs between the event loop, the HTTP
// thread and the database thread) per row flushed or change applied;
// loop_switches_per_row those of the event loop's thread alone. A thread that
// waits for the disk switches too: one fdatasync of a small block costs two
// to four switches here with no other thread involved, so the flush's switches
// beyond its "ClientAndSync" floor are what the hand-offs to the database
// thread and back add (the worker waiting for the row's step, the event loop
// waiting for its answer).
//
// Goal: the flush within 1.5x the client alone. Missed in a release build at
// load 4-10 (medians of five): 507-510 ms against 235-264 (1.9-2.2x), against
// "ClientAndSync" 334 (1.5x), with single runs up to 1.8 s while other builds
// kept the disk busy (the client alone never moved). With the store's commits
// left unsynced for one run only (not a setting the program has), the flush
// took 404 ms against 314 (1.29x): the CPU work of the store and the
// bookkeeping is about 90 us a row, about a third of the gap, and the rest is
// the one synced commit a row that counting the attempt before the request
// needs. That commit costs more than the floor's: it appends three to four
// encrypted pages to a growing log (the row's leaf, its key's index, the
// header) where the floor overwrites one block, and a sync that grows a file
// also syncs the file system's journal. The floor of this flush is therefore
// "ClientAndSync" plus that difference, and the attempt cannot be counted for
// several rows in one commit without marking unsent rows attempted.
// Two later runs of the three, medians of five at load 9.6 to 10.9, with
// the disk quieter: 499 against 360 (1.39x, met; "ClientAndSync" 793) and
// 563 against 262 (2.15x; 438): the disk's share moves between runs by more
// than the goal's margin, so the goal is met only in quiet runs. The event
// loop's own CPU is 40-80 ms more than the client's (202 against 123-162),
// spread thin (perf): the allocator and the kernel's wake-ups of the two
// hand-offs a row, no one part of the flusher or the store above 1%.
// Measured again with the time of each row split (release, load 7 to 12):
// of about 880 us a row, the request took 500 (the client alone 440), the
// attempt's commit 260 (its sync, the encrypted pages and their writes), the
// statements before it 50 and the two hand-offs to the database thread and
// back about 50; the database thread made six file-lock calls a row (strace)
// and OpenSSL's cipher and HMAC a fifth of its CPU. Holding the file's lock
// for the connection's life (locking_mode EXCLUSIVE) took the lock calls and
// the log's shared-memory index off every transaction: statements 42 us and
// the commit 200-230 where they were 47-50 and 220-280 in interleaved runs.
// Before and after in one run, medians (min) of five, load 7.2 to 8.7:
//   before 936 (844) and 1,035 (908) ms against the client's 440 (413) and
//     517 (430): 2.0-2.1x; "ClientAndSync" 650 and 573;
//   after 963 (893) and 806 (767) against 487 (450) and 435 (418): 1.85-
//     2.0x; "ClientAndSync" 718 and 603.
// The gain is inside the run-to-run spread, and with the lock held a second
// process (a second start that slips past the single-instance check, a
// support tool) could no longer open the store at all, so it is not taken.
// The 1.5x goal stays missed. The floor is "ClientAndSync" (1.3-1.6x the
// client here, the sync alone a third to a half of a request), which the
// flush comes within 1.34-1.5x of; what is above it is the encrypted pages
// of the commit and the two hand-offs, and the attempt's sync cannot overlap
// the request it must precede.
// Two quiet whole-set runs (release, 31 Dec 2026, load 1.0, nothing else
// running, every bench once a set): the flush 983 / 870 ms against the
// client alone 520 / 522 (1.89x / 1.67x, missed) and "ClientAndSync" 722 /
// 634 (1.36x / 1.37x); pulling 5,000 changes 537 / 489 against the client
// alone 61 / 55 (its store writes, measured in change_feed_bench).
// The commit measured again lever by lever (release, 1 Jan 2027, load 3 to
// 8 with other builds running, each lever before and after interleaved in
// one session, medians (min) of five):
// - The log does not grow at every commit. Traced over one flush: 1,011
//   syncs of the log and 5 of the store file (4 automatic checkpoints, their
//   syncs 0.5-1.4 ms each). The store's pages are 1 KB: two commits in three
//   append two frames (the row's leaf and its key's index), the others five
//   to seven, when a delete empties a leaf (its parent, the free list, the
//   header and the emptied page, zeroed). The log grows only until the first
//   checkpoint at 1,000 frames, the first 240 commits of a fresh store, and
//   is written over in place after that (no size limit is set). Under strace
//   a sync that grew it took 390-510 us (medians by frames written), one that
//   did not 344-371 and the floor's 334: the growth costs about 15 ms of a
//   flush, and otherwise the sync costs what the floor's does. Sizing the log
//   to 1 MB when the store opens (SQLite's size hint on the log's file, in
//   1 MB chunks) left one growing commit and gained nothing: before 802 (756),
//   808 (751), 801 (794) ms; after 816 (794), 823 (772), 843 (806). Not taken.
//   A checkpoint every 5,000 frames instead of 1,000 grows the log at every
//   commit of the bench: before 973 (898), 839 (807), 799 (771); after 935
//   (897), 937 (861), 906 (852). Not taken.
// - The outbox has no index but its key's, which every statement naming a
//   row searches (EXPLAIN QUERY PLAN: SEARCH USING INDEX
//   sqlite_autoindex_outbox_1 (id=?)), and the attempt counter is in none,
//   so counting costs no page of its own: nothing to drop.
// - No statement is prepared per row (58 prepares over a whole run, the rest
//   from the connection's cache). The savepoint around the count was two of
//   the ten statements a row and wrote no page (4,697 pages encrypted a run
//   with it and without); the count now reads the row first and needs none:
//   before 815 (733), 827 (812), 855 (825), 878 (849), 847 (823); after 857
//   (814), 820 (795), 809 (775), 815 (765), 776 (766), inside the spread.
//   The row is read again in the count's commit on purpose: the settlement
//   in that commit may have moved its base version, and a note save may have
//   been merged into it since the pass read the queue. The database thread
//   spends about 230 ms of CPU a run (perf, the queueing included): about a
//   hundred in the kernel (the sync's own share, which the floor pays on its
//   thread too, the log's writes, the file locks), the rest OpenSSL's cipher
//   and HMAC of the pages (4,697 pages encrypted a run), SQLite and the row's
//   JSON. The event loop's CPU is 60-70 ms above the client's, spread over
//   the allocator, the wake-ups of the two hand-offs and the coroutine
//   frames, no one part above 4 ms.
// The goal stays missed: 1.86-2.07x the client alone in these runs, 1.22-
// 1.43x "ClientAndSync". That floor was itself 1.40-1.55x the client alone
// (its sync 170-225 us a row against a request of 390-445), which leaves the
// goal 0 to 0.1x for everything the store does; the floor is the one synced
// commit a row that counting the attempt before its request needs.
// Why that commit must be synced, and not only written to the log (which
// outlives a crash of the program but not of the system): a row whose count
// a power loss took back reads as never attempted, so the next note save is
// merged into it, and its next send carries the merged body under the same
// idempotency key, which the service answers with what it took the first
// time: the merged edit would be lost without a word. Nor can the count of
// the next row go ahead while this one's request is out: its payload may be
// rebased by this row's answer (a paper's version chain, a note the service
// names), and a row counted but left unsent when the pass ends refuses the
// user's next autosave of its note until a later sync.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "data/api_client.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "fixture_service.h"
#include "models/queued_write.h"
#include "services/sync_service.h"

namespace quorvel {
namespace {

// The voluntary context switches so far: of every thread of the process, and
// of the event loop's thread (the main thread, whose id is the process's).
struct Switches {
  double all = 0;
  double loop = 0;
  Switches operator-(const Switches& earlier) const { return {all - earlier.all, loop - earlier.loop}; }
  Switches& operator+=(const Switches& more) {
    all += more.all;
    loop += more.loop;
    return *this;
  }
};

Switches contextSwitches() {
  Switches total;
  const QString loopThread = QString::number(::getpid());
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(tasks.filePath(task) + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (!line.startsWith("voluntary_ctxt_switches:")) continue;
      const double count = line.mid(24).trimmed().toDouble();
      total.all += count;
      if (task == loopThread) total.loop += count;
    }
  }
  return total;
}

void countSwitches(benchmark::State& state, const Switches& switches, double rows) {
  state.counters["switches_per_row"] = switches.all / rows;
  state.counters["loop_switches_per_row"] = switches.loop / rows;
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
  Switches switches;
  for (auto _ : state) {
    state.PauseTiming();
    QCoro::waitFor(queueWrites(*engine.store, kWrites));
    const Switches before = contextSwitches();
    state.ResumeTiming();
    const qint64 sent = QCoro::waitFor(engine.sync->flushOutbox());
    if (sent != kWrites) state.SkipWithError("not every write was sent");
    switches += contextSwitches() - before;
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
  countSwitches(state, switches, double(state.iterations() * kWrites));
}
BENCHMARK(BM_FlushQueuedWrites)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FlushQueuedWrites_ClientOnly(benchmark::State& state) {
  Engine engine;
  engine.service.on("POST", "/api/v1/papers/*", test::FixtureReply::json(200, R"({"id": 1})"));
  const Switches before = contextSwitches();
  for (auto _ : state) {
    for (int i = 0; i < kWrites; ++i) {
      auto sent =
          QCoro::waitFor(engine.client.send(QStringLiteral("POST"), QStringLiteral("/papers/%1/tags").arg(i),
                                            Json{{"name", "ml"}}, QStringLiteral("desktop-write-%1").arg(i)));
      benchmark::DoNotOptimize(sent);
    }
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
  countSwitches(state, contextSwitches() - before, double(state.iterations() * kWrites));
}
BENCHMARK(BM_FlushQueuedWrites_ClientOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor of a durable flush: the client's requests as above, each followed
// on the event loop by the one write made durable that settling a row needs
// (4 KB written over a block of a file beside the store, then fdatasync), with
// no hand-off to another thread. The flush beside it pays this plus its store
// work and the hand-offs to the database thread and back.
void BM_FlushQueuedWrites_ClientAndSync(benchmark::State& state) {
  Engine engine;
  engine.service.on("POST", "/api/v1/papers/*", test::FixtureReply::json(200, R"({"id": 1})"));
  const QByteArray path = QFile::encodeName(engine.folder.filePath(QStringLiteral("synced-block")));
  const int file = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (file < 0) {
    state.SkipWithError("the synced file could not be opened");
    return;
  }
  const std::vector<char> block(4096, 'q');
  const Switches before = contextSwitches();
  for (auto _ : state) {
    for (int i = 0; i < kWrites; ++i) {
      auto sent =
          QCoro::waitFor(engine.client.send(QStringLiteral("POST"), QStringLiteral("/papers/%1/tags").arg(i),
                                            Json{{"name", "ml"}}, QStringLiteral("desktop-write-%1").arg(i)));
      benchmark::DoNotOptimize(sent);
      const auto offset = static_cast<off_t>(i % 16) * static_cast<off_t>(block.size());
      if (::pwrite(file, block.data(), block.size(), offset) != static_cast<ssize_t>(block.size()) ||
          ::fdatasync(file) != 0) {
        state.SkipWithError("the synced write failed");
        break;
      }
    }
  }
  ::close(file);
  state.SetItemsProcessed(state.iterations() * kWrites);
  countSwitches(state, contextSwitches() - before, double(state.iterations() * kWrites));
}
BENCHMARK(BM_FlushQueuedWrites_ClientAndSync)->UseRealTime()->Unit(benchmark::kMillisecond);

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
