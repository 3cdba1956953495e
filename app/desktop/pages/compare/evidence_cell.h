#pragma once

// One cell of the evidence table: its value in a multi-line field with a
// frame, the "Evidence" line that opens the quote and its page link, and
// "NOT REPORTED" under a cell that is neither reported nor edited.
//
// A cell has no widget of its own: the table paints it from the layout kept
// here, and an editor (a CellField) lies over the field only while the
// pointer is over it or it has the keyboard focus. The text the field shows,
// and whether the user changed it, live in the cell, so an editor that goes
// leaves them as they were. A cell sends only text that differs, trimmed,
// from its stored value when its field loses focus or on Ctrl+Return.

#include <QPlainTextEdit>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/comparison.h"

class QPainter;
class QTextLayout;

namespace quorvel {

class EvidenceGrid;
struct EvidenceLook;

// The multi-line editor of one cell's field: frameless and transparent over
// the frame the table paints, committing on Ctrl+Return.
class CellField : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CellField(QWidget* parent = nullptr);

 signals:
  void submitted();
  void focusChanged(bool focused, Qt::FocusReason reason);
  void hoverChanged(bool hovered);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

// A field's text laid out as its editor lays it out: a layout a paragraph,
// wrapped at the field's width, each line as tall as the font's full line.
class FieldText {
 public:
  FieldText();
  ~FieldText();
  FieldText(const FieldText&) = delete;
  FieldText& operator=(const FieldText&) = delete;

  // Lays the text out again only when it, the font or the width changed.
  void set(const QString& text, const QFont& font, int width);
  [[nodiscard]] int lineCount() const { return _lines; }
  void draw(QPainter& painter, const QPointF& origin) const;

 private:
  std::vector<std::unique_ptr<QTextLayout>> _paragraphs;
  std::vector<double> _tops;
  QString _text;
  QFont _font;
  int _width = -1;
  int _lines = 0;
};

class EvidenceCell {
 public:
  struct Options {
    std::optional<ComparisonCell> cell;  // none: an empty cell
    bool editable = false;
    std::function<void(const QString&)> onSave;
    // None when the row's paper cannot be opened.
    std::function<void(std::optional<qint64>)> onOpen;
  };
  // What the painted parts are, for the pointer and the keyboard.
  enum class Part { none, field, toggle, open };
  // The parts of the cell as the pointer and the keyboard see it.
  struct Interaction {
    bool hovered = false;  // anywhere over the cell or its editor
    Part hoveredPart = Part::none;
    Part focusedPart = Part::none;  // a link with the keyboard focus shown
  };

  EvidenceCell(EvidenceGrid& grid, int row, int column);
  ~EvidenceCell();
  EvidenceCell(const EvidenceCell&) = delete;
  EvidenceCell& operator=(const EvidenceCell&) = delete;

  // Keeps the field's text while it has focus, and while the stored value is
  // the one it last showed (a failed save keeps the typed text). Unchanged
  // options (the same record, editability and openable paper) only take the
  // new actions: nothing is laid out or painted again.
  void setOptions(Options options);

  [[nodiscard]] int row() const { return _row; }
  [[nodiscard]] int column() const { return _column; }
  [[nodiscard]] bool editable() const { return _options.editable; }
  // What the field shows: the editor's text while one is open.
  [[nodiscard]] QString text() const;
  [[nodiscard]] QString storedValue() const;
  [[nodiscard]] bool notReportedShown() const { return _notReported; }
  [[nodiscard]] bool hasQuote() const { return !_evidenceLabel.isEmpty(); }
  // "Evidence", with " · p. " and the page; empty without a quote.
  [[nodiscard]] const QString& evidenceLabel() const { return _evidenceLabel; }
  // The quote between quotation marks.
  [[nodiscard]] QString quoteText() const;
  [[nodiscard]] bool evidenceOpen() const { return _evidenceOpen; }
  void setEvidenceOpen(bool open);
  // "Open page 1" or "Open paper", marked unavailable without an open action.
  [[nodiscard]] QString openLabel() const;
  [[nodiscard]] bool opens() const { return static_cast<bool>(_options.onOpen); }
  // Runs the open action with the cell's page.
  void openSource();

  // In the table's coordinates; an empty rectangle for a part not shown.
  [[nodiscard]] QRect rect() const;
  [[nodiscard]] QRect fieldRect() const;
  [[nodiscard]] QRect evidenceRect() const;
  [[nodiscard]] QRect quoteRect() const;
  [[nodiscard]] QRect openRect() const;
  [[nodiscard]] QRect notReportedRect() const;
  [[nodiscard]] Part partAt(const QPoint& point) const;

  // The open editor, if any.
  [[nodiscard]] CellField* field() const { return _editor; }
  // Opens the editor over the field (or keeps the one there).
  CellField* openEditor();
  // Opens the editor and gives it the keyboard focus.
  CellField* edit(Qt::FocusReason reason = Qt::OtherFocusReason);
  // Puts the editor away, keeping its text in the cell, once neither the
  // pointer nor the focus is on it.
  void closeEditorWhenIdle();
  // Puts it away now, sending nothing.
  void dropEditor();
  [[nodiscard]] bool editorFocused() const;

  // Sends the trimmed text when it differs from the stored value.
  void save();
  // Sends nothing more: the cell's table is going.
  void detach();

  // Laid out at the column's width in the look in force (only when it
  // changed since the last time); the cell's height.
  int layOut(const EvidenceLook& look, int width, bool force);
  [[nodiscard]] int height() const { return _height; }
  void place(const QPoint& origin);
  void paint(QPainter& painter, const EvidenceLook& look, const Interaction& interaction) const;

 private:
  void takeStored();
  void takeEditorText();
  void fieldChanged();
  static void retire(CellField* editor);
  void refreshLabels();
  [[nodiscard]] bool modified() const;

  EvidenceGrid& _grid;
  int _row;
  int _column;
  Options _options;
  bool _initialised = false;
  // What the field shows while no editor is open, and whether the user
  // changed it since the stored value was last taken.
  QString _text;
  bool _modified = false;
  QString _shownValue;
  bool _evidenceOpen = false;
  bool _notReported = false;
  bool _edited = false;
  QString _evidenceLabel;
  QString _quote;
  std::optional<qint64> _page;
  CellField* _editor = nullptr;

  // The layout, relative to the cell's top left corner.
  FieldText _fieldText;
  bool _layoutStale = true;
  int _width = 0;
  int _height = 0;
  QPoint _origin;
  QRect _field;
  QRect _toggle;
  QRect _panel;
  QRect _quoteRect;
  QRect _open;
  QRect _notReportedRect;
};

}  // namespace quorvel
