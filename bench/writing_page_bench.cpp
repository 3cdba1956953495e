// The writing page offscreen at 1440 by 900 pixels with a 10,000-line LaTeX
// file open (read-only, so no live session is involved), its sidebar, bars
// and preview shown:
// - one rebuild of the page, as every change of the controller, the view,
//   the navigator or the preferences causes: the page's update with its
//   counts cached (goal: under 2 ms);
// - the counts themselves, taken once over the same text, which the cache
//   keeps off that path;
// - a keystroke to its painted frame with the same file live (an editor, a
//   co-editing session against the loopback service) and the rail, the
//   editor column and the preview shown, beside the source editor alone on
//   its own live session of the same text at the editor column's size, taking
//   the same key and painting (goal: the page within 1 ms of the editor);
// - typing in that live page at a person's pace, a key every 60 ms for six
//   seconds with the event loop running between keys, beside the source
//   editor alone at the page's editor width typed in the same way: the median
//   key (key, its turns, its frame) and the longest turn of the loop.
//   Release, 15 cores at a load of 10 to 18, three interleaved runs each
//   (min/median), page beside the editor alone at 360 px:
//     before (counts on the event loop, their pause set once): median key
//       8.37/8.44 ms against 4.06/4.14; longest turn 64/67 ms, 9-30 turns
//       over 16 ms in 6 s, the counts run 7 times while typing;
//     after: median key 7.78/7.95 ms (1.9x the editor's 4.15/4.17); longest
//       turn 21.9/22.3 ms, one turn over 16 ms (a key; the editor alone's
//       longest 10.5/11.8 ms), the counts run 0 times while typing and are
//       right once it stops. The 16 ms goal for the longest turn is missed
//       by that one key; what remains per key is the page's rebuild and
//       repaint and the margin placing its pins again over the split text.
//   Later, with the editor alone at the page's 360-pixel column taking the
//   key's event-loop turn with its frame, beside a bare QPlainTextEdit of
//   that width, release, 15 cores at a load of 16 to 27 (other builds
//   running), five runs before and five after, interleaved (min/median):
//     before (each key laid out and painted every line on screen again, see
//       writing_editor_bench): editor alone 9.09/9.81 ms a key against the
//       bare edit's 1.14/1.51; typing every 60 ms, page median key
//       17.7/19.4 ms (longest turn 48/66 ms, 71-93 turns over 16 ms),
//       editor alone 9.38/10.5 ms (longest 25/39 ms), bare 1.30/1.38 ms;
//     after (the key's own line laid out and repainted, the margin placed
//       again only when the line count moves): editor alone 4.47/5.20 ms
//       (3x the bare 1.51/1.71); typing, page 13.1/14.9 ms (longest turn
//       48/60 ms, 29-55 over 16 ms), editor alone 5.10/5.26 ms (longest
//       16/32 ms), bare 1.27/1.35 ms. Missed: the 16 ms longest turn and the
//       page within 3x of the editor alone; what the page adds per key is its
//       whole rebuild (every part updated on each change the session
//       notifies) and its frame, which this work left as they were.
//   Later, every keystroke figure's frame is the window's: its repaint
//   manager paints what the key marked changed, as the event loop's update
//   request does (the page's repaint() painted all its 1440 by 900 pixels
//   each key, which no key asks for; with that frame the page's key was
//   5.27/6.56 ms at a load of 10). Release, 15 cores, five interleaved runs
//   before and five after (min/median), at a load of 1 and, in brackets, at
//   7 to 10:
//     before (each change the session notified, a key among them, updated
//       the whole page, and the margin counted the whole text's lines): page
//       key 2.35/2.50 ms (2.51/2.80) against the editor alone's 1.46/1.49
//       (1.36/1.48) and the bare edit's 1.21/1.24 (1.23/1.29); typing, page
//       2.91/3.12 ms (3.26/3.52), longest turn 8.0/8.5 ms and 22.9 at most
//       (9.3/10.0, at most 15.7), editor alone 1.70/1.83 (1.98/2.02), bare
//       0.45/0.47 (0.48/0.56);
//     after (a key that moves only the text updates only what follows it,
//       the counts' pause and the margin by the editor's own line count; the
//       sheet's corners paint only where a change meets them; the editor's
//       own key as in writing_editor_bench): page key 1.24/1.27 ms
//       (1.28/1.31) against the editor alone's 1.02/1.05 (1.04/1.12) and
//       the bare 1.15/1.16 (1.22/1.23): within 0.25 ms of the editor, goal
//       met; typing, page 1.34/1.46 ms (1.80/1.92) against the editor
//       alone's 1.38/1.46 (1.47/1.53) and the bare 0.42/0.54 (0.44/0.57):
//       the page as fast as the editor, goal met; longest turn 7.0/7.35 ms,
//       8.3 at most, goal met; under load 8.8/13.4 ms, and once in five runs
//       16.4 ms: the first key after the file opened, which spends some 3 ms
//       in the collaboration engine's first calls (it compiles the bundle's
//       edit path as it first runs it) and lays out and paints the whole
//       editor once. Missed under load by that one key.
//   Later, that first key timed apart (first_key_ms) beside the keys after
//   it, the typing begun once the loop had idled half a second after the
//   file showed, as a person looks at a file before typing. Release, 15
//   cores at a load of 5 to 13 (other builds and tests running), five runs
//   before and five after, interleaved, each in a process of its own so
//   that every run's engine is cold (min/median):
//     before: page first key 8.30/9.52 ms, the longest turn of every run,
//       against its later keys' median 1.13/1.66 and longest 3.46/3.88;
//       editor alone first key 4.84/6.50 against 0.95/1.32 and 2.59/3.39;
//       bare edit 0.64/0.73 against 0.38/0.50;
//     after (the bridge runs a text document's edit path four times on a
//       scratch document of its own 200 ms after a live file opened, so the
//       engine has compiled it; and the editor ends, once the loop idles,
//       the document's marks of the lines it styled, which made the first
//       key report every line styled since the file showed, from the first
//       screen to the caret, as its change: the editor copied and compared
//       that text and the view laid all those lines out again): page first
//       key 4.01/4.23 ms against the later keys' median 1.45/1.59 and longest
//       2.78/3.37, longest turn 4.92/6.18 ms; editor alone first key
//       3.15/3.30 against 1.19/1.31 and 2.13/2.77; bare 0.48/0.73 against
//       0.39/0.49. The first key now costs what the slower later keys do
//       (2.7x the median key, from 5.7x): what it spends more is some 1 ms in
//       the key (the bundle's first call of the session's document still
//       0.3 ms slower than later ones, and Qt's first edit of the loaded
//       text) and 0.5 ms more in its frame.
// - the preview pane opened on a 60-page compile (a TeX package manual from
//   Debian's texlive-science-doc) and scrolled through, 40 pixels a frame at
//   60 frames a second, measuring the longest turn of the event loop
//   (rendering runs on the view's workers).
//
// Times are wall-clock. QUORVEL_BENCH_PROFILE=1 adds, for the answer stream,
// what the turns over 10 ms spent their time on: for each kind of event and
// receiver class, the time it took in those turns (profile_<event>_<class>_ms,
// the ten largest; an event handled inside another is counted in both, its
// kind prefixed "in"), and the longest such turn's events on stderr; for
// the keystroke, what a key's turns spent on average; for typing, the keys
// and turns over QUORVEL_BENCH_PROFILE_MS (16 unless set), each listed with
// QUORVEL_BENCH_PROFILE_EACH=1 (bench/turn_profile.h).

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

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
#include "desktop/pages/writing/writing_preview.h"
#include "desktop/pages/writing/writing_sidebar.h"
#include "desktop/pages/writing/writing_suggestions.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "features/writing/writing_ask.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_view.h"
#include "fixture_collab.h"
#include "fixture_service.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "services/writing_collab_session.h"
#include "services/yjs_bridge.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/pdf/pdf_document_view.h"

