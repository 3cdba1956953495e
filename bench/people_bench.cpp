// The people page: a keystroke in the invitation field holding 500 pasted
// addresses, with its event-loop turn and paint, beside measuring the same
// 500 addresses with QFontMetricsF (what laying out the chips needs at the
// least); and a change of the presence roster on a page of 300 members,
// which updates the "Here now" card and the status lines only, beside a full
// build of the page's cards from the controller, which it must not do.
//
//   build/dev/bench/people_bench --benchmark_min_time=0.5
//
// Release figures (build/release, 5 repetitions randomly interleaved,
// medians, on a shared 15-core machine at a load of about 7):
//   keystroke in 500 chips   0.038 ms typical, 2.2 ms at most (worst run 4.2)
//   measuring the 500        3.2 ms
//     met: a keystroke stays far under 2x the measuring and under 8 ms.
//   roster change            10.9 ms (max 15 ms), page_builds 0
//   full page build          105 ms
//   repaint with no change   0.14 ms
//   one member line's relayout across the 300 rows   3.1 ms
//     missed: the goal is 4 ms. The change builds nothing (no page build,
//     about a tenth of one) and its paint is 0.14 ms; the floor found is the
//     relayout that any line asking for a new size starts across the 300
//     rows, 3.1 ms a time, and a roster change sets off about three of them
//     (status lines and the Here now rows).
//   Measured again (reported at 10.0/10.6 ms), release, medians of three at
//   load 9.8: roster change 11.9 ms (max 18.4), page_builds 0, the relayout
//   floor 2.84, repaint with no change 0.15: still missed. Timed by parts
//   in one run: 2.1 ms is the change itself (the Here now rows it makes
//   again, the status lines), 7.4 the posted work up to the paint. That
//   work is not one relayout of the 300 rows: the changed rows' layouts,
//   the page's paint through its update request, then the scroll area's
//   viewport laid out again in three of the eight rounds of posted events,
//   0.6-0.9 ms each, as each layout's end asks its parent again one level
//   up. The status lines, held at a fixed size, start none of it.
//   After the change lays out what it changed at once, deepest first (the
//   new rows shown in the turn, the scroll area sizing the content, then the
//   content laid out once), release, medians of three, each beside the build
//   before it in the same session, load 7.6-10.6: roster change 4.36 / 3.98 /
//   4.53 / 5.59 ms against 8.38 / 7.67 / 8.23 / 9.94 before (max 5.3 against
//   9.6), page_builds 0; relayout floor 2.5-2.8, repaint with no change 0.14.
//   Still missed at 4 ms by a little: half of the change itself was Qt
//   taking each replaced Here now row out of the window (setParent walks
//   the window's whole focus chain, thousands of widgets on this page,
//   before the row's later deletion); the rows, holding nothing to press or
//   focus, are now deleted at once. Then, medians of three at load 8.9,
//   interleaved with the build before both changes: roster change 3.80 /
//   3.72 ms (max 4.26 / 4.21) against 8.73 / 9.89, page_builds 0, the
//   relayout floor 2.8, repaint with no change 0.14: met. What is left is
//   the one relayout of the column (the floor above) and the row made again.
// Two quiet whole-set runs (release, 31 Dec 2026, load 1.0, nothing else
// running, every bench once a set): roster change 4.50 / 4.35 ms (max
// 6.1), the relayout floor 2.88 / 2.72, page_builds 0: missed by 0.35-0.5
// ms, what is over the floor the Here now rows made again and the status
// lines (a perf profile of the bench, its setup included, shows no one
// function above 5%).
// Profiled over the change alone (1,500 changes, perf with DWARF stacks):
// a third of it was the members' status lines reading each member's last
// activity, kept in local time, against the UTC clock, a time-zone lookup
// (a stat of the zone file) on each of the 300 lines at every change, for
// lines whose words did not change; a quarter was the Here now rows made
// again, each new row's show laying out every layout above it up to the
// page, the 300 member rows included, once a row. The lines now hold the
// time in UTC, read once, and local dates are looked up only within three
// days (where "Yesterday" can apply); the Here now rows are kept for the
// people who stay and updated in place, made only for arrivals. Release,
// 5 repetitions, interleaved twice with the build before (main's), load
// 1.6-1.7, min / median: roster change 2.08 / 2.09 and 1.94 / 1.97 ms
// (max 3.0) against 4.34 / 4.41 and 4.15 / 4.21 (max 6.0) before,
// page_builds 0; the member line's relayout 2.70-2.79, repaint with no
// change 0.13: met, and now under that relayout, which the change no
// longer sets off. The profile of that build: three fifths the scroll area
// sizing the content for its new height, once in the change and once more
// from the request the content's layout posts to the viewport at its end,
// with nothing changed between the two; the paint about a tenth. With that
// posted request dropped (the sizing in the change stands), interleaved
// twice again with main's build, load 1.2-1.6, min / median: roster change
// 1.32 / 1.33 and 1.31 / 1.40 ms (max 2.5) against 4.33 / 4.68 and
// 4.80 / 4.97 (max 8.7) before, page_builds 0; the member line's relayout
// 2.74-2.92, repaint with no change 0.13: met. What is left is the one
// sizing of the content in the change and the paint.

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/app_config.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_type.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/people/people_page.h"
#include "desktop/pages/people/people_sections.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "features/people/people_controller.h"
#include "fixture_service.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "people_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = [] {
    auto* made = new QApplication(argc, argv);
    setAssetsDirectory(QStringLiteral(QUORVEL_ASSETS_DIR));
    registerQuorvelFonts();
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
    return made;
  }();
  return *app;
}

