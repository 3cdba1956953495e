// The library's paper list with 10,000 papers loaded, offscreen at 1120 by
// 800: one frame of a scroll (the rows that come into view laid out and
// painted), a pick that changes the selection (the notification, the model's
// change and the repaint of the rows on screen), and the selection's
// `contains` over 10,000 picked ids (constant time whatever the count).
//
// A keystroke in the filter, whole: offline, the cached papers filtered by the
// new text, the list's model changed, laid out and its first frame painted;
// online, the service's first page of 100 papers for the new text (new
// records, never measured before) replacing the 10,000 rows loaded. Each
// beside the floor: a plain QListView over a plain model of the same papers
// whose row heights are known, given the same filter result or page and
// drawing the same frame.
//
// Through the library controller, over a store that keeps 10,000 or 100,000
// papers and ten smart folders, offline: the keystroke from the moment its
// pause ends (the controller's debounce fires) to the first painted frame of
// the new list, with the smart folders counted as every offline load does;
// the longest turn of the event loop in that time beside it. The floor is a
// plain loop over the same decoded papers in the same order, a plain model
// and a QListView whose row heights are known, drawing the same frame.
//
// Times are wall-clock. Goals: online, a keystroke within 2 times the plain
// list's; offline at 100,000 papers, within 60 ms.
//
// Release, 15 cores, min/median of five runs interleaved at random (ms):
//   Before, load 5.8 to 10.0: online 1.72/1.98 against the plain list's
//   0.90/0.94 (1.92x/2.10x: the goal met at the minimum, missed at the
//   median; 2.70/2.95 against 1.20/1.22 in a busier run); offline 3.81/4.59
//   against 2.64/2.76; a scroll's frame 1.55/1.61, a pick with its repaint
//   1.97/2.13; through the controller offline at 10,000 papers 8.69/9.40
//   (longest turn of the event loop 3.5 to 8.1) against 3.43/4.31, at
//   100,000 22.4/29.5 (longest turn 8.9 to 16.6) against 42.8/44.1 (60 met).
//   Two fifths of a row's paint was its rounded boxes (chips, the score
//   pill), whose borders go through the general stroker.
//   After (a small box is drawn once into an image and copied), load 5.8 to
//   8.5: online 1.08/1.14 against 0.93/0.96 (1.16x/1.19x, goal met);
//   offline 2.98/3.31 against 2.67/3.48; a scroll's frame 0.90/0.95, a pick
//   1.41/1.43; through the controller at 10,000 7.57/8.29 (longest turn 2.9
//   to 3.6) against 3.29/3.66, at 100,000 22.1/24.4 (longest turn 7.8 to
//   8.5) against 38.5/39.4: goals met.

#include <QAbstractListModel>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/app_config.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/library/paper_list_model.h"
#include "desktop/pages/library/paper_list_view.h"
#include "features/library/library_controller.h"
#include "features/library/library_folders.h"
#include "features/library/library_paper_list.h"
#include "features/library/library_selection.h"
#include "features/library/library_view_state.h"
#include "features/library/offline_library_filter.h"
#include "fixture_service.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

constexpr int kPapers = 10000;
constexpr int kOnlinePage = 100;
const QDateTime kNow(QDate(2026, 3, 31), QTime(10, 0), QTimeZone::utc());

Json paperJson(int i, const char* wording = "A study of library paging number ") {
  Json tags = Json::array({Json{{"id", 1}, {"name", "methods"}, {"color", "blue"}}});
  if (i % 3 == 0) tags.push_back(Json{{"id", 2}, {"name", "to read"}, {"color", "orange"}});
  return Json{
      {"id", i},
      {"project_id", "p1"},
      {"title", wording + std::to_string(i) + " with a title long enough to wrap"},
      {"authors", Json::array({Json{{"full_name", "Ada Lovelace"}}, Json{{"full_name", "Charles Babbage"}},
                               Json{{"full_name", "Mary Somerville"}}})},
      {"year", 1990 + i % 35},
      {"created_at", "2026-03-07T10:00:00Z"},
      {"tags", tags},
      {"language", i % 7 == 0 ? "de" : "en"},
      {"research_area", "Computer science"},
      {"summarization_status", i % 4 == 0 ? "processing" : "completed"},
      {"summarization_progress", 40},
      {"significance", 40 + i % 40},
      {"read_state", i % 2 ? "read" : "unread"},
      {"has_file", true}};
}

