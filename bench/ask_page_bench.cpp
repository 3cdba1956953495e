// The Ask page offscreen at 1440 pixels with 200 threads and 20 comparisons in
// its rail and the sources panel shown beside an open thread, while the answer
// of that thread streams in: 5,000 words with 200 citation markers, one delta
// per token, a reconnection halfway that resends the whole text, then the
// settled answer. Beside it, in the same run, the answer view alone in a
// scroll area takes the same stream: the page's longest turn should stay
// within 1.5 times the view's.
//
// A turn is what the program does for one event: the event handled, the work
// it posted (the controller's change notice, the page's and the views'
// updates, layout requests) run until nothing is left, then the window's
// update request, so Qt's own paint system repaints what was marked dirty
// and flushes it to the window's backing store. Both windows are shown
// top-level on the offscreen platform and are driven the same way. Each
// stream also tells how many pixels a turn painted (painted_kpx_per_turn),
// which shows that only what changed is drawn.
//
// A search keystroke in the rail (filtering the comparisons and updating the
// rail) is timed the same way, beside a plain loop over the same titles.
//
// Times are wall-clock; the goals are no turn over 16 ms and a keystroke under 8 ms.
// QUORVEL_BENCH_PROFILE=1 adds the time each kind of event took in all
// (profile_<event>_<receiver class>_ms, the ten largest) and lists on the
// error stream every turn over 16 ms: which turn it was (the streamed chunk,
// the reconnection, the resent text, the settled answer or a reply after it)
// and the kinds of event that took most of it.
//
// The tablet's Ask screen (BM_TabletAskScreenStream) beside the desktop page
// (BM_AskPageStream): release, 15 cores at a load of 8 to 20, five runs of
// the code before and five after interleaved, min/median (ms):
//   before (each delta made the streamed paragraph anew; the boxes above it
//     laid it out in their old height first, squeezing every paragraph, so
//     the whole window was painted about five times over, 7,338 kpx a turn;
//     the settled answer was measured from scratch): longest streamed turn
//     15.8/19.6 against the page's 7.2/9.0 (2.2x/2.2x, goal within 2x:
//     missed), median turn 7.3/11.0 against 0.36/0.40, p99 11.9/15.9, turns
//     over 16 ms 2/51; settled answer 94/138 against 16/20;
//   after (the paragraph being written keeps its words and measures only
//     those it gained, repaints what changed or moved; a line gained lays
//     the page out from the top down; the streamed paragraphs are carried
//     into the next build, the resent text and the settled answer): longest
//     streamed turn 9.5/12.2 against the page's 4.8/8.4 (1.98x/1.45x, goal
//     within 2x: met, barely at the minimum), median turn 1.5/2.5 against
//     0.27/0.41, p99 3.1/4.2, turns over 16 ms 1/2 (the settled answer and
//     the reply after it), 65 kpx painted a turn against the page's 224.
//   The settled answer, 110/129 against 11/17, was missed: the floor was the
//   rail, whose 200 rows were made again when the settled answer changed the
//   thread's place (about 75 ms, 13 ms more to delete the old ones), and
//   again for the reply with the thread list (max after turn 125/160).
// The rail keeping its rows (six runs of the code before and six after,
// interleaved, release, 15 cores at a load of 7 to 8, min/median in ms):
//   before: settled answer 74.0/76.9 against the page's 9.7/10.6, max after
//     turn 75.3/80.5 against 6.2/7.3, median turn 1.40/1.43 against
//     0.26/0.27, longest streamed turn 6.6/8.0 against 3.6/5.2, turns over
//     16 ms 2/2;
//   after (the rail keeps one row per thread and moves or updates only what
//     changed; a new thread list refreshes the rail alone; a notice that
//     changes nothing shown, such as the first citation selected while the
//     panel is closed, builds nothing; the rail's part of the signature is
//     told again only when another thread record stands in the list):
//     settled answer 15.1/16.3 against the page's 10.1/10.7 (1.5x), max
//     after turn 4.9/5.9 against 6.6/7.3, median turn 0.35/0.36 against
//     0.26/0.26, longest streamed turn 4.8/5.3 against 3.5/4.3 (1.36x/1.23x,
//     goal within 2x: met), p99 1.2/1.2, turns over 16 ms: none in
//     three runs, the settled answer alone in the other three.
//   The settled answer's goal of no turn over 16 ms is met at the minimum
//   and missed at the median by 0.3 ms. Its floor now is the thread's page
//   built again when the streaming block becomes the answer with its meta
//   line, 200 chips and actions: about 11 ms of which laying the new page
//   out is 4.5 and moving the streamed paragraphs over 1; painting it is 4.
//   Updating the question's block in place, as the page does, is what
//   would bring it to the page's figure.
// Measured again (the settled answer once reported at 17.9 ms at the
// median), three runs of both at load 9.4 to 10.4, release (ms): the
// tablet's settled answer 8.87/9.05/9.19 against the page's 9.95/9.76/10.1,
// its longest turn 9.19 at most, longest streamed turn 5.1-8.4 against
// 3.8-6.1, p99 1.1-3.3, no turn over 16 ms in any run: goal met.
// Two quiet whole-set runs (release, 31 Dec 2026, load 1.0, nothing else
// running, every bench once a set): the tablet Ask screen's settled
// answer 9.7 / 8.2 ms (its longest turn), the page's 10.9 / 8.5, the
// answer view alone 9.6: no turn over 16 ms, met.

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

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
#include "features/projects/project_controllers.h"
#include "fixture_service.h"
#include "services/auth_service.h"
#include "services/local_error_log.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "ui/ask/ask_screen.h"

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

