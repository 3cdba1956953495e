// One keystroke in a live text file of 10,000 lines: the session's localEdit
// (the bundle call, the queued update and the flush started), the key until
// its update is sent, and typing at a person's pace with the drafts of each
// batch window, beside the bare bridge call on the same document. The
// service answers on loopback.
//
// Release, 15 cores at a load of 6 to 10, five interleaved runs each
// (min/median):
//   before (each key's update waited for its draft's write; one bundle call
//     per remote update): a key to its update sent and its draft stored
//     30.3/35.0 ms (event loop 3.0/3.1 ms) against 0.39/0.44 ms for the
//     session's edit alone and 0.16/0.17 ms for a bare bridge call; 500
//     remote updates 78.6/81.5 ms against 2.46 ms for yjs under Node;
//   after: a key to its update sent 4.68/4.72 ms (event loop 0.48/0.51 ms;
//     the rest is the loopback service's answer), its draft written in its
//     300 ms window: typing a key every 60 ms for 4 s makes 11 drafts for 67
//     keys, longest turn 5.4/5.6 ms, none over 16 ms, and the last key's text
//     is stored after persistNow; the session alone 0.34/0.36 ms, the bare
//     bridge 0.16/0.17 ms. 500 remote updates in one call 28.0/28.3 ms (one
//     call each in the same run 76.5/77.5 ms); through a live session's read
//     42/43 ms end to end in about 52 turns, the longest 6.3/6.4 ms (goal
//     under 16 ms: met). The floor found: 500 calls that do nothing cost 3.1
//     ms, so the crossing is not where the time goes; of the 28 ms, checking
//     that each update decodes whole before it touches the document takes
//     12-14 ms and applying them in one transaction 14-15 ms, against 2.5 ms
//     for Node's apply without the check: Qt's engine runs Yjs 6x slower
//     than V8 (its JIT is on; forcing the interpreter costs another 20%), and
//     Y.mergeUpdates to apply them as one is slower still (250 ms). One call
//     stays 11x Node's floor; the session keeps it off the 16 ms turn by
//     slicing, not by matching Node.
//
// Then the bundle's heavy pieces beside yjs itself under Node on the same
// shapes (js/bench/collab_floor.mjs, run once; its milliseconds are each
// benchmark's "node_ms" counter): another member's 500 keystrokes applied in
// one batch, one update of 6 MiB, and the whole state of 1 and 8 MiB encoded
// as a draft's snapshot is.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "data/api/writing_api.h"
#include "data/api_client.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "fixture_collab.h"
#include "fixture_service.h"
#include "services/writing_collab_session.h"
#include "services/writing_draft_store.h"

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

constexpr qsizetype kMiB = 1024 * 1024;

// Lines of the draft's shape, cut at `units` code units (one byte each once
// encoded: the text is ASCII).
QString textOf(qsizetype units) {
  QString text;
  text.reserve(units + 64);
  for (int line = 0; text.size() < units; ++line)
    text += QStringLiteral("Line %1 of the draft, with some words.\n").arg(line);
  text.truncate(units);
  return text;
}

// Node's milliseconds for each piece, measured once.
const Json& nodeFloor() {
  static const Json floor = [] {
    QProcess node;
    node.start(QStringLiteral(QUORVEL_NODE_PROGRAM), {QStringLiteral(QUORVEL_COLLAB_FLOOR_SCRIPT)});
    if (!node.waitForFinished(300000) || node.exitCode() != 0) return Json::object();
    const Json answer = Json::parse(node.readAllStandardOutput().toStdString(), nullptr, false);
    return answer.is_object() ? answer : Json::object();
  }();
  return floor;
}

void reportFloor(benchmark::State& state, const char* piece) {
  const Json& floor = nodeFloor();
  if (floor.contains(piece) && floor[piece].is_number())
    state.counters["node_ms"] = floor[piece].get<double>();
}

// Runs the event loop until `done`, for at most 10 s.
void settle(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10000) {
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
}

// The drafts of the local store, counting the writes that reach it.
class CountedDrafts final : public WritingDraftStore {
 public:
  explicit CountedDrafts(LocalStore& store) : _inner(WritingDraftStore::of(store)) {}
  QCoro::Task<QList<Json>> drafts(QString account, QString writing, QString file) override {
    return _inner->drafts(std::move(account), std::move(writing), std::move(file));
  }
  QCoro::Task<> put(Json draft) override {
    ++puts;
    return _inner->put(std::move(draft));
  }
  QCoro::Task<> remove(QList<Json> drafts) override { return _inner->remove(std::move(drafts)); }
  int puts = 0;