Paper makePaper(int i) { return Paper::fromJson(paperJson(i)); }

// The service's answer to a query: a page of papers decoded from JSON, so
// every record is new.
QList<Paper> onlinePage(int round) {
  QList<Paper> page;
  for (int i = 1; i <= kOnlinePage; ++i) page.append(makePaper(round * kOnlinePage + i));
  return page;
}

// The papers of a library, and the same papers as the offline filter reads them.
struct Library {
  Library() {
    for (int i = 1; i <= kPapers; ++i) papers.append(makePaper(i));
    for (const Paper& paper : papers) cached.append(OfflinePaper::decode(paper));
  }
  // A keystroke's result: every other one narrows the text, the next widens
  // it again (about 1,100 papers, then all 10,000). The cached papers keep
  // their order under the sort between keystrokes, as the library
  // controller's do.
  [[nodiscard]] QList<Paper> filtered(int keystroke) const {
    OfflineView view;
    view.query = keystroke % 2 == 0 ? QStringLiteral("paging number 1") : QStringLiteral("paging number");
    view.sort = LibrarySort::title;
    view.direction = QStringLiteral("asc");
    return filterOfflinePapers(cached, view, kNow, &order);
  }
  QList<Paper> papers;
  QList<OfflinePaper> cached;
  mutable OfflineOrder order;
};

const Library& library() {
  static const Library value;
  return value;
}

// A whole view loaded at once, as a library of 10,000 papers is after
// select-all loaded its pages; the keystrokes replace its papers.
class StaticSource : public PaperListSource {
 public:
  StaticSource() : _papers(library().papers) {}
  void setPapers(QList<Paper> papers) {
    _papers = std::move(papers);
    emit changed();
  }
  [[nodiscard]] const QList<Paper>& papers() const override { return _papers; }
  [[nodiscard]] qint64 total() const override { return _papers.size(); }
  [[nodiscard]] bool hasMore() const override { return false; }
  [[nodiscard]] bool loading() const override { return false; }
  [[nodiscard]] bool loadingMore() const override { return false; }
  void loadMore() override {}

 private:
  QList<Paper> _papers;
};

void drawFrame(QWidget* viewport) {
  QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  viewport->render(&image);
  benchmark::DoNotOptimize(image.bits());
}

struct ListWorld {
  ListWorld() : model(source, selection), view(model) {
    view.resize(1120, 800);
    view.setShowAbstracts(true);
    view.show();
    QCoreApplication::processEvents();
    view.doItemsLayout();
  }
  void frame() { drawFrame(view.viewport()); }
  StaticSource source;
  LibrarySelection selection;
  PaperListModel model;
  PaperListView view;
};

// The floor: the plainest list Qt has over the same papers, each row's height
// known ahead, each row drawn as its title.
class PlainModel : public QAbstractListModel {
 public:
  void setPapers(QList<Paper> papers) {
    beginResetModel();
    _papers = std::move(papers);
    endResetModel();
  }
  [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(_papers.size());
  }
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole) return _papers.at(index.row()).title();
    if (role == Qt::UserRole) return _papers.at(index.row()).id();
    return {};
  }

 private:
  QList<Paper> _papers;
};

class KnownHeights : public QStyledItemDelegate {
 public:
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {option.rect.width(), 96 + int(index.data(Qt::UserRole).toLongLong() % 3) * 16};
  }
};

struct PlainWorld {
  PlainWorld() {
    model.setPapers(library().papers);
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(1120, 800);
    view.show();
    QCoreApplication::processEvents();
    view.doItemsLayout();
  }
  void frame() { drawFrame(view.viewport()); }
  PlainModel model;
  KnownHeights delegate;
  QListView view;
};

// Made on first use and dropped before the application, in main.
std::unique_ptr<ListWorld> listWorld;
std::unique_ptr<PlainWorld> plainWorld;

ListWorld& world() {
  if (!listWorld) listWorld = std::make_unique<ListWorld>();
  return *listWorld;
}

PlainWorld& plain() {
  if (!plainWorld) plainWorld = std::make_unique<PlainWorld>();
  return *plainWorld;
}

