// The credit ledger's "all" view as the Activity section shows it, offscreen
// at 720 by 800, with 39 pages of 50 movements (1,950 rows) already shown:
//
// - the 40th page asked for, answered by a local service, its rows checked
//   against the rows shown (the seam rule), appended to the list's model and
//   the first frame with them painted; beside a bare QListView over a plain
//   string model given the same page through the same client and drawing the
//   same frame.
// - one frame of a scroll over the 2,000 rows (120 pixels moved and the
//   visible part drawn) through the section's delegate inside the tab's
//   scroll area; beside the bare QListView scrolling the same rows.
//
// Goal: each within twice its bare alternative, and under 16 ms a frame.
// Times are wall-clock.

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/clock.h"
#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/account/account_credits_tab.h"
#include "features/account/credit_activity_controller.h"
#include "fixture_service.h"
#include "state/app_host.h"

namespace quorvel {
namespace {

constexpr int kPageRows = 50;
constexpr int kPages = 40;

// Runs a task to its end on the event loop.
template <class T>
T run(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}
void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

void drawFrame(QWidget* viewport) {
  QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  viewport->render(&image);
  benchmark::DoNotOptimize(image.bits());
}

class QuietHost final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString&, const MessageOptions&) override {}
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
};

// A ledger of 2,000 movements, paged by offset.
struct Service {
  Service() : client(QString::fromStdString(service.origin() + "/api/v1"), Clock::system()), api(client) {
    service.onRequest("GET", "/api/v1/billing/credits/ledger", [](const test::RecordedRequest& request) {
      auto number = [&](const char* key) {
        const auto found = request.params.find(key);
        return found == request.params.end() ? 0 : std::stoi(found->second);
      };
      const int offset = number("offset");
      const int limit = number("limit");
      nlohmann::json entries = nlohmann::json::array();
      for (int i = offset; i < std::min(offset + limit, kPageRows * kPages); ++i)
        entries.push_back({{"when", "2026-12-01T10:00:00Z"},
                           {"task", "Summary of paper " + std::to_string(i)},
                           {"target", "Paper " + std::to_string(i)},
                           {"project_name", "Thesis"},
                           {"icon", i % 2 ? "file-text" : "sparkles"},
                           {"amount", i % 7 ? -4 : 200},
                           {"balance_after", 5000 - i}});
      return test::FixtureReply::json(
          200,
          nlohmann::json{{"entries", entries}, {"has_more", offset + limit < kPageRows * kPages}}.dump());
    });
  }
  test::FixtureService service;
  ApiClient client;
  QuorvelApi api;
};

Service& world() {
  static auto* made = new Service;
  return *made;
}

// The section's parts: the controller, the model and delegate in the list,
// the list at its full height inside the tab's scroll area.
struct Section {
  Section() : controller(world().api, host, Clock::system()) {
    list = new QListView;
    list->setModel(&model);
    list->setItemDelegate(new LedgerDelegate(list));
    list->setUniformItemSizes(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setWidget(list);
    scroll.resize(720, 800);
    scroll.show();
    QObject::connect(&controller, &ChangeNotifier::changed, [this] {
      model.setRows(controller.rows());
      list->setFixedSize(700, int(controller.rows().size()) * LedgerDelegate::kRowHeight);
    });
    run(controller.load());
    run(controller.showMore());  // recent → all (fewer than 11 in no cycle here)
    while (controller.rows().size() < kPageRows * (kPages - 1)) run(controller.showMore());
    QCoreApplication::processEvents();
  }
  QuietHost host;
  CreditActivityController controller;
  LedgerModel model{Clock::system()};
  QListView* list;
  QScrollArea scroll;
};

struct Bare {
  Bare() {
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.resize(720, 800);
    view.show();
    QStringList rows;
    const nlohmann::json first = run(world().api.credits.ledger(kPageRows * (kPages - 1), 0));
    for (const auto& entry : first.at("entries"))
      rows << QString::fromStdString(entry.at("task").get<std::string>());
    model.setStringList(rows);
    QCoreApplication::processEvents();
  }
  QStringListModel model;
  QListView view;
};

void BM_FortiethPage(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto section = std::make_unique<Section>();
    drawFrame(section->scroll.viewport());
    state.ResumeTiming();
    run(section->controller.showMore());
    QCoreApplication::processEvents();
    section->scroll.verticalScrollBar()->setValue(section->scroll.verticalScrollBar()->maximum());
    drawFrame(section->scroll.viewport());
    state.PauseTiming();
    if (section->controller.rows().size() != kPageRows * kPages)
      state.SkipWithError("the page was not appended");
    section.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FortiethPage)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_FortiethPage_BareList(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto bare = std::make_unique<Bare>();
    drawFrame(bare->view.viewport());
    state.ResumeTiming();
    const nlohmann::json page = run(world().api.credits.ledger(kPageRows, kPageRows * (kPages - 1)));
    const int at = bare->model.rowCount();
    bare->model.insertRows(at, int(page.at("entries").size()));
    int row = at;
    for (const auto& entry : page.at("entries"))
      bare->model.setData(bare->model.index(row++),
                          QString::fromStdString(entry.at("task").get<std::string>()));
    QCoreApplication::processEvents();
    bare->view.scrollToBottom();
    drawFrame(bare->view.viewport());
    state.PauseTiming();
    bare.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FortiethPage_BareList)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_ScrollFrame(benchmark::State& state) {
  Section section;
  run(section.controller.showMore());
  QCoreApplication::processEvents();
  QScrollBar* bar = section.scroll.verticalScrollBar();
  int value = 0;
  for (auto _ : state) {
    value = value + 120 > bar->maximum() ? 0 : value + 120;
    bar->setValue(value);
    drawFrame(section.scroll.viewport());
  }
  state.counters["rows"] = double(section.controller.rows().size());
}
BENCHMARK(BM_ScrollFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ScrollFrame_BareList(benchmark::State& state) {
  Bare bare;
  QStringList rows = bare.model.stringList();
  for (int i = int(rows.size()); i < kPageRows * kPages; ++i)
    rows << QStringLiteral("Summary of paper %1").arg(i);
  bare.model.setStringList(rows);
  QCoreApplication::processEvents();
  QScrollBar* bar = bare.view.verticalScrollBar();
  int value = 0;
  for (auto _ : state) {
    value = value + 120 > bar->maximum() ? 0 : value + 120;
    bar->setValue(value);
    drawFrame(bare.view.viewport());
  }
  state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_ScrollFrame_BareList)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  quorvel::setAssetsDirectory(QStringLiteral(QUORVEL_ASSETS_DIR));
  quorvel::registerQuorvelFonts();
  quorvel::applyApplicationTheme(quorvel::buildDesktopTheme(quorvel::Brightness::light, {}));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
