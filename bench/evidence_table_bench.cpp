// The evidence table offscreen at 1,400 pixels: a 20-paper, 12-column table
// (240 editable cells, each with a value and a quote) built and laid out,
// beside a bare grid of 240 QPlainTextEdit holding the same texts and Qt's
// own QTableWidget of the same cells (the floor it is held to, within 2×);
// and a watch tick that brings the same table again, which the table takes in
// place (no widget made, no layout redone).
//
// Times are wall-clock.

#include <QApplication>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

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

// The floor the table is held to: Qt's own item table over the same cells,
// each a value and its quote, wrapping in its column, rows sized to fit.
void BM_QTableWidgetSameCells(benchmark::State& state) {
  application();
  for (auto _ : state) {
    auto table = std::make_unique<QTableWidget>(kPapers, kColumns);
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
    layOut(*table);
    benchmark::DoNotOptimize(table->rowHeight(kPapers - 1));
  }
}
BENCHMARK(BM_QTableWidgetSameCells)->Unit(benchmark::kMillisecond);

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
