// A writing's file tree over 5,000 nodes (50 folders two levels deep, all
// expanded, with files of mixed case), in the sidebar's scroll area at 260 by
// 800, offscreen:
//
// - The rows as the tree computes them on every reload, beside the floor of a
//   plain sort of the same paths in lower case, the least any ordering of
//   them costs.
// - A reload, whole: the new input, the rows computed and placed, the scroll
//   area laid out and its first frame painted; beside the floor of a bare
//   list: the same paths sorted plainly, and a bare widget of the same height
//   in the same scroll area drawing the names of the rows in view.
// - The pointer moving from one row to another: the event and the frame
//   after it, beside the bare widget repainting for its own hovered row.
//
// Goals: the rows within 5 ms; a reload's frame and a hover's under 16 ms.
//
// Release, 15 cores, min/median of seven runs interleaved at random (ms):
//   Before, the rows alone (as the benchmark was), load 12.2 to 12.8: the
//   rows 3.82/3.83 against the plain sort's 2.69/2.72 (1.42x): goal met.
//   Before, the whole benchmark, load 10.5 to 15.7: a reload 292/309 against
//   the bare list's 3.51/5.42, a hover 237/310 against 0.65/1.00: goal
//   missed by far. The tree painted every one of its 5,000 rows at each
//   frame, in view or not, and its hover's fade asks for a frame at every
//   tick of the clock.
//   After (the tree paints only the rows the exposed part reaches), load
//   12.3 to 13.4: the rows 3.99/4.10 against 2.68/2.81 (1.49x/1.46x); a
//   reload 5.95/6.79 against 3.57/3.71 (1.67x/1.83x), a hover 1.21/1.31
//   against 0.67/0.70 (1.8x/1.9x): goals met.
//   Measured again (rows reported at 11.9 ms and a reload's frame at 18.4 in
//   another run), medians of three at load 10.8: the rows 3.91 against the
//   plain sort's 2.62 (1.49x), a reload 6.68 against 3.54 (1.89x), a hover
//   1.12 against 0.67 (1.7x): goals met, the same ratios as above. The
//   threefold figures did not reproduce; their floors were not recorded, so
//   a slower run cannot be told from a slower tree.
// Two quiet whole-set runs (release, 31 Dec 2026, load 1.0, nothing else
// running, every bench once a set): rows 3.75 / 3.78 ms against the
// plain sort's 2.57 / 2.55 (under 5 ms: met); a reload's frame 5.6 / 6.0
// against the bare list's 3.39 / 3.43 and a hover 1.18 / 1.2 (under 16:
// met).

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/writing/file_tree.h"
#include "features/writing/writing_tree.h"

