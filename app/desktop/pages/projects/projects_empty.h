#pragma once

// What the projects section shows in place of cards: the empty state of a
// tab or a search (with the first steps on an empty active tab), the error
// with its retry, the loading skeleton and the dashed new-project tile.

#include <QList>

#include "design/kit_widget.h"
#include "desktop/widgets/d_button.h"
#include "features/projects/projects_home_text.h"

namespace quorvel {

class TextLabel;

// Paints a dashed rounded border (stroke 1, dashes of 5 with gaps of 4).
void paintDashedBorder(QPainter& painter, const QRectF& rect, double radius, const QColor& colour);

class FirstStepsView : public KitWidget {
  Q_OBJECT
 public:
  explicit FirstStepsView(QWidget* parent = nullptr);
  // The columns the steps stand in now.
  [[nodiscard]] int columns() const { return _columns; }
  [[nodiscard]] QList<QWidget*> steps() const { return _steps; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place(int width);
  QList<QWidget*> _steps;
  int _columns = 3;
};

class EmptyProjectsView : public KitWidget {
  Q_OBJECT
 public:
  EmptyProjectsView(const QString& tab, const QString& query, qint64 purgeDays, Action onClearSearch,
                    Action onCreate, QWidget* parent = nullptr);
  [[nodiscard]] const EmptyProjectsText& texts() const { return _texts; }
  // Null when the case offers no action.
  [[nodiscard]] DButton* actionButton() const { return _action; }
  [[nodiscard]] FirstStepsView* firstSteps() const { return _steps; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  EmptyProjectsText _texts;
  DButton* _action = nullptr;
  FirstStepsView* _steps = nullptr;
};

class ProjectsErrorView : public KitWidget {
  Q_OBJECT
 public:
  ProjectsErrorView(const QString& message, Action retry, QWidget* parent = nullptr);
  [[nodiscard]] QString message() const;
  [[nodiscard]] DButton* retryButton() const { return _retry; }

 private:
  TextLabel* _message;
  DButton* _retry;
};

// Three placeholder cards, in a row for the grid or a column for the list.
class ProjectsSkeleton : public KitWidget {
  Q_OBJECT
 public:
  explicit ProjectsSkeleton(bool grid, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Animation; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Loading projects"); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _grid;
};

// The dashed "New project" tile that ends the active grid.
class NewProjectTile : public KitWidget {
  Q_OBJECT
 public:
  explicit NewProjectTile(Action onCreate, QWidget* parent = nullptr);
  [[nodiscard]] QSize minimumSizeHint() const override { return {160, 196}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("New project"); }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override { update(); }

 private:
  Action _onCreate;
};

}  // namespace quorvel
