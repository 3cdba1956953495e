// The evidence table offscreen at 1,400 by 800 pixels, a 20-paper, 12-column
// table (240 editable cells, each with a value and a quote):
// - built, laid out and painted (what shows in the window), beside Qt's own
//   QTableWidget of the same cells, rows sized to fit (the floor it is held
//   to: within 2x), and a bare grid of 240 QPlainTextEdit holding the same
//   texts;
// - a watch tick that brings the same table again, which the table takes in
//   place (no widget made, no layout redone, nothing painted);
// - the pointer moved onto another cell's field, with its event-loop turn
//   and paint: the table puts an editor there then (the one before put
//   away), beside a bare QPlainTextEdit of that text made and shown at that
//   place (its floor) and Qt's table opening its editor on another cell.
// Release, 15 cores at a load of 8 to 10 (other builds running), seven
// interleaved repetitions (min/median), two runs each:
//   before (widgets per cell: a QPlainTextEdit with its viewport and scroll
//     bars, the evidence link, a layout): build 72.7/75.2 and 75.4/86.5 ms against QTableWidget
//     17.4/18.6 and 17.2/18.3 ms (4.0-4.7x); the 240 bare fields 60.7/61.8
//     and 57.7/59.0 ms; unchanged tick 0.91/0.92 and 0.93/0.94 ms;
//   after (one widget paints the body from layout records; an editor only
//     where the pointer or the focus is): build 7.6/8.3 and 8.0/8.3 ms
//     against QTableWidget 17.9/18.1 and 17.6/19.5 ms (0.42-0.46x: goal met);
//     unchanged tick 0.76/0.77 and 0.76/0.79 ms; pointer onto a field
//     0.50/0.51 and 0.51/0.53 ms against the bare editor's 0.36/0.37 and
//     0.38/0.38 ms (1.4x) and QTableWidget's editor 10.8/11.6 and
//     10.7/12.2 ms. What the build spends now is laying out the 240 values
//     (a third) and painting the rows in view.
//
// Times are wall-clock.

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

#include "desktop/pages/compare/evidence_cell.h"
#include "desktop/pages/compare/evidence_grid.h"
#include "desktop/pages/compare/evidence_table.h"
#include "models/comparison.h"

namespace quorvel {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "evidence_table_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = new QApplication(argc, argv);
  return *app;
}

constexpr int kPapers = 20;
constexpr int kColumns = 12;
constexpr int kWidth = 1400;

QString valueOf(int paper, int column) {
  return QStringLiteral("Reported value %1 of paper %2, long enough to wrap in its column")
      .arg(column)
      .arg(paper);
}

Json comparisonJson() {
  Json papers = Json::array();
  for (int p = 0; p < kPapers; ++p)
    papers.push_back({{"id", 1000 + p}, {"title", "Paper " + std::to_string(p)}, {"year", 2000 + p}});
  return {{"id", "c1"}, {"title", "Bench"}, {"papers", papers}};
}

Json tableJson() {
  Json columns = Json::array();
  for (int c = 0; c < kColumns; ++c)
    columns.push_back({{"key", "k" + std::to_string(c)}, {"label", "Column " + std::to_string(c)}});
  Json rows = Json::array();
  for (int p = 0; p < kPapers; ++p) {
    Json cells = Json::object();
    for (int c = 0; c < kColumns; ++c) {
      cells["k" + std::to_string(c)] = {{"value", valueOf(p, c).toStdString()},
                                        {"quote", "A quote from page " + std::to_string(c + 1)},
                                        {"page", c + 1},
                                        {"reported", true}};
    }
    rows.push_back({{"paper_id", 1000 + p}, {"cells", cells}});
  }
  return {{"columns", columns}, {"rows", rows}};
}

EvidenceTable::Options options() {
  EvidenceTable::Options options;
  options.comparison = ComparisonWorkspace::fromJson(comparisonJson());
  options.analysisId = QStringLiteral("t1");
  options.result = TableResult::fromJson(shareJson(tableJson()));
  options.editable = true;
  options.onEditCell = [](const QString&, qint64, const QString&, const QString&) {};
  options.onOpenPaper = [](qint64, std::optional<qint64>) {};
  return options;
}

void layOut(QWidget& widget) {
  widget.resize(kWidth, 800);
  widget.show();
  QApplication::processEvents();
}

void BM_EvidenceTableBuild(benchmark::State& state) {
  application();
  const EvidenceTable::Options given = options();
  for (auto _ : state) {
    auto table = std::make_unique<EvidenceTable>(given);
    layOut(*table);
    benchmark::DoNotOptimize(table->columnWidth());
  }
}
BENCHMARK(BM_EvidenceTableBuild)->Unit(benchmark::kMillisecond);

// The floor: the same 240 texts in bare fields on a grid.
void BM_BarePlainTextGrid(benchmark::State& state) {
  application();
  for (auto _ : state) {
    auto grid = std::make_unique<QWidget>();
    auto* layout = new QGridLayout(grid.get());
    for (int p = 0; p < kPapers; ++p) {
      for (int c = 0; c < kColumns; ++c) {
        auto* field = new QPlainTextEdit(valueOf(p, c));
        field->setMinimumWidth(210);
        layout->addWidget(field, p, c);
      }
    }
    layOut(*grid);
    benchmark::DoNotOptimize(grid->height());
  }
}
BENCHMARK(BM_BarePlainTextGrid)->Unit(benchmark::kMillisecond);

