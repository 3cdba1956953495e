#pragma once

// One project on the projects home, as a card of the grid or a row of the
// list: its initials tile, name and status chip, the line about it, the
// member faces, the paper count and its age, and the action menu. The card
// only says which action was chosen; the page runs it.

#include <QHash>
#include <QImage>
#include <QPointer>

#include <functional>
#include <optional>

#include <QCoroTask>

#include "design/kit_widget.h"
#include "desktop/widgets/d_button.h"
#include "features/projects/projects_home_text.h"
#include "models/project.h"

namespace quorvel {

class DIconButton;
class DMenu;
class StatusChip;
class TextLabel;
struct TagTint;

// The tint of the palette entry of an id (blue, green, purple, orange, teal).
TagTint projectHue(const QuorvelTokens& tokens, const QString& id);

// The square with the project's initials in the tint of its id.
class ProjectTile : public KitWidget {
  Q_OBJECT
 public:
  ProjectTile(const Project& project, double size, QWidget* parent = nullptr);
  // 9 up to 34, 10 up to 40, 14 above; the initials 12, 14 and 18.
  static double radiusFor(double size);
  static double initialsSizeFor(double size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _id, _initials;
  double _size;
};

// The overlapping member faces, the user first, with a "+n" circle.
class MemberPhotos;

class ProjectFaces : public KitWidget {
  Q_OBJECT
 public:
  ProjectFaces(const QString& projectId, CardPeople people, bool compact, QWidget* parent = nullptr);
  [[nodiscard]] const CardPeople& people() const { return _people; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
  [[nodiscard]] QString accessibleFallbackName() const override { return _people.tooltip; }
  // How many faces show the member's photo rather than initials.
  [[nodiscard]] int photosShown() const { return static_cast<int>(_photos.size()); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  [[nodiscard]] double faceSize() const { return _compact ? 22 : 24; }
  // The photo of the face at `index`, through the window's shared photo cache,
  // so a member on several cards or in the chrome is fetched once.
  QCoro::Task<> loadPhoto(MemberPhotos* photos, int index);
  QString _projectId;
  CardPeople _people;
  bool _compact;
  bool _photosAsked = false;
  QHash<int, QImage> _photos;
};

class ProjectCard : public KitWidget {
  Q_OBJECT
 public:
  using OnAction = std::function<void(ProjectAction action, const Project& project)>;

  // `now` dates the ages; `grid` false gives the list row.
  ProjectCard(const Project& project, bool grid, bool offline, const std::optional<QString>& userId,
              const QDateTime& now, OnAction onAction, QWidget* parent = nullptr);
  ~ProjectCard() override;

  [[nodiscard]] const Project& project() const { return _project; }
  [[nodiscard]] bool isGrid() const { return _grid; }
  [[nodiscard]] bool isDeleted() const { return _deleted; }
  // Null when the user may do nothing from the menu.
  [[nodiscard]] DIconButton* menuButton() const { return _menuButton; }
  [[nodiscard]] DMenu* menu() const { return _menu; }
  // "Archived", "Deleted" or empty.
  [[nodiscard]] QString chipText() const { return _chipText; }
  [[nodiscard]] ProjectFaces* faces() const { return _faces; }
  // The about line, the papers label, the age and "OFFLINE" as shown.
  [[nodiscard]] QString aboutText() const;
  [[nodiscard]] QString footerText() const;
  [[nodiscard]] bool showsOffline() const { return _offlineMark != nullptr; }
  [[nodiscard]] bool showsArrow() const { return _arrow; }
  // Opens the card's menu at its button.
  void openMenu();

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _project.name(); }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(!_deleted); }
  void doAccessibleAction(const QString& name) override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override;
  void themeChanged() override;

 private:
  // The border for the card's state in the theme in force.
  [[nodiscard]] QColor borderColour() const;
  void buildGrid(const std::optional<QString>& userId, const QDateTime& now);
  void buildList(const std::optional<QString>& userId, const QDateTime& now);
  QWidget* nameRow();
  void run(ProjectAction action);

  Project _project;
  bool _grid;
  bool _offline;
  bool _deleted;
  OnAction _onAction;
  TextLabel* _about = nullptr;
  TextLabel* _papers = nullptr;
  TextLabel* _edited = nullptr;
  QWidget* _offlineMark = nullptr;
  bool _arrow = false;
  QString _chipText;
  ProjectFaces* _faces = nullptr;
  DIconButton* _menuButton = nullptr;
  DMenu* _menu = nullptr;
  Tween<QColor> _border{Millis(120)};
};

}  // namespace quorvel
