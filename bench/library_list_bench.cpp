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
// Times are wall-clock.

#include <QAbstractListModel>
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>

#include "desktop/pages/library/paper_list_model.h"
#include "desktop/pages/library/paper_list_view.h"
#include "features/library/library_selection.h"
#include "features/library/offline_library_filter.h"

namespace quorvel {
namespace {

constexpr int kPapers = 10000;
constexpr int kOnlinePage = 100;
const QDateTime kNow(QDate(2026, 3, 31), QTime(10, 0), QTimeZone::utc());

Paper makePaper(int i, const char* wording = "A study of library paging number ") {
  Json tags = Json::array({Json{{"id", 1}, {"name", "methods"}, {"color", "blue"}}});
  if (i % 3 == 0) tags.push_back(Json{{"id", 2}, {"name", "to read"}, {"color", "orange"}});
  return Paper::fromJson(Json{
      {"id", i},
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
      {"has_file", true}});
}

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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  quorvel::dropWorlds();
  benchmark::Shutdown();
  return 0;
}
