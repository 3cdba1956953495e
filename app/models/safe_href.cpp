/*
 * Decides by an allow list: an address that matches none of the prefixes is refused.
 */
#include "models/safe_href.h"

namespace quorvel {

bool isSafeHref(const QString& address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return false;
  for (const QChar c : trimmed) {
    // Trimming leaves inner characters alone, so a tab or space mid-address is caught here.
    if (c.unicode() <= 0x20 || c.unicode() == 0x7f) return false;
  }
  for (const QLatin1String prefix :
       {QLatin1String("http://"), QLatin1String("https://"), QLatin1String("mailto:"), QLatin1String("#")}) {
    if (trimmed.startsWith(prefix, Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace quorvel
