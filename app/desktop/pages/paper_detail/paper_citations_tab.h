#pragma once

// The citations tab: who cites the paper. Three counts, where the figures
// come from, a bar chart of citations per year and the most cited citing
// works, each already in the library (opened from here) or offered for
// adding. The statistics live in the paper's detail controller; the tab keeps
// only what it added itself while its list is shown.

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoroTask>

#include "design/kit_widget.h"
#include "features/paper/paper_text_format.h"
#include "models/paper_references.h"

namespace quorvel {

class CitationStats;
class CostQuotes;
class PaperDetailController;

// The message shown when the service has no breakdown of who cites it.
QString citationsNoBreakdown(const CitationStats& stats);
// Columns of the count cards for a width: 1 to 3.
int citationCardColumns(int width);

// The per-year chart: one column per year, bars in proportion to the
// highest count, the year under each.
class PaperCitationChart : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kPlotHeight = 132;
  static constexpr int kBarRoom = 108;
  explicit PaperCitationChart(QList<CitationBar> bars, QWidget* parent = nullptr);

  [[nodiscard]] const QList<CitationBar>& bars() const { return _bars; }
  // The bar of column `index` as drawn now, in the chart's coordinates.
  [[nodiscard]] QRectF barRect(qsizetype index) const;
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  [[nodiscard]] QRectF columnRect(qsizetype index) const;
  QList<CitationBar> _bars;
};

class PaperCitationsTab : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    bool canAdd = false;
    std::function<void(qint64 paperId)> openPaper;
    CostQuotes* quotes = nullptr;  // none: no price is named
  };
  PaperCitationsTab(PaperDetailController& controller, Inputs inputs, QWidget* parent = nullptr);

  [[nodiscard]] const QSet<QString>& queued() const { return _queued; }
  [[nodiscard]] const std::optional<QString>& adding() const { return _adding; }

 private:
  void rebuild();
  QWidget* buildCards(const CitationStats& stats, QWidget* parent);
  QWidget* buildChart(const CitationStats& stats, QWidget* parent);
  QWidget* buildWorks(const CitationStats& stats, QWidget* parent);
  QWidget* action(const CitingWork& work, QWidget* parent);
  QCoro::Task<> add(QString openalexId);

  PaperDetailController& _controller;
  Inputs _inputs;
  QWidget* _content = nullptr;
  QSet<QString> _queued;
  std::optional<QString> _adding;
};

}  // namespace quorvel