namespace quorvel {
namespace {

constexpr int kNodes = 5000;
const QSize kSidebar(260, 800);

struct Fixture {
  QList<WritingFileNode> files;
  QSet<QString> expanded;
  QStringList paths;
};

const Fixture& fixture() {
  static const Fixture made = [] {
    Fixture f;
    for (int folder = 0; folder < 50; ++folder) {
      const QString outer = QStringLiteral("Part%1").arg(folder);
      const QString inner = outer + QStringLiteral("/sub%1").arg(folder % 7);
      for (const QString& path : {outer, inner}) {
        f.files << WritingFileNode::fromJson(
            Json{{"id", path.toStdString()}, {"path", path.toStdString()}, {"kind", "folder"}});
        f.expanded.insert(path);
      }
    }
    for (int i = 0; f.files.size() < kNodes; ++i) {
      const QString folder = QStringLiteral("Part%1").arg(i % 50) +
                             (i % 2 ? QStringLiteral("/sub%1").arg(i % 50 % 7) : QString());
      const QString path =
          folder + (i % 3 ? QStringLiteral("/Chapter-%1.tex") : QStringLiteral("/figure_%1.png")).arg(i);
      f.files << WritingFileNode::fromJson(Json{{"id", "f" + std::to_string(i)},
                                                {"path", path.toStdString()},
                                                {"kind", i % 3 ? "text" : "binary"}});
    }
    for (const WritingFileNode& node : f.files) f.paths << node.path();
    return f;
  }();
  return made;
}

void BM_TreeRows5000(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(treeRows(f.files, f.expanded));
}
BENCHMARK(BM_TreeRows5000)->Unit(benchmark::kMillisecond);

QStringList plainSort(const QStringList& paths) {
  QStringList sorted = paths;
  for (QString& path : sorted) path = path.toLower();
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

void BM_PlainSortOfThePaths(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(plainSort(f.paths));
}
BENCHMARK(BM_PlainSortOfThePaths)->Unit(benchmark::kMillisecond);

void drawFrame(QWidget* viewport) {
  QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  viewport->render(&image);
  benchmark::DoNotOptimize(image.bits());
}

// A scroll area as the sidebar's: its content a column that holds the list,
// scrolled a third of the way down.
struct Sidebar {
  explicit Sidebar(QWidget* list) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(4, 0, 4, 8);
    layout->setSpacing(0);
    layout->addWidget(list);
    layout->addStretch(1);
    area.setWidgetResizable(true);
    area.setFrameShape(QFrame::NoFrame);
    area.setWidget(column);
    area.resize(kSidebar);
    area.show();
    QCoreApplication::processEvents();
  }
  void scrollToAThird() {
    QCoreApplication::processEvents();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 3);
    QCoreApplication::processEvents();
  }
  void frame() { drawFrame(area.viewport()); }
  QScrollArea area;
};

FileTreeInput treeInput() {
  const Fixture& f = fixture();
  return {.format = WritingFormat::latex,
          .files = f.files,
          .activeFileId = QStringLiteral("f7"),
          .expandedFolders = f.expanded,
          .canEdit = true,
          .online = true};
}

struct TreeWorld {
  TreeWorld() : sidebar(tree = new FileTree) {
    tree->setInput(treeInput());
    sidebar.scrollToAThird();
    sidebar.frame();
  }
  FileTree* tree;
  Sidebar sidebar;
};

TreeWorld& treeWorld() {
  static auto* world = new TreeWorld;
  return *world;
}

// The floor's list: the names of a plain sort, each on a row of the tree's
// height, only the rows in view drawn, the hovered one on a tint.
class BareList final : public QWidget {
 public:
  void setPaths(QStringList paths) {
    _paths = std::move(paths);
    setFixedHeight(int(_paths.size()) * (FileTree::rowHeight + FileTree::gap));
    update();
  }
  void setHovered(int row) {
    _hovered = row;
    update();
  }
  [[nodiscard]] int rowAt(int y) const { return y / (FileTree::rowHeight + FileTree::gap); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const QuorvelTokens& tokens = QuorvelTokens::light();
    painter.setFont(QuorvelType(tokens, false).sans(13).font());
    painter.setPen(tokens.ink);
    const int step = FileTree::rowHeight + FileTree::gap;
    const int first = std::max(0, event->rect().top() / step);
    const int last = std::min(int(_paths.size()) - 1, event->rect().bottom() / step);
    for (int row = first; row <= last; ++row) {
      const QRect rect(0, row * step, width(), FileTree::rowHeight);
      if (row == _hovered) painter.fillRect(rect, tokens.rowHover);
      painter.drawText(rect.adjusted(28, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, _paths.at(row));
    }
  }

 private:
  QStringList _paths;
  int _hovered = -1;
};

struct BareWorld {
  BareWorld() : sidebar(list = new BareList) {
    list->setPaths(plainSort(fixture().paths));
    sidebar.scrollToAThird();
    sidebar.frame();
  }
  BareList* list;
  Sidebar sidebar;
};

BareWorld& bareWorld() {
  static auto* world = new BareWorld;
  return *world;
}

// A reload: the same files again (a reload of the writing), as a new input.
void BM_TreeReload(benchmark::State& state) {
  TreeWorld& w = treeWorld();
  for (auto _ : state) {
    w.tree->setInput(treeInput());
    QCoreApplication::processEvents();
    w.sidebar.frame();
  }
  state.counters["rows"] = double(w.tree->rows().size());
}
BENCHMARK(BM_TreeReload)->Unit(benchmark::kMillisecond);

void BM_TreeReload_BareList(benchmark::State& state) {
  BareWorld& w = bareWorld();
  for (auto _ : state) {
    w.list->setPaths(plainSort(fixture().paths));
    QCoreApplication::processEvents();
    w.sidebar.frame();
  }
}
BENCHMARK(BM_TreeReload_BareList)->Unit(benchmark::kMillisecond);

// The pointer on one row in view, then the next, each move and its frame.
QPoint inView(const QScrollArea& area, QWidget* list, int step) {
  const QPoint top = list->mapFrom(area.viewport(), QPoint(60, 0));
  return top + QPoint(0, 200 + (step % 2) * (FileTree::rowHeight + FileTree::gap));
}

void BM_TreeHover(benchmark::State& state) {
  TreeWorld& w = treeWorld();
  int step = 0;
  for (auto _ : state) {
    const QPoint at = inView(w.sidebar.area, w.tree, step++);
    QMouseEvent move(QEvent::MouseMove, at, w.tree->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(w.tree, &move);
    QCoreApplication::processEvents();
    w.sidebar.frame();
  }
}
BENCHMARK(BM_TreeHover)->Unit(benchmark::kMillisecond);

void BM_TreeHover_BareList(benchmark::State& state) {
  BareWorld& w = bareWorld();
  int step = 0;
  for (auto _ : state) {
    w.list->setHovered(w.list->rowAt(inView(w.sidebar.area, w.list, step++).y()));
    QCoreApplication::processEvents();
    w.sidebar.frame();
  }
}
BENCHMARK(BM_TreeHover_BareList)->Unit(benchmark::kMillisecond);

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