// Every answer takes 150 ms, as a service over the internet does, so a reply
// is a turn of its own and not part of the turn that asked for it.
constexpr std::chrono::milliseconds kServiceLatency{150};

test::FixtureReply late(test::FixtureReply reply) {
  reply.delay = kServiceLatency;
  return reply;
}

// The answer's event stream is asked for once the thread shows its writing
// answer and connects a service latency later; its "connected" makes the next
// delta replace the text, as a service resends the answer so far on every
// connection. The streamed chunks start only after that, as they do in use,
// so a connection landing mid-stream does not turn one chunk into a resend.
void waitForAnswerStream(const test::FixtureService& service) {
  spin([&] { return !service.requestsTo("/api/v1/ask/answers/an1/events").empty(); });
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 3 * kServiceLatency.count())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The demo-like world: 200 threads, 20 comparisons, one thread whose answer
// is being written, a citation to show in the panel.
void serveWorld(test::FixtureService& service) {
  for (const char* method : {"GET", "POST", "PATCH", "PUT", "DELETE"})
    service.on(method, "/*", late(test::FixtureReply::json(404, R"({"error": "not found"})")));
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
             late(test::FixtureReply::json(200, nlohmann::json{{"data", threads}, {"total", 200}}.dump())));
  nlohmann::json comparisons = nlohmann::json::array();
  for (int i = 0; i < 20; ++i) {
    comparisons.push_back({{"id", "c" + std::to_string(i)},
                           {"title", "Comparison of optimisers " + std::to_string(i)},
                           {"paper_count", 3},
                           {"updated_at", "2026-11-20T10:00:00Z"}});
  }
  service.on("GET", "/api/v1/projects/p1/comparisons",
             late(test::FixtureReply::json(200, comparisons.dump())));
  service.on("GET", "/api/v1/ask/conversations/t0",
             late(test::FixtureReply::json(200, R"({"id": "t0", "title": "Thread about smoothing 0",
               "scope": {"kind": "library"}, "questions": [{"id": "q1", "text": "How?",
               "answer": {"id": "an1", "status": "writing"}}]})")));
  service.on("GET", "/api/v1/ask/answers/an1/events",
             late(test::FixtureReply::events({}, test::FixtureReply::End::hold)));
  service.on("GET", "/api/v1/ask/answers/an1/citations/1",
             late(test::FixtureReply::json(
                 200, R"({"marker": 1, "paper_id": 2001, "paper_title": "A multigrid tutorial",
               "hit": "The smoother damps it.", "locus": {"page": 4}})")));
  service.on("GET", "/api/v1/projects/p1/ask/quote",
             late(test::FixtureReply::json(200, R"({"credits": 2})")));
  service.on("GET", "/api/v1/projects/p1/ask/scopes",
             late(test::FixtureReply::json(200, R"({"papers": 24})")));
  service.on("GET", "/health", late(test::FixtureReply::json(200, "{}")));
  service.on("GET", "/api/v1/users/me", late(test::FixtureReply::json(200, R"({"id":"u1","name":"Ada"})")));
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
    session->setControllerInputs(*app, *locator);
  }
  ~World() {
    session->dispose();
    service.release();
  }
  NoApprovalBrowser browser;
};