// One frame of a scroll: the list moves by 120 pixels and the viewport is drawn.
void BM_ScrollFrame(benchmark::State& state) {
  ListWorld& w = world();
  QScrollBar* bar = w.view.verticalScrollBar();
  int value = bar->maximum() / 2;
  for (auto _ : state) {
    value = value + 120 > bar->maximum() ? 0 : value + 120;
    bar->setValue(value);
    w.frame();
  }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

// A pick in selection mode: the selection changes, the model tells the view,
// and the rows on screen are drawn again.
void BM_SelectionChange(benchmark::State& state) {
  ListWorld& w = world();
  w.selection.enter();
  QCoreApplication::processEvents();
  const Paper& paper = w.source.papers().at(kPapers / 2);
  for (auto _ : state) {
    w.selection.toggle(paper.id(), paper);
    w.frame();
  }
  w.selection.leave();
  QCoreApplication::processEvents();
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMicrosecond);

// The pick alone, without the repaint: notification and model change.
void BM_SelectionToggleOnly(benchmark::State& state) {
  ListWorld& w = world();
  w.selection.enter();
  const Paper& paper = w.source.papers().at(kPapers / 2);
  for (auto _ : state) w.selection.toggle(paper.id(), paper);
  w.selection.leave();
  QCoreApplication::processEvents();
}
BENCHMARK(BM_SelectionToggleOnly)->Unit(benchmark::kMicrosecond);

// A keystroke offline: filter, model change, layout and the first frame.
void BM_KeystrokeOffline(benchmark::State& state) {
  ListWorld& w = world();
  int keystroke = 0;
  for (auto _ : state) {
    w.source.setPapers(library().filtered(keystroke++));
    QCoreApplication::processEvents();
    w.frame();
  }
  w.source.setPapers(library().papers);
}
BENCHMARK(BM_KeystrokeOffline)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_KeystrokeOffline_PlainList(benchmark::State& state) {
  PlainWorld& w = plain();
  int keystroke = 0;
  for (auto _ : state) {
    w.model.setPapers(library().filtered(keystroke++));
    QCoreApplication::processEvents();
    w.frame();
  }
  w.model.setPapers(library().papers);
}
BENCHMARK(BM_KeystrokeOffline_PlainList)->UseRealTime()->Unit(benchmark::kMillisecond);

// A keystroke online: the answer's first page lands over the 10,000 rows
// loaded, and the list changes, lays out and draws its first frame.
void BM_KeystrokeOnline(benchmark::State& state) {
  ListWorld& w = world();
  int round = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    w.source.setPapers(library().papers);
    QCoreApplication::processEvents();
    w.frame();
    QList<Paper> answer = onlinePage(round++);
    state.ResumeTiming();
    w.source.setPapers(std::move(answer));
    QCoreApplication::processEvents();
    w.frame();
  }
  w.source.setPapers(library().papers);
}
BENCHMARK(BM_KeystrokeOnline)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_KeystrokeOnline_PlainList(benchmark::State& state) {
  PlainWorld& w = plain();
  int round = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    w.model.setPapers(library().papers);
    QCoreApplication::processEvents();
    w.frame();
    QList<Paper> answer = onlinePage(round++);
    state.ResumeTiming();
    w.model.setPapers(std::move(answer));
    QCoreApplication::processEvents();
    w.frame();
  }
  w.model.setPapers(library().papers);
}
BENCHMARK(BM_KeystrokeOnline_PlainList)->UseRealTime()->Unit(benchmark::kMillisecond);

// `contains` with n ids picked: flat in n.
void BM_Contains(benchmark::State& state) {
  LibrarySelection selection;
  QList<qint64> ids;
  for (qint64 i = 1; i <= state.range(0); ++i) ids.append(i);
  selection.setAll(ids, {});
  qint64 probe = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(selection.contains(probe));
    probe = probe * 7 % (state.range(0) + 1) + 1;
  }
}
BENCHMARK(BM_Contains)->Arg(10)->Arg(1000)->Arg(10000);

// ---- Through the controller, offline ----------------------------------------------

void runEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 120000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

class NoApprovalBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl&) override { return false; }
};

// The longest turn of the event loop while it runs: a zero timer fires once a
// turn, so the widest gap between two of its ticks is the longest turn.
class TurnWatch : public QObject {
 public:
  TurnWatch() {
    _timer.setInterval(0);
    connect(&_timer, &QTimer::timeout, this, [this] {
      const qint64 now = _clock.nsecsElapsed();
      _longest = std::max(_longest, now - _last);
      _last = now;
    });
  }
  void start() {
    _clock.start();
    _last = 0;
    _longest = 0;
    _timer.start();
  }
  // Milliseconds; the turn still running counts too.
  double stop() {
    _timer.stop();
    return double(std::max(_longest, _clock.nsecsElapsed() - _last)) / 1e6;
  }

