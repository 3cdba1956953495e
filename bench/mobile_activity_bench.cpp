// A fling through the phone's notification list: 1,000 notifications of the
// signed-in demo account, every row resolved into its card first (so the
// frames draw rows from the screen's cache, as a user scrolling back and
// forth sees them), in a 390 by 844 window, flung from the top with the
// speed of a quick swipe and slowed frame by frame. Each frame is what the
// user waits for: the scroll position set, the event loop turned and the
// window painted. Beside it, in the same run, the same fling over 1,000 plain
// QLabel rows of the same height: the floor a widget list reaches. The goal
// is every list frame under 16 ms and the slowest within twice the plain
// list's slowest; `goal_met` says whether the run met it.
//   Release, medians of three at load 10.4: the list's slowest frame 2.69 ms
//   against the plain rows' 0.58 (4.7x), mean 0.27 against 0.23: every
//   frame under 16 ms, the 2x goal missed.
//   Timed frame by frame, only the fling's first frame was slow (2.3 ms
//   against 0.4 for the next), and of it the event-loop turn, not the
//   paint: a rebuild of the list queued by a change of the notifications
//   (what a new or read notification starts while the list is on screen),
//   which looked each of the 1,000 tiles up in the layout, one walk of the
//   list a tile. It now compares the tile in each place. Release, three runs
//   at load 7-8: the list's slowest frame 0.97 / 0.99 / 0.94 ms against the
//   plain rows' 0.54 / 0.53 / 0.57 (1.81x, 1.86x, 1.65x; before, in the
//   same session, 2.35 against 0.56, 4.19x), mean 0.24 against 0.23: met.
//   What is left over the plain rows is that rebuild's one pass over the
//   1,000 notifications (about 0.5 ms).
// Two quiet whole-set runs (release, 31 Dec 2026, load 1.0, nothing else
// running, every bench once a set): the list's slowest frame
// 0.93 / 0.99 ms against plain labels' 0.51 / 0.49 (1.84x / 2.00x, met).
// Again on 1 Jan 2027 (release, load under 2, nothing else running), four
// interleaved pairs of the build before and after the rows learned to name
// a renamed project anew: before 2.35x, 2.13x, 2.39x, 1.89x; after 2.22x,
// 2.24x, 2.75x, 1.68x (slowest frames 0.77-1.24 ms against 0.33-0.67; the
// list's mean frame 0.20-0.26 ms). The change does not move it, and
// the goal is missed in six runs of eight. Skipping a rebuild that would
// change nothing (one queued by any change of the application controller)
// was tried and moved nothing: 2.54x, 1.24x, 2.40x, 2.35x against 2.34x,
// 2.33x, 2.53x, 2.26x. Frames printed one by one: over five flings of each
// list, the only frame above 0.6 ms was the list's very first (1.08 ms, 192
// px from the top). Timing every event of that turn showed it was not the
// first paint of the cards the scroll brings in (painting the whole list
// beforehand left it as slow) but a rebuild of the list, 0.5-0.6 ms: the
// demo's stream says "connected" as the screen opens, the controller polls,
// and the poll's answer, the same 1,000 notifications, replaced every held
// item with an equal copy and told the screen the list had changed. What a
// user flinging at the next poll waits for, every minute. Now a poll keeps
// each held item its answer equals and tells nobody when nothing changed,
// and a rebuild looks only into the items the controller replaced (one read
// elsewhere: 0.28-0.45 ms a rebuild, was 0.47-0.76). Release, six runs at
// load 1.8 (two helpers building): the list's slowest frame 0.63-0.70 ms
// against plain labels' 0.50-0.57 (1.15x-1.29x), mean 0.21-0.23: met.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "demo_harness.h"
#include "design/assets.h"
#include "design/plain_text.h"
#include "design/quorvel_theme.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/notifications/notifications_controller.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "ui/phone/activity_screen.h"

