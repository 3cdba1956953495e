// The service client's costs.
//
// SseParse: the event-stream reader (strict UTF-8 decoding and the line
// parser) over a recorded stream of 20,000 events, fed in network-sized
// chunks; items/s is events per second.
//
// Json5MB: a 5 MB JSON answer (a list of 5,000 papers). Direct is nlohmann's
// parse of the bytes; ThroughClient is getJson against the loopback fixture
// service (HTTP, the transport and the client's decoding); BytesThroughClient
// is the same answer taken as raw bytes, the transport alone. ThroughClient
// minus BytesThroughClient is what the client adds to the parse.
//
// UploadFromDisk: a 256 MB file uploaded as a form; peak_rss_growth_MB is how
// much the process's peak memory grew during the upload (the file streams from
// disk, so this stays far below the file's size).

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "data/api_client.h"
#include "data/sse_event.h"
#include "fixture_service.h"
#include "models/paper.h"

namespace quorvel {
namespace {

std::string recordedStream(int events) {
  std::string out;
  out.reserve(static_cast<std::size_t>(events) * 120);
  for (int i = 0; i < events; ++i) {
    switch (i % 4) {
      case 0:
        out += "event: delta\ndata: {\"answer_id\":\"a1\",\"text\":\"Sentence " + std::to_string(i) +
               " of the answer…\"}\n\n";
        break;
      case 1:
        out += ": keep-alive\nevent: paper.progress\ndata: {\"paper_id\":" + std::to_string(i) +
               ",\"stage\":\"summarizing\",\"progress\":0.5}\n\n";
        break;
      case 2:
        out += "event: activity\r\ndata: first line\r\ndata: second line\r\nid: " + std::to_string(i) +
               "\r\n\r\n";
        break;
      default:
        out += "data: {\"kind\":\"job\",\"status\":\"done\"}\n\n";
    }
  }
  return out;
}

void BM_SseParse(benchmark::State& state) {
  const QByteArray bytes = QByteArray::fromStdString(recordedStream(20000));
  const qsizetype chunk = state.range(0);
  int64_t events = 0;
  for (auto _ : state) {
    Utf8StreamDecoder decoder;
    SseParser parser;
    for (qsizetype offset = 0; offset < bytes.size(); offset += chunk) {
      const QList<SseEvent> completed = parser.add(decoder.decode(bytes.mid(offset, chunk)));
      events += completed.size();
      benchmark::DoNotOptimize(completed.constData());
    }
  }
  state.SetItemsProcessed(events);
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SseParse)->Arg(512)->Arg(16384)->Unit(benchmark::kMillisecond);

const std::string& largeAnswer() {
  static const std::string body = [] {
    Json papers = Json::array();
    for (int id = 1; id <= 5000; ++id) {
      papers.push_back(
          Json{{"id", id},
               {"project_id", "proj-1"},
               {"title", "Measuring what a client adds to a large answer, part " + std::to_string(id)},
               {"authors", {{{"full_name", "Ada Author"}}, {{"full_name", "Ben Author"}}}},
               {"year", 2000 + id % 25},
               {"abstract", std::string(700, 'a')},
               {"tags", {{{"id", 1}, {"name", "benchmarks"}}}},
               {"version", 1}});
    }
    return Json{{"papers", papers}, {"total", 5000}}.dump();
  }();
  return body;
}

void BM_Json5MB_Direct(benchmark::State& state) {
  const std::string& body = largeAnswer();
  for (auto _ : state) {
    Json value = Json::parse(body);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_Json5MB_Direct)->Unit(benchmark::kMillisecond);

// A content type with a parameter, so the fixture server does not compress
// the answer and the transport is the same for both client runs.
constexpr const char* kJsonType = "application/json; charset=utf-8";

void BM_Json5MB_ThroughClient(benchmark::State& state) {
  test::FixtureService service;
  service.on("GET", "/api/v1/papers", test::FixtureReply::text(200, largeAnswer(), kJsonType));
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"));
  for (auto _ : state) {
    Json value = QCoro::waitFor(client.getJson(QStringLiteral("/papers")));
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(largeAnswer().size()));
}
BENCHMARK(BM_Json5MB_ThroughClient)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Json5MB_BytesThroughClient(benchmark::State& state) {
  test::FixtureService service;
  service.on("GET", "/api/v1/papers", test::FixtureReply::text(200, largeAnswer(), kJsonType));
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"));
  for (auto _ : state) {
    QByteArray bytes = QCoro::waitFor(client.getBytes(QStringLiteral("/papers")));
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(largeAnswer().size()));
}
BENCHMARK(BM_Json5MB_BytesThroughClient)->UseRealTime()->Unit(benchmark::kMillisecond);

// The process's peak resident memory in kB (VmHWM), and a way to reset it.
long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_UploadFromDisk(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("large.pdf"));
  const qint64 size = qint64(256) << 20;
  {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.resize(size);
  }
  test::FixtureService service;
  auto reply = test::FixtureReply::json(201, R"({"id":1})");
  reply.keepBody = false;
  service.on("POST", "/api/v1/projects/p1/papers/upload", reply);
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"));

  double growthMb = 0;
  for (auto _ : state) {
    resetPeak();
    const long before = residentKb();
    Paper paper = QCoro::waitFor(client.importPaper(QStringLiteral("p1"), QString(), std::nullopt, path,
                                                    std::nullopt, QStringLiteral("bench")));
    benchmark::DoNotOptimize(paper);
    growthMb = std::max(growthMb, double(peakResidentKb() - before) / 1024.0);
  }
  state.counters["peak_rss_growth_MB"] = growthMb;
  state.counters["file_MB"] = double(size >> 20);
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_UploadFromDisk)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
