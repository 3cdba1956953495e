#pragma once

// The research goals of a project: counted targets and milestone checklists,
// with the forms that create, edit and delete them for members who may edit
// the project. Everything shown comes from the project's ProgressController
// and every change goes through it; the panel keeps only view state (which
// card is being edited, the new-goal form, validation messages). The overview
// and the project's settings show the same panel over the same controller.

#include <QDate>
#include <QHash>
#include <QPointer>

#include <QCoroTask>

#include <optional>

#include "design/kit_widget.h"
#include "features/progress/progress_controller.h"
#include "models/research_progress.h"

class QHBoxLayout;
class QVBoxLayout;

namespace quorvel {

class DButton;
class DIconButton;
class DLink;
class DMenu;
class DProgressBar;
class DTextField;
class EmptyState;
class MilestoneChecklist;
class Project;
class ProjectSession;
class StatusChip;
class TextLabel;

// "5 MAR": the day without a leading zero and the month's capital abbreviation.
QString goalShortDate(const QDate& date);

// A goal card's edit form checked before it is saved.
struct GoalEditCheck {
  enum class Field { none, title, target, due };
  std::optional<QString> error;
  Field field = Field::none;
  QString title;
  std::optional<qint64> target;  // none for milestone goals
  GoalDueEdit due;
};
// Only a title, a whole target from 1 to 100,000 for counted goals, and a due
// date written exactly as YYYY-MM-DD of a real day (or nothing) pass; the
// first fault decides the message and the field that takes the focus.
GoalEditCheck checkGoalEdit(GoalKind kind, const QString& title, const QString& target, const QString& due);

class GoalCard : public KitWidget {
  Q_OBJECT
 public:
  GoalCard(ProgressController& controller, ResearchGoal goal, bool canEdit, QWidget* parent = nullptr);

  void setGoal(ResearchGoal goal, bool canEdit);
  [[nodiscard]] const ResearchGoal& goal() const { return _goal; }
  [[nodiscard]] bool editing() const { return _editing; }
  [[nodiscard]] int builds() const { return _builds; }

  void edit();
  QCoro::Task<> save();
  QCoro::Task<> remove();
  QCoro::Task<> pickDueDate();

  [[nodiscard]] TextLabel* titleLabel() const { return _title; }
  [[nodiscard]] StatusChip* overdueChip() const { return _overdue; }
  [[nodiscard]] TextLabel* dueLabel() const { return _due; }
  [[nodiscard]] DIconButton* menuButton() const { return _menuButton; }
  [[nodiscard]] DMenu* menu() const { return _menu; }
  [[nodiscard]] DProgressBar* bar() const { return _bar; }
  [[nodiscard]] TextLabel* countLabel() const { return _count; }
  [[nodiscard]] DTextField* titleField() const { return _titleField; }
  [[nodiscard]] DTextField* targetField() const { return _targetField; }
  [[nodiscard]] DTextField* dueField() const { return _dueField; }
  [[nodiscard]] DIconButton* clearDueButton() const { return _clearDue; }
  [[nodiscard]] TextLabel* errorLabel() const { return _error; }
  [[nodiscard]] DButton* saveButton() const { return _save; }
  [[nodiscard]] MilestoneChecklist* checklist() const { return _checklist; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void refresh();
  void stopEditing();
  void clearDue();
  [[nodiscard]] bool mayChange() const;

  QPointer<ProgressController> _controller;
  ResearchGoal _goal;
  bool _canEdit;
  bool _editing = false;
  int _builds = 0;
  QWidget* _check;
  TextLabel* _title;
  StatusChip* _overdue = nullptr;
  TextLabel* _due;
  DIconButton* _menuButton;
  DMenu* _menu;
  QWidget* _progress;
  DProgressBar* _bar;
  TextLabel* _count;
  TextLabel* _caption;
  QWidget* _editArea;
  DTextField* _titleField;
  QWidget* _targetBox;
  DTextField* _targetField;
  DTextField* _dueField;
  DIconButton* _clearDue;
  TextLabel* _error;
  DButton* _save;
  DButton* _cancel;
  MilestoneChecklist* _checklist;
};

class NewGoalForm : public KitWidget {
  Q_OBJECT
 public:
  explicit NewGoalForm(ProgressController& controller, QWidget* parent = nullptr);

  QCoro::Task<> create();
  QCoro::Task<> pickDueDate();
  void setChecklist(bool checklist);
  void setSaving(bool saving);
  // "DUE · SET DATE" or "DUE · 5 MAR 2026".
  [[nodiscard]] QString dueText() const;

  [[nodiscard]] DTextField* titleField() const { return _titleField; }
  [[nodiscard]] DTextField* targetField() const { return _targetField; }
  [[nodiscard]] DTextField* milestoneField() const { return _milestoneField; }
  [[nodiscard]] DButton* targetMode() const { return _targetMode; }
  [[nodiscard]] DButton* checklistMode() const { return _checklistMode; }
  [[nodiscard]] DLink* dueLink() const { return _dueLink; }
  [[nodiscard]] DButton* createButton() const { return _create; }
  void setDue(std::optional<QDate> due);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<ProgressController> _controller;
  bool _checklist = false;
  std::optional<QDate> _due;
  DTextField* _titleField;
  DTextField* _targetField;
  DTextField* _milestoneField;
  DButton* _targetMode;
  DButton* _checklistMode;
  DLink* _dueLink;
  DButton* _create;
};

class GoalsPanel : public KitWidget {
  Q_OBJECT
 public:
  GoalsPanel(ProgressController& controller, ProjectSession& session, QWidget* parent = nullptr);

  // Members who may edit the project, on a project that is not archived.
  static bool canEditGoals(const std::optional<Project>& project);

  [[nodiscard]] bool canEdit() const { return _canEdit; }
  [[nodiscard]] DButton* newGoalButton() const { return _newGoal; }
  [[nodiscard]] NewGoalForm* form() const { return _form; }
  [[nodiscard]] EmptyState* emptyState() const { return _empty; }
  [[nodiscard]] DLink* completedLink() const { return _completedLink; }
  [[nodiscard]] GoalCard* card(const QString& goalId) const { return _cards.value(goalId); }
  // The cards shown, active ones first, in order.
  [[nodiscard]] QList<GoalCard*> cards() const;
  [[nodiscard]] int builds() const { return _builds; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();
  void sessionChanged();

  QPointer<ProgressController> _controller;
  QPointer<ProjectSession> _session;
  bool _canEdit = false;
  int _builds = 0;
  DButton* _newGoal = nullptr;
  QVBoxLayout* _formSlot;
  NewGoalForm* _form = nullptr;
  QVBoxLayout* _activeColumn;
  QVBoxLayout* _completedColumn;
  EmptyState* _empty;
  DLink* _completedLink;
  QHash<QString, GoalCard*> _cards;
};

}  // namespace quorvel
