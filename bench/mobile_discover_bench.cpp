// The phone and tablet Discover list over a seed of 2,000 candidates, beside
// the desktop's candidate list over the same candidates in the same run.
//
// Building the list: the cards handed to the list and its first screen laid
// out and painted, what the user waits for after a load. Its floor is the
// desktop list doing the same at its own size.
//
// One frame of a fling: the list moved by a flick's step (about a card and a
// half) and the viewport painted, with the cards that come into view measured
// for the first time on the first pass. Phone at 390 by 844 (the list fills
// the screen), tablet at 1366 by 1024 (the list column is 400 wide). Floor:
// the desktop list's scroll frame at 404 by 800.
//
// The mobile list lays out a batch of cards a turn after its first screen;
// the longest such turn is reported beside the build.
//
// A keystroke in the question box: the list over a question seed with the
// same 2,000 candidates, typed into at a person's pace (a key every 60 ms,
// bench/paced_typing.h), each key timed from its event through its turn to
// the painted window. Every key rebuilds the list's header and rows from the
// controller, as the seed card's sub-line and the search button follow the
// typing. Floor: the same typing into a bare three-line QPlainTextEdit in a
// window of the same size.
//
// The aims: every figure under 16 ms, the list's within twice the desktop's;
// the bare box is the keystroke's floor. Times are wall-clock.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <QPlainTextEdit>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/discover/discover_card.h"
#include "features/discover/discover_actions.h"
#include "features/projects/project_controllers.h"
#include "fixture_service.h"
#include "launch/native_launch.h"
#include "paced_typing.h"
#include "state/app_host.h"
#include "state/project_session.h"
#include "state/session_host.h"
#include "ui/discover/discover_card_list.h"
#include "ui/discover/discover_list.h"

