#pragma once

// The projects home in its least form: the names of the projects this
// computer keeps, and a way to sign out. It reads the application controller
// and rebuilds on each of its changes.

#include <QPointer>
#include <QWidget>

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
  [[nodiscard]] DButton* signOutButton() const { return _signOut; }
  [[nodiscard]] TextLabel* emptyLine() const { return _empty; }

 private:
  void rebuild();

  QPointer<AppController> _app;
  QWidget* _list = nullptr;
  QList<TextLabel*> _rows;
  TextLabel* _empty = nullptr;
  DButton* _signOut = nullptr;
};

}  // namespace quorvel