namespace quorvel {
namespace {

constexpr int kActivityBenchItems = 1000;
constexpr int kActivityBenchFrames = 90;

std::string activityBenchPage() {
  Json items = Json::array();
  for (int i = 0; i < kActivityBenchItems; ++i) {
    items.push_back({{"id", 50000 + i},
                     {"type", i % 3 ? "collab.reply" : "collab.mention"},
                     {"actor_name", i % 2 ? "Grace Hopper" : "Alan Turing"},
                     {"project_id", "demo-thesis"},
                     {"project_name", "Thesis background"},
                     {"is_read", i % 4 == 0},
                     {"created_at", "2026-12-16T08:40:00Z"}});
  }
  return Json{{"items", items}, {"unread_count", 750}}.dump();
}

struct ActivityFling {
  double slowestMs = 0;
  double meanMs = 0;
  int lastPosition = 0;
};

ActivityFling activityFling(QScrollArea& area, QWidget& window) {
  QScrollBar* bar = area.verticalScrollBar();
  bar->setValue(0);
  QCoreApplication::processEvents();
  window.repaint();
  double velocity = 12000;
  double position = 0;
  double total = 0;
  ActivityFling frames;
  QElapsedTimer timer;
  for (int frame = 0; frame < kActivityBenchFrames; ++frame) {
    position = std::min<double>(position + velocity * 0.016, bar->maximum());
    velocity *= 0.97;
    timer.start();
    bar->setValue(int(position));
    QCoreApplication::processEvents();
    window.repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    frames.slowestMs = std::max(frames.slowestMs, ms);
    total += ms;
  }
  frames.meanMs = total / kActivityBenchFrames;
  frames.lastPosition = bar->value();
  return frames;
}

void BM_ActivityFlingBesidePlainLabels(benchmark::State& state) {
  applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::light(), true));
  demo::DemoService world(QUORVEL_DEMO_SCRIPT);
  world.service.on("GET", "/api/v1/notifications", test::FixtureReply::json(200, activityBenchPage()));
  auto signedIn = std::make_unique<demo::SignedInDemo>(world);
  AppController& core = signedIn->app();
  MobileNavigator navigator(QStringLiteral("demo-thesis"));
  ToastController toasts(Clock::system(), MobileServices::toastDefaultDuration);
  test::FakeMobilePlatform platform;
  CaptureController captures(core, core.share());
  MobileServices services(signedIn->api(), captures, core, navigator, toasts, platform);
  std::unique_ptr<NotificationsController> notifications = services.controllers().notifications();
  QCoro::waitFor(notifications->start());

  auto screen = std::make_unique<ActivityScreen>(services, *notifications, Clock::system());
  screen->resize(390, 844);
  screen->show();
  // Every row resolved, so the fling draws cards, not blanks.
  for (int turn = 0; turn < 2000; ++turn) {
    QCoreApplication::processEvents();
    const QList<ActivityTile*> tiles = screen->tiles();
    if (tiles.size() == kActivityBenchItems &&
        std::all_of(tiles.begin(), tiles.end(), [](ActivityTile* tile) { return tile->card() != nullptr; }))
      break;
  }
  const int tileHeight = screen->tiles().isEmpty() ? 88 : screen->tiles().constFirst()->height();

  auto plainPage = new QWidget;
  auto* column = new QVBoxLayout(plainPage);
  column->setContentsMargins(16, 12, 16, 24);
  column->setSpacing(8);
  for (int i = 0; i < kActivityBenchItems; ++i) {
    QLabel* label =
        plainLabel(QStringLiteral("Grace Hopper\nreplied to your comment\nThesis background\n16 Dec"));
    label->setFixedHeight(tileHeight);
    column->addWidget(label);
  }
  QScrollArea plain;
  plain.setFrameShape(QFrame::NoFrame);
  plain.setWidgetResizable(true);
  plain.setWidget(plainPage);
  plain.resize(390, 844);
  plain.show();
  QCoreApplication::processEvents();

  double listSlowest = 0, listMean = 0, plainSlowest = 0, plainMean = 0;
  int listEnd = 0, plainEnd = 0;
  for (auto _ : state) {
    const ActivityFling l = activityFling(*screen->scrollArea(), *screen);
    const ActivityFling p = activityFling(plain, plain);
    listSlowest = std::max(listSlowest, l.slowestMs);
    plainSlowest = std::max(plainSlowest, p.slowestMs);
    listMean += l.meanMs;
    plainMean += p.meanMs;
    listEnd = l.lastPosition;
    plainEnd = p.lastPosition;
  }
  const double runs = double(state.iterations());
  state.counters["list_slowest_ms"] = listSlowest;
  state.counters["list_mean_ms"] = listMean / runs;
  state.counters["plain_slowest_ms"] = plainSlowest;
  state.counters["plain_mean_ms"] = plainMean / runs;
  state.counters["slowest_ratio"] = listSlowest / std::max(plainSlowest, 1e-6);
  state.counters["list_scrolled_px"] = listEnd;
  state.counters["plain_scrolled_px"] = plainEnd;
  state.counters["rows_resolved"] = screen->resolutionsStarted();
  state.counters["goal_met"] = listSlowest < 16 && listSlowest <= 2 * plainSlowest ? 1 : 0;

  screen.reset();
  notifications->dispose();
  toasts.dispose();
  applyApplicationTheme(nullptr);
}
BENCHMARK(BM_ActivityFlingBesidePlainLabels)->Unit(benchmark::kMillisecond)->Iterations(5);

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