namespace quorvel {
namespace {

constexpr int kCandidates = 2000;

Json benchCandidate(int i) {
  Json c = {{"work_id", "W" + std::to_string(i)},
            {"title", "Typesetting tables and graphs with TeX, part " + std::to_string(i)},
            {"authors", Json::array({"Donald E. Knuth", "Leslie Lamport", "Oren Patashnik"})},
            {"author_line", "Donald E. Knuth, Leslie Lamport, Oren Patashnik"},
            {"year", 1970 + i % 55},
            {"venue", i % 5 == 0 ? "TUGboat" : "Addison-Wesley"},
            {"cited_by", (i * 37) % 12000},
            {"score", (i * 13) % 100},
            {"band", "Good match"},
            {"why", "Cites two papers of the brief and shares its notation."},
            {"source_name", "OpenAlex"},
            {"open_access", i % 3 == 0}};
  if (i % 7 == 0) c["links"] = Json::array({Json{{"kind", "co_cited"}, {"count", 3}}});
  if (i % 11 == 0) c["triage"] = {{"state", "shortlisted"}};
  if (i % 17 == 0) c["triage"] = {{"state", "dismissed"}};
  if (i % 23 == 0) c["in_library"] = {{"paper_id", i}};
  return c;
}

const QList<Candidate>& candidates() {
  static const QList<Candidate> value = [] {
    QList<Candidate> out;
    for (int i = 1; i <= kCandidates; ++i) out.append(Candidate::fromJson(benchCandidate(i)));
    return out;
  }();
  return value;
}

// Fresh candidate objects each time: a new view gives new objects, so no
// measure is reused across builds.
QList<Candidate> freshCandidates() {
  QList<Candidate> out;
  out.reserve(kCandidates);
  for (const Candidate& c : candidates()) out.append(Candidate::fromJson(Json(*c.raw())));
  return out;
}

// The phone and tablet form draws with the touch type scale.
void touchTheme(QWidget* widget) { setWidgetTheme(widget, buildQuorvelTheme(QuorvelTokens::light(), true)); }

QSize mobileListSize(bool tablet) { return tablet ? QSize(400, 1024) : QSize(390, 844); }

void paintOnce(QWidget* viewport, QImage& image) {
  viewport->render(&image);
  benchmark::DoNotOptimize(image.bits());
}

// ---- Building

void BM_MobileListBuild(benchmark::State& state) {
  const bool tablet = state.range(0) == 1;
  QImage image(mobileListSize(tablet), QImage::Format_ARGB32_Premultiplied);
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QList<Candidate> list = freshCandidates();
    auto view = std::make_unique<mobile::DiscoverCardList>();
    touchTheme(view.get());
    view->resize(mobileListSize(tablet));
    view->show();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    view->cardModel().setCandidates(std::move(list));
    view->doItemsLayout();
    paintOnce(view->viewport(), image);
    state.PauseTiming();
    // The rest is laid out a batch a turn: the longest of those turns, each
    // with the repaint the offscreen platform runs.
    for (int turn = 0; turn < 100; ++turn) {
      QElapsedTimer timer;
      timer.start();
      QCoreApplication::processEvents();
      longest = std::max(longest, double(timer.nsecsElapsed()) / 1e6);
    }
    view.reset();
    state.ResumeTiming();
  }
  state.counters["longest_batch_turn_ms"] = longest;
  state.SetLabel(tablet ? "tablet 400x1024" : "phone 390x844");
}
BENCHMARK(BM_MobileListBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DesktopListBuild(benchmark::State& state) {
  QImage image(QSize(404, 800), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    QList<DiscoverCardRow> rows;
    for (const Candidate& c : freshCandidates()) rows.append({c, QStringLiteral("Methods")});
    auto model = std::make_unique<DiscoverCardModel>();
    DiscoverCardContext context;
    context.canAdd = context.canEdit = context.canSpend = true;
    model->setContext(context);
    auto view = std::make_unique<DiscoverCardList>(*model);
    view->resize(404, 800);
    view->show();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    model->setRows(std::move(rows));
    view->doItemsLayout();
    paintOnce(view->viewport(), image);
    state.PauseTiming();
    view.reset();
    model.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DesktopListBuild)->Unit(benchmark::kMillisecond);

// ---- Flinging

struct MobileWorld {
  explicit MobileWorld(bool tablet) {
    touchTheme(&list);
    list.resize(mobileListSize(tablet));
    list.show();
    list.cardModel().setCandidates(candidates());
    list.cardModel().setSelected(QStringLiteral("W1"));
    list.doItemsLayout();
    // Batched layout goes on a batch a turn: let it finish.
    for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
  }
  mobile::DiscoverCardList list;
};

struct DesktopWorld {
  DesktopWorld() : list(model) {
    QList<DiscoverCardRow> rows;
    for (const Candidate& c : candidates()) rows.append({c, QStringLiteral("Methods")});
    DiscoverCardContext context;
    context.canAdd = context.canEdit = context.canSpend = true;
    context.selectedId = QStringLiteral("W1");
    model.setContext(context);
    model.setRows(std::move(rows));
    list.resize(404, 800);
    list.show();
    QCoreApplication::processEvents();
    list.doItemsLayout();
  }
  DiscoverCardModel model;
  DiscoverCardList list;
};

std::unique_ptr<MobileWorld> phoneWorld;
std::unique_ptr<MobileWorld> tabletWorld;
std::unique_ptr<DesktopWorld> desktopWorld;

void scrollFrames(benchmark::State& state, QAbstractScrollArea& area, int step) {
  QScrollBar* bar = area.verticalScrollBar();
  QImage image(area.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int frame = 0;
  for (auto _ : state) {
    bar->setValue((frame++ * step) % std::max(1, bar->maximum()));
    paintOnce(area.viewport(), image);
  }
}

void BM_MobileFlingFrame(benchmark::State& state) {
  const bool tablet = state.range(0) == 1;
  auto& world = tablet ? tabletWorld : phoneWorld;
  if (!world) world = std::make_unique<MobileWorld>(tablet);
  scrollFrames(state, world->list, 300);
  state.SetLabel(tablet ? "tablet 400x1024" : "phone 390x844");
}
BENCHMARK(BM_MobileFlingFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DesktopScrollFrame(benchmark::State& state) {
  if (!desktopWorld) desktopWorld = std::make_unique<DesktopWorld>();
  scrollFrames(state, desktopWorld->list, 180);
}
BENCHMARK(BM_DesktopScrollFrame)->Unit(benchmark::kMillisecond);

// ---- A keystroke in the question box

class BenchOnline final : public SessionHost {
 public:
  [[nodiscard]] bool isOnline() const override { return true; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return QStringLiteral("u1"); }
};

class BenchQuietHost final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return false; }
  void showMessage(const QString&, const MessageOptions&) override {}
  void notify(const QString&, const QString&, bool) override {}
  using AppHost::showMessage;
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
};

bool benchSpin(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The list over a question seed of the 2,000 candidates, served in-process.
struct WordsWorld {
  explicit WordsWorld(QSize size) {
    Json view = {
        {"seed", {{"kind", "words"}, {"q", "deep stacks"}}},
        {"seed_key", "words:deep stacks"},
        {"seeds", Json::array({Json{{"kind", "brief"}, {"label", "The project brief"}},
                               Json{{"kind", "words"}, {"label", "A question"}, {"sub", "Describe it"}}})},
        {"sources", Json::array({Json{{"id", "openalex"}, {"name", "OpenAlex"}, {"watched", true}}})},
        {"scan", {{"status", "done"}, {"progress", 100}, {"scanned", 4000}}},
        {"add_cost", 40},
        {"scan_cost", 1}};
    Json listed = Json::array();
    for (int i = 1; i <= kCandidates; ++i) listed.push_back(benchCandidate(i));
    view["candidates"] = std::move(listed);
    service.on("GET", "/api/v1/projects/p1/discover", test::FixtureReply::json(200, view.dump()));
    session = std::make_unique<ProjectSession>(api, online, std::nullopt, QStringLiteral("p1"));
    controller = &mobile::discoverControllerFor(ProjectControllers(*session), QStringLiteral("deep stacks"));
    loaded = benchSpin([&] { return controller->view().has_value(); });
    touchTheme(&window);
    window.resize(size);
    list = new mobile::DiscoverList(*controller, mobile::DiscoverActions(*controller, quiet, online, {}),
                                    quiet, QStringLiteral("Thesis background"), &window);
    list->resize(size.width() > 1000 ? QSize(400, size.height()) : size);
    window.show();
    for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
    list->wordsBox()->setFocus();
    list->wordsBox()->moveCursor(QTextCursor::End);
  }
  ~WordsWorld() {
    delete list;
    session->dispose();
    service.release();
  }
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1")};
  QuorvelApi api{client};
  BenchOnline online;
  BenchQuietHost quiet;
  std::unique_ptr<ProjectSession> session;
  DiscoverController* controller = nullptr;
  bool loaded = false;
  QWidget window;
  mobile::DiscoverList* list = nullptr;
};

void BM_WordsBoxKeystroke(benchmark::State& state) {
  const bool tablet = state.range(0) == 1;
  WordsWorld world(tablet ? QSize(1366, 1024) : QSize(390, 844));
  if (!world.loaded || !world.list->wordsBox()->isVisible()) {
    state.SkipWithError("the question seed did not load");
    return;
  }
  for (auto _ : state) {
    bench::PacedTyping run = bench::typeEvery60ms(
        world.list->wordsBox(), [] { QCoreApplication::processEvents(); }, [&] { world.window.repaint(); });
    bench::reportTyping(state, run);
  }
  state.counters["cards"] = double(world.list->cards()->cardModel().rowCount());
  state.SetLabel(tablet ? "tablet 1366x1024, list 400 wide" : "phone 390x844");
}
BENCHMARK(BM_WordsBoxKeystroke)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The floor: the same typing into a bare three-line box in a window of the same size.
void BM_BareBoxKeystroke(benchmark::State& state) {
  const bool tablet = state.range(0) == 1;
  QWidget window;
  touchTheme(&window);
  window.resize(tablet ? QSize(1366, 1024) : QSize(390, 844));
  auto* box = new QPlainTextEdit(&window);
  box->setGeometry(16, 200, (tablet ? 400 : 390) - 32, 66);
  box->setPlainText(QStringLiteral("deep stacks"));
  window.show();
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  box->setFocus();
  box->moveCursor(QTextCursor::End);
  for (auto _ : state) {
    bench::PacedTyping run = bench::typeEvery60ms(
        box, [] { QCoreApplication::processEvents(); }, [&] { window.repaint(); });
    bench::reportTyping(state, run);
  }
  state.SetLabel(tablet ? "tablet 1366x1024" : "phone 390x844");
}
BENCHMARK(BM_BareBoxKeystroke)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void dropWorlds() {
  phoneWorld.reset();
  tabletWorld.reset();
  desktopWorld.reset();
}

}  // namespace
}  // namespace quorvel

// The application outlives every widget and ends before the exit handlers run.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  quorvel::prepareViews(QStringLiteral(QUORVEL_ASSETS_DIR));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  quorvel::dropWorlds();
  benchmark::Shutdown();
  return 0;
}