 private:
  QTimer _timer;
  QElapsedTimer _clock;
  qint64 _last = 0;
  qint64 _longest = 0;
};

// Ten smart folders: papers after a year, tagged "methods" or read.
Json smartFolders() {
  Json folders = Json::array();
  for (int i = 0; i < 10; ++i) {
    const Json tagged{
        {"type", "group"},
        {"conjunction", "or"},
        {"conditions",
         Json::array(
             {Json{{"type", "condition"}, {"field", "tag"}, {"operator", "is"}, {"value", "methods"}},
              Json{{"type", "condition"}, {"field", "read_state"}, {"operator", "is"}, {"value", "read"}}})}};
    folders.push_back(Json{{"id", 100 + i},
                           {"name", "Smart " + std::to_string(i)},
                           {"paper_count", 0},
                           {"filter", Json{{"type", "group"},
                                           {"conjunction", "and"},
                                           {"conditions", Json::array({Json{{"type", "condition"},
                                                                            {"field", "year"},
                                                                            {"operator", "after"},
                                                                            {"value", 1990 + i * 3}},
                                                                       tagged})}}}});
  }
  return Json{{"folders", folders}};
}

// The library page's list over the library controller, offline, over an
// encrypted store that keeps `count` papers of project p1.
struct ControllerWorld {
  explicit ControllerWorld(int count) : papers(count) {
    service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = support.path();
    store = QCoro::waitFor(LocalStore::open(std::move(options)));
    QList<RecordWrite> records;
    records.reserve(count);
    for (int i = 1; i <= count; ++i)
      records.append(
          RecordWrite{QStringLiteral("paper"), QString::number(i), paperJson(i), QStringLiteral("p1"), i});
    QCoro::waitFor(store->upsertRecords(std::move(records)));
    QCoro::waitFor(store->upsertRecord(kSmartFoldersKind, QStringLiteral("p1"), smartFolders()));
    auth = std::make_unique<AuthService>(secrets, client, *store, browser,
                                         ApprovalSite{QUrl(QString::fromStdString(service.origin())), true});
    sync = std::make_unique<SyncService>(client, *store);
    push = std::make_unique<PushService>(client, *store);
    app = std::make_unique<AppController>(client, *auth, config, *push, share, *store, *sync);
    app->setNoConnectionCheck([] { return false; });
    service.on("GET", "/health", test::FixtureReply::json(503, "{}"));
    QCoro::waitFor(app->recheckOnline());
    session = std::make_unique<ProjectSession>(api, *app, std::nullopt, QStringLiteral("p1"));
    library = std::make_unique<LibraryController>(api, *app, *session);
    library->setSort(LibrarySort::title);
    library->setDirection(QStringLiteral("asc"));
    source = std::make_unique<LibraryPaperSource>(library->listPart());
    model = std::make_unique<PaperListModel>(*source, selection);
    view = std::make_unique<PaperListView>(*model);
    view->resize(1120, 800);
    view->setShowAbstracts(true);
    view->show();
    QCoro::waitFor(library->loadSmartFolders());
    QCoro::waitFor(library->loadPapers());
    QCoreApplication::processEvents();
    view->doItemsLayout();
  }
  ~ControllerWorld() {
    view.reset();
    model.reset();
    source.reset();
    library->dispose();
    library.reset();
    session->dispose();
    session.reset();
    app.reset();
    push.reset();
    sync.reset();
    auth.reset();
    store.reset();
    service.release();
  }
  [[nodiscard]] bool listed(qint64 generation) const {
    const LibraryPaperList& list = library->listPart();
    return list.loadGeneration() > generation && !list.loading();
  }

  const int papers;
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1")};
  QuorvelApi api{client};
  QTemporaryDir support;
  std::shared_ptr<MemoryCacheKeyStore> secrets = std::make_shared<MemoryCacheKeyStore>();
  std::unique_ptr<LocalStore> store;
  NoApprovalBrowser browser;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<SyncService> sync;
  std::unique_ptr<PushService> push;
  ShareService share;
  AppConfig config = AppConfig::fromValues("http://127.0.0.1:4000/api/v1", std::nullopt, false);
  std::unique_ptr<AppController> app;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  LibrarySelection selection;
  std::unique_ptr<LibraryPaperSource> source;
  std::unique_ptr<PaperListModel> model;
  std::unique_ptr<PaperListView> view;
};

