/*
 * Trims for its own check alone, so the caller's string keeps its outer spaces; an address that
 * matches none of the listed prefixes is refused.
 */
#include "features/notes/safe_href.h"

namespace quorvel {

bool isSafeHref(const QString& address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return false;
  for (const QChar c : trimmed) {
    if (c.unicode() <= 0x20 || c.unicode() == 0x7f) return false;
  }
  for (const char* prefix : {"http://", "https://", "mailto:", "#"}) {
    if (trimmed.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace quorvel
