#pragma once

// The open comparison: a header with its title, meta line, selected papers,
// export and options menu; the strip of its papers; one tile per analysis
// kind; the selected kind's heading with its run controls; and one block for
// the kind's latest run: nothing yet, queued or running, failed, or its
// result. The view holds no data: it reads the compare controller's current
// comparison and kind, follows its notifications, and reports every action to
// its host, which quotes, confirms, runs, saves cells and exports.
//
// Rebuilding keeps what is still the same: a tick that changed nothing leaves
// the evidence table and its cells (and a cell being edited) as they are.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/pages/ask/ask_styles.h"
#include "desktop/pages/compare/analysis_results_view.h"
#include "desktop/widgets/d_overlays.h"
#include "models/comparison.h"

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace quorvel {

class CompareController;
class DButton;
class DCheckbox;
class DIconButton;
class EvidenceTable;
class TableToolbar;
class TextLabel;

// One analysis kind: icon, status, label and copy; selected or not.
class KindTile : public HoverTap {
  Q_OBJECT
 public:
  struct Options {
    QString kind;
    std::optional<QString> status;
    bool selected = false;
    std::function<void()> onTap;
  };
  explicit KindTile(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  [[nodiscard]] const Options& options() const { return _options; }
  [[nodiscard]] QColor statusColour() const;
  [[nodiscard]] QSize sizeHint() const override { return {200, 104}; }

 protected:
  void paintContent(QPainter& painter, bool hovered) override;

 private:
  Options _options;
};

// The four tiles, four a row from 560 px of the comparison view, else two.
class KindTiles : public QWidget {
  Q_OBJECT
 public:
  explicit KindTiles(QWidget* parent = nullptr);
  [[nodiscard]] KindTile* tile(const QString& kind) const;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override { return {800, heightForWidth(800)}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return {200, heightForWidth(200)}; }
  [[nodiscard]] int perRow() const { return tilesPerRow(_viewWidth > 0 ? _viewWidth : width()); }
  // The width of the view the tiles sit in, which sets how many go a row.
  void setViewWidth(int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static int tilesPerRow(double width);
  void lay();
  QList<KindTile*> _tiles;
  int _viewWidth = 0;
};

// The outside check (research gaps only) and the run button of one kind.
class RunControls : public QWidget {
  Q_OBJECT
 public:
  RunControls(QString kind, std::optional<ComparativeAnalysis> latest, bool quoting,
              std::function<void(const QString&, Json, std::optional<QString>)> onRun,
              QWidget* parent = nullptr);
  // The same run in another state (its status moved, a quote is being asked).
  void setLatest(std::optional<ComparativeAnalysis> latest, bool quoting);
  [[nodiscard]] DButton* runButton() const { return _run; }
  [[nodiscard]] DCheckbox* checkbox() const { return _check; }
  [[nodiscard]] bool checkExternal() const { return _checkExternal; }
  void setCheckExternal(bool value);
  void run();

 private:
  void refresh();
  QString _kind;
  std::optional<ComparativeAnalysis> _latest;
  bool _quoting = false;
  bool _checkExternal = false;
  std::function<void(const QString&, Json, std::optional<QString>)> _onRun;
  DButton* _run = nullptr;
  DCheckbox* _check = nullptr;
};

class ComparisonView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QList<DMenuItem> menuItems;
    QString menuCaption;
    bool canComment = false;
    bool canSpend = false;
    bool canExport = false;
    std::function<void()> onChangePapers;
    std::function<void()> onAddColumn;
    std::function<void(const QString& format)> onExport;
    std::function<void(const QString& kind, Json parameters, std::optional<QString> rerunId)> onRun;
    std::function<void(const QString& analysisId, qint64 paperId, const QString& columnKey,
                       const QString& value)>
        onEditCell;
    OpenComparedPaper onOpenPaper;
    OpenWebLink onOpenLink;
  };

  ComparisonView(CompareController& controller, Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  // Brings the view up to the controller's current comparison.
  void rebuild();

  [[nodiscard]] KindTiles* tiles() const { return _tiles; }
  [[nodiscard]] TextLabel* title() const { return _title; }
  [[nodiscard]] TextLabel* meta() const { return _meta; }
  [[nodiscard]] TextLabel* heading() const { return _heading; }
  [[nodiscard]] TextLabel* completion() const { return _completion; }
  [[nodiscard]] RunControls* runControls() const { return _runControls; }
  [[nodiscard]] DIconButton* exportButton() const { return _export; }
  [[nodiscard]] QWidget* stateBlock() const { return _state; }
  [[nodiscard]] EvidenceTable* evidenceTable() const { return _table; }
  [[nodiscard]] const QString& stateKey() const { return _stateKey; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildPapers(const ComparisonWorkspace& comparison);
  void buildState(const ComparisonWorkspace& comparison, const QString& kind,
                  const std::optional<ComparativeAnalysis>& latest);
  // The constructor's steps.
  QWidget* buildHeader();
  QWidget* buildBody();
  // The state below the toolbar, one for each phase of the latest run.
  QWidget* noAnalysisPanel(const ComparisonWorkspace& comparison, const QString& kind, const QString& label);
  QWidget* runningPanel(const ComparativeAnalysis& latest);
  QWidget* failedPanel(const ComparativeAnalysis& latest);
  QWidget* resultPanel(const ComparisonWorkspace& comparison, const ComparativeAnalysis& latest);
  QWidget* results(const ComparisonWorkspace& comparison, const ComparativeAnalysis& analysis);

  CompareController& _controller;
  Options _options;
  TextLabel* _title = nullptr;
  TextLabel* _meta = nullptr;
  class SelectedPapersButton* _papersButton = nullptr;
  QWidget* _exportRule = nullptr;
  DIconButton* _export = nullptr;
  DIconButton* _menuButton = nullptr;
  DMenu* _menu = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _papersStrip = nullptr;
  QHBoxLayout* _papersRow = nullptr;
  QString _papersKey;
  KindTiles* _tiles = nullptr;
  TextLabel* _heading = nullptr;
  TextLabel* _completion = nullptr;
  QHBoxLayout* _headRow = nullptr;
  RunControls* _runControls = nullptr;
  QString _runKey;
  QVBoxLayout* _body = nullptr;
  QWidget* _state = nullptr;
  QString _stateKey;
  Json _stateJson;
  EvidenceTable* _table = nullptr;
  TableToolbar* _toolbar = nullptr;
};

}  // namespace quorvel
