#pragma once

// The confirmations of membership changes the user cannot undo alone, on one
// frame that runs the change itself: the dialog closes only once the change
// succeeded; a failure is one error toast and the dialog stays, ready for
// another try or Cancel. While the change runs the dialog cannot be closed
// (Cancel, Escape and the barrier do nothing). Each answers true only after
// a successful change.

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>

#include "models/people.h"

namespace quorvel {

class ToastController;

using RunAction = std::function<QCoro::Task<>()>;
using RunBody = std::function<QList<QWidget*>()>;

struct RunDialogSpec {
  QString title;
  double width = 420;
  QString confirmLabel;
  bool danger = false;
  RunBody body;
};

QCoro::Task<bool> showRunDialog(QWidget* context, RunDialogSpec spec, RunAction action,
                                ToastController& toasts);

QCoro::Task<bool> showRemoveMemberDialog(QWidget* context, ProjectMemberRow member, RunAction onRemove,
                                         ToastController& toasts);
QCoro::Task<bool> showTransferOwnershipDialog(QWidget* context, ProjectMemberRow member, RunAction onTransfer,
                                              ToastController& toasts);
QCoro::Task<bool> showPeopleLeaveDialog(QWidget* context, RunAction onLeave, QString projectName,
                                        ToastController& toasts);

}  // namespace quorvel
