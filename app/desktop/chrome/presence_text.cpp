#include "desktop/chrome/presence_text.h"

#include <algorithm>

#include "models/wire/projects_wire.h"

namespace quorvel {

int presenceIdleMinutes(qint64 seconds) {
  const qint64 minutes = seconds <= 0 ? 0 : (seconds + 59) / 60;
  return static_cast<int>(std::clamp<qint64>(minutes, 1, 999));
}

QString presenceDoing(const PresenceMember& member) {
  if (member.idle()) {
    const auto seconds = member.idleForSeconds();
    if (!seconds) return QStringLiteral("idle");
    return QStringLiteral("idle for %1 min").arg(presenceIdleMinutes(*seconds));
  }
  return member.location();
}

QString presenceName(const PresenceMember& member) {
  const std::optional<QString> name = PresenceMemberWire(member.raw()).name();
  return name && !name->isEmpty() ? *name : QStringLiteral("Someone");
}

std::optional<QString> presenceColour(const PresenceMember& member) {
  const std::optional<QString> colour = PresenceMemberWire(member.raw()).colour();
  if (!colour || colour->isEmpty()) return std::nullopt;
  return colour;
}

QString presenceAccessibleName(qsizetype others) {
  if (others <= 0) return QStringLiteral("Who is in this project");
  return QStringLiteral("%1 other %2 in this project").arg(others).arg(others == 1 ? "person" : "people");
}

}  // namespace quorvel
