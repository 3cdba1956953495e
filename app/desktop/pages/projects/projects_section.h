#pragma once

// The lower half of the projects home: the heading, the three tabs with
// their counts, the sort menu, the grid or list switch, the body (skeleton,
// error, cards, offline message, empty state or changed page) and, for the
// service's paged list, the paging row. Everything comes from the projects
// controller and the stored preferences; the actions are the page's.

#include <QDateTime>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "desktop/pages/projects/project_card.h"
#include "desktop/widgets/d_button.h"
#include "features/projects/projects_home_text.h"

class QGridLayout;
class QVBoxLayout;

namespace quorvel {

class DMenu;
class PreferencesController;
class ProjectsController;
class TextLabel;
template <class T>
class DSegmented;

// One tab with its count badge, drawn raised when selected.
class ProjectFilterTab : public KitWidget {
  Q_OBJECT
 public:
  ProjectFilterTab(const QString& label, Action onTap, QWidget* parent = nullptr);
  void setState(qint64 count, bool selected);
  [[nodiscard]] bool isSelected() const { return _selected; }
  [[nodiscard]] qint64 count() const { return _count; }
  [[nodiscard]] QString label() const { return _label; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override { update(); }

 private:
  QString _label;
  Action _onTap;
  qint64 _count = 0;
  bool _selected = false;
};

class ProjectsSection : public KitWidget {
  Q_OBJECT
 public:
  struct Actions {
    Action create;
    Action clearSearch;
    ProjectCard::OnAction onProject;
  };

  ProjectsSection(ProjectsController& controller, PreferencesController& preferences, Actions actions,
                  std::function<QDateTime()> now, QWidget* parent = nullptr);
  ~ProjectsSection() override;

  // Rebuilds from the controller, the preferences and what the page tells.
  void refresh(bool resumeShown, const std::optional<QString>& userId);

  [[nodiscard]] TextLabel* heading() const { return _heading; }
  [[nodiscard]] QList<ProjectFilterTab*> tabs() const { return _tabs; }
  [[nodiscard]] DButton* sortButton() const { return _sortButton; }
  [[nodiscard]] DMenu* sortMenu() const { return _sortMenu; }
  [[nodiscard]] DSegmented<QString>* layoutToggle() const { return _layout; }
  [[nodiscard]] ProjectsBodyKind bodyKind() const { return _bodyKind; }
  [[nodiscard]] QList<ProjectCard*> cards() const { return _cards; }
  // Null unless shown.
  [[nodiscard]] QWidget* newProjectTile() const { return _newTile; }
  [[nodiscard]] QWidget* body() const { return _bodyWidget; }
  [[nodiscard]] QString matchText() const;
  [[nodiscard]] QWidget* pagingRow() const { return _paging; }
  [[nodiscard]] QString pagingText() const;
  [[nodiscard]] DButton* previousButton() const { return _previous; }
  [[nodiscard]] DButton* nextButton() const { return _next; }
  [[nodiscard]] DButton* refreshButton() const { return _refresh; }

 private:
  void rebuildBody();
  QWidget* buildCards(const QList<Project>& visible, bool grid);
  // The line of the page shown and its Previous, Next and Refresh buttons.
  QWidget* buildPaging();

  void page(std::function<QCoro::Task<>()> move);
  void chooseSort(const QString& key);

  ProjectsController& _controller;
  PreferencesController& _preferences;
  Actions _actions;
  std::function<QDateTime()> _now;
  bool _resumeShown = false;
  std::optional<QString> _userId;

  TextLabel* _heading = nullptr;
  QList<ProjectFilterTab*> _tabs;
  DButton* _sortButton = nullptr;
  DMenu* _sortMenu = nullptr;
  DSegmented<QString>* _layout = nullptr;
  QVBoxLayout* _bodySlot = nullptr;
  QWidget* _bodyWidget = nullptr;
  ProjectsBodyKind _bodyKind = ProjectsBodyKind::loading;
  // What the body was built from, so an unchanged state keeps its widgets.
  QString _bodyKey;
  QList<ProjectCard*> _cards;
  QWidget* _newTile = nullptr;
  TextLabel* _match = nullptr;
  QWidget* _paging = nullptr;
  TextLabel* _pagingLine = nullptr;
  DButton* _previous = nullptr;
  DButton* _next = nullptr;
  DButton* _refresh = nullptr;
};

}  // namespace quorvel