// Qt's own item table over the same cells, each a value and its quote,
// wrapping in its column, rows sized to fit; it tells whether it is editing.
class ItemTable : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  [[nodiscard]] bool editing() const { return state() == EditingState; }
};

std::unique_ptr<ItemTable> itemTable() {
  auto table = std::make_unique<ItemTable>(kPapers, kColumns);
  table->setWordWrap(true);
  for (int c = 0; c < kColumns; ++c) {
    table->setHorizontalHeaderItem(c, new QTableWidgetItem(QStringLiteral("Column %1").arg(c)));
    table->setColumnWidth(c, 210);
  }
  for (int p = 0; p < kPapers; ++p) {
    table->setVerticalHeaderItem(p, new QTableWidgetItem(QStringLiteral("Paper %1").arg(p)));
    for (int c = 0; c < kColumns; ++c) {
      auto* item = new QTableWidgetItem(valueOf(p, c) + QStringLiteral("\n\u201CA quote from page ") +
                                        QString::number(c + 1) + QStringLiteral("\u201D"));
      item->setFlags(item->flags() | Qt::ItemIsEditable);
      table->setItem(p, c, item);
    }
  }
  table->resizeRowsToContents();
  return table;
}

// The floor the table is held to.
void BM_QTableWidgetSameCells(benchmark::State& state) {
  application();
  for (auto _ : state) {
    auto table = itemTable();
    layOut(*table);
    benchmark::DoNotOptimize(table->rowHeight(kPapers - 1));
  }
}
BENCHMARK(BM_QTableWidgetSameCells)->Unit(benchmark::kMillisecond);

// The cells in view that the pointer visits in turn: the first three rows,
// the first six columns.
constexpr int kVisitedRows = 3;
constexpr int kVisitedColumns = 6;

// The pointer moved onto another cell's field, with its event-loop turn and
// its paint: the editor made there (the one before put away) and the cell's
// frame painted.
void BM_EvidenceTablePointerOntoField(benchmark::State& state) {
  application();
  EvidenceTable table(options());
  layOut(table);
  QWidget* body = table.body();
  int visit = 0;
  for (auto _ : state) {
    const EvidenceCell* cell = table.cell(visit / kVisitedColumns % kVisitedRows, visit % kVisitedColumns);
    const QPointF at = cell->fieldRect().center();
    QMouseEvent move(QEvent::MouseMove, at, body->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(body, &move);
    QApplication::processEvents();
    benchmark::DoNotOptimize(cell->field());
    ++visit;
  }
}
BENCHMARK(BM_EvidenceTablePointerOntoField)->Unit(benchmark::kMillisecond);

// Its floor: a bare QPlainTextEdit holding the cell's text made and shown at
// the field's place over a shown widget (the one before deleted), with its
// turn and its paint.
void BM_BarePlainTextEditShown(benchmark::State& state) {
  application();
  QWidget surface;
  layOut(surface);
  std::unique_ptr<QPlainTextEdit> editor;
  int visit = 0;
  for (auto _ : state) {
    const int row = visit / kVisitedColumns % kVisitedRows;
    const int column = visit % kVisitedColumns;
    editor.reset();
    editor = std::make_unique<QPlainTextEdit>(valueOf(row, column), &surface);
    editor->setGeometry(232 + 210 * column, 28 + 98 * row, 186, 53);
    editor->show();
    QApplication::processEvents();
    ++visit;
  }
}
BENCHMARK(BM_BarePlainTextEditShown)->Unit(benchmark::kMillisecond);

// Beside it, Qt's table opening its editor on another cell (the one before
// committed and closed), with its event-loop turn and its paint.
void BM_QTableWidgetEditCell(benchmark::State& state) {
  application();
  auto table = itemTable();
  layOut(*table);
  int visit = 0;
  for (auto _ : state) {
    // Moving the current cell commits and closes the editor open before.
    QTableWidgetItem* item = table->item(visit / kVisitedColumns % kVisitedRows, visit % kVisitedColumns);
    table->setCurrentItem(item);
    table->editItem(item);
    QApplication::processEvents();
    if (!table->editing()) state.SkipWithError("no editor opened");
    ++visit;
  }
}
BENCHMARK(BM_QTableWidgetEditCell)->Unit(benchmark::kMillisecond);

// A watch tick that changed nothing: the same table, freshly decoded.
void BM_EvidenceTableUnchangedTick(benchmark::State& state) {
  application();
  EvidenceTable table(options());
  layOut(table);
  const Json body = tableJson();
  for (auto _ : state) {
    EvidenceTable::Options again = options();
    again.result = TableResult::fromJson(shareJson(body));
    table.setOptions(std::move(again));
    QApplication::processEvents();
  }
  state.counters["rebuilds"] = table.rebuilds();
}
BENCHMARK(BM_EvidenceTableUnchangedTick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