// Watches every event the application delivers: counts them, adds up the
// area of the paint events of one window and, when profiling, the time each
// kind of event took by the class of its receiver.
class EventWatch final : public QObject {
 public:
  explicit EventWatch(QWidget& window, bool profile = false) : _window(window), _profile(profile) {
    qApp->installEventFilter(this);
  }
  ~EventWatch() override { qApp->removeEventFilter(this); }

  [[nodiscard]] qint64 delivered() const { return _delivered; }
  [[nodiscard]] qint64 paintedPixels() const { return _painted; }
  [[nodiscard]] const std::map<QString, double>& profile() const { return _byKind; }
  // The time by kind of event since the last call.
  std::map<QString, double> takeTurnProfile() { return std::exchange(_turnByKind, {}); }

  // When profiling, only events delivered straight from the loop are timed;
  // an event sent while another is handled belongs to the outer one.
  bool eventFilter(QObject* watched, QEvent* event) override {
    ++_delivered;
    if (event->type() == QEvent::Paint) {
      if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == &_window) {
        for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
          _painted += qint64(rect.width()) * rect.height();
      }
    }
    if (!_profile || _depth > 0) return false;
    ++_depth;
    QElapsedTimer timer;
    timer.start();
    const QEvent::Type type = event->type();
    const char* receiver = watched->metaObject()->className();
    // The event is delivered here, inside the timer (this filter lets it
    // through on the inner pass), and stopped on the outer one.
    QCoreApplication::instance()->notify(watched, event);
    const QString kind = QString::number(int(type)) + QLatin1Char('_') + QLatin1String(receiver);
    _byKind[kind] += double(timer.nsecsElapsed()) / 1e6;
    _turnByKind[kind] += double(timer.nsecsElapsed()) / 1e6;
    --_depth;
    return true;
  }

 private:
  QWidget& _window;
  bool _profile;
  int _depth = 0;
  qint64 _delivered = 0;
  qint64 _painted = 0;
  std::map<QString, double> _byKind;
  std::map<QString, double> _turnByKind;
};

bool profiling() { return qEnvironmentVariableIntValue("QUORVEL_BENCH_PROFILE") == 1; }

// Runs the work the last event posted (change notices, the views' updates,
// layout requests, and what those post in turn) until none is left, then
// lets the window repaint what is dirty, as its update request does when the
// loop reaches it. Replies from the network and timers are later turns.
void settle(QWidget& window, const EventWatch& watch) {
  qint64 before = -1;
  while (before != watch.delivered()) {
    before = watch.delivered();
    QCoreApplication::sendPostedEvents();
  }
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window, &request);
}

