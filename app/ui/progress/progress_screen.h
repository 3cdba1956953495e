#pragma once

// The tablet's "Overview" page of the open project: the goals not yet
// completed, with their targets, milestones and due dates, and how much of
// each area of the library was read, with a way from a thin area to
// Discover. Goals are set on the web; milestones can be ticked here. The
// data belong to the project's ProgressController, which outlives the page.

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "design/kit_widget.h"
#include "ui/kit/columns.h"

namespace quorvel {

class AppHost;
class DProgressBar;
class ProgressController;
class TabletPage;
class TCheckRow;
class TPressable;

class ProgressScreen : public KitWidget {
  Q_OBJECT
 public:
  static inline const QString kThinAreaLink = QStringLiteral("Thin area — find more →");

  ProgressScreen(ProgressController& controller, AppHost& host, QWidget* parent = nullptr);

  // Ticks or clears a milestone; a refused save is said, the tick already put back.
  QCoro::Task<> toggleMilestone(QString goalId, QString milestoneId, bool done);

  [[nodiscard]] TabletPage* page() const { return _page; }
  [[nodiscard]] TTwoColumns* columns() const { return _columns; }
  // The coverage bars in row order, with the share of the row's width each takes.
  struct CoverageBar {
    DProgressBar* bar;
    double scale;
  };
  [[nodiscard]] const QList<CoverageBar>& coverageBars() const { return _bars; }
  [[nodiscard]] QList<TCheckRow*> checkRows() const;
  [[nodiscard]] QList<TPressable*> thinAreaLinks() const { return _thinLinks; }

 private:
  void queueRebuild();
  void rebuild();
  [[nodiscard]] QWidget* buildBody();
  [[nodiscard]] QWidget* buildGoals();
  [[nodiscard]] QWidget* buildCoverage();

  QPointer<ProgressController> _controller;
  AppHost& _host;
  TabletPage* _page;
  QPointer<TTwoColumns> _columns;
  QList<CoverageBar> _bars;
  QList<TPressable*> _thinLinks;
  bool _rebuildQueued = false;
};

}  // namespace quorvel
