#pragma once

// The end of the General tab: archive or restore, the ownership offer and
// deletion, each confirmed in a dialog that runs the action itself and stays
// open with the error when it fails. Cancel and Escape leave it at any time:
// an action under way then finishes on its own and reports in a toast.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

#include "models/json.h"

namespace quorvel {

class DButton;
class DesktopServices;
class ModalRoute;
class ProjectSettingsController;

enum class LifecycleAction { archive, restore, transfer, deleteProject };

struct DangerRow {
  QString title;
  QString note;
  QString button;
  bool danger = false;
  std::optional<LifecycleAction> action;  // none: the button shows disabled
};

// The rows the controller's rights and the project's state call for.
QList<DangerRow> dangerRows(const ProjectSettingsController& controller);
// The dialog's title, body and confirm label.
struct LifecycleCopy {
  QString title;
  QString body;
  QString confirm;
};
LifecycleCopy lifecycleCopy(LifecycleAction action, qint64 paperCount, qint64 purgeDays);
// The name a member is listed by: the name, else the e-mail, else "Member".
QString lifecycleMemberName(const Json& member);

class SettingsDangerZone : public QWidget {
  Q_OBJECT
 public:
  SettingsDangerZone(ProjectSettingsController& controller, DesktopServices& services,
                     QWidget* parent = nullptr);
  void refresh();
  QCoro::Task<> open(LifecycleAction action);
  [[nodiscard]] bool opening() const { return _opening; }

 private:
  ProjectSettingsController& _controller;
  DesktopServices& _services;
  QWidget* _section = nullptr;
  QList<DangerRow> _shown;
  bool _opening = false;
  bool _built = false;
};

// The confirmation dialog's content; closes its route with the result text.
class LifecycleDialog : public QWidget {
  Q_OBJECT
 public:
  // Told how an action ended that the user left running (a failure, or the
  // result text); never touches the dialog.
  using LeftOutcome = std::function<void(const std::exception_ptr& error, const QString& result)>;

  LifecycleDialog(ProjectSettingsController& controller, LifecycleAction action, ModalRoute& route,
                  LeftOutcome left = {}, QWidget* parent = nullptr);
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] DButton* confirmButton() const { return _confirm; }
  void confirm();

 protected:
  // Escape cancels; an action under way goes on.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QCoro::Task<> loadMembers();
  QCoro::Task<> run();
  [[nodiscard]] bool allowed() const;
  void refresh();

  QPointer<ProjectSettingsController> _controller;
  LifecycleAction _action;
  ModalRoute& _route;
  LeftOutcome _left;
  std::optional<QList<Json>> _members;
  std::optional<QString> _selected;
  std::optional<QString> _error;
  bool _busy = false;
  QWidget* _picker = nullptr;
  QWidget* _errorRow = nullptr;
  DButton* _cancel = nullptr;
  DButton* _confirm = nullptr;
};

}  // namespace quorvel