// A turn over 16 ms, when profiling: which it was and where its time went.
void tellSpike(const QString& which, double ms, std::map<QString, double> byKind) {
  std::vector<std::pair<double, QString>> kinds;
  for (const auto& [kind, spent] : byKind) kinds.emplace_back(spent, kind);
  std::sort(kinds.begin(), kinds.end(), std::greater<>());
  QStringList parts;
  for (std::size_t i = 0; i < kinds.size() && i < 4; ++i)
    parts << kinds[i].second + QLatin1Char(' ') + QString::number(kinds[i].first, 'f', 1);
  fprintf(stderr, "spike %s: %.1f ms (%s)\n", qPrintable(which), ms,
          qPrintable(parts.join(QStringLiteral(", "))));
}

double turn(AskController& ask, const SseEvent& event, QWidget& window, EventWatch& watch,
            const QString& which) {
  watch.takeTurnProfile();
  QElapsedTimer timer;
  timer.start();
  AskControllerProbe::deliver(ask, event);
  settle(window, watch);
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  if (ms > 16 && profiling()) tellSpike(which, ms, watch.takeTurnProfile());
  return ms;
}

struct Turns {
  QList<double> ms;
  // The turns after the settled answer: the replies to what it asked for
  // (the thread list, the balance, the first citation).
  QList<double> afterMs;
  qint64 paintedPixels = 0;
  std::map<QString, double> profile;
};

// The turns that follow, each reply handled as the loop meets it, until
// nothing has come for 600 ms.
QList<double> aftermath(QWidget& window, EventWatch& watch) {
  QList<double> ms;
  QElapsedTimer quiet;
  quiet.start();
  QElapsedTimer total;
  total.start();
  while (quiet.elapsed() < 600 && total.elapsed() < 5000) {
    const qint64 before = watch.delivered();
    watch.takeTurnProfile();
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents();
    if (watch.delivered() == before) {
      QThread::msleep(1);
      continue;
    }
    settle(window, watch);
    ms << double(timer.nsecsElapsed()) / 1e6;
    if (ms.last() > 16 && profiling())
      tellSpike(QStringLiteral("reply %1 after the settled answer").arg(ms.size()), ms.last(),
                watch.takeTurnProfile());
    quiet.restart();
  }
  return ms;
}