#include "paced_typing.h"
#include "turn_profile.h"

namespace quorvel {

// Follows an answer and hands it the stream's events as its stream would,
// without a connection.
struct WritingAskProbe {
  static void follow(WritingAsk& ask, const QString& answerId) {
    // The answer's own stream, opened with the conversation, ends against
    // the fixture and would finish the answer in the middle of a run.
    ask.cancelStream();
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
    // The page's live session runs on the built collaboration bundle.
    YjsBridge::setBundlePath(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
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

// Suggestions spread evenly over `spread` lines of the file from `first`.
nlohmann::json suggestions(int count, int spread = kLines, int first = 1) {
  nlohmann::json out = nlohmann::json::array();
  const char* kinds[] = {"clarity", "unsupported_claim", "consistency", "coverage_gap"};
  for (int i = 0; i < count; ++i) {
    out.push_back({{"id", "s" + std::to_string(i)},
                   {"file_id", "f1"},
                   {"status", "open"},
                   {"kind", kinds[i % 4]},
                   {"line_start", first + i * (spread / count)},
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

// The event-loop thread's own processor time, in ms: a turn's work without
// the time the machine gave to others while it ran.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

bool profiling() { return qEnvironmentVariableIntValue("QUORVEL_BENCH_PROFILE") == 1; }

class NoApprovalBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl&) override { return false; }
};

// A viewer opens the file read-only, with no live session; an editor opens
// it live, signed in, co-editing through the loopback service.
enum class Role { viewer, editor };

struct World {
  test::FixtureCollab collab{"w1", "f1", latexFile(kLines)};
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

  std::shared_ptr<MemoryCacheKeyStore> secrets = std::make_shared<MemoryCacheKeyStore>();

  // `pdf`: the bytes of the writing's last good compile; none when empty.
  explicit World(Role role = Role::viewer, const std::string& pdf = {}) {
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
    if (pdf.empty()) {
      service.on("GET", "/api/v1/writings/w1/compiles/latest", FixtureReply::json(200, "null"));
    } else {
      service.on("GET", "/api/v1/writings/w1/compiles/latest",
                 FixtureReply::json(200, R"({"id":"c1","status":"succeeded","has_pdf":true,
                   "created_at":"2026-02-06T09:00:00Z","finished_at":"2026-02-06T09:00:12Z"})"));
      service.on("GET", "/api/v1/writings/w1/compiles/c1/pdf",
                 FixtureReply::bytes(200, pdf, "application/pdf"));
    }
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
    if (role == Role::editor) collab.install(service);
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = support.path();
    store = QCoro::waitFor(LocalStore::open(std::move(options)));
    if (role == Role::editor) {
      secrets->setValue(AuthService::tokenKey, "tok");
      secrets->setValue(AuthService::tokenIdKey, "t9");
      QCoro::waitFor(
          store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"],"user_id":"u1"})"));
    }
    auth = std::make_unique<AuthService>(secrets, client, *store, browser,
                                         ApprovalSite{QUrl(QString::fromStdString(service.origin())), true});
    sync = std::make_unique<SyncService>(client, *store);
    push = std::make_unique<PushService>(client, *store);
    app = std::make_unique<AppController>(client, *auth, config, *push, share, *store, *sync);
    app->setNoConnectionCheck([] { return false; });
    preferences = std::make_unique<PreferencesController>(PreferencesController::Storage{
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        [](QString) -> QCoro::Task<> { co_return; }});
    locator = std::make_unique<DesktopServices>(api, *app, navigator, nullptr, *preferences, toasts);
    if (role == Role::editor) QCoro::waitFor(app->initialize());
    session = std::make_unique<ProjectSession>(
        api, *app,
        Project::fromJson(
            Json{{"id", "p1"}, {"name", "P"}, {"role", role == Role::editor ? "editor" : "viewer"}}),
        QStringLiteral("p1"));
    session->setControllerInputs(*app, *locator);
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

void key(QWidget* widget) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(widget, &press);
}

// The caret in the middle of the editor's file, the view with the keyboard.
void caretInTheMiddle(WritingEditor& editor) {
  QTextCursor cursor = editor.view()->textCursor();
  cursor.setPosition(int(editor.mirror().size() / 2));
  editor.view()->setTextCursor(cursor);
  editor.view()->ensureCursorVisible();
  editor.view()->setFocus();
}

void BM_PageKeystrokeToPaint(benchmark::State& state) {
  application();
  World world(Role::editor);
  auto page = std::make_unique<WritingPage>(*world.locator, *world.session);
  page->resize(1440, 900);
  page->show();
  const auto editor = [&] { return qobject_cast<WritingEditor*>(page->editorBody()); };
  if (!spin([&] {
        return editor() && page->controller()->liveSession() &&
               page->controller()->liveSession()->editable() &&
               editor()->mirror() == page->controller()->liveSession()->text() &&
               page->counts().citations > 0;
      })) {
    state.SkipWithError("the live file did not open");
    return;
  }
  caretInTheMiddle(*editor());
  page->repaint();
  // QUORVEL_BENCH_PROFILE=1: what a key's turns spent, by event and receiver.
  std::unique_ptr<TurnProfile> profile = profiling() ? std::make_unique<TurnProfile>(0) : nullptr;
  for (auto _ : state) {
    const int before = page->updates();
    QElapsedTimer turn;
    turn.start();
    if (profile) profile->startTurn();
    key(editor()->view());
    // The page's update for the change the keystroke notified, then the
    // window's frame of what it changed.
    while (page->updates() == before) QCoreApplication::processEvents();
    bench::paintChanged(page.get());
    if (profile) profile->endTurn(double(turn.nsecsElapsed()) / 1e6);
  }
  if (profile) profile->printSpent();
  state.counters["lines"] = double(editor()->lineIndex().lineCount());
  state.counters["editor_width"] = double(editor()->width());
  const auto* sidebar = page->findChild<WritingSidebar*>();
  state.counters["sidebar_shown"] = double(sidebar && sidebar->isVisible());
  state.counters["preview_shown"] = double(page->preview() && page->preview()->isVisible());
  state.counters["count_runs"] = double(page->countRuns());
  // The live file's last save and draft end here, while the store and the
  // service they write to still stand: a session left to end by itself
  // would write into the next run's event loop after this world is gone.
  if (WritingCollabSession* live = page->controller()->liveSession()) QCoro::waitFor(live->close());
  page.reset();
}
BENCHMARK(BM_PageKeystrokeToPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The source editor alone on its own live session of the demo text, at the
// width a benchmark asks for (its first argument), caret in the middle.
struct LiveEditor {
  static WritingCollabSession::Inputs sessionInputs(World& world) {
    QFile bundle(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    bundle.open(QIODevice::ReadOnly);
    WritingCollabSession::Inputs in;
    in.accountId = QStringLiteral("u1");
    in.api = &world.api.writing;
    in.bridge = YjsBridge::fromSource(QString::fromUtf8(bundle.readAll()));
    in.store = world.store.get();
    in.events = [](QObject*, std::function<void(const SseEvent&)>, std::function<void()>) {};
    in.writingId = QStringLiteral("w1");
    in.fileId = QStringLiteral("f1");
    return in;
  }
  static WritingEditor::Inputs editorInputs(WritingEditorHandle& handle, WritingCollabSession& session) {
    WritingEditor::Inputs inputs;
    inputs.format = WritingFormat::latex;
    inputs.handle = &handle;
    inputs.session = &session;
    return inputs;
  }

  World world{Role::editor};
  WritingCollabSession session{sessionInputs(world)};
  WritingEditorHandle handle;
  // Made once the session has opened.
  std::optional<WritingEditor> editor;

  // False (and the benchmark skipped) when the live file did not open.
  bool open(benchmark::State& state) {
    QCoro::waitFor(session.open());
    editor.emplace(editorInputs(handle, session));
    editor->resize(int(state.range(0)), 900);
    editor->show();
    if (!spin([&] { return session.editable() && editor->mirror() == session.text(); })) {
      state.SkipWithError("the live file did not open");
      return false;
    }
    caretInTheMiddle(*editor);
    editor->repaint();
    return true;
  }
};

// The source editor alone, as the writing editor bench has it, at the size
// the page gives its column: the figure the page's keystroke is held to.
void BM_EditorKeystrokeToPaint(benchmark::State& state) {
  application();
  LiveEditor live;
  if (!live.open(state)) return;
  WritingEditor& editor = *live.editor;
  WritingCollabSession& session = live.session;
  for (auto _ : state) {
    key(editor.view());
    // The turn that takes what the key queued (the cursor's report, the
    // session's news), as the page's figure has it.
    QCoreApplication::processEvents();
    bench::paintChanged(&editor);
  }
  state.counters["lines"] = double(editor.lineIndex().lineCount());
  session.dispose();
}
// The width the page at 1440 gives its editor column with the rail, the
// assistant and the preview shown (its counter "editor_width").
BENCHMARK(BM_EditorKeystrokeToPaint)->Arg(360)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A bare QPlainTextEdit of the editor's size holding the same text, wrapping
// as the editor does.
struct BareEdit {
  QPlainTextEdit edit;
  explicit BareEdit(int width) {
    edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit.setPlainText(QString::fromStdString(latexFile(kLines)));
    edit.resize(width, 900);
    edit.show();
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(edit.document()->characterCount() / 2);
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    edit.setFocus();
    edit.repaint();
  }
};

// The floor of both keystroke figures: the same key, turn and frame in a
// bare QPlainTextEdit at the editor column's width.
void BM_BareKeystrokeToPaint(benchmark::State& state) {
  application();
  BareEdit bare(int(state.range(0)));
  for (auto _ : state) {
    key(&bare.edit);
    QCoreApplication::processEvents();
    bench::paintChanged(&bare.edit);
  }
}
BENCHMARK(BM_BareKeystrokeToPaint)->Arg(360)->Unit(benchmark::kMillisecond)->MinTime(1.0);

using bench::PacedTyping;
using bench::reportTyping;

// How long the loop turns idle between the text showing and the first key,
// as a person looks at a file before typing in it.
constexpr int kLookMs = 500;

// Typing at a person's pace (bench/paced_typing.h); QUORVEL_BENCH_PROFILE=1
// adds what the longest turn between keys spent.
PacedTyping typeEvery60ms(QWidget* target, const std::function<void()>& keyTurns,
                          const std::function<void()>& frame) {
  const int threshold = qEnvironmentVariableIntValue("QUORVEL_BENCH_PROFILE_MS");
  std::unique_ptr<TurnProfile> profile =
      profiling() ? std::make_unique<TurnProfile>(threshold > 0 ? threshold : 16) : nullptr;
  bench::TurnHooks hooks;
  if (profile) {
    hooks.start = [&] { profile->startTurn(); };
    hooks.end = [&](double ms, int keys) { profile->endTurn(ms, QStringLiteral("after key %1").arg(keys)); };
    hooks.keyEnd = [&](double ms, int keys) { profile->endTurn(ms, QStringLiteral("key %1").arg(keys)); };
  }
  PacedTyping run = bench::typeEvery60ms(target, keyTurns, frame, hooks);
  if (profile) profile->print();
  return run;
}

// The writing page, its 10,000-line file live, typed in at that pace: the
// figure is the median key; beside it the longest turn while typing, how
// often the counts ran, and whether they describe the last text once typing
// stopped. Goal: the longest turn under 16 ms, the median key within 3x of
// the editor alone (BM_EditorTypingEvery60ms, in the same run).
void BM_PageTypingEvery60ms(benchmark::State& state) {
  application();
  World world(Role::editor);
  auto page = std::make_unique<WritingPage>(*world.locator, *world.session);
  page->resize(1440, 900);
  page->show();
  const auto editor = [&] { return qobject_cast<WritingEditor*>(page->editorBody()); };
  const auto live = [&] { return page->controller()->liveSession(); };
  if (!spin([&] {
        return editor() && live() && live()->editable() && editor()->mirror() == live()->text() &&
               page->counts().citations > 0;
      })) {
    state.SkipWithError("the live file did not open");
    return;
  }
  caretInTheMiddle(*editor());
  page->repaint();
  bench::idleFor(kLookMs);
  for (auto _ : state) {
    const int runsBefore = page->countRuns();
    PacedTyping run = typeEvery60ms(
        editor()->view(),
        [&] {
          const int before = page->updates();
          while (page->updates() == before) QCoreApplication::processEvents();
        },
        [&] { bench::paintChanged(page.get()); });
    state.counters["count_runs_while_typing"] = double(page->countRuns() - runsBefore);
    // Typing stopped: the counts catch up with the last text.
    const bool caughtUp =
        spin([&] { return page->counts() == countSource(WritingFormat::latex, live()->text()); });
    state.counters["counts_right_after_pause"] = double(caughtUp);
    reportTyping(state, run);
  }
  state.counters["lines"] = double(editor()->lineIndex().lineCount());
  state.counters["editor_width"] = double(editor()->width());
  if (WritingCollabSession* session = live()) QCoro::waitFor(session->close());
  page.reset();
}
BENCHMARK(BM_PageTypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The source editor alone on its own live session of the same text, at the
// width the page gives its editor (the page's counter "editor_width"), typed
// in at the same pace: each key's turn is one pass of the loop.
void BM_EditorTypingEvery60ms(benchmark::State& state) {
  application();
  LiveEditor live;
  if (!live.open(state)) return;
  WritingEditor& editor = *live.editor;
  WritingCollabSession& session = live.session;
  bench::idleFor(kLookMs);
  for (auto _ : state) {
    PacedTyping run = typeEvery60ms(
        editor.view(), [] { QCoreApplication::processEvents(); }, [&] { bench::paintChanged(&editor); });
    reportTyping(state, run);
  }
  state.counters["lines"] = double(editor.lineIndex().lineCount());
  session.dispose();
}
BENCHMARK(BM_EditorTypingEvery60ms)->Arg(360)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The floor of both typing figures: a bare QPlainTextEdit at the same width
// typed in at the same pace.
void BM_BareTypingEvery60ms(benchmark::State& state) {
  application();
  BareEdit bare(int(state.range(0)));
  bench::idleFor(kLookMs);
  for (auto _ : state) {
    PacedTyping run = typeEvery60ms(
        &bare.edit, [] { QCoreApplication::processEvents(); }, [&] { bench::paintChanged(&bare.edit); });
    reportTyping(state, run);
  }
}
BENCHMARK(BM_BareTypingEvery60ms)->Arg(360)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

std::string fileBytes(const char* path) {
  QFile file(QString::fromUtf8(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return bytes.toStdString();
}

void BM_PreviewScrollSixtyPages(benchmark::State& state) {
  application();
  const std::string pdf = fileBytes("/usr/share/doc/texlive-doc/latex/algorithm2e/algorithm2e.pdf");
  if (pdf.empty()) {
    state.SkipWithError("the corpus manual is absent: run scripts/setup");
    return;
  }
  World world(Role::viewer, pdf);
  auto page = std::make_unique<WritingPage>(*world.locator, *world.session);
  page->resize(1920, 1080);
  page->show();
  const auto surface = [&]() -> PdfDocumentView* {
    return page->preview() ? page->preview()->surface() : nullptr;
  };
  if (!spin([&] { return surface() && page->preview()->pageCount().value_or(0) > 0; })) {
    state.SkipWithError("the compile did not show");
    return;
  }
  double longest = 0;
  double over = 0;
  std::vector<double> spans;
  for (auto _ : state) {
    QScrollBar* bar = surface()->verticalScrollBar();
    for (int y = 0; y <= bar->maximum(); y += 40) {
      // One frame at 60 a second: the scroll and its paint, then whatever
      // else the loop has (finished pages landing) until the frame is up.
      QElapsedTimer frame;
      frame.start();
      bar->setValue(y);
      surface()->viewport()->repaint();
      QCoreApplication::processEvents();
      const double span = double(frame.nsecsElapsed()) / 1e6;
      spans.push_back(span);
      longest = std::max(longest, span);
      if (span > 16) ++over;
      while (frame.nsecsElapsed() < 16'666'667) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double busy = double(turn.nsecsElapsed()) / 1e6;
        longest = std::max(longest, busy);
        if (busy > 16) ++over;
      }
    }
    bar->setValue(0);
  }
  std::sort(spans.begin(), spans.end());
  state.counters["pages"] = double(page->preview()->pageCount().value_or(0));
  state.counters["frames"] = double(spans.size());
  state.counters["longest_frame_ms"] = longest;
  state.counters["turns_over_16ms"] = over;
  if (!spans.empty()) {
    state.counters["median_frame_ms"] = spans[spans.size() / 2];
    state.counters["p99_frame_ms"] = spans[spans.size() * 99 / 100];
  }
  page.reset();
}
BENCHMARK(BM_PreviewScrollSixtyPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What the cache saves each rebuild: counting the same 10,000 lines.
void BM_CountTenThousandLines(benchmark::State& state) {
  const QString text = QString::fromStdString(latexFile(kLines));
  for (auto _ : state) benchmark::DoNotOptimize(countSource(WritingFormat::latex, text));
}
BENCHMARK(BM_CountTenThousandLines)->Unit(benchmark::kMillisecond);

// The answer of the writing's conversation streaming into the page's
// assistant column: 20,000 characters in 1,000 deltas. With no gap they are
// handed over back to back, each followed by one turn of the event loop (the
// pane takes them once a frame), so that most of the paragraph arrives in a
// few frames; with a gap of n ms, one arrives every n ms and the loop runs in
// between, so that every frame shows new text. Each run streams a text of its
// own (its first delta names the run), so that no run finds the last one's
// layout kept. Reported: the total until the pane shows the whole text laid
// out and the turns until then (the last run's), the longest turn over every
// run (goal: 16 ms) and the event-loop thread's processor time in the
// turn that took most of it (longest_turn_cpu_ms: on a loaded machine the
// wall-clock turn also holds the time others ran), how often the live
// answer took new text; beside it, in the same run, the same deltas
// appended to a string.
void BM_WritingAnswerStream(benchmark::State& state) {
  application();
  const qint64 gapNs = state.range(0) * 1'000'000;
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
  const auto event = [](const QString& text) {
    return SseEvent{QStringLiteral("delta"),
                    QString::fromStdString(nlohmann::json{{"text", text.toStdString()}}.dump())};
  };
  const auto showing = [&] {
    const QList<AssistantAnswer*> answers = page->dock()->answers();
    return answers.isEmpty() ? QString() : answers.last()->displayedText();
  };
  // The text is shown once every paragraph of the live answer is laid out.
  const auto laidOut = [&] {
    const QList<AssistantAnswer*> answers = page->dock()->answers();
    if (answers.isEmpty() || answers.last()->paragraphs().isEmpty()) return false;
    for (QWidget* paragraph : answers.last()->paragraphs())
      if (!static_cast<AssistantParagraph*>(paragraph)->laidOut()) return false;
    return true;
  };
  std::unique_ptr<TurnProfile> profile;
  if (profiling())
    profile = std::make_unique<TurnProfile>(qEnvironmentVariableIntValue("QUORVEL_BENCH_PROFILE_MS") > 0
                                                ? qEnvironmentVariableIntValue("QUORVEL_BENCH_PROFILE_MS")
                                                : 10);
  double total = 0;
  double longest = 0;
  double longestCpu = 0;
  double floor = 0;
  int shown = 0;
  int turns = 0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QStringList deltas;
    for (int i = 0; i < 1000; ++i) {
      const QString text = i == 0 ? QStringLiteral("run %1 ").arg(run)
                                  : QStringLiteral("flow %1 agrees [%2] ").arg(i % 10).arg(i % 9 + 1);
      deltas << text.leftJustified(20, u'.');
    }
    ++run;
    const QString whole = deltas.join(QString());
    QList<SseEvent> events;
    for (const QString& text : deltas) events << event(text);
    WritingAskProbe::follow(ask, QStringLiteral("an1"));
    // Each run starts from the answer waiting for its text, not from the
    // last run's text still shown, and from a pane that has shown it: an
    // answer's first text comes well after the pane took in the question,
    // so what following the answer made the pane do (its header and
    // composer built again, their layout and paint) is not in the stream's
    // turns.
    spin([&] { return !page->dock()->answers().isEmpty() && showing().isEmpty(); });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    QString last;
    shown = 0;
    turns = 0;
    int delivered = 0;
    const auto oneTurn = [&](QEventLoop::ProcessEventsFlags flags, int waitMs) {
      QElapsedTimer turn;
      turn.start();
      const double cpu = threadCpuMs();
      if (profile) profile->startTurn();
      QCoreApplication::processEvents(flags, waitMs);
      const double ms = double(turn.nsecsElapsed()) / 1e6;
      if (profile) profile->endTurn(ms, QStringLiteral("after delta %1 of run %2").arg(delivered).arg(run));
      longest = std::max(longest, ms);
      longestCpu = std::max(longestCpu, threadCpuMs() - cpu);
      ++turns;
    };
    for (const SseEvent& e : events) {
      ++delivered;
      QElapsedTimer arrival;
      arrival.start();
      {
        QElapsedTimer turn;
        turn.start();
        const double cpu = threadCpuMs();
        if (profile) profile->startTurn();
        WritingAskProbe::deliver(ask, e);
        QCoreApplication::processEvents();
        const double ms = double(turn.nsecsElapsed()) / 1e6;
        if (profile) profile->endTurn(ms, QStringLiteral("delta %1 of run %2").arg(delivered).arg(run));
        longest = std::max(longest, ms);
        longestCpu = std::max(longestCpu, threadCpuMs() - cpu);
        ++turns;
      }
      while (arrival.nsecsElapsed() < gapNs) oneTurn(QEventLoop::AllEvents, 1);
      if (showing() != last) {
        last = showing();
        ++shown;
      }
    }
    while ((showing() != whole || !laidOut()) && clock.elapsed() < 10000)
      oneTurn(QEventLoop::WaitForMoreEvents, 5);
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
  state.counters["longest_turn_cpu_ms"] = longestCpu;
  state.counters["view_updates"] = shown;
  state.counters["turns"] = turns;
  state.counters["append_ms"] = floor;
  if (profile) {
    state.counters["turns_over_10ms"] = profile->longTurns();
    std::vector<std::pair<double, QString>> kinds;
    for (const auto& [kind, ms] : profile->spent()) kinds.emplace_back(ms, kind);
    std::sort(kinds.begin(), kinds.end(), std::greater<>());
    for (std::size_t i = 0; i < kinds.size() && i < 10; ++i)
      state.counters["profile_" + kinds[i].second.toStdString() + "_ms"] = kinds[i].first;
    profile->print();
  }
  page.reset();
}
BENCHMARK(BM_WritingAnswerStream)
    ->ArgName("gap_ms")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Scrolling the 10,000-line file with 50 suggestions pinned in the margin:
// each step moves the editor by three lines, paints it, lets the event loop
// hand its laid-out lines to the margin, which places the pins again from
// the line anchors, and paints the margin. The argument is how many lines the 50
// suggestions spread over, from line 10 so that the first frame shows one:
// the whole file (a pin on screen now and then, as a real pass leaves
// them), or 200 lines, which the scroll sweeps again and again with pins
// on screen in every frame. Pins are counted on
// screen after every frame, so a margin that places none is an error, not a
// fast figure. Reported: the shortest, median and longest frame (goal: 60
// frames a second, so under 16.7 ms) and the pins shown per frame.
void BM_WritingMarginScroll(benchmark::State& state) {
  const int spread = int(state.range(0));
  application();
  World world;
  world.service.on("GET", "/api/v1/writings/w1/suggestions",
                   test::FixtureReply::json(200, suggestions(50, spread, 10).dump()));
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
  // The scroll bar counts lines: the sweep turns back at the last pinned line.
  const int turn = std::min(bar->maximum(), spread);
  bar->setValue(0);
  std::vector<double> frames;
  qint64 shownTotal = 0;
  int shownMost = 0;
  int framesWithPins = 0;
  for (auto _ : state) {
    QElapsedTimer frame;
    frame.start();
    bar->setValue(bar->value() + 3 > turn ? 0 : bar->value() + 3);
    page->editorBody()->repaint();
    // The editor hands its laid-out lines to the margin on the next turn of
    // the event loop; without that turn the pins never leave where the
    // first layout put them (nowhere, before the text was laid out).
    QCoreApplication::processEvents();
    page->margin()->repaint();
    frames.push_back(double(frame.nsecsElapsed()) / 1e6);
    state.PauseTiming();
    int shown = 0;
    for (SuggestionPin* pin : page->margin()->pins()) shown += pin->isVisible();
    shownTotal += shown;
    shownMost = std::max(shownMost, shown);
    framesWithPins += shown > 0;
    state.ResumeTiming();
  }
  if (framesWithPins == 0) {
    state.SkipWithError("no pin was on screen while scrolling");
    return;
  }
  std::sort(frames.begin(), frames.end());
  state.counters["shortest_frame_ms"] = frames.front();
  state.counters["median_frame_ms"] = frames[frames.size() / 2];
  state.counters["longest_frame_ms"] = frames.back();
  state.counters["pins_placed"] = double(page->margin()->pins().size());
  state.counters["pins_on_screen_mean"] = double(shownTotal) / double(frames.size());
  state.counters["pins_on_screen_most"] = shownMost;
  state.counters["frames_with_pins"] = framesWithPins;
  page.reset();
}
BENCHMARK(BM_WritingMarginScroll)
    ->ArgName("spread_lines")
    ->Arg(kLines)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
}  // namespace quorvel
