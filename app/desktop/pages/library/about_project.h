#pragma once

// The detail pane when nothing is open: the project's name and brief, its
// keywords, a few figures, and for editors a way to the project settings.
// It only reads. Keywords are asked for once per project; a late answer for
// an earlier project is dropped and a failure is silent (the next project
// change, or coming back, asks again).

#include <QList>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "features/projects/project_keywords.h"
#include "models/project.h"
#include "models/project_settings.h"

class QVBoxLayout;

namespace quorvel {

class ProjectSettingsApi;
class TextLabel;

// The figure pills: papers, folders, notes (when known), members (above 1).
[[nodiscard]] QStringList aboutProjectFigures(qint64 papers, qint64 folders, std::optional<qint64> notes,
                                              qint64 members);
// The brief, or the prompt to write one when it is blank.
[[nodiscard]] QString aboutProjectBrief(const std::optional<Project>& project);

class AboutProject : public QWidget {
  Q_OBJECT
 public:
  AboutProject(ProjectSettingsApi& api, std::function<void()> openSettings, QWidget* parent = nullptr);
  AboutProject(ProjectKeywordsSource keywords, std::function<void()> openSettings, QWidget* parent = nullptr);

  void set(const std::optional<Project>& project, bool mayEdit, qint64 papers, qint64 folders,
           std::optional<qint64> notes);
  [[nodiscard]] const QList<ProjectKeyword>& keywords() const { return _keywords; }
  [[nodiscard]] QString title() const;
  [[nodiscard]] QStringList figures() const { return _figures; }
  [[nodiscard]] bool editShown() const;

 private:
  QCoro::Task<> load(QString projectId);
  void redraw();

  ProjectKeywordsSource _keywordsSource;
  std::function<void()> _openSettings;
  std::optional<Project> _project;
  bool _mayEdit = false;
  QStringList _figures;
  QList<ProjectKeyword> _keywords;
  std::optional<QString> _requested;
  QString _shown;  // what the card shows now, to skip making it again
  QVBoxLayout* _card = nullptr;
  QWidget* _body = nullptr;
};

}  // namespace quorvel
