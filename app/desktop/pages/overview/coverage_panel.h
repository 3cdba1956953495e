#pragma once

// "Literature coverage": how many of the project's papers fall into each
// area of the chosen grouping and how many of them were read, which areas
// are thin, and, for a thin area, cited papers that could be added. A row
// opens the library filtered to its area; a thin area without suggestions
// opens Discover on it. The panel reads and drives the ProgressController.

#include <QMargins>
#include <QPointer>

#include <QCoroTask>

#include <functional>

#include "design/kit_widget.h"
#include "desktop/pages/overview/overview_style.h"
#include "models/research_progress.h"

class QVBoxLayout;

namespace quorvel {

// The coverage panel's own measures; its frame and heading are the overview
// panels'.
struct CoverageStyle {
  double smallSize = 11;
  int groupingSpacing = 4;
  // An area: its row, its link (name and count), its reading bar.
  QMargins areaMargins{0, 10, 0, 10};
  int areaSpacing = 6;
  double nameSize = 13;
  double countSize = 12;
  int linkHintWidth = 200;
  int linkPadY = 4;
  double linkGap = 12;
  double linkRingRadius = 4;
  double linkRingSpread = 2;
  double barHeight = 7;
  // A suggested paper.
  double suggestionSize = 12;
  int suggestionSpacing = 8;
};
inline constexpr CoverageStyle kCoverageStyle;

class DButton;
class DesktopServices;
class DLink;
class ProgressController;
class ProjectSession;
class TextLabel;
struct LibraryPlace;

// The suggestions of an area: none in the tag grouping, else the items of
// the first suggestion list whose topic is the area's name in any case.
QList<ResearchSuggestedPaper> coverageSuggestionsFor(const ResearchProgress& progress, const QString& area);

// The library place of an area: its tag in the tag grouping, else its topic.
LibraryPlace coverageLibraryPlace(const QString& groupBy, const QString& area);

struct CoverageActions {
  std::function<void(const LibraryPlace&)> openLibrary;
};

// The area's name and its count; opens the library on a click, Enter or Space.
class CoverageLink : public KitWidget {
  Q_OBJECT
 public:
  CoverageLink(const ResearchCoverageRow& row, std::function<void()> onOpen, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Link; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override { update(); }

 private:
  void open();
  ResearchCoverageRow _row;
  std::function<void()> _onOpen;
};

class CoveragePanel : public KitWidget {
  Q_OBJECT
 public:
  CoveragePanel(ProgressController& controller, ProjectSession& session, DesktopServices& services,
                CoverageActions actions, QWidget* parent = nullptr);

  QCoro::Task<> add(QString workId);

  [[nodiscard]] QList<DButton*> groupingButtons() const { return _groupings; }
  [[nodiscard]] QList<CoverageLink*> links() const;
  [[nodiscard]] QList<DButton*> addButtons() const;
  [[nodiscard]] QList<DLink*> exploreLinks() const;
  [[nodiscard]] TextLabel* emptyText() const { return _empty; }
  [[nodiscard]] int builds() const { return _builds; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  QWidget* rowFor(const ResearchProgress& progress, const ResearchCoverageRow& row, bool mayAdd,
                  bool addEnabled);

  QPointer<ProgressController> _controller;
  QPointer<ProjectSession> _session;
  DesktopServices& _services;
  CoverageActions _actions;
  bool _online = false;
  int _builds = 0;
  QList<DButton*> _groupings;
  QVBoxLayout* _rows;
  TextLabel* _empty;
  TextLabel* _note;
};

}  // namespace quorvel
