#pragma once

// The tables and equations read from a paper's PDF, as the exhibits tab shows
// them: a clickable table row (also used for table images), the list of
// tables, the table dialog with its three copy formats, the grid of equation
// cards with their LaTeX copy. The texts they show are pure functions here, so
// they are the same wherever they are asked.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "desktop/pages/paper_detail/paper_column_grid.h"
#include "features/paper/paper_exhibit_groups.h"
#include "models/paper_files.h"

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace quorvel {

class DButton;
class DIconButton;
class TexRenderer;
class TextLabel;

// What the exhibit components do beyond themselves.
struct ExhibitActions {
  // Shows the paper's original PDF at the page.
  std::function<void(int page)> openAt;
  // Puts the text on the clipboard, then shows the toast.
  std::function<void(const QString& text, const QString& toast)> copy;
};

// ---- Texts
// The table's rows (header included) " × " the header's cells: "5 × 3", "0 × 0".
QString tableSizeText(const PaperTable& table);
// The row's title: the label, or "Unnumbered".
QString tableRowTitle(const PaperTable& table);
// The dialog's title: the label, or "Unnumbered table".
QString tableDialogTitle(const PaperTable& table);
// "Copied Table 2 as CSV"; "Copied the table as LaTeX" without a label.
QString tableCopyToast(const PaperTable& table, const QString& format);
// The label box: the labels joined by ", ", or an en dash without labels.
QString equationBoxText(const PaperEquation& equation);
// "Copied equation (3), (4) as LaTeX"; "Copied the equation as LaTeX".
QString equationCopyToast(const PaperEquation& equation);

// ---- A row of the tables group
class ExhibitTableRow : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    std::optional<QString> caption;
    std::optional<QString> pages;
    std::optional<QString> size;
    std::function<void()> onOpen;
  };
  explicit ExhibitTableRow(Options options, QWidget* parent = nullptr);

  [[nodiscard]] const Options& options() const { return _options; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _options.title; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Options _options;
};

// The structured tables, one row each, 9 apart; a click opens the table dialog.
QWidget* exhibitTextTables(const QList<PaperTable>& tables, ExhibitActions actions, QWidget* parent);

// The cells of a table drawn as a grid: columns as wide as their widest cell,
// the header row shaded, thin rules between rows, no vertical rules. Rows
// shorter than the header are filled with empty cells.
class ExhibitTableGrid : public KitWidget {
  Q_OBJECT
 public:
  explicit ExhibitTableGrid(QList<QList<QString>> rows, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QList<double> columnWidths() const;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Table; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] int columnCount() const;
  [[nodiscard]] double rowHeight(int row) const;
  QList<QList<QString>> _rows;
};

// The table dialog's content: caption, the scrolling table frame, the note,
// and the "Copy as" footer with "Go to page" when the table has a page.
// `close` closes the dialog before "Go to page" moves on.
class ExhibitTableDialog : public QWidget {
  Q_OBJECT
 public:
  ExhibitTableDialog(PaperTable table, ExhibitActions actions, std::function<void()> close,
                     QWidget* parent = nullptr);
  [[nodiscard]] QList<DButton*> copyButtons() const { return _copyButtons; }
  [[nodiscard]] DButton* goToPage() const { return _goTo; }
  [[nodiscard]] ExhibitTableGrid* grid() const { return _grid; }

 private:
  PaperTable _table;
  ExhibitActions _actions;
  QList<DButton*> _copyButtons;
  DButton* _goTo = nullptr;
  ExhibitTableGrid* _grid = nullptr;
};

// Shows the table dialog over the window of `context`.
void showExhibitTableDialog(QWidget* context, const PaperTable& table, ExhibitActions actions);

// ---- Equations
// The formula typeset in display style, or its source as selectable text
// while it cannot be typeset (and while it is being typeset).
class EquationFormula : public QWidget {
  Q_OBJECT
 public:
  EquationFormula(QString latex, std::shared_ptr<TexRenderer> renderer, QWidget* parent = nullptr);
  [[nodiscard]] bool typeset() const { return _typeset; }
  [[nodiscard]] QString rawText() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  QString _latex;
  std::shared_ptr<TexRenderer> _renderer;
  QStackedLayout* _stack = nullptr;
  QLabel* _picture = nullptr;
  QLabel* _raw = nullptr;
  bool _typeset = false;
};

class EquationCard : public KitWidget {
  Q_OBJECT
 public:
  EquationCard(PaperEquation equation, ExhibitActions actions, std::shared_ptr<TexRenderer> renderer,
               QWidget* parent = nullptr);
  [[nodiscard]] const PaperEquation& equation() const { return _equation; }
  [[nodiscard]] TextLabel* labelBox() const { return _labelBox; }
  [[nodiscard]] EquationFormula* formula() const { return _formula; }
  [[nodiscard]] DIconButton* copyButton() const { return _copy; }
  [[nodiscard]] DIconButton* goToPage() const { return _goTo; }
  // The actions show only while the pointer is over the card.
  [[nodiscard]] bool actionsShown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void interactionChanged() override;

 private:
  void refreshActions();
  PaperEquation _equation;
  ExhibitActions _actions;
  TextLabel* _labelBox = nullptr;
  EquationFormula* _formula = nullptr;
  DIconButton* _copy = nullptr;
  DIconButton* _goTo = nullptr;
};

// Equation cards: columns of at least 420, 11 apart, at most 3 across.
inline GridMeasure equationGrid(double width) { return gridMeasure(width, 420, 11, 3); }
PaperColumnGrid* exhibitEquations(const QList<PaperEquation>& equations, ExhibitActions actions,
                                  std::shared_ptr<TexRenderer> renderer, QWidget* parent);

}  // namespace quorvel
