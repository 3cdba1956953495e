#pragma once

// The milestones of a checklist goal, in order, each with its check box, and
// for members who may edit goals: adding, renaming, moving and deleting. It
// changes data only through the ProgressController; a tick shows at once
// and the reload after it has the last word. One change of the project's
// goals is saved at a time: every control waits while one is saved.

#include <QHash>
#include <QMargins>
#include <QPointer>

#include <QCoroTask>

#include <functional>

#include "design/kit_widget.h"
#include "models/research_progress.h"

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace quorvel {

// A goal's checklist: its rows (check, title or rename field, small icon
// buttons) and the add field and counter under them.
struct MilestoneStyle {
  QMargins rowMargins{0, 2, 0, 2};
  int rowSpacing = 8;
  double titleSize = 13.5;
  double buttonSize = 24;
  double buttonIconSize = 13;
  int actionSpacing = 2;
  double renameHeight = 30;
  int titleMaxLength = 200;
  QMargins listMargins{0, 10, 0, 0};
  int listSpacing = 4;
  double addLinkSize = 12;
  double addHeight = 32;
  int counterGap = 2;
  double counterSize = 10;
};
inline constexpr MilestoneStyle kMilestoneStyle;

class DCheckbox;
class DIconButton;
class DLink;
class DTextField;
class ProgressController;
class TextLabel;

class MilestoneRow : public KitWidget {
  Q_OBJECT
 public:
  MilestoneRow(ProgressController& controller, QString goalId, QWidget* parent = nullptr);

  void setMilestone(const ResearchGoal& goal, int index, bool canEdit);
  [[nodiscard]] const ResearchMilestone& milestone() const { return _milestone; }
  [[nodiscard]] bool renaming() const { return _renaming; }
  // The action buttons show while the row is hovered, holds the focus or is renamed.
  [[nodiscard]] bool actionsShown() const;

  void startRename();
  QCoro::Task<> saveRename();
  QCoro::Task<> move(int delta);

  [[nodiscard]] DCheckbox* checkbox() const { return _check; }
  [[nodiscard]] TextLabel* titleLabel() const { return _title; }
  [[nodiscard]] DTextField* renameField() const { return _field; }
  [[nodiscard]] DIconButton* saveButton() const { return _save; }
  [[nodiscard]] DIconButton* upButton() const { return _up; }
  [[nodiscard]] DIconButton* downButton() const { return _down; }
  [[nodiscard]] DIconButton* renameButton() const { return _rename; }
  [[nodiscard]] DIconButton* deleteButton() const { return _delete; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void refresh();
  void showActions();
  [[nodiscard]] bool mayChange() const;
  void toggle(bool done);
  // Waits for one change the row started (callers check mayChange first);
  // a failure becomes a toast, and a failed rename keeps its field open and
  // focused. True when the change went through.
  // Runs the change made by `change` (made here, after the focus is noted).
  QCoro::Task<bool> run(std::function<QCoro::Task<>()> change);

  QPointer<ProgressController> _controller;
  QString _goalId;
  ResearchGoal _goal;
  ResearchMilestone _milestone;
  int _index = 0;
  bool _canEdit = false;
  bool _renaming = false;
  bool _hovered = false;
  bool _focused = false;
  DCheckbox* _check;
  TextLabel* _title;
  DTextField* _field;
  QWidget* _actions;
  QGraphicsOpacityEffect* _fade;
  DIconButton* _save;
  DIconButton* _up;
  DIconButton* _down;
  DIconButton* _rename;
  DIconButton* _delete;
};

class MilestoneChecklist : public KitWidget {
  Q_OBJECT
 public:
  MilestoneChecklist(ProgressController& controller, ResearchGoal goal, bool canEdit,
                     QWidget* parent = nullptr);

  void setGoal(ResearchGoal goal, bool canEdit);
  QCoro::Task<> submitAdd();

  [[nodiscard]] QList<MilestoneRow*> rows() const;
  [[nodiscard]] DLink* addLink() const { return _addLink; }
  [[nodiscard]] DTextField* addField() const { return _addField; }
  [[nodiscard]] TextLabel* counter() const { return _counter; }
  [[nodiscard]] bool adding() const { return _adding; }

 private:
  void refresh();

  QPointer<ProgressController> _controller;
  ResearchGoal _goal;
  bool _canEdit;
  bool _adding = false;
  QVBoxLayout* _rows;
  QHash<QString, MilestoneRow*> _byId;
  DLink* _addLink;
  DTextField* _addField;
  TextLabel* _counter;
};

}  // namespace quorvel
