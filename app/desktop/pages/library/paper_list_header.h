#pragma once

// The controls above the paper list: the list/graph switch, the selection
// toggle, the filters and sort popovers, "Save these filters as a smart
// folder", "Add note", "Add paper" and the hide button on one line, and under
// it one removable chip per filter in force. It reads the library controller
// and the selection and redraws when they notify; what its controls do is the
// page's, through the handlers.

#include <QWidget>

class QHBoxLayout;
class QSpacerItem;

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "features/library/library_filter_chips.h"

namespace quorvel {

class ChipFlow;
class DButton;
class DIconButton;
class DSegmentedBase;
class LibraryController;
class LibraryFiltersButton;
class LibrarySelection;
class LibrarySortButton;

using Action = std::function<void()>;

struct PaperListHeaderHandlers {
  std::function<void(bool graph)> setGraph;
  std::function<void(std::optional<LibraryDateFilter>)> setDate;
  Action openBuilder;
  Action saveSmart;
  Action hideList;
  Action newNote;
  Action addPaper;
  Action clearYear;
  // A tree, or none after its last condition went.
  std::function<void(std::optional<Json>)> applyStructured;
};

struct PaperListHeaderState {
  bool graph = false;
  bool canAdd = false;
  bool canWriteNotes = false;
  friend bool operator==(const PaperListHeaderState&, const PaperListHeaderState&) = default;
};

// Tooltips of the header's buttons.
QString addPaperTooltip(bool online, bool inFolder);
QString addNoteTooltip(bool inFolder);
QString hideListTooltip();

// A filter in force: its words on a neutral or accent-tinted fill, cut at 360
// wide, and a remove button; Delete, Backspace, Enter or Space remove it too.
class LibraryFilterChip : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 360;
  LibraryFilterChip(const QString& label, const QString& removeTooltip, bool accent, Action onRemove,
                    QWidget* parent = nullptr);
  [[nodiscard]] const QString& label() const { return _label; }
  [[nodiscard]] QRectF removeRect() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _tooltip; }
  [[nodiscard]] QString accessibleValue() const override { return _label; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void remove();

  QString _label;
  QString _tooltip;
  bool _accent;
  Action _onRemove;
};

class PaperListHeader : public QWidget {
  Q_OBJECT
 public:
  PaperListHeader(LibraryController& library, LibrarySelection& selection, PaperListHeaderHandlers handlers,
                  QWidget* parent = nullptr);

  void setState(const PaperListHeaderState& state);
  [[nodiscard]] const PaperListHeaderState& state() const { return _state; }

  [[nodiscard]] DSegmentedBase* viewSwitch() const { return _view; }
  [[nodiscard]] DIconButton* selectToggle() const { return _select; }
  [[nodiscard]] LibraryFiltersButton* filtersButton() const { return _filters; }
  [[nodiscard]] LibrarySortButton* sortButton() const { return _sort; }
  [[nodiscard]] DIconButton* saveSmartButton() const { return _saveSmart; }
  [[nodiscard]] DIconButton* addNoteButton() const { return _addNote; }
  [[nodiscard]] DButton* addPaperButton() const { return _addPaper; }
  [[nodiscard]] DIconButton* hideButton() const { return _hide; }
  // The chip row, or null while no filter makes a chip.
  [[nodiscard]] ChipFlow* chipRow() const { return _chipRow; }
  [[nodiscard]] const QList<LibraryChip>& chips() const { return _chips; }
  // The squeeze step the present width takes.
  [[nodiscard]] int squeezeStep() const { return _squeeze; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  // Takes the first squeeze step at which the line fits the present width.
  void fitLine();
  // 0: everything at ease; 1: "Add paper" shows its sign alone; 2: the gaps
  // close too.
  void squeeze(int step);
  static constexpr int kSqueezeSteps = 3;
  void rebuildChips();
  void removeChip(const LibraryChip& chip);

  LibraryController& _library;
  LibrarySelection& _selection;
  PaperListHeaderHandlers _handlers;
  PaperListHeaderState _state;
  DSegmentedBase* _view = nullptr;
  DIconButton* _select = nullptr;
  LibraryFiltersButton* _filters = nullptr;
  DIconButton* _saveSmart = nullptr;
  LibrarySortButton* _sort = nullptr;
  DIconButton* _addNote = nullptr;
  DButton* _addPaper = nullptr;
  DIconButton* _hide = nullptr;
  ChipFlow* _chipRow = nullptr;
  QHBoxLayout* _line = nullptr;
  QSpacerItem* _afterView = nullptr;
  QSpacerItem* _beforeHide = nullptr;
  int _squeeze = 0;
  QList<LibraryChip> _chips;
  bool _chipsBuilt = false;
};

}  // namespace quorvel