bool spin(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// What the loop does after an input event: the posted work, then the paint.
void settle(QWidget& window) {
  for (int i = 0; i < 8; ++i) QCoreApplication::sendPostedEvents();
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window, &request);
}

constexpr int kMembers = 300;

void servePeople(test::FixtureService& service) {
  for (const char* method : {"GET", "POST", "PATCH", "PUT", "DELETE"})
    service.on(method, "/*", test::FixtureReply::json(404, R"({"error": "not found"})"));
  nlohmann::json members = nlohmann::json::array();
  for (int i = 0; i < kMembers; ++i) {
    members.push_back({{"id", "m" + std::to_string(i)},
                       {"user_id", "u" + std::to_string(i)},
                       {"email", "member" + std::to_string(i) + "@uni.edu"},
                       {"name", "Member " + std::to_string(i)},
                       {"role", i == 0 ? "owner" : (i % 3 ? "editor" : "viewer")},
                       {"is_owner", i == 0},
                       {"is_you", i == 0},
                       {"last_active_at", "2026-12-01T10:00:00Z"}});
  }
  service.on(
      "GET", "/api/v1/projects/p1/members",
      test::FixtureReply::json(200, nlohmann::json{{"members", members},
                                                   {"assignable_roles", {"viewer", "commenter", "editor"}},
                                                   {"your_role", "owner"}}
                                        .dump()));
  service.on("GET", "/api/v1/roles",
             test::FixtureReply::json(200, R"({"roles":["viewer","owner"],"groups":[]})"));
  service.on("GET", "/api/v1/projects/p1/credits", test::FixtureReply::json(200, "{}"));
  service.on("GET", "/api/v1/projects/p1/invite-link", test::FixtureReply::json(200, R"({"enabled":false})"));
  service.on("GET", "/api/v1/projects/p1/activity", test::FixtureReply::json(200, "[]"));
  service.on("GET", "/api/v1/invitations", test::FixtureReply::json(200, "[]"));
  service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
  // Six people present, as in the demo's thesis project; each heartbeat
  // answers with one of them somewhere else, as people move between views.
  auto beats = std::make_shared<std::atomic<int>>(0);
  service.onRequest("POST", "/api/v1/projects/p1/presence", [beats](const test::RecordedRequest&) {
    const int beat = ++*beats;
    nlohmann::json present = nlohmann::json::array();
    for (int i = 0; i < 6; ++i)
      present.push_back({{"user_id", "u" + std::to_string(i)},
                         {"name", "Member " + std::to_string(i)},
                         {"view", i % 2 ? "writing" : "library"},
                         {"detail", i == beat % 6 ? "Editing page " + std::to_string(beat) : "Reading"}});
    return test::FixtureReply::json(200, nlohmann::json{{"members", present}}.dump());
  });
  service.on("POST", "/api/v1/projects/p1/visit", test::FixtureReply::json(200, "{}"));
}

QStringList pastedAddresses() {
  QStringList addresses;
  for (int i = 0; i < 500; ++i) addresses << QStringLiteral("reader%1@seminar.example.edu").arg(i);
  return addresses;
}

// Nothing is approved here: the page needs no sign-in.
class NoApprovalBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl&) override { return false; }
};

// The application around the page: a store in a temporary folder, the
// services and the desktop locator, as the program makes them.
struct World {
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1")};
  QuorvelApi api{client};
  QTemporaryDir support;
  std::unique_ptr<LocalStore> store;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<SyncService> sync;
  std::unique_ptr<PushService> push;
  ShareService share;
  AppConfig config = AppConfig::fromValues("http://127.0.0.1:4000/api/v1", std::nullopt, false);
  std::unique_ptr<AppController> app;
  DesktopNavigator navigator;
  ToastController toasts;
  std::unique_ptr<PreferencesController> preferences;
  std::unique_ptr<DesktopServices> locator;
  std::unique_ptr<ProjectSession> session;

  World() {
    servePeople(service);
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = support.path();
    store = QCoro::waitFor(LocalStore::open(std::move(options)));
    auth = std::make_unique<AuthService>(std::make_shared<MemoryCacheKeyStore>(), client, *store, browser,
                                         ApprovalSite{QUrl(QString::fromStdString(service.origin())), true});
    sync = std::make_unique<SyncService>(client, *store);
    push = std::make_unique<PushService>(client, *store);
    app = std::make_unique<AppController>(client, *auth, config, *push, share, *store, *sync);
    app->setNoConnectionCheck([] { return false; });
    preferences = std::make_unique<PreferencesController>(PreferencesController::Storage{
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        [](QString) -> QCoro::Task<> { co_return; }});
    locator = std::make_unique<DesktopServices>(api, *app, navigator, nullptr, *preferences, toasts);
    session = std::make_unique<ProjectSession>(api, *app, std::nullopt, QStringLiteral("p1"));
    session->setControllerInputs(*app, *locator);
  }
  ~World() {
    session->dispose();
    service.release();
  }
  NoApprovalBrowser browser;
};

