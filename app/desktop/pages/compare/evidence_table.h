#pragma once

// The result of an evidence-table analysis: one row per compared paper, one
// column per evidence field, every cell a short value that members who may
// comment correct in place, with the quote and page it rests on behind an
// "Evidence" toggle. Above it a toolbar adds columns and exports the table.
//
// The table keeps no data of its own: it is given the comparison and the
// analysis again after every change and updates its cells in place while the
// rows and columns stay the same, so a watch tick that changed nothing costs
// no layout, and a cell being edited keeps its text. A cell sends only text
// that differs, trimmed, from its stored value when it loses focus or on
// Ctrl+Return.

#include <QList>
#include <QPlainTextEdit>
#include <QString>

#include <functional>
#include <optional>

#include "design/colour_ref.h"
#include "desktop/pages/ask/ask_styles.h"
#include "models/comparison.h"

class QGridLayout;
class QVBoxLayout;
class QScrollArea;

namespace quorvel {

class DButton;
class TextLabel;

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
  [[nodiscard]] QuorvelTextStyle style(bool hovered) const;
  Options _options;
  bool _initialised = false;
};

// The multi-line field of one cell: frameless, as tall as its text (three
// lines at least), committing on Ctrl+Return.
class CellField : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CellField(QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 signals:
  void submitted();
  void focusChanged(bool focused);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void fitHeight();
  int _height = 0;
};

class EvidenceCell : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    std::optional<ComparisonCell> cell;  // none: an empty cell
    bool editable = false;
    std::function<void(const QString&)> onSave;
    // None when the row's paper cannot be opened.
    std::function<void(std::optional<qint64>)> onOpen;
  };
  explicit EvidenceCell(Options options, QWidget* parent = nullptr);
  EvidenceCell() : EvidenceCell(Options{}) {}
  // Keeps the field's text while it has focus, and while the stored value is
  // the one it last showed (a failed save keeps the typed text).
  void setOptions(Options options);

  [[nodiscard]] CellField* field() const { return _field; }
  [[nodiscard]] bool evidenceOpen() const { return _evidenceOpen; }
  void setEvidenceOpen(bool open);
  [[nodiscard]] PaperLink* evidenceToggle() const { return _toggle; }
  // None until the evidence was first opened.
  [[nodiscard]] PaperLink* openLink() const { return _open; }
  [[nodiscard]] bool notReportedShown() const;
  [[nodiscard]] QString storedValue() const;
  // Sends the trimmed text when it differs from the stored value.
  void save();
  // Sends nothing more: the cell's table is going.
  void detach();

 signals:
  // The evidence was opened or closed: the cell's height changed.
  void evidenceToggled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshEvidence();
  void makePanel();
  void takeStored();
  Options _options;
  bool _initialised = false;
  QString _shownValue;
  bool _evidenceOpen = false;
  bool _fieldHovered = false;
  CellField* _field = nullptr;
  QVBoxLayout* _column = nullptr;
  PaperLink* _toggle = nullptr;
  QWidget* _panel = nullptr;
  TextLabel* _quote = nullptr;
  PaperLink* _open = nullptr;
  TextLabel* _notReported = nullptr;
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
  [[nodiscard]] int rowCount() const { return static_cast<int>(_rows.size()); }
  [[nodiscard]] EvidenceCell* cell(int row, int column) const;
  [[nodiscard]] PaperLink* paperLink(int row) const;
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  // How often the grid was laid out anew (tests and benchmarks read it).
  [[nodiscard]] int rebuilds() const { return _rebuilds; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Row {
    qint64 paperId = 0;
    PaperLink* link = nullptr;
    TextLabel* year = nullptr;
    QList<EvidenceCell*> cells;
  };
  class Grid;
  class RuleLine;
  void rebuild();
  void update(const TableResult& result);
  void applyWidths();
  void fitHeight(bool force);
  [[nodiscard]] QStringList columnKeys() const;

  Options _options;
  QScrollArea* _scroll = nullptr;
  Grid* _grid = nullptr;
  RuleLine* _rule = nullptr;
  QGridLayout* _layout = nullptr;
  QList<TextLabel*> _heads;
  QList<Row> _rows;
  QStringList _keys;
  QList<qint64> _paperIds;
  double _columnWidth = 0;
  int _rebuilds = 0;
};

}  // namespace quorvel
