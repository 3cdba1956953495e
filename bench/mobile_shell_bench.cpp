// What a user of the phone and tablet shell waits for, over the demo world
// signed in, at 390 by 844 and 1366 by 1024: a push of a page that was never
// built (the navigator's push, the event loop's turn and the window painted)
// beside showing a page that is built already (switching to a tab shown
// before), in the same run; and a resize of the window across the 760 pixels
// where a phone becomes a tablet (the stacks rebuilt for the other form, the
// chrome swapped, the window painted). Goals: a push under 50 ms and within
// three times the built page; a resize across 760 under 100 ms. `goal_met`
// says whether the run met them.

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "demo_harness.h"
#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "fake_clock.h"
#include "features/capture/capture_controller.h"
#include "features/device/device_preferences.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "ui/shell/shell_screen.h"
#include "ui/start/mobile_app.h"

namespace quorvel {
namespace {

using namespace mobile;

struct ShellBenchWorld {
  demo::DemoService demo{QUORVEL_DEMO_SCRIPT};
  demo::SignedInDemo signedIn{demo};
  ToastController toasts;
  test::FakeMobilePlatform platform;
  LocalAuthBiometricAuthenticator authenticator;
  MobileNavigator navigator;
  std::unique_ptr<CaptureController> captures;
  std::unique_ptr<MobileServices> services;
  std::unique_ptr<QWidget> window;
  ShellScreen* shell = nullptr;

  explicit ShellBenchWorld(QSize size) {
    AppController& app = signedIn.app();
    captures = std::make_unique<CaptureController>(app, app.share());
    services = std::make_unique<MobileServices>(signedIn.api(), *captures, app, navigator, toasts, platform);
    window = std::make_unique<QWidget>();
    window->resize(size);
    services->provideTo(window.get());
    shell = new ShellScreen(*services, authenticator, window.get());
    shell->resize(size);
    window->show();
    settle();
  }
  ~ShellBenchWorld() {
    window.reset();
    services.reset();
    captures->dispose();
  }
  void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  // One step the user waits for: the change, the loop's turn and a paint.
  template <class Step>
  double timed(Step step) {
    QElapsedTimer timer;
    timer.start();
    step();
    QCoreApplication::processEvents();
    window->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
  }
};

void BM_PushBesideABuiltPage(benchmark::State& state) {
  applyApplicationTheme(mobileTheme(Brightness::light));
  const QSize size = state.range(0) == 0 ? QSize(390, 844) : QSize(1366, 1024);
  ShellBenchWorld world(size);
  MobileNavigator& navigator = world.navigator;
  // The discover tab is shown once, so its page is built.
  navigator.selectTab(MobileTab::discover);
  world.settle();
  navigator.selectTab(MobileTab::library);
  world.settle();
  double pushTotal = 0, builtTotal = 0;
  qint64 paper = 2001;
  for (auto _ : state) {
    const qint64 id = paper++;
    pushTotal += world.timed([&] {
      navigator.push(PaperRoute{id, PaperTab::summary, MobileTab::library, std::nullopt});
    });
    navigator.pop();
    world.settle();
    const double built = world.timed([&] { navigator.selectTab(MobileTab::discover); });
    builtTotal += built;
    navigator.selectTab(MobileTab::library);
    world.settle();
  }
  const double runs = double(state.iterations());
  const double pushMean = pushTotal / runs;
  const double builtMean = builtTotal / runs;
  state.counters["push_mean_ms"] = pushMean;
  state.counters["built_page_mean_ms"] = builtMean;
  state.counters["push_to_built"] = pushMean / std::max(builtMean, 1e-6);
  state.counters["goal_met"] = pushMean < 50 && pushMean <= 3 * builtMean ? 1 : 0;
  applyApplicationTheme(nullptr);
}
BENCHMARK(BM_PushBesideABuiltPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ResizeAcrossTheTabletWidth(benchmark::State& state) {
  applyApplicationTheme(mobileTheme(Brightness::light));
  ShellBenchWorld world(QSize(740, 900));
  double slowest = 0, total = 0;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    const QSize next = wide ? QSize(780, 900) : QSize(740, 900);
    const double ms = world.timed([&] {
      world.window->resize(next);
      world.shell->resize(next);
    });
    total += ms;
    slowest = std::max(slowest, ms);
  }
  state.counters["resize_mean_ms"] = total / double(state.iterations());
  state.counters["resize_slowest_ms"] = slowest;
  state.counters["form_now_tablet"] = world.navigator.formFactor() == FormFactor::tablet ? 1 : 0;
  state.counters["goal_met"] = slowest < 100 ? 1 : 0;
  applyApplicationTheme(nullptr);
}
BENCHMARK(BM_ResizeAcrossTheTabletWidth)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  quorvel::setAssetsDirectory(QStringLiteral(QUORVEL_ASSETS_DIR));
  quorvel::registerQuorvelFonts();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