// Every other keystroke narrows the text, the next widens it again.
QString keystrokeQuery(int keystroke) {
  return keystroke % 2 == 0 ? QStringLiteral("paging number 1") : QStringLiteral("paging number");
}

void BM_KeystrokeOfflineController(benchmark::State& state) {
  ControllerWorld w(int(state.range(0)));
  if (w.library->listPart().papers().size() != state.range(0)) {
    state.SkipWithError("the kept papers were not listed");
    return;
  }
  // The debounce's own wait is the same for every list; the time runs from
  // its end.
  QElapsedTimer fired;
  QObject::connect(&w.library->viewPart(), &LibraryViewState::reloadWanted, w.view.get(),
                   [&] { fired.start(); });
  TurnWatch turns;
  double longest = 0;
  double listing = 0;
  qint64 shown = 0;
  int keystroke = 0;
  for (auto _ : state) {
    const qint64 generation = w.library->listPart().loadGeneration();
    w.library->setQuery(keystrokeQuery(keystroke++));
    runEventsUntil([&] { return fired.isValid(); });
    turns.start();
    runEventsUntil([&] { return w.listed(generation); });
    listing += double(fired.nsecsElapsed()) / 1e6;
    QCoreApplication::processEvents();
    drawFrame(w.view->viewport());
    state.SetIterationTime(double(fired.nsecsElapsed()) / 1e9);
    longest = std::max(longest, turns.stop());
    shown += w.model->paperCount();
    fired.invalidate();
  }
  state.counters["longest_turn_ms"] = longest;
  // Of the time, until the list held the new papers (filter and counts).
  state.counters["listed_ms"] = listing / double(std::max<qint64>(1, state.iterations()));
  state.counters["rows"] = double(shown) / double(std::max<qint64>(1, state.iterations()));
}
BENCHMARK(BM_KeystrokeOfflineController)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// The floor: a plain loop over the same decoded papers in the order kept
// for the sort, a plain model and a list whose heights are known.
void BM_KeystrokeOfflineController_PlainList(benchmark::State& state) {
  const int count = int(state.range(0));
  QList<OfflinePaper> cached;
  cached.reserve(count);
  for (int i = 1; i <= count; ++i) cached.append(OfflinePaper::decode(makePaper(i)));
  std::stable_sort(cached.begin(), cached.end(),
                   [](const OfflinePaper& a, const OfflinePaper& b) { return a.title < b.title; });
  PlainWorld w;
  int keystroke = 0;
  qint64 shown = 0;
  for (auto _ : state) {
    const QString query = keystrokeQuery(keystroke++);
    QElapsedTimer took;
    took.start();
    QList<Paper> kept;
    for (const OfflinePaper& paper : cached)
      if (paper.searchText.contains(query)) kept.append(paper.paper);
    shown += kept.size();
    w.model.setPapers(std::move(kept));
    QCoreApplication::processEvents();
    w.frame();
    state.SetIterationTime(double(took.nsecsElapsed()) / 1e9);
  }
  w.model.setPapers(library().papers);
  state.counters["rows"] = double(shown) / double(std::max<qint64>(1, state.iterations()));
}
BENCHMARK(BM_KeystrokeOfflineController_PlainList)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

void dropWorlds() {
  listWorld.reset();
  plainWorld.reset();
}

}  // namespace
}  // namespace quorvel

// The application outlives every widget and ends before the exit handlers
// run: a static QApplication destroyed among them crashed the process.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The rows draw their icons from the shipped assets, as the program's do.
  quorvel::setAssetsDirectory(QStringLiteral(QUORVEL_ASSETS_DIR));
  if (!QFileInfo::exists(quorvel::assetPath(QStringLiteral("icons/star.svg")))) {
    qCritical("No icons in %s: build the assets first", QUORVEL_ASSETS_DIR);
    return 1;
  }
  quorvel::registerQuorvelFonts();
  quorvel::applyApplicationTheme(quorvel::buildDesktopTheme(quorvel::Brightness::light, {}));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  quorvel::dropWorlds();
  benchmark::Shutdown();
  return 0;
}
