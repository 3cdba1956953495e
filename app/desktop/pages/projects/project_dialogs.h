#pragma once

// The dialogs of the projects home: New project (which creates through the
// projects controller and stays open with the failure), Rename project,
// Delete permanently (enabled only by the typed name) and Leave project
// (which runs the leave itself and cannot be dismissed while it runs).

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/project.h"

class QWidget;

namespace quorvel {

class ProjectsController;
class ToastController;

// The created project; none when cancelled or dismissed.
QCoro::Task<std::optional<Project>> showNewProjectDialog(QWidget* context, ProjectsController& controller);
// The typed text; none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> showRenameProjectDialog(QWidget* context, QString name);
// Yes when confirmed, no when cancelled, none when dismissed.
QCoro::Task<std::optional<bool>> showPermanentDeleteDialog(QWidget* context, Project project);
// The people page's leave dialog: runs `leave` from its danger button; a
// failure is shown as an error toast and the dialog stays. True when the
// leave succeeded.
QCoro::Task<bool> showLeaveProjectDialog(QWidget* context, QString name, std::function<QCoro::Task<>()> leave,
                                         ToastController& toasts);

}  // namespace quorvel
