// The writing page offscreen at 1440 by 900 pixels with a 10,000-line LaTeX
// file open (read-only, so no live session is involved), its sidebar, bars
// and preview shown:
// - one rebuild of the page, as every change of the controller, the view,
//   the navigator or the preferences causes: the page's update with its
//   counts cached (goal: under 2 ms);
// - the counts themselves, taken once over the same text, which the cache
//   keeps off that path.
//
// Times are wall-clock.

#include <QApplication>
#include <QElapsedTimer>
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
#include "desktop/pages/writing/assistant_answer.h"
#include "desktop/pages/writing/writing_dock.h"
#include "desktop/pages/writing/writing_editor.h"
#include "desktop/pages/writing/writing_page.h"
#include "desktop/pages/writing/writing_suggestions.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "features/writing/writing_ask.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_view.h"
#include "fixture_service.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"

namespace quorvel {

// Follows an answer and hands it the stream's events as its stream would,
// without a connection.
struct WritingAskProbe {
  static void follow(WritingAsk& ask, const QString& answerId) {
    ask._streamingAnswerId = answerId;
    ask._streamingText.clear();
    ask._replaceNext = true;
    ask.notify();
  }
  static void deliver(WritingAsk& ask, const SseEvent& event) { ask.onStreamEvent(event); }
};

namespace {

constexpr int kLines = 10000;

QApplication& application() {
  static int argc = 1;
  static char name[] = "writing_page_bench";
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

std::string latexFile(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    if (i % 50 == 0)
      text += "\\section{Part " + std::to_string(i) + "}\n";
    else
      text += "The rate of flow in channel " + std::to_string(i) + " agrees with the model \\citep{key" +
              std::to_string(i % 40) + "} to five per cent.\n";
  }
  return text;
}

// Suggestions spread over the file's lines, a pass's worth per screen.
nlohmann::json suggestions(int count) {
  nlohmann::json out = nlohmann::json::array();
  const char* kinds[] = {"clarity", "unsupported_claim", "consistency", "coverage_gap"};
  for (int i = 0; i < count; ++i) {
    out.push_back({{"id", "s" + std::to_string(i)},
                   {"file_id", "f1"},
                   {"status", "open"},
                   {"kind", kinds[i % 4]},
                   {"line_start", 1 + i * (kLines / count)},
                   {"message", "Say what is measured."}});
  }
  return out;
}

bool spin(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class NoApprovalBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl&) override { return false; }
};

struct World {
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1")};
  QuorvelApi api{client};
  QTemporaryDir support;
  std::unique_ptr<LocalStore> store;
  NoApprovalBrowser browser;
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
    using test::FixtureReply;
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    service.on("GET", "/api/v1/users/me", FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
    service.on("GET", "/api/v1/projects/p1/writings",
               FixtureReply::json(200, R"([{"id":"w1","title":"Thesis","format":"latex"}])"));
    service.on("GET", "/api/v1/writings/w1", FixtureReply::json(200, R"({"id":"w1","title":"Thesis",
      "format":"latex","main_file_id":"f1","engine":{"available":true,"label":"pdfLaTeX"},
      "files":[{"id":"f1","path":"main.tex","kind":"text","is_main":true}]})"));
    service.on(
        "GET", "/api/v1/writings/w1/files/f1",
        FixtureReply::json(200, nlohmann::json{{"content", latexFile(kLines)}, {"version", 1}}.dump()));
    service.on("GET", "/api/v1/writings/w1/compiles/latest", FixtureReply::json(200, "null"));
    service.on("GET", "/api/v1/writings/w1/outline", FixtureReply::json(200, R"({"sections":[]})"));
    service.on("GET", "/api/v1/projects/p1/discover", FixtureReply::json(200, R"({"claims":[]})"));
    service.on("PUT", "/api/v1/writings/w1/state", FixtureReply::json(200, "{}"));
    service.on("GET", "/api/v1/writings/w1/ask", FixtureReply::json(200, R"({"id":"c1",
      "scope":{"kind":"library"},"questions":[{"id":"q1","text":"How?","answer":{"id":"an1",
      "status":"writing"}}]})"));
    service.on("GET", "/api/v1/writings/w1/assistant/quote", FixtureReply::json(200, R"({"balance":900})"));
    service.on("GET", "/api/v1/billing/credit-catalogue",
               FixtureReply::json(200, R"({"actions":{"writing.ask":{"credits":2}}})"));
    service.on("GET", "/api/v1/writings/w1/suggestions", FixtureReply::json(200, suggestions(50).dump()));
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
    // A viewer: the file opens read-only, with no live session.
    session = std::make_unique<ProjectSession>(
        api, *app, Project::fromJson(Json{{"id", "p1"}, {"name", "P"}, {"role", "viewer"}}),
        QStringLiteral("p1"));
    navigator.reset(
        WorkspaceRoute{QStringLiteral("p1"), WorkspaceMode::writing, QStringLiteral("w1"), std::nullopt});
  }
  ~World() {
    session->dispose();
    service.release();
  }
};

void BM_WritingPageRebuild(benchmark::State& state) {
  application();
  World world;
  auto page = std::make_unique<WritingPage>(*world.locator, *world.session);
  page->resize(1440, 900);
  page->show();
  if (!spin(
          [&] { return qobject_cast<WritingEditor*>(page->editorBody()) && page->counts().citations > 0; })) {
    state.SkipWithError("the writing did not open");
    return;
  }
  bool on = true;
  for (auto _ : state) {
    const int before = page->updates();
    on = !on;
    // A change of the view, as a toggle of the suggestion margin makes.
    page->view()->setSuggestionsOn(on);
    while (page->updates() == before) QCoreApplication::processEvents();
  }
  state.counters["lines"] = double(qobject_cast<WritingEditor*>(page->editorBody())->lineIndex().lineCount());
  state.counters["count_runs"] = double(page->countRuns());
  page.reset();
}
BENCHMARK(BM_WritingPageRebuild)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What the cache saves each rebuild: counting the same 10,000 lines.
void BM_CountTenThousandLines(benchmark::State& state) {
  const QString text = QString::fromStdString(latexFile(kLines));
  for (auto _ : state) benchmark::DoNotOptimize(countSource(WritingFormat::latex, text));
}
BENCHMARK(BM_CountTenThousandLines)->Unit(benchmark::kMillisecond);

// The answer of the writing's conversation streaming into the page's
// assistant column: 20,000 characters in 1,000 deltas, handed over back to
// back, each followed by one turn of the event loop (the pane takes them once
// a frame). Reported: the total until the pane shows the whole text, the
// longest turn (goal: 16 ms) and how often the live answer took new text;
// beside it, in the same run, the same deltas appended to a string.
void BM_WritingAnswerStream(benchmark::State& state) {
  application();
  World world;
  auto page = std::make_unique<WritingPage>(*world.locator, *world.session);
  page->resize(1440, 900);
  page->show();
  WritingAsk& ask = page->controller()->assistant().ask();
  if (!spin([&] {
        return qobject_cast<WritingEditor*>(page->editorBody()) && ask.conversation() &&
               page->dock()->isVisible();
      })) {
    state.SkipWithError("the writing did not open");
    return;
  }
  QStringList deltas;
  for (int i = 0; i < 1000; ++i)
    deltas << QStringLiteral("flow %1 agrees [%2] ").arg(i % 10).arg(i % 9 + 1).leftJustified(20, u'.');
  const QString whole = deltas.join(QString());
  const auto event = [](const QString& text) {
    return SseEvent{QStringLiteral("delta"),
                    QString::fromStdString(nlohmann::json{{"text", text.toStdString()}}.dump())};
  };
  QList<SseEvent> events;
  for (const QString& text : deltas) events << event(text);
  double total = 0;
  double longest = 0;
  double floor = 0;
  int shown = 0;
  for (auto _ : state) {
    WritingAskProbe::follow(ask, QStringLiteral("an1"));
    spin([&] { return !page->dock()->answers().isEmpty(); });
    // The pane builds the conversation again when the first text arrives.
    const auto showing = [&] {
      const QList<AssistantAnswer*> answers = page->dock()->answers();
      return answers.isEmpty() ? QString() : answers.last()->displayedText();
    };
    QElapsedTimer clock;
    clock.start();
    QString last;
    shown = 0;
    longest = 0;
    for (const SseEvent& e : events) {
      QElapsedTimer turn;
      turn.start();
      WritingAskProbe::deliver(ask, e);
      QCoreApplication::processEvents();
      longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
      if (showing() != last) {
        last = showing();
        ++shown;
      }
    }
    while (showing() != whole && clock.elapsed() < 10000) {
      QElapsedTimer turn;
      turn.start();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
    }
    ++shown;
    total = double(clock.nsecsElapsed()) / 1e6;

    QElapsedTimer append;
    append.start();
    QString text;
    for (const QString& d : deltas) text += d;
    benchmark::DoNotOptimize(text);
    floor = double(append.nsecsElapsed()) / 1e6;
  }
  state.counters["total_ms"] = total;
  state.counters["longest_turn_ms"] = longest;
  state.counters["view_updates"] = shown;
  state.counters["append_ms"] = floor;
  page.reset();
}
BENCHMARK(BM_WritingAnswerStream)->Unit(benchmark::kMillisecond)->Iterations(3);

// Scrolling the 10,000-line file with 50 suggestions pinned in the margin:
// each step moves the editor by three lines and paints it with the pins
// placed again from the line anchors. Reported: the longest and the mean
// frame (goal: 60 frames a second, so under 16.7 ms).
void BM_WritingMarginScroll(benchmark::State& state) {
  application();
  World world;
  auto page = std::make_unique<WritingPage>(*world.locator, *world.session);
  page->resize(1440, 900);
  page->show();
  if (!spin([&] {
        return qobject_cast<WritingEditor*>(page->editorBody()) && page->margin()->pins().size() == 50;
      })) {
    state.SkipWithError("the suggestions were not placed");
    return;
  }
  QScrollBar* bar = qobject_cast<WritingEditor*>(page->editorBody())->view()->verticalScrollBar();
  double longest = 0;
  double sum = 0;
  int frames = 0;
  for (auto _ : state) {
    QElapsedTimer frame;
    frame.start();
    bar->setValue(bar->value() + 3 >= bar->maximum() ? 0 : bar->value() + 3);
    page->editorBody()->repaint();
    page->margin()->repaint();
    const double ms = double(frame.nsecsElapsed()) / 1e6;
    longest = std::max(longest, ms);
    sum += ms;
    ++frames;
  }
  int painted = 0;
  for (SuggestionPin* pin : page->margin()->pins()) painted += pin->isVisible();
  state.counters["longest_frame_ms"] = longest;
  state.counters["mean_frame_ms"] = sum / std::max(1, frames);
  state.counters["pins_on_screen"] = painted;
  page.reset();
}
BENCHMARK(BM_WritingMarginScroll)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace quorvel