 private:
  std::shared_ptr<WritingDraftStore> _inner;
};

// A live session of the 10,000-line file against the loopback service, its
// drafts in a real encrypted store.
struct LiveSession {
  LiveSession() {
    collab.install(service);
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = folder.path();
    store = QCoro::waitFor(LocalStore::open(std::move(options)));
    drafts = std::make_shared<CountedDrafts>(*store);
    WritingCollabSession::Inputs in;
    in.accountId = QStringLiteral("u1");
    in.api = &api;
    in.bridge = YjsBridge::fromSource(bundleSource());
    in.store = store.get();
    in.drafts = drafts;
    in.writingId = QStringLiteral("w1");
    in.fileId = QStringLiteral("f1");
    session = std::make_unique<WritingCollabSession>(std::move(in));
    QCoro::waitFor(session->open());
  }
  ~LiveSession() { QCoro::waitFor(session->close(false)); }
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // Whether the store's draft holds the session's text now.
  bool draftHoldsTheText() {
    const QList<Json> kept = QCoro::waitFor(
        store->writingDrafts(QStringLiteral("u1"), QStringLiteral("w1"), QStringLiteral("f1")));
    return !kept.isEmpty() && kept.front().value("content", std::string()) == session->text().toStdString();
  }

  test::FixtureService service;
  test::FixtureCollab collab{"w1", "f1", tenThousandLines().toStdString()};
  QTemporaryDir folder;
  std::unique_ptr<LocalStore> store;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1")};
  WritingApi api{client};
  std::shared_ptr<CountedDrafts> drafts;
  std::unique_ptr<WritingCollabSession> session;
};

