#pragma once

// The result of an evidence-table analysis: one row per compared paper, one
// column per evidence field, every cell a short value that members who may
// comment correct in place, with the quote and page it rests on behind an
// "Evidence" toggle. Above it a toolbar adds columns and exports the table.
//
// The table keeps no data of its own: it is given the comparison and the
// analysis again after every change and updates its cells in place while the
// rows and columns stay the same, so a watch tick that changed nothing costs
// no layout and no paint, and a cell being edited keeps its text. Its body is
// painted by one widget (EvidenceGrid), with an editor over a cell's field
// only where the pointer or the focus is: a table of 20 papers and 12
// columns would otherwise be 240 text editors, each with its viewport and
// scroll bars and the links and layout around it, to make, lay out and paint
// before it shows.

#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

#include "design/colour_ref.h"
#include "desktop/pages/ask/ask_styles.h"
#include "models/comparison.h"

class QScrollArea;

namespace quorvel {

class DButton;
class EvidenceCell;
class EvidenceGrid;

// A link to a compared paper; without an action, its label and
// " · Source unavailable" in muted text.
class PaperLink : public HoverTap {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    std::function<void()> onTap;
    ColourRef colour;  // none: the accent
    int weight = 500;
    double size = 12;
  };
  explicit PaperLink(Options options, QWidget* parent = nullptr);
  PaperLink() : PaperLink(Options{}) {}
  void setOptions(Options options);
  [[nodiscard]] const Options& options() const { return _options; }
  // What the link reads.
  [[nodiscard]] QString shownText() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 protected:
  void paintContent(QPainter& painter, bool hovered) override;

 private:
  [[nodiscard]] QuorvelTextStyle style() const;
  Options _options;
  bool _initialised = false;
};

// The toolbar over the table: "Add column" for members who may comment (12
// columns at most), then the CSV and Markdown exports.
class TableToolbar : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    int columnCount = 0;
    bool canComment = false;
    bool exporting = false;
    std::function<void()> onAddColumn;
    std::function<void(const QString&)> onExport;
  };
  explicit TableToolbar(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  [[nodiscard]] DButton* addColumn() const { return _add; }
  [[nodiscard]] DButton* csv() const { return _csv; }
  [[nodiscard]] DButton* markdown() const { return _markdown; }

 private:
  Options _options;
  DButton* _add = nullptr;
  DButton* _csv = nullptr;
  DButton* _markdown = nullptr;
};

class EvidenceTable : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::optional<ComparisonWorkspace> comparison;
    QString analysisId;
    std::optional<TableResult> result;
    bool editable = false;
    std::function<void(const QString& analysisId, qint64 paperId, const QString& columnKey,
                       const QString& value)>
        onEditCell;
    std::function<void(qint64 paperId, std::optional<qint64> page)> onOpenPaper;
  };
  explicit EvidenceTable(Options options, QWidget* parent = nullptr);
  // Closing the table takes the focus from a cell; what that cell holds then
  // is not sent, as the table's owner may be gone by then.
  ~EvidenceTable() override;
  // In place while the rows' papers and the columns' keys are unchanged.
  void setOptions(Options options);

  [[nodiscard]] double columnWidth() const { return _columnWidth; }
  [[nodiscard]] int rowCount() const { return static_cast<int>(_paperIds.size()); }
  [[nodiscard]] EvidenceCell* cell(int row, int column) const;
  // The painted body, whose coordinates the cells' and links' rectangles are in.
  [[nodiscard]] EvidenceGrid* body() const { return _grid; }
  // What a row's paper link reads, and whether it opens the paper.
  [[nodiscard]] QString paperLinkText(int row) const;
  [[nodiscard]] bool paperLinkOpens(int row) const;
  [[nodiscard]] QRect paperLinkRect(int row) const;
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  // How often the grid was laid out anew (tests and benchmarks read it).
  [[nodiscard]] int rebuilds() const { return _rebuilds; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void update(const TableResult& result);
  void applyWidths();
  void fitHeight(int height);
  [[nodiscard]] QStringList columnKeys() const;

  Options _options;
  QScrollArea* _scroll = nullptr;
  EvidenceGrid* _grid = nullptr;
  QStringList _keys;
  QList<qint64> _paperIds;
  bool _built = false;
  double _columnWidth = 0;
  int _rebuilds = 0;
};

}  // namespace quorvel
