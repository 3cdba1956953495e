#pragma once

// The projects home in its least form: the projects this computer keeps,
// each opening its workspace when pressed, and a way to sign out. It reads
// the application controller and rebuilds on each of its changes.

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel {

class AppController;
class DButton;
class TextLabel;

class ProjectsPage : public QWidget {
  Q_OBJECT

 public:
  ProjectsPage(AppController& app, QWidget* parent = nullptr);
  ~ProjectsPage() override;

  // The project names shown, in order.
  [[nodiscard]] QStringList shownNames() const;
  // The rows, one per project, in order.
  [[nodiscard]] QList<DButton*> rows() const { return _rows; }
  // Called with the project's id when its row is pressed.
  void setOnOpen(std::function<void(const QString& projectId)> onOpen) { _onOpen = std::move(onOpen); }
  [[nodiscard]] DButton* signOutButton() const { return _signOut; }
  [[nodiscard]] TextLabel* emptyLine() const { return _empty; }

 private:
  void rebuild();

  QPointer<AppController> _app;
  QWidget* _list = nullptr;
  QList<DButton*> _rows;
  QStringList _shownIds;
  std::function<void(const QString&)> _onOpen;
  TextLabel* _empty = nullptr;
  DButton* _signOut = nullptr;
};

}  // namespace quorvel
