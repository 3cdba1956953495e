#pragma once

// The overview mode of an open project: what needs attention and what
// changed (the feed), the library's figures, the goals beside the literature
// coverage, and the shape of the library, for the whole project or one
// folder or tag. The scope lives in the route (replaced in place, so it adds
// no history) and in the analytics controller; the three controllers belong
// to the session and outlive the page. Each section follows only the
// controllers it shows.

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

#include "desktop/navigation/desktop_route.h"
#include "features/overview/analytics_controller.h"
#include "features/overview/overview_controller.h"
#include "features/progress/progress_controller.h"
#include "models/library_analytics.h"
#include "models/research_progress.h"
#include "models/wire/analytics_wire.h"

class QScrollArea;
class QVBoxLayout;

class QLayout;

namespace quorvel {

// The page's column, its heading and its rows of sections.
struct OverviewPageStyle {
  int columnMaxWidth = 1320;
  int paddingH = 40;
  int paddingTop = 32;
  int paddingBottom = 48;
  int sectionGap = 28;
  int statGap = 10;
  int progressGap = 22;
  // The goals and the coverage (or their states) share their row 27 to 23.
  int goalsStretch = 27;
  int coverageStretch = 23;
  // The heading: the title and intro at the left, the scope selects at the right.
  int headerSpacing = 24;
  int wordsSpacing = 8;
  double titleSize = 30;
  int titleWeight = 500;
  double introSize = 14;
  double introHeight = 1.45;
  int introMaxWidth = 760;
  double menuWidth = 220;
  double selectHeight = 32;
  int selectSpacing = 8;
  // How tall each section's loading state stands.
  int statsLoadingHeight = 100;
  int progressLoadingHeight = 60;
  int shapeLoadingHeight = 120;
};
inline constexpr OverviewPageStyle kOverviewPageStyle;

class CoveragePanel;
class DButton;
class DesktopServices;
class DMenu;
class GoalsPanel;
class LibraryShapeCharts;
class OverviewFeedRow;
class ProjectSession;
class TextLabel;
struct LibraryPlace;

// The scope a route names: folder and tag of an overview route's place; none
// for any other route or an unreadable part.
struct OverviewScope {
  std::optional<qint64> folderId;
  std::optional<QString> tag;
  friend bool operator==(const OverviewScope&, const OverviewScope&) = default;
};
OverviewScope overviewScopeOf(const std::optional<WorkspaceRoute>& route);

// The five library figures as label, value and caption.
struct OverviewStat {
  QString label;
  QString value;
  QString caption;
};
QList<OverviewStat> overviewStats(const AnalyticsSummary& analytics, const ResearchProgressSummary& progress,
                                  bool scoped);

class OverviewPage : public QWidget {
  Q_OBJECT
 public:
  OverviewPage(DesktopServices& services, ProjectSession& session, QWidget* parent = nullptr);
  ~OverviewPage() override;

  [[nodiscard]] OverviewController* feed() const { return _feed; }
  [[nodiscard]] AnalyticsController* analytics() const { return _analytics; }
  [[nodiscard]] ProgressController* progress() const { return _progress; }
  [[nodiscard]] bool scoped() const;

  [[nodiscard]] TextLabel* title() const { return _title; }
  [[nodiscard]] DButton* folderSelect() const { return _folderButton; }
  [[nodiscard]] DButton* tagSelect() const { return _tagButton; }
  [[nodiscard]] DMenu* folderMenu() const { return _folderMenu; }
  [[nodiscard]] DMenu* tagMenu() const { return _tagMenu; }
  [[nodiscard]] OverviewFeedRow* feedRow() const { return _feedRow; }
  [[nodiscard]] QWidget* statsSection() const { return _stats; }
  [[nodiscard]] QWidget* progressSection() const { return _progressRow; }
  [[nodiscard]] QWidget* shapeSection() const { return _shape; }
  [[nodiscard]] GoalsPanel* goals() const { return _goals; }
  [[nodiscard]] CoveragePanel* coverage() const { return _coverage; }
  [[nodiscard]] LibraryShapeCharts* charts() const { return _charts; }
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  // How often each section was rebuilt.
  [[nodiscard]] int headerBuilds() const { return _headerBuilds; }
  [[nodiscard]] int statsBuilds() const { return _statsBuilds; }
  [[nodiscard]] int progressBuilds() const { return _progressBuilds; }
  [[nodiscard]] int shapeBuilds() const { return _shapeBuilds; }

  // The page's actions, as its parts call them.
  void setScope(std::optional<qint64> folderId, std::optional<QString> tag);
  void setFolder(std::optional<qint64> folderId);
  void setTag(std::optional<QString> tag);
  void resetScope();
  void openLibrary(const LibraryPlace& place);
  void openTarget(const OverviewTargetWire& target);
  QCoro::Task<> dismiss(OverviewAttentionItemWire item);
  QCoro::Task<> restore();

 protected:
  bool focusNextPrevChild(bool next) override;

 private:
  // The constructor's steps.
  QLayout* buildHeader();
  QWidget* buildFeedRow();
  void addSections(QVBoxLayout* column);
  void takeDependencies();
  // Rows made on a reload go in their place in the Tab order, once a turn.
  void scheduleTabOrder();
  void rebuildHeader();
  void rebuildStats();
  void rebuildProgress();
  void rebuildShape();
  void release();

  DesktopServices& _services;
  QPointer<ProjectSession> _session;
  QString _projectId;
  QPointer<OverviewController> _feed;
  QPointer<AnalyticsController> _analytics;
  QPointer<ProgressController> _progress;
  bool _routeScopeApplied = false;
  bool _tabOrderDue = false;

  QScrollArea* _scroll = nullptr;
  TextLabel* _title = nullptr;
  DButton* _folderButton = nullptr;
  DButton* _tagButton = nullptr;
  DMenu* _folderMenu = nullptr;
  DMenu* _tagMenu = nullptr;
  OverviewFeedRow* _feedRow = nullptr;
  QWidget* _stats = nullptr;
  QVBoxLayout* _statsColumn = nullptr;
  QWidget* _progressRow = nullptr;
  QVBoxLayout* _progressColumn = nullptr;
  GoalsPanel* _goals = nullptr;
  CoveragePanel* _coverage = nullptr;
  QWidget* _shape = nullptr;
  QVBoxLayout* _shapeColumn = nullptr;
  QWidget* _shapeState = nullptr;
  LibraryShapeCharts* _charts = nullptr;
  int _headerBuilds = 0;
  int _statsBuilds = 0;
  int _progressBuilds = 0;
  int _shapeBuilds = 0;
};

}  // namespace quorvel