// A page over the world, loaded, shown and painted once.
struct ShownPage {
  explicit ShownPage(World& world) : page(*world.locator, *world.session) {
    WorkspaceRoute route;
    route.projectId = QStringLiteral("p1");
    route.mode = WorkspaceMode::people;
    world.navigator.reset(route);
    world.session->open();
    page.resize(1280, 900);
    page.show();
    spin([&] {
      return page.controller()->members() && !page.controller()->loading() && page.windowHandle() &&
             page.windowHandle()->isExposed() && world.session->roster().size() == 6;
    });
    QCoreApplication::processEvents();
    settle(page);
  }
  PeoplePage page;
};

void BM_ChipFieldKeystroke(benchmark::State& state) {
  application();
  World world;
  ShownPage shown(world);
  InviteByEmailSection* invite = shown.page.inviteSection();
  invite->commit(pastedAddresses().join(u' '));
  settle(shown.page);
  QLineEdit* input = invite->input();
  input->setFocus();
  double longest = 0;
  bool typed = false;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // A letter, then its deletion: the draft stays at 500 chips.
    const int key = typed ? Qt::Key_Backspace : Qt::Key_A;
    const QString text = typed ? QString(QChar(8)) : QStringLiteral("a");
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(input, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(input, &release);
    settle(shown.page);
    typed = !typed;
    longest = std::max(longest, double(timer.nsecsElapsed()) / 1e6);
  }
  state.counters["chips"] = double(invite->draft().size());
  state.counters["max_keystroke_ms"] = longest;
}
BENCHMARK(BM_ChipFieldKeystroke)->Unit(benchmark::kMillisecond)->Iterations(200);

// Beside it: the 500 addresses measured in the chip's font.
void BM_MeasureAddresses(benchmark::State& state) {
  application();
  const QStringList addresses = pastedAddresses();
  QWidget probe;
  const QFontMetricsF metrics(QuorvelType::of(&probe).sans(12).font());
  for (auto _ : state) {
    double total = 0;
    for (const QString& address : addresses) total += metrics.horizontalAdvance(address);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_MeasureAddresses)->Unit(benchmark::kMillisecond);

// A roster change on a page of 300 members: one person moved, the Here now
// card and the status lines follow. Timed from the session's change to the
// paint after it, without the heartbeat's round trip that brought it.
void BM_RosterChange(benchmark::State& state) {
  application();
  World world;
  QElapsedTimer timer;
  double last = -1;
  // Connected before the page's own connection, so it runs first.
  QObject::connect(world.session.get(), &ChangeNotifier::changed, [&timer] { timer.start(); });
  ShownPage shown(world);
  QObject::connect(world.session.get(), &ChangeNotifier::changed, &shown.page, [&] {
    settle(shown.page);
    last = double(timer.nsecsElapsed()) / 1e6;
  });
  const int builds = shown.page.builds();
  double longest = 0;
  for (auto _ : state) {
    last = -1;
    world.session->updatePresence(nlohmann::json{{"view", "people"}});
    spin([&] { return last >= 0; });
    state.SetIterationTime(last / 1e3);
    longest = std::max(longest, last);
  }
  state.counters["page_builds"] = double(shown.page.builds() - builds);
  state.counters["here_now_rows"] = double(shown.page.hereNow()->rowCount());
  state.counters["max_ms"] = longest;
}
BENCHMARK(BM_RosterChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// The floor under it: the same page painted again after nothing changed
// (the posted work and the paint that every roster change ends with).
void BM_PagePaintFloor(benchmark::State& state) {
  application();
  World world;
  ShownPage shown(world);
  double longest = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    shown.page.update();
    settle(shown.page);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1e3);
    longest = std::max(longest, ms);
  }
  state.counters["max_ms"] = longest;
}
BENCHMARK(BM_PagePaintFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// The floor the roster change stands on: one line of the member list asking
// for its size again (as a status text that changes does), and the page's
// layout answering it across the 300 rows, then the paint.
void BM_MemberLineRelayoutFloor(benchmark::State& state) {
  application();
  World world;
  ShownPage shown(world);
  const QList<TextLabel*> labels = shown.page.membersSection()->findChildren<TextLabel*>();
  TextLabel* line = labels.isEmpty() ? nullptr : labels.at(labels.size() / 2);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    if (line) line->updateGeometry();
    settle(shown.page);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["labels"] = double(labels.size());
}
BENCHMARK(BM_MemberLineRelayoutFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// Beside it: the full build of the cards that a controller change makes.
void BM_FullPageBuild(benchmark::State& state) {
  application();
  World world;
  ShownPage shown(world);
  for (auto _ : state) {
    emit shown.page.controller()->changed();
    settle(shown.page);
  }
}
BENCHMARK(BM_FullPageBuild)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace quorvel
