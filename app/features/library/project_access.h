#pragma once

// What the user may do in a project, as the project record says: owners may
// do everything; a record without a permission list falls back to the role
// (admins and editors); the "library." permissions are refused in an
// archived project, whatever the role.

#include <QString>

#include <optional>

#include "models/project.h"

namespace quorvel {

[[nodiscard]] bool projectAllows(const std::optional<Project>& project, const QString& permission);

}  // namespace quorvel
