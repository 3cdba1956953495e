#pragma once

// Every part of the touch kit on one page, over the user's projects: the
// controls, fields, rows, empty states, both navigation bars, sheets and
// toasts. The kit's demo program shows it over the demo world; tests look at
// it in both forms and themes.

#include <QList>
#include <QPointer>
#include <QString>

#include "design/kit_widget.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class ProjectsController;
class TBottomBar;
class TGroup;
class TRail;
class TSwitch;
class TToastOverlay;
class ToastController;

struct KitGalleryProject {
  QString name;
  qint64 papers = 0;
};

class KitGallery : public KitWidget {
  Q_OBJECT
 public:
  enum class Form { phone, tablet };
  KitGallery(Form form, ToastController& toasts, QWidget* parent = nullptr);

  // Lists the controller's visible projects, now and at each of its changes.
  void followProjects(ProjectsController* projects);
  void setProjects(const QList<KitGalleryProject>& projects);

  [[nodiscard]] Form form() const { return _form; }
  [[nodiscard]] TGroup* projectGroup() const { return _projects; }
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  [[nodiscard]] TBottomBar* bottomBar() const { return _bottomBar; }
  [[nodiscard]] TRail* rail() const { return _rail; }
  [[nodiscard]] TToastOverlay* toastOverlay() const { return _overlay; }
  // Opens the project's sheet: a bottom sheet on phones, a form sheet on tablets.
  void openProject(const KitGalleryProject& project);
  // Opens the note sheet: a text area under a title with its save button.
  void openNote();

 private:
  QWidget* buildPage();
  void selectTab(int index);

  Form _form;
  ToastController& _toasts;
  TToastOverlay* _overlay = nullptr;
  QScrollArea* _scroll = nullptr;
  QVBoxLayout* _column = nullptr;
  TGroup* _projects = nullptr;
  QWidget* _projectsHolder = nullptr;
  TBottomBar* _bottomBar = nullptr;
  TRail* _rail = nullptr;
  QPointer<ProjectsController> _controller;
  bool _wifiOnly = true;
  bool _notify = false;
  bool _readChecked = true;
  bool _starChecked = false;
  QString _view = QStringLiteral("list");
  QString _chip = QStringLiteral("All");
};

}  // namespace quorvel
