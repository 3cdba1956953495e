// The Ask page offscreen at 1440 pixels with 200 threads and 20 comparisons in
// its rail and the sources panel shown beside an open thread, while the answer
// of that thread streams in: 5,000 words with 200 citation markers, one delta
// per token, a reconnection halfway that resends the whole text, then the
// settled answer. Each turn of the event loop (the event handled, the page
// updated and the window painted) is timed. Beside it, in the same run, the
// answer view alone in a scroll area takes the same stream: the page's longest
// turn should stay within 1.5 times the view's.
//
// A search keystroke in the rail (filtering the comparisons and updating the
// rail) is timed beside a plain loop over the same titles.
//
// Times are wall-clock; the goals are no turn over 16 ms and a keystroke under 8 ms.
// Each stream also tells what painting its window with nothing changed costs
// (idle_repaint_ms), the share of a turn that is the window's size.

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/app_config.h"
#include "data/sse_event.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/ask/answer_view.h"
#include "desktop/pages/ask/ask_page.h"
#include "desktop/pages/ask/threads_rail.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/widgets/d_fields.h"
#include "features/ask/ask_controller.h"
#include "fixture_service.h"
#include "services/auth_service.h"
#include "services/local_error_log.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"

namespace quorvel {

struct AskControllerProbe {
  static void deliver(AskController& controller, const SseEvent& event) { controller.onStreamEvent(event); }
};

namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "ask_page_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = [] {
    auto* made = new QApplication(argc, argv);
    // The shipped fonts and icons, so the page is drawn as the program draws it.
    setAssetsDirectory(QStringLiteral(QUORVEL_ASSETS_DIR));
    registerQuorvelFonts();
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

QStringList answerTokens() {
  QStringList tokens;
  const QStringList words{QStringLiteral("multigrid"), QStringLiteral("smooths"), QStringLiteral("the"),
                          QStringLiteral("error"),     QStringLiteral("on"),      QStringLiteral("each"),
                          QStringLiteral("grid"),      QStringLiteral("and"),     QStringLiteral("corrects"),
                          QStringLiteral("it")};
  int marker = 0;
  for (int i = 1; i <= 5000; ++i) {
    tokens << words[i % words.size()] + QLatin1Char(' ');
    if (i % 25 == 0) tokens << QStringLiteral("[") + QString::number(++marker) + QStringLiteral("] ");
    if (i % 100 == 0) tokens << QStringLiteral("\n\n");
  }
  return tokens;
}

SseEvent delta(const QString& text) {
  return SseEvent{
      QStringLiteral("delta"),
      QString::fromStdString(nlohmann::json{{"text", text.toStdString()}, {"retrieved", 240}}.dump())};
}

SseEvent settled(const QString& text) {
  nlohmann::json citations = nlohmann::json::array();
  for (int marker = 1; marker <= 200; ++marker) {
    citations.push_back({{"marker", marker},
                         {"paper_id", 2000 + marker % 24},
                         {"paper_title", "A multigrid tutorial"},
                         {"page", marker % 40 + 1},
                         {"score", 0.8}});
  }
  const nlohmann::json answer{{"id", "an1"},
                              {"status", "complete"},
                              {"text", text.toStdString()},
                              {"citations", citations},
                              {"retrieved_count", 240}};
  return SseEvent{QStringLiteral("answer"),
                  QString::fromStdString(nlohmann::json{{"answer", answer}}.dump())};
}

// The demo-like world: 200 threads, 20 comparisons, one thread whose answer
// is being written, a citation to show in the panel.
void serveWorld(test::FixtureService& service) {
  nlohmann::json threads = nlohmann::json::array();
  for (int i = 0; i < 200; ++i) {
    threads.push_back({{"id", "t" + std::to_string(i)},
                       {"title", "Thread about smoothing " + std::to_string(i)},
                       {"scope", {{"kind", "library"}}},
                       {"question_count", i % 7},
                       {"pinned", i < 3},
                       {"last_used_at", "2026-12-01T10:00:00Z"}});
  }
  service.on("GET", "/api/v1/projects/p1/ask/conversations",
             test::FixtureReply::json(200, nlohmann::json{{"data", threads}, {"total", 200}}.dump()));
  nlohmann::json comparisons = nlohmann::json::array();
  for (int i = 0; i < 20; ++i) {
    comparisons.push_back({{"id", "c" + std::to_string(i)},
                           {"title", "Comparison of optimisers " + std::to_string(i)},
                           {"paper_count", 3},
                           {"updated_at", "2026-11-20T10:00:00Z"}});
  }
  service.on("GET", "/api/v1/projects/p1/comparisons", test::FixtureReply::json(200, comparisons.dump()));
  service.on("GET", "/api/v1/ask/conversations/t0",
             test::FixtureReply::json(200, R"({"id": "t0", "title": "Thread about smoothing 0",
               "scope": {"kind": "library"}, "questions": [{"id": "q1", "text": "How?",
               "answer": {"id": "an1", "status": "writing"}}]})"));
  service.on("GET", "/api/v1/ask/answers/an1/events",
             test::FixtureReply::events({}, test::FixtureReply::End::hold));
  service.on(
      "GET", "/api/v1/ask/answers/an1/citations/1",
      test::FixtureReply::json(200, R"({"marker": 1, "paper_id": 2001, "paper_title": "A multigrid tutorial",
               "hit": "The smoother damps it.", "locus": {"page": 4}})"));
  service.on("GET", "/api/v1/projects/p1/ask/quote", test::FixtureReply::json(200, R"({"credits": 2})"));
  service.on("GET", "/api/v1/projects/p1/ask/scopes", test::FixtureReply::json(200, R"({"papers": 24})"));
  service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
  service.on("GET", "/api/v1/users/me", test::FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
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
    serveWorld(service);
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
  }
  ~World() {
    session->dispose();
    service.release();
  }
  NoApprovalBrowser browser;
};

struct Turns {
  QList<double> ms;
  [[nodiscard]] double longest() const { return ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  [[nodiscard]] int over16() const {
    return int(std::count_if(ms.begin(), ms.end(), [](double t) { return t > 16; }));
  }
};

double turn(AskController& ask, const SseEvent& event, QWidget& window) {
  QElapsedTimer timer;
  timer.start();
  AskControllerProbe::deliver(ask, event);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  window.repaint();
  return double(timer.nsecsElapsed()) / 1e6;
}

Turns streamInto(AskController& ask, QWidget& window) {
  const QStringList tokens = answerTokens();
  Turns turns;
  QString sent;
  for (int i = 0; i < tokens.size(); ++i) {
    if (i == tokens.size() / 2) {
      turns.ms << turn(ask, SseEvent{QStringLiteral("connected"), QStringLiteral("{}")}, window);
      turns.ms << turn(ask, delta(sent), window);
    }
    sent += tokens[i];
    turns.ms << turn(ask, delta(tokens[i]), window);
  }
  turns.ms << turn(ask, settled(sent), window);
  return turns;
}

// The window painted with nothing changed, as each turn paints it: the part
// of a turn that is the window's size, not the stream's work.
double idleRepaint(QWidget& window) {
  QList<double> ms;
  for (int i = 0; i < 41; ++i) {
    QElapsedTimer timer;
    timer.start();
    window.repaint();
    ms << double(timer.nsecsElapsed()) / 1e6;
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

void report(benchmark::State& state, const Turns& turns) {
  QList<double> sorted = turns.ms;
  std::sort(sorted.begin(), sorted.end());
  state.counters["turns"] = double(sorted.size());
  state.counters["max_turn_ms"] = sorted.isEmpty() ? 0 : sorted.last();
  state.counters["p99_turn_ms"] = sorted.isEmpty() ? 0 : sorted[qsizetype(sorted.size() * 0.99)];
  state.counters["median_turn_ms"] = sorted.isEmpty() ? 0 : sorted[sorted.size() / 2];
  state.counters["over_16ms"] = turns.over16();
  // Which turn took longest: the last is the settled answer.
  state.counters["longest_at"] =
      turns.ms.isEmpty() ? 0 : double(std::max_element(turns.ms.begin(), turns.ms.end()) - turns.ms.begin());
  state.counters["settled_turn_ms"] = turns.ms.isEmpty() ? 0 : turns.ms.last();
}

void BM_AskPageStream(benchmark::State& state) {
  application();
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
  Turns turns;
  for (auto _ : state) {
    World world;
    WorkspaceRoute route;
    route.projectId = QStringLiteral("p1");
    route.mode = WorkspaceMode::ask;
    route.item = QStringLiteral("t0");
    world.navigator.reset(route);
    AskPage page(*world.locator, *world.session);
    page.resize(1440, 900);
    page.show();
    AskController& ask = *page.ask();
    spin([&] {
      return ask.state().conversation && ask.state().streamingAnswerId &&
             page.rail()->inputs().items.size() == 220;
    });
    startDetached(ask.selectMarker(1));
    spin([&] { return page.sourcePanel() != nullptr; });
    turns = streamInto(ask, page);
    state.counters["idle_repaint_ms"] = idleRepaint(page);
    state.counters["rail_rows"] = double(page.rail()->rows().size());
    state.counters["sources_panel"] = page.sourcePanel() ? 1 : 0;
    ask.dispose();
  }
  report(state, turns);
}
BENCHMARK(BM_AskPageStream)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the answer view alone, taking the same stream.
void BM_AnswerViewAlone(benchmark::State& state) {
  application();
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
  Turns turns;
  for (auto _ : state) {
    World world;
    AppController& app = *world.app;
    AskController ask(world.api, app, *world.locator, *world.session);
    ask.open(QStringLiteral("t0"));
    spin([&] { return ask.state().conversation && ask.state().streamingAnswerId; });
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    scroll.resize(740, 900);
    scroll.setWidget(new AnswerView(ask, ask.state().conversation->questions().last(), true, {},
                                    AnswerPolicy{true, true, true, {}}));
    scroll.show();
    QCoreApplication::processEvents();
    turns = streamInto(ask, scroll);
    state.counters["idle_repaint_ms"] = idleRepaint(scroll);
    ask.dispose();
  }
  report(state, turns);
}
BENCHMARK(BM_AnswerViewAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

// A search keystroke: the comparisons filtered and the rail brought up to date.
void BM_SearchKeystroke(benchmark::State& state) {
  application();
  World world;
  WorkspaceRoute route;
  route.projectId = QStringLiteral("p1");
  route.mode = WorkspaceMode::ask;
  route.item = QStringLiteral("new");
  world.navigator.reset(route);
  AskPage page(*world.locator, *world.session);
  page.resize(1440, 900);
  page.show();
  spin([&] { return page.rail()->inputs().items.size() == 220; });
  const QStringList texts{QStringLiteral("o"), QStringLiteral("op"), QStringLiteral("opt"), QString()};
  int i = 0;
  double longest = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    page.searchField()->setText(texts[i++ % texts.size()]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    page.repaint();
    longest = std::max(longest, double(timer.nsecsElapsed()) / 1e6);
  }
  state.counters["max_keystroke_ms"] = longest;
  page.ask()->dispose();
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(40);

// Beside it: a plain loop over the same titles.
void BM_PlainTitleFilter(benchmark::State& state) {
  QStringList titles;
  for (int i = 0; i < 220; ++i) titles << QStringLiteral("Comparison of optimisers %1").arg(i);
  for (auto _ : state) {
    int kept = 0;
    for (const QString& title : titles) kept += title.toLower().contains(QStringLiteral("opt")) ? 1 : 0;
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_PlainTitleFilter)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
