// Start-up, in-process and offscreen, against the fixture service on loopback:
// from making the launch to the first drawn frame of the launch page, and to
// the first real route: the connect page over an empty store, and the
// projects home signed in and offline over a store that keeps 1,000 papers.
//
// The process-wide view start-up (fonts, theme, typesetting) runs once before
// the benchmarks, as it does once per process. The launch page's deliberate
// shortest time (700 ms, 1,300 ms offline) is set to nothing, so the figures
// are the work of the start, not the wait. Times are wall-clock.

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "desktop/desktop_start.h"
#include "fixture_service.h"
#include "launch/app_services.h"
#include "launch/native_launch.h"
#include "models/offline_scope.h"
#include "services/auth_service.h"
#include "state/boot_controller.h"

namespace quorvel {
namespace {

constexpr int kPapers = 1000;

void runEventsUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void copyFolder(const QString& from, const QString& to) {
  QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString source = files.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
    QDir().mkpath(QFileInfo(target).path());
    QFile::copy(source, target);
  }
}

// A store that an earlier, signed-in run left: one project with 1,000 papers
// kept offline.
struct KeptLibrary {
  KeptLibrary() {
    LocalStoreOptions options;
    options.keyStore = keys;
    options.supportDirectory = folder.path();
    auto store = QCoro::waitFor(LocalStore::open(std::move(options)));
    QCoro::waitFor(store->upsertRecord(QStringLiteral("project"), QStringLiteral("p1"),
                                       Json{{"id", "p1"}, {"name", "Kept project"}}));
    for (int i = 1; i <= kPapers; ++i) {
      RecordOptions paper;
      paper.paperId = i;
      paper.projectId = QStringLiteral("p1");
      QCoro::waitFor(store->upsertRecord(
          QStringLiteral("paper"), QString::number(i),
          Json{{"id", i}, {"title", "Paper " + std::to_string(i)}, {"project_id", "p1"}}, paper));
    }
    QCoro::waitFor(store->addScope(OfflineScope::project(QStringLiteral("p1"))));
    QCoro::waitFor(
        store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"],"user_id":"u1"})"));
    keys->setValue(AuthService::tokenKey, QStringLiteral("tok"));
    keys->setValue(AuthService::tokenIdKey, QStringLiteral("t9"));
  }

  QTemporaryDir folder;
  std::shared_ptr<MemoryCacheKeyStore> keys = std::make_shared<MemoryCacheKeyStore>();
};

// One launch into a host window of its own, over a store in `support`.
struct Launch {
  Launch(test::FixtureService& service, const QString& support, std::shared_ptr<MemoryCacheKeyStore> keys) {
    window.setLayout(new QVBoxLayout);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    NativeLaunchOptions options;
    options.view = &window;
    const QString api = QString::fromStdString(service.origin() + "/api/v1");
    options.services.config = [api] { return AppConfig::fromValues(api, std::nullopt, false); };
    options.services.openStore = [support, keys]() {
      LocalStoreOptions store;
      store.keyStore = keys;
      store.supportDirectory = support;
      return LocalStore::open(std::move(store));
    };
    options.services.secureStorage = keys;
    options.platform.exitProcess = [](int) {};
    launch = std::make_unique<NativeLaunch>(std::move(options));
    // No deliberate wait, online or offline.
    launch->boot().minimumLaunch = -BootController::offlineExtra;
  }
  ~Launch() { launch.reset(); }

  QWidget window;
  std::unique_ptr<NativeLaunch> launch;
};

bool atConnect(const NativeLaunch& launch) {
  DesktopApp* desktop = launch.desktop();
  return desktop != nullptr && holds<ConnectRoute>(desktop->navigator().current());
}

bool atProjects(const NativeLaunch& launch) {
  DesktopApp* desktop = launch.desktop();
  return desktop != nullptr && holds<ProjectsRoute>(desktop->navigator().current());
}

void BM_ColdStartToFirstLaunchFrame(benchmark::State& state) {
  test::FixtureService service;
  service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<QTemporaryDir>();
    auto keys = std::make_shared<MemoryCacheKeyStore>();
    state.ResumeTiming();
    Launch launch(service, folder->path(), keys);
    auto running = launch.launch->run();
    runEventsUntil([&] { return launch.launch->platform().frameDrawn(); });
    state.PauseTiming();
    runEventsUntil([&] { return running.isReady(); });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ColdStartToFirstLaunchFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ColdStartToConnectRoute(benchmark::State& state) {
  test::FixtureService service;
  service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<QTemporaryDir>();
    auto keys = std::make_shared<MemoryCacheKeyStore>();
    state.ResumeTiming();
    Launch launch(service, folder->path(), keys);
    auto running = launch.launch->run();
    runEventsUntil([&] { return running.isReady(); });
    if (!atConnect(*launch.launch)) state.SkipWithError("the start did not reach the connect route");
  }
}
BENCHMARK(BM_ColdStartToConnectRoute)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ColdStartToProjectsRouteOffline(benchmark::State& state) {
  test::FixtureService service;
  // Offline: the reachability check is refused.
  service.on("GET", "/health", test::FixtureReply::json(503, "{}"));
  const KeptLibrary kept;
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<QTemporaryDir>();
    copyFolder(kept.folder.path(), folder->path());
    auto keys = std::make_shared<MemoryCacheKeyStore>();
    for (auto it = kept.keys->values().cbegin(); it != kept.keys->values().cend(); ++it) {
      keys->setValue(it.key(), it.value());
    }
    state.ResumeTiming();
    Launch launch(service, folder->path(), keys);
    auto running = launch.launch->run();
    runEventsUntil([&] { return running.isReady(); });
    if (!atProjects(*launch.launch)) state.SkipWithError("the start did not reach the projects route");
  }
}
BENCHMARK(BM_ColdStartToProjectsRouteOffline)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  quorvel::prepareViews(QStringLiteral(QUORVEL_ASSETS_DIR));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