Turns streamInto(AskController& ask, QWidget& window, bool profile = false) {
  const QStringList tokens = answerTokens();
  // The window is on screen and drawn before the first chunk comes.
  spin([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
  QCoreApplication::processEvents();
  EventWatch watch(window, profile);
  settle(window, watch);
  const qint64 paintedBefore = watch.paintedPixels();
  Turns turns;
  QString sent;
  for (int i = 0; i < tokens.size(); ++i) {
    if (i == tokens.size() / 2) {
      turns.ms << turn(ask, SseEvent{QStringLiteral("connected"), QStringLiteral("{}")}, window, watch,
                       QStringLiteral("reconnection"));
      turns.ms << turn(ask, delta(sent), window, watch, QStringLiteral("resent text"));
    }
    sent += tokens[i];
    turns.ms << turn(
        ask, delta(tokens[i]), window, watch,
        QStringLiteral("chunk %1 (%2)")
            .arg(i)
            .arg(tokens[i].trimmed().isEmpty() ? QStringLiteral("paragraph break") : tokens[i].trimmed()));
  }
  turns.ms << turn(ask, settled(sent), window, watch, QStringLiteral("settled answer"));
  turns.paintedPixels = watch.paintedPixels() - paintedBefore;
  turns.afterMs = aftermath(window, watch);
  turns.profile = watch.profile();
  return turns;
}

void report(benchmark::State& state, const Turns& turns) {
  QList<double> sorted = turns.ms + turns.afterMs;
  std::sort(sorted.begin(), sorted.end());
  state.counters["turns"] = double(sorted.size());
  state.counters["max_turn_ms"] = sorted.isEmpty() ? 0 : sorted.last();
  state.counters["p99_turn_ms"] = sorted.isEmpty() ? 0 : sorted[qsizetype(sorted.size() * 0.99)];
  state.counters["median_turn_ms"] = sorted.isEmpty() ? 0 : sorted[sorted.size() / 2];
  state.counters["over_16ms"] =
      double(std::count_if(sorted.begin(), sorted.end(), [](double t) { return t > 16; }));
  const auto streamed = turns.ms.mid(0, turns.ms.size() - 1);
  state.counters["max_streamed_turn_ms"] =
      streamed.isEmpty() ? 0 : *std::max_element(streamed.begin(), streamed.end());
  state.counters["settled_turn_ms"] = turns.ms.isEmpty() ? 0 : turns.ms.last();
  state.counters["max_after_turn_ms"] =
      turns.afterMs.isEmpty() ? 0 : *std::max_element(turns.afterMs.begin(), turns.afterMs.end());
  state.counters["after_turns"] = double(turns.afterMs.size());
  state.counters["painted_kpx_per_turn"] =
      turns.ms.isEmpty() ? 0 : double(turns.paintedPixels) / 1000.0 / double(turns.ms.size());
  // The ten kinds of event that took longest in all, when profiling.
  std::vector<std::pair<double, QString>> kinds;
  for (const auto& [kind, ms] : turns.profile) kinds.emplace_back(ms, kind);
  std::sort(kinds.begin(), kinds.end(), std::greater<>());
  for (std::size_t i = 0; i < kinds.size() && i < 10; ++i)
    state.counters["profile_" + kinds[i].second.toStdString() + "_ms"] = kinds[i].first;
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
    waitForAnswerStream(world.service);
    turns = streamInto(ask, page, profiling());
    state.counters["rail_rows"] = double(page.rail()->rows().size());
    state.counters["sources_panel"] = page.sourcePanel() ? 1 : 0;
    ask.dispose();
  }
  report(state, turns);
}
BENCHMARK(BM_AskPageStream)->Unit(benchmark::kMillisecond)->Iterations(1);

// The tablet's Ask screen at 1024 by 1366 over the same thread and stream,
// its sources panel closed as the screen opens; beside the desktop page
// above, in the same run: its longest streamed turn should stay within
// twice the page's.
void BM_TabletAskScreenStream(benchmark::State& state) {
  application();
  applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::light(), true));
  Turns turns;
  for (auto _ : state) {
    World world;
    AskController& ask = ProjectControllers(*world.session).ask();
    AskScreen screen(ask, *world.app, *world.locator, QStringLiteral("t0"));
    screen.resize(1024, 1366);
    screen.show();
    spin([&] {
      return ask.state().conversation && ask.state().streamingAnswerId && !ask.state().threads.isEmpty();
    });
    waitForAnswerStream(world.service);
    turns = streamInto(ask, screen, profiling());
    state.counters["rail_threads"] = double(ask.state().threads.size());
    ask.dispose();
  }
  report(state, turns);
}
BENCHMARK(BM_TabletAskScreenStream)->Unit(benchmark::kMillisecond)->Iterations(1);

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
    // The end is kept in view, as the thread keeps it while an answer is
    // written, so the floor paints the streamed words as the page does.
    QScrollBar* bar = scroll.verticalScrollBar();
    QObject::connect(bar, &QScrollBar::rangeChanged, bar,
                     [bar](int, int maximum) { bar->setValue(maximum); });
    scroll.show();
    waitForAnswerStream(world.service);
    turns = streamInto(ask, scroll, profiling());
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
  spin([&] { return page.rail()->inputs().items.size() == 220 && page.windowHandle()->isExposed(); });
  QCoreApplication::processEvents();
  EventWatch watch(page);
  settle(page, watch);
  const QStringList texts{QStringLiteral("o"), QStringLiteral("op"), QStringLiteral("opt"), QString()};
  int i = 0;
  double longest = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    page.rail()->searchField()->setText(texts[i++ % texts.size()]);
    settle(page, watch);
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
