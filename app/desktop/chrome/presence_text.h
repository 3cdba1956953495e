#pragma once

// What the presence stack says about the members present in a project.

#include <QString>

#include <optional>

#include "data/api/presence_member.h"

namespace quorvel {

// Idle seconds as whole minutes, rounded up and kept within 1 to 999.
int presenceIdleMinutes(qint64 seconds);
// "idle", "idle for 3 min", or where the member is.
QString presenceDoing(const PresenceMember& member);
// The member's name, or "Someone".
QString presenceName(const PresenceMember& member);
// The member's colour as sent ("#RRGGBB"), unchecked.
std::optional<QString> presenceColour(const PresenceMember& member);
// "5 other people in this project", "1 other person in this project", or
// "Who is in this project" when nobody else is there.
QString presenceAccessibleName(qsizetype others);

}  // namespace quorvel