void BM_SessionKeystroke(benchmark::State& state) {
  LiveSession live;
  WritingCollabSession& session = *live.session;
  qint64 at = 5000 * 40;
  for (auto _ : state) {
    session.localEdit(at++, 0, QStringLiteral("x"));
    state.PauseTiming();
    // Let the requests finish outside the measured time: a keystroke meets
    // a session with nothing in flight, as typing does.
    settle([&] { return session.pendingCount() == 0; });
    state.ResumeTiming();
  }
  // What was left unsent and whether the last edit's draft is stored: a
  // figure from a session that stopped sending would be no keystroke's.
  state.counters["unsent"] = double(session.pendingCount());
  state.counters["stored"] = QCoro::waitFor(session.persistNow()) && live.draftHoldsTheText() ? 1 : 0;
  if (session.error()) state.SetLabel(session.error()->toStdString());
}
BENCHMARK(BM_SessionKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(200);

// What a co-edited key waits for: its edit and its update sent to the
// service (the time column; the CPU column is the event loop's own part).
// The draft that keeps the edits on this computer is written once a batch
// window, off the key's path: "drafts" counts the writes, and after a
// persistNow (what the quit guard asks) "stored" says whether the store
// holds the last key's text. Before the batching, each key waited for its
// draft's write: 30-40 ms.
void BM_SessionKeystrokeWithItsDraft(benchmark::State& state) {
  LiveSession live;
  WritingCollabSession& session = *live.session;
  qint64 at = 5000 * 40;
  for (auto _ : state) {
    session.localEdit(at++, 0, QStringLiteral("x"));
    settle([&] { return session.pendingCount() == 0; });
  }
  state.counters["unsent"] = double(session.pendingCount());
  state.counters["drafts"] = double(live.drafts->puts);
  state.counters["stored"] = QCoro::waitFor(session.persistNow()) && live.draftHoldsTheText() ? 1 : 0;
}
BENCHMARK(BM_SessionKeystrokeWithItsDraft)->Unit(benchmark::kMicrosecond)->Iterations(100);

// Typing as a person does, a key every 60 ms for 4 s, the event loop
// running between keys: each key with its turn, and every other turn (the
// posts' answers, the drafts of each window) timed on its own. The figure
// is the median key; beside it the longest turn and the drafts written.
void BM_SessionTypingEvery60ms(benchmark::State& state) {
  LiveSession live;
  WritingCollabSession& session = *live.session;
  qint64 at = 5000 * 40;
  for (auto _ : state) {
    std::vector<double> keys;
    double longest = 0;
    int over16 = 0;
    const int draftsBefore = live.drafts->puts;
    QElapsedTimer clock;
    clock.start();
    qint64 next = 0;
    while (clock.elapsed() < 4000) {
      const qint64 start = clock.nsecsElapsed();
      const bool keyTurn = clock.elapsed() >= next;
      if (keyTurn) {
        next += 60;
        session.localEdit(at++, 0, QStringLiteral("x"));
      }
      QCoreApplication::processEvents();
      const double ms = double(clock.nsecsElapsed() - start) / 1e6;
      if (keyTurn) keys.push_back(ms);
      longest = std::max(longest, ms);
      if (ms > 16) ++over16;
      if (!keyTurn) QThread::usleep(200);
    }
    std::sort(keys.begin(), keys.end());
    state.SetIterationTime(keys[keys.size() / 2] / 1e3);
    state.counters["keys"] = double(keys.size());
    state.counters["key_p90_ms"] = keys[keys.size() * 9 / 10];
    state.counters["longest_turn_ms"] = longest;
    state.counters["turns_over_16ms"] = over16;
    state.counters["drafts"] = double(live.drafts->puts - draftsBefore);
  }
  settle([&] { return session.pendingCount() == 0; });
  state.counters["unsent"] = double(session.pendingCount());
  state.counters["stored"] = QCoro::waitFor(session.persistNow()) && live.draftHoldsTheText() ? 1 : 0;
}
BENCHMARK(BM_SessionTypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_BareBridgeKeystroke(benchmark::State& state) {
  const auto bridge = YjsBridge::fromSource(bundleSource());
  bridge->open(QStringLiteral("d"), 1);
  bridge->applyUpdate(QStringLiteral("d"), bridge->seedState(tenThousandLines()));
  qint64 at = 5000 * 40;
  for (auto _ : state)
    benchmark::DoNotOptimize(bridge->localEdit(QStringLiteral("d"), at++, 0, QStringLiteral("x")));
}
BENCHMARK(BM_BareBridgeKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Another member's 500 keystrokes, each its own update as the service hands
// them over, applied to the 400 KiB file and read back, as a session's read
// does: all of them in one call (`Arg` 1, what the session does) or one call
// each (`Arg` 0, how it did before), beside yjs under Node ("node_ms", all
// in one transaction). What a call costs alone, whatever it does, is
// BM_FiveHundredEmptyCalls: the crossing of the engine's boundary.
void BM_FiveHundredRemoteUpdates(benchmark::State& state) {
  const bool oneCall = state.range(0) == 1;
  const auto bridge = YjsBridge::fromSource(bundleSource());
  const QString base = bridge->seedState(textOf(400 * 1024));
  bridge->open(QStringLiteral("peer"), 2);
  bridge->applyUpdate(QStringLiteral("peer"), base);
  QStringList updates;
  for (int i = 0; i < 500; ++i)
    updates << bridge->localEdit(QStringLiteral("peer"), 200000 + i, 0, QStringLiteral("x"));
  const QString expected = bridge->text(QStringLiteral("peer"));
  int round = 0;
  bool same = true;
  for (auto _ : state) {
    state.PauseTiming();
    const QString id = QStringLiteral("d%1").arg(round++);
    bridge->open(id, 1000 + round);
    bridge->applyUpdate(id, base);
    (void)bridge->drainRemoteDelta(id);
    state.ResumeTiming();
    if (oneCall) {
      benchmark::DoNotOptimize(bridge->applyUpdates(id, updates));
    } else {
      for (const QString& update : updates) bridge->applyUpdate(id, update);
      benchmark::DoNotOptimize(bridge->drainRemoteDelta(id));
    }
    const QString text = bridge->text(id);
    state.PauseTiming();
    same = same && text == expected;
    bridge->destroy(id);
    state.ResumeTiming();
  }
  // Both ways end in the peer's text, or the figure is of nothing.
  state.counters["same_text"] = same ? 1 : 0;
  reportFloor(state, "remote500");
}
BENCHMARK(BM_FiveHundredRemoteUpdates)
    ->ArgName("one_call")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

// The same 500 keystrokes of another member arriving in one read of a live
// session of the 10,000-line file: from the read started to the session's
// text holding them all, the event loop turning as the program's does. The
// session applies them a slice at a time and yields between turns: beside
// the figure, the longest turn (goal: under 16 ms) and how many turns the
// read took; node_ms is the floor.
void BM_FiveHundredRemoteUpdatesInTheSession(benchmark::State& state) {
  LiveSession live;
  WritingCollabSession& session = *live.session;
  const auto peer = YjsBridge::fromSource(bundleSource());
  peer->open(QStringLiteral("peer"), 4242);
  peer->applyUpdate(QStringLiteral("peer"), QString::fromStdString(live.collab.snapshot()));
  for (const auto& update : live.collab.updatePayloads())
    peer->applyUpdate(QStringLiteral("peer"), QString::fromStdString(update));
  double longest = 0;
  double turns = 0;
  qint64 at = 200000;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 500; ++i) {
      live.collab.addUpdate(
          peer->localEdit(QStringLiteral("peer"), at++, 0, QStringLiteral("x")).toStdString());
    }
    const QString expected = peer->text(QStringLiteral("peer"));
    state.ResumeTiming();
    QCoro::Task<bool> syncing = session.sync();
    QElapsedTimer clock;
    clock.start();
    while (session.text() != expected && clock.elapsed() < 60000) {
      const qint64 start = clock.nsecsElapsed();
      QCoreApplication::processEvents();
      const double ms = double(clock.nsecsElapsed() - start) / 1e6;
      longest = std::max(longest, ms);
      turns += 1;
      // Waiting for the loopback service is no turn of the program's.
      if (session.text() != expected) QThread::usleep(100);
    }
    const bool synced = QCoro::waitFor(std::move(syncing));
    if (!synced || session.text() != expected) {
      state.SkipWithError("the updates did not arrive");
      break;
    }
  }
  state.counters["longest_turn_ms"] = longest;
  state.counters["turns"] = benchmark::Counter(turns, benchmark::Counter::kAvgIterations);
  reportFloor(state, "remote500");
}
BENCHMARK(BM_FiveHundredRemoteUpdatesInTheSession)->Unit(benchmark::kMillisecond)->Iterations(5);

// 500 calls that do nothing but cross (a document with no change queued
// answers null): the engine's cost of a call, its arguments' conversion and
// its answer's, apart from any work of Yjs.
void BM_FiveHundredEmptyCalls(benchmark::State& state) {
  const auto bridge = YjsBridge::fromSource(bundleSource());
  bridge->open(QStringLiteral("d"), 5);
  for (auto _ : state) {
    for (int i = 0; i < 500; ++i) benchmark::DoNotOptimize(bridge->drainRemoteDelta(QStringLiteral("d")));
  }
}
BENCHMARK(BM_FiveHundredEmptyCalls)->Unit(benchmark::kMillisecond)->Iterations(9);

// One update of 6 MiB of text (the largest the service takes) applied to an
// empty copy and read back.
void BM_SixMiBUpdate(benchmark::State& state) {
  const auto bridge = YjsBridge::fromSource(bundleSource());
  bridge->open(QStringLiteral("writer"), 3);
  const QString update = bridge->localEdit(QStringLiteral("writer"), 0, 0, textOf(6 * kMiB));
  bridge->destroy(QStringLiteral("writer"));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString id = QStringLiteral("d%1").arg(round++);
    bridge->open(id, 1000 + round);
    state.ResumeTiming();
    bridge->applyUpdate(id, update);
    benchmark::DoNotOptimize(bridge->text(id));
    state.PauseTiming();
    bridge->destroy(id);
    state.ResumeTiming();
  }
  reportFloor(state, "update6MiB");
}
BENCHMARK(BM_SixMiBUpdate)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole state of a file of 1 or 8 MiB (the argument in KiB), encoded as
// a draft's snapshot is; 400 KiB is the 10,000-line file of the keystroke.
void BM_EncodeSnapshot(benchmark::State& state) {
  const qsizetype kib = state.range(0);
  const auto bridge = YjsBridge::fromSource(bundleSource());
  bridge->open(QStringLiteral("d"), 4);
  bridge->applyUpdate(QStringLiteral("d"), bridge->seedState(textOf(kib * 1024)));
  for (auto _ : state) benchmark::DoNotOptimize(bridge->encodeState(QStringLiteral("d")));
  if (kib == 1024) reportFloor(state, "encode1MiB");
  if (kib == 8 * 1024) reportFloor(state, "encode8MiB");
}
BENCHMARK(BM_EncodeSnapshot)
    ->Arg(400)
    ->Arg(1024)
    ->Arg(8 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
