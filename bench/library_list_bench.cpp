// The library's paper list with 10,000 papers loaded, offscreen at 1120 by
// 800: one frame of a scroll (the rows that come into view laid out and
// painted), a pick that changes the selection (the notification, the model's
// change and the repaint of the rows on screen), and the selection's
// `contains` over 10,000 picked ids (constant time whatever the count).
// Times are wall-clock.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include "desktop/pages/library/library_selection.h"
#include "desktop/pages/library/paper_list_model.h"
#include "desktop/pages/library/paper_list_view.h"

namespace quorvel {
namespace {

constexpr int kPapers = 10000;

QApplication& application() {
  static int argc = 1;
  static char name[] = "library_list_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// A whole view loaded at once, as a library of 10,000 papers is after
// select-all loaded its pages.
class StaticSource : public PaperListSource {
 public:
  StaticSource() {
    for (int i = 1; i <= kPapers; ++i) {
      Json tags = Json::array({Json{{"id", 1}, {"name", "methods"}, {"color", "blue"}}});
      if (i % 3 == 0) tags.push_back(Json{{"id", 2}, {"name", "to read"}, {"color", "orange"}});
      _papers.append(Paper::fromJson(Json{{"id", i},
                                          {"title", "A study of library paging number " + std::to_string(i) +
                                                        " with a title long enough to wrap"},
                                          {"authors", Json::array({Json{{"full_name", "Ada Lovelace"}},
                                                                   Json{{"full_name", "Charles Babbage"}},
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
                                          {"has_file", true}}));
    }
  }
  [[nodiscard]] const QList<Paper>& papers() const override { return _papers; }
  [[nodiscard]] qint64 total() const override { return kPapers; }
  [[nodiscard]] bool hasMore() const override { return false; }
  [[nodiscard]] bool loading() const override { return false; }
  [[nodiscard]] bool loadingMore() const override { return false; }
  void loadMore() override {}

 private:
  QList<Paper> _papers;
};

struct ListWorld {
  ListWorld() : model(source, selection), view(model) {
    view.resize(1120, 800);
    view.setShowAbstracts(true);
    view.show();
    QCoreApplication::processEvents();
    view.doItemsLayout();
  }
  void frame() {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  StaticSource source;
  LibrarySelection selection;
  PaperListModel model;
  PaperListView view;
};

ListWorld& world() {
  application();
  static ListWorld w;
  return w;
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
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMicrosecond);

// The pick alone, without the repaint: notification and model change.
void BM_SelectionToggleOnly(benchmark::State& state) {
  ListWorld& w = world();
  w.selection.enter();
  const Paper& paper = w.source.papers().at(kPapers / 2);
  for (auto _ : state) w.selection.toggle(paper.id(), paper);
  w.selection.leave();
}
BENCHMARK(BM_SelectionToggleOnly)->Unit(benchmark::kMicrosecond);

// `contains` with n ids picked: flat in n.
void BM_Contains(benchmark::State& state) {
  application();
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

}  // namespace
}  // namespace quorvel
