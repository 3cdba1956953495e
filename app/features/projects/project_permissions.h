#pragma once

// What the signed-in user may do in a project: the one rule that the chrome,
// the project menus, the pages, the reader and their controllers all read,
// on the desktop and the phone alike. Owners
// may do everything, except that an archived project refuses every
// "library." permission whatever the role; a project record without a
// permission list falls back on the role (admins and editors).

#include <QString>

#include <optional>

#include "models/project.h"

namespace quorvel {

// Whether the user may take `action` ("library.add", "export", ...) in the
// project. False without a record.
bool projectCan(const std::optional<Project>& project, const QString& action);
// The same rule for a record at hand.
bool projectCan(const Project& project, const QString& action);

// Whether the project is one the user can read but not change: never for an
// owner; without a permission list exactly for a viewer; otherwise when the
// list grants none of the editing permissions.
bool projectIsViewOnly(const std::optional<Project>& project);

// "You are an admin on this project, so you can read it but not change it."
QString viewOnlyTooltip(const QString& role);

}  // namespace quorvel
