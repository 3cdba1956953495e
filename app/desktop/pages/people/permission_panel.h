#pragma once

// The panel of one member's permissions: grouped as the service sends them,
// a switch for each right the manager may hand on or withhold, a reset per
// override and a reset of them all. It completes when the panel closes.

#include <QCoroTask>

#include "models/people.h"

class QWidget;

namespace quorvel {

class DesktopServices;
class MemberPermissionsController;
class PeopleController;

// The panel's body height in a window of that height: the window less 208,
// held between 160 and 640.
int permissionPanelHeight(int windowHeight);

QCoro::Task<> showPermissionPanel(QWidget* context, ProjectMemberRow member, PeopleController& people,
                                  DesktopServices& services);

// The panel's content over a controller, for the dialog and for grabs.
QWidget* makePermissionPanel(MemberPermissionsController& controller, const ProjectMemberRow& member,
                             DesktopServices& services, std::function<void()> onDone);

}  // namespace quorvel
